// The record-definitions file of the real engine in the host: what a first
// start writes, how idle ticks save a changed set through "rds.tmp" and what
// a failed save leaves, what a start does with a file that does not read
// cleanly, and the rule library the selected definition hands to the rules
// plug-in (the busstubs receiver in its place).
#include "tests/support/EngineHostFixture.h"

#include <cstring>
#include <optional>

#include "common/ModuleBus.h"
#include "tests/support/FileSizeLimit.h"
#include "engine/datasources/tests/RecordDefinitionsDamageCases.h"
#include "tests/plugins/BusStubs.h"
#include "tests/support/DataSourceHost.h"

namespace {

using namespace engine_host_test;

std::string Golden()
{
    return ReadFile(fs::path(VDP_SOURCE_DIR) / "engine/datasources/tests/fixtures/record-definitions" /
                    "DefaultRecordDefinitions.txt");
}

// The parts a first definition must have, or loading adds them back and takes
// the file for a cut one.
constexpr const char* kParts = "\t\"S\" searchCriteria;\r\t\"E\" extractionRecord;\r\t\"Y\" styleRecord;\r";

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class RecordDefinitionsHost : public EngineHost {
protected:
    fs::path SaveFile() const { return DefinitionsFile().parent_path() / "rds.tmp"; }

    std::vector<std::string> ErrorTexts() const
    {
        std::vector<std::string> texts;
        for (const AlertRecord& a : AlertLog::Records())
            if (a.kind == AlertKind::Error)
                texts.push_back(a.text);
        return texts;
    }
    // The definition of that name in the loaded set, or null.
    ddfRec* Loaded(const char* name)
    {
        Str255 p;
        p[0] = uint8(std::strlen(name));
        std::memcpy(p + 1, name, p[0]);
        ddfRec* d = nullptr;
        Engine<calls::FindRecordDefinition>()(p, &d, 0);
        return d;
    }
    // Kept copies of files that did not read cleanly.
    std::vector<fs::path> KeptCopies() const
    {
        std::vector<fs::path> kept;
        for (const fs::directory_entry& e : fs::directory_iterator(DefinitionsFile().parent_path()))
            if (e.path().filename().string().rfind("Record Definitions.unreadable-", 0) == 0)
                kept.push_back(e.path());
        return kept;
    }
};

fs::perms Mode(const fs::path& p) { return fs::status(p).permissions() & fs::perms::mask; }

TEST_F(RecordDefinitionsHost, FirstStartWritesTheDefaultFile)
{
    Start();
    Tick(0);
    EXPECT_EQ(ReadFile(DefinitionsFile()), Golden());
    const fs::perms shared = fs::perms::group_all | fs::perms::others_all;
    EXPECT_EQ(fs::status(DefinitionsFile()).permissions() & shared, fs::perms::none);
    EXPECT_FALSE(fs::exists(SaveFile()));
    EXPECT_TRUE(AlertLog::Records().empty());

    // A clean set is not written again, and reads back clean.
    Restart();
    host.RunIdleFor(2000);
    EXPECT_EQ(ReadFile(DefinitionsFile()), Golden());
    EXPECT_TRUE(AlertLog::Records().empty());
}

TEST_F(RecordDefinitionsHost, TicksSaveThroughTheTemporaryFileAndFailuresKeepTheOldOne)
{
    // A file without the default definition: loading adds it, so the set is
    // dirty from the start.
    const std::string old = std::string("\"Archive\" recordDefinition;\r\t\"TARNELLDEF\" signature;\r") + kParts;
    WriteFile(DefinitionsFile(), old);
    Start();
    EXPECT_EQ(ReadFile(DefinitionsFile()), old);   // only marked dirty

    // "rds.tmp" cannot be made: the tick reports it and the file stays.
    fs::create_directories(SaveFile());
    Tick(0);
    EXPECT_EQ(ReadFile(DefinitionsFile()), old);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{Translated("0x1B9B00kVXCVErrStr46Key")});
    fs::remove_all(SaveFile());
    AlertLog::Clear();

    // A write that fails half-way through the new text.
    {
        test_support::FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.Active());
        Tick(500);
    }
    EXPECT_EQ(ReadFile(DefinitionsFile()), old);
    EXPECT_FALSE(fs::exists(SaveFile()));
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{Translated("0x1B9B00kVXCVErrStr47Key")});
    AlertLog::Clear();

    // The next tick writes it; nothing is left beside it.
    Tick(500);
    const std::string saved = ReadFile(DefinitionsFile());
    EXPECT_EQ(saved.rfind("\"Archive\" recordDefinition;\r\r\tTARNELLDEF signature;\r", 0), 0u) << saved;
    EXPECT_TRUE(EndsWith(saved, Golden()));
    EXPECT_FALSE(fs::exists(SaveFile()));
    EXPECT_TRUE(AlertLog::Records().empty());

    // What was saved is what the next start reads, clean.
    Restart();
    host.RunIdleFor(2000);
    EXPECT_EQ(ReadFile(DefinitionsFile()), saved);
    EXPECT_TRUE(AlertLog::Records().empty());
}

