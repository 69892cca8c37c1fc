// Asset location over a real folder tree, in the host stand-in started in
// the test's process: a document saved in Jobs/x, a data file opened in
// data/, a base folder and two search folders of the settings with
// sub-folders. The table covers the order of the folders, "./" names, full
// paths, sub-folders, a folder named like the asset, the file types and
// master spreads; the sequences after it cover what the registry changes
// (one search per name, the first type kept, product mode 1) and the log of
// a missing name, once per run, with the folders searched.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/datasources/DataEngine.h"
#include "engine/datasources/DataSources.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/reports/AssetLocation.h"
#include "engine/shell/Alerts.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/EngineStrings.h"
#include "platform/host/Documents.h"
#include "platform/host/Host.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/IMasterSpread.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/StringTables.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using test_support::WriteFileInFolders;

// Byte offsets in the settings record. A case passes one with the value 0 to switch that part of
// the search off.
constexpr int32 kSearchDataFolder = 9052;
constexpr int32 kSearchDocumentFolder = 9053;
constexpr int32 kSearchSubfolders = 9055;

// The starting values are unlike the answers the tests expect, so an out that the lookup leaves
// alone can be seen: an index still at 999 means nothing was registered.
struct Located {
    int16 result = -99;
    bool found = false;
    std::string path;
    int32 type = -1;
    uint32 index = 999;
};

// The defaults describe an ordinary registered lookup for the open document. The case table fills
// these fields by position, so a new field belongs at the end.
struct Options {
    std::string base;
    bool baseSubfolders = false;
    bool tryMasterSpread = false;
    bool registerIt = true;
    bool isBarCode = false;
    bool withoutDocument = false;
};

