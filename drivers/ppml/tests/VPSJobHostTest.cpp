// The VPS driver (vpswriter) with the real engine in the real host: a job of
// three records started with the VPS start request, run by Ghostscript under
// a prolog whose VPS operators print their arguments, so that what a VPS
// interpreter would define, place and skip is read back by a real
// PostScript reader.
#include <map>
#include <regex>
#include <sstream>

#include "drivers/ppml/tests/ReuseDriverHost.h"
#include "engine/shell/VXCVIDs.h"
#include "engine/tags/DataTagManager.h"
#include "engine/tags/LinkRecords.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/InterfacePtr.h"

using namespace reuse_test;

namespace {

// Each operator prints one line. defineelement reads exactly /Length bytes
// of inline data (when there is any) and prints how many it got and the
// first and last bytes, so a wrong length shows as a short read, a head or
// tail that is not the object's, or an "endelement" that does not follow.
constexpr const char kVPSProlog[] = R"PS(
/tail 8 string def
/vpsdata {
  currentfile exch () /SubFileDecode filter /f exch def
  /n 0 def /head 4 string def
  { f read not { exit } if
    n 4 lt { head n 2 index put } if
    tail 0 tail 1 7 getinterval dup length string copy putinterval
    tail 7 3 -1 roll put
    /n n 1 add def } loop
  ( read=) print n =only ( head=) print head ==only ( tail=) print tail ==only
} bind def
/defineelement {
  exch (defineelement ) print ==only
  dup /Type known { ( type=) print dup /Type get ==only } if
  dup /F known { ( file=) print dup /F get print } if
  dup /Length known { ( length=) print dup /Length get dup =only vpsdata } if
  pop () =
} bind def
/endelement { (endelement) = } bind def
/placeelement { (placeelement ) print ==only ( ) print exch =only ( ) print =only () = } bind def
/startbooklet { (startbooklet ) print = } bind def
/endbooklet { (endbooklet) = } bind def
/setvpsjobname { (setvpsjobname ) print == } bind def
/setpagedevice { (pagesize ) print /PageSize get ==only () = } bind def
/showpage { (showpage) = } bind def
)PS";

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

class VPSJobHost : public ReuseDriverJobHost {
protected:
    // A one-line frame whose one character is a text run tagged with field
    // B: a long value leaves it overset.
    void AddTaggedRun(const UIDRef& doc, UID page)
    {
        auto encodeLink = reinterpret_cast<int16 (*)(const dbLinkRec*, Ptr*, int16)>(
            Symbol("vdpcore.so", "_Z16EncodeLinkRecordPK9dbLinkRecPPcs"));
        ASSERT_TRUE(encodeLink);
        const PMRect b = host::PageBounds(doc, page);
        const UID frame = host::CreateTextFrame(doc, page, PMRect(b.left + 36, b.top + 600, b.left + 300, b.top + 630), u"y");
        dbLinkRec link;
        std::memset(&link, 0, sizeof link);
        test_support::SetP(link.extractionRecord, "B");
        test_support::SetP(link.key, "1");
        Ptr blob = nullptr;
        ASSERT_EQ(encodeLink(&link, &blob, 0), 0);
        tagDataRec info;
        info[0] = PMString("Corvane");
        info[1] = PMString("Highlight");
        info[2] = PMString("Green");
        info[3] = PMString("Spare");
        InterfacePtr<IVXCVDataTagManager> manager(static_cast<IVXCVDataTagManager*>(
            GetExecutionContextSession()->QueryInterface(IID_IVXCVDATATAGMANAGER)));
        ASSERT_TRUE(manager);
        InterfacePtr<ITextModel> model(doc.db, host::StoryOfFrame(UIDRef(doc.db, frame)), IID_ITEXTMODEL);
        ASSERT_EQ(manager->ApplyDataTag(model, info, blob, 0, 1), 0);
    }
    // What Ghostscript prints running the VPS job file after a prolog that
    // defines the VPS operators; *status its exit status.
    std::string RunWithProlog(const fs::path& file, int* status)
    {
        const fs::path prolog = root / "vps-prolog.ps";
        WriteFile(prolog, kVPSProlog);
        return Tool({"gs", "-q", "-dNODISPLAY", "-dSAFER", "-dBATCH", "-dNOPAUSE", prolog.string(), file.string()},
                    status);
    }
};

}  // namespace

