// Text placement into frames: the import filters through which field data and
// article files are placed as text.
#pragma once

#include "platform/sdk/K2Types.h"

// Answered by FindImportFilter when the session has no filter of the name.
constexpr ClassID kNoImportFilter = 6;

// The class of the session's import filter whose display name is `name`, or
// kNoImportFilter when there is none.
ClassID FindImportFilter(const char* name);
