// The document walkers (see DocumentWalkers.h for the order and the rules of
// stopping, skipping and counting).
#include "engine/merge/DocumentWalkers.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "common/LayerLock.h"
#include "engine/merge/ChangeKeys.h"
#include "engine/merge/FrameVisitors.h"
#include "engine/merge/ProofVisitors.h"
#include "engine/pages/ItemGeometry.h"
#include "engine/pages/MasterSpreads.h"
#include "engine/pages/PageLocation.h"
#include "engine/pages/PlaceFile.h"
#include "engine/pages/ReusablePictures.h"
#include "engine/pages/TextFrames.h"
#include "engine/pages/ThreadMarks.h"
#include "engine/reports/PreflightClones.h"
#include "engine/shell/Alerts.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/EngineState.h"
#include "engine/shell/MessageKeys.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/requests/RequestWrappers.h"
#include "engine/tags/KeyedBlob.h"
#include "engine/tags/LinkRecords.h"
#include "engine/tags/suites/SelectionWrappers.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/IDFile.h"
#include "platform/sdk/ICommand.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IDocumentLayer.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IImportFileCmdData.h"
#include "platform/sdk/ILayerList.h"
#include "platform/sdk/IMasterSpreadList.h"
#include "platform/sdk/IPageItemTypeUtils.h"
#include "platform/sdk/IPageList.h"
#include "platform/sdk/IPathTextData.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/ISelectionUtils.h"
#include "platform/sdk/ISpreadList.h"
#include "platform/sdk/ITableModel.h"
#include "platform/sdk/ITextFrameColumn.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ITextStrands.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/ObjectModel.h"
#include "platform/sdk/TextIterator.h"
#include "platform/sdk/Utils.h"
#include "platform/sdk/WideString.h"

namespace {

// Settings bytes the walks read.

walkRunState gWalkRunState;

// A null flag means the caller cannot stop the walk. Any non-zero value counts as set here, where
// StopIsOne further down accepts 1 alone.
bool StopSet(const int16* stop) { return stop && *stop != 0; }

// A null total turns counting off, so the walks can pass their count pointers through unchecked.
void Add(int32* total, int32 n)
{
    if (total)
        *total += n;
}

// Whether a visitor may change what it visits. Visitors of other families
// than the engine's bases are taken to change it.
bool ChangesDocument(IFrameCallback* frameVisitor, IStoryCallback* storyVisitor)
{
    // With no visitor at all the answer is false, so a walk that just counts leaves locked layers
    // locked. One changing visitor of the two is enough for true.
    if (frameVisitor) {
        auto* base = dynamic_cast<VXCVFrameCallback*>(frameVisitor);
        if (!base || base->ChangesDocument())
            return true;
    }
    if (storyVisitor) {
        auto* base = dynamic_cast<VXCVStoryCallback*>(storyVisitor);
        if (!base || base->ChangesDocument())
            return true;
    }
    return false;
}

// The pointer comes with a reference that the receiver must release. Hold it in an InterfacePtr,
// as the callers here do.
ITextModel* QueryStory(IDataBase* db, UID story)
{
    return static_cast<ITextModel*>(hostsdk::InstantiateUID(db, story, IID_ITEXTMODEL));
}

// The stories of a story's table cells (each cell is a story of its own
// here), table by table, cell by cell in row order.
std::vector<InterfacePtr<ITextModel>> CellStories(ITextModel* model)
{
    // The stories are held by reference in a list built before any cell is visited, so a visitor
    // that edits one cell does not disturb the loop over the rest. A missing table, cell or cell
    // story is left out without an error.
    std::vector<InterfacePtr<ITextModel>> cells;
    IDataBase* db = hostsdk::GetDataBase(model);
    for (int32 t = 0; t < model->GetTableCount(); ++t) {
        InterfacePtr<ITableModel> table(db, model->GetNthTableUID(t), IID_ITABLEMODEL);
        if (!table)
            continue;
        for (int32 row = 0; row < table->GetBodyRowCount(); ++row)
            for (int32 col = 0; col < table->GetColumnCount(); ++col) {
                InterfacePtr<ITableCell> cell(db, table->GetCellUID(row, col), IID_ITABLECELL);
                InterfacePtr<ITextModel> cellStory(cell ? QueryStory(db, cell->GetTextStoryUID()) : nullptr);
                if (cellStory)
                    cells.push_back(std::move(cellStory));
            }
    }
    return cells;
}

// The story visitor over the story's text and then over the text of its
// table cells, with the lengths added to charCount. The first non-zero
// result ends it and is answered; so does the stop flag between two cells.
int32 VisitStoryText(ITextModel* model, IDataBase* db, UID item, IStoryCallback* storyVisitor, int32* charCount,
                     int16* stop)
{
    auto visit = [&](ITextModel* story) -> int32 {
        int32 start = 0;
        // The story's last character is kept out of the range: with a TotalLength of 11 the
        // visitor gets start 0 and length 10. Both are locals made anew for each story, because
        // the visitor receives pointers to them and may move them.
        int32 length = story->TotalLength() - 1;
        // The count is taken before the visitor runs, so it gives the length as found, whatever
        // the visitor then adds or removes. It also works without a visitor.
        Add(charCount, length);
        return storyVisitor ? storyVisitor->ProcessStory(story, &start, &length, db, item, stop) : 0;
    };
    int32 result = visit(model);
    if (result != 0 || model->GetTableCount() == 0)
        return result;
    // The cells are collected after the story's own text was visited, so tables which that visit
    // added or removed are seen as they now stand.
    for (const InterfacePtr<ITextModel>& cell : CellStories(model)) {
        // A stop is not a failure, so the answer is 0 and the caller has to test the flag itself
        // to tell a stopped visit from a finished one.
        if (StopSet(stop))
            return 0;
        result = visit(cell);
        if (result != 0)
            break;
    }
    return result;
}

// The story of the text on a spline's path and the text-on-path frame that
// shows it (AddRef'd); null when the spline has no path text or a part of it
// is missing.
ITextModel* QueryPathStory(IDataBase* db, UID spline, UID* pathFrame)
{
    // *pathFrame stays untouched when there is no path text, but may already be set when the story
    // is missing. Test the returned pointer, not the frame, to learn whether there is anything to
    // visit.
    InterfacePtr<IPathTextData> path(db, spline, IID_IPATHTEXTDATA);
    if (!path)
        return nullptr;
    *pathFrame = path->GetTOPFrameUID();
    // The class test catches a UID that no longer names an object in the database.
    if (*pathFrame == kInvalidUID || db->GetClass(*pathFrame) == kInvalidClass)
        return nullptr;
    return QueryStory(db, path->GetStoryUID());
}

// What the page tests of one walk need to know about an item's place.
struct itemPlaceRec {
    int32 pageIndex = -1;   // in the document's page list; -1 on no document page
    // Also true for an item on a master page, although pageIndex stays -1 there.
    bool onPage = false;
    bool onMaster = false;
    bool masterUsed = false;   // only computed for masterMode 3
};

// Works out the place once per item, before the frame visitor runs, so PassesPageTests judges the
// item by where it stood before any change.
itemPlaceRec FindItemPlace(IPageList* pages, IDataBase* db, UID item, IHierarchy* hierarchy, int32 masterMode)
{
    itemPlaceRec place;
    const UID spread = hierarchy->GetSpreadUID();
    place.onMaster = db->GetClass(spread) == kMasterPagesBoss;
    const UID page = GetItemHoldingPage(db, item, spread);
    place.onPage = page != kInvalidUID;
    // A master page has no place in the document's page list, so the index is looked up for
    // document spreads alone.
    if (place.onPage && !place.onMaster)
        place.pageIndex = pages->GetPageIndex(page);
    if (place.onMaster && masterMode == kWalkUsedMasterPages) {
        InterfacePtr<IDocument> document(db, db->GetRootUID(), IID_IDOCUMENT);
        // An item on the master's pasteboard has no page to ask about, so the whole spread stands
        // in for it.
        place.masterUsed = CollectRelatedMasterSpreads(document, place.onPage ? page : spread) != 0;
    }
    return place;
}

// The tests run in a fixed order: master mode, then pasteboard, then page range. The first that
// fails drops the item, and in WalkItemTree its children go with it.
bool PassesPageTests(const itemPlaceRec& place, const walkParamsRec& params)
{
    switch (params.masterMode) {
    case kWalkDocumentPages:
        if (place.onMaster)
            return false;
        break;
    case kWalkMasterPages:
        if (!place.onMaster)
            return false;
        break;
    case kWalkUsedMasterPages:
        if (place.onMaster && !place.masterUsed)
            return false;
        break;
    default:
        break;
    }
    const bool offPage = place.onMaster ? !place.onPage : place.pageIndex == -1;
    // Items on masters are never dropped by this test, even when they lie beside the master's
    // pages.
    if (offPage && params.skipOffPageItems && !place.onMaster)
        return false;
    // A range of 0 to 0 means no limit.
    if (params.firstPage == 0 && params.lastPage == 0)
        return true;
    // Items without a document page, on masters or on the pasteboard, cannot be measured against a
    // range and pass. To keep them out, use masterMode or skipOffPageItems.
    if (place.pageIndex == -1)
        return true;
    // The range counts pages from 1 and includes both ends, while pageIndex counts from 0. With a
    // range of 2 to 4, index 1 (page 2) passes and index 0 (page 1) does not.
    return params.firstPage <= place.pageIndex + 1 && place.pageIndex + 1 <= params.lastPage;
}

// The answer is 0 in every case. A child's non-zero result ends the loop over its siblings but
// does not travel further up, so the parent's own siblings are still walked. The stop flag is what
// ends the outer levels, since each of them tests it after every child.
int32 WalkChildren(IPageList* pages, IDataBase* db, UID uid, IFrameCallback* frameVisitor,
                   IStoryCallback* storyVisitor, const walkParamsRec& params, int16 ignoreExclusions)
{
    // The visitor has already run on this item and may have deleted it, so the UID is checked
    // before an interface is asked for.
    if (StopSet(params.stop) || !db->IsValidUID(uid) || db->GetClass(uid) == kInvalidClass)
        return 0;
    InterfacePtr<IHierarchy> hierarchy(db, uid, IID_IHIERARCHY);
    if (!hierarchy)
        return 0;
    // Going from the last child to the first keeps the indexes of the children still to come valid
    // when a visit removes the current one.
    int32 index = hierarchy->GetChildCount() - 1;
    while (index >= 0) {
        // Cleared before each child, so that insertions noted during earlier visits do not move
        // the index again.
        gWalkRunState.insertedChildCount = 0;
        InterfacePtr<IHierarchy> child(hierarchy->QueryChild(index));
        const int32 result =
            child ? WalkItemTree(pages, child, frameVisitor, storyVisitor, params, ignoreExclusions) : 0;
        if (result != 0 || StopSet(params.stop))
            break;
        // Children put in during the visit push the unvisited ones up. At index 3 with 2
        // insertions the next index is 4, which is where the former child 2 stands if both went in
        // below it. With no insertion the next index is simply 2.
        index = index - 1 + gWalkRunState.insertedChildCount;
    }
    return 0;
}

}  // namespace

