// The tree of a spread (IID_IHIERARCHY): spread -> spread layers -> page
// items, and group -> members, frame -> content. Children are in z order,
// back first. Changes go through the host's commands; AddChild and
// RemoveChild keep both ends (the parent's child list and the child's
// parent) in step and note both changes.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "UIDRef.h"

class IHierarchy : public IPMUnknown {
public:
    virtual UID GetParentUID() const = 0;   // kInvalidUID at the top (a spread)
    virtual int32 GetChildCount() const = 0;
    virtual UID GetChildUID(int32 index) const = 0;   // kInvalidUID outside the list
    virtual int32 GetChildIndex(UID child) const = 0; // -1 when not a child
    virtual IHierarchy* QueryParent() const = 0;      // AddRef'd; null at the top
    virtual IHierarchy* QueryChild(int32 index) const = 0;
    // The spread that holds the object, and the spread layer it lies in
    // (kInvalidUID above the layers).
    virtual UID GetSpreadUID() const = 0;
    virtual UID GetLayerUID() const = 0;
    // Every object below this one, depth first in child order, that has the
    // interface `filter` (IID_IHIERARCHY: all).
    virtual void GetDescendents(UIDList* out, PMIID filter = IID_IHIERARCHY) const = 0;

    virtual void AddChild(UID child, int32 position = -1) = 0;   // -1: on top
    virtual void RemoveChild(UID child) = 0;
    virtual void SetParentUID(UID parent) = 0;   // the child's end only
};
