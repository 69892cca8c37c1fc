// The group-picture plug-in with the host's own machinery: how a saved file
// is typed (orientation, margins, descriptive record, workspace reals, Mac
// type and creator, magic bytes), the place gun's import of group-picture
// files, master items flattened into the picture, the error-string service,
// the selection suites, and the exported page showing the picture.
#include <gtest/gtest.h>

#include <array>

#include "MontageHost.h"
#include "platform/host/Selections.h"
#include "platform/sdk/CErrorStringService.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/IDialogMgr.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IDocumentInfo.h"
#include "platform/sdk/IGraphicStyle.h"
#include "platform/sdk/IImportFileCmdData.h"
#include "platform/sdk/IK2ServiceProvider.h"
#include "platform/sdk/IK2ServiceRegistry.h"
#include "platform/sdk/IMasterPage.h"
#include "platform/sdk/IObserver.h"
#include "platform/sdk/IOpenFileDialog.h"
#include "platform/sdk/IPMStream.h"
#include "platform/sdk/IPlaceGun.h"
#include "platform/sdk/IPlaceImportProvider.h"
#include "platform/sdk/ISelectionUtils.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ISubject.h"
#include "platform/sdk/ISwatches.h"
#include "platform/sdk/StreamUtil.h"
#include "platform/sdk/URI.h"
#include "tests/support/HostExport.h"
#include "tests/support/ToolRunner.h"

