// Page-item requests of the merge run that act on a whole document.
#pragma once

#include "platform/sdk/K2Types.h"

class IDocument;

// Request 59: removes the group pictures a merge placed in the document;
// *removed (may be null, cleared first) tells whether any was. Answers the
// walk's status.
//
// First form: the removal visitor is not built yet; nothing is removed and
// 0 is answered.
int16 HandleDeleteMontages(IDocument* document, uint16* removed);