class AssetLocation : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = test_support::FreshTestFolder("assets");
        fs::create_directories(root / "host");
        // The alert log is cleared here so that Warnings() returns what the test itself caused.
        AlertLog::SetEchoToStderr(false);
        AlertLog::Clear();
        HostConfig config;
        // The host gets its own folder under the test's root, which TearDown removes with the
        // rest.
        config.base = (root / "host").string();
        config.pluginFolders = {VDP_PLUGIN_DIR};
        config.onlyPlugIns = {"slugtags.so"};
        config.virtualClock = true;
        std::string error;
        ASSERT_TRUE(host.Start(config, &error)) << error;
        size_t count = 0;
        const StringTableEntry* table = GetEngineStringTable(&count);
        // The engine's strings have to be registered before any lookup, since the tests compare
        // the wording of the messages.
        StringTables::Register(table, count);
        SetDefaultPreferences();
        ResetAlertState();
        // In this mode found and missing names enter the registry, which most tests rely on;
        // kTarifexMode registers nothing.
        SetCurrentProductMode(kCorvaneMode);
        ClearAssetRegistry();
        ASSERT_EQ(DataEngineInit(0), 0);

        // Names repeat on purpose: both.tif lies in the document, data and first search folders,
        // g12.tif in both search folders, so the path found shows which folder was searched first.
        // Each file contains its own relative path.
        for (const char* file : {"Jobs/x/images/a.tif", "Jobs/x/both.tif", "Jobs/x/Jobs.indd", "data/both.tif",
                                 "data/fromdata.tif", "base/base.tif", "base/nested/nested.tif", "g1/both.tif",
                                 "g1/g12.tif", "g1/Card.INDD", "g1/sub/deep/deep.tif", "g2/g12.tif", "g2/only2.tif",
                                 "g2/Logo.tif", "g2/Chart.MT"})
            WriteFileInFolders(root / file, file);
        // The file Logo.tif lies in g2, behind this folder in search order. The search has to go
        // past the folder instead of stopping at the matching name.
        fs::create_directories(root / "g1" / "Logo.tif");   // a folder named like the asset
        SetSearchFolder(0, root / "g1");
        // With slots 1 and 2 empty, finding anything in g2 shows that an empty slot is skipped and
        // does not end the search.
        SetSearchFolder(3, root / "g2");   // entries between are empty

        ASSERT_EQ(host::NewDocument(&doc), kSuccess);
        // Saving gives the document a folder, the first one searched. The name card.indd differs
        // from g1/Card.INDD only in case, so the expected paths need a file system that tells the
        // two apart.
        ASSERT_EQ(host::SaveDocumentAs(doc, IDFile((root / "Jobs" / "x" / "card.indd").string())), kSuccess);
        OpenDataFile(root / "data" / "people.csv");
    }

    void TearDown() override
    {
        // The registry, settings and alert state live in the test process and would carry over to
        // the next test. The engine is disposed and the documents are closed while the host is
        // still running.
        ClearAssetRegistry();
        DataEngineDispose(0);
        ResetAlertState();
        SetDefaultPreferences();
        host::CloseAllDocuments();
        host.Stop();
        AlertLog::Clear();
        std::error_code ec;
        // The overload with an error code does not throw when the tree cannot be removed.
        fs::remove_all(root, ec);
    }

    static void SetSearchFolder(int32 slot, const fs::path& folder)
    {
        // The slots are fixed-size blocks lying one after another, so slot 3 starts three block
        // sizes after the first. The text is always terminated, and an empty first byte marks an
        // unused slot.
        char* entry = reinterpret_cast<char*>(GetAppPrefs().bytes + kPrefsAssetFolders + slot * kPrefsAssetFolderSize);
        std::snprintf(entry, kPrefsAssetFolderSize, "%s", folder.c_str());
    }

    // Opens the data file the way a merge does, so that it becomes the
    // current data file.
    void OpenDataFile(const fs::path& file)
    {
        WriteFileInFolders(file, "Id,Name\n1,Ann\n");
        definition = std::make_unique<ddfRec>();
        SetDefinitionDefaults(definition.get());
        // The first byte is the length, 9 for "Customers". The literal is split because a hex
        // escape takes in all hex digits that follow, and the C would become part of the number.
        const uint8 name[] = "\x09" "Customers";
        std::memcpy(definition->name, name, sizeof name);
        const uint8 id[] = "\x02" "Id";
        const uint8 nameField[] = "\x04" "Name";
        // Field positions start at 1, in the order of the file's header line.
        InsertFieldNameEntry(definition->fieldNames, 1, id);
        InsertFieldNameEntry(definition->fieldNames, 2, nameField);
        std::memcpy(definition->keyField, id, sizeof id);
        definition->fieldDelimiter = 1;
        definition->recordDelimiter = 2;
        databaseRec* database = nullptr;
        int16 outcome = 0;
        int16 encoding = 0;
        Str255 message = {0};
        ASSERT_EQ(OpenDatabase(definition.get(), false, false, false, &database, &outcome, &encoding, message, 0,
                               file.c_str()),
                  0);
        // The lookup takes the data folder from the current data file, so the cases for data/ mean
        // something only if this path is set.
        ASSERT_EQ(std::string(GetCurrentDataFilePath()), file.string());
    }

    Located Locate(const std::string& name, const Options& o = Options())
    {
        Located l;
        // The lookup takes the name through a writable buffer, so the test's string is copied
        // first. Both buffers have the size the interface defines.
        char nameBuffer[kAssetPathBufferSize];
        std::snprintf(nameBuffer, sizeof nameBuffer, "%s", name.c_str());
        char path[kAssetPathBufferSize] = {0};
        // The last argument is the incoming status. It is 0 here, since any other value makes the
        // call return at once, as ArgumentsThatStopTheLookup shows.
        l.result = LocateAssetFile(o.withoutDocument ? nullptr : doc.db, nameBuffer, kAssetNameUTF8, o.base.c_str(),
                                   o.baseSubfolders, o.tryMasterSpread, o.registerIt, o.isBarCode, 1, path, &l.found,
                                   &l.type, nullptr, &l.index, 0);
        l.path = path;
        return l;
    }

    std::string At(const char* relative) const { return (root / relative).string(); }

    std::string MasterName()
    {
        // Takes the name from the new document instead of assuming one; at(0) throws if the
        // document has no master spread.
        const std::vector<UID> masters = host::MasterSpreads(doc);
        InterfacePtr<IMasterSpread> master(doc.db, masters.at(0), IID_IMASTERSPREAD);
        return master->GetName().GetUTF8String();
    }

    std::vector<std::string> Warnings() const
    {
        std::vector<std::string> texts;
        for (const AlertRecord& a : AlertLog::Records())
            if (a.kind == AlertKind::Warning)
                texts.push_back(a.text);
        return texts;
    }

    fs::path root;
    Host host;
    UIDRef doc;
    // Owned by the fixture because OpenDatabase receives the bare pointer. It is still alive when
    // TearDown disposes the data engine.
    std::unique_ptr<ddfRec> definition;
};

