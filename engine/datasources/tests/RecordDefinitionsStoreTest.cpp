// The record-definitions store: saving through "rds.tmp" (and what a failure
// leaves), the order that keeps a saved file readable, imports and exports
// and their round trip, reset and reload, and the definition texts that
// documents carry: what they may bring to this server and what they never
// carry.
#include "engine/datasources/RecordDefinitionsStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/FileSizeLimit.h"
#include "engine/datasources/tests/RecordDefinitionsDamageCases.h"
#include "engine/datasources/tests/RecordDefinitionsTestSupport.h"
#include "engine/shell/Alerts.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/DateTime.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/MessageKeys.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/StringTables.h"

namespace {

using namespace rds_test;

// Runs the store against an engine file on disk: it loads a text, saves, resets, imports, exports
// or installs a document's definition, and then checks the loaded set, the file, the alerts and
// the copies kept beside the file. Def builds signed definitions with their parts, so a load of
// them finds nothing to repair. The loaded set, the current definition, the preferences and the
// alert log are global, so the fixture sets them up and takes them down around each test.
// Replacing the set frees its definitions, and tests therefore look them up again by name after a
// load or an import.
constexpr const char* kSigned = "\t\"TARNELLDEF\" signature;\r";

// The parts a first definition must have, or loading adds them back and takes
// the file for a cut one. They go after the definition's own statements.
constexpr const char* kParts = "\t\"S\" searchCriteria;\r\t\"E\" extractionRecord;\r\t\"Y\" styleRecord;\r";

// A signed definition with the given statements and its parts.
std::string Def(const std::string& name, const std::string& body = "")
{
    // The body must come before kParts. Those statements open blocks, and a definition-level
    // statement such as keyField would no longer reach the definition after them.
    return "\"" + name + "\" recordDefinition;\r" + kSigned + body + kParts;
}

// A text shorter than start compares as unequal, so an empty file gives false and needs no check
// of its own.
bool StartsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }
bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class RecordDefinitionsStoreTest : public RdsFolderTest {
protected:
    void SetUp() override
    {
        RdsFolderTest::SetUp();
        SetDefaultPreferences();
        InitEngineGlobals();
        // Alerts go to the log only, and the log is emptied, so a test can compare it with exactly
        // the alerts it expects.
        AlertLog::SetEchoToStderr(false);
        AlertLog::Clear();
    }
    void TearDown() override
    {
        // A test that met no damage on purpose leaves no kept copy: its texts
        // read cleanly.
        EXPECT_EQ(KeptCopies().size(), 0u);
        // Goes in the opposite order of SetUp: definitions first, then the globals, then the
        // folder fixture.
        DisposeRecordDefinitions(0);
        DisposeEngineGlobals();
        AlertLog::Clear();
        RdsFolderTest::TearDown();
    }

    // Loads the engine's file as it is on disk (written first when given).
    int16 Load(const std::optional<std::string>& text = std::nullopt)
    {
        // Drops the loaded set first, so a failed load leaves nothing loaded instead of the old
        // set. The test of reloading calls LoadRecordDefinitions directly for that reason.
        DisposeRecordDefinitions(0);
        if (text)
            WriteAll(DefinitionsFile(), *text);
        Str255 name = {0};
        return LoadRecordDefinitions(0, name, 0);
    }

    static rdsRec* Loaded() { return GetLoadedDefinitions(); }
    // Searches the set that is loaded at the time of the call. An answer from before a load, reset
    // or import must not be used after it.
    static ddfRec* Named(const std::string& name) { return Definition(Loaded(), name); }

    void MakeCurrent(const std::string& name)
    {
        // The current definition is held both as a name and as a pointer, and both are set here.
        // After a reset the expected current definition is the new one of that name, or none.
        PStrCopy(GetCurrentDefinitionName(), P(name));
        SetCurrentDefinition(Named(name));
    }

    fs::path Folder() const { return DefinitionsFile().parent_path(); }
    // Kept copies of files that did not read cleanly, by name.
    std::vector<fs::path> KeptCopies() const
    {
        std::vector<fs::path> kept;
        // A directory iterator on a missing folder would throw, and TearDown calls this for tests
        // that made no file at all.
        if (fs::exists(Folder()))
            for (const fs::directory_entry& e : fs::directory_iterator(Folder()))
                if (StartsWith(e.path().filename().string(), "Record Definitions.unreadable-"))
                    kept.push_back(e.path());
        // Directory order is unspecified. Sorting lets a test compare two listings directly and
        // take kept[0] as a fixed choice.
        std::sort(kept.begin(), kept.end());
        return kept;
    }
    void RemoveKeptCopies() const
    {
        for (const fs::path& p : KeptCopies())
            fs::remove(p);
    }
    // The save writes its text here and then exchanges it with the real file, so a leftover of
    // this name means a save that did not tidy up.
    fs::path SaveFile() const { return Folder() / "rds.tmp"; }
    std::string FileText() const { return ReadAll(DefinitionsFile()); }
};

// ---- Saving -------------------------------------------------------------------------

struct SaveFailure {
    const char* name;
    int16 status;
    // Brings about one kind of failure in the folder of the engine's file. undo takes it away
    // again, so that the following save can show that the store recovers.
    std::function<void(const fs::path& folder)> inject;
    std::function<void(const fs::path& folder)> undo;
};

