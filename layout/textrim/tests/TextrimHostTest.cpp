// The copy-fitting plug-in (textrimkit) in the real host, measured by the
// host's Pango composition: its settings file, fits through its module
// requests as the engine and scripts send them (read back from the text's
// attributes and the frames), roll-back, truncation, tags and 'TXsd'.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "common/ModuleBus.h"
#include "layout/textrim/TextrimRecords.h"
#include "layout/textrim/TextrimTags.h"
#include "layout/textrim/tests/TextrimTestRecords.h"
#include "platform/host/Documents.h"
#include "platform/host/Selections.h"
#include "platform/sdk/AttributeBossList.h"
#include "platform/sdk/CErrorStringService.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ICommandInterceptor.h"
#include "platform/sdk/IFrameList.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IPageItemAdornmentList.h"
#include "platform/sdk/ITextAttributes.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ITextModelCmds.h"
#include "platform/sdk/ITextStrands.h"
#include "platform/sdk/ObjectModel.h"
#include "platform/sdk/ProgressBar.h"
#include "tests/support/HostFixture.h"
#include "tests/support/KeptCopies.h"

namespace {

namespace fs = std::filesystem;
using textrim_test::Defaults;
using textrim_test::StoredTag;

// Drives the copy-fitting plug-in from outside, as its callers do: a test builds a document with
// text of known size, sends a 360-byte request through the module bus and then reads the text's
// attributes, the composed length, the tags or the settings file. The fixture's helpers cover
// these steps. Settings are a separate, earlier step: request 907 chooses a preset and 913 takes a
// frame's tag, and the next 900 fits with what was chosen, so the order of the sends matters.
// Document fits (901, 902) take just the database, and some tests call exported functions directly
// to reach progress and counters.
constexpr int32 kUntagged = -1001;
// A tagged fit answers this when it comes to a page without a tagged frame, even if earlier pages
// were fitted.
constexpr int32 kNothingFitted = 0xF4B02;

// The request as raw bytes, all zero at first; a zero fit mode or strategy leaves the one in the
// chosen settings in force. Values are copied byte by byte because fields such as those at 15 and
// 17 are single bytes, and the type named in Put or At decides how many bytes are touched.
struct Req {
    alignas(8) uint8 b[360] = {};
    template <class T>
    void Put(size_t at, T v) { std::memcpy(b + at, &v, sizeof v); }
    template <class T>
    T At(size_t at) const
    {
        T v;
        std::memcpy(&v, b + at, sizeof v);
        return v;
    }
    // A Pascal string: the byte at 32 holds the length and the text starts at 33. An untouched
    // request therefore reads as an empty name.
    std::string Name() const { return std::string(reinterpret_cast<const char*>(b + 33), b[32]); }
};

// Stops every attribute command after the first `allowed`.
class ApplyRefuser : public ICommandInterceptor {
public:
    // The refuser lives on the test's stack, so it neither counts references nor offers
    // interfaces.
    IPMUnknown* QueryInterface(PMIID) const override { return nullptr; }
    void AddRef() const override {}
    void Release() const override {}
    InterceptResult InterceptProcessCommand(ICommand* c) override
    {
        // Commands of other classes pass uncounted, so allowed speaks of attribute commands alone.
        if (hostsdk::GetClass(c) != kApplyTextAttrCmdBoss)
            return kCmdNotHandled;
        // With allowed at 2 the first and second command pass and the third and later ones are
        // stopped, which leaves real changes behind for the roll-back.
        return ++seen > allowed ? kCmdStopped : kCmdNotHandled;
    }
    InterceptResult InterceptScheduleCommand(ICommand*) override { return kCmdNotHandled; }
    InterceptResult InterceptExecuteDynamic(ICommand*) override { return kCmdNotHandled; }
    void InstallSelf() override { CmdUtils::GetCommandProcessor()->InstallInterceptor(this); }
    void DeinstallSelf() override { CmdUtils::GetCommandProcessor()->RemoveInterceptor(this); }
    InterceptResult InterceptExecuteImmediate(ICommand*) override { return kCmdNotHandled; }
    int32 allowed = 0, seen = 0;
};

// Three 12-point paragraphs (auto leading 14.4 pt): four lines in a frame
// that shows three.
const std::u16string kThree = u"Alpha beta gamma\rDelta epsilon zeta eta theta\rIota kappa";
// By the leading, four lines need 4 x 14.4 = 57.6 pt and three need 43.2 pt, so a height of 50
// cuts off exactly the last line.
const PMRect kBox(0, 0, 100, 50);

class TextrimHost : public test_support::HostFixture {
protected:
    TextrimHost() : HostFixture("textrimkit-host") {}

    void SetUp() override
    {
        HostFixture::SetUp();
        Start();
    }
    void TearDown() override
    {
        host::CloseAllDocuments();
        HostFixture::TearDown();
    }
    // Apart from SetUp, because the settings tests stop the host, change the file and start it
    // again to have it read anew.
    void Start() { ASSERT_TRUE(StartHost({"textrimkit.so"})); }
    fs::path PrefsFile() const { return root / "Application Data" / "Tarnell" / "Config" / "ZPX Textrim.prf"; }

    UIDRef NewDoc(int32 pages = 1)
    {
        host::NewDocumentOptions o;
        o.pageCount = pages;
        UIDRef d;
        EXPECT_EQ(host::NewDocument(&d, o), kSuccess);
        return d;
    }
    UIDRef Frame(const UIDRef& d, const std::u16string& text, const PMRect& box = kBox, int32 page = 0)
    {
        return UIDRef(d.db, host::CreateTextFrame(d, host::PageUID(d, page), box, text));
    }
    UIDRef Story(const UIDRef& frame) { return UIDRef(frame.db, host::StoryOfFrame(frame)); }
    bool Overset(const UIDRef& frame)
    {
        const UIDRef s = Story(frame);
        InterfacePtr<IFrameList> fl(s, IID_IFRAMELIST);
        InterfacePtr<ITextModel> m(s, IID_ITEXTMODEL);
        // The last character has the index TotalLength() - 1. With a total of 11 that is 10, so a
        // last composed index of 9 or less means that some text found no room.
        return fl->GetLastComposedIndex() < m->TotalLength() - 1;
    }
    // The value in force at a position (none: the composer's default).
    double Value(const UIDRef& frame, ClassID cls, int32 at = 0, double fallback = 0)
    {
        InterfacePtr<ITextModel> m(Story(frame), IID_ITEXTMODEL);
        // Space before and after are paragraph attributes and live on another strand than the
        // character attributes; asking the wrong strand would give the fallback.
        const ClassID strand =
            cls == kTextAttrSpaceBeforeBoss || cls == kTextAttrSpaceAfterBoss ? kParaAttrStrandBoss : kCharAttrStrandBoss;
        InterfacePtr<IAttributeStrand> s(static_cast<IAttributeStrand*>(m->QueryStrand(strand, IID_IATTRIBUTESTRAND)));
        InterfacePtr<ITextAttrRealNumber> v(
            static_cast<ITextAttrRealNumber*>(s->QueryAttributeAt(at, cls, IID_ITEXTATTRREALNUMBER)));
        // An attribute that was not set comes back as null, so callers pass the value in force
        // without it, such as 12 for the size or 1 for the scale.
        return v ? double(v->GetRealNumber()) : fallback;
    }
    ErrorCode Apply(const UIDRef& frame, ClassID cls, double v, int32 start = 0, int32 length = -1)
    {
        InterfacePtr<ITextAttrRealNumber> a(CreateObject2<ITextAttrRealNumber>(cls, IID_ITEXTATTRREALNUMBER));
        a->SetRealNumber(v);
        AttributeBossList list;
        list.ApplyAttribute(a);
        const UIDRef s = Story(frame);
        InterfacePtr<ITextModel> m(s, IID_ITEXTMODEL);
        InterfacePtr<ITextModelCmds> cmds(s, IID_ITEXTMODELCMDS);
        // A negative length means up to, but not including, the story's last character: with a
        // total of 11 and start 0, ten characters are covered.
        InterfacePtr<ICommand> cmd(
            cmds->ApplyCmd(start, length < 0 ? m->TotalLength() - 1 - start : length, list, kCharAttrStrandBoss));
        return CmdUtils::ProcessCommand(cmd);
    }
    // Each run of both strands: its length and its attributes' bytes.
    std::vector<std::pair<int32, std::vector<TextAttribute>>> Runs(const UIDRef& frame)
    {
        // Two results are equal only if the run lengths agree as well as the attributes. A
        // roll-back that restored the values but left a run split in two would be noticed.
        InterfacePtr<ITextModel> m(Story(frame), IID_ITEXTMODEL);
        std::vector<std::pair<int32, std::vector<TextAttribute>>> runs;
        for (ClassID strand : {kCharAttrStrandBoss, kParaAttrStrandBoss})
            for (int32 i = 0; i < m->GetStrandRunCount(strand); ++i)
                runs.emplace_back(m->GetStrandRun(strand, i).length, m->GetStrandRun(strand, i).attributes);
        return runs;
    }

