// The PDF/VT pre-pass: before a PDF/VT export a driver runs the pre-pass
// command (kPDFPrePassCmdBoss) over the distinct pages of its page list; the
// command writes no file, it records the pages into the session's pre-pass
// object (the provider of kPDFPrePassService, IID_IPDFPREPASSRESULT), which
// the driver keeps for its later exports and its form-XObject provider
// reads.
//
// While a pass runs, the command asks the active form-XObject providers
// (IPDFFormXObjectSetupProvider.h) about each page as an export does, and
// the object keeps what the first one answered: the groups it closed and the
// XObject numbers on each page. A provider reads that back per page range
// and hands it to the next pass, as entries of two tables:
//   groups: key = the XObject number, list = the page (from 1) and then the
//           UIDs of the group's items in drawing order;
//   pages:  key = the page (from 1), list = the XObject numbers painted on it
//           in order (a group closed as known gets the number of the group
//           with the same items on that page).
// Entries handed back that the object already holds change nothing.
#pragma once

#include <utility>
#include <vector>

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "PMRect.h"
#include "PMString.h"
#include "UIDRef.h"

class IPDFPrePassResult : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IPDFPREPASSRESULT.v };
    // A new pass of a job: what earlier passes recorded is forgotten.
    virtual void Prepare() = 0;
    virtual void RecordPass(const UIDList& pages) = 0;
    virtual int32 GetPassCount() const = 0;
    // The pages of pass n (from 0).
    virtual UIDList GetPassPages(int32 n) const = 0;

    struct Entry {
        int32 key = 0;
        std::vector<int32> list;
        bool operator==(const Entry&) const = default;
    };
    // The entries of the pages first to last (from 1), by key.
    virtual std::vector<Entry> GetGroups(int32 firstPage, int32 lastPage) const = 0;
    virtual std::vector<Entry> GetPageForms(int32 firstPage, int32 lastPage) const = 0;
    // Entries of an earlier pass handed back.
    virtual void AddGroup(const Entry& entry) = 0;
    virtual void AddPageForms(const Entry& entry) = 0;
    // What the pass found on one page (the command's report): the groups it
    // closed on the page (items and number, -1 for a known one).
    virtual void RecordPage(int32 page, const std::vector<std::pair<std::vector<UID>, int32>>& groups) = 0;
};

// The pre-pass command's data.
class IPDFPrePassData : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IPDFPREPASSDATA.v };
    // The page-edge offsets (top, left, bottom, right as a rectangle), the
    // pass's flag word, the key of its message, the pages and the object
    // that records them (not AddRef'd; it outlives the command).
    virtual void Set(const PMRect& offsets, int32 flags, const PMString& messageKey, const UIDList& pages,
                     IPDFPrePassResult* result) = 0;
    virtual const UIDList& GetPages() const = 0;
    virtual IPDFPrePassResult* GetResult() const = 0;
    virtual int32 GetFlags() const = 0;
};
