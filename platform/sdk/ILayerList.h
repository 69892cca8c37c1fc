// A document's layers in order, front last (IID_ILAYERLIST on the document).
// Each document layer has one content spread layer in every spread and
// master spread.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "PMString.h"

class ILayerList : public IPMUnknown {
public:
    virtual int32 GetCount() const = 0;
    virtual UID GetNthLayerUID(int32 index) const = 0;
    virtual int32 GetLayerIndex(UID layer) const = 0;
    // The first layer whose name equals `name` (case-sensitive); kInvalidUID when none.
    virtual UID FindByName(const PMString& name) const = 0;
    virtual void InsertLayer(UID layer, int32 position = -1) = 0;
    virtual void RemoveLayer(UID layer) = 0;
};
