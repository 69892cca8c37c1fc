// What the page-object analysis asks of the host (PageObjects.h): a page's
// printable items back to front, the export of a set of items into an
// object file with the export preferences set for it, and the geometry by
// which an object is recognised again. An item that cannot be instantiated
// answers zeros.
#include <algorithm>
#include <cmath>

#include "common/ExportPrefs.h"
#include "common/StringHelpers.h"
#include "drivers/framework/DriverFolders.h"
#include "drivers/framework/DriverJob.h"
#include "drivers/framework/OutputCommands.h"
#include "drivers/reuse/JobFileText.h"
#include "drivers/reuse/PageObjects.h"
#include "drivers/reuse/ReuseJob.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ICommand.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocumentLayer.h"
#include "platform/sdk/IEPSExportPrefs.h"
#include "platform/sdk/IFlattenerStyleList.h"
#include "platform/sdk/IFrameList.h"
#include "platform/sdk/IGeometry.h"
#include "platform/sdk/IGraphicFrameData.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/ILinkData.h"
#include "platform/sdk/IMasterPage.h"
#include "platform/sdk/IMasterSpreadUtils.h"
#include "platform/sdk/IPDFExportCmdData.h"
#include "platform/sdk/IPageList.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/ISpreadLayer.h"
#include "platform/sdk/ITextFrameColumn.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ITextStrands.h"
#include "platform/sdk/ITransform.h"
#include "platform/sdk/IWorkspace.h"
#include "platform/sdk/InterfacePtr.h"

