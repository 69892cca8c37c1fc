// The text and table selection suites and the block taggers in the host, on
// selections set through the host: links put on a range or its replacement,
// read in either product mode, merged at an insertion point, re-keyed under
// the mode's step name; rows of tab-separated entries and table columns
// tagged in one step by the sequence and auxiliary-key taggers with the key
// and trimming settings; the cells of a table area tagged, read, merged and
// given a tag's text; the variable-table record's failures; the one key
// limit of the key lists; and the frame suite's action-frame records.
#include <cstdio>
#include <cstring>
#include <string>

#include "common/ModelInterfaces.h"
#include "engine/run/JobLinkLists.h"
#include "engine/run/MergeJobState.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/tags/SequenceTaggers.h"
#include "engine/tags/suites/SelectionWrappers.h"
#include "engine/tags/suites/SuiteInterfaces.h"
#include "platform/host/Documents.h"
#include "platform/host/HostCommands.h"
#include "platform/host/Selections.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/ICommandProcessor.h"
#include "platform/sdk/ISelectionUtils.h"
#include "platform/sdk/ITableModel.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/Utils.h"
#include "tests/support/DataSourceHost.h"

using namespace engine_host_test;
namespace sel = host::selection;

namespace {

using PrefsFn = appPrefsRec& (*)();
using SetModeFn = int16 (*)(int16, int16);
using MergeRunStateFn = mergeRunState& (*)();
using EngineRunFn = engineRunState& (*)();
using JobFn = VXCVMergeJob& (*)();
using StatusFn = int16 (*)(int16);
using EntryFn = int16 (*)(int32, int32, int16);
using SplitFn = int32 (*)(const char*, int32, Handle);
using AddKeyFn = int16 (*)(char*, int32, int32*, ConstStringPtr);
using GridFn = int16 (*)(ITableModel*, const GridArea&, tagGridRec**, int16);
using DisposeGridFn = void (*)(tagGridRec*&);
using KindFn = int16 (*)(ISelectionManager*);
using ChangeKeysOfSelectionFn = void (*)(ISelectionManager*, ConstStringPtr, int16, int32*);

// Byte offsets into the preference record's bytes, written through SetInt16, SetPStr and SetByte.
// The prefix mode is an int16, so its two bytes end exactly where the prefix string's length byte
// begins, at 20298.
constexpr int32 kPrefsKeyPrefixMode = 20296;
constexpr int32 kPrefsKeyPrefix = 20298;
constexpr int32 kPrefsTrimCurrencySign = 20812;
constexpr int32 kPrefsNumericTrimMode = 20814;

// Builds a link record whose key and extraction record are length-prefixed strings: "K1" becomes
// the bytes 2, 'K', '1'. Both strings must fit their fields together with the length byte.
dbLinkRec Link(const std::string& key, const std::string& extraction = "B")
{
    dbLinkRec link;
    // Zeroing the whole record first gives each field not set below a fixed value, readStatus
    // included.
    std::memset(&link, 0, sizeof(link));
    link.key[0] = uint8(key.size());
    std::memcpy(link.key + 1, key.data(), key.size());
    link.extractionRecord[0] = uint8(extraction.size());
    std::memcpy(link.extractionRecord + 1, extraction.data(), extraction.size());
    return link;
}

// Takes the length from the first byte, so the bytes need no terminator.
std::string PStr(const uint8* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }
std::string Utf8(const std::u16string& s) { return PMString::FromUTF16(s).GetUTF8String(); }

// What a tag at a position reads: its key and range, or "" when untagged.
struct ReadTag {
    // Filled by TagAt when the read status is 0; otherwise it stays empty, which is what the tests
    // compare with for an untagged position.
    std::string key;
    int32 start = -1, length = -1;
    int16 readStatus = -1;
};

// Fixture shared by the tests below. SetUp starts the engine with the "Rows" definition, looks up
// engine functions by symbol and opens one document; the tests then set a selection through the
// host and ask for a suite. The engine's mode, merge state and preferences live outside this
// object, so whatever a test changes there has to be put back, by TearDown or by the test itself.
class TextTableSuites : public DataSourceHost {
protected:
    void SetUp() override
    {
        DataSourceHost::SetUp();
        // Kept in the fixture because OpenMergeSession later writes the database paths into this
        // same record.
        definition = StartWithDefinition(RowsDefinitions(), "Rows", {"slugtags.so", "busstubs.so"});
        ASSERT_NE(definition, nullptr);
        // The lookups go by mangled name. That name encodes the parameter types but not the return
        // type, so a changed signature needs both the string and the alias above brought in line.
        prefs = Engine<PrefsFn>("_Z11GetAppPrefsv");
        setMode = Engine<SetModeFn>("_Z14SetProductModess");
        runState = Engine<MergeRunStateFn>("_Z16GetMergeRunStatev");
        engineRun = Engine<EngineRunFn>("_Z17GetEngineRunStatev");
        job = Engine<JobFn>("_Z11GetMergeJobv");
        // A failed ASSERT in SetUp keeps the test body from running, so the tests may call these
        // pointers without checking them.
        ASSERT_TRUE(prefs && setMode && runState && engineRun && job);
        ASSERT_EQ(host::NewDocument(&doc), kSuccess);
        db = doc.db;
        // Alerts raised while starting up must not count, because some tests expect an empty alert
        // log.
        AlertLog::Clear();
    }
    // Undoes the shared state from the inside out: the selection, the merge session and product
    // mode, the documents, and last the base fixture.
    void TearDown() override
    {
        // The selection refers to the document's database and stories, so it goes before the
        // documents are closed.
        sel::Clear();
        // TearDown also runs when SetUp stopped early, and then the engine pointers may still be
        // null.
        if (engineRun) {
            engineRun().mergeSessionOpen = 0;
            runState() = mergeRunState();
            setMode(0, 1);
        }
        host::CloseAllDocuments();
        DataSourceHost::TearDown();
    }

