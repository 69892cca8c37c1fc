// First-occurrence links: a link whose extraction record asks for the link
// of another tagged item on the same page (or spread), the one that comes
// first in a chosen reading order. A FirstOnLinkTracker answers these
// questions for one document: a page's entry keeps, for every group of
// ordinary links (one group per extraction record), the item that leads in
// each of eight orders, and every question about the page is answered from
// it. A spread's entry does the same over the items of all its pages,
// measured in spread coordinates.
//
// The eight orders (slot = corner x 2 + axis) compare the top-left points of
// item bounds, on a primary coordinate and, within kFirstOnTolerance, on a
// secondary one: the axis flag picks the primary coordinate (0 top, 1 left),
// bit 1 of the corner code its direction and bit 0 the secondary's (0
// smallest first). A candidate must lead by more than the tolerance; on a tie
// the item recorded first stays.
//
// A merge that may meet first-occurrence links makes one tracker for the
// document as the run's current tracker, merges once counting such links,
// merges them in a second pass, then deletes the tracker.
#pragma once

#include <vector>

#include "engine/tags/LinkRecords.h"
#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"
#include "platform/sdk/PMRect.h"

class IDataBase;
class UIDList;

constexpr double kFirstOnTolerance = 1e-8;
constexpr int32 kFirstOnOrderCount = 8;
// Entry modes: a page entry measures in page coordinates, a spread entry in
// spread coordinates.
constexpr int32 kFirstOnPageEntry = 2;
constexpr int32 kFirstOnSpreadEntry = 3;

struct firstOnSlot {
    double left, top;        // the recorded item's top-left point
    double right, bottom;
    dbLinkRec link;          // its link, without the auxiliary-key handle
};

struct firstOnGroupEntry {
    Str255 name;             // the extraction record of the group's links
    firstOnSlot slots[kFirstOnOrderCount];
};

struct firstOnPageEntry {
    int32 key;               // the page index; a spread entry: the page UID asked
    int32 mode;
    std::vector<firstOnGroupEntry> groups;
};

// The item bounds a collecting visitor measured.
struct firstOnBounds {
    double left, top, right, bottom;
};

class FirstOnLinkTracker {
public:
    FirstOnLinkTracker(IDataBase* db, UID document);
    virtual ~FirstOnLinkTracker();

    // The leading link of the page's group (the leader of all groups when
    // the name is empty) in the order of corner and axis, copied out; the
    // out record is cleared first. The page's entry is built by a page walk
    // on the first question; a walk that fails keeps no entry. False when no
    // group answers; a corner above 3 copies nothing but still answers
    // whether a group was found.
    bool FindFirstOnPage(int32 pageIndex, int16 corner, int16 axis, ConstStr255Param groupName, dbLinkRec* out);
    // The same for the spread that holds the page, keyed by the page UID
    // asked: its entry is built by a walk over the items of all its pages, in
    // spread coordinates.
    bool FindFirstOnSpread(int32 pageUID, int16 corner, int16 axis, ConstStr255Param groupName, dbLinkRec* out);

    IDataBase* GetDataBase() const { return fDB; }
    UID GetDocument() const { return fDocument; }
    // The entries, in the order they were built; the page walk appends here.
    std::vector<firstOnPageEntry>& PageEntries() { return fPageEntries; }
    std::vector<firstOnPageEntry>& SpreadEntries() { return fSpreadEntries; }

private:
    // Collects the links of the page into a new entry: the items the spread
    // lists for the page (those whose page it is, at any depth of groups),
    // their frame links, the product's text links of their text and the
    // items anchored in it, through the data-tag manager. False when the page
    // or a record definition is missing or a visit fails.
    bool WalkPage(int32 pageIndex, firstOnPageEntry* entry);
    // The same over every page of the spread that holds the page: items on
    // the pasteboard do not count.
    bool WalkSpread(UID page, firstOnPageEntry* entry);
    // Visits the listed items, collecting those that lie on one of the pages;
    // a page entry measures from its page's origin.
    bool Walk(firstOnPageEntry* entry, const std::vector<UID>& pages, const UIDList& items, PMPoint pageOrigin);

    IDataBase* fDB;
    UID fDocument;
    std::vector<firstOnPageEntry> fPageEntries;
    std::vector<firstOnPageEntry> fSpreadEntries;
};

// Copies the whole link record and clears the copy's auxiliary-key handle
// (the handle belongs to the visitor).
void CopyFirstOnLink(dbLinkRec* slotLink, const dbLinkRec* source);
// The first group named like the extraction record (with case), or a new one
// appended with slots that any item beats. Answers 1.
int16 FindOrAddFirstOnGroup(std::vector<firstOnGroupEntry>& groups, ConstStr255Param extractionName,
                            firstOnGroupEntry** out);
// A collected link: in its extraction record's group, the item takes every
// slot whose order it leads.
void RecordFirstOnItem(firstOnPageEntry& entry, ConstStr255Param extractionName, const firstOnBounds& bounds,
                       const dbLinkRec& link);
