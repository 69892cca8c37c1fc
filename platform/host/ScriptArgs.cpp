// The script-argument store as plug-ins reach it: IScriptArgs on the host's
// utilities class, over the store the scripting engine reads (Scripting.h).
#include "Scripting.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IScriptArgs.h"

namespace host {
void DefineUtilityClasses();
}

namespace {

// Holds no state of its own: every method forwards to the host functions, so all instances work on
// the same arguments.
class ScriptArgsImpl : public CPMUnknown<IScriptArgs> {
public:
    explicit ScriptArgsImpl(IPMUnknown* boss) : CPMUnknown<IScriptArgs>(boss) {}
    void Clear() override { host::ClearScriptArgs(); }
    void Set(const PMString& name, const PMString& value) override
    {
        // Names and values cross into the store as UTF-8; Get has to decode with FromUTF8 to
        // match.
        host::SetScriptArg(name.GetUTF8String(), value.GetUTF8String());
    }
    bool16 IsDefined(const PMString& name) const override { return host::GetScriptArg(name.GetUTF8String(), nullptr); }
    PMString Get(const PMString& name) const override
    {
        std::string value;
        // The result is dropped, so when the lookup leaves value untouched the caller gets an
        // empty string; IsDefined tells that from an argument set to empty text.
        host::GetScriptArg(name.GetUTF8String(), &value);
        return PMString::FromUTF8(value);
    }
    void Save() override { host::SaveScriptArgs(); }
    void Restore() override { host::RestoreScriptArgs(); }
};
CREATE_PMINTERFACE(ScriptArgsImpl, kScriptArgsImpl);

}  // namespace

namespace host {

void DefineUtilityClasses()
{
    // Pairs the interface ID with the same kScriptArgsImpl that CREATE_PMINTERFACE registers
    // above; the two must stay in step.
    hostsdk::DefineClass({kUtilsBoss, kInvalidClass, {{IID_ISCRIPTARGS, kScriptArgsImpl}}});
}

}  // namespace host
