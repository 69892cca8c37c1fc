// The host application of the plug-in's session, and its open documents.
#pragma once

#include "platform/sdk/IApplication.h"
#include "platform/sdk/InterfacePtr.h"

// Null without a session.
InterfacePtr<IApplication> QueryHostApplication();
// The documents the application holds open; 0 without a session.
int32 OpenDocumentCount();

class PMString;
// The name of the host's interface language (the workspace's locale named by
// the session), cleared first; empty for a language the host cannot name. 0,
// or 1 without a session or either interface.
int16 GetInterfaceLanguageName(PMString* out);

// Shows an alert (kind 0 error, 1 information, 2 warning) even while the
// host's show-alerts setting is off, switching it on for this one alert.
void ShowAlertEvenWhenOff(const PMString& text, int16 kind);

class IDialog;
// A dialog made from the plug-in's own view resource (current locale, kind
// 'VIEW'); the dialog manager owns it. Null when there is no manager or the
// resource is unusable.
IDialog* CreatePlugInDialog(uint32 plugInPrefix, int32 resourceID, int32 dialogKind, int16 option = 0);
