// What a document says about itself and how its file is typed: the
// descriptive record's set command (only the fields given, undoable, kept
// through save and reopen), the setup from the new-document options, the
// workspace's reals, the registry's document magic against every file the
// writer makes, and Mac types and creators on files.
#include <fstream>
#include <iterator>

#include "DocumentTestSupport.h"
#include "platform/host/Documents.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IDocumentInfo.h"
#include "platform/sdk/IGeometry.h"
#include "platform/sdk/SDKLayoutHelper.h"
#include "platform/sdk/Utils.h"

namespace testdoc {
namespace {

class DocumentInfoTest : public DocumentTest {
protected:
    static ErrorCode SetInfo(const UIDRef& doc, const char* title, const std::vector<PMString>* keywords)
    {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetDocumentInfoCmdBoss));
        InterfacePtr<IDocumentInfoCmdData> data(cmd, IID_IDOCUMENTINFOCMDDATA);
        if (!data)
            return kFailure;
        if (title)
            data->SetText(IDocumentInfo::kTitle, PMString(title));
        if (keywords)
            data->SetList(IDocumentInfo::kKeywords, *keywords);
        cmd->SetItemList(UIDList(doc));
        return CmdUtils::ProcessCommand(cmd);
    }
    static std::string Title(const UIDRef& doc)
    {
        InterfacePtr<IDocumentInfo> info(doc, IID_IDOCUMENTINFO);
        return info ? info->GetText(IDocumentInfo::kTitle).GetUTF8String() : "<none>";
    }
    static size_t Keywords(const UIDRef& doc)
    {
        InterfacePtr<IDocumentInfo> info(doc, IID_IDOCUMENTINFO);
        return info ? info->GetList(IDocumentInfo::kKeywords).size() : 99;
    }
};

TEST_F(DocumentInfoTest, TheSetCommandChangesOnlyTheFieldsGivenUndoesAndIsSaved)
{
    const UIDRef doc = NewDoc();
    const std::vector<PMString> words = {PMString("a"), PMString("b")};
    ASSERT_EQ(SetInfo(doc, "First", &words), kSuccess);
    ASSERT_EQ(SetInfo(doc, "Second", nullptr), kSuccess);
    EXPECT_EQ(Title(doc), "Second");
    EXPECT_EQ(Keywords(doc), 2u) << "a list not given is left";
    ASSERT_EQ(CmdUtils::GetCommandProcessor()->Undo(doc.GetDataBase()), kSuccess);
    EXPECT_EQ(Title(doc), "First");

    InterfacePtr<IDocument> document(doc, IID_IDOCUMENT);
    InterfacePtr<IWorkspaceReals> reals(document->GetDocWorkSpace(), IID_IWORKSPACEREALS);
    ASSERT_TRUE(reals);
    reals->Set(3.5, -1.25);
    const IDFile file = FileIn("info.vdoc");
    ASSERT_EQ(host::SaveDocumentAs(doc, file), kSuccess);
    host::CloseDocument(doc);
    UIDRef again;
    ASSERT_EQ(host::OpenDocument(file, &again), kSuccess);
    EXPECT_EQ(Title(again), "First");
    EXPECT_EQ(Keywords(again), 2u);
    InterfacePtr<IDocument> reopened(again, IID_IDOCUMENT);
    InterfacePtr<IWorkspaceReals> kept(reopened->GetDocWorkSpace(), IID_IWORKSPACEREALS);
    PMReal first = 0, second = 0;
    kept->Get(&first, &second);
    EXPECT_EQ(first, 3.5);
    EXPECT_EQ(second, -1.25);
}

TEST_F(DocumentInfoTest, EveryDocumentFileHasTheRegistrysMagicAndTheSetupItWasMadeWith)
{
    FileTypeInfo magic, type;
    ASSERT_TRUE(Utils<IFileTypeRegistry>()->GetFileTypeInfo(kDocumentMagicFileType, &magic));
    ASSERT_TRUE(Utils<IFileTypeRegistry>()->GetFileTypeInfo(kDocumentFileType, &type));
    EXPECT_FALSE(Utils<IFileTypeRegistry>()->GetFileTypeInfo(0x102, &type));
    ASSERT_EQ(magic.magic.size(), 8u);
    for (const int32 orientation : {SDKLayoutHelper::kPortrait, SDKLayoutHelper::kLandscape}) {
        SDKLayoutHelper helper;
        const UIDRef doc = helper.CreateDocument(0, 300, 200, 2, 1, orientation);
        InterfacePtr<IDocumentSetup> setup(doc, IID_IDOCUMENTSETUP);
        ASSERT_TRUE(setup);
        EXPECT_EQ(setup->IsLandscape() != 0, orientation == SDKLayoutHelper::kLandscape);
        // A page sized on its own leaves the document's page size as it was.
        InterfacePtr<IGeometry>(doc.db, host::PageUID(doc, 0), IID_IGEOMETRY)->SetBounds(PMRect(0, 0, 100, 50));
        const IDFile file = FileIn("magic" + std::to_string(orientation) + ".vdoc");
        ASSERT_EQ(host::SaveDocumentAs(doc, file), kSuccess);
        std::ifstream in(file.GetPath(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        ASSERT_GE(bytes.size(), 24u);
        EXPECT_EQ(bytes.substr(size_t(magic.magicOffset), 8), magic.magic);
        host::CloseDocument(doc);
        UIDRef again;
        ASSERT_EQ(host::OpenDocument(file, &again), kSuccess);
        InterfacePtr<IDocumentSetup> kept(again, IID_IDOCUMENTSETUP);
        EXPECT_EQ(kept->IsLandscape() != 0, orientation == SDKLayoutHelper::kLandscape);
        PMReal width = 0, height = 0;
        kept->GetPageSize(&width, &height);
        EXPECT_EQ(width, 300);
        EXPECT_EQ(height, 200);
        host::CloseDocument(again);
    }
}

TEST_F(DocumentInfoTest, MacTypesAndCreatorsStayWithTheFile)
{
    const IDFile file = FileIn("typed.bin");
    uint32 t = 1, c = 1;
    EXPECT_EQ(FileTypeUtils::SetMacTypeAndCreator(file, FourCC("TEXT"), FourCC("ttxt")), kFailure) << "no file yet";
    std::ofstream(file.GetPath()) << "x";
    EXPECT_FALSE(FileTypeUtils::GetMacTypeAndCreator(file, &t, &c));
    ASSERT_EQ(FileTypeUtils::SetMacTypeAndCreator(file, FourCC("TEXT"), FourCC("ttxt")), kSuccess);
    ASSERT_TRUE(FileTypeUtils::GetMacTypeAndCreator(file, &t, &c));
    EXPECT_EQ(t, FourCC("TEXT"));
    EXPECT_EQ(c, FourCC("ttxt"));

    // A document saved again over its typed file keeps the type.
    const UIDRef doc = NewDoc();
    const IDFile saved = FileIn("typed.vdoc");
    ASSERT_EQ(host::SaveDocumentAs(doc, saved), kSuccess);
    ASSERT_EQ(FileTypeUtils::SetMacTypeAndCreator(saved, FourCC("VDoc"), FourCC("VdpH")), kSuccess);
    ASSERT_EQ(host::SaveDocument(doc), kSuccess);
    ASSERT_TRUE(FileTypeUtils::GetMacTypeAndCreator(saved, &t, &c));
    EXPECT_EQ(t, FourCC("VDoc"));
    EXPECT_EQ(c, FourCC("VdpH"));
}

}  // namespace
}  // namespace testdoc
