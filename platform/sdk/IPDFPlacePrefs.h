// The session's PDF-place preferences (IID_IPDFPLACEPREFS on the session
// workspace): which page of a PDF the import places, cropped how, and
// whether its background is transparent. Settings of the workspace: setters
// note the change (PreDirty) and need no command.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"

class IPDFPlacePrefs : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IPDFPLACEPREFS.v };
    virtual int32 GetPageNumber() const = 0;   // 1-based; default 1
    virtual void SetPageNumber(int32 page) = 0;   // values below 1 become 1
    virtual int32 GetCrop() const = 0;         // PDFCrop (IPlacedVectorItem.h) 0-7; default kPDFCropCrop
    virtual void SetCrop(int32 crop) = 0;      // values outside 0-7 are ignored
    virtual bool16 GetTransparentBackground() const = 0;   // default 1
    virtual void SetTransparentBackground(bool16 transparent) = 0;
};
