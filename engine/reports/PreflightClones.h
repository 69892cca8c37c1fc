// Preflight clones: before an output job, every asset placement that two or
// more records put into one picture frame is placed once into a copy of the
// frame (the clone), parked on the pasteboard just left of the page at the
// frame's own height. The merge then swaps the clone onto the frame instead
// of placing the file again; request 617 moves the clones over their frames.
//
// The tables are those of PreflightResults.h: each asset's objects stand for
// its distinct placements (the first frame that had it, the PDF page, crop
// and transparency, the uses gathered); an object's clone 0 is made from
// that frame, each further clone is a copy of clone 0 for one more frame.
// Frames share a placement only with the sharing preference set.
//
// Indexes read from a document are not trusted: an entry whose asset,
// object or clone index lies outside its table is skipped.
#pragma once

#include "platform/sdk/K2Types.h"
#include "platform/sdk/UIDRef.h"

// Results of CreatePreflightClone and AddPreflightPlacement besides 0 and
// the host's placement errors.
constexpr int16 kCloneMissing = -1;            // no copy, or no extraction record
constexpr int16 kCloneGroupPictureFailed = 1000;
constexpr int16 kCloneTextFailed = 1001;
constexpr int16 kCloneSkipped = 1003;          // the text holds a placeholder

// Request 616. -1 without a document; 0 when it stores no results or they
// cannot be read (versions, members, JSON); otherwise the reader's code 0, 3,
// 4 or 6, after the clones were made. *stopped (may be null) is set when the
// operator stops after a failed clone.
int16 HandleClonePreflightObjects(const UIDRef* document, bool* stopped);

// One frame's placement of an asset: joins a matching placement of the
// asset (a further clone over this frame once two uses gather) or starts a
// new one (its clone made when it has two uses or more). *objectIndex and
// *cloneIndex receive where it went. 0, a clone error, or 1003 (skipped).
int16 AddPreflightPlacement(IDataBase* db, uint32 frameUID, int32 assetIndex, int32 page, int32 cropTo,
                            int16 transparentBackground, int32 useCount, int32* objectIndex, int32* cloneIndex);
// Whether the frame may share the asset's placement `objectIndex`: only with
// the sharing preference, the same PDF options, the same transform (and for
// fitting option 4 the same content geometry).
bool PlacementMatches(IDataBase* db, uint32 frameUID, int32 page, int32 cropTo, int16 transparentBackground,
                      int32 assetIndex, int32 objectIndex);
// The same host class and transform values (scales, rotation, skew) within
// 1e-8; positions are not compared.
bool SameItemGeometry(IDataBase* db1, UID item1, IDataBase* db2, UID item2);
// The same for the frames' content, with its offset from the frame; two
// frames without content match.
bool SameContentGeometry(IDataBase* db1, UID frame1, IDataBase* db2, UID frame2);
// A copy of the frame with the asset placed in it, parked left of the page
// (a group picture's group right of it; the copy of an anchored frame
// whole, picture and all). 0, -1, 1000, 1001, 1003 or the placement's
// error; on error no copy is left behind.
int16 CreatePreflightClone(IDataBase* db, uint32 frameUID, int32 assetIndex, int32 page, int32 cropTo,
                           int16 transparentBackground, uint32* cloneUID, uint32* secondUID);
// Parking and cropping move a frame's outline only (the host's path-geometry
// command): its picture stays over the frame it was placed for and shows only
// while the outline lies over it. A group moves whole.
//
// Moves the item's outline horizontally only: its right edge onto the left
// edge of its owner (page, or spread on the pasteboard), or its left edge
// onto the owner's right edge. 0; 1 when the item or owner is missing or the
// move failed.
int16 ParkItemBesidePage(IDataBase* db, uint32 itemUID, int16 rightSide);
// Moves the item's outline so that it lies exactly over the target's (both
// in spread coordinates). 0; 1 when either is missing or the move failed.
int16 ApplyCropToFrame(IDataBase* db, uint32 itemUID, IDataBase* targetDB, uint32 targetUID);
// The frame whose clone took its place steps aside: its outline is parked
// beside its page (rightSide 0: left), its content cropped away under the
// clone. As ParkItemBesidePage.
int16 ClonePictureFrame(IDataBase* db, uint32 frameUID, int16 rightSide);
// Puts the duplicate on the frame's layer, directly above the frame.
void PlaceDuplicateAbove(uint32 duplicateUID, IDataBase* db, uint32 frameUID);

// Whether the item is the group that a group-picture placement made for a
// clone (the second item of a clone pair named by a clone list) and still
// waits beside its page: the spread walk leaves it alone. Once its clone
// took a frame's place it is merged as a placed group picture would be.
bool IsPreflightCloneContent(UID item);
// The clone now stands in for a frame (the merge's swap), and so does its
// group picture.
void NoteCloneInPlace(UID clone);
// A record pass starts from the document as the output job keeps it, every
// clone parked.
void ClearPreflightClonesInPlace();
// The group picture made beside a clone (kInvalidUID for a clone without one).
UID GroupPictureOfClone(UID clone);

// Request 617: moves every made clone (and second item) over its frame and
// ungroups the second items flagged for it; an anchored frame's clones stay
// parked until the merge hands them its anchor. With *mode 3, *hasParentPageRules
// and *noPageRules are written. 0; -1 without a document.
int16 HandleAlignPreflightClones(const UIDRef* document, int16* noPageRules, const int32* mode,
                                 int16* hasParentPageRules);
bool AnyPageHasParentPageRule(const UIDRef* document);
