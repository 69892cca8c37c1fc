// What a driver asks before it writes a job and what scripts ask of a
// document, in the host with the model plug-in, the test receivers and the
// test driver: the resource check (570) and the font box (572) sent with the
// VPS driver's code, the check-resources requests' counts with relinking
// (1220, 1264), the tags report (612) read back by python3's json, the
// link status texts, the overset report, and the preference requests with
// the settings file read by python3's struct.
#include "tests/support/DataSourceHost.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include "common/ModuleBus.h"
#include "engine/merge/DocumentWalkers.h"
#include "engine/pages/OversetList.h"
#include "engine/reports/LinkStatusList.h"
#include "engine/requests/PostScriptFonts.h"
#include "engine/shell/AppPrefs.h"
#include "engine/tags/DataTagManager.h"
#include "engine/shell/VXCVIDs.h"
#include "engine/tags/LinkRecords.h"
#include "platform/host/Documents.h"
#include "platform/sdk/AttributeBossList.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/IEPSExportPrefs.h"
#include "platform/sdk/IFontMgr.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ISpreadList.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/ITextAttributes.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/IWorkspace.h"
#include "platform/sdk/K2Vector.h"
#include "platform/sdk/ObjectModel.h"
#include "tests/plugins/BusStubs.h"
#include "tests/plugins/TestDriver.h"
#include "tests/support/PascalStrings.h"
#include "tests/support/ToolRunner.h"

namespace {

using namespace engine_host_test;
using test_support::P;
using test_support::RunTool;
using test_support::SetP;

using EncodeFn = int16 (*)(const dbLinkRec*, Ptr*, int16);
using ApplyCharFn = int32 (*)(ITextModel*, int32, int32, const AttributeBossList&);
using ItemFn = int16 (*)(int32, PMString*, PMString*, PMString*, PMString*, PMString*, PMString*, PMString*, UIDRef*,
                         int32*, int32*);

// Four variable links, chosen so that their links turn out differently: "Name" and "Fixed" use
// field 2, "Empty" has no field line, and "Bogus" names a field the definition does not have.
// "Fixed" is also locked. The status and tags tests below rely on these four cases, so changing
// one changes their expected texts.
std::string Definitions()
{
    // The text is in the definition file's own form, with CR line ends and tabs for nesting.
    return "\"Defs\" recordDefinition;\r"
           "\t\"TARNELLDEF\" signature;\r"
           "\t\"Id\" keyField;\r"
           "\t1:\"Id\", 2:\"Name\" fieldName;\r"
           "\t0 dataAccessMode;\r\t0 dataType;\r\t44 fieldDelimiter;\r\t10 recordDelimiter;\r"
           "\tFALSE \"\" textQualifier;\r\r"
           "\t\"Name\" extractionRecord;\r\t\t\"Name\" field;\r\r"
           "\t\"Empty\" extractionRecord;\r\r"
           "\t\"Bogus\" extractionRecord;\r\t\t\"Nope\" field;\r\r"
           "\t\"Fixed\" extractionRecord;\r\t\t\"Name\" field;\r\t\tlocked;\r\r";
}

// Binds the driver's routing codes, so that the fixture's Send can pass this function on as the
// route. The check-resources test uses the script routing codes instead.
int32 SendToEngine(uint32 code, int32 reserved, ModuleMessage* message)
{
    return RouteModuleMessage(kDriverRoutingCodes, code, reserved, message);
}

// A file that cannot be opened gives an empty string, not an error, so comparing a file before and
// after a request also works when it does not exist yet.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// Starts the engine with the test definition, the stub modules and the test driver, opens one
// empty document and looks up the engine functions that the tests call directly. Requests go
// through Send; links and fonts are put into the document by the helpers. The stubs' answers and
// the driver's log live in the loaded modules, so a test sets or resets them before the request it
// checks.
class ResourceReportsHost : public DataSourceHost {
protected:
    void SetUp() override
    {
        DataSourceHost::SetUp();
        // The stub and driver modules must be in this list, because Symbol looks up their
        // functions by file name further down.
        ASSERT_TRUE(StartWithDefinition(Definitions(), "Defs", {"slugtags.so", "busstubs.so", "testdriver.so"}));
        ASSERT_EQ(SelectDefinition("Defs"), 0);
        // Engine functions are found by their mangled names, which spell out the parameter types:
        // in this one 16 is the length of the name, PK9dbLinkRec is const dbLinkRec*, PPc is Ptr*
        // and the last s is int16. Changing a parameter in the engine changes the name, so the
        // string and the alias must change together. The return type is not part of the name, so a
        // mismatch there goes unnoticed by the lookup.
        encode = Engine<EncodeFn>("_Z16EncodeLinkRecordPK9dbLinkRecPPcs");
        applyChar = Engine<ApplyCharFn>("_Z19ApplyCharAttributesP10ITextModeliiRK17AttributeBossList");
        item = Engine<ItemFn>("_Z17GetLinkStatusItemiP8PMStringS0_S0_S0_S0_S0_S0_P6UIDRefPiS3_");
        // Looked up and called at once: prefs points at the engine's own preferences in memory,
        // which the output parameters test reads and writes by byte offset.
        prefs = Engine<uint8* (*)()>("_Z11GetAppPrefsv")();
        driverLog = reinterpret_cast<TestDriverGetLogFn>(Symbol("testdriver.so", "TestDriverGetLog"));
        driverReset = reinterpret_cast<TestDriverResetFn>(Symbol("testdriver.so", "TestDriverReset"));
        setAnswer = reinterpret_cast<void (*)(uint32_t, int32_t, BusStubAnswer)>(Symbol("busstubs.so", "BusStubsSetAnswer"));
        // A name that no longer matches ends the set-up here, before a test can call through a
        // null pointer.
        ASSERT_TRUE(encode && applyChar && item && prefs && driverLog && driverReset && setAnswer);
        ISession* session = GetExecutionContextSession();
        manager.reset(static_cast<IVXCVDataTagManager*>(session->QueryInterface(IID_IVXCVDATATAGMANAGER)));
        ASSERT_TRUE(manager);
        ASSERT_EQ(host::NewDocument(&doc), kSuccess);
    }
    void TearDown() override
    {
        // The reverse of SetUp: the interface pointer is given up first, then the documents close,
        // and the base fixture ends last.
        manager.reset();
        host::CloseAllDocuments();
        DataSourceHost::TearDown();
    }