namespace {

// Lists what a page prints, exports runs of those items into object files and measures items so
// that an object can be recognised again. CollectPageItems gives the list; a range of its indexes
// goes to ExportItemsToObjectFile, which widens it with CollectObjectExportSet, runs the export
// with that set and enters the file in ObjectFileTable. The preferences have an order of their
// own: save the user's, apply the object's, export, restore. They share gSaved, and a failed
// export is reported through jobCancelled. Overhangs and bleeds below this tolerance count as
// none.
constexpr double kTolerance = 1e-8;

// Lets lookups be chained: a step that fails passes kInvalidUID to the next, and the caller tests
// the pointer it ends up with.
template <typename T>
InterfacePtr<T> Get(IDataBase* db, UID uid, PMIID iid)
{
    return InterfacePtr<T>(db, db && uid != kInvalidUID ? uid : kInvalidUID, iid);
}

InterfacePtr<IWorkspace> Workspace()
{
    ISession* session = GetExecutionContextSession();
    return InterfacePtr<IWorkspace>(session ? session->QueryWorkspace() : nullptr);
}

Rect4 ToRect(const PMRect& r) { return Rect4{r.left, r.top, r.right, r.bottom}; }

// The saved user preferences.
SavedExportPrefs gSaved;

// The item's layer shows and prints.
bool LayerOutputOf(IDataBase* db, UID item)
{
    auto h = Get<IHierarchy>(db, item, IID_IHIERARCHY);
    auto spreadLayer = Get<ISpreadLayer>(db, h ? h->GetLayerUID() : kInvalidUID, IID_ISPREADLAYER);
    // An item whose layer cannot be found counts as printing; it is left out only when a layer is
    // known to be hidden or not printable.
    if (!spreadLayer)
        return true;
    auto layer = Get<IDocumentLayer>(db, spreadLayer->GetDocLayerUID(), IID_IDOCUMENTLAYER);
    return !layer || (layer->IsVisible() && layer->IsPrintable());
}

// Groups become their members (nested ones too); only frames, shapes and
// interactive items are kept.
void AppendPrintable(IDataBase* db, UID item, std::vector<UIDRef>* out)
{
    const ClassID cls = db->GetClass(item);
    if (cls == kGroupItemBoss) {
        auto h = Get<IHierarchy>(db, item, IID_IHIERARCHY);
        // Members take the group's place in the list in hierarchy order, which keeps the list back
        // to front.
        for (int32 c = 0; h && c < h->GetChildCount(); ++c)
            AppendPrintable(db, h->GetChildUID(c), out);
    } else if (cls == kSplineItemBoss || cls == kInteractiveItemBoss) {
        out->emplace_back(db, item);
    }
}

// `overridden` holds the master items to pass over; for the page's own spread it is empty. The
// layer is tested for the item found on the page, and members of a group are not tested again.
void AppendItemsOf(IDataBase* db, UID spread, int32 indexInSpread, const std::vector<UID>& overridden,
                   std::vector<UIDRef>* out)
{
    auto s = Get<ISpread>(db, spread, IID_ISPREAD);
    if (!s)
        return;
    UIDList items(db);
    s->GetItemsOnPage(indexInSpread, &items, 0);
    for (UID item : items) {
        if (std::find(overridden.begin(), overridden.end(), item) != overridden.end() || !LayerOutputOf(db, item))
            continue;
        AppendPrintable(db, item, out);
    }
}

// Keeps the set free of duplicates, which the functions below rely on since they reach the same
// item by several ways.
void AppendOnce(UID uid, UIDList* set)
{
    if (uid != kInvalidUID && !set->Contains(uid))
        set->Append(uid);
}

// kInvalidUID also serves as the answer "not a text frame".
UID ColumnOf(IDataBase* db, UID frame)
{
    auto data = Get<IGraphicFrameData>(db, frame, IID_IGRAPHICFRAMEDATA);
    return data && data->IsTextFrame() ? data->GetTextContentUID() : kInvalidUID;
}

// Declared ahead because the subtree, the owned items and the thread frames call one another.
void AppendExportSubtree(IDataBase* db, UID item, UIDList* set, int32 depth);

// The inline and anchored items that the column's part of its story holds,
// each with its own subtree: they are drawn with the text that holds them.
void AppendOwnedItems(IDataBase* db, UID column, UIDList* set, int32 depth)
{
    auto c = Get<ITextFrameColumn>(db, column, IID_ITEXTFRAMECOLUMN);
    if (!c)
        return;
    InterfacePtr<ITextModel> story(c->QueryTextModel());
    // The range excludes its end: with start 100 and span 50 an item at 149 belongs to this column
    // and one at 150 to the next.
    const int32 start = c->TextStart(), end = start + c->TextSpan();
    for (int32 k = 0; story && k < story->GetOwnedItemCount(); ++k) {
        const OwnedItem o = story->GetNthOwnedItem(k);
        if (o.index < start || o.index >= end)
            continue;
        auto holder = Get<IOwnedItemHolder>(db, o.holder, IID_IOWNEDITEMHOLDER);
        if (holder)
            AppendExportSubtree(db, holder->GetItemUID(), set, depth + 1);
        // The holder goes in as well as the item it holds, even when its interface could not be
        // had.
        AppendOnce(o.holder, set);
    }
}

// Every frame of the text frame's story thread, from the first: a story
// flowing on into another frame is one object with it.
void AppendThreadFrames(IDataBase* db, UID frame, UIDList* set, int32 depth)
{
    auto column = Get<ITextFrameColumn>(db, ColumnOf(db, frame), IID_ITEXTFRAMECOLUMN);
    auto frames = Get<IFrameList>(db, column ? column->GetStoryUID() : kInvalidUID, IID_IFRAMELIST);
    for (int32 k = 0; frames && k < frames->GetFrameCount(); ++k) {
        // The frame list answers columns; the frame to export is the column's parent in the
        // hierarchy.
        const UID col = frames->GetNthFrameUID(k);
        auto h = Get<IHierarchy>(db, col, IID_IHIERARCHY);
        const UID owner = h ? h->GetParentUID() : kInvalidUID;
        // Skipping frames already in the set ends the recursion: a frame added here walks the same
        // thread again and finds those before it present.
        if (owner != frame && owner != kInvalidUID && !set->Contains(owner))
            AppendExportSubtree(db, owner, set, depth + 1);
    }
}

// One item's part of an object's export set: its descendants, the items its
// text holds, the frames its story flows through, the item itself. The
// depth stops items nested in their own text from looping.
void AppendExportSubtree(IDataBase* db, UID item, UIDList* set, int32 depth)
{
    // Depth 0 is the exported item itself; owned items and thread frames go one deeper, and
    // anything past 16 is dropped.
    if (depth > 16 || item == kInvalidUID)
        return;
    auto h = Get<IHierarchy>(db, item, IID_IHIERARCHY);
    if (!h) {
        // Without a hierarchy there is nothing to descend into, so the item goes in alone.
        AppendOnce(item, set);
        return;
    }
    UIDList descendants(db);
    h->GetDescendents(&descendants);
    for (UID d : descendants)
        AppendOnce(d, set);
    // The children are visited again although the descendants are in, because text columns among
    // them lead to owned items; AppendOnce absorbs the repeats.
    for (int32 c = 0; c < h->GetChildCount(); ++c) {
        const UID child = h->GetChildUID(c);
        if (Get<ITextFrameColumn>(db, child, IID_ITEXTFRAMECOLUMN))
            AppendOwnedItems(db, child, set, depth);
        AppendOnce(child, set);
    }
    // The item goes in before its thread, so that a thread leads back to it
    // only once.
    AppendOnce(item, set);
    if (ColumnOf(db, item) != kInvalidUID)
        AppendThreadFrames(db, item, set, depth);
}

UID OwnerPageOf(IDataBase* db, UID item)
{
    auto h = Get<IHierarchy>(db, item, IID_IHIERARCHY);
    auto spread = Get<ISpread>(db, h ? h->GetSpreadUID() : kInvalidUID, IID_ISPREAD);
    auto g = Get<IGeometry>(db, item, IID_IGEOMETRY);
    // The page is found by the item's bounds within its spread, so an item that no page owns
    // answers kInvalidUID.
    return spread && g ? spread->GetOwnerPageUID(g->GetBounds()) : kInvalidUID;
}

PMRect BoundsOf(IDataBase* db, UID uid)
{
    auto g = Get<IGeometry>(db, uid, IID_IGEOMETRY);
    return g ? g->GetBounds() : PMRect();
}

// Each side where `inner` lies outside `outer` by more than the tolerance.
Rect4 Overhang(const Rect4& inner, const PMRect& outer)
{
    // Gives lengths, not coordinates: an item (-9, 10, 620, 700) against a page (0, 0, 612, 792)
    // answers 9, 0, 8, 0.
    auto beyond = [](double d) { return d > kTolerance ? d : 0.0; };
    return Rect4{beyond(outer.left - inner.left), beyond(outer.top - inner.top), beyond(inner.right - outer.right),
                 beyond(inner.bottom - outer.bottom)};
}

bool TransformOf(IDataBase* db, UID uid, Transform4* out)
{
    auto t = Get<ITransform>(db, uid, IID_ITRANSFORM);
    if (!t)
        return false;
    // Rotation, skew, scale Y, scale X: transforms are compared value by value, so this order must
    // not change on its own.
    out->v[0] = t->GetItemRotationAngle();
    out->v[1] = t->GetItemSkewAngle();
    out->v[2] = t->GetItemScaleY();
    out->v[3] = t->GetItemScaleX();
    return true;
}

}  // namespace

