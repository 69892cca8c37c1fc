// The output files of the host's exports and prints (see OutputFile.h).
#include "OutputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace host {

// Members are set up in declaration order, so the temporary is on the unfinished list before open
// creates it.
OutputFile::OutputFile(const std::string& path)
    : fPath(path),
      fWriting(path + ".writing"),
      fListed(fWriting, path),
      fFD(::open(fWriting.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666))
{
    if (fFD < 0)
        fError = errno;
}

OutputFile::~OutputFile()
{
    if (fFD >= 0)
        ::close(fFD);
    if (!fCommitted)
        std::remove(fWriting.c_str());
}

cairo_status_t OutputFile::Write(void* closure, const unsigned char* data, unsigned int length)
{
    auto* f = static_cast<OutputFile*>(closure);
    // Gathered bytes go out before a piece that would overfill the buffer, which keeps the file in
    // order: with 65000 bytes held, a piece of 1000 flushes first and then starts the next buffer.
    // A piece of 65536 or more skips the buffer, empty by then.
    if (f->fBuffer.size() + length > kBufferSize)
        f->Flush();
    if (length >= kBufferSize)
        f->WriteOut(data, length);
    else
        f->fBuffer.append(reinterpret_cast<const char*>(data), length);
    return f->fError == 0 ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

void OutputFile::Flush()
{
    WriteOut(reinterpret_cast<const unsigned char*>(fBuffer.data()), fBuffer.size());
    fBuffer.clear();
}

void OutputFile::WriteOut(const unsigned char* data, size_t length)
{
    while (length > 0 && fError == 0) {
        // A write may take only part of the bytes, so the loop goes on with the rest.
        const ssize_t n = fFD >= 0 ? ::write(fFD, data, length) : -1;
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            fError = n < 0 && fFD >= 0 ? errno : EBADF;
            break;
        }
        data += n;
        length -= size_t(n);
    }
}

bool OutputFile::Write(const std::string& bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    for (size_t at = 0; at < bytes.size();) {
        // The write function takes an unsigned int, so a long string goes in pieces of at most 1
        // GiB.
        const unsigned int chunk = unsigned(std::min<size_t>(bytes.size() - at, 1u << 30));
        if (Write(this, data + at, chunk) != CAIRO_STATUS_SUCCESS)
            return false;
        at += chunk;
    }
    return fError == 0;
}

bool OutputFile::Close(std::string* why)
{
    Flush();
    if (fFD >= 0 && ::close(fFD) != 0 && fError == 0)
        fError = errno;
    // Neither the destructor nor a second Close may close the descriptor again.
    fFD = -1;
    if (fError != 0 && why)
        *why = "cannot write " + fPath + ": " + std::strerror(fError);
    return fError == 0;
}

bool OutputFile::Commit(std::string* why)
{
    if (!Close(why))
        return false;
    std::error_code ec;
    std::filesystem::rename(fWriting, fPath, ec);
    if (ec) {
        if (why)
            *why = "cannot write " + fPath + ": " + ec.message();
        return false;
    }
    // Comes off the list only after the rename; after a failure above, the destructor removes the
    // temporary.
    fListed.Done();
    fCommitted = true;
    return true;
}

}  // namespace host
