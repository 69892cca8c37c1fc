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
    // The page's name: its number ("1", "2" ...) for a document page, the
    // master spread's prefix for a master page. The options are accepted for
    // callers (section prefix, automatic numbering, and two more); documents
    // here have one section numbered from 1, so they change nothing.
    virtual void GetPageString(UID page, PMString* name, bool16 option1 = 1, bool16 option2 = 1,
                               bool16 option3 = 0, bool16 option4 = 0) const = 0;
};
