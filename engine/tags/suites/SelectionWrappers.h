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

int16 SuiteFrameApplyLink(ISelectionManager* selection, const UIDList& items, int16 redraw, const dbLinkRec& link,
                          int16 status);
int16 SuiteFrameClearLinks(ISelectionManager* selection, const UIDList& items, int16 redraw, int16 status);
