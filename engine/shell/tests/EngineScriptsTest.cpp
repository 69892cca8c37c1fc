// Preprocessing and session scripts in the host stand-in, handed to the
// busstubs scripting receiver (request 1201), which journals every script it
// is asked to run with the script argument "mode" it would see: which
// scripts run, in which order, from which folder, with which argument, and
// what their answers and failures turn into.
#include "engine/shell/EngineScripts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/shell/EngineGlobals.h"
#include "tests/support/StubHostFixture.h"
#include "platform/sdk/IScriptArgs.h"
#include "platform/sdk/Utils.h"

namespace {

using namespace foundation_test;

constexpr int32 kScriptNotFound = 29446;   // the scripting plug-in's "no such file"

class EngineScripts : public StubHost {
protected:
    // The host's argument store lives for the process.
    void SetUp() override
    {
        StubHost::SetUp();
        ScriptArgs()->Clear();
    }
    void TearDown() override
    {
        SetCurrentProductMode(kCorvaneMode);
        StubHost::TearDown();
    }

    fs::path PanelFolder() const { return base / "Scripts" / "Scripts Panel" / "Tarnell" / "Session"; }
    fs::path PlainFolder() const { return base / "Scripts" / "Tarnell" / "Session"; }
    fs::path OptionsFolder() const { return base / "Plug-Ins" / "Tarnell" / "Options" / "Common"; }

    static void Touch(const fs::path& p) { WriteFile(p, "// script\n"); }

