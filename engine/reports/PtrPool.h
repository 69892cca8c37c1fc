// Pointer pools: a set of Memory Manager blocks that are freed together. The
// data engine allocates every block of one open data source or one set of
// record definitions from its own pool, so closing the source or freeing the
// set is one PtrPoolDisposeAll.
//
// A pool is a chain of pages, newest first; each page records up to 512
// block pointers. A null head is an empty pool.
#pragma once

#include "platform/sdk/K2Types.h"

constexpr int32 kPtrPoolPageSlots = 512;

struct ptrPoolPage {
    ptrPoolPage* next;
    int32 count;                      // used slots, from the front
    Ptr blocks[kPtrPoolPageSlots];
};
static_assert(sizeof(ptrPoolPage) == 4112, "a pool page is 4,112 bytes");

// A new zeroed block of byteCount bytes recorded in *pool (a null head starts
// a pool). Null when the block or a new page cannot be had; nothing is then
// recorded and the caller reports its own out-of-memory status.
Ptr PtrPoolNew(int32 byteCount, ptrPoolPage** pool);
// Disposes of a block of the pool and forgets it; a page left empty is freed.
// A null block, or one the pool does not hold, is ignored.
void PtrPoolDispose(Ptr block, ptrPoolPage** pool);
// Disposes of every block and every page; *pool becomes null.
void PtrPoolDisposeAll(ptrPoolPage** pool);
