// The copy-fit facade (see TextrimFacade.h).
//
// A list fit is one command sequence: committed at its end, aborted (every
// fit of the list rolled back) when the user cancels through the progress
// bar. A story shown by several frames is fitted once.
#include "layout/textrim/TextrimFacade.h"

#include <algorithm>
#include <cstring>

#include "layout/textrim/TextrimIDs.h"
#include "layout/textrim/TextrimTags.h"
#include "layout/textrim/TextrimSequence.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/IFrameList.h"
#include "platform/sdk/IGeometry.h"
#include "platform/sdk/IGraphicFrameData.h"
#include "platform/sdk/IDocumentLayer.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IPageList.h"
#include "platform/sdk/IPathTextData.h"
#include "platform/sdk/IPlugIn.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/ISelectUtils.h"
#include "platform/sdk/ISelectionUtils.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/ISpreadLayer.h"
#include "platform/sdk/ISpreadList.h"
#include "platform/sdk/ITableModel.h"
#include "platform/sdk/ITextFrameColumn.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ITextStrands.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/ObjectModel.h"
#include "platform/sdk/ProgressBar.h"
#include "platform/sdk/SpreadItemIteration.h"
#include "platform/sdk/Utils.h"

using namespace textrim_status;

namespace {

// Turns a page, spread, layer, document or plain frame list into thread keys and fits them one
// after another. The page, spread, layer and document fits gather frames through Accumulate into a
// TXTextItemAccumulator; FitTextrimItems expands each frame into story and cell keys, and
// FitTextrimThreadList fits those with the caller's settings or, when there are none, with the
// settings in each story's tag. The overset search walks spreads the same way, so it visits frames
// in the order a document fit gathers them. Two file-wide values are shared: the counters, which
// each list fit resets, and the request flag, which decides whether a limit status ends a list.
// The facade class near the end mostly forwards to the free functions.
TextrimCounters gCounters;
bool gInRequest = false;

// The story a text frame shows, kInvalidUID for anything else.
UID StoryOfFrame(IDataBase* db, UID item)
{
    // The way to the story takes two steps: the frame names its text column, and the column names
    // the story. Frames linked in one chain therefore give the same story UID.
    InterfacePtr<IGraphicFrameData> frame(db, item, IID_IGRAPHICFRAMEDATA);
    if (!frame || !frame->IsTextFrame())
        return kInvalidUID;
    InterfacePtr<ITextFrameColumn> column(db, frame->GetTextContentUID(), IID_ITEXTFRAMECOLUMN);
    return column ? column->GetStoryUID() : kInvalidUID;
}

// The graphic frame of a story's first column: where the story's tag lives.
UIDRef CarrierOfStory(IDataBase* db, UID story)
{
    // Frame 0 is used whichever frame the caller started from, so a chain of linked frames shares
    // one tag. The empty UIDRef on failure is recognised by callers through its null db.
    InterfacePtr<IFrameList> frames(db, story, IID_IFRAMELIST);
    if (!frames || frames->GetFrameCount() == 0)
        return UIDRef();
    const UID first = frames->GetNthFrameUID(0);
    // A path's text frame is no child of its spline: the spline names it.
    if (InterfacePtr<IPathTextData> path{db, first, IID_IPATHTEXTDATA})
        return path->GetSplineUID() != kInvalidUID ? UIDRef(db, path->GetSplineUID()) : UIDRef();
    InterfacePtr<IHierarchy> column(db, first, IID_IHIERARCHY);
    if (!column || column->GetParentUID() == kInvalidUID)
        return UIDRef();
    return UIDRef(db, column->GetParentUID());
}

// The story whose frames show a thread: a cell's text shows in its table's story.
UID FramedStoryOfKey(IDataBase* db, const TextrimThreadKey& key)
{
    // GetClass needs a valid owner. The list fit gets here only after GetTextrimThreadOfKey has
    // accepted the key, which includes that check.
    if (db->GetClass(key.owner) == kTableModelBoss) {
        InterfacePtr<ITableModel> table(db, key.owner, IID_ITABLEMODEL);
        return table ? table->GetStoryUID() : kInvalidUID;
    }
    return key.owner;
}

// With a null out this only answers whether a tag is present, without looking at its version or
// preset index. A nonzero answer then does not promise that a read into a buffer succeeds.
int16 ReadTag(const UIDRef& carrier, textrimslug* out)
{
    if (!carrier.db)
        return 0;
    InterfacePtr<ITextrimFrameTagData> holder(carrier.db, carrier.uid, textrim_ids::kFrameTagDataIID);
    if (!holder)
        return 0;
    if (!out)
        return holder->HasTag();
    if (!holder->HasTag())
        return 0;
    // The buffer is filled before the tag is checked, so its contents mean nothing to the caller
    // when the result is 0.
    std::memcpy(out, holder->GetTag(), sizeof *out);
    const uint8* stored = reinterpret_cast<const uint8*>(holder->GetTag());
    // The version is tested on the stored bytes, high byte first, before anything is swapped,
    // because the swap below assumes the current layout.
    if (stored[0] == 0x00 && stored[1] == 0x05)   // version 5: another layout
        return 0;
    // Tags are stored in swapped order and SetTextrimTag applies the same swap before writing. The
    // index check below must come after this, as it needs the host's byte order.
    SwapTextrimSlug(out);
    // A preset index outside the ten makes the tag unusable.
    if (out->presetIndex < 0 || out->presetIndex > 9)
        return 0;
    return 1;
}

// The story on an item's path, kInvalidUID when none.
UID PathStoryOf(IDataBase* db, UID item)
{
    InterfacePtr<IPathTextData> path(db, item, IID_IPATHTEXTDATA);
    return path && db->IsValidUID(path->GetStoryUID()) ? path->GetStoryUID() : kInvalidUID;
}

// Walks page items as the text-item accumulator: a group (no frame data) is
// entered from its last member when it has two or more; each frame is
// offered to `take` (which answers whether it was taken, and false from
// `stop` ends the walk); a taken frame's anchored frames follow it, in text
// order. Text on a path needs no descent: its story is the spline's own.
template <class Take>
bool Accumulate(IDataBase* db, UID item, Take& take)
{
    // A false result means the whole walk stops. An item that cannot be entered, or that take
    // turns down, still gives true so that its siblings are visited.
    InterfacePtr<IHierarchy> h(db, item, IID_IHIERARCHY);
    if (!h)
        return true;
    InterfacePtr<IGraphicFrameData> frame(db, item, IID_IGRAPHICFRAMEDATA);
    if (!frame) {
        // Members go from last to first: a group of three offers 2, 1, 0.
        if (h->GetChildCount() >= 2)
            for (int32 i = h->GetChildCount() - 1; i >= 0; --i)
                if (!Accumulate(db, h->GetChildUID(i), take))
                    return false;
        return true;
    }
    bool go = true;
    // A refused frame also loses its anchored frames, since the descent below is skipped. The walk
    // itself goes on unless take cleared the flag.
    if (!take(item, &go))
        return go;
    if (!go)
        return false;
    InterfacePtr<ITextModel> model(db, StoryOfFrame(db, item), IID_ITEXTMODEL);
    InterfacePtr<IOwnedItemStrand> owned(
        model ? static_cast<IOwnedItemStrand*>(model->QueryStrand(kOwnedItemStrandBoss, IID_IOWNEDITEMSTRAND))
              : nullptr);
    // Graphic frames and stories without owned items end here, with nothing anchored to visit.
    if (!owned)
        return true;
    for (const OwnedItemEntry& e : owned->CollectOwnedItems(0, -1)) {
        InterfacePtr<IOwnedItemHolder> holder(db, e.holder, IID_IOWNEDITEMHOLDER);
        // An anchored item goes through the same function, so anchored groups and frames nested
        // deeper are handled too. A holder without an item is passed over and does not stop the
        // walk.
        if (holder && holder->GetItemUID() != kInvalidUID && !Accumulate(db, holder->GetItemUID(), take))
            return false;
    }
    return true;
}

// The layer filter: the pages layer, a layer without its document layer
// and a hidden layer are left out.
class TXLayerMasker : public LayerMask {
public:
    bool16 SkipLayer(const UIDRef& spreadLayer) const override
    {
        InterfacePtr<ISpreadLayer> layer(spreadLayer, IID_ISPREADLAYER);
        if (!layer || layer->IsPagesLayer())
            return 1;
        // Visibility is read from the document layer, because the spread layer only refers to it.
        InterfacePtr<IDocumentLayer> doc(spreadLayer.db, layer->GetDocLayerUID(), IID_IDOCUMENTLAYER);
        return !doc || !doc->IsVisible();
    }
};

// Hands each top-level item of the spread's layers that the filter lets
// through to Accumulate.
template <class Take>
class TXItemWalker : public ItemManipulator {
public:
    TXItemWalker(IDataBase* db, Take& take) : fDB(db), fTake(take) {}
    bool16 Manipulate(const UIDRef& item) override
    {
        // The stop is remembered here and not reported through the return value, which is 0 either
        // way. Items handed over after a stop are ignored.
        if (fGoing)
            fGoing = Accumulate(fDB, item.uid, fTake);
        return 0;
    }

private:
    IDataBase* fDB;
    Take& fTake;
    bool fGoing = true;
};

// The walker is new for each spread, so a stop ends the walk of that spread only. The take object
// is passed by reference and keeps collecting from one spread to the next.
template <class Take>
void WalkSpread(IDataBase* db, UID spread, Take& take)
{
    TXItemWalker<Take> walker(db, take);
    IterateSpreadItems(UIDRef(db, spread), TXLayerMasker(), walker);
}

// The db is dereferenced at once and must not be null. A database without a spread list gives an
// empty vector.
std::vector<UID> SpreadsOf(IDataBase* db)
{
    std::vector<UID> spreads;
    InterfacePtr<ISpreadList> list(db, db->GetRootUID(), IID_ISPREADLIST);
    for (int32 i = 0; list && i < list->GetSpreadCount(); ++i)
        spreads.push_back(list->GetNthSpreadUID(i));
    return spreads;
}

// The 1-based number of the document page an item lies on; 0 when none.
int32 PageNumberOf(IDataBase* db, UID item)
{
    InterfacePtr<IHierarchy> h(db, item, IID_IHIERARCHY);
    InterfacePtr<IGeometry> g(db, item, IID_IGEOMETRY);
    InterfacePtr<ISpread> spread(db, h ? h->GetSpreadUID() : kInvalidUID, IID_ISPREAD);
    InterfacePtr<IPageList> pages(db, db->GetRootUID(), IID_IPAGELIST);
    if (!g || !spread || !pages)
        return 0;
    // The page is the one the spread assigns to the item's bounds. The index counts from zero, so
    // index 4 is page 5, which leaves 0 free to mean no page.
    return pages->GetPageIndex(spread->GetOwnerPageUID(g->GetBounds())) + 1;
}

}  // namespace