// ---- Preferences -----------------------------------------------------------------------

UID FindFlattenerStyle(const std::string& name)
{
    InterfacePtr<IFlattenerStyleList> list(Workspace(), IID_IFLATTENERSTYLELIST);
    return list ? list->FindByName(PMString::FromUTF8(name)) : kInvalidUID;
}

// Must run before the object preferences are applied. A second save before the restore would
// record the object's settings as the user's.
void SaveUserExportPrefs() { gSaved = ReadExportPrefs(); }

void RestoreUserExportPrefs()
{
    // One restore for each save: the flag is cleared below, so a repeated call, or one without a
    // save, writes nothing.
    if (!gSaved.saved)
        return;
    WriteExportPrefs(gSaved);
    gSaved.saved = false;
}

void ApplyObjectExportPrefs(int32 pageIndex)
{
    const ReuseJobValues& v = GetReuseJob();
    // The job's one bleed setting gives all four.
    const double bleed = double(v.bleed) / 65536.0;
    const int32 opi = v.opi;
    if (v.objectsPdf) {
        // A bleed of practically 0 selects the other bleed kind instead of passing four zeros as a
        // real bleed.
        const bool withBleed = std::fabs(bleed) >= kTolerance;
        const PMReal bleeds[4] = {bleed, bleed, bleed, bleed};
        int32 options[IPDFExportPrefs::kOptionCount] = {};
        options[IPDFExportPrefs::kObjectPageOption] = 2;
        options[IPDFExportPrefs::kBleedKind] = withBleed ? 1 : 2;
        options[IPDFExportPrefs::kMarksOption] = 2;
        // The OPI setting switches the three kinds in steps: 1 gives 2, 2, 2 for EPS, PDF and
        // bitmap; 2 gives 2, 1, 1; 3 gives 1, 1, 1.
        options[IPDFExportPrefs::kOPIEPS] = 1 + (opi < 3 ? 1 : 0);
        options[IPDFExportPrefs::kOPIPDF] = 1 + (opi < 2 ? 1 : 0);
        options[IPDFExportPrefs::kOPIBitmap] = 1 + (opi == 1 ? 1 : 0);
        // What the driver does not set stays the user's.
        SetPDFExportPrefs(bleeds, options, IPDFExportPrefs::kObjectPageOption);
        return;
    }
    // The EPS way alone uses pageIndex; the PDF branch has returned without it.
    ObjectEPSPrefs eps;
    eps.opi = opi;
    eps.epsOption1 = v.epsOption1;
    eps.epsOption2 = v.epsOption2;
    for (PMReal& b : eps.bleeds)
        b = bleed;
    eps.flattenerStyle = FindFlattenerStyle(v.flattenerPreset);
    eps.pageIndex = pageIndex;
    // Reads gSaved too, so SaveUserExportPrefs has to come first.
    SetObjectEPSExportPrefs(eps, gSaved);
}

