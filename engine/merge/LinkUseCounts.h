// How often a document uses an extraction record: the document walker with
// the link-count visitors, over text links for a text record and over frame
// links for every other kind.
#pragma once

#include "platform/sdk/K2Types.h"
#include "platform/sdk/UIDRef.h"

struct extractionRec;

int32 CountVariableLinkUses(const UIDRef& document, const extractionRec* extraction);