// The reference is to the live counters, which the next list fit sets back to zero. Copy the
// values to keep them.
const TextrimCounters& TextrimListCounters() { return gCounters; }
// The flag stays as set until the next call, so it has to be cleared when the request is done.
void SetTextrimInRequest(bool inRequest) { gInRequest = inRequest; }

// Resolves a key to a thread at the time of the call. The list fit calls it again after each fit,
// because the text may have changed. False means the key names no thread, and callers skip it.
bool GetTextrimThreadOfKey(IDataBase* db, const TextrimThreadKey& key, TextrimThread* thread)
{
    if (!db || !db->IsValidUID(key.owner))
        return false;
    const ClassID cls = db->GetClass(key.owner);
    // A story has just one thread of its own, so a key other than 0 is refused.
    if (cls == kTextStoryBoss)
        return key.key == 0 && GetTextrimMainThread(db, key.owner, thread);
    if (cls != kTableModelBoss)
        return false;
    InterfacePtr<ITableModel> table(db, key.owner, IID_ITABLEMODEL);
    const int32 columns = table ? table->GetColumnCount() : 0;
    // This also protects the division and remainder below from a zero column count.
    if (columns <= 0)
        return false;
    // The key is split back into row and column. In a table of 3 columns key 7 is row 7 / 3 = 2,
    // column 7 % 3 = 1. CollectTextrimThreadKeys builds keys by the reverse formula, so a changed
    // column count makes older keys point at other cells.
    InterfacePtr<ITableCell> cell(db, table->GetCellUID(int32(key.key) / columns, int32(key.key) % columns),
                                  IID_ITABLECELL);
    if (!cell || !GetTextrimMainThread(db, cell->GetTextStoryUID(), thread))
        return false;
    // The cell's text is a story of its own, but it shows in the frames of the story that holds
    // the table, so framed is pointed at that one.
    thread->framed = table->GetStoryUID();
    return true;
}

