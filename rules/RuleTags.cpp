// Rules tags on page items and pages: the 588-byte record naming the rule
// set to apply to the object, kept as item 'WZKf' of the keyed blob in the
// plug-in's frame tag data (page items) or page tag data (pages), stored
// through the plug-in's set-data commands so that it is undoable; the
// session's tag manager is the one way in. Requests 2001 to 2004, 2032,
// 2033 and the document status report 2036.
//
// A stored item is a tag only when it is exactly 588 bytes (version 2) or
// 332 bytes (version 1, converted on reading); anything else, written by a
// document or a script, reads as no tag.
#include <array>
#include <cstring>

#include "common/KeyedRecordStore.h"
#include "common/PluginFamilies.h"
#include "common/StringHelpers.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocumentLayer.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/ILayerList.h"
#include "platform/sdk/IMasterSpread.h"
#include "platform/sdk/IMasterSpreadList.h"
#include "platform/sdk/IPageList.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/ISpreadList.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/PMString.h"
#include "rules/RuleTagStatus.h"
#include "rules/RulesEngine.h"
#include "rules/RulesIDs.h"
#include "rules/RulesSuites.h"

namespace {

using namespace rules_args;
using rulebook::IVXCVDataTagManager;

// ---- The tag manager ---------------------------------------------------------------

KeyedRecordStoreIDs KeyedUnder(const KeyedRecordStoreIDs& ids, const char* key)
{
    KeyedRecordStoreIDs keyed = ids;
    if (key)
        keyed.ownerName = key;
    return keyed;
}

bool CanCarryTag(const KeyedRecordStoreIDs& ids, IDataBase* db, UID uid)
{
    return db && uid != kInvalidUID && InterfacePtr<IPluginFrameTagData>(db, uid, ids.pageItemIID);
}

int16 SetBlob(const KeyedRecordStoreIDs& ids, IDataBase* db, UID uid, const char* key, Ptr block)
{
    if (!CanCarryTag(ids, db, uid)) {
        if (block)
            DisposePtr(block);
        return 1;
    }
    const uint32 length = block ? uint32(GetPtrSize(block)) : 0;
    return SetPageItemBlobItem(KeyedUnder(ids, key), db, uid, kRulesTagItem, block, length) ? 0 : 1;
}

int16 GetBlob(const KeyedRecordStoreIDs& ids, IDataBase* db, UID uid, const char* key, Ptr* block)
{
    if (block)
        *block = nullptr;
    if (!CanCarryTag(ids, db, uid))
        return 1;
    int32 length = 0;
    GetPageItemBlobItem(KeyedUnder(ids, key), db, uid, kRulesTagItem, block, &length);
    return 0;
}

int16 ClearBlob(const KeyedRecordStoreIDs& ids, IDataBase* db, UID uid)
{
    if (!CanCarryTag(ids, db, uid))
        return 1;
    return SetPageItemBlobItem(ids, db, uid, kRulesTagItem, nullptr, 0) ? 0 : 1;
}

class VXCVDataTagManager : public CPMUnknown<IVXCVDataTagManager> {
public:
    explicit VXCVDataTagManager(IPMUnknown* boss) : CPMUnknown<IVXCVDataTagManager>(boss) {}
    int16 SetFrameRuleTagBlob(IDataBase* db, UID item, const char* key, Ptr block) override
    {
        return SetBlob(kRulesFrameRecordIDs, db, item, key, block);
    }
    int16 GetFrameRuleTagBlob(IDataBase* db, UID item, const char* key, Ptr* block) override
    {
        return GetBlob(kRulesFrameRecordIDs, db, item, key, block);
    }
    int16 ClearFrameRuleTagBlob(IDataBase* db, UID item) override { return ClearBlob(kRulesFrameRecordIDs, db, item); }
    int16 SetPageRuleTagBlob(IDataBase* db, UID page, const char* key, Ptr block) override
    {
        return SetBlob(kRulesPageRecordIDs, db, page, key, block);
    }
    int16 GetPageRuleTagBlob(IDataBase* db, UID page, const char* key, Ptr* block) override
    {
        return GetBlob(kRulesPageRecordIDs, db, page, key, block);
    }
    int16 ClearPageRuleTagBlob(IDataBase* db, UID page) override { return ClearBlob(kRulesPageRecordIDs, db, page); }
};
CREATE_PMINTERFACE(VXCVDataTagManager, rules_ids::kDataTagManagerImpl);

InterfacePtr<IVXCVDataTagManager> QueryTagManager()
{
    return InterfacePtr<IVXCVDataTagManager>(GetExecutionContextSession(), rules_ids::kDataTagManagerIID);
}

// ---- Reading and writing tags through it ------------------------------------------------

// 0 with the tag in out (readStatus 0) or none (readStatus -1); 1 when the
// object cannot carry a tag.
int16 ReadTag(IVXCVDataTagManager* manager, bool page, IDataBase* db, UID uid, uint8* out)
{
    PutRecordAt<int32>(out, kRulesTagReadStatus, -1);
    Ptr block = nullptr;
    const int16 failed = page ? manager->GetPageRuleTagBlob(db, uid, rules_ids::kOwnerName, &block)
                              : manager->GetFrameRuleTagBlob(db, uid, rules_ids::kOwnerName, &block);
    uint8 read[kRulesTagSize];
    if (block && ReadRuleTagBlock(reinterpret_cast<const uint8*>(block), int32(GetPtrSize(block)), read)) {
        std::memcpy(out, read, kRulesTagSize);
        PutRecordAt<int32>(out, kRulesTagReadStatus, 0);
    }
    if (block)
        DisposePtr(block);
    return failed;
}

bool HasTag(IVXCVDataTagManager* manager, bool page, IDataBase* db, UID uid, uint8* out)
{
    return ReadTag(manager, page, db, uid, out) == 0 && RecordAt<int32>(out, kRulesTagReadStatus) == 0;
}

int16 WriteTag(IVXCVDataTagManager* manager, bool page, IDataBase* db, UID uid, const uint8* record)
{
    Ptr block = NewPtr(kRulesTagSize);
    if (!block)
        return kRulesOutOfMemory;
    std::memcpy(block, record, kRulesTagSize);
    const int16 failed = page ? manager->SetPageRuleTagBlob(db, uid, rules_ids::kOwnerName, block)
                              : manager->SetFrameRuleTagBlob(db, uid, rules_ids::kOwnerName, block);
    if (failed) {
        PMString message(rules_keys::kApplySequenceFailed);
        message.Translate();
        ShowRuleErrorAlert(message);
        return kRulesRefused;
    }
    return 0;
}

// The kinds of every action of the tag's set, appended to the caller's list.
void AppendKinds(const uint8* tag, ModuleParams* params)
{
    K2Vector<int16>* kinds = params ? static_cast<K2Vector<int16>*>(params->Arg(0)) : nullptr;
    if (!kinds)
        return;
    Str255 library;
    GetCurrentDefinitionName(library);
    VXCVRuleSet set;
    if (FindRuleSet(library, tag + kRulesTagSetName, &set) != 0)
        return;
    for (int32 r = 0, n = CountRules(set.rules); r < n; ++r) {
        const VXCVRule& rule = RulesOf(set.rules)[r];
        for (int32 a = 0; a < rule.actionCount && a < kMaxRuleActions; ++a)
            kinds->push_back(rule.actions[a].kind);
    }
}

int16 GetTag(bool page, IDataBase* db, UID uid, void* args, ModuleParams* params)
{
    uint8* out = RecordAt<uint8*>(args, kTag);
    uint8 scratch[kRulesTagSize];
    uint8* tag = out ? out : scratch;
    PutRecordAt<int32>(tag, kRulesTagReadStatus, -1);
    InterfacePtr<IVXCVDataTagManager> manager = QueryTagManager();
    if (!manager)
        return 0;
    if (ReadTag(manager, page, db, uid, tag) != 0)
        return page ? -1005 : -1004;
    if (RecordAt<int32>(tag, kRulesTagReadStatus) == 0)
        AppendKinds(tag, params);
    return 0;
}

int16 SetTag(bool page, IDataBase* db, UID uid, const uint8* record)
{
    InterfacePtr<IVXCVDataTagManager> manager = QueryTagManager();
    return manager ? WriteTag(manager, page, db, uid, record) : 0;
}

}  // namespace

