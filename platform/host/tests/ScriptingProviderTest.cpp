// Script providers: the script probe plug-in's published method, called with
// positional and named parameters, its list result, parameter checks and the
// errors its provider answers.
#include "ScriptingTestSupport.h"

using namespace scripting_test;

namespace {

class ScriptingProvider : public testing::Test {
protected:
    void SetUp() override
    {
        probe = std::make_unique<ProbeHost>("provider");
        ASSERT_TRUE(probe->started) << probe->error;
        folder = FreshFolder("provider");
    }
    void TearDown() override { probe.reset(); }

    std::vector<std::string>* Journal() { return probe->Journal(); }

    std::unique_ptr<ProbeHost> probe;
    fs::path folder;
};

}  // namespace

TEST_F(ScriptingProvider, CallsAPublishedMethod)
{
    struct Case {
        const char* name;
        const char* source;   // runs on line 2
        bool ok;
        const char* expected;   // the output, or a part of the error
    } cases[] = {
        {"positional", "print(JSON.stringify(app.echoValues(true, 3, 'x')));", true, "[true,3,\"x\"]\n"},
        {"named", "print(JSON.stringify(app.echoValues({text: 'x', count: 3, flag: true})));", true,
         "[true,3,\"x\"]\n"},
        {"optional nested list", "print(JSON.stringify(app.echoValues(false, 2, 'é', [1, 2.5, ['z', null]])));", true,
         "[false,2,\"é\",[1,2.5,[\"z\",null]]]\n"},
        {"undefined is not given", "print(app.echoValues(true, 1, 'a', undefined).length);", true, "3\n"},
        {"null comes back as null", "print(app.echoValues(true, 1, 'a', [null])[3][0] === null);", true, "true\n"},
        {"result is an array", "var r = app.echoValues(true, 1, 'a'); print(r instanceof Array, r.length);", true,
         "true 3\n"},
        {"missing", "app.echoValues(true, 3);", false, "Error: echoValues needs the parameter 'text'"},
        {"missing named", "app.echoValues({flag: true, count: 1});", false, "echoValues needs the parameter 'text'"},
        {"unknown name", "app.echoValues({flag: true, count: 1, text: 'a', colour: 2});", false,
         "echoValues has no parameter 'colour'"},
        {"not whole", "app.echoValues(true, 1.5, 'a');", false,
         "RangeError: echoValues: the parameter 'count' needs a whole number"},
        {"out of range", "app.echoValues(true, 4294967296, 'a');", false, "needs a whole number in the int32 range"},
        {"wrong type", "app.echoValues(true, 1, 5);", false, "TypeError: echoValues: the parameter 'text' needs a text"},
        {"too many", "app.echoValues(true, 1, 'a', 2, 3);", false, "echoValues takes at most 4 parameters"},
        {"throwing list", "app.echoValues(true, 1, 'a', new Proxy([1], {get: function() { throw new Error('trap'); }}));",
         false, "Error: trap"},
        {"throwing names", "app.echoValues({flag: true, count: 1, get text() { throw new RangeError('getter'); }});",
         false, "RangeError: getter"},
        {"provider text", "try { app.echoValues(true, -1, 'a'); } catch (e) { print(e.message + '|' + e.number); }", true,
         "count must not be negative|1\n"},
        {"bare code", "app.echoValues(true, 999, 'a');", false, "Error: echoValues failed with error 999"},
        {"detached", "var f = app.echoValues; f(true, 1, 'a');", false,
         "TypeError: echoValues belongs to the application"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path script = WriteFile(folder / "case.jsx", std::string("// ") + c.name + "\n" + c.source + "\n");
        RunResult r = RunScript(script);
        EXPECT_EQ(r.ok, c.ok) << r.error;
        if (c.ok) {
            EXPECT_EQ(r.out, c.expected);
        } else {
            EXPECT_EQ(r.error.rfind(script.string() + ":2: ", 0), 0u) << r.error;
            EXPECT_NE(r.error.find(c.expected), std::string::npos) << r.error;
        }
    }
    std::vector<std::string>* journal = Journal();
    ASSERT_NE(journal, nullptr);
    ASSERT_FALSE(journal->empty());
    EXPECT_EQ(journal->front(), "echo on application");
}

TEST_F(ScriptingProvider, PublishesOnlyWhatLoadedPlugInsPublish)
{
    const fs::path script = WriteFile(folder / "typeof.jsx", "print(typeof app.echoValues);\n");
    EXPECT_EQ(RunScript(script).out, "function\n");
    probe.reset();
    EXPECT_EQ(RunScript(script).out, "undefined\n");
}
