// First-occurrence links (see FirstOnLinks.h).
#include "engine/run/FirstOnLinks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/datasources/RecordDefinitionsStore.h"
#include "engine/merge/VisitorBases.h"
#include "engine/pages/PageLocation.h"
#include "engine/pages/TextFrames.h"
#include "engine/run/MergeCommandNames.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/ProductMode.h"
#include "engine/tags/DataTagAttributes.h"
#include "engine/tags/DataTagManager.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IGeometry.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IPageItemTypeUtils.h"
#include "platform/sdk/IPageList.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/ISpreadList.h"
#include "platform/sdk/ITextFrameColumn.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/ObjectModel.h"
#include "platform/sdk/Utils.h"

namespace {

constexpr double kBeatenByAny = 1000000.0;

bool SmallestFirst(int32 slot, bool primary)
{
    const int32 corner = slot / 2;
    return ((primary ? corner >> 1 : corner) & 1) == 0;
}

bool PrimaryIsTop(int32 slot) { return slot % 2 == 0; }

// Signed lead of a over b on one coordinate: positive when a comes first.
double Lead(double a, double b, bool smallestFirst) { return smallestFirst ? b - a : a - b; }

// Whether the point (left, top) comes before the slot's recorded point.
bool Leads(double left, double top, const firstOnSlot& recorded, int32 slot)
{
    const bool topFirst = PrimaryIsTop(slot);
    const double primary = Lead(topFirst ? top : left, topFirst ? recorded.top : recorded.left,
                                SmallestFirst(slot, true));
    if (primary > kFirstOnTolerance)
        return true;
    if (std::fabs(primary) >= kFirstOnTolerance)
        return false;
    const double secondary = Lead(topFirst ? left : top, topFirst ? recorded.left : recorded.top,
                                  SmallestFirst(slot, false));
    return secondary > kFirstOnTolerance;
}

bool SameName(ConstStr255Param a, ConstStr255Param b)
{
    const uint8 la = a ? a[0] : 0;
    const uint8 lb = b ? b[0] : 0;
    return la == lb && (la == 0 || std::memcmp(a + 1, b + 1, la) == 0);
}

void StartGroup(firstOnGroupEntry& group, ConstStr255Param name)
{
    std::memset(&group, 0, sizeof group);
    std::memcpy(group.name, name, size_t(name[0]) + 1);
    for (int32 slot = 0; slot < kFirstOnOrderCount; ++slot) {
        firstOnSlot& s = group.slots[slot];
        const double primary = SmallestFirst(slot, true) ? kBeatenByAny : -kBeatenByAny;
        const double secondary = SmallestFirst(slot, false) ? kBeatenByAny : -kBeatenByAny;
        s.top = PrimaryIsTop(slot) ? primary : secondary;
        s.left = PrimaryIsTop(slot) ? secondary : primary;
        s.bottom = -s.top;
        s.right = -s.left;
    }
}

// Selection in an entry, for the question's corner and axis.
bool Select(const firstOnPageEntry& entry, int16 corner, int16 axis, ConstStr255Param groupName, dbLinkRec* out)
{
    const firstOnGroupEntry* chosen = nullptr;
    const bool validCorner = corner >= 0 && corner <= 3;
    const int32 slot = validCorner ? corner * 2 + (axis != 0 ? 1 : 0) : 0;
    if (groupName && groupName[0] != 0) {
        for (const firstOnGroupEntry& group : entry.groups) {
            if (SameName(group.name, groupName)) {
                chosen = &group;
                break;
            }
        }
    } else {
        for (const firstOnGroupEntry& group : entry.groups) {
            const firstOnSlot& s = group.slots[slot];
            if (!chosen || Leads(s.left, s.top, chosen->slots[slot], slot))
                chosen = &group;
        }
    }
    if (!chosen)
        return false;
    if (validCorner && out)
        *out = chosen->slots[slot].link;
    return true;
}

firstOnPageEntry* FindEntry(std::vector<firstOnPageEntry>& entries, int32 key)
{
    for (firstOnPageEntry& entry : entries) {
        if (entry.key == key)
            return &entry;
    }
    return nullptr;
}

}  // namespace

FirstOnLinkTracker::FirstOnLinkTracker(IDataBase* db, UID document) : fDB(db), fDocument(document) {}

FirstOnLinkTracker::~FirstOnLinkTracker() = default;

