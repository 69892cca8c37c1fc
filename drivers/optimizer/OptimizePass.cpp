// The optimise pass behind request 571 (OptimizerShell.h): every page's
// items, back to front, cut into runs of static items; each run exported once
// as EPS (StaticExport.cpp) and replaced by one plain frame on the layer
// "_Corvane_" that notes the file and the bounds it covers ('WZKp' in the
// optimiser's own frame tag data).
//
// The run walk of one page (items back to front):
//   static x:     deferred when it overlaps a deferred item, else run
//   variable x:   blocked already        -> deferred
//                 run empty or no overlap -> nothing
//                 overlaps the run        -> deferred, blocked, blocker := x
// At the end the run is exported and replaced (its frame sent behind the
// blocker); the deferred items are walked again from a fresh state.
//
// Modes 2 and 3 optimise the master spreads too: each master with items is
// copied onto new pages at the document's end (its items overridden there,
// then the master taken off), those pages go through the same loop, and
// their result replaces the master's items before the pages are deleted.
//
// Invariant: an item is deleted only when its run's EPS was written and its
// replacement frame holds the run's data; any failure keeps the run's items
// and sets stopFlag, which ends the page loop.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/KeyedRecordStore.h"
#include "drivers/optimizer/OptimizerIDs.h"
#include "drivers/optimizer/OptimizerShell.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/Arranger.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/FileUtils.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/ICommand.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocumentLayer.h"
#include "platform/sdk/IGeometry.h"
#include "platform/sdk/IGraphicFrameData.h"
#include "platform/sdk/IGraphicStyle.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IImportFileCmdData.h"
#include "platform/sdk/ILayerList.h"
#include "platform/sdk/ILayerUtils.h"
#include "platform/sdk/ILink.h"
#include "platform/sdk/ILockPosition.h"
#include "platform/sdk/IMasterSpreadList.h"
#include "platform/sdk/IMasterSpreadUtils.h"
#include "platform/sdk/IPageCommands.h"
#include "platform/sdk/IPageItemListUtils.h"
#include "platform/sdk/IPageItemTypeUtils.h"
#include "platform/sdk/IPageItemUtils.h"
#include "platform/sdk/IPageList.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ISpreadCmdData.h"
#include "platform/sdk/ISpreadLayer.h"
#include "platform/sdk/ISpreadList.h"
#include "platform/sdk/ISwatches.h"
#include "platform/sdk/ITextAttributes.h"
#include "platform/sdk/IUIDData.h"
#include "platform/sdk/IWorkspace.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/SDKLayoutHelper.h"
#include "platform/sdk/SpreadItemIteration.h"
#include "platform/sdk/Utils.h"

