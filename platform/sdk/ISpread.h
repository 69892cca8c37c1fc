// A spread or master spread (IID_ISPREAD). Its hierarchy children are its
// spread layers: first the pages layer (the pages, left to right), then one
// content layer per document layer in layer order.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "PMRect.h"
#include "UIDRef.h"

class ISpread : public IPMUnknown {
public:
    virtual int32 GetNumPages() const = 0;
    virtual UID GetNthPageUID(int32 index) const = 0;
    virtual int32 GetPageIndex(UID page) const = 0;   // position in this spread, -1 when not here
    virtual UID GetPagesLayerUID() const = 0;
    // The spread's content layer of a document layer; kInvalidUID when none.
    virtual UID GetSpreadLayerUID(UID documentLayer) const = 0;
    // The page items that lie on a page of this spread (top-level items of
    // every content layer whose owner page it is), in layer then z order;
    // with includePage the page itself comes first.
    virtual void GetItemsOnPage(int32 pageIndex, UIDList* items, bool16 includePage = 0) const = 0;
    // The page an item lies on: the first page its bounds meet; kInvalidUID
    // for an item on the pasteboard.
    virtual UID GetOwnerPageUID(const PMRect& itemBounds) const = 0;
};
