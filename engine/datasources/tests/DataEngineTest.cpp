// Open data sources with the index builder: the first open builds the index
// inside the call, a second one reuses it, a changed data file is indexed
// again, a forced open replaces the index and deletes the old one; the
// deletion queue, the kept number of index files, the open-database list and
// the engine's life cycle.
#include "engine/datasources/tests/LookupTestSupport.h"

#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <ctime>
#include <fstream>

#include "engine/datasources/IndexBuilder.h"

using namespace lookup_test;

namespace {

// Records are numbered from the first line after the header, so record 2 is Bob, and the ids equal
// the record numbers.
constexpr const char kPeople[] = "Id,Name\n1,Ann\n2,Bob\n3,Cid\n";

// The presets are values that no test expects, so an output OpenDatabase leaves alone is noticed.
// An outcome of 0 goes with an opened database and -1 with nothing chosen, and both come with
// status 0.
struct Opened {
    int16 status = -99;
    int16 outcome = -99;
    int16 encoding = -99;
    databaseRec* database = nullptr;
};

// Sets access and modification time in whole seconds, so tests move a date by a minute or more and
// do not rely on two writes falling apart. A failed ASSERT leaves only this helper and not the
// calling test.
void SetModTime(const fs::path& p, time_t when)
{
    struct utimbuf times = {when, when};
    ASSERT_EQ(utime(p.c_str(), &times), 0) << p;
}

class DataEngine : public EngineFolder {
protected:
    void SetUp() override
    {
        // Comes first because the steps below build on what the base class provides, such as
        // DataFile.
        EngineFolder::SetUp();
        definition.Fields({"Id", "Name"});
        definition.Key("Id");
        data = DataFile("people.csv");
        WriteBytes(data, kPeople);
    }

    // The flags stand in another order than in OpenDatabase: force comes before noCreate here and
    // after it there. A null dataPath is passed on as it is.
    Opened Open(const char* dataPath, bool force = false, bool noCreate = false)
    {
        Opened o;
        Str255 message = {0};
        o.status = OpenDatabase(definition.get(), noCreate, false, force, &o.database, &o.outcome, &o.encoding, message,
                                0, dataPath);
        return o;
    }
    Opened OpenData(bool force = false) { return Open(data.c_str(), force); }

    // What the definition update after an open does: the definition names
    // the index it was opened with.
    void Adopt(const databaseRec* database) { std::strcpy(definition->databasePath, database->indexPath); }

    // Looks up by record number with an empty key; a record of -1 with a key does the opposite and
    // looks up by key.
    std::string Name(databaseRec* database, int32 record)
    {
        auto name = MakeExtraction("Name");
        return FetchField(database, record, "", name.get()).text;
    }

    // The list is a ring whose last node points back to the head, so the walk ends on meeting the
    // head again and not on a null. Only an empty list has a null head, which is answered
    // beforehand.
    static int32 ListLength()
    {
        databaseListNode* head = *GetOpenDatabaseList();
        if (!head)
            return 0;
        int32 n = 0;
        const databaseListNode* node = head;
        do {
            ++n;
            node = node->next;
        } while (node != head);
        return n;
    }

