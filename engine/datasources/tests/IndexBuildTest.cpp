// Index building: built indexes checked against their data files by the
// independent checker for a table of layouts, the same bytes whether the
// build sorts in memory or through run files and the merge sort, and whether
// it takes the key count from its runs or counts over the sorted entries, a
// presorted file in one run, the field limit, the record-offset option, the
// clean-up of temporary files, a refused layout question, and data files of
// 2 GiB and more.
#include <gtest/gtest.h>

#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "engine/datasources/tests/IndexTestSupport.h"

namespace {

using namespace index_test;

// Builds indexes over small or generated data files and has a separate checker program read index
// and data again. Table rows become definitions and matching checker arguments; the run tests
// first keep the bytes of an index sorted in memory, then rebuild it under tiny limits and
// compare. The build limits, the preferences and the last build report are shared state: limits
// must be set before the build they shape, and a report read before the next build replaces it.
struct LayoutCase {
    const char* name;
    std::string data;
    // In the table 0 stands for a tab and 1 for a comma, as fieldText repeats for the checker.
    int16 fieldDelimiter;        // kind; 5 uses custom
    const char* custom;
    // The table uses 0 for CR, 1 for CRLF and 2 for LF; recordText must name the same delimiter.
    int16 recordDelimiter;
    const char* qualifier;       // null: no qualifiers
    int keyNumber;               // 1-based; 0: a key field not in the table
    bool caseSensitive;
    // 1 goes with UTF-8 data and 0 with eight-bit data, so it has to agree with utf8 below.
    int16 dataType;
    // Checker arguments.
    const char* fieldText;
    // Written as an escape, a backslash and a letter, not as the control character itself; the
    // checker gets it in that form.
    const char* recordText;
    int keyField;                // 0-based, -1 none
    bool utf8;
    // Counts the empty record behind a final delimiter: "a,1\nb,2\n" has 3.
    int records;
    // Distinct keys, the empty one included. For abc, ABC, Abc and x that is 4 with case kept and
    // 2 with case folded.
    int keys;
};

std::string Repeat(char c, int n) { return std::string(size_t(n), c); }

const std::vector<LayoutCase>& LayoutCases()
{
    // Some counts worked out: in TabCRSecondKey the second fields are z, y, z and, in the empty
    // last record, nothing, so 4 records give 3 keys. In LongKeyCutAt64 both keys start with 64
    // letters k and differ only after them, so they become one key. An empty file still counts as
    // one record with one empty key.
    static const std::vector<LayoutCase> cases = {
        {"QuotedCommaLF", "b,1\n\"a\"\"x\",2\na,3\n\"a,b\",4\nb,5", 1, nullptr, 2, "\"", 1, true, 0, ",", "\\n", 0,
         false, 5, 4},
        {"CaseFoldedKeysGroup", "abc,1\nABC,2\nAbc,3\nx,4", 1, nullptr, 2, "\"", 1, false, 0, ",", "\\n", 0, false, 4,
         2},
        {"CaseSensitiveKeysApart", "abc,1\nABC,2\nAbc,3\nx,4", 1, nullptr, 2, "\"", 1, true, 0, ",", "\\n", 0, false, 4,
         4},
        {"TabCRSecondKey", "1\tz\r2\ty\r3\tz\r", 0, nullptr, 0, nullptr, 2, true, 0, "\\t", "\\r", 1, false, 4, 3},
        {"CustomDelimiterCRLF", "k1||a||b\r\nk0||c\r\nk1||d\r\n", 5, "||", 1, nullptr, 1, true, 0, "||", "\\r\\n", 0,
         false, 4, 3},
        {"Utf8MarkSkipped", "\xEF\xBB\xBFz,1\na,2\n", 1, nullptr, 2, "\"", 1, true, 1, ",", "\\n", 0, true, 3, 3},
        {"MarkKeptWhenEightBit", "\xEF\xBB\xBFz,1\na,2", 1, nullptr, 2, "\"", 1, true, 0, ",", "\\n", 0, false, 2, 2},
        {"TrailingDelimiterAddsEmptyRecord", "a,1\nb,2\n", 1, nullptr, 2, "\"", 1, true, 0, ",", "\\n", 0, false, 3, 3},
        {"KeyFieldNotInTable", "b,1\na,2\nc,3", 1, nullptr, 2, "\"", 0, true, 0, ",", "\\n", -1, false, 3, 1},
        {"LongKeyCutAt64", Repeat('k', 70) + ",1\n" + Repeat('k', 64) + "z,2", 1, nullptr, 2, "\"", 1, true, 0, ",",
         "\\n", 0, false, 2, 1},
        {"EmptyFile", "", 1, nullptr, 2, "\"", 1, true, 0, ",", "\\n", 0, false, 1, 1},
        {"ShortRecordsHaveEmptyKeys", "a,x\nb\n,y", 1, nullptr, 2, "\"", 2, true, 0, ",", "\\n", 1, false, 3, 3},
        {"QualifiedDelimitersAndLineEnds", "\"x\ny\",1\n\"p,q\",2\n", 1, nullptr, 2, "\"", 1, true, 0, ",", "\\n", 0,
         false, 3, 3},
    };
    return cases;
}

class IndexLayouts : public IndexTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(IndexLayouts, BuiltIndexMatchesIndependentReading)
{
    const LayoutCase& c = GetParam();
    // Key number 0 cannot pick a field, so 1 stands in here and the key field's name is then
    // replaced by one that no field has.
    Definition d("Layout", 3, c.keyNumber > 0 ? c.keyNumber : 1);
    if (c.keyNumber == 0)
        SetPStr(d->keyField, "missing");
    d->fieldDelimiter = c.fieldDelimiter;
    if (c.custom)
        SetPStr(d->fDelimiter, c.custom);
    d->recordDelimiter = c.recordDelimiter;
    d->useTextQualifier = c.qualifier != nullptr;
    SetPStr(d->textQualifier, c.qualifier ? c.qualifier : "");
    d->useKeyfieldCase = c.caseSensitive;
    d->dataType = c.dataType;
    // Secrets the index must not keep.
    SetPStr(d->odbcUserId, "user");
    SetPStr(d->odbcPassword, "secret");
    SetPStr(d->httpUserId, "web");
    SetPStr(d->httpPassword, "secret2");
    std::strcpy(d->databasePath, "/old/index");

