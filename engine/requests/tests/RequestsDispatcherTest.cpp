// The engine's request dispatcher on its own objects: the status protocol,
// the log and alert requests, and the epilogue that shows or logs a status a
// request left behind, following the module-driven-run rule. (The same
// requests through the host's session are tested with the real plug-in in
// engine/tests.)
#include "engine/requests/RequestDispatcher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/shell/Alerts.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/EngineStrings.h"
#include "engine/shell/MessageKeys.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/StringTables.h"
#include "tests/support/FoundationTestFolders.h"

namespace fs = std::filesystem;

namespace {

using foundation_test::ReadFile;

std::string ErrorText(int32 n)
{
    Str255 s;
    GetErrStr(s, n);
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

class RequestsDispatcher : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = test_support::FreshTestFolder("e3b-dispatch");
        foundation_test::ResetEngineAlerts();
        InitEngineGlobals();   // the message-parameter buffer, the alert state
        logPath = (dir / "run.log").string();
    }
    void TearDown() override
    {
        DisposeEngineGlobals();
        AlertLog::Clear();
        test_support::RemoveFolder(dir);
    }

    // Sends one request straight to the dispatcher, as a module interface
    // would; the reply's result starts as a marker so that "untouched" shows.
    int32 Dispatch(int32 code, const std::vector<const void*>& args = {}, bool withReply = true,
                   bool withParams = true)
    {
        ModuleRequest request(code);
        request.Reply().result = kUntouched;
        int32 k = 0;
        for (const void* a : args)
            request.SetArg(k++, a);
        if (!withReply)
            request.WithoutReply();
        if (!withParams)
            request.WithoutParams();
        DispatchEngineMessage(&request.Message());
        lastResult = request.Reply().result;
        return request.Message().status;
    }

    size_t ErrorAlerts() const
    {
        size_t n = 0;
        for (const AlertRecord& r : AlertLog::Records())
            n += r.kind == AlertKind::Error;
        return n;
    }

    static constexpr int32 kUntouched = 0x5A5A;
    fs::path dir;
    std::string logPath;
    int32 lastResult = 0;
};

}  // namespace

TEST_F(RequestsDispatcher, AnswersByTheStatusProtocol)
{
    const uint8 on = 1;
    const int32 length = 3;
    struct Case {
        const char* what;
        int32 code;
        std::vector<const void*> args;
        bool reply, params;
        int32 status, result;
    } cases[] = {
        {"unknown code", 527, {}, true, true, 0, kUntouched},
        {"another unknown code", 300, {}, true, true, 0, kUntouched},
        {"known code without a reply", kSetAlertDisplayMsg, {&on}, false, true, -1, kUntouched},
        {"1213 without its byte", kSetAlertDisplayMsg, {}, true, true, 0, kUntouched},
        {"1213 without arguments", kSetAlertDisplayMsg, {}, true, false, 0, kUntouched},
        {"1214 without its length", kAppendErrorLogMsg, {"abc"}, true, true, 0, kUntouched},
        {"1214 with no log set", kAppendErrorLogMsg, {"abc", &length}, true, true, 0, 0},
        {"1204 without arguments clears the log", kSetLogFileMsg, {}, true, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Dispatch(c.code, c.args, c.reply, c.params), c.status);
        EXPECT_EQ(lastResult, c.result);
    }
    EXPECT_FALSE(AreAlertsForcedOn());   // no handler ran for the refused 1213s
}

TEST_F(RequestsDispatcher, LogFileRequestsStartFillAndStopTheLog)
{
    {
        std::ofstream old(logPath);
        old << "left over";
    }
    EXPECT_EQ(Dispatch(kSetLogFileMsg, {logPath.c_str()}), 0);
    EXPECT_EQ(lastResult, 0);
    EXPECT_FALSE(fs::exists(logPath)) << "a new log starts empty";
    ASSERT_STREQ(GetLogFilePath(), logPath.c_str());

    const char line1[] = "driver: first";
    const char line2[] = "second\n";
    const int32 n1 = int32(std::strlen(line1)), n2 = int32(std::strlen(line2));
    EXPECT_EQ(Dispatch(kAppendErrorLogMsg, {line1, &n1}), 0);
    EXPECT_EQ(lastResult, 0);
    EXPECT_EQ(Dispatch(kAppendErrorLogMsg, {line2, &n2}), 0);
    EXPECT_EQ(ReadFile(logPath), "driver: first\rsecond\n");

    // An empty path stops logging: later lines go nowhere and still answer 0.
    EXPECT_EQ(Dispatch(kSetLogFileMsg, {""}), 0);
    EXPECT_EQ(GetLogFilePath(), nullptr);
    EXPECT_EQ(Dispatch(kAppendErrorLogMsg, {line1, &n1}), 0);
    EXPECT_EQ(lastResult, 0);
    EXPECT_EQ(ReadFile(logPath), "driver: first\rsecond\n");

    // A log in a folder that does not exist is refused; one whose folder
    // goes after it was set cannot be opened.
    const std::string lost = (dir / "missing" / "x.log").string();
    EXPECT_EQ(Dispatch(kSetLogFileMsg, {lost.c_str()}), 0);
    EXPECT_EQ(lastResult, -6008);
    EXPECT_EQ(GetLogFilePath(), nullptr);
    fs::create_directories(dir / "going");
    const std::string gone = (dir / "going" / "x.log").string();
    EXPECT_EQ(Dispatch(kSetLogFileMsg, {gone.c_str()}), 0);
    EXPECT_EQ(lastResult, 0);
    fs::remove_all(dir / "going");
    EXPECT_EQ(Dispatch(kAppendErrorLogMsg, {line1, &n1}), 0);
    EXPECT_EQ(lastResult, -1);
}