    // Its databasePath carries state from one open to the next: Adopt fills it, and tests that
    // want a fresh index empty it.
    Definition definition;
    fs::path data;
};

TEST_F(DataEngine, FirstOpenBuildsTheIndexAndTheNextReusesIt)
{
    const Opened first = OpenData();
    ASSERT_EQ(first.status, 0);
    EXPECT_EQ(first.outcome, 0);
    ASSERT_TRUE(first.database);
    ASSERT_TRUE(first.database->index);
    EXPECT_EQ(first.encoding, 0);
    EXPECT_EQ(std::string(GetCurrentDataFilePath()), data.string());
    ASSERT_EQ(IndexFiles().size(), 1u);
    EXPECT_EQ(fs::path(first.database->indexPath), IndexFolder() / IndexFiles()[0]);
    EXPECT_EQ(Name(first.database, 2), "Bob");
    // A record of -1 leaves the choice to the key; the fetch reports back the number of the record
    // it found.
    EXPECT_EQ(FetchField(first.database, -1, "3", MakeExtraction("Name").get()).recordNumber, 3);

    // Makes the definition name the index just built, so that the next open has one to reuse.
    Adopt(first.database);
    const std::string indexBytes = ReadBytes(first.database->indexPath);
    // Moved back so that even a quick rebuild would show as a new date. The index now looks older
    // than its data file and must still count as current, so that comparison alone cannot be what
    // makes an index stale.
    SetModTime(first.database->indexPath, std::time(nullptr) - 100);
    const auto stamp = fs::last_write_time(first.database->indexPath);

    const Opened second = OpenData();
    ASSERT_EQ(second.status, 0);
    // An index that is already open is shared: the same databaseRec comes back and the list does
    // not grow.
    EXPECT_EQ(second.database, first.database);
    EXPECT_EQ(ListLength(), 1);
    EXPECT_EQ(fs::last_write_time(second.database->indexPath), stamp) << "a current index is not rebuilt";
    EXPECT_EQ(ReadBytes(second.database->indexPath), indexBytes);
    EXPECT_EQ(IndexFiles().size(), 1u);

    // The data file is taken from the index; no data-file path is needed.
    const Opened third = Open(nullptr);
    EXPECT_EQ(third.database, first.database);
    EXPECT_EQ(std::string(GetCurrentDataFilePath()), data.string());
}

TEST_F(DataEngine, ChangedDataFileIsIndexedAgainInsideTheOpen)
{
    const Opened first = OpenData();
    ASSERT_TRUE(first.database);
    Adopt(first.database);
    const std::string indexPath = first.database->indexPath;

    WriteBytes(data, "Id,Name\n1,Ann\n2,Bea\n3,Cid\n4,Dan\n");
    // A minute ahead, because both versions of the file may be written within the same second.
    SetModTime(data, std::time(nullptr) + 60);
    const Opened second = OpenData();
    ASSERT_EQ(second.status, 0);
    ASSERT_TRUE(second.database);
    // The rebuild keeps the databaseRec and the index path, so neither changes for code that noted
    // them at the first open.
    EXPECT_EQ(second.database, first.database);
    EXPECT_EQ(std::string(second.database->indexPath), indexPath) << "rebuilt in place";
    EXPECT_EQ(Name(second.database, 2), "Bea");
    EXPECT_EQ(Name(second.database, 4), "Dan");
    EXPECT_EQ(IndexFiles().size(), 1u);

    // A definition that splits or keys the data otherwise is not current
    // either.
    definition->useKeyfieldCase = !definition->useKeyfieldCase;
    const Opened third = OpenData();
    ASSERT_TRUE(third.database);
    EXPECT_EQ(Name(third.database, 4), "Dan");
    EXPECT_EQ(IndexFiles().size(), 1u);
}

// A long source's open index holds windows of its tables and data file, not
// the whole of them: every record still reads right, by number and by key,
// in any order of access, and bytes written into the file after the open
// are never read as a record's.
TEST_F(DataEngine, ALongSourceReadsRightThroughItsWindows)
{
    constexpr int32 kRecords = 40000;   // every table and the data file over 256 KB
    // The length varies with i % 37, so records are not evenly spaced and a wrong offset cannot
    // hit the right text by luck: 37 gives no x at all and 38 gives "Name 38x".
    auto name = [](int32 i) { return "Name " + std::to_string(i) + std::string(size_t(i % 37), 'x'); };
    std::string text = "Id,Name\n";
    for (int32 i = 1; i <= kRecords; ++i)
        text += "K" + std::to_string(i) + "," + name(i) + "\n";
    WriteBytes(data, text);
    const Opened opened = OpenData();
    ASSERT_EQ(opened.status, 0);
    ASSERT_TRUE(opened.database && opened.database->index);
    // A guard on the test itself: a table no longer than kWholeIndexTableBytes would not need
    // windows, and the reads below would prove nothing about them.
    for (const indexTableCacheRec* table : {&opened.database->index->keyTable, &opened.database->index->keyEntries,
                                             &opened.database->index->recordEntries,
                                             &opened.database->index->recordOffsets})
        ASSERT_GT(table->length, kWholeIndexTableBytes);
    auto extraction = MakeExtraction("Name");
    // Starts with jumps between both ends and the middle; the loops add 41 records backwards and
    // 21 forwards in steps of nearly a thousand or more. Successive reads thus keep moving to
    // distant places in the tables and the data file.
    std::vector<int32> order = {1, 2, kRecords, kRecords - 1, kRecords / 2};
    for (int32 i = kRecords; i > 0; i -= 997)   // backwards
        order.push_back(i);
    for (int32 i = 1; i <= kRecords; i += 1999)   // forwards
        order.push_back(i);
    for (int32 i : order) {
        SCOPED_TRACE(i);
        EXPECT_EQ(FetchField(opened.database, i, "", extraction.get()).text, name(i));
        const Fetch byKey = FetchField(opened.database, -1, "K" + std::to_string(i), extraction.get());
        EXPECT_EQ(byKey.text, name(i));
        EXPECT_EQ(byKey.recordNumber, i);
    }
    int32 count = 0;
    ASSERT_EQ(GetRecordCount(opened.database, true, &count, 0), 0);
    // The count takes in the header line, hence 40001 for 40000 records.
    EXPECT_EQ(count, kRecords + 1);

    // The same length written over the records: the open index is of
    // another file now.
    std::string other = text;
    // Every x becomes a y, so all offsets stay valid. A read of the new bytes would therefore look
    // like a proper record and give itself away only by its y.
    std::replace(other.begin(), other.end(), 'x', 'y');
    // Opening with in and out writes over the file without truncating it or putting another in its
    // place, so a handle that is already open sees the new bytes. The temporary stream is closed
    // at the end of the statement.
    std::ofstream(data, std::ios::binary | std::ios::in | std::ios::out) << other;
    // All three names contain an x, so new bytes would be recognised: 40000 % 37 is 3, 1 % 37 is 1
    // and 20000 % 37 is 20. Old text and no text both pass; only the new bytes are ruled out.
    for (int32 i : {kRecords, 1, kRecords / 2}) {
        const Fetch f = FetchField(opened.database, i, "", extraction.get());
        EXPECT_EQ(f.text.find('y'), std::string::npos) << i << ": " << f.text;
    }
    // Opened again, it is indexed again.
    SetModTime(data, std::time(nullptr) + 60);
    const Opened again = OpenData();
    ASSERT_EQ(again.status, 0);
    // 39999 % 37 is 2, so the record now reads "Name 39999yy".
    std::string expected = name(kRecords - 1);
    std::replace(expected.begin(), expected.end(), 'x', 'y');
    EXPECT_EQ(FetchField(again.database, kRecords - 1, "", extraction.get()).text, expected);
}

TEST_F(DataEngine, ForcedOpenReplacesTheIndexAndDeletesTheOld)
{
    // Runs the same steps under both settings of the preference: with 1 the forced open gives the
    // new index another path, with 0 it takes over the old one.
    for (uint8 uniqueNames : {1, 0}) {
        SCOPED_TRACE(int(uniqueNames));
        GetAppPrefs().SetByte(kPrefsModeFlagA, uniqueNames);
        // The index adopted in the previous round was removed with its folder, so the definition
        // must not name it any more.
        definition->databasePath[0] = 0;
        const Opened first = OpenData();
        ASSERT_TRUE(first.database);
        Adopt(first.database);
        const std::string oldPath = first.database->indexPath;

        WriteBytes(data, "Id,Name\n1,Ann\n2,Bo\n");
        // The old index is open and adopted at this point, so the call has to close it, build the
        // new one and delete the old file.
        const Opened forced = OpenData(true);
        ASSERT_EQ(forced.status, 0);
        ASSERT_TRUE(forced.database);
        EXPECT_EQ(ListLength(), 1) << "the database on the old index was closed";
        EXPECT_EQ(Name(forced.database, 2), "Bo");
        ASSERT_EQ(IndexFiles().size(), 1u);
        EXPECT_EQ(fs::path(forced.database->indexPath), IndexFolder() / IndexFiles()[0]);
        if (uniqueNames)
            EXPECT_NE(std::string(forced.database->indexPath), oldPath);
        else
            EXPECT_EQ(std::string(forced.database->indexPath), oldPath);
        // The old file went within the call itself; no entry is left waiting for a later pass.
        EXPECT_EQ(*GetIndexDeletionQueue(), nullptr);
        // The database is closed before its index file is removed from under it.
        CloseAllDatabases(0);
        fs::remove_all(IndexFolder());
    }
}

TEST_F(DataEngine, ForcedWithoutCreatingRebuildsUnderTheSameName)
{
    const Opened first = OpenData();
    ASSERT_TRUE(first.database);
    Adopt(first.database);
    const std::string path = first.database->indexPath;
    SetModTime(path, std::time(nullptr) - 100);
    const auto stamp = fs::last_write_time(path);

    Str255 message = {0};
    Opened o;
    // With noCreate and force together the existing index is rebuilt and no new file is made. No
    // data path is given, so the data file has to come from the index, and the encoding output may
    // be null.
    o.status = OpenDatabase(definition.get(), true, false, true, &o.database, &o.outcome, nullptr, message, 0, nullptr);
    ASSERT_EQ(o.status, 0);
    EXPECT_EQ(o.database, first.database);
    EXPECT_EQ(std::string(o.database->indexPath), path);
    // The data has not changed, so the new date is the only visible sign that the index was built
    // again.
    EXPECT_NE(fs::last_write_time(path), stamp) << "the index was built again";
    EXPECT_EQ(IndexFiles().size(), 1u);
    EXPECT_EQ(Name(o.database, 3), "Cid");
}

TEST_F(DataEngine, NothingChosenOpensNothing)
{
    // Without a data file the file-open dialog is asked, which a server
    // answers as cancelled.
    for (const char* path : {static_cast<const char*>(nullptr), "/no/such/file.csv"}) {
        const Opened o = Open(path);
        // Cancelling is not an error: the status is 0, and a caller must look at the outcome or
        // the database pointer to learn that nothing was opened.
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.outcome, -1);
        EXPECT_EQ(o.database, nullptr);
    }
    // The data file exists, but the definition names no index yet and none may be created, so the
    // result is the same as after a cancel.
    const Opened noCreate = Open(data.c_str(), false, true);
    EXPECT_EQ(noCreate.status, 0);
    EXPECT_EQ(noCreate.outcome, -1);
    EXPECT_EQ(noCreate.database, nullptr);
    // Checked after all three attempts, so none of them left a file, a list entry or a current
    // data path behind.
    EXPECT_TRUE(IndexFiles().empty());
    EXPECT_EQ(ListLength(), 0);
    EXPECT_EQ(std::string(GetCurrentDataFilePath()), "");
}

