// External merge sort of the index build (see MergeSort.h): merge passes over
// a data file of sorted runs and its run directory, for keyed record entries
// (by key) and for record references (by record number).
//
// One pass:
//   directory reader ──► groups of up to kMergeFanIn descriptors
//   data file readers ──► loser tree of run heads ──► pass output (natural runs)
//   output run descriptors ──► directory writer (same file, behind the reader)
//   then the pass output and the data file exchange names.
#include "engine/datasources/MergeSort.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "common/FileLayer.h"
#include "engine/datasources/TempFiles.h"
#include "engine/shell/HeapPaths.h"

namespace {

constexpr int16 kPassOutputPathErr = 12;
constexpr int16 kDirectoryReadErr = 18;
constexpr int16 kMergedRunReadErr = 19;
constexpr int16 kExchangeErr = 119;
constexpr int16 kPassOutputCreateErr = 202;
constexpr int16 kPassOutputDeleteErr = 203;

constexpr int32 kDescriptorSize = 8;
constexpr int32 kDirectoryBufferSize = 32768;
constexpr int32 kOutputBufferSize = 16384;
constexpr int32 kRunBufferSize = 16384;

constexpr OSType kIndexCreator = 0x56785874;   // 'VxXt'
constexpr OSType kBinaryType = 0x42494E41;     // 'BINA'

inline int32 Int32At(const uint8* p)
{
    int32 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

struct UpperTable {
    uint8 byte[256];
    constexpr UpperTable() : byte{}
    {
        for (int i = 0; i < 256; ++i)
            byte[i] = uint8(i >= 'a' && i <= 'z' ? i - ('a' - 'A') : i);
    }
};
constexpr UpperTable kUpper;

struct SameTable {
    uint8 byte[256];
    constexpr SameTable() : byte{}
    {
        for (int i = 0; i < 256; ++i)
            byte[i] = uint8(i);
    }
};
constexpr SameTable kSame;

// strcmp of two key texts, optionally on upper-cased copies; a zero byte
// ends a text early.
int CompareKeyText(const uint8* a, int32 lengthA, const uint8* b, int32 lengthB, bool caseSensitive)
{
    const int32 common = lengthA < lengthB ? lengthA : lengthB;
    for (int32 i = 0; i < common; ++i) {
        uint8 ca = a[i];
        uint8 cb = b[i];
        if (!caseSensitive) {
            ca = kUpper.byte[ca];
            cb = kUpper.byte[cb];
        }
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
    if (lengthA == lengthB)
        return 0;
    if (lengthA < lengthB)
        return b[common] == 0 ? 0 : -1;
    return a[common] == 0 ? 0 : 1;
}

// ---- The two orders as seen by the merge ------------------------------------
// A head is the front item of one run, with what its comparison needs taken
// out of the item once. Hot() is the head's first 64 bits of order, kept by
// the merge in a compact array; when two are equal, TieBefore() decides. The
// two make the merge's total order: on a full tie the later run goes first, as
// a two-run merge takes the first run's item only when it is strictly
// smaller. A run that is used up gets a head that sorts after every item
// (MarkDone), so the merge needs no test for it. Compare() is the order of
// the items alone, for the natural-run test.

constexpr int32 kKeyWords = 32;   // 256 bytes: any Pascal key

struct KeyHead {
    // The folded key as big-endian words, zero-padded: comparing words in
    // order compares the bytes, and folded keys hold no zero byte.
    uint64 words[kKeyWords];
    int32 keyLength;     // folded key bytes, up to the first zero byte
    int32 dataOffset;
    int32 run;
    int32 done;
    int32 itemLength;
    const uint8* item;
};

inline int32 KeyWordCount(int32 keyLength) { return keyLength == 0 ? 1 : (keyLength + 7) / 8; }

class KeyOrder {
public:
    using Head = KeyHead;
    static constexpr int32 kItemSize = 0;

    explicit KeyOrder(bool caseSensitive, const keyedLayoutRec& layout = kKeyedEntryLayout)
        : caseSensitive_(caseSensitive), layout_(layout)
    {
    }

    // False for an entry too short to hold its key.
    bool Load(const uint8* item, Head& head) const
    {
        const int32 length = Int32At(item);
        if (length < layout_.minLength)
            return false;
        const int32 keyLength = item[layout_.keyOffset];
        if (length < layout_.minLength + keyLength)
            return false;
        const uint8* text = item + layout_.keyOffset + 1;
        // The words are built in a register: bytes stored one by one and
        // read back as a word would stall the load on every entry.
        const uint8* fold = caseSensitive_ ? kSame.byte : kUpper.byte;
        int32 n = 0;
        int32 w = 0;
        uint64 word = 0;
        for (; n < keyLength; ++n) {
            const uint8 c = fold[text[n]];
            if (c == 0)
                break;
            word = (word << 8) | c;
            if ((n & 7) == 7) {
                head.words[w++] = word;
                word = 0;
            }
        }
        if ((n & 7) != 0 || n == 0)
            head.words[w] = word << (8 * (8 - (n & 7)) & 63);
        head.keyLength = n;
        head.dataOffset = Int32At(item + layout_.dataOffsetAt);
        head.itemLength = length;
        head.item = item;
        return true;
    }

    // Longer than any key, all bits set: after every key, even one of 0xFF bytes.
    static void MarkDone(Head& head)
    {
        for (uint64& w : head.words)
            w = ~uint64(0);
        head.keyLength = kKeyWords * 8;
        head.dataOffset = INT32_MAX;
        head.done = 1;
    }

    // Key, then data offset. Words past the shorter key's last are not
    // compared: there the shorter key has ended and sorts first.
    static int Compare(const Head& a, const Head& b)
    {
        const int32 words = KeyWordCount(a.keyLength < b.keyLength ? a.keyLength : b.keyLength);
        for (int32 w = 0; w < words; ++w) {
            if (a.words[w] != b.words[w])
                return a.words[w] < b.words[w] ? -1 : 1;
        }
        if (a.keyLength != b.keyLength)
            return a.keyLength < b.keyLength ? -1 : 1;
        if (a.dataOffset != b.dataOffset)
            return a.dataOffset < b.dataOffset ? -1 : 1;
        return 0;
    }

    static uint64 Hot(const Head& head) { return head.words[0]; }
    static bool TieBefore(const Head& a, const Head& b)
    {
        const int c = Compare(a, b);
        return c < 0 || (c == 0 && a.run > b.run);
    }

    static void Remember(Head& last, const Head& head)
    {
        last.keyLength = head.keyLength;
        last.dataOffset = head.dataOffset;
        const int32 words = KeyWordCount(head.keyLength);
        for (int32 w = 0; w < words; ++w)
            last.words[w] = head.words[w];
    }

private:
    bool caseSensitive_;
    keyedLayoutRec layout_;
};

struct RefHead {
    // Used-up flag, record number (sign bit flipped), and the run inverted
    // for the tie: one unsigned comparison is the whole merge order.
    uint64 order;
    int32 run;
    int32 done;
    int32 itemLength;
    const uint8* item;
};

class RefOrder {
public:
    using Head = RefHead;
    static constexpr int32 kItemSize = kRecordRefSize;

    bool Load(const uint8* item, Head& head) const
    {
        const uint32 number = uint32(Int32At(item)) ^ 0x80000000u;
        head.order = (uint64(number) << 16) | uint64(0xFFFF - head.run);
        head.itemLength = kRecordRefSize;
        head.item = item;
        return true;
    }
    static void MarkDone(Head& head)
    {
        head.order = ~uint64(0);
        head.done = 1;
    }
    static int Compare(const Head& a, const Head& b)
    {
        const uint64 numberA = a.order >> 16;
        const uint64 numberB = b.order >> 16;
        return numberA < numberB ? -1 : (numberA > numberB ? 1 : 0);
    }
    static uint64 Hot(const Head& head) { return head.order; }
    // Equal orders are one run's: never two live heads.
    static bool TieBefore(const Head&, const Head&) { return false; }
    static void Remember(Head& last, const Head& head) { last.order = head.order; }
};

static_assert(kMergeFanIn <= 0xFFFF, "runs of a group fit the tie bits of RefHead");

// A loser tree over the heads of one group: node 0 holds the winner (the head
// that goes out next), nodes 1 to count - 1 the loser of the match played
// there; head i is leaf count + i. When the winner's head changes (a new item,
// or its run used up) only the matches on its leaf's path are replayed, one
// comparison per level.
template <class Order>
class LoserTree {
public:
    using Head = typename Order::Head;

    LoserTree(const Head* heads, const uint64* hot, int32* nodes, int32 count)
        : heads_(heads), hot_(hot), nodes_(nodes), count_(count)
    {
        nodes_[0] = count_ > 1 ? Build(1) : 0;
    }
    int32 Winner() const { return nodes_[0]; }
    void Replay()
    {
        int32 winner = nodes_[0];
        for (int32 node = (winner + count_) / 2; node > 0; node /= 2) {
            // Without a branch: which head wins is as good as random.
            const int32 other = nodes_[node];
            const int32 mask = -int32(Before(other, winner));
            const int32 flip = (other ^ winner) & mask;
            nodes_[node] = other ^ flip;
            winner ^= flip;
        }
        nodes_[0] = winner;
    }

private:
    int32 Build(int32 node)
    {
        if (node >= count_)
            return node - count_;
        const int32 left = Build(2 * node);
        const int32 right = Build(2 * node + 1);
        if (Before(right, left)) {
            nodes_[node] = left;
            return right;
        }
        nodes_[node] = right;
        return left;
    }

    bool Before(int32 a, int32 b) const
    {
        if (hot_[a] != hot_[b])
            return hot_[a] < hot_[b];
        return Order::TieBefore(heads_[a], heads_[b]);
    }

    const Head* heads_;
    const uint64* hot_;
    int32* nodes_;
    int32 count_;
};

// ---- One merge pass ---------------------------------------------------------

struct SortPlan {
    const char* outputName;
    int16 runReadErr;
    int16 outputWriteErr;
    int16 directoryWriteErr;
};

// The files and blocks of one pass, all from the caller's pool.
template <class Order>
struct PassState {
    ptrPoolPage** pool;
    bufferedFileRec* directoryReader = nullptr;
    bufferedFileRec* directoryWriter = nullptr;
    bufferedFileRec* output = nullptr;
    bufferedFileRec** runs = nullptr;           // kMergeFanIn readers, opened as needed
    typename Order::Head* heads = nullptr;      // one per reader
    uint64* hot = nullptr;                      // Order::Hot of each head
    int32* nodes = nullptr;                     // the loser tree's nodes
    typename Order::Head* last = nullptr;       // the last item written
    bool haveLast = false;
    int32 runStart = 0;                         // output offset of the open output run

    explicit PassState(ptrPoolPage** p) : pool(p) {}
    ~PassState()
    {
        CloseBufferedFile(pool, &directoryReader);
        CloseBufferedFile(pool, &directoryWriter);
        CloseBufferedFile(pool, &output);
        if (runs != nullptr) {
            for (int32 i = 0; i < kMergeFanIn; ++i)
                CloseBufferedFile(pool, &runs[i]);
        }
        PtrPoolDispose(reinterpret_cast<Ptr>(runs), pool);
        PtrPoolDispose(reinterpret_cast<Ptr>(heads), pool);
        PtrPoolDispose(reinterpret_cast<Ptr>(nodes), pool);
        PtrPoolDispose(reinterpret_cast<Ptr>(hot), pool);
        PtrPoolDispose(reinterpret_cast<Ptr>(last), pool);
    }
};

// Appends one descriptor to the directory writer, which may only write over
// descriptors the reader has already read.
template <class Order>
int16 PutDescriptor(PassState<Order>& s, int32 start, int32 length, const SortPlan& plan, int16 status)
{
    if (status != 0)
        return status;
    int32 descriptor[2] = {start, length};
    if (AppendBufferedBytes(s.directoryWriter, descriptor, kDescriptorSize))
        return 0;
    const bufferedFileRec* reader = s.directoryReader;
    if (!reader->endOfData && BufferedFileEnd(s.directoryWriter) > reader->filePosition + reader->byteCount)
        return plan.directoryWriteErr;
    status = WriteBufferedFile(s.directoryWriter, plan.directoryWriteErr, 0);
    if (status == 0 && !AppendBufferedBytes(s.directoryWriter, descriptor, kDescriptorSize))
        status = plan.directoryWriteErr;
    return status;
}

// Reads the next descriptors (up to the fan-in) and sets a reader at the start
// of each run. *count is 0 at the end of the directory.
template <class Order>
int16 StartGroup(PassState<Order>& s, const char* dataPath, const SortPlan& plan, int32* count, int16 status)
{
    *count = 0;
    while (status == 0 && *count < kMergeFanIn) {
        const uint8* descriptor = nullptr;
        status = NextBufferedItem(s.directoryReader, kDescriptorSize, -1, &descriptor, kDirectoryReadErr, status);
        if (status != 0 || descriptor == nullptr)
            break;
        const int32 start = Int32At(descriptor);
        const int32 length = Int32At(descriptor + 4);
        if (start < 0 || length < 0 || length > INT32_MAX - start)
            return plan.runReadErr;
        bufferedFileRec*& run = s.runs[*count];
        if (run == nullptr)
            status = OpenBufferedFile(s.pool, dataPath, 1, 0, kRunBufferSize, kDescriptorSize, &run, status);
        if (status != 0)
            break;
        std::memcpy(run->scratch, descriptor, kDescriptorSize);
        status = SetBufferedFilePosition(run, start, plan.runReadErr, status);
        ++*count;
    }
    return status;
}

inline int32 RunEnd(const bufferedFileRec* run)
{
    return Int32At(run->scratch) + Int32At(run->scratch + 4);
}

// Merges the runs of one group into the pass output.
template <class Order>
int16 MergeGroup(PassState<Order>& s, const Order& order, int32 count, const SortPlan& plan, int16 status)
{
    using Head = typename Order::Head;
    for (int32 r = 0; r < count && status == 0; ++r) {
        const uint8* item = nullptr;
        Head& head = s.heads[r];
        head.run = r;
        head.done = 0;
        status = NextBufferedItem(s.runs[r], Order::kItemSize, RunEnd(s.runs[r]), &item, plan.runReadErr, status);
        if (status == 0 && item == nullptr)
            Order::MarkDone(head);
        else if (status == 0 && !order.Load(item, head))
            return plan.runReadErr;
        s.hot[r] = Order::Hot(head);
    }
    if (status != 0)
        return status;

    LoserTree<Order> tree(s.heads, s.hot, s.nodes, count);
    for (;;) {
        const int32 winner = tree.Winner();
        Head& top = s.heads[winner];
        if (top.done)
            break;
        if (s.haveLast && Order::Compare(top, *s.last) < 0) {
            const int32 at = BufferedFileEnd(s.output);
            status = PutDescriptor(s, s.runStart, at - s.runStart, plan, status);
            s.runStart = at;
        }
        if constexpr (Order::kItemSize > 0) {
            // Fixed-size items: a copy of known size, inline.
            bufferedFileRec* out = s.output;
            if (out->bufferSize - out->byteCount >= Order::kItemSize) {
                std::memcpy(out->buffer + out->byteCount, top.item, Order::kItemSize);
                out->byteCount += Order::kItemSize;
            } else {
                status = PutBufferedBytes(out, top.item, Order::kItemSize, plan.outputWriteErr, status);
            }
        } else {
            status = PutBufferedBytes(s.output, top.item, top.itemLength, plan.outputWriteErr, status);
        }
        Order::Remember(*s.last, top);
        s.haveLast = true;

        bufferedFileRec* run = s.runs[top.run];
        const uint8* item = nullptr;
        status = NextBufferedItem(run, Order::kItemSize, RunEnd(run), &item, plan.runReadErr, status);
        if (status != 0)
            break;
        if (item == nullptr)
            Order::MarkDone(top);
        else if (!order.Load(item, top))
            return plan.runReadErr;
        s.hot[winner] = Order::Hot(top);
        tree.Replay();
    }
    return status;
}

// One pass; *runsLeft receives the number of descriptors it wrote.
template <class Order>
int16 MergePass(ptrPoolPage** pool, const char* directoryPath, const char* dataPath, const char* outputPath,
                const Order& order, const SortPlan& plan, int32* runsLeft)
{
    using Head = typename Order::Head;
    PassState<Order> s(pool);
    int16 status = 0;
    status = OpenBufferedFile(pool, directoryPath, 1, 0, kDirectoryBufferSize, 0, &s.directoryReader, status);
    status = OpenBufferedFile(pool, directoryPath, 2, 0, kDirectoryBufferSize, 0, &s.directoryWriter, status);
    status = OpenBufferedFile(pool, outputPath, 2, 0, kOutputBufferSize, 0, &s.output, status);
    if (status == 0) {
        s.runs = reinterpret_cast<bufferedFileRec**>(PtrPoolNew(kMergeFanIn * sizeof(bufferedFileRec*), pool));
        s.heads = reinterpret_cast<Head*>(PtrPoolNew(kMergeFanIn * sizeof(Head), pool));
        s.nodes = reinterpret_cast<int32*>(PtrPoolNew(kMergeFanIn * sizeof(int32), pool));
        s.hot = reinterpret_cast<uint64*>(PtrPoolNew(kMergeFanIn * sizeof(uint64), pool));
        s.last = reinterpret_cast<Head*>(PtrPoolNew(sizeof(Head), pool));
        if (s.runs == nullptr || s.heads == nullptr || s.nodes == nullptr || s.hot == nullptr || s.last == nullptr)
            status = kBufferedFileMemoryErr;
    }

    for (;;) {
        int32 count = 0;
        status = StartGroup(s, dataPath, plan, &count, status);
        if (status != 0 || count == 0)
            break;
        status = MergeGroup(s, order, count, plan, status);
    }

    int32 outputLength = 0;
    if (status == 0) {
        outputLength = BufferedFileEnd(s.output);
        if (s.haveLast)
            status = PutDescriptor(s, s.runStart, outputLength - s.runStart, plan, status);
        status = WriteBufferedFile(s.output, plan.outputWriteErr, status);
        // The pass output may be an older, longer data file.
        if (status == 0 && FileSetEOF(s.output->descriptor, outputLength, nullptr, 0) != 0)
            status = plan.outputWriteErr;
    }
    int32 directoryLength = 0;
    if (status == 0) {
        directoryLength = BufferedFileEnd(s.directoryWriter);
        status = WriteBufferedFile(s.directoryWriter, plan.directoryWriteErr, status);
        if (status == 0 && FileSetEOF(s.directoryWriter->descriptor, directoryLength, nullptr, 0) != 0)
            status = plan.directoryWriteErr;
    }
    if (status != 0)
        return status;
    *runsLeft = directoryLength / kDescriptorSize;
    return 0;
}

template <class Order>
int16 RunMergeSort(ptrPoolPage** pool, const char* directoryPath, const char* dataPath, const Order& order,
                   const SortPlan& plan, int16 status, int32 maxRuns = 1)
{
    if (status != 0)
        return status;
    if (directoryPath == nullptr || dataPath == nullptr)
        return 0;

    Ptr outputPath = nullptr;
    if (CStrPtrSetParentPath(&outputPath, dataPath) != 0 || CStrPtrAppendPath(&outputPath, plan.outputName) != 0) {
        DisposePtrAndClear(&outputPath);
        return kPassOutputPathErr;
    }
    int16 err = 0;
    if (FileDelete(outputPath, &err, 0) != 0)
        status = kPassOutputDeleteErr;
    else if (FileCreate(outputPath, kIndexCreator, kBinaryType, &err, 0) != 0)
        status = kPassOutputCreateErr;

    // After the first pass every descriptor lists a sorted run, so each later
    // pass must leave fewer runs; one that does not would never end.
    int32 runsBefore = INT32_MAX;
    for (int32 pass = 1; status == 0; ++pass) {
        int32 runsLeft = 0;
        status = MergePass(pool, directoryPath, dataPath, outputPath, order, plan, &runsLeft);
        if (status == 0 && FileSwap(outputPath, dataPath, 0) != 0)
            status = kExchangeErr;
        if (status == 0 && runsLeft <= maxRuns)
            break;
        if (status == 0 && pass > 1 && runsLeft >= runsBefore)
            status = plan.runReadErr;
        runsBefore = runsLeft;
    }
    FileDelete(outputPath, &err, 0);
    DisposePtrAndClear(&outputPath);
    return status;
}

}   // namespace

int16 SortRecordIndex(ptrPoolPage** pool, const char* directoryPath, const char* dataPath, bool useKeyfieldCase,
                      int16 status)
{
    static const SortPlan kPlan = {"idxout.tmp", 19, 20, 21};
    return RunMergeSort(pool, directoryPath, dataPath, KeyOrder(useKeyfieldCase), kPlan, status);
}

int16 SortKeyIndex(ptrPoolPage** pool, const char* directoryPath, const char* dataPath, int16 status)
{
    static const SortPlan kPlan = {"sidxout.tmp", 172, 173, 174};
    return RunMergeSort(pool, directoryPath, dataPath, RefOrder(), kPlan, status);
}

int16 MergeKeyedRunsDown(ptrPoolPage** pool, const char* directoryPath, const char* dataPath, bool useKeyfieldCase,
                         const keyedLayoutRec& layout, int32 maxRuns, int16 status)
{
    static const SortPlan kPlan = {"idxout.tmp", 19, 20, 21};
    return RunMergeSort(pool, directoryPath, dataPath, KeyOrder(useKeyfieldCase, layout), kPlan, status,
                        maxRuns > 1 ? maxRuns : 1);
}

// ---- Runs read merged -----------------------------------------------------------

struct keyedRunMergeRec {
    ptrPoolPage** pool = nullptr;
    KeyOrder order{false};
    int32 count = 0;
    bufferedFileRec* runs[kMergeFanIn] = {};   // null for the memory run
    int32 ends[kMergeFanIn] = {};
    KeyHead heads[kMergeFanIn];
    uint64 hot[kMergeFanIn] = {};
    int32 nodes[kMergeFanIn] = {};
    LoserTree<KeyOrder>* tree = nullptr;
    alignas(LoserTree<KeyOrder>) unsigned char treeSpace[sizeof(LoserTree<KeyOrder>)];
    bool advance = false;   // the last winner's run moves on at the next call
    keyedMemoryRunRec memory = {};
    size_t memoryNext = 0;

    int16 Load(int32 r, int16 status)
    {
        const uint8* item = nullptr;
        if (runs[r] == nullptr) {
            // Sorted entries lie scattered over the buffer: fetched ahead.
            constexpr size_t kAhead = 16;
            if (memoryNext + kAhead < memory.count) {
                const uint8* ahead = memory.arena + memory.slots[memoryNext + kAhead].position;
                __builtin_prefetch(ahead);
                __builtin_prefetch(ahead + 63);
            }
            if (memoryNext < memory.count)
                item = memory.arena + memory.slots[memoryNext++].position;
        } else {
            status = NextBufferedItem(runs[r], 0, ends[r], &item, kMergedRunReadErr, status);
        }
        if (status != 0)
            return status;
        if (item == nullptr)
            KeyOrder::MarkDone(heads[r]);
        else if (!order.Load(item, heads[r]))
            return kMergedRunReadErr;
        hot[r] = KeyOrder::Hot(heads[r]);
        return 0;
    }
};

int16 OpenKeyedRunMerge(ptrPoolPage** pool, const char* directoryPath, const char* dataPath, bool useKeyfieldCase,
                        const keyedLayoutRec& layout, int32 runBufferBytes, const keyedMemoryRunRec* memoryRun,
                        keyedRunMergeRec** merge, int16 status)
{
    if (status != 0)
        return status;
    if (merge == nullptr)
        return 0;
    *merge = nullptr;
    auto* m = new (std::nothrow) keyedRunMergeRec;
    if (m == nullptr)
        return kBufferedFileMemoryErr;
    m->pool = pool;
    m->order = KeyOrder(useKeyfieldCase, layout);

    bufferedFileRec* directory = nullptr;
    status = OpenBufferedFile(pool, directoryPath, 1, 0, kDirectoryBufferSize, 0, &directory, status);
    while (status == 0) {
        const uint8* descriptor = nullptr;
        status = NextBufferedItem(directory, kDescriptorSize, -1, &descriptor, kDirectoryReadErr, status);
        if (status != 0 || descriptor == nullptr)
            break;
        const int32 start = Int32At(descriptor);
        const int32 length = Int32At(descriptor + 4);
        if (m->count == kMergeFanIn || start < 0 || length < 0 || length > INT32_MAX - start) {
            status = kMergedRunReadErr;
            break;
        }
        const int32 r = m->count++;
        status = OpenBufferedFile(pool, dataPath, 1, 0, runBufferBytes, 0, &m->runs[r], status);
        status = SetBufferedFilePosition(m->runs[r], start, kMergedRunReadErr, status);
        m->ends[r] = start + length;
        m->heads[r].run = r;
        m->heads[r].done = 0;
        status = m->Load(r, status);
    }
    CloseBufferedFile(pool, &directory);
    if (status == 0 && memoryRun != nullptr) {
        if (m->count == kMergeFanIn) {
            status = kMergedRunReadErr;
        } else {
            m->memory = *memoryRun;
            const int32 r = m->count++;
            m->heads[r].run = r;
            m->heads[r].done = 0;
            status = m->Load(r, status);
        }
    }
    if (status == 0 && m->count > 0)
        m->tree = new (m->treeSpace) LoserTree<KeyOrder>(m->heads, m->hot, m->nodes, m->count);
    if (status != 0) {
        CloseKeyedRunMerge(pool, &m);
        return status;
    }
    *merge = m;
    return 0;
}

int16 NextMergedEntry(keyedRunMergeRec* merge, const uint8** entry, int16 status, int32* run)
{
    if (status != 0)
        return status;
    *entry = nullptr;
    if (merge == nullptr || merge->tree == nullptr)
        return 0;
    if (merge->advance) {
        status = merge->Load(merge->tree->Winner(), status);
        if (status != 0)
            return status;
        merge->tree->Replay();
    }
    const KeyHead& top = merge->heads[merge->tree->Winner()];
    merge->advance = !top.done;
    if (!top.done)
        *entry = top.item;
    if (run != nullptr)
        *run = top.run;
    return 0;
}

void CloseKeyedRunMerge(ptrPoolPage** pool, keyedRunMergeRec** merge)
{
    if (merge == nullptr || *merge == nullptr)
        return;
    keyedRunMergeRec* m = *merge;
    for (bufferedFileRec*& run : m->runs)
        CloseBufferedFile(pool, &run);
    delete m;
    *merge = nullptr;
}

// ---- The two orders for in-memory sorting ----------------------------------

int16 CompareKeyedEntries(const uint8* a, const uint8* b, bool caseSensitive, const keyedLayoutRec& layout)
{
    const int32 at = layout.keyOffset;
    const int c = CompareKeyText(a + at + 1, a[at], b + at + 1, b[at], caseSensitive);
    if (c != 0)
        return int16(c);
    const int32 offsetA = Int32At(a + layout.dataOffsetAt);
    const int32 offsetB = Int32At(b + layout.dataOffsetAt);
    return offsetA < offsetB ? -1 : (offsetA > offsetB ? 1 : 0);
}

namespace {

// In-memory sorts work on slots: the first 64 bits of an item's order beside
// the item, so that most comparisons are one integer comparison on data that
// lies together. Lists up to kSortSlots long (every list of the build) use
// slots on the stack; longer ones are sorted by the plain comparison.
constexpr int32 kSortSlots = 1536;

struct SortSlot {
    uint64 hot;
    const uint8* item;
};

uint64 EntryHotWord(const uint8* entry, bool caseSensitive)
{
    return KeyHotWord(entry + kKeyedEntryKeyOffset + 1, entry[kKeyedEntryKeyOffset], caseSensitive);
}

}   // namespace

uint64 KeyHotWord(const uint8* key, int32 length, bool caseSensitive)
{
    // Shifting by whole bytes one at a time: a shift by 64 of the word
    // would be undefined.
    uint64 word = 0;
    bool ended = false;
    for (int32 i = 0; i < 8; ++i) {
        const uint8 c = ended || i >= length ? 0 : (caseSensitive ? key[i] : kUpper.byte[key[i]]);
        ended = ended || c == 0;
        word = (word << 8) | c;
    }
    return word;
}

void SortKeyedEntries(const uint8** entries, int32 count, bool caseSensitive)
{
    if (entries == nullptr || count < 2)
        return;
    if (count > kSortSlots) {
        std::sort(entries, entries + count, [caseSensitive](const uint8* a, const uint8* b) {
            return CompareKeyedEntries(a, b, caseSensitive) < 0;
        });
        return;
    }
    SortSlot slots[kSortSlots];
    for (int32 i = 0; i < count; ++i)
        slots[i] = {EntryHotWord(entries[i], caseSensitive), entries[i]};
    std::sort(slots, slots + count, [caseSensitive](const SortSlot& a, const SortSlot& b) {
        if (a.hot != b.hot)
            return a.hot < b.hot;
        return CompareKeyedEntries(a.item, b.item, caseSensitive) < 0;
    });
    for (int32 i = 0; i < count; ++i)
        entries[i] = slots[i].item;
}

int16 CompareRecordRefs(const uint8* a, const uint8* b)
{
    const int32 numberA = Int32At(a);
    const int32 numberB = Int32At(b);
    return numberA < numberB ? -1 : (numberA > numberB ? 1 : 0);
}

void SortRecordRefs(const uint8** refs, int32 count)
{
    if (refs == nullptr || count < 2)
        return;
    if (count > kSortSlots) {
        std::sort(refs, refs + count, [](const uint8* a, const uint8* b) { return CompareRecordRefs(a, b) < 0; });
        return;
    }
    SortSlot slots[kSortSlots];
    for (int32 i = 0; i < count; ++i)
        slots[i] = {uint64(uint32(Int32At(refs[i])) ^ 0x80000000u), refs[i]};
    std::sort(slots, slots + count, [](const SortSlot& a, const SortSlot& b) { return a.hot < b.hot; });
    for (int32 i = 0; i < count; ++i)
        refs[i] = slots[i].item;
}

void SortRunSlots(runSlotRec* slots, size_t count, runSlotRec* spare, const uint8* arena, bool caseSensitive,
                  const keyedLayoutRec& layout)
{
    if (count < 2)
        return;
    runSlotRec* from = slots;
    runSlotRec* to = spare;
    // The counts of every byte position in one reading of the slots (a pass
    // only moves slots, so they hold for every pass); bytes that are the
    // same in every slot are skipped.
    size_t histograms[8][256] = {};
    for (size_t i = 0; i < count; ++i) {
        const uint64 hot = slots[i].hot;
        for (int32 b = 0; b < 8; ++b)
            ++histograms[b][(hot >> (8 * b)) & 0xFF];
    }
    for (int32 b = 0; b < 8; ++b) {
        const int32 shift = 8 * b;
        size_t* histogram = histograms[b];
        if (histogram[(from[0].hot >> shift) & 0xFF] == count)
            continue;
        size_t at = 0;
        for (int32 v = 0; v < 256; ++v) {
            const size_t n = histogram[v];
            histogram[v] = at;
            at += n;
        }
        for (size_t i = 0; i < count; ++i)
            to[histogram[(from[i].hot >> shift) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    if (from != slots)
        std::memcpy(slots, from, count * sizeof(runSlotRec));

    for (size_t i = 0; i < count;) {
        size_t j = i + 1;
        while (j < count && slots[j].hot == slots[i].hot)
            ++j;
        if (j - i > 1) {
            std::sort(slots + i, slots + j, [&](const runSlotRec& a, const runSlotRec& b) {
                return CompareKeyedEntries(arena + a.position, arena + b.position, caseSensitive, layout) < 0;
            });
        }
        i = j;
    }
}
