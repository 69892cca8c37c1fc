// The session's error list: up to ten distinct non-zero event or error codes
// of a merge session, in the order they were first added, 0 marking the free
// slots. Output drivers and the engine's own run steps add to it; the session
// status requests read it, and a new session clears it.
#pragma once

#include "platform/sdk/K2Types.h"

constexpr int32 kSessionErrorSlots = 10;

// 0 when stored, already held or 0 (never stored); 1 when all ten slots hold
// other codes.
int16 AddSessionError(int32 code);
// The ten slots.
const int32* GetSessionErrorList();
void ClearSessionErrors();

// The session's merge counters, raised by the record merge: 1 a link with no
// matching record, 2 a field with no data (counted by its no-data action), 3
// a bad tag. Each answers 1.
int16 IncrementMergeCounter1();
int16 IncrementMergeCounter2();
int16 IncrementMergeCounter3();
// Counter 1, 2 or 3; 0 for any other number.
int32 GetMergeCounter(int32 which);
void ClearMergeCounters();