TEST_F(DataEngine, TextEncodingOfTheSource)
{
    // The name holds the two-byte sequence C3 AB, the only bytes that set this source apart from
    // ASCII; detection has to answer 1 because of them.
    WriteBytes(data, "Id,Name\n1,Zo\xC3\xAB\n");
    definition->dataType = 2;   // detect
    const Opened o = OpenData();
    ASSERT_EQ(o.status, 0);
    EXPECT_EQ(o.encoding, 1);
    int16 encoding = -1;
    EXPECT_EQ(GetDataTextEncoding(definition.get(), o.database, &encoding), 0);
    EXPECT_EQ(encoding, 1);

    struct Case {
        int16 mode;
        int16 dataType;
        int16 status;
        int16 encoding;
    };
    // The columns are mode, data type, status and encoding. Without a database, modes 1 and 2
    // answer from the definition, and in mode 1 detect counts as 1; modes 0 and 7 give 362 and
    // leave the preset -1 in place.
    const Case cases[] = {{1, 2, 0, 1}, {2, 0, 0, 0}, {2, 1, 0, 1}, {0, 1, 362, -1}, {7, 1, 362, -1}};
    for (const Case& c : cases) {
        definition->dataAccessMode = c.mode;
        definition->dataType = c.dataType;
        encoding = -1;
        EXPECT_EQ(GetDataTextEncoding(definition.get(), nullptr, &encoding), c.status) << c.mode;
        EXPECT_EQ(encoding, c.encoding) << c.mode;
    }
    // A null definition is refused even though an open database is supplied.
    EXPECT_EQ(GetDataTextEncoding(nullptr, o.database, &encoding), 362);
    // Without their modules SQL and HTTP definitions are read as files.
    for (int16 stored : {0, 1, 2, 3, -1})
        EXPECT_EQ(GetDataAccessMode(stored), 0) << stored;
}