    // Places each new frame in one of twelve slots 60 points apart: the first has its top at 36,
    // the second at 96, the twelfth at 696. The thirteenth starts again at 36 and lies over the
    // first, which does no harm as the tests address frames by UID.
    UID TextFrame(const std::u16string& text)
    {
        const PMReal top = 36 + 60 * (frames++ % 12);
        const UID frame = host::CreateTextFrame(doc, host::PageUID(doc, 0), PMRect(36, top, 560, top + 50), text);
        EXPECT_NE(frame, kInvalidUID);
        return frame;
    }
    UID Story(UID frame) { return host::StoryOfFrame(UIDRef(db, frame)); }
    // Copies the value bytewise, so the offset need not be aligned for an int16.
    void SetInt16(int32 offset, int16 value) { std::memcpy(prefs().bytes + offset, &value, sizeof value); }
    // Writes the length byte and then the characters. Bytes of a longer earlier string stay behind
    // it but lie beyond the new length.
    void SetPStr(int32 offset, const std::string& text)
    {
        prefs().bytes[offset] = uint8(text.size());
        std::memcpy(prefs().bytes + offset + 1, text.data(), text.size());
    }
    InterfacePtr<ITextModel> Model(UID story) { return InterfacePtr<ITextModel>(db, story, IID_ITEXTMODEL); }
    std::string Text(UID story) { return Utf8(host::StoryText(UIDRef(db, story))); }

    // Asks for the active selection on each call, so the result follows the latest sel:: call.
    InterfacePtr<ISelectionManager> Manager()
    {
        return InterfacePtr<ISelectionManager>(Utils<ISelectionUtils>()->QueryActiveSelection());
    }
    // Returns a null pointer when there is no selection manager or when it does not offer the
    // interface. Tests set a selection first and ask for the suite afterwards, because the suite
    // is reached through the selection.
    template <class I>
    InterfacePtr<I> Suite(PMIID iid)
    {
        auto m = Manager();
        return InterfacePtr<I>(m ? static_cast<I*>(m->QueryInterface(iid)) : nullptr);
    }
    InterfacePtr<IVXCVSuiteText> TextSuite() { return Suite<IVXCVSuiteText>(IID_IVXCVSUITETEXT); }
    InterfacePtr<IVXCVSuiteTable> TableSuite() { return Suite<IVXCVSuiteTable>(IID_IVXCVSUITETABLE); }

    // The link at a position of a story, read through the text suite on a
    // selection of that story.
    ReadTag TagAt(UID story, int32 position)
    {
        // Reading needs a selection in the story, so the present one is saved here and put back
        // below. InsertLinkTagsTheRangeOrExactlyItsReplacement depends on this: it checks the
        // current selection after two calls of TagAt.
        const sel::State saved = sel::Current();
        sel::SelectText(db, story, position, 0);
        ReadTag r;
        dbLinkRec link = Link("");
        // An untagged position is no error: the call still answers 0 and the absence shows in
        // readStatus.
        EXPECT_EQ(TextSuite()->GetLink(position, 0, 0, &link, r.start, r.length, 0), 0);
        r.readStatus = link.readStatus;
        if (link.readStatus == 0)
            r.key = PStr(link.key);
        Restore(saved);
        return r;
    }
    // Sets the saved selection again by its kind. A cell selection carries its text focus along
    // (story, start and length), and a kind not handled here ends as no selection.
    void Restore(const sel::State& s)
    {
        // The first item of a text selection is the frame it was made in. Without one, kInvalidUID
        // is passed on.
        if (s.kind == sel::State::kText)
            sel::SelectText(s.db, s.story, s.start, s.length, s.items.empty() ? kInvalidUID : s.items[0]);
        else if (s.kind == sel::State::kCells)
            sel::SelectCells(s.db, s.table, s.area, s.story, s.start, s.length);
        else if (s.kind == sel::State::kItems)
            sel::SelectItems(s.db, s.items);
        else
            sel::Clear();
    }
    // Looks for the translated text of the key anywhere inside an alert, so words that the alert
    // adds around it do not matter.
    bool Alerted(const char* key)
    {
        const std::string text = Translated(key);
        for (const AlertRecord& a : AlertLog::Records())
            if (a.text.find(text) != std::string::npos)
                return true;
        return false;
    }

    // A merge session on record 0 of a data file whose key 1 row reads
    // "Merged" in field B.
    void OpenMergeSession()
    {
        // The link tests use key "1" and extraction "B": the key finds this row, and field B, the
        // second, gives "Merged".
        const fs::path data = WriteDataFile("rows.csv", "1,Merged,c,d\n");
        const OpenedSource opened = OpenSource(definition, false, data);
        ASSERT_EQ(opened.status, 0);
        ASSERT_NE(opened.database, nullptr);
        // The definition names its index, so that a suite's merge opens it.
        std::snprintf(definition->databasePath, sizeof definition->databasePath, "%s", opened.database->indexPath);
        // Both paths must be in the definition before it is selected and the merge begins: the
        // index path from the opened database, and here the data file itself.
        std::snprintf(definition->databaseFullPath, sizeof definition->databaseFullPath, "%s", data.c_str());
        ASSERT_EQ(SelectDefinition("Rows"), 0);
        // From here on the suites see an open merge session on record 0. TearDown closes it by
        // clearing this flag and resetting the run state.
        engineRun().mergeSessionOpen = 1;
        runState().sessionKind = kSessionKindMerge;
        job().currentRecord = 0;
        auto alloc = Engine<StatusFn>("_Z17AllocJobLinkListss");
        auto entry = Engine<EntryFn>("_Z18AppendJobLinkEntryiis");
        auto index = Engine<EntryFn>("_Z23AppendJobLinkIndexEntryiis");
        ASSERT_TRUE(alloc && entry && index);
        // The job's link lists have to exist before the entry and its index entry are appended to
        // them.
        ASSERT_EQ(alloc(0), 0);
        ASSERT_EQ(entry(0, 1, 0), 0);
        ASSERT_EQ(index(0, 0, 0), 0);
    }