TEST_F(RequestsDispatcher, SetLogFileAnswersOutOfMemory)
{
    macmem::FailAllocations(0, 1);
    EXPECT_EQ(Dispatch(kSetLogFileMsg, {logPath.c_str()}), 0);
    macmem::FailAllocations(0, 0);
    EXPECT_EQ(lastResult, -6007);
    EXPECT_EQ(GetLogFilePath(), nullptr);
}

TEST_F(RequestsDispatcher, AlertDisplayCopiesTheByte)
{
    const uint8 on = 1, off = 0;
    EXPECT_EQ(Dispatch(kSetAlertDisplayMsg, {&on}), 0);
    EXPECT_EQ(lastResult, 0);
    EXPECT_TRUE(AreAlertsForcedOn());
    EXPECT_EQ(Dispatch(kSetAlertDisplayMsg, {&off}), 0);
    EXPECT_FALSE(AreAlertsForcedOn());
}

// A status a request leaves is shown or logged after it, once, by the rule of
// module-driven runs; with the message parameter as "^1".
TEST_F(RequestsDispatcher, PendingStatusIsShownOrLoggedOnce)
{
    const std::string withName = ErrorText(64);
    ASSERT_NE(withName.find("^1"), std::string::npos);
    std::string expected = withName;
    expected.replace(expected.find("^1"), 2, "Customers");

    struct Case {
        bool moduleDriven;
        uint8 forced;
        bool shown, logged;
    } cases[] = {
        {false, 0, true, false},
        {false, 1, true, false},
        {true, 0, false, true},
        {true, 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "driven " << c.moduleDriven << " forced " << int(c.forced));
        AlertLog::Clear();
        ASSERT_EQ(Dispatch(kSetLogFileMsg, {logPath.c_str()}), 0);
        ASSERT_EQ(Dispatch(kSetAlertDisplayMsg, {&c.forced}), 0);
        SetModuleDrivenRun(c.moduleDriven);

        // What a handler leaves: the status and its parameter.
        VXCVEngineStatus = 64;
        StringPtr parameter = GetMessageParamBuffer();
        ASSERT_NE(parameter, nullptr);
        parameter[0] = 9;
        std::memcpy(parameter + 1, "Customers", 9);
        const uint8 same = c.forced;
        EXPECT_EQ(Dispatch(kSetAlertDisplayMsg, {&same}), 0);
        EXPECT_EQ(VXCVEngineStatus, 0);
        EXPECT_EQ(parameter[0], 0) << "the parameter is used once";

        ASSERT_EQ(ErrorAlerts(), c.shown ? 1u : 0u);
        if (c.shown) {
            EXPECT_EQ(AlertLog::Records().back().text, expected);
        }
        EXPECT_EQ(ReadFile(logPath), c.logged ? expected + "\r" : "");

        // The next request finds nothing to show.
        EXPECT_EQ(Dispatch(kSetAlertDisplayMsg, {&same}), 0);
        EXPECT_EQ(ErrorAlerts(), c.shown ? 1u : 0u);
        SetModuleDrivenRun(false);
    }
}

TEST_F(RequestsDispatcher, PendingStatusWithoutParameterAndAfterUnknownCodes)
{
    SetModuleDrivenRun(true);
    ASSERT_EQ(Dispatch(kSetLogFileMsg, {logPath.c_str()}), 0);
    VXCVEngineStatus = 12;
    // The epilogue runs whatever the request was.
    EXPECT_EQ(Dispatch(999), 0);
    EXPECT_EQ(VXCVEngineStatus, 0);
    EXPECT_EQ(ErrorAlerts(), 0u);
    EXPECT_EQ(ReadFile(logPath), ErrorText(12) + "\r");

    // A number outside the error table shows and logs nothing, and is cleared.
    VXCVEngineStatus = kErrorKeyCount + 1;
    EXPECT_EQ(Dispatch(999), 0);
    EXPECT_EQ(VXCVEngineStatus, 0);
    EXPECT_EQ(ReadFile(logPath), ErrorText(12) + "\r");
}
