// The PPML and VPS job-file writers inside their loaded drivers: the page
// and object tables filled as the page-object analysis fills them, the job
// values as the job set-up leaves them, then the driver's own writer. The
// worked examples byte for byte, the header's line ends, report lines and
// booklets, and outside text that must not break the XML (xmllint) or the
// PostScript (Ghostscript); the export preferences set for one page's
// objects.
#include "drivers/ppml/tests/ReuseDriverHost.h"
#include "drivers/reuse/PageObjects.h"
#include "drivers/reuse/ReuseJob.h"
#include "platform/sdk/IEPSExportPrefs.h"
#include "platform/sdk/IFlattenerStyleList.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/IWorkspace.h"
#include "platform/sdk/InterfacePtr.h"

using namespace reuse_test;

namespace {

class JobFileWriterHost : public ReuseDriverJobHost {
protected:
    void StartDriver(const char* plugIn)
    {
        so = plugIn;
        definition = StartWithDefinition(RowsDefinitions(), "Rows", {"slugtags.so", plugIn});
        ASSERT_NE(definition, nullptr);
        outputJob = reinterpret_cast<OutputJobState& (*)()>(Symbol(plugIn, "_Z12GetOutputJobv"));
        reuseJob = reinterpret_cast<ReuseJobValues& (*)()>(Symbol(plugIn, "_Z11GetReuseJobv"));
        pages = reinterpret_cast<std::vector<PageEntry>& (*)()>(Symbol(plugIn, "_Z9PageTablev"));
        entries = reinterpret_cast<std::vector<ObjectFileEntry>& (*)()>(Symbol(plugIn, "_Z15ObjectFileTablev"));
        objects = reinterpret_cast<std::vector<ReusableObject>& (*)()>(Symbol(plugIn, "_Z19ReusableObjectTablev"));
        lineEndOfType = reinterpret_cast<std::string (*)(int32)>(Symbol(plugIn, "_Z13LineEndOfTypeB5cxx11i"));
        ASSERT_TRUE(outputJob && reuseJob && pages && entries && objects && lineEndOfType);
        const bool vps = std::string(plugIn) == "vpswriter.so";
        ReuseJobValues& v = reuseJob();
        // As a job set-up of these options leaves them.
        v.ppml = !vps;
        v.bleed = 0;
        v.elementType = 1;
        v.objectsPdf = v.zip = v.clip = v.createBooklets = v.xeikon = false;
        v.destination = 1;
        v.duplexMode = 0;
        v.layout = static_cast<const ReuseOptionLayout*>(Symbol(plugIn, vps ? "kVPSOptionLayout" : "kPPMLOptionLayout"));
        ASSERT_TRUE(v.layout);
        v.pageWidth = v.paperWidth = 612 << 16;
        v.pageHeight = v.paperHeight = 792 << 16;
        v.lineEnd = "\n";
        OutputJobState& job = outputJob();
        test_support::SetP(job.jobName, "Mailer");
        job.pageSetCount = 1;
        out = root / "out";
        fs::create_directories(out);
    }

    // One page of record n (from 0), its placements of these files.
    void AddPage(int32 record, const std::vector<std::string>& files, uint8 deleted = 0, uint8 omitted = 0)
    {
        PageEntry pe;
        pe.recordNumber = record;
        pe.jobPage = record;
        pe.recordFirstPage = pe.recordLastPage = record + 1;
        pe.deleted = deleted;
        pe.omitted = omitted;
        pages().push_back(pe);
        for (const std::string& f : files)
            entries().push_back({int32(pages().size()) - 1, -1, f, 0, 0});
    }

    std::string Write(const std::string& name)
    {
        const std::string path = (out / name).string();
        const bool vps = so == "vpswriter.so";
        using Writer = std::string (*)(const std::string&);
        const auto write = reinterpret_cast<Writer>(
            Symbol(so.c_str(), vps ? "_Z12WriteVPSBodyRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE"
                                   : "_Z13WritePPMLFileRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE"));
        EXPECT_TRUE(write);
        EXPECT_EQ(write(path), path);
        EXPECT_TRUE(entries().empty() && pages().empty()) << "the file's tables are emptied";
        return FileBytes(path);
    }

    // The report list as the job keeps it: TAB, text, CR per line.
    static Handle ReportList(int lines, const std::string& text = "Error")
    {
        std::string bytes;
        for (int k = 1; k <= lines; ++k)
            bytes += "\t" + text + " " + std::to_string(k) + "\r";
        Handle h = NewHandle(Size(bytes.size()));
        std::memcpy(*h, bytes.data(), bytes.size());
        return h;
    }