bool ReadRuleTagBlock(const uint8* block, int32 size, uint8* out)
{
    if (!block)
        return false;
    if (size == kRulesTagSize) {
        std::memcpy(out, block, kRulesTagSize);
        PutRecordAt<int32>(out, 0, 2);
        return true;
    }
    if (size != kRulesTagV1Size)
        return false;
    std::memset(out, 0, kRulesTagSize);
    std::memcpy(out, block, 326);
    PutRecordAt<int32>(out, 0, 2);
    PutRecordAt<int32>(out, kRulesTagReadStatus, RecordAt<int32>(block, 328));
    return true;
}

UID PageOfDocument(IDataBase* db, int32 pageIndex)
{
    InterfacePtr<IPageList> pages(db, db ? db->GetRootUID() : kInvalidUID, IID_IPAGELIST);
    return pages ? pages->GetNthPageUID(pageIndex) : kInvalidUID;
}

int16 ReadFrameRuleTag(IDataBase* db, UID item, uint8* out)
{
    PutRecordAt<int32>(out, kRulesTagReadStatus, -1);
    InterfacePtr<IVXCVDataTagManager> manager = QueryTagManager();
    return manager ? ReadTag(manager, false, db, item, out) : 0;
}

int16 StoreFrameRuleTag(IDataBase* db, UID item, const uint8* record) { return SetTag(false, db, item, record); }