TEST_F(RecordDefinitionsStoreTest, FailedSaveLeavesTheOldFileWhole)
{
    const std::string old = Def("Archive");
    // Declared outside the cases because the limit has to outlast the function that sets it:
    // inject creates it, the save runs under it, and undo removes it.
    std::optional<test_support::FileSizeLimit> limit;
    const SaveFailure cases[] = {
        {"rds.tmp cannot be created", 46, [](const fs::path& f) { fs::create_directories(f / "rds.tmp"); },
         [](const fs::path& f) { fs::remove_all(f / "rds.tmp"); }},
        {"a write fails in the middle", 47,
         [&](const fs::path&) {
             // At most 512 bytes can be written to a file, so "rds.tmp" can be created but not
             // completed. Status 47 instead of 46 tells the two apart.
             limit.emplace(512);
             ASSERT_TRUE(limit->Active());
         },
         [&](const fs::path&) { limit.reset(); }},
        {"the exchange fails", 106,
         [](const fs::path& f) {
             // A folder that is not empty takes the place of the file. A rename cannot replace it,
             // so the save fails after its text was written in full.
             fs::remove(f / "Record Definitions");
             WriteAll(f / "Record Definitions" / "in the way", "x");
         },
         [](const fs::path& f) { fs::remove_all(f / "Record Definitions"); }},
    };
    for (const SaveFailure& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Load(old), 0);
        ASSERT_EQ(Loaded()->dirty, 1);   // the default definition was added

        c.inject(Folder());
        EXPECT_EQ(SaveRecordDefinitions(0), c.status);
        // In the exchange case a folder stands at this path, and there is no old text to compare.
        if (fs::is_regular_file(DefinitionsFile())) {
            EXPECT_EQ(FileText(), old);
        }
        // Asks for a regular file and not for mere existence, because in the first case "rds.tmp"
        // is the folder that the test itself put there.
        EXPECT_FALSE(fs::is_regular_file(SaveFile()));
        // The flag must survive the failure; a cleared one would make the unsaved changes look
        // saved.
        EXPECT_EQ(Loaded()->dirty, 1);
        c.undo(Folder());

        // The next save writes it, also when the file has gone.
        EXPECT_EQ(SaveRecordDefinitions(0), 0);
        EXPECT_EQ(Loaded()->dirty, 0);
        EXPECT_TRUE(StartsWith(FileText(), "\"Archive\" recordDefinition;\r"));
        EXPECT_TRUE(Holds(FileText(), "\"Default\" recordDefinition;\r"));
        EXPECT_FALSE(fs::exists(SaveFile()));
    }
}

TEST_F(RecordDefinitionsStoreTest, OwnFileKeepsCredentialsOnlyForItsOwner)
{
    ASSERT_EQ(Load(ReadAll(FixturePath("AllKeywords.txt"))), 0);
    ASSERT_EQ(SaveRecordDefinitions(0), 0);
    const std::string own = FileText();
    EXPECT_TRUE(Holds(own, "\"db user\" odbcUserId;"));
    EXPECT_TRUE(Holds(own, "\"web;pass,word\" httpPassword;"));
    const fs::perms shared = fs::perms::group_all | fs::perms::others_all;
    EXPECT_EQ(fs::status(DefinitionsFile()).permissions() & shared, fs::perms::none);

    // What leaves the engine carries no user name and no password.
    const fs::path exported = root / "Exported.txt";
    // The same loaded set that was just written with its credentials is exported, so the
    // difference lies in the way of writing and not in the data.
    ASSERT_EQ(SaveDefinitionSetAs(Loaded(), exported.c_str(), 0), 0);
    Handle text = nullptr;
    // The name is given in lower case while the definition is "Customers": the look-up ignores
    // case.
    ASSERT_EQ(ExportDefinitionToHandle(P("customers"), &text, 0), 0);
    ASSERT_NE(text, nullptr);
    for (const std::string& leaving : {ReadAll(exported), TextOf(text)}) {
        EXPECT_TRUE(Holds(leaving, "\"crm\" odbcDataSourceName;"));
        // The keywords are searched for as well as the values, so a statement with an emptied
        // value would also be found.
        for (const char* secret : {"UserId", "Password", "db user", "s3cret", "web user", "web;pass"})
            EXPECT_FALSE(Holds(leaving, secret)) << secret;
    }
    DisposeHandle(text);
    // Exporting is reading only; it must not mark the set as changed.
    EXPECT_EQ(Loaded()->dirty, 0);
}

struct WriteOrderCase {
    const char* name;
    std::string text;
    // Changes the loaded set in memory before the save, for states that no readable file could
    // bring about.
    std::function<void()> prepare;   // after loading
    const char* firstWritten;
    // Counts the default definition too, which loading adds where the text has none.
    int32 definitions;   // read back
    std::function<void()> checkReloaded;
};

TEST_F(RecordDefinitionsStoreTest, SavedFileStartsSignedAndReadsBack)
{
    // More than the reader's first 8,192 bytes of field names.
    std::string fields;
    // The 800 entries take 9 x 12 + 90 x 14 + 701 x 16 = 12,584 bytes. Were this unsigned
    // definition written first, as its name would have it, the signature after it would lie beyond
    // the part that the reader searches and the saved file would be rejected.
    for (int i = 1; i <= 800; ++i)
        fields += std::to_string(i) + ":\"Field " + std::to_string(i) + "\" ";
    const std::string bigUnsigned = "\"Aaa\" recordDefinition;\r\t" + fields + "fieldName;\r" + kParts;

    // The save puts a signed definition first, or signs the first one if there is none. In the
    // third case a signed "Aaa" exists, but moving it ahead of its unsigned namesake would make
    // the look-up by name find "K2" after reloading. The signed "Default" goes first instead, and
    // "K1" stays the one found.
    const WriteOrderCase cases[] = {
        {"the first definition is unsigned", Def("Bbb") + bigUnsigned, [] {}, "Bbb", 3,
         [] {
             ddfRec* aaa = Named("Aaa");
             ASSERT_NE(aaa, nullptr);
             EXPECT_EQ(CountFieldNames(aaa->fieldNames), 800);
             EXPECT_TRUE(aaa->signature == nullptr || aaa->signature[0] == 0);
         }},
        {"no definition is signed", Def("Aaa"),
         [] {
             for (const char* n : {"Aaa", "Default"})
                 ASSERT_EQ(SetPooledPString(Loaded(), &Named(n)->signature, P(""), 0), 0);
         },
         "Aaa", 2, [] { EXPECT_EQ(S(Named("Aaa")->signature), "TARNELLDEF"); }},
        {"an unsigned definition of the same name comes first",
         "\"Aaa\" recordDefinition;\r\t\"K1\" keyField;\r" + std::string(kParts) + Def("Aaa", "\t\"K2\" keyField;\r"), [] {},
         "Default", 3,
         [] { EXPECT_EQ(S(Named("Aaa")->keyField), "K1"); }},
    };
    for (const WriteOrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Load(c.text), 0);
        c.prepare();
        // Makes sure there is a changed set to write, whatever the load and prepare left in the
        // flag.
        Loaded()->dirty = 1;
        ASSERT_EQ(SaveRecordDefinitions(0), 0);
        // The writer puts an empty line after the opening statement, which Def does not. The
        // double line end thus shows that the file was written anew and is not still the text of
        // the test.
        EXPECT_TRUE(StartsWith(FileText(), std::string("\"") + c.firstWritten + "\" recordDefinition;\r\r\t"));

        ASSERT_EQ(Load(), 0);
        // Reading back must find nothing to add or repair; otherwise each start of the engine
        // would change its own file again.
        EXPECT_EQ(Loaded()->dirty, 0);
        EXPECT_EQ(CountDefinitions(Loaded()), c.definitions);
        c.checkReloaded();
    }
}