TEST_F(DataEngine, IndexBuildReportsProgressToTheRunLog)
{
    const fs::path log = root / "run.log";
    SetModuleDrivenRun(true);
    ASSERT_EQ(SetLogFilePath(log.c_str()), 0);
    GetAppPrefs().SetByte(kPrefsShowProgress, 1);
    ASSERT_TRUE(OpenData().database);
    const std::string text = ReadBytes(log);
    // Looks for both ends of the progress in the log. The carriage return belongs to the match, as
    // progress entries end with it and not with a line feed.
    EXPECT_NE(text.find(" 0 %\r"), std::string::npos) << text;
    EXPECT_NE(text.find(" 100 %\r"), std::string::npos) << text;
}

// ---- Deletion queue -------------------------------------------------------------

indexDeletionEntry* NewQueueEntry(const std::string& path)
{
    // Cleared memory leaves next null, so a fresh entry is a complete list of one. Once linked
    // into the queue the entry belongs to it, and the tests do not free it.
    auto* e = reinterpret_cast<indexDeletionEntry*>(NewPtrClear(sizeof(indexDeletionEntry)));
    std::strcpy(e->path, path.c_str());
    return e;
}

TEST_F(DataEngine, QueuedIndexInUseIsClosedThenDeleted)
{
    const Opened o = OpenData();
    ASSERT_TRUE(o.database);
    const std::string path = o.database->indexPath;
    // The index is still open here. The one call closes its database, deletes the file and empties
    // the queue, so the caller has nothing to close first, and o.database must not be used
    // afterwards.
    EXPECT_EQ(QueueOldIndexFile(path.c_str(), 0), 0);
    EXPECT_EQ(ListLength(), 0);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(*GetIndexDeletionQueue(), nullptr);

    // The next open of the definition builds a new index.
    const Opened again = OpenData();
    ASSERT_TRUE(again.database);
    EXPECT_EQ(Name(again.database, 1), "Ann");
    EXPECT_EQ(IndexFiles().size(), 1u);
}