    // R+0 of a request with pointer arguments p0, p1, ... from `sender`.
    int32 Send(int32 code, std::initializer_list<const void*> args, uint32 sender = kVPSDriverModuleCode,
               uint8 byte0 = 0)
    {
        // Arguments are positional, so a null in args still takes its slot and stands for an
        // argument not given. byte0 goes into the parameter area itself, apart from the pointers.
        ModuleRequest request(code);
        request.SetSenderCode(sender);
        request.Params().Set<uint8>(0, byte0);
        int32 k = 0;
        for (const void* a : args)
            request.SetArg(k++, a);
        // Three outcomes are kept apart: whether the message was delivered, the request's status,
        // and the engine's result. The first two must be 0 here, so a negative value returned to a
        // test is the engine's answer to a request it did handle.
        EXPECT_EQ(request.Send(&SendToEngine, kCorvaneModuleCode), 0);
        EXPECT_EQ(request.Status(), 0);
        return request.Reply().result;
    }

    // A link record as the engine stores it, with Pascal strings. Whatever is not set here stays
    // zero because of the memset.
    static dbLinkRec Link(const char* extraction, const char* key = "1", const char* rule = "")
    {
        dbLinkRec link;
        std::memset(&link, 0, sizeof link);
        SetP(link.extractionRecord, extraction);
        SetP(link.key, key);
        SetP(link.ruleName, rule);
        return link;
    }
    // The same four strings go with frame links and text tags, so the links in a test differ only
    // in their encoded record.
    void Info(tagDataRec& info)
    {
        info[0] = PMString("Corvane");
        info[1] = PMString("Highlight");
        info[2] = PMString("Green");
        info[3] = PMString("Spare");
    }
    // Encodes the record into a blob and stores it on the frame as a whole. The reports call such
    // a link on a text frame "Text (Frame)", in contrast to the plain "Text" of TagWord. A failed
    // ASSERT leaves this helper but not the calling test.
    void LinkFrame(UID frame, const dbLinkRec& link)
    {
        Ptr blob = nullptr;
        ASSERT_EQ(encode(&link, &blob, 0), 0);
        tagDataRec info;
        Info(info);
        ASSERT_EQ(manager->SetFrameLinkBlob(doc.db, frame, info, blob), 0);
    }
    // The text belongs to the story, not to the frame, so the model is reached through the frame's
    // story.
    InterfacePtr<ITextModel> Model(UID frame)
    {
        return InterfacePtr<ITextModel>(doc.db, host::StoryOfFrame(UIDRef(doc.db, frame)), IID_ITEXTMODEL);
    }
    void TagWord(UID frame, const std::u16string& word, const dbLinkRec& link)
    {
        // Takes the first occurrence of the word. One that is not there gives npos, which becomes
        // -1 as an int32 and is caught by the next line. In "Dear NAME, welcome" the word NAME is
        // found at 5 with length 4.
        const int32 at = int32(host::StoryText(UIDRef(doc.db, host::StoryOfFrame(UIDRef(doc.db, frame)))).find(word));
        ASSERT_GE(at, 0);
        Ptr blob = nullptr;
        ASSERT_EQ(encode(&link, &blob, 0), 0);
        tagDataRec info;
        Info(info);
        ASSERT_EQ(manager->ApplyDataTag(Model(frame), info, blob, at, int32(word.size())), 0);
    }
    // The family (added to the document) and style over a range.
    void SetFont(UID frame, int32 start, int32 length, const char* family, const char* style)
    {
        // The document's font manager sits on its root object. The family has to be added before
        // its UID can be asked for; adding one that is already there must succeed too, since the
        // font box test does so with Liberation Serif.
        InterfacePtr<IDocFontMgr> fonts(doc.db, doc.db->GetRootUID(), IID_IDOCFONTMGR);
        ASSERT_EQ(fonts->AddFontFamily(PMString(family)), kSuccess);
        AttributeBossList list;
        // The family is set as a UID of this document and the style as a string. Both go into one
        // list, so a single call applies them together.
        InterfacePtr<ITextAttrUID> f(CreateObject2<ITextAttrUID>(kTextAttrFontFamilyBoss, IID_ITEXTATTRUID));
        f->SetUIDData(fonts->GetFontFamilyUID(PMString(family)));
        InterfacePtr<ITextAttrString> s(CreateObject2<ITextAttrString>(kTextAttrFontStyleBoss, IID_ITEXTATTRSTRING));
        s->SetString(PMString(style));
        list.ApplyAttribute(f);
        list.ApplyAttribute(s);
        ASSERT_EQ(applyChar(Model(frame), start, length, list), 0);
    }
    fs::path PrefsFile() const { return BaseFolder() / "Config" / "Vellanix.prf"; }

