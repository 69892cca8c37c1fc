// Index files: names that stay inside the "Index Files" folder, unique
// per-machine names, the hardware address, the field table look-ups, the
// currency tests (data file date and length, definition changes, the
// record-offset option), damaged index files that must be rebuilt rather
// than trusted, and data files of 2 GiB and more.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/datasources/tests/IndexTestSupport.h"
#include "platform/mac/MacMemory.h"

namespace {

using namespace index_test;

// ---- Names ---------------------------------------------------------------------------

TEST(IndexFileNames, DefinitionNamesAreMappedOrRefused)
{
    struct Case {
        std::string name;
        const char* file;   // null: refused
    };
    // Path separators, colons, control bytes and the delete character each become one underscore,
    // so "../etc" comes out as the single component ".._etc" and cannot climb out of the folder.
    // The names "." and ".." hold nothing to replace and would still name a folder, so they are
    // refused like the empty name, while "..." is an ordinary file name. The NUL case needs the
    // explicit length of 3, because a plain literal would end at "a".
    const std::vector<Case> cases = {
        {"Customers", "Customers"},     {"a/b", "a_b"},   {"../etc", ".._etc"}, {"a:b", "a_b"},
        {std::string("a\0b", 3), "a_b"}, {"tab\tx", "tab_x"}, {"del\x7f", "del_"}, {"...", "..."},
        {".", nullptr},                  {"..", nullptr},  {"", nullptr},
    };
    for (const Case& c : cases) {
        Str255 name;
        SetPStr(name, c.name);
        char file[kIndexPathSize];
        const int16 status = MapDefinitionFileName(name, file, 0);
        if (c.file == nullptr) {
            // On refusal only the status counts; the contents of the file buffer are not checked.
            EXPECT_EQ(status, kIndexCreateErr) << c.name;
        } else {
            EXPECT_EQ(status, 0) << c.name;
            EXPECT_STREQ(file, c.file);
        }
    }
}

class IndexFileTest : public IndexTest {};

TEST_F(IndexFileTest, IndexFilesAreNamedPerDefinitionOrPerMachine)
{
    Definition d("Orders", 2, 1);
    const std::string data = DataFile("d.csv", "a,1\n");
    char first[kIndexPathSize];
    ASSERT_EQ(CreateIndex(d, data, first), 0);
    // With the mode flag off the definition's own name becomes the file name, so a second creation
    // for "Orders" would land on the same path.
    EXPECT_EQ(fs::path(first), IndexFolder() / "Orders");
    // The placeholder names the data file and nothing else.
    const std::string placeholder = ReadBytes(first);
    // This has to be an ASSERT: substr throws when its start lies beyond the end of the string, so
    // a file shorter than 256 bytes must stop the test here.
    ASSERT_EQ(placeholder.size(), size_t(kIndexHeaderSize));
    EXPECT_EQ(placeholder.substr(256, data.size()), data);
    EXPECT_EQ(placeholder[0], 0);

    // Unique names: never the same twice, even within one millisecond.
    GetAppPrefs().SetByte(kPrefsModeFlagA, 1);
    // Room for the twelve hex digits of a hardware address plus the closing NUL.
    char digits[13];
    GetIndexNameAddress(digits);
    std::vector<std::string> names;
    for (int i = 0; i < 5; ++i) {
        char path[kIndexPathSize];
        ASSERT_EQ(CreateIndex(d, data, path), 0);
        EXPECT_EQ(fs::path(path).parent_path(), IndexFolder());
        names.push_back(fs::path(path).filename().string());
        // The address digits lead the name and more than ten further characters must follow. On a
        // machine that yields no address the prefix is empty, this check passes trivially, and the
        // length check below still demands the remaining part.
        EXPECT_EQ(names.back().compare(0, std::strlen(digits), digits), 0);
        EXPECT_GT(names.back().size(), std::strlen(digits) + 10);
    }
    // std::unique only collapses neighbours, so the names are sorted first. If it returns the old
    // end, nothing was collapsed and all five names differ.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());

    // The default definition always gets a unique name.
    GetAppPrefs().SetByte(kPrefsModeFlagA, 0);
    Definition standard("Default", 2, 1);
    char path[kIndexPathSize];
    ASSERT_EQ(CreateIndex(standard, data, path), 0);
    EXPECT_NE(fs::path(path).filename().string(), "Default");
}

// The housekeeping hooks below capture nothing, so they record into these namespace variables. The
// values outlive the test, which is why it clears both lists before use. gQueuedStatus is what the
// queue hook returns, so a test can choose success or failure.
int16 gQueuedStatus = 0;
std::vector<std::string> gQueued;
std::vector<std::string> gKept;

TEST_F(IndexFileTest, DataFileRoutesOfIndexCreation)
{
    // The first hook receives the old index that is to be queued, the second the new index that is
    // to be kept.
    SetIndexFileHousekeeping(
        [](const char* path, int16) -> int16 {
            gQueued.push_back(path);
            return gQueuedStatus;
        },
        [](const char* path) { gKept.push_back(path); });
    gQueued.clear();
    gKept.clear();
    Definition d("Routes", 2, 1);
    const std::string given = DataFile("given.csv", "a,1\n");
    const std::string run = DataFile("run.csv", "b,2\n");
    char indexPath[kIndexPathSize];
    uint8 cancelled = 0;
    int16 answer = 0;

    // No data file anywhere: the dialog a server cannot show answers cancelled.
    std::strcpy(indexPath, "/old/index");
    // Cancelling is not an error: the status is 0 and only the cancelled flag tells that no index
    // was made. A caller that looks at the status alone would go on with the old path, which is
    // left as it was.
    EXPECT_EQ(CreateIndexFile(&pool, d->name, indexPath, nullptr, true, &cancelled, &answer, 0, nullptr), 0);
    EXPECT_EQ(cancelled, 1);
    EXPECT_STREQ(indexPath, "/old/index");

    // The given file; the old index is queued and the queue's failure is the
    // result; the new file is spared by the housekeeping.
    gQueuedStatus = 60;
    Ptr dataOut = nullptr;
    // The queue's status 60 is returned although the new index already exists: indexPath and
    // dataOut are both filled in. A caller must therefore release dataOut on this failure too.
    EXPECT_EQ(CreateIndexFile(&pool, d->name, indexPath, &dataOut, true, &cancelled, &answer, 0, given.c_str()), 60);
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(gQueued, std::vector<std::string>{"/old/index"});
    // By now indexPath has been overwritten with the new path, so this compares the kept file with
    // the new index, not with "/old/index". The one-element lists also show that each hook ran
    // exactly once.
    EXPECT_EQ(gKept, std::vector<std::string>{indexPath});
    ASSERT_NE(dataOut, nullptr);
    EXPECT_STREQ(dataOut, given.c_str());
    // The returned data path is a block of its own that the caller disposes of; each successful
    // call below hands out another.
    DisposePtr(dataOut);
    gQueuedStatus = 0;

    // A module-driven run takes its own data file, and fails when it is gone.
    SetModuleDrivenRun(true);
    SetRunDataFilePath(run.c_str());
    // Both paths are supplied here, the run's and the given one, and the run's must win.
    EXPECT_EQ(CreateIndexFile(&pool, d->name, indexPath, &dataOut, true, &cancelled, &answer, 0, given.c_str()), 0);
    EXPECT_STREQ(dataOut, run.c_str());
    EXPECT_EQ(gQueued.size(), 1u);   // not queued on this route
    DisposePtr(dataOut);
    // The given file still exists, but a run whose own file is missing must fail rather than
    // quietly index other data.
    SetRunDataFilePath((root / "gone.csv").c_str());
    EXPECT_EQ(CreateIndexFile(&pool, d->name, indexPath, &dataOut, true, &cancelled, &answer, 0, given.c_str()),
              kRunDataFileMissingErr);
    // The run settings are shared state outside the fixture, so they are put back before anything
    // else depends on them.
    SetRunDataFilePath(nullptr);
    SetModuleDrivenRun(false);
    SetIndexFileHousekeeping(nullptr, nullptr);

    // Reading the placeholder back; codes for missing and unreadable files.
    int16 code = 0;
    // The status stays 0 in all four reads and the outcome is in code: 0 when the data file was
    // found, -3 when it is gone or the index cannot be read, -2 when the index itself is absent.
    // The path read back is still that of run.csv, so the failed call above left the earlier
    // placeholder intact.
    EXPECT_EQ(OpenIndexFile(&pool, d->name, indexPath, true, false, &dataOut, &code, 0), 0);
    EXPECT_EQ(code, 0);
    ASSERT_NE(dataOut, nullptr);
    EXPECT_STREQ(dataOut, run.c_str());
    DisposePtr(dataOut);
    fs::remove(run);
    EXPECT_EQ(OpenIndexFile(&pool, d->name, indexPath, true, false, &dataOut, &code, 0), 0);
    EXPECT_EQ(code, -3);
    EXPECT_EQ(dataOut, nullptr);
    // Five bytes are far less than a header, so no data path can be taken from the file.
    WriteBytes(indexPath, "short");
    EXPECT_EQ(OpenIndexFile(&pool, d->name, indexPath, true, false, &dataOut, &code, 0), 0);
    EXPECT_EQ(code, -3);
    std::strcpy(indexPath, (root / "absent").c_str());
    EXPECT_EQ(OpenIndexFile(&pool, d->name, indexPath, true, false, &dataOut, &code, 0), 0);
    EXPECT_EQ(code, -2);
    EXPECT_EQ(dataOut, nullptr);
}

TEST_F(IndexFileTest, HardwareAddressComesFromTheFirstRealInterface)
{
    // A small copy of the Linux layout for network interfaces: one folder for each interface, with
    // its type and address in text files that end in a newline. Using it keeps the result
    // independent of the machine running the test.
    const fs::path net = root / "net";
    auto iface = [&](const std::string& name, const std::string& type, const std::string& address) {
        fs::create_directories(net / name);
        WriteBytes(net / name / "type", type + "\n");
        WriteBytes(net / name / "address", address + "\n");
    };
    char address[18];
    // The folder has not been created yet, so a missing directory counts as having no interface.
    EXPECT_EQ(GetPrimaryMACAddressFrom(net.c_str(), address), kNoNetworkInterfaceErr);
    iface("lo", "772", "00:00:00:00:00:00");
    iface("dummy0", "1", "00:00:00:00:00:00");
    iface("wlan0", "1", "AA:BB:CC:DD:EE:01");
    // "lo" differs in type and "dummy0" has the accepted type but an all-zero address, so both are
    // passed over and "wlan0" is left. Its address comes back in lower case and without the
    // newline, which is what fits the 18-byte buffer: 17 characters and the NUL.
    EXPECT_EQ(GetPrimaryMACAddressFrom(net.c_str(), address), 0);
    EXPECT_STREQ(address, "aa:bb:cc:dd:ee:01");
    // Created last, yet chosen over "wlan0", so the order of creation does not decide. Its name
    // also sorts first.
    iface("eth0", "1", "02:42:ac:11:00:02");
    EXPECT_EQ(GetPrimaryMACAddressFrom(net.c_str(), address), 0);
    EXPECT_STREQ(address, "02:42:ac:11:00:02");
    char digits[13];
    GetIndexNameAddressFrom(net.c_str(), digits);
    EXPECT_STREQ(digits, "0242ac110002");

    // No interface: the setting, reduced to its digits; without it, nothing.
    const fs::path none = root / "none";
    fs::create_directories(none);
    // This call returns no status; an empty string is the only sign that neither an interface nor
    // the setting gave an address.
    GetIndexNameAddressFrom(none.c_str(), digits);
    EXPECT_STREQ(digits, "");
    // The colons, the slash and the "x" are all dropped and the letters lowered, leaving twelve
    // digits. These digits begin an index file name, so a slash from the setting must not get
    // through.
    GetAppPrefs().SetPStr(kPrefsHardwareAddress, "00:1B:63:84:45:E6/x", 256);
    GetIndexNameAddressFrom(none.c_str(), digits);
    EXPECT_STREQ(digits, "001b638445e6");
}

TEST(IndexFieldTable, NumbersAndNamesAreLookedUp)
{
    Definition d("Fields", 0, 1);
    // Inserted out of order and with gaps, so the look-ups cannot rely on the order of insertion
    // or on consecutive numbers.
    const std::vector<std::pair<int16, std::string>> fields = {{3, "Name"}, {1, "Id"}, {7, "City"}};
    for (const auto& f : fields) {
        Str255 name;
        SetPStr(name, f.second);
        InsertFieldNameEntry(d->fieldNames, f.first, name);
    }
    struct NameCase {
        const char* name;
        int16 number;
    };
    for (const NameCase& c : std::vector<NameCase>{{"name", 3}, {"ID", 1}, {"city", 7}, {"Zip", -1}, {"", -1}}) {
        Str255 name;
        SetPStr(name, c.name);
        // Preset to a value no case expects, so a look-up that leaves the number untouched is
        // noticed. A name that is not found, or an empty one, gives -1 with status 0, and letter
        // case is ignored.
        int16 number = 99;
        EXPECT_EQ(FindFieldNumber(d->fieldNames, name, &number, 0), 0);
        EXPECT_EQ(number, c.number) << c.name;
    }
    struct NumberCase {
        int16 number;
        const char* name;
        uint8 missing;
    };
    // The highest field is 7. Number 5 lies in a gap below it and gives an empty name that is not
    // reported missing, while 8, 0 and -2 fall outside the table and are. An empty name alone
    // therefore does not mean that the number is out of range.
    for (const NumberCase& c : std::vector<NumberCase>{{3, "Name", 0}, {5, "", 0}, {8, "", 1}, {0, "", 1}, {-2, "", 1}}) {
        Str255 name;
        uint8 missing = 9;
        EXPECT_EQ(GetFieldNameByNumber(d->fieldNames, c.number, name, &missing, 0), 0);
        // A Str255 holds its length in byte 0 and its text from byte 1, without a closing NUL, so
        // the length has to be passed on.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), c.name) << c.number;
        EXPECT_EQ(missing, c.missing) << c.number;
    }
}

// ---- Currency ------------------------------------------------------------------------

class IndexCurrency : public IndexTest {
protected:
    void SetUp() override
    {
        IndexTest::SetUp();
        def = std::make_unique<Definition>("Stock", 3, 2);
        dataPath = DataFile("stock.csv", "1,b,x\n2,a,y\n3,b,z\n");
        ASSERT_EQ(CreateAndBuild(*def, dataPath, indexPath), 0);
        // CheckDataSource is given no index path, only the definition, so the definition must
        // carry the path of the built index.
        std::strcpy((*def)->databasePath, indexPath);
    }
    void TearDown() override
    {
        // Closed before the base fixture is torn down, because the tables were opened with its
        // pool. This also runs for tests that left no index open.
        CloseIndexTables(&pool, &index, 0);
        IndexTest::TearDown();
    }

