// The PDF/VT pre-pass: before a PDF/VT export a driver runs the pre-pass
// command (kPDFPrePassCmdBoss) over the distinct pages of its page list; the
// command writes no file, it records the pages into the session's pre-pass
// object (the provider of kPDFPrePassService, IID_IPDFPREPASSRESULT), which
// the driver keeps for its later exports and its form-XObject provider
// reads. The stand-in records which pages went through which pass; the
// reuse of repeated items is the form-XObject providers' work.
#pragma once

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
