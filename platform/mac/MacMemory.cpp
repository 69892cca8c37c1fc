// Memory Manager blocks. Every block starts with a header holding its size and
// its reserve (the bytes allocated for data). Invariants:
//   - size <= reserve; GetPtrSize answers size.
//   - A pointer block never moves: SetPtrSize within the reserve changes the
//     size in place, beyond it fails with memFullErr and leaves the block as it was.
//   - A handle is the address of a master pointer that points at a block's data;
//     SetHandleSize may replace the block (the master pointer follows) unless
//     the handle is locked.
// MemError answers the result of the last call. Injected failures apply to
// every allocation of a new block, including a moving SetHandleSize.
#include "MacMemory.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr unsigned kPtrMagic = 0x50747221;      // "Ptr!"
constexpr unsigned kHandleMagic = 0x486e6421;   // "Hnd!"
constexpr unsigned kDeadMagic = 0xDEADB10C;

struct alignas(16) BlockHeader {
    Size size;
    Size reserve;
    unsigned magic;
};

// A handle's master record; the Handle is &master.
struct HandleRec {
    char* master;
    long lockCount;
    unsigned magic;
};

OSErr gMemErr = noErr;
long gLive = 0;
long gFailSkip = 0;
long gFailCount = 0;   // < 0: fail for ever

// Reserve rounding: a block can grow in place up to the next 16 bytes.
Size ReserveFor(Size n) { return (n + 15) & ~Size(15); }

bool InjectedFailure()
{
    if (gFailCount == 0)
        return false;
    if (gFailSkip > 0) {
        --gFailSkip;
        return false;
    }
    if (gFailCount > 0)
        --gFailCount;
    return true;
}

BlockHeader* HeaderOf(const char* data) { return reinterpret_cast<BlockHeader*>(const_cast<char*>(data)) - 1; }

BlockHeader* NewBlock(Size n, bool clear, unsigned magic)
{
    if (n < 0 || n > std::numeric_limits<Size>::max() / 2 || InjectedFailure()) {
        gMemErr = memFullErr;
        return nullptr;
    }
    Size reserve = ReserveFor(n);
    void* raw = clear ? std::calloc(1, sizeof(BlockHeader) + size_t(reserve))
                      : std::malloc(sizeof(BlockHeader) + size_t(reserve));
    if (!raw) {
        gMemErr = memFullErr;
        return nullptr;
    }
    auto* h = static_cast<BlockHeader*>(raw);
    h->size = n;
    h->reserve = reserve;
    h->magic = magic;
    gMemErr = noErr;
    return h;
}

char* DataOf(BlockHeader* h) { return reinterpret_cast<char*>(h + 1); }

BlockHeader* PtrHeader(Ptr p)
{
    if (!p) {
        gMemErr = nilHandleErr;
        return nullptr;
    }
    BlockHeader* h = HeaderOf(p);
    if (h->magic != kPtrMagic) {
        gMemErr = memWZErr;
        return nullptr;
    }
    return h;
}

HandleRec* RecOf(Handle h)
{
    if (!h) {
        gMemErr = nilHandleErr;
        return nullptr;
    }
    auto* rec = reinterpret_cast<HandleRec*>(h);   // master is the first member
    if (rec->magic != kHandleMagic || !rec->master) {
        gMemErr = memWZErr;
        return nullptr;
    }
    return rec;
}

Handle NewHandleImpl(Size n, bool clear)
{
    auto* rec = static_cast<HandleRec*>(std::malloc(sizeof(HandleRec)));
    if (!rec) {
        gMemErr = memFullErr;
        return nullptr;
    }
    BlockHeader* b = NewBlock(n, clear, kHandleMagic);   // checks the size and injected failures
    if (!b) {
        std::free(rec);
        return nullptr;
    }
    rec->master = DataOf(b);
    rec->lockCount = 0;
    rec->magic = kHandleMagic;
    ++gLive;
    return &rec->master;
}

}  // namespace

extern "C" {

Ptr NewPtr(Size byteCount)
{
    BlockHeader* h = NewBlock(byteCount, false, kPtrMagic);
    if (!h)
        return nullptr;
    ++gLive;
    return DataOf(h);
}

Ptr NewPtrClear(Size byteCount)
{
    BlockHeader* h = NewBlock(byteCount, true, kPtrMagic);
    if (!h)
        return nullptr;
    ++gLive;
    return DataOf(h);
}

void DisposePtr(Ptr p)
{
    if (!p) {
        gMemErr = noErr;
        return;
    }
    BlockHeader* h = PtrHeader(p);
    if (!h)
        return;
    h->magic = kDeadMagic;
    std::free(h);
    --gLive;
    gMemErr = noErr;
}

Size GetPtrSize(Ptr p)
{
    BlockHeader* h = PtrHeader(p);
    if (!h)
        return 0;
    gMemErr = noErr;
    return h->size;
}

void SetPtrSize(Ptr p, Size newSize)
{
    BlockHeader* h = PtrHeader(p);
    if (!h)
        return;
    if (newSize < 0 || newSize > h->reserve) {
        gMemErr = memFullErr;
        return;
    }
    h->size = newSize;
    gMemErr = noErr;
}

Handle NewHandle(Size byteCount) { return NewHandleImpl(byteCount, false); }
Handle NewHandleClear(Size byteCount) { return NewHandleImpl(byteCount, true); }

void DisposeHandle(Handle h)
{
    if (!h) {
        gMemErr = noErr;
        return;
    }
    HandleRec* rec = RecOf(h);
    if (!rec)
        return;
    BlockHeader* b = HeaderOf(rec->master);
    b->magic = kDeadMagic;
    std::free(b);
    rec->magic = kDeadMagic;
    rec->master = nullptr;
    std::free(rec);
    --gLive;
    gMemErr = noErr;
}

Size GetHandleSize(Handle h)
{
    HandleRec* rec = RecOf(h);
    if (!rec)
        return 0;
    gMemErr = noErr;
    return HeaderOf(rec->master)->size;
}

void SetHandleSize(Handle h, Size newSize)
{
    HandleRec* rec = RecOf(h);
    if (!rec)
        return;
    BlockHeader* b = HeaderOf(rec->master);
    if (newSize < 0) {
        gMemErr = memFullErr;
        return;
    }
    if (newSize <= b->reserve) {
        b->size = newSize;
        gMemErr = noErr;
        return;
    }
    if (rec->lockCount > 0) {   // a locked block cannot move
        gMemErr = memFullErr;
        return;
    }
    BlockHeader* nb = NewBlock(newSize, false, kHandleMagic);
    if (!nb)
        return;
    std::memcpy(DataOf(nb), DataOf(b), size_t(b->size));
    b->magic = kDeadMagic;
    std::free(b);
    rec->master = DataOf(nb);
}

void HLock(Handle h)
{
    if (HandleRec* rec = RecOf(h)) {
        ++rec->lockCount;
        gMemErr = noErr;
    }
}

void HUnlock(Handle h)
{
    if (HandleRec* rec = RecOf(h)) {
        if (rec->lockCount > 0)
            --rec->lockCount;
        gMemErr = noErr;
    }
}

OSErr MemError(void) { return gMemErr; }

}  // extern "C"

namespace macmem {

void FailAllocations(long skip, long count)
{
    gFailSkip = skip < 0 ? 0 : skip;
    gFailCount = count;
}

long LiveBlocks() { return gLive; }

}  // namespace macmem
