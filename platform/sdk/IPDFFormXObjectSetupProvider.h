// Form-XObject set-up providers of the PDF export: classes whose
// IK2ServiceProvider offers kPDFFormXObjectSetupService. When IsActive
// answers 1 at the start of an export, the host calls, per export,
// ResetForExport, then per page BeginPage (the page's index in the document,
// the same each time the page list repeats the page), GetItemMode
// for each top-level page item in drawing order, GetPageMode and EndPage.
// The first active provider's answers shape the page: each run of items it
// closes with an XObject number (4, 5, 6, and 5 from GetPageMode) is written
// once as a form XObject and painted where its first item goes; a run closed
// with 3 paints the form written before for the same items of the same page
// (a new one when there is none); items outside a closed run, and the items
// of a run that never closes, are drawn as usual.
#pragma once

#include <vector>

#include "HostIDs.h"
#include "IPMUnknown.h"

class IPDFFormXObjectSetupProvider : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IPDFFORMXOBJECTSETUPPROVIDER.v };
    enum Mode : int32 {
        kDrawNormally = 0,
        kStartGroup = 1,
        kJoinGroup = 2,
        kGroupKnown = 3,           // the group just closed is already on this page
        kJoinAndClose = 4,
        kCloseBefore = 5,
        kCloseAndStart = 6,
    };
    virtual int16 IsActive() const = 0;
    virtual void ResetForExport() = 0;
    virtual void BeginPage(int32 pageIndex) = 0;
    virtual void GetItemMode(IPMUnknown* item, int32& mode, int32& xobjectNumber) = 0;
    virtual void GetPageMode(int32& mode, int32& xobjectNumber, std::vector<int32>& pageXObjects) = 0;
    virtual int16 EndPage(IPMUnknown* page) = 0;
};
