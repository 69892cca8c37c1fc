// The frame selection suite: links, chart tags and tag names of the page
// items selected in a layout, their merge and proof. VXCVSuiteFrameASB sits
// on the abstract selection and combines the concrete parts
// (SuiteCombine.h); VXCVSuiteFrameCSB does the work on the items it is
// given, VXCVSuiteFrameLayoutCSB gives it the layout's selection, and the
// selection extension reports the suite changed when a command changed the
// frame tag data of a selected item.
//
// MergeSelection owns the first-occurrence tracker while it runs: no other
// may be current then, and none is current, with firstOnSecondPass clear,
// once it has ended, however it ended.
#include <algorithm>
#include <memory>

#include "common/ModelInterfaces.h"
#include "engine/datasources/Progress.h"
#include "engine/merge/DocumentWalkers.h"
#include "engine/merge/FrameTagHelper.h"
#include "engine/merge/ItemRecords.h"
#include "engine/merge/ProofVisitors.h"
#include "engine/merge/PullFrame.h"
#include "engine/pages/HeronSort.h"
#include "engine/pages/TextFrames.h"
#include "engine/run/FirstOnLinks.h"
#include "engine/run/MergeJobState.h"
#include "engine/shell/Alerts.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/EngineStatus.h"
#include "engine/shell/ProductMode.h"
#include "engine/tags/AttributeRecords.h"
#include "engine/tags/DataTagAttributes.h"
#include "engine/tags/suites/SuiteCombine.h"
#include "engine/tags/suites/SuiteFrameParts.h"
#include "engine/tags/suites/SuiteInterfaces.h"
#include "engine/tags/suites/SuiteSupport.h"
#include "engine/tags/suites/SuiteTextParts.h"
#include "engine/tags/SequenceTaggers.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IPlugIn.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/Utils.h"

namespace {

constexpr const char* kFrameProgressKey = "0x1B9B00kVXCVProcessingFrameSelectionMessageStringKey";
constexpr int32 kProgressFromItems = 10;
constexpr int16 kActionFrameStoreFailed = 375;

using suites::IsOwnProduct;
using suites::TagContext;

// One kind of frame record cleared from each item, then the redraw.
using ClearBlobFn = int16 (IVXCVDataTagManager::*)(IDataBase*, UID, tagDataRec&);
int16 ClearEachItem(VXCVSuiteFrameCSB& suite, const UIDList& items, int16 redraw, int16 status, ClearBlobFn clear)
{
    if (status != 0)
        return status;
    for (UID uid : items) {
        TagContext tags;
        if (!tags.Ready())
            break;
        (tags.manager.get()->*clear)(items.GetDataBase(), uid, tags.info);
    }
    suite.InvalidateItems(items, redraw);
    return 0;
}

// One kind of frame record stored on each item: make forms a fresh block
// per item, and a block that cannot be formed ends the walk with its status.
using StoreBlobFn = int16 (IVXCVDataTagManager::*)(IDataBase*, UID, tagDataRec&, Ptr);
template <class Make>
int16 StoreEachItem(VXCVSuiteFrameCSB& suite, const UIDList& items, int16 redraw, int16 status, StoreBlobFn store,
                    Make make)
{
    for (UID uid : items) {
        TagContext tags;
        if (!tags.Ready())
            break;
        Ptr block = nullptr;
        status = make(&block, status);
        if (status != 0)
            break;
        if (block && (tags.manager.get()->*store)(items.GetDataBase(), uid, tags.info, block) != 0)
            ShowErrorKey(kApplySequenceFailedKey);
    }
    suite.InvalidateItems(items, redraw);
    return status;
}

// The first item's record of one kind that is the product's own, given to
// read; another product's block is let go and the next item asked.
using FetchBlobFn = int16 (IVXCVDataTagManager::*)(IDataBase*, UID, tagDataRec&, Ptr*);
template <class Read>
int16 ReadFirstOwnItem(VXCVSuiteFrameCSB& suite, const UIDList& items, int16 redraw, FetchBlobFn fetch, Read read)
{
    for (UID uid : items) {
        TagContext tags;
        if (!tags.Ready())
            break;
        Ptr block = nullptr;
        (tags.manager.get()->*fetch)(items.GetDataBase(), uid, tags.info, &block);
        if (!block)
            continue;
        if (!IsOwnProduct(tags.info[0])) {
            DisposePtr(block);
            continue;
        }
        if (const int16 err = read(block))
            return err;
        break;
    }
    suite.InvalidateItems(items, redraw);
    return 0;
}

// Each item's hierarchy through visit while the tag manager is ready: a
// missing item ends the walk, a failing one ends the call before the redraw.
template <class Visit>
int16 VisitEachItem(VXCVSuiteFrameCSB& suite, const UIDList& items, int16 redraw, int16 status, Visit visit)
{
    if (status != 0)
        return status;
    TagContext tags;
    if (!tags.Ready())
        return 0;
    for (UID uid : items) {
        InterfacePtr<IHierarchy> item(items.GetDataBase(), uid, IID_IHIERARCHY);
        if (!items.GetDataBase() || !item)
            break;
        if (visit(item) != 0)
            return VXCVEngineStatus;
    }
    suite.InvalidateItems(items, redraw);
    return 0;
}

// The alternate calls only mark the record unread and redraw.
template <class Mark>
int16 MarkUnread(VXCVSuiteFrameCSB& suite, const UIDList& items, int16 redraw, int16 status, bool given, Mark mark)
{
    if (status == 0 && given) {
        mark();
        suite.InvalidateItems(items, redraw);
    }
    return status;
}

// ---- Abstract part -----------------------------------------------------------------

class VXCVSuiteFrameASB : public CPMUnknown<IVXCVSuiteFrame> {
public:
    explicit VXCVSuiteFrameASB(IPMUnknown* boss) : CPMUnknown<IVXCVSuiteFrame>(boss) {}

// A call that goes to every concrete part and answers their combined status,
// so that the calls below read as one table.
#define FORWARD(name, params, args)                                                       \
    int16 name params override                                                            \
    {                                                                                     \
        return suites::Process<IVXCVSuiteFrame, int16>(                                   \
            this, IID_IVXCVSUITEFRAME, [&](IVXCVSuiteFrame* s) { return s->name args; }); \
    }

