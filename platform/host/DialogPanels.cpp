// The widgets of dialogs (IDialogPanels.h): panel data on dialogs and on the
// host's widget classes, the panel switcher, and the widget tree a dialog
// gets from its plug-in's view resource when the dialog manager makes it
// (UIManagers.cpp). A server shows no widget: a switcher records what it is
// told in its dialog's record.
#include <vector>

#include "platform/host/Host.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IDialogMgr.h"
#include "platform/sdk/IDialogPanels.h"
#include "platform/sdk/InterfacePtr.h"

namespace host {
void DefineDialogPanelClasses();
void BuildDialogWidgets(IPMUnknown* dialog, const RsrcSpec& spec, size_t record);
DialogRecord* DialogRecordAt(size_t record);   // UIManagers.cpp
}

namespace {

class PanelControlDataImpl : public CPMUnknown<IPanelControlData> {
public:
    explicit PanelControlDataImpl(IPMUnknown* boss) : CPMUnknown<IPanelControlData>(boss) {}
    ~PanelControlDataImpl() override
    {
        for (const Child& c : fChildren)
            c.widget->Release();
    }
    int32 Length() const override { return int32(fChildren.size()); }
    IPMUnknown* GetWidget(int32 n) const override { return InRange(n) ? fChildren[size_t(n)].widget : nullptr; }
    WidgetID GetWidgetID(int32 n) const override { return InRange(n) ? fChildren[size_t(n)].id : WidgetID(); }
    IPMUnknown* FindWidget(WidgetID id, int32 levels) const override
    {
        if (levels < 1)
            return nullptr;
        for (const Child& c : fChildren)
            if (c.id == id)
                return c.widget;
        for (const Child& c : fChildren) {
            InterfacePtr<IPanelControlData> inner(c.widget, IID_IPANELCONTROLDATA);
            if (IPMUnknown* found = inner ? inner->FindWidget(id, levels - 1) : nullptr)
                return found;
        }
        return nullptr;
    }

    // Takes the reference.
    void Adopt(WidgetID id, IPMUnknown* widget) { fChildren.push_back({id, widget}); }

private:
    struct Child {
        WidgetID id;
        IPMUnknown* widget;
    };
    bool InRange(int32 n) const { return n >= 0 && n < int32(fChildren.size()); }
    std::vector<Child> fChildren;
};
CREATE_PMINTERFACE(PanelControlDataImpl, kPanelControlDataImpl);

class DialogSwitcherImpl : public CPMUnknown<ISelectableDialogSwitcher> {
public:
    explicit DialogSwitcherImpl(IPMUnknown* boss) : CPMUnknown<ISelectableDialogSwitcher>(boss) {}
    void SetDialogServiceID(ServiceID service, PMIID panelList, PMIID panelData, PMIID panelCreator) override
    {
        if (DialogRecord* r = host::DialogRecordAt(fRecord)) {
            r->dialogService = service;
            r->switcherInterfaces = {panelList, panelData, panelCreator};
        }
    }
    void SwitchDialogPanelByID(WidgetID panel) override
    {
        fSelected = panel;
        if (DialogRecord* r = host::DialogRecordAt(fRecord))
            r->selectedPanel = panel;
    }
    WidgetID GetSelectedPanel() const override { return fSelected; }

    size_t fRecord = SIZE_MAX;   // the record of the dialog it belongs to

private:
    WidgetID fSelected;
};
CREATE_PMINTERFACE(DialogSwitcherImpl, kDialogSwitcherImpl);

const ViewResource* FindView(const RsrcSpec& spec)
{
    const Host* current = Host::Current();
    if (!current)
        return nullptr;
    for (const LoadedPlugIn& p : current->PlugIns()) {
        const PlugInInfo& info = p.plugIn->GetInfo();
        if (info.prefix != spec.plugin)
            continue;
        for (const ViewResource& view : info.views)
            if (view.id == spec.id)
                return &view;
    }
    return nullptr;
}

// The widgets whose parent is `parent`, each once, into the holder's panel
// data, and theirs below them. A widget whose class the host does not have
// is left out with what it holds.
void AddChildren(IPMUnknown* holder, const ViewResource& view, WidgetID parent, std::vector<bool>& built,
                 size_t record)
{
    InterfacePtr<IPanelControlData> data(holder, IID_IPANELCONTROLDATA);
    if (!data)
        return;
    auto* panel = static_cast<PanelControlDataImpl*>(data.get());
    for (size_t i = 0; i < view.widgets.size(); ++i) {
        const ViewWidget& w = view.widgets[i];
        if (built[i] || w.parent != parent)
            continue;
        built[i] = true;
        IPMUnknown* widget = hostsdk::CreateObject(w.widgetClass, IID_IPANELCONTROLDATA);
        if (!widget)
            continue;
        if (InterfacePtr<ISelectableDialogSwitcher> switcher{widget, IID_ISELECTABLEDIALOGSWITCHER})
            static_cast<DialogSwitcherImpl*>(switcher.get())->fRecord = record;
        panel->Adopt(w.id, widget);
        AddChildren(widget, view, w.id, built, record);
    }
}

}  // namespace

namespace host {

void BuildDialogWidgets(IPMUnknown* dialog, const RsrcSpec& spec, size_t record)
{
    const ViewResource* view = FindView(spec);
    if (!view)
        return;
    std::vector<bool> built(view->widgets.size(), false);
    AddChildren(dialog, *view, WidgetID(), built, record);
}

void DefineDialogPanelClasses()
{
    using hostsdk::DefineClass;
    DefineClass({kDialogBoss, kInvalidClass, {{IID_IPANELCONTROLDATA, kPanelControlDataImpl}}, true});
    DefineClass({kPanelWidgetBoss, kInvalidClass, {{IID_IPANELCONTROLDATA, kPanelControlDataImpl}}});
    DefineClass({kDialogSwitcherWidgetBoss, kPanelWidgetBoss, {{IID_ISELECTABLEDIALOGSWITCHER, kDialogSwitcherImpl}}});
}

}  // namespace host
