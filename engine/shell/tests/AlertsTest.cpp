// Error alerts and the show-or-log rule, parameter substitution, questions,
// the prompt dialog exchange and the log file of module-driven runs.
#include "engine/shell/Alerts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/shell/MessageKeys.h"
#include "tests/support/FoundationTestFolders.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/StringTables.h"
#include "tests/support/PascalStrings.h"

namespace {

using namespace foundation_test;

using test_support::P;
using test_support::Text;

// Takes the expected text from GetErrStr, so the tests keep no copy of the wording. A Str255
// begins with its length byte, which Text uses to build the std::string.
std::string ErrorText(int32 n)
{
    Str255 s;
    GetErrStr(s, n);
    return Text(s);
}

// Fixture whose log file is run.log in the test's root folder. The tests count on LogText giving
// an empty string when that file does not exist.
class Alerts : public FoundationFolders {
protected:
    std::string LogPath() const { return (root / "run.log").string(); }
    std::string LogText() const { return ReadFile(root / "run.log"); }
    // Counts error records alone, so questions and warnings in the same alert log do not disturb
    // the result. The comparison adds 0 or 1 per record.
    size_t ErrorAlerts() const
    {
        size_t n = 0;
        for (const AlertRecord& r : AlertLog::Records())
            n += r.kind == AlertKind::Error;
        return n;
    }
};

// ---- Show-or-log rule ---------------------------------------------------------

TEST_F(Alerts, ErrorNumberIsShownOrLoggedByTheRunState)
{
    struct Case {
        bool moduleDriven;
        uint8 forced;
        bool logSet;
        bool shown;
        bool logged;
    } cases[] = {
        {false, 0, true, true, false},    // outside a bus-driven run: shown only
        {false, 1, true, true, false},
        {true, 0, true, false, true},     // bus-driven: logged only
        {true, 1, true, true, true},      // bus-driven with alerts forced on: both
        {true, 0, false, false, false},   // bus-driven without a log: dropped
    };
    // Guards the comparisons below: with an empty text for number 12, a shown or logged message
    // could not be told from a blank one.
    const std::string expected = ErrorText(12);
    ASSERT_FALSE(expected.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "driven " << c.moduleDriven << " forced " << int(c.forced) << " log "
                                        << c.logSet);
        // Alert records and the log file outlast a pass of the loop, so both are cleared before
        // the row's state is set. Otherwise a message from the row before would be counted again.
        AlertLog::Clear();
        fs::remove(root / "run.log");
        // The null path matters in the last row: the row before it sets a log, which would still
        // be in force.
        SetLogFilePath(c.logSet ? LogPath().c_str() : nullptr);
        SetModuleDrivenRun(c.moduleDriven);
        SetAlertsForcedOn(c.forced);

        // The answer is 0 in all five rows, also where the message is dropped, so a caller cannot
        // learn from it whether anything was shown. ShowErrorNumberArgs does report that.
        EXPECT_EQ(ShowErrorNumber(nullptr, 12), 0);

        // This must stop the test on a mismatch, because back() on an empty record list is
        // undefined.
        ASSERT_EQ(ErrorAlerts(), c.shown ? 1u : 0u);
        if (c.shown) {
            EXPECT_EQ(AlertLog::Records().back().text, expected);
        }
        // A logged message is the bare text closed by a carriage return.
        EXPECT_EQ(LogText(), c.logged ? expected + "\r" : "");
    }
}

TEST_F(Alerts, NumbersOutsideTheErrorTableDoNothing)
{
    // With a log set and alerts forced on in a driven run, both outputs are open, so a message
    // that slipped through would leave a trace in both.
    SetLogFilePath(LogPath().c_str());
    SetModuleDrivenRun(true);
    SetAlertsForcedOn(1);
    // Tries 0, the number just past the table's end and a negative one.
    for (int32 n : {0, kErrorKeyCount + 1, -5}) {
        EXPECT_EQ(ShowErrorNumber(nullptr, n), 0);
        // Having a parameter to fill in changes nothing: without a text for the number the answer
        // is 0.
        EXPECT_EQ(ShowErrorNumberArgs(nullptr, n, P("x")), 0);
    }
    EXPECT_TRUE(AlertLog::Records().empty());
    EXPECT_EQ(LogText(), "");
}

