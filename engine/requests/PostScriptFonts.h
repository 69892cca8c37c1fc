// Extraction of the font resources embedded in a PostScript file into font
// files of their own, for an output driver that asks the engine for a font
// box. A font resource is the text from a "%%BeginResource: font " comment
// up to its "%%EndResource" comment; each one found becomes "<name>.pfa" in
// the output folder and an entry of the caller's list.
#pragma once

#include "platform/sdk/K2Types.h"

// psFontRec status values.
constexpr int16 kPSFontWritten = 1;
constexpr int16 kPSFontFailed = 3;

// One font found; a singly linked list owned by the caller (Memory Manager
// blocks, freed with DisposePostScriptFontList).
struct psFontRec {
    int16 status;          // kPSFontWritten or kPSFontFailed
    char fontName[64];     // the name after the resource comment (cut to 63 bytes)
    char fileName[68];     // the file written: fontName made a plain file name, + ".pfa"
    psFontRec* next;
};

// Finds every font resource of psPath and writes each to outputFolder (null:
// the PostScript file's folder), overwriting a file of the same name;
// entries are appended at the end of *listHead and their number added to
// *counter (when given). Answers 0 when psPath does not exist or every font
// was handled; -1 when the work buffer or an entry cannot be had; the file
// layer's code of the first file error, after which the loop stops with that
// entry marked failed; kFileEOFReached when a resource has no end comment.
//
// A name read from the file never steers the path: it is cut to 63 bytes,
// path separators and a leading "." become "_" in the file name, the empty
// name and ".." are not written, and a second name that comes to the file
// name of a different font already written is not written either (each such
// entry is marked failed and the search goes on). The file is created
// afresh: an entry of that name is removed first, so a link is never
// followed.
//
// With deleteSource the PostScript file is deleted once everything went well,
// and the answer is that of the deletion; after a failure it is kept.
int16 ExtractPostScriptFonts(const char* psPath, const char* outputFolder, ConstStr255Param progressTitle,
                             psFontRec** listHead, bool deleteSource, int32* counter);

// The file offset of the first occurrence of pattern at or after the open
// file's current position, or -1 (also for an empty pattern or a buffer not
// longer than it). Reads bufferSize bytes at a time, each read overlapping the
// previous one by the pattern's length so that a match split between two
// reads is found. The file position afterwards is unspecified.
int32 FindPStrInFile(int16 descriptor, ConstStr255Param pattern, uint8* buffer, int32 bufferSize);

// Disposes of every entry of the list and clears *listHead.
void DisposePostScriptFontList(psFontRec** listHead);
