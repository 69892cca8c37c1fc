// The main plug-in's requests through its module interface in the host: the
// log file (1204), alert display (1213), log lines (1214), the text dialog
// (1239), the answers to unknown codes and to messages without their areas.
#include <fstream>
#include <iterator>

#include "tests/support/ModuleBusHostFixture.h"
#include "tests/support/ScriptRequests.h"
#include "engine/shell/VXCVIDs.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/IDialogMgr.h"

using namespace bus_test;

namespace {

std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using test_support::SendAsScripting;

constexpr int32 kUntouched = 0x5A5A;

class RequestsHost : public HostBus {
protected:
    // One request to the main plug-in's Corvane interface; answers the status,
    // the reply's result in `result`.
    int32 Send(int32 code, std::vector<const void*> args = {}, bool withReply = true, bool withParams = true)
    {
        ModuleRequest request(code);
        request.Reply().result = kUntouched;
        for (size_t k = 0; k < args.size(); ++k)
            request.SetArg(int32(k), args[k]);
        if (!withReply)
            request.WithoutReply();
        if (!withParams)
            request.WithoutParams();
        EXPECT_EQ(request.Send(&SendAsScripting, kCorvaneModuleCode), 0);
        result = request.Reply().result;
        return request.Status();
    }
    int32 result = 0;
};

}  // namespace

TEST_F(RequestsHost, LogFileRequestsWriteTheLog)
{
    const fs::path log = base / "job.log";
    { std::ofstream(log) << "an older run"; }
    EXPECT_EQ(Send(1204, {log.c_str()}), 0);
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(fs::exists(log)) << "every log starts empty";

    const char line[] = "PDF driver: job 3 done";
    const int32 length = int32(sizeof line - 1);
    EXPECT_EQ(Send(1214, {line, &length}), 0);
    EXPECT_EQ(result, 0);
    const uint8 on = 1;
    EXPECT_EQ(Send(1213, {&on}), 0);
    EXPECT_EQ(result, 0);
    const int32 none = 0;
    EXPECT_EQ(Send(1214, {"", &none}), 0);   // an empty line is a lone CR
    EXPECT_EQ(ReadFile(log), std::string(line) + "\r\r");
}

TEST_F(RequestsHost, EmptyLogPathStopsLogging)
{
    const fs::path log = base / "job.log";
    EXPECT_EQ(Send(1204, {log.c_str()}), 0);
    const char line[] = "first";
    const int32 length = 5;
    EXPECT_EQ(Send(1214, {line, &length}), 0);
    EXPECT_EQ(Send(1204, {""}), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Send(1214, {line, &length}), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadFile(log), "first\r");
}

TEST_F(RequestsHost, LogPathThatCannotBeCopiedAnswersOutOfMemory)
{
    const fs::path log = base / "job.log";
    macmem::FailAllocations(0, 1);
    EXPECT_EQ(Send(1204, {log.c_str()}), 0);
    macmem::FailAllocations(0, 0);
    EXPECT_EQ(result, -6007);
    const char line[] = "lost";
    const int32 length = 4;
    EXPECT_EQ(Send(1214, {line, &length}), 0);
    EXPECT_FALSE(fs::exists(log));
}

TEST_F(RequestsHost, UnknownCodesAndMissingAreas)
{
    const uint8 on = 1;
    struct Case {
        const char* what;
        int32 code;
        std::vector<const void*> args;
        bool reply, params;
        int32 status, result;
    } cases[] = {
        {"a code the engine does not answer", 527, {}, true, true, 0, kUntouched},
        {"a request without its reply", 1213, {&on}, false, true, -1, kUntouched},
        {"1213 without its argument", 1213, {}, true, false, 0, kUntouched},
        {"1214 without its arguments", 1214, {}, true, false, 0, kUntouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Send(c.code, c.args, c.reply, c.params), c.status);
        EXPECT_EQ(result, c.result);
    }
}

// 1239 opens the text dialog (305, modal, where the host places it). A
// server has no one to answer, so it ends cancelled: the text stays, and a
// line of the job's log (or, without one, the host's) says so with the
// prompt. Only a confirmed dialog hands its text back, and leaves no line.
TEST_F(RequestsHost, TheTextDialogEndsCancelledWithItsLogLine)
{
    const fs::path log = base / "job.log";
    const std::string line = "The text dialog \"Your name?\" was cancelled; the text is left as it was.";
    struct Case {
        const char* what;
        bool withLog;
        int32 button;   // 0: cancelled, as on a server
    } cases[] = {
        {"cancelled, with a log", true, 0},
        {"cancelled, without a log", false, 0},
        {"confirmed", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Send(1204, {c.withLog ? log.c_str() : ""}), 0);
        hostsdk::SetDialogAnswer(kVXCVPluginPrefix, 305, c.button);
        hostsdk::ClearDialogRecords();
        AlertLog::Clear();
        PMString text("Ann"), prompt("Your name?");
        ASSERT_EQ(Send(1239, {&text, &prompt}), 0);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(text, PMString("Ann"));
        const std::vector<DialogRecord> dialogs = hostsdk::DialogRecords();
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].resourceID, 305);
        EXPECT_EQ(dialogs[0].plugin, kVXCVPluginPrefix);
        EXPECT_EQ(dialogs[0].kind, 1);
        EXPECT_EQ(dialogs[0].openCount, 1);
        const bool logged = c.button == 0;
        EXPECT_EQ(c.withLog ? ReadFile(log) : std::string(), logged && c.withLog ? line + "\r" : "");
        const bool told = !AlertLog::Records().empty() && AlertLog::Records().back().text == line;
        EXPECT_EQ(told, logged && !c.withLog);
        EXPECT_EQ(AlertLog::Records().size(), told ? 1u : 0u);
    }
    // Without the text nothing is shown.
    hostsdk::ClearDialogRecords();
    EXPECT_EQ(Send(1239, {}), 0);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(hostsdk::DialogRecords().empty());
}