    std::string Xmllint(const std::string& xml)
    {
        const fs::path file = root / "check.ppml";
        WriteFile(file, xml);
        int status = -1;
        const std::string said = Tool({"xmllint", "--noout", "--nonet", file.string()}, &status);
        return status == 0 ? std::string() : said.empty() ? "failed" : said;
    }

    std::string so;
    OutputJobState& (*outputJob)() = nullptr;
    ReuseJobValues& (*reuseJob)() = nullptr;
    std::vector<PageEntry>& (*pages)() = nullptr;
    std::vector<ObjectFileEntry>& (*entries)() = nullptr;
    std::vector<ReusableObject>& (*objects)() = nullptr;
    std::string (*lineEndOfType)(int32) = nullptr;
};

std::string After(const std::string& text, const std::string& line)
{
    const size_t at = text.find(line);
    return at == std::string::npos ? "(no " + line + ")" : text.substr(at + line.size());
}

}  // namespace

// One record of one page placing one single-use EPS: the body after the
// header's JOB line, with its TABs and line ends.
TEST_F(JobFileWriterHost, PPMLWorkedExampleByteForByte)
{
    StartDriver("ppmlwriter.so");
    AddPage(0, {(root / "obj1.eps").string()});
    const std::string xml = Write("Mailer.ppml");
    EXPECT_EQ(After(xml, "<JOB Label=\"Mailer\">\n"),
              "<DOCUMENT Label=\"Mailer (Document 1 of 1, Records 1 to 1)\">\n"
              "\t<PAGE>\n"
              "\t\t<MARK Position=\"0 0\">\n"
              "\t\t\t<VIEW/>\n"
              "\t\t\t<OBJECT Position=\"0 0\">\n"
              "\t\t\t\t<SOURCE Format=\"application/postscript\" Dimensions=\"612 792\">\n"
              "\t\t\t\t\t<EXTERNAL_DATA Src=\"obj1.eps\"/>\n"
              "\t\t\t\t</SOURCE>\n"
              "\t\t\t\t<VIEW/>\n"
              "\t\t\t</OBJECT>\n"
              "\t\t</MARK>\n"
              "\t</PAGE>\n"
              "</DOCUMENT>\n"
              "</JOB>\n"
              "</PPML>\n");
    EXPECT_EQ(Xmllint(xml), "");
}

TEST_F(JobFileWriterHost, VPSWorkedExampleByteForByte)
{
    StartDriver("vpswriter.so");
    AddPage(0, {(root / "obj1.eps").string()});
    const std::string ps = Write("Mailer.vps");
    EXPECT_EQ(ps.rfind("%!VPS-1.5\n", 0), 0u);
    EXPECT_EQ(After(ps, "<< /PageSize[612 792]   >> setpagedevice\n"),
              "%% Document 1 of 1, Records 1 to 1\n"
              "1 startbooklet\n"
              "%%Page: 1\n"
              "/obj1 <<\n"
              "/BBox [0 0 612 792]\n"
              "/F (obj1.eps)\n"
              "/Type /Local\n"
              ">> defineelement\n"
              "endelement\n"
              "0 0 /obj1 placeelement\n"
              "showpage\n"
              "%%EndPage\n"
              "endbooklet\n");
}

