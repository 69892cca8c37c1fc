// The scripting plug-in's document walk (see ScriptDocumentWalk.h for its
// order and its rules of skipping and stopping).
#include "scripting/core/ScriptDocumentWalk.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "common/LayerLock.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IDocumentLayer.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/ILayerList.h"
#include "platform/sdk/IMasterSpreadList.h"
#include "platform/sdk/IPageItemListUtils.h"
#include "platform/sdk/IPageItemTypeUtils.h"
#include "platform/sdk/IPageList.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/ISpreadList.h"
#include "platform/sdk/ITableModel.h"
#include "platform/sdk/ITextFrameColumn.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ITextStrands.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/ObjectModel.h"
#include "platform/sdk/Utils.h"

namespace {

// What every step of one walk passes on unchanged.
struct scriptWalkRec {
    // Either visitor may be null; the walk then still goes through the same items and keeps the
    // same counts.
    IFrameCallback* frames;
    IStoryCallback* stories;
    int32 firstPage;
    int32 lastPage;
    int32 pageKind;
    int16 shownLayersOnly;
    int16 skipPasteboard;
    int32* count;
    int32* textCount;
    int16* stop;
};

// Without a flag the walk cannot be stopped this way, just by a visitor's non-zero answer.
bool Stopped(const int16* stop) { return stop && *stop != 0; }

void Add(int32* total, int32 n)
{
    if (total)
        *total += n;
}

// The stories of the story's table cells (each a story of its own on this
// host), table by table, cell by cell in row order.
std::vector<InterfacePtr<ITextModel>> CellStories(ITextModel* model)
{
    std::vector<InterfacePtr<ITextModel>> cells;
    IDataBase* db = hostsdk::GetDataBase(model);
    for (int32 t = 0; t < model->GetTableCount(); ++t) {
        InterfacePtr<ITableModel> table(db, model->GetNthTableUID(t), IID_ITABLEMODEL);
        if (!table)
            continue;
        // The table lists its cells last to first, so the list is turned round to get row order.
        std::vector<UID> uids = table->GetCellsInReverse();
        std::reverse(uids.begin(), uids.end());
        for (UID uid : uids) {
            InterfacePtr<ITableCell> cell(db, uid, IID_ITABLECELL);
            InterfacePtr<ITextModel> story(db, cell ? cell->GetTextStoryUID() : kInvalidUID, IID_ITEXTMODEL);
            // A cell without a story is left out. The vector holds a reference to each story,
            // which keeps it usable while visitors run.
            if (story)
                cells.push_back(std::move(story));
        }
    }
    return cells;
}

// The story a text frame shows, when the frame is the first of its thread
// (so that a threaded story is walked once); *column is the frame's column.
ITextModel* QueryFirstFrameStory(IDataBase* db, UID frame, UID* column)
{
    InterfacePtr<IHierarchy> hierarchy(db, frame, IID_IHIERARCHY);
    if (!hierarchy || hierarchy->GetChildCount() == 0)
        return nullptr;
    // A text frame's first child is its text column; for another kind of frame this interface is
    // missing and the function answers null.
    InterfacePtr<ITextFrameColumn> text(db, hierarchy->GetChildUID(0), IID_ITEXTFRAMECOLUMN);
    InterfacePtr<ITextModel> model(text ? text->QueryTextModel() : nullptr);
    *column = hierarchy->GetChildUID(0);
    // For a story threaded through frames A, B and C, column 0 belongs to A, so B and C give null
    // here and the story is not walked again.
    if (!model || model->GetColumnCount() == 0 || model->GetNthColumnUID(0) != *column)
        return nullptr;
    // The reference passes to the caller, which must hold it in an InterfacePtr so that it is
    // released.
    return model.forget();
}

// The story and its cells to the story visitor, then the items they own.
int32 WalkText(ITextModel* model, IDataBase* db, UID item, const scriptWalkRec& w)
{
    auto visit = [&](ITextModel* story) -> int32 {
        // Fresh variables for each story, because the visitor gets pointers to them and may change
        // them. The length leaves out the closing character: a total of 12 gives 11.
        int32 start = 0, length = story->TotalLength() - 1;
        Add(w.textCount, length);
        return w.stories ? w.stories->ProcessStory(story, &start, &length, db, item, w.stop) : 0;
    };
    int32 result = visit(model);
    for (const InterfacePtr<ITextModel>& cell : CellStories(model)) {
        // Tests the answer of the story before this cell. The last cell's answer is tested after
        // the loop.
        if (result != 0 || Stopped(w.stop))
            return result;
        result = visit(cell);
    }
    if (result != 0)
        return result;
    // Called once for the main story and not per cell, because it collects the items of the table
    // cells itself; a call for each cell would visit those items twice.
    return WalkStoryOwnedItems(model, 0, -1, w.frames, w.stories, w.count, w.textCount, w.stop);
}

int32 VisitScriptOwnedItem(IDataBase* db, UID uid, const scriptWalkRec& w)
{
    // The UIDs were collected before any visitor ran, so an item may have been deleted since. Its
    // class is then invalid and it is passed over without an error.
    if (Stopped(w.stop) || !db || uid == kInvalidUID || db->GetClass(uid) == kInvalidClass)
        return 0;
    Utils<IPageItemTypeUtils> types;
    // A group in text is neither counted nor handed to the visitor, and its members go from first
    // to last. WalkScriptItemHierarchy does both differently.
    if (types && types->IsGroup(UIDRef(db, uid))) {
        InterfacePtr<IHierarchy> group(db, uid, IID_IHIERARCHY);
        for (int32 i = 0; group && i < group->GetChildCount(); ++i)
            if (const int32 result = VisitScriptOwnedItem(db, group->GetChildUID(i), w); result != 0)
                return result;
        return 0;
    }
    if (db->GetClass(uid) != kSplineItemBoss)
        return 0;
    Add(w.count, 1);
    UIDRef ref(db, uid);
    // Here the frame comes before its text, the reverse of the order in WalkScriptItemHierarchy.
    if (const int32 result = w.frames ? w.frames->ProcessItem(ref, w.stop) : 0; result != 0)
        return result;
    UID column = kInvalidUID;
    InterfacePtr<ITextModel> model(QueryFirstFrameStory(db, uid, &column));
    return model ? WalkText(model, db, column, w) : 0;
}

bool PassesPageTests(IPageList* pages, IDataBase* db, UID uid, IHierarchy* node, const scriptWalkRec& w)
{
    // The class of the item's spread decides this, so it also holds for an item on a master
    // spread's pasteboard, which has no page.
    const bool onMaster = db->GetClass(node->GetSpreadUID()) == kMasterPagesBoss;
    if ((w.pageKind == kScriptWalkDocumentPages && onMaster) || (w.pageKind == kScriptWalkMasterPages && !onMaster))
        return false;
    Utils<IOwnerPageUtils> owners;
    const UID page = owners ? owners->GetOwnerPageUID(UIDRef(db, uid)) : kInvalidUID;
    // A master spread's pasteboard is a pasteboard too.
    if (page == kInvalidUID)
        return !w.skipPasteboard;
    if (onMaster || (w.firstPage == 0 && w.lastPage == 0))
        return true;
    // Page indexes count from 0 and the range from 1: with a range of 3 to 3, index 2 passes.
    const int32 number = pages->GetPageIndex(page) + 1;
    return w.firstPage <= number && number <= w.lastPage;
}

int32 WalkScriptItemHierarchy(IPageList* pages, IDataBase* db, UID uid, const scriptWalkRec& w)
{
    InterfacePtr<IHierarchy> node(db, uid, IID_IHIERARCHY);
    if (!node || Stopped(w.stop))
        return 0;
    const ClassID cls = db->GetClass(uid);
    if (cls == kMultiColumnItemBoss)
        return 0;   // a text column: its story goes with its frame
    Utils<IPageItemTypeUtils> types;
    const bool group = types && types->IsGroup(UIDRef(db, uid));
    if (group || cls == kSplineItemBoss) {
        if (!PassesPageTests(pages, db, uid, node, w))
            return 0;
        if (!group) {
            UID column = kInvalidUID;
            InterfacePtr<ITextModel> model(QueryFirstFrameStory(db, uid, &column));
            // The text goes first, and a non-zero answer from it ends the walk before the frame
            // itself is counted or visited.
            if (const int32 result = model ? WalkText(model, db, column, w) : 0; result != 0)
                return result;
        }
        Add(w.count, 1);
        UIDRef ref(db, uid);
        if (const int32 result = w.frames ? w.frames->ProcessItem(ref, w.stop) : 0; result != 0)
            return result;
    }
    // Reached for layer nodes and other classes too, which are not visited themselves but lead
    // down to items. With three children the order is 2, 1, 0.
    for (int32 i = node->GetChildCount() - 1; i >= 0 && !Stopped(w.stop); --i)
        if (const int32 result = WalkScriptItemHierarchy(pages, db, node->GetChildUID(i), w); result != 0)
            return result;
    return 0;
}

int32 WalkScriptSpreadLayers(IDocument* document, UID spreadUID, const scriptWalkRec& w)
{
    IDataBase* db = hostsdk::GetDataBase(document);
    InterfacePtr<ILayerList> layers(document, IID_ILAYERLIST);
    InterfacePtr<IPageList> pages(document, IID_IPAGELIST);
    InterfacePtr<ISpread> spread(db, spreadUID, IID_ISPREAD);
    // A missing interface ends the whole walk with 1, as does a layer that cannot be opened below;
    // neither is skipped.
    if (!db || !layers || !pages || !spread)
        return 1;
    for (int32 i = 1; i < layers->GetCount(); ++i) {
        const UID layerUID = layers->GetNthLayerUID(i);
        InterfacePtr<IDocumentLayer> layer(db, layerUID, IID_IDOCUMENTLAYER);
        if (!layer)
            return 1;
        if (w.shownLayersOnly && !layer->IsVisible())
            continue;
        // Lives for one turn of the loop, so its destructor runs before the next layer and also on
        // the return below. It stays empty for a layer that was not locked.
        std::optional<LayerUnlock> unlock;
        if (layer->IsLocked())
            unlock.emplace(db, layerUID);
        // The hierarchy hangs from the spread's own node for this layer, not from the document
        // layer, so the UID has to be translated first.
        const int32 result = WalkScriptItemHierarchy(pages, db, spread->GetSpreadLayerUID(layerUID), w);
        if (result != 0 || Stopped(w.stop))
            return result;
    }
    return 0;
}

}  // namespace

