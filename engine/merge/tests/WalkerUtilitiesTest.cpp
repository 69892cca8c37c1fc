// The walkers' small utilities: the text between two iterators of a story
// (characters beyond the basic plane whole), the paragraph around an index,
// the keyword names and keyword links, the labels of the PostScript insert
// options, the padded number's remaining edges, and the link record that
// request 582 applies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/merge/DocumentWalkers.h"
#include "engine/shell/EngineStrings.h"
#include "engine/tags/LinkRecords.h"
#include "platform/host/Documents.h"
#include "platform/host/Host.h"
#include "platform/host/TextModelSupport.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ITextStrands.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/StringTables.h"
#include "platform/sdk/TextIterator.h"
#include "platform/sdk/WideString.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Checks small text, keyword, number and link-record helpers against tables of worked cases. The
// first group runs on a fixture that starts a host, opens a document with one text frame and keeps
// that frame's story as the model; its paragraph test adds two further stories to the same
// document. The second group needs no host and calls the helpers directly on strings and plain
// records, and its keyword tests load the engine's string table first. Records hold
// length-prefixed strings, which one helper turns into ordinary strings for comparison.
void RegisterStrings()
{
    size_t count = 0;
    const StringTableEntry* table = GetEngineStringTable(&count);
    StringTables::Register(table, count);
}

// Byte 0 holds the length and the text follows without needing a terminator, so "\x05" "Photo"
// gives "Photo" and a zero length byte gives an empty string.
std::string P(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

class TextBetween : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = test_support::FreshTestFolder("walk-utils");
        // The host is pointed at a new, empty folder, so these tests depend on no built plug-in.
        fs::create_directories(root / "no-plug-ins");
        HostConfig config;
        config.base = root.string();
        config.pluginFolders = {(root / "no-plug-ins").string()};
        config.virtualClock = true;
        std::string error;
        // A fatal failure here skips the test body, but gtest still runs TearDown, which therefore
        // has to cope with a setup that stopped halfway.
        ASSERT_TRUE(host.Start(config, &error)) << error;
        ASSERT_EQ(host::NewDocument(&doc), kSuccess);
        const UID frame = host::CreateTextFrame(doc, host::PageUID(doc, 0), PMRect(36, 36, 300, 200), kText);
        model = InterfacePtr<ITextModel>(doc.db, host::StoryOfFrame(UIDRef(doc.db, frame)), IID_ITEXTMODEL);
        ASSERT_TRUE(model);
    }
    void TearDown() override
    {
        // The model belongs to the document's database, so the reference is dropped before the
        // documents close, and the documents close before the host stops.
        model = InterfacePtr<ITextModel>();
        host::CloseAllDocuments();
        host.Stop();
        // The error_code overload keeps a failed clean-up from throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // Six UTF-16 units in all: a at 0, b at 1, the pair at 2 and 3, c at 4 and the accented letter
    // at 5. The story's own closing character follows at 6, which is why the case from 5 to 99
    // ends in \x03.
    static constexpr const char16_t* kText = u"ab\U0001F600c\xE9";   // the emoji is units 2 and 3

    fs::path root;
    Host host;
    UIDRef doc;
    InterfacePtr<ITextModel> model;
};

TEST_F(TextBetween, AppendsTheCharactersUpToTheSecondIterator)
{
    struct Case {
        int32 from, to;
        std::u16string expected;
    } cases[] = {
        {0, 6, u"ab\U0001F600c\xE9"},
        {1, 4, u"b\U0001F600"},
        {1, 3, u"b\U0001F600"},   // a pair begun before the end is taken whole
        {3, 4, u"\xDE00"},        // from its second half: that unit alone
        {2, 2, u""},
        {4, 2, u""},
        {5, 99, u"\xE9\x03"},     // the end of the story (its closing character) bounds the text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
        // Starting with "<" shows that the text is appended and what was there before is kept,
        // also when the range is empty or runs backwards.
        WideString text(u"<");
        AppendTextBetween(TextIterator(model, c.from), TextIterator(model, c.to), text);
        EXPECT_EQ(text.GetUTF16(), u"<" + c.expected);
    }
    // Iterators of no story, or of two, append nothing.
    WideString text;
    AppendTextBetween(TextIterator(), TextIterator(model, 3), text);
    AppendTextBetween(TextIterator(model, 0), TextIterator(nullptr, 3), text);
    EXPECT_TRUE(text.IsEmpty());
}

