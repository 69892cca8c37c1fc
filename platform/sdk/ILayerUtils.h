// Layers: the host's layer utilities (Utils<ILayerUtils>()) and the new-layer
// command's data.
//
//   kNewLayerCmdBoss: data INewLayerCmdData. A document layer at the front
//     of the layer list with its content layer in every spread and master
//     spread; afterwards the item list holds the new layer. Fails for an
//     empty name or a name in use.
//   kShowLayerCmdBoss, kLockLayerCmdBoss, kPrintLayerCmdBoss: item list
//     document layers; data IBoolData (IImportFileCmdData.h): the new state.
#pragma once

#include "HostIDs.h"
#include "ICommand.h"
#include "IPMUnknown.h"
#include "PMString.h"
#include "UIDRef.h"

class IHierarchy;

class INewLayerCmdData : public IPMUnknown {
public:
    // guidesVisible, guidesLocked and ignoreWrap are kept for callers.
    virtual void Set(const UIDRef& document, const PMString& name, bool16 visible = 1, bool16 locked = 0,
                     bool16 guidesVisible = 1, bool16 guidesLocked = 0, bool16 ignoreWrap = 0,
                     bool16 printable = 1, bool16 showMasterItems = 1) = 0;
    virtual UIDRef GetDocument() const = 0;
    virtual PMString GetName() const = 0;
    virtual bool16 GetVisible() const = 0;
    virtual bool16 GetLocked() const = 0;
    virtual bool16 GetPrintable() const = 0;
};

class ILayerUtils : public IPMUnknown {
public:
    enum { kDefaultIID = IID_ILAYERUTILS.v };
    // The content spread layer an item lies in (from its hierarchy): where a
    // copy of it goes. Invalid when the item lies in none.
    virtual UIDRef GetSpreadLayerOfItem(const IHierarchy* item) const = 0;
    // A document layer of the user's (every document layer here; false for
    // anything else).
    virtual bool16 IsUserLayer(const UIDRef& documentLayer) const = 0;
    // A spread layer is shown when its document layer is visible (the pages
    // layer always is).
    virtual bool16 IsSpreadLayerShown(const UIDRef& spreadLayer) const = 0;
    // New commands (one reference for the caller).
    virtual ICommand* QueryNewLayerCmd(const UIDRef& document, const PMString& name) const = 0;
    virtual ICommand* QueryShowLayerCmd(const UIDList& documentLayers, bool16 show) const = 0;
};