// ---- Items -----------------------------------------------------------------------------------

std::vector<UIDRef> CollectPageItems(const UIDRef& document, int32 pageIndex)
{
    std::vector<UIDRef> out;
    IDataBase* db = document.db;
    InterfacePtr<IPageList> pages(document, IID_IPAGELIST);
    const UID page = pages ? pages->GetNthPageUID(pageIndex) : kInvalidUID;
    auto h = Get<IHierarchy>(db, page, IID_IHIERARCHY);
    if (!h)
        return out;
    const UID spreadUID = h->GetSpreadUID();
    auto spread = Get<ISpread>(db, spreadUID, IID_ISPREAD);
    // The page's place within its spread, which is what GetItemsOnPage takes, not its index in the
    // document.
    const int32 at = spread ? spread->GetPageIndex(page) : -1;
    UIDList own(db);
    if (spread)
        spread->GetItemsOnPage(at, &own, 0);
    // Master items that the page has its own copy of are not drawn.
    std::vector<UID> overridden;
    // An item of the page that names a master item is the page's own copy of it.
    for (UID item : own)
        if (auto mi = Get<IMasterItem>(db, item, IID_IMASTERITEM); mi && mi->GetMasterItemUID() != kInvalidUID)
            overridden.push_back(mi->GetMasterItemUID());
    auto mp = Get<IMasterPage>(db, page, IID_IMASTERPAGE);
    auto master = Get<ISpread>(db, mp ? mp->GetMasterSpreadUID() : kInvalidUID, IID_ISPREAD);
    // Master items come first because they lie behind the page's own. A master spread can have
    // fewer pages than the spread: place 1 on a one-page master is clamped to 0. The page count
    // test keeps the clamp's upper bound from dropping below 0.
    if (master && master->GetNumPages() > 0)
        AppendItemsOf(db, mp->GetMasterSpreadUID(), std::clamp(at, 0, master->GetNumPages() - 1), overridden, &out);
    AppendItemsOf(db, spreadUID, at, {}, &out);
    return out;
}

bool IsItemLayerOutput(const UIDRef& item) { return LayerOutputOf(item.db, item.uid); }

