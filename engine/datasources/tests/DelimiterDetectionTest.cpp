// Layout detection of delimited-text data: the matcher counts, the choice of
// record end, field delimiter and field count, the qualifier search, the
// comparison with a definition and its questions, and the record splitter,
// checked against Python's csv module on the same files.
#include "engine/datasources/DelimiterDetection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <tuple>

#include "common/FileLayer.h"
#include "common/StringHelpers.h"
#include "engine/datasources/tests/DelimiterDetectionStrayCases.h"
#include "engine/datasources/tests/DelimiterDetectionTestSupport.h"
#include "engine/shell/Alerts.h"
#include "engine/shell/AppPrefs.h"
#include "engine/reports/PtrPool.h"
#include "platform/mac/MacMemory.h"

namespace {

using namespace datasources_test;

// make_unique value-initialises the record, so a definition made here has an empty custom
// delimiter until a test fills fDelimiter. Several tests below depend on that.
std::unique_ptr<ddfRec> NewDefinition(int16 fieldDelimiter, int16 recordDelimiter)
{
    auto def = std::make_unique<ddfRec>();
    def->fieldDelimiter = fieldDelimiter;
    def->recordDelimiter = recordDelimiter;
    return def;
}

// The sample limit is set to the data size, so the whole string is counted. Each call initialises
// the counts anew, which lets one stats record serve several inputs in a row.
void Count(delimiterStatsRec* stats, const std::string& data, bool skipMark = false)
{
    InitDelimiterStats(stats, int32(data.size()));
    CountDelimiters(stats, reinterpret_cast<const uint8*>(data.data()), int32(data.size()), skipMark);
}

// ---- Matcher pass and choice -------------------------------------------------------

struct LayoutCase {
    const char* name;
    std::string data;
    // The definition's own kind goes first among the candidates, so it can change the answer: "a,b
    // c" lines give space when the definition says space, although commas occur as often.
    int16 ownFieldDelimiter;
    // This matters when the data hold no line end. With CR LF here, "a,b," keeps CR LF, while
    // "a,b" gives the unknown kind.
    int16 ownRecordDelimiter;
    int16 expectedRecordDelimiter;
    int16 expectedFieldDelimiter;
    // One more than the largest number of delimiters found in one record. In "a,b\nc,d,e,f\ng\n"
    // the second record has three commas, so the count is 4.
    int16 expectedFieldCount;
    // 1 where the data stop right after a line end or a delimiter, 0 where they stop inside a
    // field. "a,b," gives 1 and "a,b" gives 0.
    uint8 expectedEndOfData;
};

TEST(ChooseDelimiters, FindsRecordEndFieldDelimiterAndFieldCount)
{
    // The inputs differ from one another in few bytes, so that a row fails for one rule: ties
    // between line ends, the order of the candidates, quotes at and away from field starts, and
    // data without a usable layout.
    const LayoutCase cases[] = {
        {"CR LF lines", "a,b\r\nc,d\r\n", kFieldDelimiterComma, kRecordDelimiterDetect, kRecordDelimiterCRLF,
         kFieldDelimiterComma, 2, 1},
        {"LF lines", "a;b;c\nd;e;f\ng", kFieldDelimiterTab, kRecordDelimiterDetect, kRecordDelimiterLF,
         kFieldDelimiterSemicolon, 3, 0},
        {"CR lines", "a^b\rc^d\r", kFieldDelimiterTab, kRecordDelimiterLF, kRecordDelimiterCR, kFieldDelimiterCaret,
         2, 1},
        {"as many CR as LF: CR", "a\tb\rc\td\ne", kFieldDelimiterComma, kRecordDelimiterDetect, kRecordDelimiterCR,
         kFieldDelimiterTab, 2, 0},
        {"as many CR LF as LF: CR LF", "a b\r\nc d\ne", kFieldDelimiterTab, kRecordDelimiterDetect,
         kRecordDelimiterCRLF, kFieldDelimiterSpace, 2, 0},
        {"tab is tried before comma; a tab in a quoted field does not count", "a,b\t\"x\ty\"\tz\nc,d\n",
         kFieldDelimiterSemicolon, kRecordDelimiterDetect, kRecordDelimiterLF, kFieldDelimiterTab, 3, 1},
        // Read with tabs, a quote after a comma starts no field: it is text.
        {"a quote after another delimiter opens nothing", "a,b,\"x\ty\"\tz\nc,d\n", kFieldDelimiterSemicolon,
         kRecordDelimiterDetect, kRecordDelimiterLF, kFieldDelimiterTab, 3, 1},
        {"the record end of the accepted delimiter's reading", "a,\"x\ny\nz\nw\"\r\nb,c\r\n", kFieldDelimiterTab,
         kRecordDelimiterDetect, kRecordDelimiterCRLF, kFieldDelimiterComma, 2, 1},
        {"no delimiter: the record end of the record ends alone", "\"a\nb\nc\"\r\nd\r\n", kFieldDelimiterComma,
         kRecordDelimiterDetect, kRecordDelimiterCRLF, kFieldDelimiterNone, 1, 1},
        {"the definition's own kind first", "a,b c\nd,e f\n", kFieldDelimiterSpace, kRecordDelimiterDetect,
         kRecordDelimiterLF, kFieldDelimiterSpace, 2, 1},
        {"delimiters and line ends inside quotes do not count", "\"a,b\nc\",d\ne,f\n", kFieldDelimiterTab,
         kRecordDelimiterDetect, kRecordDelimiterLF, kFieldDelimiterComma, 2, 1},
        {"the largest number in one record", "a,b\nc,d,e,f\ng\n", kFieldDelimiterComma, kRecordDelimiterDetect,
         kRecordDelimiterLF, kFieldDelimiterComma, 4, 1},
        {"delimiters only after the last record end", "a\nb,c,d", kFieldDelimiterComma, kRecordDelimiterDetect,
         kRecordDelimiterLF, kFieldDelimiterComma, 3, 0},
        {"one line ending in a delimiter keeps its record end", "a,b,", kFieldDelimiterComma, kRecordDelimiterCRLF,
         kRecordDelimiterCRLF, kFieldDelimiterComma, 3, 1},
        {"one line ending in a letter: nothing", "a,b", kFieldDelimiterComma, kRecordDelimiterCRLF,
         kRecordDelimiterUnknown, kFieldDelimiterNone, 1, 0},
        {"an empty custom delimiter as a later candidate", "a\nb\n", kFieldDelimiterComma, kRecordDelimiterDetect,
         kRecordDelimiterLF, kFieldDelimiterNone, 1, 1},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        delimiterStatsRec stats;
        Count(&stats, c.data);
        EXPECT_EQ(stats.endOfData, c.expectedEndOfData);
        // done is set in every row, also where endOfData is 0, so the two flags must not be taken
        // for one another.
        EXPECT_EQ(stats.done, 1);
        auto def = NewDefinition(c.ownFieldDelimiter, c.ownRecordDelimiter);
        // Field 0 gets a name and a column that detection has to replace in its own copy. The
        // check on column 9 further down then shows that the copy and the definition are separate
        // records.
        CStrToPStr(def->fieldNames[0].name, "kept?");
        def->fieldNames[0].column = 9;
        // The pool starts as null and is filled by the call. The detected definition is read
        // before PtrPoolDisposeAll, since the pool owns what was allocated through it.
        ptrPoolPage* pool = nullptr;
        ddfRec* detected = nullptr;
        ASSERT_EQ(ChooseDelimiters(&pool, def.get(), &stats, &detected, 0), 0);
        ASSERT_NE(detected, nullptr);
        EXPECT_EQ(detected->recordDelimiter, c.expectedRecordDelimiter);
        EXPECT_EQ(detected->fieldDelimiter, c.expectedFieldDelimiter);
        // A detected definition carries its field count in the column of field 0, under the name
        // kLastFieldName. CompareWithDetectedLayout is given the count in the same place.
        EXPECT_EQ(detected->fieldNames[0].column, c.expectedFieldCount);
        EXPECT_EQ(Text(detected->fieldNames[0].name), kLastFieldName);
        // Byte 0 of a Pascal string is its length, so this says that the second name is empty.
        EXPECT_EQ(detected->fieldNames[1].name[0], 0);
        // The definition itself is untouched.
        EXPECT_EQ(def->fieldNames[0].column, 9);
        EXPECT_EQ(def->recordDelimiter, c.ownRecordDelimiter);
        PtrPoolDisposeAll(&pool);
    }
}

TEST(CountDelimiters, CRLFCountsOnceAndQuotesOpenOnlyAtFieldStarts)
{
    delimiterStatsRec stats;
    // 20 bytes in three records: two end in CR LF and one in LF. One comma and one LF lie inside
    // quotes, which is what separates the total counts from the outside counts below.
    Count(&stats, "a,\"b,c\"\r\nd,e\r\n\"f\nx\"\n");
    // A reference into stats and not a copy, so after the next Count call the same m shows the new
    // counts.
    const auto& m = stats.matchers;
    EXPECT_EQ(m[kMatcherCRLF].total, 2);
    // The CR of a CR LF pair is counted with the pair alone. Counted here as well, it would make a
    // CR LF file look like one with CR line ends.
    EXPECT_EQ(m[kMatcherCR].total, 0);
    EXPECT_EQ(m[kMatcherLF].total, 2);     // one inside quotes
    EXPECT_EQ(m[kMatcherLF].outside, 1);
    EXPECT_EQ(m[kMatcherComma].total, 3);
    EXPECT_EQ(m[kMatcherComma].outside, 2);
    EXPECT_EQ(m[kMatcherQuote].total, 4);
    // The first index is the record end, the second the delimiter whose reading is meant. largest
    // is the highest number of such delimiters in one record with that end: one comma in the first
    // record, as the quoted one does not count.
    EXPECT_EQ(m[kMatcherCRLF].largest[kMatcherComma], 1);
    // ended is the number of records that this line end closes when the data are read with that
    // delimiter: two by CR LF, and one by LF in the check that follows.
    EXPECT_EQ(m[kMatcherCRLF].ended[kMatcherComma], 2);
    EXPECT_EQ(m[kMatcherLF].ended[kMatcherComma], 1);
    EXPECT_EQ(stats.consumed, 20);

    // Each reading has its own field starts: read with commas the quoted
    // field holds the tab; read with tabs its quotes are text, since they
    // follow a comma; a quote at a line's start opens in every reading.
    Count(&stats, "a,\"b\tc\",d\n\"e\n\"\n");
    // Read with tabs the first line is cut at its tab, so one tab is outside. Read with commas
    // that tab is in the quoted field, and the two commas around the field are outside.
    EXPECT_EQ(m[kMatcherTab].outside, 1);
    EXPECT_EQ(m[kMatcherComma].outside, 2);
    EXPECT_EQ(m[kMatcherLF].largest[kMatcherTab], 1);
    EXPECT_EQ(m[kMatcherLF].largest[kMatcherComma], 2);
    EXPECT_EQ(m[kMatcherLF].ended[kMatcherTab], 2);
    EXPECT_EQ(m[kMatcherLF].ended[kMatcherComma], 2);
    // Of the three line feeds, the one between the quotes after "e" is inside in both readings.
    // That quote stands at the start of a line, where a field starts whatever the delimiter.
    EXPECT_EQ(m[kMatcherLF].outside, 2);
    EXPECT_EQ(m[kMatcherLF].total, 3);

    // A UTF-8 mark is skipped only when asked; its bytes start no pattern.
    Count(&stats, "\xEF\xBB\xBF" "a,b\n", true);
    EXPECT_EQ(stats.matchers[kMatcherComma].outside, 1);
    // The three bytes of the mark count as consumed although they are skipped: 3 + 4 = 7.
    EXPECT_EQ(stats.consumed, 7);

    // A sample limit below the data stops the pass there.
    InitDelimiterStats(&stats, 4);
    const std::string data = "a,b,c,d\n";
    // The limit covers "a,b,", so two commas are seen and the line feed is not. endOfData stays 0
    // although the fourth byte is a comma: the data go on beyond the sample, whereas "a,b," as the
    // whole data gives 1.
    CountDelimiters(&stats, reinterpret_cast<const uint8*>(data.data()), int32(data.size()), false);
    EXPECT_EQ(stats.matchers[kMatcherComma].total, 2);
    EXPECT_EQ(stats.matchers[kMatcherLF].total, 0);
    EXPECT_EQ(stats.endOfData, 0);
}

TEST(ChooseDelimiters, EmptyCustomDelimiterOfTheDefinitionFails)
{
    delimiterStatsRec stats;
    Count(&stats, "a,b\n");
    // fDelimiter is left empty here, and a custom kind without a string cannot be searched for.
    auto def = NewDefinition(kFieldDelimiterCustom, kRecordDelimiterDetect);
    ptrPoolPage* pool = nullptr;
    ddfRec* detected = nullptr;
    EXPECT_EQ(ChooseDelimiters(&pool, def.get(), &stats, &detected, 0), kEmptyCustomDelimiterErr);
    // This error still delivers a copy, with the kind set to none. A caller must go by the return
    // code and not by a null pointer.
    ASSERT_NE(detected, nullptr);
    EXPECT_EQ(detected->fieldDelimiter, kFieldDelimiterNone);

    // A custom string that is one of the candidates is found as the custom kind.
    CStrToPStr(def->fDelimiter, ",");
    // The same statistics serve a second choice, since choosing does not need a new count.
    // detected is overwritten, and the earlier copy stays with the pool until the pool is
    // disposed.
    EXPECT_EQ(ChooseDelimiters(&pool, def.get(), &stats, &detected, 0), 0);
    EXPECT_EQ(detected->fieldDelimiter, kFieldDelimiterCustom);
    EXPECT_EQ(detected->fieldNames[0].column, 2);

    // No memory for the copy.
    macmem::FailAllocations(0, -1);
    EXPECT_EQ(ChooseDelimiters(&pool, def.get(), &stats, &detected, 0), kLayoutCopyNoMemoryErr);
    // The allocation setting outlasts the call, so it is reset before anything else needs memory.
    macmem::FailAllocations(0, 0);
    // detected still pointed to the copy of the earlier call. Null here shows that the function
    // clears its output when it cannot make a new copy.
    EXPECT_EQ(detected, nullptr);
    // The last argument is an error code from earlier steps. A nonzero one comes back as the
    // result, so a chain of calls keeps its first error.
    EXPECT_EQ(ChooseDelimiters(&pool, def.get(), &stats, &detected, 7), 7);
    PtrPoolDisposeAll(&pool);
}

// ---- Delimiter strings ---------------------------------------------------------------

TEST(GetDelimiterStrings, GivesTheStringsOfTheKinds)
{
    // Kinds outside the known range, here 9 and -1, fall back to the tab and are not reported as
    // errors.
    const struct {
        int16 kind;
        const char* custom;
        const char* expected;
    } kinds[] = {{0, "", "\t"}, {1, "", ","}, {2, "", " "}, {3, "", ";"}, {4, "", "^"}, {5, "||", "||"},
                 {9, "", "\t"}, {-1, "", "\t"}};
    auto def = NewDefinition(0, 0);
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        def->fieldDelimiter = k.kind;
        CStrToPStr(def->fDelimiter, k.custom);
        Str255 field;
        // Either output may be null when it is not wanted. Here the qualifier is left out, and in
        // the qualifier loop below the field string is.
        EXPECT_EQ(GetDelimiterStrings(def.get(), field, nullptr, 0), 0);
        EXPECT_EQ(Text(field), k.expected);
    }
    def->fieldDelimiter = kFieldDelimiterCustom;
    CStrToPStr(def->fDelimiter, "");
    Str255 field, qualifier;
    EXPECT_EQ(GetDelimiterStrings(def.get(), field, qualifier, 0), kEmptyCustomDelimiterErr);

