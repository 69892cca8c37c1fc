// The draw handler of the PPML and VPS drivers: while one of their object
// exports runs (the hook context's outputRunning and draw list), every page
// item outside the draw list is left undrawn, so that an object file holds
// its own items alone. Any other export or print is drawn as it is.
#include "drivers/framework/DriverIdentity.h"
#include "drivers/framework/DriverShell.h"
#include "drivers/framework/OutputCommands.h"
#include "drivers/framework/PrintHooks.h"
#include "drivers/reuse/ReuseDriver.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/IK2ServiceProvider.h"
#include "platform/sdk/IPlugIn.h"
#include "platform/sdk/IPrintSetupProvider.h"
#include "platform/sdk/InterfacePtr.h"

namespace {

struct ObjectDrawPolicy {
    static OutputHookContext& Context() { return GetOutputHookContext(); }
};

using ObjectDrawHandlerService = FrameworkHookService<kDrawEventHandlerService>;
using ObjectDrawHandler = FrameworkDrawHandler<ObjectDrawPolicy>;

CREATE_PMINTERFACE(ObjectDrawHandlerService, driver_ids::DrawHandlerServiceImpl());
CREATE_PMINTERFACE(ObjectDrawHandler, driver_ids::DrawHandlerImpl());

}  // namespace

void DefineObjectDrawHandler(PlugInInfo& info) { DefineDriverDrawHandlerClass(info); }
