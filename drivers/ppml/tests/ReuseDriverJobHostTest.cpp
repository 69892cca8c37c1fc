// The PPML driver (ppmlwriter) with the real engine in the real host: jobs
// of three records started over the bus as a script starts them, the job
// files checked by xmllint, unzip and Ghostscript (the EPS objects' boxes).
#include <map>
#include <optional>
#include <regex>

#include "drivers/framework/DriverDialogs.h"
#include "drivers/ppml/tests/ReuseDriverHost.h"
#include "drivers/reuse/ReuseJob.h"
#include "platform/sdk/IDialogMgr.h"
#include "platform/sdk/IEPSExportPrefs.h"
#include "platform/sdk/IGeometry.h"
#include "platform/sdk/IOpenFileDialog.h"
#include "platform/sdk/IPDFExportCmdData.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/IWorkspace.h"
#include "platform/sdk/InterfacePtr.h"
#include "tests/support/DizerirScript.h"
#include "tests/support/FileSizeLimit.h"

using namespace reuse_test;

// A zipped PPML job of three records: the container lists the job file and
// every object it names; the job file is well-formed; the static picture and
// the picture every record's data places are each one REUSABLE_OBJECT
// referenced from three marks, the rest inline; every EPS object has a box;
// the output time is patched in.
TEST_F(ReuseDriverJobHost, PPMLJobDeclaresRecurringObjectsOnceAndZipsEverything)
{
    JobOptions options;
    options.pictureByData = true;
    RunJob("ppmlwriter.so", kPPMLDriverModuleCode, options);
    const std::vector<fs::path> zips = Files(".zip");
    ASSERT_EQ(zips.size(), 1u) << Story();
    EXPECT_TRUE(Files(".ppml").empty()) << "the container holds the job file";
    const fs::path unpacked = root / "unpacked";
    fs::create_directories(unpacked);
    int status = -1;
    const std::string listing = Tool({"unzip", "-l", zips[0].string()}, &status);
    ASSERT_EQ(status, 0) << listing;
    Tool({"unzip", "-q", "-o", zips[0].string(), "-d", unpacked.string()}, &status);
    ASSERT_EQ(status, 0);
    fs::path jobFile;
    for (const auto& e : fs::directory_iterator(unpacked))
        if (e.path().extension() == ".ppml")
            jobFile = e.path();
    ASSERT_FALSE(jobFile.empty()) << listing;

    const std::string xml = FileBytes(jobFile);
    EXPECT_EQ(Tool({"xmllint", "--noout", "--nonet", jobFile.string()}, &status), "");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Count(xml, "<DOCUMENT Label=\"Mailer (Document "), 3u) << xml;
    EXPECT_EQ(Count(xml, "<REUSABLE_OBJECT>"), 2u) << xml;
    EXPECT_EQ(Count(xml, "<OCCURRENCE_REF Ref="), 6u) << xml;
    EXPECT_EQ(xml.find("Src=\"\""), std::string::npos) << xml;
    EXPECT_EQ(xml.find("%%" + std::string(53, ' ')), std::string::npos) << "the output time placeholder stays blank";
    EXPECT_NE(xml.find("\r\n"), std::string::npos);

    // Every object the file names is in the container and is a real EPS.
    const std::regex src("Src=\"([^\"]+)\"");
    int objects = 0;
    for (std::sregex_iterator m(xml.begin(), xml.end(), src), end; m != end; ++m, ++objects) {
        const fs::path object = unpacked / (*m)[1].str();
        ASSERT_TRUE(fs::exists(object)) << (*m)[1].str() << "\n" << listing;
        const std::string bbox = Tool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=bbox",
                                       object.string()});
        // Something drawn: an empty page has the box 0 0 0 0.
        std::smatch box;
        ASSERT_TRUE(std::regex_search(bbox, box, std::regex("%%BoundingBox: (-?\\d+) (-?\\d+) (-?\\d+) (-?\\d+)")))
            << object << "\n" << bbox;
        EXPECT_LT(std::stoi(box[1]), std::stoi(box[3])) << object << "\n" << bbox;
        EXPECT_LT(std::stoi(box[2]), std::stoi(box[4])) << object << "\n" << bbox;
    }
    // Two reusable pictures, and per record an inline group and an inline text.
    EXPECT_GE(objects, 2 + 3);
}

