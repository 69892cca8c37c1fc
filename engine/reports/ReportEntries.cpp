// Report sections and entries (see ReportEntries.h).
#include "engine/reports/ReportEntries.h"

#include <algorithm>
#include <cstring>

#include "common/StringHelpers.h"
#include "engine/reports/MergeReport.h"
#include "engine/reports/ReportPrefs.h"
#include "engine/run/MergeCommandNames.h"
#include "engine/tags/LinkRecords.h"
#include "platform/mac/MacMemory.h"

namespace {

// Collects what a merge did as report entries grouped in sections, and serves them back row by
// row. Sections and entries form two circular lists, each held by its tail, whose next is the
// first element. BeginReportSection chooses the current section, the two link-merge functions pass
// their arguments to AddEntry, and Insert places the new entry in the one list that all sections
// share. GetReportRow reads by index through a shared cursor. Insert does not adjust that cursor,
// so CountReportEntries must run after entries are added and before rows are read.
ReportSection* gSectionTail = nullptr;
ReportSection* gCurrentSection = nullptr;
ReportEntry* gEntryTail = nullptr;
// The last entry reached and its zero-based index. The two are only valid as a pair, and a null
// cursor makes the next seek start at the first entry.
ReportEntry* gCursor = nullptr;
int32 gCursorIndex = 0;

constexpr int16 kOrderKey = 2;
constexpr int16 kOrderChangeMark = 12;

int32 PLength(ConstStr255Param p) { return p ? p[0] : 0; }

// Byte-wise: the first differing byte decides, a prefix sorts first.
int Bytes(const uint8* a, int32 la, const uint8* b, int32 lb)
{
    const int32 n = std::min(la, lb);
    if (n > 0) {
        if (const int c = std::memcmp(a, b, size_t(n)); c != 0)
            return c;
    }
    return la < lb ? -1 : la > lb ? 1 : 0;
}
// Pascal strings: byte 0 is the length and the text starts at byte 1.
int Names(ConstStr255Param a, ConstStr255Param b) { return Bytes(a + 1, a[0], b + 1, b[0]); }

int Keys(const ReportEntry& a, const ReportEntry& b, bool caseSensitive)
{
    if (caseSensitive)
        return Names(a.key, b.key);
    uint8 ua[65], ub[65];
    PStrCopyUpper(ua, a.key);
    PStrCopyUpper(ub, b.key);
    return Names(ua, ub);
}

// <0, 0, >0: the existing entry's key against the new one's.
int Compare(int16 order, const ReportEntry& existing, const ReportEntry& added)
{
    switch (order) {
    case kOrderKey:
        // The new entry's flag decides for both keys, so entries with different flags can share
        // one list.
        return Keys(existing, added, added.keyCaseSensitive != 0);
    case 3:
        return Bytes(existing.NewText(), existing.newLength, added.NewText(), added.newLength);
    case 4:
        return Bytes(existing.OldText(), existing.oldLength, added.OldText(), added.oldLength);
    case 5:
        return Names(existing.extractionName, added.extractionName);
    case 6:
        return Names(existing.ruleName, added.ruleName);
    case 7:
        return Names(existing.searchCriteriaName, added.searchCriteriaName);
    case 8:
        return Names(existing.styleName, added.styleName);
    case 9:
        return Bytes(existing.Note(1), existing.note1Length, added.Note(1), added.note1Length);
    case 10:
        return Names(existing.section->name, added.section->name);
    case 11:
        return Names(existing.pageName, added.pageName);
    case kOrderChangeMark:
        return existing.changeMark - added.changeMark;
    case 13:
        return existing.mergeStatus - added.mergeStatus;
    default:
        return 0;
    }
}

// Needs a ring that already has an element. The old neighbour is read from before->next, so that
// link must be overwritten last. In a ring of one, the neighbour is the element itself and the
// same four steps still work.
void LinkAfter(ReportEntry* entry, ReportEntry* before)
{
    entry->prev = before;
    entry->next = before->next;
    before->next->prev = entry;
    before->next = entry;
}

void Insert(ReportEntry* entry)
{
    // The first entry points to itself both ways, which lets LinkAfter go without null checks.
    if (!gEntryTail) {
        entry->prev = entry->next = entry;
        gEntryTail = entry;
        return;
    }
    const int16 order = GetAppPrefs().GetInt16(kPrefsReportSortOrder);
    // An order outside 2 to 13 means no sorting: entries stay in the order they arrive.
    if (order < kOrderKey || order > 13) {
        LinkAfter(entry, gEntryTail);
        gEntryTail = entry;
        return;
    }
    // The search runs from the tail backwards, so an entry that belongs at the end is placed after
    // one comparison.
    ReportEntry* e = gEntryTail;
    do {
        const int c = Compare(order, *e, *entry);
        // Stopping on equality puts a new entry behind its equals, which keeps their order of
        // arrival. Change marks sort from high to low, the other orders from low to high. With
        // marks 3, 1 in the list and 2 added, 1 - 2 is negative and the search moves on, then 3 -
        // 2 is positive and the result is 3, 2, 1.
        if (order == kOrderChangeMark ? c >= 0 : c <= 0) {
            LinkAfter(entry, e);
            if (e == gEntryTail)
                gEntryTail = entry;
            return;
        }
        e = e->prev;
    } while (e != gEntryTail);
    // No entry sorts before it: it becomes the first.
    LinkAfter(entry, gEntryTail);
}

int32 HandleBytes(Handle h) { return h ? int32(GetHandleSize(h)) : 0; }

// The file name behind the last path separator.
void NameOnly(ConstStr255Param path, const uint8** bytes, int32* length)
{
    *bytes = path ? path + 1 : nullptr;
    *length = PLength(path);
    // With the full-path preference set, the whole path stays as the text. A null path gives null
    // bytes and length 0.
    if (!path || GetAppPrefs().GetByte(kPrefsReportFullPicturePath))
        return;
    // For "Disk:Pics:a.eps", 15 characters long, the last separator is at i = 9, so the text
    // starts at path + 11 and has 15 - 9 - 1 = 5 characters. Without a separator the whole text
    // remains. The result points into the caller's string and is not a copy.
    for (int32 i = *length - 1; i >= 0; --i) {
        if (path[1 + i] == '/' || path[1 + i] == ':') {
            *bytes = path + 2 + i;
            *length = *length - i - 1;
            return;
        }
    }
}

// Carries one merge result from the two reporting functions to AddEntry. The pointers and the
// handle are borrowed for the duration of that call, and link must not be null.
struct entryInputs {
    const dbLinkRec* link;
    int16 kind;
    int16 changeMark;
    const uint8* oldText;
    int32 oldLength;
    const uint8* newText;
    int32 newLength;
    int16 mergeStatus;
    int16 pictureStatus;
    const void* itemTag;
    ConstStr255Param pageName;
    uint8 locked, matchByPairs, keyCaseSensitive;
    Handle pairData;
    int32 ownerA, ownerB;
    const void* itemRef;
};

// Builds the entry in one pool block, the fixed part followed by all variable-length bytes, and
// links it only when it is complete. It requires a current section. When memory runs out, neither
// the list nor the section's count has changed.
int16 AddEntry(const entryInputs& in)
{
    ReportSection* section = gCurrentSection;
    const dbLinkRec& link = *in.link;
    const int32 aux = HandleBytes(link.auxKeyData);
    const int32 pairs = HandleBytes(in.pairData);
    // A null text counts as length 0 whatever length came with it, and a negative length is raised
    // to 0, so the block size below cannot shrink.
    const int32 oldLength = in.oldText ? std::max(in.oldLength, int32(0)) : 0;
    const int32 newLength = in.newText ? std::max(in.newLength, int32(0)) : 0;
    const int32 variable = oldLength + newLength + link.note1[0] + link.note2[0] + link.note3[0] + aux + pairs;
    auto* entry = reinterpret_cast<ReportEntry*>(
        PtrPoolNew(int32(sizeof(ReportEntry)) + variable, &section->entryPool));
    if (!entry)
        return kReportEntryNoMemory;
    std::memset(entry, 0, sizeof *entry);

    // The slots first, so an entry is never linked without them.
    int32 auxCount = 0;
    if (aux > 0) {
        // The data is a run of Pascal strings, and each step skips a length byte plus its text.
        // The bytes 2 A B 1 C take the offset from 0 to 3 to 5, which gives two strings and, with
        // the two extra slots, four flags.
        const uint8* p = reinterpret_cast<const uint8*>(*link.auxKeyData);
        for (int32 at = 0; at < aux; at += p[at] + 1)
            ++auxCount;
    }
    entry->keyFlagCount = auxCount + 2;
    entry->keyFlags = reinterpret_cast<int16*>(
        PtrPoolNew(int32(sizeof(int16)) * entry->keyFlagCount, &section->entryPool));
    if (!entry->keyFlags) {
        // The entry is not linked yet, so giving its block back to the pool undoes the whole
        // attempt.
        PtrPoolDispose(reinterpret_cast<Ptr>(entry), &section->entryPool);
        return kReportEntryNoMemory;
    }

    entry->kind = in.kind;
    entry->linkKind = link.linkKind;
    entry->locked = in.locked;
    entry->matchByPairs = in.matchByPairs;
    entry->keyCaseSensitive = in.keyCaseSensitive;
    entry->ownerA = in.ownerA;
    entry->ownerB = in.ownerB;
    // Both item values are optional; a null source leaves the entry's bytes zero.
    if (in.itemRef)
        std::memcpy(entry->itemRef, in.itemRef, sizeof entry->itemRef);
    if (in.itemTag)
        std::memcpy(entry->itemTag, in.itemTag, sizeof entry->itemTag);
    PStrCopyMax(entry->key, link.key, sizeof entry->key);
    PStrCopyMax(entry->searchCriteriaName, link.searchCriteria, sizeof(Str31));
    PStrCopyMax(entry->styleName, link.styleRecord, sizeof(Str31));
    PStrCopyMax(entry->extractionName, link.extractionRecord, sizeof(Str31));
    PStrCopyMax(entry->ruleName, link.ruleName, sizeof(Str31));
    entry->mergeStatus = in.mergeStatus;
    entry->pictureStatus = in.pictureStatus;
    if (in.pageName)
        PStrCopyMax(entry->pageName, in.pageName, sizeof(Str31));
    entry->changeMark = in.changeMark;
    entry->oldLength = oldLength;
    entry->newLength = newLength;
    entry->note1Length = link.note1[0];
    entry->note2Length = link.note2[0];
    entry->note3Length = link.note3[0];
    entry->auxKeyLength = aux;
    entry->pairLength = pairs;
    // The write order here is the layout the entry is read by: old text, new text, notes 1 to 3,
    // auxiliary keys, pairs. ReportEntry::Note adds up the same lengths, so a change in order or a
    // new part must be made in both places and in the size computed above.
    uint8* out = reinterpret_cast<uint8*>(entry + 1);
    auto put = [&out](const void* bytes, int32 n) {
        if (n > 0)
            std::memcpy(out, bytes, size_t(n));
        out += n;
    };
    put(in.oldText, oldLength);
    put(in.newText, newLength);
    put(link.note1 + 1, link.note1[0]);
    put(link.note2 + 1, link.note2[0]);
    put(link.note3 + 1, link.note3[0]);
    // The test keeps a null handle from being dereferenced. The handle is dereferenced afresh here
    // because the allocation since the counting loop may have moved its data.
    if (aux)
        put(*link.auxKeyData, aux);
    if (pairs)
        put(*in.pairData, pairs);
    // Must be set before Insert, because sorting by section name reads it from the new entry as
    // well.
    entry->section = section;
    Insert(entry);
    ++section->entryCount;
    return 0;
}

// A null handle means the caller does not want this part and counts as success. The size is read
// back to learn whether the resize worked, and the handle is dereferenced only after it, since
// resizing may move the data. Zero bytes leave an empty handle.
bool CopyIntoHandle(Handle h, const uint8* bytes, int32 n)
{
    if (!h)
        return true;
    SetHandleSize(h, n);
    if (GetHandleSize(h) != n)
        return false;
    if (n > 0)
        std::memcpy(*h, bytes, size_t(n));
    return true;
}

// The length is cut to 255, the most a Pascal length byte can hold.
void NoteText(StringPtr out, const uint8* bytes, int32 n)
{
    out[0] = uint8(std::min(n, int32(255)));
    std::memcpy(out + 1, bytes, out[0]);
}

}  // namespace