// The paragraph around every index of a wrapped story (stepped over by
// composed lines) and of a story shown in no frame (character by
// character) is the host's own paragraph, less the closing character at the
// story's end.
TEST_F(TextBetween, ParagraphRangeAtEveryIndexByLinesAndByCharacters)
{
    // The first paragraph has 44 characters. The two carriage returns in a row, at 50 and 51, put
    // an empty paragraph in the middle, and the last paragraph has no return of its own before the
    // story's end.
    const std::u16string text = u"First paragraph runs over several lines here\rshort\r\rThird one ends in a line "
                                u"feed\nand this one wraps as well";
    // The frame is 84 points wide, narrow enough to break the first paragraph over several lines.
    const UID narrow = host::CreateTextFrame(doc, host::PageUID(doc, 0), PMRect(36, 300, 120, 700), text);
    const UIDRef composed(doc.db, host::StoryOfFrame(UIDRef(doc.db, narrow)));
    const UIDRef scratch(doc.db, host::text::NewStory(doc.db, text));
    InterfacePtr<ITextModel> wrapped(composed, IID_ITEXTMODEL);
    InterfacePtr<IComposedLineStrand> lines(
        static_cast<IComposedLineStrand*>(wrapped->QueryStrand(kComposedLineStrandBoss, IID_ICOMPOSEDLINESTRAND)));
    int32 lineStart = 0, lineLength = 0;
    ASSERT_TRUE(lines->GetLineAt(0, &lineStart, &lineLength));
    // With fewer than 20 of its 44 characters on the first line, the paragraph needs at least
    // three, so a search from its middle has to cross line boundaries.
    ASSERT_LT(lineLength, 20) << "the first paragraph wraps";
    // Without this check both passes of the loop below could end up testing the same way of
    // stepping.
    ASSERT_FALSE(InterfacePtr<IComposedLineStrand>(static_cast<IComposedLineStrand*>(
                     InterfacePtr<ITextModel>(scratch, IID_ITEXTMODEL)
                         ->QueryStrand(kComposedLineStrandBoss, IID_ICOMPOSEDLINESTRAND)))
                     ->GetLineAt(0, nullptr, nullptr))
        << "a story in no frame has no composed lines";

    for (const UIDRef& story : {composed, scratch}) {
        InterfacePtr<ITextModel> model(story, IID_ITEXTMODEL);
        const int32 total = model->TotalLength();
        for (int32 index = 0; index < total; ++index) {
            SCOPED_TRACE(testing::Message() << (story == composed ? "composed" : "scratch") << " index " << index);
            int32 expectedStart = 0, expectedLength = 0;
            model->GetParagraphRange(index, &expectedStart, &expectedLength);
            // The host counts the closing character in the last paragraph and the function under
            // test does not, so only a range that reaches the total is shortened by one.
            if (expectedStart + expectedLength == total)
                --expectedLength;
            // The thread start begins at -1 so that the expected 0 must have been written by the
            // call.
            int32 start = 0, length = 0, threadStart = -1, threadLength = 0;
            ASSERT_EQ(GetParagraphRangeAt(model, index, &start, &length, &threadStart, &threadLength), 0);
            EXPECT_EQ(start, expectedStart);
            EXPECT_EQ(length, expectedLength);
            EXPECT_EQ(threadStart, 0);
            // Unlike the paragraph's length, the thread's length includes the closing character.
            EXPECT_EQ(threadLength, total);
        }
        int32 start = 0, length = 7;
        // The last valid index is total - 1. One past it the call answers 1 and overwrites the
        // outputs with -1 and 0, replacing the 7 set above; the thread outputs may be null.
        EXPECT_EQ(GetParagraphRangeAt(model, total, &start, &length, nullptr, nullptr), 1);
        EXPECT_EQ(start, -1);
        EXPECT_EQ(length, 0);
    }
    EXPECT_EQ(GetParagraphRangeAt(nullptr, 0, nullptr, nullptr, nullptr, nullptr), 1);
}

