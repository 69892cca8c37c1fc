// A test plug-in that stands in for the receivers the main merge plug-in
// talks to while it starts and idles: the rules module ('WZKw', request 2015
// takes a rule library) and the copy-fitting module ('WZKK', request 906
// names a copy-fit setting). Each answers as the environment says, so that a
// test can choose before the host starts:
//   ENGINE_PROBE_RULES_ANSWER     status answered to 2015 (default 0)
//   ENGINE_PROBE_TEXTRIM_ANSWER   result answered to 906 (default 0)
//   ENGINE_PROBE_NEST_TICK        when set, 906 first runs the due idle tasks,
//                                 as a step that lets the host process events
// Every request is written to a journal that the test reads through
// EngineProbeJournal().
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/ModuleBus.h"
#include "platform/sdk/CIdleTask.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/IPlugIn.h"

namespace {

std::vector<std::string> gJournal;

constexpr PMIID IID_RULESMODULE = 0xE6306;
constexpr PMIID IID_TEXTRIMMODULE = 0xF4B06;
constexpr ImplementationID kProbeRulesImpl = 0x7B0001;
constexpr ImplementationID kProbeTextrimImpl = 0x7B0002;

constexpr int32 kTakeRuleLibrary = 2015;
constexpr int32 kTextrimSettingName = 906;

int32 EnvNumber(const char* name, int32 fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? int32(std::atoi(v)) : fallback;
}

std::string PText(const unsigned char* p) { return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : "(none)"; }

class ProbeRules : public CPMUnknown<IModuleInterface> {
public:
    explicit ProbeRules(IPMUnknown* boss) : CPMUnknown<IModuleInterface>(boss) {}
    void HandleModuleMessage(ModuleMessage* m) override
    {
        if (m->requestCode != kTakeRuleLibrary || !m->reply) {
            gJournal.push_back("rules " + std::to_string(m->requestCode));
            m->status = kModuleUnknownRequest;
            return;
        }
        // The rules module's own argument record: the stream pointer's address
        // at 0, the length's address at 8, the library name at 48.
        auto* record = static_cast<uint8*>(m->reply);
        void* streamAddress;
        void* lengthAddress;
        void* nameAddress;
        std::memcpy(&streamAddress, record + 0, sizeof(void*));
        std::memcpy(&lengthAddress, record + 8, sizeof(void*));
        std::memcpy(&nameAddress, record + 48, sizeof(void*));
        const int32 length = lengthAddress ? *static_cast<int32*>(lengthAddress) : -1;
        gJournal.push_back("rules 2015 name=" + PText(static_cast<const unsigned char*>(nameAddress)) +
                           " length=" + std::to_string(length) + (streamAddress ? "" : " no-stream"));
        m->status = EnvNumber("ENGINE_PROBE_RULES_ANSWER", 0);
    }
};
CREATE_PMINTERFACE(ProbeRules, kProbeRulesImpl);

class ProbeTextrim : public CPMUnknown<IModuleInterface> {
public:
    explicit ProbeTextrim(IPMUnknown* boss) : CPMUnknown<IModuleInterface>(boss) {}
    void HandleModuleMessage(ModuleMessage* m) override
    {
        if (m->requestCode != kTextrimSettingName || !m->reply) {
            gJournal.push_back("textrim " + std::to_string(m->requestCode));
            m->status = kModuleUnknownRequest;
            return;
        }
        m->status = 0;
        auto* record = static_cast<uint8*>(m->reply);
        int16 index;
        std::memcpy(&index, record + 4, sizeof(index));
        gJournal.push_back("textrim 906 index=" + std::to_string(index));
        if (std::getenv("ENGINE_PROBE_NEST_TICK")) {
            hostsdk::RunDueIdleTasks();
            gJournal.push_back("textrim nested tick done");
        }
        std::memcpy(record + 32, "\x09Setting 1", 10);
        const int16 result = int16(EnvNumber("ENGINE_PROBE_TEXTRIM_ANSWER", 0));
        std::memcpy(record, &result, sizeof(result));
    }
};
CREATE_PMINTERFACE(ProbeTextrim, kProbeTextrimImpl);

class EngineProbePlugIn : public IPlugIn {
public:
    EngineProbePlugIn()
    {
        fInfo.name = "engineprobe";
        fInfo.prefix = 0x7B0000;
        fInfo.AddIn(kSessionBoss, {{IID_RULESMODULE, kProbeRulesImpl}, {IID_TEXTRIMMODULE, kProbeTextrimImpl}});
    }
    const PlugInInfo& GetInfo() const override { return fInfo; }

private:
    PlugInInfo fInfo;
};

}  // namespace

extern "C" IPlugIn* GetPlugIn()
{
    // Each load starts a fresh journal, whether or not the library stayed
    // in memory since the last one.
    gJournal.clear();
    static EngineProbePlugIn plugIn;
    return &plugIn;
}

// The requests received so far, oldest first.
extern "C" void EngineProbeJournal(std::vector<std::string>* out)
{
    *out = gJournal;
}
