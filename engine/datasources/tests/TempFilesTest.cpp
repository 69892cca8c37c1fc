// Buffered temporary files: opening and its failures, whole items across
// buffer refills, bounded reads, and writers.
#include "engine/datasources/TempFiles.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/FileLayer.h"
#include "engine/datasources/tests/DataSourcesTestFiles.h"
#include "platform/mac/MacMemory.h"

namespace {

using namespace datasources_test;

// Counts the entries of the process's descriptor folder. The total also holds the two dot entries
// and the descriptor opendir uses itself, so only the difference between two calls means anything.
int OpenDescriptorCount()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d) != nullptr)
            ++n;
        closedir(d);
    }
    return n;
}

// Writes the number in the byte order of the machine, which is also how the tests read it back
// with memcpy.
std::string Int32Bytes(int32 v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// A variable-length item: its length, then filler bytes made from seed.
std::string Item(int32 length, int seed)
{
    // The length includes these four bytes, so Item(10, 1) has six bytes of filler and Item(4, n)
    // has none.
    std::string s = Int32Bytes(length);
    // Because 31 is odd, seeds from 0 to 255 give different bytes at the same position, so swapped
    // or shifted items do not compare equal by chance.
    for (int32 i = 4; i < length; ++i)
        s.push_back(char((seed * 31 + i) & 0xFF));
    return s;
}

// Each test opens its files through this one pool, and the check at the end finds any record,
// buffer or scratch area that was not given back.
class BufferedFiles : public TestFolder {
protected:
    void TearDown() override
    {
        // A test that stops at a failed ASSERT may leave the forced failures switched on. They
        // have to be off before the clean-up below allocates anything.
        macmem::FailAllocations(0, 0);
        EXPECT_EQ(pool, nullptr) << "every block goes back to the pool";
        // This does something only after a failed check. It releases what the test left behind, so
        // that it does not count as live in later tests.
        PtrPoolDisposeAll(&pool);
        TestFolder::TearDown();
    }
    ptrPoolPage* pool = nullptr;
};

// ---- Opening ------------------------------------------------------------------

TEST_F(BufferedFiles, OpenSetsUpRecordAndClosingFreesIt)
{
    WriteBytes(root / "f", "0123456789");
    bufferedFileRec* file = nullptr;
    // After the path come the permission, the position mode, the buffer size, the scratch size,
    // the place for the record and the incoming status. In these tests 1 opens for reading and 2
    // for writing, and the position modes 0 and 2 start at the beginning and at the end.
    ASSERT_EQ(OpenBufferedFile(&pool, Path("f").c_str(), 1, 0, 64, 24, &file, 0), 0);
    ASSERT_NE(file, nullptr);
    EXPECT_GT(file->descriptor, 0);
    EXPECT_EQ(file->filePosition, 0);
    EXPECT_EQ(file->bufferSize, 64);
    // Opening reads nothing ahead: the file holds ten bytes, yet the buffer is still empty.
    EXPECT_EQ(file->byteCount, 0);
    ASSERT_NE(file->scratch, nullptr);
    EXPECT_EQ(file->scratchSize, 24);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(file->scratch), 24), std::string(24, '\0'));
    CloseBufferedFile(&pool, &file);
    // Closing also clears the caller's pointer, which lets the same variable be used for the next
    // open.
    EXPECT_EQ(file, nullptr);

    // Appending mode starts at the end; a scratch size of 0 gives no area.
    ASSERT_EQ(OpenBufferedFile(&pool, Path("f").c_str(), 2, 2, 64, 0, &file, 0), 0);
    EXPECT_EQ(file->filePosition, 10);
    EXPECT_EQ(file->scratch, nullptr);
    // Appending only fills the buffer. The bytes reach the file in WriteBufferedFile, so that has
    // to come before the close.
    ASSERT_TRUE(AppendBufferedBytes(file, "AB", 2));
    ASSERT_EQ(WriteBufferedFile(file, 77, 0), 0);
    CloseBufferedFile(&pool, &file);
    EXPECT_EQ(ReadBytes(root / "f"), "0123456789AB");
}