    const std::string data = DataFile("data.txt", c.data);
    char indexPath[kIndexPathSize];
    ASSERT_EQ(CreateAndBuild(d, data, indexPath), 0);
    // The builder's own counts are compared with the table first; the checker then judges the
    // index file without relying on them.
    EXPECT_EQ(GetLastIndexBuildReport().records, c.records);
    EXPECT_EQ(GetLastIndexBuildReport().keys, c.keys);

    // These arguments must describe the same layout as the definition above, or the checker would
    // split the data differently and reject a correct index.
    std::vector<std::string> args = {indexPath, data, "--field-delimiter", c.fieldText, "--record-delimiter",
                                     c.recordText, "--key-field", std::to_string(c.keyField), "--offsets", "--name",
                                     "Layout"};
    if (c.qualifier) {
        args.push_back("--qualifier");
        args.push_back(c.qualifier);
    }
    if (c.caseSensitive)
        args.push_back("--case-sensitive");
    if (c.utf8)
        args.push_back("--utf8");
    const CheckResult check = RunChecker(args);
    EXPECT_EQ(check.exitCode, 0) << check.output;
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Layouts, IndexLayouts, ::testing::ValuesIn(LayoutCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Random records with repeated keys, some qualified.
std::string RandomData(int records, unsigned seed)
{
    // The standard fixes the sequence of mt19937 for a given seed, and plain remainders are used
    // instead of library distributions, so a seed gives the same data everywhere.
    std::mt19937 random(seed);
    std::string out;
    for (int r = 0; r < records; ++r) {
        // 400 numbers over 4,000 records repeat each about ten times. Since the letter may be k or
        // K, folding case also joins keys that otherwise stay apart.
        const int key = int(random() % 400);
        if (random() % 5 == 0)
            out += "\"K" + std::to_string(key) + "\"";
        else
            out += (random() % 2 ? "k" : "K") + std::to_string(key);
        const int fields = 1 + int(random() % 6);
        for (int f = 0; f < fields; ++f)
            out += "," + std::string(size_t(random() % 12), char('a' + f));
        out += "\n";
    }
    return out;
}

TEST_F(IndexTest, RunFilesAndMergeSortGiveTheSameIndexAsMemory)
{
    for (const bool caseSensitive : {true, false}) {
        Definition d("Runs", 7, 1);
        d->useKeyfieldCase = caseSensitive;
        const std::string data = DataFile("runs.csv", RandomData(4000, caseSensitive ? 3 : 4));
        char indexPath[kIndexPathSize];
        ASSERT_EQ(CreateAndBuild(d, data, indexPath), 0);
        // No runs means that this build sorted in memory, which makes its bytes the reference for
        // the rebuild.
        EXPECT_EQ(GetLastIndexBuildReport().runs, 0);
        const std::string inMemory = ReadBytes(indexPath);

        indexBuildLimitsRec small = {4096, 256, 64, 4096};
        SetIndexBuildLimits(&small);
        int16 answer = 0;
        // Rebuilds the same index file from the same data and definition, so the limits are the
        // only thing that differs.
        ASSERT_EQ(BuildIndex(d.get(), indexPath, false, false, false, &answer, nullptr, 0), 0);
        // The next round begins with a build that must report no runs, so the small limits may not
        // stay in force.
        SetIndexBuildLimits(nullptr);
        EXPECT_GT(GetLastIndexBuildReport().runs, 10);
        EXPECT_EQ(GetLastIndexBuildReport().mergeSorted, 1);
        EXPECT_EQ(GetLastIndexBuildReport().refsSorted, 1);
        // Comparing inside EXPECT_TRUE keeps a failure from printing two whole index files.
        EXPECT_TRUE(ReadBytes(indexPath) == inMemory) << "case-sensitive " << caseSensitive;

        std::vector<std::string> args = {indexPath, data, "--field-delimiter", ",", "--record-delimiter", "\\n",
                                         "--qualifier", "\"", "--key-field", "0", "--offsets"};
        if (caseSensitive)
            args.push_back("--case-sensitive");
        const CheckResult check = RunChecker(args);
        EXPECT_EQ(check.exitCode, 0) << check.output;
    }
}

// Keys counted as pass 1 sorts its runs, or, when a key lies in more than
// one run (or the runs had to be merged down first), over the sorted
// entries: either way the bytes of the index built in memory.
struct RunCountCase {
    const char* name;
    int records;
    int repeat;         // records per key
    int scattered;      // records with keys in scattered order before the sorted rest
                        // (equal keys in a row); -1 all
    indexBuildLimitsRec limits;
    // Both bounds are inclusive; 1 and 1 demand exactly one run.
    int minRuns;
    int maxRuns;
    // True when the keys had to be counted over the sorted entries, false when the count came from
    // the runs.
    bool keysCounted;
};

// No record delimiter at the end: the empty record behind it would sort
// first and break a sorted file's single run.
std::string KeyedRecords(const RunCountCase& c)
{
    std::string out;
    // Records should be a multiple of repeat, as in the table, for the expected key count to hold:
    // 4,000 records at 4 each give 1,000 keys.
    const int keys = c.records / c.repeat;
    for (int r = 0; r < c.records; ++r) {
        // Scattered: one to one modulo a prime; repeats then lie far apart.
        std::string key;
        // Adding 100000 keeps every number at six digits, so text order is number order. For r =
        // 13 the product 102947 leaves 2944, giving key102944; with 1,000 keys, record 1013 gets
        // that key again. The scattered part of a mixed file uses "head", which sorts before
        // "key", so its keys never mix with the sorted rest.
        if (c.scattered < 0)
            key = "key" + std::to_string(100000 + (int64_t(r % keys) * 7919) % 100003);
        else if (r < c.scattered)
            key = "head" + std::to_string(100000 + (int64_t(r) * 7919) % 100003);
        else
            key = "key" + std::to_string(100000 + (r - c.scattered) / c.repeat);
        out += (r > 0 ? "\n" : "") + key + "," + std::to_string(r) + ",x";
    }
    return out;
}

class IndexRunCounts : public IndexTest, public ::testing::WithParamInterface<RunCountCase> {};

TEST_P(IndexRunCounts, KeyCountOfTheRunsOrOfTheSortedEntriesGivesTheSameIndex)
{
    const RunCountCase& c = GetParam();
    Definition d("Counts", 3, 1);
    const std::string data = DataFile("counts.csv", KeyedRecords(c));
    char indexPath[kIndexPathSize];
    ASSERT_EQ(CreateAndBuild(d, data, indexPath), 0);
    ASSERT_EQ(GetLastIndexBuildReport().runs, 0);
    const std::string inMemory = ReadBytes(indexPath);

    SetIndexBuildLimits(&c.limits);
    int16 answer = 0;
    ASSERT_EQ(BuildIndex(d.get(), indexPath, false, false, false, &answer, nullptr, 0), 0);
    SetIndexBuildLimits(nullptr);
    const indexBuildReportRec report = GetLastIndexBuildReport();
    EXPECT_GE(report.runs, c.minRuns);
    EXPECT_LE(report.runs, c.maxRuns);
    EXPECT_EQ(report.keysCounted, c.keysCounted ? 1 : 0);
    // No empty record adds a key here. With 1,000 scattered records out of 4,000 and 50 per key
    // after them, the count is 1000 + 3000 / 50 = 1060.
    EXPECT_EQ(report.keys, c.scattered < 0 ? c.records / c.repeat : c.scattered + (c.records - c.scattered) / c.repeat);
    EXPECT_TRUE(ReadBytes(indexPath) == inMemory);
    const CheckResult check = RunChecker({indexPath, data, "--field-delimiter", ",", "--record-delimiter", "\\n",
                                          "--qualifier", "\"", "--key-field", "0", "--offsets", "--case-sensitive"});
    EXPECT_EQ(check.exitCode, 0) << check.output;
}

// The last row has unique keys and still expects a count over the entries, because 128 or more
// runs must be merged down first. The rows above it stay at 127 or fewer, where only a key lying
// in several runs forces that count.
const RunCountCase kRunCountCases[] = {
    {"UniqueKeysInManyRuns", 4000, 1, -1, {4096, 256, 64, 4096}, 11, 127, false},
    {"KeysRepeatedAcrossRuns", 4000, 4, -1, {4096, 256, 1 << 20, 4096}, 11, 127, true},
    {"SortedRepeatsAcrossBufferEdges", 3000, 50, 0, {4096, 1024, 1 << 20, 4096}, 1, 1, false},
    {"SortedRepeatsAfterScatteredRuns", 4000, 50, 1000, {4096, 1024, 1 << 20, 4096}, 3, 127, false},
    {"MoreRunsThanOneMergeReads", 30000, 1, -1, {4096, 256, 1 << 20, 4096}, 128, 1000, true},
};

INSTANTIATE_TEST_SUITE_P(RunCounts, IndexRunCounts, ::testing::ValuesIn(kRunCountCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IndexTest, PresortedDataMakesOneRunAndNoMerge)
{
    // No record delimiter at the end: the empty record behind it would sort
    // first and start a second run.
    std::string data;
    // Six-digit numbers from 100000 up make the file's order the sorted order of its keys.
    for (int r = 0; r < 3000; ++r)
        data += (r > 0 ? "\n" : "") + std::string("key") + std::to_string(100000 + r) + ",payload payload payload";
    Definition d("Sorted", 2, 1);
    const std::string path = DataFile("sorted.csv", data);
    indexBuildLimitsRec small = {4096, 1024, 1 << 20, 4096};
    SetIndexBuildLimits(&small);
    char indexPath[kIndexPathSize];
    ASSERT_EQ(CreateAndBuild(d, path, indexPath), 0);
    EXPECT_EQ(GetLastIndexBuildReport().runs, 1);
    // A single run is already the sorted result, so nothing is left to merge.
    EXPECT_EQ(GetLastIndexBuildReport().mergeSorted, 0);
    const CheckResult check = RunChecker({indexPath, path, "--field-delimiter", ",", "--record-delimiter", "\\n",
                                          "--qualifier", "\"", "--key-field", "0", "--offsets", "--case-sensitive"});
    EXPECT_EQ(check.exitCode, 0) << check.output;
}

TEST_F(IndexTest, LongRecordsGrowTheReadBlock)
{
    // Records longer than the read block, with delimiters around its edges.
    std::string data;
    // The x field grows from 300 to 1,743 characters, so every record outgrows the 256-byte block,
    // and the step of 37 moves the delimiters to a new place against its edges each time. The
    // quoted CRLF must not end a record.
    for (int r = 0; r < 40; ++r)
        data += "k" + std::to_string(r % 7) + "," + std::string(size_t(300 + r * 37), 'x') + ",\"q\r\nq\"\r\n";
    Definition d("Long", 3, 1);
    d->recordDelimiter = 1;
    const std::string path = DataFile("long.csv", data);
    indexBuildLimitsRec small = {1 << 20, 256, 1 << 20, 4096};
    SetIndexBuildLimits(&small);
    char indexPath[kIndexPathSize];
    ASSERT_EQ(CreateAndBuild(d, path, indexPath), 0);
    // The 40 written records and the empty one behind the last CRLF.
    EXPECT_EQ(GetLastIndexBuildReport().records, 41);
    const CheckResult check = RunChecker({indexPath, path, "--field-delimiter", ",", "--record-delimiter", "\\r\\n",
                                          "--qualifier", "\"", "--key-field", "0", "--offsets", "--case-sensitive"});
    EXPECT_EQ(check.exitCode, 0) << check.output;
}

TEST_F(IndexTest, FieldLimitFailsTheBuildAndKeepsTheOldIndex)
{
    Definition d("Fields", 3, 1);
    const std::string path = DataFile("fields.csv", "a,b\n");
    char indexPath[kIndexPathSize];
    ASSERT_EQ(CreateAndBuild(d, path, indexPath), 0);
    const std::string before = ReadBytes(indexPath);

    // One field to start with, and each of the 1,499 commas adds another.
    std::string record = "k";
    for (int f = 1; f < 1500; ++f)
        record += ",";
    WriteBytes(path, record + "\n");   // 1,500 fields: allowed
    int16 answer = 0;
    EXPECT_EQ(BuildIndex(d.get(), indexPath, false, false, false, &answer, nullptr, 0), 0);
    const std::string with1500 = ReadBytes(indexPath);

    WriteBytes(path, record + ",\n");  // 1,501 fields
    EXPECT_EQ(BuildIndex(d.get(), indexPath, false, false, false, &answer, nullptr, 0), kBuildTooManyFieldsErr);
    EXPECT_TRUE(ReadBytes(indexPath) == with1500);
    // Shows that the 1,500-field build really replaced the first index; otherwise the equality
    // above could hold for a file that was never rewritten.
    EXPECT_NE(with1500, before);
}

TEST_F(IndexTest, WithoutTheRecordOffsetOptionTheTableIsAbsent)
{
    // Has to be off before the index is created and built, since the table is left out during that
    // work.
    GetAppPrefs().SetByte(kPrefsIndexRecordOffsets, 0);
    Definition d("NoOffsets", 2, 1);
    const std::string path = DataFile("d.csv", "b,1\na,2\n");
    char indexPath[kIndexPathSize];
    ASSERT_EQ(CreateAndBuild(d, path, indexPath), 0);
    const std::string index = ReadBytes(indexPath);
    int32 offsetAndLength[2];
    // The table's offset and length are read as two int32 values in the machine's byte order; both
    // are 0 when there is no table.
    std::memcpy(offsetAndLength, index.data() + 1312, 8);
    EXPECT_EQ(offsetAndLength[0], 0);
    EXPECT_EQ(offsetAndLength[1], 0);
    // Leaves out --offsets, which the other checker runs pass, because this index has no such
    // table.
    const CheckResult check = RunChecker({indexPath, path, "--field-delimiter", ",", "--record-delimiter", "\\n",
                                          "--qualifier", "\"", "--key-field", "0", "--case-sensitive"});
    EXPECT_EQ(check.exitCode, 0) << check.output;
}

TEST_F(IndexTest, TemporaryFilesAreGoneAfterSuccessAndFailure)
{
    Definition d("Tidy", 2, 1);
    const std::string path = DataFile("d.csv", RandomData(500, 9));
    indexBuildLimitsRec small = {4096, 256, 64, 4096};
    SetIndexBuildLimits(&small);
    char indexPath[kIndexPathSize];
    ASSERT_EQ(CreateAndBuild(d, path, indexPath), 0);
    // 1,600 commas make 1,601 fields, over the limit of 1,500. The record goes behind 500 good
    // ones, and the same seed repeats those exactly.
    std::string bad = "k";
    for (int f = 0; f < 1600; ++f)
        bad += ",";
    WriteBytes(path, RandomData(500, 9) + bad);
    int16 answer = 0;
    EXPECT_EQ(BuildIndex(d.get(), indexPath, false, false, false, &answer, nullptr, 0), kBuildTooManyFieldsErr);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(IndexFolder()))
        names.push_back(entry.path().filename().string());
    // Comparing the whole listing catches a leftover under any name; only the index, named after
    // its definition, may remain.
    EXPECT_EQ(names, std::vector<std::string>{"Tidy"});
}

TEST_F(IndexTest, AutoDetectedQualifierIsStoredInTheHeader)
{
    Definition d("Detect", 2, 1);
    d->autoDetectTextQualifier = 1;
    // Deliberately not the character used in the data, so a double quote in the header can only
    // come from detection.
    SetPStr(d->textQualifier, "'");
    const std::string path = DataFile("d.csv", "\"b\",\"x,y\"\n\"a\",\"z\"\n");
    char indexPath[kIndexPathSize];
    ASSERT_EQ(CreateAndBuild(d, path, indexPath), 0);
    const std::string index = ReadBytes(indexPath);
    // The qualifier is stored as a Pascal string: the length byte 1, then the double quote.
    EXPECT_EQ(index.substr(1320 + 54701, 2), std::string("\x01\"", 2));
    const CheckResult check = RunChecker({indexPath, path, "--field-delimiter", ",", "--record-delimiter", "\\n",
                                          "--qualifier", "\"", "--key-field", "0", "--offsets", "--case-sensitive"});
    EXPECT_EQ(check.exitCode, 0) << check.output;
}

TEST_F(IndexTest, RefusedLayoutQuestionLeavesTheIndexUntouched)
{
    Definition d("Layout", 2, 1);
    const std::string path = DataFile("d.csv", "a,1\nb,2\n");
    char indexPath[kIndexPathSize];
    ASSERT_EQ(CreateAndBuild(d, path, indexPath), 0);
    const std::string before = ReadBytes(indexPath);

    // Switched on only after the first build, which therefore makes the reference index without a
    // question.
    GetAppPrefs().SetByte(kPrefsCheckDataLayout, 1);
    d->fieldDelimiter = 0;         // tab, where the data has commas
    AlertLog::SetQuestionAnswer(2);  // No
    // The keys change as well, so a rebuild despite the refusal would show in the bytes compared
    // below.
    WriteBytes(path, "c,1\nd,2\n");
    int16 answer = 0;
    Str255 summary;
    // A refusal is no error: the call returns 0 and reports it through answer, so a caller must
    // look at both.
    EXPECT_EQ(BuildIndex(d.get(), indexPath, false, true, false, &answer, summary, 0), 0);
    EXPECT_EQ(answer, kLayoutAnswerRefused);
    EXPECT_GT(summary[0], 0);
    EXPECT_TRUE(ReadBytes(indexPath) == before);
}

TEST_F(IndexTest, UTF8TextAnywhereInAnEightBitFileIsRefused)
{
    // At offsets that the scanner reaches sixteen, eight and one byte at a
    // time; a zero byte in the text before it makes the text no UTF-8.
    Definition d("Scan", 2, 1);
    // With "k," in front, the two-byte character starts at offsets 4, 11, 19, 42 and 1003.
    for (const size_t at : {size_t(2), size_t(9), size_t(17), size_t(40), size_t(1001)}) {
        for (const bool zero : {false, true}) {
            std::string text = "k," + std::string(at, 'a') + "\xC3\xA9\nz,1";
            // The position always falls among the letters a, before the two-byte character: for at
            // = 9 it is 2 + 4 = 6, while that character starts at 11.
            if (zero)
                text[2 + at / 2] = '\0';
            const std::string path = DataFile("scan.csv", text);
            char indexPath[kIndexPathSize];
            EXPECT_EQ(CreateAndBuild(d, path, indexPath), zero ? 0 : kUTF8DataFor8BitErr) << at << " zero " << zero;
        }
    }
}

TEST_F(IndexTest, DataFileOf2GiBIsRefused)
{
    Definition d("Huge", 2, 1);
    const std::string path = DataFile("huge.csv", "a,1\n");
    char indexPath[kIndexPathSize];
    // Only creates the index, while the file is still small, so that the refusal comes from the
    // build below.
    ASSERT_EQ(CreateIndex(d, path, indexPath), 0);
    // 2^31 bytes is one more than the largest int32 value, 2,147,483,647.
    fs::resize_file(path, (uint64_t(1) << 31));   // sparse
    int16 answer = 0;
    EXPECT_EQ(BuildIndex(d.get(), indexPath, false, false, false, &answer, nullptr, 0), kBuildDataReadErr);
}

}   // namespace
