// Job slug transfer and document definitions against the real model plug-in
// and the engine's loaded definitions: loading a document's setup, copying
// it from one document to another, exporting and importing the definitions
// file, and the frame marker of a text index.
#include "engine/shell/JobSlug.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/StringHelpers.h"
#include "engine/datasources/RecordDefinitionsStore.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "tests/support/FoundationTestFolders.h"
#include "engine/tags/KeyedBlob.h"
#include "tests/support/ModelHostFixture.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/PMString.h"
#include "tests/support/PascalStrings.h"

namespace {

using namespace tags_test;

using test_support::SetP;
using test_support::Text;

class JobSlugTest : public ModelHost {
protected:
    void SetUp() override
    {
        ModelHost::SetUp();
        if (HasFatalFailure())
            return;
        foundation_test::RegisterEngineStrings();
        SetDefaultPreferences();
        InitEngineGlobals();
        Str255 name = {0};
        ASSERT_EQ(LoadRecordDefinitions(0, name, 0), 0);
        SelectRecordDefinition(name);
        ASSERT_EQ(Current(), "Default");
        ASSERT_EQ(host::NewDocument(&target), kSuccess);
    }
    void TearDown() override
    {
        VXCVEngineStatus = 0;
        DisposeRecordDefinitions(0);
        DisposeEngineGlobals();
        ModelHost::TearDown();
    }

    static std::string Current() { return Text(GetCurrentDefinitionName()); }
    static std::string EngineSlugName() { return Text(GetEngineJobSlug() + kJobSlugNameOffset); }
    static void SetEngineSlugName(const std::string& name)
    {
        ClearEngineJobSlug();
        SetP(GetEngineJobSlug() + kJobSlugNameOffset, name);
    }

    // The Default definition's text, renamed.
    static Handle DefinitionText(const std::string& name)
    {
        Handle text = nullptr;
        EXPECT_EQ(ExportDefinitionToHandle(GetCurrentDefinitionName(), &text, 0), 0);
        std::string bytes(*text, size_t(GetHandleSize(text)));
        DisposeHandle(text);
        const std::string head = "\"Default\" recordDefinition;";
        EXPECT_EQ(bytes.rfind(head, 0), 0u);
        bytes.replace(0, head.size(), "\"" + name + "\" recordDefinition;");
        text = NewHandle(Size(bytes.size()));
        std::memcpy(*text, bytes.data(), bytes.size());
        return text;
    }

    // Gives the document a slug naming `slugName` and, when asked, an
    // embedded definition text.
    static void Prepare(const UIDRef& d, const std::string& slugName, const std::string& textName)
    {
        jobSlugRec slug{};
        SetP(slug.definitionName, slugName, sizeof slug.definitionName);
        ASSERT_EQ(AccessJobSlug(d, kAccessWrite, &slug, 0), 1);
        if (textName.empty())
            return;
        Handle text = DefinitionText(textName);
        ASSERT_EQ(AccessDocDefinition(d, kAccessWrite, &text, 0), 1);
        DisposeHandle(text);
    }

    static std::string DocumentSlugName(const UIDRef& d)
    {
        jobSlugRec slug{};
        if (!AccessJobSlug(d, kAccessRead, &slug, 0))
            return "<no slug>";
        return Text(slug.definitionName);
    }

    static bool Loaded(const std::string& name)
    {
        Str255 p;
        CStrToPStr(p, name.c_str());
        ddfRec* d = nullptr;
        FindRecordDefinition(p, &d, 0);
        return d != nullptr;
    }

