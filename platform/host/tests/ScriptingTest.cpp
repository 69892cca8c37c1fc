// The scripting engine without plug-ins: script arguments, error reports with
// file and line, UTF-8 text, running another script, and vdphost run.
#include <sys/stat.h>

#include <vector>

#include "ScriptingTestSupport.h"
#include "VdphostRunner.h"
#include "platform/sdk/CAlert.h"

using namespace scripting_test;
using vdphost_test::ProgramResult;
using vdphost_test::RunProgram;

namespace {

class ScriptingEngine : public testing::Test {
protected:
    void SetUp() override
    {
        host::ClearScriptArgs();
        folder = FreshFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override { host::ClearScriptArgs(); }
    fs::path folder;
};

}  // namespace

TEST_F(ScriptingEngine, ReadsAndSetsItsArguments)
{
    const fs::path script = WriteFile(folder / "args.jsx",
                                      "var a = app.scriptArgs;\n"
                                      "$.writeln(a.get('job'), a.isDefined('job'), a.isDefined('none'), '[' + a.get('none') + ']');\n"
                                      "a.set('answer', 6 * 7);\n"
                                      "$.writeln(app.activeScript);\n");
    RunResult r = RunScript(script, {{"job", "Grüße"}, {"empty", ""}});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.out, "Grüße true false []\n" + script.string() + "\n");
    std::string value;
    ASSERT_TRUE(host::GetScriptArg("answer", &value));
    EXPECT_EQ(value, "42");
    // An argument given empty is defined; the store keeps what runs set.
    EXPECT_TRUE(host::GetScriptArg("empty", &value));
    EXPECT_EQ(value, "");
    EXPECT_TRUE(RunScript(WriteFile(folder / "again.jsx", "print(app.scriptArgs.get('answer'));")).out == "42\n");
}

TEST_F(ScriptingEngine, ReportsErrorsWithFileAndLine)
{
    struct Case {
        const char* name;
        const char* source;
        int line;   // 0: none known
        const char* message;
    } cases[] = {
        {"syntax", "var a = 1;\n\nvar = 3;\n", 3, "SyntaxError: "},
        {"reference", "var a = 1;\nundefinedThing.x = 2;\n", 2, "ReferenceError: identifier 'undefinedThing' undefined"},
        {"thrown", "function f() {\n  throw new Error('bad value');\n}\n\nf();\n", 2, "Error: bad value"},
        {"native", "var x = 1;\n\napp.scriptArgs.get(5);\n", 3, "TypeError: scriptArgs.get needs a name text"},
        {"plain", "// nothing yet\nthrow 'plain';\n", 0, "uncaught exception: plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path script = WriteFile(folder / (std::string(c.name) + ".jsx"), c.source);
        RunResult r = RunScript(script);
        EXPECT_FALSE(r.ok);
        const std::string prefix = script.string() + (c.line ? ":" + std::to_string(c.line) : "") + ": ";
        EXPECT_EQ(r.error.rfind(prefix, 0), 0u) << r.error;
        EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
    }
}

TEST_F(ScriptingEngine, RefusesFilesItCannotReadAsUTF8)
{
    RunResult missing = RunScript(folder / "missing.jsx");
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find((folder / "missing.jsx").string()), std::string::npos) << missing.error;
    EXPECT_NE(missing.error.find("cannot read"), std::string::npos) << missing.error;

    RunResult dir = RunScript(folder);
    EXPECT_FALSE(dir.ok);
    EXPECT_NE(dir.error.find("it is a folder"), std::string::npos) << dir.error;

    // A FIFO would block the read until someone wrote to it.
    const fs::path fifo = folder / "fifo.jsx";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    RunResult pipe = RunScript(fifo);
    EXPECT_FALSE(pipe.ok);
    EXPECT_EQ(pipe.error, "cannot read the script file " + fifo.string() + ": it is not a regular file");

    // Mac Roman bytes are not UTF-8; nothing of the file runs.
    const fs::path roman = WriteFile(folder / "roman.jsx", "print('ran');\nvar s = 'M\x8A' + 'nner';\n");
    RunResult r = RunScript(roman);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.error, roman.string() + ":2: the script is not UTF-8 text");
}

TEST_F(ScriptingEngine, WritesOutputAndLogsAlertsWithoutWaiting)
{
    AlertLog::Clear();
    AlertLog::SetEchoToStderr(false);
    // Recorded at once and the script goes on: nothing waits for an answer.
    const fs::path script = WriteFile(folder / "out.jsx",
                                      "console.log('a', 1, [2, 3], {});\n"
                                      "alert('Grüße\\nsecond line');\n"
                                      "alert();\n"
                                      "$.write('x'); print('y'); console.log();\n");
    RunResult r = RunScript(script);
    AlertLog::SetEchoToStderr(true);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.out, "a 1 2,3 [object Object]\nxy\n\n");
    const std::vector<AlertRecord>& alerts = AlertLog::Records();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].kind, AlertKind::Information);
    EXPECT_EQ(alerts[0].text, "Grüße\nsecond line");
    EXPECT_EQ(alerts[1].text, "undefined");
    AlertLog::Clear();
}