UID GetTextrimStoryUID(IDataBase* db, UID item) { return db ? StoryOfFrame(db, item) : kInvalidUID; }

// Appends to the vector without clearing it or looking for duplicates. Two linked frames of one
// story add the same keys twice, and the list fit drops the repeats.
void CollectTextrimThreadKeys(IDataBase* db, UID item, std::vector<TextrimThreadKey>* keys)
{
    if (!db)
        return;
    // An item can carry text on its path and text inside it. Both stories are taken, the path's
    // first.
    for (const UID story : {PathStoryOf(db, item), GetTextrimStoryUID(db, item)}) {
        InterfacePtr<ITextModel> model(db, story, IID_ITEXTMODEL);
        if (!model)
            continue;
        keys->push_back({story, 0});
        for (int32 t = 0; t < model->GetTableCount(); ++t) {
            const UID tableUID = model->GetNthTableUID(t);
            InterfacePtr<ITableModel> table(db, tableUID, IID_ITABLEMODEL);
            if (!table)
                continue;
            const int32 columns = table->GetColumnCount();
            for (int32 r = 0; r < table->GetBodyRowCount(); ++r)
                for (int32 c = 0; c < columns; ++c)
                    if (table->IsAnchor(r, c))
                        keys->push_back({tableUID, uint32(r * columns + c)});
        }
    }
}

