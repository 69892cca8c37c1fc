// Document building: the page sets of a merge run, made from the template
// pages of the job document before each pass, with each page recorded in the
// job link index.
#pragma once

#include "platform/sdk/K2Types.h"

// Prepares the job document for the next pass (page sets built, merged
// group pictures removed when asked). Answers the status.
//
// First form: builds nothing, so a pass works on the job document's own
// pages; a non-zero status is answered unchanged.
int16 PrepareMergePass(bool removeMergedGroupPictures, int16 status);