    def->fieldDelimiter = kFieldDelimiterComma;
    CStrToPStr(def->textQualifier, "'");
    // The three rows give the precedence: use = 0 yields no qualifier whatever autoDetect says,
    // autoDetect = 1 yields the marker string in place of the stored "'", and the stored one
    // counts when autoDetect is 0.
    const struct {
        uint8 use, autoDetect;
        const char* expected;
    } qualifiers[] = {{0, 1, ""}, {1, 1, kAutoDetectQualifier}, {1, 0, "'"}};
    for (const auto& q : qualifiers) {
        def->useTextQualifier = q.use;
        def->autoDetectTextQualifier = q.autoDetect;
        EXPECT_EQ(GetDelimiterStrings(def.get(), nullptr, qualifier, 0), 0);
        EXPECT_EQ(Text(qualifier), q.expected);
    }
}

// ---- Qualifier search ------------------------------------------------------------------

TEST(DetectTextQualifier, CountsBalancedRunsOfEachQuote)
{
    // A run opens at a quote that starts a field and closes at an undoubled quote followed by a
    // delimiter, a line end or the end of the data. Completed runs count, and the quote kind with
    // more of them wins. With one double-quoted run against two single-quoted ones the answer is
    // 39.
    const struct {
        const char* name;
        std::string data;
        char delimiter;
        // The character code of the quote, 34 for the double and 39 for the single one, or 0 when
        // no run was completed.
        int16 expected;
    } cases[] = {
        {"no quotes", "a,b\nc,d\n", ',', 0},
        {"double quotes", "\"a\",b\n\"c\",d\n", ',', 34},
        {"single-quoted O'Brien with the inner quote doubled", "1,'O''Brien',x\n", ',', 39},
        {"three pairs each: the double quote", "'a',\"b\",'c',\"d\",'e',\"f\"\n", ',', 34},
        {"more single pairs", "'a';'b';\"c\"\n", ';', 39},
        {"a quote inside a word opens nothing", "it\"s,x\n", ',', 0},
        {"a run closed by the end of the data", "x\t\"abc\"", '\t', 34},
        {"a doubled quote before a delimiter keeps the run open", "\"a\"\",b\n", ',', 0},
        {"a doubled quote before the closing one", "\"a\"\"\",b\n", ',', 34},
        {"empty quoted fields close", "1,\"\",'a'\n2,\"\",'b'\n", ',', 34},
        {"a quote mid-field inside a run is text", "'it's',x\n'a'\n", ',', 39},
        {"a quote as the first byte opens a run", "\"a\"\n", ',', 34},
        {"other delimiter: not a boundary", "x;\"a\";b\n", ',', 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DetectTextQualifier(reinterpret_cast<const uint8*>(c.data.data()), int32(c.data.size()),
                                      uint8(c.delimiter)),
                  c.expected);
    }
    // Null data of length 0 is a valid input and means that no qualifier was found.
    EXPECT_EQ(DetectTextQualifier(nullptr, 0, ','), 0);
}