// Fits the keys in order and stops at the first status that is not 0. Keys that resolve to no
// thread are skipped without a status. The result is that last status, kCancelled after a cancel,
// or kNothingFitted when no thread was fitted and no other status was set.
int32 FitTextrimThreadList(IDataBase* db, const std::vector<TextrimThreadKey>& keys, const prm* settings,
                           int32 ignore, const char* sequenceKey, BaseProgressBar* progress)
{
    int32 status = 0;
    prm copy{};
    if (settings)
        copy = *settings;
    // The engine holds this pointer while the list runs. Both ways out set it back to null, since
    // the bar belongs to the caller and may be a local object there.
    SetTextrimProgress(progress);
    gCounters = TextrimCounters{};
    TextrimSequence seq(sequenceKey);
    std::vector<TextrimThreadKey> fitted;
    const size_t n = keys.size();
    for (size_t i = 0; i < n && status == 0; ++i) {
        if (progress) {
            // The percentage is that of the threads already done: at i = 3 of n = 8 it is 300 / 8
            // = 37. The division is good because the loop body does not run when n is 0.
            progress->SetPosition(int32(i * 100 / n));
            // A cancel is looked for between threads, before the next fit starts, and rolls back
            // the threads already fitted.
            if (progress->WasCancelled(1)) {
                seq.Abort();
                SetTextrimProgress(nullptr);
                return kCancelled;
            }
        }
        const TextrimThreadKey& key = keys[i];
        TextrimThread thread;
        // Only keys that were really fitted count as done, so a key whose fit returned 0 is tried
        // again if it comes up again. The search runs first and saves resolving a repeated key.
        if (std::find(fitted.begin(), fitted.end(), key) != fitted.end() || !GetTextrimThreadOfKey(db, key, &thread))
            continue;
        textrimslug tag;
        const prm* use = &copy;
        if (!settings) {
            // Without settings each thread brings its own, from the tag on the first frame of the
            // story that shows it. A table cell therefore uses the tag of the story around the
            // table. A thread without a usable tag is left as it is.
            if (!ReadTag(CarrierOfStory(db, FramedStoryOfKey(db, key)), &tag))
                continue;
            use = &tag.settings;
        }
        int16 adjusted = 0, truncated = 0;
        // The 0 asks for a real fit, where TestTextrimStory passes 1. The truncated count below
        // does not depend on the result of this call.
        if (FitTextrimStory(thread, use, 0, ignore, &status, &adjusted, &truncated))
            fitted.push_back(key);
        if (truncated)
            ++gCounters.truncated;
        // The thread may have lost characters: measure what is there now.
        if (GetTextrimThreadOfKey(db, key, &thread) && IsTextOverset(thread, int16(ignore))) {
            // The status is left alone here, so a limit status on text that still oversets ends
            // the list even within a request.
            ++gCounters.stillOverset;
        } else if (gInRequest && (status == kAtLimit || status == kAutoLeading)) {
            // The text fits, though only at a limit. Within a module request this is counted and
            // the status cleared so that the loop goes on; outside a request the same status ends
            // the list.
            ++gCounters.fitAtLimit;
            status = 0;
        }
    }
    // A list stopped by a status also comes through here. Only a cancel aborts the sequence.
    seq.End();
    SetTextrimProgress(nullptr);
    // An earlier status is kept and not replaced. An empty key list ends up here too and gives
    // kNothingFitted.
    if (fitted.empty() && status == 0)
        status = kNothingFitted;
    return status;
}

// All keys are gathered before the first fit, so changes made by fitting do not alter which
// threads are in the list.
int32 FitTextrimItems(const UIDList& items, const prm* settings, int32 ignore, const char* sequenceKey,
                      BaseProgressBar* progress)
{
    std::vector<TextrimThreadKey> keys;
    for (UID item : items)
        CollectTextrimThreadKeys(items.GetDataBase(), item, &keys);
    return FitTextrimThreadList(items.GetDataBase(), keys, settings, ignore, sequenceKey, progress);
}

// The frames are taken as given, without a walk: groups are not entered and frames anchored in the
// text are not added.
int32 FitTextrimFrames(const UIDList& frames, const prm* settings, int32 ignore)
{
    return FitTextrimItems(frames, settings, ignore, textrim_keys::kFitFrames, nullptr);
}