namespace montage_test {
namespace {

namespace sel = host::selection;

// Fixture for tests that lean on state the host keeps outside any one test: the selection, the
// chooser's file, the dialog answers and the open documents. The helpers are static and hold
// nothing; TearDown puts the shared state back so that one test's choices do not reach the next.
class MontagePlace : public MontageHost {
protected:
    void TearDown() override
    {
        // The tests set these through free functions, so they would outlive the fixture. The base
        // class's TearDown comes last, when no document is open any more.
        sel::Clear();
        // An empty IDFile takes back the file a test chose, so a later chooser goes unanswered
        // again.
        hostsdk::SetChooserFile(IDFile());
        hostsdk::ClearDialogAnswers();
        host::CloseAllDocuments();
        MontageHost::TearDown();
    }
    static FileTypeInfo Registry(int32 entry)
    {
        // EXPECT and not ASSERT, because gtest's fatal checks need a void function. After a failed
        // lookup the caller gets a default FileTypeInfo and goes on.
        FileTypeInfo info;
        EXPECT_TRUE(Utils<IFileTypeRegistry>()->GetFileTypeInfo(entry, &info));
        return info;
    }
    // The plug-in's place provider, found as the host finds it.
    static InterfacePtr<IPlaceImportProvider> Provider()
    {
        InterfacePtr<IK2ServiceRegistry> registry(GetExecutionContextSession(), IID_IK2SERVICEREGISTRY);
        // Without a registry the loop does not run and the result is an empty pointer, so a test
        // must check Provider() before it relies on it.
        for (int32 i = 0; registry && i < registry->GetServiceProviderCount(kImportProviderService); ++i) {
            InterfacePtr<IK2ServiceProvider> sp(registry->QueryNthServiceProvider(kImportProviderService, i));
            // Import services that do not offer the place interface are skipped; the first one
            // that does is the answer.
            if (InterfacePtr<IPlaceImportProvider> p{sp, IID_IPLACEIMPORTPROVIDER})
                return p;
        }
        return InterfacePtr<IPlaceImportProvider>();
    }
    // Asks the provider about the bytes alone: it is given a new read stream and not the name or
    // extension. The provider must exist, since the pointer is used unchecked.
    static int32 StreamAnswer(const fs::path& file)
    {
        InterfacePtr<IPMStream> s(StreamUtil::CreateFileStreamRead(IDFile(file.string())));
        return Provider()->CanImportThisStream(s);
    }
    // Lists direct children only, not grandchildren. An item without a hierarchy gives an empty
    // list, the same as one without children.
    static UIDList ChildrenOf(const UIDRef& item)
    {
        UIDList out(item.GetDataBase());
        InterfacePtr<IHierarchy> h(item, IID_IHIERARCHY);
        for (int32 i = 0; h && i < h->GetChildCount(); ++i)
            out.Append(h->GetChildUID(i));
        return out;
    }
    // Applies a fill by swatch name through a command. A failing ASSERT here leaves only this
    // helper, and the calling test carries on with the item unfilled.
    static void Fill(const UIDRef& item, const char* swatch)
    {
        const UID colour = Utils<ISwatchUtils>()->FindSwatch(item.GetDataBase(), PMString(swatch));
        InterfacePtr<ICommand> cmd(GraphicAttributeUtils::CreateApplyCmd(UIDList(item)));
        InterfacePtr<IGraphicAttrCmdData> data(cmd, IID_IGRAPHICATTRCMDDATA);
        ASSERT_TRUE(data);
        data->AddAttribute(GraphicAttributeUtils::FillColor(colour));
        ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
    }
};

TEST_F(MontagePlace, ASavedFileIsTypedAndCarriesTheSourcesRecordAndReals)
{
    // Each row saves one frame of the given box. Orientation follows from its sides: 100 by 40 is
    // landscape, 40 by 100 is not, 50 by 50 counts as landscape. The row with copying off stands
    // last because nothing in the loop turns it on again.
    struct Case {
        const char* what;
        PMRect box;
        bool copyInfo;
        bool landscape;
    } cases[] = {
        {"wide items", PMRect(0, 0, 100, 40), true, true},
        {"tall items", PMRect(0, 0, 40, 100), true, false},
        {"square items: ties are landscape", PMRect(0, 0, 50, 50), true, true},
        {"copyDocumentInfo off", PMRect(0, 0, 100, 40), false, true},
    };
    const FileTypeInfo type = Registry(kDocumentFileType), magic = Registry(kDocumentMagicFileType);
    // The check on the saved bytes below cuts out 8 bytes at offset 16, so the registry entry must
    // have just that size and offset for the comparison to mean anything.
    ASSERT_EQ(magic.magic.size(), 8u);
    ASSERT_EQ(magic.magicOffset, 16);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.copyInfo)
            RestartWith(313, 0);
        const UIDRef source = NewDoc();
        InterfacePtr<ICommand> set(CmdUtils::CreateCommand(kSetDocumentInfoCmdBoss));
        InterfacePtr<IDocumentInfoCmdData> data(set, IID_IDOCUMENTINFOCMDDATA);
        ASSERT_TRUE(data);
        data->SetText(IDocumentInfo::kTitle, PMString("Coupon"));
        data->SetText(IDocumentInfo::kAuthor, PMString("Studio"));
        data->SetList(IDocumentInfo::kKeywords, {PMString("spring"), PMString("sale")});
        data->SetList(IDocumentInfo::kCategories, {PMString("print")});
        // The item list tells the command which document's record to change.
        set->SetItemList(UIDList(source));
        ASSERT_EQ(CmdUtils::ProcessCommand(set), kSuccess);
        InterfacePtr<IDocument> sourceDoc(source, IID_IDOCUMENT);
        InterfacePtr<IWorkspaceReals> reals(sourceDoc->GetDocWorkSpace(), IID_IWORKSPACEREALS);
        ASSERT_TRUE(reals);
        // Two different values, neither of them zero, so that swapped or untouched reals would
        // show in the copy.
        reals->Set(1.5, 2.25);

        UIDList items(Frame(source, c.box));
        const fs::path file = root / "typed.mt";
        // All rows save under one name. Removing the earlier file makes sure the type and magic
        // read below were written by this row's save.
        fs::remove(file);
        const IDFile target(file.string());
        ASSERT_EQ(Utils<IMontageUtils>()->SaveMontageFile(&items, &target), kSuccess);

        // Both start at zero, and the expected values come from the registry entry, so the test
        // does not repeat the type and creator codes.
        uint32 macType = 0, creator = 0;
        ASSERT_TRUE(FileTypeUtils::GetMacTypeAndCreator(target, &macType, &creator));
        EXPECT_EQ(macType, type.macType);
        EXPECT_EQ(creator, type.creator);
        EXPECT_EQ(ReadAll(file).substr(16, 8), magic.magic) << "the host document's magic at offset 16";