// Every line ends as Line Feed Type says, except the Base64 lines of inline
// data, which end in CR whatever the type.
TEST_F(JobFileWriterHost, PPMLLineEndsFollowTheTypeAndBase64LinesEndInCR)
{
    StartDriver("ppmlwriter.so");
    const fs::path object = root / "obj1.eps";
    const struct {
        int32 type;
        std::string end;
    } cases[] = {{1, "\r"}, {2, "\r\n"}, {3, "\n"}, {0, "\r"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        reuseJob().lineEnd = lineEndOfType(c.type);
        ASSERT_EQ(reuseJob().lineEnd, c.end);
        reuseJob().elementType = 2;
        WriteFile(object, std::string(200, 'x'));   // inline data: gone after each file
        AddPage(0, {object.string()});
        const std::string xml = Write("Mailer.ppml");
        const std::string open = "<INTERNAL_DATA Label=\"obj1.eps\" Encoding=\"Base64\">" + c.end;
        const size_t from = xml.find(open), to = xml.find("</INTERNAL_DATA>");
        ASSERT_TRUE(from != std::string::npos && to != std::string::npos) << xml;
        // 200 bytes: 66 groups and a padded one, as four lines of 64
        // characters and one of 12, each ending in CR.
        std::string data = xml.substr(from + open.size(), to - from - open.size());
        data.erase(data.find_last_not_of('\t') + 1);
        EXPECT_EQ(data.size(), 67u * 4u + 5u) << data;
        EXPECT_EQ(Count(data, "\r"), 5u);
        EXPECT_EQ(data.find('\n'), std::string::npos);
        EXPECT_EQ(data.back(), '\r');
        std::string rest = xml.substr(0, from + open.size()) + xml.substr(to);
        // Split by the line end: nothing else but whole lines.
        size_t lines = 0;
        for (size_t at = 0; at < rest.size(); ++lines) {
            const size_t e = rest.find(c.end, at);
            ASSERT_NE(e, std::string::npos) << "an unended last line";
            const std::string line = rest.substr(at, e - at);
            EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
            at = e + c.end.size();
        }
        EXPECT_GT(lines, 40u);
        EXPECT_EQ(Xmllint(xml), "");
    }
}

// Error and warning reports in the comment block: none, 50 lines whole, 51
// cut at 50 with the "More than 50" line; the texts escaped.
TEST_F(JobFileWriterHost, ReportLinesStopAtFifty)
{
    StartDriver("ppmlwriter.so");
    const struct {
        int errors, warnings;
    } cases[] = {{0, 0}, {50, 1}, {51, 51}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.errors << " errors, " << c.warnings << " warnings");
        OutputJobState& job = outputJob();
        job.errorsList = c.errors ? ReportList(c.errors, "R&D <error>") : nullptr;
        job.warningsList = c.warnings ? ReportList(c.warnings, "Warning") : nullptr;
        AddPage(0, {(root / "obj1.eps").string()});
        const std::string xml = Write("Mailer.ppml");
        EXPECT_EQ(Xmllint(xml), "");
        EXPECT_EQ(Count(xml, "\n%% \tR&amp;D &lt;error&gt; "), size_t(std::min(c.errors, 50)));
        EXPECT_EQ(Count(xml, "\n%% \tWarning "), size_t(std::min(c.warnings, 50)));
        EXPECT_EQ(xml.find("%% \tR&amp;D &lt;error&gt; 51\n"), std::string::npos);
        EXPECT_EQ(Count(xml, "%%\tNo Errors\n"), c.errors == 0 ? 1u : 0u);
        EXPECT_EQ(Count(xml, "%%\tNo Warnings\n"), c.warnings == 0 ? 1u : 0u);
        EXPECT_EQ(Count(xml, "%% \tMore than 50 errors - Choose \"Save Report\" to view the full list\n"),
                  c.errors > 50 ? 1u : 0u);
        EXPECT_EQ(Count(xml, "%% \tMore than 50 warnings - Choose \"Save Report\" to view the full list\n"),
                  c.warnings > 50 ? 1u : 0u);
        // The report follows its title directly.
        EXPECT_NE(xml.find(c.errors ? "%% Error Report\n%% \tR&amp;D" : "%% Error Report\n%%\tNo Errors\n"),
                  std::string::npos);
        if (job.errorsList)
            DisposeHandle(job.errorsList);
        if (job.warningsList)
            DisposeHandle(job.warningsList);
        job.errorsList = job.warningsList = nullptr;
    }
}

// Booklets on: the header opens no JOB, every record has its own; off: one
// JOB around all documents.
TEST_F(JobFileWriterHost, BookletsGiveEachRecordItsOwnJob)
{
    StartDriver("ppmlwriter.so");
    outputJob().pageSetCount = 2;
    for (const bool booklets : {false, true}) {
        SCOPED_TRACE(booklets);
        reuseJob().createBooklets = booklets;
        AddPage(0, {(root / "a.eps").string()});
        AddPage(1, {(root / "b.eps").string()});
        const std::string xml = Write("Mailer.ppml");
        EXPECT_EQ(Xmllint(xml), "");
        EXPECT_EQ(Count(xml, "<JOB Label=\"Mailer\">\n"), booklets ? 2u : 1u);
        EXPECT_EQ(Count(xml, "</JOB>\n"), booklets ? 2u : 1u);
        const std::string afterInfo = After(xml, "</PRIVATE_INFO>\n");
        EXPECT_EQ(afterInfo.rfind(booklets ? "<JOB Label=\"Mailer\">\n<DOCUMENT" : "<JOB Label=\"Mailer\">\n<DOCUMENT", 0), 0u)
            << afterInfo;
        EXPECT_NE(xml.find(booklets ? "</DOCUMENT>\n</JOB>\n<JOB Label=\"Mailer\">\n<DOCUMENT"
                                    : "</DOCUMENT>\n<DOCUMENT"),
                  std::string::npos);
        EXPECT_NE(xml.find("%%\tCreate Booklets: "), std::string::npos);
    }
}