// Repeats found by position (print optimisation on, match by size off): the
// engine marks the picture the data repeats instead of placing it again, and
// every record's mark still names the object made for the first.
TEST_F(ReuseDriverJobHost, PictureTheDataRepeatsIsReusedWhenMatchedByPosition)
{
    JobOptions options;
    options.zip = 0;
    options.pictureByData = true;
    options.settings = [](DriverSettings& s, int32 block) {
        s.SetByte(block + kPPMLPrintOptimization, 1);
        s.SetByte(block + kPPMLOptimizerFlags + 3, 0);   // match by size
        s.SetByte(block + kPPMLOptimizerFlags + 4, 1);   // the engine marks repeats
    };
    RunJob("ppmlwriter.so", kPPMLDriverModuleCode, options);
    const std::vector<fs::path> files = Files(".ppml");
    ASSERT_EQ(files.size(), 1u) << Story();
    const std::string xml = FileBytes(files[0]);
    EXPECT_EQ(Count(xml, "<REUSABLE_OBJECT>"), 2u) << xml;
    EXPECT_EQ(Count(xml, "<OCCURRENCE_REF Ref="), 6u) << xml;
    EXPECT_EQ(xml.find("Src=\"\""), std::string::npos) << xml;
}

// After a job the user's export preferences read back as they were.
TEST_F(ReuseDriverJobHost, UserExportPreferencesReadBackAfterAJob)
{
    InterfacePtr<IEPSExportPrefs> eps;
    InterfacePtr<IPDFExportPrefs> pdf;
    RunJob("ppmlwriter.so", kPPMLDriverModuleCode, {0, 1, 3}, [&] {
        ISession* session = GetExecutionContextSession();
        InterfacePtr<IWorkspace> ws(session ? session->QueryWorkspace() : nullptr);
        eps = InterfacePtr<IEPSExportPrefs>(ws, IID_IEPSEXPORTPREFS);
        pdf = InterfacePtr<IPDFExportPrefs>(ws, IID_IPDFEXPORTPREFS);
        ASSERT_TRUE(eps && pdf);
        eps->SetSetting(IEPSExportPrefs::kBleedKind, 77);
        eps->SetSetting(IEPSExportPrefs::kPreview, 5);
        eps->SetPageRange(PMString("+9"));
        pdf->SetBleed(1, 2, 3, 4);
    });
    ASSERT_TRUE(eps && pdf);
    const std::vector<fs::path> files = Files(".ppml");
    ASSERT_EQ(files.size(), 1u) << Story();
    // Zip off: the job file stays, LF line ends.
    const std::string xml = FileBytes(files[0]);
    EXPECT_EQ(xml.find('\r'), std::string::npos);
    EXPECT_EQ(eps->GetSetting(IEPSExportPrefs::kBleedKind), 77);
    EXPECT_EQ(eps->GetSetting(IEPSExportPrefs::kPreview), 5);
    EXPECT_EQ(eps->GetPageRange(), PMString("+9"));
    EXPECT_EQ(pdf->GetBleedTop(), 1);
    EXPECT_EQ(pdf->GetBleedOutside(), 4);
}

// Image Objects Destination 2: the picture objects go to the image-objects
// folder, the container keeps the job file and the group objects; every file
// the job file names is in one of the two.
TEST_F(ReuseDriverJobHost, ImageObjectsGoToTheirFolderOutsideTheContainer)
{
    const fs::path images = root / "images";
    fs::create_directories(images);
    JobOptions options;
    options.settings = [&](DriverSettings& s, int32 block) {
        const auto& layout = *static_cast<const ReuseOptionLayout*>(Symbol("ppmlwriter.so", "kPPMLOptionLayout"));
        for (int k = 0; k < 4; ++k)
            s.SetByte(block + layout.imageObjectsDestination + k, uint8(k == 0 ? 2 : 0));
        const std::string folder = images.string() + "/";
        for (size_t k = 0; k <= folder.size(); ++k)
            s.SetByte(block + layout.imageObjectsFolder + int32(k), k < folder.size() ? uint8(folder[k]) : 0);
    };
    RunJob("ppmlwriter.so", kPPMLDriverModuleCode, options);
    const std::vector<fs::path> zips = Files(".zip");
    ASSERT_EQ(zips.size(), 1u) << Story();
    const fs::path unpacked = root / "unpacked";
    fs::create_directories(unpacked);
    int status = -1;
    Tool({"unzip", "-q", "-o", zips[0].string(), "-d", unpacked.string()}, &status);
    ASSERT_EQ(status, 0);
    size_t pictures = 0;
    for (const auto& e : fs::directory_iterator(images)) {
        EXPECT_NE(e.path().filename().string().find("_P"), std::string::npos) << e.path();
        EXPECT_FALSE(fs::exists(unpacked / e.path().filename())) << "in the folder, not in the container";
        ++pictures;
    }
    EXPECT_GE(pictures, 1u);
    fs::path jobFile;
    for (const auto& e : fs::directory_iterator(unpacked))
        if (e.path().extension() == ".ppml")
            jobFile = e.path();
    ASSERT_FALSE(jobFile.empty());
    const std::string xml = FileBytes(jobFile);
    const std::regex src("Src=\"([^\"]+)\"");
    for (std::sregex_iterator m(xml.begin(), xml.end(), src), end; m != end; ++m)
        EXPECT_TRUE(fs::exists(unpacked / (*m)[1].str()) || fs::exists(images / (*m)[1].str())) << (*m)[1].str();
    EXPECT_NE(xml.find("%%\tImage Objects Folder: " + images.string()), std::string::npos);
}