    UIDRef doc;
    InterfacePtr<IVXCVDataTagManager> manager;
    EncodeFn encode = nullptr;
    ApplyCharFn applyChar = nullptr;
    ItemFn item = nullptr;
    // Raw bytes, not a typed record; the tests address fields by offset and copy them with memcpy.
    uint8* prefs = nullptr;
    TestDriverGetLogFn driverLog = nullptr;
    TestDriverResetFn driverReset = nullptr;
    void (*setAnswer)(uint32_t, int32_t, BusStubAnswer) = nullptr;
};

}  // namespace

// 570 on a document with a missing picture and an overset frame: the
// operator is asked, and Abort comes back to the VPS driver as extra 1.
TEST_F(ResourceReportsHost, TheResourceCheckAsksAboutAMissingPictureAndAnOversetFrame)
{
    const UID page = host::PageUID(doc, 0);
    // No file is ever written at this path, which makes the picture a missing one.
    host::CreateGraphicFrame(doc, page, PMRect(36, 36, 136, 136), (root / "gone.png").string());
    std::u16string longText;
    for (int32 k = 0; k < 200; ++k)
        longText += u"overset words ";
    // 200 times 14 characters, 2800 in all, cannot fit a frame 100 points wide and 30 high.
    host::CreateTextFrame(doc, page, PMRect(36, 200, 136, 230), longText);
    // Both answers are tried on the same document: button 1 goes on and button 2 is Abort. The
    // alert log and the driver's log are cleared in each pass, so the counts of 1 below belong to
    // that pass alone.
    for (const int16 button : {int16(1), int16(2)}) {
        SCOPED_TRACE(button);
        AlertLog::Clear();
        AlertLog::SetQuestionAnswer(button);
        driverReset();
        uint8 progress = 0, textCheck = 1;
        EXPECT_EQ(Send(570, {&doc, nullptr, nullptr, nullptr, &progress, &textCheck}, kVPSDriverModuleCode, 1), 0);
        // One question covers both findings; the picture and the overset text do not ask
        // separately.
        EXPECT_EQ(AlertsOf(AlertKind::Question), 1u);
        EXPECT_EQ(driverLog()->events, 1);
        EXPECT_EQ(driverLog()->eventStep, 570);
        // The request's own result is 0 with either button. The operator's choice reaches the
        // driver only through this event.
        EXPECT_EQ(driverLog()->eventExtra, button == 2 ? 1 : 0);
    }
    // The answer is shared by the whole program and would outlast this test, so button 1 is put
    // back.
    AlertLog::SetQuestionAnswer(1);
}

// 572: one font file per distinct font and style, Ghostscript reads the EPS
// and loads each font file; a second 572 of the job adds none, and the
// font-box page is gone each time.
TEST_F(ResourceReportsHost, TheFontBoxCutsOneFontFilePerFontAndStyleOncePerJob)
{
    const UID page = host::PageUID(doc, 0);
    // "Serif" is 0 to 4, "Bold" 6 to 9 and "Sans Again" 11 to 20. The spaces at 5 and 10 keep the
    // font the frame was made with, and the count is still expected to be 3.
    const UID frame = host::CreateTextFrame(doc, page, PMRect(36, 36, 400, 200), u"Serif Bold Sans Again");
    SetFont(frame, 0, 5, "Liberation Serif", "Regular");
    SetFont(frame, 6, 4, "Liberation Serif", "Bold");
    SetFont(frame, 11, 10, "DejaVu Sans", "Regular");
    InterfacePtr<ISpreadList> spreads(doc, IID_ISPREADLIST);
    // Counted beside the pages, so that an empty spread left behind by the font-box page would
    // show as well.
    const int32 spreadsBefore = spreads->GetSpreadCount();
    const fs::path fonts = root / "fonts";
    fs::create_directories(fonts);
    const PMString folder = PMString::FromUTF8(fonts.string());
    // list and count are the job's font table. The engine fills them through their addresses, and
    // the test hands the same two back with the second request.
    psFontRec* list = nullptr;
    int32 count = 0;
    uint8 progress = 0;
    driverReset();
    EXPECT_EQ(Send(572, {&doc, &folder, &list, &count, &progress}), 0);
    EXPECT_EQ(driverLog()->events, 1);
    EXPECT_EQ(driverLog()->eventStep, 572);
    EXPECT_EQ(host::PageCount(doc), 1) << "the font-box page is deleted";
    EXPECT_EQ(spreads->GetSpreadCount(), spreadsBefore);
    ASSERT_EQ(count, 3);
    const fs::path eps = BaseFolder() / "Vellanix" / "TempFiles" / "CVfontbox.eps";
    ASSERT_TRUE(fs::exists(eps));
    std::string out;
    // The nullpage device draws nothing, but Ghostscript still interprets the whole file, so a
    // PostScript error shows in the exit code.
    EXPECT_EQ(RunTool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=nullpage", eps.string()}, &out), 0)
        << out;
    int32 files = 0;
    // Walks the list by its links and counts for itself, so that the chain and the returned count
    // are checked against each other.
    for (psFontRec* f = list; f; f = f->next) {
        SCOPED_TRACE(f->fileName);
        EXPECT_EQ(f->status, kPSFontWritten);
        const fs::path file = fonts / f->fileName;
        ASSERT_TRUE(fs::exists(file));
        EXPECT_EQ(RunTool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dNOSAFER", "-sDEVICE=nullpage", file.string()},
                          &out),
                  0)
            << out;
        ++files;
    }
    EXPECT_EQ(files, 3);

    // The same job again: its table holds every font, so nothing is added.
    const fs::file_time_type written = fs::last_write_time(eps);
    // list and count still hold the first request's three fonts, and this is how the engine knows
    // them. With a fresh, empty list it would be a new job.
    EXPECT_EQ(Send(572, {&doc, &folder, &list, &count, &progress}), 0);
    EXPECT_EQ(count, 3);
    // The EPS file keeps its time, which shows that the export was skipped and not merely repeated
    // with the same outcome.
    EXPECT_EQ(fs::last_write_time(eps), written) << "nothing exported";
    EXPECT_EQ(host::PageCount(doc), 1);
    // Without its count the request does nothing and still answers.
    driverReset();
    // The fourth argument, the count, is null. The driver must still get its event, because it is
    // told of the end of the step in this way.
    EXPECT_EQ(Send(572, {&doc, &folder, &list, nullptr, &progress}), 0);
    EXPECT_EQ(driverLog()->events, 1);
    auto dispose = Engine<void (*)(psFontRec**)>("_Z25DisposePostScriptFontListPP9psFontRec");
    ASSERT_TRUE(dispose);
    // The engine built the list, so the engine's own function frees it, after the last request
    // that uses it.
    dispose(&list);

    // The workspace's EPS preferences are as they were.
    InterfacePtr<IWorkspace> ws(GetExecutionContextSession()->QueryWorkspace());
    InterfacePtr<IEPSExportPrefs> eprefs(ws, IID_IEPSEXPORTPREFS);
    ASSERT_TRUE(eprefs);
    EXPECT_TRUE(eprefs->GetPageRange().IsEmpty());
    EXPECT_EQ(eprefs->GetSetting(IEPSExportPrefs::kFontEmbedding), 0);
}