TEST_F(AssetLocation, FolderOrderPathsAndTypes)
{
    struct Case {
        const char* title;
        std::string name;
        Options options;
        // Offset and value pairs written over the saved settings, so each case states just its
        // difference from SetUp.
        std::vector<std::pair<int32, uint8>> prefs;   // settings bytes for this case
        const char* expected;                          // relative to the tree; null: not found
        int32 type;
    };
    const std::string base = At("base");
    // The cases for both.tif switch off one folder after another: first the document's, then the
    // data file's, which leaves g1. "no base sub-folders" keeps the general sub-folder setting on
    // and still finds nothing, so the base folder obeys its own flag alone. "no folder at all"
    // empties slots 0 and 3 by zeroing their first byte.
    const Case cases[] = {
        {"a ./ name is relative to the document", "./images/a.tif", {}, {}, "Jobs/x/images/a.tif", kAssetGenericFile},
        {"the document folder comes first", "both.tif", {}, {}, "Jobs/x/both.tif", kAssetGenericFile},
        {"then the data file's folder", "both.tif", {}, {{kSearchDocumentFolder, 0}}, "data/both.tif",
         kAssetGenericFile},
        {"then the search folders", "both.tif", {}, {{kSearchDocumentFolder, 0}, {kSearchDataFolder, 0}},
         "g1/both.tif", kAssetGenericFile},
        {"the first search folder wins", "g12.tif", {}, {}, "g1/g12.tif", kAssetGenericFile},
        {"the data file's folder", "fromdata.tif", {}, {}, "data/fromdata.tif", kAssetGenericFile},
        {"the base folder", "base.tif", {base}, {}, "base/base.tif", kAssetGenericFile},
        {"the base folder's sub-folders by its own flag", "nested.tif", {base, true}, {{kSearchSubfolders, 0}},
         "base/nested/nested.tif", kAssetGenericFile},
        {"no base sub-folders", "nested.tif", {base, false}, {}, nullptr, 0},
        {"sub-folders at any depth", "deep.tif", {}, {}, "g1/sub/deep/deep.tif", kAssetGenericFile},
        {"no sub-folders", "deep.tif", {}, {{kSearchSubfolders, 0}}, nullptr, 0},
        {"a folder named like the asset is passed over", "Logo.tif", {}, {}, "g2/Logo.tif", kAssetGenericFile},
        {"a layout file in any case", "Card.INDD", {}, {}, "g1/Card.INDD", kAssetLayoutFile},
        {"a group picture", "Chart.MT", {}, {}, "g2/Chart.MT", kAssetLayoutFile},
        {"a bar-code file", "Card.INDD", {std::string(), false, false, true, true}, {}, "g1/Card.INDD",
         kAssetBarCodeFile},
        {"a full path", At("g2/only2.tif"), {}, {}, "g2/only2.tif", kAssetGenericFile},
        {"a full path to a folder", At("g1/Logo.tif"), {}, {}, nullptr, 0},
        {"a relative path is no full path", "g2/only2.tif", {}, {}, nullptr, 0},
        {"a full path to nothing", At("g2/none.tif"), {}, {}, nullptr, 0},
        {"nowhere", "nowhere.tif", {}, {}, nullptr, 0},
        {"no folder at all", "only2.tif", {},
         {{kSearchDocumentFolder, 0}, {kSearchDataFolder, 0}, {kPrefsAssetFolders, 0},
          {kPrefsAssetFolders + 3 * kPrefsAssetFolderSize, 0}},
         nullptr, 0},
        {"a URL is not fetched", "http://localhost:1/g2/only2.tif", {}, {}, nullptr, 0},
        {"a ./ name of a document without a file", "./images/a.tif", {std::string(), false, false, true, false, true},
         {}, nullptr, 0},
    };
    // The copy includes the search folders written by SetUp. Restoring the default settings
    // between cases would lose them.
    const appPrefsRec saved = GetAppPrefs();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Without this the answer for both.tif from the case before would come back from the
        // registry, and the changed settings would not be tested.
        ClearAssetRegistry();
        GetAppPrefs() = saved;
        for (const auto& [offset, value] : c.prefs)
            GetAppPrefs().SetByte(offset, value);
        const Located l = Locate(c.name, c.options);
        // A missing asset is not an error: the status stays 0 and the found flag gives the answer.
        EXPECT_EQ(l.result, 0);
        EXPECT_EQ(l.found, c.expected != nullptr);
        // Starting at -1 shows that both counts are written. One lookup makes exactly one entry,
        // found or missing, so its index is 0.
        int32 found = -1;
        int32 missing = -1;
        CountRegisteredAssets(&found, &missing);
        EXPECT_EQ(found, c.expected ? 1 : 0);
        EXPECT_EQ(missing, c.expected ? 0 : 1);
        EXPECT_EQ(l.index, 0u);
        if (!c.expected)
            continue;
        EXPECT_EQ(l.path, At(c.expected));
        EXPECT_EQ(l.type, c.type);
        PMString path;
        ASSERT_TRUE(GetRegisteredAsset(0, nullptr, &path, nullptr, nullptr, nullptr));
        // The registry keeps the resolved full path, even when the lookup was made with a bare or
        // relative name.
        EXPECT_EQ(path.GetUTF8String(), At(c.expected));
    }
    GetAppPrefs() = saved;
}

