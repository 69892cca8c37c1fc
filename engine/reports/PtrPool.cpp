// Pointer pools (see PtrPool.h). Pages are Memory Manager blocks themselves,
// so a pool's whole footprint shows in the Memory Manager's live count.
#include "engine/reports/PtrPool.h"

#include "platform/mac/MacMemory.h"

// Records zeroed blocks in a chain of pages so that they can be freed singly or all at once. New
// blocks go into the head page only, and a full or absent head gets a fresh page put in front of
// it. The block is allocated before the page, so a failed page allocation has to give the block
// back. Single disposal searches the whole chain and keeps each page's used slots contiguous,
// which the counts rely on.
Ptr PtrPoolNew(int32 byteCount, ptrPoolPage** pool)
{
    if (!pool || byteCount < 0)
        return nullptr;
    Ptr block = NewPtrClear(byteCount);
    if (!block)
        return nullptr;
    ptrPoolPage* page = *pool;
    if (!page || page->count >= kPtrPoolPageSlots) {
        auto* fresh = reinterpret_cast<ptrPoolPage*>(NewPtrClear(sizeof(ptrPoolPage)));
        if (!fresh) {
            DisposePtr(block);
            return nullptr;
        }
        fresh->next = page;
        *pool = fresh;
        page = fresh;
    }
    page->blocks[page->count++] = block;
    return block;
}

void PtrPoolDispose(Ptr block, ptrPoolPage** pool)
{
    if (!block || !pool)
        return;
    ptrPoolPage* previous = nullptr;
    for (ptrPoolPage* page = *pool; page; previous = page, page = page->next) {
        for (int32 i = 0; i < page->count; ++i) {
            if (page->blocks[i] != block)
                continue;
            DisposePtr(block);
            // The last used slot fills the gap: removing A from A, B, C leaves C, B. Slot order
            // within a page therefore carries no meaning.
            page->blocks[i] = page->blocks[page->count - 1];
            page->blocks[--page->count] = nullptr;
            if (page->count == 0) {
                if (previous)
                    previous->next = page->next;
                else
                    *pool = page->next;
                DisposePtr(reinterpret_cast<Ptr>(page));
            }
            return;
        }
    }
}

void PtrPoolDisposeAll(ptrPoolPage** pool)
{
    if (!pool)
        return;
    ptrPoolPage* page = *pool;
    while (page) {
        for (int32 i = 0; i < page->count; ++i)
            DisposePtr(page->blocks[i]);
        // The link is read before its page is freed.
        ptrPoolPage* next = page->next;
        DisposePtr(reinterpret_cast<Ptr>(page));
        page = next;
    }
    *pool = nullptr;
}
