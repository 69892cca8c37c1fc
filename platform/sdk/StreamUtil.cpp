// Memory and file streams. CStreamBase does the byte order and the error
// state; a derived stream only moves raw bytes. Once a transfer fails the
// stream stays failed: reads yield zeros and writes are dropped, so a
// ReadWrite function can run to its end and the caller checks the state once.
#include "StreamUtil.h"

#include "FileUtils.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

// ---- CStreamBase ----

void CStreamBase::Xfer(void* buf, size_t n)
{
    auto* b = static_cast<uchar*>(buf);
    if (IsReading()) {
        if (fState != kStreamStateGood) {
            std::memset(b, 0, n);
            return;
        }
        if (ReadRaw(b, n) < n) {   // a value cut by the end is no value
            std::memset(b, 0, n);
            Fail(kStreamStateEOF);
        }
    } else if (IsWriting()) {
        if (fState == kStreamStateGood && WriteRaw(b, n) < n)
            Fail(kStreamStateFailure);
    }
}

void CStreamBase::XferSwapped(void* v, size_t n)
{
    // Stream order is big-endian unless swapping; convert from the machine's order.
    constexpr bool kMachineLittle = std::endian::native == std::endian::little;
    auto* b = static_cast<uchar*>(v);
    const bool reverse = fLittleEndian != kMachineLittle;
    uchar tmp[8];
    if (IsWriting()) {
        for (size_t i = 0; i < n; ++i)
            tmp[i] = reverse ? b[n - 1 - i] : b[i];
        Xfer(tmp, n);
    } else {
        Xfer(tmp, n);
        for (size_t i = 0; i < n; ++i)
            b[i] = reverse ? tmp[n - 1 - i] : tmp[i];
    }
}

size_t CStreamBase::ReadUnits16(char16_t* v, size_t n)
{
    auto* raw = reinterpret_cast<uchar*>(v);
    if (!IsReading() || fState != kStreamStateGood) {
        std::memset(raw, 0, 2 * n);
        return 0;
    }
    const size_t got = ReadRaw(raw, 2 * n);
    const size_t whole = got / 2;
    if (whole < n) {   // a value cut by the end is no value
        std::memset(raw + 2 * whole, 0, 2 * (n - whole));
        Fail(kStreamStateEOF);
    }
    for (size_t i = 0; i < whole; ++i) {
        const uchar first = raw[2 * i], second = raw[2 * i + 1];
        v[i] = fLittleEndian ? char16_t(first | (second << 8)) : char16_t((first << 8) | second);
    }
    return whole;
}

void CStreamBase::WriteUnits16(const char16_t* v, size_t n)
{
    if (!IsWriting())
        return;
    uchar chunk[512];
    for (size_t at = 0; at < n && fState == kStreamStateGood;) {
        const size_t count = std::min(n - at, sizeof chunk / 2);
        for (size_t i = 0; i < count; ++i) {
            const uint16 u = uint16(v[at + i]);
            chunk[2 * i] = fLittleEndian ? uchar(u) : uchar(u >> 8);
            chunk[2 * i + 1] = fLittleEndian ? uchar(u >> 8) : uchar(u);
        }
        if (WriteRaw(chunk, 2 * count) < 2 * count)
            Fail(kStreamStateFailure);
        at += count;
    }
}

void CStreamBase::XferBool(bool16& b)
{
    uchar c = b ? 1 : 0;
    Xfer(&c, 1);
    if (IsReading())
        b = c != 0;
}

void CStreamBase::XferBool(bool& b)
{
    uchar c = b ? 1 : 0;
    Xfer(&c, 1);
    if (IsReading())
        b = c != 0;
}

// ---- MemoryStream ----

MemoryStream* MemoryStream::NewWriter() { return new MemoryStream(true); }

MemoryStream* MemoryStream::NewReader(std::vector<uchar> data)
{
    auto* s = new MemoryStream(false);
    s->fOwned = std::move(data);
    return s;
}

MemoryStream* MemoryStream::NewPointerReader(const uchar* data, size_t n)
{
    auto* s = new MemoryStream(false);
    s->fBorrowed = data ? data : reinterpret_cast<const uchar*>("");
    s->fBorrowedSize = data ? n : 0;
    return s;
}

MemoryStream* MemoryStream::NewWriterInto(std::vector<uchar>& out)
{
    auto* s = new MemoryStream(true);
    out.clear();
    s->fTarget = &out;
    return s;
}

std::vector<uchar> MemoryStream::TakeData()
{
    std::vector<uchar> d = std::move(fTarget ? *fTarget : fOwned);
    (fTarget ? *fTarget : fOwned).clear();
    fPos = 0;
    return d;
}

