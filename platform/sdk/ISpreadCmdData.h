// Spread commands of the VDP optimiser's master pass, the ungroup preference
// and the group-keeping test.
//
//   kNewPageCmdBoss with IID_INEWPAGECMDDATA: `count` pages of `size` in one
//     new spread at `position` of the spread list (-1: the end), based on the
//     master spread of index IID_INEWPAGEMASTERDATA (-1: none); afterwards
//     the item list holds the new pages.
//   kMoveItemsToMasterCmdBoss (IID_ISPREADPAIRCMDDATA {spread, master}): the
//     spread's items go onto the master spread, each on the master page at
//     its page's position and the spread layer of its document layer, as
//     items of the master (no longer overrides); afterwards the item list
//     holds them.
//   kDeleteSpreadCmdBoss (list: one document spread; IID_IBOOLDATA): deletes
//     the spread, its pages and its items; a document keeps one spread.
//   kSetUngroupPrefsCmdBoss (IID_IUNGROUPPREFSCMDDATA): sets the session
//     workspace's IID_IUNGROUPPREFS, whether an ungroup puts members back on
//     the layers they had before grouping (the members of a group here
//     always share the group's layer).
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "PMRect.h"
#include "UIDRef.h"

class INewPageCmdData : public IPMUnknown {
public:
    virtual void Set(const UIDRef& document, int32 position, int32 count, const PMRect& size) = 0;
    virtual UIDRef GetDocument() const = 0;
    virtual int32 GetPosition() const = 0;
    virtual int32 GetCount() const = 0;
    virtual PMRect GetSize() const = 0;
};

class ISpreadPairCmdData : public IPMUnknown {
public:
    virtual void Set(const UIDRef& from, const UIDRef& to) = 0;
    virtual UIDRef GetFrom() const = 0;
    virtual UIDRef GetTo() const = 0;
};

// Utils<IFrameUtils>().
class IFrameUtils : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IFRAMEUTILS.v };
    // A group that keeps its members together: one locked in place.
    virtual bool16 KeepsGroup(const UIDRef& item) const = 0;
};