TEST_F(AssetLocation, AMasterSpreadNamedLikeTheAssetComesAfterTheFolders)
{
    const std::string master = MasterName();
    Options masters;
    masters.tryMasterSpread = true;
    Located l = Locate(master, masters);
    EXPECT_TRUE(l.found);
    // For a master spread the path out holds the spread's name, not a file path, so callers have
    // to look at the type before opening it.
    EXPECT_EQ(l.path, master);
    EXPECT_EQ(l.type, kAssetMasterSpread);
    int32 type = -1;
    ASSERT_TRUE(GetRegisteredAsset(l.index, nullptr, nullptr, nullptr, &type, nullptr));
    EXPECT_EQ(type, kAssetMasterSpread);

    // Without the flag the name is missing; a file of that name wins over it.
    ClearAssetRegistry();
    EXPECT_FALSE(Locate(master).found);
    // The name was just registered as missing, and that answer would hide the file created next.
    ClearAssetRegistry();
    // The file goes into g2, the last folder searched. That it still wins shows that master
    // spreads are tried after all the folders.
    WriteFileInFolders(root / "g2" / master, "file");
    l = Locate(master, masters);
    EXPECT_EQ(l.path, (root / "g2" / master).string());
    EXPECT_EQ(l.type, kAssetGenericFile);
}