    int16 HasTaggableFrames() override
    {
        return suites::Any<IVXCVSuiteFrame, int16>(this, IID_IVXCVSUITEFRAME,
                                                  [](IVXCVSuiteFrame* s) { return s->HasTaggableFrames(); });
    }
    int32 SetFrameTagName(const PMString& name) override
    {
        return suites::Process<IVXCVSuiteFrame, int32>(
            this, IID_IVXCVSUITEFRAME, [&](IVXCVSuiteFrame* s) { return s->SetFrameTagName(name); });
    }
    int16 CanTagFrames() override
    {
        return suites::Any<IVXCVSuiteFrame, int16>(this, IID_IVXCVSUITEFRAME,
                                                  [](IVXCVSuiteFrame* s) { return s->CanTagFrames(); });
    }
    void GetFrameTagNames(K2Vector<PMString>& names) override
    {
        suites::Each<IVXCVSuiteFrame>(this, IID_IVXCVSUITEFRAME,
                                      [&](IVXCVSuiteFrame* s) { s->GetFrameTagNames(names); });
    }
    int32 GetSelectedFrames(UIDList& frames, int16 keepOption) override
    {
        return suites::Process<IVXCVSuiteFrame, int32>(
            this, IID_IVXCVSUITEFRAME, [&](IVXCVSuiteFrame* s) { return s->GetSelectedFrames(frames, keepOption); });
    }
    FORWARD(ApplyLink, (UIDList items, int16 redraw, const dbLinkRec* link, int16 status),
            (items, redraw, link, status))
    FORWARD(GetLink, (UIDList items, int16 redraw, dbLinkRec* link, int16 status), (items, redraw, link, status))
    FORWARD(ApplyLinkAlt, (UIDList items, int16 redraw, dbLinkRec* link, int16 status), (items, redraw, link, status))
    FORWARD(GetLinkAlt, (UIDList items, int16 redraw, dbLinkRec* link, int16 status), (items, redraw, link, status))
    FORWARD(ClearLinks, (UIDList items, int16 redraw, int16 status), (items, redraw, status))
    FORWARD(MergeSelection, (UIDList items, int16 redraw, int16 status), (items, redraw, status))
    FORWARD(ChangeKeys, (UIDList items, int16 redraw, ConstStringPtr newKey, int16 status, int32* changed),
            (items, redraw, newKey, status, changed))
    FORWARD(ProofSelection, (UIDList items, int16 redraw, int16 status), (items, redraw, status))
    FORWARD(ApplyHeronTag, (UIDList items, int16 redraw, const heronTagRec* tag, int16 status),
            (items, redraw, tag, status))
    FORWARD(GetHeronTag, (UIDList items, int16 redraw, heronTagRec* tag, int16 status), (items, redraw, tag, status))
    FORWARD(ApplyHeronTagAlt, (UIDList items, int16 redraw, heronTagRec* tag, int16 status),
            (items, redraw, tag, status))
    FORWARD(GetHeronTagAlt, (UIDList items, int16 redraw, heronTagRec* tag, int16 status), (items, redraw, tag, status))
    FORWARD(ClearHeronTags, (UIDList items, int16 redraw, int16 status), (items, redraw, status))
    FORWARD(SetActionFrameAttr, (UIDList items, int16 redraw, ActionFrameAttrRec* attr, int16 status),
            (items, redraw, attr, status))
    FORWARD(GetActionFrameAttr, (UIDList items, int16 redraw, ActionFrameAttrRec* attr, int16 status),
            (items, redraw, attr, status))
    FORWARD(ClearActionFrameAttrs, (UIDList items, int16 redraw, int16 status), (items, redraw, status))
#undef FORWARD
};
CREATE_PMINTERFACE(VXCVSuiteFrameASB, kVXCVSuiteFrameASBImpl);

// ---- Layout part -------------------------------------------------------------------

class VXCVSuiteFrameLayoutCSB : public VXCVSuiteFrameCSB {
public:
    explicit VXCVSuiteFrameLayoutCSB(IPMUnknown* boss) : VXCVSuiteFrameCSB(boss) {}
    UIDList* GetSelectionUIDList() const override
    {
        InterfacePtr<ILayoutTarget> target(static_cast<ILayoutTarget*>(QueryInterface(IID_ILAYOUTTARGET)));
        return target ? new UIDList(target->GetItemList(1, 0)) : new UIDList();
    }
};
CREATE_PMINTERFACE(VXCVSuiteFrameLayoutCSB, kVXCVSuiteFrameLayoutCSBImpl);

// ---- Selection extension -----------------------------------------------------------

using VXCVSuiteFrameSelectionExt = suites::SuiteSelectionExtension<VXCVSuiteFrameCSB, IVXCVSuiteFrame>;
CREATE_PMINTERFACE(VXCVSuiteFrameSelectionExt, kVXCVSuiteFrameSelectionExtImpl);

}  // namespace