namespace {

constexpr const char* kLayerName = "_Corvane_";
constexpr int32 kPathField = 1024;
constexpr int32 kBoundsRecord = 16;
// Classes the item iteration leaves where they are.
constexpr uint32 kUnmovedClassA = 1295, kUnmovedClassB = 13057;

template <typename T>
InterfacePtr<T> Get(IDataBase* db, UID uid, PMIID iid)
{
    return InterfacePtr<T>(db, db && uid != kInvalidUID ? uid : kInvalidUID, iid);
}

PMRect BoundsOf(const UIDRef& item)
{
    auto g = Get<IGeometry>(item.GetDataBase(), item.GetUID(), IID_IGEOMETRY);
    return g ? g->GetBounds() : PMRect();
}

bool Intersect(const PMRect& a, const PMRect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool OverlapsAnyItem(const UIDRef& x, const std::vector<UIDRef>& list)
{
    const PMRect b = BoundsOf(x);
    for (const UIDRef& other : list)
        if (Intersect(b, BoundsOf(other)))
            return true;
    return false;
}

bool IsStatic(const UIDRef& item) { return !RequestHasLinks(item) && !RequestControlFrameKind(item); }

int32 Fixed(double v) { return int32(std::floor(v * 65536.0 + 0.5)); }

ErrorCode Process(ICommand* cmd)
{
    if (!cmd)
        return kFailure;
    const ErrorCode err = CmdUtils::ProcessCommand(cmd);
    if (err != kSuccess)
        ErrorUtils::PMResetGlobalErrorCode();
    return err;
}

// Every page as {spread, position in the spread}: the document's pages,
// then those of the master spreads when asked.
std::vector<std::pair<UID, int32>> PagesOf(const UIDRef& document, bool withMasters)
{
    std::vector<std::pair<UID, int32>> out;
    IDataBase* db = document.GetDataBase();
    if (auto pages = Get<IPageList>(db, document.GetUID(), IID_IPAGELIST))
        for (int32 p = 0; p < pages->GetPageCount(); ++p) {
            auto h = Get<IHierarchy>(db, pages->GetNthPageUID(p), IID_IHIERARCHY);
            auto spread = Get<ISpread>(db, h ? h->GetSpreadUID() : kInvalidUID, IID_ISPREAD);
            if (spread)
                out.emplace_back(h->GetSpreadUID(), spread->GetPageIndex(pages->GetNthPageUID(p)));
        }
    auto masters = Get<IMasterSpreadList>(db, withMasters ? document.GetUID() : kInvalidUID, IID_IMASTERSPREADLIST);
    if (masters)
        for (int32 m = 0; m < masters->GetMasterSpreadCount(); ++m)
            if (auto spread = Get<ISpread>(db, masters->GetNthMasterSpreadUID(m), IID_ISPREAD))
                for (int32 p = 0; p < spread->GetNumPages(); ++p)
                    out.emplace_back(masters->GetNthMasterSpreadUID(m), p);
    return out;
}

std::vector<UIDRef> ItemsOnPage(IDataBase* db, UID spreadUID, int32 position)
{
    std::vector<UIDRef> out;
    auto spread = Get<ISpread>(db, spreadUID, IID_ISPREAD);
    if (!spread)
        return out;
    UIDList list(db);
    spread->GetItemsOnPage(position, &list, 0);
    for (UID uid : list)
        out.emplace_back(db, uid);
    return out;
}

void UnlockAllLayers(const UIDRef& document)
{
    IDataBase* db = document.GetDataBase();
    auto layers = Get<ILayerList>(db, document.GetUID(), IID_ILAYERLIST);
    for (int32 i = 0; layers && i < layers->GetCount(); ++i)
        if (auto layer = Get<IDocumentLayer>(db, layers->GetNthLayerUID(i), IID_IDOCUMENTLAYER); layer && layer->IsLocked())
            layer->SetLocked(0);
}

// A group item `index` of the page's list that overlaps a blocking item of
// the list other than its own members: a placed graphic, a text frame, or an
// item the engine extracts.
bool OverlapsBlockingItem(const std::vector<UIDRef>& list, size_t index)
{
    Utils<IPageItemTypeUtils> types;
    const UIDRef& group = list[index];
    if (!types || !types->IsGroup(group))
        return false;
    UIDList members(group.GetDataBase());
    if (auto h = Get<IHierarchy>(group.GetDataBase(), group.GetUID(), IID_IHIERARCHY))
        h->GetDescendents(&members);
    const PMRect b = BoundsOf(group);
    for (size_t j = 0; j < list.size(); ++j) {
        const UIDRef& other = list[j];
        if (j == index || members.Contains(other.GetUID()) || !Intersect(b, BoundsOf(other)))
            continue;
        if (types->IsGraphicFrame(other) || types->IsTextFrame(other) || RequestItemExtractionType(other))
            return true;
    }
    return false;
}

// The workspace's ungroup preference is 0 while the pass ungroups, and what
// it was afterwards.
class UngroupPrefsScope {
public:
    UngroupPrefsScope()
    {
        InterfacePtr<IWorkspace> ws(GetExecutionContextSession() ? GetExecutionContextSession()->QueryWorkspace()
                                                                 : nullptr);
        InterfacePtr<IIntData> value(ws, IID_IUNGROUPPREFS);
        fHave = bool(value);
        fSaved = value ? value->GetInt() : 0;
        if (fHave && fSaved != 0)
            Set(0);
    }
    ~UngroupPrefsScope()
    {
        if (fHave && fSaved != 0)
            Set(fSaved);
    }
    UngroupPrefsScope(const UngroupPrefsScope&) = delete;
    UngroupPrefsScope& operator=(const UngroupPrefsScope&) = delete;

private:
    static void Set(int32 v)
    {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetUngroupPrefsCmdBoss));
        InterfacePtr<IIntData> data(cmd, IID_IUNGROUPPREFSCMDDATA);
        if (cmd && data) {
            data->Set(v);
            Process(cmd.get());
        }
    }
    bool fHave = false;
    int32 fSaved = 0;
};