        UIDRef saved;
        // The checks from here on read the file back through the host, so they cover what was
        // stored and not what is still in memory.
        ASSERT_EQ(host::OpenDocument(target, &saved), kSuccess);
        InterfacePtr<IDocumentSetup> setup(saved, IID_IDOCUMENTSETUP);
        ASSERT_TRUE(setup);
        EXPECT_EQ(bool(setup->IsLandscape()), c.landscape);
        // Starting at -1 makes a call that writes nothing fail, where a start at 0 would pass as
        // empty margins.
        PMReal m[4] = {-1, -1, -1, -1};
        setup->GetMargins(&m[0], &m[1], &m[2], &m[3]);
        for (PMReal v : m)
            EXPECT_EQ(v, 0);
        InterfacePtr<IDocumentInfo> info(saved, IID_IDOCUMENTINFO);
        ASSERT_TRUE(info);
        // With copying off the saved file still has a record, but its texts and lists must be
        // empty.
        EXPECT_EQ(info->GetText(IDocumentInfo::kTitle).GetUTF8String(), c.copyInfo ? "Coupon" : "");
        EXPECT_EQ(info->GetText(IDocumentInfo::kAuthor).GetUTF8String(), c.copyInfo ? "Studio" : "");
        EXPECT_EQ(info->GetList(IDocumentInfo::kKeywords).size(), c.copyInfo ? 2u : 0u);
        EXPECT_EQ(info->GetList(IDocumentInfo::kCategories).size(), c.copyInfo ? 1u : 0u);
        InterfacePtr<IDocument> savedDoc(saved, IID_IDOCUMENT);
        InterfacePtr<IWorkspaceReals> copied(savedDoc->GetDocWorkSpace(), IID_IWORKSPACEREALS);
        PMReal first = 0, second = 0;
        copied->Get(&first, &second);
        // No condition on copyInfo here: the workspace reals travel with the file even when the
        // descriptive record does not.
        EXPECT_EQ(first, 1.5);
        EXPECT_EQ(second, 2.25);
        // Closes both the source and the reopened file, so the next row can delete and write
        // typed.mt again.
        host::CloseAllDocuments();
    }
}

TEST_F(MontagePlace, TheImportStatusesHaveTextsFromTheErrorStringService)
{
    // The flag says whether the code has a text. 0x129A02 lies between codes that have one, so a
    // service that answered for the whole range would fail.
    const std::pair<ErrorCode, bool> codes[] = {{0x129A00, true}, {0x129A01, true}, {0x129A03, true}, {0x129A02, false}};
    for (const auto& [code, has] : codes) {
        PMString text;
        // Result and text are checked apart: a code without a text must both report false and
        // leave the string empty.
        EXPECT_EQ(hostsdk::FindUserErrorString(code, &text), has) << code;
        EXPECT_EQ(text.IsEmpty(), !has) << code;
    }
}

// The provider's tests, then the host's Place: import into the place gun,
// click into an empty frame, one undo.
// Every new or opened document has the place observer on its place gun
// before anything is placed.
TEST_F(MontagePlace, NewAndOpenedDocumentsHaveThePlaceObserverOnTheirPlaceGun)
{
    // One ID serves twice: as the interface under which the document holds the observer, and as
    // the identifier of its attachment to the subject.
    constexpr PMIID kPlaceObserverIID = 0x129A0B;
    // True only if the document has both the observer and a subject and the two are joined for
    // place gun changes. A missing interface gives false and not a crash.
    const auto watched = [&](const UIDRef& doc) {
        InterfacePtr<IObserver> observer(doc, kPlaceObserverIID);
        InterfacePtr<ISubject> subject(doc, IID_ISUBJECT);
        return observer && subject && subject->IsAttached(observer, IID_IPLACEGUN, kPlaceObserverIID);
    };
    UIDRef doc = NewDoc();
    EXPECT_TRUE(watched(doc));
    const IDFile file((root / "doc.json").string());
    ASSERT_EQ(host::SaveDocumentAs(doc, file), kSuccess);
    // Closing drops the object that was watched, so the second check can pass only if opening
    // attaches the observer too.
    ASSERT_EQ(host::CloseDocument(doc), kSuccess);
    ASSERT_EQ(host::OpenDocument(file, &doc), kSuccess);
    EXPECT_TRUE(watched(doc));
}