// Hands out the one state of the program by reference. The walk sets currentLayerVisible for each
// layer and reads insertedChildCount after each child, so code that inserts siblings during a
// visit has to report them here. A walk started inside another one writes the same fields.
walkRunState& GetWalkRunState() { return gWalkRunState; }

// The pointer can be null, and the callers here test it before use. It gives the live list, not a
// copy.
UIDList* GetPlacedItemList() { return GetPlacedGroupPictureList(); }

// ---- WalkDocumentPageItems ---------------------------------------------------------

int32 WalkDocumentPageItems(IDocument* document, IFrameCallback* frameVisitor, IStoryCallback* storyVisitor,
                            int32 firstPage, int32 lastPage, int32 masterMode, int16 skipHiddenLayers,
                            int16 skipOffPageItems, int32* itemCount, int32* charCount, int16* stop,
                            int16 includeHiddenLayers)
{
    // itemCount starts from 0 here, even when there is no document. charCount is just added to, so
    // the caller has to set its starting value.
    if (itemCount)
        *itemCount = 0;
    if (!document)
        return 0;
    // The values are matched to the fields of walkParamsRec by position, so their order must
    // follow the declaration of the struct.
    const walkParamsRec params{firstPage, lastPage,  masterMode, skipHiddenLayers,   skipOffPageItems,
                               itemCount, charCount, stop,       includeHiddenLayers};
    IDataBase* db = document->GetDocumentDataBase();

    if (InterfacePtr<ISpreadList> spreads(document, IID_ISPREADLIST); spreads) {
        for (int32 i = 0; i < spreads->GetSpreadCount(); ++i) {
            // WalkSpread answers non-zero when a part of the spread or its layers is missing, not
            // when a visitor objects. Such a failure ends the whole walk and is passed on, while a
            // stop ends it with 0.
            const int32 result = WalkSpread(document, spreads->GetNthSpreadUID(i), frameVisitor, storyVisitor, params);
            if (result != 0)
                return result;
            if (StopSet(stop))
                return 0;
        }
    }
    if (InterfacePtr<IMasterSpreadList> masters(document, IID_IMASTERSPREADLIST); masters) {
        for (int32 i = 0; i < masters->GetMasterSpreadCount(); ++i) {
            const int32 result =
                WalkSpread(document, masters->GetNthMasterSpreadUID(i), frameVisitor, storyVisitor, params);
            // A failure on a master spread ends this loop but is not passed on, so the placed
            // items below are still walked. They are skipped only when the stop flag is set.
            if (result != 0 || StopSet(stop))
                break;
        }
    }

    int32 result = 0;
    const UIDList* placed = GetPlacedItemList();
    // The placed items come last and need the preference, an existing list and a database. Without
    // them the answer is 0.
    if (!StopSet(stop) && GetAppPrefs().GetByte(kPrefsMergePlacedItems) && placed && db) {
        InterfacePtr<IPageList> pages(document, IID_IPAGELIST);
        const UIDList items = *placed;   // a visitor may add to the run's list
        for (UID uid : items) {
            InterfacePtr<IHierarchy> hierarchy(db, uid, IID_IHIERARCHY);
            if (!hierarchy)
                continue;
            // The last argument turns the exclusions off. With 0 WalkItemTree would skip each of
            // these items for being in the very list they come from.
            result = WalkItemTree(pages, hierarchy, frameVisitor, storyVisitor, params, 1);
            if (result != 0 || StopSet(stop))
                break;
        }
    }
    return result;
}

