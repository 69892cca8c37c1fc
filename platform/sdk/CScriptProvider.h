// Script providers: the interface through which the scripting engine hands a
// plug-in the methods and properties it published (ScriptPublishing.h), and
// CScriptProvider, the base of plug-ins' providers.
//
// A property access runs PreAccessProperty, AccessProperty, then
// PostAccessProperty (always, so that state made in Pre is released); the
// first non-zero answer is the access's answer.
#pragma once

#include <vector>

#include "CPMUnknown.h"
#include "HostIDs.h"
#include "IScript.h"
#include "IScriptRequestData.h"

class IScriptProvider : public IPMUnknown {
public:
    // The provider's object of the request's kind under the parent (AddRef'd
    // into *object); kScriptNotSupportedError when it has none.
    virtual ErrorCode GetObject(IScriptRequestData* data, IScript* parent, IScript** object) = 0;
    // One method or property on several targets: each in turn, the first
    // failure ends the walk.
    virtual ErrorCode HandleMethodOnObjects(ScriptID methodID, IScriptRequestData* data,
                                            const std::vector<IScript*>& targets) = 0;
    virtual ErrorCode AccessPropertyOnObjects(ScriptID propID, IScriptRequestData* data,
                                              const std::vector<IScript*>& targets) = 0;
    // Several properties of one target, each with its Pre and Post, framed
    // by PreAccessProperties and PostAccessProperties.
    virtual ErrorCode AccessProperties(const std::vector<ScriptID>& propIDs, IScriptRequestData* data,
                                       IScript* target) = 0;
    virtual ErrorCode HandleMethod(ScriptID methodID, IScriptRequestData* data, IScript* target) = 0;
    virtual ErrorCode AccessProperty(ScriptID propID, IScriptRequestData* data, IScript* target) = 0;
    virtual ErrorCode PreAccessProperty(ScriptID propID, IScriptRequestData* data, IScript* target) = 0;
    virtual ErrorCode PostAccessProperty(ScriptID propID, IScriptRequestData* data, IScript* target) = 0;
    virtual ErrorCode PreAccessProperties(IScriptRequestData* data, IScript* target) = 0;
    virtual ErrorCode PostAccessProperties(IScriptRequestData* data, IScript* target) = 0;
    // The target's parent object (AddRef'd into *parent).
    virtual ErrorCode AccessParent(IScriptRequestData* data, IScript* target, IScript** parent) = 0;
};

class CScriptProvider : public CPMUnknown<IScriptProvider> {
public:
    explicit CScriptProvider(IPMUnknown* boss) : CPMUnknown<IScriptProvider>(boss) {}
    ~CScriptProvider() override = default;

    // What a provider does not serve itself.
    ErrorCode GetObject(IScriptRequestData*, IScript*, IScript** object) override
    {
        if (object)
            *object = nullptr;
        return kScriptNotSupportedError;
    }
    ErrorCode HandleMethodOnObjects(ScriptID methodID, IScriptRequestData* data,
                                    const std::vector<IScript*>& targets) override
    {
        for (IScript* target : targets)
            if (const ErrorCode rc = HandleMethod(methodID, data, target); rc != kSuccess)
                return rc;
        return kSuccess;
    }
    ErrorCode AccessPropertyOnObjects(ScriptID propID, IScriptRequestData* data,
                                      const std::vector<IScript*>& targets) override
    {
        for (IScript* target : targets)
            if (const ErrorCode rc = AccessOne(propID, data, target); rc != kSuccess)
                return rc;
        return kSuccess;
    }
    ErrorCode AccessProperties(const std::vector<ScriptID>& propIDs, IScriptRequestData* data,
                               IScript* target) override
    {
        ErrorCode rc = PreAccessProperties(data, target);
        for (size_t i = 0; rc == kSuccess && i < propIDs.size(); ++i)
            rc = AccessOne(propIDs[i], data, target);
        const ErrorCode post = PostAccessProperties(data, target);
        return rc != kSuccess ? rc : post;
    }
    ErrorCode HandleMethod(ScriptID, IScriptRequestData*, IScript*) override { return kScriptNotSupportedError; }
    ErrorCode AccessProperty(ScriptID, IScriptRequestData*, IScript*) override { return kScriptNotSupportedError; }
    ErrorCode PreAccessProperty(ScriptID, IScriptRequestData*, IScript*) override { return kSuccess; }
    ErrorCode PostAccessProperty(ScriptID, IScriptRequestData*, IScript*) override { return kSuccess; }
    ErrorCode PreAccessProperties(IScriptRequestData*, IScript*) override { return kSuccess; }
    ErrorCode PostAccessProperties(IScriptRequestData*, IScript*) override { return kSuccess; }
    ErrorCode AccessParent(IScriptRequestData*, IScript*, IScript** parent) override
    {
        if (parent)
            *parent = nullptr;
        return kScriptNotSupportedError;
    }

private:
    // Pre, the access, then Post (always, so that state made in Pre is released).
    ErrorCode AccessOne(ScriptID propID, IScriptRequestData* data, IScript* target)
    {
        ErrorCode rc = PreAccessProperty(propID, data, target);
        if (rc == kSuccess)
            rc = AccessProperty(propID, data, target);
        const ErrorCode post = PostAccessProperty(propID, data, target);
        return rc != kSuccess ? rc : post;
    }
};
