// The group-picture selection suites (IMontageSuite, MontageShell.h) on the
// common skeleton (common/SelectionSuites.h): the abstract part on the
// host's abstract selection, a concrete part on layout selections (the
// selected items, the first one the target) and one on text selections (the
// story's frame at the selection's range). They only gather the target and
// the file or name and leave the work to IMontageUtils.
#include <vector>

#include "common/HostApplication.h"
#include "common/SelectionSuites.h"
#include "layout/montage/MontageShell.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/FileUtils.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IApplication.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDialogMgr.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IDocumentInfo.h"
#include "platform/sdk/IDocumentList.h"
#include "platform/sdk/IFrameList.h"
#include "platform/sdk/IGraphicFrameData.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IOpenFileDialog.h"
#include "platform/sdk/IPlugIn.h"
#include "platform/sdk/ITextFrameColumn.h"
#include "platform/sdk/SDKFileSaveChooser.h"
#include "platform/sdk/Utils.h"

namespace {

using namespace montage_ids;

// The name typed into the name dialog last, offered again next time.
PMString& RememberedName()
{
    static PMString name;
    return name;
}

PMString Key(const char* key)
{
    PMString s(key);
    s.Translate();
    return s;
}

// Opens one of the plug-in's dialogs; true when it was confirmed.
bool Confirmed(int32 resource)
{
    InterfacePtr<IApplication> app = QueryHostApplication();
    InterfacePtr<IDialogMgr> manager(app, IID_IDIALOGMGR);
    RsrcSpec spec;
    spec.plugin = PluginID(kPrefix);
    spec.type = FourCC("VIEW");
    spec.id = resource;
    IDialog* dialog = manager ? manager->CreateNewDialog(spec, 0) : nullptr;
    // A dialog that cannot be made counts as cancelled, so callers stop without a change.
    if (!dialog)
        return false;
    dialog->Open();
    // Opening gives no answer yet; the result is read only once this wait has ended.
    dialog->WaitForDialog();
    return dialog->GetResult() == IDialog::kOK;
}

// The name dialog with its text; the confirmed text, empty when cancelled.
// The dialog's field is not edited on a server: confirming takes the offer.
PMString AskName(const PMString& offered)
{
    return Confirmed(kNameDialogResource) ? offered : PMString();
}

// Holds no selection logic of its own: queries go through Any and actions through Each to the
// concrete parts, which AddMontageSuites registers under the same kSuiteIID. A method added to
// IMontageSuite needs a forward here too, or the class stays abstract.
class MontageSuiteASB : public CPMUnknown<IMontageSuite> {
public:
    explicit MontageSuiteASB(IPMUnknown* boss) : CPMUnknown<IMontageSuite>(boss) {}
    bool16 CanImportWithDialog() override { return Any([](IMontageSuite* s) { return s->CanImportWithDialog(); }); }
    void ImportWithDialog() override { Each([](IMontageSuite* s) { s->ImportWithDialog(); }); }
    bool16 CanImportNamed() override { return Any([](IMontageSuite* s) { return s->CanImportNamed(); }); }
    void ImportNamed() override { Each([](IMontageSuite* s) { s->ImportNamed(); }); }
    bool16 CanSaveWithDialog() override { return Any([](IMontageSuite* s) { return s->CanSaveWithDialog(); }); }
    void SaveWithDialog() override { Each([](IMontageSuite* s) { s->SaveWithDialog(); }); }
    bool16 CanSaveAsMaster() override { return Any([](IMontageSuite* s) { return s->CanSaveAsMaster(); }); }
    void SaveAsMaster() override { Each([](IMontageSuite* s) { s->SaveAsMaster(); }); }
    void NoteTargetFrame() override { Each([](IMontageSuite* s) { s->NoteTargetFrame(); }); }

private:
    template <class F>
    bool16 Any(F call)
    {
        return suites::Any<IMontageSuite, bool16>(this, kSuiteIID, call);
    }
    template <class F>
    void Each(F call)
    {
        suites::Each<IMontageSuite>(this, kSuiteIID, call);
    }
};

// Carries out the actions for both concrete parts, which supply the selection through two virtual
// hooks: GetTarget gives the frame and text range for placing, GetSelectedItems the items for
// saving. The defaults give neither, so a part that leaves a hook alone works with its empty
// answer.
class MontageSuiteBaseCSB : public CPMUnknown<IMontageSuite> {
public:
    explicit MontageSuiteBaseCSB(IPMUnknown* boss) : CPMUnknown<IMontageSuite>(boss) {}

    // Importing needs no selection, since DocumentOf falls back on an open document and the frame
    // may be null.
    bool16 CanImportWithDialog() override { return 1; }
    bool16 CanImportNamed() override { return 1; }
    // The text part does not override GetSelectedItems, so it never offers saving.
    bool16 CanSaveWithDialog() override { return !GetSelectedItems().IsEmpty(); }
    bool16 CanSaveAsMaster() override { return !GetSelectedItems().IsEmpty(); }

