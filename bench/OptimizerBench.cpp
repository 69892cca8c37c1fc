// The VDP optimiser's pass (request 571, mode 1) over documents of many
// items: P pages of 24 static text frames each, with two variable frames
// among them, so that every page is cut into two runs, each exported once as EPS
// by the host and replaced by a frame. Runs in the host stand-in with the
// built engine and optimiser; reports the pass's time per item and the EPS
// files it wrote.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/PlugInBenchHost.h"
#include "common/ModuleBus.h"
#include "engine/tags/LinkRecords.h"
#include "platform/host/Documents.h"
#include "platform/host/Host.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/IDFile.h"
#include "platform/sdk/IDataBase.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int32 kStaticPerPage = 24;

struct BenchHost : benchhost::PlugInBenchHost {
    BenchHost() : PlugInBenchHost("optimizer", {"vdpcore.so", "slugtags.so", "leanjob.so"}, false)
    {
        setFrameLink = Symbol<int16 (*)(IDataBase*, UID, const dbLinkRec*)>(
            "vdpcore.so", "_Z18SetFrameLinkRecordP9IDataBasejPK9dbLinkRec");
        if (!setFrameLink) {
            std::fprintf(stderr, "the engine is missing\n");
            std::exit(1);
        }
    }

    // A saved document of the pages: six rows of four static frames, and
    // two variable frames, each between the rows it lies on.
    UIDRef Document(int32 pages, const fs::path& folder)
    {
        fs::create_directories(folder);
        host::NewDocumentOptions options;
        options.pageCount = pages;
        UIDRef doc;
        if (host::NewDocument(&doc, options) != kSuccess)
            return UIDRef();
        for (int32 p = 0; p < pages; ++p) {
            const UID page = host::PageUID(doc, p);
            const PMRect b = host::PageBounds(doc, page);
            for (int32 k = 0; k < kStaticPerPage; ++k) {
                // A variable frame over the row below it and the row after it:
                // the rows over it go into a second run.
                if (k == 4 || k == 12) {
                    const PMReal y = b.top + 56 + (k / 4 - 1) * 120;
                    const UID frame = host::CreateTextFrame(doc, page, PMRect(b.left + 100, y, b.left + 500, y + 110),
                                                            u"Variable");
                    dbLinkRec link{};
                    link.key[0] = 1;
                    link.key[1] = '1';
                    setFrameLink(doc.db, frame, &link);
                }
                const PMReal x = b.left + 36 + (k % 4) * 135, y = b.top + 36 + (k / 4) * 120;
                host::CreateTextFrame(doc, page, PMRect(x, y, x + 120, y + 40),
                                      u"Static " + std::u16string(1, char16_t(u'A' + k)));
            }
        }
        if (host::SaveDocumentAs(doc, IDFile((folder / "Bench.vdoc").string())) != kSuccess)
            return UIDRef();
        return doc;
    }

    static int32 Optimize(const UIDRef& doc)
    {
        ModuleRequest request(571);
        request.Params().Set<int32>(100, 1);
        for (size_t k = 0; k < 4; ++k)
            request.Params().Set<int32>(104 + 4 * k, 9 * 65536);
        uint8 stop = 0;
        request.SetArg(0, &doc);
        request.SetArg(1, &stop);
        request.Send(kVdpcoreRoutingCodes, kOptimizerModuleCode);
        return request.Status() != 0 || stop ? -1 : request.Reply().result;
    }

    int16 (*setFrameLink)(IDataBase*, UID, const dbLinkRec*) = nullptr;
};

BenchHost* gHost = nullptr;
BenchHost& TheHost()
{
    if (!gHost)
        gHost = new BenchHost;
    return *gHost;
}

int CountEPS(const fs::path& folder)
{
    int n = 0;
    for (const auto& e : fs::directory_iterator(folder))
        n += e.path().extension() == ".eps";
    return n;
}

void BM_OptimizeManyItems(benchmark::State& state)
{
    BenchHost& h = TheHost();
    const int32 pages = int32(state.range(0));
    double seconds = 0;
    int eps = 0;
    for (auto _ : state) {
        const fs::path folder = h.root / ("doc" + std::to_string(pages));
        fs::remove_all(folder);
        const UIDRef doc = h.Document(pages, folder);
        if (!doc.db) {
            state.SkipWithError("the document could not be made");
            return;
        }
        const auto t0 = Clock::now();
        if (BenchHost::Optimize(doc) != 0) {
            state.SkipWithError("the pass failed");
            return;
        }
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(s);
        seconds += s;
        eps = CountEPS(folder);
        host::CloseAllDocuments();
    }
    const double items = double(pages) * (kStaticPerPage + 2) * double(state.iterations());
    state.counters["us_per_item"] = items > 0 ? seconds / items * 1e6 : 0;
    state.counters["eps_files"] = eps;
}
BENCHMARK(BM_OptimizeManyItems)->Arg(4)->Arg(40)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return benchhost::RunThenStop(argc, argv, gHost); }
