// What merging costs on top of writing the PDF: N one-page records (100 and
// 1,000) merged to one PDF file by the PDF driver, as a script starts the job
// (the engine's session requests over the bus, the driver merging batch by
// batch inside the host's PDF export), against the host's PDF export, which
// is cairo's PDF surface, drawing a document of the same N pages already
// holding the records' texts, with no merge. Both run in the host stand-in
// with the built plug-ins; each benchmark reports the two times and their
// ratio (aim: within 1.3).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bench/PlugInBenchHost.h"
#include "common/ModuleBus.h"
#include "drivers/framework/DriverJob.h"
#include "engine/run/MergeJobState.h"
#include "engine/tags/LinkRecords.h"
#include "platform/host/Documents.h"
#include "platform/host/Host.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/HostClock.h"
#include "platform/sdk/ICommand.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IPDFExportCmdData.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/IUIDData.h"
#include "platform/sdk/IWorkspace.h"
#include "platform/sdk/CIdleTask.h"
#include "platform/sdk/InterfacePtr.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string RecordText(int32 r) { return "Record value " + std::to_string(r); }

struct BenchHost : benchhost::PlugInBenchHost {
    BenchHost() : PlugInBenchHost("pdfmerge", {"vdpcore.so", "slugtags.so", "pdfwriter.so"}, true)
    {
        select = Symbol<int16 (*)(ConstStringPtr)>("vdpcore.so", "_Z22SelectRecordDefinitionPKh");
        setFrameLink = Symbol<int16 (*)(IDataBase*, UID, const dbLinkRec*)>(
            "vdpcore.so", "_Z18SetFrameLinkRecordP9IDataBasejPK9dbLinkRec");
        mergeJob = Symbol<VXCVMergeJob& (*)()>("vdpcore.so", "_Z11GetMergeJobv");
        driverJob = Symbol<OutputJobState& (*)()>("pdfwriter.so", "_Z12GetOutputJobv");
        const uint8 name[] = {4, 'R', 'o', 'w', 's'};
        if (!select || !setFrameLink || !mergeJob || !driverJob || select(name) != 0) {
            std::fprintf(stderr, "the engine or the PDF driver is missing\n");
            std::exit(1);
        }
        Tick(500);   // the driver registers
    }
    // One job of `records` one-page records into one file; false when it did
    // not end with the file written.
    bool MergeJob(int32 records, const fs::path& folder)
    {
        fs::remove_all(folder);
        fs::create_directories(folder / "out");
        std::string data = "A,B,C,D\n";
        for (int32 r = 1; r <= records; ++r)
            data += RecordText(r) + ",b,c,d\n";
        const fs::path dataFile = folder / "rows.csv";
        std::ofstream(dataFile, std::ios::binary) << data;
        UIDRef doc;
        if (host::NewDocument(&doc) != kSuccess)
            return false;
        const UID page = host::PageUID(doc, 0);
        const PMRect b = host::PageBounds(doc, page);
        const UID frame = host::CreateTextFrame(doc, page, PMRect(b.left + 36, b.top + 36, b.left + 300, b.top + 80), u"x");
        dbLinkRec link;
        std::memset(&link, 0, sizeof link);
        link.extractionRecord[0] = 1;
        link.extractionRecord[1] = 'A';
        link.key[0] = 1;
        link.key[1] = '1';
        if (setFrameLink(doc.db, frame, &link) != 0 ||
            host::SaveDocumentAs(doc, IDFile((folder / "job.vdoc").string())) != kSuccess)
            return false;
        const int32 allInOne = 0, mode = 1;
        const uint8 off = 0;
        const std::string out = (folder / "out").string() + "/";
        ModuleRequest options(1245);
        options.SetArg(1, &allInOne);
        options.SetArg(3, &off);
        options.SetArg(4, &mode);
        options.SetArg(8, out.c_str());
        options.SetArg(9, &off);
        options.SetArg(11, &off);
        options.Send(&benchhost::SendAsScripting, kPDFDriverModuleCode);
        int32 links = 0, perDocument = 0;
        const int32 first = 1;
        if (Send(1209, {dataFile.c_str()}) != 0 ||
            Send(508, {&doc, nullptr, nullptr, nullptr, nullptr, &links, &perDocument}) != 0 ||
            Send(1205, {&first, &records}) != 0 || Send(1246, {}) != 0)
            return false;

        for (int32 k = 0; k < 100000 && (mergeJob().runState != 0 || driverJob().jobState != kDriverStateIdle); ++k)
            Tick(50);
        host::CloseAllDocuments();
        for (const auto& e : fs::directory_iterator(folder / "out"))
            if (e.path().extension() == ".pdf")
                return true;
        return false;
    }

