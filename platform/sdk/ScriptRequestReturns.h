// What every script request of the host keeps of its answer: the return
// values its method appends for its target and the error text. Which script
// objects count as the request's own target is the request's to say.
#pragma once

#include "IScript.h"
#include "IScriptRequestData.h"
#include "ScriptData.h"

class ScriptRequestReturns : public IScriptRequestData {
public:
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

protected:
    virtual bool IsOwnTarget(const IScript* target) const = 0;

    ScriptReturnList fReturns;
    PMString fError;
};
