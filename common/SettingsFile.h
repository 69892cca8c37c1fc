// A plug-in's settings file (the PluginPrefsFile family): one fixed-size
// record, read whole at start-up and accepted only when its plug-in takes it
// as its own; and the copy kept of a file that could not be used, which the
// engine's record definitions and the job-queue configuration keep the same
// way. Every plug-in reads its record through ReadSettingsFile.
//
// Design notes:
//  - A file is accepted only when it is exactly one record long and its
//    plug-in takes the record as its own: a short file would leave fields
//    undefined, and no plug-in writes more than its record.
//  - A file that is not one record of its plug-in's (empty, cut, padded,
//    garbage, unreadable, another plug-in's or another version's record) is
//    never replaced by defaults unseen: a copy of it as it was is kept
//    beside it first and the operator is told where. Something other than
//    a file in its place (a folder) is said and left as it is. Only a
//    missing file, and a whole record whose version field is -1 (asked to
//    be reset), give the defaults without a word.
//  - A kept copy overwrites nothing: its name is new (a time stamp, then a
//    number when that name is taken), it is created exclusively, and it is
//    never readable by more than the owner, nor more than the original was.
#pragma once

#include <string>

#include "platform/sdk/K2Types.h"

class PMString;

// The kept copy's name is the file's name, this, the local time as
// YYYYMMDD-HHMMSS and, when that name is taken, "-2", "-3", ...
constexpr const char* kKeptCopyInfix = ".unreadable-";

// Copies the file at path (host or POSIX form) to a new file beside it (see
// kKeptCopyInfix) and writes the copy's full path into keptPath
// (kPathBufferSize bytes). The copy is on disk before this returns. 0, or -1
// when no whole copy could be made (nothing is then left behind and keptPath
// is empty).
int16 KeepCopyBeside(const char* path, char* keptPath);

// Where the operator hears of a kept copy: an alert, or the engine's log
// during module-driven runs.
using SettingsNoteSink = void (*)(const PMString& text);

// Keeps a copy of the file at path that is about to be replaced by defaults
// and tells sink so (a warning alert when sink is null): where the copy is,
// or that none could be made. Answers the copy's path, empty when none.
std::string KeepReplacedSettingsFile(const char* path, SettingsNoteSink sink = nullptr);

enum class SettingsFileState : int16 {
    Taken,            // one whole record, taken: it is in record
    Absent,           // nothing at the path
    MarkedForReset,   // one whole record whose version field (int32 at 32) is -1
    Damaged,          // anything else; a copy was kept beside it (when it is a file) and that was said
};

struct SettingsFileRead {
    SettingsFileState state;
    bool wholeRecord;   // the file was exactly one record long, taken or not
};

// Reads the settings file at path. When it is one record of size bytes that
// isOwn accepts, the record is copied into record (size bytes); otherwise
// record is left as it was, for the caller to fill with defaults and write.
SettingsFileRead ReadSettingsFile(const char* path, void* record, int32 size, bool (*isOwn)(const uint8* bytes),
                                  SettingsNoteSink sink = nullptr);
