#include <gtest/gtest.h>

#include <string>

#include "common/ModuleBus.h"
#include "engine/shell/MessageKeys.h"
#include "engine/fetch/RuleStep.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/PMString.h"

namespace {

std::string Msg(int32 n)
{
    PMString s(GetMsgKey(n));
    s.Translate();
    return s.GetUTF8String();
}

TEST(AskOutputWarnings, TextsFollowConditionsAndDriver)
{
    struct Case {
        const char* driver;
        bool c1, c2, c3, f1, f2;
        std::vector<int32> numbers;
    } cases[] = {
        {"WzkF", false, false, false, true, true, {212, 216}},
        {"WzkF", true, false, true, false, false, {212, 213, 215, 216}},
        {"WzkD", false, true, false, true, true, {212, 214, 235, 216}},
        {"WZKh", false, false, false, true, true, {212, 234, 216}},
        {"WZKf", false, false, false, false, true, {212, 234, 216}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver);
        AlertLog::Clear();
        AlertLog::SetQuestionAnswer(1);
        const uint32 code = uint32(c.driver[0]) << 24 | uint32(c.driver[1]) << 16 | uint32(c.driver[2]) << 8 |
                            uint32(c.driver[3]);
        EXPECT_EQ(AskOutputWarnings(code, c.c1, c.c2, c.c3, c.f1, c.f2), 0);
        ASSERT_EQ(AlertLog::Records().size(), 1u);
        std::string expected;
        for (int32 n : c.numbers)
            expected += Msg(n);
        EXPECT_EQ(AlertLog::Records()[0].text, expected);
        EXPECT_EQ(AlertLog::Records()[0].buttons.size() >= 2, true);
    }
    AlertLog::Clear();
    AlertLog::SetQuestionAnswer(2);
    EXPECT_EQ(AskOutputWarnings(ModuleCode("WzkF"), false, false, false, false, false), 1);
    AlertLog::SetQuestionAnswer(1);
    AlertLog::Clear();
}

TEST(ItemFitsExtractionKind, MissingItemFitsNothing)
{
    EXPECT_FALSE(ItemFitsExtractionKind(nullptr, 5, nullptr, false));
    EXPECT_FALSE(ItemFitsExtractionKind(nullptr, kInvalidUID, nullptr, true));
}

}  // namespace
