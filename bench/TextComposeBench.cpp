// The host's text composer on one long paragraph, as a long data field
// merged into a text frame gives it: paragraphs of 10 KB to 1 MB of words,
// in a frame of ordinary size (most of the text overset) and in one tall
// enough to hold every line. Each run composes the story afresh (its last
// letter changes each time, so the kept composition never answers). The
// time per kilobyte should stay flat from the smallest paragraph to the
// largest.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/PlugInBenchHost.h"
#include "platform/host/Documents.h"
#include "platform/host/TextComposer.h"

namespace {

// One host for the whole run; the composer needs no plug-in, the model
// plug-in alone is loaded. Made on first use and stopped by main, before
// the composer's statics go.
benchhost::PlugInBenchHost* gHost = nullptr;
void TheHost()
{
    if (!gHost)
        gHost = new benchhost::PlugInBenchHost("compose", {"slugtags.so"}, false);
}

// Words of 2 to 11 letters, spaces between, no paragraph break.
std::u16string Paragraph(size_t bytes)
{
    std::u16string text;
    text.reserve(bytes);
    uint32_t seed = 12345;
    while (text.size() < bytes) {
        seed = seed * 1103515245u + 12345u;
        const size_t length = 2 + (seed >> 16) % 10;
        for (size_t i = 0; i < length; ++i)
            text.push_back(char16_t(u'a' + (seed >> (i % 16)) % 26));
        text.push_back(u' ');
    }
    text.resize(bytes);
    return text;
}

// args: paragraph bytes, whether the frame holds every line
void BM_ComposeParagraph(benchmark::State& state)
{
    TheHost();
    const size_t bytes = size_t(state.range(0));
    const bool holdsAll = state.range(1) != 0;
    UIDRef doc;
    if (host::NewDocument(&doc) != kSuccess) {
        state.SkipWithError("no document");
        return;
    }
    const UID page = host::PageUID(doc, 0);
    // About 45 characters a line at 12 points: room for them all, and more.
    const PMReal height = holdsAll ? PMReal(bytes) / 45 * 14.4 * 1.5 + 100 : 500;
    std::u16string text = Paragraph(bytes);
    const UID frame = host::CreateTextFrame(doc, page, PMRect(36, 36, 300, 36 + height), text);
    const UID story = host::StoryOfFrame(UIDRef(doc.db, frame));
    for (auto _ : state) {
        state.PauseTiming();
        // Another last letter: the composition kept from the last run no longer answers.
        text.back() = text.back() == u'x' ? u'y' : u'x';
        host::SetFrameText(UIDRef(doc.db, frame), text);
        state.ResumeTiming();
        const host::text::Composition* c = host::text::Compose(doc.db, story);
        if (!c || c->lines.empty()) {
            state.SkipWithError("nothing composed");
            break;
        }
        benchmark::DoNotOptimize(c->lastComposed);
    }
    state.counters["per_KB"] = benchmark::Counter(double(bytes) / 1024, benchmark::Counter::kIsIterationInvariantRate |
                                                                             benchmark::Counter::kInvert);
    host::CloseDocument(doc);
}

BENCHMARK(BM_ComposeParagraph)
    ->ArgsProduct({{10 << 10, 100 << 10, 1 << 20}, {0, 1}})
    ->ArgNames({"bytes", "holds_all"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return benchhost::RunThenStop(argc, argv, gHost); }