bool FirstOnLinkTracker::FindFirstOnPage(int32 pageIndex, int16 corner, int16 axis, ConstStr255Param groupName,
                                         dbLinkRec* out)
{
    if (out)
        std::memset(out, 0, sizeof *out);
    firstOnPageEntry* entry = FindEntry(fPageEntries, pageIndex);
    if (!entry) {
        firstOnPageEntry walked{pageIndex, kFirstOnPageEntry, {}};
        if (!WalkPage(pageIndex, &walked))
            return false;
        fPageEntries.push_back(std::move(walked));
        entry = &fPageEntries.back();
    }
    return Select(*entry, corner, axis, groupName, out);
}

bool FirstOnLinkTracker::FindFirstOnSpread(int32 pageUID, int16 corner, int16 axis, ConstStr255Param groupName,
                                           dbLinkRec* out)
{
    if (out)
        std::memset(out, 0, sizeof *out);
    firstOnPageEntry* entry = FindEntry(fSpreadEntries, pageUID);
    if (!entry) {
        firstOnPageEntry walked{pageUID, kFirstOnSpreadEntry, {}};
        if (!WalkSpread(UID(pageUID), &walked))
            return false;
        fSpreadEntries.push_back(std::move(walked));
        entry = &fSpreadEntries.back();
    }
    return Select(*entry, corner, axis, groupName, out);
}

namespace {

constexpr int16 kFirstOnPageKind = 1;
constexpr int16 kFirstOnSpreadKind = 2;

// What both collecting visitors share: the record definition, a link
// record with a handle of its own, and the entry they fill.
struct firstOnCollector {
    explicit firstOnCollector(firstOnPageEntry* e) : entry(e)
    {
        std::memset(&link, 0, sizeof link);
        if (FindRecordDefinition(GetActiveDefinitionName(), &definition, 0) != 0)
            definition = nullptr;
        link.auxKeyData = NewHandle(0);
    }
    ~firstOnCollector()
    {
        if (link.auxKeyData)
            DisposeHandle(link.auxKeyData);
    }
    bool Ready() const { return definition && link.auxKeyData; }
    // An ordinary link of the definition: not itself a first-occurrence link.
    bool Accept(Ptr blob)
    {
        extraction = nullptr;
        if (!blob || DecodeLinkRecord(blob, 0, &link, 0) != 0)
            return false;
        if (FindExtractionRecord(definition, link.extractionRecord, &extraction, 0) != 0 || !extraction)
            return false;
        const int16 kind = extraction->magicKeyParams[0];
        return kind != kFirstOnPageKind && kind != kFirstOnSpreadKind;
    }
    void Record(const PMRect& bounds)
    {
        RecordFirstOnItem(*entry, extraction->name, {bounds.left, bounds.top, bounds.right, bounds.bottom}, link);
    }

    firstOnPageEntry* entry;
    ddfRec* definition = nullptr;
    dbLinkRec link;
    extractionRec* extraction = nullptr;
};

// Spread coordinates into those of the entry: a page entry counts from its
// page's origin.
PMRect FromSpread(const PMRect& r, int32 mode, PMPoint origin)
{
    if (mode == kFirstOnSpreadEntry)
        return r;
    return PMRect(r.left - origin.x, r.top - origin.y, r.right - origin.x, r.bottom - origin.y);
}

}  // namespace

class VXCVCalcFirstOnFrameLinksCallback : public VXCVFrameCallback {
public:
    VXCVCalcFirstOnFrameLinksCallback(firstOnPageEntry* entry, PMPoint pageOrigin)
        : collector(entry), origin(pageOrigin)
    {
        status = collector.Ready() ? 0 : 1;
    }
    int16 AcceptData(Ptr data) override { return collector.Accept(data) ? 1 : 0; }
    // Measured in spread coordinates, as the text visitor's lines are. An
    // anchored item stands where its anchor character is composed (its own
    // geometry does not follow the line).
    int32 ProcessData() override
    {
        if (anchor) {
            collector.Record(FromSpread(*anchor, collector.entry->mode, origin));
            return 0;
        }
        InterfacePtr<IGeometry> geometry(itemRef, IID_IGEOMETRY);
        PMRect bounds;
        if (geometry && GetItemBoundsByKind(3, itemRef.db, itemRef.uid, &bounds, nullptr, nullptr,
                                            geometry->GetPathBoundingBox(), nullptr, nullptr) == 0)
            collector.Record(FromSpread(bounds, collector.entry->mode, origin));
        return 0;
    }
    int16 ChangesDocument() const override { return 0; }

    const PMRect* anchor = nullptr;   // the anchor's bounds while an anchored item is visited

private:
    firstOnCollector collector;
    PMPoint origin;
};

