// Form-XObject set-up providers of the PDF export: classes whose
// IK2ServiceProvider offers kPDFFormXObjectSetupService. When IsActive
// answers 1 at the start of an export, the host calls, per export,
// ResetForExport, then per page BeginPage (the page's position), GetItemMode
// for each top-level page item in drawing order, GetPageMode and EndPage.
// The stand-in records the answers (modes and XObject numbers) and draws
// every item as usual.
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
