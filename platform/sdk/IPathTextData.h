// Text on a path (IID_IPATHTEXTDATA on splines and on their text-on-path
// frames): a spline's path carries a story of its own, shown by one
// text-on-path frame (kTOPFrameBoss, an ITextFrameColumn of that story, not a
// child in the hierarchy). The text composes in one line along the length
// of the spline's first path: a composed line's x is the distance along the
// path and its y the line's ascent (the baseline below the path); what the
// path cannot hold is overset. The frame and story go with the spline.
// Make one with kNewTextOnPathCmdBoss (TextOnPathUtils::BuildNewTextOnPathCmd).
#pragma once

#include "ICommand.h"
#include "IPMUnknown.h"
#include "UIDRef.h"
#include "WideString.h"

class IPathTextData : public IPMUnknown {
public:
    virtual UID GetTOPFrameUID() const = 0;   // on a spline: its text-on-path frame (kInvalidUID: none)
    virtual UID GetSplineUID() const = 0;     // on a text-on-path frame: the spline
    virtual UID GetStoryUID() const = 0;      // on either: the path's story
    virtual void SetOther(UID other) = 0;     // host side
};

namespace TextOnPathUtils {
// A command giving the spline text on its path (fails when it has some, or
// is no spline); the item list is then {spline, text-on-path frame, story}.
ICommand* BuildNewTextOnPathCmd(const UIDRef& spline, const WideString& text);
}
