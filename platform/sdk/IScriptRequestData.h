// One script request as a provider sees it: a method call with its
// parameters, or a property get or put with the value being put. The
// provider reads values by ID and hands back return data for the target.
//
// What comes back to the script: no return data gives undefined; one entry
// gives its value (a list becomes an array); several entries give an array
// of their values. A non-zero ErrorCode from the provider becomes a script
// Error whose message is the request's error string when the provider set
// one, else the host's text for the code.
#pragma once

#include "PMString.h"
#include "ScriptData.h"

class IScript;

class IScriptRequestData {
public:
    virtual ~IScriptRequestData() = default;

    virtual bool IsPropertyGet() const = 0;
    virtual bool IsPropertyPut() const = 0;

    // A method's parameter by its ID, or for a put the value under the
    // property's ID. kScriptParameterMissingError when the script gave none.
    virtual ErrorCode ExtractRequestData(ScriptID id, ScriptData& data) const = 0;

    // Return data for the target (a request has one target here; it is
    // checked, not looked up).
    virtual ErrorCode AppendReturnData(IScript* target, ScriptID id, const ScriptData& data) = 0;
    virtual ErrorCode AppendReturnData(IScript* target, const ScriptReturnData& data) = 0;
    virtual ErrorCode SetReturnData(IScript* target, const ScriptReturnList& list) = 0;
    virtual const ScriptReturnList& GetReturnData(IScript* target) const = 0;

    virtual void SetErrorString(const PMString& message) = 0;
    virtual PMString GetErrorString() const = 0;

    virtual RequestContext GetRequestContext() const { return RequestContext(); }
};