// Outside text never breaks the file: a job name with '&' and "--" inside a
// skipped document's comment and a skipped page; an object file name so
// long that its line passes 255 bytes is written whole.
TEST_F(JobFileWriterHost, OutsideTextKeepsThePPMLWellFormed)
{
    StartDriver("ppmlwriter.so");
    test_support::SetP(outputJob().jobName, "R&D--Q3-");
    outputJob().pageSetCount = 2;
    const std::string longName = std::string(240, 'n') + ".eps";
    AddPage(0, {(root / longName).string()}, 1);
    AddPage(1, {(root / "b.eps").string()}, 0, 1);
    const std::string xml = Write("Mailer.ppml");
    EXPECT_EQ(Xmllint(xml), "") << xml;
    EXPECT_NE(xml.find("\t\t\t\t\t<EXTERNAL_DATA Src=\"" + longName + "\"/>\n"), std::string::npos);
    EXPECT_NE(xml.find("<JOB Label=\"R&amp;D--Q3-\">"), std::string::npos);
    const size_t open = xml.find("<!-- The following document was skipped");
    ASSERT_NE(open, std::string::npos);
    const size_t close = xml.find("-->", open);
    ASSERT_NE(close, std::string::npos);
    EXPECT_EQ(xml.substr(open + 4, close - open - 4).find("--"), std::string::npos) << "no -- inside the comment";
    EXPECT_NE(xml.find("<!-- The following page was skipped"), std::string::npos);
}

// A job name with PostScript's delimiters becomes a name of regular
// characters; Ghostscript reads the whole file without an error.
TEST_F(JobFileWriterHost, VPSJobNameCannotBreakThePostScript)
{
    StartDriver("vpswriter.so");
    test_support::SetP(outputJob().jobName, "Q3 (draft) [x] {y}/z%");
    AddPage(0, {(root / "obj (1).eps").string()});
    const std::string ps = Write("Mailer.vps");
    const fs::path prolog = root / "prolog.ps";
    WriteFile(prolog, "/setvpsjobname { (job ) print == } def /defineelement { pop pop } def /endelement {} def\n"
                      "/placeelement { pop pop pop (placed) = } def /startbooklet { pop } def /endbooklet {} def\n"
                      "/setpagedevice { pop } def /showpage {} def\n");
    int status = -1;
    const std::string run = Tool({"gs", "-q", "-dNODISPLAY", "-dSAFER", "-dBATCH", "-dNOPAUSE", prolog.string(),
                                  (out / "Mailer.vps").string()},
                                 &status);
    EXPECT_EQ(status, 0) << run;
    EXPECT_EQ(run, "job /Q3__draft___x___y__z_\nplaced\n") << ps;
}

// The EPS export preferences of one page's objects: bleed 0 is "no bleed"
// (31) with amount 0; a bleed of 9 points is 30 with 9 on every side; the
// OPI option and the flattener preset as the job gives them; the range is
// that one page.
TEST_F(JobFileWriterHost, ObjectExportPrefsOfAPage)
{
    StartDriver("ppmlwriter.so");
    const auto apply = reinterpret_cast<void (*)(int32)>(Symbol(so.c_str(), "_Z22ApplyObjectExportPrefsi"));
    ASSERT_TRUE(apply);
    InterfacePtr<IWorkspace> ws(GetExecutionContextSession()->QueryWorkspace());
    InterfacePtr<IEPSExportPrefs> eps(ws, IID_IEPSEXPORTPREFS);
    ASSERT_TRUE(eps);
    InterfacePtr<IFlattenerStyleList> styles(ws, IID_IFLATTENERSTYLELIST);
    ASSERT_TRUE(styles);
    const struct {
        double bleed;
        int32 opi, page;
        int32 kind;
        const char* range;
        int32 opiEPS, opiPDF, opiBitmap;
        const char* preset;
        int32 style;   // its place in the workspace's style list; -1: none
    } cases[] = {
        {0, 1, 0, IEPSExportPrefs::kBleedOff, "+1", 47, 49, 26, "[Low Resolution]", 0},
        {9, 3, 2, IEPSExportPrefs::kBleedOn, "+3", 46, 48, 25, "[High Resolution]", 2},
        {1e-9, 2, 0, IEPSExportPrefs::kBleedOff, "+1", 47, 48, 25, "[No Such Preset]", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bleed);
        reuseJob().bleed = int32(c.bleed * 65536 + 0.5);
        reuseJob().opi = c.opi;
        reuseJob().flattenerPreset = c.preset;
        reuseJob().epsOption1 = 1;
        reuseJob().epsOption2 = 2;
        apply(c.page);
        EXPECT_EQ(eps->GetSetting(IEPSExportPrefs::kPageOption), 4);
        EXPECT_EQ(eps->GetSetting(IEPSExportPrefs::kBleedKind), c.kind);
        EXPECT_DOUBLE_EQ(double(eps->GetBleed(IEPSExportPrefs::kBleedAmount)), c.kind == IEPSExportPrefs::kBleedOn ? c.bleed : 0);
        for (int32 side = IEPSExportPrefs::kBleedTop; side <= IEPSExportPrefs::kBleedOutside; ++side)
            EXPECT_DOUBLE_EQ(double(eps->GetBleed(side)), double(reuseJob().bleed) / 65536.0);
        EXPECT_EQ(eps->GetSetting(IEPSExportPrefs::kOPIEPS), c.opiEPS);
        EXPECT_EQ(eps->GetSetting(IEPSExportPrefs::kOPIPDF), c.opiPDF);
        EXPECT_EQ(eps->GetSetting(IEPSExportPrefs::kOPIBitmap), c.opiBitmap);
        EXPECT_EQ(eps->GetSetting(IEPSExportPrefs::kPreview), 20);
        EXPECT_EQ(eps->GetSetting(IEPSExportPrefs::kDataEncoding), 12);
        EXPECT_EQ(eps->GetPageRange(), PMString(c.range));
        EXPECT_EQ(eps->GetSetting(IEPSExportPrefs::kFlattenerStyle),
                  c.style < 0 ? int32(kInvalidUID) : int32(styles->GetNthStyleUID(c.style)));
    }
}

