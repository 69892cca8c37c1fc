// The session's command processor (InterfacePtr<ICommandProcessor>(session,
// IID_ICOMMANDPROCESSOR)). CmdUtils is the usual way in; the processor adds
// the interceptors and the undo history of each document.
//
// Processing a command: every installed interceptor is asked
// (InterceptProcessCommand, then InterceptExecuteImmediate just before the
// work); a stopped command answers kCancel without running. The work runs in
// a journal frame: when the command leaves the global error code set, its
// changes are rolled back, DoNotify is skipped and the error is answered and
// left set; otherwise DoNotify runs and the global error code is as it was.
// A scheduled command is asked InterceptScheduleCommand and runs when the
// outermost command sequence ends (at once when none is open).
#pragma once

#include <vector>

#include "ICommand.h"
#include "ICommandSequence.h"

class ICommandInterceptor;
class IDataBase;

class ICommandProcessor : public IPMUnknown {
public:
    virtual ErrorCode ProcessCommand(ICommand* cmd) = 0;
    virtual ErrorCode ScheduleCommand(ICommand* cmd) = 0;

    virtual ICommandSequence* BeginCommandSequence() = 0;
    virtual ErrorCode EndCommandSequence(ICommandSequence* seq) = 0;
    virtual ErrorCode AbortCommandSequence(ICommandSequence* seq) = 0;
    virtual int32 GetSequenceDepth() const = 0;

    // Installing an interceptor twice keeps one; the processor holds a
    // reference while it is installed.
    virtual void InstallInterceptor(ICommandInterceptor* interceptor) = 0;
    virtual void RemoveInterceptor(ICommandInterceptor* interceptor) = 0;
    virtual bool16 IsInterceptorInstalled(const ICommandInterceptor* interceptor) const = 0;

    // Undo and redo of a document's last steps; kFailure when there is none
    // or while a command or sequence is running.
    virtual bool16 CanUndo(IDataBase* db) const = 0;
    virtual bool16 CanRedo(IDataBase* db) const = 0;
    virtual PMString GetUndoName(IDataBase* db) const = 0;
    virtual ErrorCode Undo(IDataBase* db) = 0;
    virtual ErrorCode Redo(IDataBase* db) = 0;
};

// What the command processor recorded of each command sequence that ended,
// oldest first, for tests: its name, undoability, how many sequences were
// still open around it, and whether its changes were put back. Only the
// newest 1,000 are kept.
struct SequenceRecord {
    PMString name;
    ICommand::Undoability undoability = ICommand::kRegularUndo;
    int32 depth = 0;
    bool16 rolledBack = 0;
};

namespace hostsdk {
std::vector<SequenceRecord> SequenceRecords();
void ClearSequenceRecords();
}
