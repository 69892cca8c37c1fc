// The main merge plug-in's shell in the host: what a first start leaves in an
// empty base folder, which settings files it takes, what it says of one it
// cannot write, what shut-down leaves, and how the idle task reports a status
// left over.
#include "tests/support/EngineHostFixture.h"
#include "tests/support/KeptCopies.h"

#include "engine/shell/VXCVIDs.h"
#include "engine/run/BatchProcessor.h"
#include "platform/sdk/ISession.h"

namespace {

using namespace engine_host_test;

constexpr size_t kDriverTable = 22888;
constexpr size_t kDriverEntrySize = 84;
constexpr size_t kCopyFitAnswered = 19904;
constexpr size_t kCheckDataLayout = 3139;
constexpr const char* kResetWarningKey = "0x1B9B00kVXCVErrStr201Key";

class EngineShell : public EngineHost {
protected:
    // The settings file of a first start, as the engine wrote it.
    std::string FirstStartRecord()
    {
        Start();
        host.Stop();
        return ReadFile(PrefsFile());
    }

    // The driver table as start-up leaves it: the built-in entry only.
    void ExpectOnlyBuiltInDriver(const std::string& record)
    {
        ASSERT_EQ(record.size(), kPrefsSize);
        std::string expected(kDriverEntrySize * 10, '\0');
        PutInt32(expected, 0, 1000);
        expected[10] = 1;
        const std::string name = Translated("0x1B9D00kVXCVCorvanePSDriverNotInstalledKey");
        expected[14] = char(name.size());
        std::memcpy(expected.data() + 15, name.data(), name.size());
        EXPECT_EQ(record.substr(kDriverTable, expected.size()), expected);
    }
};

TEST_F(EngineShell, FirstStartOnAnEmptyBaseFolder)
{
    Start();

    const std::string record = ReadFile(PrefsFile());
    ASSERT_EQ(record.size(), kPrefsSize);
    EXPECT_EQ(PText(record, 0), "Vellanix");
    EXPECT_EQ(Int32At(record, 32), 217);
    EXPECT_EQ(uint8(record[3129]), 1);   // use-document-definition, Corvane mode
    EXPECT_EQ(PText(record, 41), Translated("0x1B9E00kVXCVDefaultNoDataString"));
    EXPECT_EQ(Int32At(record, 22880), 1000);
    EXPECT_EQ(record.substr(30864), std::string(12, '\0'));
    ExpectOnlyBuiltInDriver(record);

    EXPECT_TRUE(fs::is_regular_file(TransTableTemplate()));
    EXPECT_TRUE(AlertLog::Records().empty());

    // The definitions file was created empty; the new default definition is
    // written by the first idle tick.
    EXPECT_EQ(ReadFile(DefinitionsFile()), "");
    Tick(0);
    EXPECT_NE(ReadFile(DefinitionsFile()).find("\"Default\" recordDefinition;"), std::string::npos);
    EXPECT_TRUE(AlertLog::Records().empty());

    // The engine owns the session's batch processor.
    InterfacePtr<IKRLBatchProcessor> batch(GetExecutionContextSession(), IID_IKRLBATCHPROCESSOR);
    ASSERT_TRUE(batch);
    EXPECT_TRUE(batch->IsOwner(int32(kVXCVPluginPrefix.Get())));
}

TEST_F(EngineShell, ConfigFolderBesideThePlugInsMovesTheBaseFolder)
{
    fs::create_directories(PlugInsBaseFolder() / "Config");
    Start();
    EXPECT_EQ(fs::file_size(PlugInsBaseFolder() / "Config" / "Vellanix.prf"), kPrefsSize);
    EXPECT_TRUE(fs::is_regular_file(PlugInsBaseFolder() / "Vellanix" / "TransTable" / "Standard Template.txt"));
    EXPECT_FALSE(fs::exists(PrefsFile()));
}

struct SettingsCase {
    const char* name;
    void (*make)(std::string&);
    bool accepted;
    size_t warnings;
};

const SettingsCase kSettingsCases[] = {
    {"valid, with a driver registered", [](std::string& b) { PutInt32(b, kDriverTable + 3 * kDriverEntrySize, 11007); },
     true, 0},
    {"another version", [](std::string& b) { PutInt32(b, 32, 216); }, false, 1},
    {"marked for reset", [](std::string& b) { PutInt32(b, 32, -1); }, false, 0},
    {"another plug-in's file", [](std::string& b) { std::memcpy(b.data(), "\x0D" "VDP Optimizer", 14); }, false, 1},
    {"short, with the right name and version", [](std::string& b) { b.resize(kPrefsSize / 2); }, false, 1},
    {"long", [](std::string& b) { b += "trailing"; }, false, 1},
    {"empty", [](std::string& b) { b.clear(); }, false, 1},
};

TEST_F(EngineShell, SettingsFileIsTakenOnlyWhenItIsTheEnginesOwn)
{
    const std::string valid = FirstStartRecord();
    for (const SettingsCase& c : kSettingsCases) {
        SCOPED_TRACE(c.name);
        std::string content = valid;
        content[kCheckDataLayout] = 1;   // tells a taken file from the defaults
        c.make(content);
        WriteFile(PrefsFile(), content);
        AlertLog::Clear();

        Start();
        const std::string record = ReadFile(PrefsFile());
        ASSERT_EQ(record.size(), kPrefsSize);
        EXPECT_EQ(Int32At(record, 32), 217);
        EXPECT_EQ(uint8(record[kCheckDataLayout]), c.accepted ? 1 : 0);
        ExpectOnlyBuiltInDriver(record);
        // A file that warns is kept beside, and that is said too.
        EXPECT_EQ(AlertLog::Records().size(), c.warnings * 2);
        if (c.warnings) {
            EXPECT_EQ(AlertLog::Records()[1].kind, AlertKind::Warning);
            EXPECT_EQ(AlertLog::Records()[1].text, Translated(kResetWarningKey));
            test_support::ExpectKeptOnce(PrefsFile(), content);
        }
        EXPECT_TRUE(test_support::KeptCopies(PrefsFile()).empty());
        host.Stop();
    }
}

TEST_F(EngineShell, SettingsFileThatCannotBeWrittenIsSaidOnce)
{
    fs::create_directories(PrefsFile() / "in the way");
    // What start-up says: the folder in the file's place when it reads, the
    // reset, then the failed writes.
    const auto said = [this](AlertKind kind, const std::string& part) {
        size_t n = 0;
        for (const AlertRecord& a : AlertLog::Records())
            n += a.kind == kind && a.text.find(part) != std::string::npos;
        return n;
    };
    Start();
    // Start-up writes the settings twice and the first tick once more: one
    // error says it, with the path.
    host.RunIdleFor(2000);
    std::string cannotWrite = Translated("0x1B9B00kVXCVErrStr380Key");
    cannotWrite.replace(cannotWrite.find("^1"), 2, PrefsFile().string());
    const std::string notAFile = test_support::NotAFileNote(PrefsFile());
    EXPECT_EQ(said(AlertKind::Error, cannotWrite), 1u);
    EXPECT_EQ(said(AlertKind::Error, notAFile), 1u);
    EXPECT_EQ(said(AlertKind::Warning, Translated(kResetWarningKey)), 1u);
    EXPECT_EQ(AlertLog::Records().size(), 3u);
    EXPECT_TRUE(fs::is_directory(PrefsFile() / "in the way"));

    // The engine runs on: its definitions are written as ever.
    EXPECT_NE(ReadFile(DefinitionsFile()).find("\"Default\" recordDefinition;"), std::string::npos);
    EXPECT_EQ(*EngineStatus(), 0);

    // A new start says it again, once.
    Restart();
    host.RunIdleFor(2000);
    EXPECT_EQ(said(AlertKind::Error, cannotWrite), 1u);
    EXPECT_EQ(said(AlertKind::Error, notAFile), 1u);
    EXPECT_EQ(AlertLog::Records().size(), 3u);
}

TEST_F(EngineShell, ShutdownWritesNothingAndGivesBackEveryBlock)
{
    const long before = macmem::LiveBlocks();
    Start();
    Tick(0);
    WriteFile(PrefsFile(), "left by the test");
    host.Stop();
    EXPECT_EQ(ReadFile(PrefsFile()), "left by the test");
    EXPECT_EQ(macmem::LiveBlocks(), before);
    EXPECT_TRUE(AlertLog::Records().empty());
}

TEST_F(EngineShell, ShutdownBeforeTheFirstTickThenStartAgain)
{
    Start();
    host.Stop();
    Start();
    EXPECT_EQ(*EngineStatus(), 0);
    Tick(0);
    EXPECT_TRUE(AlertLog::Records().empty());
    EXPECT_NE(ReadFile(DefinitionsFile()).find("\"Default\" recordDefinition;"), std::string::npos);
}

TEST_F(EngineShell, FailedStartupIsReportedOnTheFirstTick)
{
    // "Record Definitions" cannot be created where a folder of that name is.
    fs::create_directories(DefinitionsFile());
    const long before = macmem::LiveBlocks();
    Start();

    // The chain stopped at the definitions; the settings were written anyway.
    EXPECT_TRUE(AlertLog::Records().empty());
    EXPECT_FALSE(fs::exists(TransTableTemplate()));
    ExpectOnlyBuiltInDriver(ReadFile(PrefsFile()));
    ASSERT_NE(EngineStatus(), nullptr);
    EXPECT_EQ(*EngineStatus(), 54);

    Tick(0);
    ASSERT_EQ(AlertLog::Records().size(), 1u);
    EXPECT_EQ(AlertLog::Records()[0].kind, AlertKind::Error);
    EXPECT_EQ(AlertLog::Records()[0].text, Translated("0x1B9B00kVXCVErrStr54Key"));
    EXPECT_EQ(*EngineStatus(), 0);

    host.RunIdleFor(2000);
    EXPECT_EQ(AlertLog::Records().size(), 1u);
    host.Stop();
    EXPECT_EQ(macmem::LiveBlocks(), before);
}

TEST_F(EngineShell, ShutdownAfterAFailedStartupStillFreesEverything)
{
    fs::create_directories(DefinitionsFile());
    const long before = macmem::LiveBlocks();
    Start();
    ASSERT_EQ(*EngineStatus(), 54);
    host.Stop();   // no tick cleared the status
    EXPECT_EQ(macmem::LiveBlocks(), before);
    EXPECT_TRUE(AlertLog::Records().empty());
}

TEST_F(EngineShell, IdleTaskReportsALeftOverStatusEvery500ms)
{
    Start();
    Tick(0);   // the first tick
    ASSERT_TRUE(AlertLog::Records().empty());
    int16* status = EngineStatus();
    ASSERT_NE(status, nullptr);

    *status = 110;
    Tick(499);
    EXPECT_TRUE(AlertLog::Records().empty());
    EXPECT_EQ(*status, 110);
    Tick(1);
    ASSERT_EQ(AlertLog::Records().size(), 1u);
    EXPECT_EQ(AlertLog::Records()[0].text, Translated("0x1B9B00kVXCVErrStr110Key"));
    EXPECT_EQ(*status, 0);

    // Cleared: the next ticks show nothing more.
    host.RunIdleFor(1500);
    EXPECT_EQ(AlertLog::Records().size(), 1u);
}

}  // namespace
