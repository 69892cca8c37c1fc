// Page preparation with rules. Before a document is built from a template,
// the template's pages take their master items over as ordinary items that
// the merge can fill, except pages whose rules choose their parent page per
// record; and the small rule queries the engine asks of a page or a frame:
// whether its rule uses one of a set of action kinds.
#pragma once

#include <vector>

#include "platform/sdk/K2Types.h"
#include "platform/sdk/UIDRef.h"

class IDocument;

// Rule action kinds tested here.
enum VXCVRuleActionKind : int32 {
    kRuleActionSetFrameColor = 14,
    kRuleActionSetFrameShade = 15,
    kRuleActionSetStrokeColor = 16,
    kRuleActionSetStrokeShade = 17,
    kRuleActionSetStrokeWidth = 18,
    kRuleActionApplyParentPage = 23,
    kRuleActionApplyResizeParentPage = 24,
    kRuleActionHideLayer = 25,
    kRuleActionShowLayer = 26,
    kRuleActionHideAllLayers = 27,
    kRuleActionShowAllLayers = 28,
    kRuleActionMoveFrameToLayer = 29,
};

// Merge commands that skip the page preparation.
constexpr int32 kVXCVCmdMergeCurrentDocument = 0x10002;
constexpr int32 kVXCVCmdPreview = 0x20001;
constexpr int32 kVXCVCmdShortestLineTest = 0x20004;
constexpr int32 kVXCVCmdLongestLineTest = 0x20005;
constexpr int32 kVXCVCmdPreflight = 0x20006;
constexpr int32 kVXCVCmdTestItem8 = 0x20007;

// True when the page (0-based index) or frame has a rule whose action kinds
// meet the set; a missing or empty set matches any rule. A failed query
// counts as no rule.
bool PageRuleHasAction(IDocument* document, int32 pageIndex, const std::vector<int32>* kinds);
bool FrameRuleHasAction(IDataBase* db, UID frame, const std::vector<int32>* kinds);
bool PageHasParentPageRule(IDocument* document, int32 pageIndex);
bool PageHasLayerRule(IDocument* document, int32 pageIndex);
bool FrameHasMoveToLayerRule(IDataBase* db, UID frame);
bool FrameHasGraphicRule(IDataBase* db, UID frame);

// Overrides the master items onto every template page without a
// parent-page rule and takes their masters away; nothing for the merge
// commands that merge into the template itself.
void PreparePagesForBuild(IDocument* document);
// Clears the override flag of every item on the master spreads' pages.
void ClearMasterItemFlags(IDocument* document);
// Appends the visible user layers.
void CollectShownLayers(IDocument* document, UIDList* layers);
// Makes every listed layer that is now hidden visible again.
void ShowLayersAgain(IDocument* document, const UIDList& layers);
// True when some document page is based on some master spread.
bool DocumentUsesMasters(IDocument* document);
// User layers that are not visible.
int32 CountFlaggedLayers(IDocument* document);
// True when an item of a master spread in use lies on a spread layer that
// is not shown (or has no hierarchy).
bool MasterItemsOnHiddenLayer(IDocument* document);