TEST_F(MontagePlace, PlacingAGroupPictureFileGoesThroughThePlaceGunIntoAFrame)
{
    // Two items, 60 wide each and together spanning 0 to 50 in height, so the placed picture must
    // be a group and its width is known to be 60.
    const fs::path mt = SaveFile("logo.mt", {PMRect(0, 0, 60, 30), PMRect(0, 40, 60, 50)});
    const fs::path renamed = root / "logo.bin";
    fs::copy_file(mt, renamed);   // the bytes without the file's type and creator
    const fs::path text = root / "notes.bin";
    // The text is 27 characters long, so there are bytes at 16 to 23 where the magic would stand,
    // and the file is turned down for its content and not for being short. The temporary stream
    // closes at the end of the statement, before anything reads the file.
    std::ofstream(text) << "{\n  \"a stranger\": \"file\" }\n";

    ASSERT_TRUE(Provider());
    EXPECT_EQ(Provider()->CountFileTypes(), 1);
    EXPECT_EQ(Provider()->CountExtensions(), 2);
    EXPECT_EQ(Provider()->GetExtension(0).GetUTF8String(), "mt");
    // The two expected answers have different sources: type comes from the Mac type and extension,
    // stream from the bytes. The renamed copy shows the difference, with 0 for the first and 2 for
    // the second.
    struct Answer {
        const char* what;
        bool enabled;
        fs::path file;
        int32 type, stream;
    } answers[] = {
        {"off: nothing", false, mt, 0, 0},
        {"off: nothing", false, renamed, 0, 0},
        {"on: the extension and the magic", true, mt, 2, 2},
        {"on: the magic whatever the extension", true, renamed, 0, 2},
        {"on: neither", true, text, 0, 0},
    };
    // Tracks the setting now in force so that the host restarts only on a change: once in this
    // table, at the third row. The rows with the setting on come last because the placing below
    // needs it to stay on.
    bool enabled = false;
    for (const Answer& a : answers) {
        SCOPED_TRACE(std::string(a.what) + " " + a.file.filename().string());
        if (a.enabled != enabled)
            RestartWith(306, a.enabled ? 1 : 0);
        enabled = a.enabled;
        uint32 macType = 0;
        // The result is left unchecked because not every file here has a type; macType then counts
        // as 0.
        FileTypeUtils::GetMacTypeAndCreator(IDFile(a.file.string()), &macType, nullptr);
        // Drops the dot, so ".mt" becomes "mt". A file with no extension would make substr throw,
        // so each row's file needs one.
        PMString ext(a.file.extension().string().substr(1).c_str());
        EXPECT_EQ(Provider()->CanImportThisType(macType, ext), a.type);
        EXPECT_EQ(StreamAnswer(a.file), a.stream);
    }

    // Placing: the host's import takes the file through the provider.
    for (const fs::path& file : {mt, renamed}) {
        SCOPED_TRACE(file.filename().string());
        const UIDRef doc = NewDoc();
        IDataBase* db = doc.GetDataBase();
        const UIDRef frame = Frame(doc, PMRect(200, 300, 400, 400));
        // Counted after the frame is made, so the frame is included and only the picture can add
        // to it.
        const size_t before = host::ItemsOnPage(doc, host::PageUID(doc, 0)).size();
        // Import and place run inside one sequence, which is what lets the single Undo below take
        // back both.
        ICommandSequence* seq = CmdUtils::BeginCommandSequence();
        InterfacePtr<ICommand> import(CmdUtils::CreateCommand(kImportFileCmdBoss));
        InterfacePtr<IImportFileCmdData> data(import, IID_IIMPORTFILECMDDATA);
        data->Set(db, URIUtils::FileToURI(IDFile(file.string())), 0, 0, 0, 0);
        ASSERT_EQ(CmdUtils::ProcessCommand(import), kSuccess);
        InterfacePtr<IPlaceGun> gun(db, db->GetRootUID(), IID_IPLACEGUN);
        // Read while the sequence is still open: at this point the gun holds the imported group,
        // and the end of the sequence empties it.
        ASSERT_EQ(gun->GetItemCount(), 1);
        const UIDRef loaded(db, gun->GetFirstPlaceGunItemUID());
        EXPECT_TRUE(host::IsGroup(loaded));
        EXPECT_EQ(FileMark(loaded), file.string());

        InterfacePtr<ICommand> place(CmdUtils::CreateCommand(kPlaceIntoFrameCmdBoss));
        InterfacePtr<IPlaceIntoFrameCmdData> into(place, IID_IPLACEINTOFRAMECMDDATA);
        into->Set(db, frame.GetUID(), loaded.GetUID(), 0);
        ASSERT_EQ(CmdUtils::ProcessCommand(place), kSuccess);
        ASSERT_EQ(CmdUtils::EndCommandSequence(seq), kSuccess);
        // The cleanup replaced the gun's item with an import into the frame.
        EXPECT_EQ(gun->GetItemCount(), 0);
        // The group that was loaded is gone, so the picture must be looked up through the frame
        // and not through the loaded UID.
        EXPECT_FALSE(db->IsValidUID(loaded.GetUID()));
        EXPECT_EQ(ChildrenOf(frame).Length(), 0) << "the frame's content is emptied";
        bool placed = false;
        Utils<IMontageUtils>()->IsMontageItem(&frame, &placed, nullptr);
        EXPECT_TRUE(placed) << "the frame remembers its picture";
        const UIDRef picture(db, Utils<IMontageUtils>()->GetPlacedMontageUID(frame));
        ASSERT_TRUE(db->IsValidUID(picture.GetUID()));
        EXPECT_TRUE(host::IsGroup(picture));
        EXPECT_EQ(FileMark(picture), file.string());
        // The frame is 200 wide and the picture stays 60 wide, which rules out fitting it to the
        // frame.
        const PMRect fb = Bounds(frame), pb = Bounds(picture);
        EXPECT_NEAR(pb.left, fb.left, 1e-6) << "at the frame's top-left corner, not scaled";
        EXPECT_NEAR(pb.top, fb.top, 1e-6);
        EXPECT_NEAR(pb.right - pb.left, 60, 1e-6);
        // One more item than before: the frame is still there, and the picture is an item of the
        // page beside it, not the frame's child.
        EXPECT_EQ(host::ItemsOnPage(doc, host::PageUID(doc, 0)).size(), before + 1);

        // The frame was made before the sequence began, so it survives the undo and the count
        // falls back to before.
        ASSERT_EQ(CmdUtils::GetCommandProcessor()->Undo(db), kSuccess);
        EXPECT_FALSE(db->IsValidUID(picture.GetUID())) << "one undo removes the picture";
        EXPECT_EQ(ChildrenOf(frame).Length(), 0);
        EXPECT_EQ(gun->GetItemCount(), 0);
        EXPECT_EQ(host::ItemsOnPage(doc, host::PageUID(doc, 0)).size(), before);
    }

    {
        SCOPED_TRACE("a noted frame takes the picture when the gun is loaded");
        const UIDRef doc = NewDoc();
        IDataBase* db = doc.GetDataBase();
        const UIDRef frame = Frame(doc, PMRect(100, 100, 200, 200));
        // The selection must be set before NoteTargetFrame, which takes its frame from it.
        sel::SelectItems(db, {frame.GetUID()});
        InterfacePtr<ISelectionManager> manager(Utils<ISelectionUtils>()->QueryActiveSelection());
        InterfacePtr<IMontageSuite> suite(static_cast<IMontageSuite*>(manager->QueryInterface(montage_ids::kSuiteIID)));
        suite->NoteTargetFrame();
        ICommandSequence* seq = CmdUtils::BeginCommandSequence();
        // This sequence has no place command. The import alone must fill the noted frame and leave
        // the gun empty.
        InterfacePtr<ICommand> import(CmdUtils::CreateCommand(kImportFileCmdBoss));
        InterfacePtr<IImportFileCmdData> data(import, IID_IIMPORTFILECMDDATA);
        data->Set(db, URIUtils::FileToURI(IDFile(mt.string())), 0, 0, 0, 0);
        ASSERT_EQ(CmdUtils::ProcessCommand(import), kSuccess);
        ASSERT_EQ(CmdUtils::EndCommandSequence(seq), kSuccess);
        InterfacePtr<IPlaceGun> gun(db, db->GetRootUID(), IID_IPLACEGUN);
        EXPECT_EQ(gun->GetItemCount(), 0);
        bool placed = false;
        Utils<IMontageUtils>()->IsMontageItem(&frame, &placed, nullptr);
        EXPECT_TRUE(placed);
        EXPECT_EQ(host::ItemsOnPage(doc, host::PageUID(doc, 0)).size(), 2u) << "the frame and its picture only";
        const PMRect fb = Bounds(frame), pb = Bounds(UIDRef(db, Utils<IMontageUtils>()->GetPlacedMontageUID(frame)));
        EXPECT_NEAR(pb.left, fb.left, 1e-6);
        EXPECT_NEAR(pb.top, fb.top, 1e-6);
    }

    // Off again: the provider refuses the import itself.
    RestartWith(306, 0);
    const UIDRef doc = NewDoc();
    UIDRef made;
    // Calls the provider directly, past the questions the host would ask first. It must fail by
    // itself and leave the output reference unset.
    EXPECT_EQ(Provider()->ImportThis(doc.GetDataBase(), IDFile(mt.string()), 0, &made), kFailure);
    EXPECT_EQ(made.GetDataBase(), nullptr);
    // The refused import may leave the global error code set, and that code is not part of the
    // document, so it is cleared for whatever runs next.
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
}

