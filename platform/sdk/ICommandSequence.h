// A command sequence: commands processed between CmdUtils::BeginCommandSequence
// and CmdUtils::EndCommandSequence form one step. At its end the sequence
// keeps its changes when the global error code is kSuccess and rolls them all
// back otherwise; CmdUtils::AbortCommandSequence rolls back at once and ends
// it. Sequences nest: an inner one that ends well hands its changes to the
// outer one; an inner one that rolls back leaves what the outer one did
// before it. The outermost sequence that keeps its changes becomes one undo
// step of every document it changed, named by SetName.
#pragma once

#include "ICommand.h"

class ICommandSequence : public IPMUnknown {
public:
    virtual void SetName(const PMString& name) = 0;
    virtual PMString GetName() const = 0;
    virtual void SetUndoability(ICommand::Undoability u) = 0;
    virtual ICommand::Undoability GetUndoability() const = 0;
    virtual bool16 IsFinished() const = 0;
};
