// Small editing operations of the merge on page items: delete, duplicate in
// place, ungroup, and turning lists of mixed items into lists of frames.
// Each change is one host command, so it joins the caller's command
// sequence and is undone with it; nothing is reported to the user.
#pragma once

#include "platform/sdk/K2Types.h"
#include "platform/sdk/UIDRef.h"

class IPMUnknown;

// The delete command's result over the one item; 1 when it cannot be built.
ErrorCode DeletePageItem(IDataBase* db, UID item);
// The delete command over the list, in the owner's database; nothing when
// the owner has none.
void DeletePageItems(IPMUnknown* owner, const UIDList& items);
// Duplicates the item in place, into the spread layer it lies in; *newItem
// (may be null) receives the copy. An inline or anchored item lies in text:
// its copy is a free item on the layer of the frame that shows its anchor.
// 0 on success, else the host's error; 1 when the item has no hierarchy or
// lies in no spread layer and in no text.
ErrorCode DuplicateItem(IDataBase* db, UID item, UID* newItem);
// Ungroups every group of the list and, recursively, every group that
// ungrouping brings out; a failed ungroup stops the whole walk.
void UngroupItems(const UIDList& items);
// Ungroups (UngroupItems) each group of the placed group-picture list that
// is a clone of a flagged preflight asset, is not taken for a placed
// graphic and is not in the database's selected items.
void UngroupPlacedGroups();
// True when the selected items of the database hold the item; false when
// the host has no selection utility or the database no selection.
bool16 ListContainsUID(IDataBase* db, UID item);
// Deselects everything in the active selection; nothing when there is none
// (always so on a server).
void DeselectAll();
// Replaces each entry that is not a frame by the frame that holds it, or
// drops it when no frame holds it; groups are kept when keepGroups is set.
void ResolveItemsToFrames(UIDList* items, bool16 keepGroups);