// Groups that hold tagged content come apart, level by level, unless the
// group keeps its members and lies over a blocking item; in mode 4 the pass
// ends here.
void UngroupTaggedGroups(const UIDRef& document)
{
    IDataBase* db = document.GetDataBase();
    Utils<IPageItemUtils> utils;
    Utils<IFrameUtils> frames;
    const UngroupPrefsScope prefs;
    for (const auto& [spread, position] : PagesOf(document, true)) {
        for (bool again = true; again;) {
            again = false;
            const std::vector<UIDRef> items = ItemsOnPage(db, spread, position);
            for (size_t k = items.size(); k-- > 0;) {
                const UIDRef& item = items[k];
                if (db->GetClass(item.GetUID()) != kGroupItemBoss || !RequestHasLinks(item))
                    continue;
                if (frames && frames->KeepsGroup(item) && OverlapsBlockingItem(items, k))
                    continue;
                InterfacePtr<ICommand> cmd(utils ? utils->QueryUngroupCmd(UIDList(item)) : nullptr);
                if (Process(cmd.get()) != kSuccess) {
                    again = false;
                    break;
                }
                again = true;
            }
        }
    }
}

// The new layer, or error 1 with the alert when the document has it already.
ErrorCode PrepareOptimizerLayer(const UIDRef& document, UIDRef* layer)
{
    IDataBase* db = document.GetDataBase();
    auto layers = Get<ILayerList>(db, document.GetUID(), IID_ILAYERLIST);
    if (layers && layers->FindByName(PMString(kLayerName)) != kInvalidUID) {
        ShowOptimizerAlert(optimizer_keys::kLayerConflict, 0);
        return 1;
    }
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewLayerCmdBoss));
    InterfacePtr<INewLayerCmdData> data(cmd, IID_INEWLAYERCMDDATA);
    if (!cmd || !data)
        return kFailure;
    data->Set(document, PMString(kLayerName), 1, 0, 1);
    const ErrorCode err = Process(cmd.get());
    if (err == kSuccess && cmd->GetItemList() && !cmd->GetItemList()->IsEmpty())
        *layer = cmd->GetItemList()->GetRef(0);
    return err;
}

bool IsEmptyGraphicFrame(const UIDRef& item)
{
    auto frame = Get<IGraphicFrameData>(item.GetDataBase(), item.GetUID(), IID_IGRAPHICFRAMEDATA);
    return frame && !frame->IsTextFrame();
}

// The placed graphic's link pointed at the file of the same name in folder.
ErrorCode RelinkGraphicToFolder(const UIDRef& item, const IDFile& folder)
{
    IDataBase* db = item.GetDataBase();
    auto h = Get<IHierarchy>(db, item.GetUID(), IID_IHIERARCHY);
    auto links = Get<ILinkManager>(db, db->GetRootUID(), IID_ILINKMANAGER);
    if (!h || h->GetChildCount() == 0 || !links)
        return kSuccess;
    UIDList found(db);
    links->QueryLinksByObjectUID(h->GetChildUID(0), &found);
    auto link = Get<ILink>(db, found.IsEmpty() ? kInvalidUID : found[0], IID_ILINK);
    auto resource = Get<ILinkResource>(db, link ? link->GetResource() : kInvalidUID, IID_ILINKRESOURCE);
    Utils<ILinkUtils> facade;
    if (!resource || !facade)
        return kSuccess;
    IDFile target = folder;
    FileUtils::AppendPath(&target, resource->GetShortName());
    const URI uri = URIUtils::FileToURI(target);
    const UIDRef linkRef(db, found[0]);
    if (!facade->CanRelinkLink(linkRef, uri))
        return kFailure;
    ErrorCode err = kSuccess;
    db->BeginTransaction();
    facade->RelinkLink(linkRef, uri, &err);
    db->EndTransaction();
    return err;
}

