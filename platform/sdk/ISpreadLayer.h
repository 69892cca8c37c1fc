// A spread layer (kSpreadLayerBoss): a spread's part of one document layer;
// its hierarchy children are the page items of that layer on that spread. The
// first child of every spread is its pages layer, which holds the pages and
// belongs to no document layer.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"

class ISpreadLayer : public IPMUnknown {
public:
    virtual UID GetDocLayerUID() const = 0;   // kInvalidUID for the pages layer
    virtual bool16 IsPagesLayer() const = 0;
    virtual void SetDocLayerUID(UID layer) = 0;
};