TEST_F(Alerts, GivenTextIsShownInsteadOfTheNumberedOne)
{
    // The number lies past the table, so the text can come from nowhere but the first argument.
    ShowErrorNumber(P("Own ^1 text"), kErrorKeyCount + 1);
    ASSERT_EQ(ErrorAlerts(), 1u);
    EXPECT_EQ(AlertLog::Records().back().text, "Own ^1 text");   // no substitution here
}

TEST_F(Alerts, AlertIsShownWhileTheHostsShowAlertsSettingIsOff)
{
    // The record must not be marked suppressed although the host setting is off, so the setting
    // has to be lifted for the length of the alert and then put back.
    CAlert::SetShowAlerts(0);
    ShowErrorKey("0x1B9E00kVXCVRulesModuleMemoryError");
    ASSERT_EQ(AlertLog::Records().size(), 1u);
    EXPECT_FALSE(AlertLog::Records()[0].suppressed);
    EXPECT_FALSE(CAlert::GetShowAlerts());   // restored afterwards
}

TEST_F(Alerts, ErrorNumberArgsFillsTheMessageParameterAndReportsWhetherAnythingHappened)
{
    // The answer 1 means the message was shown or logged. The text of number 64 puts its parameter
    // in quotation marks, which is why the search includes them.
    EXPECT_EQ(ShowErrorNumberArgs(nullptr, 64, P("Prices")), 1);
    ASSERT_EQ(ErrorAlerts(), 1u);
    EXPECT_NE(AlertLog::Records().back().text.find("\"Prices\""), std::string::npos)
        << AlertLog::Records().back().text;

    // Bus-driven without a log: neither shown nor logged.
    SetModuleDrivenRun(true);
    EXPECT_EQ(ShowErrorNumberArgs(nullptr, 64, P("Prices")), 0);
    SetLogFilePath(LogPath().c_str());
    // Here the given text has its marker filled, while ShowErrorNumber leaves a given text as it
    // is. Number 0 does no harm because the text is supplied, and logging alone is enough for the
    // answer 1.
    EXPECT_EQ(ShowErrorNumberArgs(P("^1 failed"), 0, P("Step")), 1);
    EXPECT_EQ(LogText(), "Step failed\r");
}

TEST_F(Alerts, HostStringsAreLoggedInThePlatformEncodingCutTo255Bytes)
{
    SetLogFilePath(LogPath().c_str());
    SetModuleDrivenRun(true);
    PMString accented = PMString::FromUTF8("Caf\xC3\xA9");   // e acute
    ShowErrorString(accented);
    EXPECT_EQ(LogText(), "Caf\x8E\r");   // Mac Roman e acute

    // Setting the same path again starts a new file, so the check below sees the second message
    // alone.
    SetLogFilePath(LogPath().c_str());
    // A Pascal string's length byte can count no further than 255. The carriage return is added
    // after the cut, so the file ends up with 256 bytes.
    ShowErrorString(PMString(std::string(300, 'z').c_str()));
    EXPECT_EQ(LogText(), std::string(255, 'z') + "\r");
}

TEST_F(Alerts, KeyAlertsTranslateThenFillParameters)
{
    const StringTableEntry entries[] = {{"test.alerts.key", "Table ^0 line ^1 (^2)"}};
    StringTables::Register(entries, 1);
    const PMString name("T1");
    const PMString line("7");
    // The key must be translated first, since the markers are in the table's text and not in the
    // key. With two arguments there is nothing for ^2, which stays in the message.
    ShowErrorKeyArgs("test.alerts.key", &name, &line);
    ASSERT_EQ(ErrorAlerts(), 1u);
    EXPECT_EQ(AlertLog::Records().back().text, "Table T1 line 7 (^2)");
}

TEST_F(Alerts, StringArgsFillEachMarkerByItsOwnNumber)
{
    const PMString a("A");
    const PMString b("B");
    // An argument replaces one occurrence of its own marker. In the first row a0 takes the first
    // ^0 and a1 takes ^1, which leaves the second ^0 standing.
    struct Case {
        const char* text;
        const PMString* a0;
        const PMString* a1;
        const char* expected;
    } cases[] = {
        {"^1 ^0 ^0", &a, &b, "B A ^0"},
        {"^0 ^1", nullptr, &b, "^0 B"},   // unlike ReplaceParams: a1 never fills ^0
        {"none", &a, &b, "none"},
    };
    for (const Case& c : cases) {
        AlertLog::Clear();
        ShowErrorStringArgs(PMString(c.text), c.a0, c.a1);
        ASSERT_EQ(ErrorAlerts(), 1u);
        EXPECT_EQ(AlertLog::Records().back().text, c.expected) << c.text;
    }
}