void RemoveFrameRuleTag(IDataBase* db, UID item)
{
    if (InterfacePtr<IVXCVDataTagManager> manager = QueryTagManager())
        manager->ClearFrameRuleTagBlob(db, item);
}

int16 GetFrameRuleTag(void* args, ModuleParams* params)
{
    return GetTag(false, RecordAt<IDataBase*>(args, kDatabase), UID(RecordAt<int32>(args, kUID)), args, params);
}

int16 GetPageRuleTag(void* args, ModuleParams* params)
{
    IDataBase* db = RecordAt<IDataBase*>(args, kDocument);
    return GetTag(true, db, PageOfDocument(db, RecordAt<int32>(args, kPageNumber) - 1), args, params);
}

int16 SetFrameRuleTag(void* args)
{
    const uint8* record = RecordAt<const uint8*>(args, kTag);
    IDataBase* db = RecordAt<IDataBase*>(args, kDatabase);
    if (!record || !db)
        return kRulesRefused;
    return StoreFrameRuleTag(db, UID(RecordAt<int32>(args, kUID)), record);
}

int16 SetPageRuleTag(void* args)
{
    const uint8* record = RecordAt<const uint8*>(args, kTag);
    IDataBase* db = RecordAt<IDataBase*>(args, kDocument);
    const UID page = PageOfDocument(db, RecordAt<int32>(args, kPageNumber) - 1);
    if (!record || page == kInvalidUID)
        return kRulesRefused;
    return SetTag(true, db, page, record);
}

int16 ClearFrameRuleTag(void* args)
{
    RemoveFrameRuleTag(RecordAt<IDataBase*>(args, kDatabase), UID(RecordAt<int32>(args, kUID)));
    return 0;
}

int16 ClearPageRuleTag(void* args)
{
    IDataBase* db = RecordAt<IDataBase*>(args, kDocument);
    if (InterfacePtr<IVXCVDataTagManager> manager = QueryTagManager())
        manager->ClearPageRuleTagBlob(db, PageOfDocument(db, RecordAt<int32>(args, kPageNumber)));
    return 0;
}

// ---- The status report -----------------------------------------------------------

namespace {

struct StatusEntry {
    int32 kind;
    Str255 setName;
    int16 result;
    UID item;
    UID spread;
    std::string description;
};

void Walk(IVXCVDataTagManager* manager, IDataBase* db, UID uid, UID spread, const std::string& description,
          std::vector<StatusEntry>& out, ConstStringPtr library)
{
    uint8 tag[kRulesTagSize];
    if (HasTag(manager, false, db, uid, tag)) {
        StatusEntry e{2, {}, 0, uid, kInvalidUID, description};
        PStrCopy(e.setName, tag + kRulesTagSetName);
        e.result = FindRuleSet(library, e.setName, nullptr);
        out.push_back(e);
    }
    InterfacePtr<IHierarchy> h(db, uid, IID_IHIERARCHY);
    for (int32 i = 0; h && i < h->GetChildCount(); ++i)
        Walk(manager, db, h->GetChildUID(i), spread, description, out, library);
}

// The number of the page an item stands on, counted from 1; 0 when none.
std::string PageDescription(IDataBase* db, UID spreadUID, UID item)
{
    InterfacePtr<ISpread> spread(db, spreadUID, IID_ISPREAD);
    InterfacePtr<IPageList> pages(db, db->GetRootUID(), IID_IPAGELIST);
    if (!spread || !pages)
        return std::string();
    for (int32 p = 0; p < spread->GetNumPages(); ++p) {
        UIDList items(db);
        spread->GetItemsOnPage(p, &items);
        if (items.Contains(item))
            return std::to_string(pages->GetPageIndex(spread->GetNthPageUID(p)) + 1);
    }
    return spread->GetNumPages() > 0 ? std::to_string(pages->GetPageIndex(spread->GetNthPageUID(0)) + 1)
                                     : std::string();
}

void WalkSpread(IVXCVDataTagManager* manager, IDataBase* db, UID spreadUID, bool parent,
                std::vector<StatusEntry>& out, ConstStringPtr library)
{
    InterfacePtr<ISpread> spread(db, spreadUID, IID_ISPREAD);
    InterfacePtr<ILayerList> layers(db, db->GetRootUID(), IID_ILAYERLIST);
    if (!spread || !layers)
        return;
    std::string parentName;
    if (parent)
        if (InterfacePtr<IMasterSpread> ms{db, spreadUID, IID_IMASTERSPREAD})
            parentName = ms->GetName().GetUTF8String();
    for (int32 l = 1; l < layers->GetCount(); ++l) {
        const UID spreadLayer = spread->GetSpreadLayerUID(layers->GetNthLayerUID(l));
        InterfacePtr<IHierarchy> h(db, spreadLayer, IID_IHIERARCHY);
        for (int32 i = 0; h && i < h->GetChildCount(); ++i) {
            const UID item = h->GetChildUID(i);
            const size_t before = out.size();
            Walk(manager, db, item, spreadUID, std::string(), out, library);
            for (size_t k = before; k < out.size(); ++k)
                out[k].description = parent ? parentName : PageDescription(db, spreadUID, item);
        }
    }
}

void PutPText(uint8* field, const std::string& s)
{
    const size_t n = s.size() < 255 ? s.size() : 255;
    field[0] = uint8(n);
    std::memcpy(field + 1, s.data(), n);
}

const char* StatusKey(int16 result)
{
    switch (result) {
    case 0: return rules_keys::kStatusOk;
    case kRulesSetMissing: return rules_keys::kStatusRuleNotDefined;
    case kRulesNoTable: return rules_keys::kStatusSetsNotDefined;
    case kRulesLibraryMissing: return rules_keys::kStatusSetNotDefined;
    default: return rules_keys::kStatusUnknown;
    }
}

}  // namespace