int64 MemoryStream::Seek(int64 offset, StreamSeekFrom from)
{
    int64 size = int64(Size());
    int64 base = from == kSeekFromStart ? 0 : from == kSeekFromCurrent ? int64(fPos) : size;
    int64 to = base + offset;
    // Readers stay inside the data; writers may seek past the end (the gap is zeros).
    if (fClosed || to < 0 || (!fWriting && to > size)) {
        Fail(kStreamStateFailure);
        return -1;
    }
    fPos = size_t(to);
    return to;
}

void MemoryStream::Close() { fClosed = true; }

size_t MemoryStream::ReadRaw(uchar* buf, size_t n)
{
    const uchar* data = fBorrowed ? fBorrowed : fOwned.data();
    size_t size = Size();
    size_t avail = fClosed || fPos >= size ? 0 : size - fPos;
    size_t k = n < avail ? n : avail;
    if (k)
        std::memcpy(buf, data + fPos, k);
    std::memset(buf + k, 0, n - k);
    fPos += k;
    return k;
}

size_t MemoryStream::WriteRaw(const uchar* buf, size_t n)
{
    if (fClosed)
        return 0;
    std::vector<uchar>& d = fTarget ? *fTarget : fOwned;
    if (fPos == d.size()) {
        // The usual case, a writer at its end: the bytes are appended.
        d.insert(d.end(), buf, buf + n);
        fPos += n;
        return n;
    }
    if (fPos + n > d.size())
        d.resize(fPos + n);
    std::memcpy(d.data() + fPos, buf, n);
    fPos += n;
    return n;
}

// ---- File streams ----

namespace {

class FileStream : public CStreamBase {
public:
    static FileStream* Open(const IDFile& file, bool writing, int32 mode)
    {
        if (file.IsEmpty() || FileUtils::IsDirectory(file))
            return nullptr;
        const char* how = !writing ? "rb" : (mode & StreamUtil::kOpenTrunc) ? "wb" : nullptr;
        std::FILE* f = nullptr;
        if (how) {
            f = std::fopen(file.GetPath().c_str(), how);
        } else {
            // Keep the file's bytes: open for update, creating it when missing.
            f = std::fopen(file.GetPath().c_str(), "r+b");
            if (!f)
                f = std::fopen(file.GetPath().c_str(), "w+b");
            if (f && (mode & StreamUtil::kOpenApp))
                std::fseek(f, 0, SEEK_END);
        }
        if (!f)
            return nullptr;
        return new FileStream(f, writing);
    }

    bool16 IsReading() const override { return !fWriting; }
    bool16 IsWriting() const override { return fWriting; }

    int64 Seek(int64 offset, StreamSeekFrom from) override
    {
        int whence = from == kSeekFromStart ? SEEK_SET : from == kSeekFromCurrent ? SEEK_CUR : SEEK_END;
        if (!fFile || std::fseek(fFile, long(offset), whence) != 0) {
            Fail(kStreamStateFailure);
            return -1;
        }
        return std::ftell(fFile);
    }
    int64 Tell() const override { return fFile ? int64(std::ftell(fFile)) : -1; }
    void Flush() override
    {
        if (fFile && fWriting && std::fflush(fFile) != 0)
            Fail(kStreamStateFailure);
    }
    void Close() override
    {
        if (!fFile)
            return;
        if (std::fclose(fFile) != 0 && fWriting)
            Fail(kStreamStateFailure);
        fFile = nullptr;
    }

protected:
    ~FileStream() override { Close(); }
    size_t ReadRaw(uchar* buf, size_t n) override
    {
        size_t k = fFile ? std::fread(buf, 1, n, fFile) : 0;
        std::memset(buf + k, 0, n - k);
        return k;
    }
    size_t WriteRaw(const uchar* buf, size_t n) override { return fFile ? std::fwrite(buf, 1, n, fFile) : 0; }

private:
    FileStream(std::FILE* f, bool writing) : fFile(f), fWriting(writing) {}
    std::FILE* fFile;
    bool fWriting;
};

}  // namespace

namespace StreamUtil {

IPMStream* CreatePointerStreamRead(const uchar* data, size_t n) { return MemoryStream::NewPointerReader(data, n); }
IPMStream* CreatePointerStreamWrite(std::vector<uchar>& out) { return MemoryStream::NewWriterInto(out); }

IPMStream* CreateFileStreamRead(const IDFile& file, int32 mode, OSType, OSType)
{
    return FileStream::Open(file, false, mode);
}

IPMStream* CreateFileStreamWrite(const IDFile& file, int32 mode, OSType, OSType)
{
    return FileStream::Open(file, true, mode);
}

}  // namespace StreamUtil
