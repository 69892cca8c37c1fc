// Layers and document utilities: the layer utilities, the new-layer command
// and the show, lock and print state commands of document layers; the
// document utilities (a document's file handler) and a document's recompose
// interface.
#include "ModelSupport.h"
#include "TextComposer.h"
#include "platform/host/Documents.h"
#include "platform/host/HostCommands.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/Command.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IApplication.h"
#include "platform/sdk/IDocFileHandler.h"
#include "platform/sdk/IDocumentLayer.h"
#include "platform/sdk/IDocumentUtils.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IImportFileCmdData.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ILayerList.h"
#include "platform/sdk/ILayerUtils.h"
#include "platform/sdk/ISpreadLayer.h"
#include "platform/sdk/ISubject.h"
#include "platform/sdk/ITextModel.h"

namespace {

// The commands' DoExecute returns void, so this is how they report an error. It does not end the
// command by itself; callers write return Fail() to stop there.
void Fail() { ErrorUtils::PMSetGlobalErrorCode(kFailure); }

// Layer changes are announced on the document's root under IID_ILAYERLIST, not on the single
// layer. An observer of the document sees them in one place and tells them apart by the change
// class.
void Announce(IDataBase* db, ClassID change, void* by)
{
    host::cmds::AnnounceChange(db, db ? db->GetRootUID() : kInvalidUID, change, IID_ILAYERLIST, by);
}

class NewLayerCmdDataImpl : public CPMUnknown<INewLayerCmdData> {
public:
    explicit NewLayerCmdDataImpl(IPMUnknown* boss) : CPMUnknown<INewLayerCmdData>(boss) {}
    // Only the visible, locked and printable flags are kept. The unnamed parameters are accepted
    // to match the interface and have no effect on the layer that is made.
    void Set(const UIDRef& doc, const PMString& name, bool16 visible, bool16 locked, bool16, bool16, bool16,
             bool16 printable, bool16) override
    {
        fDoc = doc;
        fName = name;
        fVisible = visible;
        fLocked = locked;
        fPrintable = printable;
    }
    UIDRef GetDocument() const override { return fDoc; }
    PMString GetName() const override { return fName; }
    bool16 GetVisible() const override { return fVisible; }
    bool16 GetLocked() const override { return fLocked; }
    bool16 GetPrintable() const override { return fPrintable; }

private:
    UIDRef fDoc;
    PMString fName;
    // These hold until Set is called: a layer that is visible, unlocked and printable. The name is
    // empty until then, and NewLayerCmd refuses an empty name.
    bool16 fVisible = 1, fLocked = 0, fPrintable = 1;
};
CREATE_PMINTERFACE(NewLayerCmdDataImpl, kNewLayerCmdDataImpl);

class NewLayerCmd : public Command {
public:
    explicit NewLayerCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    // The checks come before NewDocumentLayer, so an empty name or one already in the layer list
    // fails without making a layer. The flags are applied afterwards, to the layer just made.
    void DoExecute() override
    {
        InterfacePtr<INewLayerCmdData> data(this, IID_INEWLAYERCMDDATA);
        IDataBase* db = data ? data->GetDocument().db : nullptr;
        InterfacePtr<ILayerList> layers(db, db ? db->GetRootUID() : kInvalidUID, IID_ILAYERLIST);
        // The database comes from data, so layers is tested first and stands for both before data
        // is read.
        if (!layers || data->GetName().IsEmpty() || layers->FindByName(data->GetName()) != kInvalidUID)
            return Fail();
        const UID layer = host::model::NewDocumentLayer(db, data->GetName());
        InterfacePtr<IDocumentLayer> l(db, layer, IID_IDOCUMENTLAYER);
        if (!l)
            return Fail();
        l->SetVisible(data->GetVisible());
        l->SetLocked(data->GetLocked());
        l->SetPrintable(data->GetPrintable());
        // The new layer becomes the command's item. The caller gets its reference from there, and
        // DoNotify takes the database from it, so this has to be set before the notification.
        fItemList = UIDList(UIDRef(db, layer));
    }
    void DoNotify() override { Announce(fItemList.GetDataBase(), kNewLayerCmdBoss, this); }
    PMString* CreateName() override { return new PMString("New Layer"); }
};
CREATE_PMINTERFACE(NewLayerCmd, kNewLayerCmdImpl);

// Show, lock or print, by the command's class.
class LayerStateCmd : public Command {
public:
    explicit LayerStateCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    // Applies one value to each layer in the list. An item that is not a document layer stops the
    // loop with an error, and the items after it are not touched.
    void DoExecute() override
    {
        IDataBase* db = fItemList.GetDataBase();
        InterfacePtr<IBoolData> data(this, IID_IBOOLDATA);
        if (!data || fItemList.IsEmpty())
            return Fail();
        // The three state commands share this implementation, so the class of the object it runs
        // in is what says which property to change. The last branch below takes any class that is
        // neither a show nor a lock command, so a further state command needs its own test before
        // it.
        const ClassID cls = hostsdk::GetClass(this);
        for (UID uid : fItemList) {
            InterfacePtr<IDocumentLayer> l(db, uid, IID_IDOCUMENTLAYER);
            if (!l)
                return Fail();
            const bool16 v = data->Get();
            if (cls == kShowLayerCmdBoss || cls == kShowHideLayerCmdBoss)
                l->SetVisible(v);
            else if (cls == kLockLayerCmdBoss)
                l->SetLocked(v);
            else
                l->SetPrintable(v);
        }
    }
    // The command's own class is sent as the change, so observers can tell showing from locking or
    // printing although the same code runs for all of them.
    void DoNotify() override { Announce(fItemList.GetDataBase(), hostsdk::GetClass(this), this); }
    PMString* CreateName() override
    {
        const ClassID cls = hostsdk::GetClass(this);
        return new PMString(cls == kShowLayerCmdBoss || cls == kShowHideLayerCmdBoss ? "Show Layer" : cls == kLockLayerCmdBoss ? "Lock Layer" : "Print Layer");
    }
};
CREATE_PMINTERFACE(LayerStateCmd, kLayerStateCmdImpl);

class LayerUtilsImpl : public CPMUnknown<ILayerUtils> {
public:
    explicit LayerUtilsImpl(IPMUnknown* boss) : CPMUnknown<ILayerUtils>(boss) {}
    // Returns an invalid reference for a null item, for an item whose layer is not a spread layer,
    // and for one on the pages layer. Callers have to test the result before using it.
    UIDRef GetSpreadLayerOfItem(const IHierarchy* item) const override
    {
        if (!item)
            return UIDRef();
        IDataBase* db = hostsdk::GetDataBase(item);
        const UID l = item->GetLayerUID();
        InterfacePtr<ISpreadLayer> sl(db, l, IID_ISPREADLAYER);
        return sl && !sl->IsPagesLayer() ? UIDRef(db, l) : UIDRef();
    }
    bool16 IsUserLayer(const UIDRef& layer) const override
    {
        // The UID is checked before its class is asked for, and the class must match exactly. A
        // spread layer is therefore not a user layer, even when it belongs to one.
        return layer.db && layer.db->IsValidUID(layer.uid) && layer.db->GetClass(layer.uid) == kDocumentLayerBoss;
    }
    bool16 IsSpreadLayerShown(const UIDRef& spreadLayer) const override
    {
        InterfacePtr<ISpreadLayer> sl(spreadLayer, IID_ISPREADLAYER);
        if (!sl)
            return 0;
        // The pages layer is answered before the document layer is looked up, because it counts as
        // shown whatever the document's layers are set to. Any other spread layer follows the
        // visibility of its document layer, and is not shown when that layer can't be found.
        if (sl->IsPagesLayer())
            return 1;
        InterfacePtr<IDocumentLayer> l(spreadLayer.db, sl->GetDocLayerUID(), IID_IDOCUMENTLAYER);
        return l && l->IsVisible();
    }
    // Builds the command without running it. The name is not checked here: an empty or duplicate
    // name shows up as an error only when the command is processed.
    ICommand* QueryNewLayerCmd(const UIDRef& document, const PMString& name) const override
    {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewLayerCmdBoss));
        InterfacePtr<INewLayerCmdData> data(cmd, IID_INEWLAYERCMDDATA);
        if (!data)
            return nullptr;
        // Document and name are all that is passed; the flags come from the default arguments of
        // the interface's Set, not from the initial values in NewLayerCmdDataImpl.
        data->Set(document, name);
        // forget gives up the pointer's reference without releasing it, so the command outlives
        // this method and the caller must release it.
        return cmd.forget();
    }
    ICommand* QueryShowLayerCmd(const UIDList& layers, bool16 show) const override
    {
        // LayerStateCmd treats an empty list as an error, so no command is made for one. Callers
        // have to be ready for a null result.
        if (layers.IsEmpty())
            return nullptr;
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kShowLayerCmdBoss));
        InterfacePtr<IBoolData> data(cmd, IID_IBOOLDATA);
        if (!data)
            return nullptr;
        data->Set(show);
        cmd->SetItemList(layers);
        return cmd.forget();
    }
};
CREATE_PMINTERFACE(LayerUtilsImpl, kLayerUtilsImpl);

