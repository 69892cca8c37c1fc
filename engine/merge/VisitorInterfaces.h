// The two visitor interfaces of the merge (common/PageItemVisitors.h): a
// page-item visitor and a text visitor. The document walkers drive them, and
// so does the data-tag manager inside its own command sequences
// (RunInSequence, MergeDataTags); their bases are in VisitorBases.h.
#pragma once

#include "common/PageItemVisitors.h"