// A container that cannot be built (a folder holds its name): the job file
// stays in the output folder and the job's error log says why.
TEST_F(ReuseDriverJobHost, JobFileIsKeptWhenTheContainerCannotBeBuilt)
{
    const fs::path log = root / "merge.log";
    RunJob("ppmlwriter.so", kPPMLDriverModuleCode, {}, [&] {
        fs::create_directories(root / "out" / "Mailer_1-3.zip" / "taken");
        ASSERT_EQ(Send(1204, {log.c_str()}), 0);
    });
    for (const fs::path& zip : Files(".zip"))
        EXPECT_TRUE(fs::is_directory(zip)) << Story();
    const std::vector<fs::path> files = Files(".ppml");
    ASSERT_EQ(files.size(), 1u) << Story();
    int status = -1;
    EXPECT_EQ(Tool({"xmllint", "--noout", "--nonet", files[0].string()}, &status), "");
    EXPECT_EQ(status, 0);
    EXPECT_NE(FileBytes(log).find("The zip container Mailer_1-3.zip could not be built; the job file " +
                                  files[0].filename().string() + " was kept."),
              std::string::npos)
        << FileBytes(log) << Story();
}

// The disk fills while the container is built (no file of the process may
// grow past a size between the largest file the job writes and the
// container, measured by a first run on a roomy disk): the job fails with
// that cause, and the job file it keeps is whole with every object it names
// beside it.
TEST_F(ReuseDriverJobHost, AContainerTheFullDiskCutsShortFailsTheJobAndKeepsAWholeJobFile)
{
    const JobOptions options;
    RunJob("ppmlwriter.so", kPPMLDriverModuleCode, options);
    ASSERT_EQ(Files(".zip").size(), 1u) << Story();
    const fs::path unpacked = root / "unpacked";
    int status = -1;
    Tool({"unzip", "-q", "-o", Files(".zip")[0].string(), "-d", unpacked.string()}, &status);
    ASSERT_EQ(status, 0);
    uintmax_t largest = 0;
    for (const auto& e : fs::directory_iterator(unpacked))
        largest = std::max(largest, fs::file_size(e.path()));
    const uintmax_t container = fs::file_size(Files(".zip")[0]);
    ASSERT_GT(container, largest + 2048) << "the container must outgrow every file of the job";
    TearDown();
    SetUp();

    std::optional<test_support::FileSizeLimit> full;
    bool filled = false;
    const fs::path log = root / "merge.log";
    RunJob(
        "ppmlwriter.so", kPPMLDriverModuleCode, options, [&] { ASSERT_EQ(Send(1204, {log.c_str()}), 0); },
        [&] {
            const std::vector<int32>& t = driverJob().stateTrail;
            const auto seen = [&](int32 state) { return std::find(t.begin(), t.end(), state) != t.end(); };
            if (!filled && seen(kDriverStateOpenForBatch) && !seen(kDriverStateFinishBatch)) {
                full.emplace((largest + container) / 2);
                filled = true;
            }
            if (full && seen(kDriverStateFinishBatch))
                full.reset();
        });
    ASSERT_TRUE(filled);
    full.reset();
    EXPECT_EQ(Files(".zip"), std::vector<fs::path>{}) << Story();
    const std::vector<fs::path> jobFiles = Files(".ppml");
    ASSERT_EQ(jobFiles.size(), 1u) << Story();
    EXPECT_EQ(Tool({"xmllint", "--noout", "--nonet", jobFiles[0].string()}, &status), "");
    EXPECT_EQ(status, 0);
    const std::string xml = FileBytes(jobFiles[0]);
    const std::regex src("Src=\"([^\"]+)\"");
    int named = 0;
    for (std::sregex_iterator m(xml.begin(), xml.end(), src), end; m != end; ++m, ++named) {
        const fs::path object = out / (*m)[1].str();
        ASSERT_TRUE(fs::exists(object)) << object;
        const std::string bbox =
            Tool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=bbox", object.string()});
        EXPECT_NE(bbox.find("%%BoundingBox:"), std::string::npos) << object << "\n" << bbox;
    }
    EXPECT_GE(named, 3);
    const std::string text = FileBytes(log);
    EXPECT_NE(text.find("The zip container Mailer_1-3.zip could not be built; the job file Mailer_1-3.ppml was kept."),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Mailer_1-3.zip: the zip tool failed; the 4 object files of Mailer_1-3.ppml were put beside "
                        "it in " + out.string() + "/."),
              std::string::npos)
        << text;
    const std::vector<int32>& trail = driverJob().stateTrail;
    EXPECT_NE(std::find(trail.begin(), trail.end(), kDriverStateCancelJob), trail.end()) << Story();
    auto errors = Engine<const int32* (*)()>("_Z19GetSessionErrorListv");
    ASSERT_TRUE(errors);
    EXPECT_EQ(errors()[0], 1) << "the session learns that the job failed";
}

