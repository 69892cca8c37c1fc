// External merge sort: sorted results checked against an independent
// reference order, natural runs, ties, the key-case rule, the failure codes,
// and a failed pass leaving the data file as it was.
#include "engine/datasources/MergeSort.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/FileLayer.h"
#include "engine/datasources/tests/DataSourcesTestFiles.h"
#include "platform/mac/MacMemory.h"

namespace {

using namespace datasources_test;

std::string Int32Bytes(int32 v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
int32 Int32From(const std::string& s, size_t at)
{
    int32 v;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}

struct Entry {
    std::string key;
    int32 dataOffset;
    int32 recordNumber;
    int32 fields;

    // The keyed record entry as the first pass writes it.
    std::string Bytes() const
    {
        std::string s;
        const int32 length = 29 + int32(key.size()) + 4 * fields;
        s += Int32Bytes(length) + Int32Bytes(1) + Int32Bytes(dataOffset) + Int32Bytes(17) + Int32Bytes(recordNumber);
        s.push_back(char(key.size()));
        s += key;
        s += Int32Bytes(fields) + Int32Bytes(1);
        for (int32 i = 0; i < fields; ++i)
            s += Int32Bytes(recordNumber + i);
        return s;
    }
};

// The order written out from its description: keys compared as C strings
// (a zero byte ends them), upper-cased a-z unless case-sensitive, then the
// data offset.
std::string ComparableKey(const std::string& key, bool caseSensitive)
{
    std::string s = key.substr(0, key.find('\0'));
    if (!caseSensitive) {
        for (char& c : s)
            if (c >= 'a' && c <= 'z')
                c = char(c - 32);
    }
    return s;
}
bool ReferenceLess(const Entry& a, const Entry& b, bool caseSensitive)
{
    const int c = ComparableKey(a.key, caseSensitive).compare(ComparableKey(b.key, caseSensitive));
    return c != 0 ? c < 0 : a.dataOffset < b.dataOffset;
}

std::string Directory(const std::vector<std::pair<int32, int32>>& runs)
{
    std::string s;
    for (const auto& r : runs)
        s += Int32Bytes(r.first) + Int32Bytes(r.second);
    return s;
}

class MergeSorts : public TestFolder {
protected:
    void TearDown() override
    {
        macmem::FailAllocations(0, 0);
        EXPECT_EQ(pool, nullptr) << "every block goes back to the pool";
        PtrPoolDisposeAll(&pool);
        TestFolder::TearDown();
    }

    // Writes the entries as the given runs (each a list of positions in
    // entries, written in that order) to idx2.tmp with directory idx1.tmp.
    void WriteKeyRuns(const std::vector<Entry>& entries, const std::vector<std::vector<size_t>>& runs)
    {
        std::string data;
        std::vector<std::pair<int32, int32>> descriptors;
        for (const auto& run : runs) {
            const int32 start = int32(data.size());
            for (size_t i : run)
                data += entries[i].Bytes();
            descriptors.push_back({start, int32(data.size()) - start});
        }
        WriteBytes(root / "idx2.tmp", data);
        WriteBytes(root / "idx1.tmp", Directory(descriptors));
    }

    int16 SortKeys(bool caseSensitive)
    {
        return SortRecordIndex(&pool, Path("idx1.tmp").c_str(), Path("idx2.tmp").c_str(), caseSensitive, 0);
    }

    // The sorted file holds exactly these entries in this order, the
    // directory one run over all of it, and the pass output is gone.
    void ExpectSortedKeys(const std::vector<Entry>& expected, const std::string& context)
    {
        std::string data;
        for (const Entry& e : expected)
            data += e.Bytes();
        const std::string actual = ReadBytes(root / "idx2.tmp");
        EXPECT_EQ(actual.size(), data.size()) << context;
        EXPECT_TRUE(actual == data) << context;
        EXPECT_EQ(ReadBytes(root / "idx1.tmp"), data.empty() ? "" : Directory({{0, int32(data.size())}})) << context;
        EXPECT_FALSE(fs::exists(root / "idxout.tmp")) << context;
    }

    ptrPoolPage* pool = nullptr;
};

std::vector<Entry> RandomEntries(size_t count, std::mt19937& random)
{
    // Few distinct keys, mixed case, some longer than 8 bytes and some
    // sharing long prefixes, so that ties and every comparison path occur.
    // A zero byte ends a key ("ab", zero, "zz" equals "ab").
    static const std::string kStems[] = {"abc", "ABC", "Abd", "", "x", "prefix-shared-1", "prefix-shared-2",
                                         "prefix-shared", "zz top", "_under", "{brace", "a\xe9", "A\xc9",
                                         std::string("ab\0zz", 5), "ab", "0123456789abcdefX", "0123456789ABCDEFy",
                                         std::string(64, 'k'), std::string(63, 'k'), "\xff\xff\xff\xff\xff\xff\xff\xff\xff"};
    std::vector<Entry> entries;
    int32 offset = 0;
    for (size_t i = 0; i < count; ++i) {
        Entry e;
        e.key = kStems[random() % std::size(kStems)];
        if (random() % 3 == 0)
            e.key += char('a' + random() % 26);
        e.dataOffset = offset;
        e.recordNumber = int32(i);
        e.fields = int32(random() % 12);
        offset += 10 + int32(random() % 50);
        entries.push_back(e);
    }
    return entries;
}

// Splits the data-file order into `runCount` runs of random lengths, each
// sorted as the first pass sorts its buffer.
std::vector<std::vector<size_t>> SortedRuns(const std::vector<Entry>& entries, size_t runCount, bool caseSensitive,
                                            std::mt19937& random)
{
    std::vector<size_t> cuts = {0, entries.size()};
    while (cuts.size() < runCount + 1)
        cuts.push_back(1 + random() % (entries.size() - 1));
    std::sort(cuts.begin(), cuts.end());
    std::vector<std::vector<size_t>> runs;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        std::vector<size_t> run;
        for (size_t k = cuts[i]; k < cuts[i + 1]; ++k)
            run.push_back(k);
        std::sort(run.begin(), run.end(),
                  [&](size_t a, size_t b) { return ReferenceLess(entries[a], entries[b], caseSensitive); });
        runs.push_back(run);
    }
    return runs;
}

// ---- Key sort -------------------------------------------------------------------

// Run counts below, at and far above the fan-in, and a directory longer than
// its 32 KB buffer (more than 4,096 runs), both key-case rules.
TEST_F(MergeSorts, KeySortMatchesTheReferenceOrder)
{
    struct Case {
        size_t entries;
        size_t runs;
    };
    const Case cases[] = {{1, 1}, {50, 1}, {50, 2}, {300, 3}, {3000, size_t(kMergeFanIn)},
                          {3000, size_t(kMergeFanIn) + 1}, {12000, 5000}};
    std::mt19937 random(7);
    for (bool caseSensitive : {false, true}) {
        for (const Case& c : cases) {
            const std::string context = std::to_string(c.entries) + " entries in " + std::to_string(c.runs) +
                                        " runs, case " + (caseSensitive ? "on" : "off");
            std::vector<Entry> entries = RandomEntries(c.entries, random);
            WriteKeyRuns(entries, SortedRuns(entries, c.runs, caseSensitive, random));
            ASSERT_EQ(SortKeys(caseSensitive), 0) << context;
            std::stable_sort(entries.begin(), entries.end(),
                             [&](const Entry& a, const Entry& b) { return ReferenceLess(a, b, caseSensitive); });
            ExpectSortedKeys(entries, context);
        }
    }
}

TEST_F(MergeSorts, OneRunIsCopiedUnchanged)
{
    const std::vector<Entry> entries = {{"a", 0, 0, 2}, {"b", 20, 1, 0}, {"c", 40, 2, 5}};
    WriteKeyRuns(entries, {{0, 1, 2}});
    const std::string before = ReadBytes(root / "idx2.tmp");
    ASSERT_EQ(SortKeys(false), 0);
    EXPECT_EQ(ReadBytes(root / "idx2.tmp"), before);
    ExpectSortedKeys(entries, "one run");
}

// Three overlapping runs, and three whose third run follows the first two.
TEST_F(MergeSorts, OverlappingAndFollowingRunsMergeIntoOne)
{
    const std::vector<Entry> overlapping = {{"b", 0, 0, 1}, {"f", 10, 1, 1}, {"a", 20, 2, 1},
                                            {"e", 30, 3, 1}, {"c", 40, 4, 1}, {"d", 50, 5, 1}};
    WriteKeyRuns(overlapping, {{0, 1}, {2, 3}, {4, 5}});
    ASSERT_EQ(SortKeys(false), 0);
    ExpectSortedKeys({overlapping[2], overlapping[0], overlapping[4], overlapping[5], overlapping[3], overlapping[1]},
                     "overlapping");

    const std::vector<Entry> following = {{"b", 0, 0, 1}, {"d", 10, 1, 1}, {"a", 20, 2, 1},
                                          {"c", 30, 3, 1}, {"e", 40, 4, 1}, {"f", 50, 5, 1}};
    WriteKeyRuns(following, {{0, 1}, {2, 3}, {4, 5}});
    ASSERT_EQ(SortKeys(false), 0);
    ExpectSortedKeys({following[2], following[0], following[3], following[1], following[4], following[5]},
                     "following");
}

TEST_F(MergeSorts, EqualKeysKeepAscendingDataOffsets)
{
    // Run 2 holds the smaller offsets of the same key: they go first.
    const std::vector<Entry> entries = {{"k", 40, 4, 1}, {"k", 60, 6, 1}, {"k", 0, 0, 1}, {"k", 20, 2, 1},
                                        {"j", 80, 8, 1}};
    WriteKeyRuns(entries, {{0, 1}, {4, 2, 3}});
    ASSERT_EQ(SortKeys(true), 0);
    ExpectSortedKeys({entries[4], entries[2], entries[3], entries[0], entries[1]}, "equal keys");
}

TEST_F(MergeSorts, KeyCaseFlagDecidesWhetherAbcEqualsABC)
{
    const std::vector<Entry> entries = {{"abc", 0, 0, 1}, {"ABC", 10, 1, 1}};
    // Case off: equal keys stay in data-file order.
    WriteKeyRuns(entries, {{0}, {1}});
    ASSERT_EQ(SortKeys(false), 0);
    ExpectSortedKeys({entries[0], entries[1]}, "case off");
    // Case on: ABC sorts first.
    WriteKeyRuns(entries, {{0}, {1}});
    ASSERT_EQ(SortKeys(true), 0);
    ExpectSortedKeys({entries[1], entries[0]}, "case on");
}

// Upper-cased copies, not lower-cased: '_' lies between 'Z' and 'a'.
TEST_F(MergeSorts, CaseFoldingIsToUpperCase)
{
    const std::vector<Entry> entries = {{"_", 0, 0, 1}, {"a", 10, 1, 1}};
    WriteKeyRuns(entries, {{0}, {1}});
    ASSERT_EQ(SortKeys(false), 0);
    ExpectSortedKeys({entries[1], entries[0]}, "A before _");
}

// A run that is not in order is cut into natural runs and still sorted, in a
// second pass. Bytes behind the listed runs are not data: the second pass
// writes over the first pass's input, which must not keep its longer tail.
TEST_F(MergeSorts, UnorderedRunIsSortedThroughNaturalRuns)
{
    const std::vector<Entry> entries = {{"c", 0, 0, 1}, {"a", 10, 1, 1}, {"b", 20, 2, 1}};
    WriteKeyRuns(entries, {{0, 1, 2}});
    WriteBytes(root / "idx2.tmp", ReadBytes(root / "idx2.tmp") + "unlisted tail");
    ASSERT_EQ(SortKeys(false), 0);
    ExpectSortedKeys({entries[1], entries[2], entries[0]}, "unordered run");

    // Keys alike in their first 8 bytes: the break is seen in later bytes.
    const std::vector<Entry> alike = {{"prefix-shared-b", 0, 0, 1}, {"prefix-shared-a", 10, 1, 1}};
    WriteKeyRuns(alike, {{0, 1}});
    ASSERT_EQ(SortKeys(false), 0);
    ExpectSortedKeys({alike[1], alike[0]}, "unordered run of keys alike at the start");
}

TEST_F(MergeSorts, EmptyDirectoryLeavesNoData)
{
    WriteBytes(root / "idx2.tmp", "");
    WriteBytes(root / "idx1.tmp", "");
    ASSERT_EQ(SortKeys(false), 0);
    ExpectSortedKeys({}, "empty");
}

// ---- Record-number sort -----------------------------------------------------------

TEST_F(MergeSorts, RecordNumberSortOrdersReferences)
{
    std::mt19937 random(11);
    for (size_t runCount : {size_t(1), size_t(2), size_t(700)}) {
        // References arrive grouped by key: record numbers ascend within a
        // group and fall back between groups.
        std::vector<int32> numbers(20000);
        for (size_t i = 0; i < numbers.size(); ++i)
            numbers[i] = int32(i);
        std::shuffle(numbers.begin(), numbers.end(), random);
        std::vector<size_t> cuts = {0, numbers.size()};
        while (cuts.size() < runCount + 1)
            cuts.push_back(1 + random() % (numbers.size() - 1));
        std::sort(cuts.begin(), cuts.end());
        std::string data;
        std::vector<std::pair<int32, int32>> descriptors;
        for (size_t i = 0; i + 1 < cuts.size(); ++i) {
            std::sort(numbers.begin() + long(cuts[i]), numbers.begin() + long(cuts[i + 1]));
            const int32 start = int32(data.size());
            for (size_t k = cuts[i]; k < cuts[i + 1]; ++k)
                data += Int32Bytes(numbers[k]) + Int32Bytes(numbers[k] % 97) + Int32Bytes(numbers[k] * 3);
            descriptors.push_back({start, int32(data.size()) - start});
        }
        WriteBytes(root / "idx4.tmp", data);
        WriteBytes(root / "idx3.tmp", Directory(descriptors));

        ASSERT_EQ(SortKeyIndex(&pool, Path("idx3.tmp").c_str(), Path("idx4.tmp").c_str(), 0), 0) << runCount;
        const std::string sorted = ReadBytes(root / "idx4.tmp");
        ASSERT_EQ(sorted.size(), data.size());
        for (int32 i = 0; i < int32(numbers.size()); ++i) {
            ASSERT_EQ(Int32From(sorted, size_t(i) * 12), i) << runCount << " runs";
            ASSERT_EQ(Int32From(sorted, size_t(i) * 12 + 4), i % 97);
            ASSERT_EQ(Int32From(sorted, size_t(i) * 12 + 8), i * 3);
        }
        EXPECT_EQ(ReadBytes(root / "idx3.tmp"), Directory({{0, int32(data.size())}}));
        EXPECT_FALSE(fs::exists(root / "sidxout.tmp"));
    }
}

// ---- Failures -------------------------------------------------------------------

// Broken directories and runs answer the read codes of each sort; the data
// file is left as it was and the pass output deleted.
TEST_F(MergeSorts, BrokenInputAnswersTheReadCodes)
{
    const std::string entryA = Entry{"a", 0, 0, 1}.Bytes();
    const std::string entryB = Entry{"b", 10, 1, 1}.Bytes();
    const int32 keyed = int32(entryA.size());
    const std::string refs = std::string(12, '\1') + std::string(12, '\2');
    struct Case {
        const char* what;
        bool keys;
        std::string data;
        std::string directory;
        int16 expected;
    };
    const std::vector<Case> cases = {
        {"directory cut inside a descriptor", true, entryA, Directory({{0, keyed}}) + "abcd", 18},
        {"run beyond the data", true, entryA, Directory({{0, keyed}, {keyed, keyed}}), 19},
        {"negative run start", true, entryA, Directory({{-8, keyed}}), 19},
        {"run ends inside an entry", true, entryA + entryB, Directory({{0, keyed + 3}}), 19},
        {"entry too short for its key", true, Int32Bytes(22) + std::string(16, '\0') + "\x05" + "k", Directory({{0, 22}}),
         19},
        {"reference directory cut", false, refs, Directory({{0, 24}}) + "x", 18},
        {"reference run beyond the data", false, refs, Directory({{0, 36}}), 172},
        {"reference run inside a reference", false, refs, Directory({{0, 20}}), 172},
    };
    for (const Case& c : cases) {
        const char* data = c.keys ? "idx2.tmp" : "idx4.tmp";
        const char* directory = c.keys ? "idx1.tmp" : "idx3.tmp";
        WriteBytes(root / data, c.data);
        WriteBytes(root / directory, c.directory);
        const int16 status = c.keys ? SortRecordIndex(&pool, Path(directory).c_str(), Path(data).c_str(), false, 0)
                                    : SortKeyIndex(&pool, Path(directory).c_str(), Path(data).c_str(), 0);
        EXPECT_EQ(status, c.expected) << c.what;
        EXPECT_EQ(ReadBytes(root / data), c.data) << c.what;
        EXPECT_FALSE(fs::exists(root / "idxout.tmp")) << c.what;
        EXPECT_FALSE(fs::exists(root / "sidxout.tmp")) << c.what;
    }
}

TEST_F(MergeSorts, MissingFilesAndStatusesPassThrough)
{
    EXPECT_EQ(SortKeys(false), kFileOpenErr);
    EXPECT_EQ(SortRecordIndex(&pool, Path("idx1.tmp").c_str(), Path("idx2.tmp").c_str(), false, 31), 31);
    EXPECT_EQ(SortKeyIndex(&pool, Path("idx3.tmp").c_str(), Path("idx4.tmp").c_str(), 31), 31);
    EXPECT_FALSE(fs::exists(root / "idxout.tmp"));
}

TEST_F(MergeSorts, PassOutputThatCannotBeDeletedAnswers203)
{
    WriteKeyRuns({{"a", 0, 0, 1}}, {{0}});
    fs::create_directories(root / "idxout.tmp" / "inside");
    EXPECT_EQ(SortKeys(false), 203);
}

// Every allocation of a sort failing in turn: the sort answers an
// out-of-memory code, frees everything and leaves the data file as it was.
TEST_F(MergeSorts, OutOfMemoryAtEveryAllocation)
{
    std::mt19937 random(3);
    std::vector<Entry> entries = RandomEntries(400, random);
    WriteKeyRuns(entries, SortedRuns(entries, 4, false, random));
    const std::string data = ReadBytes(root / "idx2.tmp");
    const std::string directory = ReadBytes(root / "idx1.tmp");
    const long blocks = macmem::LiveBlocks();
    int16 status = -1;
    long skip = 0;
    for (; status != 0 && skip < 200; ++skip) {
        WriteBytes(root / "idx2.tmp", data);
        WriteBytes(root / "idx1.tmp", directory);
        macmem::FailAllocations(skip, 1);
        status = SortKeys(false);
        macmem::FailAllocations(0, 0);
        EXPECT_EQ(macmem::LiveBlocks(), blocks) << "allocation " << skip;
        if (status != 0) {
            EXPECT_TRUE(status == 12 || status == 14) << "allocation " << skip << " gave " << status;
            EXPECT_EQ(ReadBytes(root / "idx2.tmp"), data) << "allocation " << skip;
            EXPECT_FALSE(fs::exists(root / "idxout.tmp"));
        }
    }
    EXPECT_EQ(status, 0);
    EXPECT_GT(skip, 5) << "the sort allocates its paths, files and heap";
}

// A write that fails in the middle of a pass (the file-size limit stops the
// pass output half-way) ends the sort before the exchange: the data file is
// as it was. Run in a child process, which alone carries the limit.
int SortUnderFileSizeLimit(bool keys, const std::string& folder, rlim_t limit)
{
    signal(SIGXFSZ, SIG_IGN);
    const std::string dataPath = folder + (keys ? "/idx2.tmp" : "/idx4.tmp");
    const std::string before = ReadBytes(dataPath);
    rlimit r = {limit, limit};
    setrlimit(RLIMIT_FSIZE, &r);
    ptrPoolPage* pool = nullptr;
    const int16 status = keys ? SortRecordIndex(&pool, (folder + "/idx1.tmp").c_str(), dataPath.c_str(), false, 0)
                              : SortKeyIndex(&pool, (folder + "/idx3.tmp").c_str(), dataPath.c_str(), 0);
    const bool unchanged = ReadBytes(dataPath) == before;
    const bool outputGone = !fs::exists(folder + (keys ? "/idxout.tmp" : "/sidxout.tmp"));
    return unchanged && outputGone && pool == nullptr ? status : 99;
}

TEST_F(MergeSorts, WriteFailureMidPassLeavesTheDataFile)
{
    std::mt19937 random(5);
    std::vector<Entry> entries = RandomEntries(3000, random);
    WriteKeyRuns(entries, SortedRuns(entries, 40, false, random));
    const rlim_t keyLimit = rlim_t(fs::file_size(root / "idx2.tmp") / 2);
    EXPECT_EXIT(std::exit(SortUnderFileSizeLimit(true, root.string(), keyLimit)), ::testing::ExitedWithCode(20), "");

    std::string refs;
    for (int32 i = 0; i < 5000; ++i)
        refs += Int32Bytes(4999 - i) + Int32Bytes(0) + Int32Bytes(0);
    WriteBytes(root / "idx4.tmp", refs);
    std::vector<std::pair<int32, int32>> descriptors;
    for (int32 i = 0; i < 5000; ++i)
        descriptors.push_back({i * 12, 12});
    WriteBytes(root / "idx3.tmp", Directory(descriptors));
    EXPECT_EXIT(std::exit(SortUnderFileSizeLimit(false, root.string(), rlim_t(refs.size() / 2))),
                ::testing::ExitedWithCode(173), "");
}

// ---- The in-memory orders -------------------------------------------------------

TEST(MergeSortOrders, InMemorySortsAgreeWithTheMerge)
{
    std::mt19937 random(9);
    std::vector<Entry> entries = RandomEntries(500, random);
    std::shuffle(entries.begin(), entries.end(), random);
    for (bool caseSensitive : {false, true}) {
        std::vector<std::string> bytes;
        for (const Entry& e : entries)
            bytes.push_back(e.Bytes());
        std::vector<const uint8*> list;
        for (const std::string& b : bytes)
            list.push_back(reinterpret_cast<const uint8*>(b.data()));
        SortKeyedEntries(list.data(), int32(list.size()), caseSensitive);
        std::vector<Entry> expected = entries;
        std::sort(expected.begin(), expected.end(),
                  [&](const Entry& a, const Entry& b) { return ReferenceLess(a, b, caseSensitive); });
        for (size_t i = 0; i < list.size(); ++i)
            ASSERT_EQ(std::memcmp(list[i], expected[i].Bytes().data(), expected[i].Bytes().size()), 0) << i;
    }
    const std::string lower = Entry{"abc", 5, 0, 0}.Bytes();
    const std::string upper = Entry{"ABC", 5, 0, 0}.Bytes();
    const auto* a = reinterpret_cast<const uint8*>(lower.data());
    const auto* b = reinterpret_cast<const uint8*>(upper.data());
    EXPECT_EQ(CompareKeyedEntries(a, b, false), 0);
    EXPECT_GT(CompareKeyedEntries(a, b, true), 0);

    std::vector<std::string> refs;
    for (int32 n : {5, -1, 3, 0})
        refs.push_back(Int32Bytes(n) + Int32Bytes(0) + Int32Bytes(0));
    std::vector<const uint8*> list;
    for (const std::string& r : refs)
        list.push_back(reinterpret_cast<const uint8*>(r.data()));
    SortRecordRefs(list.data(), int32(list.size()));
    std::vector<int32> order;
    for (const uint8* p : list)
        order.push_back(Int32From(std::string(reinterpret_cast<const char*>(p), 12), 0));
    EXPECT_EQ(order, (std::vector<int32>{-1, 0, 3, 5}));
}

}   // namespace
