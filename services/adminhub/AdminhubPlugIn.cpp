// The URL service plug-in (adminhub): its shell's identity, the module 'WZKl'
// on the session and its settings blob on the session workspace.
#include "common/Delay.h"
#include "common/PluginShell.h"
#include "services/adminhub/AdminIDs.h"
#include "services/adminhub/URLService.h"

namespace {

using namespace admin_ids;

constexpr PluginShellIdentity kAdminShell{
    .plugInName = kPlugInName,
    .prefix = kPrefix,
    .module = {kModuleIID, kModuleImpl, &DispatchAdminMessage},
    .appPrefs = {kAppPrefsIID, kAppPrefsImpl},
};

}  // namespace

VDP_PLUGIN_SHELL(kAdminShell)

VDP_EXPORT_DELAY()
