// The host application of the plug-in's session (see HostApplication.h).
#include "common/HostApplication.h"

#include "platform/sdk/IDocumentList.h"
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