// `first` and `last` are both included. The set is built on the first item's database, so the
// items have to come from one document.
UIDList CollectObjectExportSet(const std::vector<UIDRef>& items, size_t first, size_t last)
{
    UIDList set(items.empty() ? nullptr : items.front().db);
    for (size_t i = first; i <= last && i < items.size(); ++i) {
        // The groups around a member: a group left out of the drawing takes
        // all its members with it.
        IDataBase* db = items[i].db;
        // Climbs through nested groups until the parent is no group. The groups go in by
        // themselves, without their other members, so those stay undrawn.
        for (UID up = items[i].uid;;) {
            auto h = Get<IHierarchy>(db, up, IID_IHIERARCHY);
            up = h ? h->GetParentUID() : kInvalidUID;
            if (up == kInvalidUID || db->GetClass(up) != kGroupItemBoss)
                break;
            AppendOnce(up, &set);
        }
        AppendExportSubtree(db, items[i].uid, &set, 0);
    }
    return set;
}

int32 ExportItemsToObjectFile(const UIDRef& document, int32 pageIndex, const std::vector<UIDRef>& items, size_t first,
                              size_t last, int32 kind, int32 pageEntry)
{
    // An empty or impossible range answers -1 without cancelling the job, unlike a file name that
    // cannot be made.
    if (items.empty() || last < first || last >= items.size())
        return -1;
    OutputJobState& job = GetOutputJob();
    Ptr path = nullptr;
    if (MakeOutputFileName(&path, kind, GetReuseJob().objectsPdf ? "pdf" : "eps") != 0 || !path) {
        job.jobCancelled = 1;
        return -1;
    }
    // Copied so that the pointer can be released at once, before the export runs.
    const std::string file = path;
    DisposePtr(path);
    const UIDList set = CollectObjectExportSet(items, first, last);
    const std::vector<int32> pageList{pageIndex};
    int16 stopped = 0;
    IDFile output(file);
    if (!RunExportCommands(document, &pageList, &set, GetReuseJob().objectsPdf, output, 1, 1, 0, &stopped) ||
        stopped)
        job.jobCancelled = 1;
    // The entry is added after a failed or stopped export too, so the index returned says nothing
    // about success; jobCancelled does.
    ObjectFileTable().push_back(ObjectFileEntry{pageEntry, -1, file, 0, 0});
    return int32(ObjectFileTable().size() - 1);
}

// ---- Geometry -------------------------------------------------------------------------------

Rect4 GetItemSpreadBounds(const UIDRef& item) { return ToRect(BoundsOf(item.db, item.uid)); }

Rect4 GetPageOverhang(const UIDRef& item)
{
    const UID page = OwnerPageOf(item.db, item.uid);
    // An item that no page owns answers zeros, the same as one lying wholly inside.
    if (page == kInvalidUID)
        return {};
    PMRect p = BoundsOf(item.db, page);
    const double b = double(GetReuseJob().bleed) / 65536.0;
    p.right += 2 * b;
    p.bottom += 2 * b;
    return Overhang(GetItemSpreadBounds(item), p);
}

Rect4 GetSheetOverhang(const UIDRef& item)
{
    const UID page = OwnerPageOf(item.db, item.uid);
    if (page == kInvalidUID)
        return {};
    const PMRect p = BoundsOf(item.db, page);
    const double w = GetReuseJob().paperWidth / 65536.0, h = GetReuseJob().paperHeight / 65536.0;
    // The sheet is centred on the page: a 612 x 792 page on a 792 x 1224 sheet gives a sheet from
    // -90 to 702 across and -216 to 1008 down, so an item reaching 710 on the right hangs over by
    // 8.
    const double cx = (p.left + p.right) / 2, cy = (p.top + p.bottom) / 2;
    return Overhang(GetItemSpreadBounds(item), PMRect(cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2));
}

Rect4 GetItemPageRect(const UIDRef& item)
{
    const UID page = OwnerPageOf(item.db, item.uid);
    const PMRect p = BoundsOf(item.db, page);
    const Rect4 b = GetItemSpreadBounds(item);
    // Measured from the page's corner, so the same object on facing pages compares equal: with the
    // page at 612, an item at 650 answers 38.
    return Rect4{b.left - p.left, b.top - p.top, b.right - p.left, b.bottom - p.top};
}

