// The PPML and VPS drivers (ppmlwriter, vpswriter) with the real engine in
// the real host: a job of a few records started over the bus as a script
// starts it, and the drivers' own tables and writers reached by symbol.
#pragma once

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "common/ModuleBus.h"
#include "drivers/framework/DriverJob.h"
#include "drivers/framework/DriverSettings.h"
#include "engine/run/MergeJobState.h"
#include "platform/host/Documents.h"
#include "platform/host/HostCommands.h"
#include "platform/sdk/SDKLayoutHelper.h"
#include "tests/support/DataSourceHost.h"
#include "tests/support/PascalStrings.h"
#include "tests/support/ScriptRequests.h"
#include "tests/support/TestPDFs.h"
#include "tests/support/ToolRunner.h"

namespace reuse_test {

using namespace engine_host_test;

using test_support::SendAsScripting;

// The scripting plug-in's router has no way to the VPS driver: its options
// go straight to it.
inline int32 SendToDriver(uint32 code, int32 reserved, ModuleMessage* message)
{
    static constexpr uint32 kCodes[] = {kPPMLDriverModuleCode, kVPSDriverModuleCode};
    return RouteModuleMessage(kCodes, code, reserved, message);
}

inline std::string Tool(const std::vector<std::string>& argv, int* status = nullptr)
{
    const auto run = test_support::RunToolCollecting(argv, test_support::ToolErrors::Collect);
    if (status)
        *status = run.exitCode;
    return run.out + run.err;
}

inline std::string FileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

struct JobOptions {
    uint8 zip = 1;
    int32 elementType = 1;
    int32 lineFeed = 2;
    // The data file: field A goes into the tagged frame.
    std::string rows = "A,B,C,D\nr01,s,c,d\nr02,s,c,d\nr03,s,c,d\n";
    // A record with an overset frame is skipped (its page set omitted).
    bool omitOversetRecords = false;
    // More settings of the driver's option block (the block's offset given).
    std::function<void(DriverSettings& settings, int32 block)> settings;
    // More items on the page before the document is saved.
    std::function<void(const UIDRef& document, UID page)> addItems;
    // The VDP optimiser's mode (1 or 2) with leanjob loaded; 0: no optimiser.
    int32 optimizerMode = 0;
    // A picture frame tagged with field C, a picture field; each record's C
    // names the same PDF.
    bool pictureByData = false;
    // The file the job document is saved as before the job.
    std::string documentName = "Mailer.vdoc";
    // The base job name, as the scripting plug-in hands it on (UTF-8); empty:
    // none, the job is named after its document.
    std::string baseJobName;
    // The scripting plug-in loaded (it runs the imposition script).
    bool withScripting = false;
};

// A VPS driver's run has no start request: the engine's own start is called,
// as its PPML start request (1210) calls it for format 11001.
class EngineRequest;
using StartSessionFn = int16 (*)(int32 command, int32 format, EngineRequest* preflight);
constexpr int32 kPrintToDriverCommand = 1;
constexpr int32 kVPSFormat = 11003;

// A 100 by 60 point PDF page of shapes alone: a drawn picture whose
// rendering leaves no font behind in the host.
inline bool WriteArtPDF(const fs::path& path)
{
    const fs::path source = path.string() + ".ps";
    std::ofstream(source) << "%!PS\n<< /PageSize [100 60] >> setpagedevice\n"
                             "0.2 setgray 10 10 80 40 rectfill 0 0 1 setrgbcolor 2 setlinewidth 5 5 moveto 95 55 "
                             "lineto stroke showpage\n";
    std::string out;
    const int code = test_support::RunTool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-o",
                                            path.string(), source.string()},
                                           &out);
    fs::remove(source);
    return code == 0;
}

