// The host application of the plug-in's session, and its open documents.
#pragma once

#include "platform/sdk/IApplication.h"
#include "platform/sdk/InterfacePtr.h"

// Null without a session.
InterfacePtr<IApplication> QueryHostApplication();
// The documents the application holds open; 0 without a session.
int32 OpenDocumentCount();
