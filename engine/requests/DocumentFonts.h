// The job document's own fonts (the "Document fonts" folder beside its file)
// copied into the temporary-files folder, where an output driver's job finds
// them when it prepares the job document (step 530 with its fonts byte), when
// the output settings ask for it (byte 9039).
#pragma once

#include "platform/sdk/K2Types.h"
#include "platform/sdk/UIDRef.h"

// A failed copy is reported and does not stop the job: answers the status
// unchanged.
int16 CopyDocumentFontsToTemp(const UIDRef* document, int16 status);
