// Dialogs. A server shows none: the dialog manager (IID_IDIALOGMGR on the
// application) makes dialog objects and records each one (resource, plug-in,
// kind); opening a dialog records that it was opened and ends it at once as
// cancelled, so it is never open afterwards and a wait for it returns at
// once. Tests read the record, and may configure a button that the dialogs
// of one resource answer instead (hostsdk::SetDialogAnswer); a host starts
// with none configured. A dialog made from a plug-in's view resource holds
// its widgets (IDialogPanels.h).
#pragma once

#include <string>
#include <vector>

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "PMRect.h"

// Where a dialog's view resource is: locale, the plug-in's ID prefix, the
// resource type (FourCC "VIEW") and the resource ID.
struct RsrcSpec {
    int32 locale = 0;
    PluginID plugin;
    uint32 type = 0;
    int32 id = 0;
};

class IDialog : public IPMUnknown {
public:
    enum Result : int32 { kNotAnswered = 0, kOK = 1, kCancelled = 2 };
    virtual void Open(int16 option = 0) = 0;
    virtual void Close() = 0;
    // Until the user closes the dialog: on a server it is closed already.
    virtual void WaitForDialog() = 0;
    virtual bool16 IsOpen() const = 0;
    virtual Result GetResult() const = 0;
    // The 1-based button that ended the dialog (kOK); 0 when it was cancelled.
    virtual int32 GetChosenButton() const = 0;
    // The window's top-left corner, where the host placed it until moved.
    virtual PMPoint GetPosition() const = 0;
    virtual void SetPosition(const PMPoint& topLeft) = 0;
};

class IDialogMgr : public IPMUnknown {
public:
    // A new dialog, owned by the manager (not AddRef'd; valid for the
    // session); null when the resource is unusable (ID 0).
    virtual IDialog* CreateNewDialog(const RsrcSpec& spec, int32 kind, int16 option = 0) = 0;
};

// What the dialog manager recorded, for tests.
struct DialogRecord {
    int32 resourceID = 0;
    PluginID plugin;
    uint32 resourceType = 0;
    int32 kind = 0;
    int16 option = 0;
    int32 openCount = 0;
    int32 waitCount = 0;
    PMPoint position;
    // What the dialog's panel switcher was told (IDialogPanels.h): the dialog
    // service, the three interfaces and the panel selected last (0: none).
    ServiceID dialogService;
    std::vector<PMIID> switcherInterfaces;
    WidgetID selectedPanel;
};

namespace hostsdk {
std::vector<DialogRecord> DialogRecords();
void ClearDialogRecords();
// Dialogs of the plug-in's resource opened from now on end with the button
// (1-based; 0 forgets the answer: cancelled again).
void SetDialogAnswer(PluginID plugin, int32 resourceID, int32 button);
// Forgets every configured answer (also done when a host starts).
void ClearDialogAnswers();
}
