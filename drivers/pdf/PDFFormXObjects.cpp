// The form-XObject provider of the PDF driver (PDFFormXObjects.h) and the
// item tests it asks of the host and of the main and rules plug-ins.
//
// Mode codes answered (IPDFFormXObjectSetupProvider): 0 draw normally, 1 the
// item starts a group, 2 it joins the open group, 3 the group just closed is
// already registered for this page, 4 the item joins and the group closes,
// 5 the group closes before the item, 6 the group closes and the item starts
// the next one. 4, 5 and 6 come with a new XObject number.
//
// The host's item tests stand for these: test A is "a text frame", test B
// "text on a path", test C "a group" (IPageItemTypeUtils); the page test is
// "a master page" (IOwnerPageUtils), so a master text frame, which may show
// page numbers, never goes into a group.
#include "drivers/pdf/PDFFormXObjects.h"

#include <cstring>

#include "common/ModuleBus.h"
#include "drivers/framework/DriverIdentity.h"
#include "drivers/framework/DriverRequests.h"
#include "drivers/framework/DriverSettings.h"
#include "drivers/pdf/PDFHookContext.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IK2ServiceProvider.h"
#include "platform/sdk/IPDFFormXObjectSetupProvider.h"
#include "platform/sdk/IPDFPrePass.h"
#include "platform/sdk/IPageItemListUtils.h"
#include "platform/sdk/IPageItemTypeUtils.h"
#include "platform/sdk/IPlugIn.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/ObjectModel.h"
#include "platform/sdk/Utils.h"