    void ImportWithDialog() override
    {
        int32 start = -2, length = 0;
        UIDRef target = GetTarget(&start, &length);
        const UIDRef document = DocumentOf(target);
        InterfacePtr<IOpenFileDialog> chooser(
            static_cast<IOpenFileDialog*>(CreateObject(kOpenFileDialogBoss, IID_IOPENFILEDIALOG)));
        IDFile file;
        Utils<IMontageUtils> utils;
        // The utility and the document are tested before DoDialog, so the chooser is not shown
        // when nothing could be placed afterwards.
        if (!chooser || !utils || !document.GetDataBase() ||
            !chooser->DoDialog(&file, Key(montage_keys::kImportDialogTitle)))
            return;
        const MontagePrefs prefs = GetMontagePrefs();
        // A null frame tells the utility that there is no target; document is then the first open
        // one.
        UIDRef* frame = target.GetDataBase() ? &target : nullptr;
        // Both coordinates are null, and the arrangement is passed as -1, not taken from
        // prefs.defaultArrangement. For a text target start and length carry the selection's
        // range; for a layout target they are -2 and 0.
        utils->PlaceMontageInFrame(&document, frame, nullptr, nullptr, &file, prefs.defaultFrameAction,
                                   prefs.defaultGroupWithFrame, -1, start, length, 0);
    }

    void ImportNamed() override
    {
        int32 start = -2, length = 0;
        UIDRef target = GetTarget(&start, &length);
        const UIDRef document = DocumentOf(target);
        const PMString name = AskName(RememberedName());
        if (name.IsEmpty())
            return;
        RememberedName() = name;
        Utils<IMontageUtils> utils;
        if (!utils || !document.GetDataBase())
            return;
        const MontagePrefs prefs = GetMontagePrefs();
        UIDRef* frame = target.GetDataBase() ? &target : nullptr;
        utils->PlaceMontageFromMaster(&document, frame, nullptr, nullptr, &name, prefs.defaultFrameAction,
                                      prefs.defaultGroupWithFrame, -1, start, length);
    }

    void SaveWithDialog() override
    {
        const UIDList items = GetSelectedItems();
        Utils<IMontageUtils> utils;
        if (items.IsEmpty() || !utils)
            return;
        PMString name("Untitled");
        // The mark left by an earlier SaveMontageDocument gives the name to offer. Only the first
        // selected item is asked; without a mark "Untitled" stays.
        if (InterfacePtr<IMontageFileData> source{items.GetRef(0), kFileDataIID}; source && !source->Get().IsEmpty())
            name = FileUtils::GetFileName(source->Get());
        // A file name is literal text, so it must not be looked up as a string key.
        name.SetTranslatable(false);
        SDKFileSaveChooser chooser;
        chooser.SetFilename(name);
        FileTypeInfo type;
        if (Utils<IFileTypeRegistry> registry; registry)
            registry->GetFileTypeInfo(kDocumentFileType, &type);
        chooser.AddFilter(type.macType, type.creator, Key(montage_keys::kExtension), Key(montage_keys::kFormatName));
        chooser.ShowDialog();
        if (!chooser.IsChosen())
            return;
        const IDFile file = chooser.GetIDFile();
        utils->SaveMontageFile(&items, &file);
    }

    void SaveAsMaster() override
    {
        const UIDList items = GetSelectedItems();
        Utils<IMontageUtils> utils;
        if (items.IsEmpty() || !utils)
            return;
        PMString offered("Untitled");
        // This reads the name mark, not the file mark, so an item once saved both ways keeps the
        // two offers apart.
        if (InterfacePtr<IMontageNameData> source{items.GetRef(0), kNameDataIID}; source && !source->Get().IsEmpty())
            offered = source->Get();
        offered.SetTranslatable(false);
        const PMString name = AskName(offered);
        // AskName gives an empty string for a cancelled dialog, so cancelling and an empty name
        // end alike, with nothing saved.
        if (name.IsEmpty())
            return;
        const UIDRef document(items.GetDataBase(), items.GetDataBase()->GetRootUID());
        // The confirmation matters because TargetMaster empties an existing master of that name
        // before the copies go in. The && keeps this second dialog away when the name is new.
        if (utils->HasMontageMaster(&document, &name) && !Confirmed(kReplaceDialogResource))
            return;
        utils->SaveMontageMaster(&items, &name);
    }

    // Notes the first selected item on the document's workspace, but only when it is an empty
    // graphic frame: not a text frame, and without content. Otherwise an earlier note stays as it
    // was.
    void NoteTargetFrame() override
    {
        const UIDList items = GetSelectedItems();
        if (items.IsEmpty())
            return;
        IDataBase* db = items.GetDataBase();
        InterfacePtr<IDocument> document(db, db->GetRootUID(), IID_IDOCUMENT);
        InterfacePtr<IMontageItemData> noted(document ? document->GetDocWorkSpace() : UIDRef(), kItemDataIID);
        InterfacePtr<IGraphicFrameData> frame(items.GetRef(0), IID_IGRAPHICFRAMEDATA);
        if (noted && frame && frame->IsGraphicFrame() && !frame->IsTextFrame() && !frame->HasContent())
            noted->Set(items.GetRef(0));
    }

