// Report entries of a price job: while a report section is current, each
// merged text run or linked frame leaves one entry (its link, old and new
// content and merge status) for the merge report and the data export. The
// merge visitors ask HasReportEntries before they prepare report data; the
// price job begins one section per document and frees them all when the
// report part is written.
//
// Design notes.
//  - Sections and entries are two circular lists held by their last
//    element; reading starts at the first (the last one's next).
//  - The entry list is kept in the order of the settings' reportSortOrder as
//    entries arrive: a new entry goes behind the last entry whose key is not
//    greater than its own (order 12: not smaller), so equal keys keep the
//    order in which they came. Order 1, and any order without a key, appends.
//  - An entry and its key-flag slots come from its section's pointer pool;
//    freeing the sections frees everything. An entry is linked only once its
//    slots exist.
#pragma once

#include "engine/reports/PtrPool.h"
#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"

struct dbLinkRec;

// changeMark
constexpr int16 kReportContentSame = 0;
constexpr int16 kReportContentChanged = 1;
constexpr int16 kReportPlaceholderRemoved = 2;

// mergeStatus, and the pictureStatus of a picture that was not found
constexpr int16 kReportBadTag = -1;
constexpr int16 kReportNoMatch = -2;
constexpr int16 kReportNoData = -3;
constexpr int16 kReportPictureMissing = 20000;

// Out of memory for a section or an entry; a row's auxiliary keys or pair
// data that cannot be copied.
constexpr int16 kReportEntryNoMemory = 69;
constexpr int16 kReportRowAuxKeysFailed = 127;
constexpr int16 kReportRowPairsFailed = 253;

struct ReportSection {
    ReportSection* prev;
    ReportSection* next;
    ptrPoolPage* entryPool;
    Str255 name;
    Str31 definitionName;
    int32 entryCount;
};

struct ReportEntry {
    ReportEntry* prev;
    ReportEntry* next;
    ReportSection* section;
    int16* keyFlags;        // key, each auxiliary key, the pair data
    int32 keyFlagCount;
    int32 ownerA;
    int32 ownerB;
    uint8 itemRef[16];
    int16 kind;             // 0 text, 1 frame
    int32 linkKind;
    uint8 locked;
    uint8 matchByPairs;
    uint8 keyCaseSensitive;
    uint8 key[65];
    Str31 searchCriteriaName;
    Str31 styleName;
    Str31 extractionName;
    Str31 ruleName;
    int16 mergeStatus;
    int16 pictureStatus;
    uint8 itemTag[8];
    Str31 pageName;
    int16 changeMark;
    int32 oldLength, newLength, note1Length, note2Length, note3Length, auxKeyLength, pairLength;
    // The variable parts follow, back to back: old text, new text, the three
    // notes, auxiliary-key data, pair data.
    const uint8* OldText() const { return reinterpret_cast<const uint8*>(this + 1); }
    const uint8* NewText() const { return OldText() + oldLength; }
    const uint8* Note(int32 n) const;   // 1 to 3
    const uint8* AuxKeyData() const { return Note(3) + note3Length; }
    const uint8* PairData() const { return AuxKeyData() + auxKeyLength; }
};

// The fixed-size copy of one entry that the report writers work on.
struct ReportRow {
    Str255 sectionName;
    Str31 definitionName;
    uint8 key[65];
    Str31 searchCriteriaName, styleName, extractionName, ruleName;
    Str255 note1, note2, note3;
    const uint8* oldText;   // null when empty
    int32 oldLength;
    const uint8* newText;
    int32 newLength;
    int16* keyFlags;
    int32 keyFlagCount;
    int32 ownerA, ownerB;
    uint8 itemRef[16];
    int16 kind;
    int32 linkKind;
    int16 mergeStatus, pictureStatus;
    uint8 locked, matchByPairs, keyCaseSensitive;
    uint8 itemTag[8];
    Str31 pageName;
    int16 changeMark;
    Handle auxKeyData;      // filled when given
    Handle pairData;
};

// Finds the section named exactly so and makes it current, or appends one
// with the name and the active definition's name; only while a report is
// asked for or the settings collect entries. 69 when memory runs out.
int16 BeginReportSection(ConstStr255Param name, int16 status);
// A report section is current.
bool HasReportEntries();

// Adds a text entry to the current section; nothing without one. itemTag (8
// bytes) and itemRef (16 bytes) are copied, not read. A non-zero status is
// answered at once.
int16 ReportTextLinkMerge(const dbLinkRec* link, int16 changeMark, const uint8* oldText, int32 oldLength,
                          const uint8* newText, int32 newLength, int16 mergeStatus, const void* itemTag,
                          ConstStr255Param pageName, uint8 flagUnused, uint8 locked, uint8 matchByPairs,
                          Handle pairData, int32 ownerA, int32 ownerB, const void* itemRef, uint8 keyCaseSensitive,
                          int16 status);
// Adds a frame entry; the paths are Pascal strings, cut to their file names
// unless the settings report full picture paths.
int16 ReportFrameLinkMerge(const dbLinkRec* link, int16 changeMark, ConstStr255Param oldPath,
                           ConstStr255Param newPath, int16 mergeStatus, int16 pictureStatus, const void* itemTag,
                           ConstStr255Param pageName, uint8 flagUnused, uint8 locked, uint8 matchByPairs,
                           Handle pairData, const void* itemRef, uint8 keyCaseSensitive, int16 status);

// Frees every section with its entries; both lists and the cursor empty.
void FreeReportSections();

// The entry at the zero-based index in reading order into the row; *found 0
// (row untouched) past the end. 127 or 253 when a row handle cannot take its
// copy (the other fields are filled).
int16 GetReportRow(int32 index, ReportRow* row, int16* found);
void CountReportEntries(int32* count);
// The cursor walk: the entry at the index, from the cursor when it lies at or
// before it; null past the end. The cursor is left on the entry answered.
ReportEntry* SeekReportEntry(ReportEntry* tail, int32 index, ReportEntry** cursor, int32* cursorIndex);
// The entry list's last element (null when empty), for the data export.
ReportEntry* GetReportEntryTail();
// Slot `slot` of the entry's key flags := value; the old value is answered
// in *oldValue. *slot := -1 when the slot does not exist, *entryIndex := -1
// when the entry does not.
void SetEntryKeyFlag(ReportEntry* tail, int16 value, int32* entryIndex, int32* slot, ReportEntry** cursor,
                     int32* cursorIndex, int16* oldValue);
// The most recently added section for index 0, null for any other.
ReportSection* GetFirstReportSection(int32 index);
