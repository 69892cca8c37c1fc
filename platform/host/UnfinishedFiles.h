// The files being written that are not whole yet: the temporaries of the
// host's exports and prints (OutputFile.h) and of their later steps. A
// process ended in the middle (vdphost's time-out stops a script from a
// signal handler, with no unwinding) removes them on its way out, so that
// it leaves no cut-short file behind.
#pragma once

#include <string>

namespace host {

// Puts a path on the list of unfinished files while it lives; `name` is
// the output it becomes (empty: a step of one already listed, or no output
// of the user's). It never removes the file itself.
class UnfinishedFile {
public:
    UnfinishedFile(const std::string& path, const std::string& name);
    ~UnfinishedFile() { Done(); }
    UnfinishedFile(const UnfinishedFile&) = delete;
    UnfinishedFile& operator=(const UnfinishedFile&) = delete;
    // Takes the path off the list before the owner goes: the file is whole.
    void Done();

private:
    int fSlot = -1;   // -1: not listed (an empty path, or the list was full)
};

// Removes every file on the list and writes a line to `messageFD` for each
// output that was not written. Safe in a signal handler: it only unlinks
// and writes.
void RemoveUnfinishedFiles(int messageFD);

}  // namespace host