namespace {

constexpr int32 kHasDataLinksMsg = 548;
constexpr int32 kGetPageRulesTagMsg = 2002;
constexpr size_t kRulesTagNoneOffset = 584;   // int32 -1: no tag
constexpr int32 kRulesTagSize = 588;

// The rules plug-in's argument record (its wire format).
struct RulesRecord : ModuleAreaAccess {
    uint8 bytes[208];
};
constexpr size_t kRulesPageNumber = 32;   // int32, from 1
constexpr size_t kRulesDocument = 88;     // the document's database
constexpr size_t kRulesTag = 128;         // the tag buffer

ImplementationID ServiceImpl() { return kDriverIdentity.prefix + 0x114; }
ImplementationID ProviderImpl() { return kDriverIdentity.prefix + 0x115; }
ClassID ProviderBoss() { return kDriverIdentity.prefix + 0x15; }

int32 GroupingMode()
{
    return GetDriverSettings().Int32(kFamilyC.current + kPDFFormXObjectOption);
}

ClassID ClassOf(const UIDRef& ref)
{
    return ref.db && ref.uid != kInvalidUID ? ref.db->GetClass(ref.uid) : kInvalidClass;
}

bool IsContentClass(ClassID c) { return c == kImageItemBoss || c == kPlacedPDFItemBoss || c == kPlacedGraphicItemBoss; }

UID ParentOf(const UIDRef& ref)
{
    InterfacePtr<IHierarchy> h(ref.db, ref.uid, IID_IHIERARCHY);
    return h ? h->GetParentUID() : kInvalidUID;
}

bool TestA(const UIDRef& item)
{
    Utils<IPageItemTypeUtils> u;
    return u && u->IsTextFrame(item);
}
bool TestB(const UIDRef& item)
{
    Utils<IPageItemTypeUtils> u;
    return u && u->IsTextOnPath(item);
}
bool TestC(const UIDRef& item)
{
    Utils<IPageItemTypeUtils> u;
    return u && u->IsGroup(item);
}

bool HasInterface(const UIDRef& ref, PMIID iid)
{
    InterfacePtr<IPMUnknown> p(ref.db, ref.uid, iid);
    return p != nullptr;
}

// The frame an item belongs to: itself, else its nearest framed ancestor.
UIDRef ResolveItemOwner(const UIDRef& item)
{
    if (!item.db || TestC(item))
        return item;
    for (UIDRef at = item; at.uid != kInvalidUID; at = UIDRef(at.db, ParentOf(at)))
        if (HasInterface(at, IID_IGRAPHICFRAMEDATA))
            return at;
    return item;
}

// The item on the spread layer that holds the item. (Text on a path is drawn
// with its spline, which is already the page item here.)
UIDRef TopLevelPageItem(const UIDRef& item)
{
    UIDRef at = item;
    if (!TestC(at))
        at = ResolveItemOwner(at);
    const ClassID c = ClassOf(at);
    if (c == kMasterPagesBoss || c == kSpreadBoss || c == kSpreadLayerBoss || c == kPageBoss)
        return at;
    for (int guard = 0; guard < 64 && at.uid != kInvalidUID; ++guard) {
        const UID parent = ParentOf(at);
        if (parent == kInvalidUID || at.db->GetClass(parent) == kSpreadLayerBoss)
            return at;
        at = UIDRef(at.db, parent);
    }
    return UIDRef(item.db, kInvalidUID);
}

// The first ancestor for which test C holds; invalid when none.
UIDRef FindQualifyingAncestor(const UIDRef& item)
{
    UIDRef at = item;
    for (int guard = 0; guard < 64; ++guard) {
        const UID parent = ParentOf(at);
        if (parent == kInvalidUID)
            return UIDRef(item.db, kInvalidUID);
        at = UIDRef(item.db, parent);
        if (TestC(at))
            return at;
    }
    return UIDRef(item.db, kInvalidUID);
}

// The page that owns the item is a master page.
bool PageTestOfItem(const UIDRef& item)
{
    if (!item.db || item.uid == kInvalidUID)
        return false;
    Utils<IOwnerPageUtils> pages;
    const UID page = pages ? pages->GetOwnerPageUID(item) : kInvalidUID;
    return page != kInvalidUID && pages->IsMasterPage(UIDRef(item.db, page));
}

bool IsSingleContentFrame(const UIDRef& item)
{
    if (ClassOf(item) != kSplineItemBoss)
        return false;
    InterfacePtr<IHierarchy> h(item.db, item.uid, IID_IHIERARCHY);
    return h && h->GetChildCount() == 1 && IsContentClass(item.db->GetClass(h->GetChildUID(0)));
}

// Request 548: the item or something in it carries data links.
bool HasDataLinks(const UIDRef& item)
{
    uint8 flag = 0;
    DriverRequest request(kHasDataLinksMsg);
    request.SetArg(0, &item);
    request.SetArg(1, &flag);
    request.Send();
    return flag == 1;
}

// Request 2002: the page (from 0) has a rules tag.
bool PageHasRulesTag(IDataBase* document, int32 page)
{
    uint8 tag[kRulesTagSize] = {};
    RulesRecord record{};
    record.Set<void*>(kRulesDocument, document);
    record.Set<int32>(kRulesPageNumber, page + 1);
    record.Set<void*>(kRulesTag, tag);
    ModuleRequest request(kGetPageRulesTagMsg);
    request.UseRecord(&record);
    request.Send(&SendModuleMessage, kRulesModuleCode);
    if (!request.Answered())
        return false;
    // The rules plug-in marks a page without a tag with -1 at +584.
    int32 kinds = 0;
    std::memcpy(&kinds, tag + kRulesTagNoneOffset, sizeof kinds);
    return kinds != -1;
}

bool IsVariableItem(const UIDRef& top, int32 page)
{
    const bool linked = HasDataLinks(top);
    if (GroupingMode() != 0)
        return linked;
    if (linked)
        return true;
    InterfacePtr<IDocument> doc(top.db, top.db ? top.db->GetRootUID() : kInvalidUID, IID_IDOCUMENT);
    return doc && PageTestOfItem(top) && PageHasRulesTag(top.db, page);
}

// The pre-pass object's entries of the page range go into the two tables at
// the end of each page; the start of the next export hands them back.
void CollectPageXObjects(int32 firstPage, int32 lastPage)
{
    InterfacePtr<IPDFPrePassResult> result(PDFHooks().prePassResult, IID_IPDFPREPASSRESULT);
    if (!result)
        return;
    for (const IPDFPrePassResult::Entry& e : result->GetGroups(firstPage, lastPage))
        gPDFXObjects.prePassFirst.push_back({e.key, e.list});
    for (const IPDFPrePassResult::Entry& e : result->GetPageForms(firstPage, lastPage))
        gPDFXObjects.prePassSecond.push_back({e.key, e.list});
}

void ReplayPrePassTables()
{
    InterfacePtr<IPDFPrePassResult> result(PDFHooks().prePassResult, IID_IPDFPREPASSRESULT);
    if (!result)
        return;
    for (const PrePassEntry& e : gPDFXObjects.prePassFirst)
        result->AddGroup({e.key, e.list});
    for (const PrePassEntry& e : gPDFXObjects.prePassSecond)
        result->AddPageForms({e.key, e.list});
}

class CVPDPDFFormXObjectService : public CServiceProvider {
public:
    explicit CVPDPDFFormXObjectService(IPMUnknown* boss) : CServiceProvider(boss) {}
    ServiceID GetServiceID() const override { return kPDFFormXObjectSetupService; }
};

class CVPDPDFFormXObjectProvider : public CPMUnknown<IPDFFormXObjectSetupProvider> {
public:
    explicit CVPDPDFFormXObjectProvider(IPMUnknown* boss) : CPMUnknown<IPDFFormXObjectSetupProvider>(boss) {}