TEST_F(AssetLocation, AMissingNameIsSearchedAndLoggedOncePerRun)
{
    const std::string log = (root / "run.log").string();
    // With a module-driven run and a log file set, missing names go to the log and no host warning
    // is raised. WithoutARunLogTheMissingNameIsAHostWarning covers the other way.
    SetModuleDrivenRun(true);
    ASSERT_EQ(SetLogFilePath(log.c_str()), 0);

    EXPECT_FALSE(Locate("late.tif").found);
    // The file appears; the registry still answers missing without a search.
    WriteFileInFolders(root / "g2" / "late.tif", "late");
    // The other spelling gets the same index, so registry names are compared without regard to
    // case.
    const Located again = Locate("LATE.tif");
    EXPECT_FALSE(again.found);
    EXPECT_EQ(again.index, 0u);
    EXPECT_FALSE(Locate(At("g2/none.tif")).found);
    const Located noneAgain = Locate(At("g2/none.tif"));
    EXPECT_FALSE(noneAgain.found);
    // The missing full path is a second entry after late.tif, and asking again returns that entry
    // instead of adding a third.
    EXPECT_EQ(noneAgain.index, 1u);

    const std::string text = test_support::ReadFileBytes(log);
    // Four failed lookups leave two lines, one per name. Folders are listed in search order
    // without their sub-folders, a full path gets a text without folders, and each line ends in a
    // carriage return.
    const std::string expected = "Missing asset \"late.tif\": not found in " + At("Jobs/x") + ", " + At("data") +
                                 ", " + At("g1") + ", " + At("g2") + ".\r" + "Missing asset \"" + At("g2/none.tif") +
                                 "\": there is no such file.\r";
    EXPECT_EQ(text, expected);
    EXPECT_TRUE(Warnings().empty());

    // The next run searches again and finds it.
    ClearAssetRegistry();
    const Located next = Locate("late.tif");
    EXPECT_TRUE(next.found);
    EXPECT_EQ(next.path, At("g2/late.tif"));
    // A successful lookup adds nothing to the log.
    EXPECT_EQ(test_support::ReadFileBytes(log), expected);
    // TearDown does not call this setter, so the test puts the flag back itself.
    SetModuleDrivenRun(false);
}

TEST_F(AssetLocation, WithoutARunLogTheMissingNameIsAHostWarning)
{
    EXPECT_FALSE(Locate("nowhere.tif").found);
    EXPECT_FALSE(Locate("nowhere.tif").found);
    // The second lookup is answered from the registry and does not warn again.
    ASSERT_EQ(Warnings().size(), 1u);
    EXPECT_NE(Warnings()[0].find("\"nowhere.tif\""), std::string::npos);
    EXPECT_NE(Warnings()[0].find(At("g2")), std::string::npos);

    // Names holding the text markers are logged as they are.
    EXPECT_FALSE(Locate("^1^0.tif").found);
    // The message is built from a text with numbered markers. A name that contains such markers
    // must not have them replaced by the other values.
    ASSERT_EQ(Warnings().size(), 2u);
    // Position 0 means that the warning begins with this text, with the name unchanged.
    EXPECT_EQ(Warnings()[1].find("Missing asset \"^1^0.tif\": not found in " + At("Jobs/x")), 0u);
}

TEST_F(AssetLocation, TheRegistryKeepsTheFirstTypeAndTheFoundPath)
{
    const std::string card = At("g1/Card.INDD");
    Located first = Locate(card);
    EXPECT_EQ(first.type, kAssetLayoutFile);
    Options barCode;
    barCode.isBarCode = true;
    const Located second = Locate(card, barCode);
    EXPECT_TRUE(second.found);
    // For a full path the type follows the flag of the current call, while the registry entry made
    // by the first call keeps its layout type, as the check below shows.
    EXPECT_EQ(second.type, kAssetBarCodeFile);
    EXPECT_EQ(second.index, first.index);
    int32 type = -1;
    ASSERT_TRUE(GetRegisteredAsset(first.index, nullptr, nullptr, nullptr, &type, nullptr));
    EXPECT_EQ(type, kAssetLayoutFile);

    // A bare name found once is answered from the registry, type included,
    // even after its file is gone.
    const Located bare = Locate("Card.INDD");
    ASSERT_TRUE(bare.found);
    fs::remove(root / "g1" / "Card.INDD");
    // Three things show that no search takes place: the file is gone, the lower-case name matches
    // the document's own file in the folder searched first, and the bar-code flag does not change
    // the type. The answer is still the registered one.
    const Located cached = Locate("card.indd", barCode);
    EXPECT_TRUE(cached.found);
    EXPECT_EQ(cached.path, bare.path);
    EXPECT_EQ(cached.type, kAssetLayoutFile);
    EXPECT_EQ(cached.index, bare.index);
}

