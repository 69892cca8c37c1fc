// Request 623: the plug-in's own action performed through the application's
// action manager on what is selected now, as a menu choice would perform it.
#include "common/HostApplication.h"
#include "engine/requests/RequestHandlers.h"
#include "platform/sdk/IActionManager.h"
#include "platform/sdk/IApplication.h"
#include "platform/sdk/ISelectionUtils.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/Utils.h"

namespace {
constexpr ActionID kEngineAction = 0x1B9B1D;
// A point outside any view: the action does not come from a click.
constexpr PMReal kNoPoint = -32767;
}  // namespace

std::optional<int16> HandleInvokePluginAction(EngineRequest&)
{
    Utils<ISelectionUtils> selections;
    InterfacePtr<ISelectionManager> selection(selections ? selections->QueryActiveSelection() : nullptr);
    InterfacePtr<IActionManager> actions(QueryHostApplication().get(), IID_IACTIONMANAGER);
    if (!selection || !actions)
        return int16(-1);
    InterfacePtr<IActiveContext> context(actions->QueryActiveContext());
    actions->PerformAction(context.get(), kEngineAction, PMPoint(kNoPoint, kNoPoint));
    return int16(0);
}