// Helvetica 9 pt is measured in its metric-compatible face: "WWW" is wider
// than "iii", and the widths add up.
TEST_F(ResourceReportsHost, HelveticaIsMeasuredInItsMetricCompatibleFace)
{
    InterfacePtr<IFontMgr> fonts(GetExecutionContextSession(), IID_ISESSIONFONTMGR);
    ASSERT_TRUE(fonts);
    InterfacePtr<IPMFont> helvetica(fonts->QueryFont(PMString("Helvetica")));
    ASSERT_TRUE(helvetica);
    // An unknown family gives null and no substitute face, so the non-null Helvetica above means
    // that it was really resolved.
    EXPECT_FALSE(InterfacePtr<IPMFont>(fonts->QueryFont(PMString("No Such Family"))));
    const double wide = helvetica->MeasureText(PMString("WWW"), 9);
    const double narrow = helvetica->MeasureText(PMString("iii"), 9);
    EXPECT_GT(wide, narrow * 2);
    // Helvetica's W is 944 units of 1000, its i 222.
    EXPECT_NEAR(wide, 3 * 9 * 0.944, 0.5);
    // Three letters at 9 pt: 3 x 9 x 0.944 is about 25.5 points for "WWW" and 3 x 9 x 0.222 about
    // 6.0 for "iii". Half a point is allowed for a face that matches the metrics only closely.
    EXPECT_NEAR(narrow, 3 * 9 * 0.222, 0.5);
}

