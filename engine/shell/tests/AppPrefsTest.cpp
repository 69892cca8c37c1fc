// The engine's settings record: its defaults in both product modes, the rule
// by which a settings file is accepted or replaced, the two reset forms and
// the driver-table reset; and the VXCVAppPrefs object's stream form.
#include "engine/shell/AppPrefs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/shell/Alerts.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/MessageKeys.h"
#include "engine/shell/VXCVIDs.h"
#include "tests/support/FoundationTestFolders.h"
#include "tests/support/KeptCopies.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/StreamUtil.h"
#include "platform/sdk/StringTables.h"

namespace {

using namespace foundation_test;

// Copies the whole record, zero bytes included, so that it can be compared directly with a file's
// content.
std::string Bytes(const appPrefsRec& r) { return std::string(reinterpret_cast<const char*>(r.bytes), kAppPrefsSize); }

// Reads a Pascal string: p[0] is the length and the text starts at p + 1, with no terminator.
std::string PText(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// A key without a table entry is returned unchanged, so the expected text is never null.
std::string Translated(const char* key)
{
    const char* text = StringTables::Lookup(key);
    return text ? text : key;
}

int16 Int16At(const std::string& b, int32 offset)
{
    int16 v;
    std::memcpy(&v, b.data() + offset, sizeof(v));
    return v;
}

// Copying the bytes avoids a misaligned read, since some fields start at odd offsets, such as
// 19877. The value is read in the machine's own byte order.
int32 Int32At(const std::string& b, int32 offset)
{
    int32 v;
    std::memcpy(&v, b.data() + offset, sizeof(v));
    return v;
}

// Writes in place without a bounds check, so the string must reach offset + 4. The cases that also
// shorten the record do so after this call.
void PutInt32(std::string& b, int32 offset, int32 v) { std::memcpy(b.data() + offset, &v, sizeof(v)); }

// Fills the first marker and no other, and returns the text unchanged when it has none.
std::string ReplacedOnce(std::string text, const std::string& marker, const std::string& value)
{
    const size_t at = text.find(marker);
    return at == std::string::npos ? text : text.replace(at, marker.size(), value);
}

// Collects the error texts in the order they were raised. Leaving out warnings keeps the
// settings-reset warning out of the comparisons.
std::vector<std::string> ErrorTexts()
{
    std::vector<std::string> texts;
    for (const AlertRecord& a : AlertLog::Records())
        if (a.kind == AlertKind::Error)
            texts.push_back(a.text);
    return texts;
}

// The product mode is global and decides the defaults, so it is set before a test and put back
// afterwards; a test that switches modes would otherwise change the outcome of later ones.
class AppPrefsTest : public FoundationFolders {
protected:
    void SetUp() override
    {
        FoundationFolders::SetUp();
        SetCurrentProductMode(kCorvaneMode);
    }
    void TearDown() override
    {
        SetCurrentProductMode(kCorvaneMode);
        FoundationFolders::TearDown();
    }

    fs::path PrefsFile() const { return RoamingMakerFolder() / "Config" / "Vellanix.prf"; }

    // A record as this engine writes it, with one setting changed so that an
    // accepted file can be told from the defaults.
    std::string ValidRecordWithMarker()
    {
        // This overwrites the live record with defaults as a side effect. The marker goes into the
        // returned copy only, so a test that needs another live state must set it after this call.
        SetDefaultPreferences();
        std::string b = Bytes(GetAppPrefs());
        b[kPrefsCheckDataLayout] = 1;
        return b;
    }

    // Matches the text as well as the kind, so a different warning is not taken for the reset
    // warning.
    size_t Warnings() const
    {
        size_t n = 0;
        for (const AlertRecord& a : AlertLog::Records())
            n += a.kind == AlertKind::Warning && a.text == Translated(kAppPrefsResetWarningKey);
        return n;
    }
};

// One row gives the value expected at an offset in either mode. Where four single bytes are
// checked as one number, the low byte comes first on a little-endian machine: 0x01010001 at 19877
// means the bytes 1, 0, 1, 1.
struct FieldDefault {
    int32 offset;
    int32 width;   // 1, 2 or 4
    int32 corvane;
    int32 tarifex;
};

// A sample across the record: each mode-dependent field, fields at odd
// offsets, signed values and the ends of the byte runs.
const FieldDefault kFieldDefaults[] = {
    {kPrefsVersion, 4, 217, 217},  {3124, 1, 1, 1},        {3126, 2, 12, 12},      {3129, 1, 1, 0},
    {3133, 1, 0, 1},               {3144, 1, 1, 0},        {3150, 1, 1, 0},        {3156, 1, 1, 0},
    {8881, 1, 1, 0},               {22380, 1, 1, 0},       {22384, 4, 16777216, 0}, {3151, 1, 0, 0},
    {5916, 4, 0x00040000, 0x00040000}, {6250, 4, 2, 2},    {9032, 1, 1, 1},        {9036, 1, 0, 0},
    {9039, 1, 1, 1},               {9054, 1, 0, 0},        {19336, 4, -1, -1},     {19344, 4, 100, 100},
    {19356, 2, -1, -1},            {19877, 4, 0x01010001, 0x01010001}, {19881, 4, 0x00000100, 0x00000100},
    {19904, 1, 0, 0},              {19916, 4, 2, 2},       {19969, 1, 1, 1},       {19977, 1, 1, 1},
    {19978, 2, 1, 1},              {20816, 4, 20, 20},     {22880, 4, 1000, 1000}, {24402, 4, 0x0D020001, 0x0D020001},
    {24406, 1, 10, 10},            {24888, 4, 72, 72},     {26444, 1, '0', '0'},   {27768, 4, 4, 4},
    {29832, 4, 1, 1},              {30860, 4, 0, 0},       {kPrefsReservedTail, 4, 0, 0},
};

TEST_F(AppPrefsTest, DefaultsFollowTheProductMode)
{
    for (int16 mode : {kCorvaneMode, kTarifexMode}) {
        // The mode has to be set first, because the defaults are built for the mode in force at
        // the time of the call.
        SetCurrentProductMode(mode);
        SetDefaultPreferences();
        const std::string b = Bytes(GetAppPrefs());
        for (const FieldDefault& f : kFieldDefaults) {
            const int32 want = mode == kCorvaneMode ? f.corvane : f.tarifex;
            // One-byte fields are read as unsigned, so 0xFF would give 255. The wider ones keep
            // their sign, as the -1 at 19336 and 19356 requires.
            int32 got = f.width == 1 ? int32(uint8(b[f.offset])) : f.width == 2 ? Int16At(b, f.offset) : Int32At(b, f.offset);
            EXPECT_EQ(got, want) << "offset " << f.offset << " mode " << mode;
        }
    }
}

TEST_F(AppPrefsTest, DefaultTextsAndTables)
{
    SetDefaultPreferences();
    const appPrefsRec& r = GetAppPrefs();
    EXPECT_EQ(PText(r.PStr(kPrefsName)), "Vellanix");

    const char* textKeys[] = {"0x1B9E00kVXCVDefaultNoDataString", "0x1B9E00kVXCVDefaultNoMatchString",
                              "0x1B9E00kVXCVDefaultBadTagString", "0x1B9E00kVXCVDefaultMissingArticleString",
                              "0x1B9E00kVXCVDefaultEOFString", "0x1B9E00kVXCVDefaultStackPadString"};
    for (int32 i = 0; i < kPrefsDefaultEntryCount; ++i) {
        // An entry is a flag byte followed by a Pascal string, so the flag is at the entry's start
        // and the text one byte later. The order of textKeys must match the order of the entries.
        const int32 at = kPrefsTextDefaults + i * kPrefsDefaultEntrySize;
        EXPECT_EQ(r.GetByte(at), 1);
        EXPECT_EQ(PText(r.PStr(at + 1)), Translated(textKeys[i])) << i;
    }
    // These two offsets also point one byte ahead of their strings, hence the + 1.
    EXPECT_EQ(PText(r.PStr(2353 + 1)), Translated("0x1B9E00kVXCVDefaultMissingPictureString"));
    EXPECT_EQ(PText(r.PStr(2867 + 1)), Translated("0x1B9E00kVXCVDefaultStackPadString"));
    for (int32 at : {3162, 3194, 3234})
        EXPECT_EQ(PText(r.PStr(at)), Translated("0x1B9E00kVXCVDefaultNoneString")) << at;

    // These defaults are compared as literals because they do not depend on the string table.
    struct Text {
        int32 offset;
        const char* text;
    } texts[] = {{5958, "0"},         {9020, "_"},       {9046, "!"},       {19923, "Document"},
                 {19981, "ttxt"},     {20276, ".P"},     {22312, ".eps"},   {22683, "Copies"},
                 {22748, "Job Name"}, {22813, "textrim"}, {24544, "Untitled"}};
    for (const Text& t : texts)
        EXPECT_EQ(PText(r.PStr(t.offset)), t.text) << t.offset;

    const std::pair<int32, const char*> extensions[] = {{1, ".indd"}, {2, ".eps"}, {3, ".pdf"},
                                                        {4, ".ps"},   {5, ".ppml"}, {7, ".vps"}};
    // An entry is a 4-byte number followed by a Pascal string. The numbers are not the positions:
    // entry 5 holds 7, and 6 does not occur. The four entries after it must be blank, with number
    // 0 and a length byte of 0.
    for (int32 i = 0; i < 10; ++i) {
        const int32 at = kPrefsFileExtensions + i * kPrefsFileExtensionEntrySize;
        if (i < 6) {
            EXPECT_EQ(r.GetInt32(at), extensions[i].first) << i;
            EXPECT_EQ(PText(r.PStr(at + 4)), extensions[i].second) << i;
        } else {
            EXPECT_EQ(r.GetInt32(at), 0) << i;
            EXPECT_EQ(r.GetByte(at + 4), 0) << i;
        }
    }

    // The default record names the built-in driver in the platform encoding.
    EXPECT_EQ(r.GetInt32(kPrefsDriverTable), 1000);
    EXPECT_EQ(r.GetInt16(kPrefsDriverTable + kDriverEntryEnabled), 1);
    // 0xA8 is the registered sign in Mac Roman, a single byte where UTF-8 would need two.
    EXPECT_EQ(PText(r.PStr(kPrefsDriverTable + kDriverEntryName)), "PostScript\xA8 Driver Not Installed");
}

// One settings file and what reading it must do. Accepted means that the file's marker reaches the
// live record; otherwise the defaults are in force, with or without the warning.
struct ReadCase {
    const char* name;
    bool writeFile;
    // Turns a valid record (with its marker) into the file's content.
    void (*make)(std::string&);
    bool accepted;
    bool warns;
};

// Acceptance takes the exact length, the right name and the current version. A missing file and a
// whole record with version -1 give the defaults silently. The length counts before that mark: the
// same -1 in a file of 100 bytes does bring the warning, and so does an empty file.
const ReadCase kReadCases[] = {
    {"missing", false, [](std::string&) {}, false, false},
    {"empty", true, [](std::string& b) { b.clear(); }, false, true},
    {"valid", true, [](std::string&) {}, true, false},
    {"older version", true, [](std::string& b) { PutInt32(b, kPrefsVersion, 216); }, false, true},
    {"marked for reset", true, [](std::string& b) { PutInt32(b, kPrefsVersion, -1); }, false, false},
    {"other signature", true,
     [](std::string& b) { std::memcpy(b.data(), "\x0CRules Module", 13); }, false, true},
    {"longer name", true, [](std::string& b) { std::memcpy(b.data(), "\x09VellanixX", 10); }, false, true},
    // A shorter file is never taken in part, even with the right name and version.
    {"short with right name and version", true, [](std::string& b) { b.resize(20000); }, false, true},
    {"only the header", true, [](std::string& b) { b.resize(36); }, false, true},
    {"short and marked for reset", true,
     [](std::string& b) { PutInt32(b, kPrefsVersion, -1); b.resize(100); }, false, true},
    {"longer", true, [](std::string& b) { b.push_back('x'); }, false, true},
    {"padded with zeros", true, [](std::string& b) { b.append(4096, '\0'); }, false, true},
};

TEST_F(AppPrefsTest, SettingsFileIsAcceptedOnlyWhole)
{
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(c.name);
        // Removing the folder takes away the settings file and the kept copies of the row before,
        // which would upset the count of copies.
        fs::remove_all(RoamingMakerFolder());
        AlertLog::Clear();
        // This call resets the live record, so it has to come before the fill with 0x77 below.
        std::string content = ValidRecordWithMarker();
        c.make(content);
        if (c.writeFile)
            WriteFile(PrefsFile(), content);
        // The live record starts from something that is neither outcome.
        std::memset(GetAppPrefs().bytes, 0x77, kAppPrefsSize);

        // The answer is 0 in all rows, also when the file is refused; the outcome shows in the
        // record, the alerts and the files.
        EXPECT_EQ(ReadPreferences(), 0);

        const std::string live = Bytes(GetAppPrefs());
        EXPECT_EQ(live.size(), size_t(kAppPrefsSize));
        EXPECT_EQ(Int32At(live, kPrefsVersion), 217);
        // Three outcomes can be told apart here: 1 from the file, 0 from the defaults, and 0x77 if
        // the record was not touched at all.
        EXPECT_EQ(live[kPrefsCheckDataLayout], c.accepted ? 1 : 0);
        EXPECT_EQ(Warnings(), c.warns ? 1u : 0u);
        // A file that warns is kept beside, and that is said too.
        EXPECT_EQ(AlertLog::Records().size(), c.warns ? 2u : 0u);
        if (c.warns)
            test_support::ExpectKeptOnce(PrefsFile(), content);
        EXPECT_TRUE(test_support::KeptCopies(PrefsFile()).empty());
        // A replaced record is written back at once; an accepted one is left.
        EXPECT_EQ(ReadFile(PrefsFile()), live);
    }
}

TEST_F(AppPrefsTest, ResetKeepsTheReservedBytesOnly)
{
    std::string record = ValidRecordWithMarker();
    // Fills the eleven bytes from 19900 to 19910 with a value the defaults do not have there, so a
    // kept byte differs from a reset one.
    std::memset(record.data() + 19900, 0x5A, 11);
    std::memcpy(GetAppPrefs().bytes, record.data(), kAppPrefsSize);

    ResetPreferencesToDefaults();

    const std::string live = Bytes(GetAppPrefs());
    for (int32 at = 19900; at <= 19910; ++at) {
        // Kept are 19900, 19901, 19903 to 19906, 19909 and 19910. The bytes between them, 19902,
        // 19907 and 19908, are settings and return to 0.
        const bool kept = (at <= 19901) || (at >= 19903 && at <= 19906) || at >= 19909;
        EXPECT_EQ(uint8(live[at]), kept ? 0x5A : 0) << at;
    }
    EXPECT_EQ(live[kPrefsCheckDataLayout], 0);
    // The reset also writes the file, so the defaults are on disk without a separate call to
    // WritePreferences.
    EXPECT_EQ(ReadFile(PrefsFile()), live);
}

TEST_F(AppPrefsTest, ResetOnNextStartGivesDefaultsWithoutWarning)
{
    // The copy puts the marker into the live record, so the defaults found after the restart
    // cannot simply be the values from before.
    std::memcpy(GetAppPrefs().bytes, ValidRecordWithMarker().data(), kAppPrefsSize);
    ResetPreferencesOnNextStart();
    // The request for a reset travels in the file itself: version -1 is stored there, and the next
    // read answers it with the defaults.
    EXPECT_EQ(Int32At(ReadFile(PrefsFile()), kPrefsVersion), -1);

    ReadPreferences();
    EXPECT_EQ(GetAppPrefs().GetInt32(kPrefsVersion), 217);
    EXPECT_EQ(GetAppPrefs().GetByte(kPrefsCheckDataLayout), 0);
    EXPECT_TRUE(AlertLog::Records().empty());
}

TEST_F(AppPrefsTest, DriverTableResetLeavesOnlyTheBuiltInEntry)
{
    SetDefaultPreferences();
    std::memset(GetAppPrefs().bytes + kPrefsDriverTable, 0xEE, kPrefsDriverEntrySize * kPrefsDriverEntryCount);
    // Guard bytes on both sides of the table show whether the reset writes beyond it.
    GetAppPrefs().SetByte(kPrefsDriverTable - 1, 0x33);
    GetAppPrefs().SetByte(kPrefsDriverTable + kPrefsDriverEntrySize * kPrefsDriverEntryCount, 0x44);

    ResetDriverTable();

    const appPrefsRec& r = GetAppPrefs();
    const std::string name = Translated(kBuiltInDriverNameKey);
    // The expected table is all zeros but for its first entry. Comparing it whole also shows that
    // no 0xEE is left in the other entries or behind the driver's name.
    std::string expected(kPrefsDriverEntrySize * kPrefsDriverEntryCount, '\0');
    PutInt32(expected, 0, 1000);
    expected[kDriverEntryEnabled] = 1;
    // The name is stored as a Pascal string, with its length in the first byte and the text from
    // the second on.
    expected[kDriverEntryName] = char(name.size());
    std::memcpy(expected.data() + kDriverEntryName + 1, name.data(), name.size());
    EXPECT_EQ(Bytes(r).substr(kPrefsDriverTable, expected.size()), expected);
    // Nothing outside the table is touched.
    EXPECT_EQ(r.GetByte(kPrefsDriverTable - 1), 0x33);
    EXPECT_EQ(r.GetByte(kPrefsDriverTable + kPrefsDriverEntrySize * kPrefsDriverEntryCount), 0x44);
}

// A way to make writing fail. The block function runs after the roaming folder has been removed,
// so it also has to create the folders its obstacle needs.
struct UnwritableCase {
    const char* name;
    std::function<void(const fs::path& prefsFile)> block;
    bool inItsPlace;   // something that is no file is where the file belongs: the read says so
};

TEST_F(AppPrefsTest, UnwritableSettingsFileIsSaidOnce)
{
    const UnwritableCase cases[] = {
        {"the settings file is a folder", [](const fs::path& f) { fs::create_directories(f / "in the way"); }, true},
        {"the Config folder is a file",
         [](const fs::path& f) { WriteFile(f.parent_path(), "a file where the folder should be"); }, false},
    };
    const std::string said = ReplacedOnce(Translated(GetErrKey(kPrefsNotWrittenErr)), "^1", PrefsFile().string());
    for (const UnwritableCase& c : cases) {
        // Lists the messages expected in order. With a folder in the file's place, reading
        // complains first and the failed write follows; in the other case only the write has
        // something to say.
        std::vector<std::string> atStart{said};
        if (c.inItsPlace)
            atStart.insert(atStart.begin(), test_support::NotAFileNote(PrefsFile()));
        SCOPED_TRACE(c.name);
        fs::remove_all(RoamingMakerFolder());
        AlertLog::Clear();
        c.block(PrefsFile());

        // A start says it once; the changes after it do not say it again,
        // and the live record stays as it is.
        EXPECT_EQ(ReadPreferences(), 0);
        const std::string live = Bytes(GetAppPrefs());
        // A failed write still answers 0, so the message is the only sign of it. It is not
        // repeated while the failure lasts.
        EXPECT_EQ(WritePreferences(), 0);
        EXPECT_EQ(WritePreferences(), 0);
        EXPECT_EQ(Bytes(GetAppPrefs()), live);
        EXPECT_EQ(ErrorTexts(), atStart);

        // Once it can be written again it is, and a new failure is said anew.
        fs::remove_all(RoamingMakerFolder());
        // A successful write recreates the missing folders and ends the silence, so the next
        // failure is reported again.
        EXPECT_EQ(WritePreferences(), 0);
        EXPECT_EQ(ReadFile(PrefsFile()), live);
        EXPECT_EQ(ErrorTexts(), atStart);
        fs::remove_all(RoamingMakerFolder());
        c.block(PrefsFile());
        EXPECT_EQ(WritePreferences(), 0);
        // Only the write message is added, because the note about the folder in the file's place
        // comes from reading.
        atStart.push_back(said);
        EXPECT_EQ(ErrorTexts(), atStart);
    }
}

TEST_F(AppPrefsTest, UnwritableSettingsFileIsLoggedInModuleDrivenRuns)
{
    // This also creates the roaming folder, where the run log is to be written.
    fs::create_directories(PrefsFile() / "in the way");
    const fs::path log = RoamingMakerFolder() / "run.log";
    SetLogFilePath(log.c_str());
    SetModuleDrivenRun(true);
    EXPECT_EQ(ReadPreferences(), 0);
    // This second failure must add no line to the log: saying it once holds for logged messages
    // too.
    EXPECT_EQ(WritePreferences(), 0);
    // The run state and the log path are global, so both are put back before the results are
    // checked.
    SetModuleDrivenRun(false);
    SetLogFilePath(nullptr);
    const std::string said = ReplacedOnce(Translated(GetErrKey(kPrefsNotWrittenErr)), "^1", PrefsFile().string());
    // The two messages are cut to 255 bytes one by one, before their carriage returns are added.
    // Long folder paths can make them reach that limit.
    EXPECT_EQ(ReadFile(log), test_support::NotAFileNote(PrefsFile()).substr(0, 255) + "\r" + said.substr(0, 255) + "\r");
    // The reset warning itself is the settings' own alert, as at any start.
    EXPECT_EQ(Warnings(), 1u);
    // The one record is the reset warning, so the two errors went to the log and were not shown.
    EXPECT_EQ(AlertLog::Records().size(), 1u);
}

TEST_F(AppPrefsTest, DamagedSettingsFileIsKeptAndLoggedInModuleDrivenRuns)
{
    // With 1000 bytes the record still has its name and version intact, so it is refused for its
    // length alone.
    const std::string cut = ValidRecordWithMarker().substr(0, 1000);
    WriteFile(PrefsFile(), cut);
    const fs::path log = RoamingMakerFolder() / "run.log";
    SetLogFilePath(log.c_str());
    SetModuleDrivenRun(true);
    EXPECT_EQ(ReadPreferences(), 0);
    SetModuleDrivenRun(false);
    SetLogFilePath(nullptr);
    const std::vector<fs::path> kept = test_support::KeptCopies(PrefsFile());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(ReadFile(kept[0]), cut);
    // The log holds the note about the kept copy and nothing else: the defaults could be written
    // back, so no write error follows.
    EXPECT_EQ(ReadFile(log), test_support::KeptCopyNote(PrefsFile(), kept[0]).substr(0, 255) + "\r");
    // The reset warning itself is the settings' own alert, as at any start.
    EXPECT_EQ(Warnings(), 1u);
}

}  // namespace