// ---- WalkSpread ------------------------------------------------------------------------

int32 WalkSpread(IDocument* document, UID spreadUID, IFrameCallback* frameVisitor, IStoryCallback* storyVisitor,
                 const walkParamsRec& params)
{
    IDataBase* db = document ? document->GetDocumentDataBase() : nullptr;
    InterfacePtr<ILayerList> layers(document, IID_ILAYERLIST);
    InterfacePtr<IPageList> pages(document, IID_IPAGELIST);
    InterfacePtr<ISpread> spread(db, spreadUID, IID_ISPREAD);
    // A missing page list does not fail here. WalkItemTree answers 0 without one, so the layers
    // would be run through without a visit.
    if (!db || !layers || !spread)
        return 1;
    // Settled once for the spread: visitors that merely read never cause a layer to be unlocked.
    const bool mayUnlock = ChangesDocument(frameVisitor, storyVisitor);
    // Index 0 is the pages layer, which holds nothing but the pages.
    for (int32 i = 1; i < layers->GetCount(); ++i) {
        const UID layerUID = layers->GetNthLayerUID(i);
        InterfacePtr<IDocumentLayer> layer(db, layerUID, IID_IDOCUMENTLAYER);
        if (!layer)
            return 1;
        // Recorded before the layer can be skipped, so that during a visit the state describes the
        // layer being walked.
        gWalkRunState.currentLayerVisible = layer->IsVisible() ? 1 : 0;
        // A hidden layer is passed over only when skipHiddenLayers is set and includeHiddenLayers
        // is not, so the second flag overrules the first.
        if (params.skipHiddenLayers && !layer->IsVisible() && !params.includeHiddenLayers)
            continue;
        InterfacePtr<IHierarchy> spreadLayer(db, spread->GetSpreadLayerUID(layerUID), IID_IHIERARCHY);
        if (!spreadLayer)
            return 1;
        // Declared inside the loop so that the unlock object is destroyed at the end of this
        // layer's pass, on the early return as well, and does not last into the next layer.
        std::optional<LayerUnlock> unlock;
        if (mayUnlock && layer->IsLocked())
            unlock.emplace(db, layerUID);
        const int32 result = WalkItemTree(pages, spreadLayer, frameVisitor, storyVisitor, params, 0);
        // The answer stays 0, for a visitor's objection must not look like a broken spread to
        // WalkDocumentPageItems. A caller that needs to know about a stop reads the flag.
        if (result != 0 || StopSet(params.stop))
            return 0;
    }
    return 0;
}

// ---- WalkItemTree ---------------------------------------------------------------------

int32 WalkItemTree(IPageList* pages, IHierarchy* item, IFrameCallback* frameVisitor, IStoryCallback* storyVisitor,
                   const walkParamsRec& params, int16 ignoreExclusions)
{
    // Without a page list nothing can be placed on a page, so the item and its children are passed
    // over and the answer is 0. A missing database below is answered with 1.
    if (!pages || !item)
        return 0;
    IDataBase* db = hostsdk::GetDataBase(item);
    if (!db)
        return 1;
    UID uid = hostsdk::GetUID(item);
    const ClassID cls = db->GetClass(uid);

    // A UID has meaning only within its own database, so the list is compared by database before
    // it is searched. Otherwise an item of another document could be skipped because its number
    // happens to match.
    if (!ignoreExclusions) {
        // The run's placed items are walked at the end of the document walk.
        if (const UIDList* placed = GetPlacedItemList(); placed && placed->GetDataBase() == db && placed->Contains(uid))
            return 0;
    }

    Utils<IPageItemTypeUtils> types;
    // A clone's group picture is walked only from the run's placed items,
    // once its clone took a frame's place.
    if (!ignoreExclusions && types && types->IsGroup(UIDRef(db, uid)) && IsPreflightCloneContent(uid))
        return 0;
    // A group gets no page test of its own, as its children are tested one by one. It is counted
    // even when the visitor refuses it, and a refusal keeps its children from being walked. A
    // change the visitor makes to the reference is not followed here, unlike for the splines
    // below.
    if (types && types->IsGroup(UIDRef(db, uid))) {
        UIDRef ref(db, uid);
        const int32 result = frameVisitor ? frameVisitor->ProcessItem(ref, params.stop) : 0;
        Add(params.itemCount, 1);
        if (result != 0)
            return result;
        return WalkChildren(pages, db, uid, frameVisitor, storyVisitor, params, ignoreExclusions);
    }

    // Items of other classes, such as the spread layer the walk begins with, are neither visited
    // nor counted. The walk just passes through to their children.
    if (cls == kSplineItemBoss || cls == kMultiColumnItemBoss) {
        const itemPlaceRec place = FindItemPlace(pages, db, uid, item, params.masterMode);
        if (!PassesPageTests(place, params))
            return 0;
        if (cls == kMultiColumnItemBoss) {
            InterfacePtr<ITextFrameColumn> column(item, IID_ITEXTFRAMECOLUMN);
            InterfacePtr<ITextModel> model(column ? column->QueryTextModel() : nullptr);
            if (!model)
                return 1;
            // Only the thread's first frame visits the story.
            if (model->GetColumnCount() > 0 && model->GetNthColumnUID(0) == uid) {
                // The text visitor's result is dropped, so the owned items are still walked after
                // it objected. Only the stop flag holds them back.
                VisitStoryText(model, db, uid, storyVisitor, params.charCount, params.stop);
                const int32 owned = WalkStoryOwnedItems(model, 0, model->TotalLength() - 1, frameVisitor,
                                                        storyVisitor, params.itemCount, params.charCount, params.stop);
                if (owned != 0)
                    return owned;
            }
        } else {
            Add(params.itemCount, 1);
            // The visitor gets the reference itself and may point it at a new item that took this
            // one's place. The code below then carries on with the new item.
            UIDRef ref(db, uid);
            const int32 result = frameVisitor ? frameVisitor->ProcessItem(ref, params.stop) : 0;
            if (ref.uid != uid || ref.db != db) {
                // A replacement outside the hierarchy has no children to walk, so the visit ends
                // with the visitor's own answer.
                InterfacePtr<IHierarchy> replaced(ref, IID_IHIERARCHY);
                if (!replaced)
                    return result;
                db = ref.db;
                uid = ref.uid;
            }
            int32 itemResult = result;
            // Asked with the current db and uid, so after a replacement it is the new item's path
            // text that counts.
            if (types && types->IsTextOnPath(UIDRef(db, uid))) {
                UID pathFrame = kInvalidUID;
                InterfacePtr<ITextModel> pathStory(QueryPathStory(db, uid, &pathFrame));
                if (!pathStory)
                    return result;
                VisitStoryText(pathStory, db, pathFrame, storyVisitor, params.charCount, params.stop);
                // The path text's owned items answer for the item, not the visitor.
                itemResult = WalkStoryOwnedItems(pathStory, 0, pathStory->TotalLength() - 1, frameVisitor,
                                                 storyVisitor, params.itemCount, params.charCount, params.stop);
            }
            // Non-zero leaves the children out. If the visitor answers 5 for an item with path
            // text and the owned items answer 0, itemResult is 0 and the children are walked.
            // Without path text the 5 is returned at once.
            if (itemResult != 0)
                return itemResult;
        }
    }
    return WalkChildren(pages, db, uid, frameVisitor, storyVisitor, params, ignoreExclusions);
}

