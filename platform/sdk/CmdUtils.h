// The usual way to run commands: create one of a command class, fill its
// item list and data, process it; wrap several in a named sequence.
//
//   ICommandSequence* seq = CmdUtils::BeginCommandSequence();
//   seq->SetName("Merge");
//   InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kMyCmdBoss));
//   cmd->SetItemList(UIDList(itemRef));
//   ErrorCode err = CmdUtils::ProcessCommand(cmd);
//   CmdUtils::EndCommandSequence(seq);   // rolls back when the global error is set
//
// The sequence belongs to the host: End or Abort finishes it; a finished
// sequence is ignored by later calls.
#pragma once

#include "ICommand.h"
#include "ICommandProcessor.h"
#include "ICommandSequence.h"

namespace CmdUtils {
// A new command (one reference for the caller), or null when the class is
// not defined or has no ICommand.
ICommand* CreateCommand(ClassID cmdClass);
// kFailure for a null command or without a session.
ErrorCode ProcessCommand(ICommand* cmd);
ErrorCode ScheduleCommand(ICommand* cmd);
ICommandSequence* BeginCommandSequence();
// The global error code at the end: kSuccess when the changes were kept.
ErrorCode EndCommandSequence(ICommandSequence* seq);
ErrorCode AbortCommandSequence(ICommandSequence* seq);
// The session's processor, not AddRef'd; null without a session.
ICommandProcessor* GetCommandProcessor();

// An unnamed sequence for the life of the object, so that everything done
// meanwhile is one undo step. What was done is kept when it ends: the global
// error code then is the caller's answer, not a request to roll back, and it
// is left as it was.
class SequenceContext {
public:
    SequenceContext();
    ~SequenceContext();
    SequenceContext(const SequenceContext&) = delete;
    SequenceContext& operator=(const SequenceContext&) = delete;

private:
    ICommandSequence* fSequence;
};
}