void RelinkBarCodeGraphics(const UIDRef& document)
{
    IDataBase* db = document.GetDataBase();
    IDFile folder;
    GetOptimizerTempFolder(&folder);
    std::vector<std::pair<UID, int32>> pages = PagesOf(document, true);
    // Master pages first.
    std::rotate(pages.begin(), pages.begin() + PagesOf(document, false).size(), pages.end());
    for (const auto& [spread, position] : pages) {
        const std::vector<UIDRef> items = ItemsOnPage(db, spread, position);
        for (size_t k = items.size(); k-- > 0;)
            if (IsEmptyGraphicFrame(items[k]) && RequestIsTwoDBarCodeFrame(items[k]))
                RelinkGraphicToFolder(items[k], folder);
    }
}

class ZPXLayerMask : public LayerMask {
public:
    explicit ZPXLayerMask(const UIDRef& layer) : fLayer(layer) {}
    bool16 SkipLayer(const UIDRef& spreadLayer) const override
    {
        auto sl = Get<ISpreadLayer>(spreadLayer.GetDataBase(), spreadLayer.GetUID(), IID_ISPREADLAYER);
        if (!sl || sl->IsPagesLayer())
            return 1;
        const UIDRef docLayer(spreadLayer.GetDataBase(), sl->GetDocLayerUID());
        Utils<ILayerUtils> utils;
        auto layer = Get<IDocumentLayer>(docLayer.GetDataBase(), docLayer.GetUID(), IID_IDOCUMENTLAYER);
        // Items of layers that do not show or print stay where they are.
        if (!utils || !layer || !utils->IsSpreadLayerShown(spreadLayer) || !layer->IsPrintable())
            return 1;
        return !utils->IsUserLayer(docLayer) || docLayer.GetUID() == fLayer.GetUID();
    }

private:
    UIDRef fLayer;
};

class ZPXItemManipulator : public ItemManipulator {
public:
    explicit ZPXItemManipulator(UIDList* list) : fList(list) {}
    bool16 Manipulate(const UIDRef& item) override
    {
        const uint32 cls = item.GetDataBase()->GetClass(item.GetUID()).Get();
        if (cls == kUnmovedClassA || cls == kUnmovedClassB)
            return 0;
        fList->Append(item.GetUID());
        return 1;
    }

private:
    UIDList* fList;
};

ErrorCode MoveItemsToOptimizerLayer(const UIDRef& document, const UIDRef& layer)
{
    IDataBase* db = document.GetDataBase();
    auto spreads = Get<ISpreadList>(db, document.GetUID(), IID_ISPREADLIST);
    for (int32 s = 0; spreads && s < spreads->GetSpreadCount(); ++s) {
        UIDList items(db);
        ZPXItemManipulator manipulator(&items);
        IterateSpreadItems(UIDRef(db, spreads->GetNthSpreadUID(s)), ZPXLayerMask(layer), manipulator);
        if (items.IsEmpty())
            continue;
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kMoveToLayerCmdBoss));
        InterfacePtr<IUIDData> data(cmd, IID_IUIDDATA);
        if (!cmd || !data)
            return kFailure;
        data->Set(layer);
        cmd->SetItemList(items);
        if (const ErrorCode err = Process(cmd.get()); err != kSuccess)
            return err;
    }
    return kSuccess;
}

// A master spread's items, taken out onto temporary document pages that the
// page loop optimises like any other, and put back afterwards.
struct TempMasterSpreadEntry {
    UIDRef spread;
    int32 master;
    std::vector<UID> taken;   // the master's items copied onto the spread
};

bool HasItems(IDataBase* db, UID spreadUID)
{
    auto spread = Get<ISpread>(db, spreadUID, IID_ISPREAD);
    for (int32 p = 0; spread && p < spread->GetNumPages(); ++p)
        if (!ItemsOnPage(db, spreadUID, p).empty())
            return true;
    return false;
}

ErrorCode ApplyMaster(const UIDList& pages, const UIDRef& master)
{
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kApplyParentPageCmdBoss));
    InterfacePtr<IApplyMasterCmdData> data(cmd, IID_IAPPLYMASTERCMDDATA);
    if (!cmd || !data)
        return kFailure;
    data->Set(master, 1);
    cmd->SetItemList(pages);
    return Process(cmd.get());
}

