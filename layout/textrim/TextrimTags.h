// A frame's copy-fit tag: the holder of one textrimslug on page items (kept
// in the stored, big-endian byte order) and on the tag command, which sets
// or clears the tags of its items' carriers and adds or removes the tag
// adornment with them.
#pragma once

#include "layout/textrim/TextrimIDs.h"
#include "layout/textrim/TextrimRecords.h"
#include "platform/sdk/IPMUnknown.h"

class ITextrimFrameTagData : public IPMUnknown {
public:
    enum { kDefaultIID = textrim_ids::kFrameTagDataIID.v };
    // Copies the record (null: none); answers the valid flag.
    virtual int16 SetTag(const textrimslug* tag) = 0;
    virtual void CopyTagFrom(const ITextrimFrameTagData* other) = 0;
    virtual int16 HasTag() const = 0;
    virtual const textrimslug* GetTag() const = 0;   // never null
};
