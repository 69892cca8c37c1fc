// The driver's tabbed set-up dialog and the helper that opens a dialog of
// that kind. The framework offers the dialog through a class of its own
// (the identity's setUpDialog IDs) that the host's service registry finds
// by its ID; the dialog is made from the driver's view resource, which
// holds the panel switcher. On a server the dialog ends as soon as it is
// opened, cancelled unless the host was told which button answers it.
#pragma once

#include "platform/mac/MacTypes.h"
#include "platform/sdk/IDialogMgr.h"

struct PlugInInfo;

// The view resource of the set-up dialog (in the driver's plug-in).
constexpr int32 kSetUpDialogResource = 1000;

// Creates the dialog of the class (the provider of the host's dialog-creator
// service registered for it), hands its panel switcher the dialog service
// and selects the first panel, opens it and, with `wait` set, waits until it
// is closed. 1 when the dialog was opened; 0 and nothing opened when there
// is no provider for the class, no dialog, or no switcher widget in it.
// *answer (when given) gets how the dialog ended after a wait; else
// kNotAnswered.
int16 OpenDriverDialog(uint32 dialogClass, uint32 switcherWidget, uint32 dialogService, uint32 panelWidget, int16 wait,
                       IDialog::Result* answer = nullptr);

// The set-up dialog's class and view resource.
void DefineDriverDialogs(PlugInInfo& info);