// ---- Files that did not read cleanly --------------------------------------------------

fs::perms Mode(const fs::path& p) { return fs::status(p).permissions() & fs::perms::mask; }

std::vector<std::string> AlertTexts(AlertKind kind)
{
    std::vector<std::string> texts;
    // Keeps the order in which the alerts were raised, so tests can compare whole lists or take
    // the last one.
    for (const AlertRecord& a : AlertLog::Records())
        if (a.kind == kind)
            texts.push_back(a.text);
    return texts;
}

TEST_F(RecordDefinitionsStoreTest, DamagedFileIsKeptBesideBeforeItIsReplaced)
{
    struct Mode_ {
        fs::perms original;
        fs::perms kept;
    };
    // A kept copy is never readable by more than its owner, nor more than
    // the file was.
    const Mode_ modes[] = {{fs::perms(0644), fs::perms(0600)}, {fs::perms(0400), fs::perms(0400)}};
    for (const DamageCase& c : DamageCases()) {
        for (const Mode_& m : modes) {
            SCOPED_TRACE(std::string(c.name) + ", mode " + std::to_string(int(m.original)));
            AlertLog::Clear();
            WriteAll(DefinitionsFile(), c.text);
            fs::permissions(DefinitionsFile(), m.original);
            ASSERT_EQ(Load(), 0);

            // The engine goes on with what was read, and says where the file
            // as it was is kept.
            EXPECT_NE(Named(c.survivor), nullptr);
            const std::vector<fs::path> kept = KeptCopies();
            // Fatal, since kept[0] is read next. Exactly one copy also shows that a single load
            // does not keep the file twice.
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_EQ(ReadAll(kept[0]), c.text);
            EXPECT_EQ(Mode(kept[0]), m.kept);
            // Compares the whole list: one error, with the reason for this kind of damage and the
            // full path of the copy.
            EXPECT_EQ(AlertTexts(AlertKind::Error),
                      std::vector<std::string>{KeptNote(c.reasonMessage, kept[0].string())});
            EXPECT_EQ(FileText(), c.text);   // replaced only by a save
            // What was read differs from the file, so the set counts as changed and the next save
            // will replace the damaged text.
            EXPECT_EQ(Loaded()->dirty, 1);

            // The save writes what was read, readable by the owner alone, and
            // leaves the copy as it is; the next load reads cleanly.
            fs::permissions(DefinitionsFile(), fs::perms(0644));
            ASSERT_EQ(SaveRecordDefinitions(0), 0);
            EXPECT_NE(FileText(), c.text);
            // The file was opened up to 0644 just before the save, so 0600 must come from the save
            // itself and is not taken over from the old file.
            EXPECT_EQ(Mode(DefinitionsFile()), fs::perms(0600));
            EXPECT_EQ(ReadAll(kept[0]), c.text);
            AlertLog::Clear();
            ASSERT_EQ(Load(), 0);
            EXPECT_EQ(Loaded()->dirty, 0);
            EXPECT_NE(Named(c.survivor), nullptr);
            // The same list as before: neither the save nor a load of the repaired file makes a
            // further copy.
            EXPECT_EQ(KeptCopies(), kept);
            EXPECT_TRUE(AlertLog::Records().empty());
            // TearDown expects no kept copies, and the next round expects to find exactly one.
            RemoveKeptCopies();
        }
    }
}

TEST_F(RecordDefinitionsStoreTest, KeptCopiesNeverReplaceEarlierOnes)
{
    const DamageCase c = DamageCases()[0];
    // Whatever the time stamp of the copy, its plain name is taken.
    int32 seconds = 0;
    // Takes the names of this second and the next two, so that a load that starts a moment later
    // still meets a name in use.
    GetCurrentSeconds(&seconds);
    std::vector<fs::path> earlier;
    for (int32 s = seconds; s <= seconds + 2; ++s) {
        dateRec d{};
        SecondsToDateRec(uint32(s), &d);
        char stamp[64];
        std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", d.year, d.month, d.day, d.hour, d.minute,
                      d.second);
        earlier.push_back(Folder() / (std::string("Record Definitions.unreadable-") + stamp));
        WriteAll(earlier.back(), "earlier copy");
    }
    // Two loads of the same damaged text have to give two copies, each under a name that differs
    // from the three taken ones and from the other.
    for (int load = 0; load < 2; ++load) {
        WriteAll(DefinitionsFile(), c.text);
        ASSERT_EQ(Load(), 0);
    }
    const std::vector<fs::path> kept = KeptCopies();
    // Three earlier files and two new ones. An overwritten file would make the total too small.
    ASSERT_EQ(kept.size(), earlier.size() + 2);
    int copies = 0;
    for (const fs::path& p : kept) {
        const bool isEarlier = std::find(earlier.begin(), earlier.end(), p) != earlier.end();
        // Checking the content matters as much as the count: an earlier copy must still hold its
        // own text.
        EXPECT_EQ(ReadAll(p), isEarlier ? "earlier copy" : c.text) << p;
        copies += isEarlier ? 0 : 1;
    }
    EXPECT_EQ(copies, 2);
    EXPECT_EQ(AlertTexts(AlertKind::Error).size(), 2u);
    RemoveKeptCopies();
}

