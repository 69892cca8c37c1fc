// A command interceptor sees every command before the host processes,
// schedules or executes it, and can stop it. A plug-in implements the four
// entry points (usually all answering one decision of its own) and
// InstallSelf/DeinstallSelf, which install it on the session's command
// processor (ICommandProcessor::InstallInterceptor) and remove it.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"

class ICommand;

class ICommandInterceptor : public IPMUnknown {
public:
    enum InterceptResult : int32 {
        kCmdNotHandled = 0,   // the command runs normally
        kCmdHandled = 1,      // the interceptor did the work: the command is not run and counts as done
        kCmdStopped = 2,      // the command is not run; the caller gets kCancel
    };
    virtual InterceptResult InterceptProcessCommand(ICommand* cmd) = 0;     // slot 3
    virtual InterceptResult InterceptScheduleCommand(ICommand* cmd) = 0;    // slot 4
    virtual InterceptResult InterceptExecuteDynamic(ICommand* cmd) = 0;     // slot 5
    virtual void InstallSelf() = 0;                                         // slot 6
    virtual void DeinstallSelf() = 0;                                       // slot 7
    virtual InterceptResult InterceptExecuteImmediate(ICommand* cmd) = 0;   // slot 8
};
