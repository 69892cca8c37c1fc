// Links of placed files. Every placed graphic (image, PDF page, EPS, or a
// plain placed graphic) is its own link (ILink) and its own link resource
// (ILinkResource): the file it was placed from, with the file's size and
// modification time as they were when it was placed or last updated.
//
// States of a link:
//   normal       the file is there, readable and unchanged;
//   missing      ILinkResource::IsMissing (no file at the path);
//   out of date  !ILink::IsUpToDate: the file changed since it was placed;
//   inaccessible ILinkResource::GetState() == kInaccessible: there, unreadable.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "PMString.h"
#include "URI.h"
#include "UIDRef.h"

class ILinkResource : public IPMUnknown {
public:
    enum { kDefaultIID = IID_ILINKRESOURCE.v };
    enum ResourceState : int32 { kUnknown = 0, kAvailable = 1, kInaccessible = 2, kMissing = 3 };

    virtual bool16 IsMissing() const = 0;
    virtual ResourceState GetState() const = 0;   // looks at the file now
    virtual URI GetURI() const = 0;
    virtual PMString GetLongName() const = 0;     // the file's full path; empty when none
    virtual PMString GetShortName() const = 0;    // its last component
};

class ILink : public IPMUnknown {
public:
    enum { kDefaultIID = IID_ILINK.v };
    // The placed item the link belongs to (here: itself) and its resource.
    virtual UID GetObject() const = 0;
    virtual UID GetResource() const = 0;
    // False when the file's size or modification time differ from those
    // recorded, or the file is missing.
    virtual bool16 IsUpToDate() const = 0;
};

// The document's links (IID_ILINKMANAGER on the document).
class ILinkManager : public IPMUnknown {
public:
    enum { kDefaultIID = IID_ILINKMANAGER.v };
    // The links of one placed item (appended to `links`, in the document's
    // database): none for an item that has none.
    virtual void QueryLinksByObjectUID(UID object, UIDList* links) const = 0;
    // Every link of the document, in spread, layer and z order.
    virtual void GetLinks(UIDList* links) const = 0;
};

// The host's link utility (Utils<ILinkUtils>()).
class ILinkUtils : public IPMUnknown {
public:
    enum { kDefaultIID = IID_ILINKUTILS.v };
    // A link can be relinked to a file that exists and that the host can
    // import; updated when it is out of date and its file is there.
    virtual bool16 CanRelinkLink(const UIDRef& link, const URI& uri) const = 0;
    virtual bool16 CanUpdateLink(const UIDRef& link) const = 0;
    // One command each (kRelinkCmdBoss, kUpdateLinkCmdBoss): the placed item
    // reads the file again (its size, PDF page count ...) keeping its place in
    // the frame. Answer the link's UID afterwards, kInvalidUID on failure
    // (*err receives the error code when given).
    virtual UID RelinkLink(const UIDRef& link, const URI& uri, ErrorCode* err = nullptr) const = 0;
    virtual UID UpdateLink(const UIDRef& link, ErrorCode* err = nullptr) const = 0;
};

// Data of kRelinkCmdBoss (item list: the link); kUpdateLinkCmdBoss needs none.
class IRelinkCmdData : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IRELINKCMDDATA.v };
    virtual void Set(const URI& uri) = 0;
};