// ---- Analysis of a file ------------------------------------------------------------------

class AnalyzeDataFileTest : public DataFileTest {};

TEST_F(AnalyzeDataFileTest, AnalysesTheWholeFile)
{
    // Longer than the 10,000-byte sample: the whole file is counted.
    std::string data = "\xEF\xBB\xBF";
    // The records are 8 to 11 bytes long, 20,890 bytes in all, and the mark adds 3. That is about
    // twice the sample size.
    for (int i = 0; i < 2000; ++i)
        data += "'k" + std::to_string(i) + "';v\r\n";
    const std::string path = Write("data.txt", data);
    ptrPoolPage* pool = nullptr;
    delimiterStatsRec* stats = nullptr;
    // -1 is neither of the two answers, so the check below also proves that the value was written.
    int16 utf8 = -1;
    Str255 qualifier;
    // The field delimiter is an input of the qualifier search, which needs it to tell where fields
    // start and end. The delimiter counts in stats do not depend on it.
    ASSERT_EQ(AnalyzeDataFile(&pool, path.c_str(), &stats, &utf8, qualifier, P(";"), 0), 0);
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(utf8, 1);
    EXPECT_EQ(Text(qualifier), "'");
    EXPECT_EQ(stats->sampleLimit, int32(data.size()));
    EXPECT_EQ(stats->consumed, int32(data.size()));
    EXPECT_EQ(stats->matchers[kMatcherCRLF].outside, 2000);
    EXPECT_EQ(stats->matchers[kMatcherSemicolon].outside, 2000);

    // The state is reused when given; without the questions nothing else is set.
    delimiterStatsRec* again = stats;
    ASSERT_EQ(AnalyzeDataFile(&pool, path.c_str(), &again, nullptr, nullptr, nullptr, 0), 0);
    EXPECT_EQ(again, stats);
    // 2000 again and not 4000: a state that is passed in is reset before it is used.
    EXPECT_EQ(stats->matchers[kMatcherCRLF].outside, 2000);
    PtrPoolDisposeAll(&pool);
}