// ---- Concrete part -----------------------------------------------------------------

std::unique_ptr<UIDList> VXCVSuiteFrameCSB::Selection() const { return std::unique_ptr<UIDList>(GetSelectionUIDList()); }

int16 VXCVSuiteFrameCSB::HasTaggableFrames()
{
    std::unique_ptr<UIDList> items = Selection();
    if (!items || items->IsEmpty())
        return 0;
    return VXCVFrameTagHelper().HasFrameTagData(*items);
}

int32 VXCVSuiteFrameCSB::SetFrameTagName(const PMString& name)
{
    std::unique_ptr<UIDList> items = Selection();
    if (!items)
        return 1;
    const VXCVFrameTagHelper helper;
    helper.KeepTaggedItems(*items);
    if (items->IsEmpty())
        return 1;
    return helper.ApplyFrameTagData(*items, name);
}

int16 VXCVSuiteFrameCSB::CanTagFrames()
{
    InterfacePtr<IVXCVSuiteFrame> self(static_cast<IVXCVSuiteFrame*>(QueryInterface(IID_IVXCVSUITEFRAME)));
    return self ? self->HasTaggableFrames() : 0;
}

void VXCVSuiteFrameCSB::GetFrameTagNames(K2Vector<PMString>& names)
{
    std::unique_ptr<UIDList> items = Selection();
    if (items && !items->IsEmpty())
        VXCVFrameTagHelper().CollectTagNames(*items, names);
}

