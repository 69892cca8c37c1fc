// The output-driver framework as pdfwriter carries it, loaded into the host
// with the real engine (vdpcore) or with a stand-in in the engine's place:
// the settings file (read back by an independent reader, driver_settings.py),
// the registration on the first idle step, the receiver's messages and the
// script-set options as the saved file holds them, and the driver's frame tag
// record in a saved document.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/ModuleBus.h"
#include "common/PluginFamilies.h"
#include "platform/host/Documents.h"
#include "platform/sdk/CIdleTask.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/HostClock.h"
#include "tests/support/Blocks.h"
#include "tests/support/HostFixture.h"
#include "tests/support/KeptCopies.h"
#include "tests/support/ToolRunner.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kSettingsSize = 834900;
constexpr size_t kPDFBlock = 556648;
constexpr size_t kPPMLBlock = 348;
constexpr uint32 kPDFPrefix = 0x178C00;

int32 SendToDriver(uint32 code, int32 reserved, ModuleMessage* message)
{
    return RouteModuleMessage(kScriptlinkRoutingCodes, code, reserved, message);
}

int32 Int32At(const std::string& b, size_t at)
{
    int32 v = 0;
    std::memcpy(&v, b.data() + at, sizeof v);
    return v;
}

std::string PTextAt(const std::string& b, size_t at) { return b.substr(at + 1, uint8(b[at])); }
std::string CTextAt(const std::string& b, size_t at) { return std::string(b.c_str() + at); }

class DriverHost : public test_support::HostFixture {
protected:
    DriverHost() : HostFixture("pdfwriter-host") {}

    void Start(const std::vector<std::string>& others = {"vdpcore.so"})
    {
        std::vector<std::string> plugIns = {"pdfwriter.so"};
        plugIns.insert(plugIns.end(), others.begin(), others.end());
        ASSERT_TRUE(StartHost(plugIns));
    }
    void Restart(const std::vector<std::string>& others = {"vdpcore.so"})
    {
        host.Stop();
        AlertLog::Clear();
        Start(others);
    }
    void Tick(uint32 ms)
    {
        HostClock::Advance(ms);
        hostsdk::RunDueIdleTasks();
    }

    fs::path BaseFolder() const { return root / "Application Data" / "Tarnell"; }
    fs::path SettingsFile() const { return BaseFolder() / "Config" / "ZPX CV PDF Driver.prf"; }
    std::string Settings() const { return test_support::ReadFileBytes(SettingsFile()); }

