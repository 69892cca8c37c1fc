// Page preparation with rules, and the rule queries of pages and frames.
// Rules are asked of the rules plug-in (requests 2001 and 2002); without it
// nothing has a rule. Host commands that cannot be built are skipped.
#include "engine/pages/PagePreparation.h"

#include <algorithm>
#include <cstring>

#include "engine/shell/EngineGlobals.h"
#include "engine/pages/MasterSpreads.h"
#include "engine/requests/RequestWrappers.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IDocumentLayer.h"
#include "platform/sdk/IDocumentUtils.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/ILayerList.h"
#include "platform/sdk/ILayerUtils.h"
#include "platform/sdk/IMasterSpreadList.h"
#include "platform/sdk/IMasterSpreadUtils.h"
#include "platform/sdk/IPageList.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/Utils.h"

namespace {

// Without a list of kinds, an answer of 0 is enough, even when no action was found. With kinds
// {hide, show}, found actions {move} give false and {move, show} give true.
bool Matches(int16 answer, const std::vector<int32>& found, const std::vector<int32>* kinds)
{
    if (answer != 0)
        return false;
    if (!kinds || kinds->empty())
        return true;
    return std::any_of(found.begin(), found.end(),
                       [&](int32 k) { return std::find(kinds->begin(), kinds->end(), k) != kinds->end(); });
}

IDataBase* DataBaseOf(IDocument* document) { return document ? document->GetDocumentDataBase() : nullptr; }

// Without a document or database this gives the invalid reference, which PageRuleHasAction hands
// on to the request as it is.
UIDRef DocumentRef(IDocument* document)
{
    IDataBase* db = DataBaseOf(document);
    return db ? UIDRef(db, db->GetRootUID()) : kInvalidUIDRef;
}

bool IsUserLayer(IDataBase* db, UID layer)
{
    Utils<ILayerUtils> layers;
    return layers && layers->IsUserLayer(UIDRef(db, layer));
}

// Every item that the master spreads list on their pages.
template <class Visit>
void ForEachMasterItem(IDocument* document, Visit visit)
{
    IDataBase* db = DataBaseOf(document);
    InterfacePtr<IMasterSpreadList> masters(document, IID_IMASTERSPREADLIST);
    if (!db || !masters)
        return;
    for (int32 m = 0; m < masters->GetMasterSpreadCount(); ++m) {
        const UID masterUID = masters->GetNthMasterSpreadUID(m);
        InterfacePtr<ISpread> spread(db, masterUID, IID_ISPREAD);
        if (!spread)
            continue;
        for (int32 p = 0; p < spread->GetNumPages(); ++p) {
            UIDList items(db);
            // The items of a page are collected before the first visit, so the visitor may change
            // an item without disturbing the list being walked.
            spread->GetItemsOnPage(p, &items);
            // A visitor that returns false ends the whole walk, not just the current page or
            // master.
            for (UID item : items)
                if (!visit(masterUID, item))
                    return;
        }
    }
}

}   // namespace

bool PageRuleHasAction(IDocument* document, int32 pageIndex, const std::vector<int32>* kinds)
{
    uint8 tag[kRulesTagSize];
    std::memset(tag, 0, sizeof tag);
    std::vector<int32> found;
    // Page indexes are 0-based here but the request counts from 1, so index 0 asks about page 1.
    // Matches takes the found actions by reference and reads them only after the request has
    // filled them, so the order in which the arguments are evaluated does not matter.
    return Matches(RequestPageRuleTag(DocumentRef(document), pageIndex + 1, tag, &found), found, kinds);
}

bool FrameRuleHasAction(IDataBase* db, UID frame, const std::vector<int32>* kinds)
{
    uint8 tag[kRulesTagSize];
    std::memset(tag, 0, sizeof tag);
    std::vector<int32> found;
    return Matches(RequestFrameRuleTag(db, frame, tag, &found), found, kinds);
}

bool PageHasParentPageRule(IDocument* document, int32 pageIndex)
{
    // Either action is enough. PreparePagesForBuild leaves such pages out of both the override and
    // the apply command.
    const std::vector<int32> kinds{kRuleActionApplyParentPage, kRuleActionApplyResizeParentPage};
    return PageRuleHasAction(document, pageIndex, &kinds);
}