// Control runs from here to each spread, to its layers, and then recursively through the items.
// Text leads on to WalkStoryOwnedItems, which can come back to text through inline frames. Every
// level returns a non-zero answer at once, so it reaches the caller unchanged.
int32 WalkScriptDocumentItems(IDocument* document, IFrameCallback* frameVisitor, IStoryCallback* storyVisitor,
                              int32 firstPage, int32 lastPage, int32 pageKind, int16 shownLayersOnly,
                              int16 skipPasteboard, int32* count, int32* textCount, int16* stop)
{
    if (!document)
        return 1;
    // Filled by position, so the order must follow the fields of scriptWalkRec. Neighbours of the
    // same type, such as the two page numbers, could be swapped without a compile error.
    const scriptWalkRec w{frameVisitor, storyVisitor,    firstPage, lastPage,  pageKind,
                          shownLayersOnly, skipPasteboard, count,   textCount, stop};
    // The UIDs are copied first, so a visitor that adds or removes spreads does not disturb the
    // loop. Master spreads are listed whatever the page kind; PassesPageTests drops their items
    // later.
    std::vector<UID> spreads;
    if (InterfacePtr<ISpreadList> list(document, IID_ISPREADLIST); list)
        for (int32 i = 0; i < list->GetSpreadCount(); ++i)
            spreads.push_back(list->GetNthSpreadUID(i));
    if (InterfacePtr<IMasterSpreadList> list(document, IID_IMASTERSPREADLIST); list)
        for (int32 i = 0; i < list->GetMasterSpreadCount(); ++i)
            spreads.push_back(list->GetNthMasterSpreadUID(i));
    for (UID spread : spreads) {
        const int32 result = WalkScriptSpreadLayers(document, spread, w);
        if (result != 0 || Stopped(stop))
            return result;
    }
    return 0;
}