TEST_F(BufferedFiles, OpenWithoutPathSizeOrRecordOpensNothing)
{
    WriteBytes(root / "f", "x");
    bufferedFileRec* file = nullptr;
    const int before = OpenDescriptorCount();
    // A missing argument is no error. The call answers 0 and leaves the record pointer null, so a
    // caller has to test the pointer as well as the status.
    EXPECT_EQ(OpenBufferedFile(&pool, nullptr, 1, 0, 64, 0, &file, 0), 0);
    EXPECT_EQ(OpenBufferedFile(&pool, Path("f").c_str(), 1, 0, 0, 0, &file, 0), 0);
    EXPECT_EQ(OpenBufferedFile(&pool, Path("f").c_str(), 1, 0, 64, 0, nullptr, 0), 0);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(OpenDescriptorCount(), before);
    // A status is passed through untouched.
    EXPECT_EQ(OpenBufferedFile(&pool, Path("f").c_str(), 1, 0, 64, 0, &file, 55), 55);
    EXPECT_EQ(file, nullptr);
}

TEST_F(BufferedFiles, OpenFailuresCloseTheFileAndFreeEverything)
{
    WriteBytes(root / "f", "x");
    // Both counts are taken before the first failure and compared after the last one, so a leak in
    // any of the failing opens shows up at the end.
    const long blocks = macmem::LiveBlocks();
    const int descriptors = OpenDescriptorCount();
    bufferedFileRec* file = nullptr;

    EXPECT_EQ(OpenBufferedFile(&pool, Path("missing").c_str(), 1, 0, 64, 0, &file, 0), kFileOpenErr);
    // The file itself is there and can be read; it is the position mode 7 that is refused. The
    // descriptor count below shows that this refusal leaves no file open.
    EXPECT_EQ(OpenBufferedFile(&pool, Path("f").c_str(), 1, 7, 64, 0, &file, 0), kBufferedFilePositionErr);
    // Record, buffer, scratch area and a pool page: fail each in turn.
    for (long skip = 0; skip < 4; ++skip) {
        // Lets the first skip allocations pass and fails the next one. The scratch size of 8 below
        // matters, because without a scratch area there would be one allocation fewer to fail.
        macmem::FailAllocations(skip, 1);
        EXPECT_EQ(OpenBufferedFile(&pool, Path("f").c_str(), 1, 0, 64, 8, &file, 0), kBufferedFileMemoryErr)
            << "allocation " << skip;
        macmem::FailAllocations(0, 0);
    }
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(pool, nullptr);
    EXPECT_EQ(macmem::LiveBlocks(), blocks);
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

// ---- Readers ------------------------------------------------------------------

// Items of many lengths read back whole through buffers of several sizes, so
// that items straddle every kind of refill boundary.
TEST_F(BufferedFiles, VariableItemsComeBackWholeAcrossRefills)
{
    std::vector<std::string> items;
    std::string file;
    for (int i = 0; i < 200; ++i) {
        // The lengths run from 4 to 32 and take every value between: item 0 has length 4 and no
        // filler, and item 4 has 4 + 28 = 32.
        items.push_back(Item(4 + (i * 7) % 29, i));
        file += items.back();
    }
    WriteBytes(root / "items", file);

    // A buffer must hold a whole item, so 32 is the smallest size that works for the longest one.
    // At 1000 a few refills remain, and 16384 takes the whole file at once.
    for (int32 bufferSize : {32, 33, 37, 64, 1000, 16384}) {
        bufferedFileRec* reader = nullptr;
        ASSERT_EQ(OpenBufferedFile(&pool, Path("items").c_str(), 1, 0, bufferSize, 0, &reader, 0), 0);
        size_t n = 0;
        for (;;) {
            const uint8* item = nullptr;
            // An item size of 0 means that each item starts with its own length, and an end of -1
            // means read to the end of the file. The 19 is the status to answer for damaged data.
            ASSERT_EQ(NextBufferedItem(reader, 0, -1, &item, 19, 0), 0) << "buffer " << bufferSize;
            // A null item with status 0 is the ordinary end of the data.
            if (item == nullptr)
                break;
            ASSERT_LT(n, items.size());
            int32 length;
            // Items start at any byte offset, so the length is copied out rather than read through
            // an int32 pointer.
            std::memcpy(&length, item, 4);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(item), size_t(length)), items[n])
                << "item " << n << ", buffer " << bufferSize;
            ++n;
        }
        EXPECT_EQ(n, items.size()) << "buffer " << bufferSize;
        EXPECT_TRUE(reader->endOfData);
        CloseBufferedFile(&pool, &reader);
    }
}

