// A placed raster image (class kImageItemBoss: PNG, JPEG, TIFF), the content
// of a graphic frame. Its inner bounds are the image at its resolution
// (pixels * 72 / ppi, origin at 0, 0); the image fills them.
#pragma once

#include <string>

#include "HostIDs.h"
#include "IPMUnknown.h"

class IImageItem : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IIMAGEITEM.v };
    virtual std::string GetFormat() const = 0;   // "png", "jpeg", "tiff"
    virtual int32 GetPixelWidth() const = 0;
    virtual int32 GetPixelHeight() const = 0;
    virtual PMReal GetResolutionX() const = 0;   // pixels per inch
    virtual PMReal GetResolutionY() const = 0;
    virtual int32 GetBitsPerChannel() const = 0;
    virtual int32 GetChannels() const = 0;       // colour and alpha channels
    virtual bool16 HasAlpha() const = 0;
};

// Attributes of a placed image by tag (IID_IIMAGEATTRIBUTES on kImageItemBoss).
constexpr int32 kImageAttrOneBit = 102;          // 1 when the image has one bit per channel
constexpr int32 kImageAttrOneChannel = 103;      // 1 when the image has one channel (grey or bitmap, no alpha)
constexpr int32 kImageAttrHasAlpha = 104;        // 1 when the image has an alpha channel
constexpr int32 kImageAttrBitsPerChannel = 105;

class IImageAttributes : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IIMAGEATTRIBUTES.v };
    // False (value untouched) for a tag the image has no value for.
    virtual bool16 GetTag(int32 tag, int32* value) const = 0;
};
