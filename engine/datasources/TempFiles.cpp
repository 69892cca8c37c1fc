// Buffered temporary files (see TempFiles.h). The helpers keep the buffer and
// the descriptor in step as the header states, so sequential passes read and
// write with one system call per buffer and never seek.
#include "engine/datasources/TempFiles.h"

#include <fcntl.h>

#include <cstring>

#include "common/FileLayer.h"

namespace {

// Streams files through one fixed buffer each, with the record, buffer and scratch area taken from
// the caller's pool. A reader takes items out of the buffer and, when the next one is not whole,
// slides the remainder to the front and reads more behind it. A writer gathers bytes and puts the
// buffer out when the next piece does not fit. Both sides share filePosition and byteCount, so
// these must change together with the descriptor. Closing does not flush, so a writer has to call
// WriteBufferedFile before CloseBufferedFile.
int32 ReadInt32(const uint8* p)
{
    int32 v;
    // Variable-length items can start at any byte of the buffer, so the length is copied out
    // instead of read through a cast pointer that might be misaligned.
    std::memcpy(&v, p, sizeof v);
    return v;
}

}   // namespace

int16 OpenBufferedFile(ptrPoolPage** pool, const char* path, int16 permission, int16 positionMode, int32 bufferSize,
                       int32 scratchSize, bufferedFileRec** record, int16 status)
{
    if (status != 0)
        return status;
    if (path == nullptr || bufferSize <= 0 || record == nullptr)
        return 0;
    *record = nullptr;

    int16 descriptor = -1;
    status = FileOpen(path, permission, &descriptor, nullptr, status);
    if (status != 0)
        return status;
    if (FileSetPos(descriptor, positionMode, 0, nullptr, 0) != 0) {
        FileClose(descriptor);
        return kBufferedFilePositionErr;
    }
    // Asking for the offset matters when appending: with positionMode 2 the descriptor stands at
    // the file's old length, and filePosition has to start there.
    int32 position = 0;
    if (FileGetPos(descriptor, &position, nullptr, 0) != 0) {
        FileClose(descriptor);
        return kBufferedFilePositionErr;
    }

    auto* file = reinterpret_cast<bufferedFileRec*>(PtrPoolNew(sizeof(bufferedFileRec), pool));
    uint8* buffer = file != nullptr ? reinterpret_cast<uint8*>(PtrPoolNew(bufferSize, pool)) : nullptr;
    uint8* scratch = nullptr;
    if (buffer != nullptr && scratchSize > 0)
        scratch = reinterpret_cast<uint8*>(PtrPoolNew(scratchSize, pool));
    // Scratch needs no release here: it is requested last, so this branch is reached only while it
    // is still null.
    if (buffer == nullptr || (scratchSize > 0 && scratch == nullptr)) {
        PtrPoolDispose(reinterpret_cast<Ptr>(buffer), pool);
        PtrPoolDispose(reinterpret_cast<Ptr>(file), pool);
        FileClose(descriptor);
        return kBufferedFileMemoryErr;
    }
    // byteCount, consumed, full and endOfData are not set here; they rely on the pool handing out
    // zeroed memory.
    file->descriptor = descriptor;
    file->filePosition = position;
    file->buffer = buffer;
    file->bufferSize = bufferSize;
    file->scratch = scratch;
    file->scratchSize = scratchSize > 0 ? scratchSize : 0;
    *record = file;
    return 0;
}

void CloseBufferedFile(ptrPoolPage** pool, bufferedFileRec** record)
{
    if (record == nullptr || *record == nullptr)
        return;
    bufferedFileRec* file = *record;
    PtrPoolDispose(reinterpret_cast<Ptr>(file->scratch), pool);
    PtrPoolDispose(reinterpret_cast<Ptr>(file->buffer), pool);
    FileClose(file->descriptor);
    // The record goes last because the steps above still read its pointers and descriptor.
    PtrPoolDispose(reinterpret_cast<Ptr>(file), pool);
    *record = nullptr;
}

// ---- Readers --------------------------------------------------------------

int16 SetBufferedFilePosition(bufferedFileRec* file, int32 offset, int16 failCode, int16 status)
{
    if (status != 0)
        return status;
    // Dropping the buffered bytes and endOfData first lets a reader that had reached its end start
    // another pass from the new offset.
    file->byteCount = 0;
    file->consumed = 0;
    file->endOfData = 0;
    if (offset < 0 || FileSetPos(file->descriptor, 0, offset, nullptr, 0) != 0)
        return failCode;
    file->filePosition = offset;
    return 0;
}