    int16 IsActive() const override { return PDFHooks().vtActive && PDFHooks().outputRunning ? 1 : 0; }

    void ResetForExport() override
    {
        ReplayPrePassTables();
        ClearGroup();
        fCleared = 0;
        fClearedList.clear();
    }

    void BeginPage(int32 pageIndex) override
    {
        ClearGroup();
        fPage = pageIndex;
    }

    void GetItemMode(IPMUnknown* object, int32& mode, int32& xobjectNumber) override
    {
        mode = 0;
        xobjectNumber = 0;
        IDataBase* db = object ? ::GetDataBase(object) : nullptr;
        const UIDRef item(db, object ? ::GetUID(object) : kInvalidUID);
        if (!db || !HasInterface(item, IID_IHIERARCHY))
            return;
        const ClassID cls = ClassOf(item);
        if (cls == kSpreadLayerBoss || cls == kPageBoss || cls == kMasterPagesBoss) {
            if (fGroupOpen)
                GetPageItemMode(IPDFFormXObjectSetupProvider::kCloseBefore, item.uid, mode, xobjectNumber);
            return;
        }
        const UIDRef top = TopLevelPageItem(item);
        if (top.uid != kInvalidUID && IsVariableItem(top, fPage)) {
            if (fGroupOpen)
                GetPageItemMode(IPDFFormXObjectSetupProvider::kCloseBefore, item.uid, mode, xobjectNumber);
            return;
        }
        const int32 grouping = GroupingMode();
        if (fGroupOpen) {
            if (grouping != 0) {
                if (PageTestOfItem(item) && TestA(item)) {
                    GetPageItemMode(IPDFFormXObjectSetupProvider::kCloseBefore, item.uid, mode, xobjectNumber);
                    return;
                }
                const bool noAncestor = FindQualifyingAncestor(item).uid == kInvalidUID;
                if (grouping == 2 && IsContentClass(cls)) {
                    if (noAncestor && !TestB(item)) {
                        GetPageItemMode(IPDFFormXObjectSetupProvider::kJoinAndClose, item.uid, mode, xobjectNumber);
                        return;
                    }
                } else if (grouping == 2 && cls == kSplineItemBoss) {
                    if (IsSingleContentFrame(item) && !TestB(item) && noAncestor) {
                        GetPageItemMode(IPDFFormXObjectSetupProvider::kCloseAndStart, item.uid, mode, xobjectNumber);
                        return;
                    }
                } else if (grouping == 1 && cls == kSplineItemBoss && noAncestor) {
                    GetPageItemMode(IPDFFormXObjectSetupProvider::kCloseAndStart, item.uid, mode, xobjectNumber);
                    return;
                }
            }
            mode = IPDFFormXObjectSetupProvider::kJoinGroup;
        } else {
            if (grouping == 1 || grouping == 2) {
                if (cls != kSplineItemBoss && cls != kGroupItemBoss)
                    return;
                if (PageTestOfItem(item) && TestA(item))
                    return;
            }
            mode = IPDFFormXObjectSetupProvider::kStartGroup;
            fGroupOpen = 1;
        }
        fGroupHash = NextGroupHash(fGroupHash, item.uid);
        fGroupKey = fGroupHash;
    }

