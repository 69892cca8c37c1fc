// The host's page-item type tests (Utils<IPageItemTypeUtils>()).
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "UIDRef.h"

class IPageItemTypeUtils : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IPAGEITEMTYPEUTILS.v };
    // A frame whose content is a text column.
    virtual bool16 IsTextFrame(const UIDRef& item) const = 0;
    // A placed graphic: image, PDF page, EPS or plain placed graphic.
    virtual bool16 IsGraphic(const UIDRef& item) const = 0;
    // A graphic frame that holds a placed graphic.
    virtual bool16 IsGraphicFrame(const UIDRef& item) const = 0;
    virtual bool16 IsGroup(const UIDRef& item) const = 0;
    // A spline that carries text on its path (IPathTextData gives its frame and story).
    virtual bool16 IsTextOnPath(const UIDRef& item) const = 0;
};