int16 FillBufferedFile(bufferedFileRec* file, int32 endOffset, int16 failCode, int16 status)
{
    if (status != 0)
        return status;
    // These are the bytes of an item that is only partly in the buffer; they must survive the
    // refill so that the item ends up contiguous.
    const int32 kept = file->byteCount - file->consumed;
    if (kept > 0 && file->consumed > 0)
        std::memmove(file->buffer, file->buffer + file->consumed, size_t(kept));
    // The buffer's first byte now stands for a later file offset. The descriptor does not move,
    // since filePosition + byteCount stays the same.
    file->filePosition += file->consumed;
    file->consumed = 0;
    file->byteCount = kept;

    int32 wanted = file->bufferSize - kept;
    const int32 readFrom = file->filePosition + kept;
    // With bufferSize 4096, 96 bytes kept, filePosition 1000 and endOffset 3000, reading starts at
    // 1096 and wanted drops from 4000 to 1904. A range already used up gives 0, not a negative
    // count.
    if (endOffset >= 0 && endOffset - readFrom < wanted)
        wanted = endOffset - readFrom > 0 ? endOffset - readFrom : 0;
    int32 got = wanted;
    if (wanted > 0 && FileRead(file->descriptor, file->buffer + kept, &got, nullptr, 0) != 0)
        return failCode;
    file->byteCount = kept + got;
    // A read bounded by endOffset that got everything it asked for has still
    // reached the end of what the caller may read.
    if (got < file->bufferSize - kept)
        file->endOfData = 1;
    return 0;
}

// Loops until an item is whole or the data ends. The pointer handed out lies inside the buffer, so
// it is valid only until the next refill moves or overwrites those bytes.
int16 NextBufferedItemRefilling(bufferedFileRec* file, int32 itemSize, int32 endOffset, const uint8** item,
                                int16 failCode, int16 status)
{
    if (status != 0)
        return status;
    *item = nullptr;
    if (itemSize < 0 || itemSize > file->bufferSize)
        return failCode;
    for (;;) {
        const int32 left = file->byteCount - file->consumed;
        const uint8* at = file->buffer + file->consumed;
        int32 length = itemSize;
        // With fewer than 4 bytes left the length field itself is incomplete; length stays 0 and
        // the loop goes on to refill.
        if (length == 0 && left >= 4) {
            length = ReadInt32(at);
            // An item longer than the buffer could never become whole, and a length under 4 would
            // not even cover its own length field.
            if (length < 4 || length > file->bufferSize)
                return failCode;
        }
        if (length > 0 && left >= length) {
            file->consumed += length;
            *item = at;
            return 0;
        }
        if (file->endOfData) {
            if (left != 0)
                return failCode;   // an item cut short by the end
            if (endOffset >= 0 && file->filePosition + file->byteCount != endOffset)
                return failCode;   // the file ended before the range did
            return 0;
        }
        status = FillBufferedFile(file, endOffset, failCode, 0);
        if (status != 0)
            return status;
    }
}

// ---- Writers --------------------------------------------------------------

bool AppendBufferedBytes(bufferedFileRec* file, const void* bytes, int32 count)
{
    if (count > file->bufferSize - file->byteCount) {
        file->full = 1;
        return false;
    }
    if (count > 0)
        std::memcpy(file->buffer + file->byteCount, bytes, size_t(count));
    file->byteCount += count;
    return true;
}

int16 WriteBufferedFile(bufferedFileRec* file, int16 failCode, int16 status)
{
    if (status != 0)
        return status;
    int32 count = file->byteCount;
    // byteCount is left alone on failure, so the record never counts unwritten bytes as written.
    if (count > 0 && (FileWrite(file->descriptor, file->buffer, &count, nullptr, 0) != 0 || count != file->byteCount))
        return failCode;
    file->filePosition += file->byteCount;
    file->byteCount = 0;
    file->full = 0;
    return 0;
}

int16 PutBufferedBytesWriting(bufferedFileRec* file, const void* bytes, int32 count, int16 failCode, int16 status)
{
    if (status != 0)
        return status;
    if (AppendBufferedBytes(file, bytes, count))
        return 0;
    // The buffered bytes must reach the file before the new piece, or the two would change order.
    status = WriteBufferedFile(file, failCode, 0);
    if (status != 0 || AppendBufferedBytes(file, bytes, count))
        return status;
    // Only a piece larger than the empty buffer gets here. It bypasses the buffer, so filePosition
    // advances by count and the full flag raised by the failed append is cleared.
    int32 written = count;
    if (FileWrite(file->descriptor, bytes, &written, nullptr, 0) != 0 || written != count)
        return failCode;
    file->filePosition += count;
    file->full = 0;
    return 0;
}

void ReserveBufferedFileSpace(const bufferedFileRec* file, int32 length)
{
#ifdef __linux__
    // Mode 0 also extends the file to length, so a writer that fills less leaves zero bytes at the
    // end. The result is ignored because writing works without the reservation.
    if (file != nullptr && length > 0)
        (void)fallocate(file->descriptor, 0, 0, length);
#else
    (void)file;
    (void)length;
#endif
}