TEST_F(AnalyzeDataFileTest, EmptyMissingAndFailures)
{
    ptrPoolPage* pool = nullptr;
    delimiterStatsRec* stats = nullptr;
    int16 utf8 = -1;
    Str255 qualifier;
    // Filled beforehand, so that the length of 0 checked below must come from the call.
    CStrToPStr(qualifier, "x");

    const std::string empty = Write("empty.txt", "");
    // An empty file is no error. The call succeeds, makes a state with nothing consumed and clears
    // the qualifier.
    EXPECT_EQ(AnalyzeDataFile(&pool, empty.c_str(), &stats, &utf8, qualifier, P(","), 0), 0);
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(stats->consumed, 0);
    EXPECT_EQ(utf8, 0);
    EXPECT_EQ(qualifier[0], 0);

    const std::string missing = (root / "data" / "missing.txt").string();
    EXPECT_EQ(AnalyzeDataFile(&pool, missing.c_str(), &stats, nullptr, nullptr, nullptr, 0), kFileOpenErr);

    const std::string path = Write("data.txt", "a,b\n");
    // A state that is passed in would be reused, so a null one is needed to make the call allocate
    // and meet the failure.
    delimiterStatsRec* fresh = nullptr;
    macmem::FailAllocations(0, -1);
    EXPECT_EQ(AnalyzeDataFile(&pool, path.c_str(), &fresh, nullptr, nullptr, nullptr, 0), kAnalyzerNoMemoryErr);
    macmem::FailAllocations(0, 0);
    EXPECT_EQ(AnalyzeDataFile(&pool, path.c_str(), &fresh, nullptr, nullptr, nullptr, 16), 16);
    PtrPoolDisposeAll(&pool);
}

TEST_F(AnalyzeDataFileTest, QualifierSearchReportsProgressToTheLogOfAModuleDrivenRun)
{
    // 12 bytes with two double-quoted runs. The short length makes the number of progress lines
    // easy to foresee.
    const std::string path = Write("data.txt", "\"a\",b\n\"c\",d\n");
    const std::string log = (root / "run.log").string();
    ptrPoolPage* pool = nullptr;
    delimiterStatsRec* stats = nullptr;
    Str255 qualifier;

    // Not module-driven: nothing is shown and no log is written.
    ASSERT_EQ(SetLogFilePath(log.c_str()), 0);
    // The log path is already set, so the absence of the log below is due to the run not being
    // module-driven and not to a missing path.
    ASSERT_EQ(AnalyzeDataFile(&pool, path.c_str(), &stats, nullptr, qualifier, P(","), 0), 0);
    EXPECT_TRUE(AlertLog::Records().empty());
    EXPECT_FALSE(fs::exists(log));

    SetModuleDrivenRun(true);
    ASSERT_EQ(AnalyzeDataFile(&pool, path.c_str(), &stats, nullptr, qualifier, P(","), 0), 0);
    // The setting is global and would change how later calls report, so it is switched back right
    // after the one call that needs it.
    SetModuleDrivenRun(false);
    EXPECT_EQ(Text(qualifier), "\"");
    EXPECT_TRUE(AlertLog::Records().empty());
    // One line per report: 0 %, one for each twelfth byte, no line for the close.
    Str255 title;
    GetTranslatedPStr(kSearchingQualifiersProgressKey, title);
    const std::string text = foundation_test::ReadFile(log);
    // Byte 0 of title is its length, and " 0 %\r" adds five characters. Log lines end in CR, which
    // the count below uses as well.
    EXPECT_EQ(text.substr(0, size_t(title[0]) + 5), Text(title) + " 0 %\r");
    EXPECT_NE(text.find(Text(title) + " 50 %\r"), std::string::npos);
    // Twelve lines with the 0 % line included. The 50 % line belongs to byte 6 of the 12.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 12);
    PtrPoolDisposeAll(&pool);
}

// ---- Stray qualifiers -------------------------------------------------------------------

// Record end, field delimiter, field count and qualifier as the index build
// finds them in a file.
using Layout = std::tuple<int16, int16, int16, std::string>;

// Runs the two detection steps on a string as they run on a data file, and reduces the result to
// one value that can be compared in a single check.
class StrayQualifiers : public DataFileTest {
protected:
    // Writes the data, analyses them and chooses the layout. own supplies the first candidate,
    // while fieldDelimiter serves the qualifier search alone. The checks are EXPECT ones because
    // ASSERT cannot be used in a function that returns a value.
    Layout Detect(const std::string& data, const ddfRec& own, ConstStringPtr fieldDelimiter)
    {
        const std::string path = Write("stray.txt", data);
        ptrPoolPage* pool = nullptr;
        delimiterStatsRec* stats = nullptr;
        Str255 qualifier;
        EXPECT_EQ(AnalyzeDataFile(&pool, path.c_str(), &stats, nullptr, qualifier, fieldDelimiter, 0), 0);
        ddfRec* detected = nullptr;
        EXPECT_EQ(ChooseDelimiters(&pool, &own, stats, &detected, 0), 0);
        // The values are copied out before the pool is disposed, as detected must not be used
        // after that. A null detected gives an empty layout, so the caller's comparison fails and
        // nothing is read through the null pointer.
        const Layout layout = detected ? Layout{detected->recordDelimiter, detected->fieldDelimiter,
                                                detected->fieldNames[0].column, Text(qualifier)}
                                       : Layout{};
        PtrPoolDisposeAll(&pool);
        return layout;
    }
};

TEST_F(StrayQualifiers, LayoutIsThatOfTheFileWithoutThemAndSplitsAsExpected)
{
    for (const auto& c : detection_cases::StrayQualifierCases()) {
        SCOPED_TRACE(c.name);
        Str255 field;
        // The temporary definition lives until the end of this statement, long enough for its
        // delimiter string to be copied into field.
        ASSERT_EQ(GetDelimiterStrings(NewDefinition(c.fieldKind, 0).get(), field, nullptr, 0), 0);
        const Layout expected{c.recordKind, c.fieldKind, 4, c.qualifier};
        // The definition's own kind first, and one that is no candidate, so
        // that every candidate is tried in order.
        auto own = NewDefinition(c.fieldKind, kRecordDelimiterDetect);
        // The custom string "|" does not occur in the data. The first candidate therefore finds
        // nothing and the choice has to come from the others.
        auto other = NewDefinition(kFieldDelimiterCustom, kRecordDelimiterDetect);
        CStrToPStr(other->fDelimiter, "|");
        for (const ddfRec* def : {own.get(), other.get()}) {
            SCOPED_TRACE(def->fieldDelimiter);
            EXPECT_EQ(Detect(c.data, *def, field), expected);
            // The twin gives the same layout, which shows that the stray quotes change neither the
            // counts nor the qualifier.
            EXPECT_EQ(Detect(c.twin, *def, field), expected);
        }

        Str255 record;
        GetRecordDelimiterString(c.recordKind, record);
        delimitedLayoutRec layout;
        // The splitter gets the layout named in the case and not the detected one, so a wrong
        // detection and a wrong split show up as separate failures. An empty qualifier makes all
        // quotes plain text.
        SetDelimitedLayout(&layout, field, P(c.qualifier), record);
        EXPECT_EQ(SplitAll(layout, c.data), c.records);
        // The case with stray quotes inside quoted fields is left out, since Python ends such a
        // field at another place.
        if (c.csvAgrees && HavePython()) {
            Rows oracle;
            // The file is written again because the last Detect call left the twin under this
            // name. field[1] is the first character of the Pascal string. The double quote is
            // passed even where the case names no qualifier: those quotes stand in mid-field,
            // where Python reads them as text.
            ASSERT_TRUE(PythonCsv(Write("stray.txt", c.data), "latin-1", char(field[1]), '"', &oracle));
            EXPECT_EQ(oracle, c.records);
        }
    }
}

