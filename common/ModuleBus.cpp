// The module bus's router and sender helper (see ModuleBus.h). The router is
// stateless: it holds nothing but the constant tables.
#include "common/ModuleBus.h"

#include <algorithm>

#include "platform/sdk/CIdleTask.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/InterfacePtr.h"

// Carries a request from a stack-built ModuleRequest through a routing table to a receiver's
// session interface, then turns router result, status and reply into one int16. Codes resolve by
// linear search of kModuleRoutes, with kInvalidInterfaceID for an unlisted one.
PMIID ModuleInterfaceID(uint32 code)
{
    for (const ModuleRoute& route : kModuleRoutes)
        if (route.code == code)
            return route.interfaceID;
    return kInvalidInterfaceID;
}

int32 RouteModuleMessage(ModuleRoutingTable table, uint32 code, int32 /*reserved*/, ModuleMessage* message)
{
    // The sender's table is checked first, so a code listed in kModuleRoutes but absent from this
    // table is still refused.
    if (std::find(table.begin(), table.end(), code) == table.end())
        return kModuleNotRouted;
    const PMIID iid = ModuleInterfaceID(code);
    ISession* session = GetExecutionContextSession();
    if (!session || iid == kInvalidInterfaceID)
        return kModuleNotRouted;
    InterfacePtr<IModuleInterface> receiver(session, iid);
    if (!receiver)
        return kModuleNotRouted;
    hostsdk::NoteHostActivity();
    receiver->HandleModuleMessage(message);
    // 0 reports delivery only; the receiver's own verdict is in the message status.
    return 0;
}

ModuleRequest::ModuleRequest(int32 requestCode, int32 statusPreset)
{
    std::memset(&fMessage, 0, sizeof fMessage);
    std::memset(&fReply, 0, sizeof fReply);
    std::memset(&fParams, 0, sizeof fParams);
    fMessage.status = statusPreset;
    fMessage.requestCode = requestCode;
    fMessage.reply = &fReply;
    fMessage.params = &fParams;
}

int32 ModuleRequest::Send(ModuleRoutingTable table, uint32 code)
{
    fRouted = RouteModuleMessage(table, code, 0, &fMessage);
    return fRouted;
}

int32 ModuleRequest::Send(int32 (*router)(uint32, int32, ModuleMessage*), uint32 code)
{
    fRouted = router(code, 0, &fMessage);
    return fRouted;
}

int16 ModuleRequest::ReplyResult() const
{
    // Tested before the status, because an undelivered message still holds its nonzero preset and
    // would read as -1708 instead of -1.
    if (fRouted != 0)
        return int16(kModuleNotRouted);
    if (fMessage.status != 0)
        return kModuleNoAnswer;
    // After WithoutReply or UseRecord the receiver is not given fReply, so this yields the
    // constructor's 0 unless the sender set a result.
    return fReply.Result();
}
