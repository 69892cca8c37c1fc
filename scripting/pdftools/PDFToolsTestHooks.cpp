// Entry points through which tests reach the imposition's planning without
// PDF files: the model built from template JSON, the page chosen for every
// frame of every output page, and the style words of the text stamp.
#include <cstdlib>

#include "scripting/pdftools/ImpositionModel.h"
#include "scripting/pdftools/PDFTools.h"

uint32 StampStyleValue(const std::string& words);

#define TEST_HOOK extern "C" __attribute__((visibility("default")))

// out: the first page's frame capacity and count, then for each frame its
// sequence and the number in its preview name. The status.
TEST_HOOK int32 ZPXImpositionModelProbe(const char* json, int32* out, int32 capacity)
{
    ImpositionModel model;
    const int16 rc = ModelFromTemplateText(json, &model);
    if (rc != 0 || model.pages.Empty())
        return rc;
    const ImpositionPage& page = model.pages[0];
    int32 k = 0;
    auto put = [&](int32 v) {
        if (k < capacity)
            out[k] = v;
        ++k;
    };
    put(int32(page.frames.Capacity()));
    put(int32(page.frames.Count()));
    for (const ImpositionFrame& f : page.frames) {
        put(f.sequence);
        put(atoi(f.previewName.c_str()));
    }
    return 0;
}

// params: impose type, duplex, rows, columns, reverse, sequencing, pad,
// pages per set, booklet pad position. For each output page and each of its
// frames the source page chosen (-1: none), and per output page the creep.
// The number of entries, or a negative status.
TEST_HOOK int32 ZPXImpositionPlan(const char* json, const int32* params, double creep, int32 n, int32* pages,
                                  double* creeps, int32 capacity)
{
    ImpositionModel model;
    int16 rc = ModelFromTemplateText(json, &model);
    if (rc != 0)
        return rc;
    ImpositionRequest q;
    q.imposeType = params[0];
    q.duplex = params[1];
    q.rows = params[2];
    q.columns = params[3];
    q.reverse = params[4];
    q.sequencing = params[5];
    q.pad = params[6];
    q.pagesPerSet = params[7];
    q.bookletPadPosition = params[8];
    q.creepAmount = creep;
    ImpositionRun run;
    rc = SetUpRun(model, q, n, &run);
    if (rc != 0)
        return rc;
    int32 k = 0;
    rc = WalkSheets(
        model, run,
        [&](uint32_t i) -> int16 {
            if (run.outputPageCount < capacity)
                creeps[run.outputPageCount] = CreepOffset(run);
            for (const ImpositionFrame& f : model.pages[i].frames) {
                if (k < capacity)
                    pages[k] = ChooseSourcePage(run, int32(i), f.sequence);
                ++k;
            }
            return 0;
        },
        [](int32) {});
    return rc != 0 ? rc : k;
}

TEST_HOOK uint32 ZPXStampStyle(const char* words) { return StampStyleValue(words ? words : ""); }