// ---- Comparison with the definition ----------------------------------------------------

class CompareLayoutTest : public DataFileTest {};

TEST_F(CompareLayoutTest, AsksAboutEachDifferenceUntilOneIsRefused)
{
    // The definition differs in three ways: record end, field delimiter, and a field 5 where the
    // data have 3 fields. That makes one question for each of the three.
    auto def = NewDefinition(kFieldDelimiterTab, kRecordDelimiterCR);
    CStrToPStr(def->fieldNames[0].name, "A");
    def->fieldNames[0].column = 1;
    CStrToPStr(def->fieldNames[1].name, "E");
    def->fieldNames[1].column = 5;
    auto detected = NewDefinition(kFieldDelimiterComma, kRecordDelimiterLF);
    detected->fieldNames[0].column = 3;

    // Every question answered yes: all asked, the build goes on.
    uint8 proceed = 9;
    // 9 is none of the results used here, which are 0 for no difference, 1 for differences that do
    // not stop the build, and kLayoutAnswerRefused.
    int16 answer = 9;
    Str255 summary;
    // Answer 1 continues and answer 2 refuses. The setting holds for the questions that follow,
    // until it is changed.
    AlertLog::SetQuestionAnswer(1);
    EXPECT_EQ(CompareWithDetectedLayout(def.get(), detected.get(), true, &proceed, &answer, summary, 0), 0);
    EXPECT_EQ(proceed, 1);
    EXPECT_EQ(answer, 1);
    // ASSERT is needed here, since the records are read by index below.
    ASSERT_EQ(Questions(), 3u);
    const auto& r = AlertLog::Records();
    EXPECT_EQ(r[0].text, "The record end of the data file (LF) differs from the record definition (CR). Continue?");
    EXPECT_EQ(r[1].text,
              "The field delimiter of the data file (Comma) differs from the record definition (Tab). Continue?");
    EXPECT_EQ(r[2].text, "The record definition uses field 5, but the data file has only 3 fields. Continue?");
    // The summary holds one message for each difference, in the order of the questions and with a
    // CR between them.
    EXPECT_EQ(Text(summary), MsgText(53) + "\r" + MsgText(54) + "\r" + MsgText(56));

    // The first question refused: no further question, answer -4.
    AlertLog::Clear();
    AlertLog::SetQuestionAnswer(2);
    EXPECT_EQ(CompareWithDetectedLayout(def.get(), detected.get(), true, &proceed, &answer, summary, 0), 0);
    EXPECT_EQ(proceed, 0);
    EXPECT_EQ(answer, kLayoutAnswerRefused);
    EXPECT_EQ(Questions(), 1u);

    // Without asking: differences reported, the build goes on.
    AlertLog::Clear();
    // With the asking flag off, the refusing answer set above has no effect. A null summary is
    // accepted when the text is not wanted.
    EXPECT_EQ(CompareWithDetectedLayout(def.get(), detected.get(), false, &proceed, &answer, nullptr, 0), 0);
    EXPECT_EQ(proceed, 1);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(Questions(), 0u);
}

TEST_F(CompareLayoutTest, NamesAndLimits)
{
    AlertLog::SetQuestionAnswer(1);
    uint8 proceed = 0;
    int16 answer = 9;
    Str255 summary;

    // Record end to detect, same delimiter, enough fields: nothing differs.
    auto def = NewDefinition(kFieldDelimiterSemicolon, kRecordDelimiterDetect);
    auto detected = NewDefinition(kFieldDelimiterSemicolon, kRecordDelimiterCRLF);
    detected->fieldNames[0].column = 4;
    EXPECT_EQ(CompareWithDetectedLayout(def.get(), detected.get(), true, &proceed, &answer, summary, 0), 0);
    // 0 means that nothing differs, unlike the 1 given for differences that were accepted. A
    // record end to be detected matches whichever one is found.
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(summary[0], 0);
    EXPECT_EQ(Questions(), 0u);

    // Unknown detected kinds, a custom definition delimiter, too many fields.
    def->recordDelimiter = kRecordDelimiterCRLF;
    def->fieldDelimiter = kFieldDelimiterCustom;
    CStrToPStr(def->fDelimiter, "||");
    detected->recordDelimiter = kRecordDelimiterUnknown;
    detected->fieldDelimiter = kFieldDelimiterNone;
    // One more than the limit of 1500. It leads to message 55 in place of the 56 that a field
    // missing from the data gives.
    detected->fieldNames[0].column = 1501;
    EXPECT_EQ(CompareWithDetectedLayout(def.get(), detected.get(), true, &proceed, &answer, summary, 0), 0);
    // The comparison above asked nothing, so three is the count of this call alone and the log
    // needs no clearing in between.
    ASSERT_EQ(Questions(), 3u);
    const auto& r = AlertLog::Records();
    EXPECT_EQ(r[0].text, "The record end of the data file (unknown) differs from the record definition (CR LF). Continue?");
    EXPECT_EQ(r[1].text,
              "The field delimiter of the data file (unknown) differs from the record definition (||). Continue?");
    EXPECT_EQ(r[2].text, "The data file has 1501 fields; at most 1500 fields can be used. Continue?");
    EXPECT_EQ(Text(summary), MsgText(53) + "\r" + MsgText(54) + "\r" + MsgText(55));
    // 1 although the kinds were unknown and the limit was passed: the answers decide, and they
    // were yes.
    EXPECT_EQ(answer, 1);
}