TEST_F(RecordDefinitionsStoreTest, DamagedFileOfWhichNoCopyCanBeKeptIsNotReplaced)
{
    // Large enough that no copy of it can be written under the limit below,
    // while what was read from it can.
    const std::string damaged =
        DamagedDefinition("Archive", "\t\"ID keyField;\r") + "\t\"" + std::string(40000, 'x') + "\" notes;\r";
    WriteAll(DefinitionsFile(), damaged);
    const fs::path import = root / "import.txt";
    // Written before the limit is in force, so that the import file itself is whole.
    WriteAll(import, Def("Imported"));
    {
        // Lies between the sizes of the two files: the damaged text has over 40,000 bytes and
        // cannot be copied, while the cut-down set that was read would fit. The limit ends with
        // this block.
        test_support::FileSizeLimit limit(16384);
        ASSERT_TRUE(limit.Active());
        ASSERT_EQ(Load(), 0);
        EXPECT_EQ(AlertTexts(AlertKind::Error),
                  std::vector<std::string>{EngineText(GetErrKey(kRdsCannotKeepDamagedFile))});
        EXPECT_NE(Named("Archive"), nullptr);

        // Neither the idle save nor an import replaces it meanwhile.
        EXPECT_EQ(SaveRecordDefinitions(0), 0);
        // The save answers 0 and yet writes nothing. The flag stays set, so the work is put off
        // and not lost.
        EXPECT_EQ(Loaded()->dirty, 1);
        int16 cancelled = 0;
        Str255 name = {0};
        // Unlike the idle save, an import reports the obstacle to its caller and leaves the loaded
        // set in place.
        EXPECT_EQ(ImportRecordDefinitions(&cancelled, name, import.c_str(), 0), kRdsCannotKeepDamagedFile);
        EXPECT_NE(Named("Archive"), nullptr);
        EXPECT_EQ(FileText(), damaged);
        EXPECT_TRUE(KeptCopies().empty());
        EXPECT_FALSE(fs::exists(SaveFile()));
        // The load raised the alert; the save and the import that met the same obstacle must not
        // repeat it.
        EXPECT_EQ(AlertTexts(AlertKind::Error).size(), 1u);   // said once
    }
    // Once a copy can be kept, the next save keeps it and then writes.
    ASSERT_EQ(SaveRecordDefinitions(0), 0);
    const std::vector<fs::path> kept = KeptCopies();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(ReadAll(kept[0]), damaged);
    // Only the last alert is compared, because the one from the load is still in the log before
    // it.
    EXPECT_EQ(AlertTexts(AlertKind::Error).back(), KeptNote(237, kept[0].string()));
    EXPECT_NE(FileText(), damaged);
    EXPECT_EQ(Loaded()->dirty, 0);
    RemoveKeptCopies();
}

TEST_F(RecordDefinitionsStoreTest, DamageIsLoggedInModuleDrivenRuns)
{
    const DamageCase c = DamageCases()[1];
    const fs::path log = root / "run.log";
    struct Run {
        const char* name;
        bool logFile;
        AlertKind alert;   // where it is said besides
        size_t alerts;
    } runs[] = {
        {"with a log file", true, AlertKind::Error, 0},
        {"without one, the host's log", false, AlertKind::Warning, 1},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.name);
        AlertLog::Clear();
        SetLogFilePath(r.logFile ? log.c_str() : nullptr);
        // Set around the load alone, so that the checks below and later tests run as ordinary
        // runs.
        SetModuleDrivenRun(true);
        WriteAll(DefinitionsFile(), c.text);
        ASSERT_EQ(Load(), 0);
        SetModuleDrivenRun(false);
        const std::vector<fs::path> kept = KeptCopies();
        ASSERT_EQ(kept.size(), 1u);
        const std::string note = KeptNote(c.reasonMessage, kept[0].string());
        // With a log file no error alert may appear besides. Without one the note comes as a
        // warning, the kind that r.alert names for that run.
        EXPECT_EQ(AlertTexts(r.alert).size(), r.alerts);
        if (r.logFile) {
            // A line in the log file holds at most 255 characters of the note and ends with a
            // carriage return. The comparison covers the whole file, so a second line would fail
            // it.
            EXPECT_EQ(ReadAll(log), note.substr(0, 255) + "\r");
        } else {
            EXPECT_EQ(AlertTexts(AlertKind::Warning), std::vector<std::string>{note});
        }
        // The path is global state; left in place it would send the notes of later tests into this
        // file.
        SetLogFilePath(nullptr);
        RemoveKeptCopies();
    }
}

// ---- Reset, reload, look-ups ----------------------------------------------------------