// Finds a note by skipping those before it. With note lengths 4 and 3, note 3 starts 7 bytes after
// the end of the new text. Any n below 2 gives note 1.
const uint8* ReportEntry::Note(int32 n) const
{
    const uint8* p = NewText() + newLength;
    if (n >= 2)
        p += note1Length;
    if (n >= 3)
        p += note2Length;
    return p;
}

// Makes the named section current, reusing one of the same name and otherwise appending a new one.
// A non-zero status comes straight back, and nothing happens when no report is wanted; in both
// cases the current section stays as it was. A null name is treated as an empty one.
int16 BeginReportSection(ConstStr255Param name, int16 status)
{
    if (status != 0)
        return status;
    if (!ReportRequested() && !GetAppPrefs().GetByte(kPrefsCollectReportEntries))
        return 0;
    const uint8 empty[1] = {0};
    ConstStr255Param given = name ? name : empty;
    if (ReportSection* s = gSectionTail) {
        do {
            // Stepping before comparing starts the search at the first section and ends it with
            // the tail. Names are matched byte by byte, so case matters, and a reused section
            // keeps the definition name it was created with.
            s = s->next;
            if (Names(s->name, given) == 0) {
                gCurrentSection = s;
                return 0;
            }
        } while (s != gSectionTail);
    }
    auto* section = reinterpret_cast<ReportSection*>(NewPtrClear(sizeof(ReportSection)));
    if (!section)
        return kReportEntryNoMemory;
    PStrCopyMax(section->name, given, sizeof(Str255));
    PStrCopyMax(section->definitionName, GetActiveDefinitionName(), sizeof(Str31));
    if (!gSectionTail) {
        section->prev = section->next = section;
    } else {
        section->prev = gSectionTail;
        section->next = gSectionTail->next;
        gSectionTail->next->prev = section;
        gSectionTail->next = section;
    }
    gSectionTail = section;
    gCurrentSection = section;
    return 0;
}

