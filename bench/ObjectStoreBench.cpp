// What the host's object model costs a merge, record after record, with every
// built plug-in loaded: asking the service registry for a service's providers,
// making an object of a page-item class (its interface rows and add-ins), and
// one record's worth of changes rolled back as the output drivers roll each
// record back (frames made, text set, the sequence aborted).
// Targets: a registry answer and an object made cost the same whether the
// class tables were just defined or asked a thousand times (no scan of every
// class per call); a rolled-back record keeps no heap behind it
// ("kept_bytes_per_record" about 0, where each record's objects used to stay
// until the document closed).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include "bench/PlugInBenchHost.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IK2ServiceProvider.h"
#include "platform/sdk/IK2ServiceRegistry.h"
#include "platform/sdk/ISession.h"

namespace {

// Made on first use and stopped by main, before the plug-ins' statics go.
benchhost::PlugInBenchHost* gHost = nullptr;
void TheHost()
{
    if (!gHost)
        gHost = new benchhost::PlugInBenchHost("objectstore", {}, false);
}

void BM_ServiceProviders(benchmark::State& state)
{
    TheHost();
    InterfacePtr<IK2ServiceRegistry> registry(GetExecutionContextSession(), IID_IK2SERVICEREGISTRY);
    if (!registry) {
        state.SkipWithError("no service registry");
        return;
    }
    for (auto _ : state) {
        const int32 n = registry->GetServiceProviderCount(kBeforeNewDocSignalResponderService);
        for (int32 i = 0; i < n; ++i) {
            InterfacePtr<IK2ServiceProvider> p(registry->QueryNthServiceProvider(kBeforeNewDocSignalResponderService, i));
            benchmark::DoNotOptimize(p.get());
        }
    }
}

void BM_CreateObject(benchmark::State& state)
{
    TheHost();
    for (auto _ : state) {
        InterfacePtr<IPMUnknown> item(hostsdk::CreateObject(kSplineItemBoss, IID_IHIERARCHY));
        benchmark::DoNotOptimize(item.get());
    }
}

size_t HeapInUse() { return mallinfo2().uordblks; }

// One record: a few frames with text on the page, then the roll-back.
void RollBackRecord(const UIDRef& doc, UID page)
{
    ICommandSequence* seq = CmdUtils::BeginCommandSequence();
    for (int32 f = 0; f < 6; ++f) {
        const PMRect bounds(36, 36 + f * 60, 300, 84 + f * 60);
        const UID frame = host::CreateTextFrame(doc, page, bounds, u"Record text");
        host::SetFrameText(UIDRef(doc.db, frame), u"Merged record text, longer than the placeholder");
    }
    CmdUtils::AbortCommandSequence(seq);
}

void BM_RolledBackRecord(benchmark::State& state)
{
    TheHost();
    UIDRef doc;
    if (host::NewDocument(&doc) != kSuccess) {
        state.SkipWithError("no document");
        return;
    }
    const UID page = host::PageUID(doc, 0);
    RollBackRecord(doc, page);   // first-use caches are not a record's
    const size_t before = HeapInUse();
    for (auto _ : state)
        RollBackRecord(doc, page);
    const double kept = double(HeapInUse()) - double(before);
    state.counters["kept_bytes_per_record"] = kept / double(state.iterations());
    host::CloseDocument(doc);
}

}  // namespace

BENCHMARK(BM_ServiceProviders)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CreateObject)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RolledBackRecord)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return benchhost::RunThenStop(argc, argv, gHost); }
