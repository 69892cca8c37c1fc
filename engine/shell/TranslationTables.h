// Character translation tables: text files in the "TransTable" folder
// ((base)/Vellanix/TransTable) that map each byte value of data to another
// byte or delete it. Table 1 translates field data read from data files,
// table 2 data written into reports and exports. Each table is loaded by file
// name, cached by name and modification date, and applied in place.
//
// File format, one entry per line (lines end at CR or LF; CR LF ends one
// line): a source value, a TAB, a target value. A value is "$" and two hex
// digits, one character between angle brackets, or a decimal number 0-255 of
// one to three digits. A line with no target (nothing after the TAB, or no
// TAB) deletes the source byte. Empty lines and lines starting with ";" are
// comments. Later entries replace earlier ones for the same source.
//
// Invariant: a table is the identity until a load succeeds, and falls back to
// the identity whenever a load fails, so applying a table never uses
// half-read or unset contents.
#pragma once

#include "platform/sdk/K2Types.h"

struct transTableRec {
    Str255 fileName;   // empty: no table
    int32 modDate;     // file's modification date when loaded (cache key with the name)
    uint8 map[256];    // replacement of each byte value
    uint8 keep[256];   // 1 kept (through map), 0 deleted
};

constexpr const char* kTransTableFolderName = "TransTable";
constexpr const char* kTransTableTemplateName = "Standard Template.txt";
// Longest entry line of a table file; a longer one is an invalid entry
// (comment lines are skipped whatever their length).
constexpr int32 kTransTableMaxLine = 255;

// Load table 1 or 2 from the named file (Pascal name; null or empty: no
// table). 0 when loaded (or an invalid entry made it the identity, after an
// alert naming the line), -43 when the file does not exist (identity), -1 when
// it could not be read (identity; the next load tries again).
int16 LoadTransTable1(ConstStr255Param fileName);
int16 LoadTransTable2(ConstStr255Param fileName);
// Translate the buffer in place: kept bytes mapped and packed to the front,
// *length set to their number. A table with no name, or never loaded, leaves
// the buffer alone.
void ApplyTransTable1(void* buffer, int32* length);
void ApplyTransTable2(void* buffer, int32* length);

// The UTF-8 path of a table file (or of the folder, for an empty name) into
// a buffer of kPathBufferSize bytes; each folder level is created when
// missing, and *createdFolder (when given) tells whether this call created
// the TransTable folder. 0 when the file (or the folder) exists, else -43.
int16 GetTransTablePath(const char* fileName, char* path, bool* createdFolder);
// One table line (Pascal string) into source, target and keep flag. 0, or
// -1 when the line is not a valid entry.
int16 ParseTransTableEntry(ConstStr255Param line, uint8* source, uint8* target, uint8* keep);
// Start-up: when the TransTable folder does not exist yet, create it with
// "Standard Template.txt" (a comment header and the 256 identity entries).
// Status-threaded; answers the status or the file error met.
int16 CreateTransTableTemplate(int16 status);