void DeleteSpread(const UIDRef& spread)
{
    InterfacePtr<ICommand> drop(CmdUtils::CreateCommand(kDeleteSpreadCmdBoss));
    InterfacePtr<IBoolData> withItems(drop, IID_IBOOLDATA);
    if (drop && withItems) {
        withItems->Set(1);
        drop->SetItemList(UIDList(spread));
        Process(drop.get());
    }
}

std::vector<TempMasterSpreadEntry> MaterializeMasterSpreads(const UIDRef& document)
{
    std::vector<TempMasterSpreadEntry> out;
    IDataBase* db = document.GetDataBase();
    auto masters = Get<IMasterSpreadList>(db, document.GetUID(), IID_IMASTERSPREADLIST);
    auto spreads = Get<ISpreadList>(db, document.GetUID(), IID_ISPREADLIST);
    Utils<ITouchedPageUtils> pageUtils;
    for (int32 i = 0; masters && spreads && i < masters->GetMasterSpreadCount(); ++i) {
        const UIDRef master(db, masters->GetNthMasterSpreadUID(i));
        auto ms = Get<ISpread>(db, master.GetUID(), IID_ISPREAD);
        if (!ms || ms->GetNumPages() == 0 || !HasItems(db, master.GetUID()))
            continue;
        // As many pages as the master has, of its size, in a spread at the end.
        InterfacePtr<ICommand> add(CmdUtils::CreateCommand(kNewPageCmdBoss));
        InterfacePtr<INewPageCmdData> data(add, IID_INEWPAGECMDDATA);
        InterfacePtr<IIntData> basedOn(add, IID_INEWPAGEMASTERDATA);
        if (!add || !data || !basedOn)
            continue;
        const PMRect size = BoundsOf(UIDRef(db, ms->GetNthPageUID(0)));
        data->Set(document, -1, ms->GetNumPages(), PMRect(0, 0, size.Width(), size.Height()));
        basedOn->Set(-1);
        if (Process(add.get()) != kSuccess || !add->GetItemList() || add->GetItemList()->IsEmpty())
            continue;
        const UIDList pages = *add->GetItemList();
        const UIDRef spread(db, spreads->GetNthSpreadUID(spreads->GetSpreadCount() - 1));
        // The master's items become the pages' own; then no master. Pages
        // that did not get them would print as pages of the job: they go.
        InterfacePtr<ICommand> override(pageUtils ? pageUtils->QueryOverrideMasterItemsCmd(pages, kInvalidUID, 14)
                                                  : nullptr);
        if (ApplyMaster(pages, master) != kSuccess || Process(override.get()) != kSuccess ||
            ApplyMaster(pages, UIDRef()) != kSuccess) {
            DeleteSpread(spread);
            continue;
        }
        // Copies of the items of the masters it is based on stay theirs: the
        // master shows them still, and they are optimised with their own.
        UIDList inherited(db);
        std::vector<UID> taken;
        for (UID copy : *override->GetItemList())
            if (auto mark = Get<IMasterItem>(db, copy, IID_IMASTERITEM))
                if (auto from = Get<IHierarchy>(db, mark->GetMasterItemUID(), IID_IHIERARCHY)) {
                    if (from->GetSpreadUID() == master.GetUID())
                        taken.push_back(mark->GetMasterItemUID());
                    else
                        inherited.Append(copy);
                }
        if (!inherited.IsEmpty()) {
            InterfacePtr<ICommand> del(CmdUtils::CreateCommand(kDeleteItemsCmdBoss));
            if (del) {
                del->SetItemList(inherited);
                Process(del.get());
            }
        }
        if (auto update = Get<IDocumentUpdate>(db, document.GetUID(), IID_IDOCUMENTUPDATE))
            update->UpdateDocument();
        out.push_back({spread, i, std::move(taken)});
    }
    return out;
}

