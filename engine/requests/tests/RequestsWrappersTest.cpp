// The engine's senders to other plug-ins, run against the stand-in receivers
// of the busstubs test plug-in in a real host: what each sender puts on the
// wire, and how it turns each answer (and an absent receiver) into its result.
#include "engine/requests/RequestWrappers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/sdk/IDFile.h"
#include "tests/support/StubHostFixture.h"
#include "tests/support/PascalStrings.h"

namespace fs = std::filesystem;

namespace {

using test_support::P;
using test_support::Text;

class RequestsWrappers : public foundation_test::StubHost {};

}  // namespace

TEST_F(RequestsWrappers, RuleLibraryStreamAnswersTheRulesStatus)
{
    char library[] = "RULES";
    for (int32 answer : {0, -1018, -1024, -108, -6}) {
        SCOPED_TRACE(answer);
        Answer(kRulesModuleCode, 2015, answer);
        EXPECT_EQ(SendRuleLibraryStream(P("Customers"), library, 5), answer);
        const BusStubCall& call = Last(kRulesModuleCode);
        EXPECT_EQ(call.requestCode, 2015);
        EXPECT_EQ(call.statusOnEntry, -1018);
        EXPECT_TRUE(call.hadReply);    // the rules record
        EXPECT_FALSE(call.hadParams);
        EXPECT_STREQ(call.text, "Customers");
        EXPECT_EQ(call.numbers[0], 5);
        EXPECT_STREQ(call.text2, "RULES");
    }

    // Without a library the rules plug-in is handed an empty stream.
    Answer(kRulesModuleCode, 2015, 0);
    EXPECT_EQ(SendRuleLibraryStream(P(""), nullptr, 0), 0);
    EXPECT_EQ(Last(kRulesModuleCode).numbers[0], 0);
    EXPECT_EQ(Last(kRulesModuleCode).numbers[1], 0);
    EXPECT_STREQ(Last(kRulesModuleCode).text, "");
}

TEST_F(RequestsWrappers, RulesModeChangedAnswersTheRulesStatus)
{
    EXPECT_EQ(SendRulesModeChanged(), 0);
    EXPECT_EQ(Last(kRulesModuleCode).requestCode, 2031);
    EXPECT_EQ(Last(kRulesModuleCode).statusOnEntry, -1018);
    Answer(kRulesModuleCode, 2031, -1018);
    EXPECT_EQ(SendRulesModeChanged(), -1018);
}

