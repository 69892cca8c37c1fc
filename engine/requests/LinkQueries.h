// Whether page items carry the engine's links: request 548 (frame links and
// text links anywhere in an item's tree) and request 1406 (the control-frame
// record of one item). Besides their requests, the resource check, the
// overset report, preflight cloning, the copies control frame and the
// master-spread scans ask them directly. Everything is read in the current
// product mode: links of the other product do not count.
#pragma once

#include "platform/sdk/K2Types.h"
#include "platform/sdk/UIDRef.h"

// Clears *flag, then sets it to 1 when the item or anything in it carries
// a link (a frame's link record WZKp, or a text run tagged with the mode's
// data-tag attribute whose owner is the current product) or is variable
// content of another kind (the wzkH marker, a rules tag, a marked graphic
// frame). Its tree is a group's members at any depth, a text frame's story
// with its table cells and anchored items, and the text on a path. Answers
// 0; nothing but the answer without a flag.
int16 DocumentHasLinks(const UIDRef* item, uint8* flag);
// Sets *isControlFrame to 1 when the item carries a control-frame record
// (keyed item wzkG), and *kind (may be null) to the record's kind, its first
// int32; else *isControlFrame to 0 and *kind untouched. Answers 0; nothing
// but the answer without an item or a flag.
int16 DocumentHasLinkData(const UIDRef* item, uint8* isControlFrame, int32* kind);
