// The rule-information methods called from scripts, answered by the real
// engine and the real rules plug-in over a library named after the current
// record definition.
#include "rules/tests/RulebookHost.h"

#include <string>

#include "tests/support/TempFolder.h"

using namespace rules_test;

namespace {

class ScriptRuleInfoHost : public RulebookHost {
protected:
    void SetUp() override
    {
        test_support::HostFixture::SetUp();
        Start(true);
        Tick();   // the plug-in's first step: the engine hands its library over
        ModuleRequest name(528);
        name.Send(kDriverRoutingCodes, kCorvaneModuleCode);
        const std::string library = PStr(name.Reply().Bytes(56));
        Set headers{"Headers"}, prices{"Prices"};
        headers.usage = 1;
        prices.usage = 2;
        ASSERT_EQ(Load(LibraryStream(library, {headers, prices})), 0);
    }

    std::string Outcome(const std::string& call)
    {
        const fs::path script = root / "case.jsx";
        test_support::WriteFileInFolders(script, "print(JSON.stringify(" + call + "));\n");
        const test_support::ScriptRun r = test_support::RunScriptFile(script);
        return r.ok ? r.out : "error: " + r.error;
    }
};

TEST_F(ScriptRuleInfoHost, RuleSetsByNameOrPositionFromTheRulesPlugIn)
{
    const struct {
        const char* call;
        const char* outcome;
    } cases[] = {
        {"app.GetRuleInfo({RlNm: 'prices'})", "[0,\"Prices\",1,2]\n"},
        {"app.GetTarifexRuleInfo({RlNm: 'PRICES'})", "[0,\"Prices\",1,2]\n"},
        {"app.GetRuleInfo({DgRI: 0})", "[0,\"Headers\",0,1]\n"},
        {"app.GetRuleInfo({RlNm: 'Nope'})", "[-6046,\"\",-1,-1]\n"},
        {"app.GetRuleInfo({DgRI: 2})", "[-6046,\"\",-1,-1]\n"},
        {"app.GetRuleInfo()", "[1,\"\",-1,-1]\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(Outcome(c.call), c.outcome);
    }
}

}  // namespace