TEST_F(BufferedFiles, FixedItemsAndBoundedRangesStopAtTheirEnd)
{
    std::string file;
    for (int32 i = 0; i < 100; ++i)
        file += Int32Bytes(i) + Int32Bytes(i * 2) + Int32Bytes(i * 3);
    WriteBytes(root / "refs", file);

    // A range of references 10 to 49 inside the file, read through a buffer
    // that is not a multiple of 12.
    bufferedFileRec* reader = nullptr;
    ASSERT_EQ(OpenBufferedFile(&pool, Path("refs").c_str(), 1, 0, 100, 0, &reader, 0), 0);
    // Reference 10 starts at 10 * 12 = 120. The range ends before reference 50, at 50 * 12 = 600,
    // and that end is an offset in the file, not a count.
    ASSERT_EQ(SetBufferedFilePosition(reader, 120, 172, 0), 0);
    std::vector<int32> numbers;
    for (;;) {
        const uint8* item = nullptr;
        ASSERT_EQ(NextBufferedItem(reader, 12, 600, &item, 172, 0), 0);
        if (item == nullptr)
            break;
        int32 v[3];
        std::memcpy(v, item, 12);
        EXPECT_EQ(v[1], v[0] * 2);
        EXPECT_EQ(v[2], v[0] * 3);
        numbers.push_back(v[0]);
    }
    ASSERT_EQ(numbers.size(), 40u);
    EXPECT_EQ(numbers.front(), 10);
    EXPECT_EQ(numbers.back(), 49);
    CloseBufferedFile(&pool, &reader);
}

TEST_F(BufferedFiles, BrokenItemsAndShortFilesAnswerTheCallersCode)
{
    struct Case {
        const char* what;
        std::string bytes;
        int32 itemSize;
        int32 endOffset;
    };
    // Each case breaks one rule only. The item of length 65 is complete in the file but one byte
    // too long for the 64-byte buffer. The 30 bytes hold two items of 12 and a rest of 6. In the
    // last case the items end at 10 and 20, so a range end of 15 cuts the second.
    const std::vector<Case> cases = {
        {"item cut short by the end of the file", Item(10, 1) + Item(10, 2).substr(0, 7), 0, -1},
        {"length below 4", Item(10, 1) + Int32Bytes(3) + "abcd", 0, -1},
        {"length above the buffer", Int32Bytes(65) + std::string(61, 'x'), 0, -1},
        {"fixed item cut short", std::string(30, 'r'), 12, -1},
        {"file ends before the range", Item(10, 1), 0, 40},
        {"range ends inside an item", Item(10, 1) + Item(10, 2), 0, 15},
    };
    for (const Case& c : cases) {
        WriteBytes(root / "bad", c.bytes);
        bufferedFileRec* reader = nullptr;
        ASSERT_EQ(OpenBufferedFile(&pool, Path("bad").c_str(), 1, 0, 64, 0, &reader, 0), 0);
        int16 status = 0;
        const uint8* item = nullptr;
        // Whole items before the damage are read normally, and the loop ends at an error or a null
        // item. A reader that took the damage for the ordinary end would leave the status at 0 and
        // fail the check below.
        do
            status = NextBufferedItem(reader, c.itemSize, c.endOffset, &item, 19, status);
        while (status == 0 && item != nullptr);
        EXPECT_EQ(status, 19) << c.what;
        EXPECT_EQ(item, nullptr) << c.what;
        CloseBufferedFile(&pool, &reader);
    }
}