bool PageHasLayerRule(IDocument* document, int32 pageIndex)
{
    const std::vector<int32> kinds{kRuleActionHideLayer, kRuleActionShowLayer, kRuleActionHideAllLayers,
                                   kRuleActionShowAllLayers};
    return PageRuleHasAction(document, pageIndex, &kinds);
}

bool FrameHasMoveToLayerRule(IDataBase* db, UID frame)
{
    const std::vector<int32> kinds{kRuleActionMoveFrameToLayer};
    return FrameRuleHasAction(db, frame, &kinds);
}

bool FrameHasGraphicRule(IDataBase* db, UID frame)
{
    // Graphic here means the frame's own colour, shade and stroke settings; any one of the five
    // actions is enough, and actions on placed pictures are not asked for.
    const std::vector<int32> kinds{kRuleActionSetFrameColor, kRuleActionSetFrameShade, kRuleActionSetStrokeColor,
                                   kRuleActionSetStrokeShade, kRuleActionSetStrokeWidth};
    return FrameRuleHasAction(db, frame, &kinds);
}

void ClearMasterItemFlags(IDocument* document)
{
    IDataBase* db = DataBaseOf(document);
    // The walk returns before its first visit when there is no database, so the visitor can use it
    // unchecked. It returns true each time to reach every master item, and writes only flags that
    // are set.
    ForEachMasterItem(document, [&](UID, UID item) {
        InterfacePtr<IHierarchy> hierarchy(db, item, IID_IHIERARCHY);
        InterfacePtr<IMasterItem> masterItem(hierarchy, IID_IMASTERITEM);
        if (masterItem && masterItem->GetOverrideFlag())
            masterItem->SetOverrideFlag(0);
        return true;
    });
}

void CollectShownLayers(IDocument* document, UIDList* layers)
{
    IDataBase* db = DataBaseOf(document);
    InterfacePtr<ILayerList> list(document, IID_ILAYERLIST);
    if (!list || !layers)
        return;
    for (int32 i = 0; i < list->GetCount(); ++i) {
        const UID uid = list->GetNthLayerUID(i);
        InterfacePtr<IDocumentLayer> layer(db, uid, IID_IDOCUMENTLAYER);
        // Entries are appended to whatever the list already holds, so the caller passes an empty
        // one. Layers hidden at this moment are left out, which keeps ShowLayersAgain from
        // revealing them later.
        if (layer && layer->IsVisible() && IsUserLayer(db, uid))
            layers->Append(UIDRef(db, uid));
    }
}

void ShowLayersAgain(IDocument* document, const UIDList& layers)
{
    IDataBase* db = DataBaseOf(document);
    UIDList hidden(db);
    // Only layers that are hidden now go into the command; if none of them is, no command is run.
    for (UID uid : layers)
        if (InterfacePtr<IDocumentLayer> layer(db, uid, IID_IDOCUMENTLAYER); layer && !layer->IsVisible())
            hidden.Append(uid);
    Utils<ILayerUtils> utils;
    if (hidden.IsEmpty() || !utils)
        return;
    InterfacePtr<ICommand> cmd(utils->QueryShowLayerCmd(hidden, 1));
    if (cmd)
        CmdUtils::ProcessCommand(cmd);
}

bool DocumentUsesMasters(IDocument* document)
{
    IDataBase* db = DataBaseOf(document);
    InterfacePtr<IMasterSpreadList> masters(document, IID_IMASTERSPREADLIST);
    InterfacePtr<IPageList> pages(document, IID_IPAGELIST);
    Utils<IMasterSpreadUtils> utils;
    if (!masters || !pages || !utils)
        return false;
    // The first page based on any master settles the answer. A document that uses none costs the
    // full product: 3 masters and 40 pages take 120 queries.
    for (int32 m = 0; m < masters->GetMasterSpreadCount(); ++m)
        for (int32 p = 0; p < pages->GetPageCount(); ++p)
            if (utils->IsPageBasedOn(UIDRef(db, pages->GetNthPageUID(p)), masters->GetNthMasterSpreadUID(m)))
                return true;
    return false;
}

