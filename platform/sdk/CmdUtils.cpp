// CmdUtils: the SDK's command calls, forwarded to the session's processor.
#include "CmdUtils.h"
#include "ErrorUtils.h"

#include "ISession.h"
#include "ObjectModel.h"

namespace CmdUtils {

ICommandProcessor* GetCommandProcessor()
{
    ISession* session = GetExecutionContextSession();
    if (!session)
        return nullptr;
    InterfacePtr<ICommandProcessor> p(session, IID_ICOMMANDPROCESSOR);
    return p.get();   // the session keeps it alive
}

ICommand* CreateCommand(ClassID cmdClass)
{
    return static_cast<ICommand*>(hostsdk::CreateObject(cmdClass, IID_ICOMMAND));
}

ErrorCode ProcessCommand(ICommand* cmd)
{
    ICommandProcessor* p = GetCommandProcessor();
    return p && cmd ? p->ProcessCommand(cmd) : kFailure;
}

ErrorCode ScheduleCommand(ICommand* cmd)
{
    ICommandProcessor* p = GetCommandProcessor();
    return p && cmd ? p->ScheduleCommand(cmd) : kFailure;
}

ICommandSequence* BeginCommandSequence()
{
    ICommandProcessor* p = GetCommandProcessor();
    return p ? p->BeginCommandSequence() : nullptr;
}

ErrorCode EndCommandSequence(ICommandSequence* seq)
{
    ICommandProcessor* p = GetCommandProcessor();
    return p && seq ? p->EndCommandSequence(seq) : kFailure;
}

SequenceContext::SequenceContext() : fSequence(BeginCommandSequence()) {}

SequenceContext::~SequenceContext()
{
    if (!fSequence)
        return;
    const ErrorCode answer = ErrorUtils::PMGetGlobalErrorCode();
    ErrorUtils::PMResetGlobalErrorCode();
    EndCommandSequence(fSequence);
    ErrorUtils::PMSetGlobalErrorCode(answer);
}

ErrorCode AbortCommandSequence(ICommandSequence* seq)
{
    ICommandProcessor* p = GetCommandProcessor();
    return p && seq ? p->AbortCommandSequence(seq) : kFailure;
}

}  // namespace CmdUtils
