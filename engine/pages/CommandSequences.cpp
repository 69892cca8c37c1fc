// Named command sequences over the host's command API, and named document
// items.
#include "engine/pages/CommandSequences.h"

#include "platform/sdk/CmdUtils.h"

int16 SetDocumentRedraw(const UIDRef& document, int16 state) { return 0; }

ICommandSequence* BeginNamedCommandSequence(const PMString& name, int16 keepUndo)
{
    ICommandSequence* sequence = CmdUtils::BeginCommandSequence();
    if (!sequence)
        return nullptr;
    sequence->SetName(name);
    if (keepUndo == 0)
        sequence->SetUndoability(ICommand::kAutoUndo);
    return sequence;
}

void EndCommandSequenceIfAny(ICommandSequence* sequence)
{
    if (sequence)
        CmdUtils::EndCommandSequence(sequence);
}

int16 SelectNamedDocumentItem(const PMString& name, const UIDRef& document)
{
    // The named-item list (interface 4122 of the session's command processor)
    // belongs to a host with a user interface; a server host has none, so no
    // item can be found.
    return 1;
}
