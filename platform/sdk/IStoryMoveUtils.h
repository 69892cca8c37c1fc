// Moving text between two stories of one document (Utils<IStoryMoveUtils>()):
// one command moves [sourceStart, sourceStart + sourceLength) of the source,
// with its character and paragraph attributes, styles and owned items, into
// the target in place of [targetStart, targetStart + targetLength). The
// closing characters never move; a range past them fails the command.
#pragma once

#include "ICommand.h"
#include "IPMUnknown.h"
#include "UIDRef.h"

class IStoryMoveUtils : public IPMUnknown {
public:
    enum { kDefaultIID = IID_ISTORYMOVEUTILS.v };
    virtual ICommand* QueryMoveTextCmd(const UIDRef& source, int32 sourceStart, int32 sourceLength,
                                       const UIDRef& target, int32 targetStart, int32 targetLength) const = 0;
};
