// A test plug-in for an output stopped half-way: a draw-event handler that,
// once the first page item of an export or a print is drawn, waits for a
// signal and never returns, as a hook that hangs would. The output file is
// open by then; vdphost's time-out ends the process.
#include <unistd.h>

#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/IK2ServiceProvider.h"
#include "platform/sdk/IPlugIn.h"
#include "platform/sdk/IPrintSetupProvider.h"

namespace {

constexpr ClassID kDrawStallBoss = 0x780010;
constexpr ImplementationID kDrawStallServiceImpl = 0x780020;
constexpr ImplementationID kDrawStallHandlerImpl = 0x780021;

class DrawStallService : public CServiceProvider {
public:
    explicit DrawStallService(IPMUnknown* boss) : CServiceProvider(boss) {}
    ServiceID GetServiceID() const override { return kDrawEventHandlerService; }
};
CREATE_PMINTERFACE(DrawStallService, kDrawStallServiceImpl);

class DrawStallHandler : public CPMUnknown<IDrwEvtHandler> {
public:
    explicit DrawStallHandler(IPMUnknown* boss) : CPMUnknown<IDrwEvtHandler>(boss) {}
    void RegisterDrawEvents(IDrwEvtDispatcher* d) override { d->RegisterHandler(kDrawItemDoneEvent, this, 1); }
    void UnregisterDrawEvents(IDrwEvtDispatcher* d) override { d->UnRegisterHandler(kDrawItemDoneEvent, this); }
    bool16 HandleDrawEvent(int32, DrawEventData* e) override
    {
        if (e && (e->flags & DrawEventData::kPrinting))
            for (;;)
                pause();
        return 0;
    }
};
CREATE_PMINTERFACE(DrawStallHandler, kDrawStallHandlerImpl);

class DrawStallPlugIn : public IPlugIn {
public:
    DrawStallPlugIn()
    {
        fInfo.name = "drawstall";
        fInfo.prefix = 0x780000;
        fInfo.DefineClass(kDrawStallBoss, kInvalidClass,
                          {{IID_IK2SERVICEPROVIDER, kDrawStallServiceImpl}, {IID_IDRWEVTHANDLER, kDrawStallHandlerImpl}});
    }
    const PlugInInfo& GetInfo() const override { return fInfo; }

private:
    PlugInInfo fInfo;
};

}  // namespace

extern "C" IPlugIn* GetPlugIn()
{
    static DrawStallPlugIn plugIn;
    return &plugIn;
}
