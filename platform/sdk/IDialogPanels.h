// Tabbed dialogs. A plug-in offers a dialog through a class of its own that
// provides kDialogCreatorService and carries an IDialogCreator; the session's
// service registry finds that class by its ID (QueryServiceProviderByClassID).
// The creator makes the dialog through the dialog manager from a view
// resource of the plug-in (PlugInInfo::views): the dialog's panel data then
// holds the resource's widget tree, each widget an object of the widget class
// the resource names. A panel switcher widget (kDialogSwitcherWidgetBoss) is
// told the dialog service whose panels it switches between and the panel to
// show first.
//
// A server shows nothing: the dialog manager records what is switched and
// how often a dialog was waited for (DialogRecord), as it records openings.
#pragma once

#include <vector>

#include "HostIDs.h"
#include "IPMUnknown.h"

class IDialog;

// One widget of a view resource; parent 0 is the dialog itself.
struct ViewWidget {
    WidgetID id;
    WidgetID parent;
    ClassID widgetClass;
};

// A dialog's view resource: its ID and widgets, parents before children or
// not (the tree is built by the parent IDs).
struct ViewResource {
    int32 id = 0;
    std::vector<ViewWidget> widgets;
};

class IDialogCreator : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IDIALOGCREATOR.v };
    // A new dialog, the host's (the dialog manager's, not AddRef'd); null
    // when it cannot be made.
    virtual IDialog* CreateDialog() = 0;
};

// The widgets inside a dialog or a widget.
class IPanelControlData : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IPANELCONTROLDATA.v };
    virtual int32 Length() const = 0;
    // The nth child widget (not AddRef'd: the panel holds it); null outside.
    virtual IPMUnknown* GetWidget(int32 n) const = 0;
    virtual WidgetID GetWidgetID(int32 n) const = 0;
    // The widget with the ID among the children, their children and so on,
    // at most `levels` deep (1: the children only); null when there is none.
    // Not AddRef'd.
    virtual IPMUnknown* FindWidget(WidgetID id, int32 levels) const = 0;
};

class ISelectableDialogSwitcher : public IPMUnknown {
public:
    enum { kDefaultIID = IID_ISELECTABLEDIALOGSWITCHER.v };
    // The dialog service whose panels the switcher shows, and the interfaces
    // it reaches them by: a dialog's list of panels, their panel data and
    // their creators.
    virtual void SetDialogServiceID(ServiceID service, PMIID panelList, PMIID panelData, PMIID panelCreator) = 0;
    // The panel shown (first, or from now on).
    virtual void SwitchDialogPanelByID(WidgetID panel) = 0;
    virtual WidgetID GetSelectedPanel() const = 0;
};