// A file's master items come into the picture when flattenMasterItems is on;
// the file itself keeps its master.
TEST_F(MontagePlace, MasterItemsOfTheFileAreFlattenedIntoThePicture)
{
    const UIDRef file = NewDoc();
    const UID page = host::PageUID(file, 0);
    InterfacePtr<IMasterPage> based(file.GetDataBase(), page, IID_IMASTERPAGE);
    ASSERT_TRUE(based);
    const UID master = based->GetMasterSpreadUID();
    // The test needs a page that is based on a master; without one there would be nothing to
    // flatten.
    ASSERT_NE(master, kInvalidUID);
    InterfacePtr<ISpread> ms(file.GetDataBase(), master, IID_ISPREAD);
    const UID masterPage = ms->GetNthPageUID(0);
    const PMRect mb = host::PageBounds(file, masterPage);
    // One item of 50 by 30 on the master and, in the next step, one of 50 by 50 on the page: the
    // two children expected when flattening is on.
    host::CreateGraphicFrame(file, masterPage, PMRect(mb.left + 10, mb.top + 10, mb.left + 60, mb.top + 40));
    Frame(file, PMRect(100, 100, 150, 150));
    const fs::path path = root / "with-master.vdoc";
    // Saved by the host as an ordinary document and not through SaveMontageFile, so the page keeps
    // its master.
    ASSERT_EQ(host::SaveDocumentAs(file, IDFile(path.string())), kSuccess);
    host::CloseDocument(file);

    // Flattening on runs first, without a restart; the restart that turns it off is not reversed,
    // so the order matters.
    for (const bool flatten : {true, false}) {
        SCOPED_TRACE(flatten ? "flattened" : "not flattened");
        if (!flatten)
            RestartWith(323, 0);
        const UIDRef doc = NewDoc();
        // Place is handed the frame through this variable, and the checks after it read the same
        // variable as the placed item.
        UIDRef picture = Frame(doc, PMRect(200, 200, 400, 400));
        ASSERT_EQ(Place(doc, &picture, path), 0);
        // Without the master's item only the single page item is left, and one item is not made
        // into a group.
        EXPECT_EQ(host::IsGroup(picture), flatten);
        if (flatten) {
            EXPECT_EQ(ChildrenOf(picture).Length(), 2);
        }
        // Must come before the file is opened again below, which would raise the count to two.
        EXPECT_EQ(host::OpenDocuments().size(), 1u) << "the file was closed again";
        UIDRef reopened;
        ASSERT_EQ(host::OpenDocument(IDFile(path.string()), &reopened), kSuccess);
        InterfacePtr<IMasterPage> still(reopened.GetDataBase(), host::PageUID(reopened, 0), IID_IMASTERPAGE);
        EXPECT_EQ(still->GetMasterSpreadUID(), master) << "the file is not changed";
        host::CloseAllDocuments();
    }
}

