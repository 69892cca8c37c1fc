// Page-item requests of the merge run that act on a whole document.
#pragma once

#include "platform/sdk/K2Types.h"

class IDocument;

// Request 59 and the document build: has the group-picture plug-in delete
// the group pictures that a merge placed into the linked frames of the
// document (over the run's page range and walk options); *stopped (may be
// null, cleared first) is set when the walk was stopped. Answers the walk's
// status, or 1 when there is no record definition to read the links by.
int16 HandleDeleteMontages(IDocument* document, uint8* stopped);
