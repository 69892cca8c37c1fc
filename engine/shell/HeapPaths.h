// Paths kept in heap C strings: a Memory Manager block holding a
// zero-terminated string in the system encoding, owned through a reference
// (the address of the block pointer). A null reference target means there is
// no string yet; the helpers treat it as empty. The data engine and the
// record-definitions writer build index, temporary and definition file paths
// with these.
//
// Every helper answers 0, or -1 for a null reference or short memory. When
// memory is short the old string is gone and the reference is null, so a
// caller never holds a half-built path.
#pragma once

#include "platform/sdk/K2Types.h"

// Disposes of the string when there is one and clears the reference.
// -1 for a null reference.
int16 DisposePtrAndClear(Ptr* reference);
// Replaces the string by a copy of text (null copies as empty). text may be
// the string itself.
int16 CStrPtrAssign(Ptr* reference, const char* text);
// Appends the host's directory separator (unless the string is empty or
// already ends with it) and then component (null counts as empty).
int16 CStrPtrAppendPath(Ptr* reference, const char* component);
// Sets the string to path up to and including its last separator; empty
// when path holds none. path may be the string itself.
int16 CStrPtrSetParentPath(Ptr* reference, const char* path);
