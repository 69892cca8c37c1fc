/*
 * Exercises the link data fetch together with the helpers around it, from record mapping and path
 * splitting to affixes, the rule step and field placeholders. The fixture builds a small
 * definition, makes it current and offers a zeroed link record; a test then fills in names,
 * preferences or the job record list and calls the code under test. The preferences, the current
 * definition and the job record list are shared by the whole process, so one test could disturb
 * the next without the resets in set-up and tear-down. Results come back through pointers, and the
 * test disposes of the data block it ends up with.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/datasources/RecordLookup.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/fetch/FieldPlaceholders.h"
#include "engine/fetch/LinkDataFetch.h"
#include "engine/fetch/RuleStep.h"
#include "engine/run/RecordList.h"
#include "engine/tags/LinkRecords.h"
#include "platform/mac/MacMemory.h"
#include "tests/support/Blocks.h"
#include "tests/support/PascalStrings.h"

namespace {

using test_support::SetP;

using test_support::BlockText;
using test_support::NewBlock;


// A definition "Shop" with the extraction records Price (prefix "$",
// suffix " net") and Note (no-data handling 3, own text "none"), one style
// record "Bold", current in the engine.
class FetchFixture : public ::testing::Test {
protected:
    // The set has to exist before the definition and the records, which are all created from it. A
    // failing ASSERT here ends set-up at once, and GoogleTest then skips the test body but still
    // runs TearDown.
    void SetUp() override
    {
        SetDefaultPreferences();
        uint8 name[32];
        SetP(name, "Test");
        ASSERT_EQ(NewDefinitionSet(name, &list, &set, 0), 0);
        SetP(name, "Shop");
        ASSERT_EQ(NewRecordDefinition(set, name, &definition, 0), 0);
        ASSERT_EQ(NewExtractionRecord(set, &price, 0), 0);
        SetP(price->name, "Price");
        SetP(price->field, "Price");
        price->usePrefix = 1;
        SetP(price->prefix, "$");
        price->useSuffix = 1;
        SetP(price->suffix, " net");
        InsertExtractionRecord(definition, price);
        ASSERT_EQ(NewExtractionRecord(set, &note, 0), 0);
        SetP(note->name, "Note");
        note->nodata = 3;
        SetP(note->nodatastring, "none");
        InsertExtractionRecord(definition, note);
        ASSERT_EQ(NewStyleRecord(set, &bold, 0), 0);
        SetP(bold->name, "Bold");
        InsertStyleRecord(definition, bold);
        SetCurrentDefinition(definition);
        GetJobRecordNumberList().clear();
        // Zeroing makes each Pascal string in the link empty, since its length byte becomes 0, and
        // turns the lock flags off. Without it the names a test doesn't set would have
        // indeterminate lengths.
        std::memset(&link, 0, sizeof link);
    }
    // The current definition is dropped before the sets are disposed of, so the engine is not left
    // pointing at a definition that is gone.
    void TearDown() override
    {
        SetCurrentDefinition(nullptr);
        GetJobRecordNumberList().clear();
        DisposeAllDefinitionSets(&list);
    }
    // Writes straight into the preference bytes: entry n starts at kPrefsTextDefaults + n *
    // kPrefsDefaultEntrySize, with the enabled flag first and the Pascal string right after it.
    // Text, length byte and flag must fit in one entry, or they run into the next.
    void SetDefaultText(int32 entry, bool enabled, const std::string& text)
    {
        uint8* e = GetAppPrefs().bytes + kPrefsTextDefaults + entry * kPrefsDefaultEntrySize;
        e[0] = enabled ? 1 : 0;
        SetP(e + 1, text);
    }

    rdsRec* list = nullptr;
    rdsRec* set = nullptr;
    ddfRec* definition = nullptr;
    extractionRec* price = nullptr;
    extractionRec* note = nullptr;
    styleRec* bold = nullptr;
    dbLinkRec link;
};

// The position is looked up at r - offset and the offset is added back to the entry found: with
// {4, 9, 2}, position 2 and offset 1 read entry 1, which is 9, and give 10. Positions outside the
// list, such as 4, 0 and -1 with offset 1, come back unchanged.
TEST(MapSelectedRecordIndex, PositionsMapThroughTheListWithTheHeaderRecord)
{
    recordNumberList& list = GetJobRecordNumberList();
    list = {4, 9, 2};
    struct Case {
        int32 r, offset, expected;
    } cases[] = {
        {1, 1, 5}, {2, 1, 10}, {3, 1, 3}, {4, 1, 4}, {0, 1, 0}, {-1, 1, -1},
        {0, 0, 4}, {2, 0, 2}, {3, 0, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapSelectedRecordIndex(c.r, c.offset), c.expected) << c.r << "/" << c.offset;
    // The pad marker comes back as it is, without the offset added; adding 1 would turn it into a
    // different number that callers could not recognise.
    list = {3, kPadRecord};
    EXPECT_EQ(MapSelectedRecordIndex(2, 1), kPadRecord);
    // An empty list stands for no selection, so position 7 maps to itself. Clearing also leaves
    // the shared list empty for the tests that follow.
    list.clear();
    EXPECT_EQ(MapSelectedRecordIndex(7, 1), 7);
}

// Both forms split at the last separator, but the Pascal form keeps the slash at the end of the
// folder and the C form drops it. A slash in first place does not split: "/c.txt" stays whole as
// the name, with an empty folder.
TEST(SplitPath, PascalAndCForms)
{
    struct Case {
        const char* path;
        const char* pFolder;
        const char* pName;
        const char* cFolder;
        const char* cName;
    } cases[] = {
        {"/a/b/c.txt", "/a/b/", "c.txt", "/a/b", "c.txt"},
        {"c.txt", "", "c.txt", "", "c.txt"},
        {"/c.txt", "", "/c.txt", "", "/c.txt"},
        {"a/", "a/", "", "a", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Str255 path, folder, name;
        SetP(path, c.path);
        PStrSplitPath(path, folder, name);
        EXPECT_EQ(std::string((char*)folder + 1, folder[0]), c.pFolder);
        EXPECT_EQ(std::string((char*)name + 1, name[0]), c.pName);
        char cf[256], cn[256];
        CStrSplitPath(c.path, cf, cn, 0);
        EXPECT_STREQ(cf, c.cFolder);
        EXPECT_STREQ(cn, c.cName);
    }
    // A separator of 0, as passed in the loop, splits at slashes; a given character replaces it.
    // Here the last colon counts, so the folder keeps the earlier one.
    char cf[256], cn[256];
    CStrSplitPath("x:y:z", cf, cn, ':');
    EXPECT_STREQ(cf, "x:y");
    EXPECT_STREQ(cn, "z");
}

// Kinds 1 and 2 have ratios of their own, while 0 and the unknown kind 7 both give 2.0.
TEST(GetBarcodeRatio, ByKind)
{
    EXPECT_DOUBLE_EQ(GetBarcodeRatio(1), 2.5);
    EXPECT_DOUBLE_EQ(GetBarcodeRatio(2), 3.0);
    EXPECT_DOUBLE_EQ(GetBarcodeRatio(0), 2.0);
    EXPECT_DOUBLE_EQ(GetBarcodeRatio(7), 2.0);
}

// Each case has one name that matches nothing in the fixture: the extraction record, the style
// record or the search criteria. The call itself still returns 0; the misspelling is reported
// through fetchStatus, and the text default for bad tags takes the place of the data.
TEST_F(FetchFixture, MisspeltNamesGiveTheBadTagText)
{
    SetDefaultText(kDefaultBadTag, true, "<bad>");
    const char* misspelt[][3] = {{"Prise", "", ""}, {"Price", "", "Bolt"}, {"Price", "Nobody", ""}};
    for (auto& names : misspelt) {
        SCOPED_TRACE(names[0] + std::string("/") + names[1] + "/" + names[2]);
        SetP(link.extractionRecord, names[0]);
        SetP(link.searchCriteria, names[1]);
        SetP(link.styleRecord, names[2]);
        // The block starts as "old" with length 3, so the check shows that pointer and length are
        // both brought up to date. The fetch may put another block in data, hence the disposal of
        // whatever it holds afterwards.
        Ptr data = NewBlock("old");
        int32 length = 3;
        int16 fetchStatus = 0;
        int32 record = 1;
        EXPECT_EQ(FetchLinkData(definition, nullptr, &link, false, kTextDefaults, nullptr, &data, &length,
                                &fetchStatus, nullptr, nullptr, nullptr, &record, nullptr, 0),
                  0);
        EXPECT_EQ(fetchStatus, kFetchBadTag);
        EXPECT_EQ(BlockText(data, length), "<bad>");
        DisposePtr(data);
    }
}

TEST_F(FetchFixture, PadRecordGivesTheStackPadTextEvenWhenDisabled)
{
    SetDefaultText(kDefaultStackPad, false, "pad");
    // With the header record on, record 2 reads entry 1 of the list, which is the pad marker;
    // entry 0 is an ordinary record.
    GetAppPrefs().SetByte(kPrefsHeaderRecord, 1);
    GetJobRecordNumberList() = {0, kPadRecord};
    SetP(link.extractionRecord, "Price");
    Ptr data = nullptr;
    int32 length = 0;
    int16 fetchStatus = 0;
    bool mergeable = false;
    int32 record = 2;
    extractionRec* found = nullptr;
    EXPECT_EQ(FetchLinkData(definition, nullptr, &link, false, kTextDefaults, nullptr, &data, &length, &fetchStatus,
                            &mergeable, &found, nullptr, &record, nullptr, 0),
              0);
    // A pad counts as a successful fetch: the status stays 0, and the extraction record is still
    // looked up and handed back.
    EXPECT_EQ(fetchStatus, 0);
    EXPECT_EQ(BlockText(data, length), "pad");
    EXPECT_EQ(found, price);
    EXPECT_TRUE(mergeable);
    DisposePtr(data);

    // A non-zero fetch status on entry fetches nothing; a non-zero status
    // is answered unchanged.
    data = nullptr;
    // The link and the record list are still those of the pad case, so a fetch that ignored the
    // status would have text to deliver instead of leaving data null.
    fetchStatus = -3;
    EXPECT_EQ(FetchLinkData(definition, nullptr, &link, false, kTextDefaults, nullptr, &data, &length, &fetchStatus,
                            nullptr, nullptr, nullptr, &record, nullptr, 0),
              0);
    EXPECT_EQ(data, nullptr);
    fetchStatus = 0;
    EXPECT_EQ(FetchLinkData(definition, nullptr, &link, false, kTextDefaults, nullptr, &data, &length, &fetchStatus,
                            nullptr, nullptr, nullptr, &record, nullptr, 77),
              77);
    EXPECT_EQ(data, nullptr);
}

// The three passes lock nothing, then the link, then the extraction record; either lock is enough
// to refuse merging.
TEST_F(FetchFixture, LockedLinkOrExtractionIsNotMergeable)
{
    SetDefaultText(kDefaultStackPad, true, "pad");
    GetJobRecordNumberList() = {kPadRecord};
    SetP(link.extractionRecord, "Price");
    for (int locks = 0; locks < 3; ++locks) {
        link.locked = locks == 1;
        price->locked = locks == 2;
        Ptr data = nullptr;
        int32 length = 0;
        int16 fetchStatus = 0;
        // Starting from true shows that the fetch writes false for a lock. The pad test starts
        // from false and covers the opposite direction.
        bool mergeable = true;
        int32 record = 0;
        FetchLinkData(definition, nullptr, &link, false, kTextDefaults, nullptr, &data, &length, &fetchStatus,
                      &mergeable, nullptr, nullptr, &record, nullptr, 0);
        EXPECT_EQ(mergeable, locks == 0) << locks;
        DisposePtr(data);
    }
}

// Prefix and suffix are added when the status is 0 and either no style is given or
// kPrefsAffixWithStyle is on. With a style and the setting off, or with status -3, "12" stays
// bare. In UTF-8 the one-byte é of the prefix becomes two bytes, so the result is 8 bytes long
// instead of 7.
TEST_F(FetchFixture, PrefixAndSuffixFollowTheStyleSetting)
{
    // The expected strings are split after the é because a hex escape takes in all hex digits that
    // follow it: "\x8e12" would be read as one escape that is too large for a char.
    struct Case {
        bool affixWithStyle;
        bool withStyle;
        bool utf8;
        int16 fetchStatus;
        const char* prefix;
        std::string expected;
    } cases[] = {
        {false, false, false, 0, "$", "$12 net"},
        {false, true, false, 0, "$", "12"},
        {true, true, false, 0, "$", "$12 net"},
        {false, false, false, -3, "$", "12"},
        {false, false, true, 0, "\x8e", "\xc3\xa9" "12 net"},   // é in the platform encoding
        {false, false, false, 0, "\x8e", "\x8e" "12 net"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        GetAppPrefs().SetByte(kPrefsAffixWithStyle, c.affixWithStyle ? 1 : 0);
        SetP(price->prefix, c.prefix);
        // The filter starts at -1 and must come back as 4 in each case, also when the status keeps
        // the affixes away.
        price->importFilter = 4;
        Ptr data = NewBlock("12");
        int32 length = 2;
        int16 fetchStatus = c.fetchStatus;
        int16 filter = -1;
        EXPECT_EQ(FormatExtractedData(price, c.withStyle ? bold : nullptr, c.utf8, &fetchStatus, &data, &length,
                                      nullptr, nullptr, &filter, 0, 0),
                  0);
        EXPECT_EQ(BlockText(data, length), c.expected);
        EXPECT_EQ(filter, 4);
        DisposePtr(data);
    }
    // Without an extraction record there is nothing to add, and the status and filter pointers may
    // be null too.
    Ptr data = NewBlock("ab");
    int32 length = 2;
    EXPECT_EQ(FormatExtractedData(nullptr, nullptr, false, nullptr, &data, &length, nullptr, nullptr, nullptr, 0, 0),
              0);
    EXPECT_EQ(BlockText(data, length), "ab");
    DisposePtr(data);
}

// The link names a rule, so the pass with the setting on gets past the early checks and depends on
// an unanswered request being read as success.
TEST_F(FetchFixture, RuleStepWithoutRulesPassesDataUnchanged)
{
    SetP(link.ruleName, "Upper");
    for (int rulesOn = 0; rulesOn < 2; ++rulesOn) {
        // Off in the settings, or on with no rules plug-in to answer.
        GetAppPrefs().SetByte(kPrefsEvaluateRules, uint8(rulesOn));
        linkFetchContext context{};
        context.data = NewBlock("abc");
        context.length = 3;
        EXPECT_EQ(ApplyLinkRulesToData(0, &link, nullptr, kInvalidUID, 1, &context), 0);
        EXPECT_EQ(BlockText(context.data, context.length), "abc");
        EXPECT_EQ(context.dataState, 0);
        DisposePtr(context.data);
    }
    // An earlier failure is handed back as it stands. The setting is still on from the last pass,
    // so it is the status that stops the step.
    linkFetchContext failed{};
    failed.status = 45;
    EXPECT_EQ(ApplyLinkRulesToData(0, &link, nullptr, kInvalidUID, 1, &failed), 45);
}

// The count includes markers with unknown names, and one unknown name makes the status -1. A
// trailing ++ or -- is not part of the name, an empty name passes, and an opener that meets
// another opener before its close is not counted. In a text with <$...> markers [$Unknown] is left
// alone, while a text with square brackets only has those checked. Escaped markers are counted but
// not looked up, and lose their backslashes; a lone backslash earlier in the text changes that,
// and the name is checked.
TEST_F(FetchFixture, PlaceholdersAreCheckedAgainstTheCurrentDefinition)
{
    struct Case {
        const char* text;
        int16 status;
        int32 count;
        const char* after;
    } cases[] = {
        {"no markers", 0, 0, "no markers"},
        {"<$Price but no close", 0, 0, "<$Price but no close"},
        {"<$Price> and <$Note++> and <$Price-->", 0, 3, nullptr},
        {"<$Prize>", -1, 1, nullptr},
        {"<$x <$Price>", 0, 1, nullptr},
        {"<$> <$Price>", 0, 2, nullptr},
        {"<$Price> [$Unknown]", 0, 1, nullptr},
        {"[$Price] [$Unknown]", -1, 2, nullptr},
        {"\\<$Prize\\>", 0, 1, "<$Prize>"},
        {"\\ \\<$Prize\\>", -1, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PMString text(c.text);
        // Starting at -1 shows that the count is written even when it is 0.
        int32 count = -1;
        EXPECT_EQ(ExpandFieldPlaceholders(text, 1, 0, &count, nullptr), c.status);
        EXPECT_EQ(count, c.count);
        // Cases without a text of their own expect the input back, so these calls check the
        // markers without putting data in their place.
        EXPECT_EQ(text.GetPlatformString(), c.after ? c.after : c.text);
    }
    Str255 name;
    SetP(name, "price");
    EXPECT_FALSE(IsExtractionRecordName(name));   // exact names only
    SetP(name, "Price");
    EXPECT_TRUE(IsExtractionRecordName(name));
    // With no current definition there are no records to match, so even the exact name is refused.
    SetCurrentDefinition(nullptr);
    EXPECT_FALSE(IsExtractionRecordName(name));

    // A null buffer of length 0 is accepted and stays null; no empty block is made for it.
    Ptr empty = nullptr;
    int32 length = 0;
    EXPECT_EQ(ExpandFieldPlaceholdersInBuffer(&empty, &length, 1, nullptr), 0);
    EXPECT_EQ(empty, nullptr);
}

TEST(GetDefinitionNameInSet, NamesByPositionOfTheText)
{
    const std::string text =
        "\"Bravo\" recordDefinition;\r\t\"TARNELLDEF\" signature;\r\t\"Id\" keyField;\r\r"
        "\"Alpha\" recordDefinition;\r\t\"TARNELLDEF\" signature;\r\t\"Id\" keyField;\r\r";
    // The handle is exactly as long as the text and has no closing zero, so reading has to stop at
    // the handle's size.
    Handle handle = NewHandle(Size(text.size()));
    std::memcpy(*handle, text.data(), text.size());
    Str255 name;
    EXPECT_EQ(GetDefinitionNameInSet(handle, 0, name, 0), 0);
    const std::string first((char*)name + 1, name[0]);
    EXPECT_EQ(GetDefinitionNameInSet(handle, 1, name, 0), 0);
    const std::string second((char*)name + 1, name[0]);
    EXPECT_EQ(first + "," + second, "Alpha,Bravo");   // a set is sorted by name
    // A position past the last definition is no error: the call returns 0 and leaves an empty
    // name.
    EXPECT_EQ(GetDefinitionNameInSet(handle, 5, name, 0), 0);
    EXPECT_EQ(name[0], 0);
    // The caller's text is only read.
    EXPECT_EQ(std::string(*handle, size_t(GetHandleSize(handle))), text);
    // A non-zero status passed in comes straight back, as with FetchLinkData.
    EXPECT_EQ(GetDefinitionNameInSet(handle, 0, name, 3), 3);
    DisposeHandle(handle);
}

// The first marker fills positions 0 to 5 with its backslashes at 0 and 4, and both go, hence the
// 2. The second marker starts at 7, outside the stretch, and stays escaped.
TEST(RemoveMarkerEscapes, OnlyWithinTheStretch)
{
    PMString text("\\<$a\\> \\<$b\\>");
    EXPECT_EQ(RemoveMarkerEscapes(text, PMString("\\"), PMString("<$"), PMString(">"), 0, 5), 2);
    EXPECT_EQ(text.GetPlatformString(), "<$a> \\<$b\\>");
}

}  // namespace