// A job file that cannot be created shows driver message 5; one whose
// inline object cannot be read is deleted with driver message 63 (both
// writers share these steps). Each is one numbered alert and one error line
// of the job report.
TEST_F(JobFileWriterHost, JobFileFailuresAreNumberedAlerts)
{
    StartDriver("ppmlwriter.so");
    // As a job's start leaves it.
    outputJob().errorsList = NewHandle(0);
    const struct {
        const char* what;
        std::string folder;
        int32 elementType;
        const char* text;
    } cases[] = {
        {"no such folder", "missing/", 1, "The job file \"Mailer.ppml\" could not be created."},
        {"an unreadable inline object", "", 2, "The job file \"Mailer.ppml\" could not be written; it was deleted."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AlertLog::Clear();
        reuseJob().elementType = c.elementType;
        AddPage(0, {(root / "no-such-object.eps").string()});
        const std::string path = (out / c.folder / "Mailer.ppml").string();
        const auto write = reinterpret_cast<std::string (*)(const std::string&)>(
            Symbol(so.c_str(), "_Z13WritePPMLFileRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE"));
        ASSERT_TRUE(write);
        EXPECT_EQ(write(path), "");
        EXPECT_FALSE(fs::exists(path));
        ASSERT_EQ(AlertLog::Records().size(), 1u);
        EXPECT_EQ(AlertLog::Records()[0].text, c.text);
        const Handle errors = outputJob().errorsList;
        ASSERT_TRUE(errors);
        const std::string lines(*errors, size_t(GetHandleSize(errors)));
        EXPECT_NE(lines.find(c.text), std::string::npos) << lines;
    }
    DisposeHandle(outputJob().errorsList);
    outputJob().errorsList = nullptr;
}

// A placement whose repeat found no object names no file: each writer leaves
// it out, and the file reads as if the page had only its other placements.
TEST_F(JobFileWriterHost, APlacementWithoutObjectFileIsLeftOut)
{
    for (const char* plugIn : {"ppmlwriter.so", "vpswriter.so"}) {
        SCOPED_TRACE(plugIn);
        StartDriver(plugIn);
        const std::string name = so == "vpswriter.so" ? "Mailer.vps" : "Mailer.ppml";
        const std::string object = (root / "obj1.eps").string();
        AddPage(0, {object});
        const std::string alone = Write(name);
        AddPage(0, {"", object, ""});
        const std::string withEmpty = Write(name);
        // Only the creation time may differ.
        auto body = [](const std::string& text) { return After(text, "%%Title:"); };
        EXPECT_EQ(body(withEmpty), body(alone));
        EXPECT_EQ(withEmpty.find("Src=\"\""), std::string::npos) << withEmpty;
        if (so == "ppmlwriter.so")
            EXPECT_EQ(Xmllint(withEmpty), "");
        TearDown();
        SetUp();
    }
}