// ---- Owned items ---------------------------------------------------------------------

int32 WalkStoryOwnedItems(ITextModel* model, int32 start, int32 length, IFrameCallback* frameVisitor,
                          IStoryCallback* storyVisitor, int32* itemCount, int32* charCount, int16* stop)
{
    InterfacePtr<IOwnedItemStrand> strand(
        model ? static_cast<IOwnedItemStrand*>(model->QueryStrand(kOwnedItemStrandBoss, IID_IOWNEDITEMSTRAND))
              : nullptr);
    // A null model ends here too, so callers may pass one and get 1. Once the strand is found the
    // answer is 0, whatever the visits below say.
    if (!strand)
        return 1;
    IDataBase* db = hostsdk::GetDataBase(model);
    // Taken before the first visit, for a visitor may change the story: the
    // story's own, then those of its cells in cell order (as the text of its
    // cells follows its own).
    std::vector<OwnedItemEntry> entries = strand->CollectOwnedItems(0, -1);
    // Cells whose strand is missing are left out, while the same lack in the main story fails the
    // call. Cell items carry UIDs of the same database, so one list serves for both.
    if (model->GetTableCount() > 0)
        for (const InterfacePtr<ITextModel>& cell : CellStories(model)) {
            InterfacePtr<IOwnedItemStrand> cellStrand(
                static_cast<IOwnedItemStrand*>(cell->QueryStrand(kOwnedItemStrandBoss, IID_IOWNEDITEMSTRAND)));
            if (!cellStrand)
                continue;
            const std::vector<OwnedItemEntry> more = cellStrand->CollectOwnedItems(0, -1);
            entries.insert(entries.end(), more.begin(), more.end());
        }
    for (const OwnedItemEntry& entry : entries) {
        if (StopSet(stop))
            break;
        // The entries were gathered beforehand, so an earlier visit may have removed a holder or
        // emptied it. Such entries are skipped.
        InterfacePtr<IHierarchy> holder(db, entry.holder, IID_IHIERARCHY);
        if (!holder || holder->GetChildCount() == 0)
            continue;
        // The strand names the holder, and the page item proper is the holder's first child. The
        // result is ignored, so an item that fails does not keep the later ones from being
        // visited.
        VisitOwnedPageItem(db, holder->GetChildUID(0), frameVisitor, storyVisitor, itemCount, charCount, stop);
    }
    return 0;
}

namespace {

// The story of a text frame's first column with that column (AddRef'd);
// null when a part is missing. *hasColumn tells a frame without children.
ITextModel* QueryFrameStory(const UIDRef& frame, UID* column, bool* hasColumn)
{
    InterfacePtr<IHierarchy> hierarchy(frame, IID_IHIERARCHY);
    *hasColumn = hierarchy && hierarchy->GetChildCount() > 0;
    // Null with *hasColumn false means an empty frame, and null with *hasColumn true means a frame
    // whose column or story is missing. VisitOwnedPageItem goes on to the path text test in the
    // first case and gives up in the second.
    if (!*hasColumn)
        return nullptr;
    InterfacePtr<IHierarchy> first(hierarchy->QueryChild(0));
    InterfacePtr<ITextFrameColumn> text(first, IID_ITEXTFRAMECOLUMN);
    if (!text)
        return nullptr;
    *column = hostsdk::GetUID(text);
    return text->QueryTextModel();
}

}  // namespace

// Visits an item that sits in a story, without the layer, page and exclusion tests of
// WalkItemTree. Its own story goes through WalkStoryOwnedItems, which calls back here, so items
// nested in the text of other items are reached to any depth.
int32 VisitOwnedPageItem(IDataBase* database, UID uid, IFrameCallback* frameVisitor, IStoryCallback* storyVisitor,
                         int32* itemCount, int32* charCount, int16* stop)
{
    // Only the value 1 bars an item here, while the loops over cells and owned items end on any
    // non-zero value.
    if ((stop && *stop == 1) || !database || uid == kInvalidUID || database->GetClass(uid) == kInvalidClass)
        return 0;
    Utils<IPageItemTypeUtils> types;
    if (types && types->IsGroup(UIDRef(database, uid))) {
        InterfacePtr<IHierarchy> group(database, uid, IID_IHIERARCHY);
        UIDList frames(database);
        // Collects the frames at every depth of the group before the first is visited. The group
        // itself is neither counted nor given to the frame visitor, and the answers of its frames
        // are dropped.
        if (group)
            group->GetDescendents(&frames, IID_IGRAPHICFRAMEDATA);
        for (UID frame : frames)
            VisitOwnedPageItem(database, frame, frameVisitor, storyVisitor, itemCount, charCount, stop);
        return 0;
    }
    if (database->GetClass(uid) != kSplineItemBoss)
        return 0;
    Add(itemCount, 1);
    UIDRef ref(database, uid);
    // The visitor may redirect ref to another item. The steps below read ref and not uid, so they
    // follow the replacement.
    int32 result = frameVisitor ? frameVisitor->ProcessItem(ref, stop) : 0;
    // A story, its cells and its owned items: the first non-zero result answers.
    auto visitStory = [&](ITextModel* model, UID item) -> int32 {
        const int32 story = VisitStoryText(model, ref.db, item, storyVisitor, charCount, stop);
        if (story != 0)
            return story;
        return WalkStoryOwnedItems(model, 0, model->TotalLength() - 1, frameVisitor, storyVisitor, itemCount,
                                   charCount, stop);
    };
    if (types && types->IsTextFrame(ref)) {
        UID column = kInvalidUID;
        bool hasColumn = false;
        InterfacePtr<ITextModel> model(QueryFrameStory(ref, &column, &hasColumn));
        if (hasColumn) {
            if (!model)
                return result;
            // The story's answer replaces the frame visitor's. If the visitor gave 3 and the story
            // gives 0, the call goes on to the path text and the 3 is lost. An empty frame keeps
            // the 3.
            result = visitStory(model, column);
            if (result != 0)
                return result;
        }
    }
    if (types && types->IsTextOnPath(ref)) {
        UID pathFrame = kInvalidUID;
        InterfacePtr<ITextModel> pathStory(QueryPathStory(ref.db, ref.uid, &pathFrame));
        if (!pathStory)
            return result;
        result = visitStory(pathStory, pathFrame);
    }
    return result;
}

