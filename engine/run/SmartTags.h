// Smart tags: text links written as plain text in a story, turned into
// tagged runs before a document is merged. VXCVSmartTagsCallback is the
// story visitor of that conversion.
#pragma once

#include "engine/merge/VisitorBases.h"

// First form: ready, and it converts nothing yet.
class VXCVSmartTagsCallback : public VXCVStoryCallback {
public:
    VXCVSmartTagsCallback() = default;
};