// ---- VXCVAppPrefs ------------------------------------------------------------

namespace {

// A class made for this test, which carries the settings interface and nothing more.
constexpr ClassID kAppPrefsTestClass = 0x7C0001;

// Runs the object's own streaming code into a byte vector. Reading and writing go through the same
// call, and the stream passed in decides the direction.
std::vector<uchar> Stream(IPMUnknown* prefs)
{
    std::vector<uchar> out;
    InterfacePtr<IPMStream> writer(StreamUtil::CreatePointerStreamWrite(out));
    hostsdk::ReadWriteImplementation(prefs, kVXCVAppPrefsImpl, writer);
    return out;
}

void Unstream(IPMUnknown* prefs, const std::vector<uchar>& bytes)
{
    InterfacePtr<IPMStream> reader(StreamUtil::CreatePointerStreamRead(bytes.data(), bytes.size()));
    hostsdk::ReadWriteImplementation(prefs, kVXCVAppPrefsImpl, reader);
}

TEST(VXCVAppPrefsObject, StreamsItsValuesAndBlob)
{
    // The objects live in the inner block, so their memory has been given back by the time the
    // count is compared at the end.
    const long liveBefore = macmem::LiveBlocks();
    hostsdk::DefineClass({kAppPrefsTestClass, kInvalidClass, {{IID_IVXCVAPPPREFS, kVXCVAppPrefsImpl}}});
    {
        InterfacePtr<IVXCVAppPrefs> prefs(
            static_cast<IVXCVAppPrefs*>(hostsdk::CreateObject(kAppPrefsTestClass, IID_IVXCVAPPPREFS)));
        ASSERT_TRUE(prefs);
        EXPECT_EQ(prefs->GetValueA(), 0);
        EXPECT_EQ(prefs->GetValueB(), 1);
        EXPECT_EQ(prefs->GetPrefsData(), nullptr);
        // The stream holds two 16-bit values and a 32-bit blob length, high byte first. A length
        // of -1, the four 0xFF bytes, stands for no blob.
        EXPECT_EQ(Stream(prefs), (std::vector<uchar>{0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF}));

        // Outside a workspace database the setters change nothing.
        Ptr block = NewPtr(2);
        // The block stays the caller's after SetPrefsData, so the test disposes of it itself.
        prefs->SetValueA(3);
        prefs->SetPrefsData(block);
        DisposePtr(block);
        EXPECT_EQ(prefs->GetValueA(), 0);
        EXPECT_EQ(prefs->GetPrefsData(), nullptr);

        // Read as 5, 7 and a length of 3, followed by the three bytes of the blob.
        const std::vector<uchar> stored = {0, 5, 0, 7, 0, 0, 0, 3, 'a', 'b', 'c'};
        Unstream(prefs, stored);
        EXPECT_EQ(prefs->GetValueA(), 5);
        EXPECT_EQ(prefs->GetValueB(), 7);
        Ptr copy = prefs->GetPrefsData();
        ASSERT_NE(copy, nullptr);
        // The blob has no terminating zero, so its length must be taken from the size of the
        // block.
        EXPECT_EQ(std::string(copy, size_t(GetPtrSize(copy))), "abc");
        Ptr second = prefs->GetPrefsData();
        EXPECT_NE(second, copy);   // each copy is the caller's
        DisposePtr(copy);
        DisposePtr(second);
        // Writing gives back the bytes that were read, so disposing of the two copies has not
        // harmed the object's own blob.
        EXPECT_EQ(Stream(prefs), stored);

        // Reading "no blob" over a blob leaves none.
        const std::vector<uchar> none = {0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF};
        Unstream(prefs, none);
        EXPECT_EQ(prefs->GetPrefsData(), nullptr);
        EXPECT_EQ(Stream(prefs), none);
    }
    // Any blob the object failed to free, on being replaced or at its end, would show here as an
    // extra block.
    EXPECT_EQ(macmem::LiveBlocks(), liveBefore);
}

}  // namespace