TEST_F(CompareLayoutTest, CheckDataLayoutRunsOnlyWhenTheSettingIsOn)
{
    ddfRec* def = LoadDefaultDefinition();
    ASSERT_NE(def, nullptr);
    def->fieldDelimiter = kFieldDelimiterTab;
    def->recordDelimiter = kRecordDelimiterCR;
    const std::string path = Write("data.txt", "a,b\r\nc,d\r\n");
    ptrPoolPage* pool = nullptr;
    uint8 proceed = 0;
    int16 answer = 9;
    Str255 summary;
    // A refusing answer, so that a question asked while the setting is off would show in proceed.
    AlertLog::SetQuestionAnswer(2);

    GetAppPrefs().SetByte(kPrefsCheckDataLayout, 0);
    // The file differs from the definition in both kinds, yet with the setting off the call
    // reports no difference and lets the build go on.
    EXPECT_EQ(CheckDataLayout(&pool, def, true, path.c_str(), &proceed, &answer, summary, 0), 0);
    EXPECT_EQ(proceed, 1);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(Questions(), 0u);

    GetAppPrefs().SetByte(kPrefsCheckDataLayout, 1);
    // Counted right before the call, so that the comparison below covers just what this one call
    // allocates and frees.
    const long live = macmem::LiveBlocks();
    EXPECT_EQ(CheckDataLayout(&pool, def, true, path.c_str(), &proceed, &answer, summary, 0), 0);
    EXPECT_EQ(proceed, 0);
    EXPECT_EQ(answer, kLayoutAnswerRefused);
    EXPECT_EQ(Questions(), 1u);
    // Both differences are in the summary although the refusal ended the questions after the
    // first. The summary is therefore not a list of what was asked.
    EXPECT_EQ(Text(summary), MsgText(53) + "\r" + MsgText(54));
    EXPECT_EQ(macmem::LiveBlocks(), live);   // state and working copy freed

    // An empty data file has no layout to disagree with.
    AlertLog::Clear();
    const std::string empty = Write("empty.txt", "");
    // The setting is still on and the definition still says tab and CR. Without its own rule, an
    // empty file would raise questions about a layout it does not have.
    EXPECT_EQ(CheckDataLayout(&pool, def, true, empty.c_str(), &proceed, &answer, summary, 0), 0);
    EXPECT_EQ(proceed, 1);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(Questions(), 0u);
    PtrPoolDisposeAll(&pool);
}

// ---- Splitter ------------------------------------------------------------------------

struct Split {
    // When this is not 0, lengths is empty and record has no values that may be read.
    int16 rc;
    recordSplitRec record;
    std::vector<int32> lengths;
};

// Splits the first record of data and returns the results by value, so a test can compare them
// without keeping buffers of its own.
Split SplitOne(const std::string& data, const char* field, const char* qualifier, const char* record,
               int32 maxFields = kMaxRecordFields)
{
    delimitedLayoutRec layout;
    SetDelimitedLayout(&layout, P(field), P(qualifier), P(record));
    Split s;
    // The splitter writes straight into this buffer, which needs room for maxFields entries. The
    // -1 is no possible length, so an entry that was not written stands out.
    s.lengths.assign(size_t(maxFields > 0 ? maxFields : 1), -1);
    s.rc = SplitDelimitedRecord(&layout, reinterpret_cast<const uint8*>(data.data()), int32(data.size()),
                                s.lengths.data(), maxFields, &s.record, 0);
    // Cut to the fields actually found. After an error fieldCount is not read, since record was
    // not initialised here.
    s.lengths.resize(size_t(s.rc == 0 ? s.record.fieldCount : 0));
    return s;
}