// Record 2 leaves a tagged text run overset and is skipped. Ghostscript sees one global
// element (the picture every record places) before the first booklet, then
// booklets 1 and 3 only; every placement names an element defined before
// it; every inline element's data is exactly its /Length long (an EPS from
// its "%!PS" to its "%%EOF"), with "endelement" right after it.
TEST_F(VPSJobHost, GhostscriptDefinesPlacesAndSkipsAsTheJobFileSays)
{
    JobOptions options;
    options.zip = 0;
    options.elementType = 2;
    options.lineFeed = 3;
    options.omitOversetRecords = true;
    options.rows = "A,B,C,D\nr01,s,c,d\nr02," + std::string(3000, 'w') + ",c,d\nr03,s,c,d\n";
    options.addItems = [this](const UIDRef& doc, UID page) { AddTaggedRun(doc, page); };
    RunJob("vpswriter.so", kVPSDriverModuleCode, options);
    const std::vector<fs::path> files = Files(".vps");
    ASSERT_EQ(files.size(), 1u) << Story();
    const std::string job = FileBytes(files[0]);
    EXPECT_EQ(job.rfind("%!VPS-1.5\n", 0), 0u);
    EXPECT_NE(job.find("\n%%ZPX_CORVANE_BOOKLET_SKIP\n"), std::string::npos) << "record 2 is marked skipped";

    int status = -1;
    const std::string run = RunWithProlog(files[0], &status);
    ASSERT_EQ(status, 0) << run;
    EXPECT_EQ(run.find("Error"), std::string::npos) << run;

    std::vector<std::string> booklets, globals;
    std::map<std::string, int> defined;   // element name, booklet it was defined in (0: global)
    int placements = 0, globalPlacements = 0, shows = 0, definitions = 0;
    bool expectEnd = false;
    const std::vector<std::string> lines = Lines(run);
    for (const std::string& l : lines) {
        SCOPED_TRACE(l);
        if (expectEnd) {
            EXPECT_EQ(l, "endelement") << "the data is exactly /Length long";
            expectEnd = false;
            continue;
        }
        std::istringstream in(l);
        std::string op, name;
        in >> op >> name;
        if (op == "startbooklet") {
            booklets.push_back(name);
        } else if (op == "defineelement") {
            ++definitions;
            const bool local = l.find(" type=/Local") != std::string::npos;
            EXPECT_EQ(local, !booklets.empty()) << "globals before the first booklet, locals inside";
            if (!local)
                globals.push_back(name);
            defined[name] = int(booklets.size());
            const std::smatch m = [&] {
                std::smatch r;
                std::regex_search(l, r, std::regex(" length=(\\d+) read=(\\d+) head=\\((.*)\\) tail=\\((.*)\\)$"));
                return r;
            }();
            ASSERT_EQ(m.size(), 5u) << "inline data with its length";
            EXPECT_EQ(m[1].str(), m[2].str());
            EXPECT_EQ(m[3].str(), "%!PS");
            EXPECT_NE(m[4].str().find("%%EOF"), std::string::npos);
            expectEnd = true;
        } else if (op == "placeelement") {
            ++placements;
            ASSERT_TRUE(defined.count(name)) << "placed before it was defined";
            const int where = defined[name];
            EXPECT_TRUE(where == 0 || where == int(booklets.size()));
            globalPlacements += where == 0 ? 1 : 0;
        } else if (op == "showpage") {
            ++shows;
        }
    }
    EXPECT_EQ(booklets, (std::vector<std::string>{"1", "3"})) << run;
    EXPECT_EQ(globals.size(), 1u) << run;
    EXPECT_EQ(globalPlacements, 2) << "the picture on the two booklets printed";
    EXPECT_EQ(shows, 2);
    EXPECT_GE(placements, 2 * 2);
    // The whole file has one placement line per placement of the three
    // records, and one definition per global element and per local one.
    EXPECT_EQ(Count(job, " placeelement\n"), size_t(placements) * 3 / 2) << run;
    EXPECT_EQ(Count(job, ">> defineelement\n"), Count(job, "\n/Length "));
    EXPECT_EQ(Count(job, "\nendelement\n"), Count(job, "\n/Length "));
    EXPECT_NE(run.find("setvpsjobname /Mailer"), std::string::npos) << run;
}

// Record 2 leaves a tagged text run overset; print optimisation is on and the
// engine marks the picture every record's data places. Each driver's job
// logs the record's one overset frame once, as a merge session does.
TEST_F(VPSJobHost, AnOversetFrameIsLoggedOncePerRecordWithPrintOptimisation)
{
    struct Case {
        const char* plugIn;
        uint32 code;
        const char* extension;
    };
    for (const Case& c : {Case{"ppmlwriter.so", kPPMLDriverModuleCode, ".ppml"},
                          Case{"vpswriter.so", kVPSDriverModuleCode, ".vps"}}) {
        SCOPED_TRACE(c.plugIn);
        JobOptions options;
        options.zip = 0;
        options.omitOversetRecords = true;
        options.pictureByData = true;
        options.rows = "A,B,C,D\nr01,s,c,d\nr02," + std::string(3000, 'w') + ",c,d\nr03,s,c,d\n";
        options.addItems = [this](const UIDRef& doc, UID page) { AddTaggedRun(doc, page); };
        const fs::path logFile = root / (std::string(c.plugIn) + ".log");
        RunJob(c.plugIn, c.code, options, [&] { Send(1204, {logFile.string().c_str()}); });
        const std::vector<fs::path> files = Files(c.extension);
        ASSERT_EQ(files.size(), 1u) << Story();
        const std::string log = FileBytes(logFile);
        EXPECT_NE(log.find("contained 1 overset text boxes"), std::string::npos) << log;
        EXPECT_EQ(Count(log, "overset text boxes"), 1u) << log;
        const std::string job = FileBytes(files[0]);
        EXPECT_EQ(job.find("Src=\"\""), std::string::npos) << job;
        TearDown();
        SetUp();
    }
}

// A job name outside ASCII, as a script gives it: the job file is named by
// it and Ghostscript reads the job's name with each of its two "é" bytes
// made a name character.
TEST_F(VPSJobHost, AJobNameOutsideASCIINamesTheFileAndTheJob)
{
    JobOptions options;
    options.zip = 0;
    options.baseJobName = "Café";
    RunJob("vpswriter.so", kVPSDriverModuleCode, options);
    const std::vector<fs::path> files = Files(".vps");
    ASSERT_EQ(files.size(), 1u) << Story();
    EXPECT_EQ(files[0].filename().string(), "Café_1-3.vps");
    int status = -1;
    const std::string run = RunWithProlog(files[0], &status);
    ASSERT_EQ(status, 0) << run;
    EXPECT_NE(run.find("setvpsjobname /Caf__\n"), std::string::npos) << run;
}
