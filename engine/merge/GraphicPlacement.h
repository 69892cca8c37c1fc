// Graphic placement: the path of the frame merge that puts a picture, a PDF
// page, a text file (an article) or a group picture into a tagged frame.
// The frame visitor fills a graphicPlacementRec for each item, then calls
// LocateFrameAsset (the data names an asset: find its file) and
// PlaceFrameGraphic (place it, or handle what went wrong). During a preflight
// run nothing is placed; each item's assets are listed in the preflight
// object list instead.
//
// Design notes.
//  - The outcome of one item is its placement result: 0 placed, reused, left
//    as it was or nothing to place; 1000 a group-picture import failed (its
//    error was shown, the walk stops); 1001 the file was found but could not
//    be placed; 1002 the PDF page asked for could not be imported; 20000 the
//    asset is missing. A missing asset never stops a merge by itself.
//  - Every asset name goes through the asset registry (AssetRegistry.h), so
//    a name is searched, and a missing one asked for, once per run: a file
//    chosen in the missing-file prompt is registered under the missing name.
//  - Names read from the data follow the data's encoding (dataIsUTF8): the
//    search, the mark texts and the registry all see the same characters.
//    Names from the record definition (missingassetstring) are UTF-8 paths.
//  - Prompts are asked only when alerts can be shown (not in a module-driven
//    run without alerts switched on), the settings allow prompting and the
//    run's prompt flag of the kind (pictures, or articles) is still set.
//
// The operations, in the order the frame merge runs them for one item:
//
//   LocateFrameAsset ──► PlaceFrameGraphic
//                          ├─ HandleMissingFrameData     (field status not 0)
//                          ├─ PlaceFrameAsset ─► PlaceAssetFile / prompt
//                          └─ FinishGraphicPlacement    (damaged, marks)
#pragma once

#include <string>

#include <vector>

#include "engine/reports/AssetRegistry.h"
#include "platform/sdk/IDFile.h"
#include "platform/sdk/K2Types.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"

struct ddfRec;
struct extractionRec;

// Placement results.
constexpr int16 kGraphicPlaced = 0;
constexpr int16 kGraphicGroupFailed = 1000;
constexpr int16 kGraphicDamaged = 1001;
constexpr int16 kGraphicPdfPageFailed = 1002;
constexpr int16 kGraphicMissing = 20000;

// Extraction-record types that this path handles differently.
constexpr int16 kExtractionTypeArticle = 2;
constexpr int16 kExtractionTypeGroupPicture = 3;
// articleImportFilter value that places a text file like a picture.
constexpr int16 kArticleAsPicture = 4;

// Session kinds of the merge run (the line-length test places nothing).
constexpr int32 kSessionNone = 0;
constexpr int32 kSessionPrice = 1;
constexpr int32 kSessionMerge = 2;
constexpr int32 kSessionLineLengthTest = 3;

// The asset file the search found.
struct resolvedAssetRec {
    int32 index = -1;   // registry index, -1 none
    PMString name;      // full name (UTF-8 path)
    IDFile file;
};

// What the frame merge hands the graphic path for one item, and what the
// path leaves there. Inputs are set by the visitor before LocateFrameAsset;
// the fields below "state" are the path's own.
struct graphicPlacementRec {
    // ---- Inputs -----------------------------------------------------------
    UIDRef item;
    int16* stop = nullptr;              // the walker's stop flag, or null
    int32* itemCount = nullptr;         // the visitor's item total, or null
    ddfRec* definition = nullptr;
    extractionRec* extraction = nullptr;
    const char* data = nullptr;         // the field data (lent)
    int32 dataLength = 0;
    int16 dataIsUTF8 = 0;               // 1: data is UTF-8, else the platform encoding
    int16 fieldStatus = 0;              // 0 data, -1 bad tag, -2 no match, -3 no data
    uint8 sessionOpen = 0;
    uint8 preflightActive = 0;
    uint8 placeData = 0;
    uint8 locked = 0;
    int32 sessionKind = kSessionNone;
    int32 recordUsed = 0;
    Str255 linkName = {0};              // the key given to a group picture's links
    int16* articlePromptFlag = nullptr; // the run's prompt flags; null counts as 1
    int16* picturePromptFlag = nullptr;
    // The page the item's rules chose, -1 none; afterwards the page placed.
    int32 pdfPage = -1;

    // ---- State ------------------------------------------------------------
    PMString dataText;                  // the asset name, the path found, then what the frame shows
    std::string madeData;               // data made here (the 2D bar code's EPS path) that data then lends
    PMString placedFileName;            // what the frame showed before the merge
    resolvedAssetRec resolvedAsset;
    assetStatusRec assetStatus;         // of a downloaded asset
    uint32 assetIndex = uint32(-1);     // registry index, -1 none
    uint8 assetFound = 0;
    uint32 assetKind = kAssetGenericFile;
    uint8 is2DBarCodeEps = 0;
    int16 picturePosition = 0;
    int16 hAlign = 0;
    int16 vAlign = 0;
    int32 cropTo = 0;
    int16 transparentBackground = 1;
    int16 placementResult = kGraphicPlaced;
};

// ---- The two steps of the frame merge ---------------------------------------

// Finds the asset the data names (see the design notes). Answers a non-zero
// status at once; nothing in a line-length test.
int16 LocateFrameAsset(graphicPlacementRec& g, int16 status);
// Places what LocateFrameAsset found into the item and handles a missing or
// damaged asset, a missing PDF page and a failed group picture; sets
// placementResult. Answers the status unchanged.
int16 PlaceFrameGraphic(graphicPlacementRec& g, int16 status);

// ---- Parts the frame merge and the tests call on their own ------------------

// placedFileName from the link of the item's first child. 0 without a
// database or a hierarchy, else 1.
int16 GetPlacedFileName(graphicPlacementRec& g);
// The answer of the missing-file prompt acted on: 0 Continue (and no answer,
// as on a server), 1 Abort, 2 No Prompt, 3 Choose File with chosenFile (an
// empty one is taken as Continue). Answers the placement result.
int16 ActOnMissingFileAnswer(graphicPlacementRec& g, int16 answer, const PMString& chosenFile);
// The chosen file stands in for the missing asset for the rest of the run:
// registered under the missing name (a layout file when that name ends in
// ".indd" or ".mt").
void UseChosenAssetFile(graphicPlacementRec& g, const PMString& chosenFile);
// Deletes the item for the extraction record's no-data action.
void DeleteFrameForNoData(graphicPlacementRec& g);

// ---- Preflight object list ----------------------------------------------------
// While a preflight run collects assets, each page item that would receive
// an asset has one entry, and each distinct asset with its PDF options one
// clone-list entry whose use count rises with every use.

struct CloneRec {
    int32 index = -1;          // the asset's index, -1 none
    int32 reserved = 0;
    int32 objectIndex = -1;
    int32 cloneIndex = -1;
    int32 useCount = 0;
    int32 page = 0;
    int32 cropTo = 0;
    int16 transparentBackground = 0;
};

struct PreflightObjectRec {
    int32 uid = 0;
    int32 cloneUid = 0;        // the frame cloned for the item later; 0 here
    std::vector<CloneRec> clones;
};

std::vector<PreflightObjectRec>& GetPreflightObjectList();
void ClearPreflightObjectList();
// Records one use of an asset by the item (only while preflightActive).
void NoteCloneUse(const graphicPlacementRec& g, int32 uid, int32 assetIndex, int32 page, int32 cropTo,
                  int16 transparentBackground);
