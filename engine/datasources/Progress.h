// Progress reports of long engine work (index builds, the qualifier search,
// merges, preflight) and the comma-list splitter of the requests that take
// lists of names.
//
// A server has no progress bar: progress calls show nothing, never fail,
// never change the status they are given and never let anyone cancel. In a
// module-driven run a report is written to the run's log instead (one line
// "title NN %" for each new title or percentage of a call with the show flag
// set), so the unattended job still leaves a trace of where it was. The
// conventional sequence is a call at 0 %, calls at rising percentages, and a
// last call with -1, often after an empty title.
#pragma once

#include "platform/sdk/K2Types.h"

class PMString;

constexpr int32 kProgressClose = -1;

// Answers status unchanged.
int16 UpdateProgress(ConstStr255Param title, int32 percent, bool show, int32 unused1, int16 status,
                     int32 unused2);
// The title is the translated text of the key, at most 255 bytes.
int16 UpdateProgressByKey(const char* key, int32 percent, bool show, int32 unused1, int16 status, int32 unused2);

// Longest item of a comma list, and the longest run of characters read into
// one item before it is trimmed.
constexpr int32 kCommaListItemMax = 64;
constexpr int32 kCommaListRawMax = 255;

// Splits a comma-separated list of names into the handle as packed Pascal
// strings (length byte, then the characters, each character's low 8 bits).
// Items are trimmed of white space; empty items are skipped. Answers 0, -1
// when the handle is missing or memory runs out, or, when an item is too
// long, (end << 16) | start with the item's start and the position at which
// it was stopped (0-based character positions); the handle is then left as
// it was.
int32 SplitCommaList(const PMString& list, Handle handle);