    // Gives back the int32 the plug-in wrote at offset 0. The message's own status is a second
    // channel, handed out on request; the routing itself has to return 0 even for codes the
    // plug-in does not know.
    int32 Send(int32 code, Req* r, int32* status = nullptr)
    {
        ModuleMessage m{kModuleUnknownRequest, code, r->b, nullptr};
        EXPECT_EQ(RouteModuleMessage(kVdpcoreRoutingCodes, kTextrimModuleCode, 0, &m), 0);
        if (status)
            *status = m.status;
        return r->At<int32>(0);
    }
    // Fills in the frame's database and UID and the two overrides. With mode and strategy left at
    // 0 the fit runs with the settings chosen by 907 or 913.
    int32 Send(int32 code, const UIDRef& frame, uint16 mode = 0, uint16 strategy = 0)
    {
        Req r;
        r.Put<IDataBase*>(344, frame.db);
        r.Put<uint32>(352, uint32(frame.uid));
        r.Put<uint16>(6, mode);
        r.Put<uint16>(8, strategy);
        return Send(code, &r);
    }
    // The chosen preset stays in the plug-in for the sends that follow, counted from 1 here
    // although records store it from 0.
    int32 UsePreset(int16 n)
    {
        Req r;
        r.Put<int16>(4, n);
        return Send(907, &r);
    }

    // Takes the tag as stored bytes and runs the command itself, so no selection is needed and a
    // record that the plug-in should refuse to read can be planted too. A null pointer clears the
    // tags.
    ErrorCode Tag(const UIDList& frames, const std::string* stored)
    {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(ClassID(0xF4B06)));
        InterfacePtr<ITextrimFrameTagData> data(cmd, PMIID(0xF4B05));
        if (!cmd || !data)
            return kFailure;
        data->SetTag(stored ? reinterpret_cast<const textrimslug*>(stored->data()) : nullptr);
        cmd->SetItemList(frames);
        return CmdUtils::ProcessCommand(cmd);
    }
    bool Adorned(const UIDRef& frame)
    {
        InterfacePtr<IPageItemAdornmentList> a(frame, IID_IPAGEITEMADORNMENTLIST);
        return a && a->HasAdornment(ClassID(0xF4B0A));
    }
};

TEST_F(TextrimHost, StartUpWritesTenDefaultPresetsAndKeepsOnlyAWholeRecordOfItsVersion)
{
    // The fixture has started the host once by now, so the file read here is the one written at
    // that first start.
    std::string bytes = test_support::ReadFileBytes(PrefsFile());
    ASSERT_EQ(bytes.size(), 3344u);
    // A length byte of 7 and the seven letters, eight bytes in all.
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x07Textrim"));
    TextrimPrefsRecord r;
    std::memcpy(&r, bytes.data(), sizeof r);
    EXPECT_EQ(r.version, 105);
    EXPECT_EQ(r.currentPreset, 0);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.presetNames[i] + 1), r.presetNames[i][0]),
                  "Copy Fit Setting " + std::to_string(i + 1));
        const prm& p = r.presets[i];
        EXPECT_EQ(p.fitMode, 1);
        EXPECT_EQ(p.strategy, 3);
        // The columns are minimum, maximum, increment and the active flag. The first three rows
        // are active: tracking, horizontal scale and point size. The values are compared exactly,
        // since they are stored and read without any arithmetic.
        const double want[6][4] = {{-0.05, 0.05, 0.01, 1}, {0.95, 1.05, 0.01, 1}, {1, 150, 0.5, 1},
                                   {1, 150, 0.5, 0},       {0, 150, 0.5, 0},      {0, 150, 0.5, 0}};
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(p.steps[k].kind, k + 1);
            EXPECT_EQ(p.steps[k].order, k + 1);
            EXPECT_EQ(p.steps[k].minimum, want[k][0]);
            EXPECT_EQ(p.steps[k].maximum, want[k][1]);
            EXPECT_EQ(p.steps[k].increment, want[k][2]);
            EXPECT_EQ(p.steps[k].active, int16(want[k][3]));
        }
    }
    EXPECT_EQ(uint8(bytes[3321]), 1);
    EXPECT_EQ(uint8(bytes[3330]), 1);
    EXPECT_EQ(uint8(bytes[3332]), 0);

    struct Case {
        const char* name;
        std::string file;
        bool kept;
        size_t warnings;
    };
    // The first preset name starts at 40, after 32 bytes of name, 4 of version and two int16; its
    // length byte is there and its first letter at 41.
    std::string renamed = bytes;
    renamed[40 + 1] = 'X';   // another name for preset 1: a valid file
    std::string old = bytes;
    // Byte 32 is the lowest byte of the little-endian version, so 105 becomes 104 and the rest of
    // the record stays valid.
    old[32] = 104;
    // The reset alert, and the one that says where the file is kept.
    const Case cases[] = {{"valid", renamed, true, 0}, {"version 104", old, false, 2},
                          {"short", renamed.substr(0, 3343), false, 2},
                          {"padded with zeros", renamed + std::string(16, '\0'), false, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is read at start-up, so it is exchanged while the host is down.
        host.Stop();
        test_support::WriteFileInFolders(PrefsFile(), c.file);
        // Cleared between stop and start, so the count below covers this start-up alone.
        AlertLog::Clear();
        Start();
        // A whole record of the right version stays byte for byte as it was; any of the others is
        // replaced by the same defaults as on the first start.
        EXPECT_EQ(test_support::ReadFileBytes(PrefsFile()), c.kept ? c.file : bytes);
        EXPECT_EQ(AlertLog::Records().size(), c.warnings);
        if (!c.kept)
            test_support::ExpectKeptOnce(PrefsFile(), c.file);
        // Asked in every case, so the copy that ExpectKeptOnce found must be gone again, and the
        // next case begins with none.
        EXPECT_TRUE(test_support::KeptCopies(PrefsFile()).empty());
    }

    // 908 reports the stored current preset; one outside the ten reads as the first.
    struct Current {
        int16 stored, preset;
    };
    // The record counts presets from 0 and the request from 1, so a stored 3 is reported as 4. The
    // values 10 and -1 lie just outside 0 to 9 and fall back to the first preset.
    for (const Current& c : {Current{0, 1}, Current{3, 4}, Current{9, 10}, Current{10, 1}, Current{-1, 1}}) {
        SCOPED_TRACE(c.stored);
        std::string file = bytes;
        std::memcpy(file.data() + offsetof(TextrimPrefsRecord, currentPreset), &c.stored, sizeof c.stored);
        host.Stop();
        test_support::WriteFileInFolders(PrefsFile(), file);
        Start();
        Req r;
        EXPECT_EQ(Send(908, &r), 0);
        // Number and name have to agree, so a fallback that corrected the number but took the name
        // from elsewhere would fail.
        EXPECT_EQ(r.At<int16>(4), c.preset);
        EXPECT_EQ(r.Name(), "Copy Fit Setting " + std::to_string(c.preset));
    }
}

