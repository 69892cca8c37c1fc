// A record's link rules evaluated by the real rules plug-in while the real
// engine fetches a field: conditions on the record's other fields (525),
// placeholders in the data set (1275), the deferred style for the text.
#include "rules/tests/RulebookHost.h"
#include "tests/support/DataSourceHost.h"
#include "tests/support/PascalStrings.h"
#include "tests/support/PeopleSource.h"

#include "engine/shell/AppPrefs.h"

namespace {

using namespace engine_host_test;
using test_support::SetP;
using AppPrefsFn = appPrefsRec& (*)();

// Runs the engine with a delimited data file and the real rules plug-in, and fetches single fields
// the way a merge does. A test loads its rule sets with Load, then compares the text Fetch returns
// for a field, a rule name and a record number.
class MergeRulesHost : public DataSourceHost {
protected:
    void SetUp() override
    {
        EngineHost::SetUp();
        const fs::path data = WriteDataFile("people.csv", kPeopleData);
        // Set before the start, which loads busstubs.so beside the real rules plug-in, and removed
        // right after it so that the setting does not reach later tests in the same process.
        setenv(kBusStubsWithoutVariable, "WZKw", 1);
        ddfRec* definition = StartWithDefinition(kPeopleDefinitions, "People", {"rulebook.so", "busstubs.so"});
        unsetenv(kBusStubsWithoutVariable);
        ASSERT_NE(definition, nullptr);
        ASSERT_EQ(SelectDefinition("People"), 0);
        ASSERT_EQ(OpenSourceForDefinition(&definition, true, data).status, 0);
        // Switches rule evaluation on in the engine's preferences; the fetches below depend on it.
        Engine<AppPrefsFn>("_Z11GetAppPrefsv")().SetByte(kPrefsEvaluateRules, 1);
        fetch = Engine<calls::FetchFormattedLinkData>();
        ASSERT_NE(fetch, nullptr);
    }

    int32 Load(const std::string& stream) { return rules_test::LoadRuleLibrary(stream); }

    std::string Fetch(const char* field, const char* rule, int32 record)
    {
        dbLinkRec link;
        // Zeroed so that every name not set here is an empty Pascal string.
        std::memset(&link, 0, sizeof link);
        SetP(link.extractionRecord, field);
        SetP(link.ruleName, rule);
        Ptr block = nullptr;
        int32 length = 0;
        int16 encoding = -1;
        EXPECT_EQ(fetch(&link, &record, &length, &block, nullptr, &encoding, nullptr, nullptr), 0);
        // The block belongs to the caller and has no promised terminator, so it is copied by
        // length before it is disposed of. A null block gives an empty string.
        std::string text = block ? std::string(block, size_t(length)) : std::string();
        if (block)
            DisposePtr(block);
        return text;
    }

    calls::FetchFormattedLinkData::Fn fetch = nullptr;
};

}  // namespace

TEST_F(MergeRulesHost, ARuleOnAnotherFieldSetsTheDataWithItsPlaceholders)
{
    rules_test::Cond berlin;
    // With source 1 the condition looks at the named field of the record instead of the data being
    // fetched.
    berlin.source = 1;
    berlin.field = "City";
    berlin.values = {"berlin"};
    // The value is written in lower case on purpose: it has to match whatever the case of the city
    // in the data.
    berlin.caseSensitive = false;
    rules_test::Cond unknown;
    unknown.source = 1;
    unknown.field = "Nope";
    unknown.values = {"x"};
    // In "Greeting" and "Unknown" the second rule has no conditions and catches the records the
    // first one does not match. The placeholder <$Name> is filled from the current record, so
    // record 1 gives "Hallo Ann".
    ASSERT_EQ(Load(rules_test::LibraryStream(
                  "People", {rules_test::Set{"Greeting", {rules_test::Rule{{berlin}, {{6, "Hallo <$Name>"}, {11, "Bold"}}},
                                                          rules_test::Rule{{}, {{6, "Hello"}}}}},
                             rules_test::Set{"Plain", {rules_test::Rule{{}, {{6, "plain"}}}}},
                             rules_test::Set{"Unknown", {rules_test::Rule{{unknown}, {{6, "matched"}}},
                                                         rules_test::Rule{{}, {{6, "fallback"}}}}}})),
              0);
    EXPECT_EQ(Fetch("Name", "Plain", 1), "plain");
    // An empty rule name leaves the field's own value untouched.
    EXPECT_EQ(Fetch("Name", "", 1), "Ann");
    EXPECT_EQ(Fetch("Name", "Greeting", 1), "Hallo Ann");
    EXPECT_EQ(Fetch("Name", "Greeting", 2), "Hello");
    // Fetching another field gives the same text, since both the condition and the placeholder
    // read the record and not the fetched value.
    EXPECT_EQ(Fetch("City", "Greeting", 1), "Hallo Ann");
    // A field the definition does not have fails the look-up: the condition
    // is neither true nor false, and the rule does not match.
    EXPECT_EQ(Fetch("Name", "Unknown", 1), "fallback");
}