namespace {
// Every page item the walk offers, on the pages wanted (a bound below 1 is
// none); anchored frames go with their frame.
struct TXTextItemAccumulator {
    TXTextItemAccumulator(IDataBase* db, int32 first = -1, int32 last = -1) : items(db), firstPage(first), lastPage(last)
    {
    }
    // The stop flag is left unused, so this accumulator filters items but does not end a walk.
    bool operator()(UID item, bool*)
    {
        const bool ranged = firstPage >= 1 || lastPage >= 1;
        if (ranged) {
            const int32 page = PageNumberOf(items.GetDataBase(), item);
            // An item on no page has number 0. A lower bound rejects it by itself, as 0 is less
            // than 1, but with an upper bound alone, say 5, it would pass as 0 <= 5 without the
            // extra test for a page below 1.
            if ((firstPage >= 1 && page < firstPage) || (lastPage >= 1 && (page < 1 || page > lastPage)))
                return false;
        }
        // An item can be reached more than once, and appending it again would repeat its keys.
        if (!items.Contains(item))
            items.Append(item);
        return true;
    }
    UIDList items;
    int32 firstPage, lastPage;
};
}  // namespace

// The items are those the spread reports for the page, and TXLayerMasker is not applied to them
// here. If no spread is found, the empty list leads to kNothingFitted.
int32 FitTextrimPages(const UIDRef& page, const prm* settings, int32 ignore)
{
    InterfacePtr<IHierarchy> h(page.db, page.uid, IID_IHIERARCHY);
    InterfacePtr<ISpread> spread(page.db, h ? h->GetSpreadUID() : kInvalidUID, IID_ISPREAD);
    TXTextItemAccumulator take(page.db);
    if (spread) {
        UIDList onPage(page.db);
        spread->GetItemsOnPage(spread->GetPageIndex(page.uid), &onPage);
        for (int32 i = onPage.Length() - 1; i >= 0; --i)
            Accumulate(page.db, onPage.At(i), take);
    }
    return FitTextrimItems(take.items, settings, ignore, textrim_keys::kFitPages, nullptr);
}

// A null db leaves the list empty, which gives kNothingFitted.
int32 FitTextrimSpreads(const UIDRef& spread, const prm* settings, int32 ignore)
{
    TXTextItemAccumulator take(spread.db);
    if (spread.db)
        WalkSpread(spread.db, spread.uid, take);
    return FitTextrimItems(take.items, settings, ignore, textrim_keys::kFitSpreads, nullptr);
}

int32 FitTextrimLayers(const UIDRef& spreadLayer, const prm* settings, int32 ignore)
{
    // A layer left out gives 0, the same as success, whereas a visible layer with nothing to fit
    // gives kNothingFitted.
    if (!spreadLayer.db || TXLayerMasker().SkipLayer(spreadLayer))
        return 0;
    TXTextItemAccumulator take(spreadLayer.db);
    InterfacePtr<IHierarchy> items(spreadLayer, IID_IHIERARCHY);
    // Without a hierarchy the index starts at -1 and the loop does not run.
    for (int32 i = items ? items->GetChildCount() - 1 : -1; i >= 0; --i)
        Accumulate(spreadLayer.db, items->GetChildUID(i), take);
    return FitTextrimItems(take.items, settings, ignore, textrim_keys::kFitLayers, nullptr);
}

// Works in two phases under one bar, gathering and then fitting. Null settings switch to fitting
// by tags, which also selects another task text and sequence key.
int32 FitTextrimDocument(const UIDRef& document, const prm* settings, int32 ignore, int32 firstPage,
                         int32 lastPage)
{
    PMString title(textrim_keys::kProgressTitle);
    title.Translate();
    // The range of 100 matches the percentages that FitTextrimThreadList sets.
    TaskProgressBar bar(title, 100);
    bar.StartTask(PMString(settings ? textrim_keys::kProgressFitAll : textrim_keys::kProgressFitTagged));
    bar.SetTaskText(PMString(textrim_keys::kProgressGather));
    TXTextItemAccumulator take(document.db, firstPage, lastPage);
    for (UID spread : SpreadsOf(document.db)) {
        // No command sequence is open during gathering, so a cancel here has nothing to roll back.
        if (bar.WasCancelled(1))
            return kCancelled;
        WalkSpread(document.db, spread, take);
    }
    bar.SetTaskText(PMString(textrim_keys::kProgressProcess));
    return FitTextrimItems(take.items, settings, ignore, settings ? textrim_keys::kFitDocument : textrim_keys::kFitTagged,
                           &bar);
}

