// Utilities over a document's page items and the pages they touch
// (Utils<...>() on kUtilsBoss).
//
//   IPageItemListUtils (67607): the document's page items.
//   IOwnerPageUtils (2098): the page that owns an item; redraw of a
//     document's views.
//   ITouchedPageUtils (5139): every page an item touches, also for items
//     that no page owns (an item anchored in text, on the pasteboard), and
//     the command overriding master items on pages.
#pragma once

#include "HostIDs.h"
#include "ICommand.h"
#include "IPMUnknown.h"
#include "UIDRef.h"

class IDocument;

class IPageItemListUtils : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IPAGEITEMLISTUTILS.v };
    // Every page item on the document's spreads (not its masters): frames,
    // groups and their members, and the items anchored in their text, in
    // spread, layer and z order. Appended to *items (of the document's
    // database).
    virtual void GetDocumentItems(const UIDRef& document, UIDList* items) const = 0;
    // Whether the item is one of that list.
    virtual bool16 IsInDocumentItems(IDataBase* db, UID item) const = 0;
};

class IOwnerPageUtils : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IOWNERPAGEUTILS.v };
    // The first page that the top-level item holding it (through groups)
    // lies on; kInvalidUID for an item on the pasteboard, an item anchored
    // in text, or anything that is no page item.
    virtual UID GetOwnerPageUID(const UIDRef& item) const = 0;
    virtual bool16 IsMasterPage(const UIDRef& page) const = 0;
    // Redraws every view of the document. A server shows none: the host
    // only keeps the request.
    virtual void InvalidateViews(const IDocument* document) const = 0;
};

class ITouchedPageUtils : public IPMUnknown {
public:
    enum { kDefaultIID = IID_ITOUCHEDPAGEUTILS.v };
    // The document or master pages the item touches, each once, in page
    // order: the pages of its spread that its top-level item meets; for an
    // item anchored in text, the pages of the frames that show its anchor
    // (every frame of the story while the anchor is not composed). None for
    // an item off every page.
    virtual void GetTouchedPages(const UIDRef& item, UIDList* pages) const = 0;
    // The command that overrides the master items on the pages, as
    // IMasterSpreadUtils::QueryOverrideMasterItemsCmd (master 0: each page's
    // own); one reference for the caller, null for an empty list.
    virtual ICommand* QueryOverrideMasterItemsCmd(const UIDList& pages, UID master, int32 option) const = 0;
};