    UIDRef target;
};

TEST_F(JobSlugTest, ADocumentWithoutASlugKeepsTheCurrentDefinitionAndNamesIt)
{
    ClearEngineJobSlug();
    LoadJobSlugFromDocument(doc);
    EXPECT_EQ(EngineSlugName(), "Default");
    EXPECT_EQ(Current(), "Default");
    EXPECT_EQ(VXCVEngineStatus, 0);
}

TEST_F(JobSlugTest, TheEmbeddedDefinitionIsInstalledUnderTheDocumentDefinitionName)
{
    GetAppPrefs().SetByte(kPrefsModeFlagA, 1);
    Prepare(doc, "Anything", "Prices");
    LoadJobSlugFromDocument(doc);
    EXPECT_EQ(EngineSlugName(), "Default");
    EXPECT_EQ(Current(), "Default");
    EXPECT_FALSE(Loaded("Prices"));
    EXPECT_EQ(VXCVEngineStatus, 0);
}

TEST_F(JobSlugTest, NothingIsLoadedDuringAMergeRunOrChangedDuringASession)
{
    Prepare(doc, "Gone", "");
    GetAppPrefs().SetByte(kPrefsModeFlagA, 0);
    GetAppPrefs().SetByte(kPrefsReportMissingDefinition, 1);
    SetEngineSlugName("Kept");

    GetEngineRunState().mergeRunActive = 1;
    LoadJobSlugFromDocument(doc);
    GetEngineRunState().mergeRunActive = 0;
    EXPECT_EQ(EngineSlugName(), "Kept");

    GetEngineRunState().mergeSessionOpen = 1;
    LoadJobSlugFromDocument(doc);
    EXPECT_EQ(EngineSlugName(), "Gone");   // read, but the definition stays
    EXPECT_EQ(VXCVEngineStatus, 0);
    StoreJobSlugInDocument(target);          // and nothing is stored
    GetEngineRunState().mergeSessionOpen = 0;
    EXPECT_EQ(DocumentSlugName(target), "<no slug>");

    LoadJobSlugFromDocument(doc);
    EXPECT_EQ(VXCVEngineStatus, kMissingDefinitionStatus);
    EXPECT_EQ(Text(GetMessageParamBuffer()), "Gone");
    EXPECT_EQ(Current(), "Default");
}

TEST_F(JobSlugTest, AStoreThatFailsAlertsAtOnce)
{
    GetAppPrefs().SetByte(kPrefsStoreDefinitionText, 1);
    SetEngineSlugName("");
    macmem::FailAllocations(0, -1);
    StoreJobSlugInDocument(target);
    macmem::FailAllocations(0, 0);
    ASSERT_EQ(AlertLog::Records().size(), 1u);
    EXPECT_EQ(AlertLog::Records()[0].kind, AlertKind::Error);
    EXPECT_EQ(AlertLog::Records()[0].text, "The merge setup could not be saved with the document.");
    EXPECT_EQ(DocumentSlugName(target), "<no slug>");

    // Stored, with the definition's text.
    StoreJobSlugInDocument(target);
    EXPECT_EQ(DocumentSlugName(target), "Default");
    Handle text = nullptr;
    ASSERT_EQ(AccessDocDefinition(target, kAccessRead, &text, 0), 1);
    EXPECT_EQ(std::string(*text, 27), "\"Default\" recordDefinition;");
    DisposeHandle(text);
}

TEST_F(JobSlugTest, TransferInstallsTheSourcesDefinitionAndWritesTheTarget)
{
    GetAppPrefs().SetByte(kPrefsModeFlagA, 0);
    Prepare(doc, "Prices", "Prices");
    PMString name("x");
    EXPECT_EQ(TransferJobSlug(doc, &target, nullptr, &name), 0);
    EXPECT_EQ(name.GetPlatformString(), "Prices");
    EXPECT_TRUE(Loaded("Prices"));
    EXPECT_EQ(Current(), "Prices");
    EXPECT_EQ(DocumentSlugName(target), "Prices");

    // Loaded already and not forced: nothing is installed or written.
    UIDRef other;
    ASSERT_EQ(host::NewDocument(&other), kSuccess);
    Prepare(other, "Untouched", "");
    EXPECT_EQ(TransferJobSlug(doc, &other, nullptr, nullptr), 0);
    EXPECT_EQ(DocumentSlugName(other), "Untouched");
    const int16 force = 1;
    EXPECT_EQ(TransferJobSlug(doc, &other, &force, nullptr), 0);
    EXPECT_EQ(DocumentSlugName(other), "Prices");
}

TEST_F(JobSlugTest, TransferUnderTheDocumentDefinitionNameStoresItsSetupInTheTarget)
{
    GetAppPrefs().SetByte(kPrefsModeFlagA, 1);
    GetAppPrefs().SetByte(kPrefsStoreDefinitionText, 1);
    Prepare(doc, "Prices", "Prices");
    const int16 force = 1;
    EXPECT_EQ(TransferJobSlug(doc, &target, &force, nullptr), 0);
    EXPECT_EQ(Current(), "Default");
    EXPECT_FALSE(Loaded("Prices"));
    EXPECT_EQ(DocumentSlugName(target), "Default");
    Handle text = nullptr;
    ASSERT_EQ(AccessDocDefinition(target, kAccessRead, &text, 0), 1);
    EXPECT_EQ(std::string(*text, 27), "\"Default\" recordDefinition;");
    DisposeHandle(text);
}

TEST_F(JobSlugTest, TransferNeedsAReachableSourceWithADefinition)
{
    Prepare(doc, "Prices", "");
    PMString name("x");
    EXPECT_EQ(TransferJobSlug(doc, &target, nullptr, &name), kNoEmbeddedDefinition);
    EXPECT_TRUE(name.IsEmpty());
    EXPECT_EQ(TransferJobSlug(UIDRef(), &target, nullptr, &name), -1);
}

TEST_F(JobSlugTest, ExportAndImportOfTheDefinitionsFile)
{
    // The file the idle task has not written yet cannot be read.
    EXPECT_EQ(SaveRecordDefinitionsAs((root / "early.txt").c_str()), 108);

    // A second definition, made current and saved to the engine's file.
    Handle text = DefinitionText("Prices");
    Str255 prices;
    CStrToPStr(prices, "Prices");
    ASSERT_EQ(InstallEmbeddedDefinition(prices, prices, text, 1, 0), 0);
    DisposeHandle(text);
    ASSERT_EQ(SaveRecordDefinitions(0), 0);
    SelectRecordDefinition(prices);

    EXPECT_EQ(SaveRecordDefinitionsAs(""), -1);
    EXPECT_EQ(SaveRecordDefinitionsAs((root / "missing" / "out.txt").c_str()), kCannotCreateExportFile);
    fs::create_directories(root / "a folder");
    EXPECT_EQ(SaveRecordDefinitionsAs((root / "a folder").c_str()), kCannotDeleteExportFile);

    const fs::path exported = root / "export.txt";
    foundation_test::WriteFile(exported, "old");
    ASSERT_EQ(SaveRecordDefinitionsAs(exported.c_str()), 0);
    const std::string bytes = foundation_test::ReadFile(exported);
    EXPECT_NE(bytes.find("\"Default\" recordDefinition;"), std::string::npos);
    EXPECT_NE(bytes.find("\"Prices\" recordDefinition;"), std::string::npos);

    // The import keeps the current definition, though the settings would
    // choose the default one.
    GetAppPrefs().SetByte(kPrefsModeFlagA, 1);
    ASSERT_EQ(ImportRecordDefinitionsFromPath(exported.c_str()), 0);
    EXPECT_EQ(Current(), "Prices");
    EXPECT_EQ(GetCurrentDefinition(), [] {
        ddfRec* d = nullptr;
        Str255 p;
        CStrToPStr(p, "Prices");
        FindRecordDefinition(p, &d, 0);
        return d;
    }());
}

TEST_F(JobSlugTest, TheFrameShowingATextIndexIsMarked)
{
    const UID story = host::StoryOfFrame(UIDRef(doc.db, frame));
    InterfacePtr<ITextModel> model(doc.db, story, IID_ITEXTMODEL);
    ASSERT_TRUE(model);
    EXPECT_FALSE(IsFrameAtTextIndexMarked(model, 2));
    MarkFrameAtTextIndex(model, 2);
    EXPECT_TRUE(IsFrameAtTextIndexMarked(model, 2));
    EXPECT_EQ(FrameBlob(GetCurrentProductMode()), Blob(Item("WZKc", Bytes(4, '\0'))));

    // An index no frame shows writes nothing.
    const UID other = host::CreateTextFrame(doc, host::PageUID(doc, 0), PMRect(36, 300, 300, 400), u"abc");
    InterfacePtr<ITextModel> otherModel(doc.db, host::StoryOfFrame(UIDRef(doc.db, other)), IID_ITEXTMODEL);
    MarkFrameAtTextIndex(otherModel, 1000);
    EXPECT_FALSE(IsFrameAtTextIndexMarked(otherModel, 1000));
    EXPECT_EQ(FrameBlob(GetCurrentProductMode()), Blob(Item("WZKc", Bytes(4, '\0'))));
    EXPECT_EQ(TakeBlock(TagData(GetCurrentProductMode(), other)->CopyBlob()), "<none>");
}

}  // namespace