// Visits a whole thread from whichever frame is given. For a thread A, B, C and the item B it goes
// back to A and then visits A, B and C. The frame visitor's answers are ignored, so only the stop
// flag ends the run early.
void VisitThreadedFrames(IFrameCallback* frameVisitor, const UIDRef& item, int16* stop)
{
    if (!frameVisitor)
        return;
    UIDRef frame = item;
    for (UIDRef previous = GetPreviousThreadFrame(frame); previous.uid != kInvalidUID;
         previous = GetPreviousThreadFrame(frame))
        frame = previous;
    while (frame.uid != kInvalidUID && !StopSet(stop)) {
        // The visitor gets a copy, so a reference it changes cannot lead the loop away from the
        // thread. The next frame is asked for after the visit, so this frame must still be in its
        // thread then.
        UIDRef visited = frame;
        frameVisitor->ProcessItem(visited, nullptr);
        frame = GetNextThreadFrame(frame);
    }
}

// ---- Variable content -------------------------------------------------------------

namespace {

// Stricter than StopSet: VisitPageItemTree goes on for any flag value other than 1.
bool StopIsOne(const int16* stop) { return stop && *stop == 1; }

// Only the name is folded to upper case, so the prefix has to be given in capitals. "ddg7.eps"
// matches "DDG" and "old-ddg7.eps" does not. The cast to uint8 keeps toupper defined for the bytes
// above 127 that UTF-8 names contain.
bool BeginsWithNoCase(const std::string& name, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    if (name.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::toupper(uint8(name[i])) != prefix[i])
            return false;
    return true;
}

// Any one of three signs is enough: a stored variable content blob, a rule tag (the request
// answers 0 when it succeeds) or a marked graphic link. The tag and kinds are fetched because the
// call takes them, and only its result is used.
bool CarriesVariableContent(IDataBase* db, UID uid)
{
    if (GetPageItemBlob(db, uid, kBlobVariableContent, nullptr, nullptr, GetCurrentProductMode()))
        return true;
    uint8 tag[kRulesTagSize] = {};
    std::vector<int32> kinds;
    return RequestFrameRuleTag(db, uid, tag, &kinds) == 0 || IsMarkedGraphicFrame(db, uid);
}

}  // namespace

bool IsMarkedGraphicFrame(IDataBase* database, UID uid)
{
    PMString path;
    // A frame that holds text, or one without a link name, is turned away before any name is
    // compared.
    if (!IsGraphicFrameWithoutText(database, uid) || !GetContentLinkName(database, uid, &path, nullptr))
        return false;
    // The link names the file by its full path.
    const std::string name = IDFile(path.GetUTF8String()).GetFileName().GetUTF8String();
    return BeginsWithNoCase(name, "DDG") || BeginsWithNoCase(name, "CHARTBOT");
}

// Answers 1 as soon as an item carries variable content or the stop flag is found to be 1, and 0
// when the walk ran to its end. The caller has to look at the flag to tell the two causes of a 1
// apart.
int16 VisitPageItemTree(IDataBase* database, UID uid, IFrameCallback* frameVisitor, IStoryCallback* storyVisitor,
                        int16* stop)
{
    InterfacePtr<IHierarchy> hierarchy(database, uid, IID_IHIERARCHY);
    if (!hierarchy)
        return 0;
    const UIDRef item(database, uid);
    Utils<IPageItemTypeUtils> types;
    auto children = [&]() -> int16 {
        for (int32 i = hierarchy->GetChildCount() - 1; i >= 0; --i)
            if (VisitPageItemTree(database, hierarchy->GetChildUID(i), frameVisitor, storyVisitor, stop) == 1)
                return 1;
        return 0;
    };
    if (types && types->IsGroup(item)) {
        UIDList frames(database);
        hierarchy->GetDescendents(&frames, IID_IGRAPHICFRAMEDATA);
        for (UID frame : frames)
            if (VisitPageItemTree(database, frame, frameVisitor, storyVisitor, stop) == 1)
                return 1;
        return children();
    }
    // Tested before the visitors run, so an item with variable content is never handed to them.
    // Groups are not tested themselves, only what they hold.
    if (CarriesVariableContent(database, uid))
        return 1;
    if (frameVisitor) {
        UIDRef visited = item;
        // The visitor is given no flag, so one that wants to end the walk must reach the caller's
        // variable by its own means. The flag is heeded here only together with an answer of 0.
        if (frameVisitor->ProcessItem(visited, nullptr) == 0 && StopIsOne(stop))
            return 1;
    }
    if (types && types->IsTextFrame(item) && hierarchy->GetChildCount() > 0) {
        UID column = kInvalidUID;
        bool hasColumn = false;
        InterfacePtr<ITextModel> model(QueryFrameStory(item, &column, &hasColumn));
        // A text frame that has children but no story ends its branch here with 0, and its
        // children are not walked.
        if (!model)
            return 0;
        // The story visitor is told the frame's UID here, where WalkItemTree and
        // VisitOwnedPageItem pass the UID of the column.
        VisitStoryText(model, database, uid, storyVisitor, nullptr, nullptr);
        if (WalkStoryOwnedItems(model, 0, model->TotalLength() - 1, frameVisitor, storyVisitor, nullptr, nullptr,
                                nullptr) == 0 &&
            StopIsOne(stop))
            return 1;
        // The thread includes this frame, so the frame visitor meets it again and must bear
        // repeats.
        VisitThreadedFrames(frameVisitor, item, stop);
        if (StopIsOne(stop))
            return 1;
    }
    if (types && types->IsTextOnPath(item)) {
        UID pathFrame = kInvalidUID;
        InterfacePtr<ITextModel> pathStory(QueryPathStory(database, uid, &pathFrame));
        if (!pathStory)
            return 0;
        if (VisitStoryText(pathStory, database, pathFrame, storyVisitor, nullptr, nullptr) == 0 && StopIsOne(stop))
            return 1;
    }
    return children();
}

// ---- Control frames ----------------------------------------------------------------

int16 GetControlFrameKind(IDataBase* database, UID uid, int32* kind)
{
    Ptr data = nullptr;
    int32 length = 0;
    // A found blob with null data counts as no control frame, and there is nothing to free then.
    if (!GetPageItemBlob(database, uid, kBlobControlFrame, &data, &length, GetCurrentProductMode()) || !data)
        return 0;
    // *kind is written only when the blob holds a full int32. A shorter blob still answers 1 and
    // leaves the caller's value, so callers must set one first. The filter below presets 0 and
    // FindControlFrame presets -1.
    if (kind && length >= int32(sizeof(int32)))
        std::memcpy(kind, data, sizeof(int32));
    // The blob comes back as memory this function owns, so it is freed on the one path where it
    // was received.
    DisposePtr(data);
    return 1;
}