void ReturnMasterSpreads(const UIDRef& document, const std::vector<TempMasterSpreadEntry>& temps)
{
    IDataBase* db = document.GetDataBase();
    auto masters = Get<IMasterSpreadList>(db, document.GetUID(), IID_IMASTERSPREADLIST);
    for (const TempMasterSpreadEntry& temp : temps) {
        const UID master = masters ? masters->GetNthMasterSpreadUID(temp.master) : kInvalidUID;
        // The master items that were taken out go once the optimised ones
        // are in (a failed move leaves the master as it was); those the
        // pages did not take (hidden layers, the pasteboard) stay.
        UIDList own(db);
        for (UID uid : temp.taken)
            if (db->IsValidUID(uid) && !own.Contains(uid))
                own.Append(uid);
        InterfacePtr<ICommand> move(CmdUtils::CreateCommand(kMoveItemsToMasterCmdBoss));
        InterfacePtr<ISpreadPairCmdData> pair(move, IID_ISPREADPAIRCMDDATA);
        if (master != kInvalidUID && move && pair)
            pair->Set(temp.spread, UIDRef(db, master));
        if (master == kInvalidUID || !move || !pair || Process(move.get()) != kSuccess) {
            DeleteSpread(temp.spread);
            continue;
        }
        InterfacePtr<ICommand> del(CmdUtils::CreateCommand(kDeleteItemsCmdBoss));
        if (del && !own.IsEmpty()) {
            del->SetItemList(own);
            Process(del.get());
        }
        DeleteSpread(temp.spread);
    }
}

// A page's own frames, shapes and interactive items stay; a group gives its
// frames and shapes, through nested groups.
void AppendFrames(IDataBase* db, UID item, std::vector<UIDRef>* out, bool member = false)
{
    const ClassID cls = db->GetClass(item);
    if (cls == kGroupItemBoss) {
        auto h = Get<IHierarchy>(db, item, IID_IHIERARCHY);
        for (int32 c = 0; h && c < h->GetChildCount(); ++c)
            AppendFrames(db, h->GetChildUID(c), out, true);
    } else if (cls == kSplineItemBoss || (!member && cls == kInteractiveItemBoss)) {
        out->emplace_back(db, item);
    }
}

std::vector<UIDRef> CollectOptimizerPageItems(const UIDRef& document, int32 page, const UIDRef& layer)
{
    IDataBase* db = document.GetDataBase();
    std::vector<UIDRef> kept;
    const auto pages = PagesOf(document, false);
    if (page < 0 || size_t(page) >= pages.size())
        return kept;
    const std::vector<UIDRef> items = ItemsOnPage(db, pages[size_t(page)].first, pages[size_t(page)].second);
    for (size_t k = items.size(); k-- > 0;) {
        auto h = Get<IHierarchy>(db, items[k].GetUID(), IID_IHIERARCHY);
        auto sl = Get<ISpreadLayer>(db, h ? h->GetLayerUID() : kInvalidUID, IID_ISPREADLAYER);
        if (!sl || sl->GetDocLayerUID() != layer.GetUID())
            continue;
        AppendFrames(db, items[k].GetUID(), &kept);
    }
    UIDList locked(db);
    for (const UIDRef& item : kept)
        if (auto lock = Get<ILockPosition>(db, item.GetUID(), IID_ILOCKPOSITION); lock && lock->IsLocked())
            locked.Append(item.GetUID());
    if (!locked.IsEmpty()) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetLockPositionCmdBoss));
        InterfacePtr<IBoolData> value(cmd, IID_IBOOLDATA);
        if (cmd && value) {
            value->Set(0);
            cmd->SetItemList(locked);
            Process(cmd.get());
        }
    }
    UIDList sorted(db);
    for (const UIDRef& item : kept)
        sorted.Append(item.GetUID());
    Arranger::SortItemsBackToFront(sorted);
    std::vector<UIDRef> out;
    for (UID uid : sorted)
        out.emplace_back(db, uid);
    return out;
}