// An installation with a Config folder beside the plug-ins keeps the
// settings there: its presets are read and nothing goes to the roaming folder.
TEST_F(TextrimHost, SettingsInThePlugInsConfigFolderAreTheOnesUsed)
{
    std::string bytes = test_support::ReadFileBytes(PrefsFile());
    bytes[40 + 1] = 'X';   // preset 1's name
    host.Stop();
    // The roaming file from the first start must go before the restart; its absence at the end
    // then shows that nothing was written there.
    fs::remove(PrefsFile());
    const fs::path shared = root / "Plug-Ins" / "Tarnell" / "Config" / "ZPX Textrim.prf";
    test_support::WriteFileInFolders(shared, bytes);
    Start();
    Req r;
    EXPECT_EQ(Send(908, &r), 0);
    // The changed first letter exists only in the shared file, which proves where the presets were
    // read from.
    EXPECT_EQ(r.Name(), "Xopy Fit Setting 1");
    EXPECT_EQ(test_support::ReadFileBytes(shared), bytes);
    EXPECT_FALSE(fs::exists(PrefsFile()));
}

TEST_F(TextrimHost, TheDefaultPresetShrinksOversetTextStepByStepUntilItFits)
{
    const UIDRef doc = NewDoc();
    const UIDRef frame = Frame(doc, kThree);
    // Checked before the fit: if the text had room from the start, the rest of the test would
    // prove nothing.
    ASSERT_TRUE(Overset(frame));
    ASSERT_EQ(UsePreset(1), 0);
    EXPECT_EQ(Send(900, frame), 0);
    EXPECT_FALSE(Overset(frame));
    // Repeated steps of 0.01 do not add up exactly in binary, so the limit is tested with a small
    // tolerance.
    EXPECT_GE(Value(frame, kTextAttrTrackingBoss), -0.05 - 1e-9);
    EXPECT_GE(Value(frame, kTextAttrXScaleBoss, 0, 1), 0.95 - 1e-9);
    // Something moved, and tracking moved first.
    EXPECT_LT(Value(frame, kTextAttrTrackingBoss), 0);
    // The fit was reached through attributes alone; no character may have been cut.
    EXPECT_EQ(host::FrameText(frame), kThree);
}

// Strategy x fit mode x (fits | oversets): what the frame shows afterwards.
TEST_F(TextrimHost, StrategiesAndFitModesShrinkOrGrowAsAsked)
{
    // One row of the table: what is asked, the state before and what must be seen afterwards.
    // Attributes and text are judged separately, so mode 5, which cuts text, expects grows 0
    // together with shortened.
    struct Case {
        int16 strategy, mode;
        bool overset;
        int32 result;
        bool oversetAfter;
        int grows;   // +1: the text grew, -1 shrank, 0 unchanged
        bool shortened = false;
    };
    std::vector<Case> cases;
    // Four strategies with ten rows each make 40 cases. The expected values do not depend on the
    // strategy: it decides the way to the fit, not whether the text shrinks, grows or stays.
    for (int16 s = 1; s <= 4; ++s) {
        cases.push_back({s, 1, true, 0, false, -1});
        cases.push_back({s, 1, false, 0, false, 0});
        // Growing cannot help text that already oversets: the answer is still 0, and nothing
        // changes.
        cases.push_back({s, 2, true, 0, true, 0});
        cases.push_back({s, 2, false, 0, false, 1});
        cases.push_back({s, 3, true, 0, false, -1});
        cases.push_back({s, 3, false, 0, false, 1});
        cases.push_back({s, 5, true, 0, false, 0, true});   // wrapped paragraphs cut to one line each
        cases.push_back({s, 5, false, 0, false, 0});
        cases.push_back({s, 6, true, 0, false, -1});
        cases.push_back({s, 6, false, 0, false, 0});
    }
    const UIDRef doc = NewDoc();
    ASSERT_EQ(UsePreset(1), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "strategy " << c.strategy << " mode " << c.mode << " overset " << c.overset);
        const std::u16string text = c.overset ? kThree : u"Short";
        // The short text gets a box 20 pt high, enough for one line of 14.4 pt but not for two, so
        // growing soon meets its end.
        const UIDRef frame = Frame(doc, text, c.overset ? kBox : PMRect(0, 0, 100, 20));
        ASSERT_EQ(Overset(frame), c.overset);
        // Mode and strategy travel as overrides in the request, so one chosen preset serves all
        // the cases.
        EXPECT_EQ(Send(900, frame, uint16(c.mode), uint16(c.strategy)), c.result);
        EXPECT_EQ(Overset(frame), c.oversetAfter);
        EXPECT_EQ(host::FrameText(frame) != text, c.shortened);
        const double size = Value(frame, kTextAttrPointSizeBoss, 0, 12), track = Value(frame, kTextAttrTrackingBoss);
        // Growth is looked at first, by size or tracking, and shrinking after it. Tracking has a
        // tolerance for the rounding of its steps; the size is compared with 12 directly.
        const int moved = (size > 12 || track > 1e-9) ? 1 : (size < 12 || track < -1e-9) ? -1 : 0;
        EXPECT_EQ(moved, c.grows);
        // The cases share one document, so the frame goes before the next one is placed.
        host::DeleteItem(frame);
    }
}

TEST_F(TextrimHost, StepOrderRanksTheStepsAndStrategyTwoUndoesAStepAtItsLimit)
{
    const UIDRef doc = NewDoc();
    prm p = Defaults();
    p.steps[0].order = 3;   // tracking last, scale first
    p.steps[1].order = 1;
    p.steps[2].order = 2;
    struct Case {
        int16 strategy;
        bool scaleKept;   // scale ran to its limit without fitting: undone or kept
    };
    // Scale runs first, from 1.0 in steps of 0.01 down to 0.95, and does not suffice. Strategy 2
    // takes it back to 1.0 before point size starts; strategy 3 leaves it at 0.95 and lets point
    // size go on from there.
    for (const Case& c : {Case{2, false}, Case{3, true}}) {
        SCOPED_TRACE(c.strategy);
        p.strategy = c.strategy;
        const std::string tag = StoredTag(p);
        // The added words make the text too long for five steps of scale, so the second ranked
        // step has to be reached.
        const UIDRef frame = Frame(doc, kThree + u" lambda mu nu xi omicron pi rho sigma");
        ASSERT_EQ(Tag(UIDList(frame), &tag), kSuccess);
        // Takes the frame's tagged settings over for the 900 that follows; without it the changed
        // ranking would not be used.
        ASSERT_EQ(Send(913, frame), 0);
        EXPECT_EQ(Send(900, frame), 0);
        EXPECT_FALSE(Overset(frame));
        EXPECT_LT(Value(frame, kTextAttrPointSizeBoss, 0, 12), 12);   // scale alone was not enough
        EXPECT_NEAR(Value(frame, kTextAttrXScaleBoss, 0, 1), c.scaleKept ? 0.95 : 1.0, 1e-9);
        EXPECT_NEAR(Value(frame, kTextAttrTrackingBoss), 0, 1e-9);   // ranked last, never reached
        host::DeleteItem(frame);
    }
}