// Keeps the control frames of one kind whose page index lies from first to last, both included: 1
// to 3 keeps 1, 2 and 3. in and out must be two lists, because out is emptied before in is read.
int32 HandleFilterItemsByRange(const UIDList* in, int32 kind, int32 first, int32 last, UIDList* out)
{
    if (!in || !out)
        return -1;
    *out = UIDList(in->GetDataBase());
    // With the preference off the request succeeds with an empty list.
    if (!GetAppPrefs().GetByte(kPrefsNamedBoxesEnabled))
        return 0;
    IDataBase* db = in->GetDataBase();
    for (UID uid : *in) {
        if (!db || uid == kInvalidUID || !db->IsValidUID(uid))
            continue;
        int32 itemKind = 0;
        if (!GetControlFrameKind(db, uid, &itemKind) || itemKind != kind)
            continue;
        int32 pageIndex = -1;
        GetItemPageInfo(db, uid, &pageIndex, nullptr, nullptr, nullptr, 1, 1, 1, nullptr);
        if (first <= pageIndex && pageIndex <= last)
            out->Append(uid);
    }
    return 0;
}

// ---- Tagging requests ----------------------------------------------------------------

namespace {

constexpr int16 kTagItemsLinkReserved = 6;
constexpr int16 kTagItemsRedraw = 1;

// Null without an active selection. The reference belongs to the caller, and both handlers below
// take it into an InterfacePtr.
ISelectionManager* QueryActiveSelectionManager()
{
    Utils<ISelectionUtils> selection;
    return selection ? selection->QueryActiveSelection() : nullptr;
}

// Copies a Pascal string, whose first byte is its length, into a field of at least 32 bytes. A
// name of 40 bytes is cut to 31, with 31 as its length byte. A null name leaves the field as it
// was, which is empty after the memset in MakeTagItemsLinkRecord.
void CopyName(StringPtr out, ConstStringPtr name)
{
    if (!name)
        return;
    const uint8 n = std::min<uint8>(name[0], 31);
    out[0] = n;
    std::memcpy(out + 1, name + 1, n);
}

}  // namespace

void MakeTagItemsLinkRecord(ConstStringPtr extractionRecord, ConstStringPtr styleRecord, ConstStringPtr ruleName,
                            const uint8* locked, const int32* recordNumber, dbLinkRec* out)
{
    if (!out)
        return;
    // Must come before the fields are set. It makes omitted names empty and leaves zeros behind
    // the end of shorter ones.
    std::memset(out, 0, sizeof(dbLinkRec));
    out->reserved = kTagItemsLinkReserved;
    out->linkKind = kLinkKindData;
    CopyName(out->extractionRecord, extractionRecord);
    CopyName(out->styleRecord, styleRecord);
    CopyName(out->ruleName, ruleName);
    out->locked = locked ? *locked : 0;
    // The key is the record number as text, or "1" without a number. 42 is stored as length byte 2
    // followed by '4' and '2'. The longest int32 has 11 characters, so the field needs room for 12
    // bytes.
    const std::string key = recordNumber ? std::to_string(*recordNumber) : std::string("1");
    out->key[0] = uint8(key.size());
    std::memcpy(out->key + 1, key.data(), key.size());
}

// Three kinds of answer: -1 without a list, 0 with nothing done when there is no selection or the
// record name is missing or empty, and otherwise whatever the suite call answers.
int16 HandleTagItems(const UIDList* items, ConstStringPtr extractionRecord, ConstStringPtr styleRecord,
                     ConstStringPtr ruleName, const uint8* locked, const int32* recordNumber)
{
    // A request without its list is refused, not answered as done.
    if (!items)
        return -1;
    InterfacePtr<ISelectionManager> selection(QueryActiveSelectionManager());
    if (!selection || !extractionRecord || extractionRecord[0] == 0)
        return 0;
    dbLinkRec link;
    MakeTagItemsLinkRecord(extractionRecord, styleRecord, ruleName, locked, recordNumber, &link);
    return SuiteFrameApplyLink(selection, *items, kTagItemsRedraw, link, 0);
}

// Follows HandleTagItems in its answers: -1 without a list, 0 without a selection, else the
// suite's result.
int16 HandleClearItemTags(const UIDList* items)
{
    if (!items)
        return -1;
    InterfacePtr<ISelectionManager> selection(QueryActiveSelectionManager());
    if (!selection)
        return 0;
    return SuiteFrameClearLinks(selection, *items, kTagItemsRedraw, 0);
}

// ---- Utilities -----------------------------------------------------------------------

int16 GetFrontDocPrefsFlag()
{
    IDocument* front = GetFrontDocument();
    if (!front)
        return 0;
    // The flag is read from the document's workspace. A missing document or missing preferences
    // also answer 0, so the caller cannot tell them from a flag that is off.
    InterfacePtr<IVXCVDocPrefs> prefs(front->GetDocWorkSpace(), IID_IVXCVDOCPREFS);
    return prefs ? prefs->GetTagsDisplayed() : 0;
}

// Pads between prefix and digits: 7 with prefix "p", suffix ".", width 3 and pad "0" appends
// "p007.". A number wider than the width is written in full. A minus sign counts as a digit and
// stays behind the padding, so -5 at width 4 gives "00-5".
void AppendPaddedNumber(PMString& text, int32 number, const PMString& prefix, const PMString& suffix, int32 width,
                        const PMString& pad)
{
    const std::string digits = std::to_string(number);
    text.Append(prefix);
    // pad is appended once for each missing digit, whatever its own length, so the width holds
    // only for a pad of one character.
    for (int32 missing = width - int32(digits.size()); missing > 0; --missing)
        text.Append(pad);
    text.Append(digits.c_str());
    text.Append(suffix);
}

// Finds the paragraph around index inside its story thread, taking whole composed lines where it
// can and single characters elsewhere. On failure it answers 1 with start -1 and length 0, and
// leaves the two thread outputs untouched.
int32 GetParagraphRangeAt(ITextModel* model, int32 index, int32* start, int32* length, int32* threadStart,
                          int32* threadLength)
{
    if (start)
        *start = -1;
    if (length)
        *length = 0;
    int32 first = 0, count = 0;
    if (!model || !model->GetStoryThreadRange(index, &first, &count) || count <= 0)
        return 1;
    const int32 threadEnd = first + count;
    // The text begins at the thread's start, so a story position has to be reduced by first before
    // it is used as an index.
    const std::u16string text = model->GetText(first, count);
    auto isBreak = [&](int32 i) {
        const char16_t c = text[size_t(i - first)];
        return c == 13 || c == 10;
    };
    InterfacePtr<IComposedLineStrand> lines(
        static_cast<IComposedLineStrand*>(model->QueryStrand(kComposedLineStrandBoss, IID_ICOMPOSEDLINESTRAND)));
    // [lineStart, lineEnd) of the composed line that holds i, within the thread.
    auto lineAt = [&](int32 i, int32* lineStart, int32* lineEnd) {
        int32 s = 0, n = 0;
        // Without a strand, or where the text has no composed line, the callers below fall back to
        // steps of one character.
        if (!lines || !lines->GetLineAt(i, &s, &n) || n <= 0)
            return false;
        *lineStart = std::max(s, first);
        *lineEnd = std::min(s + n, threadEnd);
        // Refuses a line that does not hold i after the clamping. The loops below rely on this:
        // each accepted line moves the span by at least one character, so they come to an end.
        return *lineStart <= i && i < *lineEnd;
    };

    int32 spanStart = index, spanEnd = index + 1;   // end exclusive
    int32 lineStart = 0, lineEnd = 0;
    if (lineAt(index, &lineStart, &lineEnd)) {
        spanStart = lineStart;
        spanEnd = lineEnd;
        // Goes back line by line until the character before the span is a break or the thread
        // begins. With "ab", a return, "cdef", a return, index 5 and lines at 3-4 and 5-7, the
        // start moves from 5 to 3 and halts at the return at 2.
        while (spanStart != first && !isBreak(spanStart - 1))
            spanStart = lineAt(spanStart - 1, &lineStart, &lineEnd) ? lineStart : spanStart - 1;
    } else {
        while (spanStart != first && !isBreak(spanStart - 1))
            --spanStart;
    }
    // Looks at the last character inside the span, so a paragraph's own break ends up within it. A
    // line that wraps without a break pulls in the next one.
    while (spanEnd < threadEnd && !isBreak(spanEnd - 1))
        spanEnd = lineAt(spanEnd, &lineStart, &lineEnd) ? lineEnd : spanEnd + 1;

    if (start)
        *start = spanStart;
    // The length includes the paragraph's break, except at the thread's end, where the closing
    // character is left out. In the eight characters of the example above, "ab" gives start 0 and
    // length 3, and "cdef" gives start 3 and length 4.
    if (length)
        *length = spanEnd - spanStart - (spanEnd == threadEnd ? 1 : 0);
    if (threadStart)
        *threadStart = first;
    if (threadLength)
        *threadLength = count;
    return 0;
}

