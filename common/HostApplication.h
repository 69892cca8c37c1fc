// The host application of the plug-in's session, and its open documents.
#pragma once

#include "platform/sdk/IApplication.h"
#include "platform/sdk/InterfacePtr.h"

// Null without a session.
InterfacePtr<IApplication> QueryHostApplication();
// The documents the application holds open; 0 without a session.
int32 OpenDocumentCount();

class IDialog;
// A dialog made from the plug-in's own view resource (current locale, kind
// 'VIEW'); the dialog manager owns it. Null when there is no manager or the
// resource is unusable.
IDialog* CreatePlugInDialog(uint32 plugInPrefix, int32 resourceID, int32 dialogKind, int16 option = 0);