int16 ReportDocumentRuleStatus(void* args)
{
    IDataBase* db = RecordAt<IDataBase*>(args, kDocument);
    if (!db)
        return -1019;
    auto* list = RecordAt<K2Vector<RuleStatusOutput>*>(args, kStatusList);
    InterfacePtr<ISpreadList> spreads(db, db->GetRootUID(), IID_ISPREADLIST);
    InterfacePtr<IMasterSpreadList> parents(db, db->GetRootUID(), IID_IMASTERSPREADLIST);
    InterfacePtr<IPageList> pages(db, db->GetRootUID(), IID_IPAGELIST);
    if (!spreads || !pages)
        return -1003;
    InterfacePtr<IVXCVDataTagManager> manager = QueryTagManager();
    if (!manager)
        return 0;
    Str255 library;
    GetCurrentDefinitionName(library);
    std::vector<StatusEntry> entries;
    for (int32 s = 0; s < spreads->GetSpreadCount(); ++s)
        WalkSpread(manager, db, spreads->GetNthSpreadUID(s), false, entries, library);
    for (int32 s = 0; parents && s < parents->GetMasterSpreadCount(); ++s)
        WalkSpread(manager, db, parents->GetNthMasterSpreadUID(s), true, entries, library);
    for (int32 s = 0; s < spreads->GetSpreadCount(); ++s) {
        const UID spreadUID = spreads->GetNthSpreadUID(s);
        InterfacePtr<ISpread> spread(db, spreadUID, IID_ISPREAD);
        for (int32 p = 0; spread && p < spread->GetNumPages(); ++p) {
            const UID page = spread->GetNthPageUID(p);
            uint8 tag[kRulesTagSize];
            if (!HasTag(manager, true, db, page, tag))
                continue;
            StatusEntry e{3, {}, 0, page, spreadUID, std::to_string(pages->GetPageIndex(page) + 1)};
            PStrCopy(e.setName, tag + kRulesTagSetName);
            e.result = FindRuleSet(library, e.setName, nullptr);
            entries.push_back(e);
        }
    }
    if (!list)
        return 0;
    for (const StatusEntry& e : entries) {
        RuleStatusOutput o{};
        PStrCopy(o.bytes, e.setName);
        PutPText(o.bytes + 256, e.description);
        PMString status(StatusKey(e.result));
        status.Translate();
        PutPText(o.bytes + 512, status.GetUTF8String());
        PutRecordAt<int32>(o.bytes, 768, e.kind);
        PutRecordAt<IDataBase*>(o.bytes, 776, db);
        PutRecordAt<int32>(o.bytes, 784, int32(e.item));
        PutRecordAt<IDataBase*>(o.bytes, 792, e.spread != kInvalidUID ? db : nullptr);
        PutRecordAt<int32>(o.bytes, 800, int32(e.spread));
        list->push_back(o);
    }
    return 0;
}