// Appends to what text already holds. When the first iterator is null or the stories differ, text
// stays as it is and the caller is not told.
void AppendTextBetween(const TextIterator& from, const TextIterator& to, WideString& text)
{
    // Both iterators must walk one story.
    if (from.IsNull() || from.GetTextModel() != to.GetTextModel())
        return;
    CollectTextBetween(from, to, text);
}

namespace {

// In the order the keyword test tries them.
const char* const kKeywordNameKeys[] = {
    "0x1B9D00kVXCVKeywordLinksDateKeywordStringKey",
    "0x1B9D00kVXCVKeywordLinksDateLongKeywordStringKey",
    "0x1B9D00kVXCVKeywordLinksTimeKeywordStringKey",
    "0x1B9D00kVXCVKeywordLinksCurDocNameKeywordStringKey",
    "0x1B9D00kVXCVKeywordLinksPageNumKeywordStringKey",
    "0x1B9D00kVXCVKeywordLinksPageNameKeywordStringKey",
    "0x1B9D00kVXCVKeywordLinksRecordNumKeywordStringKey",
    "0x1B9D00kVXCVKeywordLinksConsecutiveNumberKeywordStringKey",
    "0x1B9D00kVXCVKeywordLinksPageSetPageNumberKeywordStringKey",
    "0x1B9D00kVXCVKeywordLinksPageSetPageCountKeywordStringKey",
    "0x1B9D00kVXCVKeywordLinksJobCountKeywordStringKey",
    "0x1B9D00kVXCVKeywordLinksDayKeywordStringKey",
    "0x1B9D00kVXCVKeywordLinksMonthKeywordStringKey",
    "0x1B9D00kVXCVKeywordLinksMonthNameKeywordStringKey",
    "0x1B9D00kVXCVKeywordLinksTimeStartKeywordStringKey",
};

}  // namespace

bool IsKeywordLink(const extractionRec* extraction)
{
    if (!extraction)
        return false;
    // An extraction of type 0 with a data function is a keyword whatever it is called. The others
    // are judged by name.
    if (extraction->type == 0 && extraction->dataFunction[0] != 0)
        return true;
    PMString name;
    name.SetPString(extraction->name);
    return IsKeywordName(name);
}

bool IsKeywordName(const PMString& name)
{
    // The keys are translated on each call, so name is compared with the words of the current
    // interface language and not with the keys.
    for (const char* key : kKeywordNameKeys) {
        PMString keyword(key);
        keyword.Translate();
        if (name.IsEqual(keyword, true))
            return true;
    }
    return false;
}

PMString GetPostScriptInsertOptionName(int32 index)
{
    static const char* const kNames[] = {
        "File Name",
        "Number of Copies",
        "Insert PostScript At Document Start",
        "Insert PostScript At Document End",
        "Insert PostScript At Page Start",
        "Insert PostScript At Page End",
    };
    PMString name;
    // Valid indexes run from 0 to 5. 2 gives "Insert PostScript At Document Start", while 6 or -1
    // gives an empty string.
    if (index >= 0 && index < int32(std::size(kNames)))
        name = PMString(kNames[index]);
    // Marks the text as final, so it is not looked up as a string key when it is shown.
    name.SetTranslatable(false);
    return name;
}

// ---- One page item with a pair of visitors -------------------------------------------------

namespace {

// The pair's visit of one item, as ChangeKeysOfPageItem and ProofPageItem
// share it; `frameWanted` and `textWanted` choose by the change-keys scope.
template <class FrameVisitor, class StoryVisitor>
int32 VisitItemWithPair(IHierarchy* item, FrameVisitor& frames, StoryVisitor& stories, bool frameWanted,
                        bool textWanted)
{
    IDataBase* db = hostsdk::GetDataBase(item);
    const UID uid = hostsdk::GetUID(item);
    if (!db)
        return 0;
    const ClassID cls = db->GetClass(uid);
    // There is no test for the thread's first frame here, unlike in WalkItemTree: a call on any
    // frame of a thread reaches the whole story.
    if (cls == kMultiColumnItemBoss) {
        if (!textWanted)
            return 0;
        InterfacePtr<ITextFrameColumn> column(item, IID_ITEXTFRAMECOLUMN);
        InterfacePtr<ITextModel> model(column ? column->QueryTextModel() : nullptr);
        if (!model)
            return 1;
        int32 start = 0, length = model->TotalLength() - 1;
        const int32 result = stories.ProcessStory(model, &start, &length, db, uid, nullptr);
        if (result != 0)
            return result;
        // The length is read again because the story visitor may have changed the text. The owned
        // items are given the same pair of visitors, and no counts or stop flag.
        return WalkStoryOwnedItems(model, 0, model->TotalLength() - 1, &frames, &stories, nullptr, nullptr, nullptr);
    }
    if (cls != kSplineItemBoss)
        return 0;
    Utils<IPageItemTypeUtils> types;
    // Path text is visited before the spline itself, and its result is dropped. When the path
    // story is missing the visit ends with 0, before the frame visitor has run.
    if (textWanted && types && types->IsTextOnPath(UIDRef(db, uid))) {
        UID pathFrame = kInvalidUID;
        InterfacePtr<ITextModel> pathStory(QueryPathStory(db, uid, &pathFrame));
        if (!pathStory)
            return 0;
        int32 start = 0, length = pathStory->TotalLength() - 1;
        stories.ProcessStory(pathStory, &start, &length, db, pathFrame, nullptr);
    }
    if (!frameWanted)
        return 0;
    UIDRef ref(db, uid);
    return frames.ProcessItem(ref, nullptr);
}

// The item, then its children from the last to the first; the first child
// that answers non-zero ends the loop.
template <class Visit>
int32 VisitItemTree(IHierarchy* item, const Visit& visit)
{
    // Non-zero comes back only for the item handed in: 1 when it is null, or its own visit's
    // result. A failing child ends the loop over its siblings and the answer is still 0.
    if (!item)
        return 1;
    if (const int32 result = visit(item); result != 0)
        return result;
    IDataBase* db = hostsdk::GetDataBase(item);
    // The visit may have deleted the item, and then its children must not be asked for.
    if (!db || !db->IsValidUID(hostsdk::GetUID(item)))
        return 0;
    for (int32 i = item->GetChildCount() - 1; i >= 0; --i) {
        InterfacePtr<IHierarchy> child(item->QueryChild(i));
        if (child && VisitItemTree(child, visit) != 0)
            break;
    }
    return 0;
}

}  // namespace

