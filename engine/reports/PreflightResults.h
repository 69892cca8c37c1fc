// The results of a preflight run, kept with the job document as one JSON
// text (keyed-blob item wzkO) and read back before an output job relies on
// them:
//
//   {"preflightResults":{"version":"7",
//     "database":{"path":..,"lastModified":uint32,"size":int32},
//     "recordRange":"1-10",
//     "assets":[{"path":..,"data":..,"status":"OK"|"Missing","fileType":n}],
//     "objects":[{"uid":n,"cloneList":[{"index":n,"page":n,"cropTo":n,
//                 "transparentBackground":bool,"useCount":n}]}]}}
//
// Members are written in that order, compactly. Two process tables hold what
// a run gathered or a reader read: the preflight asset table and the clone
// lists (picture frames and the asset placements the records put into them,
// GetPreflightObjectList of GraphicPlacement.h).
//
// Indexes read from a document are not trusted: a clone-list entry whose
// asset index is outside the asset table is dropped when read.
#pragma once

#include <vector>

#include "platform/sdk/K2Types.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"

struct PreflightClone {
    uint32 cloneUID = 0;
    uint32 secondUID = 0;
    // Set once the clone took a frame's place in the pass that runs.
    uint8 inPlace = 0;
};

struct PreflightObjectEntry {
    uint32 uid = 0;
    int32 page = 0;
    int32 cropTo = 0;
    int16 transparentBackground = 0;
    int32 useCount = 0;
    int32 hasSecondItem = 0;
    int16 ungroupSecondItem = 0;
    std::vector<PreflightClone> clones;
};

struct PreflightAssetRecord {
    PMString path;
    PMString data;
    PMString status;
    int32 fileType = 0;
    std::vector<PreflightObjectEntry> objects;
};

std::vector<PreflightAssetRecord>& GetPreflightAssetTable();
// Empties the asset table and the clone lists (GetPreflightObjectList of
// GraphicPlacement.h, which the picture placement fills during a preflight).
void ClearPreflightAssetLists();

// Reader codes.
enum : int16 {
    kPreflightResultsAccepted = 0,
    kPreflightResultsWrongVersion = 1,
    kPreflightResultsMemberMissing = 2,
    kPreflightResultsOtherDataSource = 3,
    kPreflightResultsDataSourceChanged = 4,
    kPreflightResultsNotJSON = 5,
    kPreflightResultsRecordsNotCovered = 6,
};

// The JSON text: assets from the asset registry (fromTable 0) or the asset
// table; the range text, or the default range when null or empty.
void WritePreflightResults(PMString& out, int16 fromTable, const PMString* range);
// Replaces both tables with the text's; the stored range into *range.
int16 ReadPreflightResults(const PMString& text, const int32* first, const int32* last, PMString* range);
// The data-file path of the current definition, else the translated none text.
void GetDataSourcePathText(PMString& out);
// The run's record list as ranges ("3-5,9", one-based), else "first-last".
void GetDefaultRecordRangeText(PMString& out);
// Whether the stored range holds every requested record (1-based job
// positions; with a selected-record list each is mapped through it).
bool RecordRangeCovers(const PMString& range, const int32* first, const int32* last);

// Every asset record is located again by its data reference; found: path and
// "OK", else an empty path and "MISSING". *changed is set. Non-zero when any
// is missing; 0 for an empty table; 1 without a document.
int16 CheckPreflightAssets(const UIDRef* document, int16* changed);

// Request 618: p0 UIDRef* document, p1 p2 int32* first and last record, p3
// p4 records per pass and sequencing (for a re-run), out p5 uint8* the
// dialog's answer, p6 bool* results unusable. 0, or -6090 to -6098.
int16 HandleReadPreflightInfo(const UIDRef* document, const int32* first, const int32* last,
                              const int32* perPass, const int32* sequencing, uint8* answer, bool* unusable);
