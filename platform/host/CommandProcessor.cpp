// The session's command processor: interceptors, commands, command
// sequences and the undo history of documents.
//
// Each command and each open sequence is a frame of the change journal
// (Database.h). The frames nest:
//
//   BeginCommandSequence      -> push frame
//     ProcessCommand          -> push frame, Do
//       fails (global error)  -> pop, put the noted states back
//       succeeds              -> pop, hand the notes to the sequence's frame, DoNotify
//   EndCommandSequence        -> pop; error set: put back; else hand the notes
//                                to the outer frame, or (outermost) make them an
//                                undo step of each database, then run the
//                                scheduled commands
//   AbortCommandSequence      -> pop and put back at once
//
// A command run outside any sequence is an undo step of its own.
#include <algorithm>
#include <deque>

#include "Database.h"
#include "Selections.h"
#include "platform/sdk/CIdleTask.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/ICommandInterceptor.h"
#include "platform/sdk/ICommandProcessor.h"

namespace host {
// Runs commands and sequences for the session and decides whether their changes stay or are put
// back. Calls pass the interceptors first; a command then goes through Run, a sequence through
// Finish and FinishTop. fOpen and the journal frames must grow and shrink together, because
// FinishTop pops one of each. The global error code is the verdict at both levels: anything but
// kSuccess restores the noted states. Commands scheduled inside a sequence wait in fScheduled
// until no sequence is open.
void DefineProcessorClasses();
}

namespace {

class CommandSequenceImpl : public CPMUnknown<ICommandSequence> {
public:
    explicit CommandSequenceImpl(IPMUnknown* boss) : CPMUnknown<ICommandSequence>(boss) {}
    void SetName(const PMString& name) override { fName = name; }
    PMString GetName() const override { return fName; }
    void SetUndoability(ICommand::Undoability u) override { fUndoability = u; }
    ICommand::Undoability GetUndoability() const override { return fUndoability; }
    bool16 IsFinished() const override { return fFinished; }

    // Public so that FinishTop can set it; Finish reads it through IsFinished to tell an ended
    // sequence from one it does not know.
    bool fFinished = false;

private:
    PMString fName;
    ICommand::Undoability fUndoability = ICommand::kRegularUndo;
};
CREATE_PMINTERFACE(CommandSequenceImpl, kCommandSequenceImpl);

// One command or sequence may have changed several databases, and each gets its own changes
// restored.
void PutBack(const std::map<host::Database*, host::DatabaseChanges>& notes)
{
    for (const auto& [db, changes] : notes)
        db->Restore(changes);
}

// The newest records only: a job ends thousands of sequences per record.
constexpr size_t kKeptSequenceRecords = 1000;

// Static, so the records do not depend on a processor object and the hostsdk functions below can
// reach them.
std::deque<SequenceRecord>& Sequences()
{
    static std::deque<SequenceRecord> s;
    return s;
}

// Gives null for a null pointer or another kind of database; the undo methods take that as nothing
// to undo.
host::Database* AsHostDB(IDataBase* db) { return dynamic_cast<host::Database*>(db); }

class CommandProcessorImpl : public CPMUnknown<ICommandProcessor> {
public:
    explicit CommandProcessorImpl(IPMUnknown* boss) : CPMUnknown<ICommandProcessor>(boss) {}
    // Gives back the references held by the four lists. Commands still scheduled are released
    // without being run.
    ~CommandProcessorImpl() override
    {
        for (ICommandInterceptor* i : fInterceptors)
            i->Release();
        for (ICommandSequence* s : fOpen)
            s->Release();
        for (ICommandSequence* s : fFinished)
            s->Release();
        for (ICommand* c : fScheduled)
            c->Release();
    }

    // An interceptor that settles the command here keeps it from Run, so nothing is journaled for
    // it. If none does, Run asks them again through InterceptExecuteImmediate.
    ErrorCode ProcessCommand(ICommand* cmd) override
    {
        if (!cmd)
            return kFailure;
        hostsdk::NoteHostActivity();
        if (ICommandInterceptor::InterceptResult r = Ask(&ICommandInterceptor::InterceptProcessCommand, cmd))
            return Answer(cmd, r);
        return Run(cmd);
    }

    ErrorCode ScheduleCommand(ICommand* cmd) override
    {
        if (!cmd)
            return kFailure;
        hostsdk::NoteHostActivity();
        if (ICommandInterceptor::InterceptResult r = Ask(&ICommandInterceptor::InterceptScheduleCommand, cmd))
            return Answer(cmd, r);
        // Outside a sequence the command runs at once and its own result is returned. Inside one,
        // kSuccess only means that it was queued.
        if (fOpen.empty())
            return Run(cmd);
        // This reference keeps the command alive in the queue until RunScheduled or the destructor
        // releases it.
        cmd->AddRef();
        fScheduled.push_back(cmd);
        return kSuccess;
    }