TEST_F(DataEngine, DeletionQueueStopsAtAFailureAndGoesOnNextPass)
{
    const fs::path a = root / "data" / "old a";
    const fs::path b = root / "data" / "old b";
    WriteBytes(a, "a");
    WriteBytes(b, "b");
    // A file that exists and cannot be deleted, whoever runs the test.
    ASSERT_TRUE(FileExists("/proc/version"));
    indexDeletionEntry** queue = GetIndexDeletionQueue();
    *queue = NewQueueEntry(a.string());
    (*queue)->next = NewQueueEntry("/proc/version");
    (*queue)->next->next = NewQueueEntry(b.string());

    EXPECT_EQ(DeleteQueuedIndexFiles(5), 5) << "a status given is answered at once";
    EXPECT_TRUE(fs::exists(a));

    // The pass deletes the first file, fails on the second and stops with 60, so the third file is
    // still there although nothing is wrong with it.
    EXPECT_EQ(DeleteQueuedIndexFiles(0), 60);
    EXPECT_FALSE(fs::exists(a));
    EXPECT_TRUE(fs::exists(b));
    ASSERT_NE(*queue, nullptr);
    EXPECT_EQ(std::string((*queue)->path), b.string()) << "the failed entry is dropped";
    // The entry that failed is no longer in the way, so the next pass reaches the last file.
    EXPECT_EQ(DeleteQueuedIndexFiles(0), 0);
    EXPECT_FALSE(fs::exists(b));
    EXPECT_EQ(*queue, nullptr);

    // A queued file that is gone already is no failure.
    EXPECT_EQ(QueueOldIndexFile((root / "gone").c_str(), 0), 0);
    EXPECT_EQ(*queue, nullptr);

    // Fails every allocation until it is reset. The file named is already gone, which alone would
    // be no failure, so the 61 comes from the missing queue entry.
    macmem::FailAllocations(0, -1);
    EXPECT_EQ(QueueOldIndexFile(a.c_str(), 0), 61);
    macmem::FailAllocations(0, 0);
    EXPECT_EQ(*queue, nullptr);
}

