// Geometry of page items as the registry of reusable items, the placing of
// files into frames, clipping and the merge's frame visitors read and write
// it: bounds in spread and page coordinates, transform values, how far an
// item sticks out of its page or of the run's media box, the content (first
// child) of a frame with its link name and clipping settings, and master
// spreads by name. Everything is read from the host's interfaces of the page
// items; missing interfaces give false, zero rectangles or 0 and nothing is
// reported.
//
// Reals are compared with a tolerance of 1e-8 (RealsEqual): two values whose
// difference is below it are the same value, and an edge that lies less than
// that beyond another does not stick out.
#pragma once

#include <cmath>

#include "platform/sdk/PMRect.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"

class IDataBase;

constexpr PMReal kGeometryTolerance = 1e-8;
inline bool RealsEqual(PMReal a, PMReal b) { return std::fabs(a - b) < kGeometryTolerance; }

// ---- The run's page additions and media box -------------------------------------
// Set by an output driver's record-range request for its run, cleared when
// the run ends. Values are 16.16 fixed point: additions A and B widen a page
// to the right, C and D make it longer at the bottom; W and H are the width
// and height of the media box centred on each page.
struct runGeometrySettings {
    int32 additionA = 0;
    int32 additionB = 0;
    int32 additionC = 0;
    int32 additionD = 0;
    int32 mediaBoxWidth = 0;
    int32 mediaBoxHeight = 0;
};
const runGeometrySettings& GetRunGeometrySettings();
void SetRunGeometrySettings(const runGeometrySettings& settings);
void ClearRunGeometrySettings();

// Per side, how far `item` sticks out of `page` widened by the run's
// additions (its left and top edges stay), and out of the run's media box
// centred on `page`. A side that does not stick out is 0.
PMRect ComputePageOverhang(const PMRect& item, const PMRect& page, const runGeometrySettings& run);
PMRect ComputeMediaBoxOverhang(const PMRect& item, const PMRect& page, const runGeometrySettings& run);

// ---- Bounds ----------------------------------------------------------------------

// The item's bounds under its inner-to-spread matrix. False (and a zero
// rectangle) without the item's geometry.
bool GetItemBoundsInSpread(IDataBase* db, UID item, PMRect* bounds);
// Moves and sizes the item so that its bounds in spread coordinates become
// `bounds` (one host command). False when the host refused or the item has
// no geometry.
bool SetItemBoundsInSpread(IDataBase* db, UID item, const PMRect& bounds);
// The item's bounds in the coordinates of the page that holds it; all zero
// when the item lies on no page.
bool GetItemBoundsOnPage(IDataBase* db, UID item, PMRect* bounds);

// The page that holds the item: the first page of its spread that its bounds
// meet (the host layout's answer); kInvalidUID for an item on the pasteboard
// or without geometry. Page indexes and names: PageLocation.h.
UID GetItemHoldingPage(IDataBase* db, UID item);
// The same for a caller that knows the item's spread.
UID GetItemHoldingPage(IDataBase* db, UID item, UID spread);

// ---- Transform values ----------------------------------------------------------------
// Each out may be null.

// The item's class, bounds in spread coordinates and transform values. True
// when the item has a transform.
bool GetItemGeometry(IDataBase* db, UID item, ClassID* classID, PMRect* bounds, PMReal* rotation, PMReal* skew,
                     PMReal* scaleA, PMReal* scaleB);
// The same for the frame's first child (its content), whose left and top
// come back relative to `frameBounds`' left and top (right and bottom stay in
// spread coordinates). True when the frame has a child and its geometry
// could be read.
bool GetFrameContentGeometry(IDataBase* db, UID frame, ClassID* classID, const PMRect& frameBounds,
                             PMRect* contentBounds, PMReal* rotation, PMReal* skew, PMReal* scaleA,
                             PMReal* scaleB);

// ---- Overhangs and placement ----------------------------------------------------------

// ComputePageOverhang and ComputeMediaBoxOverhang for the item and the page
// that holds it under the run's settings; zero when either cannot be read.
void GetPageOverhang(PMRect* overhang, IDataBase* db, UID item);
void GetMediaBoxOverhang(PMRect* overhang, IDataBase* db, UID item);
// Bounds in spread, page overhang, media-box overhang and bounds on page
// (each out may be null), then the content's link name when `linkName` is
// given. True, or, when a link name is asked for, whether it could be read.
bool GetItemPlacement(IDataBase* db, UID item, PMRect* bounds, PMString* linkName, PMRect* pageOverhang,
                      PMRect* boxOverhang, PMRect* boundsOnPage);

// ---- Content of a frame ----------------------------------------------------------------

// True when the frame's content is linked to a resource whose name is not
// empty; the name goes to *name and *flag is set.
bool GetContentLinkName(IDataBase* db, UID frame, PMString* name, bool16* flag);

// Clipping settings of a placed graphic, as the host's clipping-settings
// interface holds them (their use: ClippingPath.h). The five flags travel in
// this order wherever they are handed on one by one (flag 1 to flag 5).
struct contentClipSettings {
    int32 clippingType = 0;
    PMReal threshold = 0;
    PMReal inset = 0;
    bool16 includeInsideEdges = 0;   // flag 1: handed to the path generator
    bool16 invert = 0;               // flag 2
    bool16 useHighResImage = 0;      // flag 3
    bool16 restrictToFrame = 0;      // flag 4
    bool16 useFramePath = 0;         // flag 5
    int16 alphaIndex = 0;            // the index clipping type 2 uses
    int16 pathIndex = 0;             // the index clipping type 3 uses
};

// The clipping type of the frame's content, 0 when the frame has no child or
// the child no clipping settings; *flag (may be null) receives flag 1.
int32 GetFrameContentInfo(IDataBase* db, UID frame, bool16* flag);
// The clipping type of the frame's content and its other values (each out
// may be null); 0 and nothing written when there is no content or no
// clipping settings.
int32 GetContentClipSettings(IDataBase* db, UID frame, PMReal* threshold, PMReal* inset, bool16* flag1,
                             bool16* flag2, bool16* flag3, bool16* flag4, bool16* flag5, int16* indexType2,
                             int16* indexType3);
bool ReadContentClipSettings(IDataBase* db, UID frame, contentClipSettings* settings);
// Writes the values to the frame's content with the host's set-clip-values
// command; the command gets the type-2 index for type 2, the type-3 index for
// type 3, else -1. Nothing when the frame has no child. Answers the
// command's result (kSuccess when there was nothing to do).
ErrorCode SetContentClipSettings(IDataBase* db, UID frame, int32 clippingType, bool16 flag1, bool16 flag2,
                                 bool16 flag3, PMReal threshold, PMReal inset, bool16 flag4, bool16 flag5,
                                 int16 indexType2, int16 indexType3);
ErrorCode WriteContentClipSettings(IDataBase* db, UID frame, const contentClipSettings& settings);

// ---- Master spreads ----------------------------------------------------------------------

// True and the index (from 0) of the document's first master spread named
// `name`; false and -1 otherwise. `index` may be null.
bool FindMasterSpreadByName(const UIDRef& document, const char* name, int32* index);