TEST_F(ScriptingEngine, KeepsTextIntactBetweenScriptAndHost)
{
    // A byte-order mark, and characters beyond the BMP (two UTF-16 units).
    const fs::path script = WriteFile(folder / "text.jsx",
                                      "\xEF\xBB\xBFvar s = 'Grüße € 😀';\n"
                                      "$.writeln(s, s.length, app.scriptArgs.get('in').length);\n"
                                      "app.scriptArgs.set('out', s.substring(6) + app.scriptArgs.get('in'));\n");
    RunResult r = RunScript(script, {{"in", "𝄞"}});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.out, "Grüße € 😀 10 2\n");
    std::string out;
    ASSERT_TRUE(host::GetScriptArg("out", &out));
    EXPECT_EQ(out, "€ 😀𝄞");
}

TEST_F(ScriptingEngine, RunsAnotherScript)
{
    const fs::path inner = WriteFile(folder / "sub" / "inner.jsx", "$.writeln(app.activeScript);\nvar x = 6 * 7;\nx;\n");
    const fs::path main = WriteFile(folder / "main.jsx",
                                    "var r = app.doScript('sub/inner.jsx');\n"
                                    "$.writeln(r, app.activeScript);\n"
                                    "try { app.runScript('missing.jsx'); } catch (e) { $.writeln(e.message); }\n");
    RunResult r = RunScript(main);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.out, inner.string() + "\n42 " + main.string() + "\ncannot read the script file " +
                         (folder / "missing.jsx").string() + ": No such file or directory\n");

    // An error inside the inner script names the inner file and line.
    const fs::path failing = WriteFile(folder / "failing.jsx", "var a;\n\na.b = 1;\n");
    RunResult f = RunScript(WriteFile(folder / "calls-failing.jsx", "app.doScript('failing.jsx');\n"));
    EXPECT_FALSE(f.ok);
    EXPECT_EQ(f.error.rfind(failing.string() + ":3: TypeError", 0), 0u) << f.error;

    // A script that runs itself ends with an error, not a crash.
    RunResult self = RunScript(WriteFile(folder / "self.jsx", "app.doScript('self.jsx');\n"));
    EXPECT_FALSE(self.ok);
    EXPECT_NE(self.error.find("RangeError: scripts nest too deeply"), std::string::npos) << self.error;
}

TEST_F(ScriptingEngine, VdphostRunsAScriptWithItsArguments)
{
    const std::string vdphost = vdphost_test::VdphostPath();
    const fs::path plugins = folder / "no-plugins";
    fs::create_directories(plugins);
    const fs::path good = WriteFile(folder / "good.jsx", "print(app.scriptArgs.get('name') + '=' + app.scriptArgs.get('n'));\n");
    ProgramResult r = RunProgram({vdphost, "--base", (folder / "base").string(), "--plugins", plugins.string(), "--timeout",
                                  "5", "run", good.string(), "name=Smith", "n=a=b"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Smith=a=b\n");

    const fs::path bad = WriteFile(folder / "bad.jsx", "print('before');\nnoSuchFunction();\n");
    r = RunProgram({vdphost, "--base", (folder / "base").string(), "--plugins", plugins.string(), "run", bad.string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "before\n");
    EXPECT_NE(r.err.find(bad.string() + ":2: ReferenceError"), std::string::npos) << r.err;
}

// A file that is no document, or a damaged one, reaches the script as an
// error that says what it is, and vdphost's output when the script does not
// catch it; no nesting crashes the host.
TEST_F(ScriptingEngine, VdphostSaysWhyADocumentDoesNotOpen)
{
    const std::string vdphost = (fs::path(VDP_PLUGIN_DIR).parent_path() / "bin" / "vdphost").string();
    const fs::path plugins = folder / "no-plugins";
    fs::create_directories(plugins);
    const fs::path deep = WriteFile(folder / "deep.vdoc", std::string(150000, '['));
    const fs::path damaged = WriteFile(folder / "damaged.vdoc", R"({"format": "vdphost-document", "version": 1,
      "root": 1, "objects": [{"uid": 1, "class": "0x110", "interfaces": [
        {"iid": "0x232", "impl": "0x321", "spreadList": {"spreads": [2]}}]},
        {"uid": 2, "class": "0x1401", "interfaces": [{"iid": "0x2C04", "impl": "0x327", "hierarchy": {"children": [2]}}]}]})");
    const fs::path script = WriteFile(folder / "open.jsx", "try { app.open(app.scriptArgs.get('f')); print('opened'); }\n"
                                                           "catch (e) { print(e.message); }\n");
    const struct {
        fs::path file;
        std::string said;
    } cases[] = {
        {deep, "cannot open " + deep.string() + ": it is not a document file: it nests deeper than 64 levels (at byte 64)"},
        {plugins, "cannot open " + plugins.string() + ": it is a folder, not a document"},
        {damaged, "cannot open " + damaged.string() + ": it is damaged: object 2: it is its own child"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string());
        const ProgramResult r = RunProgram({vdphost, "--base", (folder / "base").string(), "--plugins", plugins.string(),
                                            "run", script.string(), "f=" + c.file.string()});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, c.said + "\n");
    }
    const fs::path uncaught = WriteFile(folder / "uncaught.jsx", "app.open(app.scriptArgs.get('f'));\n");
    const ProgramResult r = RunProgram({vdphost, "--base", (folder / "base").string(), "--plugins", plugins.string(),
                                        "run", uncaught.string(), "f=" + deep.string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("cannot open " + deep.string() + ": it is not a document file"), std::string::npos) << r.err;
}