// ---- Kept index files -------------------------------------------------------------

class KeptIndexFiles : public DataEngine {
protected:
    // Five older index files, oldest first, a hidden file and a folder.
    void SetUp() override
    {
        DataEngine::SetUp();
        const time_t now = std::time(nullptr);
        // The dates run from 1000 seconds ago for old0 to 600 for old4, a clear hundred apart,
        // which fixes the order in which they are trimmed.
        for (int i = 0; i < 5; ++i) {
            const fs::path p = IndexFolder() / ("old" + std::to_string(i));
            WriteBytes(p, "old index");
            SetModTime(p, now - 1000 + 100 * i);
        }
        // Given the oldest date of all, so that it would be the first to go if hidden files were
        // counted or trimmed.
        WriteBytes(IndexFolder() / ".DS_Store", "");
        SetModTime(IndexFolder() / ".DS_Store", now - 5000);
        fs::create_directories(IndexFolder() / "folder");
    }
};

TEST_F(KeptIndexFiles, NewIndexTrimsTheFolderToTheLimit)
{
    // The new index takes one of the three places, so old4 and old3 stay and the three oldest go.
    // The hidden file and the folder use up no place.
    GetAppPrefs().SetInt32(kPrefsMaxIndexFiles, 3);
    const Opened o = OpenData();
    ASSERT_TRUE(o.database);
    const std::string created = fs::path(o.database->indexPath).filename().string();
    std::vector<std::string> expected = {".DS_Store", "folder", "old3", "old4", created};
    // The name of the new index is not known in advance, so the expected list is sorted to match
    // the order of IndexFiles.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(IndexFiles(), expected);

    // The kept list runs newest first.
    const std::vector<IDFile>& kept = GetKeptIndexFiles();
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].GetPath(), std::string(o.database->indexPath));
    EXPECT_EQ(fs::path(kept[1].GetPath()).filename(), "old4");
    EXPECT_EQ(fs::path(kept[2].GetPath()).filename(), "old3");
}

TEST_F(KeptIndexFiles, LimitOfZeroOrLessKeepsEveryFile)
{
    // The last value is the smallest int32, -2147483648: a limit that negation or subtraction
    // would overflow must also mean no limit.
    for (int32 limit : {0, -1, int32(0x80000000)}) {
        SCOPED_TRACE(limit);
        GetAppPrefs().SetInt32(kPrefsMaxIndexFiles, limit);
        // Makes each round create an index instead of reusing the one before, since creating one
        // is what sets off the trimming.
        definition->databasePath[0] = 0;
        const Opened o = OpenData();
        ASSERT_TRUE(o.database);
        EXPECT_TRUE(fs::exists(o.database->indexPath));
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(fs::exists(IndexFolder() / ("old" + std::to_string(i)))) << i;
    }
}

