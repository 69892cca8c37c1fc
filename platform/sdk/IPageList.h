// A document's pages in order (IID_IPAGELIST on the document): the pages of
// its spreads, spread by spread. Master pages are not in the list.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "PMString.h"

class IPageList : public IPMUnknown {
public:
    virtual int32 GetPageCount() const = 0;
    virtual UID GetNthPageUID(int32 index) const = 0;   // kInvalidUID outside the list
    virtual int32 GetPageIndex(UID page) const = 0;     // -1 when not a document page
    // The page's name: its section's prefix (with option1) and its number
    // in the section's style for a document page (ISectionList.h), the
    // master spread's prefix for a master page. The other options are
    // accepted for callers (automatic numbering, and two more).
    virtual void GetPageString(UID page, PMString* name, bool16 option1 = 1, bool16 option2 = 1,
                               bool16 option3 = 0, bool16 option4 = 0) const = 0;
};