int32 CountTextrimPages(const UIDRef& document)
{
    InterfacePtr<IPageList> pages(document.db, document.db ? document.db->GetRootUID() : kInvalidUID, IID_IPAGELIST);
    return pages ? pages->GetPageCount() : 0;
}

UIDRef GetTextrimPage(const UIDRef& document, int32 number)
{
    InterfacePtr<IPageList> pages(document.db, document.db ? document.db->GetRootUID() : kInvalidUID, IID_IPAGELIST);
    // The page number counts from 1 and the list from 0: page 1 is index 0.
    const UID page = pages ? pages->GetNthPageUID(number - 1) : kInvalidUID;
    return page != kInvalidUID ? UIDRef(document.db, page) : UIDRef();
}

namespace {
// The text frames of a document in walk order (anchored frames after their
// frame), each with whether its main text oversets.
std::vector<std::pair<UID, bool>> TextFrames(IDataBase* db, int16 ignore)
{
    std::vector<std::pair<UID, bool>> frames;
    auto take = [&](UID item, bool*) {
        TextrimThread thread;
        // Items without a main thread are left out of the result, yet the lambda still answers
        // true so that the walk continues. The measure is taken on the whole story, so all frames
        // of one overset story are marked, and table cells are not looked at.
        if (GetTextrimMainThread(db, GetTextrimStoryUID(db, item), &thread))
            frames.emplace_back(item, IsTextOverset(thread, ignore) != 0);
        return true;
    };
    for (UID spread : SpreadsOf(db))
        WalkSpread(db, spread, take);
    return frames;
}
// The list is rebuilt and measured on each call, so the answer reflects the current text. The
// given frame need not be overset itself, but it must be in the walk: a frame on a hidden layer
// gives an empty UIDRef. The search does not wrap around at either end.
UIDRef NeighbourOverset(const UIDRef& frame, int16 ignore, bool next)
{
    if (!frame.db)
        return UIDRef();
    const auto all = TextFrames(frame.db, ignore);
    const auto at = std::find_if(all.begin(), all.end(), [&](const auto& f) { return f.first == frame.uid; });
    if (at == all.end())
        return UIDRef();
    if (next) {
        for (auto f = at + 1; f != all.end(); ++f)
            if (f->second)
                return UIDRef(frame.db, f->first);
        return UIDRef();
    }
    // The iterator steps back before the test, which leaves out the frame itself and still reaches
    // the first entry. From position 2 it tests 1, then 0, and stops.
    for (auto f = at; f != all.begin();)
        if ((--f)->second)
            return UIDRef(frame.db, f->first);
    return UIDRef();
}
}  // namespace

UIDRef FindFirstOversetFrame(const UIDRef& document, int16 ignore)
{
    if (!document.db)
        return UIDRef();
    for (const auto& f : TextFrames(document.db, ignore))
        if (f.second)
            return UIDRef(document.db, f.first);
    return UIDRef();
}
UIDRef FindNextOversetFrame(const UIDRef& frame, int16 ignore) { return NeighbourOverset(frame, ignore, true); }
UIDRef FindPreviousOversetFrame(const UIDRef& frame, int16 ignore) { return NeighbourOverset(frame, ignore, false); }

bool IsLastUndoTextrim(IDataBase* db)
{
    ICommandProcessor* processor = CmdUtils::GetCommandProcessor();
    if (!db || !processor || !processor->CanUndo(db))
        return false;
    // Both names are translated before the comparison, since an untranslated key would not match
    // the text shown in the user's language.
    PMString name = processor->GetUndoName(db);
    name.Translate();
    PMString copyFit(textrim_keys::kUndoName);
    copyFit.Translate();
    return name == copyFit;
}

ErrorCode UndoLastTextrim(IDataBase* db)
{
    // The processor needs no null check here: IsLastUndoTextrim answers true only when the
    // processor and the db exist and an undo is possible.
    return IsLastUndoTextrim(db) ? CmdUtils::GetCommandProcessor()->Undo(db) : kFailure;
}

UIDRef GetTextrimTagItem(const UIDRef& item)
{
    if (!item.db)
        return UIDRef();
    return CarrierOfStory(item.db, GetTextrimStoryUID(item.db, item.uid));
}

int16 GetTextrimTag(const UIDRef& item, textrimslug* out) { return ReadTag(GetTextrimTagItem(item), out); }

