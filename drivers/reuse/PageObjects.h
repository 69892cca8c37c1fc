// The page-object analysis of the PPML and VPS drivers: each page of a
// merged batch becomes a page entry and a list of placements of object
// files (EPS or PDF), back to front. An object that recurs (the same
// content, the same geometry) is made once and placed again; consecutive
// static items share one "_O" group object; a candidate (a placed graphic,
// content the main plug-in placed, an optimiser file) is a placement of its
// own. The job-file writers read the three tables.
//
// Tables and their lives:
//   PageEntry        one per page of the output file; emptied after each file
//   ObjectFileEntry  one per placement, in page order; emptied after each file
//   ReusableObject   one per object that can be placed again; lives for the
//                    job, its use count reset after each file
// Geometry is in points; offsets and job values are 16.16.
#pragma once

#include <string>
#include <vector>

#include "platform/sdk/K2Types.h"
#include "platform/sdk/PMRect.h"
#include "platform/sdk/UIDRef.h"

struct PageEntry {
    int32 recordNumber = 0;
    int32 pageInfo = 0;
    int32 jobPage = 0;
    uint8 omitted = 0, deleted = 0;
    int32 recordFirstPage = 0, recordLastPage = 0;
    std::string copiesText;
};

struct ObjectFileEntry {
    int32 pageEntry = -1;
    int32 reusableObject = -1;
    std::string fileName;
    int32 offsetX = 0, offsetY = 0;
};

struct Rect4 {
    double left = 0, top = 0, right = 0, bottom = 0;
};
struct Transform4 {
    double v[4] = {0, 0, 0, 0};
};

struct ReusableObject {
    int32 pageSlot = 0;
    Rect4 bounds, pageOverhang, sheetOverhang, pageRect;
    std::string sourcePath, objectFile, deliveryName;
    int32 itemClass = 0;
    Rect4 itemBounds;
    Transform4 itemTransform;
    int32 contentClass = 0;
    Rect4 contentRect;
    Transform4 contentTransform;
    int32 useCount = 0;
    int32 imageKind = 0;
    bool IsPassThrough() const;
};

std::vector<PageEntry>& PageTable();
std::vector<ObjectFileEntry>& ObjectFileTable();
std::vector<ReusableObject>& ReusableObjectTable();
// The entry's object when it has one (null for -1 or outside the table).
const ReusableObject* ObjectOf(const ObjectFileEntry& entry);

void ClearPageTable();
// With deleteFiles, the files of group objects (no reusable object) go.
void FreeObjectFileEntries(bool deleteFiles);
// With deleteFiles, every object's file goes except a pass-through image's own.
void FreeReusableObjects(bool deleteFiles);
void ResetObjectUseCounts();

// State 34 of both drivers: the batch's pages analysed; the job goes on to
// its pending state, or to 43 when cancelled.
void AnalyzePageObjects();      // PPML: copies texts, pass-through images by their path
void AnalyzeVPSPageObjects();   // VPS: pass-through images exported like the rest

// ---- Requests about an item ---------------------------------------------------------------
// 574 to the VDP optimiser: true for a static-content frame it made, with
// its file and the bounds of the items it stands for.
bool RequestOptimizerItemData(const UIDRef& item, std::string* path, std::vector<PMRect>* covered = nullptr);
// 575: what the main plug-in recorded of the content it placed into the item.
struct PlacedContent {
    std::string text;
    int32 contentClass = 0;
    double bounds[4] = {0, 0, 0, 0};
    double transform[4] = {0, 0, 0, 0};
    int16 repeat = 1;
};
bool RequestItemLinkEntry(const UIDRef& item, PlacedContent* content);

// ---- Host questions (ObjectExport.cpp) --------------------------------------------------------
// The page's printable items, master items first, each group back to front.
std::vector<UIDRef> CollectPageItems(const UIDRef& document, int32 pageIndex);
// What an object of the items [first, last] draws: each item with its
// descendants, the inline and anchored items of its text and every frame of
// its story thread.
UIDList CollectObjectExportSet(const std::vector<UIDRef>& items, size_t first, size_t last);
// Exports the items [first, last] with their subtrees as one object file of
// kind 1 ("_O") or 2 ("_P"); answers the new ObjectFileEntry's index, or -1.
int32 ExportItemsToObjectFile(const UIDRef& document, int32 pageIndex, const std::vector<UIDRef>& items, size_t first,
                              size_t last, int32 kind, int32 pageEntry);
Rect4 GetItemSpreadBounds(const UIDRef& item);
Rect4 GetPageOverhang(const UIDRef& item);
Rect4 GetSheetOverhang(const UIDRef& item);
Rect4 GetItemPageRect(const UIDRef& item);
bool GetItemTransform(const UIDRef& item, int32* itemClass, Rect4* bounds, Transform4* transform);
// The content's class, bounds and transform: as 574 (all zero) or 575
// recorded them, else the first child's, its left and top relative to the
// item's; false for an item without a child.
bool GetContentTransform(const UIDRef& item, int32* contentClass, Rect4* bounds, Transform4* transform);
int32 GetItemPageIndex(const UIDRef& item);
int32 GetItemImageKind(const UIDRef& item);
bool IsItemLayerOutput(const UIDRef& item);
// The placed graphic's file of a graphic frame, empty when it has none.
std::string GetPlacedGraphicPath(const UIDRef& item);

// The export preferences: saved at set-up, set for each page, restored at the end.
void SaveUserExportPrefs();
void RestoreUserExportPrefs();
void ApplyObjectExportPrefs(int32 pageIndex);
// The flattener style of that name in the session workspace's list, 0 when none.
UID FindFlattenerStyle(const std::string& name);
