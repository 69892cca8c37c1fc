// Questions and the prompt dialog in the host stand-in, which has no one to
// answer: questions take the button the host is configured to answer and are
// always recorded in the host's alert log, also in a bus-driven run with the
// host's alerts switched off; the prompt dialog opens and ends cancelled, so
// the prompts answer -1 whatever button questions are set to take.
#include <gtest/gtest.h>

#include <string>

#include "engine/shell/Alerts.h"
#include "engine/shell/VXCVIDs.h"
#include "tests/support/StubHostFixture.h"
#include "platform/sdk/IDialogMgr.h"

namespace {

using namespace foundation_test;

class AlertsHost : public StubHost {
protected:
    void SetUp() override
    {
        StubHost::SetUp();
        hostLog = base / "host-alerts.log";
        AlertLog::SetLogFile(hostLog.string());
        hostsdk::ClearDialogRecords();
    }
    void TearDown() override
    {
        AlertLog::SetLogFile("");
        AlertLog::SetQuestionAnswer(1);
        StubHost::TearDown();
    }
    fs::path hostLog;
};

TEST_F(AlertsHost, QuestionsAnswerTheConfiguredButtonAndAreAlwaysLogged)
{
    const fs::path runLog = base / "run.log";
    struct Case {
        const char* what;
        bool busDriven;
        int16 configured;
        bool expected;
        int16 answer;
    } cases[] = {
        {"the first button", false, 1, true, 1},
        {"the second button", false, 2, false, 2},
        {"no such button: the default, the first", false, 3, true, 1},
        {"bus-driven, alerts off: still asked", true, 2, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AlertLog::Clear();
        fs::remove(hostLog);
        AlertLog::SetQuestionAnswer(c.configured);
        SetModuleDrivenRun(c.busDriven);
        ASSERT_EQ(SetLogFilePath(c.busDriven ? runLog.c_str() : nullptr), 0);
        CAlert::SetShowAlerts(c.busDriven ? 0 : 1);

        EXPECT_EQ(AskString(PMString("Overwrite the output?"), true, CAlert::eQuestionIcon), c.expected);
        ASSERT_EQ(AlertLog::Records().size(), 1u);
        const AlertRecord& r = AlertLog::Records()[0];
        EXPECT_EQ(r.kind, AlertKind::Question);
        EXPECT_FALSE(r.suppressed);
        EXPECT_EQ(r.answer, c.answer);
        EXPECT_EQ(ReadFile(hostLog),
                  "alert question: Overwrite the output? [Yes|No] -> " + std::to_string(c.answer) + "\n");
        EXPECT_EQ(CAlert::GetShowAlerts(), c.busDriven ? 0 : 1) << "the host setting is put back";
        EXPECT_FALSE(fs::exists(runLog)) << "a question is no error for the run's log";
    }
}

TEST_F(AlertsHost, PromptsOpenTheDialogAndAnswerMinusOneWhateverQuestionsAnswer)
{
    AlertLog::SetQuestionAnswer(2);
    const PMString message("File ^0 is missing^2");
    const PMString link("logo.eps");
    EXPECT_EQ(AskMissingFileAction(message, PMString("logo.eps"), reinterpret_cast<ConstStr255Param>("\x04" "Logo"),
                                   &link, 3),
              kPromptNoAnswer);
    const PMString name("x.pdf");
    EXPECT_EQ(AskContinueAbortNoPrompt("0x1B9B00kVXCVContinueButtonTitleKey", &name), kPromptNoAnswer);

    const std::vector<DialogRecord> dialogs = hostsdk::DialogRecords();
    ASSERT_EQ(dialogs.size(), 2u);
    for (const DialogRecord& d : dialogs) {
        EXPECT_EQ(d.resourceID, kPromptDialogResourceID);
        EXPECT_EQ(d.plugin, kVXCVPluginPrefix);
        EXPECT_EQ(d.kind, 1) << "modal";
        EXPECT_EQ(d.openCount, 1);
    }
    EXPECT_EQ(GetPromptExchange().chosenButton, 0);
    EXPECT_TRUE(AlertLog::Records().empty()) << "a prompt is no alert";
}

}   // namespace