    // The index opened and tested; false when it did not open.
    bool Current(const ddfRec* definition)
    {
        // The index stays open on return so that a test can look inside it; the one from the
        // previous call therefore has to be closed first.
        CloseIndexTables(&pool, &index, 0);
        EXPECT_EQ(OpenIndexTables(&pool, indexPath, definition, &index, 0), 0);
        if (index == nullptr)
            return false;
        uint8 current = 9;
        EXPECT_EQ(IsIndexCurrent(index, definition, &current, 0), 0);
        return current == 1;
    }
    // Asks the same question through the definition alone, without opened tables. It sees less
    // than Current: a changed custom delimiter text or an absent record-offset table passes here
    // and fails there. The index must be found in either case, even when it is stale.
    bool CheckedCurrent(const ddfRec* definition)
    {
        uint8 has = 0;
        uint8 current = 9;
        char path[kIndexPathSize];
        EXPECT_EQ(CheckDataSource(definition, &has, &current, path, nullptr, nullptr, 0), 0);
        EXPECT_EQ(has, 1);
        return current == 1;
    }
    void SetDataTime(fs::file_time_type t) { fs::last_write_time(dataPath, t); }

    std::unique_ptr<Definition> def;
    std::string dataPath;
    char indexPath[kIndexPathSize] = {0};
    dbIndexRec* index = nullptr;
};

TEST_F(IndexCurrency, FreshIndexIsCurrentAndTakesTheDefinition)
{
    EXPECT_TRUE(Current(def->get()));
    // Six bytes are the length byte and the five letters of "Stock".
    EXPECT_EQ(std::memcmp(index->definition.name, (*def)->name, 6), 0);
    // The three data lines are expected to give 4 here, so this count must not be read as the
    // number of lines.
    EXPECT_EQ(index->recordCount, 4);
    EXPECT_TRUE(CheckedCurrent(def->get()));
}

TEST_F(IndexCurrency, DataFileChangesMakeItStale)
{
    const auto built = fs::last_write_time(dataPath);
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    // The date is compared for equality, not for being newer, so an older file is stale as well.
    // The two length cases put the old date back after writing, so that only the size differs: 18
    // bytes become 24 or 12.
    const std::vector<Case> cases = {
        {"newer date", [&] { SetDataTime(built + std::chrono::seconds(5)); }},
        {"older date", [&] { SetDataTime(built - std::chrono::seconds(3600)); }},
        {"longer, same date",
         [&] {
             WriteBytes(dataPath, ReadBytes(dataPath) + "4,c,w\n");
             SetDataTime(built);
         }},
        {"shorter, same date",
         [&] {
             WriteBytes(dataPath, "1,b,x\n2,a,y\n");
             SetDataTime(built);
         }},
    };
    const std::string original = ReadBytes(dataPath);
    for (const Case& c : cases) {
        WriteBytes(dataPath, original);
        SetDataTime(built);
        // Shows that restoring the content and date really made the index current again, so a
        // failure below belongs to this case and not to the one before.
        ASSERT_TRUE(Current(def->get())) << c.what;
        c.change();
        EXPECT_FALSE(Current(def->get())) << c.what;
        EXPECT_FALSE(CheckedCurrent(def->get())) << c.what;
    }
}

TEST_F(IndexCurrency, DefinitionChangesThatSplitOrKeyOtherwiseMakeItStale)
{
    struct Case {
        const char* what;
        std::function<void(ddfRec*)> change;
        bool current;         // IsIndexCurrent
        bool checkedCurrent;  // CheckDataSource
    };
    // Only what alters how records are split or keyed counts. Renaming the key field and the key
    // together still leads to the same field, "item" matching "Item" regardless of case, so the
    // index stays valid. The custom delimiter text has no effect while the definition does not
    // select a custom delimiter.
    const std::vector<Case> cases = {
        {"key field number", [](ddfRec* d) { SetPStr(d->keyField, "f3"); }, false, false},
        {"key field renamed, same number",
         [](ddfRec* d) {
             SetPStr(d->fieldNames[1].name, "Item");
             SetPStr(d->keyField, "item");
         },
         true, true},
        {"key case", [](ddfRec* d) { d->useKeyfieldCase = 0; }, false, false},
        {"field delimiter", [](ddfRec* d) { d->fieldDelimiter = 3; }, false, false},
        {"record delimiter", [](ddfRec* d) { d->recordDelimiter = 1; }, false, false},
        {"data type", [](ddfRec* d) { d->dataType = 1; }, false, false},
        {"qualifier use", [](ddfRec* d) { d->useTextQualifier = 0; }, false, false},
        {"qualifier text", [](ddfRec* d) { SetPStr(d->textQualifier, "'"); }, false, false},
        {"qualifier detection", [](ddfRec* d) { d->autoDetectTextQualifier = 1; }, false, false},
        {"custom delimiter text only", [](ddfRec* d) { SetPStr(d->fDelimiter, ";"); }, true, true},
        {"name", [](ddfRec* d) { SetPStr(d->name, "Other"); }, true, true},
    };
    for (const Case& c : cases) {
        Definition changed("Stock", 3, 2);
        // A full copy takes along databasePath as well, so CheckDataSource finds the same index,
        // and each case starts from the definition the index was built with.
        std::memcpy(changed.get(), def->get(), sizeof(ddfRec));
        c.change(changed.get());
        EXPECT_EQ(Current(changed.get()), c.current) << c.what;
        EXPECT_EQ(CheckedCurrent(changed.get()), c.checkedCurrent) << c.what;
    }
}

TEST_F(IndexCurrency, ChangedCustomDelimiterIsStaleOnlyForTheOpenTest)
{
    Definition custom("Custom", 3, 2);
    custom->fieldDelimiter = 5;
    SetPStr(custom->fDelimiter, "|");
    const std::string path = DataFile("custom.txt", "1|b\n2|a\n");
    char customIndex[kIndexPathSize];
    ASSERT_EQ(CreateAndBuild(custom, path, customIndex), 0);
    // Both routes must be pointed at the new index: CheckDataSource follows databasePath, while
    // Current opens the fixture's indexPath.
    std::strcpy(custom->databasePath, customIndex);
    std::strcpy(indexPath, customIndex);
    ASSERT_TRUE(Current(custom.get()));
    // fieldDelimiter keeps its value, so the delimiter text is the only difference between the
    // definition and the index.
    SetPStr(custom->fDelimiter, "#");
    EXPECT_FALSE(Current(custom.get()));
    EXPECT_TRUE(CheckedCurrent(custom.get()));
}

TEST_F(IndexCurrency, RecordOffsetOptionRequiresTheTableWhenOpened)
{
    GetAppPrefs().SetByte(kPrefsIndexRecordOffsets, 0);
    int16 answer = 0;
    // Rebuilt with the option off, so the index has no record-offset table. Turning the option on
    // makes this same file stale for the open test, and turning it off again makes it current
    // without another build.
    ASSERT_EQ(BuildIndex(def->get(), indexPath, false, false, false, &answer, nullptr, 0), 0);
    GetAppPrefs().SetByte(kPrefsIndexRecordOffsets, 1);
    EXPECT_FALSE(Current(def->get()));
    EXPECT_TRUE(CheckedCurrent(def->get()));
    GetAppPrefs().SetByte(kPrefsIndexRecordOffsets, 0);
    EXPECT_TRUE(Current(def->get()));
}

TEST_F(IndexCurrency, PlaceholderAndMissingFilesOpenAsMissing)
{
    char placeholder[kIndexPathSize];
    ASSERT_EQ(CreateIndex(*def, dataPath, placeholder), 0);
    // The definition name maps to the same file, so the placeholder has replaced the built index,
    // and the file now holds a header and no tables.
    ASSERT_EQ(std::string(placeholder), std::string(indexPath));
    EXPECT_EQ(OpenIndexTables(&pool, placeholder, def->get(), &index, 0), 0);
    // A null index with status 0 is the signal to rebuild; callers must test the pointer as well
    // as the status.
    EXPECT_EQ(index, nullptr);
    EXPECT_EQ(OpenIndexTables(&pool, (root / "absent").c_str(), def->get(), &index, 0), 0);
    EXPECT_EQ(index, nullptr);
}

// Damage at known places of the index: every one must open as "rebuild" (no
// open index) or as not current, never as a current index or a crash.
TEST_F(IndexCurrency, DamagedIndexesAreRebuiltNotTrusted)
{
    const std::string good = ReadBytes(indexPath);
    int32 geometry[8];
    // Eight 32-bit values from 1288 up to 1320, in pairs of offset and length: key table, key
    // entries, record entries, record offsets. The even slots are thus the offsets, and
    // geometry[7] is the length at 1316.
    std::memcpy(geometry, good.data() + 1288, sizeof geometry);
    const int32 keyTable = geometry[0];
    const int32 keyEntries = geometry[2];
    const int32 records = geometry[4];
    const int32 offsets = geometry[6];

    struct Case {
        const char* what;
        int64 at;         // -1: truncate the file by 4 bytes instead
        int32 value;
    };
    // Values near the 32-bit limit catch bounds checks whose offset plus length would overflow,
    // while small errors such as a length off by 4 or 8, or record number 77, stay inside the file
    // and need a cross-check between tables. On a little-endian machine, 0x40 at the key length
    // byte claims 64 characters and also zeroes the three bytes after it.
    const std::vector<Case> cases = {
        {"tag", 1, 'x'},
        {"key table offset", 1288, kIndexHeaderSize + 8},
        {"key table length huge", 1292, 0x7FFFFFF0},
        {"key table length negative", 1292, -8},
        {"key entries length", 1300, geometry[3] + 4},
        {"record entries length huge", 1308, 0x7FFFFFF0},
        {"record-offset table length", 1316, geometry[7] - 8},
        {"key table entry offset", keyTable, 0x7FFFFFF0},
        {"key table entry length", keyTable + 4, 200},
        {"key entry first record", keyEntries, 0x40000000},
        {"key entry record length", keyEntries + 4, 0x7FFFFFF0},
        {"key length byte", keyEntries + 8, 0x40},
        {"record entry length", records, 4},
        {"record field count", records + 20, 1000},
        {"record data offset beyond the data", records + 8, 0x7FFFFF00},
        {"record data length beyond the data", records + 12, 0x10000},
        {"record number", records + 16, 77},
        {"field length beyond the record", records + 28, 5000},
        {"record-offset key index", offsets, 0x7FFFFFFF},
        {"record-offset position", offsets + 4, 3},
        {"truncated", -1, 0},
    };
    for (const Case& c : cases) {
        std::string damaged = good;
        if (c.at < 0) {
            damaged.resize(damaged.size() - 4);
        } else if (c.at == 1) {
            // Only one byte is changed here; the four-byte copy below would also overwrite the
            // three bytes that follow.
            damaged[1] = char(c.value);
        } else {
            std::memcpy(&damaged[size_t(c.at)], &c.value, 4);
        }
        WriteBytes(indexPath, damaged);
        CloseIndexTables(&pool, &index, 0);
        EXPECT_EQ(OpenIndexTables(&pool, indexPath, def->get(), &index, 0), 0) << c.what;
        // Either outcome is accepted, refused on opening or opened and found not current, but the
        // status must be 0 both times, so that damage leads to a rebuild and not to an error.
        if (index != nullptr) {
            uint8 current = 9;
            EXPECT_EQ(IsIndexCurrent(index, def->get(), &current, 0), 0) << c.what;
            EXPECT_EQ(current, 0) << c.what;
        }
    }
    // The damaged index is rebuilt in place.
    int16 answer = 0;
    // The last case left a truncated file behind. The data file was never touched, so building
    // again over the damaged index is enough to make it current.
    ASSERT_EQ(BuildIndex(def->get(), indexPath, false, false, false, &answer, nullptr, 0), 0);
    EXPECT_TRUE(Current(def->get()));
}

TEST_F(IndexCurrency, DataFileOf2GiBIsRefusedWhenOpened)
{
    // 2147483648 bytes, one more than the largest signed 32-bit value, the width in which the
    // index keeps its record data offsets.
    fs::resize_file(dataPath, uint64_t(1) << 31);   // sparse
    // Unlike damaged or missing indexes, this gives an error status, so the caller does not take
    // the null index as a request to rebuild.
    EXPECT_EQ(OpenIndexTables(&pool, indexPath, def->get(), &index, 0), kIndexDataReadErr);
    EXPECT_EQ(index, nullptr);
}

TEST(IndexHeaderLayout, FieldsSitAtTheirOffsets)
{
    indexHeaderRec h;
    // Gives the distance in bytes from the start of the header. Only addresses are used, so the
    // record needs no initial values.
    const auto at = [&h](const void* p) { return reinterpret_cast<const uint8*>(p) - reinterpret_cast<const uint8*>(&h); };
    // These offsets are the file format: existing index files are read by them, and the tests
    // above use 256 and 1288 directly. Moving a field would make older files unreadable. The path
    // has 1024 bytes, from 256 up to the date at 1280.
    EXPECT_EQ(at(h.dataFilePath), 256);
    EXPECT_EQ(at(&h.dataFileDate), 1280);
    EXPECT_EQ(at(&h.textEncoding), 1284);
    EXPECT_EQ(at(&h.keyTableOffset), 1288);
    EXPECT_EQ(at(&h.recordOffsetsLength), 1316);
    EXPECT_EQ(at(&h.definition), 1320);
    EXPECT_EQ(sizeof h, size_t(kIndexHeaderSize));
}

}   // namespace