// Ordinary document names (a space, a dot) are made file-name safe before
// they are checked: the job writes its file under the safe name, and its
// log carries no error.
TEST_F(ReuseDriverJobHost, OrdinaryDocumentNamesAreMadeSafeNotRefused)
{
    struct Case {
        const char* plugIn;
        uint32 code;
        const char* document;
        const char* prefix;
        const char* extension;
    } cases[] = {
        {"ppmlwriter.so", kPPMLDriverModuleCode, "My Catalog.vdoc", "My_Catalog_", ".ppml"},
        {"ppmlwriter.so", kPPMLDriverModuleCode, "Spring.2027.vdoc", "Spring-2027_", ".ppml"},
        {"vpswriter.so", kVPSDriverModuleCode, "My Catalog.vdoc", "My_Catalog_", ".vps"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.plugIn) + " " + c.document);
        const fs::path log = root / "merge.log";
        JobOptions options;
        options.zip = 0;
        options.documentName = c.document;
        RunJob(c.plugIn, c.code, options, [&] { ASSERT_EQ(Send(1204, {log.c_str()}), 0); });
        const std::vector<fs::path> files = Files(c.extension);
        ASSERT_EQ(files.size(), 1u) << Story();
        EXPECT_EQ(files[0].filename().string().rfind(c.prefix, 0), 0u) << Story();
        EXPECT_EQ(FileBytes(log).find("cannot hold"), std::string::npos) << FileBytes(log);
        TearDown();
        SetUp();
    }
}

