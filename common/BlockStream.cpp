// Counted blocks through the host stream (see BlockStream.h).
#include "common/BlockStream.h"

#include "platform/mac/MacMemory.h"
#include "platform/sdk/IPMStream.h"

int64 StreamBytesLeft(IPMStream* s)
{
    const int64 pos = s->Tell();
    const int64 end = s->Seek(0, kSeekFromEnd);
    if (pos < 0 || end < 0) {
        // Asking must not leave a stream that cannot seek in an error state.
        s->SetStreamState(kStreamStateGood);
        s->Seek(pos < 0 ? 0 : pos, kSeekFromStart);
        return -1;
    }
    s->Seek(pos, kSeekFromStart);
    return end - pos;
}

int32 XferCountedBlock(IPMStream* s, Ptr* block, int32 noneLength)
{
    if (s->IsWriting()) {
        int32 length = *block ? int32(GetPtrSize(*block)) : noneLength;
        s->XferInt32(length);
        if (*block && length > 0)
            s->XferByte(reinterpret_cast<uchar*>(*block), length);
        return length;
    }
    if (*block) {
        DisposePtr(*block);
        *block = nullptr;
    }
    int32 length = noneLength;
    s->XferInt32(length);
    if (s->GetStreamState() != kStreamStateGood || length == noneLength)
        return noneLength;
    const int64 left = StreamBytesLeft(s);
    if (length < 0 || (left >= 0 && int64(length) > left)) {
        s->SetStreamState(kStreamStateEOF);
        return noneLength;
    }
    Ptr b = NewPtr(Size(length));
    if (!b) {
        s->SetStreamState(kStreamStateFailure);
        return noneLength;
    }
    if (length > 0)
        s->XferByte(reinterpret_cast<uchar*>(b), length);
    if (s->GetStreamState() != kStreamStateGood) {
        DisposePtr(b);
        return noneLength;
    }
    *block = b;
    return length;
}
