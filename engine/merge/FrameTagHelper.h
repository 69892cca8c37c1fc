// The frame tag helper: what the frame selection suite asks of the frame
// tag data that the model plug-in keeps on page items (IVXCVFrameTagData):
// whether a list holds tagged items, their tag names, which of them are
// tagged, and one tag name set on all of them. Stateless; made on its
// user's stack. The work is common/FrameTagHelper.h's, under the
// Corvane-mode interface and set-data command whatever the product mode;
// ApplyFrameTagData keeps each item's own record (the common helper's
// ApplyTagNameKeepingRecords).
#pragma once

#include "platform/sdk/K2Types.h"
#include "platform/sdk/K2Vector.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"

class VXCVFrameTagHelper {
public:
    virtual ~VXCVFrameTagHelper() = default;
    // 1 at the first item that carries frame tag data; 0 for none or an
    // empty list.
    virtual int16 HasFrameTagData(const UIDList& items) const;
    // Appends the tag name of each tagged item unless names holds it;
    // answers the number of items in the list.
    virtual int32 CollectTagNames(const UIDList& items, K2Vector<PMString>& names) const;
    // Removes the untagged items; the others keep their order.
    virtual void KeepTaggedItems(UIDList& items) const;
    // Sets the name on every item: the host's result (0 on success); 1 for
    // an empty list (no command is made) or a command or data not had.
    virtual int32 ApplyFrameTagData(const UIDList& items, const PMString& name) const;
};
