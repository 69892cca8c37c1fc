// A spread's item iteration: the top-level page items of each spread layer
// that the layer mask lets through, back to front, handed one by one to the
// item manipulator. The pages layer is offered to the mask like any other.
#pragma once

#include "IDataBase.h"
#include "IHierarchy.h"
#include "ISpreadLayer.h"
#include "InterfacePtr.h"
#include "UIDRef.h"

class LayerMask {
public:
    virtual ~LayerMask() = default;
    // 1: the spread layer is skipped; 0: its items are visited.
    virtual bool16 SkipLayer(const UIDRef& spreadLayer) const = 0;
};

class ItemManipulator {
public:
    virtual ~ItemManipulator() = default;
    // Answers 1 when the item was taken.
    virtual bool16 Manipulate(const UIDRef& item) = 0;
};

// Answers the number of items the manipulator took.
inline int32 IterateSpreadItems(const UIDRef& spread, const LayerMask& mask, ItemManipulator& manipulator)
{
    InterfacePtr<IHierarchy> s(spread, IID_IHIERARCHY);
    int32 taken = 0;
    for (int32 l = 0; s && l < s->GetChildCount(); ++l) {
        const UIDRef layer(spread.GetDataBase(), s->GetChildUID(l));
        InterfacePtr<IHierarchy> h(layer, IID_IHIERARCHY);
        if (!h || !InterfacePtr<ISpreadLayer>(layer, IID_ISPREADLAYER) || mask.SkipLayer(layer))
            continue;
        for (int32 i = 0; i < h->GetChildCount(); ++i)
            taken += manipulator.Manipulate(UIDRef(spread.GetDataBase(), h->GetChildUID(i))) ? 1 : 0;
    }
    return taken;
}