// Writes to exactly the items given, without looking up the frame that carries the story's tag.
// Callers that start from another frame should first get the carrier from GetTextrimTagItem. A
// null tag is handed to the command as no tag.
ErrorCode SetTextrimTag(const UIDList& items, const textrimslug* tag)
{
    if (items.IsEmpty())
        return kFailure;
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(textrim_ids::kSetFrameTagDataCmdBoss));
    InterfacePtr<ITextrimFrameTagData> data(cmd, textrim_ids::kFrameTagDataIID);
    if (!cmd || !data)
        return kFailure;
    if (tag) {
        // The swap is done on a copy, so the caller's tag stays in host byte order.
        textrimslug stored = *tag;
        SwapTextrimSlug(&stored);
        data->SetTag(&stored);
    } else {
        data->SetTag(nullptr);
    }
    // The command needs both its tag data and its item list before it is processed.
    cmd->SetItemList(items);
    return CmdUtils::ProcessCommand(cmd);
}

UIDRef GetTextrimTagItemOfFrames(const UIDRef& story)
{
    return story.db ? CarrierOfStory(story.db, story.uid) : UIDRef();
}

int16 GetTextrimTagOfFrames(const UIDRef& story, textrimslug* out)
{
    return story.db ? ReadTag(CarrierOfStory(story.db, story.uid), out) : int16(0);
}

ErrorCode SetTextrimTagOfFrames(const UIDRef& story, const textrimslug* tag)
{
    const UIDRef carrier = story.db ? CarrierOfStory(story.db, story.uid) : UIDRef();
    // A story without a carrier frame gives kFailure, and no command is made.
    return carrier.db ? SetTextrimTag(UIDList(carrier), tag) : ErrorCode(kFailure);
}

bool16 SelectTextrimItem(const UIDRef& frame, int16)
{
    Utils<ISelectUtils> select;
    if (!frame.db || !select)
        return 0;
    // The old selection is dropped before the new one is made, so it is gone even if the selection
    // below fails.
    if (InterfacePtr<ISelectionManager> active{Utils<ISelectionUtils>()->QueryActiveSelection()})
        active->DeselectAll();
    const UID story = GetTextrimStoryUID(frame.db, frame.uid);
    if (story == kInvalidUID)
        return select->SelectPageItems(UIDList(frame));
    // The range 0, 0 is empty, so this places an insertion point and does not mark any text.
    return select->SelectStoryText(UIDRef(frame.db, story), 0, 0, frame.uid);
}

bool NeedsTextrimFit(const TextrimThread& thread, const prm* settings, int16 ignore)
{
    if (thread.length < 2 || !settings)
        return false;
    const bool over = IsTextOverset(thread, ignore) != 0;
    // Mode 1 asks for a fit only when the text oversets, mode 2 only when it does not, and other
    // modes in both cases. Text that fits under mode 1 thus gives false.
    return !((over && settings->fitMode == 2) || (!over && settings->fitMode == 1));
}

namespace {

// The facade on the utilities: what the suites and module requests call.
class TextrimFacade : public CPMUnknown<ITextrimFacade> {
public:
    explicit TextrimFacade(IPMUnknown* boss) : CPMUnknown<ITextrimFacade>(boss) {}

