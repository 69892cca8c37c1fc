// The job link lists of a merge run: the links found in the job document, an
// index over them, and saved copies of both that a run restores from. They
// live from start-up to shut-down as Memory Manager blocks that grow with the
// document's links.
#pragma once

#include "platform/sdk/K2Types.h"

// When the status is 0, allocates the four lists as empty blocks (a list that
// cannot be had stays null). Answers the status unchanged.
int16 AllocJobLinkLists(int16 status);
// Disposes of the four lists, whatever the status; answers it unchanged.
int16 FreeJobLinkLists(int16 status);

// The lists, for the merge run (null before start-up and after shut-down).
Ptr GetJobLinkList();
Ptr GetJobLinkIndex();
Ptr GetSavedJobLinkList();
Ptr GetSavedJobLinkIndex();
