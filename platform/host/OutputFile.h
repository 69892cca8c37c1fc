// The file an export or a print writes (PDF, EPS, PostScript): written
// beside its name, as NAME.writing, and moved onto the name only once whole.
//
// Invariants:
//   - A failed or stopped output leaves no file under its name, cut short
//     or empty: the bytes go to the temporary, every write and the close are
//     checked (cairo's own file writer can lose a write error at the end of
//     a file: a full disk then leaves it without its end, and the surface
//     says all went well), and only a file that is whole is renamed.
//   - While the temporary exists it is on the list of unfinished files
//     (UnfinishedFiles.h), so that a process ended in the middle removes it.
#pragma once

#include <cairo.h>

#include <string>

#include "UnfinishedFiles.h"

namespace host {

class OutputFile {
public:
    explicit OutputFile(const std::string& path);   // creates path + ".writing"
    ~OutputFile();                                  // removes the temporary unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool Opened() const { return fFD >= 0; }
    const std::string& WritingPath() const { return fWriting; }

    // The write function of cairo's *_create_for_stream with the file as
    // its closure; a failed write fails this one and every later one.
    static cairo_status_t Write(void* closure, const unsigned char* data, unsigned int length);
    bool Write(const std::string& bytes);
    // Closes the temporary: true when every byte reached it, else false
    // with the reason.
    bool Close(std::string* why);
    // Closes the temporary and moves it onto the name; false with the
    // reason (the temporary is gone then too).
    bool Commit(std::string* why);

private:
    // Cairo writes in many small pieces: they are gathered and go to the
    // file a buffer at a time.
    static constexpr size_t kBufferSize = 1 << 16;
    void Flush();
    void WriteOut(const unsigned char* data, size_t length);

    std::string fPath, fWriting;
    std::string fBuffer;
    UnfinishedFile fListed;
    int fFD = -1;
    int fError = 0;
    bool fCommitted = false;
};

}  // namespace host
