// Script providers: the interface through which the scripting engine hands a
// plug-in the methods and properties it published (ScriptPublishing.h), and
// CScriptProvider, the base of plug-ins' providers.
//
// A property access runs PreAccessProperty, AccessProperty, then
// PostAccessProperty (always, so that state made in Pre is released); the
// first non-zero answer is the access's answer.
#pragma once

#include "CPMUnknown.h"
#include "HostIDs.h"
#include "IScript.h"
#include "IScriptRequestData.h"

class IScriptProvider : public IPMUnknown {
public:
    virtual ErrorCode HandleMethod(ScriptID methodID, IScriptRequestData* data, IScript* target) = 0;
    virtual ErrorCode AccessProperty(ScriptID propID, IScriptRequestData* data, IScript* target) = 0;
    virtual ErrorCode PreAccessProperty(ScriptID propID, IScriptRequestData* data, IScript* target) = 0;
    virtual ErrorCode PostAccessProperty(ScriptID propID, IScriptRequestData* data, IScript* target) = 0;
};

class CScriptProvider : public CPMUnknown<IScriptProvider> {
public:
    explicit CScriptProvider(IPMUnknown* boss) : CPMUnknown<IScriptProvider>(boss) {}
    ~CScriptProvider() override = default;

    // What a provider does not serve itself.
    ErrorCode HandleMethod(ScriptID, IScriptRequestData*, IScript*) override { return kScriptNotSupportedError; }
    ErrorCode AccessProperty(ScriptID, IScriptRequestData*, IScript*) override { return kScriptNotSupportedError; }
    ErrorCode PreAccessProperty(ScriptID, IScriptRequestData*, IScript*) override { return kSuccess; }
    ErrorCode PostAccessProperty(ScriptID, IScriptRequestData*, IScript*) override { return kSuccess; }
};