// True from the moment a section is current, even if it has no entry yet.
bool HasReportEntries() { return gCurrentSection != nullptr; }

// An earlier error in status is returned unchanged and nothing is recorded, so a caller can pass
// its running status through. Without a link or a current section the call does nothing and
// returns 0.
int16 ReportTextLinkMerge(const dbLinkRec* link, int16 changeMark, const uint8* oldText, int32 oldLength,
                          const uint8* newText, int32 newLength, int16 mergeStatus, const void* itemTag,
                          ConstStr255Param pageName, uint8, uint8 locked, uint8 matchByPairs, Handle pairData,
                          int32, int32 ownerB, const void* itemRef, uint8 keyCaseSensitive, int16 status)
{
    if (status != 0 || !link || !gCurrentSection)
        return status;
    // A text entry's first owner value is always 0; the story value orders
    // its column in the export.
    return AddEntry({link, 0, changeMark, oldText, oldLength, newText, newLength, mergeStatus, 0, itemTag, pageName,
                     locked, matchByPairs, keyCaseSensitive, pairData, 0, ownerB, itemRef});
}

// Records a picture frame as kind 1, with the same status handling as the text version. The old
// and new texts are the paths as reduced by NameOnly, and both owner values are 0.
int16 ReportFrameLinkMerge(const dbLinkRec* link, int16 changeMark, ConstStr255Param oldPath,
                           ConstStr255Param newPath, int16 mergeStatus, int16 pictureStatus, const void* itemTag,
                           ConstStr255Param pageName, uint8, uint8 locked, uint8 matchByPairs, Handle pairData,
                           const void* itemRef, uint8 keyCaseSensitive, int16 status)
{
    if (status != 0 || !link || !gCurrentSection)
        return status;
    const uint8 *oldBytes = nullptr, *newBytes = nullptr;
    int32 oldLength = 0, newLength = 0;
    NameOnly(oldPath, &oldBytes, &oldLength);
    NameOnly(newPath, &newBytes, &newLength);
    return AddEntry({link, 1, changeMark, oldBytes, oldLength, newBytes, newLength, mergeStatus, pictureStatus,
                     itemTag, pageName, locked, matchByPairs, keyCaseSensitive, pairData, 0, 0, itemRef});
}