    // The frame to place into and the text range (start -2: none).
    virtual UIDRef GetTarget(int32* textStart, int32* textLength)
    {
        *textStart = -2;
        *textLength = 0;
        // An empty UIDRef has no database, and that is how the import actions see that there is no
        // target frame.
        return UIDRef();
    }
    virtual UIDList GetSelectedItems() { return UIDList(); }

private:
    // The target's document, else the first open one (a server has no front
    // document).
    static UIDRef DocumentOf(const UIDRef& target)
    {
        // The target's own database comes first, so the document handed on with a frame is the one
        // that holds it.
        if (IDataBase* db = target.GetDataBase())
            return UIDRef(db, db->GetRootUID());
        InterfacePtr<IApplication> app = QueryHostApplication();
        InterfacePtr<IDocumentList> docs(app, IID_IDOCUMENTLIST);
        IDocument* first = docs && docs->GetDocCount() > 0 ? docs->GetNthDoc(0) : nullptr;
        IDataBase* db = first ? ::GetDataBase(first) : nullptr;
        // With no document open the result is an empty UIDRef, which the import actions test
        // through GetDataBase before placing.
        return db ? UIDRef(db, db->GetRootUID()) : UIDRef();
    }
};

// Both hooks rest on the same list: saving takes all the selected items, placing only the first.
// The text range stays -2 and 0 even when that item is a text frame.
class MontageSuiteLayoutCSB : public MontageSuiteBaseCSB {
public:
    using MontageSuiteBaseCSB::MontageSuiteBaseCSB;
    UIDList GetSelectedItems() override { return suites::LayoutSelectionItems(this); }
    UIDRef GetTarget(int32* textStart, int32* textLength) override
    {
        *textStart = -2;
        *textLength = 0;
        const UIDList items = GetSelectedItems();
        return items.IsEmpty() ? UIDRef() : items.GetRef(0);
    }
};

// Supplies only a target, found from the text focus through its model to the story's frame. The
// range is written once the frame is known, so each early return leaves -2 and 0.
class MontageSuiteTextCSB : public MontageSuiteBaseCSB {
public:
    using MontageSuiteBaseCSB::MontageSuiteBaseCSB;
    UIDRef GetTarget(int32* textStart, int32* textLength) override
    {
        *textStart = -2;
        *textLength = 0;
        InterfacePtr<ITextFocus> focus = suites::TextSelectionFocus(this);
        InterfacePtr<ITextModel> model(focus ? focus->QueryModel() : nullptr);
        if (!model)
            return UIDRef();
        IDataBase* db = ::GetDataBase(model);
        const UID frame = FrameOfStory(db, ::GetUID(model));
        if (frame == kInvalidUID)
            return UIDRef();
        *textStart = focus->GetStart();
        *textLength = focus->GetLength();
        return UIDRef(db, frame);
    }

private:
    // The frame of the story's first column.
    static UID FrameOfStory(IDataBase* db, UID story)
    {
        // Index 0 is used wherever the selection lies, so text selected in a later frame of a
        // threaded story still gives the first one.
        InterfacePtr<IFrameList> frames(db, story, IID_IFRAMELIST);
        InterfacePtr<IHierarchy> column(db, frames ? frames->GetNthFrameUID(0) : kInvalidUID, IID_IHIERARCHY);
        // The column sits below its frame in the hierarchy, so the frame is one step up.
        // kInvalidUID makes GetTarget report no target.
        return column ? column->GetParentUID() : kInvalidUID;
    }
};

}  // namespace

// These lines tie each class to an implementation ID; the base class has none, as it serves only
// through its two subclasses.
CREATE_PMINTERFACE(MontageSuiteASB, kSuiteASBImpl);
CREATE_PMINTERFACE(MontageSuiteLayoutCSB, kSuiteLayoutCSBImpl);
CREATE_PMINTERFACE(MontageSuiteTextCSB, kSuiteTextCSBImpl);

// The three bosses get the same interface ID with different implementations, so a caller can ask
// the abstract selection for kSuiteIID without knowing what is selected. A further concrete part
// needs an entry here as well as its own CREATE_PMINTERFACE line.
void AddMontageSuites(PlugInInfo& info)
{
    info.AddIn(kAbstractSelectionBoss, {{kSuiteIID, kSuiteASBImpl}});
    info.AddIn(kLayoutSelectionBoss, {{kSuiteIID, kSuiteLayoutCSBImpl}});
    info.AddIn(kTextSelectionBoss, {{kSuiteIID, kSuiteTextCSBImpl}});
}
