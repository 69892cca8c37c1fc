// What reusable objects save on the way to the press: a job of 100 one-page
// records (a static text frame, a placed static picture and a tagged text
// frame) written by the PPML driver and by the VPS driver (job file and object
// files), against the same pages written by the PDF driver as one PDF file
// without reuse (PDF/VT off). Each runs as a script starts it, in the host
// stand-in with the built plug-ins; the figures are bytes per record (aim:
// PPML and VPS a fifth of the PDF's or less). The picture is one object
// placed on every page, where the PDF draws it again on each; but every
// record's text is an EPS object of its own, with cairo's prolog and a subset
// of its font, while the PDF file shares one font subset across its pages.
// Without the VDP optimiser the static text goes into that object too.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/PlugInBenchHost.h"
#include "common/ModuleBus.h"
#include "drivers/framework/DriverJob.h"
#include "drivers/framework/DriverSettings.h"
#include "engine/run/MergeJobState.h"
#include "engine/tags/LinkRecords.h"
#include "platform/host/Documents.h"
#include "platform/host/Host.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/CIdleTask.h"
#include "platform/sdk/HostClock.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/SDKLayoutHelper.h"

namespace {

namespace fs = std::filesystem;

constexpr int32 kRecords = 100;
constexpr uint32 kCodes[] = {kPDFDriverModuleCode, kPPMLDriverModuleCode, kVPSDriverModuleCode};

int32 SendToDriver(uint32 code, int32 reserved, ModuleMessage* message)
{
    return RouteModuleMessage(kCodes, code, reserved, message);
}

enum class Output { PDF, PPML, VPS };

// A one-page PDF of many strokes, as a brochure's background art is: drawn
// again on every page of a PDF without reuse, made once as an object.
void WriteHeavyPDF(const fs::path& path, int strokes)
{
    std::string content = "0.5 w\n";
    uint32 seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16 & 0x7FFF; };
    for (int k = 0; k < strokes; ++k)
        content += std::to_string(next() % 300) + " " + std::to_string(next() % 300) + " m " +
                   std::to_string(next() % 300) + " " + std::to_string(next() % 300) + " l S\n";
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    auto object = [&](const std::string& body) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R >>");
    object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    std::ofstream(path, std::ios::binary) << pdf;
}

struct BenchHost : benchhost::PlugInBenchHost {
    BenchHost()
        : PlugInBenchHost("reusebytes",
                          {"vdpcore.so", "slugtags.so", "pdfwriter.so", "ppmlwriter.so", "vpswriter.so", "leanjob.so"},
                          true)
    {
        auto select = Symbol<int16 (*)(ConstStringPtr)>("vdpcore.so", "_Z22SelectRecordDefinitionPKh");
        setFrameLink = Symbol<int16 (*)(IDataBase*, UID, const dbLinkRec*)>(
            "vdpcore.so", "_Z18SetFrameLinkRecordP9IDataBasejPK9dbLinkRec");
        startSession = Symbol<int16 (*)(int32, int32, void*)>("vdpcore.so", "_Z12StartSessioniiP13EngineRequest");
        mergeJob = Symbol<VXCVMergeJob& (*)()>("vdpcore.so", "_Z11GetMergeJobv");
        const uint8 name[] = {4, 'R', 'o', 'w', 's'};
        if (!select || !setFrameLink || !startSession || !mergeJob || select(name) != 0) {
            std::fprintf(stderr, "the engine is missing\n");
            std::exit(1);
        }
        Tick(500);   // the drivers register
    }
    // Element Type 1 (object files beside the job file), no zip container;
    // the VDP optimiser on or off.
    void SetReuseOptions(const char* plugIn, bool vps, bool optimiser)
    {
        auto settings = Symbol<DriverSettings& (*)()>(plugIn, "_Z17GetDriverSettingsv");
        if (!settings)
            return;
        DriverSettings& s = settings();
        const int32 b = vps ? kFamilyB.current : kFamilyA.current;
        s.SetByte(b + (vps ? 2868 : 2608), optimiser ? 1 : 0);
        s.SetByte(b + (vps ? 3138 : kPPMLZip), 0);
        const int32 type = b + (vps ? 1564 : kPPMLElementType);
        for (int k = 0; k < 4; ++k)
            s.SetByte(type + k, uint8(k == 0 ? 1 : 0));
    }