// The match is exact: a different case, a missing underscore, a trailing space or an extra letter
// each make the name an ordinary one.
TEST(WalkUtilities, KeywordNamesAreTheTranslatedKeywordsExactly)
{
    RegisterStrings();
    struct Case {
        const char* name;
        bool keyword;
    } cases[] = {
        {"_Date", true},          {"_DateLong", true},          {"_Time", true},
        {"_DocumentName", true},  {"_PageNumber", true},        {"_PageName", true},
        {"_RecordNumber", true},  {"_ConsecutiveNumber", true}, {"_PageSetPageNumber", true},
        {"_PageSetPageCount", true}, {"_JobCount", true},       {"_Day", true},
        {"_Month", true},         {"_MonthName", true},         {"_TimeStart", true},
        {"_date", false},         {"Date", false},              {"_Date ", false},
        {"_RecordNumberX", false}, {"_Year", false},            {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsKeywordName(PMString(c.name)), c.keyword) << '"' << c.name << '"';
}

// A keyword's name makes a link of either record type. A data function counts only for type 0,
// where even "Anything" is enough; for type 1 it is ignored, even when it reads "_Day".
TEST(WalkUtilities, KeywordLinks)
{
    RegisterStrings();
    struct Case {
        const char* title;
        int16 type;
        const char* name;
        const char* dataFunction;
        bool keyword;
    } cases[] = {
        {"a text record with a data function", 0, "Price", "Anything", true},
        {"a picture record with a data function", 1, "Price", "_Day", false},
        {"a picture record named after a keyword", 1, "_Day", "", true},
        {"a text record named after a keyword", 0, "_MonthName", "", true},
        {"a plain text record", 0, "Price", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        extractionRec record;
        // Zeroing leaves the fields that a case does not set empty, so the answer depends on type,
        // name and data function alone.
        std::memset(&record, 0, sizeof record);
        record.type = c.type;
        record.name[0] = uint8(std::strlen(c.name));
        std::memcpy(record.name + 1, c.name, record.name[0]);
        record.dataFunction[0] = uint8(std::strlen(c.dataFunction));
        std::memcpy(record.dataFunction + 1, c.dataFunction, record.dataFunction[0]);
        EXPECT_EQ(IsKeywordLink(&record), c.keyword);
    }
    EXPECT_FALSE(IsKeywordLink(nullptr));
}

TEST(WalkUtilities, PostScriptInsertOptionNames)
{
    const char* const expected[] = {"",
                                    "File Name",
                                    "Number of Copies",
                                    "Insert PostScript At Document Start",
                                    "Insert PostScript At Document End",
                                    "Insert PostScript At Page Start",
                                    "Insert PostScript At Page End",
                                    ""};
    // The table is shifted by one: index -1 reads expected[0] and index 0 reads expected[1], "File
    // Name". The names run from 0 to 5, and the neighbours -1 and 6 give an empty string.
    for (int32 index = -1; index <= 6; ++index)
        EXPECT_EQ(GetPostScriptInsertOptionName(index).GetUTF8String(), expected[index + 1]) << index;
}

// The width covers the number alone, sign included, not the text before or after it. So -7 has two
// bytes and width 3 adds one "0" in front of the sign, giving "0-7". An empty pad or a negative
// width adds nothing.
TEST(WalkUtilities, AppendPaddedNumberCountsTheNumbersBytes)
{
    struct Case {
        int32 number, width;
        const char* pad;
        const char* expected;
    } cases[] = {{-7, 3, "0", "<A-0-7/>"}, {7, 3, "", "<A-7/>"}, {7, -2, "0", "<A-7/>"}, {0, 1, "0", "<A-0/>"}};
    for (const Case& c : cases) {
        PMString text("<");
        AppendPaddedNumber(text, c.number, PMString("A-"), PMString("/>"), c.width, PMString(c.pad));
        EXPECT_EQ(text.GetPlatformString(), c.expected);
    }
}

TEST(WalkUtilities, TheLinkRecordOfTagItems)
{
    const uint8 extraction[] = "\x05" "Photo";
    // The length byte stands in a literal of its own because B is a hex digit: written as one
    // literal, the escape would swallow it and read \x04B.
    const uint8 style[] = "\x04" "Bold";
    const uint8 rule[] = "\x04" "Rule";
    // One length byte and 40 characters, longer than the record's field takes and without a
    // terminator.
    uint8 longName[41];
    longName[0] = 40;
    std::memset(longName + 1, 'n', 40);
    const uint8 locked = 1;
    const int32 record = -12;

    dbLinkRec link;
    // The record starts as garbage, so each zero or empty field expected below must have been
    // written by the call.
    std::memset(&link, 0xAB, sizeof link);
    MakeTagItemsLinkRecord(extraction, style, rule, &locked, &record, &link);
    EXPECT_EQ(link.reserved, 6);
    EXPECT_EQ(link.readStatus, 0);
    EXPECT_EQ(link.linkKind, kLinkKindData);
    EXPECT_EQ(link.locked, 1);
    EXPECT_EQ(link.associateMe, 0);
    // The record number is stored as decimal text, with its sign.
    EXPECT_EQ(P(link.key), "-12");
    EXPECT_EQ(P(link.extractionRecord), "Photo");
    EXPECT_EQ(P(link.styleRecord), "Bold");
    EXPECT_EQ(P(link.ruleName), "Rule");
    EXPECT_EQ(P(link.searchCriteria), "");
    EXPECT_EQ(P(link.note1), "");
    EXPECT_EQ(link.auxKeyData, nullptr);

    // The same record is used again, so values left from the first call, such as "Bold" or the
    // lock, would show up here.
    MakeTagItemsLinkRecord(longName, nullptr, nullptr, nullptr, nullptr, &link);
    // The 40 characters are cut to 31, and the length byte says 31 too.
    EXPECT_EQ(P(link.extractionRecord), std::string(31, 'n'));
    EXPECT_EQ(P(link.styleRecord), "");
    EXPECT_EQ(P(link.ruleName), "");
    EXPECT_EQ(link.locked, 0);
    // Without a record number the key is "1", not empty.
    EXPECT_EQ(P(link.key), "1");
}

}  // namespace