// The replacement frame on "_Corvane_": the page grown by the offsets.
UIDRef MakeStaticContentFrame(const UIDRef& document, int32 page, const std::string& placedPath)
{
    IDataBase* db = document.GetDataBase();
    auto pages = Get<IPageList>(db, document.GetUID(), IID_IPAGELIST);
    const UID pageUID = pages ? pages->GetNthPageUID(page) : kInvalidUID;
    auto h = Get<IHierarchy>(db, pageUID, IID_IHIERARCHY);
    auto layers = Get<ILayerList>(db, document.GetUID(), IID_ILAYERLIST);
    if (!h || !layers)
        return UIDRef();
    const int32 found = layers->GetLayerIndex(layers->FindByName(PMString(kLayerName)));
    SDKLayoutHelper helper;
    const UIDRef spreadLayer = helper.GetSpreadLayerRef(UIDRef(db, h->GetSpreadUID()), found < 0 ? 1 : found);
    const OptimizerOptions& o = Optimizer();
    auto points = [&](int32 k) { return PMReal(double(o.offsets[k]) / 65536.0); };
    const PMRect p = BoundsOf(UIDRef(db, pageUID));
    const PMRect bounds(p.left - points(1), p.top - points(0), p.right + points(3), p.bottom + points(2));
    if (!placedPath.empty())
        return helper.PlaceFileInFrame(IDFile(placedPath), spreadLayer, bounds);
    return helper.CreateRectangleFrame(spreadLayer, bounds);
}

ErrorCode StyleStaticContentFrame(const UIDRef& frame)
{
    Utils<ISwatchUtils> swatches;
    const UID none = swatches ? swatches->FindSwatch(frame.GetDataBase(), PMString("None")) : kInvalidUID;
    InterfacePtr<ICommand> cmd(GraphicAttributeUtils::CreateApplyCmd(UIDList(frame)));
    InterfacePtr<IGraphicAttrCmdData> data(cmd, IID_IGRAPHICATTRCMDDATA);
    if (!cmd || !data)
        return kFailure;
    data->AddAttribute(GraphicAttributeUtils::StrokeColor(none));
    data->AddAttribute(GraphicAttributeUtils::FillColor(none));
    data->AddAttribute(GraphicAttributeUtils::StrokeWeight(0));
    return Process(cmd.get());
}

void SendBehindItem(const UIDRef& frame, const UIDRef& blocker)
{
    if (!frame.GetDataBase() || !blocker.GetDataBase())
        return;
    for (int guard = 0; guard < 100000 && !Arranger::IsLessThan(frame, blocker); ++guard) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSendBackwardCmdBoss));
        if (!cmd)
            return;
        cmd->SetItemList(UIDList(frame));
        if (Process(cmd.get()) != kSuccess)
            return;
    }
}

int16 StoreOptimizerItemData(const UIDRef& frame, const std::string& path, const std::vector<UIDRef>& items)
{
    if (!frame.GetDataBase())
        return 0;
    const uint32 length = uint32(kPathField + kBoundsRecord * items.size());
    Ptr block = NewPtrClear(Size(length));
    if (!block)
        return 0;
    if (!Optimizer().placeFileFlag)
        std::memcpy(block, path.data(), std::min<size_t>(path.size(), kPathField - 1));
    for (size_t k = 0; k < items.size(); ++k) {
        const PMRect b = BoundsOf(items[k]);
        const int32 v[4] = {Fixed(b.left), Fixed(b.top), Fixed(b.right), Fixed(b.bottom)};
        std::memcpy(block + kPathField + kBoundsRecord * k, v, sizeof v);
    }
    return SetObjectBlobItem(kOptimizerRecordIDs, frame.GetDataBase(), frame.GetUID(), kKeyedRecordPageItem,
                             kOptimizerItemTag, block, length);
}

// One run exported and replaced; false (stopFlag set, items kept) on any failure.
bool ReplaceRun(const UIDRef& document, int32 page, const std::vector<UIDRef>& run, const UIDRef& blocker)
{
    OptimizerOptions& o = Optimizer();
    // The path field holds 1,023 bytes: a longer path would name another file.
    const std::string path = MakeOptimizerFileName(document);
    if (path.size() >= size_t(kPathField)) {
        const PMString shown = PMString::FromUTF8(path);
        ShowOptimizerAlert(optimizer_keys::kPathTooLong, 0, &shown);
        o.stopFlag = 1;
        return false;
    }
    if (!ExportStaticRun(document, page, run, path)) {
        o.stopFlag = 1;
        return false;
    }
    const UIDRef frame = MakeStaticContentFrame(document, page, o.placeFileFlag ? path : std::string());
    if (!frame.GetDataBase() || frame.GetUID() == kInvalidUID) {
        o.stopFlag = 1;
        return false;
    }
    StyleStaticContentFrame(frame);
    if (StoreOptimizerItemData(frame, path, run) != 1) {
        o.stopFlag = 1;
        return false;
    }
    SendBehindItem(frame, blocker);
    return true;
}

