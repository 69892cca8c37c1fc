// The host's selection utilities (Utils<ISelectionUtils>()). A server host
// shows no layout, so it has no active selection and no selected items.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "UIDRef.h"

class ISelectionManager : public IPMUnknown {
public:
    enum { kDefaultIID = IID_ISELECTIONMANAGER.v };
    virtual void DeselectAll() = 0;
};

class ISelectionUtils : public IPMUnknown {
public:
    enum { kDefaultIID = IID_ISELECTIONUTILS.v };
    // The active selection (one reference for the caller); null when there
    // is none.
    virtual ISelectionManager* QueryActiveSelection() const = 0;
    // The selected items of the database into *items; false, *items
    // untouched, when the database has no selection.
    virtual bool16 GetSelectedItems(IDataBase* db, UIDList* items) const = 0;
};
