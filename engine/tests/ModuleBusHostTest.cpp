// The module bus between real plug-ins in the host: the router delivers to a
// loaded plug-in's module interface, refuses codes it does not know and
// receivers that are not loaded, and the sender reads status and reply.
#include "tests/support/ModuleBusHostFixture.h"
#include "tests/support/ScriptRequests.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/InterfacePtr.h"

using namespace bus_test;

namespace {

using test_support::SendAsScripting;

}  // namespace

using ModuleBusHost = HostBus;

TEST_F(ModuleBusHost, RouterDeliversToALoadedPlugIn)
{
    ASSERT_TRUE(HasStubs());
    Answer(kRulesModuleCode, 2031, -7);
    ModuleRequest request(2031, kModuleUnknownRequest);
    EXPECT_EQ(request.Send(kVdpcoreRoutingCodes, kRulesModuleCode), 0);
    EXPECT_EQ(request.Status(), -7);
    EXPECT_EQ(Last(kRulesModuleCode).count, 1);
    EXPECT_EQ(Last(kRulesModuleCode).statusOnEntry, -1018);

    // Reached from another plug-in's router: the same code, the same interface.
    ModuleRequest again(2031, kModuleUnknownRequest);
    EXPECT_EQ(again.Send(kDriverRoutingCodes, kRulesModuleCode), 0);
    EXPECT_EQ(Last(kRulesModuleCode).count, 2);
}

TEST_F(ModuleBusHost, RouterRefusesUnknownCodesAndAbsentReceivers)
{
    struct Case {
        const char* what;
        ModuleRoutingTable table;
        uint32 code;
    } cases[] = {
        {"no plug-in's code", kVdpcoreRoutingCodes, ModuleCode("XXXX")},
        {"loaded, but not in this router's table", kVdpcoreRoutingCodes, kCorvaneModuleCode},
        {"in the table, not loaded", kVdpcoreRoutingCodes, kOPSDriverModuleCode},
        {"an outside module that is never there", kVdpcoreRoutingCodes, kLabelModuleCode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModuleRequest request(1353, kModuleUnknownRequest);
        EXPECT_EQ(request.Send(c.table, c.code), -1);
        EXPECT_EQ(request.Status(), -1018) << "the message is untouched";
        EXPECT_EQ(request.ReplyResult(), -1);
        EXPECT_EQ(request.StatusResult(), -1018);
    }
}

TEST_F(ModuleBusHost, ReceiverRefusesACodeItDoesNotKnow)
{
    ModuleRequest request(9999);
    EXPECT_EQ(request.Send(kVdpcoreRoutingCodes, kTextrimModuleCode), 0);
    EXPECT_EQ(request.Status(), -1018);
    EXPECT_EQ(request.ReplyResult(), -1708);
}

TEST_F(ModuleBusHost, MainPlugInAnswersOnBothInterfaces)
{
    ISession* session = GetExecutionContextSession();
    ASSERT_NE(session, nullptr);
    for (uint32 code : {kTarifexModuleCode, kCorvaneModuleCode}) {
        InterfacePtr<IModuleInterface> module(session, ModuleInterfaceID(code));
        ASSERT_TRUE(module) << std::hex << code;

        // Directly on the interface and through a router: the same answer.
        const std::string path = (base / "direct.log").string();
        ModuleRequest direct(1204);
        direct.SetArg(0, path.c_str());
        direct.Reply().result = 77;
        module->HandleModuleMessage(&direct.Message());
        EXPECT_EQ(direct.Status(), 0);
        EXPECT_EQ(direct.Reply().result, 0);

        ModuleRequest routed(1204);
        routed.SetArg(0, path.c_str());
        routed.Reply().result = 77;
        EXPECT_EQ(routed.Send(&SendAsScripting, code), 0);
        EXPECT_EQ(routed.ReplyResult(), 0);
    }
}

// The version probe is preset -2; with no main plug-in loaded nothing takes
// it and the status keeps the preset.
class ModuleBusWithoutEngine : public HostBus {
protected:
    std::vector<std::string> PlugInFiles() const override { return {"busstubs.so"}; }
};

TEST_F(ModuleBusWithoutEngine, ProbeToAnAbsentMainPlugInKeepsItsPreset)
{
    ModuleRequest probe(401, kModuleProbeStatusPreset);
    EXPECT_EQ(probe.Send(kDriverRoutingCodes, kCorvaneModuleCode), -1);
    EXPECT_EQ(probe.Status(), -2);
    EXPECT_EQ(probe.Params().Get<int32>(180), 0);
}