    // A table of rows x columns in a new frame, each cell's text given row by row.
    UID Table(int32 rows, int32 columns, const std::vector<std::u16string>& texts)
    {
        // The table needs a story to sit in, so a frame with a one-character text is made for it
        // first.
        const UID frame = TextFrame(u"T");
        const UID table = host::CreateTable(UIDRef(db, frame), rows, columns);
        EXPECT_NE(table, kInvalidUID);
        const std::vector<UID> cells = host::CellsOfTable(UIDRef(db, table));
        // Text i goes to row i / columns and column i % columns: with 2 columns, text 3 lands in
        // row 1, column 1. Cells without a text stay empty and surplus texts are ignored.
        for (size_t i = 0; i < texts.size() && i < cells.size(); ++i)
            EXPECT_EQ(host::ReplaceStoryText(UIDRef(db, CellStoryAt(table, int32(i / size_t(columns)),
                                                                     int32(i % size_t(columns)))),
                                             0, 0, texts[i]),
                      kSuccess);
        return table;
    }
    // Goes from the grid position to the cell's UID and from there to the story that holds its
    // text. In a merged area, ask for the first cell's position, as the other positions are
    // covered.
    UID CellStoryAt(UID table, int32 row, int32 column)
    {
        InterfacePtr<ITableModel> tm(db, table, IID_ITABLEMODEL);
        return host::CellStory(UIDRef(db, tm->GetCellUID(row, column)));
    }

    // The pointers stay null until SetUp has filled them.
    ddfRec* definition = nullptr;
    PrefsFn prefs = nullptr;
    SetModeFn setMode = nullptr;
    MergeRunStateFn runState = nullptr;
    EngineRunFn engineRun = nullptr;
    JobFn job = nullptr;
    UIDRef doc;
    // Taken from doc, and usable until TearDown closes the documents.
    IDataBase* db = nullptr;
    // Counts the frames made by one test. The test framework builds a new fixture for each test,
    // so each starts at the top slot again.
    int frames = 0;
};

// ---- Text suite ----------------------------------------------------------------------

TEST_F(TextTableSuites, InsertLinkTagsTheRangeOrExactlyItsReplacement)
{
    struct Case {
        const char* title;
        // The range handed to InsertLink, which is independent of the selection set before the
        // call.
        int32 start, length;
        const char16_t* replacement;
        int16 whole;
        std::string text;       // the story afterwards
        int32 taggedStart, taggedLength;
        bool selected;          // the tagged range became the selection
    } cases[] = {
        {"whole 0 leaves the last position", 0, 5, nullptr, 0, "Hello World", 0, 4, false},
        {"whole 1 tags and selects the range", 6, 5, nullptr, 1, "Hello World", 6, 5, true},
        {"a replacement of 5 characters", 0, 11, u"ABCDE", 1, "ABCDE", 0, 5, true},
        {"a short range replaced by 5", 6, 1, u"12345", 1, "Hello 12345orld", 6, 5, true},
    };
    // Each case works on a story of its own, so no tag or replaced text carries over from the case
    // before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const UID story = Story(TextFrame(u"Hello World"));
        // This selection of one character at 0 equals none of the expected tagged ranges, so the
        // final check can tell whether InsertLink moved it.
        sel::SelectText(db, story, 0, 1);
        const dbLinkRec link = Link("K1");
        // Values that no case expects, so the checks below show that InsertLink wrote both.
        int32 start = -9, length = -9;
        // With no replacement the call gets a null pointer, which keeps the text. In the last case
        // the "W" at 6 gives way to five characters, so "Hello World" turns into "Hello 12345orld"
        // and the tag covers 6 to 10.
        const PMString replacement = c.replacement ? PMString::FromUTF16(c.replacement) : PMString();
        EXPECT_EQ(TextSuite()->InsertLink(c.start, c.length, c.replacement ? &replacement : nullptr, c.whole, &link,
                                          start, length, 0),
                  0);
        EXPECT_EQ(Text(story), c.text);
        EXPECT_EQ(start, c.taggedStart);
        EXPECT_EQ(length, c.taggedLength);
        const ReadTag tag = TagAt(story, c.taggedStart);
        EXPECT_EQ(tag.key, "K1");
        EXPECT_EQ(tag.start, c.taggedStart);
        EXPECT_EQ(tag.length, c.taggedLength);
        // The position just behind the tag must be free. In the first case that is 4, the "o"
        // still inside the requested range of 5.
        EXPECT_TRUE(TagAt(story, c.taggedStart + c.taggedLength).key.empty());
        EXPECT_EQ(sel::Current().start == c.taggedStart && sel::Current().length == c.taggedLength, c.selected);
    }
}

TEST_F(TextTableSuites, AnotherModesTagIsNoLinkOfThisOne)
{
    const UID story = Story(TextFrame(u"Price 12"));
    // The text suite is reached through the selection, so the new story has to be selected before
    // the first call.
    sel::SelectText(db, story, 0, 0);
    // The tag is written in mode 1 and read back there first, which proves it exists before the
    // mode changes.
    ASSERT_EQ(setMode(1, 1), 0);
    const dbLinkRec link = Link("T");
    int32 s = 0, l = 0;
    ASSERT_EQ(TextSuite()->InsertLink(6, 2, nullptr, 1, &link, s, l, 0), 0);
    EXPECT_EQ(TagAt(story, 6).key, "T");
    ASSERT_EQ(setMode(0, 1), 0);
    // Back in mode 0 the same position reads as untagged: status -1 and no key, although the tag
    // was not removed.
    const ReadTag other = TagAt(story, 6);
    EXPECT_EQ(other.readStatus, -1);
    EXPECT_TRUE(other.key.empty());
}