TEST_F(TextrimHost, ARunAtItsMinimumStaysWhileTheOthersMove)
{
    const UIDRef doc = NewDoc();
    const UIDRef frame = Frame(doc, kThree);
    // The first five characters, the word Alpha, start at the lower limit of the tracking step.
    ASSERT_EQ(Apply(frame, kTextAttrTrackingBoss, -0.05, 0, 5), kSuccess);
    ASSERT_EQ(UsePreset(1), 0);
    EXPECT_EQ(Send(900, frame), 0);
    // The run at its limit is left where it is instead of being pushed below -0.05, and it does
    // not end the step for the rest of the text.
    EXPECT_NEAR(Value(frame, kTextAttrTrackingBoss, 0), -0.05, 1e-9);
    // Position 20 lies in the second paragraph, in the word Delta, outside the run set above.
    EXPECT_LT(Value(frame, kTextAttrTrackingBoss, 20), 0);
}

TEST_F(TextrimHost, AutomaticLeadingAndAFailedCommandRollTheWholeFitBack)
{
    const UIDRef doc = NewDoc();
    prm p = Defaults();
    // Leading and tracking trade ranks, 4 and 1, so the orders of the six steps stay distinct.
    p.steps[3].active = 1;   // leading, ranked first
    p.steps[3].order = 1;
    p.steps[0].order = 4;
    const std::string tag = StoredTag(p);
    {
        const UIDRef frame = Frame(doc, kThree + u" and more words to set");
        ASSERT_EQ(Tag(UIDList(frame), &tag), kSuccess);
        // Taken after the tagging and before the fit, so the comparison covers the fit alone.
        const auto before = Runs(frame);
        ASSERT_EQ(Send(913, frame), 0);
        EXPECT_EQ(Send(900, frame), -6215);   // 0xF4B08
        // The number of runs is compared first; if it differs, the failure shows two readable
        // numbers.
        EXPECT_EQ(Runs(frame).size(), before.size());
        EXPECT_TRUE(Runs(frame) == before) << "every attribute run as before";
    }
    {
        const UIDRef frame = Frame(doc, kThree, kBox);
        const auto before = Runs(frame);
        ApplyRefuser refuser;
        // Two attribute commands go through before the third is stopped, so there is something to
        // roll back. With 0 the text would be unchanged even without a roll-back.
        refuser.allowed = 2;
        refuser.InstallSelf();
        ASSERT_EQ(UsePreset(1), 0);
        // Any error will do here; what matters is that the stopped command is not reported as a
        // success.
        EXPECT_NE(Send(900, frame), 0);
        // Taken out before the checks, and before the refuser goes out of scope while the command
        // processor still points to it.
        refuser.DeinstallSelf();
        EXPECT_TRUE(Runs(frame) == before);
        // With the runs restored the text oversets as before, so the composition was rolled back
        // with the attributes.
        EXPECT_TRUE(Overset(frame));
    }
}

// Settings from a tag: a step the engine cannot run is refused before any
// change; a step whose increment is lost in the value, or too small to reach
// its limit in a bounded number of applications, ends instead of stepping on.
// The frame fit (913 then 900) and the tagged document fit (902) alike.
TEST_F(TextrimHost, UnusableSettingsAndHopelessTextEndWithTheirStatus)
{
    // The first status stands for settings refused before any change, the second for a fit that
    // ran and did not get there.
    constexpr int32 kNoActiveStep = 0xF4B03, kDoesNotFit = 0xF4B0A;
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        int16 kind;
        double minimum, maximum, increment;
        std::u16string text;
        int32 result;
        bool changed;
    };
    // 400 letters without a break opportunity, far more than the small box can show at any size or
    // tracking the cases allow.
    const std::u16string hopeless = std::u16string(400, u'w') + u" end";
    // Worked rows: 12 - 1e-20 is 12 again in a double, so nothing moves and the step must end.
    // From 0 to -0.05 in steps of 1e-9 would take 50 million applications, so the step is cut off
    // after some change. 12 - 11.95 = 0.05 lies below the host's smallest size of 0.1, so that
    // size is not applied.
    const Case cases[] = {
        {"kind 0", 0, -0.05, 0.05, 0.01, kThree, kNoActiveStep, false},
        {"kind 7", 7, -0.05, 0.05, 0.01, kThree, kNoActiveStep, false},
        {"increment 0", 1, -0.05, 0.05, 0, kThree, kNoActiveStep, false},
        {"negative increment", 1, -0.05, 0.05, -0.01, kThree, kNoActiveStep, false},
        {"increment NaN", 1, -0.05, 0.05, nan, kThree, kNoActiveStep, false},
        {"increment infinite", 1, -0.05, 0.05, inf, kThree, kNoActiveStep, false},
        {"minimum NaN", 1, nan, 0.05, 0.01, kThree, kNoActiveStep, false},
        {"maximum infinite", 1, -0.05, inf, 0.01, kThree, kNoActiveStep, false},
        {"minimum above maximum", 1, 0.05, -0.05, 0.01, kThree, kNoActiveStep, false},
        {"increment lost in the value", 3, 0, 150, 1e-20, kThree, kDoesNotFit, false},
        {"increment too small to finish", 1, -0.05, 0.05, 1e-9, kThree, kDoesNotFit, true},
        {"sound, hopeless text", 1, -0.05, 0.05, 0.01, hopeless, kDoesNotFit, true},
        {"size below the host's range", 3, -1000, 1000, 11.95, hopeless, kDoesNotFit, false},
        {"sound, fits", 3, 1, 150, 0.5, kThree, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prm p = Defaults();
        // The other three steps are inactive in the defaults, so step 0 is now the sole active one
        // and decides the result.
        p.steps[1].active = p.steps[2].active = 0;
        // The kind comes from the case and not from the slot, so the first slot may hold kind 3,
        // point size. The values follow the record's field order, padding included.
        p.steps[0] = TextrimStep{1, 0, 1, c.kind, 0, 0, 0, c.minimum, c.maximum, 1.0, c.increment};
        const std::string tag = StoredTag(p);
        for (int32 code : {900, 902}) {
            SCOPED_TRACE(code);
            // Both request codes get a document of their own, so the second does not start from
            // text that the first has already changed.
            const UIDRef doc = NewDoc();
            const UIDRef frame = Frame(doc, c.text);
            ASSERT_EQ(Tag(UIDList(frame), &tag), kSuccess);
            const auto before = Runs(frame);
            int32 result = 0;
            if (code == 900) {
                // Choosing the settings succeeds even when they are unusable; the refusal comes
                // from the fit itself.
                ASSERT_EQ(Send(913, frame), 0);
                result = Send(900, frame);
            } else {
                // The tagged document fit needs no 913, because it reads the settings from the
                // frame's tag.
                Req r;
                r.Put<IDataBase*>(344, doc.db);
                result = Send(902, &r);
            }
            EXPECT_EQ(result, c.result);
            // A fit that ends as not fitting keeps what it reached, so changed can be true beside
            // an error status. That differs from a failed command, which is rolled back.
            EXPECT_EQ(Runs(frame) != before, c.changed);
            EXPECT_EQ(Overset(frame), c.result != 0);
            EXPECT_GE(Value(frame, kTextAttrPointSizeBoss, 0, 12), 0.1) << "the host's smallest size";
            host::CloseAllDocuments();
        }
    }
}

