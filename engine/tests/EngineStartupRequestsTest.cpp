// What the engine asks of other plug-ins while it starts and idles, with a
// probe plug-in in the place of the rules and copy-fitting plug-ins: the rule
// library of the selected definition at start-up and the answers to it, and
// the copy-fitting probe of the first idle tick, also when a tick nests.
#include <cstdlib>

#include "tests/support/EngineHostFixture.h"

namespace {

using namespace engine_host_test;

constexpr size_t kCopyFitAnswered = 19904;

class EngineRequests : public EngineHost {
protected:
    void TearDown() override
    {
        EngineHost::TearDown();
        unsetenv("ENGINE_PROBE_RULES_ANSWER");
        unsetenv("ENGINE_PROBE_TEXTRIM_ANSWER");
        unsetenv("ENGINE_PROBE_NEST_TICK");
    }

    void StartWithProbe() { Start({"engineprobe.so"}); }

    std::vector<std::string> Journal()
    {
        std::vector<std::string> journal;
        auto fn = reinterpret_cast<void (*)(std::vector<std::string>*)>(Symbol("engineprobe.so", "EngineProbeJournal"));
        if (fn)
            fn(&journal);
        return journal;
    }

    size_t JournalCount(const std::string& line)
    {
        size_t n = 0;
        for (const std::string& l : Journal())
            n += l == line;
        return n;
    }
};

struct RulesAnswer {
    int32 answer;
    const char* alertKey;   // null: silent
    const char* parameter;  // replaces ^0
};

const RulesAnswer kRulesAnswers[] = {
    {0, nullptr, nullptr},
    {-1018, nullptr, nullptr},
    {-1024, "0x1B9E00kVXCVRulesModuleVersionError", nullptr},
    {-108, "0x1B9E00kVXCVRulesModuleMemoryError", nullptr},
    {-5, "0x1B9E00kVXCVRulesModuleError", "-5"},
};

TEST_F(EngineRequests, SelectedDefinitionHandsItsRuleLibraryToTheRules)
{
    for (const RulesAnswer& c : kRulesAnswers) {
        SCOPED_TRACE(c.answer);
        setenv("ENGINE_PROBE_RULES_ANSWER", std::to_string(c.answer).c_str(), 1);
        AlertLog::Clear();
        StartWithProbe();

        // The default definition is selected; its empty library goes as none.
        EXPECT_EQ(JournalCount("rules 2015 name=Default length=0 no-stream"), 1u);
        if (!c.alertKey) {
            EXPECT_TRUE(AlertLog::Records().empty());
        } else {
            ASSERT_EQ(AlertLog::Records().size(), 1u);
            EXPECT_EQ(AlertLog::Records()[0].kind, AlertKind::Error);
            std::string text = Translated(c.alertKey);
            if (c.parameter)
                text.replace(text.find("^0"), 2, c.parameter);
            EXPECT_EQ(AlertLog::Records()[0].text, text);
        }
        // A refusal changes nothing of the start-up.
        EXPECT_TRUE(fs::is_regular_file(TransTableTemplate()));
        EXPECT_EQ(*EngineStatus(), 0);
        host.Stop();
    }
}

struct ProbeCase {
    const char* name;
    bool probePlugIn;
    const char* textrimAnswer;
    uint8 answered;
};

const ProbeCase kProbeCases[] = {
    {"no copy-fitting plug-in", false, nullptr, 0},
    {"copy-fitting plug-in answers", true, "0", 1},
    {"copy-fitting plug-in fails", true, "7", 0},
};

TEST_F(EngineRequests, FirstTickProbesTheCopyFittingPlugInOnce)
{
    for (const ProbeCase& c : kProbeCases) {
        SCOPED_TRACE(c.name);
        // The answer is kept in the settings file: each case starts afresh.
        fs::remove_all(BaseFolder());
        if (c.textrimAnswer)
            setenv("ENGINE_PROBE_TEXTRIM_ANSWER", c.textrimAnswer, 1);
        if (c.probePlugIn)
            StartWithProbe();
        else
            Start();
        std::string startup = ReadFile(PrefsFile());
        ASSERT_EQ(startup.size(), kPrefsSize);
        EXPECT_EQ(uint8(startup[kCopyFitAnswered]), 0);

        Tick(0);
        std::string afterFirst = ReadFile(PrefsFile());
        ASSERT_EQ(afterFirst.size(), kPrefsSize);
        EXPECT_EQ(uint8(afterFirst[kCopyFitAnswered]), c.answered);

        // Written once: later ticks neither probe nor write. A reserved byte
        // changed in the file would be put back by a later write.
        afterFirst[30870] = 0x55;
        WriteFile(PrefsFile(), afterFirst);
        host.RunIdleFor(2000);
        EXPECT_EQ(ReadFile(PrefsFile()), afterFirst);
        if (c.probePlugIn) {
            EXPECT_EQ(JournalCount("textrim 906 index=1"), 1u);
        }
        EXPECT_TRUE(AlertLog::Records().empty());
        host.Stop();
    }
}

TEST_F(EngineRequests, TickInsideARunningTickDoesNothing)
{
    setenv("ENGINE_PROBE_NEST_TICK", "1", 1);
    StartWithProbe();
    Tick(0);

    // The probe ran the due idle tasks while the engine's first tick waited
    // for its answer: the nested tick did not probe again.
    const std::vector<std::string> journal = Journal();
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_EQ(journal[1], "textrim 906 index=1");
    EXPECT_EQ(journal[2], "textrim nested tick done");
    EXPECT_EQ(uint8(ReadFile(PrefsFile())[kCopyFitAnswered]), 1);

    // The task keeps its pace afterwards.
    host.RunIdleFor(2000);
    EXPECT_EQ(Journal().size(), 3u);
}

}  // namespace