TEST_F(KeptIndexFiles, IndexInUseAndTheNewOneAreNeverTrimmed)
{
    // An open database reads the oldest file.
    const Opened o = OpenData();
    ASSERT_TRUE(o.database);
    const fs::path inUse = o.database->indexPath;
    // Now the oldest file in the folder; only its being open can protect it.
    SetModTime(inUse, std::time(nullptr) - 9000);

    // A new index file whose date lies behind the others (a clock set back).
    const fs::path fresh = IndexFolder() / "fresh";
    WriteBytes(fresh, "new index");
    SetModTime(fresh, std::time(nullptr) - 8000);
    // A deletion queued for that path was meant for the file it replaced.
    *GetIndexDeletionQueue() = NewQueueEntry(fresh.string());

    // Both protected files are the oldest, so a limit of 2 applied by date alone would keep old4
    // and old3 and delete exactly the wrong ones.
    GetAppPrefs().SetInt32(kPrefsMaxIndexFiles, 2);
    RescanIndexFilesFolder();
    // Five old files, the index in use and the fresh one. The rescan itself trims nothing.
    ASSERT_EQ(GetKeptIndexFiles().size(), 7u);
    TrimKeptIndexFiles(fresh.c_str());
    EXPECT_TRUE(fs::exists(inUse));
    EXPECT_TRUE(fs::exists(fresh));
    // The entry for the fresh path was withdrawn without deleting the file; left in the queue, it
    // would have removed the new index on the next pass.
    EXPECT_EQ(*GetIndexDeletionQueue(), nullptr);
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(fs::exists(IndexFolder() / ("old" + std::to_string(i)))) << i;
    // The in-use index and the fresh one fill the limit between them, so all five others had to
    // go, even though they are newer.
    EXPECT_EQ(GetKeptIndexFiles().size(), 2u);
    EXPECT_EQ(DeleteQueuedIndexFiles(0), 0);
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_EQ(Name(o.database, 1), "Ann");
}

TEST_F(KeptIndexFiles, UnreadableFolderLeavesTheListEmpty)
{
    RescanIndexFilesFolder();
    // The folder holds seven entries at this point; the hidden file and the subfolder are not
    // taken into the list.
    EXPECT_EQ(GetKeptIndexFiles().size(), 5u);
    fs::remove_all(IndexFolder());
    // A plain file at that path cannot be listed as a folder, whatever the rights of the user
    // running the test.
    WriteBytes(root / "Roaming" / "Tarnell" / "Vellanix" / "Index Files", "a file where the folder belongs");
    RescanIndexFilesFolder();
    // The five entries of the earlier scan must not survive a failed one.
    EXPECT_TRUE(GetKeptIndexFiles().empty());
}

// ---- The list ---------------------------------------------------------------------

