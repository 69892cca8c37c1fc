// The loaded set of record definitions as start-up uses it: loading from an
// empty base folder and from a file, look-ups, the current definition and its
// selection, and saving through "rds.tmp".
#include "engine/datasources/RecordDefinitionsStore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "tests/support/FoundationTestFolders.h"
#include "platform/mac/MacMemory.h"
#include "tests/support/PascalStrings.h"

namespace {

using namespace foundation_test;

using test_support::P;
using test_support::Text;

class RecordDefinitionsTest : public FoundationFolders {
protected:
    void SetUp() override
    {
        FoundationFolders::SetUp();
        SetDefaultPreferences();
        InitEngineGlobals();
        liveBefore = macmem::LiveBlocks();
    }
    void TearDown() override
    {
        DisposeRecordDefinitions(0);
        EXPECT_EQ(macmem::LiveBlocks(), liveBefore);
        DisposeEngineGlobals();
        FoundationFolders::TearDown();
    }

    fs::path DefinitionsFile() const { return RoamingMakerFolder() / "Vellanix" / "Record Definitions"; }

    long liveBefore = 0;
};

TEST_F(RecordDefinitionsTest, FirstLoadCreatesTheFileAndTheDefaultDefinition)
{
    for (uint8 useDocumentDefinition : {1, 0}) {
        SCOPED_TRACE(int(useDocumentDefinition));
        DisposeRecordDefinitions(0);
        fs::remove_all(RoamingMakerFolder());
        GetAppPrefs().SetByte(kPrefsModeFlagA, useDocumentDefinition);

        Str255 name = {0};
        ASSERT_EQ(LoadRecordDefinitions(0, name, 0), 0);
        EXPECT_EQ(Text(name), "Default");
        ASSERT_TRUE(fs::is_regular_file(DefinitionsFile()));
        EXPECT_EQ(fs::file_size(DefinitionsFile()), 0u);

        rdsRec* set = GetLoadedDefinitions();
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(Text(set->name), "Record Definitions");
        EXPECT_EQ(std::string(set->path), DefinitionsFile().string());
        EXPECT_EQ(set->dirty, 1);

        ddfRec* def = GetCurrentDefinition();
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(Text(def->name), "Default");
        EXPECT_EQ(Text(def->signature), "TARNELLDEF");
        EXPECT_EQ(Text(def->fDelimiter), ",");
        EXPECT_EQ(Text(def->textQualifier), "\"");
        EXPECT_EQ(def->useTextQualifier, 1);
        EXPECT_EQ(def->useKeyfieldCase, 1);
        EXPECT_EQ(Text(def->httpDataSourceName), "URL");
        ASSERT_NE(def->ruleSetData2, nullptr);
        EXPECT_EQ(GetPtrSize(def->ruleSetData2), 0);
        // The default parts.
        ASSERT_NE(def->searchCriteria[0], nullptr);
        ASSERT_NE(def->extractionRecords[0], nullptr);
        ASSERT_NE(def->styleRecords[0], nullptr);
    }
}

TEST_F(RecordDefinitionsTest, LookUpsByNameAndPosition)
{
    ddfRec* untouched = reinterpret_cast<ddfRec*>(0x1);
    // Nothing loaded: the out argument is left alone.
    EXPECT_EQ(FindRecordDefinition(P("Default"), &untouched, 0), 0);
    EXPECT_EQ(untouched, reinterpret_cast<ddfRec*>(0x1));

    Str255 name = {0};
    ASSERT_EQ(LoadRecordDefinitions(0, name, 0), 0);
    ddfRec* def = nullptr;
    EXPECT_EQ(FindRecordDefinition(P("dEFAULT"), &def, 0), 0);
    EXPECT_EQ(def, GetCurrentDefinition());
    EXPECT_EQ(FindRecordDefinition(P(""), &def, 0), 0);
    EXPECT_EQ(def, nullptr);
    EXPECT_EQ(GetRecordDefinition(-1, &def, 0), 0);
    EXPECT_EQ(def, GetCurrentDefinition());
    EXPECT_EQ(GetRecordDefinition(5, &def, 0), 0);
    EXPECT_EQ(def, nullptr);
    // A status in is answered at once.
    def = untouched;
    EXPECT_EQ(GetRecordDefinition(0, &def, 7), 7);
    EXPECT_EQ(def, untouched);
}

TEST_F(RecordDefinitionsTest, SaveWritesADirtySetAndReadsBack)
{
    Str255 name = {0};
    ASSERT_EQ(LoadRecordDefinitions(0, name, 0), 0);
    ASSERT_EQ(GetLoadedDefinitions()->dirty, 1);

    EXPECT_EQ(SaveRecordDefinitions(0), 0);
    EXPECT_EQ(GetLoadedDefinitions()->dirty, 0);
    const std::string text = ReadFile(DefinitionsFile());
    EXPECT_NE(text.find("\"Default\" recordDefinition;"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(DefinitionsFile().parent_path() / "rds.tmp"));

    // A clean set is not written again.
    WriteFile(DefinitionsFile(), text + "\r");
    EXPECT_EQ(SaveRecordDefinitions(0), 0);
    EXPECT_EQ(ReadFile(DefinitionsFile()), text + "\r");

    // What was written loads as it was saved, and clean.
    DisposeRecordDefinitions(0);
    ASSERT_EQ(LoadRecordDefinitions(0, name, 0), 0);
    EXPECT_EQ(Text(name), "Default");
    EXPECT_EQ(GetLoadedDefinitions()->dirty, 0);
}

TEST_F(RecordDefinitionsTest, FailedSaveLeavesTheFileAndTheDirtyFlag)
{
    Str255 name = {0};
    ASSERT_EQ(LoadRecordDefinitions(0, name, 0), 0);
    WriteFile(DefinitionsFile(), "kept");
    // "rds.tmp" cannot be made where a folder of that name is.
    fs::create_directories(DefinitionsFile().parent_path() / "rds.tmp");
    EXPECT_EQ(SaveRecordDefinitions(0), 46);
    EXPECT_EQ(ReadFile(DefinitionsFile()), "kept");
    EXPECT_EQ(GetLoadedDefinitions()->dirty, 1);
}

TEST_F(RecordDefinitionsTest, LoadChoosesTheCurrentDefinitionBySetting)
{
    // A definition that sorts before the default one.
    WriteFile(DefinitionsFile(), "\"Archive\" recordDefinition;\r\t\"TARNELLDEF\" signature;\r");
    for (uint8 useDocumentDefinition : {1, 0}) {
        SCOPED_TRACE(int(useDocumentDefinition));
        DisposeRecordDefinitions(0);
        GetAppPrefs().SetByte(kPrefsModeFlagA, useDocumentDefinition);
        Str255 name = {0};
        ASSERT_EQ(LoadRecordDefinitions(0, name, 0), 0);
        ddfRec* first = nullptr;
        ddfRec* fallback = nullptr;
        GetRecordDefinition(0, &first, 0);
        FindRecordDefinition(P("Default"), &fallback, 0);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(fallback, nullptr);
        EXPECT_EQ(Text(first->name), "Archive");
        EXPECT_EQ(GetCurrentDefinition(), useDocumentDefinition ? fallback : first);
        EXPECT_EQ(Text(name), useDocumentDefinition ? "Default" : "Archive");
    }
}

TEST_F(RecordDefinitionsTest, EmptyFileLoadsAsANewOne)
{
    // Left by a shut-down before the first idle tick wrote it.
    WriteFile(DefinitionsFile(), "");
    Str255 name = {0};
    ASSERT_EQ(LoadRecordDefinitions(0, name, 0), 0);
    EXPECT_EQ(Text(name), "Default");
    EXPECT_EQ(GetLoadedDefinitions()->dirty, 1);

    // A text that is not empty must still be signed.
    DisposeRecordDefinitions(0);
    WriteFile(DefinitionsFile(), "\"Archive\" recordDefinition;\r");
    EXPECT_EQ(LoadRecordDefinitions(0, name, 0), 108);
    EXPECT_EQ(GetLoadedDefinitions(), nullptr);
    EXPECT_EQ(ReadFile(DefinitionsFile()), "\"Archive\" recordDefinition;\r");
}

TEST_F(RecordDefinitionsTest, UncreatableFileLeavesNothingLoaded)
{
    fs::create_directories(DefinitionsFile());
    Str255 name = {0};
    EXPECT_EQ(LoadRecordDefinitions(0, name, 0), 54);
    EXPECT_EQ(GetLoadedDefinitions(), nullptr);
    EXPECT_EQ(name[0], 0);
    EXPECT_EQ(SaveRecordDefinitions(0), 0);
}

TEST_F(RecordDefinitionsTest, DisposeFreesWhateverTheStatus)
{
    Str255 name = {0};
    ASSERT_EQ(LoadRecordDefinitions(0, name, 0), 0);
    ASSERT_NE(GetCurrentDefinition(), nullptr);
    EXPECT_EQ(DisposeRecordDefinitions(54), 54);
    EXPECT_EQ(GetLoadedDefinitions(), nullptr);
    EXPECT_EQ(GetCurrentDefinition(), nullptr);
    EXPECT_EQ(macmem::LiveBlocks(), liveBefore);
}

TEST_F(RecordDefinitionsTest, SelectRecordDefinition)
{
    Str255 name = {0};
    ASSERT_EQ(LoadRecordDefinitions(0, name, 0), 0);
    ddfRec* defaultDefinition = GetCurrentDefinition();

    // An empty name selects the first definition and takes its name.
    EXPECT_EQ(SelectRecordDefinition(P("")), 0);
    EXPECT_EQ(GetCurrentDefinition(), defaultDefinition);
    EXPECT_EQ(Text(GetCurrentDefinitionName()), "Default");

    // The current name handed back in selects the same definition.
    EXPECT_EQ(SelectRecordDefinition(GetCurrentDefinitionName()), 0);
    EXPECT_EQ(GetCurrentDefinition(), defaultDefinition);
    EXPECT_EQ(Text(GetCurrentDefinitionName()), "Default");

    // A name the set lacks: no current definition, the name is kept.
    EXPECT_EQ(SelectRecordDefinition(P("Missing")), 0);
    EXPECT_EQ(GetCurrentDefinition(), nullptr);
    EXPECT_EQ(Text(GetCurrentDefinitionName()), "Missing");

    // A status left over stops the selection.
    VXCVEngineStatus = 45;
    EXPECT_EQ(SelectRecordDefinition(P("Default")), 45);
    EXPECT_EQ(GetCurrentDefinition(), nullptr);
    VXCVEngineStatus = 0;

    // Without a rules plug-in nothing is shown.
    EXPECT_TRUE(AlertLog::Records().empty());
}

}  // namespace