// The link status list's statuses and texts, and the overset report's entry
// for an overset linked frame on page 3.
TEST_F(ResourceReportsHost, LinkStatusTextsAndTheOversetEntry)
{
    // The stubbed rules module reports one rule set, PR. This is why the link with rule "PR" is OK
    // below and the one with rule "Unknown" is a bad tag, though both name the same good field.
    setAnswer(kRulesModuleCode, 2017, {0, 0, "PR=1"});
    host::AddPage(doc);
    host::AddPage(doc);
    const UID page3 = host::PageUID(doc, 2);
    struct Case {
        const char* extraction;
        const char* rule;
        int16 status;
        const char* statusText;
    } cases[] = {
        {"Empty", "", -5, "Unassigned field"},
        {"Bogus", "", -4, "Bad field"},
        {"Missing", "", -1, "Bad tag"},
        {"Name", "Unknown", -1, "Bad tag"},
        {"Name", "PR", 0, "OK"},
        {"Fixed", "", 0, "OK, variable link locked"},
    };
    std::u16string longText;
    // 60 times 8 characters make 480, too many for a frame 100 points wide and 20 high.
    for (int32 k = 0; k < 60; ++k)
        longText += u"overset ";
    std::vector<UID> frames;
    for (size_t k = 0; k < std::size(cases); ++k) {
        // The frames are 20 points high and 40 apart, so they do not overlap. Only the first gets
        // the long text, and it must therefore be the only overset entry further down.
        const UID f = host::CreateTextFrame(doc, page3, PMRect(36, 36 + 40 * k, 136, 56 + 40 * k),
                                            k == 0 ? longText : u"fits");
        LinkFrame(f, Link(cases[k].extraction, "1", cases[k].rule));
        frames.push_back(f);
    }
    auto freeList = Engine<void (*)()>("_Z18FreeLinkStatusListv");
    auto runLinks = Engine<int16 (*)(IDataBase*, UID, int16, int16*, int16)>("_Z13RunLinkReportP9IDataBasejsPss");
    auto runOverset = Engine<int16 (*)(IDataBase*, UID, int16*, int16)>("_Z16RunOversetReportP9IDataBasejPss");
    auto oversetCount = Engine<int32 (*)()>("_Z19GetOversetTextCountv");
    auto oversetAt = Engine<const oversetTextRec* (*)(int32)>("_Z19GetOversetTextEntryi");
    ASSERT_TRUE(freeList && runLinks && runOverset && oversetCount && oversetAt);
    // The list is kept inside the engine between calls, so it is emptied before the report fills
    // it.
    freeList();
    int16 cancel = 0;
    EXPECT_EQ(runLinks(doc.db, doc.uid, 0, &cancel, 0), 0);
    // Reads until the engine says there is no such item. The end must come at index 6, one past
    // the six linked frames; more or fewer items fail here.
    for (int32 i = 0;; ++i) {
        PMString extraction, rule, type, status, info;
        UIDRef at;
        if (!item(i, &extraction, &rule, nullptr, &type, nullptr, &status, &info, &at, nullptr, nullptr)) {
            EXPECT_EQ(i, int32(std::size(cases)));
            break;
        }
        // The items' order is not assumed: each is matched to its case by the frame's UID. A UID
        // that is not among the frames gives k = 6, which the next line refuses.
        const auto k = size_t(std::find(frames.begin(), frames.end(), at.uid) - frames.begin());
        ASSERT_LT(k, std::size(cases));
        SCOPED_TRACE(cases[k].extraction);
        EXPECT_EQ(status.GetUTF8String(), cases[k].statusText);
        EXPECT_EQ(type.GetUTF8String(), "Text (Frame)") << "a frame link on a text frame";
        EXPECT_FALSE(info.IsEmpty());
    }
    PMString none;
    // An index far past the end answers 0, like the first one past it.
    EXPECT_EQ(item(99, &none, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    freeList();

    EXPECT_EQ(runOverset(doc.db, doc.uid, &cancel, 0), 0);
    ASSERT_EQ(oversetCount(), 1);
    const oversetTextRec* entry = oversetAt(0);
    EXPECT_EQ(entry->uid, frames[0]);
    // Pages are reported by number from 1, so the page at index 2 is 3.
    EXPECT_EQ(entry->page, 3);
    // The entry holds an extract of the story, at most 72 UTF-16 units of its 480 characters.
    EXPECT_LE(entry->text.GetUTF16().size(), 72u);
    // rfind with position 0 tests whether the text begins with these words.
    EXPECT_EQ(entry->text.GetUTF8String().rfind("overset overset", 0), 0u);
    EXPECT_EQ(entry->linked, 1);
}

// 612 read back by python3's json: the outer object, line breaks, counts of
// the definition's variable links, a rule set's references, every tagged
// item, and escaped control characters; -6002 without a definition, -6005
// without a document.
TEST_F(ResourceReportsHost, TheTagsReportIsJSONThatPythonReads)
{
    // Two rule sets in one answer, with types 1 and 2, which the report below shows as "Link" and
    // "Frame".
    setAnswer(kRulesModuleCode, 2017, {0, 0, "PR=1;Spare=2"});
    // Fields left of the bar count as criteria and those right of it as actions. So "Name" gets
    // ('PR', 1, 1), being on both sides, and "Bogus" gets ('PR', 0, 1).
    setAnswer(kRulesModuleCode, 2035, {0, 0, "Name|Name,Bogus"});
    const UID page = host::PageUID(doc, 0);
    const UID text = host::CreateTextFrame(doc, page, PMRect(36, 36, 300, 100), u"Dear NAME, welcome");
    // The one link that uses a rule set; it gives PR its reference count of 1 and leaves Spare at
    // 0.
    TagWord(text, u"NAME", Link("Name", "7", "PR"));
    const UID graphic = host::CreateGraphicFrame(doc, page, PMRect(36, 200, 136, 300));
    // A tab, quotes and a backslash in the key have to survive the trip through JSON.
    LinkFrame(graphic, Link("Name", "tab\there \"q\" \\"));
    const UID box = host::CreateTextFrame(doc, page, PMRect(200, 200, 300, 300), u"box");
    LinkFrame(box, Link("Empty", "9"));

    PMString report;
    const int16 one = 1;
    EXPECT_EQ(Send(612, {&doc, &report, nullptr, &one, &one, &one, &one}), 0);
    const fs::path file = root / "tags.json";
    {
        std::ofstream out(file, std::ios::binary);
        out << report.GetUTF8String();
    }
    // Strings that may hold control characters are printed with repr, so each item stays on one
    // line. The tagged items are sorted by key ('7', '9', 'tab...'), so the expected text does not
    // depend on the report's order.
    const std::string script =
        "import json,sys\n"
        "d=json.load(open(sys.argv[1],encoding='utf-8'))['documentInfo']\n"
        "print(d['name'])\n"
        "for v in d['ddf']['variableLinks']:\n"
        "  print(v['name'],v['fieldNumber'],v['textLinkRefCount'],v['pictureLinkRefCount'],v['boxLinkRefCount'],"
        "repr(v['sqlFragment']),[(r['name'],r['criteriaRefCount'],r['actionRefCount']) for r in v['ruleRefs']])\n"
        "for r in d['ddf']['rules']: print(r['name'],r['type'],r['refCount'])\n"
        "for t in sorted(d['tagsReport']['variableLinks'],key=lambda t:t['sequence']):\n"
        "  print(t['name'],repr(t['sequence']),t['type'],t['page'],t['pageType'],t['status'])\n";
    std::string out;
    // json.load raises an error on malformed input, which ends python3 with a nonzero code; the
    // report itself is then printed with the failure.
    ASSERT_EQ(RunTool({"python3", "-c", script, file.string()}, &out), 0) << report.GetUTF8String();
    // The variable links come out by name, not in the definition's order. After the name come the
    // field number (-1 when no field is found) and the text, picture and box counts: "Name" has 2
    // 1 1 0 for the tagged word and the graphic frame, and "Empty" has -1 0 0 1 for its text
    // frame.
    EXPECT_EQ(out,
              "Untitled\n"
              "Bogus -1 0 0 0 '' [('PR', 0, 1)]\n"
              "Empty -1 0 0 1 '' []\n"
              "Fixed 2 0 0 0 '' []\n"
              "Name 2 1 1 0 '' [('PR', 1, 1)]\n"
              "PR Link 1\n"
              "Spare Frame 0\n"
              "Name '7' Text 1 Document OK\n"
              "Empty '9' Text (Frame) 1 Document Unassigned field\n"
              "Name 'tab\\there \"q\" \\\\' Picture 1 Document OK\n");
    EXPECT_NE(report.GetUTF8String().find("\\u0009"), std::string::npos);

    // The used-only filter leaves out what nothing uses; no outer object.
    const int16 zero = 0;
    const uint16 usedOnly = 1;
    EXPECT_EQ(Send(612, {&doc, &report, &usedOnly, &zero, &one, &zero, &zero}), 0);
    // The report now begins with the bare member name, so it is a fragment for a caller to put
    // into an object of its own. "Fixed" and "Spare" had counts of 0 above and must be gone.
    EXPECT_EQ(report.GetUTF8String().rfind("\"documentInfo\"", 0), 0u);
    EXPECT_EQ(report.GetUTF8String().find("Fixed"), std::string::npos);
    EXPECT_EQ(report.GetUTF8String().find("Spare"), std::string::npos);

    PMString untouched("as sent");
    const UIDRef nothing;
    EXPECT_EQ(Send(612, {&nothing, &untouched}), -6005);
    // On an error the caller's string is left alone; it is not cleared first.
    EXPECT_EQ(untouched.GetUTF8String(), "as sent");
    auto setCurrent = Engine<void (*)(ddfRec*)>("_Z20SetCurrentDefinitionP6ddfRec");
    ASSERT_TRUE(setCurrent);
    setCurrent(nullptr);
    EXPECT_EQ(Send(612, {&doc, &untouched}), -6002);
    EXPECT_EQ(untouched.GetUTF8String(), "as sent");
    ASSERT_EQ(SelectDefinition("Defs"), 0);
}

TEST_F(ResourceReportsHost, TheTagsReportNeedsTheRulesModule)
{
    // The pointer comes from the host run that Restart ends, so it is given up before.
    manager.reset();
    // The variable has to be set before the restart for the stubs to start without this module,
    // and is removed right after so that later tests get the full set.
    setenv(kBusStubsWithoutVariable, "WZKw", 1);
    Restart();
    unsetenv(kBusStubsWithoutVariable);
    // The restarted engine needs its definition selected again; otherwise the request could stop
    // at the missing definition (-6002) and not reach the missing module.
    ASSERT_EQ(SelectDefinition("Defs"), 0);
    UIDRef other;
    ASSERT_EQ(host::NewDocument(&other), kSuccess);
    PMString report("as sent");
    EXPECT_EQ(Send(612, {&other, &report}), -1040);
    EXPECT_EQ(report.GetUTF8String(), "as sent");
}

// 1231 then 1291: the output parameters round-trip; the checks of 1231 in
// their order, the affix mode stored whatever they say and nothing written
// after an error.
TEST_F(ResourceReportsHost, OutputParametersRoundTripAndTheirChecksComeInOrder)
{
    constexpr size_t kExtensions = 8896, kAffixMode = 9018;
    const int32 pdf = 11007;
    // Puts format 11007 into the preferences' table, so that 1231 knows it. Format 999 is not
    // entered and gives -6036 below.
    std::memcpy(prefs + kExtensions, &pdf, sizeof pdf);
    struct Case {
        const char* what;
        int32 format;
        const char* extension;
        uint8 after;
        const char* separator;
        int32 page;
        int32 result;
    } cases[] = {
        {"all given", 11007, ".vdp", 1, "_", 12, 0},
        {"an extension without a format", 0, ".x", 0, "_", 1, -6033},
        {"a format without an extension", 11007, "", 0, "_", 1, -6034},
        {"an extension of 6 characters", 11007, ".abcde", 0, "_", 1, -6035},
        {"a format not in the table", 999, ".x", 0, "_", 1, -6036},
        {"a separator of 4 characters", 11007, ".x", 0, "____", 1, -6031},
        {"page 251", 11007, ".x", 0, "_", 251, -6032},
        {"no format, no extension, no page number", 0, "", 1, "-", 0, 0},
        {"page 250", 0, "", 1, "-", 250, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken before each request, since the passing cases change the file as they go.
        const std::string fileBefore = ReadAll(PrefsFile());
        uint8 extension[256], separator[256];
        SetP(extension, c.extension);
        SetP(separator, c.separator);
        const uint8 f1 = 1, f2 = 0, f3 = 1, f4 = 1, on = 1;
        // 9 is neither of the two values that 1231 stores, so finding 1 or 2 afterwards proves
        // that this request wrote it.
        prefs[kAffixMode] = 9;
        EXPECT_EQ(Send(1231, {&c.format, extension, &c.after, separator, &c.page, &f1, &f2, &f3, &f4, &on}),
                  c.result);
        int16 affix = 0;
        std::memcpy(&affix, prefs + kAffixMode, sizeof affix);
        // The byte `after` is turned into a mode: 1 becomes 2 and 0 becomes 1.
        EXPECT_EQ(affix, c.after ? 2 : 1) << "stored even after an error";
        if (c.result != 0) {
            EXPECT_EQ(ReadAll(PrefsFile()), fileBefore) << "nothing written";
            continue;
        }
        PMString ext, sep;
        // The outputs start with values the request does not return, so one that is left unwritten
        // fails the comparison.
        uint8 after = 9, b[5] = {9, 9, 9, 9, 9};
        int32 page = -1;
        const int32 format = c.format;
        EXPECT_EQ(Send(1291, {&format, &ext, &after, &sep, &page, &b[0], &b[1], &b[2], &b[3], &b[4]}), 0);
        // With format 0 there is no extension to look up, and 1291 answers an empty one.
        EXPECT_EQ(ext.GetUTF8String(), c.format ? c.extension : "");
        EXPECT_EQ(after, c.after);
        EXPECT_EQ(sep.GetUTF8String(), c.separator);
        EXPECT_EQ(page, c.page);
        // The flags were sent as 1, 0, 1, 1, 1. The single 0 in second place would show if it were
        // swapped with another.
        EXPECT_EQ((std::vector<int>{b[0], b[1], b[2], b[3], b[4]}), (std::vector<int>{1, 0, 1, 1, 1}));
    }
    const int32 unknown = 4242;
    PMString ext("x");
    EXPECT_EQ(Send(1291, {&unknown, &ext}), -6036);
    // Unlike the tags report, 1291 clears its string on an error: the "x" is gone.
    EXPECT_TRUE(ext.IsEmpty());
}

// One folder added twice (in another letter case) keeps one slot, an
// eleventh folder is refused, a file is no folder.
TEST_F(ResourceReportsHost, AssetFoldersKeepOneSlotPerFolderAndTenAtMost)
{
    // Sent first so that all ten slots are free; the counting below relies on it.
    EXPECT_EQ(Send(1221, {}), 0);
    // The folder is created before the request, because the engine refuses a path that is no
    // folder.
    auto add = [&](const fs::path& folder) {
        fs::create_directories(folder);
        const IDFile file(folder.string());
        const uint8 on = 1;
        return Send(1222, {&file, &on, nullptr, nullptr, nullptr});
    };
    EXPECT_EQ(add(root / "assets" / "Pictures"), 0);
    // On a case-sensitive disk this is a second, real folder. It still takes no slot, as paths are
    // compared without regard to case, and the spelling added first is the one kept.
    EXPECT_EQ(add(root / "assets" / "PICTURES"), 0);
    // Nine more folders beside "Pictures" fill the ten slots exactly.
    for (int32 k = 1; k < 10; ++k)
        EXPECT_EQ(add(root / "assets" / ("more" + std::to_string(k))), 0);
    EXPECT_EQ(add(root / "assets" / "eleventh"), -6027);
    {
        std::ofstream(root / "plain.txt") << "x";
    }
    const IDFile plain((root / "plain.txt").string());
    // The list is already full here, yet the answer is -6025 and not -6027: whether the path is a
    // folder is checked before the room for it.
    EXPECT_EQ(Send(1222, {&plain}), -6025);
    K2Vector<PMString> folders;
    uint8 flags[4] = {9, 9, 9, 9};
    EXPECT_EQ(Send(1255, {&flags[0], &flags[1], &flags[2], &flags[3], &folders}), 0);
    ASSERT_EQ(folders.size(), 10u);
    EXPECT_EQ(folders[0].GetUTF8String(), (root / "assets" / "Pictures").string());
    EXPECT_EQ(flags[0], 1);
    EXPECT_EQ(flags[1], 0);
    EXPECT_EQ(Send(1266, {}), 0);
    // The flags may be null when only the folders are wanted. The vector still holds the ten names
    // from 1255, so an empty one shows that the request replaces what it is given.
    EXPECT_EQ(Send(1269, {nullptr, nullptr, nullptr, nullptr, &folders}), 0);
    EXPECT_TRUE(folders.empty());
}

// 1232: both flags delete TempFiles and Index Files; preferences action 2
// changes only the stored version, to -1, as python3's struct reads the file.
TEST_F(ResourceReportsHost, WorkFilesAreDeletedAndAPreferencesResetIsOnlyMarked)
{
    const fs::path work = BaseFolder() / "Vellanix";
    for (const char* name : {"TempFiles", "Index Files"}) {
        // Each folder gets a subfolder with a file in it, so that deleting has to go all the way
        // down.
        fs::create_directories(work / name / "inner");
        std::ofstream(work / name / "inner" / "file.tmp") << "x";
    }
    const uint8 on = 1, off = 0;
    const int32 none = 0, unknown = 7, mark = 2;
    EXPECT_EQ(Send(1232, {&off, &off, &none, &none}), 0);
    EXPECT_TRUE(fs::exists(work / "TempFiles" / "inner"));
    EXPECT_EQ(Send(1232, {&on, &on, &none, &none}), 0);
    EXPECT_FALSE(fs::exists(work / "TempFiles"));
    EXPECT_FALSE(fs::exists(work / "Index Files"));
    // An unknown value in the third argument gives -6040 and one in the fourth -6041, so a caller
    // can tell which was wrong.
    EXPECT_EQ(Send(1232, {&off, &off, &unknown, &none}), -6040);
    EXPECT_EQ(Send(1232, {&off, &off, &none, &unknown}), -6041);

    // The state to compare with. copy_file throws when its source is missing, so the preferences
    // must have been written by now.
    fs::copy_file(PrefsFile(), root / "before.prf", fs::copy_options::overwrite_existing);
    EXPECT_EQ(Send(1232, {&off, &off, &none, &mark}), 0);
    const std::string script =
        "import struct,sys\n"
        "a=open(sys.argv[1],'rb').read(); b=open(sys.argv[2],'rb').read()\n"
        "print(len(b), struct.unpack_from('<i',a,32)[0], struct.unpack_from('<i',b,32)[0], a[:32]==b[:32] and a[36:]==b[36:])\n";
    std::string out;
    ASSERT_EQ(RunTool({"python3", "-c", script, (root / "before.prf").string(), PrefsFile().string()}, &out), 0);
    // The stored version is the 4-byte little-endian integer at offset 32: 217 before and -1
    // after. The True says that bytes 0 to 31 and everything from 36 on are the same in both
    // files.
    EXPECT_EQ(out, "30876 217 -1 True\n");
}

// 1220 (and 1264 in Tarifex mode) count what the resource check found: the
// overset frames, the missing and the out-of-date placed files, the missing
// fonts and the placed items; each list is read once. With the relink
// switch on, a missing file found among the assets is relinked first.
TEST_F(ResourceReportsHost, CheckResourcesCountsWhatTheCheckFoundAndRelinksWhenAsked)
{
    const fs::path job = root / "job";
    const fs::path badge = fs::path(VDP_SOURCE_DIR) / "engine" / "merge" / "tests" / "fixtures" / "badge.png";
    WriteFile(job / "stale.png", ReadAll(badge));
    // Saving the document gives it a folder. The relinking further down finds the missing picture
    // in it.
    ASSERT_EQ(host::SaveDocumentAs(doc, IDFile((job / "card.indd").string())), kSuccess);
    const UID page = host::PageUID(doc, 0);
    host::CreateGraphicFrame(doc, page, PMRect(36, 36, 136, 136), (root / "elsewhere" / "gone.png").string());
    using PlaceFileFn = int16 (*)(IDataBase*, const IDFile&, const UID*, const UID*, const UIDList&, uint32, int16,
                                  int16, int16, int16, int16, int32, int32, int16, int16, int16);
    auto place = Engine<PlaceFileFn>("_Z16PlaceFileInFrameP9IDataBaseRK6IDFilePKjS5_RK7UIDListjsssssiisss");
    ASSERT_TRUE(place);
    const UID stale = host::CreateGraphicFrame(doc, page, PMRect(150, 36, 250, 136));
    const UID none = kInvalidUID;
    // Placed by the engine itself from an existing file, so that the link starts up to date.
    ASSERT_EQ(place(doc.db, IDFile((job / "stale.png").string()), &stale, &none, UIDList(doc.db), 0, 1, 0, 0, 0, 0,
                    1, 0, 0, 0, 0),
              0);
    // Moving the file's time on by an hour after placing is what makes the link out of date; the
    // contents stay the same.
    fs::last_write_time(job / "stale.png", fs::last_write_time(job / "stale.png") + std::chrono::hours(1));
    std::u16string longText;
    for (int32 k = 0; k < 200; ++k)
        longText += u"overset words ";
    host::CreateTextFrame(doc, page, PMRect(36, 200, 136, 230), longText);

    struct Counts {
        // The starting values are negative, which no count can be, so a count the engine did not
        // write is seen at once.
        int32 result = -99, overset = -9, missing = -9, outOfDate = -9, other = -9, zero6 = -9, zero7 = -9,
              fonts = -9, placed = -9;
    };
    // Sends with the script routing codes and not through the fixture's Send, which uses the
    // driver's. 1264 is addressed to the Tarifex module code, 1220 to the Corvane one.
    auto check = [&](int32 code, const uint8* relink, bool withOther) {
        Counts c;
        ModuleRequest request(code);
        const void* args[] = {&doc,     relink,   &c.overset, &c.missing, &c.outOfDate,
                              withOther ? &c.other : nullptr, &c.zero6, &c.zero7, &c.fonts, &c.placed};
        for (int32 k = 0; k < int32(std::size(args)); ++k)
            request.SetArg(k, args[k]);
        EXPECT_EQ(request.Send(kScriptlinkRoutingCodes, code == 1264 ? kTarifexModuleCode : kCorvaneModuleCode), 0);
        EXPECT_EQ(request.Status(), 0);
        c.result = request.Reply().result;
        return c;
    };
    const uint8 off = 0, on = 1;
    for (const int32 code : {1220, 1264}) {
        // A null relink byte must act like one that is 0. The cast gives both elements of the list
        // the same type, without which the loop would not compile.
        for (const uint8* relink : {static_cast<const uint8*>(nullptr), &off}) {
            SCOPED_TRACE(testing::Message() << code << (relink ? " relink off" : " no relink byte"));
            const Counts c = check(code, relink, code == 1220);
            EXPECT_EQ(c.result, 0);
            // The same document is checked four times and the counts stay at 1, so nothing carries
            // over from one check to the next.
            EXPECT_EQ(c.overset, 1);
            EXPECT_EQ(c.missing, 1);
            EXPECT_EQ(c.outOfDate, 1);
            EXPECT_EQ(c.other, code == 1220 ? 0 : -9) << "written only when given";
            EXPECT_EQ(c.zero6, 0);
            EXPECT_EQ(c.zero7, 0);
            EXPECT_EQ(c.fonts, 0);
            // The missing and the out-of-date picture are both placed items.
            EXPECT_GE(c.placed, 2);
        }
    }
    // The missing file is beside the document now: relinked, no longer
    // counted.
    WriteFile(job / "gone.png", ReadAll(badge));
    const Counts relinked = check(1220, &on, true);
    EXPECT_EQ(relinked.result, 0);
    EXPECT_EQ(relinked.missing, 0);
    // Relinking covers the missing file alone; the out-of-date picture is left and counted as
    // before.
    EXPECT_EQ(relinked.outOfDate, 1);
    EXPECT_EQ(relinked.overset, 1);

    // Without its document the request does nothing.
    ModuleRequest unaddressed(1220);
    unaddressed.Reply().result = 77;
    EXPECT_EQ(unaddressed.Send(kScriptlinkRoutingCodes, kCorvaneModuleCode), 0);
    // The 77 put into the reply beforehand is still there, so the request wrote no result at all,
    // not even 0.
    EXPECT_EQ(unaddressed.Reply().result, 77);
}
