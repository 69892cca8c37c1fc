// Actions. A plug-in names, in its PlugInInfo, the class whose action
// component (IActionComponent) does each of its actions; the application's
// action manager performs an action in an active context, whose selection
// is the one selection the host has (none on a server until one is set).
// The host records every action performed, handled or not, so that tests
// can read which action ran, at which point and on what was selected.
#pragma once

#include <vector>

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "PMRect.h"
#include "UIDRef.h"

class ISelectionManager;

class IActiveContext : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IACTIVECONTEXT.v };
    // The context's selection (one reference for the caller); null when
    // nothing is selected.
    virtual ISelectionManager* QueryContextSelection() const = 0;
};

class IActionComponent : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IACTIONCOMPONENT.v };
    virtual void DoAction(IActiveContext* context, ActionID action, const PMPoint& point, IPMUnknown* widget) = 0;
};

class IActionManager : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IACTIONMANAGER.v };
    // The active context (one reference for the caller).
    virtual IActiveContext* QueryActiveContext() const = 0;
    // Runs the component that does the action; an action nobody does is
    // only recorded.
    virtual void PerformAction(IActiveContext* context, ActionID action, const PMPoint& point,
                               IPMUnknown* widget = nullptr) = 0;
};

struct PerformedActionRecord {
    ActionID action;
    PMPoint point;
    bool handled = false;            // a component did it
    bool hadSelection = false;       // the context had a selection
    IDataBase* db = nullptr;         // what was selected: items of a document
    std::vector<UID> items;
};

namespace hostsdk {
std::vector<PerformedActionRecord> PerformedActions();   // in the order performed
void ClearPerformedActions();
}
