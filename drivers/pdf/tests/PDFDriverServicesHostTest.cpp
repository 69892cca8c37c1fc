// The PDF driver's small services in the host: the numbered driver messages,
// the job and record name rules, the lookup of the job's PDF export style in
// the host's styles, and CUPS destination lookup and printing when no
// destination matches (without a CUPS server of the test's own).
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host/Documents.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ICommand.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IPDFExportCmdData.h"
#include "platform/sdk/IPDFExportStyles.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/IWorkspace.h"
#include "platform/sdk/IUIDData.h"
#include "platform/sdk/InterfacePtr.h"
#include "tests/support/HostFixture.h"
#include "tests/support/ToolRunner.h"

namespace {

std::string Text(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

void ToPascal(const std::string& s, StringPtr out)
{
    out[0] = uint8(s.size());
    std::memcpy(out + 1, s.data(), s.size());
}

class PDFDriverServices : public test_support::HostFixture {
protected:
    PDFDriverServices() : HostFixture("pdf-services") {}

    void SetUp() override
    {
        HostFixture::SetUp();
        ASSERT_TRUE(StartHost({"pdfwriter.so"}));
    }

    template <class F>
    F Fn(const char* name)
    {
        F f = reinterpret_cast<F>(Symbol("pdfwriter.so", name));
        EXPECT_NE(f, nullptr) << name;
        return f;
    }
};

}  // namespace

TEST_F(PDFDriverServices, DriverMessagesByNumber)
{
    auto message = Fn<void (*)(StringPtr, int32)>("_Z20GetDriverMessageTextPhi");
    ASSERT_TRUE(message);
    Str255 text;
    message(text, 58);
    EXPECT_EQ(Text(text), "The merge was stopped.");
    message(text, 9);
    EXPECT_NE(Text(text).find("printer"), std::string::npos) << Text(text);
    // Message 8 is looked up under its key ending in "Keyy": untranslated,
    // the key itself comes back.
    message(text, 8);
    EXPECT_EQ(Text(text), "0x178C00kCVPDMsgStr8Keyy");
    // Every message the output steps show has its text, never its key.
    for (int32 n : {5, 12, 30, 31, 32, 33, 44, 45, 46}) {
        message(text, n);
        EXPECT_GT(text[0], 0) << n;
        EXPECT_EQ(Text(text).find("0x"), std::string::npos) << n << ": " << Text(text);
    }
    PMString moving("0x178C00kCVPDErrorMovingFile");
    moving.Translate();
    EXPECT_NE(moving.GetUTF8String().find("^0"), std::string::npos) << moving.GetUTF8String();
    for (int32 n : {0, 69, -1}) {
        text[0] = 7;
        message(text, n);
        EXPECT_EQ(text[0], 0) << n;
    }
}

TEST_F(PDFDriverServices, JobAndRecordNames)
{
    auto sanitizeJob = Fn<void (*)(StringPtr)>("_Z15SanitizeJobNamePh");
    auto validJob = Fn<bool (*)(ConstStringPtr, StringPtr)>("_Z14IsValidJobNamePKhPh");
    auto sanitizeRecord = Fn<void (*)(char*)>("_Z18SanitizeRecordNamePc");
    ASSERT_TRUE(sanitizeJob && validJob && sanitizeRecord);

    Str255 name, bad;
    struct Job {
        const char* in;
        const char* out;
    } jobs[] = {
        {"my job.v2 #1:a", "my_job-v2_#1_a"},
        {"del\x7F" "end", "del_end"},
        {"exe\u202Efdp", "exe_fdp"},
        {"\u200Fmark\u2066", "_mark_"},
        {"Zürich", "Zürich"},
    };
    for (const Job& j : jobs) {
        ToPascal(j.in, name);
        sanitizeJob(name);
        EXPECT_EQ(Text(name), j.out) << j.in;
    }
    struct Valid {
        const char* name;
        bool valid;
        const char* bad;
    } valids[] = {{"job#1", true, ""}, {"job.pdf", false, "."}, {"a b", false, " "}, {"x~", false, "~"}};
    for (const Valid& v : valids) {
        ToPascal(v.name, name);
        bad[0] = 0;
        EXPECT_EQ(validJob(name, bad), v.valid) << v.name;
        EXPECT_EQ(Text(bad), v.bad) << v.name;
    }

    // A record name from the data becomes one file-name component.
    struct Record {
        std::string in, out;
    } records[] = {
        {" ..A:B. ", "__A_B_"},
        {"../../etc/passwd", "___.._etc_passwd"},
        {"a/b", "a_b"},
        {"tab\there", "tab_here"},
        {"del\x7F" "end\u202Etxt.", "del_end_txt_"},
        {"..", "__"},
        {".", "_"},
        {"   ", ""},
        {std::string(300, 'x'), std::string(200, 'x')},
    };
    for (const Record& r : records) {
        std::string buffer = r.in;
        buffer.push_back('\0');
        sanitizeRecord(buffer.data());
        EXPECT_EQ(std::string(buffer.c_str()), r.out) << r.in;
    }
}

// The job's style name against the host's styles ([Print], [Press] with 9
// points of bleed, [Screen], and one of the test's with 3) and its current
// style's name; the session's own settings have 5 points.
TEST_F(PDFDriverServices, TheExportStyleIsLookedUpByNameOrTheCurrentOne)
{
    auto select = Fn<int32 (*)(IPDFExportPrefs*, const PMString&)>("_Z20SelectPDFExportStyleP15IPDFExportPrefsRK8PMString");
    ASSERT_TRUE(select);
    ISession* session = GetExecutionContextSession();
    InterfacePtr<IWorkspace> workspace(session ? session->QueryWorkspace() : nullptr);
    InterfacePtr<IPDFExportStyleList> styles(workspace, IID_IPDFEXPORTSTYLELIST);
    InterfacePtr<IPDFExportStyleName> current(workspace, IID_IPDFEXPORTSTYLENAME);
    InterfacePtr<IPDFExportPrefs> sessionSettings(workspace, IID_IPDFEXPORTPREFS);
    ASSERT_TRUE(styles && current && sessionSettings);
    ASSERT_EQ(styles->GetStyleCount(), 3);
    EXPECT_EQ(styles->FindStyle(PMString("[Press]")), 1);
    InterfacePtr<IPDFExportPrefs> mine(
        static_cast<IPDFExportPrefs*>(hostsdk::CreateObject(kPDFExportStyleBoss, IID_IPDFEXPORTPREFS)));
    ASSERT_TRUE(mine);
    mine->SetBleed(3, 3, 3, 3);
    EXPECT_EQ(styles->AddStyle(PMString("Mine"), mine.get()), 3);
    sessionSettings->SetBleed(5, 5, 5, 5);

    struct Case {
        const char* name;
        const char* currentName;
        int32 index;   // -1: the session's settings
        PMReal bleed;
    } cases[] = {
        {"[Press]", "[Screen]", 1, 9},
        {"Mine", "", 3, 3},
        {"Not a style", "[Press]", 0, 0},
        {"[press]", "", 0, 0},                       // names are compared exactly
        {"[Press] (modified)", "", 0, 0},            // the marker counts only in the current name
        {"", "[Press]", 1, 9},
        {"", "[Press] (modified)", -1, 5},
        {"", "(modified)", 0, 0},                    // the marker alone is a name
        {"", "[Custom]", -1, 5},                     // the host's "GenStlEdtCustomName"
        {"", "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.currentName);
        current->SetName(PMString::FromUTF8(c.currentName));
        InterfacePtr<IPDFExportPrefs> target(
            static_cast<IPDFExportPrefs*>(hostsdk::CreateObject(kPDFExportStyleBoss, IID_IPDFEXPORTPREFS)));
        ASSERT_TRUE(target);
        target->SetBleed(1, 1, 1, 1);
        EXPECT_EQ(select(target.get(), PMString::FromUTF8(c.name)), c.index);
        EXPECT_EQ(target->GetBleedTop(), c.bleed);
        EXPECT_EQ(target->GetBleedOutside(), c.bleed);
    }
}

// With no destination that matches, nothing is looked up as found and a
// print to an empty name is refused before CUPS is asked: the caller shows
// message 9 and writes its error line instead of printing to the default
// printer.
TEST_F(PDFDriverServices, NoMatchingDestinationPrintsNothing)
{
    auto list = Fn<void (*)(ConstStringPtr, StringPtr)>("_Z16ListCupsPrintersPKhPh");
    auto print = Fn<int16 (*)(const char*, const char*, ConstStringPtr, uint8, const char*, const char*)>(
        "_Z15PrintFileToCupsPKcS0_PKhhS0_S0_");
    ASSERT_TRUE(list && print);
    // A server that is not there: CUPS lists no destinations.
    const char* before = std::getenv("CUPS_SERVER");
    const std::string saved = before ? before : "";
    setenv("CUPS_SERVER", (root / "no-cupsd.sock").c_str(), 1);
    Str255 wanted, found;
    ToPascal("Office Printer", wanted);
    found[0] = 5;
    list(wanted, found);
    EXPECT_EQ(found[0], 0);
    const std::string file = (root / "out.pdf").string();
    test_support::WriteFileInFolders(file, "%PDF-1.4\n");
    EXPECT_EQ(print(file.c_str(), nullptr, found, 1, "application/pdf", nullptr), 1);
    if (before)
        setenv("CUPS_SERVER", saved.c_str(), 1);
    else
        unsetenv("CUPS_SERVER");
}

// A print goes with its page size as CUPS media: the standard paper it is
// either way up (within CUPS's tolerance, so 595 x 842 is A4), else a
// custom one.
TEST_F(PDFDriverServices, APageSizeIsTheCupsMediaOfThatPaper)
{
    auto media = Fn<std::string (*)(double, double)>("_Z16CupsMediaForSizeB5cxx11dd");
    ASSERT_TRUE(media);
    struct Case {
        double width, height;
        const char* name;
    } cases[] = {
        {612, 792, "na_letter_8.5x11in"},     {595.28, 841.89, "iso_a4_210x297mm"}, {595, 842, "iso_a4_210x297mm"},
        {792, 612, "na_letter_8.5x11in"},     {1224, 792, "na_ledger_11x17in"},    {0, 792, ""},
        {-612, 792, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(media(c.width, c.height), c.name) << c.width << " x " << c.height;
    EXPECT_EQ(media(300, 300).rfind("custom_", 0), 0u) << media(300, 300);
}

// Outside the driver's own export the provider lets every page through and
// keeps no export: a host export with the driver loaded writes every page.
TEST_F(PDFDriverServices, AnExportThatIsNotTheDriversWritesEveryPage)
{
    UIDRef doc;
    ASSERT_EQ(host::NewDocument(&doc), kSuccess);
    host::CreateTextFrame(doc, host::PageUID(doc, 0), PMRect(36, 36, 300, 80), u"First");
    const UID second = host::AddPage(doc);
    const PMRect b = host::PageBounds(doc, second);
    host::CreateTextFrame(doc, second, PMRect(b.left + 36, b.top + 36, b.left + 300, b.top + 80), u"Second");
    const std::string pdf = (root / "plain.pdf").string();
    for (int run = 0; run < 2; ++run) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kPDFExportCmdBoss));
        InterfacePtr<IUIDData> bound(cmd, IID_IUIDDATA);
        InterfacePtr<ISysFileData> file(cmd, IID_ISYSFILEDATA);
        ASSERT_TRUE(bound && file);
        bound->Set(UIDRef(doc.db, doc.db->GetRootUID()));
        file->Set(IDFile(pdf));
        ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
        const std::string text = test_support::RunToolCollecting({"pdftotext", pdf, "-"}).out;
        EXPECT_NE(text.find("First"), std::string::npos);
        EXPECT_NE(text.find("Second"), std::string::npos);
    }
    EXPECT_TRUE(AlertLog::Records().empty() || AlertLog::Records().size() == 1) << "only the driver's start-up line";
    for (const AlertRecord& a : AlertLog::Records())
        EXPECT_EQ(a.kind, AlertKind::Information) << a.text;
    host::CloseAllDocuments();
}
