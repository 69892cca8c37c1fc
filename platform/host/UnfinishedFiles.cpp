// The list of unfinished files (see UnfinishedFiles.h).
#include "UnfinishedFiles.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <iterator>

namespace host {

namespace {

// The list lives in fixed storage that a signal handler can read while the
// main thread changes it: a slot's paths are written before `used` is set,
// and `used` is cleared before they change again. A handful suffices: an
// export nests at most a temporary of its own temporary.
struct Slot {
    volatile std::sig_atomic_t used = 0;
    char path[PATH_MAX] = {};
    char name[PATH_MAX] = {};
};
Slot gSlots[8];

void WriteAll(int fd, const char* text, size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, text, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        length -= size_t(n);
    }
}

void WriteText(int fd, const char* text) { WriteAll(fd, text, std::strlen(text)); }

}  // namespace

UnfinishedFile::UnfinishedFile(const std::string& path, const std::string& name)
{
    if (path.empty() || path.size() >= PATH_MAX || name.size() >= PATH_MAX)
        return;
    for (int i = 0; i < int(std::size(gSlots)); ++i) {
        Slot& s = gSlots[i];
        if (s.used)
            continue;
        std::memcpy(s.path, path.c_str(), path.size() + 1);
        std::memcpy(s.name, name.c_str(), name.size() + 1);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        s.used = 1;
        fSlot = i;
        return;
    }
}

void UnfinishedFile::Done()
{
    if (fSlot >= 0)
        gSlots[fSlot].used = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    fSlot = -1;
}

void RemoveUnfinishedFiles(int messageFD)
{
    for (Slot& s : gSlots) {
        if (!s.used)
            continue;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        ::unlink(s.path);
        if (s.name[0] && messageFD >= 0) {
            WriteText(messageFD, "vdphost: ");
            WriteText(messageFD, s.name);
            WriteText(messageFD, " was not written: the run ended before it was finished\n");
        }
        s.used = 0;
    }
}

}  // namespace host