    ICommandSequence* BeginCommandSequence() override
    {
        auto* seq = static_cast<ICommandSequence*>(hostsdk::CreateObject(kCommandSequenceBoss, IID_ICOMMANDSEQUENCE));
        if (!seq)
            return nullptr;
        hostsdk::NoteHostActivity();
        // Comes after the null test, so a failed creation leaves no journal frame without a
        // sequence. The reference from creation passes to fOpen, hence no AddRef.
        host::Journal::Push();
        fOpen.push_back(seq);
        return seq;
    }

    ErrorCode EndCommandSequence(ICommandSequence* seq) override { return Finish(seq, false); }
    ErrorCode AbortCommandSequence(ICommandSequence* seq) override { return Finish(seq, true); }
    int32 GetSequenceDepth() const override { return int32(fOpen.size()); }

    void InstallInterceptor(ICommandInterceptor* i) override
    {
        // A second install of the same interceptor is ignored, so the one reference taken here
        // matches the one Release in RemoveInterceptor.
        if (!i || IsInterceptorInstalled(i))
            return;
        i->AddRef();
        fInterceptors.push_back(i);
    }
    void RemoveInterceptor(ICommandInterceptor* i) override
    {
        auto it = std::find(fInterceptors.begin(), fInterceptors.end(), i);
        if (it == fInterceptors.end())
            return;
        fInterceptors.erase(it);
        i->Release();
    }
    bool16 IsInterceptorInstalled(const ICommandInterceptor* i) const override
    {
        return std::find(fInterceptors.begin(), fInterceptors.end(), i) != fInterceptors.end();
    }

    bool16 CanUndo(IDataBase* db) const override { auto* d = AsHostDB(db); return d && d->CanUndo(); }
    bool16 CanRedo(IDataBase* db) const override { auto* d = AsHostDB(db); return d && d->CanRedo(); }
    PMString GetUndoName(IDataBase* db) const override { auto* d = AsHostDB(db); return d ? d->UndoName() : PMString(); }
    ErrorCode Undo(IDataBase* db) override
    {
        auto* d = AsHostDB(db);
        // Refused while a journal frame is open, since stepping through the history would then mix
        // with changes still being recorded.
        if (!d || host::Journal::IsRecording())
            return kFailure;
        return d->Undo() ? kSuccess : kFailure;
    }
    ErrorCode Redo(IDataBase* db) override
    {
        auto* d = AsHostDB(db);
        if (!d || host::Journal::IsRecording())
            return kFailure;
        return d->Redo() ? kSuccess : kFailure;
    }

private:
    using Entry = ICommandInterceptor::InterceptResult (ICommandInterceptor::*)(ICommand*);

    // Asks in order of installation through the given entry point; the first answer other than
    // kCmdNotHandled wins and the rest are not asked.
    ICommandInterceptor::InterceptResult Ask(Entry entry, ICommand* cmd)
    {
        // A copy: an interceptor may remove itself (or others) while asked.
        std::vector<ICommandInterceptor*> now = fInterceptors;
        for (ICommandInterceptor* i : now) {
            // The copy holds no references, so an interceptor removed during the loop may be gone;
            // its pointer is compared but not called.
            if (!IsInterceptorInstalled(i))
                continue;
            ICommandInterceptor::InterceptResult r = (i->*entry)(cmd);
            if (r != ICommandInterceptor::kCmdNotHandled)
                return r;
        }
        return ICommandInterceptor::kCmdNotHandled;
    }

    // A handled command counts as done although its Execute never ran here; every other answer
    // leaves it not done and gives kCancel.
    static ErrorCode Answer(ICommand* cmd, ICommandInterceptor::InterceptResult r)
    {
        if (r == ICommandInterceptor::kCmdHandled) {
            cmd->SetCommandState(ICommand::kDone);
            return kSuccess;
        }
        cmd->SetCommandState(ICommand::kNotDone);
        return kCancel;
    }

    // Every command that really executes comes through here: direct, scheduled without a sequence,
    // or from the queue.
    ErrorCode Run(ICommand* cmd)
    {
        if (ICommandInterceptor::InterceptResult r = Ask(&ICommandInterceptor::InterceptExecuteImmediate, cmd))
            return Answer(cmd, r);
        InterfacePtr<ICommand> keep(cmd, IID_ICOMMAND);   // alive through Do and DoNotify
        // An earlier error must not make this command look failed, so it is set aside and put back
        // on success. If A fails in a sequence and B then succeeds, A's error returns after B and
        // the end of the sequence rolls back both.
        const ErrorCode before = ErrorUtils::PMGetGlobalErrorCode();
        ErrorUtils::PMResetGlobalErrorCode();
        host::Journal::Push();
        cmd->Execute();
        // Popped before the result is looked at, so the frame is gone on both paths.
        auto notes = host::Journal::Pop();
        const ErrorCode err = ErrorUtils::PMGetGlobalErrorCode();
        // The error stays set after a failure, so an enclosing sequence rolls back too unless
        // someone resets it before the end.
        if (err != kSuccess) {
            PutBack(notes);
            cmd->SetCommandState(ICommand::kFailed);
            return err;
        }
        // The command's own frame is already popped, so a journal still recording means that an
        // outer frame is open to take the notes.
        if (host::Journal::IsRecording())
            host::Journal::MergeIntoTop(std::move(notes));
        else
            MakeUndoSteps(std::move(notes), cmd->GetName(), cmd->GetUndoability());
        cmd->SetCommandState(ICommand::kDone);
        // Comes after the notes are handed over, so what observers do can no longer put this
        // command's changes back.
        cmd->Notify();
        host::selection::NoteProcessedCommand(cmd);
        // A failure of the notification is not the command's.
        ErrorUtils::PMSetGlobalErrorCode(before);
        return kSuccess;
    }

