// A host with the scripting plug-in (and the others a test names) that runs
// script cases: each a short script whose printed output, or the start of its
// error, is compared with what the case expects.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/Documents.h"
#include "tests/support/HostFixture.h"
#include "tests/support/TempFolder.h"

namespace scriptcases {

struct Case {
    const char* what;
    std::string source;
    std::string outcome;   // what the script prints, or "error: ..." (a prefix of the error)
};

inline std::string Print(const std::string& call) { return "print(JSON.stringify(" + call + "));"; }

class ScriptCaseHost : public test_support::HostFixture {
protected:
    explicit ScriptCaseHost(const char* name) : HostFixture(name) {}

    void TearDown() override
    {
        host::CloseAllDocuments();
        HostFixture::TearDown();
        unsetenv("VDP_RECORDER_CODES");
    }

    void Start(const std::vector<std::string>& others)
    {
        std::vector<std::string> plugIns = {"scriptlink.so"};
        plugIns.insert(plugIns.end(), others.begin(), others.end());
        ASSERT_TRUE(StartHost(plugIns));
    }

    std::string Outcome(const std::string& source)
    {
        const std::filesystem::path script = root / "case.jsx";
        test_support::WriteFileInFolders(script, "// case\n" + source + "\n");
        const test_support::ScriptRun r = test_support::RunScriptFile(script);
        if (r.ok)
            return r.out;
        // The message after the script's name and line.
        const size_t name = r.error.find("case.jsx:");
        const size_t at = name == std::string::npos ? name : r.error.find(": ", name);
        return "error: " + (at == std::string::npos ? r.error : r.error.substr(at + 2));
    }

    void RunCases(const std::vector<Case>& cases, const std::string& prelude = "")
    {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const std::string got = Outcome(prelude + c.source);
            if (c.outcome.rfind("error: ", 0) == 0)
                EXPECT_EQ(got.substr(0, c.outcome.size()), c.outcome) << got;
            else
                EXPECT_EQ(got, c.outcome);
        }
    }
};

}  // namespace scriptcases