TEST(SplitDelimitedRecord, CutsOneRecordIntoFieldLengths)
{
    // The field lengths, the delimiters between them and the record end add up to length. For
    // "a||b|c\r" that is 1 + 2 + 3 + 1 = 7.
    const struct {
        const char* name;
        std::string data;
        const char* field;
        const char* qualifier;
        const char* record;
        // Raw lengths, with the enclosing qualifiers still in them: "\"a,b\"" counts 5. Removing
        // them is left to CopyQualifiedField.
        std::vector<int32> lengths;
        // Bytes used up, the record end included, and so the offset at which the next record
        // starts.
        int32 length;
        // 0 when the record has a single field and no delimiter was met.
        int32 delimiterLength;
        // 0 for a record that is empty or has just delimiters. Two qualifiers with nothing between
        // them already count as data.
        uint8 hasData;
        // 0 when the data ran out before a record end.
        uint8 ended;
        // Set when the data end inside a quoted field, which then takes in the rest, line feeds
        // included. The last row alone expects it.
        uint8 openQualifier = 0;
    } cases[] = {
        {"plain", "ab,c\nzz", ",", "\"", "\n", {2, 1}, 5, 1, 1, 1},
        {"qualifiers count into the field", "\"a,b\",c\n", ",", "\"", "\n", {5, 1}, 8, 1, 1, 1},
        {"record end inside qualifiers", "\"a\nb\"\n", ",", "\"", "\n", {5}, 6, 0, 1, 1},
        {"CR alone is data under CR LF", "a\rb\r\n", "\t", "\"", "\r\n", {3}, 5, 0, 1, 1},
        {"multi-byte delimiter", "a||b|c\r", "||", "", "\r", {1, 3}, 7, 2, 1, 1},
        {"delimiter cut by the end of the data is data", "a|", "||", "", "\r", {2}, 2, 0, 1, 0},
        {"empty record", "\nx", ",", "\"", "\n", {0}, 1, 0, 0, 1},
        {"only delimiters: no data", ",,\n", ",", "\"", "\n", {0, 0, 0}, 3, 1, 0, 1},
        {"only qualifiers: data", "\"\"\n", ",", "\"", "\n", {2}, 3, 0, 1, 1},
        {"end of the data", "a,b", ",", "\"", "\n", {1, 1}, 3, 1, 1, 0},
        {"nothing left", "", ",", "\"", "\n", {0}, 0, 0, 0, 0},
        {"no qualifier", "\"a,b\"\n", ",", "", "\n", {2, 2}, 6, 1, 1, 1},
        {"qualifier inside an unquoted field is text", "6,5\" floppy,a\nx", ",", "\"", "\n", {1, 9, 1}, 14, 1, 1, 1},
        {"lone qualifier inside a quoted field is text", "\"a\"b,c\",d\n", ",", "\"", "\n", {7, 1}, 10, 1, 1, 1},
        {"closed by the end of the data", "a,\"b\"", ",", "\"", "\n", {1, 3}, 5, 1, 1, 0},
        {"quoted field open at the end", "a,\"b\nc", ",", "\"", "\n", {1, 4}, 6, 1, 1, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Split s = SplitOne(c.data, c.field, c.qualifier, c.record);
        ASSERT_EQ(s.rc, 0);
        EXPECT_EQ(s.lengths, c.lengths);
        EXPECT_EQ(s.record.length, c.length);
        EXPECT_EQ(s.record.delimiterLength, c.delimiterLength);
        EXPECT_EQ(s.record.hasData, c.hasData);
        EXPECT_EQ(s.record.ended, c.ended);
        EXPECT_EQ(s.record.openQualifier, c.openQualifier);
    }
}

TEST(SplitDelimitedRecord, RefusesMoreFieldsThanAllowed)
{
    std::string data;
    for (int i = 0; i < 1500; ++i)
        data += "x,";
    // Each of the 1500 commas is followed by another field, so the empty one before the line feed
    // is number 1501.
    EXPECT_EQ(SplitOne(data + "\n", ",", "", "\n").rc, kTooManyFieldsErr);   // 1,501 fields
    data.pop_back();
    const Split s = SplitOne(data + "\n", ",", "", "\n");                  // 1,500 fields
    ASSERT_EQ(s.rc, 0);
    EXPECT_EQ(s.record.fieldCount, 1500);
    // The limit is the argument and not a fixed 1500. Three fields against a limit of 2 fail, and
    // exactly 2 pass in the next line.
    EXPECT_EQ(SplitOne("a,b,c", ",", "", "\n", 2).rc, kTooManyFieldsErr);
    EXPECT_EQ(SplitOne("a,b", ",", "", "\n", 2).rc, 0);
}

TEST(CopyQualifiedField, DropsEnclosingQualifiersAndUndoublesInnerOnes)
{
    // In "\"a\"\"b\"" the outer pair goes and the inner pair becomes one quote, so 6 bytes become
    // 3. A field that does not start with the qualifier, or an empty qualifier, leaves the bytes
    // as they are.
    const struct {
        std::string field;
        const char* qualifier;
        std::string expected;
    } cases[] = {
        {"\"a\"\"b\"", "\"", "a\"b"},
        {"\"\"", "\"", ""},
        {"\"\"\"\"", "\"", "\""},
        {"plain", "\"", "plain"},
        {"'O''Brien'", "'", "O'Brien"},
        {"\"a\"\"b\"", "", "\"a\"\"b\""},
        {"\"a\"", "\"\"", "\"a\""},   // a qualifier of two characters is not used
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        // The result cannot be longer than the field, since bytes are dropped and none are added.
        // A buffer of the field's size is therefore enough, and the returned length gives the part
        // in use.
        std::string out(c.field.size(), '\0');
        const int32 n = CopyQualifiedField(reinterpret_cast<uint8*>(out.data()),
                                           reinterpret_cast<const uint8*>(c.field.data()), int32(c.field.size()),
                                           P(c.qualifier));
        out.resize(size_t(n));
        EXPECT_EQ(out, c.expected);
    }
}

// ---- Detection and splitting against Python's csv module -----------------------------

struct CsvLayout {
    const char* name;
    // The kind that detection has to report. It is separate from delimiter because a custom string
    // "," must be reported as custom and not as comma.
    int16 fieldKind;
    char delimiter;        // for custom: the custom string's one character
    int16 recordKind;
    char quote;
};

// Values with the file's own delimiter, quote and line breaks inside; no
// other candidate delimiter occurs outside qualifiers, so detection has one
// answer. '@', '%' and '~' stand for the layout's delimiter, its quote and a
// line feed.
const std::vector<std::vector<std::string>> kRecords = {
    {"id", "name", "city", "note"},
    {"1", "Müller", "Zürich", "plain"},
    {"2", "Dupont@Jean", "Paris", "he%s%hi"},
    {"3", "Ærø", "", "two~lines"},
    {"4", "%", "%%", "x"},
    {"5", "naïve", "Middle%%Quote", "last"},
};

// Turns the placeholders into the characters of one layout, so that one set of records tests every
// layout. With a double quote, "he%s%hi" becomes he"s"hi.
std::string Expand(const std::string& v, const CsvLayout& l)
{
    std::string out;
    // Goes byte by byte, which is harmless to the accented letters: the bytes of a multi-byte
    // UTF-8 character are above the ASCII range and match no placeholder.
    for (char c : v) {
        if (c == '@')
            out += l.delimiter;
        else if (c == '%')
            out += l.quote;
        else if (c == '~')
            out += '\n';
        else
            out += c;
    }
    return out;
}

// Writes the records in the layout: values holding the delimiter, the quote
// or a line break are quoted with inner quotes doubled, and so is every name.
std::string WriteCsv(const CsvLayout& l, std::vector<std::vector<std::string>>* values)
{
    Str255 end;
    GetRecordDelimiterString(l.recordKind, end);
    std::string out;
    // Cleared first, since rows are appended below and the caller's list may have been used
    // before.
    values->clear();
    for (const auto& record : kRecords) {
        std::vector<std::string> row;
        for (size_t f = 0; f < record.size(); ++f) {
            const std::string v = Expand(record[f], l);
            // The value is kept as it is before quoting, which is what a correct reader has to
            // return.
            row.push_back(v);
            if (f > 0)
                out += l.delimiter;
            // Field 1 is quoted in each record even when it needs no quotes, the heading record
            // included. The qualifier search thus has a run in every record to count.
            const bool quote = f == 1 || v.find_first_of(std::string{l.delimiter, l.quote, '\r', '\n'}) !=
                                             std::string::npos;
            if (!quote) {
                out += v;
                continue;
            }
            out += l.quote;
            // Doubling lets a reader tell an inner quote from the closing one. The value % alone
            // becomes four quotes: the outer two and a doubled one between them.
            for (char c : v) {
                if (c == l.quote)
                    out += l.quote;
                out += c;
            }
            out += l.quote;
        }
        // The last record gets its end too, so no record is closed by the end of the data.
        out += Text(end);
        values->push_back(row);
    }
    return out;
}

class CsvOracle : public DataFileTest {};

TEST_F(CsvOracle, DetectedLayoutSplitsAsPythonCsvDoes)
{
    if (!HavePython())
        GTEST_SKIP() << "python3 is missing";
    const CsvLayout layouts[] = {
        {"tab, LF, double quotes", kFieldDelimiterTab, '\t', kRecordDelimiterLF, '"'},
        {"comma, CR LF, double quotes", kFieldDelimiterComma, ',', kRecordDelimiterCRLF, '"'},
        {"semicolon, CR, single quotes", kFieldDelimiterSemicolon, ';', kRecordDelimiterCR, '\''},
        {"space, LF, double quotes", kFieldDelimiterSpace, ' ', kRecordDelimiterLF, '"'},
        {"caret, CR LF, single quotes", kFieldDelimiterCaret, '^', kRecordDelimiterCRLF, '\''},
        {"comma, CR, single quotes", kFieldDelimiterComma, ',', kRecordDelimiterCR, '\''},
        {"custom comma, LF, double quotes", kFieldDelimiterCustom, ',', kRecordDelimiterLF, '"'},
    };
    for (const CsvLayout& l : layouts) {
        SCOPED_TRACE(l.name);
        Rows values;
        const std::string data = WriteCsv(l, &values);
        const std::string path = Write("data.txt", data);

        // Detection from the bytes, as the index build asks for it.
        auto def = NewDefinition(l.fieldKind == kFieldDelimiterCustom ? kFieldDelimiterCustom : kFieldDelimiterTab,
                                 kRecordDelimiterDetect);
        // The custom string has to be set before the choice, as an empty one makes
        // ChooseDelimiters fail.
        if (l.fieldKind == kFieldDelimiterCustom)
            CStrToPStr(def->fDelimiter, std::string(1, l.delimiter).c_str());
        ptrPoolPage* pool = nullptr;
        delimiterStatsRec* stats = nullptr;
        int16 utf8 = -1;
        Str255 qualifier;
        Str255 field;
        ASSERT_EQ(GetDelimiterStrings(def.get(), field, nullptr, 0), 0);
        // The search gets the layout's true delimiter. The definition's own would be the tab in
        // the rows that are not custom.
        ASSERT_EQ(AnalyzeDataFile(&pool, path.c_str(), &stats, &utf8, qualifier, P(std::string(1, l.delimiter)), 0),
                  0);
        ddfRec* detected = nullptr;
        ASSERT_EQ(ChooseDelimiters(&pool, def.get(), stats, &detected, 0), 0);
        // WriteCsv writes no UTF-8 mark, so this answer comes from the content, which has
        // multi-byte letters such as ü.
        EXPECT_EQ(utf8, 1);
        EXPECT_EQ(detected->recordDelimiter, l.recordKind);
        EXPECT_EQ(detected->fieldDelimiter, l.fieldKind);
        // The count reads double quotes only: a delimiter inside single
        // quotes is one more in its record.
        EXPECT_EQ(detected->fieldNames[0].column, l.quote == '"' ? 4 : 5);
        EXPECT_EQ(Text(qualifier), std::string(1, l.quote));

        Str255 record;
        // From here on the strings come from the detected definition, so the split below uses what
        // detection found. This has to happen before the pool is disposed.
        ASSERT_EQ(GetDelimiterStrings(detected, field, nullptr, 0), 0);
        GetRecordDelimiterString(detected->recordDelimiter, record);
        delimitedLayoutRec layout;
        SetDelimitedLayout(&layout, field, qualifier, record);
        const Rows ours = SplitAll(layout, data);
        PtrPoolDisposeAll(&pool);

        Rows oracle;
        ASSERT_TRUE(PythonCsv(path, "utf-8", l.delimiter, l.quote, &oracle));
        // Checks the test data first: if Python does not read back the values that were written,
        // WriteCsv is wrong and the next comparison says little.
        EXPECT_EQ(oracle, values);
        EXPECT_EQ(ours, oracle);
    }
}

TEST_F(CsvOracle, CustomDelimiterNotAmongTheCandidatesSplitsAsPythonCsvDoes)
{
    if (!HavePython())
        GTEST_SKIP() << "python3 is missing";
    // The pipe is no candidate for detection, so this test leaves detection out and takes the
    // layout straight from the definition.
    const CsvLayout l = {"pipe", kFieldDelimiterCustom, '|', kRecordDelimiterCRLF, '"'};
    Rows values;
    const std::string data = WriteCsv(l, &values);
    const std::string path = Write("data.txt", data);
    auto def = NewDefinition(kFieldDelimiterCustom, kRecordDelimiterCRLF);
    CStrToPStr(def->fDelimiter, "|");
    // autoDetectTextQualifier stays 0, so GetDelimiterStrings returns the qualifier stored here
    // and not the marker for detection.
    def->useTextQualifier = 1;
    CStrToPStr(def->textQualifier, "\"");
    Str255 field, qualifier, record;
    ASSERT_EQ(GetDelimiterStrings(def.get(), field, qualifier, 0), 0);
    GetRecordDelimiterString(def->recordDelimiter, record);
    delimitedLayoutRec layout;
    SetDelimitedLayout(&layout, field, qualifier, record);
    Rows oracle;
    ASSERT_TRUE(PythonCsv(path, "utf-8", '|', '"', &oracle));
    EXPECT_EQ(oracle, values);
    EXPECT_EQ(SplitAll(layout, data), oracle);
}

}   // namespace