    // Each database touched gets its own step under the same name, so undo works on one database
    // at a time.
    static void MakeUndoSteps(std::map<host::Database*, host::DatabaseChanges>&& notes, const PMString& name,
                              ICommand::Undoability u)
    {
        for (auto& [db, changes] : notes)
            db->PushUndoStep(name, std::move(changes), u == ICommand::kAutoUndo);
    }

    ErrorCode Finish(ICommandSequence* seq, bool abort)
    {
        auto it = std::find(fOpen.begin(), fOpen.end(), seq);
        // An End or Abort that comes late reports the current global error; a null or unknown
        // sequence gives kFailure.
        if (it == fOpen.end())
            return seq && seq->IsFinished() ? ErrorUtils::PMGetGlobalErrorCode() : kFailure;
        hostsdk::NoteHostActivity();
        // Sequences opened inside this one and left open end with it.
        while (fOpen.back() != seq)
            FinishTop(abort);
        // With A, B and C open, ending A finishes C, then B, then A. Only A's result is returned,
        // but an error left set by an inner one rolls back A as well.
        const ErrorCode err = FinishTop(abort);
        // The queue runs once the outermost sequence has closed, even if that one was aborted or
        // failed.
        if (fOpen.empty())
            RunScheduled();
        return err;
    }

    ErrorCode FinishTop(bool abort)
    {
        ICommandSequence* seq = fOpen.back();
        // Taken off first, so fOpen.size() below is the number of sequences around this one: 0 for
        // the outermost.
        fOpen.pop_back();
        auto notes = host::Journal::Pop();
        ErrorCode err = ErrorUtils::PMGetGlobalErrorCode();
        if (abort || err != kSuccess) {
            PutBack(notes);
            // Only the return value is cleared; the global error code stays as it was.
            if (abort)
                err = kSuccess;   // the abort itself worked
        } else if (host::Journal::IsRecording()) {
            host::Journal::MergeIntoTop(std::move(notes));
        } else {
            MakeUndoSteps(std::move(notes), seq->GetName(), seq->GetUndoability());
        }
        // The abort flag has to be tested as well, because err was set to kSuccess above for an
        // abort.
        const bool16 rolledBack = abort || err != kSuccess;
        Sequences().push_back({seq->GetName(), seq->GetUndoability(), int32(fOpen.size()), rolledBack});
        if (Sequences().size() > kKeptSequenceRecords)
            Sequences().pop_front();
        static_cast<CommandSequenceImpl*>(seq)->fFinished = true;
        // Kept a while, so that a late End or Abort of it is recognised.
        fFinished.push_back(seq);
        // The 65th entry pushes out the oldest. Until then the reference taken over from fOpen
        // keeps the object valid for Finish to query.
        if (fFinished.size() > 64) {
            fFinished.front()->Release();
            fFinished.pop_front();
        }
        return err;
    }

    void RunScheduled()
    {
        // Tested again each time round, since a command may leave a sequence open; the remaining
        // ones then wait until that has finished.
        while (!fScheduled.empty() && fOpen.empty()) {
            ICommand* cmd = fScheduled.front();
            // Removed before it runs: a sequence ended inside the command calls RunScheduled
            // again, which would otherwise start the same command twice.
            fScheduled.pop_front();
            // The result is dropped, so one failing command does not stop the ones behind it.
            Run(cmd);
            cmd->Release();
        }
    }

    std::vector<ICommandInterceptor*> fInterceptors;
    // Innermost last, in step with the journal frames.
    std::vector<ICommandSequence*> fOpen;
    std::deque<ICommandSequence*> fFinished;
    std::deque<ICommand*> fScheduled;
};
CREATE_PMINTERFACE(CommandProcessorImpl, kCommandProcessorImpl);

}  // namespace

namespace hostsdk {
// Returns a copy, oldest record first, so later sequences do not alter it.
std::vector<SequenceRecord> SequenceRecords() { return {Sequences().begin(), Sequences().end()}; }
void ClearSequenceRecords() { Sequences().clear(); }
}  // namespace hostsdk

namespace host {

void DefineProcessorClasses()
{
    hostsdk::DefineClass({kCommandSequenceBoss, kInvalidClass, {{IID_ICOMMANDSEQUENCE, kCommandSequenceImpl}}});
    // Puts the processor on the session's boss along with a subject.
    hostsdk::DefineClass(
        {kSessionBoss, kInvalidClass, {{IID_ICOMMANDPROCESSOR, kCommandProcessorImpl}, {IID_ISUBJECT, kSubjectImpl}}, true});
}

}  // namespace host