int32 VXCVSuiteFrameCSB::GetSelectedFrames(UIDList& frames, int16 keepOption)
{
    std::unique_ptr<UIDList> items = Selection();
    frames = items ? *items : UIDList();
    ReplaceFramesWithContent(frames, keepOption);
    return 0;
}

int16 VXCVSuiteFrameCSB::ApplyLink(UIDList items, int16 redraw, const dbLinkRec* link, int16 status)
{
    if (status != 0 || !link)
        return status;
    return StoreEachItem(*this, items, redraw, status, &IVXCVDataTagManager::SetFrameLinkBlob,
                         [&](Ptr* block, int16 s) { return EncodeLinkRecord(link, block, s); });
}

int16 VXCVSuiteFrameCSB::GetLink(UIDList items, int16 redraw, dbLinkRec* link, int16 status)
{
    if (status != 0 || !link)
        return status;
    link->readStatus = -1;
    return ReadFirstOwnItem(*this, items, redraw, &IVXCVDataTagManager::GetFrameLinkBlob, [&](Ptr block) {
        const int16 err = DecodeLinkRecord(block, 1, link, 0);
        if (err == 0)
            link->readStatus = 0;
        return err;
    });
}

int16 VXCVSuiteFrameCSB::ApplyLinkAlt(UIDList items, int16 redraw, dbLinkRec* link, int16 status)
{
    return MarkUnread(*this, items, redraw, status, link != nullptr, [&] { link->readStatus = -1; });
}

int16 VXCVSuiteFrameCSB::GetLinkAlt(UIDList items, int16 redraw, dbLinkRec* link, int16 status)
{
    return ApplyLinkAlt(items, redraw, link, status);
}

int16 VXCVSuiteFrameCSB::ClearLinks(UIDList items, int16 redraw, int16 status)
{
    return ClearEachItem(*this, items, redraw, status, &IVXCVDataTagManager::ClearFrameLinkBlob);
}

int16 VXCVSuiteFrameCSB::MergeSelection(UIDList items, int16 redraw, int16 status)
{
    if (status != 0)
        return status;
    TagContext tags;
    if (!tags.Ready())
        return 0;
    const int16 progress =
        GetAppPrefs().GetByte(kPrefsShowProgress) != 0 && items.Length() >= kProgressFromItems ? 1 : 0;
    VXCVPullFrameCallback visitor(progress, items.Length(), PMString(kFrameProgressKey), 2, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0);
    if (visitor.GetStatus() != 0)
        return VXCVEngineStatus;
    mergeRunState& run = GetMergeRunState();
    run.recomposeNeeded = 0;
    IDataBase* db = items.GetDataBase();
    {
        suites::FirstOnScope firstOn(db);
        bool again = true;
        while (again) {
            for (UID uid : items) {
                InterfacePtr<IHierarchy> item(db, uid, IID_IHIERARCHY);
                if (!db || !item)
                    break;
                if (MergeIntoPageItem(item) != 0)
                    return VXCVEngineStatus;
            }
            again = suites::FirstOnScope::NeedsSecondPass();
        }
    }
    InvalidateItems(items, redraw);
    if (run.recomposeNeeded && db) {
        RecomposeDocumentByRef(db, db->GetRootUID(), 1);
        run.recomposeNeeded = 0;
    }
    return 0;
}

int16 VXCVSuiteFrameCSB::ChangeKeys(UIDList items, int16 redraw, ConstStringPtr newKey, int16 status,
                                    int32* changedCount)
{
    return VisitEachItem(*this, items, redraw, status,
                         [&](IHierarchy* item) { return ChangeKeysOfItem(item, newKey, changedCount); });
}