class VXCVCalcFirstOnTextLinksCallback : public VXCVStoryCallback {
public:
    VXCVCalcFirstOnTextLinksCallback(firstOnPageEntry* entry, PMPoint pageOrigin)
        : collector(entry), origin(pageOrigin), product(GetProductName())
    {
        status = collector.Ready() ? 0 : 1;
    }
    int16 AcceptRun(ITextModel*, IVXCVDataTagTextAttr* tag) override
    {
        return tag && tag->GetOwnerName() == product && collector.Accept(tag->GetBlobPtr()) ? 1 : 0;
    }
    int32 ProcessRun(ITextModel* model) override
    {
        PMRect bounds;
        GetTextRangeBounds(model, tagRunStart, tagRunStart + tagRunLength, &bounds);
        if (bounds.left <= bounds.right)
            collector.Record(FromSpread(bounds, collector.entry->mode, origin));
        position = tagRunStart + tagRunLength;
        return 0;
    }
    int16 ChangesDocument() const override { return 0; }

private:
    firstOnCollector collector;
    PMPoint origin;
    PMString product;
};

namespace {

struct firstOnWalk {
    IDataBase* db;
    std::vector<UID> pages;   // the pages whose items count
    IVXCVDataTagManager* manager;
    VXCVCalcFirstOnFrameLinksCallback* frames;
    VXCVCalcFirstOnTextLinksCallback* texts;
};

bool VisitFirstOnItem(firstOnWalk& w, UID uid, bool checkPage, const PMRect* anchor);

// The frame's span of its story (less the closing character), its links,
// then the items anchored in the span.
bool VisitFirstOnText(firstOnWalk& w, UID frame)
{
    UIDRef column;
    const UIDRef storyRef = GetTextModelOfFrame(w.db, frame, 0, &column);
    InterfacePtr<ITextModel> story(storyRef, IID_ITEXTMODEL);
    InterfacePtr<ITextFrameColumn> text(column, IID_ITEXTFRAMECOLUMN);
    if (!story || !text)
        return true;
    int32 start = text->TextStart();
    int32 length = text->TextSpan();
    if (start + length >= story->TotalLength())
        length = story->TotalLength() - 1 - start;
    if (length <= 0)
        return true;
    const int32 spanStart = start, spanEnd = start + length;
    tagDataRec info;
    InitDataTagInfo(info, GetCurrentProductMode());
    if (w.manager->MergeDataTags(story, info, w.texts, nullptr, &start, &length) != 0)
        return false;
    for (int32 i = 0; i < story->GetOwnedItemCount(); ++i) {
        const OwnedItem owned = story->GetNthOwnedItem(i);
        if (owned.index < spanStart || owned.index >= spanEnd)
            continue;
        InterfacePtr<IHierarchy> holder(w.db, owned.holder, IID_IHIERARCHY);
        PMRect anchor;
        GetTextRangeBounds(story, owned.index, owned.index + 1, &anchor);
        if (holder && holder->GetChildCount() > 0 &&
            !VisitFirstOnItem(w, holder->GetChildUID(0), false, anchor.left <= anchor.right ? &anchor : nullptr))
            return false;
    }
    return true;
}

// An anchored item lies where its frame's text does, so only items of the
// spread's lists are asked for their page.
bool VisitFirstOnItem(firstOnWalk& w, UID uid, bool checkPage, const PMRect* anchor)
{
    if (checkPage && std::find(w.pages.begin(), w.pages.end(), GetItemPageUID(w.db, uid)) == w.pages.end())
        return true;
    Utils<IPageItemTypeUtils> types;
    const UIDRef item(w.db, uid);
    if (types && types->IsGroup(item)) {
        InterfacePtr<IHierarchy> group(item, IID_IHIERARCHY);
        for (int32 i = 0; group && i < group->GetChildCount(); ++i)
            if (!VisitFirstOnItem(w, group->GetChildUID(i), !anchor, anchor))
                return false;
        return true;
    }
    tagDataRec info;
    InitDataTagInfo(info, GetCurrentProductMode());
    w.frames->anchor = anchor;
    const int32 visited = w.manager->RunInSequence(w.db, uid, info, w.frames, nullptr);
    w.frames->anchor = nullptr;
    if (visited != 0)
        return false;
    if (types && types->IsTextFrame(item))
        return VisitFirstOnText(w, uid);
    return true;
}

}  // namespace