TEST_F(RecordDefinitionsStoreTest, ResetLeavesAFreshDefaultAndNoStaleCurrentDefinition)
{
    // The reset removes "Archive" altogether but makes a new "Default", so the current definition
    // must become null in one round and the new object in the other.
    for (const char* current : {"Archive", "Default"}) {
        SCOPED_TRACE(current);
        ASSERT_EQ(Load(Def("Archive") + Def("Default", "\t\"Changed\" keyField;\r")), 0);
        // Clears the dirty flag, so the 1 expected later is the work of the reset.
        ASSERT_EQ(SaveRecordDefinitions(0), 0);
        MakeCurrent(current);

        EXPECT_EQ(ResetRecordDefinitions(0), 0);
        EXPECT_EQ(CountDefinitions(Loaded()), 1);
        ddfRec* fresh = Named("Default");
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(S(fresh->keyField), "");
        EXPECT_NE(fresh->extractionRecords[0], nullptr);
        EXPECT_EQ(Loaded()->dirty, 1);
        EXPECT_EQ(GetCurrentDefinition(), std::string(current) == "Default" ? fresh : nullptr);
    }
    // A nonzero last argument is an error from an earlier step and is handed back as it is. Calls
    // can be chained that way; the look-up of positions and the install of definitions do the
    // same.
    EXPECT_EQ(ResetRecordDefinitions(7), 7);
}

TEST_F(RecordDefinitionsStoreTest, ReloadReplacesTheLoadedSetOrKeepsItOnFailure)
{
    ASSERT_EQ(Load(Def("Archive")), 0);
    ASSERT_EQ(SaveRecordDefinitions(0), 0);
    Str255 name = {0};
    // Called with a set still loaded, which the Load helper would have dropped first.
    ASSERT_EQ(LoadRecordDefinitions(0, name, 0), 0);
    // The sets form a ring, so a set whose next is itself is the only one.
    EXPECT_EQ(Loaded()->next, Loaded());   // one set, not two
    EXPECT_NE(Named("Archive"), nullptr);

    rdsRec* before = Loaded();
    WriteAll(DefinitionsFile(), "\"Unsigned\" recordDefinition;\r");
    EXPECT_EQ(LoadRecordDefinitions(0, name, 0), kRdsNoSignature);
    // The same object, not just the same content: the old set is given up only after the new file
    // has been read.
    EXPECT_EQ(Loaded(), before);
    EXPECT_EQ(Loaded()->next, Loaded());
}

TEST_F(RecordDefinitionsStoreTest, PositionsOfDefinitions)
{
    int32 position = 99;
    EXPECT_EQ(GetRecordDefinitionIndex(nullptr, &position, 0), 0);
    EXPECT_EQ(position, 99);   // nothing loaded

    ASSERT_EQ(Load(Def("Archive")), 0);
    EXPECT_EQ(GetRecordDefinitionIndex(Named("Default"), &position, 0), 0);
    // Positions count from 0 in order of name, so "Default" follows "Archive". A definition that
    // is not in the set gives -1.
    EXPECT_EQ(position, 1);
    ddfRec other{};
    EXPECT_EQ(GetRecordDefinitionIndex(&other, &position, 0), 0);
    EXPECT_EQ(position, -1);
    EXPECT_EQ(GetRecordDefinitionIndex(Named("Archive"), &position, 5), 5);
    // "Archive" is at position 0, but with an error passed in the output is left as the call
    // before it set it.
    EXPECT_EQ(position, -1);
}

// ---- Import and export ----------------------------------------------------------------

TEST_F(RecordDefinitionsStoreTest, ImportExportRoundTripIsByteIdentical)
{
    ASSERT_EQ(Load(), 0);
    const fs::path source = root / "All Keywords.txt";
    WriteAll(source, ReadAll(FixturePath("AllKeywords.txt")));

    int16 cancelled = 1;
    Str255 name = {0};
    ASSERT_EQ(ImportRecordDefinitions(&cancelled, name, source.c_str(), 0), 0);
    EXPECT_EQ(cancelled, 0);
    // The import hands back the name of the definition that is current afterwards, not the name of
    // the file.
    EXPECT_EQ(S(name), "Default");
    // The imported set takes over the identity of the engine's own. Had it kept the name and path
    // of the source, later saves would go into the user's file.
    EXPECT_EQ(S(Loaded()->name), "Record Definitions");
    EXPECT_EQ(std::string(Loaded()->path), DefinitionsFile().string());
    // The engine's file holds the import at once, with its credentials.
    EXPECT_TRUE(Holds(FileText(), "\"Orders\" recordDefinition;"));
    EXPECT_TRUE(Holds(FileText(), "\"web user\" httpUserId;"));

    const fs::path first = root / "first export.txt";
    const fs::path second = root / "second export.txt";
    ASSERT_EQ(SaveDefinitionSetAs(Loaded(), first.c_str(), 0), 0);
    // Imports the first export, which has no credentials, over a set that has them. The second
    // export equals the first, so reading and writing lose nothing else on the way.
    ASSERT_EQ(ImportRecordDefinitions(&cancelled, name, first.c_str(), 0), 0);
    ASSERT_EQ(SaveDefinitionSetAs(Loaded(), second.c_str(), 0), 0);
    EXPECT_EQ(ReadAll(second), ReadAll(first));
    EXPECT_FALSE(Holds(ReadAll(first), "UserId"));
    EXPECT_EQ(CountDefinitions(Loaded()), 3);

    // The export carried no credentials; the local ones of the same sources
    // were kept.
    EXPECT_EQ(S(Named("Orders")->httpUserId), "web user");
    // The value contains quotes, so it also went through escaping and back when the engine's file
    // was written.
    EXPECT_EQ(S(Named("Customers")->odbcPassword), "s3cret \"quoted\" pass");
    EXPECT_TRUE(Holds(FileText(), "\"web;pass,word\" httpPassword;"));
    EXPECT_FALSE(fs::exists(Folder() / "rds.tmp"));
    // The export went to another folder than the engine's file, so a leftover is looked for there
    // too.
    EXPECT_FALSE(fs::exists(root / "rds.tmp"));
    EXPECT_EQ(SaveDefinitionSetAs(Loaded(), "", 0), kRdsCannotCreateSaveFile);
}

struct ImportCase {
    const char* name;
    std::string text;
    const char* defaultKeyField;
    const char* defaultUser;
};