// The steps run on one document and build on each other: the selection, the chosen file and the
// marks left on the frames carry over from step to step, so moving one can change what later ones
// see.
TEST_F(MontagePlace, TheSuitesPlaceAndSaveTheSelection)
{
    const fs::path mt = SaveFile("badge.mt", {PMRect(0, 0, 30, 20)});
    const UIDRef doc = NewDoc();
    IDataBase* db = doc.GetDataBase();
    const UIDRef empty = Frame(doc, PMRect(50, 50, 150, 150));
    const UIDRef other = Frame(doc, PMRect(200, 50, 260, 90));
    // The graphic frame is made only to supply the bounds for the text frame.
    const UID text = host::CreateTextFrame(doc, host::PageUID(doc, 0), Bounds(Frame(doc, PMRect(50, 300, 300, 400))),
                                           u"0123456789");
    // Asks for the active selection at each call, because the test keeps changing it. The pointer
    // is empty if there is no selection manager.
    auto suite = [] {
        InterfacePtr<ISelectionManager> manager(Utils<ISelectionUtils>()->QueryActiveSelection());
        return InterfacePtr<IMontageSuite>(
            manager ? static_cast<IMontageSuite*>(manager->QueryInterface(montage_ids::kSuiteIID)) : nullptr);
    };

    // With nothing selected a picture can still be imported, but there is nothing to save.
    sel::SelectItems(db, {});
    ASSERT_TRUE(suite());
    EXPECT_TRUE(suite()->CanImportWithDialog());
    EXPECT_TRUE(suite()->CanImportNamed());
    EXPECT_FALSE(suite()->CanSaveWithDialog());
    EXPECT_FALSE(suite()->CanSaveAsMaster());

    // Choosers a server does not answer change nothing.
    sel::SelectItems(db, {empty.GetUID()});
    suite()->ImportWithDialog();
    EXPECT_EQ(ChildrenOf(empty).Length(), 0);

    // The noted frame: an empty graphic frame only.
    InterfacePtr<IDocument> document(doc, IID_IDOCUMENT);
    // The noted frame is kept on the document's workspace, so it can be read here without going
    // through the suite.
    InterfacePtr<IMontageItemData> noted(document->GetDocWorkSpace(), montage_ids::kItemDataIID);
    ASSERT_TRUE(noted);
    // The text frame is tried first, while nothing is noted yet, so an invalid UID proves that it
    // was passed over.
    sel::SelectItems(db, {text});
    suite()->NoteTargetFrame();
    EXPECT_EQ(noted->Get().GetUID(), kInvalidUID) << "a text frame is not noted";
    sel::SelectItems(db, {empty.GetUID()});
    suite()->NoteTargetFrame();
    EXPECT_EQ(noted->Get().GetUID(), empty.GetUID());

    // The chosen file goes into the selected frame.
    hostsdk::SetChooserFile(IDFile(mt.string()));
    suite()->ImportWithDialog();
    bool placed = false;
    Utils<IMontageUtils>()->IsMontageItem(&empty, &placed, nullptr);
    EXPECT_TRUE(placed);

    // A text selection: the story's frame at the selection's range.
    const UID story = host::StoryOfFrame(UIDRef(db, text));
    // Selects 3 characters from index 5, that is "567". The picture replaces them as one object
    // character, U+FFFC, so ten characters become eight. The chosen file is still badge.mt.
    sel::SelectText(db, story, 5, 3, text);
    suite()->ImportWithDialog();
    const std::u16string after = host::StoryText(UIDRef(db, story));
    EXPECT_EQ(after, u"01234\uFFFC89");

    // Saving the selection to the chosen file.
    const fs::path saved = root / "saved.mt";
    hostsdk::SetChooserFile(IDFile(saved.string()));
    // This frame has had no picture so far, so it has no file of its own and the chooser offers
    // "Untitled".
    sel::SelectItems(db, {other.GetUID()});
    EXPECT_TRUE(suite()->CanSaveWithDialog());
    suite()->SaveWithDialog();
    EXPECT_EQ(hostsdk::LastSaveChooserFilename().GetUTF8String(), "Untitled");
    EXPECT_EQ(FileMark(other), saved.string());
    EXPECT_TRUE(fs::exists(saved));
    // The first save marked the frame with its file, so now that file's name is offered, without
    // the folder.
    suite()->SaveWithDialog();
    EXPECT_EQ(hostsdk::LastSaveChooserFilename().GetUTF8String(), "saved.mt") << "the item's file is offered";

    // As a master: only when the name dialog is confirmed.
    const size_t masters = host::MasterSpreads(doc).size();
    suite()->SaveAsMaster();
    EXPECT_EQ(host::MasterSpreads(doc).size(), masters) << "cancelled";
    // Confirms the name dialog without setting a name, so the new master is expected under
    // "Untitled".
    hostsdk::SetDialogAnswer(PluginID(0x129A00), montage_ids::kNameDialogResource, 1);
    suite()->SaveAsMaster();
    EXPECT_EQ(host::MasterSpreads(doc).size(), masters + 1);
    const PMString untitled("Untitled");
    EXPECT_TRUE(Utils<IMontageUtils>()->HasMontageMaster(&doc, &untitled));
    // Saving again under that name asks to replace it; cancelled keeps it.
    InterfacePtr<IMontageNameData> name(other, kNameDataIID);
    suite()->SaveAsMaster();
    // Still one more than at the start: the second save under the same name adds no master, and
    // the item keeps its name.
    EXPECT_EQ(host::MasterSpreads(doc).size(), masters + 1);
    EXPECT_EQ(name->Get().GetUTF8String(), "Untitled");
}

