// The selection wrappers: thin functions through which requests, scripts and
// the tagging requests act on the links of the current selection without
// knowing which selection suite serves it. Each asks the selection manager
// for its suite and calls one operation; without the suite it answers 0.
// Every wrapper takes the engine status last and does nothing when it is set.
#pragma once

#include "engine/tags/LinkRecords.h"
#include "platform/sdk/K2Types.h"
#include "platform/sdk/UIDRef.h"

class ISelectionManager;

// What the selection holds, by the suites it offers.
enum : int16 {
    kSelectionNone = 1,
    kSelectionText = 2,
    kSelectionTable = 3,
    kSelectionFrames = 5,
};

int16 SuiteFrameApplyLink(ISelectionManager* selection, const UIDList& items, int16 redraw, const dbLinkRec& link,
                          int16 status);
// Sets the record's readStatus to -1 first.
int16 SuiteFrameGetLink(ISelectionManager* selection, const UIDList& items, int16 redraw, dbLinkRec& link,
                        int16 status);
int16 SuiteFrameClearLinks(ISelectionManager* selection, const UIDList& items, int16 redraw, int16 status);
int16 SuiteFrameMergeSelection(ISelectionManager* selection, const UIDList& items, int16 redraw, int16 status);
int16 SuiteFrameChangeKeys(ISelectionManager* selection, const UIDList& items, int16 redraw, ConstStringPtr newKey,
                           int32* changedCount, int16 status);
int16 SuiteFrameProofSelection(ISelectionManager* selection, const UIDList& items, int16 redraw, int16 status);

int16 GetSelectionKind(ISelectionManager* selection);
// Both leave their result in VXCVEngineStatus; a step runs only while it is 0.
void ChangeKeysOfSelection(ISelectionManager* selection, ConstStringPtr newKey, int16 proof, int32* changedCount);
void MergeIntoSelection(ISelectionManager* selection);
