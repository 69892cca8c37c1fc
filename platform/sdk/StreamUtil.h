// Streams the host hands out. Each create call answers a new stream holding one
// reference (adopt it with InterfacePtr), or null when it cannot be opened.
//
// Memory streams are exact: a writer's bytes are exactly what was written, and
// reading them back gives the same values. The host's object store keeps every
// object's state in them.
#pragma once

#include <vector>

#include "IDFile.h"
#include "IPMStream.h"

// A stream that is not part of an object: its own reference count,
// QueryInterface answers null. Derived classes move the raw bytes.
class CStreamBase : public IPMStream {
public:
    IPMUnknown* QueryInterface(PMIID) const override { return nullptr; }
    void AddRef() const override { ++fRefCount; }
    void Release() const override { if (--fRefCount == 0) delete this; }

    void XferByte(uchar& b) override { Xfer(&b, 1); }
    void XferByte(uchar* buf, int32 n) override { if (n > 0) Xfer(buf, size_t(n)); }
    void XferBool(bool16& b) override;
    void XferBool(bool& b) override;
    void XferInt16(int16& v) override { XferSwapped(&v, 2); }
    void XferInt16(uint16& v) override { XferSwapped(&v, 2); }
    void XferInt32(int32& v) override { XferSwapped(&v, 4); }
    void XferInt32(uint32& v) override { XferSwapped(&v, 4); }
    void XferInt64(int64& v) override { XferSwapped(&v, 8); }
    void XferInt64(uint64& v) override { XferSwapped(&v, 8); }
    void XferReal(PMReal& v) override { XferSwapped(&v, 8); }
    void XferReference(UID& uid) override { XferSwapped(&uid, 4); }

    void SetSwapping(bool16 swap) override { fLittleEndian = swap != 0; }
    bool16 GetSwapping() const override { return fLittleEndian; }
    StreamState GetStreamState() const override { return fState; }
    void SetStreamState(StreamState s) override { fState = s; }

    // Text in one move of its bytes.
    size_t ReadUnits16(char16_t* v, size_t n) override;
    void WriteUnits16(const char16_t* v, size_t n) override;

protected:
    CStreamBase() = default;
    ~CStreamBase() override = default;
    // Move n raw bytes. Readers fill the whole buffer (zeros past the end) and
    // answer how many were real; writers answer how many were stored.
    virtual size_t ReadRaw(uchar* buf, size_t n) = 0;
    virtual size_t WriteRaw(const uchar* buf, size_t n) = 0;
    void Fail(StreamState s) { if (fState == kStreamStateGood) fState = s; }

private:
    void Xfer(void* buf, size_t n);
    void XferSwapped(void* v, size_t n);   // in stream byte order

    mutable int32 fRefCount = 1;
    bool fLittleEndian = false;
    StreamState fState = kStreamStateGood;
};

// A stream over memory. A writer owns its bytes (GetData); a reader either
// owns a copy or reads caller memory that must outlive it.
class MemoryStream : public CStreamBase {
public:
    static MemoryStream* NewWriter();
    static MemoryStream* NewReader(std::vector<uchar> data);              // owns the bytes
    static MemoryStream* NewPointerReader(const uchar* data, size_t n);   // borrows them
    static MemoryStream* NewWriterInto(std::vector<uchar>& out);         // writes into out (emptied)

    const std::vector<uchar>& GetData() const { return fTarget ? *fTarget : fOwned; }
    std::vector<uchar> TakeData();

    bool16 IsReading() const override { return !fWriting; }
    bool16 IsWriting() const override { return fWriting; }
    int64 Seek(int64 offset, StreamSeekFrom from) override;
    int64 Tell() const override { return int64(fPos); }
    void Flush() override {}
    void Close() override;

protected:
    size_t ReadRaw(uchar* buf, size_t n) override;
    size_t WriteRaw(const uchar* buf, size_t n) override;

private:
    MemoryStream(bool writing) : fWriting(writing) {}
    size_t Size() const { return fBorrowed ? fBorrowedSize : fTarget ? fTarget->size() : fOwned.size(); }

    bool fWriting;
    bool fClosed = false;
    std::vector<uchar> fOwned;
    std::vector<uchar>* fTarget = nullptr;   // CreatePointerStreamWrite's vector
    const uchar* fBorrowed = nullptr;
    size_t fBorrowedSize = 0;
    size_t fPos = 0;
};

namespace StreamUtil {
enum FileStreamMode : int32 {
    kOpenIn = 1,
    kOpenOut = 2,
    kOpenTrunc = 4,   // writers: empty an existing file first
    kOpenApp = 8,     // writers: start at the end
};
constexpr OSType kAnyType = FourCC("????");

IPMStream* CreatePointerStreamRead(const uchar* data, size_t n);   // borrows data
// Writes into `out` (emptied first); `out` must outlive the stream.
IPMStream* CreatePointerStreamWrite(std::vector<uchar>& out);
IPMStream* CreateFileStreamRead(const IDFile& file, int32 mode = kOpenIn,
                                OSType fileType = kAnyType, OSType creator = kAnyType);
// Creates a missing file. Type and creator are accepted and ignored.
IPMStream* CreateFileStreamWrite(const IDFile& file, int32 mode = kOpenOut | kOpenTrunc,
                                 OSType fileType = kAnyType, OSType creator = kAnyType);
}
