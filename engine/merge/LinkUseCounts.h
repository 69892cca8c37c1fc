// How often a document uses an extraction record: the document walker with
// the link-count visitors, over the text links and the frame links of text
// frames for a text record, and over the frame links of the other frames
// for every other kind.
#pragma once

#include "platform/sdk/K2Types.h"
#include "platform/sdk/UIDRef.h"

struct extractionRec;

int32 CountVariableLinkUses(const UIDRef& document, const extractionRec* extraction);