class DocumentUtilsImpl : public CPMUnknown<IDocumentUtils> {
public:
    explicit DocumentUtilsImpl(IPMUnknown* boss) : CPMUnknown<IDocumentUtils>(boss) {}
    IDocFileHandler* QueryDocFileHandler(const UIDRef& document) const override
    {
        // The handler itself is found on the application and does not depend on the document, so
        // this test is what keeps a document that isn't open from getting one.
        if (!host::IsOpenDocument(document))
            return nullptr;
        InterfacePtr<IApplication> app(GetExecutionContextSession() ? GetExecutionContextSession()->QueryApplication()
                                                                    : nullptr);
        // QueryInterface returns a counted reference, which the caller must release.
        return app ? static_cast<IDocFileHandler*>(app->QueryInterface(IID_IDOCFILEHANDLER)) : nullptr;
    }
};
CREATE_PMINTERFACE(DocumentUtilsImpl, kDocumentUtilsImpl);

// Composition is current whenever it is read (TextComposer.cpp); this
// composes every story now so that its cost is paid here.
class DocumentRecomposeImpl : public CPMUnknown<IDocumentRecompose> {
public:
    explicit DocumentRecomposeImpl(IPMUnknown* boss) : CPMUnknown<IDocumentRecompose>(boss) {}
    ErrorCode Recompose() override
    {
        IDataBase* db = hostsdk::GetDataBase(this);
        // Without a database there is no text to compose, which counts as success.
        if (!db)
            return kSuccess;
        const UIDRef doc(db, db->GetRootUID());
        // Stories are found through the page items: an item without a story is passed over, and a
        // story that runs through several frames can come up more than once.
        for (UID item : host::AllPageItems(doc, true)) {
            const UID story = host::StoryOfFrame(UIDRef(db, item));
            if (story != kInvalidUID)
                host::text::Compose(db, story);
        }
        return kSuccess;
    }
    // Composition is made current whenever it is read, so nothing stays
    // marked here.
    void InvalidateAllText(int32) override {}
};
CREATE_PMINTERFACE(DocumentRecomposeImpl, kDocumentRecomposeImpl);