    // Closes the open group with code 4, 5 or 6 (3 when its key is already
    // registered for the page).
    void GetPageItemMode(int32 code, UID uid, int32& mode, int32& xobjectNumber)
    {
        if (gPDFXObjects.IsRegistered(fGroupKey, fPage)) {
            mode = IPDFFormXObjectSetupProvider::kGroupKnown;
            ClearGroup();
            return;
        }
        const int32 n = gPDFXObjects.xobjectCounter++;
        if (fPage >= 0)
            gPDFXObjects.PageList(fPage).push_back(n);
        xobjectNumber = n;
        mode = code;
        switch (code) {
        case IPDFFormXObjectSetupProvider::kCloseAndStart:
            Register();
            fGroupHash = fGroupKey = NextGroupHash(0, uid);
            fGroupOpen = 1;
            break;
        case IPDFFormXObjectSetupProvider::kCloseBefore:
            Register();
            ClearGroup();
            break;
        case IPDFFormXObjectSetupProvider::kJoinAndClose:
            fGroupHash = fGroupKey = NextGroupHash(fGroupHash, uid);
            Register();
            ClearGroup();
            break;
        default:
            break;
        }
    }

    void GetPageMode(int32& mode, int32& xobjectNumber, std::vector<int32>& pageList) override
    {
        mode = 0;
        xobjectNumber = 0;
        if (fGroupOpen)
            GetPageItemMode(IPDFFormXObjectSetupProvider::kCloseBefore, kInvalidUID, mode, xobjectNumber);
        if (fPage >= 0)
            pageList = gPDFXObjects.PageList(fPage);
        else
            pageList.clear();
    }

    int16 EndPage(IPMUnknown* /*pageObject*/) override
    {
        CollectPageXObjects(fPage + 1, fPage + 1);
        return 1;
    }

private:
    void ClearGroup()
    {
        fGroupOpen = 0;
        fGroupHash = 0;
        fGroupKey = 0;
    }
    void Register() { gPDFXObjects.registry.push_back(XObjectGroupEntry{fGroupKey, {fPage}}); }

    int32 fGroupHash = 0;
    int16 fGroupOpen = 0;
    int32 fGroupKey = 0;
    int32 fPage = 0;
    int32 fCleared = 0;
    std::vector<int32> fClearedList;
};

CREATE_PMINTERFACE(CVPDPDFFormXObjectService, ServiceImpl());
CREATE_PMINTERFACE(CVPDPDFFormXObjectProvider, ProviderImpl());

}  // namespace

void ResetXObjectRegistry(int32 pageCount) { gPDFXObjects.Reset(pageCount); }

void DefinePDFFormXObjectClasses(PlugInInfo& info)
{
    info.DefineClass(ProviderBoss(), kInvalidClass,
                     {{IID_IK2SERVICEPROVIDER, ServiceImpl()}, {IID_IPDFFORMXOBJECTSETUPPROVIDER, ProviderImpl()}});
}