// The one-byte fast path and the general splitter answer alike on every
// input: random records over the bytes that matter (delimiter, record end,
// qualifier, text, and the CR that may end a line before its LF) with and
// without a qualifier.
TEST(SplitDelimitedRecord, OneBytePathAnswersAsTheGeneralSplitter)
{
    // Commas and quotes appear twice among the eight entries, so each comes up in about a quarter
    // of the bytes. That makes quoted fields and doubled quotes frequent in such short records.
    const uint8 alphabet[] = {'a', ',', '"', '\n', 'b', '"', ',', '\r'};
    // A fixed seed gives the same inputs in each run, so a failure can be repeated.
    uint32 seed = 12345;
    // A linear congruential generator. The unsigned arithmetic wraps at 32 bits by definition. Its
    // low bits repeat after short periods, which is why the values are shifted right by 16 before
    // use.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (int qualified = 0; qualified < 2; ++qualified) {
        delimitedLayoutRec layout{};
        SetDelimitedLayout(&layout, P(","), P(qualified ? "\"" : ""), P("\n"));
        for (int round = 0; round < 20000; ++round) {
            uint8 data[24];
            // 0 to 23, so the data fit into the 24 bytes and empty input is tested as well.
            const int32 length = int32(next() >> 16) % 24;
            for (int32 i = 0; i < length; ++i)
                data[i] = alphabet[(next() >> 16) % sizeof(alphabet)];
            // A limit of 3 is often exceeded and tests the error result. 64 cannot be, since 23
            // bytes make at most 24 fields, and it is also the size of the length arrays.
            for (int32 maxFields : {3, 64}) {
                int32 fastLengths[64] = {0}, generalLengths[64] = {0};
                recordSplitRec fast{}, general{};
                const int16 a = SplitDelimitedRecord(&layout, data, length, fastLengths, maxFields, &fast, 0);
                // The general splitter is called directly with the same layout, so it serves as
                // the reference for the one-byte path.
                const int16 b = SplitPatternRecord(&layout, data, length, generalLengths, maxFields, &general);
                const std::string input(reinterpret_cast<const char*>(data), size_t(length));
                ASSERT_EQ(a, b) << input;
                // After an error the codes are compared and nothing else, since the two paths may
                // have stopped with different partial results.
                if (a != 0)
                    continue;
                ASSERT_EQ(fast.fieldCount, general.fieldCount) << input;
                ASSERT_EQ(fast.length, general.length) << input;
                ASSERT_EQ(fast.ended, general.ended) << input;
                ASSERT_EQ(fast.endLength, general.endLength) << input;
                ASSERT_EQ(fast.hasData, general.hasData) << input;
                ASSERT_EQ(fast.openQualifier, general.openQualifier) << input;
                ASSERT_EQ(fast.delimiterLength, general.delimiterLength) << input;
                // The comparison ends at fieldCount, as entries beyond it are not part of the
                // result.
                for (int32 f = 0; f < fast.fieldCount; ++f)
                    ASSERT_EQ(fastLengths[f], generalLengths[f]) << input << " field " << f;
            }
        }
    }
}