int16 VXCVSuiteFrameCSB::ProofSelection(UIDList items, int16 redraw, int16 status)
{
    return VisitEachItem(*this, items, redraw, status, [this](IHierarchy* item) { return ProofOneItem(item); });
}

int16 VXCVSuiteFrameCSB::ApplyHeronTag(UIDList items, int16 redraw, const heronTagRec* tag, int16 status)
{
    if (status != 0 || !tag)
        return status;
    return StoreEachItem(*this, items, redraw, status, &IVXCVDataTagManager::SetFrameHeronBlob,
                         [&](Ptr* block, int16 s) {
                             heronTagRec* copy = nullptr;
                             s = DuplicateHeronTagRec(tag, &copy, s);
                             *block = reinterpret_cast<Ptr>(copy);
                             return s;
                         });
}

int16 VXCVSuiteFrameCSB::GetHeronTag(UIDList items, int16 redraw, heronTagRec* tag, int16 status)
{
    if (status != 0 || !tag)
        return status;
    SetHeronFound(tag, -1);
    return ReadFirstOwnItem(*this, items, redraw, &IVXCVDataTagManager::GetFrameHeronBlob, [&](Ptr block) {
        const int16 err = CopyHeronTagRec(reinterpret_cast<heronTagRec*>(block), 1, tag, 0);
        if (err == 0)
            SetHeronFound(tag, 0);
        return err;
    });
}

int16 VXCVSuiteFrameCSB::ApplyHeronTagAlt(UIDList items, int16 redraw, heronTagRec* tag, int16 status)
{
    return MarkUnread(*this, items, redraw, status, tag != nullptr, [&] { SetHeronFound(tag, -1); });
}

int16 VXCVSuiteFrameCSB::GetHeronTagAlt(UIDList items, int16 redraw, heronTagRec* tag, int16 status)
{
    return ApplyHeronTagAlt(items, redraw, tag, status);
}

int16 VXCVSuiteFrameCSB::ClearHeronTags(UIDList items, int16 redraw, int16 status)
{
    return ClearEachItem(*this, items, redraw, status, &IVXCVDataTagManager::ClearFrameHeronBlob);
}

int16 VXCVSuiteFrameCSB::SetActionFrameAttr(UIDList items, int16 redraw, ActionFrameAttrRec* attr, int16 status)
{
    if (status != 0)
        return status;
    if (!attr)
        return 0;
    // The items before a failed one keep their new record.
    for (UID uid : items)
        if (EncodeActionFrameAttrRec(items.GetDataBase(), uid, attr) != 0)
            return kActionFrameStoreFailed;
    InvalidateItems(items, redraw);
    return 0;
}

int16 VXCVSuiteFrameCSB::GetActionFrameAttr(UIDList items, int16 redraw, ActionFrameAttrRec* attr, int16 status)
{
    if (status != 0 || !attr)
        return status;
    attr->status = -1;
    // An item without a record decodes as 0 too; the first record is wanted.
    for (UID uid : items)
        if (DecodeActionFrameAttrRec(items.GetDataBase(), uid, attr) == 0 && attr->status == 0)
            break;
    InvalidateItems(items, redraw);
    return status;
}

int16 VXCVSuiteFrameCSB::ClearActionFrameAttrs(UIDList items, int16 redraw, int16 status)
{
    if (status != 0)
        return status;
    for (UID uid : items)
        ClearActionFrameAttrRec(items.GetDataBase(), uid);
    InvalidateItems(items, redraw);
    return status;
}

void VXCVSuiteFrameCSB::HandleSuiteDataChange(SelectionBroadcastData* data, ClassID theChange, void* message)
{
    auto* note = static_cast<SelectionNoticeMessage*>(message);
    if (!data || theChange != kCommandProcessedNotice || !note || !note->command)
        return;
    if (note->protocol != IID_IVXCVFRAMETAGDATA && note->protocol != IID_IVXCVFRAMETAGDATA_TARIFEX)
        return;
    if (note->command->GetCommandState() != ICommand::kDone)
        return;
    const UIDList* changed = note->command->GetItemList();
    if (changed && IsAnyInSelection(*changed))
        data->Insert(IID_IVXCVSUITEFRAME, nullptr);
}

