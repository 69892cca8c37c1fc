// Master spreads: the host's master-spread utilities (Utils<IMasterSpreadUtils>())
// and the data of the apply and override commands.
//
// A page is based on the master spread its IMasterPage names; a master
// spread's pages may themselves be based on another master spread (its
// parent), so masters form chains. A master spread's items show on the pages
// based on it until they are overridden: then the page holds copies of them
// as its own items, each knowing the master item it came from (IMasterItem).
//
//   kApplyMasterSpreadCmdBoss: item list pages; data IApplyMasterCmdData.
//     Bases the pages on the master spread (invalid: none). A master page
//     cannot be based on its own spread or on a master based on it.
//   kOverrideMasterPageItemsCmdBoss: item list pages; data
//     IApplyMasterCmdData (master: invalid for each page's own master and
//     its parents). Copies the master items that lie on the master page of
//     the same position onto each page, in the content layer of the same
//     document layer; afterwards the item list holds the copies.
//     Items a page overrode already are not copied again. With option bit 4
//     set (14) items on hidden layers are left out; without it (2) they are
//     copied too.
//   kNewMasterSpreadCmdBoss: data INewMasterCmdData. A master spread at the
//     end of the master list, with pages of the first document page's size;
//     afterwards the item list holds it.
#pragma once

#include "HostIDs.h"
#include "ICommand.h"
#include "IPMUnknown.h"
#include "PMString.h"
#include "UIDRef.h"

class IApplyMasterCmdData : public IPMUnknown {
public:
    virtual void Set(const UIDRef& master, int32 option) = 0;
    virtual UIDRef GetMaster() const = 0;
    virtual int32 GetOption() const = 0;
};

// The master item a page item overrides (IID_IMASTERITEM on page items);
// kInvalidUID for an item of its own. The flag is the host's "overridden
// item" mark; plug-ins may clear it.
class IMasterItem : public IPMUnknown {
public:
    virtual UID GetMasterItemUID() const = 0;
    virtual void SetMasterItemUID(UID item) = 0;
    virtual bool16 GetOverrideFlag() const = 0;
    virtual void SetOverrideFlag(bool16 flag) = 0;
};

class INewMasterCmdData : public IPMUnknown {
public:
    // basedOn: the parent master spread, or kInvalidUID.
    virtual void Set(const UIDRef& document, const PMString& name, const PMString& prefix, int32 pages = 1,
                     UID basedOn = kInvalidUID) = 0;
    virtual UIDRef GetDocument() const = 0;
    virtual PMString GetName() const = 0;
    virtual PMString GetPrefix() const = 0;
    virtual int32 GetPageCount() const = 0;
    virtual UID GetBasedOn() const = 0;
};

class IMasterSpreadUtils : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IMASTERSPREADUTILS.v };
    // The document's master spreads in master-list order.
    virtual void GetMasterSpreadOrder(IDataBase* db, UIDList* out) const = 0;
    // True when `master` is based on `other`, directly or through its
    // parents. A master b is in use when pages use it or a master c with
    // IsBasedOn(c, b).
    virtual bool16 IsBasedOn(const UIDRef& master, UID other) const = 0;
    // The masters `master` is based on, nearest first.
    virtual void GetRelatedMasterSpreads(const UIDRef& master, UIDList* out) const = 0;
    // How many document pages are based on one of the masters of the list.
    virtual int32 CountPagesUsing(const UIDList& masters) const = 0;
    // True when the page is based on the master spread directly.
    virtual bool16 IsPageBasedOn(const UIDRef& page, UID master) const = 0;
    // New commands (one reference for the caller); null for an empty list.
    virtual ICommand* QueryApplyMasterCmd(const UIDList& pages, const UIDRef& master, int32 option = 1) const = 0;
    virtual ICommand* QueryOverrideMasterItemsCmd(const UIDList& pages, UID master = kInvalidUID,
                                                  int32 option = 14) const = 0;
};
