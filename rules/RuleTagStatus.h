// One entry of the document status report (request 2036), as the caller's
// list (a K2Vector<RuleStatusOutput>* at offset 200 of the request record)
// receives it: Pascal set name (+0, 256 bytes), Pascal description (+256:
// the page number from 1, or a parent spread's name), Pascal status text
// (+512), int32 kind (+768: 2 frame, 3 page), 4 unused bytes, the item's
// database and UID (+776, +784) and the spread's (+792, +800; none for
// frames).
#pragma once

#include "platform/sdk/K2Types.h"

struct RuleStatusOutput {
    uint8 bytes[808];
};
static_assert(sizeof(RuleStatusOutput) == 808);