// The settings list of the job file names every option: the paper the job
// takes from the document's page size (Paper Selection 1, the defaults),
// also where its first page was sized on its own, and each item's text, for
// PPML and VPS alike.
TEST_F(ReuseDriverJobHost, TheSettingsListNamesThePaperAndEveryOption)
{
    struct Case {
        const char* plugIn;
        uint32 code;
        const char* extension;
        std::vector<std::string> lines;
        bool pageResized = false;
    } cases[] = {
        {"ppmlwriter.so", kPPMLDriverModuleCode, ".ppml", {"%%\tPaper Selection: Document Size, 612 pts X 792 pts"}, true},
        {"ppmlwriter.so", kPPMLDriverModuleCode, ".ppml",
         {"%%\tPaper Selection: Document Size, 612 pts X 792 pts", "%%\tBleed: 0 pts",
          "%%\tPPML Element Type: EPS", "%%\tPPML Line Feed Type: CR LF", "%%\tPPML Destination: None"}},
        {"vpswriter.so", kVPSDriverModuleCode, ".vps",
         {"%%\tPaper Selection: Document Size, 612 pts X 792 pts", "%%\tDuplex Mode: None", "%%\tBleed: 0 pts",
          "%%\tVPS Element Type: EPS", "%%\tVPS Line Feed Type: CR LF", "%%\tDestination: None"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plugIn);
        JobOptions options;
        options.zip = 0;
        if (c.pageResized)
            options.addItems = [](const UIDRef& document, UID page) {
                // As the page tool sizes one page: the document's page size stays.
                InterfacePtr<IGeometry>(document.db, page, IID_IGEOMETRY)->SetBounds(PMRect(0, 0, 500, 700));
            };
        RunJob(c.plugIn, c.code, options);
        const std::vector<fs::path> files = Files(c.extension);
        ASSERT_EQ(files.size(), 1u) << Story();
        const std::string text = FileBytes(files[0]);
        for (const std::string& line : c.lines)
            EXPECT_NE(text.find(line + "\r\n"), std::string::npos) << line << "\n" << text.substr(0, 4000);
        TearDown();
        SetUp();
    }
}

// Each record's object carries its own font subset: a RIP that keeps fonts
// by name across the job's objects must never meet one name with two
// different subsets, and the objects drawn together by Ghostscript still
// show each record's own text.
TEST_F(ReuseDriverJobHost, EachObjectsFontSubsetHasANameOfItsOwn)
{
    JobOptions options;
    options.zip = 0;
    options.rows = "A,B,C,D\nAlpha,s,c,d\nBravo,s,c,d\nCharlie,s,c,d\n";
    RunJob("ppmlwriter.so", kPPMLDriverModuleCode, options);
    const std::vector<fs::path> objects = Files(".eps");
    ASSERT_FALSE(objects.empty()) << Story();
    std::map<std::string, std::string> subsets;   // font name -> its resource's body
    const std::string begin = "%%BeginResource: font ", end = "%%EndResource";
    size_t fonts = 0;
    for (const fs::path& object : objects) {
        const std::string eps = FileBytes(object);
        for (size_t at = eps.find(begin); at != std::string::npos; at = eps.find(begin, at + 1), ++fonts) {
            const size_t nameEnd = eps.find_first_of("\r\n", at);
            const size_t close = eps.find(end, at);
            ASSERT_NE(close, std::string::npos) << object;
            const std::string name = eps.substr(at + begin.size(), nameEnd - at - begin.size());
            const std::string body = eps.substr(nameEnd, close - nameEnd);
            const auto [kept, fresh] = subsets.emplace(name, body);
            EXPECT_TRUE(fresh || kept->second == body) << name << " in " << object;
        }
    }
    EXPECT_GE(fonts, 3u) << "a subset for each record's text";
    // One page per object, each in its own save level, as a RIP runs them.
    const fs::path joined = root / "joined.ps";
    {
        std::ofstream ps(joined, std::ios::binary);
        ps << "%!PS\n";
        for (const fs::path& object : objects)
            ps << "save /showpage {} def\n" << FileBytes(object) << "\nrestore showpage\n";
    }
    const fs::path pdf = root / "joined.pdf";
    int status = -1;
    const std::string gs = Tool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-o",
                                 pdf.string(), joined.string()},
                                &status);
    ASSERT_EQ(status, 0) << gs;
    const std::string text = Tool({"pdftotext", pdf.string(), "-"});
    for (const char* word : {"Alpha", "Bravo", "Charlie"})
        EXPECT_NE(text.find(word), std::string::npos) << word << "\n" << text;
}

// The PPML and VPS drivers ask the imposition script at job set-up, once, on
// their copy of the template, as the PDF driver does; a script that stops
// the job cancels it before any file is written, and the log says why.
TEST_F(ReuseDriverJobHost, TheImpositionScriptIsAskedAtSetUpAndCanStopTheJob)
{
    struct Case {
        const char* plugIn;
        uint32 code;
        const char* extension;
        bool stops;
    } cases[] = {
        {"ppmlwriter.so", kPPMLDriverModuleCode, ".ppml", false},
        {"ppmlwriter.so", kPPMLDriverModuleCode, ".ppml", true},
        {"vpswriter.so", kVPSDriverModuleCode, ".vps", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.plugIn) + (c.stops ? " stopped" : " going on"));
        const fs::path log = root / "merge.log";
        const fs::path sheet = root / "templates" / "sheet.pdf";
        ASSERT_TRUE(test_support::WriteImpositionTemplate(sheet, 842, 595, {{0, 0, 842, 595}}));
        test_support::WriteDizerirScript(root, c.stops ? "d.Result = -1;" : "");
        JobOptions options;
        options.zip = 0;
        options.withScripting = true;
        options.settings = [&](DriverSettings& s, int32) {
            std::memcpy(s.bytes + kFamilyC.current + kPDFImpositionTemplate, sheet.c_str(), sheet.string().size() + 1);
        };
        RunJob(c.plugIn, c.code, options, [&] { ASSERT_EQ(Send(1204, {log.c_str()}), 0); });
        const std::string journal = test_support::DizerirJournal(host);
        EXPECT_EQ(Count(journal, "\n"), 1u) << journal;
        EXPECT_EQ(journal.rfind("kPDFAdjustSettings\t", 0), 0u) << journal;
        EXPECT_NE(journal.find("/Imposition/TempFiles/sheet.pdf\n"), std::string::npos) << journal;
        const std::vector<fs::path> files = Files(c.extension);
        if (c.stops) {
            EXPECT_TRUE(files.empty()) << Story();
            EXPECT_NE(FileBytes(log).find("The imposition script stopped the job."), std::string::npos)
                << FileBytes(log);
            auto errors = Engine<const int32* (*)()>("_Z19GetSessionErrorListv");
            ASSERT_TRUE(errors);
            EXPECT_EQ(errors()[0], 1) << "the session learns that the job was cancelled";
        } else {
            EXPECT_EQ(files.size(), 1u) << Story();
        }
        TearDown();
        SetUp();
    }
}

