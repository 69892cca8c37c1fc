// The host application of the plug-in's session (see HostApplication.h).
#include "common/HostApplication.h"

#include "platform/sdk/CAlert.h"
#include "platform/sdk/IDialogMgr.h"
#include "platform/sdk/IDocumentList.h"
#include "platform/sdk/IInterfaceLanguage.h"
#include "platform/sdk/IWorkspace.h"
#include "platform/mac/MacTypes.h"
#include "platform/sdk/ISession.h"

InterfacePtr<IApplication> QueryHostApplication()
{
    ISession* session = GetExecutionContextSession();
    return InterfacePtr<IApplication>(session ? session->QueryApplication() : nullptr);
}

int32 OpenDocumentCount()
{
    InterfacePtr<IDocumentList> list(QueryHostApplication(), IID_IDOCUMENTLIST);
    return list ? list->GetDocCount() : 0;
}

int16 GetInterfaceLanguageName(PMString* out)
{
    if (!out)
        return 1;
    out->Clear();
    ISession* session = GetExecutionContextSession();
    if (!session)
        return 1;
    InterfacePtr<IWorkspace> workspace(session->QueryWorkspace());
    InterfacePtr<IInterfaceLanguage> language(workspace, IID_IINTERFACELANGUAGE);
    InterfacePtr<ILanguageNames> names(session, IID_ILANGUAGENAMES);
    if (!language || !names)
        return 1;
    *out = names->GetLanguageName(language->GetInterfaceLocale());
    return 0;
}

IDialog* CreatePlugInDialog(uint32 plugInPrefix, int32 resourceID, int32 dialogKind, int16 option)
{
    InterfacePtr<IApplication> application = QueryHostApplication();
    InterfacePtr<IDialogMgr> dialogs(application.get(), IID_IDIALOGMGR);
    if (!dialogs)
        return nullptr;
    RsrcSpec spec;
    spec.locale = 0;
    spec.plugin = PluginID(plugInPrefix);
    spec.type = FourCC("VIEW");
    spec.id = resourceID;
    return dialogs->CreateNewDialog(spec, dialogKind, option);
}

void ShowAlertEvenWhenOff(const PMString& text, int16 kind)
{
    const bool wereOff = !CAlert::GetShowAlerts();
    if (wereOff)
        CAlert::SetShowAlerts(1);
    if (kind == 2)
        CAlert::WarningAlert(text);
    else if (kind == 1)
        CAlert::InformationAlert(text);
    else
        CAlert::ErrorAlert(text);
    if (wereOff)
        CAlert::SetShowAlerts(0);
}