// Entries and their flag slots live in the section pools, so freeing those pools ends the whole
// entry list. Every list pointer and the cursor must be cleared with them, and row pointers
// obtained earlier become invalid.
void FreeReportSections()
{
    if (gSectionTail) {
        ReportSection* const first = gSectionTail->next;
        ReportSection* p = first;
        do {
            ReportSection* next = p->next;
            PtrPoolDisposeAll(&p->entryPool);
            DisposePtr(reinterpret_cast<Ptr>(p));
            // The first section is already freed when the loop ends; its address is only compared,
            // never followed.
            p = next;
        } while (p != first);
    }
    gSectionTail = nullptr;
    gCurrentSection = nullptr;
    gEntryTail = nullptr;
    gCursor = nullptr;
    gCursorIndex = 0;
}

// Walks forward to a zero-based index, starting from the cursor when it is not past the target.
// With the cursor at 40, index 42 takes two steps, while index 39 starts over from the first
// entry. A failed seek returns null and leaves the cursor where it was.
ReportEntry* SeekReportEntry(ReportEntry* tail, int32 index, ReportEntry** cursor, int32* cursorIndex)
{
    if (!tail || index < 0)
        return nullptr;
    ReportEntry* e = tail->next;
    int32 at = 0;
    if (cursor && *cursor && cursorIndex && *cursorIndex <= index) {
        e = *cursor;
        at = *cursorIndex;
    }
    while (at < index) {
        // Standing on the tail with steps still to go means the index is beyond the last entry.
        if (e == tail)
            return nullptr;
        e = e->next;
        ++at;
    }
    if (cursor)
        *cursor = e;
    if (cursorIndex)
        *cursorIndex = at;
    return e;
}