TEST_F(TextrimHost, TruncationDeletesFromTheWrappedParagraphAndModeSixShrinksWhileAnyWraps)
{
    const UIDRef doc = NewDoc();
    const std::u16string text = u"One\rTwo words that wrap here\rThree";
    {
        // 200 pt of height leave room for all the lines, so nothing oversets; the middle paragraph
        // is merely too wide for 120 pt and wraps.
        const UIDRef frame = Frame(doc, text, PMRect(0, 0, 120, 200));
        Req r;
        // No page range is given, and the zeros left there mean the whole document.
        r.Put<IDataBase*>(344, doc.db);
        r.Put<uint16>(6, 5);
        r.Put<int16>(4, 1);
        EXPECT_EQ(Send(901, &r), 0);
        EXPECT_EQ(r.At<int32>(28), 1);   // truncated
        // The text has 34 characters: 4 for the first paragraph with its return, 24 in the middle
        // and 6 for the return with the last word.
        const std::u16string after = host::FrameText(frame);
        EXPECT_EQ(after.substr(0, 4), u"One\r");
        EXPECT_EQ(after.substr(after.size() - 6), u"\rThree");
        EXPECT_LT(after.size(), text.size());
        // Shows that the cut was made at the end of the middle paragraph. Taking away 4 + 6 = 10
        // leaves the length of what remains of it: a result of 24 characters would have kept 14,
        // the words Two words that.
        EXPECT_EQ(u"One\r" + text.substr(4, after.size() - 10), after.substr(0, after.size() - 6));
        host::DeleteItem(frame);
    }
    {
        const UIDRef frame = Frame(doc, text, PMRect(0, 0, 140, 200));
        // Needed for the last check: what shrinks below does so because a paragraph wraps and not
        // because text is overset.
        ASSERT_FALSE(Overset(frame));
        ASSERT_EQ(UsePreset(1), 0);
        EXPECT_EQ(Send(900, frame, 6), 0);
        // Mode 6 gets the paragraph onto one line by attributes, so the text must come through
        // whole, unlike in mode 5.
        EXPECT_EQ(host::FrameText(frame), text);
        EXPECT_LT(Value(frame, kTextAttrTrackingBoss), 0);   // shrunk although it never overset
    }
}

TEST_F(TextrimHost, OnlyTrailingWhiteSpaceCountsAsFittingWhenAskedUpToAThousandCharacters)
{
    const UIDRef doc = NewDoc();
    struct Case {
        std::u16string tail;
        uint8 ignore;
        bool overset;
    };
    // The four tails differ in one point each: spaces and returns count as fitting when asked, a
    // single letter behind the spaces does not, the same spaces are overset when not asked, and
    // 1200 spaces go beyond the thousand that are looked at.
    const Case cases[] = {{std::u16string(200, u' ') + u"\r\r", 1, false},
                          {std::u16string(200, u' ') + u"x", 1, true},
                          {std::u16string(200, u' '), 0, true},
                          {std::u16string(1200, u' '), 1, true}};
    for (const Case& c : cases) {
        // The box is high enough for one line, so the tail has to run out of it.
        const UIDRef frame = Frame(doc, u"Fits" + c.tail, PMRect(0, 0, 100, 20));
        Req r;
        r.Put<IDataBase*>(344, doc.db);
        r.Put<uint32>(352, uint32(frame.uid));
        // The request's own flag decides here. Byte 15 carries the question and byte 17 the
        // answer, while the result at offset 0 tells only that the request was served.
        r.Put<uint8>(15, c.ignore);
        EXPECT_EQ(Send(903, &r), 0);
        EXPECT_EQ(r.At<uint8>(17), c.overset ? 1 : 0) << c.tail.size();
        host::DeleteItem(frame);
    }
}

// 915 selects the first overset frame of the front document (the start of
// its story); without a front document or an overset frame it answers -1.
TEST_F(TextrimHost, TheFirstOversetFrameOfTheFrontDocumentIsSelected)
{
    namespace sel = host::selection;
    const UIDRef doc = NewDoc(2);
    Frame(doc, u"fits");
    const UIDRef overset = Frame(doc, kThree, kBox, 1);
    // A second overset frame further down the same page, so that finding the first one is a real
    // choice.
    Frame(doc, kThree, PMRect(0, 100, 100, 150), 1);
    const UIDRef other = NewDoc();
    Frame(other, u"fits");
    ASSERT_TRUE(Overset(overset));
    struct Case {
        const char* what;
        UIDRef front;
        int32 answer;
    } cases[] = {
        {"no front document", UIDRef(), -1},
        {"nothing overset", other, -1},
        {"the first of two overset frames", doc, 0},
    };
    // The case with an overset frame comes last on purpose: the checks after the loop look at the
    // selection it leaves.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this a selection from an earlier case could pass for the result.
        sel::Clear();
        host::SetFrontDocument(c.front);
        Req r;
        EXPECT_EQ(Send(915, &r), c.answer);
    }
    EXPECT_EQ(sel::Current().kind, sel::State::kText);
    // Besides the text position, the selection names the frame that shows it, so both the story
    // and the item are compared.
    EXPECT_EQ(sel::Current().story, Story(overset).uid);
    EXPECT_EQ(sel::Current().start, 0);
    EXPECT_EQ(sel::Current().items, std::vector<UID>{overset.uid});

    // A closed front document leaves none.
    sel::Clear();
    // The front document is not reset by hand here; closing it has to be enough for the request to
    // find none.
    ASSERT_EQ(host::CloseDocument(doc), kSuccess);
    Req r;
    EXPECT_EQ(Send(915, &r), -1);
}

TEST_F(TextrimHost, RequestsAnswerPresetsTagsAndUnknownCodes)
{
    struct PresetCase {
        int16 n;
        int32 result;
        std::string name;
    };
    // Presets count from 1 to 10, so 0 and 11 are the nearest wrong numbers on both sides. A
    // refused number must also leave the name empty.
    for (const PresetCase& c : {PresetCase{0, -1, ""}, PresetCase{11, -1, ""}, PresetCase{3, 0, "Copy Fit Setting 3"}}) {
        Req r;
        r.Put<int16>(4, c.n);
        EXPECT_EQ(Send(906, &r), c.result);
        EXPECT_EQ(r.Name(), c.name);
        if (c.result == 0) {
            EXPECT_EQ(r.At<uint16>(6), 1);
            EXPECT_EQ(r.At<uint16>(8), 3);
        }
    }
    // Starts at 1, a value that neither check expects, so a status that was not written would
    // show.
    int32 status = 1;
    Req r904;
    // Codes 904 and 999 both answer -1 in the record. The message status tells them apart: 0 for a
    // code the plug-in takes, -1 for one it does not know.
    EXPECT_EQ(Send(904, &r904, &status), -1);
    EXPECT_EQ(status, 0);
    Req r999;
    EXPECT_EQ(Send(999, &r999, &status), -1);
    EXPECT_EQ(status, -1);

    const UIDRef doc = NewDoc();
    const UIDRef frame = Frame(doc, kThree);
    EXPECT_EQ(Send(909, frame), kUntagged);
    EXPECT_EQ(Send(913, frame), kUntagged);
    // A request with a null database and no UID must read as untagged, not as an error of another
    // kind.
    Req none;
    EXPECT_EQ(Send(909, &none), kUntagged);
    prm p = Defaults();
    p.fitMode = 2;
    const std::string tag = StoredTag(p, 4);
    ASSERT_EQ(Tag(UIDList(frame), &tag), kSuccess);
    EXPECT_TRUE(Adorned(frame));
    Req q;
    q.Put<IDataBase*>(344, doc.db);
    q.Put<uint32>(352, uint32(frame.uid));
    EXPECT_EQ(Send(909, &q), 0);
    // The tag holds index 4, counted from 0; the request reports it as preset 5, and the name
    // below follows the same number.
    EXPECT_EQ(q.At<int16>(4), 5);
    // The mode comes from the settings inside the tag: preset 5 itself still has mode 1.
    EXPECT_EQ(q.At<uint16>(6), 2);
    EXPECT_EQ(q.Name(), "Copy Fit Setting 5");
    // A preset index outside the ten, or version 5, reads as untagged.
    for (const std::string& bad : {StoredTag(p, 12), StoredTag(p, 0, 5)}) {
        ASSERT_EQ(Tag(UIDList(frame), &bad), kSuccess);
        EXPECT_EQ(Send(909, frame), kUntagged);
        EXPECT_EQ(Send(913, frame), kUntagged);
    }
    // A sound tag is put back first, so that the untagged answer after 905 is due to the clearing.
    ASSERT_EQ(Tag(UIDList(frame), &tag), kSuccess);
    EXPECT_EQ(Send(905, frame), 0);
    EXPECT_EQ(Send(909, frame), kUntagged);
    EXPECT_FALSE(Adorned(frame));

    // 907 then 900 with preset 4; an override of 2 grows instead.
    const UIDRef shortFrame = Frame(doc, u"Short", PMRect(0, 0, 100, 20));
    // Preset 4 still has the default mode 1, which shrinks and does not grow, so text that fits
    // keeps its 12 points.
    ASSERT_EQ(UsePreset(4), 0);
    EXPECT_EQ(Send(900, shortFrame), 0);
    EXPECT_EQ(Value(shortFrame, kTextAttrPointSizeBoss, 0, 12), 12);
    // The override of 2 lets the same settings grow the text.
    EXPECT_EQ(Send(900, shortFrame, 2), 0);
    EXPECT_GT(Value(shortFrame, kTextAttrPointSizeBoss, 0, 12), 12);
    // Growing must stop before the text runs out of its box.
    EXPECT_FALSE(Overset(shortFrame));
}

