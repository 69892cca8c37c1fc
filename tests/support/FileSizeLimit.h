// A write failure in the middle of a file, made by the system itself: while
// a FileSizeLimit lives, no file of this process can grow past `bytes` (a
// write that would pass the limit is cut short, the next one fails with
// EFBIG), as on a full disk. The signal the system sends with it is ignored
// meanwhile. Writes to pipes and terminals are not affected.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace test_support {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &fSaved);
        fSavedHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = fSaved;
        limit.rlim_cur = bytes;
        fActive = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &fSaved);
        std::signal(SIGXFSZ, fSavedHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // False when the limit could not be set (the test cannot inject).
    bool Active() const { return fActive; }

private:
    rlimit fSaved{};
    void (*fSavedHandler)(int) = SIG_DFL;
    bool fActive = false;
};

}  // namespace test_support
