// Building the host command that changes the attributes of a range of a
// story on one of its strands: the attributes of a list are applied (each
// replacing one of its class) and the given classes removed (all overrides
// when `removeAll`). Process it with CmdUtils::ProcessCommand; it fails
// (global error code) when the story is not one. The same through the
// attribute utilities (Utils<ITextAttributeUtils>()), which also gather what
// is in force at a position.
#pragma once

#include <vector>

#include "AttributeBossList.h"
#include "HostIDs.h"
#include "ICommand.h"
#include "UIDRef.h"

namespace TextAttrUtils {
// A new command (one reference for the caller), or null without a session.
ICommand* BuildApplyTextAttrCmd(const UIDRef& story, int32 start, int32 length, const AttributeBossList& apply,
                                const std::vector<ClassID>& remove = {}, ClassID strand = kCharAttrStrandBoss,
                                bool16 removeAll = 0);
}

class ITextAttributeUtils : public IPMUnknown {
public:
    enum { kDefaultIID = IID_ITEXTATTRIBUTEUTILS.v };
    // Every attribute in force at a position, one per class, as new objects:
    // the paragraph style's, the paragraph overrides, the character style's
    // and the character overrides, each over the one before.
    virtual AttributeBossList GatherAttributes(const UIDRef& story, int32 position) const = 0;
    // The one attribute of a class that GatherAttributes would hold, as a new
    // object answering `iid` (AddRef'd); null when none is in force.
    virtual IPMUnknown* QueryAttributeInForce(const UIDRef& story, int32 position, ClassID cls, PMIID iid) const = 0;
    virtual ICommand* QueryApplyCmd(const UIDRef& story, int32 start, int32 length, const AttributeBossList& list,
                                    ClassID strand = kCharAttrStrandBoss) const = 0;
    // Removes the overrides of the classes (all of them when empty).
    virtual ICommand* QueryClearCmd(const UIDRef& story, int32 start, int32 length,
                                    const std::vector<ClassID>& classes, ClassID strand = kCharAttrStrandBoss) const = 0;
};
