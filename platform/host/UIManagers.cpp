// The application's dialog manager and menu manager, and file choosers. A
// server shows nothing: dialogs are made and recorded, and end as cancelled
// when opened; choosers answer cancelled; menu entries are recorded. Tests
// read the records, and may configure the button a dialog of one resource
// answers and the file a chooser answers; a host starts with neither.
#include <algorithm>
#include <map>
#include <utility>

#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IDialogMgr.h"
#include "platform/sdk/IMenuManager.h"
#include "platform/sdk/IOpenFileDialog.h"
#include "platform/sdk/SDKFileSaveChooser.h"

namespace host {
void DefineUIClasses();
void BuildDialogWidgets(IPMUnknown* dialog, const RsrcSpec& spec, size_t record);   // DialogPanels.cpp
}

namespace {

std::vector<DialogRecord>& Dialogs()
{
    static std::vector<DialogRecord> d;
    return d;
}

std::vector<MenuEntryRecord>& Menus()
{
    static std::vector<MenuEntryRecord> m;
    return m;
}

// Configured answers: the button of a resource's dialogs, the chooser's file.
std::map<std::pair<uint32, int32>, int32>& DialogAnswers()
{
    static std::map<std::pair<uint32, int32>, int32> a;
    return a;
}
IDFile gChooserFile;
int32 gChooserUses = 0;
// What the last save chooser offered.
PMString gSaveChooserName;
IDFile gSaveChooserFolder;
PMString gSaveChooserTitle;

// Where the host places a new dialog's window.
const PMPoint kDefaultDialogPosition(100, 100);

class DialogImpl : public CPMUnknown<IDialog> {
public:
    explicit DialogImpl(IPMUnknown* boss) : CPMUnknown<IDialog>(boss) {}
    void Open(int16) override
    {
        // Nobody can answer: the dialog ends at once, cancelled, unless a
        // test said which button ends it.
        DialogRecord* r = Record();
        if (r)
            ++r->openCount;
        auto it = r ? DialogAnswers().find({r->plugin.Get(), r->resourceID}) : DialogAnswers().end();
        fButton = it != DialogAnswers().end() ? it->second : 0;
        fResult = fButton > 0 ? kOK : kCancelled;
    }
    void Close() override {}
    void WaitForDialog() override
    {
        // The dialog ended when it was opened: nothing to wait for.
        if (DialogRecord* r = Record())
            ++r->waitCount;
    }
    bool16 IsOpen() const override { return 0; }
    Result GetResult() const override { return fResult; }
    int32 GetChosenButton() const override { return fButton; }
    PMPoint GetPosition() const override { return fPosition; }
    void SetPosition(const PMPoint& p) override
    {
        fPosition = p;
        if (DialogRecord* r = Record())
            r->position = p;
    }