bool FirstOnLinkTracker::WalkPage(int32 pageIndex, firstOnPageEntry* entry)
{
    InterfacePtr<IDocument> document(fDB, fDocument, IID_IDOCUMENT);
    InterfacePtr<IPageList> pages(fDB, fDocument, IID_IPAGELIST);
    InterfacePtr<ISpreadList> spreads(fDB, fDocument, IID_ISPREADLIST);
    if (!document || !pages || !spreads)
        return false;
    int32 spreadIndex = -1, position = -1;
    if (!GetPagePositionInSpread(document, pageIndex, &spreadIndex, &position) || spreadIndex < 0 || position < 0)
        return false;
    InterfacePtr<ISpread> spread(fDB, spreads->GetNthSpreadUID(spreadIndex), IID_ISPREAD);
    const UID page = pages->GetNthPageUID(pageIndex);
    if (!spread || page == kInvalidUID)
        return false;
    UIDList items(fDB);
    spread->GetItemsOnPage(position, &items, 0);
    PMRect origin;
    GetItemBoundsByKind(3, fDB, page, &origin, nullptr, nullptr, PMRect(0, 0, 0, 0), nullptr, nullptr);
    return Walk(entry, {page}, items, PMPoint{origin.left, origin.top});
}

bool FirstOnLinkTracker::WalkSpread(UID page, firstOnPageEntry* entry)
{
    InterfacePtr<ISpreadList> spreads(fDB, fDocument, IID_ISPREADLIST);
    if (!spreads || page == kInvalidUID)
        return false;
    for (int32 i = 0; i < spreads->GetSpreadCount(); ++i) {
        InterfacePtr<ISpread> spread(fDB, spreads->GetNthSpreadUID(i), IID_ISPREAD);
        if (!spread || spread->GetPageIndex(page) < 0)
            continue;
        std::vector<UID> pages;
        UIDList items(fDB);
        for (int32 p = 0; p < spread->GetNumPages(); ++p) {
            pages.push_back(spread->GetNthPageUID(p));
            spread->GetItemsOnPage(p, &items, 0);   // appends
        }
        return Walk(entry, pages, items, PMPoint{0, 0});
    }
    return false;   // not a page of the document's spreads
}

bool FirstOnLinkTracker::Walk(firstOnPageEntry* entry, const std::vector<UID>& pages, const UIDList& items,
                              PMPoint pageOrigin)
{
    InterfacePtr<IVXCVDataTagManager> manager(QueryDataTagManager());
    if (!manager)
        return false;
    VXCVCalcFirstOnFrameLinksCallback frames(entry, pageOrigin);
    VXCVCalcFirstOnTextLinksCallback texts(entry, pageOrigin);
    if (frames.GetStatus() != 0 || texts.GetStatus() != 0)
        return false;
    firstOnWalk w{fDB, pages, manager, &frames, &texts};
    for (int32 i = 0; i < items.Length(); ++i)
        if (!VisitFirstOnItem(w, items.At(i), true, nullptr))
            return false;
    return true;
}

void CopyFirstOnLink(dbLinkRec* slotLink, const dbLinkRec* source)
{
    if (!slotLink || !source)
        return;
    *slotLink = *source;
    slotLink->auxKeyData = nullptr;
}

int16 FindOrAddFirstOnGroup(std::vector<firstOnGroupEntry>& groups, ConstStr255Param extractionName,
                            firstOnGroupEntry** out)
{
    static const uint8 kNoName[1] = {0};
    ConstStr255Param name = extractionName ? extractionName : kNoName;
    for (firstOnGroupEntry& group : groups) {
        if (SameName(group.name, name)) {
            if (out)
                *out = &group;
            return 1;
        }
    }
    groups.emplace_back();
    StartGroup(groups.back(), name);
    if (out)
        *out = &groups.back();
    return 1;
}

void RecordFirstOnItem(firstOnPageEntry& entry, ConstStr255Param extractionName, const firstOnBounds& bounds,
                       const dbLinkRec& link)
{
    firstOnGroupEntry* group = nullptr;
    FindOrAddFirstOnGroup(entry.groups, extractionName, &group);
    for (int32 slot = 0; slot < kFirstOnOrderCount; ++slot) {
        firstOnSlot& s = group->slots[slot];
        if (!Leads(bounds.left, bounds.top, s, slot))
            continue;
        s.left = bounds.left;
        s.top = bounds.top;
        s.right = bounds.right;
        s.bottom = bounds.bottom;
        CopyFirstOnLink(&s.link, &link);
    }
}