TEST_F(DataEngine, ListEntriesMatchOnlyWithTheirSourceOpen)
{
    databaseListNode* list = nullptr;
    databaseListNode* out = reinterpret_cast<databaseListNode*>(1);
    // Without a path or a source there is nothing to enter: the status is still 0, but out is set
    // to null from its preset 1 and the list stays empty.
    EXPECT_EQ(NewOpenDatabase(nullptr, nullptr, nullptr, &list, &out, 0), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(list, nullptr);

    databaseListNode* a = nullptr;
    databaseListNode* b = nullptr;
    databaseListNode* c = nullptr;
    ASSERT_EQ(NewOpenDatabase("/index/a", nullptr, nullptr, &list, &a, 0), 0);
    ASSERT_TRUE(a);
    EXPECT_EQ(std::string(a->database->indexPath), "/index/a");
    // Without an open index the entry never matches: a second one is made.
    ASSERT_EQ(NewOpenDatabase("/index/a", nullptr, nullptr, &list, &b, 0), 0);
    EXPECT_NE(a, b);
    // Zeroed apart from its name, so the entry made from it is told by that name alone.
    dataSourceBlock sql{};
    SetP(sql.name, "crm");
    ASSERT_EQ(NewOpenDatabase(nullptr, &sql, nullptr, &list, &c, 0), 0);
    EXPECT_EQ(PStrCompare(c->database->sqlSource.name, sql.name), 0);
    // The name is the same, but the source behind the entry is not open, so the search passes over
    // it just as it did for the path above.
    EXPECT_EQ(FindOpenDatabase(list, nullptr, &sql, nullptr), nullptr);

    // Closing walks the list down to a null head.
    EXPECT_EQ(CloseDatabase(b, &list, 0), 0);
    // Taking out the middle node leaves the head where it was and joins its neighbours, so a and c
    // point at each other.
    EXPECT_EQ(list, a);
    EXPECT_EQ(a->next, c);
    EXPECT_EQ(c->next, a);
    EXPECT_EQ(CloseDatabase(a, &list, 0), 0);
    // Closing the head moves the list on to the next node, and a single node left over points to
    // itself.
    EXPECT_EQ(list, c);
    EXPECT_EQ(c->next, c);
    EXPECT_EQ(CloseDatabase(c, &list, 0), 0);
    EXPECT_EQ(list, nullptr);

    for (long skip : {0L, 1L}) {   // the node, then the databaseRec
        // A skip of 0 fails the first allocation, a skip of 1 lets the node through and fails the
        // record. In the second case the node must not be left in the list.
        macmem::FailAllocations(skip, -1);
        out = reinterpret_cast<databaseListNode*>(1);
        EXPECT_EQ(NewOpenDatabase("/index/a", nullptr, nullptr, &list, &out, 0), 30);
        macmem::FailAllocations(0, 0);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(list, nullptr);
    }
}

TEST_F(DataEngine, OpenIndexMatchesByItsPath)
{
    const Opened o = OpenData();
    ASSERT_TRUE(o.database);
    databaseListNode* head = *GetOpenDatabaseList();
    EXPECT_EQ(FindOpenDatabase(head, o.database->indexPath, nullptr, nullptr), head);
    EXPECT_EQ(FindOpenDatabase(head, "/elsewhere", nullptr, nullptr), nullptr);
    // No criterion at all matches nothing, not everything.
    EXPECT_EQ(FindOpenDatabase(head, nullptr, nullptr, nullptr), nullptr);
    dataSourceBlock sql{};
    EXPECT_EQ(FindOpenDatabase(head, o.database->indexPath, &sql, nullptr), nullptr) << "every criterion must match";
}

TEST_F(DataEngine, LifeCycle)
{
    ASSERT_TRUE(OpenData().database);
    EXPECT_NE(GetIndexHeaderBuffer(), nullptr);
    // Disposes of everything although a status is passed in, and hands that status back, so
    // shutdown cleans up after an earlier error too.
    EXPECT_EQ(DataEngineDispose(7), 7);
    EXPECT_EQ(*GetOpenDatabaseList(), nullptr);
    EXPECT_EQ(GetIndexHeaderBuffer(), nullptr);

    // The engine cannot start without its header buffer: the failed allocation gives 110, and the
    // pointer stays null.
    macmem::FailAllocations(0, -1);
    EXPECT_EQ(DataEngineInit(0), 110);
    macmem::FailAllocations(0, 0);
    // A status already set skips the set-up, so there is still no buffer after this call.
    EXPECT_EQ(DataEngineInit(4), 4);
    EXPECT_EQ(GetIndexHeaderBuffer(), nullptr);
    EXPECT_EQ(DataEngineInit(0), 0);
    EXPECT_EQ(GetIndexHeaderBuffer()[0], 0);

    ASSERT_TRUE(OpenData().database);
    // Unlike DataEngineDispose, this does nothing when given a status: the database stays in the
    // list until the call with 0.
    EXPECT_EQ(CloseAllDatabases(3), 3);
    EXPECT_EQ(ListLength(), 1);
    EXPECT_EQ(CloseAllDatabases(0), 0);
    EXPECT_EQ(ListLength(), 0);
}

}  // namespace