    size_t fRecord = SIZE_MAX;   // index in Dialogs()

private:
    DialogRecord* Record() const { return fRecord < Dialogs().size() ? &Dialogs()[fRecord] : nullptr; }
    PMPoint fPosition = kDefaultDialogPosition;
    Result fResult = kNotAnswered;
    int32 fButton = 0;
};
CREATE_PMINTERFACE(DialogImpl, kDialogImpl);

class OpenFileDialogImpl : public CPMUnknown<IOpenFileDialog> {
public:
    explicit OpenFileDialogImpl(IPMUnknown* boss) : CPMUnknown<IOpenFileDialog>(boss) {}
    bool16 DoDialog(IDFile* chosen, const PMString&) override
    {
        ++gChooserUses;
        if (chosen)
            *chosen = gChooserFile;
        return !gChooserFile.IsEmpty();
    }
};
CREATE_PMINTERFACE(OpenFileDialogImpl, kOpenFileDialogImpl);

class DialogMgrImpl : public CPMUnknown<IDialogMgr> {
public:
    explicit DialogMgrImpl(IPMUnknown* boss) : CPMUnknown<IDialogMgr>(boss) {}
    ~DialogMgrImpl() override
    {
        for (IDialog* d : fDialogs)
            d->Release();
    }
    IDialog* CreateNewDialog(const RsrcSpec& spec, int32 kind, int16 option) override
    {
        if (spec.id == 0)
            return nullptr;
        auto* dialog = static_cast<IDialog*>(hostsdk::CreateObject(kDialogBoss, IID_IDIALOG));
        if (!dialog)
            return nullptr;
        DialogRecord r;
        r.resourceID = spec.id;
        r.plugin = spec.plugin;
        r.resourceType = spec.type;
        r.kind = kind;
        r.option = option;
        r.position = kDefaultDialogPosition;
        Dialogs().push_back(r);
        static_cast<DialogImpl*>(dialog)->fRecord = Dialogs().size() - 1;
        host::BuildDialogWidgets(dialog, spec, Dialogs().size() - 1);
        fDialogs.push_back(dialog);
        return dialog;
    }

private:
    std::vector<IDialog*> fDialogs;
};
CREATE_PMINTERFACE(DialogMgrImpl, kDialogMgrImpl);

class MenuManagerImpl : public CPMUnknown<IMenuManager> {
public:
    explicit MenuManagerImpl(IPMUnknown* boss) : CPMUnknown<IMenuManager>(boss) {}
    void AddMenuItem(ActionID action, const PMString& menuPath, PMReal position, bool16 isDynamic, uint32 flags) override
    {
        Menus().push_back(MenuEntryRecord{menuPath.GetUTF8String(), action, position, isDynamic != 0, flags});
    }
    void RemoveMenuItem(const PMString& menuPath, ActionID action) override
    {
        const std::string path = menuPath.GetUTF8String();
        auto& m = Menus();
        m.erase(std::remove_if(m.begin(), m.end(),
                               [&](const MenuEntryRecord& e) { return e.menuPath == path && e.action == action; }),
                m.end());
    }
};
CREATE_PMINTERFACE(MenuManagerImpl, kMenuManagerImpl);

}  // namespace

namespace hostsdk {
std::vector<DialogRecord> DialogRecords() { return Dialogs(); }
void ClearDialogRecords() { Dialogs().clear(); }
void SetDialogAnswer(PluginID plugin, int32 resourceID, int32 button)
{
    if (button > 0)
        DialogAnswers()[{plugin.Get(), resourceID}] = button;
    else
        DialogAnswers().erase({plugin.Get(), resourceID});
}
void ClearDialogAnswers() { DialogAnswers().clear(); }
void SetChooserFile(const IDFile& file) { gChooserFile = file; }
int32 ChooserUseCount() { return gChooserUses; }
PMString LastSaveChooserFilename() { return gSaveChooserName; }
IDFile LastSaveChooserFolder() { return gSaveChooserFolder; }
PMString LastSaveChooserTitle() { return gSaveChooserTitle; }
std::vector<MenuEntryRecord> MenuEntries() { return Menus(); }
void ClearMenuEntries() { Menus().clear(); }
}  // namespace hostsdk

void SDKFileSaveChooser::ShowDialog()
{
    ++gChooserUses;
    gSaveChooserName = fFilename;
    gSaveChooserFolder = fFolder;
    gSaveChooserTitle = fTitle;
    fChosen = gChooserFile;
}

namespace host {

DialogRecord* DialogRecordAt(size_t record) { return record < Dialogs().size() ? &Dialogs()[record] : nullptr; }

void DefineUIClasses()
{
    // A new host answers as a server does.
    hostsdk::ClearDialogAnswers();
    gChooserFile.Clear();
    gChooserUses = 0;
    gSaveChooserName = PMString();
    gSaveChooserFolder.Clear();
    gSaveChooserTitle = PMString();
    hostsdk::DefineClass({kDialogBoss, kInvalidClass, {{IID_IDIALOG, kDialogImpl}}});
    hostsdk::DefineClass({kOpenFileDialogBoss, kInvalidClass, {{IID_IOPENFILEDIALOG, kOpenFileDialogImpl}}});
    hostsdk::DefineClass({kApplicationBoss,
                          kInvalidClass,
                          {{IID_IDIALOGMGR, kDialogMgrImpl}, {IID_IMENUMANAGER, kMenuManagerImpl}},
                          true});
}

}  // namespace host