// The merged page as a reader sees it: the picture's fill inside the frame's
// bounds, paper outside.
TEST_F(MontagePlace, TheExportedPageShowsThePictureWhereTheFrameWas)
{
    // The page is judged from a rendered image, so a machine without the tool fails here at once
    // and not later on a missing image.
    ASSERT_TRUE(test_support::HaveTool("pdftoppm"));
    const UIDRef source = NewDoc();
    const UIDRef box = Frame(source, PMRect(0, 0, 100, 60));
    // Black against white paper is what the pixel probes tell apart.
    Fill(box, "Black");
    UIDList items(box);
    const fs::path mt = root / "black.mt";
    const IDFile file(mt.string());
    ASSERT_EQ(Utils<IMontageUtils>()->SaveMontageFile(&items, &file), kSuccess);

    const UIDRef doc = NewDoc();
    // The frame is 200 by 200 and the picture 100 by 60, so at the frame's corner the picture
    // covers x 200 to 300 and y 300 to 360.
    const PMRect at(200, 300, 400, 500);
    UIDRef picture = Frame(doc, at);
    ASSERT_EQ(Place(doc, &picture, mt), 0);
    const fs::path pdf = root / "placed.pdf";
    ASSERT_EQ(test_support::ExportDocumentPDF(doc, pdf.string(), {0}), kSuccess);
    // pdftoppm counts pages from 1 and adds the page number to the given prefix, so prefix "p"
    // gives the p-1.ppm read below.
    ASSERT_EQ(test_support::RunTool({"pdftoppm", "-r", "72", "-f", "1", "-l", "1", pdf.string(), (root / "p").string()},
                                    nullptr),
              0);
    // At 72 dpi a pixel is a point of the page.
    const auto pixel = [&](int x, int y) {
        std::ifstream in(root / "p-1.ppm", std::ios::binary);
        std::string magic;
        int width = 0, height = 0, maxval = 0;
        in >> magic >> width >> height >> maxval;
        // Exactly one whitespace byte stands between the PPM header and the pixels. Leaving it in
        // would shift every colour by one byte.
        in.get();
        std::string px(size_t(width) * size_t(height) * 3, '\0');
        in.read(px.data(), std::streamsize(px.size()));
        // Rows run from the top with three bytes a pixel. With a width of 612, point 205,305
        // starts at (305 * 612 + 205) * 3 = 560595.
        const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
        // Gives the sum of red, green and blue, from 0 for black to 765 for white, or -1 for an
        // unreadable image or a point outside it. The bytes are touched only after those checks.
        // As -1 is also below the dark limit, it is the light probes that fail when the image is
        // missing.
        return magic == "P6" && in && x < width && y < height ? int(uint8(px[i])) + uint8(px[i + 1]) + uint8(px[i + 2])
                                                              : -1;
    };
    // Several points lie 5 from an edge, so a small shift or scaling shows: 295,355 is just inside
    // the picture's far corner at 300,360, while 305,330 and 250,365 are just past it.
    struct Probe {
        int x, y;
        bool dark;
    } probes[] = {
        {205, 305, true}, {295, 355, true}, {250, 330, true},    // inside the picture at the frame's corner
        {305, 330, false}, {250, 365, false},                     // the frame's rest
        {195, 330, false}, {250, 295, false}, {500, 600, false},  // outside the frame
    };
    // A sum under 60 of 765 counts as dark, which leaves room for a black that is not rendered as
    // pure zero.
    for (const Probe& p : probes)
        EXPECT_EQ(pixel(p.x, p.y) < 60, p.dark) << p.x << "," << p.y << " " << pixel(p.x, p.y);
}

}  // namespace
}  // namespace montage_test
