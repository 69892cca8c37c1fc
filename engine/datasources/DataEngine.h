// The data engine: the process-wide list of open data sources, the shared
// index-header buffer that index creation and checking use as scratch space,
// and the queue of old index files waiting to be deleted. Start-up
// initialises it, the idle task empties the deletion queue, shut-down
// disposes of it.
#pragma once

#include "platform/sdk/K2Types.h"

// Size of an index file's header, and so of the shared header buffer.
constexpr int32 kIndexHeaderSize = 76096;

// Allocates the shared index-header buffer; 110 when memory runs out. A
// non-zero status is answered at once.
int16 DataEngineInit(int16 status);
// Closes every open data source and frees the shared header buffer. A
// clean-up step: it acts whatever the status and answers it unchanged.
int16 DataEngineDispose(int16 status);
// Deletes the queued index files until the queue is empty or a deletion
// fails; answers that failure. A non-zero status is answered at once.
int16 DeleteQueuedIndexFiles(int16 status);

// The shared index-header buffer (null outside start-up and shut-down).
Ptr GetIndexHeaderBuffer();