// ---- Writers ------------------------------------------------------------------

TEST_F(BufferedFiles, WritersSetFullAndWriteWholeBuffersInOrder)
{
    bufferedFileRec* writer = nullptr;
    ASSERT_EQ(FileCreate(Path("out").c_str(), 0, 0, nullptr, 0), 0);
    ASSERT_EQ(OpenBufferedFile(&pool, Path("out").c_str(), 2, 0, 10, 0, &writer, 0), 0);

    EXPECT_TRUE(AppendBufferedBytes(writer, "abcdef", 6));
    // Six bytes are held and five more would make 11, one above the buffer size of 10. The refused
    // bytes are not kept, so a caller has to append them again after writing the buffer.
    EXPECT_FALSE(AppendBufferedBytes(writer, "ghijk", 5));
    EXPECT_TRUE(writer->full);
    EXPECT_EQ(writer->byteCount, 6) << "an item that does not fit is not split";
    ASSERT_EQ(WriteBufferedFile(writer, 20, 0), 0);
    EXPECT_FALSE(writer->full);
    EXPECT_EQ(writer->filePosition, 6);
    // The end is the file position plus the bytes still in the buffer, here 6 + 0.
    EXPECT_EQ(BufferedFileEnd(writer), 6);

    // PutBufferedBytes flushes as needed and writes a piece larger than the
    // whole buffer straight through, keeping the order.
    ASSERT_EQ(PutBufferedBytes(writer, "ghijk", 5, 20, 0), 0);
    // The five bytes put before and these six do not fit in ten, so the buffer has to be written
    // out first.
    ASSERT_EQ(PutBufferedBytes(writer, "lmnopq", 6, 20, 0), 0);
    ASSERT_EQ(PutBufferedBytes(writer, "0123456789ABCDEF", 16, 20, 0), 0);
    ASSERT_EQ(PutBufferedBytes(writer, "Z", 1, 20, 0), 0);
    // 6 + 5 + 6 + 16 + 1 = 34. The end is asked for before the last write, so it must include what
    // is still in the buffer.
    EXPECT_EQ(BufferedFileEnd(writer), 34);
    ASSERT_EQ(WriteBufferedFile(writer, 20, 0), 0);
    CloseBufferedFile(&pool, &writer);
    EXPECT_EQ(ReadBytes(root / "out"), "abcdefghijklmnopq0123456789ABCDEFZ");
}

TEST_F(BufferedFiles, WriteFailureAnswersTheCallersCode)
{
    // A writer on a read-only descriptor cannot write its buffer.
    WriteBytes(root / "ro", "x");
    bufferedFileRec* writer = nullptr;
    ASSERT_EQ(OpenBufferedFile(&pool, Path("ro").c_str(), 1, 0, 16, 0, &writer, 0), 0);
    // This succeeds even though the file cannot be written, because appending touches only memory.
    // The error appears at the write.
    ASSERT_TRUE(AppendBufferedBytes(writer, "abc", 3));
    EXPECT_EQ(WriteBufferedFile(writer, 173, 0), 173);
    // Twenty bytes cannot fit in a buffer of 16, so this call has to try a write, and it answers
    // with the caller's own code.
    EXPECT_EQ(PutBufferedBytes(writer, "0123456789ABCDEFGHIJ", 20, 173, 0), 173);
    CloseBufferedFile(&pool, &writer);
    EXPECT_EQ(ReadBytes(root / "ro"), "x");
}

}   // namespace