TEST_F(AssetLocation, ProductModeOneAndNoRegisterFlagRegisterNothing)
{
    for (const bool tarifex : {true, false}) {
        SCOPED_TRACE(tarifex ? "product mode 1" : "register flag off");
        ClearAssetRegistry();
        SetCurrentProductMode(tarifex ? kTarifexMode : kCorvaneMode);
        Options o;
        // Each round has just one reason not to register: the first asks for it in mode 1, the
        // second uses the registering mode with the flag off.
        o.registerIt = tarifex;   // mode 1 registers nothing even when asked
        const Located l = Locate("g12.tif", o);
        EXPECT_TRUE(l.found);
        EXPECT_EQ(l.path, At("g1/g12.tif"));
        EXPECT_EQ(l.index, 999u) << "no index without registration";
        EXPECT_FALSE(Locate("nowhere.tif", o).found);
        // Entry 0 does not exist, so neither the found name nor the missing one was registered.
        EXPECT_FALSE(GetRegisteredAsset(0, nullptr, nullptr, nullptr, nullptr, nullptr));
    }
    SetCurrentProductMode(kCorvaneMode);
}

TEST_F(AssetLocation, ArgumentsThatStopTheLookup)
{
    char name[kAssetPathBufferSize] = "g12.tif";
    char empty[kAssetPathBufferSize] = "";
    char path[kAssetPathBufferSize] = "untouched";
    // True and "untouched" are values that a lookup starting its work would replace, so they
    // reveal whether a refused call wrote to its outs.
    bool found = true;
    // An incoming status other than 0 is handed back unchanged and the lookup does nothing.
    EXPECT_EQ(LocateAssetFile(doc.db, name, kAssetNameUTF8, "", false, false, true, false, 1, path, &found, nullptr,
                              nullptr, nullptr, 37),
              37);
    EXPECT_EQ(LocateAssetFile(doc.db, nullptr, kAssetNameUTF8, "", false, false, true, false, 1, path, &found,
                              nullptr, nullptr, nullptr, 0),
              0);
    // A null base folder stops the lookup, like a null name or a null path buffer. An empty string
    // is the way to say that there is no base folder.
    EXPECT_EQ(LocateAssetFile(doc.db, name, kAssetNameUTF8, nullptr, false, false, true, false, 1, path, &found,
                              nullptr, nullptr, nullptr, 0),
              0);
    EXPECT_EQ(LocateAssetFile(doc.db, name, kAssetNameUTF8, "", false, false, true, false, 1, nullptr, &found,
                              nullptr, nullptr, nullptr, 0),
              0);
    EXPECT_TRUE(found) << "nothing done";
    EXPECT_STREQ(path, "untouched");
    // An empty name is handled differently from a null one: the found flag is reset to false,
    // though nothing enters the registry.
    EXPECT_EQ(LocateAssetFile(doc.db, empty, kAssetNameUTF8, "", false, false, true, false, 1, path, &found, nullptr,
                              nullptr, nullptr, 0),
              0);
    EXPECT_FALSE(found);
    EXPECT_FALSE(GetRegisteredAsset(0, nullptr, nullptr, nullptr, nullptr, nullptr));

    // A name in the platform encoding.
    WriteFileInFolders(root / "g2" / "Caf\xC3\xA9.tif", "x");
    // Byte 0x8E is the e with acute accent in Mac Roman, while the file's name on disk holds it as
    // the UTF-8 bytes C3 A9. The name has to be converted before the search, and the path comes
    // back as UTF-8.
    char platformName[kAssetPathBufferSize] = "Caf\x8E.tif";
    EXPECT_EQ(LocateAssetFile(doc.db, platformName, kAssetNamePlatform, "", false, false, true, false, 1, path,
                              &found, nullptr, nullptr, nullptr, 0),
              0);
    EXPECT_TRUE(found);
    EXPECT_EQ(std::string(path), At("g2/Caf\xC3\xA9.tif"));
}

