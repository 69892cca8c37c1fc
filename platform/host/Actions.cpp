// The application's action manager and the active context it performs in.
// The plug-ins' action tables are gathered as the plug-ins load; performing
// an action makes the component class of the plug-in that named it and calls
// its DoAction. Every action performed is recorded with what the context had
// selected, since a server shows no menus whose effect a test could watch.
#include "platform/host/Actions.h"

#include <map>

#include "platform/host/Selections.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IActionManager.h"
#include "platform/sdk/IPlugIn.h"
#include "platform/sdk/ISelectionUtils.h"

namespace {

std::map<uint32, ClassID>& Components()
{
    static std::map<uint32, ClassID> components;
    return components;
}

std::vector<PerformedActionRecord>& Performed()
{
    static std::vector<PerformedActionRecord> performed;
    return performed;
}

class ActiveContextImpl : public CPMUnknown<IActiveContext> {
public:
    explicit ActiveContextImpl(IPMUnknown* boss) : CPMUnknown<IActiveContext>(boss) {}
    ISelectionManager* QueryContextSelection() const override { return host::selection::QueryActive(); }
};
CREATE_PMINTERFACE(ActiveContextImpl, kActiveContextImpl);

class ActionManagerImpl : public CPMUnknown<IActionManager> {
public:
    explicit ActionManagerImpl(IPMUnknown* boss) : CPMUnknown<IActionManager>(boss) {}
    IActiveContext* QueryActiveContext() const override
    {
        return static_cast<IActiveContext*>(hostsdk::CreateObject(kActiveContextBoss, IID_IACTIVECONTEXT));
    }
    void PerformAction(IActiveContext* context, ActionID action, const PMPoint& point, IPMUnknown* widget) override
    {
        PerformedActionRecord record;
        record.action = action;
        record.point = point;
        InterfacePtr<ISelectionManager> selection(context ? context->QueryContextSelection() : nullptr);
        if (selection) {
            const host::selection::State& state = host::selection::Current();
            record.hadSelection = true;
            record.db = state.db;
            record.items = state.items;
        }
        const auto found = Components().find(action.Get());
        if (found != Components().end()) {
            InterfacePtr<IActionComponent> component(
                static_cast<IActionComponent*>(hostsdk::CreateObject(found->second, IID_IACTIONCOMPONENT)));
            if (component) {
                record.handled = true;
                Performed().push_back(record);
                component->DoAction(context, action, point, widget);
                return;
            }
        }
        Performed().push_back(record);
    }
};
CREATE_PMINTERFACE(ActionManagerImpl, kActionManagerImpl);

}  // namespace

namespace hostsdk {
std::vector<PerformedActionRecord> PerformedActions() { return Performed(); }
void ClearPerformedActions() { Performed().clear(); }
}  // namespace hostsdk

namespace host {

void AddActionDefinitions(const std::vector<ActionDefinition>& actions)
{
    for (const ActionDefinition& a : actions)
        Components()[a.action.Get()] = a.component;
}

void DefineActionClasses()
{
    // A new host knows no plug-in's actions yet.
    Components().clear();
    Performed().clear();
    hostsdk::DefineClass({kActiveContextBoss, kInvalidClass, {{IID_IACTIVECONTEXT, kActiveContextImpl}}});
    hostsdk::DefineClass({kApplicationBoss, kInvalidClass, {{IID_IACTIONMANAGER, kActionManagerImpl}}, true});
}

}  // namespace host
