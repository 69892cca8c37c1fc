// A command: the one way to change a document. Commands are objects of a
// command class (CmdUtils::CreateCommand) whose ICommand is a Command
// subclass; further interfaces of the class carry the command's data. The
// command processor runs a command inside a journal frame, so its changes
// are undone when it fails (it sets the global error code) and become part
// of the enclosing command sequence, or an undo step of their own.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "PMString.h"
#include "UIDRef.h"

class ICommand : public IPMUnknown {
public:
    enum Undoability : int32 {
        kAutoUndo = 0,      // joins the previous undo step instead of making one
        kRegularUndo = 1,   // an undo step of its own (the default)
    };
    enum CommandState : int32 { kNotDone = 0, kDone = 1, kFailed = 2 };

    virtual const UIDList* GetItemList() const = 0;
    virtual void SetItemList(const UIDList& items) = 0;
    // The name shown for the undo step: the name set, else the command's own
    // CreateName (translated), else empty.
    virtual PMString GetName() = 0;
    virtual void SetName(const PMString& name) = 0;
    virtual Undoability GetUndoability() const = 0;
    virtual void SetUndoability(Undoability u) = 0;
    virtual CommandState GetCommandState() const = 0;

    // Called by the command processor only.
    virtual void Execute() = 0;   // the command's work
    virtual void Notify() = 0;    // after the work succeeded
    virtual void SetCommandState(CommandState s) = 0;
};