TEST_F(AssetLocation, SearchAssetFoldersWalksDepthFirstInNameOrder)
{
    // The files under b are created before those under a, so creation order cannot pass for name
    // order.
    for (const char* file : {"walk/b/t.tif", "walk/a/x/t.tif", "walk/a/y/u.tif", "walk/c/u.tif"})
        WriteFileInFolders(root / file, file);
    // A search level by level would find walk/b/t.tif first, since it lies one folder higher than
    // walk/a/x/t.tif. Expecting the latter shows that a is searched to the bottom before b.
    struct Case {
        const char* name;
        bool recurse;
        const char* expected;
    } cases[] = {
        {"t.tif", true, "walk/a/x/t.tif"},   // a's sub-folders before b
        {"u.tif", true, "walk/a/y/u.tif"},
        {"t.tif", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char folder[kAssetPathBufferSize];
        std::snprintf(folder, sizeof folder, "%s", At("walk").c_str());
        IDFile file;
        // The value 7 is neither answer, so both 0 and 1 have to be written by the call.
        int16 found = 7;
        EXPECT_EQ(SearchAssetFolders(PMString(c.name), folder, c.recurse, &file, &found), 0);
        EXPECT_EQ(found, c.expected ? 1 : 0);
        if (c.expected) {
            EXPECT_EQ(file.GetPath(), At(c.expected));
        }
        // The folder is passed in a writable buffer, which must hold the starting folder again
        // after the walk through the sub-folders.
        EXPECT_STREQ(folder, At("walk").c_str());
    }
    char folder[kAssetPathBufferSize];
    std::snprintf(folder, sizeof folder, "%s", At("no-such-folder").c_str());
    int16 found = 7;
    IDFile file;
    // A starting folder that does not exist gives -1, unlike a name that is merely not found,
    // which gives 0. The found flag is cleared in both cases.
    EXPECT_EQ(SearchAssetFolders(PMString("t.tif"), folder, true, &file, &found), -1);
    EXPECT_EQ(found, 0);
}

TEST_F(AssetLocation, DocumentFolderPath)
{
    char path[kAssetPathBufferSize] = "untouched";
    GetDocumentFolderPath(doc.db, path, sizeof path);
    // The folder comes back without a trailing slash.
    EXPECT_EQ(std::string(path), At("Jobs/x"));
    // The size needed includes the terminator: a folder of 9 characters needs 10 bytes. The next
    // call offers one byte less and must give an empty text, because a shortened path could name
    // another folder.
    const size_t fits = std::strlen(path) + 1;
    GetDocumentFolderPath(doc.db, path, int32(fits - 1));
    EXPECT_STREQ(path, "") << "a folder that does not fit is not cut";
    GetDocumentFolderPath(nullptr, path, sizeof path);
    EXPECT_STREQ(path, "");
    UIDRef untitled;
    ASSERT_EQ(host::NewDocument(&untitled), kSuccess);
    // The buffer is filled again so that the empty result has to come from the call for the
    // unsaved document and not from the one before.
    std::snprintf(path, sizeof path, "untouched");
    GetDocumentFolderPath(untitled.db, path, sizeof path);
    EXPECT_STREQ(path, "");
}

}  // namespace