    // The limit test: every step straight to its limit, then rolled back.
    int16 TestTextrimStory(const UIDRef& story, const prm* settings, int32 ignore) override
    {
        TextrimThread thread;
        // A result of 0 can also mean that the test could not be run, not just that the text does
        // not fit at the limits.
        if (!settings || !GetTextrimMainThread(story.db, story.uid, &thread))
            return 0;
        ICommandSequence* seq = CmdUtils::BeginCommandSequence();
        if (!seq)
            return 0;
        int32 status = 0;
        const int16 fits = FitTextrimStory(thread, settings, 1, ignore, &status, nullptr, nullptr);
        // The trial is rolled back whatever its result, so the document keeps its text as it was.
        CmdUtils::AbortCommandSequence(seq);
        // An error raised during the trial would otherwise outlast it and be taken for a failure
        // of the caller's own work. This has to follow the abort, which may still touch the error
        // code.
        ErrorUtils::PMSetGlobalErrorCode(kSuccess);
        return fits;
    }
    int16 FitTextrimMainThread(const UIDRef& story, const prm* settings, int32* status, int32 ignore,
                               int16* adjusted, int16* truncated) override
    {
        TextrimThread thread;
        // Without a main thread the status is not written, so the caller should set it beforehand.
        if (!GetTextrimMainThread(story.db, story.uid, &thread))
            return 0;
        return FitTextrimThread(thread, settings, status, ignore, adjusted, truncated);
    }
    int32 FitTextrimFrames(const UIDList& frames, const prm* settings, int32 ignore) override
    {
        // The leading :: is needed here and in the other forwarding methods. Without it the name
        // would find the member itself and the call would recurse without end.
        return ::FitTextrimFrames(frames, settings, ignore);
    }
    int32 FitTextrimPages(const UIDRef& page, const prm* settings, int32 ignore) override
    {
        return ::FitTextrimPages(page, settings, ignore);
    }
    int32 FitTextrimSpreads(const UIDRef& spread, const prm* settings, int32 ignore) override
    {
        return ::FitTextrimSpreads(spread, settings, ignore);
    }
    int32 FitTextrimLayers(const UIDRef& layer, const prm* settings, int32 ignore) override
    {
        return ::FitTextrimLayers(layer, settings, ignore);
    }
    int32 FitTextrimDocument(const UIDRef& document, const prm* settings, int32 ignore, int32 first,
                             int32 last) override
    {
        return ::FitTextrimDocument(document, settings, ignore, first, last);
    }
    bool16 IsLastUndoTextrim(const UIDRef& document) override { return ::IsLastUndoTextrim(document.db); }
    ErrorCode UndoLastTextrim(const UIDRef& document) override { return ::UndoLastTextrim(document.db); }
    UIDRef FindFirstOversetFrame(const UIDRef& document, int16 ignore) override
    {
        return ::FindFirstOversetFrame(document, ignore);
    }
    UIDRef FindPreviousOversetFrame(const UIDRef& frame, int16 ignore) override
    {
        return ::FindPreviousOversetFrame(frame, ignore);
    }
    UIDRef FindNextOversetFrame(const UIDRef& frame, int16 ignore) override
    {
        return ::FindNextOversetFrame(frame, ignore);
    }
    int16 IsTextrimStoryOverset(const UIDRef& story, int16 ignore) override
    {
        TextrimThread thread;
        // A story without a main thread gives 0, the same answer as text that fits.
        return GetTextrimMainThread(story.db, story.uid, &thread) ? IsTextOverset(thread, ignore) : int16(0);
    }
    int16 GetTextrimTag(const UIDRef& item, textrimslug* out) override { return ::GetTextrimTag(item, out); }
    int16 GetTextrimTagOfFrames(const UIDRef& story, textrimslug* out) override
    {
        return ::GetTextrimTagOfFrames(story, out);
    }
    ErrorCode SetTextrimTag(const UIDList& items, const textrimslug* tag) override
    {
        return ::SetTextrimTag(items, tag);
    }
    ErrorCode SetTextrimTagOfFrames(const UIDRef& story, const textrimslug* tag) override
    {
        return ::SetTextrimTagOfFrames(story, tag);
    }
    bool16 SelectTextrimItem(const UIDRef& frame, int16 flag) override { return ::SelectTextrimItem(frame, flag); }
    bool16 ShowTextrimItem(IPMUnknown* view, const UIDRef& frame) override { return view && frame.db ? 1 : 0; }
    bool16 NeedsTextrimFit(const TextrimThread& thread, const prm* settings, int16 ignore) override
    {
        return ::NeedsTextrimFit(thread, settings, ignore);
    }
    // Fits one thread directly: the list counters are not touched, and no command sequence is
    // opened here. Null or unusable settings are turned away with kNoActiveStep before any text
    // changes.
    int16 FitTextrimThread(const TextrimThread& thread, const prm* settings, int32* status, int32 ignore,
                           int16* adjusted, int16* truncated) override
    {
        // The engine is given a place for its status even when the caller does not want one.
        int32 own = 0;
        int32* out = status ? status : &own;
        if (!settings || !CheckTextrimSettings(*settings)) {
            *out = kNoActiveStep;
            return 0;
        }
        return FitTextrimStory(thread, settings, 0, ignore, out, adjusted, truncated);
    }
    int32 FitTextrimThreads(IDataBase* db, UID owner, const std::vector<int32>& keys, const prm* settings,
                            int32 ignore) override
    {
        std::vector<TextrimThreadKey> list;
        // The keys share one owner. For a table they are grid indexes, while for a story only key
        // 0 leads to a thread and the others are skipped by the list fit.
        for (int32 k : keys)
            list.push_back({owner, uint32(k)});
        return FitTextrimThreadList(db, list, settings, ignore, textrim_keys::kFitFrames, nullptr);
    }
    int16 IsTextrimThreadOverset(const TextrimThread& thread, int16 ignore) override
    {
        return IsTextOverset(thread, ignore);
    }
};
// This ties the class to the implementation ID that AddTextrimFacade registers. The two must stay
// the same.
CREATE_PMINTERFACE(TextrimFacade, textrim_ids::kFacadeImpl);

}  // namespace

void AddTextrimFacade(PlugInInfo& info)
{
    // Adding the interface to the utilities boss is what lets Utils<ITextrimFacade>() find it, by
    // the default IID declared in the interface.
    info.AddIn(kUtilsBoss, {{PMIID(ITextrimFacade::kDefaultIID), textrim_ids::kFacadeImpl}});
}