int32 ChangeKeysOfPageItem(IHierarchy* item, ConstStringPtr newKey, int32 scope, int32* changedCount)
{
    return VisitItemTree(item, [&](IHierarchy* node) -> int32 {
        IDataBase* db = hostsdk::GetDataBase(node);
        const UID uid = hostsdk::GetUID(node);
        Utils<IPageItemTypeUtils> types;
        const bool textFrame = db && types && types->IsTextFrame(UIDRef(db, uid));
        const bool graphicFrame = db && types && types->IsGraphicFrame(UIDRef(db, uid));
        // Scope 2 limits the frame visitor to text frames and scope 3 to graphic frames. Any other
        // value lets it visit every spline.
        const bool frameWanted = scope == 2 ? textFrame : scope == 3 ? graphicFrame : true;
        // Does not depend on the node being a text frame, because the story hangs on the column,
        // which is a child node with a visit of its own. With scope 2 the path text of a graphic
        // frame is therefore still changed, though the frame itself is left alone.
        const bool textWanted = scope != 3;
        // Each node gets a fresh pair of visitors. They share the changedCount pointer, which is
        // what carries the count across the tree.
        VXCVChangeKeysFrameCallback frames(0, 0, PMString(), changedCount);
        VXCVChangeKeysTextCallback stories(0, 0, PMString(), changedCount);
        if (frames.GetStatus() != 0 || stories.GetStatus() != 0)
            return 1;
        frames.SetNewKey(newKey);
        stories.SetNewKey(newKey);
        return VisitItemWithPair(node, frames, stories, frameWanted, textWanted);
    });
}

// Works on text frames alone and does nothing for other items or a null key. Scope 1 covers both
// the frame's own keys and those in its text.
void ChangeKeysInFrame(IDataBase* db, UID frame, ConstStringPtr key)
{
    Utils<IPageItemTypeUtils> types;
    if (!db || !key || !types || !types->IsTextFrame(UIDRef(db, frame)))
        return;
    InterfacePtr<IHierarchy> item(db, frame, IID_IHIERARCHY);
    if (item)
        ChangeKeysOfPageItem(item, key, 1, nullptr);
}

// Takes the same path as ChangeKeysOfPageItem, with a new pair for each node, but with no scope:
// frames and texts are both proofed.
int32 ProofPageItem(IHierarchy* item)
{
    return VisitItemTree(item, [&](IHierarchy* node) -> int32 {
        VXCVProofFrameCallback frames(0, 0, PMString(), kFilterAllItems);
        VXCVProofStoryCallback stories(0, 0, PMString());
        if (frames.GetStatus() != 0 || stories.GetStatus() != 0)
            return 1;
        return VisitItemWithPair(node, frames, stories, true, true);
    });
}

// ---- Control frames, named boxes -----------------------------------------------------------

namespace {

// The range 0 to 0 covers all pages, and the mode is none of those PassesPageTests filters on, so
// masters are searched too. Hidden layers are skipped, and boxes on the pasteboard are included.
void CollectNamedBoxes(IDocument* document, UIDList* boxes)
{
    VXCVNameBoxCallback names(0, boxes, PMString());
    WalkDocumentPageItems(document, &names, nullptr, 0, 0, kWalkAllPages, 1, 0, nullptr, nullptr, nullptr, 0);
}

}  // namespace

// Answers 1 only when named boxes exist, neither control frame kind occurs twice and the first box
// lies on a page. The frame outputs are written just for the kinds found, so the caller should
// preset them, and they may be filled even when the answer is 0.
int16 FindControlFrame(IDocument* document, int16* cancel, UIDRef* kind0Frame, UIDRef* kind1Frame)
{
    if (cancel)
        *cancel = 0;
    IDataBase* db = document ? hostsdk::GetDataBase(document) : nullptr;
    if (!db || !GetAppPrefs().GetByte(kPrefsNamedBoxesEnabled))
        return 0;
    UIDList boxes(db);
    CollectNamedBoxes(document, &boxes);
    if (boxes.IsEmpty())
        return 0;
    if (boxes.Length() >= 2) {
        int32 kinds[2] = {0, 0};
        for (UID uid : boxes) {
            // Preset to -1 so that a blob too short to hold a kind is not counted as kind 0.
            int32 kind = -1;
            if (GetControlFrameKind(db, uid, &kind) && (kind == 0 || kind == 1))
                ++kinds[kind];
        }
        // One frame of each kind is allowed. Counts of 2 and 1 show the error, set cancel and
        // leave both frame outputs unwritten.
        if (kinds[0] > 1 || kinds[1] > 1) {
            ShowErrorNumber(nullptr, kDuplicateControlFrameErr);
            if (cancel)
                *cancel = 1;
            return 0;
        }
    }
    for (UID uid : boxes) {
        int32 kind = -1;
        if (!GetControlFrameKind(db, uid, &kind))
            continue;
        if (kind == 0 && kind0Frame)
            *kind0Frame = UIDRef(db, uid);
        if (kind == 1 && kind1Frame)
            *kind1Frame = UIDRef(db, uid);
    }
    // Only the first box collected is tested for its page, whichever kind it is.
    if (GetItemHoldingPage(db, boxes[0]) == kInvalidUID) {
        // A server cannot answer: a module-driven run logs the message and goes on.
        if (IsModuleDrivenRun()) {
            Str255 text = {0};
            GetMsgStr(text, kFirstBoxOffPageMsg);
            PMString message;
            message.SetPString(text);
            ShowErrorString(message);
        } else if (!AskKey(GetMsgKey(kFirstBoxOffPageMsg), false, 2) && cancel) {
            *cancel = 1;
        }
        // The answer is 0 whether or not the user chose to go on; cancel is what tells the two
        // apart.
        return 0;
    }
    return 1;
}

int32 HandleCollectNamedBoxes(IDocument* document, UIDList* out)
{
    if (!out)
        return -1;
    // With the preference off out keeps its former content, unlike in HandleFilterItemsByRange,
    // which empties it first.
    if (!GetAppPrefs().GetByte(kPrefsNamedBoxesEnabled))
        return 0;
    IDataBase* db = document ? hostsdk::GetDataBase(document) : nullptr;
    // The boxes go into a local list that is copied out at the end, so without a document the
    // request still succeeds and out becomes empty.
    UIDList boxes(db);
    if (db)
        CollectNamedBoxes(document, &boxes);
    *out = boxes;
    return 0;
}
