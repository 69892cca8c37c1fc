// What a requester reads of a merge session while it runs and after it
// ended: the status with its counters (1206, 1253), the session's error
// list (1223, with SessionErrors.h), the logged errors one by one (1235), the
// preflight asset list (1241), the list of output files the output driver
// reports (1252 adds, 1251 reads) and the path of the session's document
// (1277). The handlers are declared in RequestHandlers.h.
//
// The error read position of 1235 survives between requests: asking for
// entry 0, 1, 2 ... of one kind walks the error log order once; a new kind,
// or an entry before the last one passed, starts the walk again.
//
// A session init empties the output list and forgets the read position
// (ClearSessionOutputList, ResetSessionErrorCursor); the end of a run
// leaves both as they are, so they can be read afterwards.
#pragma once

#include <vector>

#include "engine/run/MergeJobState.h"
#include "platform/sdk/K2Types.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"

// Answers of 1235 and 1251.
constexpr int16 kNoSuchSessionError = -6052;
constexpr int16 kSessionOutOfMemory = -6007;
constexpr int16 kNoSuchOutputEntry = -6070;
// 1277 with neither a job document nor an output document.
constexpr int16 kNoSessionDocument = -6022;

// ---- Session output list -------------------------------------------------------------
// One output file as the output driver describes it, six texts it chooses;
// they are kept and given back unchanged.
struct outputListRec {
    PMString texts[6];
};
const std::vector<outputListRec>& GetSessionOutputList();
void ClearSessionOutputList();

// ---- Logged errors -------------------------------------------------------------------
void ResetSessionErrorCursor();
// Entry `index` of the text error log: its value, object name (Pascal text
// of at most 255 bytes), item and, as a new Memory Manager block the caller
// disposes of, its text as a UTF-8 C string. Every out may be null. 1 when
// the entry exists, 0 when it does not or the text cannot be allocated.
int16 GetTextErrorLogEntry(int32 index, int32* value, StringPtr name, UIDRef* item, char** text);
// Appends to the text error log or the overset frame log the entry for the
// item: a text column is logged as the story it shows, and the entry carries
// the object name the scripting plug-in reads for the page item (for a
// column, the frame that holds it), so that 1235 can say which item it was.
// The text is UTF-8 of that length (empty when null).
void AppendItemLogEntry(std::vector<mergeLogEntry>& log, const UIDRef& item, int32 value, const char* text,
                        int32 length);

// ---- Single-record flag --------------------------------------------------------------
// Set by the session init when a print run of one record per document
// duplicates its record; request 547 then answers the second control frame
// empty.
int16 GetSingleRecordFlag();
void SetSingleRecordFlag(int16 flag);