ReportEntry* GetReportEntryTail() { return gEntryTail; }

// An index out of range is not an error: the result is 0 and *found stays 0, which lets a caller
// loop until no row is found. Names and notes are copied into the row, but the old and new texts
// and the key flags point into the entry and last only until FreeReportSections.
int16 GetReportRow(int32 index, ReportRow* row, int16* found)
{
    if (found)
        *found = 0;
    ReportEntry* e = SeekReportEntry(gEntryTail, index, &gCursor, &gCursorIndex);
    if (!e || !row)
        return 0;
    if (found)
        *found = 1;
    PStrCopyMax(row->sectionName, e->section->name, sizeof(Str255));
    PStrCopyMax(row->definitionName, e->section->definitionName, sizeof(Str31));
    PStrCopyMax(row->key, e->key, sizeof row->key);
    PStrCopyMax(row->searchCriteriaName, e->searchCriteriaName, sizeof(Str31));
    PStrCopyMax(row->styleName, e->styleName, sizeof(Str31));
    PStrCopyMax(row->extractionName, e->extractionName, sizeof(Str31));
    PStrCopyMax(row->ruleName, e->ruleName, sizeof(Str31));
    NoteText(row->note1, e->Note(1), e->note1Length);
    NoteText(row->note2, e->Note(2), e->note2Length);
    NoteText(row->note3, e->Note(3), e->note3Length);
    row->oldText = e->oldLength ? e->OldText() : nullptr;
    row->oldLength = e->oldLength;
    row->newText = e->newLength ? e->NewText() : nullptr;
    row->newLength = e->newLength;
    row->keyFlags = e->keyFlags;
    row->keyFlagCount = e->keyFlagCount;
    row->ownerA = e->ownerA;
    row->ownerB = e->ownerB;
    std::memcpy(row->itemRef, e->itemRef, sizeof row->itemRef);
    row->kind = e->kind;
    row->linkKind = e->linkKind;
    row->mergeStatus = e->mergeStatus;
    row->pictureStatus = e->pictureStatus;
    row->locked = e->locked;
    row->matchByPairs = e->matchByPairs;
    row->keyCaseSensitive = e->keyCaseSensitive;
    std::memcpy(row->itemTag, e->itemTag, sizeof row->itemTag);
    PStrCopyMax(row->pageName, e->pageName, sizeof(Str31));
    row->changeMark = e->changeMark;
    // By this point the row's other fields are filled and *found is 1, so the return code alone
    // tells that a handle could not be resized.
    if (!CopyIntoHandle(row->auxKeyData, e->AuxKeyData(), e->auxKeyLength))
        return kReportRowAuxKeysFailed;
    if (!CopyIntoHandle(row->pairData, e->PairData(), e->pairLength))
        return kReportRowPairsFailed;
    return 0;
}

// Counts the ring and also rewinds the shared cursor, even when count is null.
void CountReportEntries(int32* count)
{
    int32 n = 0;
    if (gEntryTail) {
        for (ReportEntry* e = gEntryTail->next;; e = e->next) {
            ++n;
            if (e == gEntryTail)
                break;
        }
    }
    gCursor = nullptr;
    gCursorIndex = 0;
    if (count)
        *count = n;
}

// Reports failure through its inputs: *entryIndex becomes -1 when there is no such entry, and
// *slot becomes -1 when it lies outside 0 to keyFlagCount - 1. In either case no flag changes and
// *oldValue is not written.
void SetEntryKeyFlag(ReportEntry* tail, int16 value, int32* entryIndex, int32* slot, ReportEntry** cursor,
                     int32* cursorIndex, int16* oldValue)
{
    ReportEntry* e = entryIndex ? SeekReportEntry(tail, *entryIndex, cursor, cursorIndex) : nullptr;
    if (!e) {
        if (entryIndex)
            *entryIndex = -1;
        return;
    }
    if (!slot || *slot < 0 || *slot >= e->keyFlagCount) {
        if (slot)
            *slot = -1;
        return;
    }
    if (oldValue)
        *oldValue = e->keyFlags[*slot];
    e->keyFlags[*slot] = value;
}

// Index 0 gives the tail of the section ring, whose next is the first section; any other index
// gives null. The result is also null when there are no sections.
ReportSection* GetFirstReportSection(int32 index) { return index == 0 ? gSectionTail : nullptr; }