    // The same pages without a merge: a document of `records` pages, each
    // with its record's text, exported whole.
    static UIDRef FilledDocument(int32 records)
    {
        UIDRef doc;
        if (host::NewDocument(&doc) != kSuccess)
            std::abort();
        for (int32 r = 1; r <= records; ++r) {
            const UID page = r == 1 ? host::PageUID(doc, 0) : host::AddPage(doc);
            const PMRect b = host::PageBounds(doc, page);
            const std::string text = RecordText(r);
            host::CreateTextFrame(doc, page, PMRect(b.left + 36, b.top + 36, b.left + 300, b.top + 80),
                                  std::u16string(text.begin(), text.end()));
        }
        return doc;
    }

    static bool Export(const UIDRef& doc, const fs::path& pdf)
    {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kPDFExportCmdBoss));
        InterfacePtr<IPDFExportPrefs> prefs(cmd, IID_IPDFEXPORTPREFS);
        InterfacePtr<IUIDData> bound(cmd, IID_IUIDDATA);
        InterfacePtr<ISysFileData> file(cmd, IID_ISYSFILEDATA);
        InterfacePtr<IWorkspace> ws(GetExecutionContextSession()->QueryWorkspace());
        InterfacePtr<IPDFExportPrefs> defaults(ws, IID_IPDFEXPORTPREFS);
        if (!prefs || !bound || !file || !defaults)
            return false;
        prefs->CopyFrom(defaults.get());
        bound->Set(UIDRef(doc.db, doc.db->GetRootUID()));
        file->Set(IDFile(pdf.string()));
        return CmdUtils::ProcessCommand(cmd) == kSuccess;
    }

    int16 (*select)(ConstStringPtr) = nullptr;
    int16 (*setFrameLink)(IDataBase*, UID, const dbLinkRec*) = nullptr;
    VXCVMergeJob& (*mergeJob)() = nullptr;
    OutputJobState& (*driverJob)() = nullptr;
};

// Made on first use and stopped by main, before the plug-ins' statics go.
BenchHost* gHost = nullptr;
BenchHost& TheHost()
{
    if (!gHost)
        gHost = new BenchHost;
    return *gHost;
}

// The pages of the one PDF file in the folder, counted in its bytes (cairo
// writes each page object plainly).
int PageCount(const fs::path& folder)
{
    for (const auto& e : fs::directory_iterator(folder)) {
        if (e.path().extension() != ".pdf")
            continue;
        std::ifstream in(e.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int pages = 0;
        for (size_t at = bytes.find("/Type /Page"); at != std::string::npos; at = bytes.find("/Type /Page", at + 1))
            pages += bytes.compare(at, 12, "/Type /Pages") != 0;
        return pages;
    }
    return 0;
}
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_MergeToPDFAgainstCairo(benchmark::State& state)
{
    BenchHost& h = TheHost();
    const int32 records = int32(state.range(0));
    double merge = 0, cairo = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!h.MergeJob(records, h.root / "job")) {
            state.SkipWithError("the job wrote no PDF file");
            return;
        }
        const auto t1 = Clock::now();
        if (PageCount(h.root / "job" / "out") != records) {
            state.SkipWithError("the job's file does not hold a page per record");
            return;
        }
        const UIDRef doc = BenchHost::FilledDocument(records);
        const auto t2 = Clock::now();
        if (!BenchHost::Export(doc, h.root / "cairo.pdf")) {
            state.SkipWithError("the host's export failed");
            return;
        }
        const auto t3 = Clock::now();
        host::CloseAllDocuments();
        merge += Seconds(t1 - t0);
        cairo += Seconds(t3 - t2);
        state.SetIterationTime(Seconds(t1 - t0));
    }
    const double n = double(state.iterations());
    state.counters["merge_ms"] = merge / n * 1000;
    state.counters["cairo_ms"] = cairo / n * 1000;
    state.counters["ratio"] = cairo > 0 ? merge / cairo : 0;
}
BENCHMARK(BM_MergeToPDFAgainstCairo)->Arg(100)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return benchhost::RunThenStop(argc, argv, gHost); }
