// Two steps that follow the placing of pictures during a merge. A picture
// placed into a frame while an output driver of reusable objects runs with
// reuse analysis on is entered in the registry of reusable items, and the
// frame is marked with its entry (a reuse of an earlier entry, or the first
// use of a new one). And a group picture (a saved group of page items in a
// file of the group-picture plug-in) is placed into a frame by asking that
// plug-in, after which the links of the placed items can be given the
// current record's key.
#pragma once

#include "platform/sdk/IDFile.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"

class IDataBase;
struct dbLinkRec;

// Marks the frame as a reuse of the registry's earlier entry for the same
// file (kind 2, the PDF page as the option) and geometry, or registers it and
// marks it as the first use of the new entry. Nothing unless reuse analysis
// is on, nor for an inline or anchored frame, whose place follows its text.
void RegisterReusablePicture(IDataBase* db, UID frame, const PMString& filePath, int32 pdfPageNumber);
// The text counterpart: nothing is registered for text.
void RegisterReusableText(IDataBase* db, UID frame, const PMString& text);

// The run's list of frames that received a group picture (the merge run owns
// it; null when it keeps none).
void SetPlacedGroupPictureList(UIDList* list);
UIDList* GetPlacedGroupPictureList();

// Source kind of PlaceMontageViaModule that names the group picture by path.
constexpr int16 kMontageSourcePath = 2;

// Asks the group-picture plug-in to place the group picture into the frame:
// by path (source kind 2; request 57) or by file (request 56), with the two
// options and the link record's three placement values. Then, with key
// rewriting on in the settings, gives every key in the frame and in the
// picture the plug-in placed (links of frames and text, rules tags,
// sequence names) the record key, and appends the frame to the placed
// group-picture list. 0 on success (also
// without a database or document), else the plug-in's answer. *addedCount
// (cleared first) receives how many frames the list grew by; *pictureOut,
// when given, the item the plug-in placed beside the frame (the frame when
// it handed none back), which a preflight clone keeps as its second item.
int16 PlaceMontageViaModule(IDataBase* db, UID frame, int16 sourceKind, const IDFile& file, const PMString& path,
                            int16 option1, int16 option2, ConstStr255Param recordKey, int32* addedCount,
                            const dbLinkRec* linkRecord, UID* pictureOut);
// With key rewriting on in the settings: every key in the frame and in its
// group picture takes the record key (null: an empty key). Also for a
// preflight clone swapped onto a frame, whose keys are the record's only
// from then on.
void GiveGroupPictureKey(IDataBase* db, UID frame, UID picture, ConstStr255Param recordKey);
