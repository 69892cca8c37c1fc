// The rule request of the main plug-in loaded into the host: a failing rule
// shows the rule error alert; an undefined rule and a missing rules plug-in
// are left to the caller.
#include "tests/support/EngineHostFixture.h"

#include "common/ModuleBus.h"
#include "tests/plugins/BusStubs.h"

namespace {

using namespace engine_host_test;

using EvaluateFn = int16 (*)(IDataBase*, UID, ConstStringPtr, Ptr*, int32*, int16, const void*, int32, int32);

class EvaluateLinkRulesHost : public EngineHost {
protected:
    void SetUp() override
    {
        EngineHost::SetUp();
        Start({"busstubs.so"});
        ASSERT_EQ(*EngineStatus(), 0);
        setAnswer = reinterpret_cast<BusStubsSetAnswerFn>(Symbol("busstubs.so", "BusStubsSetAnswer"));
        evaluate = reinterpret_cast<EvaluateFn>(
            Symbol("vdpcore.so", "_Z17EvaluateLinkRulesP9IDataBasejPKhPPcPisPK9dbLinkRecii"));
        ASSERT_TRUE(setAnswer && evaluate);
    }

    BusStubsSetAnswerFn setAnswer = nullptr;
    EvaluateFn evaluate = nullptr;
};

TEST_F(EvaluateLinkRulesHost, NegativeResultsShowTheRuleErrorAlert)
{
    struct Case {
        int32 answered;
        int16 result;
        size_t alerts;
    } cases[] = {
        {0, 0, 0},
        {-1018, 0, 0},        // no rules plug-in
        {-1014, -1014, 0},    // undefined rule: the caller marks the link
        {-108, -108, 1},
        {-2, -2, 1},
        {5, 5, 0},
    };
    const uint8 rule[] = "\x05Shout";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answered);
        AlertLog::Clear();
        setAnswer(kRulesModuleCode, 2005, {c.answered, 0, nullptr});
        Ptr data = nullptr;
        int32 length = 0;
        EXPECT_EQ(evaluate(nullptr, kInvalidUID, rule, &data, &length, 0, nullptr, 1, 1), c.result);
        EXPECT_EQ(AlertsOf(AlertKind::Error), c.alerts);
        if (c.alerts) {
            const std::string& text = AlertLog::Records().back().text;
            EXPECT_NE(text.find("Shout"), std::string::npos) << text;
            EXPECT_NE(text.find(std::to_string(c.answered)), std::string::npos) << text;
        }
    }
}

}  // namespace