TEST_F(TextrimHost, PageRangesAndTaggedFitsOfADocument)
{
    const UIDRef doc = NewDoc(3);
    UIDRef frames[3];
    for (int32 p = 0; p < 3; ++p)
        frames[p] = Frame(doc, kThree, kBox, p);
    Req r;
    r.Put<IDataBase*>(344, doc.db);
    // Offsets 10 and 12 hold the first and last page, counted from 1 and both included, so the
    // frame on page 1 must stay overset.
    r.Put<int16>(10, 2);
    r.Put<int16>(12, 3);
    EXPECT_EQ(Send(901, &r), 0);
    EXPECT_TRUE(Overset(frames[0]));
    EXPECT_FALSE(Overset(frames[1]));
    EXPECT_FALSE(Overset(frames[2]));

    // Pages 3 to 2: the whole document.
    r.Put<int16>(10, 3);
    r.Put<int16>(12, 2);
    // The same request is sent again; pages 2 and 3 fit already, which leaves page 1 as the one
    // with work to do.
    EXPECT_EQ(Send(901, &r), 0);
    EXPECT_FALSE(Overset(frames[0]));

    // 902 stops at the first page without a tagged frame.
    const UIDRef doc2 = NewDoc(2);
    const UIDRef tagged = Frame(doc2, kThree, kBox, 0);
    Frame(doc2, kThree, kBox, 1);
    const std::string tag = StoredTag(Defaults());
    ASSERT_EQ(Tag(UIDList(tagged), &tag), kSuccess);
    Req t;
    t.Put<IDataBase*>(344, doc2.db);
    // The first page is fitted and stays so although the answer is an error status: the stop at
    // page 2 does not roll page 1 back.
    EXPECT_EQ(Send(902, &t), kNothingFitted);
    EXPECT_FALSE(Overset(tagged));
}

TEST_F(TextrimHost, TagsSetAndClearWithUndoAndTXsdShowsThe656DigitsAfterReopening)
{
    const UIDRef doc = NewDoc();
    UIDList three(doc.db);
    for (int i = 0; i < 3; ++i)
        three.Append(Frame(doc, u"Text " + std::u16string(1, char16_t(u'A' + i)), PMRect(0, 60.0 * i, 100, 60.0 * i + 50)).uid);
    prm other = Defaults();
    other.fitMode = 3;
    const std::string before = StoredTag(other, 2), now = StoredTag(Defaults(), 1);
    // The first frame gets a tag of its own beforehand, so the undo below has to restore different
    // states: the old tag on this frame and none on the other two.
    ASSERT_EQ(Tag(UIDList(three.GetRef(0)), &before), kSuccess);
    ASSERT_EQ(Tag(three, &now), kSuccess);
    // The tagging of three frames is one command, so one undo takes it back for all of them.
    ASSERT_EQ(CmdUtils::GetCommandProcessor()->Undo(doc.db), kSuccess);
    EXPECT_EQ(Send(909, three.GetRef(0)), 0);
    Req q;
    q.Put<IDataBase*>(344, doc.db);
    q.Put<uint32>(352, uint32(three.At(0)));
    Send(909, &q);
    // Mode 3 belongs to the earlier tag; the later one carried the default mode 1. That the frame
    // is tagged again would not by itself show which record came back.
    EXPECT_EQ(q.At<uint16>(6), 3);
    EXPECT_EQ(Send(909, three.GetRef(1)), kUntagged);
    EXPECT_EQ(Send(909, three.GetRef(2)), kUntagged);
    // Clearing all three, and its undo: the first is tagged and adorned again.
    ASSERT_EQ(Tag(three, nullptr), kSuccess);
    for (int32 i = 0; i < 3; ++i) {
        EXPECT_EQ(Send(909, three.GetRef(i)), kUntagged) << i;
        EXPECT_FALSE(Adorned(three.GetRef(i))) << i;
    }
    ASSERT_EQ(CmdUtils::GetCommandProcessor()->Undo(doc.db), kSuccess);
    EXPECT_EQ(Send(909, three.GetRef(0)), 0);
    // The adornment has to return together with the tag, since the command changes the two
    // together.
    EXPECT_TRUE(Adorned(three.GetRef(0)));
    EXPECT_EQ(Send(909, three.GetRef(1)), kUntagged);

    const fs::path file = root / "tagged.vdoc";
    ASSERT_EQ(host::SaveDocumentAs(doc, IDFile(file.string())), kSuccess);
    const fs::path script = root / "txsd.jsx";
    // The script works on the reopened file, so the tag has passed through saving and loading. A
    // tag of 328 bytes shows as 656 digits; hex + '00' is then 329 bytes and the first 654 digits
    // are 327, one byte too many and one too few.
    test_support::WriteFileInFolders(
        script, "var d = app.open('" + file.string() + "');\n"
                "var f = d.allPageItems;\n"
                "var hex = '';\nfor (var i = 0; i < f.length; ++i) if (f[i].TXsd.length > 0) hex = f[i].TXsd;\n"
                "print(hex.length + ' ' + (hex == hex.toUpperCase()));\n"
                "var bad = false; try { f[1].TXsd = '0A0B'; } catch (e) { bad = true; }\n"
                "print(bad + ' ' + f[1].TXsd.length);\n"
                "print(hex);\n"
                // Puts of 2, 329 and 327 bytes on the tagged frame leave its tag alone.
                "var t = 0; while (f[t].TXsd != hex) ++t;\n"
                "var puts = ['0A0B', hex + '00', hex.substring(0, 654)];\n"
                "for (var i = 0; i < puts.length; ++i) {\n"
                "  var refused = false; try { f[t].TXsd = puts[i]; } catch (e) { refused = true; }\n"
                "  print(refused + ' ' + (f[t].TXsd == hex));\n"
                "}\n");
    const test_support::ScriptRun run = test_support::RunScriptFile(script);
    ASSERT_TRUE(run.ok) << run.error;
    std::string hex;
    // Builds the expected digits from the stored, big-endian bytes. The loop variable is unsigned,
    // because a negative char would index outside the digit string.
    for (unsigned char c : before)
        hex += "0123456789ABCDEF"[c >> 4], hex += "0123456789ABCDEF"[c & 15];
    // The output in order: length and upper case, the refused put on an untagged item that stays
    // empty, the digits themselves, then one line for each of the three refused puts.
    EXPECT_EQ(run.out, "656 true\ntrue 0\n" + hex + "\ntrue true\ntrue true\ntrue true\n");
}

}  // namespace