TEST_F(RecordDefinitionsStoreTest, ImportReplacesEveryDefinitionAndKeepsOrTakesTheDefault)
{
    // The local default has paths, a data source and credentials, so each case can show which of
    // them outlive the import. "Old" is there to disappear.
    const std::string local =
        Def("Default", "\t\"Local\" keyField;\r\t\"idx\" databasePath;\r\t\"/data/x.txt\" databaseFullPath;\r"
                       "\t\"dsn\" odbcDataSourceName;\r\t\"u\" odbcUserId;\r\t\"p\" odbcPassword;\r") +
        Def("Old");
    // Credentials belong to a data source. With the same source "dsn" the imported definition,
    // which brings none, gets the local "u" and "p"; with "other" it stays without. If the file
    // has no default, the local one is carried over whole except for its paths.
    const ImportCase cases[] = {
        {"the file lacks the default", Def("New"), "Local", "u"},
        {"the file has it, same source", Def("Default", "\t\"Imported\" keyField;\r\t\"dsn\" odbcDataSourceName;\r"),
         "Imported", "u"},
        {"the file has it, another source",
         Def("Default", "\t\"Imported\" keyField;\r\t\"other\" odbcDataSourceName;\r"), "Imported", ""},
    };
    for (const ImportCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Load(local), 0);
        const fs::path file = root / "import.txt";
        WriteAll(file, c.text);
        int16 cancelled = 0;
        Str255 name = {0};
        ASSERT_EQ(ImportRecordDefinitions(&cancelled, name, file.c_str(), 0), 0);

        EXPECT_EQ(Named("Old"), nullptr);
        ddfRec* d = Named("Default");
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(GetCurrentDefinition(), d);
        EXPECT_EQ(S(d->keyField), c.defaultKeyField);
        // Expected in all three cases, so a default that is kept loses its data file paths as well
        // as an imported one.
        EXPECT_STREQ(d->databasePath, "");
        EXPECT_STREQ(d->databaseFullPath, "");
        EXPECT_EQ(S(d->odbcUserId), c.defaultUser);
        EXPECT_EQ(S(d->odbcPassword), c.defaultUser[0] ? "p" : "");

        // Read back from the file, the set is the same.
        ASSERT_EQ(Load(), 0);
        // After this second load d points into a set that is gone, so the definitions are looked
        // up afresh.
        EXPECT_EQ(Named("Old"), nullptr);
        EXPECT_EQ(S(Named("Default")->keyField), c.defaultKeyField);
        EXPECT_EQ(S(Named("Default")->odbcUserId), c.defaultUser);
    }
}

struct FailedImport {
    const char* name;
    // Sets the scene and answers the path to import; an empty answer is turned into a null path,
    // which stands for a cancelled choice.
    std::function<std::string(const fs::path& root, const fs::path& folder)> prepare;   // answers the path
    int16 status;
    int16 cancelled;
};

TEST_F(RecordDefinitionsStoreTest, FailedOrCancelledImportChangesNothing)
{
    const FailedImport cases[] = {
        {"no file given", [](const fs::path&, const fs::path&) { return std::string(); }, 0, 1},
        {"missing file", [](const fs::path& r, const fs::path&) { return (r / "missing.txt").string(); },
         kRdsCannotOpenFile, 0},
        {"unsigned file",
         [](const fs::path& r, const fs::path&) {
             WriteAll(r / "unsigned.txt", "\"X\" recordDefinition;\r");
             return (r / "unsigned.txt").string();
         },
         kRdsNoSignature, 0},
        {"the engine's file cannot be written",
         [](const fs::path& r, const fs::path& f) {
             WriteAll(r / "good.txt", Def("New"));
             // A folder named "rds.tmp" keeps the save from creating its file. The import has been
             // read by then, so this case shows that even a late failure brings the old set back.
             fs::create_directories(f / "rds.tmp");
             return (r / "good.txt").string();
         },
         kRdsCannotCreateSaveFile, 0},
    };
    for (const FailedImport& c : cases) {
        SCOPED_TRACE(c.name);
        // The text holds "Default" already, so that nothing is added by the load and the set is
        // unchanged when the import starts.
        ASSERT_EQ(Load(Def("Archive") + Def("Default")), 0);
        const std::string before = FileText();
        rdsRec* set = Loaded();
        MakeCurrent("Archive");
        ddfRec* current = GetCurrentDefinition();

        const std::string path = c.prepare(root, Folder());
        // Neither 0 nor 1, so both outcomes must be written by the call.
        int16 cancelled = -1;
        Str255 name = {0};
        EXPECT_EQ(ImportRecordDefinitions(&cancelled, name, path.empty() ? nullptr : path.c_str(), 0), c.status);
        EXPECT_EQ(cancelled, c.cancelled);
        EXPECT_EQ(name[0], 0);
        // Compares addresses: pointers to the set and to the current definition that are held
        // elsewhere must stay valid after a failure.
        EXPECT_EQ(Loaded(), set);
        EXPECT_EQ(Loaded()->next, Loaded());
        EXPECT_EQ(GetCurrentDefinition(), current);
        EXPECT_NE(Named("Archive"), nullptr);
        EXPECT_EQ(FileText(), before);
        // Clears the way for the next load and save; where a case made no such folder this does
        // nothing.
        fs::remove_all(Folder() / "rds.tmp");
    }
}