int32 CountFlaggedLayers(IDocument* document)
{
    IDataBase* db = DataBaseOf(document);
    InterfacePtr<ILayerList> list(document, IID_ILAYERLIST);
    int32 count = 0;
    if (!list)
        return 0;
    for (int32 i = 0; i < list->GetCount(); ++i) {
        const UID uid = list->GetNthLayerUID(i);
        InterfacePtr<IDocumentLayer> layer(db, uid, IID_IDOCUMENTLAYER);
        // What is counted are hidden user layers, the counterpart of those that CollectShownLayers
        // gathers.
        if (layer && IsUserLayer(db, uid) && !layer->IsVisible())
            ++count;
    }
    return count;
}

bool MasterItemsOnHiddenLayer(IDocument* document)
{
    IDataBase* db = DataBaseOf(document);
    Utils<ILayerUtils> layers;
    bool hidden = false;
    ForEachMasterItem(document, [&](UID master, UID item) {
        // Items of a master that is not in use are passed over, so a hidden layer there does not
        // affect the result.
        if (!IsMasterSpreadInUse(document, master))
            return true;
        InterfacePtr<IHierarchy> hierarchy(db, item, IID_IHIERARCHY);
        // An item without a hierarchy, or a missing layer utility, counts as hidden too. The first
        // such item stops the walk; with no items to check the result is false.
        if (!hierarchy || !layers || !layers->IsSpreadLayerShown(UIDRef(db, hierarchy->GetLayerUID())))
            hidden = true;
        return !hidden;
    });
    return hidden;
}

void PreparePagesForBuild(IDocument* document)
{
    // For these commands the document is left exactly as it is: no flag is cleared, no master
    // applied and nothing recomposed.
    switch (GetEngineRunState().mergeCommand) {
    case kVXCVCmdPreview:
    case kVXCVCmdShortestLineTest:
    case kVXCVCmdLongestLineTest:
    case kVXCVCmdPreflight:
    case kVXCVCmdTestItem8:
    case kVXCVCmdMergeCurrentDocument:
        return;
    default:
        break;
    }
    IDataBase* db = DataBaseOf(document);
    InterfacePtr<IPageList> pageList(document, IID_IPAGELIST);
    if (!db || !pageList)
        return;
    // This comes before the pages are chosen, so the flags are cleared even when every page has a
    // parent-page rule and the function returns early below.
    ClearMasterItemFlags(document);

    UIDList pages(db);
    // With five pages and such a rule on index 2, the list holds the pages at 0, 1, 3 and 4.
    for (int32 i = 0; i < pageList->GetPageCount(); ++i)
        if (!PageHasParentPageRule(document, i))
            pages.Append(pageList->GetNthPageUID(i));
    if (pages.IsEmpty())
        return;

    UIDList shown(db);
    // The visible layers must be noted before the override command runs, since ShowLayersAgain
    // compares against this earlier state.
    CollectShownLayers(document, &shown);
    int32 option = 14;
    // The value 2 needs all four conditions: a page based on a master, at least one page rule, a
    // hidden user layer, and an item of a master in use on a hidden layer. If any fails, 14 stays.
    // The cheap rule count is tested before the layers and master items are walked.
    if (DocumentUsesMasters(document) && GetEngineRunState().pageRuleCount > 0 && CountFlaggedLayers(document) > 0)
        option = MasterItemsOnHiddenLayer(document) ? 2 : 14;

    Utils<IMasterSpreadUtils> masters;
    if (masters) {
        InterfacePtr<ICommand> overrideCmd(masters->QueryOverrideMasterItemsCmd(pages, kInvalidUID, option));
        if (overrideCmd)
            CmdUtils::ProcessCommand(overrideCmd);
    }
    // Layers that were visible before the override are shown again before the masters are applied.
    ShowLayersAgain(document, shown);
    if (masters) {
        InterfacePtr<ICommand> applyCmd(masters->QueryApplyMasterCmd(pages, kInvalidUIDRef, 1));
        if (applyCmd)
            CmdUtils::ProcessCommand(applyCmd);
    }
    // Reached even when the master utility is missing, but not when the list of pages was empty.
    if (InterfacePtr<IDocumentRecompose> recompose(document, IID_IDOCUMENTRECOMPOSE); recompose)
        recompose->Recompose();
}