// ---- Parameter substitution -----------------------------------------------------

TEST(PStrReplaceParams, MarkersAndStrayCarets)
{
    // A caret takes the character after it along, whatever that is. In "^0^^1" the pairs "^0" and
    // "^^" go, and the 1 that is left is plain text, so p1 is not used.
    struct Case {
        const char* text;
        const char* p1;
        const char* p2;
        const char* p3;
        const char* expected;
    } cases[] = {
        {"a^1b^4c^", "X", nullptr, nullptr, "aXbc"},
        {"^3-^2-^1", "1", "2", "3", "3-2-1"},
        {"^1^2", nullptr, "two", nullptr, "two"},   // missing parameter: marker dropped
        {"^0^^1", "X", nullptr, nullptr, "1"},      // "^0" and "^^" are dropped
        {"100%^", nullptr, nullptr, nullptr, "100%"},
        {"", "X", nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        P text{std::string(c.text)};
        P p1{c.p1 ? c.p1 : ""}, p2{c.p2 ? c.p2 : ""}, p3{c.p3 ? c.p3 : ""};
        // A null parameter is passed on as null and not as an empty string, so the rows with a
        // missing parameter test that very case. The result replaces the text in place.
        PStrReplaceParams(text, c.p1 ? (StringPtr)p1 : nullptr, c.p2 ? (StringPtr)p2 : nullptr,
                          c.p3 ? (StringPtr)p3 : nullptr);
        EXPECT_EQ(Text(text), c.expected) << c.text;
    }
}

TEST(PStrReplaceParams, ResultIsCutAt255Bytes)
{
    // The text has 253 bytes and would grow to 250 + 10 + 1 = 261. The cut at 255 keeps five of
    // the ten inserted letters and loses the exclamation mark.
    P text{std::string(250, 'a') + "^1!"};
    P p1{std::string(10, 'b')};
    PStrReplaceParams(text, p1, nullptr, nullptr);
    EXPECT_EQ(Text(text), std::string(250, 'a') + std::string(5, 'b'));
}

TEST(ReplaceParams, ArgumentsFillTheLowestMarkerStillPresent)
{
    const PMString A("A"), B("B"), C("C"), D("D"), M("^1"), X("X");
    // The arguments are taken in order, null ones are skipped, and each of the others replaces the
    // first occurrence of the lowest marker then in the text. For "^0-^1" with a null a0, B
    // therefore lands in ^0 and ^1 remains. In "^0" with M and X, M turns the text into "^1",
    // which X then fills.
    struct Case {
        const char* text;
        const PMString* a0;
        const PMString* a1;
        const PMString* a2;
        const PMString* a3;
        const char* expected;
    } cases[] = {
        {"^1 and ^0", &A, &B, nullptr, nullptr, "B and A"},
        {"^0-^1", nullptr, &B, nullptr, nullptr, "B-^1"},
        {"^3^2^1^0", &A, &B, &C, &D, "DCBA"},
        {"^0 ^0", &A, &B, nullptr, nullptr, "A B"},   // the second ^0 is still the lowest marker
        {"^0", &M, &X, nullptr, nullptr, "X"},        // inserted text is searched like the rest
        {"plain", &A, nullptr, nullptr, nullptr, "plain"},
    };
    for (const Case& c : cases) {
        PMString text(c.text);
        ReplaceParams(text, c.a0, c.a1, c.a2, c.a3);
        EXPECT_EQ(text.GetUTF8String(), c.expected) << c.text;
    }
}

// ---- Log file -------------------------------------------------------------------

TEST_F(Alerts, SettingALogPathStartsAFreshFile)
{
    WriteFile(root / "run.log", "old lines\r");
    ASSERT_EQ(SetLogFilePath(LogPath().c_str()), 0);
    // Setting the path removes the old file but creates no new one; the file appears with the
    // first line appended.
    EXPECT_FALSE(fs::exists(root / "run.log"));
    ASSERT_NE(GetLogFilePath(), nullptr);
    EXPECT_EQ(std::string(GetLogFilePath()), LogPath());

    // Lines are appended, never truncated.
    EXPECT_EQ(AppendToLogFile("one", 3), 0);
    // A carriage return is added unless the text already ends in a line end, so "two\n" and
    // "three\r" stay as they are. The empty text becomes a lone carriage return, hence the two at
    // the end.
    EXPECT_EQ(AppendToLogFile("two\n", 4), 0);
    EXPECT_EQ(AppendToLogFile("three\r", 6), 0);
    EXPECT_EQ(AppendToLogFile("", 0), 0);
    EXPECT_EQ(LogText(), "one\rtwo\nthree\r\r");
}

TEST_F(Alerts, EmptyOrMissingPathStopsLogging)
{
    SetLogFilePath(LogPath().c_str());
    ASSERT_EQ(AppendToLogFile("kept", 4), 0);
    // The cast gives both list elements the same type, which the braced list needs.
    for (const char* none : {"", static_cast<const char*>(nullptr)}) {
        EXPECT_EQ(SetLogFilePath(none), 0);
        EXPECT_EQ(GetLogFilePath(), nullptr);
        // Appending without a log counts as success, so callers need not check for a path first.
        EXPECT_EQ(AppendToLogFile("dropped", 7), 0);
    }
    SetModuleDrivenRun(true);
    ShowErrorNumber(nullptr, 12);
    // Turning the log off leaves the file and its earlier lines on disk.
    EXPECT_EQ(LogText(), "kept\r");
    EXPECT_EQ(ErrorAlerts(), 0u);
}

TEST_F(Alerts, LogThatCannotBeOpenedAnswersMinusOne)
{
    // A folder put in the log's place after it was set.
    ASSERT_EQ(SetLogFilePath((root / "adir").string().c_str()), 0);
    fs::create_directories(root / "adir");
    // The path is opened when a line is appended, so the failure appears here and not when the
    // path is set.
    EXPECT_EQ(AppendToLogFile("x", 1), -1);
}

TEST_F(Alerts, PathCopyOutOfMemoryLeavesNoLog)
{
    SetLogFilePath(LogPath().c_str());
    macmem::FailAllocations(0, 1);
    // The result is held in a variable so that allocations work again before the checks run.
    const int16 result = SetLogFilePath((root / "other.log").string().c_str());
    macmem::FailAllocations(0, 0);
    EXPECT_EQ(result, -6007);
    // After the failure the earlier path is gone as well: logging is off and does not go on in the
    // old file.
    EXPECT_EQ(GetLogFilePath(), nullptr);
}

TEST_F(Alerts, ResetClearsFlagsAndLog)
{
    SetModuleDrivenRun(true);
    SetAlertsForcedOn(1);
    SetLogFilePath(LogPath().c_str());
    ResetAlertState();
    EXPECT_FALSE(IsModuleDrivenRun());
    EXPECT_FALSE(AreAlertsForcedOn());
    EXPECT_EQ(GetLogFilePath(), nullptr);
    EXPECT_TRUE(CanShowAlerts());
    // The rules plug-in reads the flags through these addresses.
    *GetModuleDrivenRunFlagAddress() = 1;
    EXPECT_TRUE(IsModuleDrivenRun());
    // Alerts may be shown outside a driven run, or in one when they are forced on. Here the run is
    // driven and the forced flag is still clear from the reset.
    EXPECT_FALSE(CanShowAlerts());
    *GetAlertsForcedOnFlagAddress() = 1;
    EXPECT_TRUE(CanShowAlerts());
}

// ---- Questions ------------------------------------------------------------------

TEST_F(Alerts, QuestionsOfferYesNoOrContinueAbortAndAnswerTheFirstButton)
{
    // The flag picks the pair of labels and the answer is the button's number, counted from 1.
    // Button 1 gives true with either pair.
    struct Case {
        bool yesNo;
        int16 answer;
        bool expected;
        const char* first;
        const char* second;
    } cases[] = {
        {true, 1, true, "Yes", "No"},
        {true, 2, false, "Yes", "No"},
        {false, 1, true, "Continue", "Abort"},
        {false, 2, false, "Continue", "Abort"},
    };
    for (const Case& c : cases) {
        AlertLog::Clear();
        AlertLog::SetQuestionAnswer(c.answer);
        EXPECT_EQ(AskPStr(P("Go on?"), c.yesNo, CAlert::eWarningIcon), c.expected);
        ASSERT_EQ(AlertLog::Records().size(), 1u);
        const AlertRecord& r = AlertLog::Records()[0];
        EXPECT_EQ(r.kind, AlertKind::Question);
        EXPECT_EQ(r.text, "Go on?");
        ASSERT_EQ(r.buttons.size(), 2u);
        EXPECT_EQ(r.buttons[0], c.first);
        EXPECT_EQ(r.buttons[1], c.second);
        EXPECT_EQ(r.defaultButton, 1);
        EXPECT_EQ(r.iconType, CAlert::eWarningIcon);
    }
}

TEST_F(Alerts, QuestionsAreAskedEvenInABusDrivenRunWithAlertsOff)
{
    // In this state, with no log and alerts not forced on, an error message would be dropped.
    SetModuleDrivenRun(true);
    CAlert::SetShowAlerts(0);
    AlertLog::SetQuestionAnswer(2);
    EXPECT_FALSE(AskKey("0x1B9E00kVXCVRulesModuleError", true, 0));
    const PMString question("Sure?");
    EXPECT_FALSE(AskString(question, false, 0));
    EXPECT_FALSE(AskPStrArgs(P("Record ^1 of ^2?"), P("3"), P("9"), nullptr, true, 2));
    ASSERT_EQ(AlertLog::Records().size(), 3u);
    for (const AlertRecord& r : AlertLog::Records())
        EXPECT_FALSE(r.suppressed);
    EXPECT_EQ(AlertLog::Records()[2].text, "Record 3 of 9?");
    EXPECT_FALSE(CAlert::GetShowAlerts());
}

// ---- Prompt dialog --------------------------------------------------------------

TEST_F(Alerts, MissingFilePromptFillsTheExchangeAndAnswersMinusOneWithoutADialog)
{
    const PMString message("File ^0 of ^1 missing^2");
    const PMString link("found.tif");
    // The ^2 marker receives the link name in brackets with a space before it, but not when the
    // link text is null or its number is -1. The marker then vanishes without leaving a stray
    // space.
    struct Case {
        const PMString* linkText;
        int32 linkNumber;
        const char* expected;
    } cases[] = {
        {&link, 4, "File a.tif of Pictures missing [found.tif]"},
        {&link, -1, "File a.tif of Pictures missing"},
        {nullptr, 4, "File a.tif of Pictures missing"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AskMissingFileAction(message, PMString("a.tif"), P("Pictures"), c.linkText, c.linkNumber),
                  kPromptNoAnswer);
        // The exchange is shared by the prompts and refilled by each call, so it is read again in
        // every pass.
        const PromptExchange& x = GetPromptExchange();
        EXPECT_EQ(x.message.GetUTF8String(), c.expected);
        EXPECT_EQ(x.title.GetUTF8String(), "Vellanix");
        EXPECT_EQ(x.buttons[0].GetUTF8String(), "Continue");
        EXPECT_EQ(x.buttons[1].GetUTF8String(), "Abort");
        EXPECT_EQ(x.buttons[2].GetUTF8String(), "No Prompt");
        EXPECT_EQ(x.buttons[3].GetUTF8String(), "Choose File\xE2\x80\xA6");
        EXPECT_EQ(x.reset, 1);
    }
}

TEST_F(Alerts, ContinueAbortNoPromptHasThreeButtons)
{
    const StringTableEntry entries[] = {{"test.alerts.prompt", "Place ^0?"}};
    StringTables::Register(entries, 1);
    const PMString name("x.pdf");
    EXPECT_EQ(AskContinueAbortNoPrompt("test.alerts.prompt", &name), kPromptNoAnswer);
    const PromptExchange& x = GetPromptExchange();
    EXPECT_EQ(x.message.GetUTF8String(), "Place x.pdf?");
    EXPECT_FALSE(x.buttons[2].IsEmpty());
    // The missing-file prompt puts a fourth label in this same exchange, so a prompt with three
    // buttons has to leave that place empty.
    EXPECT_TRUE(x.buttons[3].IsEmpty());
    EXPECT_TRUE(AlertLog::Records().empty());   // the prompt is no alert
}

}   // namespace