    // The journal as (name, folder, mode) lines.
    std::vector<std::string> Runs()
    {
        std::vector<std::string> lines;
        const std::string journal = ScriptJournal();
        for (size_t at = 0, end; (end = journal.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(journal.substr(at, end - at));
        return lines;
    }
    static std::string Run(const std::string& name, const fs::path& folder, const char* mode)
    {
        return name + "\t" + folder.string() + "\t" + mode;
    }

    static Utils<IScriptArgs> ScriptArgs() { return Utils<IScriptArgs>(); }

    size_t ErrorAlerts() const
    {
        size_t n = 0;
        for (const AlertRecord& r : AlertLog::Records())
            n += r.kind == AlertKind::Error;
        return n;
    }
};

// ---- Session scripts --------------------------------------------------------------

TEST_F(EngineScripts, SessionScriptsRunInNameOrderSkippingHiddenFilesAndFolders)
{
    for (const char* name : {"b.jsx", "A.jsxbin", "c.txt", ".hidden.jsx", "notes.jsx.bak", "a.jsx", "B.JSX"})
        Touch(PanelFolder() / name);
    fs::create_directories(PanelFolder() / "x.jsx");
    Touch(PanelFolder() / "x.jsx" / "inner.jsx");
    // A session folder without "Scripts Panel" is not looked at when that one exists.
    Touch(PlainFolder() / "plain.jsx");

    EXPECT_EQ(RunSessionScripts(), 0);
    const fs::path folder = PanelFolder();
    // Upper-case names in ".JSX" are no scripts; the shorter of two names
    // with a common start comes first.
    EXPECT_EQ(Runs(), (std::vector<std::string>{Run("a.jsx", folder, "-"), Run("A.jsxbin", folder, "-"),
                                                Run("b.jsx", folder, "-"), Run("notes.jsx.bak", folder, "-")}));
    EXPECT_EQ(Last(kScriptingModuleCode).numbers[0], 0) << "no answer is asked for";
    EXPECT_EQ(ErrorAlerts(), 0u);
}

TEST_F(EngineScripts, SessionFolderIsThePlainOneWithoutAScriptsPanelFolder)
{
    Touch(PlainFolder() / "one.jsx");
    IDFile folder;
    ASSERT_EQ(GetSessionScriptsFolder(&folder), 0);
    EXPECT_EQ(folder.GetPath(), PlainFolder().string());
    EXPECT_EQ(RunSessionScripts(), 0);
    EXPECT_EQ(Runs(), (std::vector<std::string>{Run("one.jsx", PlainFolder(), "-")}));

    // A file where the folder should be is no folder.
    fs::remove_all(base / "Scripts");
    WriteFile(PlainFolder(), "not a folder");
    EXPECT_EQ(GetSessionScriptsFolder(&folder), 1);
    EXPECT_EQ(RunSessionScripts(), 1);
    EXPECT_EQ(Last(kScriptingModuleCode).count, 1) << "nothing more was sent";
}

// A script that cannot be started is reported straight to the host, even in
// a bus-driven run that logs its errors, and the run goes on.
TEST_F(EngineScripts, ScriptThatCannotStartIsReportedAndTheNextOneRuns)
{
    for (const char* name : {"1.jsx", "2.jsx"})
        Touch(PanelFolder() / name);
    const fs::path log = base / "run.log";
    SetModuleDrivenRun(true);
    ASSERT_EQ(SetLogFilePath(log.c_str()), 0);
    Answer(kScriptingModuleCode, 1201, kScriptNotFound);

    EXPECT_EQ(RunSessionScripts(), 0);
    EXPECT_EQ(Runs().size(), 2u);
    ASSERT_EQ(ErrorAlerts(), 2u);
    EXPECT_EQ(AlertLog::Records()[0].text, "An external script could not be started. [1.jsx]");
    EXPECT_EQ(AlertLog::Records()[1].text, "An external script could not be started. [2.jsx]");
    EXPECT_FALSE(AlertLog::Records()[0].suppressed);
    EXPECT_FALSE(fs::exists(log)) << "not through the run's log";
}

// A name the request cannot carry exactly (the platform encoding lacks its
// characters) is never sent as another name.
TEST_F(EngineScripts, NameWithoutAnExactPascalFormIsReportedNotSentAltered)
{
    Touch(PanelFolder() / "\xE6\x97\xA5\xE6\x9C\xAC.jsx");   // two CJK characters
    Touch(PanelFolder() / "z.jsx");
    EXPECT_EQ(RunSessionScripts(), 0);
    EXPECT_EQ(Runs(), (std::vector<std::string>{Run("z.jsx", PanelFolder(), "-")}));
    ASSERT_EQ(ErrorAlerts(), 1u);
    EXPECT_EQ(AlertLog::Records()[0].text,
              "An external script could not be started. [\xE6\x97\xA5\xE6\x9C\xAC.jsx]");
}

// Each call lists the folder again: a script added meanwhile is taken in
// name order from the next index on.
TEST_F(EngineScripts, NthScriptListsTheFolderAgainOnEachCall)
{
    Touch(PanelFolder() / "b.jsx");
    Touch(PanelFolder() / "d.jsx");
    const IDFile folder(PanelFolder().string());
    PMString name;
    ASSERT_EQ(GetNthSessionScript(folder, 0, name), 0);
    EXPECT_EQ(name.GetUTF8String(), "b.jsx");
    Touch(PanelFolder() / "a.jsx");
    ASSERT_EQ(GetNthSessionScript(folder, 1, name), 0);
    EXPECT_EQ(name.GetUTF8String(), "b.jsx");
    ASSERT_EQ(GetNthSessionScript(folder, 2, name), 0);
    EXPECT_EQ(name.GetUTF8String(), "d.jsx");
    EXPECT_EQ(GetNthSessionScript(folder, 3, name), 1);
    EXPECT_EQ(GetNthSessionScript(folder, -1, name), 1);
    EXPECT_EQ(GetNthSessionScript(IDFile((base / "none").string()), 0, name), 1);
}

TEST(CompareScriptNames, LowerCasedBytesThenTheShorterName)
{
    struct Case {
        const char* a;
        const char* b;
        bool before;
    } cases[] = {
        {"A.jsx", "b.jsx", true},    {"b.jsx", "A.jsx", false},  {"a.jsx", "a.jsxbin", true},
        {"a.jsxbin", "a.jsx", false}, {"Z.jsx", "_.jsx", false},  // "z" (122) sorts after "_" (95)
        {"x.jsx", "X.jsx", false},   {"X.jsx", "x.jsx", false},  // equal when folded
        {"\xC3\xA9.jsx", "z.jsx", false},                         // bytes above 127 unfolded
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareScriptNames(c.a, c.b), c.before) << c.a << " / " << c.b;
}

// ---- Preprocessing scripts ------------------------------------------------------

TEST_F(EngineScripts, PreprocessingAnswersTheScriptsNumberWithTheModeArgument)
{
    Touch(OptionsFolder() / kWorkflowPreprocessingScriptName);
    Touch(OptionsFolder() / kPreprocessingScriptName);
    struct Case {
        const char* what;
        int32 status;
        const char* text;
        int16 mode;
        int16 expected;
    } cases[] = {
        {"a number", 0, "12", kCorvaneMode, 12},
        {"a number in Tarifex mode", 0, "12", kTarifexMode, 12},
        {"blanks around a negative number", 0, " -3\r", kCorvaneMode, -3},
        {"no number", 0, "done", kTarifexMode, 0},
        {"a number followed by text", 0, "7 pages", kCorvaneMode, 0},
        {"an empty answer", 0, "", kCorvaneMode, 0},
        {"no answer", 0, nullptr, kCorvaneMode, 0},
        {"beyond the int16 answer", 0, "70000", kCorvaneMode, 32767},
        {"the scripting status", kScriptNotFound, "12", kCorvaneMode, int16(kScriptNotFound)},
    };
    struct Function {
        const char* file;
        int16 (*run)();
    } functions[] = {{kWorkflowPreprocessingScriptName, &RunWorkflowPreprocessingScript},
                     {kPreprocessingScriptName, &RunPreprocessingScript}};
    const auto seenImposition =
        test_support::PlugInFunction<const char* (*)()>(host, "busstubs.so", "BusStubsLastImpositionData");
    ASSERT_TRUE(seenImposition);
    for (const Function& f : functions) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(f.file) + ": " + c.what);
            SetCurrentProductMode(c.mode);
            Answer(kScriptingModuleCode, 1201, c.status, 0, c.text);
            // The caller's argument, in a name the stub notes as the script saw it.
            ScriptArgs()->Set(PMString("ImpositionData"), PMString("x"));
            const size_t before = Runs().size();

            EXPECT_EQ(f.run(), c.expected);
            ASSERT_EQ(Runs().size(), before + 1);
            EXPECT_EQ(Runs().back(), Run(f.file, OptionsFolder(), c.mode == kTarifexMode ? "Catalog" : "VDP"));
            EXPECT_EQ(Last(kScriptingModuleCode).numbers[0], 1) << "the answer is asked for";
            EXPECT_STREQ(seenImposition(), "") << "the script sees only \"mode\"";
            // The calling script's arguments are back, without "mode".
            EXPECT_EQ(ScriptArgs()->Get(PMString("ImpositionData")).GetUTF8String(), "x");
            EXPECT_FALSE(ScriptArgs()->IsDefined(PMString("mode")));
        }
    }
}

TEST_F(EngineScripts, MissingPreprocessingScriptAnswersZeroWithoutARequest)
{
    // A folder of the script's name is no script either.
    fs::create_directories(OptionsFolder() / kPreprocessingScriptName);
    ScriptArgs()->Set(PMString("DATA"), PMString("records.csv"));
    Answer(kScriptingModuleCode, 1201, 0, 0, "12");
    SetCurrentProductMode(kTarifexMode);
    EXPECT_EQ(RunWorkflowPreprocessingScript(), 0);
    EXPECT_EQ(RunPreprocessingScript(), 0);
    EXPECT_EQ(Last(kScriptingModuleCode).count, 0);
    // Without a script to run, the calling script's arguments are not touched.
    EXPECT_EQ(ScriptArgs()->Get(PMString("DATA")).GetUTF8String(), "records.csv");
    EXPECT_FALSE(ScriptArgs()->IsDefined(PMString("mode")));
}

}   // namespace
