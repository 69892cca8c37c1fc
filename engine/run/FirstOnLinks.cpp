// First-occurrence links (see FirstOnLinks.h).
#include "engine/run/FirstOnLinks.h"

#include <cmath>
#include <cstring>

#include "engine/shell/Alerts.h"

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
    // No walk fills a spread entry yet: such links read "<No Link>", which is
    // said once for the tracker's merge rather than left silent.
    if (!fSpreadNoted) {
        fSpreadNoted = true;
        ShowErrorKey("0x1B9B00kVXCVFirstOnSpreadNotResolvedKey");
    }
    firstOnPageEntry* entry = FindEntry(fSpreadEntries, pageUID);
    if (!entry) {
        fSpreadEntries.push_back(firstOnPageEntry{pageUID, kFirstOnSpreadEntry, {}});
        entry = &fSpreadEntries.back();
    }
    return Select(*entry, corner, axis, groupName, out);
}

// The collecting visitors of the page walk come with the merge run's
// first-occurrence pass; until then no page can be walked, and every
// first-occurrence link reads "<No Link>".
bool FirstOnLinkTracker::WalkPage(int32 pageIndex, firstOnPageEntry* entry)
{
    (void)pageIndex;
    (void)entry;
    return false;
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