// Scripts fit documents through the scripting plug-in's sender, which reads
// the whole int32 result at offset 0 (the plug-in's statuses need all 32
// bits) and the three counters behind it.
TEST_F(TextrimHost, TheScriptingSenderFitsPagesAndReadsTheCounters)
{
    // The fixture started the host with one plug-in; the sender lives in a second one, so the host
    // is started again with both.
    host.Stop();
    ASSERT_TRUE(StartHost({"textrimkit.so", "scriptlink.so"}));
    using SendFn = int32 (*)(UIDRef, uint8, int32, int32, int32, uint8, uint8, int32*, int32*, int32*);
    // The symbol is looked up by its mangled name, which encodes the parameter types. SendFn must
    // be kept in step with it by hand: the cast hides a mismatch from the compiler.
    auto send = reinterpret_cast<SendFn>(Symbol("scriptlink.so", "_Z19SendTextrimDocument6UIDRefhiiihhPiS0_S0_"));
    ASSERT_NE(send, nullptr);

    const UIDRef doc = NewDoc(3);
    UIDRef frames[3];
    for (int32 p = 0; p < 3; ++p)
        frames[p] = Frame(doc, kThree, kBox, p);
    // Far too much text for its frame on page 3: it still oversets.
    const UIDRef hopeless = Frame(doc, std::u16string(400, u'w') + u" end", PMRect(0, 60, 20, 70), 2);
    // Starts at -1, so a counter that the sender did not write cannot be taken for a count of
    // zero.
    int32 overset = -1, atLimit = -1, truncated = -1;
    EXPECT_EQ(send(doc, 0, 1, 2, 3, 0, 0, &overset, &atLimit, &truncated), 0xF4B0A);
    EXPECT_TRUE(Overset(frames[0]));
    EXPECT_FALSE(Overset(frames[1]));
    EXPECT_TRUE(Overset(hopeless));
    // The ordinary frames on pages 2 and 3 fit in the end, so the hopeless one is the single frame
    // counted.
    EXPECT_EQ(overset, 1);
    EXPECT_EQ(truncated, 0);
    // The script method hands the whole status on, as the first of its
    // four values.
    const fs::path file = root / "hopeless.vdoc", script = root / "fit.jsx";
    ASSERT_EQ(host::SaveDocumentAs(doc, IDFile(file.string())), kSuccess);
    test_support::WriteFileInFolders(script, "var d = app.open('" + file.string() + "');\n"
                                             "print(app.TextrimDocument({in: d, UsSt: 1, StPg: 3, EdPg: 3}));\n");
    const test_support::ScriptRun run = test_support::RunScriptFile(script);
    ASSERT_TRUE(run.ok) << run.error;
    // 1002250 is 0xF4B0A in decimal. It does not fit into 16 bits, so a sender that read half the
    // field would show another number.
    EXPECT_EQ(run.out, "1002250,1,0,0\n");
    host::DeleteItem(hopeless);
    // Tagged frames only: the first frame is tagged, page 2 has none left to fit.
    const std::string tag = StoredTag(Defaults());
    ASSERT_EQ(Tag(UIDList(frames[0]), &tag), kSuccess);
    // The three counters may be null for a caller that does not want them.
    EXPECT_EQ(send(doc, 1, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr), kNothingFitted);
    EXPECT_FALSE(Overset(frames[0]));
}

// A document fit asks its progress bar before each spread while it gathers
// and before each thread while it fits: a cancel while gathering changes
// nothing, a cancel while fitting rolls back the fits made so far.
TEST_F(TextrimHost, CancellingADocumentFitThroughItsProgressBar)
{
    using FitDocumentFn = int32 (*)(const UIDRef&, const prm*, int32, int32, int32);
    // Called directly, since the test has to set the host's progress events around a single fit.
    // The function type must match the mangled name, as no compiler checks the cast.
    auto fitDocument = reinterpret_cast<FitDocumentFn>(Symbol("textrimkit.so", "_Z18FitTextrimDocumentRK6UIDRefPK3prmiii"));
    ASSERT_NE(fitDocument, nullptr);
    const prm settings = Defaults();
    // Gives each run the same start: three pages with one overset frame each, so three threads in
    // a known order.
    auto threeOverset = [&](UIDRef* doc, std::vector<UIDRef>* frames) {
        *doc = NewDoc(3);
        for (int32 p = 0; p < 3; ++p)
            frames->push_back(Frame(*doc, kThree, kBox, p));
    };
    // Keeps the checks and the position changes in the order they happened; a position marks the
    // beginning of a thread.
    auto checks = [] {
        std::vector<ProgressEvent> checksOnly;
        for (const ProgressEvent& e : hostsdk::ProgressEvents())
            if (e.kind == ProgressEvent::kCheck || e.kind == ProgressEvent::kPosition)
                checksOnly.push_back(e);
        return checksOnly;
    };

    // Uncancelled: every frame fits; the checks tell where gathering ends
    // and where the second thread's check lies.
    UIDRef whole;
    std::vector<UIDRef> wholeFrames;
    threeOverset(&whole, &wholeFrames);
    hostsdk::ClearProgressEvents();
    // A value of -1 lets every check pass.
    hostsdk::SetProgressCancelAfter(-1);
    EXPECT_EQ(fitDocument(whole, &settings, 0, 0, 0), 0);
    for (const UIDRef& f : wholeFrames)
        EXPECT_FALSE(Overset(f));
    // Counts through the uncancelled run. With checks c and positions p in the order c c c p c c p
    // c, gathering is 3 and the check after the second p has the index 5, counted from 0, so
    // secondThread is 5. The places are measured and not written down, so the test survives a
    // change in the number of checks.
    int32 gathering = 0, secondThread = -1, seen = 0, positions = 0;
    for (const ProgressEvent& e : checks()) {
        if (e.kind == ProgressEvent::kPosition) {
            ++positions;
            continue;
        }
        if (positions == 0)
            ++gathering;
        if (positions == 2 && secondThread < 0)
            secondThread = seen;
        ++seen;
    }
    ASSERT_GT(gathering, 0);
    // Makes sure that the second cancel falls into the fitting, with at least the first thread
    // already behind it.
    ASSERT_GT(secondThread, gathering);

    struct Case {
        const char* what;
        int32 after;
        int32 threadsReached;
    };
    // A cancel after 0 checks hits the first one, before any thread is reached. The other comes at
    // the second thread's check, whose position is already set, hence 2.
    for (const Case& c : {Case{"while gathering", 0, 0}, Case{"while fitting", secondThread, 2}}) {
        SCOPED_TRACE(c.what);
        UIDRef doc;
        std::vector<UIDRef> frames;
        threeOverset(&doc, &frames);
        std::vector<decltype(Runs(frames[0]))> before;
        for (const UIDRef& f : frames)
            before.push_back(Runs(f));
        hostsdk::ClearProgressEvents();
        hostsdk::SetProgressCancelAfter(c.after);
        EXPECT_EQ(fitDocument(doc, &settings, 0, 0, 0), 0xF4B01);
        // The cancel setting belongs to the host and outlasts the call, so it is switched off at
        // once for the work that follows.
        hostsdk::SetProgressCancelAfter(-1);
        int32 reached = 0;
        for (const ProgressEvent& e : checks())
            reached += e.kind == ProgressEvent::kPosition;
        EXPECT_EQ(reached, c.threadsReached);
        for (size_t i = 0; i < frames.size(); ++i) {
            // The first frame had been fitted when the second cancel came; that it oversets again
            // with its old runs is what shows the roll-back.
            EXPECT_TRUE(Overset(frames[i])) << i;
            EXPECT_TRUE(Runs(frames[i]) == before[i]) << i;
        }
    }
}