// A job with alerts on may show dialogs: the driver's set-up dialog first
// (not confirmed, as a server answers, nothing more is asked), then the
// host's save dialog for the job file, the PPML driver's in the job
// document's folder, the VPS driver's in the output folder. Cancelled, the
// job makes no file; confirmed, the file goes into the chosen folder under
// the chosen name.
TEST_F(ReuseDriverJobHost, AnAttendedJobAsksWhereToSaveItsJobFile)
{
    struct Case {
        const char* plugIn;
        uint32 code;
        uint32 prefix;
        bool setUpConfirmed;
        const char* chosen;   // null: the save dialog is cancelled
        const char* title;
        const char* extension;
    } cases[] = {
        {"ppmlwriter.so", kPPMLDriverModuleCode, 0x101E00, false, "Run.ppml", nullptr, ".ppml"},
        {"ppmlwriter.so", kPPMLDriverModuleCode, 0x101E00, true, nullptr, "Save the PPML file as", ".ppml"},
        {"ppmlwriter.so", kPPMLDriverModuleCode, 0x101E00, true, "Run.ppml", "Save the PPML file as", ".ppml"},
        {"vpswriter.so", kVPSDriverModuleCode, 0x10FD00, true, "Run.vps", "Save the VPS file as", ".vps"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.plugIn) + (c.setUpConfirmed ? "" : " set-up cancelled") +
                     (c.chosen ? " chosen" : " save cancelled"));
        const fs::path picked = root / "picked";
        JobOptions options;
        options.zip = 0;
        RunJob(c.plugIn, c.code, options, [&] {
            const uint8 on = 1;
            ASSERT_EQ(Send(1213, {&on}), 0);
            hostsdk::ClearDialogRecords();
            hostsdk::SetDialogAnswer(c.prefix, kSetUpDialogResource, c.setUpConfirmed ? 1 : 0);
            fs::create_directories(picked);
            hostsdk::SetChooserFile(c.chosen ? IDFile((picked / c.chosen).string()) : IDFile());
        });
        const std::vector<DialogRecord> dialogs = hostsdk::DialogRecords();
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].plugin, PluginID(c.prefix));
        EXPECT_EQ(dialogs[0].openCount, 1);
        if (c.code == kPPMLDriverModuleCode) {
            EXPECT_EQ(dialogs[0].selectedPanel, WidgetID(0x101E8C));
        }
        EXPECT_EQ(hostsdk::ChooserUseCount(), c.title ? 1 : 0);
        if (c.title) {
            EXPECT_EQ(hostsdk::LastSaveChooserTitle().GetUTF8String(), c.title);
            EXPECT_EQ(hostsdk::LastSaveChooserFolder().GetPath(),
                      (c.code == kPPMLDriverModuleCode ? root / "job" : out).string());
            EXPECT_EQ(hostsdk::LastSaveChooserFilename().GetUTF8String(), "Mailer");
        }
        EXPECT_TRUE(Files(c.extension).empty()) << Story();
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(picked))
            if (e.path().extension() == c.extension)
                files.push_back(e.path());
        if (c.setUpConfirmed && c.chosen) {
            ASSERT_EQ(files.size(), 1u) << Story();
            EXPECT_EQ(files[0].filename().string().rfind("Run_", 0), 0u) << files[0];
        } else {
            EXPECT_TRUE(files.empty()) << Story();
        }
        TearDown();
        SetUp();
    }
}