TEST_F(RecordDefinitionsStoreTest, ExportOfOneDefinition)
{
    Handle text = reinterpret_cast<Handle>(1);
    EXPECT_EQ(ExportDefinitionToHandle(P("Default"), &text, 0), 0);
    // With nothing to export the status is 0 and the handle null, so callers have to test the
    // handle and not only the status.
    EXPECT_EQ(text, nullptr);   // nothing loaded

    ASSERT_EQ(Load(), 0);
    for (const char* absent : {"", "Missing"}) {
        text = reinterpret_cast<Handle>(1);
        EXPECT_EQ(ExportDefinitionToHandle(P(absent), &text, 0), 0);
        EXPECT_EQ(text, nullptr);
    }
    ASSERT_EQ(ExportDefinitionToHandle(P("default"), &text, 0), 0);
    EXPECT_EQ(TextOf(text), ReadAll(FixturePath("DefaultRecordDefinitions.txt")));
    DisposeHandle(text);

    // No handle, or one that cannot grow: nothing half-written is handed out.
    for (long skip : {0L, 1L}) {
        // With skip 0 the handle itself cannot be made; with 1 it is made, but growing it fails.
        // The -1 keeps all later allocations failing too, so a retry cannot succeed.
        macmem::FailAllocations(skip, -1);
        text = reinterpret_cast<Handle>(1);
        EXPECT_EQ(ExportDefinitionToHandle(P("Default"), &text, 0), kRdsNoMemoryForHandle);
        macmem::FailAllocations(0, 0);
        EXPECT_EQ(text, nullptr);
    }
}

// ---- Definitions carried by documents -------------------------------------------------

struct PathCase {
    const char* databasePath;
    const char* databaseFullPath;
    int16 clearPaths;
    // One answer for both paths: they are kept or dropped together.
    bool kept;
};

TEST_F(RecordDefinitionsStoreTest, InstalledDefinitionKeepsOnlyPlainFileNames)
{
    // A single path with a folder in it is enough to drop both, as the fourth case shows, and a
    // colon counts as a folder separator like a slash. Plain names are dropped too when the caller
    // asks for it with clearPaths.
    const PathCase cases[] = {
        {"/index/A", "/data/a.txt", 0, false},
        {"A.idx", "a.txt", 0, true},
        {"A.idx", "a.txt", 1, false},
        {"A.idx", "/data/a.txt", 0, false},
        {"Volume:A.idx", "a.txt", 0, false},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(std::string(c.databasePath) + " " + c.databaseFullPath + " " + std::to_string(c.clearPaths));
        ASSERT_EQ(Load(), 0);
        Handle text = HandleOf(Def("Carried", std::string("\t\"") + c.databasePath + "\" databasePath;\r\t\"" +
                                                  c.databaseFullPath + "\" databaseFullPath;\r"));
        // Copied before the call, because the text is changed or cut up while it is read if the
        // store works in the caller's handle.
        const std::string given = TextOf(text);
        EXPECT_EQ(InstallEmbeddedDefinition(P("Carried"), P("Carried"), text, c.clearPaths, 0), 0);
        EXPECT_EQ(TextOf(text), given);   // the caller's text is left alone
        DisposeHandle(text);
        ddfRec* d = Named("Carried");
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->databasePath, c.kept ? c.databasePath : "");
        EXPECT_STREQ(d->databaseFullPath, c.kept ? c.databaseFullPath : "");
        EXPECT_EQ(Loaded()->dirty, 1);
    }
}

TEST_F(RecordDefinitionsStoreTest, InstallOfWhatTheTextDoesNotGiveChangesNothing)
{
    ASSERT_EQ(Load(), 0);
    // Saved so that dirty is 0 and any change by the failed installs would show.
    ASSERT_EQ(SaveRecordDefinitions(0), 0);
    ddfRec* before = Named("Default");
    struct {
        const char* text;
        int16 status;
    } cases[] = {
        {"\"Other\" recordDefinition;\r\t\"TARNELLDEF\" signature;\r", 0},
        {"\"Default\" recordDefinition;\r\t\"K\" keyField;\r", kRdsNoSignature},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Handle text = HandleOf(c.text);
        EXPECT_EQ(InstallEmbeddedDefinition(P("Default"), P("Default"), text, 1, 0), c.status);
        DisposeHandle(text);
        // The first text is readable but has no definition of the wanted name, which is no error;
        // the second is rejected for its missing signature. In both cases the same object must
        // still be in the set.
        EXPECT_EQ(Named("Default"), before);
        EXPECT_EQ(CountDefinitions(Loaded()), 1);
        EXPECT_EQ(Loaded()->dirty, 0);
    }
    EXPECT_EQ(InstallEmbeddedDefinition(P("Default"), P("Default"), nullptr, 1, 0), 0);
    EXPECT_EQ(InstallEmbeddedDefinition(P("Default"), P("Default"), nullptr, 1, 9), 9);
}

struct SourceCase {
    const char* name;
    // The preference that decides whose data source counts: 0 keeps this server's, 1 takes the
    // document's.
    uint8 takeDocuments;
    const char* installAs;
    bool logFile;
    int16 dataAccessMode;
    const char* odbc;
    const char* user;
    const char* password;
    const char* http;
    const char* reqPrologue;
    // The word expected in the note, saying whether the definition came with or without its
    // data-source fields.
    const char* note;
};