    // One job of kRecords records into `folder`/out; answers the bytes of
    // every file the job left there, 0 when it wrote none.
    uintmax_t Job(Output output, const fs::path& folder, const fs::path& picture, bool optimiser)
    {
        fs::remove_all(folder);
        fs::create_directories(folder / "out");
        std::string data = "A,B,C,D\n";
        for (int32 r = 1; r <= kRecords; ++r)
            data += "Record value " + std::to_string(r) + ",b,c,d\n";
        const fs::path dataFile = folder / "rows.csv";
        std::ofstream(dataFile, std::ios::binary) << data;
        UIDRef doc;
        if (host::NewDocument(&doc) != kSuccess)
            return 0;
        const UID page = host::PageUID(doc, 0);
        const PMRect b = host::PageBounds(doc, page);
        const UID heading = host::CreateTextFrame(doc, page, PMRect(b.left + 36, b.top + 36, b.left + 400, b.top + 80),
                                                  u"Spring offers for our members");
        // Placed as a user places a file: the frame shows the picture.
        SDKLayoutHelper helper;
        if (helper.PlaceFileInFrame(IDFile(picture.string()), UIDRef(doc.db, host::ItemParent(UIDRef(doc.db, heading))),
                                    PMRect(b.left + 36, b.top + 120, b.left + 336, b.top + 420))
                .uid == kInvalidUID)
            return 0;
        const UID tagged =
            host::CreateTextFrame(doc, page, PMRect(b.left + 36, b.top + 500, b.left + 400, b.top + 540), u"x");
        dbLinkRec link;
        std::memset(&link, 0, sizeof link);
        link.extractionRecord[0] = 1;
        link.extractionRecord[1] = 'A';
        link.key[0] = 1;
        link.key[1] = '1';
        if (setFrameLink(doc.db, tagged, &link) != 0 ||
            host::SaveDocumentAs(doc, IDFile((folder / "job.vdoc").string())) != kSuccess)
            return 0;
        const std::string out = (folder / "out").string() + "/";
        int32 startCode = 1246;
        if (output == Output::PDF) {
            const int32 allInOne = 0, mode = 1;
            const uint8 off = 0;
            ModuleRequest options(1245);
            options.SetArg(1, &allInOne);
            options.SetArg(3, &off);
            options.SetArg(4, &mode);
            options.SetArg(8, out.c_str());
            options.SetArg(9, &off);
            options.SetArg(11, &off);
            options.Send(&SendToDriver, kPDFDriverModuleCode);
        } else {
            const bool vps = output == Output::VPS;
            SetReuseOptions(vps ? "vpswriter.so" : "ppmlwriter.so", vps, optimiser);
            ModuleRequest params(1215);
            params.SetArg(10, out.c_str());
            params.Send(&SendToDriver, vps ? kVPSDriverModuleCode : kPPMLDriverModuleCode);
            startCode = vps ? 0 : 1210;
        }
        int32 links = 0, perDocument = 0;
        const int32 first = 1, last = kRecords;
        if (Send(1209, {dataFile.c_str()}) != 0 ||
            Send(508, {&doc, nullptr, nullptr, nullptr, nullptr, &links, &perDocument}) != 0 ||
            Send(1205, {&first, &last}) != 0)
            return 0;
        // The VPS driver has no start request: the engine's own start, for
        // its output format.
        if (startCode ? Send(startCode, {}) != 0 : startSession(1, 11003, nullptr) != 0)
            return 0;
        auto driverJob = Symbol<OutputJobState& (*)()>(
            output == Output::PDF ? "pdfwriter.so" : output == Output::VPS ? "vpswriter.so" : "ppmlwriter.so",
            "_Z12GetOutputJobv");
        for (int32 k = 0; k < 100000 && (mergeJob().runState != 0 || driverJob().jobState != kDriverStateIdle); ++k)
            Tick(50);
        host::CloseAllDocuments();
        uintmax_t bytes = 0;
        bool jobFile = false;
        const char* extension = output == Output::PDF ? ".pdf" : output == Output::VPS ? ".vps" : ".ppml";
        for (const auto& e : fs::directory_iterator(folder / "out")) {
            bytes += fs::file_size(e.path());
            jobFile = jobFile || e.path().extension() == extension;
        }
        return jobFile ? bytes : 0;
    }

    int16 (*setFrameLink)(IDataBase*, UID, const dbLinkRec*) = nullptr;
    int16 (*startSession)(int32, int32, void*) = nullptr;
    VXCVMergeJob& (*mergeJob)() = nullptr;
};

BenchHost* gHost = nullptr;
BenchHost& TheHost()
{
    if (!gHost)
        gHost = new BenchHost;
    return *gHost;
}

// First arg 0: a small static picture (a sample sheet); 1: background art of
// 20,000 strokes. Second arg 1: the PPML and VPS jobs run the VDP optimiser,
// which makes the static text one object placed on every page.
void BM_JobBytesPerRecord(benchmark::State& state)
{
    BenchHost& h = TheHost();
    const bool optimiser = state.range(1) == 1;
    fs::path picture = std::string(VDP_SOURCE_DIR) + "/samples/merge/sheet-1.pdf";
    if (state.range(0) == 1) {
        picture = h.root / "background.pdf";
        WriteHeavyPDF(picture, 20000);
    }
    uintmax_t pdf = 0, ppml = 0, vps = 0;
    for (auto _ : state) {
        pdf = h.Job(Output::PDF, h.root / "pdf", picture, false);
        ppml = h.Job(Output::PPML, h.root / "ppml", picture, optimiser);
        vps = h.Job(Output::VPS, h.root / "vps", picture, optimiser);
        if (!pdf || !ppml || !vps) {
            state.SkipWithError("a job wrote no file");
            return;
        }
    }
    state.counters["pdf_bytes_per_record"] = double(pdf) / kRecords;
    state.counters["ppml_bytes_per_record"] = double(ppml) / kRecords;
    state.counters["vps_bytes_per_record"] = double(vps) / kRecords;
    state.counters["ppml_to_pdf"] = double(ppml) / double(pdf);
    state.counters["vps_to_pdf"] = double(vps) / double(pdf);
}
BENCHMARK(BM_JobBytesPerRecord)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return benchhost::RunThenStop(argc, argv, gHost); }
