// The parameters of one script-file run (IScriptRunner.h): the request data
// in which the run leaves the script's completion value, and its target, the
// application.
#include "IScriptRunner.h"

#include "IScript.h"
#include "ScriptData.h"

namespace {

class RunRequestData final : public IScriptRequestData {
public:
    explicit RunRequestData(IScript* target) : fTarget(target) {}

    bool IsPropertyGet() const override { return false; }
    bool IsPropertyPut() const override { return false; }
    ErrorCode ExtractRequestData(ScriptID, ScriptData&) const override { return kScriptParameterMissingError; }
    ErrorCode AppendReturnData(IScript* target, ScriptID id, const ScriptData& data) override
    {
        return AppendReturnData(target, ScriptReturnData(id, data));
    }
    ErrorCode AppendReturnData(IScript* target, const ScriptReturnData& data) override
    {
        if (!IsOwnTarget(target))
            return kFailure;
        fReturns.push_back(data);
        return kSuccess;
    }
    ErrorCode SetReturnData(IScript* target, const ScriptReturnList& list) override
    {
        if (!IsOwnTarget(target))
            return kFailure;
        fReturns = list;
        return kSuccess;
    }
    const ScriptReturnList& GetReturnData(IScript* target) const override
    {
        static const ScriptReturnList none;
        return IsOwnTarget(target) ? fReturns : none;
    }
    void SetErrorString(const PMString& message) override { fError = message; }
    PMString GetErrorString() const override { return fError; }

private:
    bool IsOwnTarget(const IScript* t) const { return t && t->GetObjectKind() == fTarget->GetObjectKind(); }

    IScript* fTarget;
    ScriptReturnList fReturns;
    PMString fError;
};

}  // namespace

RunScriptParams::RunScriptParams(IScriptRunner* runner)
    : fRunner(runner), fTarget(hostsdk::CreateScriptObject(ScriptObjectKind::Application, UIDRef()))
{
    fRequest = new RunRequestData(fTarget);
}

RunScriptParams::~RunScriptParams()
{
    delete fRequest;
    if (fTarget)
        fTarget->Release();
}
