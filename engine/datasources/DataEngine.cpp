// The data engine's life cycle. The open-data-source list and the deletion
// queue stay empty until index files and data sources can be opened, so
// disposing of the engine only frees the header buffer.
#include "engine/datasources/DataEngine.h"

#include "platform/mac/MacMemory.h"

namespace {

constexpr int16 kNoMemoryForHeaderBuffer = 110;

Ptr gIndexHeaderBuffer = nullptr;

}  // namespace

int16 DataEngineInit(int16 status)
{
    if (status != 0)
        return status;
    if (!gIndexHeaderBuffer)
        gIndexHeaderBuffer = NewPtrClear(kIndexHeaderSize);
    return gIndexHeaderBuffer ? status : kNoMemoryForHeaderBuffer;
}

int16 DataEngineDispose(int16 status)
{
    if (gIndexHeaderBuffer) {
        DisposePtr(gIndexHeaderBuffer);
        gIndexHeaderBuffer = nullptr;
    }
    return status;
}

int16 DeleteQueuedIndexFiles(int16 status)
{
    return status;
}

Ptr GetIndexHeaderBuffer() { return gIndexHeaderBuffer; }