class ReuseDriverJobHost : public DataSourceHost {
protected:
    // Three records; each page holds a static text frame, a static picture
    // (a PDF page) and a text frame tagged with field A.
    // `eachTick` runs before every tick of the job.
    void RunJob(const char* plugIn, uint32 driverCode, const JobOptions& options,
                const std::function<void()>& beforeStart = {}, const std::function<void()>& eachTick = {})
    {
        std::string rows = options.rows, definitions = RowsDefinitions();
        if (options.pictureByData) {
            dataPicture = root / "photo.pdf";
            ASSERT_TRUE(WriteArtPDF(dataPicture));
            for (size_t at = rows.find(",c,"); at != std::string::npos; at = rows.find(",c,", at + 1))
                rows.replace(at + 1, 1, dataPicture.string());
            const std::string field = "\"C\" field;\r";
            definitions.insert(definitions.find(field) + field.size(), "\t\t1 type;\r");
        }
        const fs::path dataFile = WriteDataFile("rows.csv", rows);
        std::vector<std::string> plugIns{"slugtags.so", plugIn};
        if (options.optimizerMode != 0)
            plugIns.push_back("leanjob.so");
        if (options.withScripting)
            plugIns.push_back("scriptlink.so");
        definition = StartWithDefinition(definitions, "Rows", plugIns);
        ASSERT_NE(definition, nullptr);
        ASSERT_EQ(SelectDefinition("Rows"), 0);
        job = &Engine<VXCVMergeJob& (*)()>("_Z11GetMergeJobv")();
        driverJob = reinterpret_cast<OutputJobState& (*)()>(Symbol(plugIn, "_Z12GetOutputJobv"));
        auto settings = reinterpret_cast<DriverSettings& (*)()>(Symbol(plugIn, "_Z17GetDriverSettingsv"));
        ASSERT_TRUE(job && driverJob && settings);
        Tick(500);   // the driver registers
        if (beforeStart)
            beforeStart();

        const bool vps = driverCode == kVPSDriverModuleCode;
        const int32 b = vps ? kFamilyB.current : kFamilyA.current;
        DriverSettings& s = settings();
        s.SetByte(b + (vps ? 2868 : 2608), options.optimizerMode != 0);
        s.SetByte(b + (vps ? 3138 : kPPMLZip), options.zip);
        // Little-endian int32 cells, as the record keeps them.
        auto setInt = [&s](int32 at, int32 value) {
            for (int k = 0; k < 4; ++k)
                s.SetByte(at + k, uint8(uint32(value) >> (8 * k)));
        };
        setInt(b + (vps ? 1564 : kPPMLElementType), options.elementType);
        setInt(b + (vps ? 2344 : 2084), options.lineFeed);
        if (options.settings)
            options.settings(s, b);
        if (options.optimizerMode != 0)
            setInt(b + (vps ? 2872 : 2612), options.optimizerMode + 1);   // the setting counts from "off"

        ASSERT_EQ(host::NewDocument(&document), kSuccess);
        const UID page = host::PageUID(document, 0);
        const PMRect pb = host::PageBounds(document, page);
        const PMRect headingBounds(pb.left + 36, pb.top + 36, pb.left + 300, pb.top + 80);
        const UID heading = host::CreateTextFrame(document, page, headingBounds, u"Static");
        picture = root / "logo.pdf";
        ASSERT_TRUE(WriteArtPDF(picture));
        // Placed as a user places it, so that its objects draw the page.
        SDKLayoutHelper helper;
        ASSERT_NE(helper
                      .PlaceFileInFrame(IDFile(picture.string()),
                                        UIDRef(document.db, host::ItemParent(UIDRef(document.db, heading))),
                                        PMRect(pb.left + 36, pb.top + 200, pb.left + 136, pb.top + 260))
                      .uid,
                  kInvalidUID);
        const UID tagged =
            host::CreateTextFrame(document, page, PMRect(pb.left + 36, pb.top + 400, pb.left + 300, pb.top + 440), u"x");
        auto setFrameLink = Engine<int16 (*)(IDataBase*, UID, const dbLinkRec*)>(
            "_Z18SetFrameLinkRecordP9IDataBasejPK9dbLinkRec");
        dbLinkRec link;
        std::memset(&link, 0, sizeof link);
        test_support::SetP(link.extractionRecord, "A");
        test_support::SetP(link.key, "1");
        ASSERT_EQ(setFrameLink(document.db, tagged, &link), 0);
        if (options.pictureByData) {
            const UID frame = host::CreateGraphicFrame(
                document, page, PMRect(pb.left + 300, pb.top + 200, pb.left + 400, pb.top + 260));
            test_support::SetP(link.extractionRecord, "C");
            ASSERT_EQ(setFrameLink(document.db, frame, &link), 0);
        }
        if (options.addItems)
            options.addItems(document, page);
        fs::create_directories(root / "job");
        ASSERT_EQ(host::SaveDocumentAs(document, IDFile((root / "job" / options.documentName).string())), kSuccess);

        out = root / "out";
        fs::create_directories(out);
        const std::string folder = out.string() + "/";
        ModuleRequest params(1215);
        params.SetArg(10, folder.c_str());
        Str255 baseName;
        test_support::SetP(baseName, options.baseJobName.c_str());
        if (!options.baseJobName.empty())
            params.SetArg(0, baseName);
        ASSERT_EQ(params.Send(&SendToDriver, driverCode), 0);

        if (options.omitOversetRecords) {
            const uint8 on = 1;
            ASSERT_EQ(Send(1229, {nullptr, &on}), 0);
        }
        ASSERT_EQ(Send(1209, {dataFile.c_str()}), 0);
        int32 links = -1, perDocument = -1;
        ASSERT_EQ(Send(508, {&document, nullptr, nullptr, nullptr, nullptr, &links, &perDocument}), 0);
        const int32 first = 1, last = 3;
        ASSERT_EQ(Send(1205, {&first, &last}), 0);
        if (vps) {
            auto start = Engine<StartSessionFn>("_Z12StartSessioniiP13EngineRequest");
            ASSERT_TRUE(start);
            ASSERT_EQ(start(kPrintToDriverCommand, kVPSFormat, nullptr), 0);
        } else {
            ASSERT_EQ(Send(1210), 0);
        }
        for (int32 k = 0; k < 400 && (job->runState != 0 || driverJob().jobState != kDriverStateIdle); ++k) {
            if (eachTick)
                eachTick();
            Tick(50);
        }
        EXPECT_EQ(driverJob().jobState, kDriverStateIdle) << Story();
    }

