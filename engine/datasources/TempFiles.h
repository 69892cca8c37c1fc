// Buffered temporary files: one fixed-size buffer per open file, through which
// every pass of the index build and of the external merge sort streams its
// data. A reader refills its buffer from its file; a writer fills its buffer
// and writes it out whole. The record, its buffer and its scratch area come
// from the caller's pointer pool and go back to it on closing.
//
// Invariants kept by the helpers below, so that no call needs a seek:
//   - the buffer holds the file's bytes [filePosition, filePosition + byteCount);
//   - a reader's descriptor stands at filePosition + byteCount;
//   - a writer's descriptor stands at filePosition (its buffer is not yet written).
// Only SetBufferedFilePosition moves the descriptor elsewhere.
#pragma once

#include <cstring>

#include "engine/reports/PtrPool.h"
#include "platform/sdk/K2Types.h"

struct bufferedFileRec {
    int16 descriptor;
    int32 filePosition;   // file offset of the buffer's first byte
    uint8* buffer;
    int32 bufferSize;
    int32 byteCount;      // bytes in the buffer
    int32 consumed;       // readers: bytes of the buffer already taken
    uint8 full;           // writers: the next item did not fit
    uint8 endOfData;      // readers: the last read came back short
    uint8* scratch;       // zeroed per-file state of the pass, or null
    int32 scratchSize;
};

// Codes of OpenBufferedFile besides the file layer's open code (-2).
constexpr int16 kBufferedFilePositionErr = 13;
constexpr int16 kBufferedFileMemoryErr = 14;

// Opens path with the file layer's permission, moves to offset 0 from the
// start (mode 0) or from the end (mode 2, for appending), and allocates the
// record, a buffer of bufferSize bytes and a zeroed scratch area of
// scratchSize bytes (none for 0). A null path, a bufferSize of 0 or a null
// record out answers 0 and opens nothing. On failure nothing stays open or
// allocated and *record is null.
int16 OpenBufferedFile(ptrPoolPage** pool, const char* path, int16 permission, int16 positionMode, int32 bufferSize,
                       int32 scratchSize, bufferedFileRec** record, int16 status);
// Frees scratch area and buffer, closes the descriptor, frees the record and
// clears *record. Nothing written is flushed: writers write their last buffer
// first. A null record does nothing.
void CloseBufferedFile(ptrPoolPage** pool, bufferedFileRec** record);

// ---- Readers --------------------------------------------------------------

// Moves the reader to offset and empties its buffer. failCode when the
// descriptor cannot be moved.
int16 SetBufferedFilePosition(bufferedFileRec* file, int32 offset, int16 failCode, int16 status);
// Keeps the unconsumed bytes (moved to the buffer's start) and fills the rest
// of the buffer with one read, which never reaches endOffset or beyond
// (endOffset < 0: no limit). A read that comes back short sets endOfData.
// failCode when the read fails.
int16 FillBufferedFile(bufferedFileRec* file, int32 endOffset, int16 failCode, int16 status);
// The next whole item of the reader in *item, refilling as needed; the item is
// consumed. itemSize 0 reads variable-length items that carry their own
// length in their first int32 (at least 4, at most the buffer size); any
// other itemSize reads items of that fixed size. *item is null once the
// reader has reached endOffset (or the end of the file when endOffset < 0).
// failCode when a read fails, when an item is cut short or has an impossible
// length, or when the file ends before endOffset.
inline int16 NextBufferedItem(bufferedFileRec* file, int32 itemSize, int32 endOffset, const uint8** item,
                              int16 failCode, int16 status);

// ---- Writers --------------------------------------------------------------

// Appends count bytes to the buffer and answers true; when they do not fit,
// sets the full flag, appends nothing and answers false.
bool AppendBufferedBytes(bufferedFileRec* file, const void* bytes, int32 count);
// Writes the whole buffer at the writer's file position, empties it and
// clears the full flag. failCode when the write fails or comes back short.
int16 WriteBufferedFile(bufferedFileRec* file, int16 failCode, int16 status);
// Appends count bytes, first writing the buffer out when they do not fit; a
// piece larger than the whole buffer is written straight through.
inline int16 PutBufferedBytes(bufferedFileRec* file, const void* bytes, int32 count, int16 failCode,
                              int16 status);
// Reserves the first length bytes of the file for a writer about to fill
// them all (the file then has that length), which spares the file system
// finding room buffer by buffer. A hint: where it cannot be had, nothing
// changes.
void ReserveBufferedFileSpace(const bufferedFileRec* file, int32 length);
// The file offset of the writer's next byte (written or still in the buffer).
inline int32 BufferedFileEnd(const bufferedFileRec* file) { return file->filePosition + file->byteCount; }

// Copies n bytes, n mostly small (entries, keys): pairs of word moves that
// overlap in the middle and stay inside both ranges, where a general copy of
// unknown size would start slowly.
inline void CopySmall(void* to, const void* from, int32 n)
{
    auto* t = static_cast<uint8*>(to);
    const auto* f = static_cast<const uint8*>(from);
    if (n > 64) {
        std::memcpy(t, f, size_t(n));
    } else if (n > 32) {
        std::memcpy(t, f, 32);
        std::memcpy(t + n - 32, f + n - 32, 32);
    } else if (n > 16) {
        std::memcpy(t, f, 16);
        std::memcpy(t + n - 16, f + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(t, f, 8);
        std::memcpy(t + n - 8, f + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(t, f, 4);
        std::memcpy(t + n - 4, f + n - 4, 4);
    } else {
        for (int32 i = 0; i < n; ++i)
            t[i] = f[i];
    }
}

// ---- Inline parts ---------------------------------------------------------
// The merge passes take every item through these two; the common case (the
// item lies whole in the buffer, or fits in it) stays inline and the rest
// goes to the out-of-line halves.

int16 NextBufferedItemRefilling(bufferedFileRec* file, int32 itemSize, int32 endOffset, const uint8** item,
                                int16 failCode, int16 status);
int16 PutBufferedBytesWriting(bufferedFileRec* file, const void* bytes, int32 count, int16 failCode, int16 status);

inline int16 NextBufferedItem(bufferedFileRec* file, int32 itemSize, int32 endOffset, const uint8** item,
                              int16 failCode, int16 status)
{
    if (status != 0)
        return status;
    const int32 left = file->byteCount - file->consumed;
    const uint8* at = file->buffer + file->consumed;
    int32 length = itemSize;
    if (length == 0 && left >= 4)
        std::memcpy(&length, at, sizeof length);
    if (length >= 4 && length <= left && (itemSize != 0 || length <= file->bufferSize)) {
        file->consumed += length;
        *item = at;
        return 0;
    }
    return NextBufferedItemRefilling(file, itemSize, endOffset, item, failCode, status);
}

inline int16 PutBufferedBytes(bufferedFileRec* file, const void* bytes, int32 count, int16 failCode, int16 status)
{
    if (status != 0)
        return status;
    if (count >= 0 && count <= file->bufferSize - file->byteCount) {
        CopySmall(file->buffer + file->byteCount, bytes, count);
        file->byteCount += count;
        return 0;
    }
    return PutBufferedBytesWriting(file, bytes, count, failCode, status);
}