class OpenDocumentUtilsImpl : public CPMUnknown<IOpenDocumentUtils> {
public:
    explicit OpenDocumentUtilsImpl(IPMUnknown* boss) : CPMUnknown<IOpenDocumentUtils>(boss) {}
    ErrorCode OpenDocument(UIDRef* document, const IDFile& file, int32 uiLevel, int32, int32, bool16 openWindow,
                           int32) override
    {
        // Refused before the stored options are touched, so a call without a place for the result
        // leaves those of the previous opening as they were.
        if (!document)
            return kFailure;
        *document = UIDRef();
        // Stored before the document is opened, so code that runs during the opening can already
        // read them through LastOpenDocumentOptions. They stay in place when the opening fails.
        host::gLastOpenOptions = {uiLevel, openWindow != 0};
        return host::OpenDocument(file, document);
    }
};
CREATE_PMINTERFACE(OpenDocumentUtilsImpl, kOpenDocumentUtilsImpl);

}  // namespace

namespace host {
// One value for the whole host: each accepted OpenDocument call overwrites it, so it describes the
// latest request and not a particular document.
OpenDocumentOptions gLastOpenOptions;
OpenDocumentOptions LastOpenDocumentOptions() { return gLastOpenOptions; }

void DefineLayerClasses()
{
    using hostsdk::DefineClass;
    DefineClass({kNewLayerCmdBoss, kInvalidClass,
                 {{IID_ICOMMAND, kNewLayerCmdImpl}, {IID_INEWLAYERCMDDATA, kNewLayerCmdDataImpl}}});
    // The three classes differ in nothing but their class ID, which LayerStateCmd reads back to
    // choose the property. Each gets its own IBoolData for the value to set.
    for (ClassID cls : {kShowLayerCmdBoss, kLockLayerCmdBoss, kPrintLayerCmdBoss})
        DefineClass({cls, kInvalidClass, {{IID_ICOMMAND, kLayerStateCmdImpl}, {IID_IBOOLDATA, kBoolDataImpl}}});
    DefineClass({kUtilsBoss, kInvalidClass,
                 {{IID_ILAYERUTILS, kLayerUtilsImpl},
                  {IID_IDOCUMENTUTILS, kDocumentUtilsImpl},
                  {IID_IOPENDOCUMENTUTILS, kOpenDocumentUtilsImpl}},
                 true});
    // The interface sits on the document's own class, which is how Recompose can get the right
    // database from this and needs no document argument.
    DefineClass({kDocBoss, kInvalidClass, {{IID_IDOCUMENTRECOMPOSE, kDocumentRecomposeImpl}}, true});
}
}  // namespace host