void OptimizePages(const UIDRef& document, const UIDRef& layer)
{
    OptimizerOptions& o = Optimizer();
    IDataBase* db = document.GetDataBase();
    UIDList all(db);
    auto pages = Get<IPageList>(db, document.GetUID(), IID_IPAGELIST);
    for (int32 p = 0; pages && p < pages->GetPageCount() && !o.stopFlag; ++p) {
        ApplyOptimizerPagePrefs(p);
        std::vector<UIDRef> items = CollectOptimizerPageItems(document, p, layer);
        while (!items.empty() && !o.stopFlag) {
            std::vector<UIDRef> deferred, run;
            bool blocked = false;
            UIDRef blocker;
            for (const UIDRef& x : items) {
                if (IsStatic(x)) {
                    (OverlapsAnyItem(x, deferred) ? deferred : run).push_back(x);
                } else if (blocked) {
                    deferred.push_back(x);
                } else if (!run.empty() && OverlapsAnyItem(x, run)) {
                    deferred.push_back(x);
                    blocked = true;
                    blocker = x;
                }
            }
            if (run.empty())
                break;
            if (!ReplaceRun(document, p, run, blocker))
                break;
            for (const UIDRef& item : run)
                all.Append(item.GetUID());
            items = deferred;
        }
    }
    if (all.IsEmpty())
        return;
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kDeleteItemsCmdBoss));
    if (cmd) {
        cmd->SetItemList(all);
        Process(cmd.get());
    }
}

}  // namespace

int16 RunVDPOptimizePass(const UIDRef& document, int32 mode)
{
    OptimizerOptions& o = Optimizer();
    o.stopFlag = 0;
    SaveOptimizerExportPrefs();
    ResetOptimizerFileNames(document);
    int16 result = 0;
    UnlockAllLayers(document);
    RequestRemoveMontageFrames(document, &o.stopFlag);
    if (!o.stopFlag) {
        UngroupTaggedGroups(document);
        if (mode != 4) {
            UIDRef layer;
            ErrorCode err = PrepareOptimizerLayer(document, &layer);
            std::vector<TempMasterSpreadEntry> temps;
            if (err == kSuccess) {
                RelinkBarCodeGraphics(document);
                if (mode != 1)
                    temps = MaterializeMasterSpreads(document);
                err = MoveItemsToOptimizerLayer(document, layer);
            }
            if (err == kSuccess) {
                OptimizePages(document, layer);
                ReturnMasterSpreads(document, temps);
            }
            result = int16(err);
        }
    }
    RestoreOptimizerExportPrefs();
    return result;
}

int16 ReadOptimizerItemData(const UIDRef& item, char** pathOut, std::vector<PMRect>* rectsOut)
{
    Ptr data = nullptr;
    int32 length = 0;
    if (!item.GetDataBase() || GetObjectBlobItem(kOptimizerRecordIDs, item.GetDataBase(), item.GetUID(),
                                                 kKeyedRecordPageItem, kOptimizerItemTag, &data, &length) != 1 ||
        !data)
        return 0;
    // Data from a document: the path field ends inside itself and the rest
    // is whole bounds records, else it is not the optimiser's.
    const bool sound = length >= kPathField && (length - kPathField) % kBoundsRecord == 0 &&
                       std::memchr(data, 0, kPathField) != nullptr;
    if (!sound) {
        DisposePtr(data);
        return 0;
    }
    if (pathOut) {
        const size_t n = std::strlen(data);
        Ptr copy = NewPtrClear(Size(n + 1));
        if (copy) {
            std::memcpy(copy, data, n);
            if (*pathOut)
                DisposePtr(*pathOut);
            *pathOut = copy;
        }
    }
    if (rectsOut)
        for (int32 at = kPathField; at + kBoundsRecord <= length; at += kBoundsRecord) {
            int32 v[4];
            std::memcpy(v, data + at, sizeof v);
            rectsOut->emplace_back(v[0] / 65536.0, v[1] / 65536.0, v[2] / 65536.0, v[3] / 65536.0);
        }
    DisposePtr(data);
    return 1;
}
