// The base of every command implementation, the host's and the plug-ins'.
// A subclass overrides DoExecute (or Do) and usually DoNotify and CreateName;
// it reads its data from further interfaces of its own object
// (InterfacePtr<IMyData>(this, IID_IMYDATA)) and its targets from the item
// list. A failing command sets the global error code (ErrorUtils) and
// returns; the processor then rolls its changes back and skips DoNotify.
// Undo and redo need no code: the database notes each object's state before
// the command changes it (PreDirty), and puts it back.
#pragma once

#include "CPMUnknown.h"
#include "ICommand.h"

class Command : public CPMUnknown<ICommand> {
public:
    explicit Command(IPMUnknown* boss) : CPMUnknown<ICommand>(boss) {}
    ~Command() override = default;

    const UIDList* GetItemList() const override { return &fItemList; }
    void SetItemList(const UIDList& items) override { fItemList = items; }
    PMString GetName() override;
    void SetName(const PMString& name) override { fName = name; fHasName = true; }
    Undoability GetUndoability() const override { return fUndoability; }
    void SetUndoability(Undoability u) override { fUndoability = u; }
    CommandState GetCommandState() const override { return fState; }

    void Execute() override { Do(); }
    void Notify() override { DoNotify(); }
    void SetCommandState(CommandState s) override { fState = s; }

protected:
    // Whether the command may run when memory is short; kept for subclasses.
    virtual bool16 LowMemIsOK() const { return 1; }
    virtual void Do() { DoExecute(); }
    virtual void DoExecute() {}
    virtual void DoNotify() {}
    // A new PMString (the host deletes it), or null for no name.
    virtual PMString* CreateName() { return nullptr; }

    UIDList fItemList;

private:
    PMString fName;
    bool fHasName = false;
    Undoability fUndoability = kRegularUndo;
    CommandState fState = kNotDone;
};
