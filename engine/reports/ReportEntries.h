// Report entries of a merge: while a report section is current, each merged
// text run or linked frame can leave one entry (its link, old and new
// content and merge status) for the merge report and the data export. The
// merge visitors ask HasReportEntries before they prepare report data.
//
// Report sections are begun by the price job; until it runs, no section is
// current and the merge leaves no entries.
#pragma once

#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"

struct dbLinkRec;

// changeMark
constexpr int16 kReportContentSame = 0;
constexpr int16 kReportContentChanged = 1;
constexpr int16 kReportPlaceholderRemoved = 2;

// A report section is current.
bool HasReportEntries();

// Adds a text entry to the current section; nothing without one. itemTag (8
// bytes) and itemRef (16 bytes) are copied, not read. A non-zero status is
// answered at once.
int16 ReportTextLinkMerge(const dbLinkRec* link, int16 changeMark, const uint8* oldText, int32 oldLength,
                          const uint8* newText, int32 newLength, int16 mergeStatus, const void* itemTag,
                          ConstStr255Param pageName, uint8 flagUnused, uint8 locked, uint8 matchByPairs,
                          Handle pairData, int32 ownerA, int32 ownerB, const void* itemRef, uint8 keyCaseSensitive,
                          int16 status);
// Adds a frame entry; the paths are Pascal strings.
int16 ReportFrameLinkMerge(const dbLinkRec* link, int16 changeMark, ConstStr255Param oldPath,
                           ConstStr255Param newPath, int16 mergeStatus, int16 pictureStatus, const void* itemTag,
                           ConstStr255Param pageName, uint8 flagUnused, uint8 locked, uint8 matchByPairs,
                           Handle pairData, const void* itemRef, uint8 keyCaseSensitive, int16 status);