bool GetItemTransform(const UIDRef& item, int32* itemClass, Rect4* bounds, Transform4* transform)
{
    // The transform is tried last and written only on success, so a false answer leaves the three
    // outputs as they were.
    if (!item.db || !item.db->IsValidUID(item.uid) || !TransformOf(item.db, item.uid, transform))
        return false;
    *itemClass = int32(item.db->GetClass(item.uid).Get());
    *bounds = GetItemSpreadBounds(item);
    return true;
}

bool GetContentTransform(const UIDRef& item, int32* contentClass, Rect4* bounds, Transform4* transform)
{
    *contentClass = 0;
    *bounds = {};
    *transform = {};
    // Three sources in order: the optimizer's data, the link entry, then the first child. An item
    // found in the first answers true with class, bounds and transform all zero.
    if (RequestOptimizerItemData(item, nullptr))
        return true;
    if (PlacedContent placed; RequestItemLinkEntry(item, &placed)) {
        *contentClass = placed.contentClass;
        *bounds = Rect4{placed.bounds[0], placed.bounds[1], placed.bounds[2], placed.bounds[3]};
        for (int k = 0; k < 4; ++k)
            transform->v[k] = placed.transform[k];
        return true;
    }
    auto h = Get<IHierarchy>(item.db, item.uid, IID_IHIERARCHY);
    const UID child = h && h->GetChildCount() > 0 ? h->GetChildUID(0) : kInvalidUID;
    // False here means no content at all; the outputs stay zero.
    if (child == kInvalidUID)
        return false;
    *contentClass = int32(item.db->GetClass(child).Get());
    // The child is measured from the item's corner: an item at 100 with its content at 90 answers
    // -10, wherever the pair is moved.
    const Rect4 outer = GetItemSpreadBounds(item);
    const Rect4 inner = ToRect(BoundsOf(item.db, child));
    *bounds = Rect4{inner.left - outer.left, inner.top - outer.top, inner.right - outer.left, inner.bottom - outer.top};
    // Content without a transform still counts as found, with its class and bounds.
    if (!TransformOf(item.db, child, transform))
        *transform = {};
    return true;
}

int32 GetItemPageIndex(const UIDRef& item)
{
    // The outermost owner (a group's member answers its group's page).
    UID top = item.uid;
    // Stops below the spread layer, and after 64 steps at the latest.
    for (int guard = 0; guard < 64; ++guard) {
        auto h = Get<IHierarchy>(item.db, top, IID_IHIERARCHY);
        const UID parent = h ? h->GetParentUID() : kInvalidUID;
        if (parent == kInvalidUID || item.db->GetClass(parent) == kSpreadLayerBoss)
            break;
        top = parent;
    }
    InterfacePtr<IPageList> pages(item.db, item.db ? item.db->GetRootUID() : kInvalidUID, IID_IPAGELIST);
    const UID page = OwnerPageOf(item.db, top);
    // -1 also stands for an item that lies on no page.
    return pages && page != kInvalidUID ? pages->GetPageIndex(page) : -1;
}

int32 GetItemImageKind(const UIDRef& item)
{
    IDataBase* db = item.db;
    if (!db || !db->IsValidUID(item.uid))
        return 0;
    if (db->GetClass(item.uid) == kPlacedPDFItemBoss)
        return 1;
    auto h = Get<IHierarchy>(db, item.uid, IID_IHIERARCHY);
    // A frame counts as a placed PDF only when that is its single child; with a second child it
    // answers 0.
    if (db->GetClass(item.uid) == kSplineItemBoss && h && h->GetChildCount() == 1 &&
        db->GetClass(h->GetChildUID(0)) == kPlacedPDFItemBoss)
        return 1;
    return 0;
}

std::string GetPlacedGraphicPath(const UIDRef& item)
{
    auto frame = Get<IGraphicFrameData>(item.db, item.uid, IID_IGRAPHICFRAMEDATA);
    // Text frames and empty frames answer an empty path.
    if (!frame || frame->IsTextFrame() || !frame->HasContent())
        return {};
    // The link belongs to the content, not to the frame around it.
    auto link = Get<ILinkData>(item.db, frame->GetContentUID(), IID_ILINKDATA);
    return link ? link->GetPath() : std::string();
}