TEST_F(RequestsWrappers, TextrimSettingNameReadsTheRecord)
{
    struct Case {
        const char* what;
        int32 status, result;
        const char* text;
        int16 answer;
        const char* name;
    } cases[] = {
        {"named", 0, 0, "Tight", 0, "Tight"},
        {"the plug-in's own result", 0, 4, "Loose", 4, "Loose"},
        {"refused", -1018, 0, "Never", -1, "keep"},
        {"failed", -3, 0, "Never", -1, "keep"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Answer(kTextrimModuleCode, 906, c.status, c.result, c.text);
        P name("keep");
        EXPECT_EQ(RequestTextrimSettingName(name, 7), c.answer);
        EXPECT_EQ(Text(name), c.name);
        const BusStubCall& call = Last(kTextrimModuleCode);
        EXPECT_EQ(call.requestCode, 906);
        EXPECT_EQ(call.statusOnEntry, -1);
        EXPECT_EQ(call.numbers[0], 7);
        EXPECT_FALSE(call.hadParams);
    }
}

TEST_F(RequestsWrappers, ScriptRunHandsBackTheAnswer)
{
    Answer(kScriptingModuleCode, 1201, 0, 0, "one\rtwo");
    IDFile folder((base / "Scripts").string());
    char* answer = reinterpret_cast<char*>(1);   // whatever the caller had
    int32 length = 99;
    EXPECT_EQ(RunScriptThroughScripting(P("Impose.jsx"), &folder, &answer, &length), 0);
    const BusStubCall& call = Last(kScriptingModuleCode);
    EXPECT_EQ(call.requestCode, 1201);
    EXPECT_EQ(call.statusOnEntry, -1);
    EXPECT_STREQ(call.text, "Impose.jsx");
    EXPECT_EQ(std::string(call.text2), folder.GetPath());
    EXPECT_EQ(call.numbers[2], 1) << "the out pointer was cleared before the call";
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(std::string(answer, size_t(length)), "one\rtwo");
    std::free(answer);

    // The status carries the scripting plug-in's error; no answer comes back.
    Answer(kScriptingModuleCode, 1201, 29446);
    answer = reinterpret_cast<char*>(1);
    EXPECT_EQ(RunScriptThroughScripting(P("Missing.jsx"), nullptr, &answer, &length), 29446);
    EXPECT_EQ(answer, nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_STREQ(Last(kScriptingModuleCode).text2, "");

    // Callers that want no answer pass nulls.
    Answer(kScriptingModuleCode, 1201, 0, 0, "ignored");
    EXPECT_EQ(RunScriptThroughScripting(P("Quiet.jsx"), nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(Last(kScriptingModuleCode).numbers[0], 0);
}

TEST_F(RequestsWrappers, JobEventGoesOnceToThePendingDriver)
{
    // Nothing pending: nothing is sent.
    SendDriverJobEvent(0, 0);
    EXPECT_EQ(Last(kPDFDriverModuleCode).count, 0);

    RecordPendingDriverStep(kPDFDriverModuleCode, 531);
    EXPECT_EQ(GetPendingDriverCode(), kPDFDriverModuleCode);
    SendDriverJobEvent(-6005, 1);
    const BusStubCall& call = Last(kPDFDriverModuleCode);
    EXPECT_EQ(call.count, 1);
    EXPECT_EQ(call.requestCode, 402);
    EXPECT_EQ(call.statusOnEntry, -1);
    EXPECT_FALSE(call.hadParams);
    EXPECT_EQ(call.numbers[0], -6005);
    EXPECT_EQ(call.numbers[1], 531);
    EXPECT_EQ(call.numbers[2], 1);
    EXPECT_EQ(GetPendingDriverCode(), 0u);

    // A second completion of the same step is dropped.
    SendDriverJobEvent(0, 0);
    EXPECT_EQ(Last(kPDFDriverModuleCode).count, 1);

    // The event goes to the driver that sent the step, not to a fixed one:
    // here a driver that is not loaded, so the PDF stub hears nothing.
    RecordPendingDriverStep(kPPMLDriverModuleCode, 532);
    SendDriverJobEvent(0, -1);
    EXPECT_EQ(Last(kPDFDriverModuleCode).count, 1);
    EXPECT_EQ(GetPendingDriverCode(), 0u);

    // A newer step replaces the recorded one; the sub-code travels as a byte.
    RecordPendingDriverStep(kPPMLDriverModuleCode, 530);
    RecordPendingDriverStep(kPDFDriverModuleCode, 572);
    SendDriverJobEvent(0, -1);
    EXPECT_EQ(Last(kPDFDriverModuleCode).count, 2);
    EXPECT_EQ(Last(kPDFDriverModuleCode).numbers[1], 572);
    EXPECT_EQ(Last(kPDFDriverModuleCode).numbers[2], 0xFF);
}

// No host, so no session and no receiver: each sender answers its preset.
TEST(RequestsWrappersAlone, AbsentReceiversGiveThePresets)
{
    char library[] = "RULES";
    EXPECT_EQ(SendRuleLibraryStream(P("Customers"), library, 5), -1018);
    EXPECT_EQ(SendRulesModeChanged(), -1018);
    P name("keep");
    EXPECT_EQ(RequestTextrimSettingName(name, 1), -1);
    EXPECT_EQ(Text(name), "keep");
    char* answer = reinterpret_cast<char*>(1);
    int32 length = 5;
    EXPECT_EQ(RunScriptThroughScripting(P("A.jsx"), nullptr, &answer, &length), -1);
    EXPECT_EQ(answer, nullptr);
    EXPECT_EQ(length, 0);
}
