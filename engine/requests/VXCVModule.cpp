// The module classes of the main plug-in. Each holds only its boss and hands
// every message to DispatchEngineMessage.
#include "engine/requests/VXCVModule.h"

#include "engine/shell/VXCVIDs.h"
#include "engine/requests/RequestDispatcher.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IPlugIn.h"

namespace {

// Neither class keeps state of its own, and the dispatcher receives only the message, so it is not
// told which of the two interfaces the message came through.
class VXCVTarifexModule : public CPMUnknown<IVXCVTarifexModule> {
public:
    explicit VXCVTarifexModule(IPMUnknown* boss) : CPMUnknown<IVXCVTarifexModule>(boss) {}
    void HandleModuleMessage(ModuleMessage* message) override { DispatchEngineMessage(message); }
};
// Binds the class to the implementation ID that AddModuleClasses pairs with its interface; the ID
// must be the same in both places.
CREATE_PMINTERFACE(VXCVTarifexModule, kVXCVTarifexModuleImpl);

class VXCVCorvaneModule : public CPMUnknown<IVXCVCorvaneModule> {
public:
    explicit VXCVCorvaneModule(IPMUnknown* boss) : CPMUnknown<IVXCVCorvaneModule>(boss) {}
    void HandleModuleMessage(ModuleMessage* message) override { DispatchEngineMessage(message); }
};
CREATE_PMINTERFACE(VXCVCorvaneModule, kVXCVCorvaneModuleImpl);

}  // namespace

void AddModuleClasses(PlugInInfo& info)
{
    // Extends the host's existing session boss; each pair gives the interface ID first, then its
    // implementation.
    info.AddIn(kSessionBoss, {{IID_IVXCVTARIFEXMODULE, kVXCVTarifexModuleImpl},
                              {IID_IVXCVCORVANEMODULE, kVXCVCorvaneModuleImpl}});
}