TEST_F(RecordDefinitionsHost, DamagedFileIsKeptBesideAndTheIdleSaveWritesWhatWasRead)
{
    for (const rds_test::DamageCase& c : rds_test::DamageCases()) {
        SCOPED_TRACE(c.name);
        fs::remove_all(BaseFolder());
        WriteFile(DefinitionsFile(), c.text);
        fs::permissions(DefinitionsFile(), fs::perms(0644));
        AlertLog::Clear();
        Start();

        // The start says where the file as it was is kept, and changes it not.
        std::vector<fs::path> kept = KeptCopies();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(ReadFile(kept[0]), c.text);
        EXPECT_EQ(Mode(kept[0]), fs::perms(0600));
        EXPECT_EQ(ErrorTexts(), std::vector<std::string>{rds_test::KeptNote(c.reasonMessage, kept[0].string())});
        EXPECT_EQ(ReadFile(DefinitionsFile()), c.text);

        // The idle save writes what was read, owner-only, and leaves the copy.
        Tick(0);
        const std::string saved = ReadFile(DefinitionsFile());
        EXPECT_NE(saved, c.text);
        EXPECT_NE(saved.find(std::string("\"") + c.survivor + "\" recordDefinition;"), std::string::npos);
        EXPECT_EQ(Mode(DefinitionsFile()), fs::perms(0600));
        EXPECT_EQ(KeptCopies(), kept);
        EXPECT_EQ(ReadFile(kept[0]), c.text);
        EXPECT_FALSE(fs::exists(SaveFile()));

        // What was saved reads cleanly: nothing more is said or kept.
        Restart();
        host.RunIdleFor(2000);
        EXPECT_TRUE(AlertLog::Records().empty());
        EXPECT_EQ(ReadFile(DefinitionsFile()), saved);
        EXPECT_EQ(KeptCopies(), kept);
        host.Stop();
    }
}

int32 RouteToEngine(uint32 code, int32 reserved, ModuleMessage* message)
{
    return RouteModuleMessage(kDriverRoutingCodes, code, reserved, message);
}

TEST_F(RecordDefinitionsHost, ReadOnlyFileIsReadButNeverReplaced)
{
    // Without the default definition: loading adds it, so the set is dirty
    // from the start and every tick would save it. No write bit at all binds
    // the super-user too.
    const std::string old = std::string("\"Archive\" recordDefinition;\r\t\"TARNELLDEF\" signature;\r") + kParts;
    WriteFile(DefinitionsFile(), old);
    fs::permissions(DefinitionsFile(), fs::perms(0444));
    const fs::path import = root / "import.txt";
    WriteFile(import, std::string("\"Imported\" recordDefinition;\r\t\"TARNELLDEF\" signature;\r") + kParts);
    Start();
    EXPECT_NE(Loaded("Archive"), nullptr);
    EXPECT_NE(Loaded("Default"), nullptr);

    // The ticks keep the changes in memory and say so once.
    host.RunIdleFor(2000);
    const std::string said = Translated("0x1B9B00kVXCVErrStr381Key");
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{said});

    // An import of another file answers that it could not replace the file,
    // and leaves the loaded definitions as they were.
    ModuleRequest request(1405);
    request.SetArg(0, import.c_str());
    EXPECT_EQ(request.Send(&RouteToEngine, kCorvaneModuleCode), 0);
    EXPECT_EQ(request.Reply().result, 381);
    EXPECT_NE(Loaded("Archive"), nullptr);
    EXPECT_EQ(Loaded("Imported"), nullptr);
    host.RunIdleFor(2000);
    EXPECT_EQ(ReadFile(DefinitionsFile()), old);
    EXPECT_EQ(Mode(DefinitionsFile()), fs::perms(0444));
    EXPECT_FALSE(fs::exists(SaveFile()));

    // Once it may be written again, the next tick writes what was kept.
    fs::permissions(DefinitionsFile(), fs::perms(0600));
    AlertLog::Clear();
    Tick(500);
    EXPECT_NE(ReadFile(DefinitionsFile()).find("\"Default\" recordDefinition;"), std::string::npos);
    EXPECT_TRUE(AlertLog::Records().empty());
}

struct LibraryCase {
    const char* name;
    uint8 useDocumentDefinition;
    const char* selected;
    const char* library;
};

TEST_F(RecordDefinitionsHost, SelectedDefinitionHandsItsRuleLibraryToTheRules)
{
    const LibraryCase cases[] = {
        {"the default definition", 1, "Default", "DEF"},
        {"the first definition", 0, "Archive", "ARC"},
    };
    for (const LibraryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // First start with this mode flag written to the settings file.
        fs::remove_all(BaseFolder());
        Start();
        host.Stop();
        std::string prefs = ReadFile(PrefsFile());
        ASSERT_EQ(prefs.size(), kPrefsSize);
        prefs[3129] = char(c.useDocumentDefinition);
        WriteFile(PrefsFile(), prefs);
        // "ARC" and "DEF" as hexadecimal rule libraries.
        WriteFile(DefinitionsFile(), "\"Archive\" recordDefinition;\r\t\"TARNELLDEF\" signature;\r"
                                     "\t\"415243\" ruleSetData2;\r" +
                                     std::string(kParts) +
                                     "\"Default\" recordDefinition;\r\t\"TARNELLDEF\" signature;\r"
                                     "\t\"444546\" ruleSetData2;\r");
        AlertLog::Clear();

        Start({"busstubs.so"});
        auto lastCall = reinterpret_cast<BusStubsLastCallFn>(Symbol("busstubs.so", "BusStubsLastCall"));
        ASSERT_NE(lastCall, nullptr);
        const BusStubCall* call = lastCall(kRulesModuleCode);
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(call->count, 1);
        EXPECT_EQ(call->requestCode, 2015);
        EXPECT_STREQ(call->text, c.selected);
        EXPECT_EQ(call->numbers[0], 3);   // the library's length
        EXPECT_EQ(call->numbers[1], 1);   // and its bytes
        EXPECT_STREQ(call->text2, c.library);
        EXPECT_TRUE(AlertLog::Records().empty());
        host.Stop();
    }
}

}  // namespace
