// The test plug-in corestandin: stands in for the main plug-in's Corvane
// module ('WzkM') so that an output driver's side of the exchange can be
// checked against answers the real engine never gives. The probe (401)
// answers a configured version, or is left untaken; the add-driver request
// (305) answers a configured result; the error log (1214) and every other
// request are recorded. Load it instead of vdpcore, never with it. Tests
// reach the controls with dlsym on the loaded plug-in.
#include <cstdint>
#include <cstring>
#include <string>

#include "common/ModuleBus.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IPlugIn.h"

namespace {

constexpr ImplementationID kStandInModuleImpl = 0x7E0040;
constexpr PMIID kCorvaneModuleIID = 0x1B9B08;

struct StandIn {
    bool probeAnswered = true;
    int32_t major = 5, minor = 12;
    int16_t registerResult = 0;
    std::string journal;
    std::string errorLog;
    std::string registeredName;
    int32_t registeredFormat = 0;
    uint32_t registeredCode = 0;
};
StandIn gStandIn;

std::string CodeText(uint32_t code)
{
    if (code == 0)
        return "-";
    return std::string{char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

void Take(ModuleMessage* m)
{
    uint32_t sender = 0;
    if (m->reply && m->requestCode != 401)
        sender = static_cast<ModuleReply*>(m->reply)->senderCode;
    std::string line = std::to_string(m->requestCode);
    switch (m->requestCode) {
    case 401:
        if (!gStandIn.probeAnswered)
            break;
        m->status = 0;
        if (m->params) {
            m->params->Set<int32_t>(180, gStandIn.major);
            m->params->Set<int32_t>(184, gStandIn.minor);
        }
        break;
    case 305: {
        m->status = 0;
        auto* record = static_cast<ModuleReply*>(m->reply);
        if (!record)
            break;
        gStandIn.registeredFormat = record->Get<int32_t>(12);
        gStandIn.registeredName.assign(reinterpret_cast<const char*>(record->Bytes(29)), record->Bytes(28)[0]);
        gStandIn.registeredCode = record->Get<uint32_t>(160);
        record->Set<int16_t>(0, gStandIn.registerResult);
        line += " " + std::to_string(gStandIn.registeredFormat) + " " + CodeText(gStandIn.registeredCode) + " " +
                gStandIn.registeredName;
        break;
    }
    case 1214: {
        m->status = 0;
        const char* text = m->params ? m->params->ArgAs<const char>(0) : nullptr;
        const int32_t* length = m->params ? m->params->ArgAs<const int32_t>(1) : nullptr;
        if (text && length)
            gStandIn.errorLog += std::string(text, size_t(*length)) + "\n";
        line += " " + CodeText(sender);
        break;
    }
    default:
        m->status = kModuleUnknownRequest;
        line += " " + CodeText(sender);
        break;
    }
    gStandIn.journal += line + "\n";
}

class StandInModule : public CPMUnknown<IModuleInterface> {
public:
    explicit StandInModule(IPMUnknown* boss) : CPMUnknown<IModuleInterface>(boss) {}
    void HandleModuleMessage(ModuleMessage* message) override
    {
        if (message)
            Take(message);
    }
};
CREATE_PMINTERFACE(StandInModule, kStandInModuleImpl);

class StandInPlugIn : public IPlugIn {
public:
    StandInPlugIn()
    {
        fInfo.name = "corestandin";
        fInfo.prefix = 0x7E0000;
        fInfo.AddIn(kSessionBoss, {{kCorvaneModuleIID, kStandInModuleImpl}});
    }
    const PlugInInfo& GetInfo() const override { return fInfo; }

private:
    PlugInInfo fInfo;
};

}  // namespace

extern "C" {

IPlugIn* GetPlugIn()
{
    static StandInPlugIn plugIn;
    return &plugIn;
}

// The probe's answer; answered false leaves the probe untaken.
void CoreStandInSetProbe(bool answered, int32_t major, int32_t minor)
{
    gStandIn.probeAnswered = answered;
    gStandIn.major = major;
    gStandIn.minor = minor;
}
void CoreStandInSetRegisterResult(int16_t result) { gStandIn.registerResult = result; }
// Every request taken, one line each: "401", "305 11007 WzkF <name>",
// "1214 WzkF", "<code> <sender code>".
const char* CoreStandInJournal() { return gStandIn.journal.c_str(); }
// The texts appended to the error log, one line each.
const char* CoreStandInErrorLog() { return gStandIn.errorLog.c_str(); }
}
