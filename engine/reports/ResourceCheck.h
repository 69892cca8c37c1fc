// The resource check of a job document and the font box. The check collects
// what a document lacks into note lists (1 pictures and linked files, 2
// overset text frames, 3 missing fonts) and two placed-item counts, which the
// output driver's check step (570) and the check-resources requests read
// and then empty. The font box (572) puts every font of the job document once
// into an EPS file whose font resources become font files for the
// reusable-object drivers.
//
// Neither the check nor the font box changes the status it is given: the
// lists stay as far as they were filled.
#pragma once

#include "engine/run/MergeJobState.h"
#include "platform/sdk/K2Types.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"

struct psFontRec;

// Walks the document and fills the lists and counts; answers the status.
int16 CheckDocumentResources(const UIDRef* document, uint8 showProgress, uint8 textCheck, int16 status);

// Each appends to its list and answers 1.
int16 AddFrameResourceNote(ConstStr255Param name, ConstStr255Param pageText, int32 value1, int32 value2);
int16 AddTextFrameResourceNote(ConstStr255Param pageText);
int16 AddMissingResourceNote(ConstStr255Param name, ConstStr255Param text, int32 value1, int32 value2);

// List 4, the fonts the record passes noted: the name is appended, and
// entered in the error log order, unless the list holds it already.
constexpr int32 kPageFontsList = 4;
int16 AddPageResourceNote(ConstStr255Param name, ConstStr255Param text, int32 value1, int32 value2);

// The entry at index of list 1 (each out may be null; the texts need 256
// bytes): 1 when there is one, else 0 and the outs untouched.
int16 GetFrameResourceNote(int32 index, StringPtr text1, StringPtr text2, int32* value1, int32* value2);

// Before a check: relinks each missing placed file of the document to the
// asset of its name, when *update is set. 0 when nothing is asked, 1
// without a document, else the walk's result.
int16 HandleUpdateLinkedFiles(const UIDRef* document, const uint8* update, uint8 option);

// Entry counts of lists 1, 2 and 3; each answers 1.
int16 CountFrameResourceNotes(int32* count);
int16 CountTextFrameResourceNotes(int32* count);
int16 CountMissingResourceNotes(int32* count);
// The document's placed items and how many of them carry data links.
int16 GetPlacedItemCounts(int32* items, int32* itemsWithLinks);

int16 ClearFrameResourceNotes();
int16 ClearTextFrameResourceNotes();
int16 ClearMissingResourceNotes();
int16 ClearPlacedItemCounts();

// Driver step 572: p0 the job document's UIDRef, p1 the PMString folder of
// the font files, p2 the font-file list (in/out), p3 the int32 count (in/out)
// and the show-progress byte. Answers the status unchanged.
int16 HandleDriverBuildFontBox(const UIDRef* document, const PMString* folder, psFontRec** fontFiles, int32* fileCount,
                               uint8 showProgress, int16 status);