// A document fit takes each thread once: two threaded frames show one story,
// fitted with the first of them; a frame holding a table of three cells
// gives four threads. Each thread's position is set before it is looked at;
// a thread fitted again would ask before its steps (fit mode 3 always steps).
TEST_F(TextrimHost, ADocumentFitTakesEachThreadOnce)
{
    using FitDocumentFn = int32 (*)(const UIDRef&, const prm*, int32, int32, int32);
    auto fitDocument = reinterpret_cast<FitDocumentFn>(Symbol("textrimkit.so", "_Z18FitTextrimDocumentRK6UIDRefPK3prmiii"));
    ASSERT_NE(fitDocument, nullptr);
    prm settings = Defaults();
    settings.fitMode = 3;
    // The checks made after each position, one entry per thread.
    auto checksPerThread = [&](const UIDRef& doc) {
        hostsdk::ClearProgressEvents();
        hostsdk::SetProgressCancelAfter(-1);
        EXPECT_EQ(fitDocument(doc, &settings, 0, 0, 0), 0);
        std::vector<int32> perThread;
        for (const ProgressEvent& e : hostsdk::ProgressEvents())
            if (e.kind == ProgressEvent::kPosition)
                perThread.push_back(0);
            else if (e.kind == ProgressEvent::kCheck && !perThread.empty())
                ++perThread.back();
        return perThread;
    };

    const UIDRef threaded = NewDoc();
    // The story has to overset its first frame to run on into the second, which starts out empty.
    const UIDRef a = Frame(threaded, kThree + u" and more words to run on", PMRect(0, 0, 100, 40));
    const UIDRef b = Frame(threaded, u"", PMRect(120, 0, 220, 40));
    InterfacePtr<ICommand> link(CmdUtils::CreateCommand(kTextLinkCmdBoss));
    UIDList columns(threaded.db);
    // The link command takes the first child of each frame and not the frame itself, so the
    // children are collected in reading order, a before b.
    for (const UIDRef& f : {a, b})
        columns.Append(InterfacePtr<IHierarchy>(f, IID_IHIERARCHY)->GetChildUID(0));
    link->SetItemList(columns);
    ASSERT_EQ(CmdUtils::ProcessCommand(link), kSuccess);
    // Both frames must lead to one story, or the counts below would be those of two separate
    // threads.
    ASSERT_EQ(Story(a), Story(b));
    const std::vector<int32> two = checksPerThread(threaded);
    // Two entries, because the position moves once for each frame even though one story stands
    // behind both.
    ASSERT_EQ(two.size(), 2u);
    EXPECT_GT(two[0], 1) << "the story is fitted";
    EXPECT_EQ(two[1], 1) << "and not again for its second frame";

    const UIDRef tabled = NewDoc();
    const UIDRef frame = Frame(tabled, u"Table", PMRect(0, 0, 240, 50));
    ASSERT_NE(host::CreateTable(frame, 1, 3), kInvalidUID);
    // One thread for the frame's own text and three for the cells.
    EXPECT_EQ(checksPerThread(tabled).size(), 4u);
}

// A frame's table cells are threads of their own, measured in their cells:
// fitting the frame fits the overset cell and leaves the others alone.
TEST_F(TextrimHost, FittingAFrameFitsItsOversetTableCell)
{
    const UIDRef doc = NewDoc();
    const UIDRef frame = Frame(doc, u"Table", PMRect(0, 0, 240, 50));
    const UID table = host::CreateTable(frame, 1, 3);
    ASSERT_NE(table, kInvalidUID);
    // Holds the cells' stories and not the cells, as text is inserted and measured per story.
    std::vector<UIDRef> cells;
    for (UID cell : host::CellsOfTable(UIDRef(doc.db, table)))
        cells.emplace_back(doc.db, host::CellStory(UIDRef(doc.db, cell)));
    ASSERT_EQ(cells.size(), 3u);
    // Three kinds of cell: one that fits, one that oversets and one left empty.
    const std::u16string texts[3] = {u"One", u"Alpha beta gamma delta epsilon zeta eta theta iota kappa lambda", u""};
    for (size_t i = 0; i < 3; ++i) {
        InterfacePtr<ITextModelCmds> cmds(cells[i], IID_ITEXTMODELCMDS);
        InterfacePtr<ICommand> cmd(cmds->InsertCmd(0, WideString(texts[i])));
        ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
    }
    // The same measure as Overset, but started from a story, since a cell has no frame of its own
    // to ask.
    auto oversets = [](const UIDRef& story) {
        InterfacePtr<IFrameList> fl(story, IID_IFRAMELIST);
        InterfacePtr<ITextModel> m(story, IID_ITEXTMODEL);
        return fl->GetLastComposedIndex() < m->TotalLength() - 1;
    };
    auto tracking = [](const UIDRef& story) {
        InterfacePtr<ITextModel> m(story, IID_ITEXTMODEL);
        InterfacePtr<IAttributeStrand> s(
            static_cast<IAttributeStrand*>(m->QueryStrand(kCharAttrStrandBoss, IID_IATTRIBUTESTRAND)));
        InterfacePtr<ITextAttrRealNumber> v(static_cast<ITextAttrRealNumber*>(
            s->QueryAttributeAt(0, kTextAttrTrackingBoss, IID_ITEXTATTRREALNUMBER)));
        return v ? double(v->GetRealNumber()) : 0.0;
    };
    // Only the middle cell may be overset beforehand, so a change in the first would be the
    // plug-in's doing.
    ASSERT_FALSE(oversets(cells[0]));
    ASSERT_TRUE(oversets(cells[1]));
    const auto before = Runs(frame);
    ASSERT_EQ(UsePreset(1), 0);
    // The request names the frame alone; the plug-in has to find the table cells in its text by
    // itself.
    EXPECT_EQ(Send(900, frame), 0);
    EXPECT_FALSE(oversets(cells[1]));
    EXPECT_LT(tracking(cells[1]), 0);
    EXPECT_NEAR(tracking(cells[0]), 0, 1e-9);
    EXPECT_TRUE(Runs(frame) == before) << "the frame's own text fitted and was left alone";
    // The cell was fitted by attributes, so its words must all still be there.
    EXPECT_EQ(host::StoryText(cells[1]), texts[1]);
}

// The host finds the texts of the plug-in's own codes through its
// error-string service; other codes are not the plug-in's.
TEST_F(TextrimHost, ItsErrorStringServiceNamesItsOwnCodes)
{
    struct Case {
        ErrorCode code;
        bool known;
    };
    // 0xF4B7F has the same leading digits as the plug-in's codes but no text, so the service must
    // go by the code and not by its range. The -1001 that requests give for an untagged frame is
    // not one of its codes either.
    for (const Case& c : {Case{0xF4B00, true}, Case{0xF4B01, true}, Case{0xF4B02, true}, Case{0xF4B03, true},
                          Case{0xF4B08, true}, Case{0xF4B0A, true}, Case{0xF4B7F, false}, Case{-1001, false}}) {
        SCOPED_TRACE(c.code);
        PMString text;
        EXPECT_EQ(hostsdk::FindUserErrorString(c.code, &text), c.known);
        // An unknown code must also leave the string empty, so a caller cannot show a text that
        // belongs to something else.
        EXPECT_EQ(text.IsEmpty(), !c.known);
    }
}
