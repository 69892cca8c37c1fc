// The host's page-item editing utilities (Utils<IPageItemUtils>()) and the
// duplicate command's data. Each command is one undo step, or joins the
// open command sequence.
//
//   kDuplicateCmdBoss: item list the items (of one database); data
//     IDuplicateCmdData. Copies each item with everything in it (a text
//     frame gets a new story with the same text and attributes) on top of
//     the target spread layer, offset by the data's offset. Afterwards the
//     item list holds the copies, in the order of the originals.
//   kUngroupCmdBoss: item list groups. Each group's members go to the
//     group's parent at the group's place, keeping their order, and the
//     group is deleted. Afterwards the item list holds the former members.
//   kDeleteCmdBoss (HostCommands): deletes the items with everything in them.
#pragma once

#include "HostIDs.h"
#include "ICommand.h"
#include "IPMUnknown.h"
#include "PMRect.h"
#include "UIDRef.h"

class IDuplicateCmdData : public IPMUnknown {
public:
    // targetLayer: a content spread layer (of this or another document); invalid:
    // each copy beside its original (the same parent). option is kept for
    // callers. The offset is in points.
    virtual void Set(const UIDRef& targetLayer, int32 option, PMReal offsetX, PMReal offsetY) = 0;
    virtual UIDRef GetTargetLayer() const = 0;
    virtual int32 GetOption() const = 0;
    virtual PMReal GetOffsetX() const = 0;
    virtual PMReal GetOffsetY() const = 0;
};

class IPageItemUtils : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IPAGEITEMUTILS.v };
    // New commands (one reference for the caller); null for an empty list.
    virtual ICommand* QueryDuplicateCmd(const UIDList& items, const UIDRef& targetLayer, int32 option = 1,
                                        PMReal offsetX = 0, PMReal offsetY = 0) const = 0;
    virtual ICommand* QueryUngroupCmd(const UIDList& groups) const = 0;
    virtual ICommand* QueryDeleteCmd(const UIDList& items) const = 0;
    // kSetNonPrintingCmdBoss over the items (IGraphicStyle.h).
    virtual ICommand* QueryNonPrintingCmd(const UIDList& items, bool16 nonPrinting) const = 0;
    // kPageLayoutCmdBoss for the page: its items' text composed again after
    // its parent page changed.
    virtual ICommand* QueryPageLayoutCmd(const UIDRef& page) const = 0;
};