std::vector<PMIID>* VXCVSuiteFrameCSB::GetObservedInterfaceIDs()
{
    return new std::vector<PMIID>{IID_IVXCVFRAMETAGDATA, IID_IVXCVFRAMETAGDATA_TARIFEX};
}

int32 VXCVSuiteFrameCSB::ProofOneItem(IHierarchy* item)
{
    IDataBase* db = GetDataBase(item);
    const UID uid = GetUID(item);
    const ClassID cls = db && uid != kInvalidUID ? db->GetClass(uid) : kInvalidClass;
    int32 answer = 0;
    if (cls == kSplineItemBoss || cls == kMultiColumnItemBoss) {
        VXCVProofFrameCallback frames(0, 0, PMString(), 2);
        VXCVProofStoryCallback stories(0, 0, PMString());
        if (frames.GetStatus() != 0 || stories.GetStatus() != 0)
            return 1;
        UIDRef ref(db, uid);
        InterfacePtr<ITextModel> story(QueryFrameTextModel(db, uid));
        if (cls == kSplineItemBoss) {
            if (!story) {
                answer = frames.ProcessItem(ref, nullptr);
            } else {
                int32 start = 0, length = story->TotalLength() - 1;
                int16 stop = 0;
                stories.ProcessStory(story, &start, &length, db, uid, &stop);
                answer = frames.ProcessItem(ref, nullptr);
            }
        } else {
            if (!story)
                return 1;
            int32 start = 0, length = story->TotalLength() - 1;
            int16 stop = 0;
            answer = stories.ProcessStory(story, &start, &length, db, uid, &stop);
            if (answer == 0)
                answer = WalkStoryOwnedItems(story, 0, story->TotalLength(), &frames, &stories, nullptr, nullptr,
                                             &stop);
        }
    }
    if (answer != 0)
        return answer;
    if (uid != kInvalidUID && cls != kInvalidClass)
        for (int32 i = item->GetChildCount() - 1; i >= 0; --i) {
            InterfacePtr<IHierarchy> child(item->QueryChild(i));
            if (child && ProofOneItem(child) != 0)
                break;
        }
    return 0;
}

void VXCVSuiteFrameCSB::InvalidateItems(const UIDList& items, int16 redraw)
{
    if (redraw == 0)
        return;
    Utils<IInvalUtils> utils;
    InterfacePtr<IItemInvalidator> inval(utils ? utils->QueryItemInvalidator() : nullptr);
    if (inval)
        inval->Invalidate(items, 0, 0);
}

int16 VXCVSuiteFrameCSB::IsAnyInSelection(const UIDList& list)
{
    std::unique_ptr<UIDList> selection = Selection();
    if (!selection || list.IsEmpty() || list.GetDataBase() != selection->GetDataBase())
        return 0;
    for (UID uid : list)
        if (selection->Contains(uid))
            return 1;
    return 0;
}

void AddSelectionSuiteClasses(PlugInInfo& info)
{
    info.AddIn(kAbstractSelectionBoss, {{IID_IVXCVSUITEFRAME, kVXCVSuiteFrameASBImpl}});
    info.AddIn(kLayoutSelectionBoss, {{IID_IVXCVSUITEFRAME, kVXCVSuiteFrameLayoutCSBImpl},
                                      {IID_ISELECTIONEXTENSION, kVXCVSuiteFrameSelectionExtImpl}});
    info.AddIn(kAbstractSelectionBoss,
               {{IID_IVXCVSUITETEXT, kVXCVSuiteTextASBImpl}, {IID_IVXCVSUITETABLE, kVXCVSuiteTableASBImpl}});
    info.AddIn(kTextSelectionBoss, {{IID_IVXCVSUITETEXT, kVXCVSuiteTextCSBImpl}});
    info.AddIn(kTableSelectionBoss, {{IID_IVXCVSUITETABLE, kVXCVSuiteTableCSBImpl}});
    suites::AddSuiteStrings(info);
    AddSequenceTaggerStrings(info);
}