TEST_F(TextTableSuites, MergeRangeAtAnInsertionPointMergesTheWholeRunItIsIn)
{
    OpenMergeSession();
    struct Case {
        const char* title;
        // The selection is set at this point and the merge is asked for two positions further on,
        // still with length 0: 6 gives 8, inside the tagged word, and 1 gives 3, inside "Name".
        int32 point;
        std::string after;
    } cases[] = {
        {"inside the tagged run", 6, "Name: Merged!"},
        {"outside any tag", 1, "Name: placeholder!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const UID story = Story(TextFrame(u"Name: placeholder!"));
        sel::SelectText(db, story, 0, 0);
        const dbLinkRec link = Link("1", "B");
        int32 s = 0, l = 0;
        // "placeholder" starts at 6 and is 11 characters long, so the exclamation mark at 17 is
        // outside the tag and must survive the merge.
        ASSERT_EQ(TextSuite()->InsertLink(6, 11, nullptr, 1, &link, s, l, 0), 0);
        sel::SelectText(db, story, c.point, 0);
        // A length of 0 widens to the tag's run when the position lies in one, so all 11
        // characters are replaced. Outside a tag nothing changes, and the answer is 0 as well.
        EXPECT_EQ(TextSuite()->MergeRange(c.point + 2, 0, 1, 0), 0);
        EXPECT_EQ(Text(story), c.after);
        // The run state must not keep a tracker once the merge is over.
        EXPECT_EQ(runState().currentFirstOnTracker, nullptr);
    }
}

TEST_F(TextTableSuites, ChangeKeysNamesItsStepByProductMode)
{
    struct Case {
        int16 mode;
        const char* name;
    } cases[] = {{0, "0x1B9B00kVXCVChangeSeqNumStringKey"}, {1, "0x1B9B00kVXCVChangeKeysStringKey"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(setMode(c.mode, 1), 0);
        const UID frame = TextFrame(u"Item 12 here");
        const UID story = Story(frame);
        // The frame is passed as well, so the selection has both a text range and its item. The
        // kind check below expects the text to win.
        sel::SelectText(db, story, 5, 2, frame);
        const dbLinkRec link = Link("12");
        int32 s = 0, l = 0;
        ASSERT_EQ(TextSuite()->InsertLink(5, 2, nullptr, 1, &link, s, l, 0), 0);
        // A text selection inside its frame is a text selection.
        EXPECT_EQ(Engine<KindFn>("_Z16GetSelectionKindP17ISelectionManager")(Manager()), kSelectionText);
        // Only steps recorded after this point are examined, which leaves out those of making the
        // frame and inserting the link.
        hostsdk::ClearSequenceRecords();
        int32 changed = 0;
        // The literal is split because a hex escape takes in every hex digit after it: "\x0242"
        // would be one escape instead of the length 2 followed by "42".
        const uint8 newKey[] = "\x02" "42";
        auto changeKeys = Engine<ChangeKeysOfSelectionFn>("_Z21ChangeKeysOfSelectionP17ISelectionManagerPKhsPi");
        *EngineStatus() = 0;
        changeKeys(Manager(), newKey, 0, &changed);
        EXPECT_EQ(*EngineStatus(), 0);
        EXPECT_EQ(changed, 1);
        EXPECT_EQ(TagAt(story, 5).key, "42");
        bool named = false, proofed = false;
        // A step's name may be recorded as the string key or as its translation, so either one
        // counts.
        for (const SequenceRecord& r : hostsdk::SequenceRecords()) {
            const std::string name = r.name.GetUTF8String();
            named |= name == c.name || name == Translated(c.name);
            proofed |= name == "0x1B9B00kVXCVProofRangeStringKey" || name == Translated("0x1B9B00kVXCVProofRangeStringKey");
        }
        EXPECT_TRUE(named);
        EXPECT_FALSE(proofed);   // proof 0
        // A status on entry does nothing.
        *EngineStatus() = 5;
        const uint8 other[] = "\x02" "77";
        // The call would differ from the first in both key and proof, but with status 5 standing
        // it must leave the status and the key "42" as they are.
        changeKeys(Manager(), other, 1, &changed);
        EXPECT_EQ(*EngineStatus(), 5);
        EXPECT_EQ(TagAt(story, 5).key, "42");
        *EngineStatus() = 0;
    }
}

// ---- Taggers --------------------------------------------------------------------------

TEST_F(TextTableSuites, TagSequenceTagsEachRowsTargetWithItsKey)
{
    struct Case {
        const char* title;
        std::u16string text;
        // For kind 1, first is the key column and second the target column, both counted from 0. A
        // second of -1 takes the last cell of each row.
        int32 kind, first, second;
        int16 numericTrim;
        uint8 trimCurrency;
        // In "A1\t9.95\rA2\t12.50\r" the prices start at 3 and 11 and the keys at 0 and 8, so the
        // prices carry the keys and the key cells stay untagged. The first position listed must be
        // a tagged one, since taggedText is cut from that tag's range.
        std::vector<std::pair<int32, std::string>> tags;   // position: key, "" untagged
        std::string taggedText;                            // of the first tag listed
    } cases[] = {
        {"two rows, default settings", u"A1\t9.95\rA2\t12.50\r", 1, 0, 1, 1, 0,
         {{3, "A1"}, {11, "A2"}, {0, ""}, {8, ""}}, "9.95"},
        {"numeric and currency trimming", u"B7\t $ 12.50 EUR\r", 1, 0, 1, 4, 1, {{6, "B7"}, {2, ""}, {12, ""}},
         "12.50"},
        {"the last cell of each row as the target", u"K\tx\tlast\r", 1, 0, -1, 1, 0, {{4, "K"}, {2, ""}}, "last"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // The trimming settings decide how much of the target cell is tagged. In "B7\t $ 12.50
        // EUR\r" mode 4 with the currency flag leaves just 6 to 10, without the sign, the spaces
        // and "EUR".
        SetInt16(kPrefsNumericTrimMode, c.numericTrim);
        prefs().SetByte(kPrefsTrimCurrencySign, c.trimCurrency);
        const UID story = Story(TextFrame(c.text));
        sel::SelectText(db, story, 0, 0);
        // The key is left empty here, as the tagger fills it in from each row's key column.
        const dbLinkRec link = Link("");
        EXPECT_EQ(TextSuite()->TagSequence(0, int32(c.text.size()), 0, &link, c.kind, c.first, c.second, 0), 0);
        for (const auto& [position, key] : c.tags)
            EXPECT_EQ(TagAt(story, position).key, key) << "at " << position;
        const ReadTag first = TagAt(story, c.tags[0].first);
        EXPECT_EQ(Utf8(c.text.substr(size_t(first.start), size_t(first.length))), c.taggedText);
    }
    // These preferences are not reset by this fixture's TearDown, so the test returns them to the
    // values of the default case.
    SetInt16(kPrefsNumericTrimMode, 1);
    prefs().SetByte(kPrefsTrimCurrencySign, 0);
}

TEST_F(TextTableSuites, KeySettingsShapeTheSequenceTaggersKey)
{
    struct Case {
        // Mode 1 puts the prefix in front, so "12" becomes "P-12". Mode 2 takes the one prefix
        // off. Mode 3 takes off the longest match from a comma-separated list, with or without a
        // space after the comma: "ABC12" loses "AB" and gives "C12", where "A" alone would have
        // left "BC12".
        int16 prefixMode;
        const char* prefix;
        const char16_t* key;
        std::string expected;
    } cases[] = {
        {3, "AB, A", u"ABC12", "C12"},   // the longest listed prefix
        {3, "AB,A", u"AX", "X"},
        {2, "AB", u"ABC12", "C12"},
        {1, "P-", u"12", "P-12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        SetInt16(kPrefsKeyPrefixMode, c.prefixMode);
        SetPStr(kPrefsKeyPrefix, c.prefix);
        const std::u16string text = std::u16string(c.key) + u"\tvalue\r";
        const UID story = Story(TextFrame(text));
        sel::SelectText(db, story, 0, 0);
        const dbLinkRec link = Link("");
        EXPECT_EQ(TextSuite()->TagSequence(0, int32(text.size()), 0, &link, 1, 0, 1, 0), 0);
        // Three before the end is inside "value" whatever the key's length: for "ABC12\tvalue\r",
        // 12 characters long, it is position 9, the "u".
        EXPECT_EQ(TagAt(story, int32(text.size()) - 3).key, c.expected);
    }
    // Returns the mode to 1 and the prefix to length 0, so that later tests get their keys
    // unprefixed.
    SetInt16(kPrefsKeyPrefixMode, 1);
    SetPStr(kPrefsKeyPrefix, "");
}

TEST_F(TextTableSuites, AuxiliaryKeyColumnTaggerGivesThePlaceholdersKeys)
{
    // Rows: a placeholder tagged "P1" and three untagged cells in column 1.
    const std::u16string text = u"a\tp1\rb\tv2\rc\tv3\rd\tv4\r";
    struct Case {
        const char* title;
        // Each row is five characters long, so the cell of column 1 in row r, counted from 0,
        // starts at 5 * r + 2: the placeholder at 2 and the others at 7, 12 and 17. The kind
        // chooses which of these rows are considered.
        int32 kind;
        bool placeholder;
        std::vector<int32> tagged;   // positions of column 1 that get P1
        const char* message;
    } cases[] = {
        {"kind 3: every unassigned cell", 3, true, {7, 12, 17}, nullptr},
        {"kind 4: row 1 only, which is the placeholder", 4, true, {}, "0x1B9E00kVXCVErrorAuxKeyColTaggerNoUnassignedCells"},
        {"kind 5: rows 1 and 2", 5, true, {7}, nullptr},
        {"no placeholder", 3, false, {}, "0x1B9E00kVXCVErrorAuxKeyColTaggerNoPlaceholders"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Each case judges its own alerts, so those of the case before are dropped.
        AlertLog::Clear();
        const UID story = Story(TextFrame(text));
        sel::SelectText(db, story, 0, 0);
        if (c.placeholder) {
            const dbLinkRec p1 = Link("P1");
            int32 s = 0, l = 0;
            // Tags "p1" in the first row, the cell whose key the tagger hands on to the others.
            ASSERT_EQ(TextSuite()->InsertLink(2, 2, nullptr, 1, &p1, s, l, 0), 0);
        }
        const dbLinkRec link = Link("");
        // The answer is 0 even when there is no placeholder or no free cell. Those cases reach the
        // operator as an alert, checked below.
        EXPECT_EQ(TextSuite()->TagSequence(0, int32(text.size()), 0, &link, c.kind, 0, 1, 0), 0);
        // All three cells are checked in each case, so a cell tagged beyond the kind's rows fails
        // too.
        for (int32 position : {7, 12, 17}) {
            const bool expected = std::find(c.tagged.begin(), c.tagged.end(), position) != c.tagged.end();
            EXPECT_EQ(TagAt(story, position).key, expected ? "P1" : "") << "at " << position;
        }
        if (c.message)
            EXPECT_TRUE(Alerted(c.message));
        else
            EXPECT_TRUE(AlertLog::Records().empty());
    }
}

TEST_F(TextTableSuites, OneKeyLimitOf64ForTheKeyListAndItsSplit)
{
    auto split = Engine<SplitFn>("_Z12SplitKeyListPKciPPc");
    auto add = Engine<AddKeyFn>("_Z18AddUniqueKeyToListPciPiPKh");
    ASSERT_TRUE(split && add);
    struct Case {
        // Lengths on both sides of the limit: 64 is the last one accepted and 65 the first one
        // refused.
        size_t length;
        bool accepted;
    } cases[] = {{62, true}, {63, true}, {64, true}, {65, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string key(c.length, 'k');
        // Room for the length byte and the longest string that a byte can count.
        uint8 p[256];
        p[0] = uint8(c.length);
        std::memcpy(p + 1, key.data(), c.length);
        // Far larger than both keys together, so a refusal of the second key comes from its length
        // and not from a full list.
        char list[300];
        int32 used = 0;
        // "AB" goes in first and answers 1. The literal is split because A and B are hex digits
        // and would otherwise join the escape.
        EXPECT_EQ(add(list, sizeof list, &used, reinterpret_cast<const uint8*>("\x02" "AB")), 1);
        EXPECT_EQ(add(list, sizeof list, &used, p), c.accepted ? 1 : 0);
        const std::string direct = "AB, " + key;
        // Starts empty, and the split is expected to size it to the keys it writes.
        Handle h = NewHandle(0);
        const int32 answer = split(direct.data(), int32(direct.size()), h);
        if (c.accepted) {
            EXPECT_EQ(answer, 0);
            // The keys lie one after another, each behind its length byte, with the comma and the
            // space gone. For 62 characters that makes 3 + 63 = 66 bytes.
            EXPECT_EQ(std::string(*h, size_t(GetHandleSize(h))), "\x02" "AB" + std::string(1, char(c.length)) + key);
        } else {
            // In "AB, kkk..." the comma is character 3, so the refused entry starts at 4, with the
            // space before the key still counted as part of it.
            EXPECT_EQ(answer, 1 + 3);   // the entry's start, from 1
            // One refused entry empties the whole answer: the valid "AB" before it is not handed
            // out either.
            EXPECT_EQ(GetHandleSize(h), 0);
        }
        DisposeHandle(h);
    }
}

// ---- Table suite ----------------------------------------------------------------------

TEST_F(TextTableSuites, TableCellsAreTaggedReadAndGivenATagsText)
{
    const UID table = Table(1, 3, {u"plain", u"\r9.95\t", u"third"});
    // An area is given as top row, left column, bottom row, right column, with the last two
    // exclusive: {0, 0, 1, 3} is one row of three cells, and {0, 1, 1, 2} the second cell alone.
    const GridArea area{0, 0, 1, 3};
    sel::SelectCells(db, table, area);
    auto suite = TableSuite();
    ASSERT_TRUE(suite);
    EXPECT_EQ(suite->CanApply(), 1);
    EXPECT_EQ(suite->GetPanelMode(nullptr), 2);
    GridArea got;
    EXPECT_EQ(suite->GetSelectedCells(got), 0);
    EXPECT_EQ(got.rightCol, 3);

    // With the trim flag only the price of the second cell is tagged.
    prefs().SetByte(kPrefsTrimTagRanges, 1);
    const dbLinkRec price = Link("P");
    int32 start = -1, length = -1;
    EXPECT_EQ(suite->ApplyLink(GridArea{0, 1, 1, 2}, 1, &price, start, length, 0), 0);
    // In "\r9.95\t" the return is at 0 and the tab at 5, so trimming leaves start 1 and length 4.
    // The range counts within the cell's own story.
    EXPECT_EQ(start, 1);
    EXPECT_EQ(length, 4);
    // This must hold before back() is called, hence the ASSERT. The newest redraw request has to
    // be one for cells.
    ASSERT_FALSE(sel::Invalidations().empty());
    EXPECT_TRUE(sel::Invalidations().back().cells);
    // Off again before the next link is applied, and so that the flag does not reach other tests.
    prefs().SetByte(kPrefsTrimTagRanges, 0);

    // Only the third cell holds a tag: its link is read.
    const dbLinkRec third = Link("T3");
    // The price tag of the second cell has to go first, as reading the whole area would otherwise
    // meet two links.
    ASSERT_EQ(suite->ClearLinks(GridArea{0, 1, 1, 2}, 0, 0), 0);
    ASSERT_EQ(suite->ApplyLink(GridArea{0, 2, 1, 3}, 0, &third, start, length, 0), 0);
    dbLinkRec read = Link("");
    int32 tagStart = 0, tagLength = 0;
    EXPECT_EQ(suite->GetLink(area, 0, &read, tagStart, tagLength, 0), 0);
    EXPECT_EQ(read.readStatus, 0);
    EXPECT_EQ(PStr(read.key), "T3");
    // Start and length belong to the story of the cell that holds the tag: "third" from 0, five
    // characters.
    EXPECT_EQ(tagStart, 0);
    EXPECT_EQ(tagLength, 5);

    // Five selected characters of a cell are replaced by the tag's text.
    const UID cell = CellStoryAt(table, 0, 0);
    // The three last arguments put a text focus into the first cell, covering all of "plain".
    // ApplyTagData replaces that focus.
    sel::SelectCells(db, table, area, cell, 0, 5);
    // The fourth string is the text that gets inserted.
    tagDataRec tag = {PMString("Corvane"), PMString("Highlight"), PMString("Green"), PMString("<Tag>")};
    const dbLinkRec inserted = Link("NEW");
    Ptr blob = nullptr;
    // The suite takes the link in encoded form, so the engine's own encoder makes it. The blob
    // must be there before ApplyTagData is called.
    ASSERT_EQ(Engine<int16 (*)(const dbLinkRec*, Ptr*, int16)>("_Z16EncodeLinkRecordPK9dbLinkRecPPcs")(&inserted,
                                                                                                      &blob, 0),
              0);
    EXPECT_EQ(TableSuite()->ApplyTagData(tag, blob), 0);
    EXPECT_EQ(Text(cell), "<Tag>");
    const ReadTag onCell = TagAt(cell, 0);
    EXPECT_EQ(onCell.key, "NEW");
    // The tag covers the five characters of "<Tag>", so it follows the inserted text.
    EXPECT_EQ(onCell.length, 5);

    // Without a text focus nothing is inserted and the operator is told.
    sel::SelectCells(db, table, area);
    AlertLog::Clear();
    tagDataRec again = {PMString("Corvane"), PMString(), PMString(), PMString("x")};
    // The answer is 0 although nothing is inserted, so the alert and the unchanged cell text are
    // what tell this case from a success.
    EXPECT_EQ(TableSuite()->ApplyTagData(again, nullptr), 0);
    EXPECT_TRUE(Alerted("0x1B9B00kVXCVErrorNoTextFocus"));
    EXPECT_EQ(Text(cell), "<Tag>");
}

TEST_F(TextTableSuites, MergeCellsMergesTheCellsTagsWithProgressFrom1024Characters)
{
    OpenMergeSession();
    auto setModuleDriven = Engine<void (*)(bool)>("_Z18SetModuleDrivenRunb");
    auto setLog = Engine<int16 (*)(const char*)>("_Z14SetLogFilePathPKc");
    ASSERT_TRUE(setModuleDriven && setLog);
    // The test turns progress on, marks the run as module-driven and sets a log file, then looks
    // for the progress title in that log. All three are put back at the end.
    prefs().SetByte(kPrefsShowProgress, 1);
    setModuleDriven(true);
    const std::string title = Translated("0x1B9B00kVXCVProcessingTableSelectionMessageStringKey");
    struct Case {
        // "old" in the first cell adds 3, so the area holds 1023 characters in the first case and
        // 1024 in the second, one below the threshold and exactly on it.
        size_t padding;   // characters of the second cell
        bool progress;
    } cases[] = {{1023 - 3, false}, {1024 - 3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.padding);
        // A log file for each case, so that a title written in one cannot be found in the other.
        const fs::path log = root / ("merge" + std::to_string(c.padding) + ".log");
        ASSERT_EQ(setLog(log.c_str()), 0);
        const UID table = Table(1, 2, {u"old", std::u16string(c.padding, u'x')});
        const GridArea area{0, 0, 1, 2};
        sel::SelectCells(db, table, area);
        const dbLinkRec link = Link("1", "B");
        int32 s = 0, l = 0;
        ASSERT_EQ(TableSuite()->ApplyLink(GridArea{0, 0, 1, 1}, 0, &link, s, l, 0), 0);
        // ApplyLink asks for a redraw of its own. Clearing it here makes the count below that of
        // the merge alone.
        sel::ClearInvalidations();
        EXPECT_EQ(TableSuite()->MergeCells(area, 1, 0), 0);
        EXPECT_EQ(Text(CellStoryAt(table, 0, 0)), "Merged");
        // The tag outlives its merge: the new text still carries key "1" and can be merged again.
        EXPECT_EQ(TagAt(CellStoryAt(table, 0, 0), 0).key, "1");
        EXPECT_EQ(runState().currentFirstOnTracker, nullptr);
        // One redraw request covers the whole area, not one for each cell.
        EXPECT_EQ(sel::Invalidations().size(), 1u);
        EXPECT_EQ(ReadFile(log).find(title) != std::string::npos, c.progress);
    }
    setLog(nullptr);
    setModuleDriven(false);
    prefs().SetByte(kPrefsShowProgress, 0);
}

TEST_F(TextTableSuites, TagCellsRunsTheTaggerOverTheAreaAndMergedCellsAreEmpty)
{
    const UID table = Table(3, 2, {u"A1", u"9.95", u"A2", u"12.50", u"A3", u"7.00"});
    ASSERT_EQ(host::cmds::MergeTableCells(UIDRef(db, table), 2, 0, 3, 2), kSuccess);   // the last row, one cell
    InterfacePtr<ITableModel> tm(db, table, IID_ITABLEMODEL);
    ASSERT_TRUE(tm);
    auto build = Engine<GridFn>("_Z17BuildTableTagGridP11ITableModelRK8GridAreaPP10tagGridRecs");
    auto dispose = Engine<DisposeGridFn>("_Z14DisposeTagGridRP10tagGridRec");
    ASSERT_TRUE(build && dispose);
    tagGridRec* grid = nullptr;
    ASSERT_EQ(build(tm, GridArea{0, 0, 3, 2}, &grid, 0), 0);
    ASSERT_NE(grid, nullptr);
    // Merging the cells of the last row leaves the row in the grid, with its second position
    // covered.
    ASSERT_EQ(grid->rowCount, 3);
    EXPECT_EQ(grid->rows[2].cells[0].delimiter, 1);
    // A copy, since dispose below frees the grid. A covered position has an empty range and
    // delimiter 0, while the merged cell before it has delimiter 1.
    const tagGridCellRec covered = grid->rows[2].cells[1];
    EXPECT_EQ(covered.start, 0);
    EXPECT_EQ(covered.end, 0);
    EXPECT_EQ(covered.delimiter, 0);
    dispose(grid);
    // dispose takes the pointer by reference and sets it to null.
    EXPECT_EQ(grid, nullptr);

    // Key column 1 of the last row is a covered position: that row is passed over.
    sel::SelectCells(db, table, GridArea{0, 0, 3, 2});
    const dbLinkRec link = Link("");
    // Kind 1 with columns 0 and 1 reads the key in column 0 and tags the cell in column 1. In the
    // last row column 1 is covered by the merged cell, so there is no target and the merged cell
    // itself stays untagged.
    EXPECT_EQ(TableSuite()->TagCells(GridArea{0, 0, 3, 2}, 0, &link, 1, 0, 1, 0), 0);
    EXPECT_EQ(TagAt(CellStoryAt(table, 0, 1), 0).key, "A1");
    EXPECT_EQ(TagAt(CellStoryAt(table, 1, 1), 0).key, "A2");
    EXPECT_TRUE(TagAt(CellStoryAt(table, 2, 0), 0).key.empty());
    // A column outside the table tags nothing.
    EXPECT_EQ(TableSuite()->TagCells(GridArea{0, 0, 3, 2}, 0, &link, 1, 0, 5, 0), 0);
}

TEST_F(TextTableSuites, VariableTableRecordFailuresAnswerTheirNumbers)
{
    const UID table = Table(1, 1, {u"x"});
    sel::SelectCells(db, table, GridArea{0, 0, 1, 1});
    VarTableAttrRec record;
    record.criteria.push_back({1, PMString(), 0});
    record.actions.push_back({2, PMString(), 0});
    // The empty area is enough here: the record is stored for the selected table and read back the
    // same way.
    EXPECT_EQ(TableSuite()->SetVarTableAttr(GridArea{}, 0, &record, 0), 0);
    VarTableAttrRec read;
    EXPECT_EQ(TableSuite()->GetVarTableAttr(GridArea{}, 0, &read, 0), 0);
    EXPECT_EQ(read.status, 0);
    ASSERT_EQ(read.actions.size(), 1u);
    EXPECT_EQ(read.actions[0].item, 2);
    // A store that cannot allocate its text answers 372, redraws nothing and
    // leaves the record that was there.
    VarTableAttrRec other;
    // Item 4 differs from the stored 2, so the read after the failure shows which of the two
    // records is in place.
    other.actions.push_back({4, PMString(), 0});
    sel::ClearInvalidations();
    // Allocations fail for this one call. They are allowed again before any check runs, which is
    // why the answer is kept in a variable first.
    macmem::FailAllocations(0, -1);
    const int16 answer = TableSuite()->SetVarTableAttr(GridArea{0, 0, 1, 1}, 1, &other, 0);
    macmem::FailAllocations(0, 0);
    EXPECT_EQ(answer, 372);
    EXPECT_TRUE(sel::Invalidations().empty());
    EXPECT_EQ(TableSuite()->GetVarTableAttr(GridArea{}, 0, &read, 0), 0);
    ASSERT_EQ(read.actions.size(), 1u);
    EXPECT_EQ(read.actions[0].item, 2);
    EXPECT_EQ(TableSuite()->ClearVarTableAttr(GridArea{}, 0, 0), 0);
    EXPECT_EQ(TableSuite()->GetVarTableAttr(GridArea{}, 0, &read, 0), 0);
    // A table without a record answers 0 and reports status -1, the same split between answer and
    // status as in TagAt.
    EXPECT_EQ(read.status, -1);
    // The text suite outside any table stores nothing and answers 0.
    const UID story = Story(TextFrame(u"outside"));
    sel::SelectText(db, story, 1, 0);
    EXPECT_EQ(TextSuite()->SetVarTableAttr(1, 0, 0, &record, 0), 0);
}

// ---- Frame suite's action-frame records ------------------------------------------------

TEST_F(TextTableSuites, AFailedActionFrameWriteStopsAtItsItem)
{
    // Five frames with the failing one in the middle, so there are items both before and after it
    // to compare.
    std::vector<UID> items;
    for (int i = 0; i < 5; ++i)
        items.push_back(TextFrame(u"frame"));
    // The third item is no page item any more: its write fails.
    const UID gone = items[2];
    ASSERT_EQ(host::DeleteItem(UIDRef(db, gone)), kSuccess);
    // The deleted item's UID stays in both the selection and the list, so the write comes upon it
    // in third place.
    sel::SelectItems(db, items);
    UIDList list(db);
    for (UID uid : items)
        list.Append(uid);
    ActionFrameAttrRec record;
    record.criteria.push_back({1, PMString(), 0});
    record.actions.push_back({1, PMString(), 0});
    sel::ClearInvalidations();
    auto suite = Suite<IVXCVSuiteFrame>(IID_IVXCVSUITEFRAME);
    // The write goes through the list in order and answers 375 at the item it cannot write.
    EXPECT_EQ(suite->SetActionFrameAttr(list, 1, &record, 0), 375);
    // No redraw is asked for after a failure, although the first two items were written by then.
    EXPECT_TRUE(sel::Invalidations().empty());
    for (size_t i = 0; i < items.size(); ++i) {
        if (i == 2)
            continue;
        UIDList one(db);
        one.Append(items[i]);
        ActionFrameAttrRec read;
        EXPECT_EQ(suite->GetActionFrameAttr(one, 0, &read, 0), 0);
        // Items 0 and 1 keep the record they were given, as nothing is rolled back. Items 3 and 4
        // were not reached and read as -1.
        EXPECT_EQ(read.status, i < 2 ? 0 : -1) << i;
    }
    // The first record of a list is read, past items without one.
    UIDList later(db);
    // Item 4 has no record and item 1 has one, so a status of 0 shows that the read went on past
    // the first item.
    later.Append(items[4]);
    later.Append(items[1]);
    ActionFrameAttrRec read;
    EXPECT_EQ(suite->GetActionFrameAttr(later, 0, &read, 0), 0);
    EXPECT_EQ(read.status, 0);
}

}  // namespace
