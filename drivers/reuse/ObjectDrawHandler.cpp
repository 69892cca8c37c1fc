// The draw handler of the PPML and VPS drivers: while one of their object
// exports runs (the hook context's outputRunning and draw list), every page
// item outside the draw list is left undrawn, so that an object file holds
// its own items alone. Any other export or print is drawn as it is.
#include "drivers/framework/DriverIdentity.h"
#include "drivers/framework/OutputCommands.h"
#include "drivers/reuse/ReuseDriver.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/IK2ServiceProvider.h"
#include "platform/sdk/IPlugIn.h"
#include "platform/sdk/IPrintSetupProvider.h"
#include "platform/sdk/InterfacePtr.h"

namespace {

ImplementationID Id(uint32 low) { return kDriverIdentity.prefix + low; }

class ObjectDrawHandlerService : public CServiceProvider {
public:
    explicit ObjectDrawHandlerService(IPMUnknown* boss) : CServiceProvider(boss) {}
    ServiceID GetServiceID() const override { return kDrawEventHandlerService; }
};

class ObjectDrawHandler : public CPMUnknown<IDrwEvtHandler> {
public:
    explicit ObjectDrawHandler(IPMUnknown* boss) : CPMUnknown<IDrwEvtHandler>(boss) {}
    void RegisterDrawEvents(IDrwEvtDispatcher* dispatcher) override
    {
        if (dispatcher)
            dispatcher->RegisterHandler(kDrawItemEvent, this, 1);
    }
    void UnregisterDrawEvents(IDrwEvtDispatcher* dispatcher) override
    {
        if (dispatcher)
            dispatcher->UnRegisterHandler(kDrawItemEvent, this);
    }
    bool16 HandleDrawEvent(int32 eventID, DrawEventData* data) override
    {
        const OutputHookContext& c = GetOutputHookContext();
        const UIDList* list = c.drawList;
        return c.outputRunning && eventID == kDrawItemEvent && data && (data->flags & DrawEventData::kPrinting) &&
               list && !list->IsEmpty() && data->item.db == list->GetDataBase() && !list->Contains(data->item.uid);
    }
};

CREATE_PMINTERFACE(ObjectDrawHandlerService, Id(0x1A));
CREATE_PMINTERFACE(ObjectDrawHandler, Id(0x1B));

}  // namespace

void DefineObjectDrawHandler(PlugInInfo& info)
{
    info.DefineClass(kDriverIdentity.prefix + 0x11, kInvalidClass,
                     {{IID_IK2SERVICEPROVIDER, Id(0x1A)}, {IID_IDRWEVTHANDLER, Id(0x1B)}});
}
