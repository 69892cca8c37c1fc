// Memory Manager blocks (pointers and handles) with their real sizes.
// A block's size is data to the plug-ins (GetPtrSize answers what NewPtr was
// given, SetPtrSize changes it), so every block carries its size in a header.
// Allocation failure can be injected so tests reach out-of-memory paths.
#pragma once

#include "MacTypes.h"

extern "C" {
Ptr NewPtr(Size byteCount);
Ptr NewPtrClear(Size byteCount);
void DisposePtr(Ptr p);
Size GetPtrSize(Ptr p);
void SetPtrSize(Ptr p, Size newSize);   // never moves the block: growing past its reserve sets memFullErr
Handle NewHandle(Size byteCount);
Handle NewHandleClear(Size byteCount);
void DisposeHandle(Handle h);
Size GetHandleSize(Handle h);
void SetHandleSize(Handle h, Size newSize);
void HLock(Handle h);
void HUnlock(Handle h);
OSErr MemError(void);
}

namespace macmem {
// Make the next `skip` allocations succeed and the `count` after them fail
// (count < 0: fail every allocation from then on). FailAllocations(0, 0) stops.
void FailAllocations(long skip, long count);
// Live blocks (pointers plus handles), for leak checks in tests.
long LiveBlocks();
}