int32 WalkStoryOwnedItems(ITextModel* model, int32 start, int32 length, IFrameCallback* frameVisitor,
                          IStoryCallback* storyVisitor, int32* count, int32* textCount, int16* stop)
{
    auto owned = [](ITextModel* story, int32 from, int32 n) {
        InterfacePtr<IOwnedItemStrand> strand(
            static_cast<IOwnedItemStrand*>(story->QueryStrand(kOwnedItemStrandBoss, IID_IOWNEDITEMSTRAND)));
        // A story without this strand owns no items, which is not an error.
        return strand ? strand->CollectOwnedItems(from, n) : std::vector<OwnedItemEntry>();
    };
    if (!model)
        return 1;
    IDataBase* db = hostsdk::GetDataBase(model);
    // Taken before the first visit, which may change the text.
    std::vector<OwnedItemEntry> entries = owned(model, start, length);
    // The start and length limit the main story alone. Each cell story is searched from 0 to its
    // end and its items follow those of the main text.
    for (const InterfacePtr<ITextModel>& cell : CellStories(model)) {
        const std::vector<OwnedItemEntry> more = owned(cell, 0, -1);
        entries.insert(entries.end(), more.begin(), more.end());
    }
    // Page range 0 to 0, all page kinds and both switches off: items in text are not filtered
    // again. The visitors, counters and stop flag are the caller's, so totals keep growing across
    // nested stories.
    const scriptWalkRec w{frameVisitor, storyVisitor, 0, 0, kScriptWalkAllPages, 0, 0, count, textCount, stop};
    for (const OwnedItemEntry& entry : entries) {
        if (Stopped(stop))
            return 0;
        InterfacePtr<IHierarchy> holder(db, entry.holder, IID_IHIERARCHY);
        // The entry names a holder, and the item itself is the holder's first child. An empty
        // holder is passed over.
        if (!holder || holder->GetChildCount() == 0)
            continue;
        if (const int32 result = VisitScriptOwnedItem(db, holder->GetChildUID(0), w); result != 0)
            return result;
    }
    return 0;
}
