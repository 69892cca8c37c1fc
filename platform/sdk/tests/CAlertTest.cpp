// Alerts: recorded, translated, logged, answered without waiting, and
// suppressed while show-alerts is off. Also the global error code.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/sdk/CAlert.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/StringTables.h"

namespace fs = std::filesystem;

namespace {

class Alerts : public ::testing::Test {
protected:
    void SetUp() override
    {
        AlertLog::Clear();
        AlertLog::SetEchoToStderr(false);
        const StringTableEntry table[] = {{"kYesKey", "Ja"}, {"kNoKey", "Nein"}, {"kMsgKey", "Fehler \xE2\x82\xAC"}};
        StringTables::Register(table, 3);
    }
    void TearDown() override
    {
        AlertLog::Clear();
        AlertLog::SetQuestionAnswer(1);
        AlertLog::SetLogFile("");
        AlertLog::SetEchoToStderr(true);
        CAlert::SetShowAlerts(true);
        StringTables::Clear();
    }
};

TEST_F(Alerts, PlainAlertsAreRecordedTranslated)
{
    CAlert::ErrorAlert(PMString("kMsgKey"));
    CAlert::WarningAlert(PMString("plain \x8E"));
    PMString fixed("kMsgKey");
    fixed.SetTranslatable(false);
    CAlert::InformationAlert(fixed);

    const auto& r = AlertLog::Records();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].kind, AlertKind::Error);
    EXPECT_EQ(r[0].text, "Fehler \xE2\x82\xAC");
    EXPECT_EQ(r[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(r[0].answer, 1);
    EXPECT_FALSE(r[0].suppressed);
    EXPECT_EQ(r[1].kind, AlertKind::Warning);
    EXPECT_EQ(r[1].text, "plain \xC3\xA9");
    EXPECT_EQ(r[2].kind, AlertKind::Information);
    EXPECT_EQ(r[2].text, "kMsgKey");
}

TEST_F(Alerts, QuestionsAnswerTheConfiguredButton)
{
    struct Case {
        int16 configured;
        PMString b1, b2, b3;
        int16 defaultButton;
        int16 expected;
    } cases[] = {
        {1, "kYesKey", "kNoKey", "", 1, 1},
        {2, "kYesKey", "kNoKey", "", 1, 2},
        {3, "kYesKey", "kNoKey", "", 2, 2},    // no third button: the default
        {0, "A", "B", "C", 3, 3},              // 0: the default
        {1, "", "Second", "", 1, 2},           // the first is missing: the one there
        {2, "", "", "", 1, 1},                 // none given: OK
    };
    for (const Case& c : cases) {
        AlertLog::Clear();
        AlertLog::SetQuestionAnswer(c.configured);
        EXPECT_EQ(CAlert::ModalAlert(PMString("Continue?"), c.b1, c.b2, c.b3, c.defaultButton, CAlert::eQuestionIcon),
                  c.expected)
            << "configured " << c.configured;
        ASSERT_EQ(AlertLog::Records().size(), 1u);
        EXPECT_EQ(AlertLog::Records()[0].answer, c.expected);
        EXPECT_EQ(AlertLog::Records()[0].kind, AlertKind::Question);
    }
    AlertLog::Clear();
    AlertLog::SetQuestionAnswer(2);
    CAlert::ModalAlert(PMString("kMsgKey"), PMString("kYesKey"), PMString("kNoKey"), PMString(""), 1, 2);
    const AlertRecord& r = AlertLog::Records().at(0);
    EXPECT_EQ(r.buttons, (std::vector<std::string>{"Ja", "Nein"}));
    EXPECT_EQ(r.text, "Fehler \xE2\x82\xAC");
    EXPECT_EQ(r.iconType, 2);
    EXPECT_EQ(r.defaultButton, 1);
}

// Queued answers go to questions one each, in order; plain and hidden
// alerts take none; then the configured button answers again.
TEST_F(Alerts, QueuedAnswersAnswerOneQuestionEach)
{
    AlertLog::SetQuestionAnswer(1);
    AlertLog::QueueQuestionAnswers({2, 3});
    const auto ask = [] {
        return CAlert::ModalAlert(PMString("q"), PMString("a"), PMString("b"), PMString("c"), 1, 0);
    };
    CAlert::ErrorAlert(PMString("plain"));
    CAlert::SetShowAlerts(false);
    EXPECT_EQ(ask(), 1);
    CAlert::SetShowAlerts(true);
    EXPECT_EQ(ask(), 2);
    EXPECT_EQ(ask(), 3);
    EXPECT_EQ(ask(), 1);
    AlertLog::QueueQuestionAnswers({3});
    AlertLog::SetQuestionAnswer(2);
    EXPECT_EQ(ask(), 2);
}

TEST_F(Alerts, SuppressedWhileShowAlertsIsOff)
{
    EXPECT_TRUE(CAlert::GetShowAlerts());
    CAlert::SetShowAlerts(false);
    EXPECT_FALSE(CAlert::GetShowAlerts());
    AlertLog::SetQuestionAnswer(1);
    CAlert::ErrorAlert(PMString("hidden"));
    EXPECT_EQ(CAlert::ModalAlert(PMString("q"), PMString("a"), PMString("b"), PMString(""), 2, 0), 2);
    CAlert::SetShowAlerts(true);
    CAlert::ErrorAlert(PMString("shown"));
    const auto& r = AlertLog::Records();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_TRUE(r[0].suppressed);
    EXPECT_TRUE(r[1].suppressed);
    EXPECT_EQ(r[1].answer, 2);   // a hidden question answers its default
    EXPECT_FALSE(r[2].suppressed);
}

TEST_F(Alerts, OneLinePerAlertInTheLogFile)
{
    const fs::path log = fs::temp_directory_path() / ("p1-alerts-" + std::to_string(::getpid()) + ".log");
    fs::remove(log);
    AlertLog::SetLogFile(log.string());
    CAlert::ErrorAlert(PMString("two\rlines\n"));
    CAlert::ModalAlert(PMString("kMsgKey"), PMString("kYesKey"), PMString("kNoKey"), PMString(""), 1, 0);
    AlertLog::SetLogFile("");
    CAlert::ErrorAlert(PMString("not logged"));

    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    fs::remove(log);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("error"), std::string::npos);
    EXPECT_NE(lines[0].find("two lines"), std::string::npos);
    EXPECT_NE(lines[1].find("Fehler \xE2\x82\xAC"), std::string::npos);
    EXPECT_NE(lines[1].find("[Ja|Nein] -> 1"), std::string::npos);
}

TEST(ErrorUtils, GlobalErrorCode)
{
    ErrorUtils::PMResetGlobalErrorCode();
    EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
    ErrorUtils::PMSetGlobalErrorCode(kFailure);
    EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kFailure);
    ErrorUtils::PMResetGlobalErrorCode();
    EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
}

}  // namespace
