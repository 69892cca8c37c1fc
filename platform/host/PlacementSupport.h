// Shared pieces of the host's placing, fitting, clipping and link code
// (GraphicsModel.cpp, Placement.cpp, Fitting.cpp, Clipping.cpp, Links.cpp).
#pragma once

#include <string>

#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IPMUnknown.h"
#include "platform/sdk/ISubject.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/PMRect.h"
#include "platform/sdk/UIDRef.h"

class ICommand;

namespace host::place {

inline void Fail(ErrorCode code = kFailure) { ErrorUtils::PMSetGlobalErrorCode(code); }

inline void Announce(IDataBase* db, UID uid, ClassID change, PMIID protocol, void* by)
{
    if (!db)
        return;
    InterfacePtr<ISubject> s(db, uid, IID_ISUBJECT);
    if (s)
        s->Change(change, protocol, by);
}

// The classes of placed content: the plain placed graphic and its kinds.
bool IsPlacedGraphicClass(ClassID cls);
bool IsLocked(IDataBase* db, UID item);
// A graphic frame (a spline item whose content is not text).
bool IsGraphicFrameItem(IDataBase* db, UID item);

// Pairs of frame and content that fitting works on: a graphic frame with a
// placed graphic, or a placed graphic in a graphic frame.
struct FrameAndContent {
    UID frame = kInvalidUID;
    UID content = kInvalidUID;
};
bool ResolveFrameAndContent(IDataBase* db, UID item, FrameAndContent* out);

// Frame kinds (FrameContent.cpp), inside a command: a graphic frame becomes
// an empty text frame with a new story (its content goes); a text frame
// stays. False for no frame.
bool MakeTextFrame(IDataBase* db, UID frame);
// An item on a spread, or anchored in a story (an owned-item holder above it).
bool IsLaidOut(IDataBase* db, UID item);

}  // namespace host::place