    void TearDown() override
    {
        host::CloseAllDocuments();
        DataSourceHost::TearDown();
    }

    int32 Send(int32 code, std::vector<const void*> args = {})
    {
        ModuleRequest request(code);
        for (size_t k = 0; k < args.size(); ++k)
            request.SetArg(int32(k), args[k]);
        EXPECT_EQ(request.Send(&SendAsScripting, kCorvaneModuleCode), 0);
        return request.Reply().result;
    }

    std::string Story() const
    {
        std::string text = "states:";
        for (int32 st : driverJob().stateTrail)
            text += " " + std::to_string(st);
        for (const AlertRecord& a : AlertLog::Records())
            text += "\nalert: " + a.text;
        for (const auto& e : fs::directory_iterator(out))
            text += "\nfile: " + e.path().filename().string();
        return text;
    }

    std::vector<fs::path> Files(const std::string& extension) const
    {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(out))
            if (e.path().extension() == extension)
                files.push_back(e.path());
        std::sort(files.begin(), files.end());
        return files;
    }

    ddfRec* definition = nullptr;
    VXCVMergeJob* job = nullptr;
    OutputJobState& (*driverJob)() = nullptr;
    UIDRef document;
    fs::path out, picture, dataPicture;
};

}  // namespace reuse_test
