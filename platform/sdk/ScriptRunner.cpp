// The parameters of one script-file run (IScriptRunner.h): the request data
// in which the run leaves the script's completion value, and its target, the
// application.
#include "IScriptRunner.h"

#include "IScript.h"
#include "ScriptData.h"
#include "ScriptRequestReturns.h"

namespace {

class RunRequestData final : public ScriptRequestReturns {
public:
    explicit RunRequestData(IScript* target) : fTarget(target) {}

    bool IsPropertyGet() const override { return false; }
    bool IsPropertyPut() const override { return false; }
    ErrorCode ExtractRequestData(ScriptID, ScriptData&) const override { return kScriptParameterMissingError; }

private:
    bool IsOwnTarget(const IScript* t) const override { return t && t->GetObjectKind() == fTarget->GetObjectKind(); }

    IScript* fTarget;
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
