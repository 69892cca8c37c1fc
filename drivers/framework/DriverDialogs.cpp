// The driver's set-up dialog and OpenDriverDialog (see DriverDialogs.h).
#include "drivers/framework/DriverDialogs.h"

#include <vector>

#include "common/HostApplication.h"
#include "drivers/framework/DriverIdentity.h"
#include "platform/sdk/IApplication.h"
#include "platform/sdk/IDialogPanels.h"
#include "platform/sdk/IK2ServiceProvider.h"
#include "platform/sdk/IK2ServiceRegistry.h"
#include "platform/sdk/IPlugIn.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/InterfacePtr.h"

namespace {

// The switcher sits inside the dialog, however deep its resource puts it.
constexpr int32 kWidgetSearchLevels = 9999;
constexpr uint32 kViewResourceType = (uint32('V') << 24) | (uint32('I') << 16) | (uint32('E') << 8) | uint32('W');
constexpr int32 kModalDialogKind = 0;

// Marks the boss class as a dialog creator service, which is how OpenDriverDialog finds it in the
// registry. The dialog itself is made by SetUpDialogCreator on the same class.
class SetUpDialogService : public CServiceProvider {
public:
    explicit SetUpDialogService(IPMUnknown* boss) : CServiceProvider(boss) {}
    ServiceID GetServiceID() const override { return kDialogCreatorService; }
};

class SetUpDialogCreator : public CPMUnknown<IDialogCreator> {
public:
    explicit SetUpDialogCreator(IPMUnknown* boss) : CPMUnknown<IDialogCreator>(boss) {}
    IDialog* CreateDialog() override
    {
        InterfacePtr<IApplication> application = QueryHostApplication();
        InterfacePtr<IDialogMgr> dialogs(application.get(), IID_IDIALOGMGR);
        if (!dialogs)
            return nullptr;
        // The view resource is named by plug-in, type and ID together. The ID has to be the one
        // under which DefineDriverDialogs adds the view.
        RsrcSpec spec;
        spec.plugin = kDriverIdentity.prefix;
        spec.type = kViewResourceType;
        spec.id = kSetUpDialogResource;
        return dialogs->CreateNewDialog(spec, kModalDialogKind);
    }
};

CREATE_PMINTERFACE(SetUpDialogService, driver_ids::SetUpDialogServiceImpl());
CREATE_PMINTERFACE(SetUpDialogCreator, driver_ids::SetUpDialogCreatorImpl());

}  // namespace

// Finds the creator service by its class, has it build the dialog, points the switcher at the
// panels and opens it. The result is 1 once the dialog was opened and 0 when a step before that
// failed; it says nothing about what the user chose.
int16 OpenDriverDialog(uint32 dialogClass, uint32 switcherWidget, uint32 dialogService, uint32 panelWidget, int16 wait,
                       IDialog::Result* answer)
{
    // Set before the first early return, so the caller reads a defined answer even when no dialog
    // appears.
    if (answer)
        *answer = IDialog::kNotAnswered;
    ISession* session = GetExecutionContextSession();
    InterfacePtr<IK2ServiceRegistry> registry(session, IID_IK2SERVICEREGISTRY);
    if (!registry)
        return 0;
    InterfacePtr<IK2ServiceProvider> provider(registry->QueryServiceProviderByClassID(kDialogCreatorService, dialogClass));
    InterfacePtr<IDialogCreator> creator(provider, IID_IDIALOGCREATOR);
    IDialog* dialog = creator ? creator->CreateDialog() : nullptr;
    if (!dialog)
        return 0;
    InterfacePtr<IPanelControlData> panels(dialog, IID_IPANELCONTROLDATA);
    IPMUnknown* widget = panels ? panels->FindWidget(switcherWidget, kWidgetSearchLevels) : nullptr;
    InterfacePtr<ISelectableDialogSwitcher> switcher(widget, IID_ISELECTABLEDIALOGSWITCHER);
    if (!switcher)
        return 0;
    // The switcher needs to know the service before it can pick one of its panels, and both come
    // before Open so that the dialog appears with its panel in place.
    switcher->SetDialogServiceID(dialogService, IID_IDIALOGPANELLIST, IID_IPANELCONTROLDATA, IID_IPANELCREATOR);
    switcher->SwitchDialogPanelByID(panelWidget);
    dialog->Open(0);
    // Without waiting the function returns while the dialog may still be open, and the answer
    // stays kNotAnswered.
    if (wait) {
        dialog->WaitForDialog();
        if (answer)
            *answer = dialog->GetResult();
    }
    return 1;
}

void DefineDriverDialogs(PlugInInfo& info)
{
    using namespace driver_ids;
    const DriverDialogIDs& ids = kDriverIdentity.setUpDialog;
    // Both interfaces belong on this one class: the registry lookup needs the service provider,
    // and OpenDriverDialog then asks that provider for its dialog creator. The implementation IDs
    // must be those given to CREATE_PMINTERFACE above.
    info.DefineClass(ids.dialogClass, kInvalidClass,
                     {{IID_IK2SERVICEPROVIDER, SetUpDialogServiceImpl()}, {IID_IDIALOGCREATOR, SetUpDialogCreatorImpl()}});
    // The panels are the dialog service's; the resource only holds the switcher.
    info.views.push_back({kSetUpDialogResource, {{ids.switcherWidget, WidgetID(), kDialogSwitcherWidgetBoss}}});
}