    // The fields as the independent reader prints them.
    std::map<std::string, std::string> Fields()
    {
        const std::string script = std::string(VDP_SOURCE_DIR) + "/drivers/framework/tests/tools/driver_settings.py";
        std::string out;
        EXPECT_EQ(test_support::RunTool({"python3", script, SettingsFile().string()}, &out, true), 0) << out;
        std::map<std::string, std::string> fields;
        size_t at = 0;
        while (at < out.size()) {
            const size_t end = out.find('\n', at);
            const std::string line = out.substr(at, end - at);
            const size_t space = line.find(' ');
            fields[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
            at = end == std::string::npos ? out.size() : end + 1;
        }
        return fields;
    }

    static size_t Alerts(AlertKind kind, const std::string& containing = "")
    {
        size_t n = 0;
        for (const AlertRecord& a : AlertLog::Records())
            n += a.kind == kind && a.text.find(containing) != std::string::npos;
        return n;
    }

    // A message to the driver through a router that knows its code.
    struct Sent {
        int32 routed;
        int32 status;
        int32 reply;
    };
    Sent Send(int32 code, const std::vector<const void*>& args, bool withParams = true)
    {
        ModuleRequest request(code);
        request.Reply().result = 77;
        for (size_t k = 0; k < args.size(); ++k)
            request.SetArg(int32(k), args[k]);
        if (!withParams)
            request.WithoutParams();
        const int32 routed = request.Send(&SendToDriver, kPDFDriverModuleCode);
        return {routed, request.Status(), request.Reply().result};
    }
};

// ---- The settings file -------------------------------------------------------------------

TEST_F(DriverHost, FirstStartWritesTheDefaultsAndTheImpositionFolder)
{
    Start();
    const std::string first = Settings();
    ASSERT_EQ(first.size(), kSettingsSize);
    EXPECT_TRUE(fs::is_directory(BaseFolder() / "Imposition"));
    EXPECT_EQ(Alerts(AlertKind::Warning), 0u);

    auto f = Fields();
    const std::map<std::string, std::string> want = {
        {"name", "Corvane PDF Driver"},
        {"version", "180"},
        {"pageSetMode", "1"},
        {"pageSetCount", "0"},
        {"presetsA", "1:1:Default 2:1:Default with Bleed 3:1:Default, Unzipped 4:1:Booklets "
                     "5:1:Booklets, Unzipped 6:1:Fonts Included 7:1:Fonts Included, Unzipped "
                     "8:1:Optimized Objects 9:1:Optimized Objects, Unzipped"},
        {"presetsB", "1:1:Default 2:1:Default with Bleed"},
        {"presetsC", "1:1:PDF/VT 2:1:PDF/VT with Metadata 3:1:PDF, Pages Kept 4:1:PDF, No Preflight Check"},
        {"currentAIsSlot1", "1"},
        {"currentBIsSlot1", "1"},
        {"currentCIsSlot1", "1"},
        // The current PDF options are preset 1.
        {"pdfDestination", "1"},
        {"pdfZip", "0"},
        {"pdfMode", "3"},
        {"pdfVT", "1"},
        {"pdfMetadata", "0"},
        {"pdfPreset1", "3 1 0 1"},
        {"pdfPreset2", "3 1 1 1"},
        {"pdfPreset3", "2 0 0 1"},
        {"pdfPreset4", "1 0 0 0"},
        {"ppmlResolution", "[Medium Resolution]"},
        {"ppmlOptimizerFlags", "0 0 1 1 1 1"},
        {"ppmlPreset2", "2 589824"},
    };
    for (const auto& [field, value] : want)
        EXPECT_EQ(f[field], value) << field;

    // Written at every start; what was read is what is written.
    Restart();
    EXPECT_EQ(Settings(), first);
    EXPECT_EQ(Alerts(AlertKind::Warning), 0u);
}

TEST_F(DriverHost, AFileThatIsNotThisDriversIsReplacedByTheDefaults)
{
    Start();
    const std::string defaults = Settings();
    ASSERT_EQ(defaults.size(), kSettingsSize);

    auto renamed = [&](const std::string& name) {
        std::string b = defaults;
        b[0] = char(name.size());
        std::memcpy(b.data() + 1, name.data(), name.size());
        std::memset(b.data() + 1 + name.size(), 0, 31 - name.size());
        b[kPDFBlock + 2614] = 1;   // a changed option, to see it go
        return b;
    };
    std::string oldVersion = renamed("Corvane PDF Driver");
    const int32 v179 = 179;
    std::memcpy(oldVersion.data() + 32, &v179, sizeof v179);
    std::string kept = renamed("Corvane PDF Driver");
    struct Case {
        const char* what;
        std::string file;
        size_t warnings;   // the driver's own reset warning
        bool keptAsIs;
        bool keptBeside;   // a copy is kept, and that is said
    } cases[] = {
        {"another driver's record", renamed("Corvane PPML Driver"), 1, false, true},
        {"version 179", oldVersion, 1, false, true},
        {"a short file", defaults.substr(0, 834899), 0, false, true},
        {"padded with zeros", kept + std::string(4096, '\0'), 0, false, true},
        {"an empty file", std::string(), 0, false, true},
        {"this driver's record", kept, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.Stop();
        test_support::WriteFileInFolders(SettingsFile(), c.file);
        AlertLog::Clear();
        Start();
        EXPECT_EQ(Alerts(AlertKind::Warning, "Corvane PDF Driver"), c.warnings);
        EXPECT_EQ(Alerts(AlertKind::Warning), c.warnings + (c.keptBeside ? 1 : 0));
        if (c.keptBeside)
            test_support::ExpectKeptOnce(SettingsFile(), c.file);
        EXPECT_TRUE(test_support::KeptCopies(SettingsFile()).empty());
        EXPECT_EQ(Settings(), c.keptAsIs ? kept : defaults);
    }
}

// Something other than a file where the settings file belongs is said, once
// a start, and left as it is; nothing is kept, since nothing was read.
TEST_F(DriverHost, AFolderInPlaceOfTheSettingsFileIsSaidAndLeftAsItIs)
{
    fs::create_directories(SettingsFile() / "inside");
    AlertLog::Clear();
    Start();
    EXPECT_EQ(Alerts(AlertKind::Warning, "\"" + SettingsFile().string() + "\" is not a file"), 1u);
    EXPECT_EQ(Alerts(AlertKind::Warning), 1u);
    EXPECT_TRUE(fs::is_directory(SettingsFile() / "inside"));
    EXPECT_TRUE(test_support::KeptCopies(SettingsFile()).empty());
}

// A settings file that cannot even be looked at (a link that leads to
// itself) is said too, not taken for a first start, and left as it is.
TEST_F(DriverHost, ASettingsFileThatCannotBeLookedAtIsSaidAndLeftAsItIs)
{
    fs::create_directories(SettingsFile().parent_path());
    fs::create_symlink(SettingsFile().filename(), SettingsFile());
    AlertLog::Clear();
    Start();
    EXPECT_EQ(Alerts(AlertKind::Warning, "\"" + SettingsFile().string() + "\" cannot be read"), 1u);
    EXPECT_EQ(Alerts(AlertKind::Warning), 1u);
    EXPECT_TRUE(fs::is_symlink(SettingsFile()));
}

// ---- Registration --------------------------------------------------------------------------

TEST_F(DriverHost, TheFirstIdleStepRegistersWithTheEngineOnce)
{
    Start();
    Tick(500);
    const fs::path engineSettings = BaseFolder() / "Config" / "Vellanix.prf";
    const std::string script = std::string(VDP_SOURCE_DIR) + "/engine/tests/driver_table.py";
    std::string table;
    ASSERT_EQ(test_support::RunTool({"python3", script, engineSettings.string()}, &table, true), 0);
    const std::string entry1 = "1 11007 0 0 0 0 WzkF Corvane PDF Driver\n";
    EXPECT_NE(table.find(entry1), std::string::npos) << table;

    for (int i = 0; i < 4; ++i)
        Tick(500);
    std::string later;
    ASSERT_EQ(test_support::RunTool({"python3", script, engineSettings.string()}, &later, true), 0);
    EXPECT_EQ(later, table);
    EXPECT_EQ(later.find("WzkF", later.find(entry1) + entry1.size()), std::string::npos) << later;
    EXPECT_EQ(Alerts(AlertKind::Warning), 0u);
}

TEST_F(DriverHost, TheEnginesVersionDecidesTheRegistration)
{
    using SetProbe = void (*)(bool, int32, int32);
    using SetResult = void (*)(int16);
    using Journal = const char* (*)();
    struct Case {
        const char* what;
        bool answered;
        int32 major, minor;
        int16 result;
        const char* journal;
        const char* alert;   // part of the one alert, or null for none
    } cases[] = {
        {"5.12", true, 5, 12, 0, "401\n305 11007 WzkF Corvane PDF Driver\n", nullptr},
        {"6.0", true, 6, 0, 0, "401\n305 11007 WzkF Corvane PDF Driver\n", nullptr},
        {"5.11", true, 5, 11, 0, "401\n1214 WzkF\n", "works only with Corvane Pro 5.12 and above"},
        {"4.20", true, 4, 20, 0, "401\n1214 WzkF\n", "works only with Corvane Pro 5.12 and above"},
        {"no answer", false, 0, 0, 0, "401\n1214 WzkF\n", "Corvane Pro may not be running"},
        {"add-driver refused with 7", true, 5, 12, 7, "401\n305 11007 WzkF Corvane PDF Driver\n1214 WzkF\n",
         "Corvane Pro reported error code: 7"},
        {"add-driver answered -1050", true, 5, 12, -1050, "401\n305 11007 WzkF Corvane PDF Driver\n1214 WzkF\n",
         "works only with Corvane Pro 5.12 and above"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart({"corestandin.so"});
        auto setProbe = reinterpret_cast<SetProbe>(Symbol("corestandin.so", "CoreStandInSetProbe"));
        auto setResult = reinterpret_cast<SetResult>(Symbol("corestandin.so", "CoreStandInSetRegisterResult"));
        auto journal = reinterpret_cast<Journal>(Symbol("corestandin.so", "CoreStandInJournal"));
        auto errorLog = reinterpret_cast<Journal>(Symbol("corestandin.so", "CoreStandInErrorLog"));
        ASSERT_TRUE(setProbe && setResult && journal && errorLog);
        setProbe(c.answered, c.major, c.minor);
        setResult(c.result);
        Tick(500);
        Tick(500);
        // Start-up asked for the temporary-files folder to empty it.
        EXPECT_EQ(journal(), "537 WzkF\n" + std::string(c.journal));
        if (c.alert) {
            EXPECT_EQ(Alerts(AlertKind::Question, c.alert) + Alerts(AlertKind::Warning, c.alert), 1u);
            EXPECT_NE(std::string(errorLog()).find(c.alert), std::string::npos);
        }
    }

    // The registration's own answer when the engine is not there.
    Restart({"corestandin.so"});
    reinterpret_cast<SetProbe>(Symbol("corestandin.so", "CoreStandInSetProbe"))(false, 0, 0);
    using Register = int16 (*)(const PMString&, int32, int32);
    auto reg = reinterpret_cast<Register>(Symbol("pdfwriter.so", "_Z22RegisterDriverWithMainRK8PMStringii"));
    ASSERT_NE(reg, nullptr);
    EXPECT_EQ(reg(PMString("Corvane PDF Driver"), 11007, 0), -1708);
}

// ---- The receiver --------------------------------------------------------------------------

TEST_F(DriverHost, TheReceiverTakesItsCodesAndRefusesOthers)
{
    Start();
    ModuleRequest probe(401, kModuleProbeStatusPreset);
    probe.Reply().result = 77;
    ASSERT_EQ(probe.Send(&SendToDriver, kPDFDriverModuleCode), 0);
    EXPECT_EQ(probe.Status(), 0);
    EXPECT_EQ(probe.Reply().result, 77);
    EXPECT_EQ(probe.Params().Get<int32>(180), 0);

    struct Case {
        int32 code;
        int32 status;
        int32 reply;
    } cases[] = {
        {1215, 0, 0}, {1245, 0, 0}, {1247, 0, 0}, {1249, 0, 0},
        {1295, 0, -1},    // text stamping without its paths: refused
        {999, -1, 77},    {305, -1, 77},
        // A job is taken (its resource check is the engine's answer).
        {306, 0, 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const Sent s = Send(c.code, {}, c.code != 1215);
        EXPECT_EQ(s.routed, 0);
        EXPECT_EQ(s.status, c.status);
        EXPECT_EQ(s.reply, c.reply);
    }

    // The status poll: the job runs, counters 0; a null slot is passed over.
    uint8 running = 9;
    int32 second = 9, percent = 9;
    const Sent s = Send(307, {&running, &second, &percent, nullptr});
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(running, 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(percent, 0);

    // A job event for a code the machine does not know changes nothing.
    uint8 event[12] = {};
    const int32 step = 504;
    std::memcpy(event + 4, &step, sizeof step);
    ModuleRequest ev(402);
    ev.UseRecord(event);
    ASSERT_EQ(ev.Send(&SendToDriver, kPDFDriverModuleCode), 0);
    EXPECT_EQ(ev.Status(), 0);
}

// ---- Script-set options --------------------------------------------------------------------

TEST_F(DriverHost, ScriptSetOptionsGoWhereTheSavedFileHoldsThem)
{
    Start();
    const std::string imposition = (BaseFolder() / "Imposition" / "book.json").string();
    const std::string longPath(1100, 'p');
    struct Case {
        const char* what;
        int32 code;
        std::vector<const void*> args;
        std::map<size_t, int32> int32s;        // offset: value
        std::map<size_t, std::string> texts;   // offset: Pascal text
        std::map<size_t, std::string> paths;   // offset: C text
    };
    const int32 minusOne = -1, zero = 0, three = 3, seven = 7, minusFive = -5, two = 2;
    const uint8 on = 1, off = 0;
    const double w0 = 0, h792 = 792, w612 = 612, bleed9 = 9, huge = 1e12;
    const int32 outOfRange = 4;
    const uchar printer[] = "\x07Printer";
    const uchar empty[] = "\x00";
    std::vector<Case> cases = {
        {"1245 -1: every record its own page set", 1245, {nullptr, &minusOne}, {{52, 5}, {56, 1000}}, {}, {}},
        {"1245 3 with subset: mode 3 with 3", 1245, {nullptr, &three, &on}, {{52, 3}, {56, 3}}, {}, {}},
        {"subset with 0 leaves mode 1", 1245, {nullptr, &zero, &on}, {{52, 1}, {56, 3}}, {}, {}},
        {"1215 -1 is refused, the old mode kept", 1215, {nullptr, &minusOne}, {{52, 1}, {56, 3}}, {}, {}},
        {"a count below 1 is refused", 1247, {nullptr, &minusFive}, {{52, 1}, {56, 3}}, {}, {}},
        {"1249 7 gives mode 2", 1249, {nullptr, &seven}, {{52, 2}, {56, 7}}, {}, {}},
        {"1245 PDF options", 1245,
         {nullptr, nullptr, nullptr, &off, &two, nullptr, &on, printer, nullptr, &on, &on, &off, "book.json"},
         {{kPDFBlock + 2348, 2}, {kPDFBlock + 2616, 3}},
         {{kPDFBlock + 2876, "Printer"}},
         {{kPDFBlock + 4169, imposition}}},
        {"an empty printer name: no destination; a path stays as it is", 1245,
         {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, empty, nullptr, nullptr, nullptr, nullptr,
          "/somewhere/t.json"},
         {{kPDFBlock + 2616, 1}}, {{kPDFBlock + 2876, "Printer"}}, {{kPDFBlock + 4169, "/somewhere/t.json"}}},
        {"an imposition path over 1,023 bytes is refused", 1245,
         {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
          longPath.c_str()},
         {}, {}, {{kPDFBlock + 4169, "/somewhere/t.json"}}},
        {"1215 bleed then a zero width: no paper size, selection 2", 1215,
         {nullptr, nullptr, nullptr, &w0, &h792, &bleed9},
         {{kPPMLBlock + 1040, 9 * 65536}, {kPPMLBlock + 520, 0}, {kPPMLBlock + 260, 0}, {kPPMLBlock + 0, 2}},
         {{kPPMLBlock + 1044, "9 pts"}, {kPPMLBlock + 524, "0 pts"}, {kPPMLBlock + 264, "0 pts"},
          {kPPMLBlock + 4, "Document Size with Bleed"}},
         {}},
        {"1215 a paper size", 1215, {nullptr, nullptr, nullptr, &w612, &h792},
         {{kPPMLBlock + 520, 612 * 65536}, {kPPMLBlock + 260, 792 * 65536}, {kPPMLBlock + 0, 18}},
         {{kPPMLBlock + 524, "612 pts"}, {kPPMLBlock + 4, "Custom"}}, {}},
        {"a size with no 16.16 form is passed over", 1215, {nullptr, nullptr, nullptr, &huge, &h792},
         {{kPPMLBlock + 520, 612 * 65536}, {kPPMLBlock + 0, 18}}, {}, {}},
        {"1215 element type 4 is passed over, OPI 3 taken", 1215,
         {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
          "/objects", nullptr, nullptr, &outOfRange, &three},
         {{kPPMLBlock + 1304, 1}, {kPPMLBlock + 1564, 3}, {kPPMLBlock + 4420, 2}},
         {{kPPMLBlock + 1568, "OPI Images Omitted"}, {kPPMLBlock + 4424, "Folder"}},
         {{kPPMLBlock + 4680, "/objects/"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Sent s = Send(c.code, c.args);
        EXPECT_EQ(s.status, 0);
        EXPECT_EQ(s.reply, 0);
        const std::string b = Settings();
        ASSERT_EQ(b.size(), kSettingsSize);
        for (const auto& [at, v] : c.int32s)
            EXPECT_EQ(Int32At(b, at), v) << at;
        for (const auto& [at, t] : c.texts)
            EXPECT_EQ(PTextAt(b, at), t) << at;
        for (const auto& [at, t] : c.paths)
            EXPECT_EQ(CTextAt(b, at), t) << at;
    }
    const std::string b = Settings();
    EXPECT_EQ(b[kPDFBlock + 2614], 1);   // zip
    EXPECT_EQ(b[kPDFBlock + 4157], 1);   // metadata
    EXPECT_EQ(b[kPDFBlock + 4159], 1);   // intermediate file
    EXPECT_EQ(b[kPDFBlock + 4165], 0);   // preflight check

    // What is set for one job only stays out of the file and ends with the job.
    using Options = const uint8* (*)();
    using EndJob = void (*)();
    const uchar name[] = "\x05Mails";
    const std::string folder(1022, 'f');   // with its separator 1,023 bytes: fits
    ASSERT_EQ(Send(1245, {name, nullptr, nullptr, nullptr, nullptr, "\x04Pres", nullptr, nullptr, folder.c_str()})
                  .status,
              0);
    auto options = reinterpret_cast<Options>(Symbol("pdfwriter.so", "_Z13GetJobOptionsv"));
    auto endJob = reinterpret_cast<EndJob>(Symbol("pdfwriter.so", "_Z15ClearJobOptionsv"));
    ASSERT_TRUE(options && endJob);
    const uint8* job = options();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(job + 1), job[0]), "Mails");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(job + 256)), folder + "/");
    EXPECT_EQ(Settings().find("Mails"), std::string::npos);
    const std::string tooLong(1023, 'f');   // no room for the separator: refused
    Send(1247, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, tooLong.c_str()});
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(job + 256)), folder + "/");
    endJob();
    EXPECT_EQ(job[0], 0);
    EXPECT_EQ(job[256], 0);
}

// ---- Frame tag data in a document -----------------------------------------------------------

TEST_F(DriverHost, TheDriversTagRecordSurvivesSaveAndReopen)
{
    Start({});
    UIDRef doc;
    ASSERT_EQ(host::NewDocument(&doc), kSuccess);
    const UIDRef a(doc.db, host::CreateGraphicFrame(doc, host::PageUID(doc, 0), PMRect(10, 10, 100, 100)));
    const UIDRef b(doc.db, host::CreateGraphicFrame(doc, host::PageUID(doc, 0), PMRect(110, 10, 200, 100)));
    const PMIID tagIID = kPDFPrefix + 5;

    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kPDFPrefix + 6));
    InterfacePtr<IPluginFrameTagData> record(cmd, tagIID);
    ASSERT_TRUE(cmd && record);
    const int32 flags = 5;
    record->SetAll(PMString("a"), PMString(""), PMString("c"), PMString("d"), flags,
                   test_support::NewBlock("blob!"));
    EXPECT_EQ(record->GetAsText().GetUTF8String(), "<a__c_d>");
    UIDList items(doc.db);
    items.Append(a.uid);
    items.Append(b.uid);
    cmd->SetItemList(items);
    ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
    {
        InterfacePtr<IPluginFrameTagData> ta(a, tagIID), tb(b, tagIID);
        ASSERT_TRUE(ta && tb);
        EXPECT_NE(ta->GetData(), tb->GetData());   // each its own copy
        EXPECT_EQ(ta->GetTagName().GetUTF8String(), "");
    }

    const IDFile file((root / "tagged.vdoc").string());
    ASSERT_EQ(host::SaveDocumentAs(doc, file), kSuccess);
    ASSERT_EQ(host::CloseDocument(doc), kSuccess);
    UIDRef again;
    ASSERT_EQ(host::OpenDocument(file, &again), kSuccess);
    for (UID uid : {a.uid, b.uid}) {
        InterfacePtr<IPluginFrameTagData> tag(again.db, uid, tagIID);
        ASSERT_TRUE(tag);
        EXPECT_EQ(tag->GetAsText().GetUTF8String(), "<a__c_d>");
        EXPECT_EQ(tag->GetFlags(), 5);
        EXPECT_EQ(tag->GetDataSize(), 5);
        EXPECT_EQ(test_support::BlockBytes(tag->GetData()), "blob!");
    }
    host::CloseDocument(again);
}

}  // namespace
