// Clipping paths of placed graphics. When the merge places another picture
// into a frame whose picture was clipped, the clipping settings are copied to
// the new picture and its clipping path is then built again from the new
// picture: ReapplyContentClipping. SetClippingPath applies a whole set of
// clipping settings to a placed graphic in one named command sequence; all
// geometry work is done by the host's objects and commands, the engine only
// decides what to build, from which settings, and when nothing has to change.
//
// Clipping types (IClipSettings): 0 none; 1 edges detected by the host's path
// generator; 2 the same from an alpha channel (index + 1 goes to the
// generator); 3 the file's own path; 4 the inset and the inversion apply
// relative to the settings the graphic has.
#pragma once

#include "platform/sdk/PMRect.h"
#include "platform/sdk/UIDRef.h"

// Flag bits of SetClippingPath.
constexpr int32 kClipInvert = 1;           // invert the clipping (not with type 0)
constexpr int32 kClipHighResolution = 2;   // the generator traces at 96 instead of 72; stored
constexpr int32 kClipRestrictToFrame = 4;  // generator mode +1; stored
constexpr int32 kClipUseFramePath = 8;     // types 1 and 2: mode +2, an inversion takes the frame's path; stored

// Builds the clipping path of the graphic `item` (or of the single image or
// placed vector graphic inside it) again from the settings it holds, so
// that a new picture under carried-over settings is clipped by its own
// outline. Nothing when the graphic has no clipping (type 0). Always 1.
int16 ReapplyContentClipping(IDataBase* db, UID item);

// Applies the settings to the graphic: rebuilds its clipping path when they
// differ from what it has (or always, for types other than 1 and 2), then
// stores them. 0 when every host step succeeded or nothing had to change,
// else the first host error (the command sequence then rolls the steps back).
int32 SetClippingPath(const UIDRef& document, IDataBase* db, UID item, int32 clippingType, int16 index,
                      PMReal threshold, PMReal inset, PMReal tolerance, bool16 generatorFlag, int32 flags);
