// A placed vector graphic: a PDF page (class kPlacedPDFItemBoss, which also
// has IPDFAttributes) or an EPS file (kEPSItemBoss). Its inner bounds are the
// chosen box of the page, or the EPS bounding box, moved to 0, 0.
#pragma once

#include <string>

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "PMRect.h"

class IPlacedVectorItem : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IPLACEDVECTORITEM.v };
    virtual std::string GetFormat() const = 0;    // "pdf", "eps"
    // The box placed, in the file's own coordinates (PDF: y up, points).
    virtual PMRect GetSourceBox() const = 0;
};

// PDF crop values of the host (IPDFAttributes, IPDFPlacePrefs).
enum PDFCrop : int32 {
    kPDFCropBoundingBox = 0,          // the page's content
    kPDFCropBoundingBoxAllLayers = 1,
    kPDFCropArt = 2,
    kPDFCropCrop = 3,
    kPDFCropTrim = 4,
    kPDFCropBleed = 5,
    kPDFCropMedia = 6,
    kPDFCropPage = 7,                 // the page as shown: its crop box
};

// The page of a placed PDF (IID_IPDFATTRIBUTES on kPlacedPDFItemBoss).
class IPDFAttributes : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IPDFATTRIBUTES.v };
    virtual int32 GetPageNumber() const = 0;   // 0-based
    virtual int32 GetPageCount() const = 0;    // of the file when placed
    virtual int32 GetCrop() const = 0;         // PDFCrop
    virtual bool16 GetTransparentBackground() const = 0;
};