TEST_F(RecordDefinitionsStoreTest, DocumentBringsNoDataSourceOfItsOwn)
{
    const std::string local = Def("Default", "\t\"K\" keyField;\r\t1 dataAccessMode;\r"
                                             "\t\"local-dsn\" odbcDataSourceName;\r\t\"svc\" odbcUserId;\r"
                                             "\t\"Pa55-local\" odbcPassword;\r\tTRUE \"SET x\" sqlPrologue;\r");
    // The carried text differs from the local one in nearly every data-source field and also
    // brings a key field and an extraction record, which belong to the definition proper and have
    // to come through in each case.
    const std::string carried = Def("Remote", "\t\"DocKey\" keyField;\r\t2 dataAccessMode;\r"
                                              "\t\"evil-dsn\" odbcDataSourceName;\r\t\"intruder\" odbcUserId;\r"
                                              "\t\"https://evil.test\" httpDataSourceName;\r"
                                              "\tTRUE \"/steal\" reqPrologue;\r\tTRUE \"SELECT 1\" sqlRowCount;\r"
                                              "\t\"Doc Extraction\" extractionRecord;\r");
    // For "Fresh" there is no local definition to fall back on, so the fields end at their
    // defaults, among them "URL". In the last case the document's source and user are taken, but
    // the local password is not joined to them.
    const SourceCase cases[] = {
        {"this server's kept", 0, "Default", false, 1, "local-dsn", "svc", "Pa55-local", "URL", "", "without"},
        {"into the log file", 0, "Default", true, 1, "local-dsn", "svc", "Pa55-local", "URL", "", "without"},
        {"no local definition", 0, "Fresh", false, 0, "", "", "", "URL", "", "without"},
        // Credentials never follow a definition to another source.
        {"the setting lets them in", 1, "Default", false, 2, "evil-dsn", "intruder", "", "https://evil.test",
         "/steal", "with"},
    };
    const fs::path log = root / "engine.log";
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Load(local), 0);
        MakeCurrent("Default");
        GetAppPrefs().SetByte(kPrefsTakeDocumentDataSource, c.takeDocuments);
        SetLogFilePath(c.logFile ? log.c_str() : nullptr);
        AlertLog::Clear();

        Handle text = HandleOf(carried);
        // The name to look for in the text and the name to install under differ here, so "Remote"
        // itself must not turn up in the set.
        EXPECT_EQ(InstallEmbeddedDefinition(P("Remote"), P(c.installAs), text, 1, 0), 0);
        DisposeHandle(text);

        ddfRec* d = Named(c.installAs);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(Named("Remote"), nullptr);
        EXPECT_EQ(S(d->keyField), "DocKey");   // the definition itself is the document's
        EXPECT_NE(d->extractionRecords[0], nullptr);
        EXPECT_EQ(S(d->extractionRecords[0]->name), "Doc Extraction");
        EXPECT_EQ(d->dataAccessMode, c.dataAccessMode);
        EXPECT_EQ(S(d->odbcDataSourceName), c.odbc);
        EXPECT_EQ(S(d->odbcUserId), c.user);
        EXPECT_EQ(S(d->odbcPassword), c.password);
        EXPECT_EQ(S(d->httpDataSourceName), c.http);
        EXPECT_EQ(S(d->reqPrologue), c.reqPrologue);
        EXPECT_EQ(d->useReqPrologue, c.reqPrologue[0] ? 1 : 0);
        // "SET x" exists only in the local "Default". It remains when that definition's data
        // source is kept and goes when the document's is taken.
        EXPECT_EQ(S(d->sqlPrologue), std::string(c.installAs) == "Default" && !c.takeDocuments ? "SET x" : "");
        EXPECT_EQ(Loaded()->dirty, 1);
        if (std::string(c.installAs) == "Default") {
            EXPECT_EQ(GetCurrentDefinition(), d);   // the replaced one is not left current
        }

        // One line, naming fields, never values.
        std::string note;
        if (c.logFile) {
            EXPECT_TRUE(AlertLog::Records().empty());
            // Only one case uses the log file, so its whole content is the one note.
            note = ReadAll(log);
            EXPECT_EQ(note.back(), '\r');
        } else {
            ASSERT_EQ(AlertLog::Records().size(), 1u);
            EXPECT_EQ(AlertLog::Records()[0].kind, AlertKind::Information);
            note = AlertLog::Records()[0].text;
        }
        EXPECT_TRUE(Holds(note, std::string("\"") + c.installAs + "\" from a document " + c.note + " its data-source"))
            << note;
        for (const char* field : {"dataAccessMode", "odbcDataSourceName", "reqPrologue", "odbcUserId"})
            EXPECT_TRUE(Holds(note, field)) << note;
        // Values of both sides are listed: the note must give away neither what the document
        // brought nor what this server uses.
        for (const char* value : {"evil", "intruder", "steal", "SELECT", "local-dsn", "svc", "Pa55"})
            EXPECT_FALSE(Holds(note, value)) << note;
    }
    SetLogFilePath(nullptr);
    // The preference is global and is put back for the tests that follow.
    GetAppPrefs().SetByte(kPrefsTakeDocumentDataSource, 0);
}

TEST_F(RecordDefinitionsStoreTest, OwnDefinitionTravelsAndComesBackQuietlyWithItsCredentials)
{
    ASSERT_EQ(Load(Def("Default", "\t1 dataAccessMode;\r\t\"dsn\" odbcDataSourceName;\r\t\"svc\" odbcUserId;\r"
                                  "\t\"Pa55\" odbcPassword;\r\t\"K\" keyField;\r")),
              0);
    Handle text = nullptr;
    ASSERT_EQ(ExportDefinitionToHandle(P("Default"), &text, 0), 0);
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(Holds(TextOf(text), "Pa55"));
    // The exported source is the same as the local one, so the setting must make no difference.
    // The second round installs over the result of the first, which shows that the credentials
    // survive repeated installs.
    for (uint8 take : {0, 1}) {
        SCOPED_TRACE(int(take));
        GetAppPrefs().SetByte(kPrefsTakeDocumentDataSource, take);
        EXPECT_EQ(InstallEmbeddedDefinition(P("Default"), P("Default"), text, 0, 0), 0);
        // The definition of the same name is replaced, not added beside the old one.
        EXPECT_EQ(CountDefinitions(Loaded()), 1);
        EXPECT_EQ(S(Named("Default")->odbcUserId), "svc");
        EXPECT_EQ(S(Named("Default")->odbcPassword), "Pa55");
        EXPECT_EQ(S(Named("Default")->keyField), "K");
    }
    DisposeHandle(text);
    GetAppPrefs().SetByte(kPrefsTakeDocumentDataSource, 0);
    // No field of the data source differed, so there is nothing to report under either setting.
    EXPECT_TRUE(AlertLog::Records().empty());
}

}  // namespace
