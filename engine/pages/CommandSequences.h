// Document changes wrapped in named host command sequences, so that a merge
// step can be undone or rolled back as one; and the invocation of a named
// item of the session's command processor for a document.
#pragma once

#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"

class ICommandSequence;

// Kept for callers that save the answer and hand it back after long command
// runs; the server draws nothing. Answers 0.
int16 SetDocumentRedraw(const UIDRef& document, int16 state);

// Begins a host command sequence named `name`. With keepUndo 0 the sequence
// joins the previous undo step instead of making its own. Answers the
// sequence, or null without a command processor.
ICommandSequence* BeginNamedCommandSequence(const PMString& name, int16 keepUndo);
// Ends the sequence when there is one.
void EndCommandSequenceIfAny(ICommandSequence* sequence);

// Invokes the first available item of that name in the session's list of
// named items for the document and answers the list's answer; 1 when there
// is no such item, no list, or the item is not available.
int16 SelectNamedDocumentItem(const PMString& name, const UIDRef& document);
