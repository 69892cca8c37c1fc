// RunImposition: imposes the pages of a source PDF onto the sheets of a
// template PDF. One kit instance holds, in turn, the template as import file
// (the model and its page boxes), the source (every sheet: one output page
// per template page, source pages placed into its frames), and the template
// again (each template page laid over the output pages made from it, without
// the fields of its imposition frames). Then the document-part tree, the
// optimisation and the write through "dpdf.tmp".
//
// A template without an imposition frame, or a stacked imposition whose
// rows or columns are below 1, is refused before any sheet; a destination
// that names the source or the template is refused before anything is read.
#include <filesystem>
#include <functional>

#include "common/FileLayer.h"
#include "platform/pdfkit/PDFKit.h"
#include "scripting/pdftools/ImpositionModel.h"
#include "scripting/pdftools/PDFTools.h"

namespace {

constexpr const char* kInitializingKey = "0x12d800kZPXScriptingDizerirInitializingStringKey";
constexpr const char* kWritingKey = "0x12d800kZPXScriptingDizerirWritingPDFJobStringKey";
constexpr const char* kImposingKey = "0x12d800kZPXScriptingDizerirImposingPDFPagesStringKey";
constexpr const char* kOverlayKey = "0x12d800kZPXScriptingDizerirImposingTemplatePDFOverlayStringKey";
constexpr const char* kDPartKey = "0x12d800kZPXScriptingDizerirWritingDPartMetadataStringKey";
constexpr const char* kOptimizingKey = "0x12d800kZPXScriptingDizerirOptimizingImposedPDFJobStringKey";

// Reports a percentage when it is at least 10 above the last one reported.
struct TenPointProgress {
    const char* key;
    int32_t last = 0;
    void Report(int32_t percent)
    {
        // After a report of 13 the next one comes at 23 or later. Since last starts at 0, values
        // below 10 are never reported.
        if (percent - last >= 10) {
            ReportPDFProgressKey(key, percent);
            last = percent;
        }
    }
};

// Compares exact values without normalising the angle, which is why callers list both signs, such
// as 90 and -270.
bool Quarter(int32_t rotation, std::initializer_list<int32_t> values)
{
    for (int32_t v : values)
        if (rotation == v)
            return true;
    return false;
}

// Finds the part of the source page to show, in the page's own unrotated coordinates. Choices 1 to
// 4 take the named box if the page has it. Any other choice, or a missing box, derives the area
// from the trim box and the frame's size and bleeds. On -6658 *area stays as the caller set it.
int16 ComputeSourceArea(PDFKit* kit, int32_t page, const ImpositionFrame& f, int32_t choice, PDFRect* area)
{
    static const int32_t kKinds[] = {0, 3, 1, 2, 4};   // choice 1..4: trim, bleed, crop, media
    if (choice >= 1 && choice <= 4) {
        PDFRect r;
        if (pdfGetInBBox(kit, page + 1, KitBox(kKinds[choice]), &r)) {
            *area = r;
            return 0;
        }
    }
    PDFRect trim;
    if (!pdfGetInBBox(kit, page + 1, kPDFTrimBox, &trim))
        return -6658;
    const double bA = f.bleedAmount;
    const double fw = f.right - f.left, fh = f.bottom - f.top;
    // A 200 by 300 frame at rotation 0 starts here as Sx 300, Sy 200. An upright page swaps them
    // back to 200 by 300 below, while a page turned by 90 keeps 300 by 200, because its own axes
    // lie across the frame's.
    double Sx = fh, Sy = fw;   // exchanged unless turned below
    if (!Quarter(f.rotation, {0, 180, -180})) {
        Sx = fw;
        Sy = fh;
    }
    // These are the amounts by which each side's bleed falls short of bleedAmount, in the order
    // left, bottom, right and top of the unrotated page. Each orientation branch maps the frame's
    // sides to the page sides that end up there.
    double Xx, Xy, Yx, Yy;
    const int32_t o = pdfGetInOrientation(kit, page + 1);
    if (Quarter(o, {90, -270})) {
        Xx = bA - f.bleedBottom, Xy = bA - f.bleedRight, Yx = bA - f.bleedTop, Yy = bA - f.bleedLeft;
    } else if (Quarter(o, {270, -90})) {
        Xx = bA - f.bleedTop, Xy = bA - f.bleedLeft, Yx = bA - f.bleedBottom, Yy = bA - f.bleedRight;
    } else if (Quarter(o, {180, -180})) {
        Xx = bA - f.bleedRight, Xy = bA - f.bleedTop, Yx = bA - f.bleedLeft, Yy = bA - f.bleedBottom;
        std::swap(Sx, Sy);
    } else {
        Xx = bA - f.bleedLeft, Xy = bA - f.bleedBottom, Yx = bA - f.bleedRight, Yy = bA - f.bleedTop;
        std::swap(Sx, Sy);
    }
    const double Qx = trim.right - trim.left, Qy = trim.top - trim.bottom;
    // The frame plus its missing bleeds is centred on the trim box, then the missing parts are cut
    // off. With a trim from 0 to 100, bleedAmount 3, no left bleed, a right bleed of 3 and a frame
    // 103 wide, Cx is -3 and the area runs from 0 to 103.
    const double Cx = trim.left + (Qx - (Xx + Yx + Sx)) * 0.5, Cy = trim.bottom + (Qy - (Xy + Yy + Sy)) * 0.5;
    *area = PDFRect{Cx + Xx, Cy + Xy, Cx + Xx + Sx, Cy + Xy + Sy};
    return 0;
}

// Places one source page, clipped to its area, turned and centred, into frame j of template page
// i. It draws on the page that BeginImposedPage opened, so it must run before that page is ended.
int16 PlaceImposedPage(const ImpositionModel& model, uint32_t i, uint32_t j, const ImpositionRun& run,
                       int32_t sourceBox, PDFKit* kit)
{
    const ImpositionPage& page = model.pages[i];
    if (j >= page.frames.Count())
        return -6460;
    const ImpositionFrame& f = page.frames[j];
    // A negative result is a blank: the frame stays empty and the run goes on.
    const int32_t source = ChooseSourcePage(run, int32_t(i), f.sequence);
    if (source < 0)
        return 0;
    pdfSetImportFlags(kit, 0x0FFFFFFE);
    pdfSetImportFlags2(kit, 132);
    // Source pages count from 0 here and from 1 in the kit, hence the + 1 in each kit call.
    const int32_t handle = pdfImportPageAsTemplate(kit, source + 1);
    if (handle < 0)
        return -6461;
    PDFRect media, area;
    if (!pdfGetInBBox(kit, source + 1, kPDFMediaBox, &media))
        return -6464;
    // This sets the fallback area. The status of ComputeSourceArea is not checked, so a page
    // without a usable trim box is shown by its crop box, or by its media box if it has no crop
    // box.
    if (!pdfGetInBBox(kit, source + 1, kPDFCropBox, &area))
        area = media;
    ComputeSourceArea(kit, source, f, sourceBox, &area);
    // a and b become the area's width and height as seen on the sheet. A quarter turn of the page
    // and one of the frame cancel out: a 200 by 300 area is 300 by 200 after one of them and 200
    // by 300 again after both.
    double a = area.right - area.left, b = area.top - area.bottom;
    if (Quarter(pdfGetInOrientation(kit, source + 1), {90, 270, -90, -270}))
        std::swap(a, b);
    if (!Quarter(f.rotation, {0, 180, -180}))
        std::swap(a, b);
    const double fw = f.right - f.left, fh = f.bottom - f.top;
    // Centres the area in the frame. An area larger than the frame gives a negative margin: 206 in
    // a frame of 200 gives -3, so it reaches 3 past each side.
    const double dx = (fw - a) * 0.5, dy = (fh - b) * 0.5;
    // The origin is the corner of the centred area where the page's lower left corner lands after
    // the turn: bottom left for 0, bottom right for 90, top left for 270 and top right for 180.
    // Frame coordinates grow downwards, so bottom is the larger value.
    double ox = f.left + dx, oy = f.bottom - dy;
    if (f.rotation == 90) {
        ox = f.right - dx;
        oy = f.bottom - dy;
    } else if (Quarter(f.rotation, {270, -90})) {
        ox = f.left + dx;
        oy = f.top + dy;
    } else if (Quarter(f.rotation, {180, -180})) {
        ox = f.right - dx;
        oy = f.top + dy;
    }
    pdfSaveGraphicState(kit);
    pdfSetTemplBBox(kit, handle, kPDFCropBox, area);
    double px = 0, py = 0, pw = 0, ph = 0;
    const double w = area.right - area.left, h = area.top - area.bottom;
    const double c = CreepOffset(run);
    // Creep needs an area to widen.
    if (c != 0 && w != 0) {
        const bool odd = (f.sequence % 2) != 0;
        // Mode 0 only shifts the page, odd sequences by c and even ones by -c. Mode 1 changes the
        // width by c and keeps the height, with the left edge fixed for odd sequences and the
        // right edge fixed for even ones.
        switch (run.creepMode) {
        case 0:
            px = odd ? c : -c;
            break;
        case 1:
            px = odd ? 0 : -c;
            pw = w + c;
            ph = h;
            break;
        case 2: {
            // Mode 2 scales the height with the width and keeps the page centred vertically: 200
            // by 300 with c of 2 becomes 202 by 303, with py at -1.5.
            const double h2 = (w + c) * h / w;
            px = odd ? 0 : -c;
            py = (h - h2) * 0.5;
            pw = w + c;
            ph = h2;
            break;
        }
        default:
            break;
        }
    }
    // After this turn px and py are measured along the page's own axes, so creep follows the
    // rotated page. The saved graphic state undoes the turn for the next frame.
    pdfRotateCoords(kit, double(f.rotation), ox, oy);
    if (!pdfPlaceTemplate(kit, handle, px, py, pw, ph))
        return -6462;
    pdfRestoreGraphicState(kit);
    pdfSetPageCoords(kit, 1);
    return 0;
}

// The written count is also the zero-based index of the new page. Boxes are copied only where the
// model has a record for this template page; otherwise the page gets just its width and height.
void BeginImposedPage(const ImpositionModel& model, uint32_t i, int32_t written, PDFKit* kit)
{
    pdfEditPage(kit, written + 1);
    pdfSetPageWidth(kit, model.pages[i].pageWidth);
    pdfSetPageHeight(kit, model.pages[i].pageHeight);
    if (i < model.pageBoxes.Count())
        for (const TemplateBox& box : model.pageBoxes[i].boxes)
            pdfSetBBox(kit, KitBox(box.kind), box.rect);
}

int16 OverlayTemplatePage(ImpositionModel& model, int32_t k, PDFKit* kit)
{
    pdfEditPage(kit, k + 1);
    // Output pages repeat the template pages in order: with 2 template pages, k of 5 uses template
    // page 1, counted from 0.
    const uint32_t t = uint32_t(k) % model.pages.Count();
    TemplatePageBoxes& record = model.pageBoxes[t];
    // The handle is kept in the model, so each template page is imported and stripped of its
    // fields once, however many sheets use it.
    if (record.overlayHandle < 0) {
        record.overlayHandle = pdfImportPageAsTemplate(kit, int32_t(t) + 1);
        if (record.overlayHandle < 0) {
            pdfEndPage(kit);
            return -6485;
        }
        pdfEditTemplate(kit, record.overlayHandle);
        // Fields are deleted while the imported template is open for editing. A failed deletion
        // ends the search for that name, since the same field would otherwise be found again
        // without end.
        for (const ImpositionFrame& f : model.pages[t].frames) {
            if (f.previewName.empty())
                continue;
            // Every field of the name: a template may carry it twice.
            for (int32_t field = pdfFindField(kit, f.previewName.c_str()); field >= 0;
                 field = pdfFindField(kit, f.previewName.c_str()))
                if (!pdfDeleteField(kit, field))
                    break;
        }
        pdfEndTemplate(kit);
    }
    const int32_t placed = pdfPlaceTemplate(kit, record.overlayHandle, 0, 0, 0, 0);
    pdfEndPage(kit);
    return placed ? 0 : -6463;
}

int16 CreateImposedOutput(const ImpositionModel& model, const ImpositionRequest& q, PDFKit* kit, ImpositionRun* run,
                          int32_t* sourcePages)
{
    if (OpenPDFForImport(kit, q.sourcePath) != 0)
        return -6501;
    // A negative count becomes 0, which gives a total of 0, and WalkSheets then makes no sheet.
    const int32_t n = std::max(pdfGetImportPageCount(kit), 0);
    *sourcePages = n;
    return SetUpRun(model, q, n, run);
}

}  // namespace

// Both refusals come before anything is written to the run. The set starts are appended, so the
// run must be a fresh one.
int16 SetUpRun(const ImpositionModel& model, const ImpositionRequest& q, int32_t n, ImpositionRun* run)
{
    int32_t t = SlotCount(model, q.imposeType);
    if (t < 1)
        return kTemplateHasNoFrame;
    // A request value of 0 stands for the template's own rows or columns, so the check is made on
    // the value that will apply.
    if (q.imposeType == 2 && ((q.rows ? q.rows : model.rows) < 1 || (q.columns ? q.columns : model.columns) < 1))
        return kTemplateBadRowsColumns;
    const int32_t templatePages = int32_t(model.pages.Count());
    // Two sides need the duplex request and an even number of template pages; otherwise each
    // template page counts as a side of its own.
    run->sides = (q.duplex != 0 && templatePages >= 2 && templatePages % 2 == 0) ? 2 : 1;
    if (q.imposeType == 1) {
        // For this type the total counts output sides rather than source pages. Ten pages, 2 sides
        // and 4 slots give 5 per side, rounded up to 2 sheets, so total is 4; with t set to 1,
        // each sheet then advances by 2.
        const int32_t perSide = (n + run->sides - 1) / run->sides;
        run->total = (perSide + t - 1) / t * run->sides;
        t = 1;
    } else {
        run->total = n;
    }
    run->pagesPerSheet = t * run->sides;
    const int32_t p = q.pagesPerSet;
    // Each entry is both the start of a set and the end of the one before. Ten pages in sets of 4
    // give 0, 4, 8 and, from the closing entry, 10: three sets, the last with 2 pages.
    if (p > 0)
        for (int32_t s = 0; s < n; s += p)
            run->setStarts.Append(s);
    else
        run->setStarts.Append(0);
    run->setStarts.Append(n);
    run->pagesPerSet = p > 0 ? p : n;
    run->imposeType = q.imposeType;
    run->rows = q.rows;
    run->columns = q.columns;
    run->reverse = q.reverse;
    run->sequencing = q.sequencing;
    run->pad = q.pad;
    run->bookletPadPosition = q.bookletPadPosition;
    run->creepAmount = q.creepAmount;
    run->creepMode = q.creepMode;
    return 0;
}

double CreepOffset(const ImpositionRun& run)
{
    // Creep spreads over the sheets of a set: one sheet has none.
    if (run.imposeType != 5 || run.creepStep == 0 || run.sheetsInSet < 2)
        return 0;
    // A positive step is full on the first sheet and falls to 0 on the last: step 3 over 4 sheets
    // gives 3, 2, 1, 0. A negative step grows from 0 instead: 0, -1, -2, -3. The check for at
    // least two sheets keeps n - 1 from being 0.
    const double s = run.creepStep, n = run.sheetsInSet, k = run.sheetIndexInSet;
    return s < 0 ? s * k / (n - 1) : s * (n - 1 - k) / (n - 1);
}

// Each pass calls page once for every template page and then advances by one sheet. The first
// nonzero status stops the walk and is returned.
int16 WalkSheets(const ImpositionModel& model, ImpositionRun& run, const std::function<int16(uint32_t)>& page,
                 const std::function<void(int32_t)>& progress)
{
    const int32_t sets = int32_t(run.setStarts.Count()) - 1;
    // Booklets are bounded by their sets alone, because padding can carry currentPage past the
    // total while sets remain.
    while (run.total > 0 && run.setIndex < sets && (run.imposeType == 5 || run.currentPage < run.total)) {
        PrepareSetOrder(model, &run);
        for (uint32_t i = 0; i < model.pages.Count(); ++i) {
            const int16 rc = page(i);
            // Counted only after the callback, which reads outputPageCount as the number of pages
            // already finished.
            ++run.outputPageCount;
            if (rc != 0)
                return rc;
            // Two template pages are the front and back of one sheet, so the creep index moves on
            // after every second one.
            if (i % 2 == 1)
                ++run.sheetIndexInSet;
        }
        run.currentPage += run.pagesPerSheet;
        // At the end of a set the page order is dropped and currentPage jumps to the next set's
        // start, discarding any padding it ran over. After the last set it takes the closing
        // entry.
        if (run.currentPage >= SetEnd(run)) {
            ++run.setIndex;
            run.pageOrder.Clear();
            run.currentPage = run.setStarts[uint32_t(std::min(run.setIndex, sets))];
        }
        progress(run.currentPage >= run.total ? 100 : run.currentPage * 100 / run.total);
    }
    return 0;
}

namespace {

// Works in two passes because the kit holds one import file at a time: first all sheets from the
// source, then the template laid over the finished pages. The source must be the open import file
// on entry.
int16 ImposeSheets(ImpositionModel& model, ImpositionRun& run, const std::string& templatePath, int32_t sourceBox,
                   PDFKit* kit)
{
    ReportPDFProgressKey(kImposingKey, 0);
    TenPointProgress progress{kImposingKey};
    const int16 rc0 = WalkSheets(model, run, [&](uint32_t i) {
        BeginImposedPage(model, i, run.outputPageCount, kit);
        int16 rc = 0;
        // A frameCount larger than the frames held by the model is caught in PlaceImposedPage and
        // ends the run with -6460.
        for (uint32_t j = 0; rc == 0 && j < uint32_t(std::max(model.pages[i].frameCount, 0)); ++j)
            rc = PlaceImposedPage(model, i, j, run, sourceBox, kit);
        pdfEndPage(kit);
        return rc;
    }, [&](int32_t percent) { progress.Report(percent); });
    if (rc0 != 0)
        return rc0;
    // Must be read while the source is still the import file. It is applied at the end, so the
    // output carries the source's PDF version and not the template's.
    const int32_t version = pdfGetInPDFVersion(kit);
    pdfCloseImportFile(kit);
    pdfSetImportFlags(kit, 0x0FFFFFFE);
    pdfSetImportFlags2(kit, 4);
    ReportPDFProgressKey(kOverlayKey, 0);
    if (OpenPDFForImport(kit, templatePath) != 0)
        return -6500;
    TenPointProgress overlay{kOverlayKey};
    int16 rc = 0;
    for (int32_t k = 0; rc == 0 && k < run.outputPageCount; ++k) {
        rc = OverlayTemplatePage(model, k, kit);
        overlay.Report((k + 1) * 100 / run.outputPageCount);
    }
    pdfCloseImportFile(kit);
    pdfSetPDFVersion(kit, version);
    return rc;
}

void WriteDPartMetadata(const ImpositionModel& model, const ImpositionRun& run, int32_t flag, PDFKit* kit)
{
    if (flag == 0)
        return;
    ReportPDFProgressKey(kDPartKey, 0);
    const char* names[] = {"Root", "Record", "Page"};
    pdfCreateDPartRoot(kit, names, 3, 1);
    // The lower limit of 1 keeps the loop below moving when the model has a page count of 0.
    const int32_t per = std::max(model.pageCount, 1), count = run.outputPageCount;
    TenPointProgress progress{kDPartKey};
    // Each pass over the template becomes one record with a single page range beneath it. Five
    // output pages with 2 per record give 1 to 2, 3 to 4 and 5 to 5.
    for (int32_t first = 1; first <= count; first += per) {
        const int32_t record = pdfAddDPartNode(kit, -1, -1, -1);
        const int32_t last = std::min(first + per - 1, count);
        pdfAddDPartNode(kit, record, first, last);
        progress.Report(last * 100 / count);
    }
}

// Runs the steps in their required order, each only if the one before succeeded. The kit is left
// with the caller, also on failure. *sourcePages is set as soon as the source is open,
// *imposedPages only on success.
int16 ImposePDFJob(const ImpositionRequest& q, int32_t documentParts, PDFKit** kit, int32_t* sourcePages,
                   int32_t* imposedPages)
{
    ImpositionModel model;
    int16 rc = ReadImpositionTemplate(q.templatePath, kit, &model);
    ImpositionRun run;
    if (rc == 0)
        rc = CreateImposedOutput(model, q, *kit, &run, sourcePages);
    if (rc == 0)
        rc = ImposeSheets(model, run, q.templatePath, q.sourceBox, *kit);
    if (rc == 0) {
        WriteDPartMetadata(model, run, documentParts, *kit);
        if (q.optimise == 1) {
            ReportPDFProgressKey(kOptimizingKey, 100);
            pdfOptimize(*kit, 256);
        }
        *imposedPages = pdfGetPageCount(*kit);
    }
    return rc;
}

// Opens the source in a kit of its own, released before the imposition starts, to see whether its
// catalog has a document-part root. *flag changes only on success.
int16 CheckSourceDPartRoot(const std::string& source, int32_t* flag)
{
    PDFKit* kit = pdfNewPDF();
    if (!kit)
        return -6465;
    pdfCreateNewPDF(kit, nullptr);
    pdfSetImportFlags(kit, 0x8FFFFFFE);
    pdfSetImportFlags2(kit, 4);
    int16 rc = 0;
    if (!OpenPDFImportFile(kit, source))
        rc = -6467;
    int32_t root = 0;
    if (rc == 0) {
        pdfImportCatalogObjects(kit);
        root = pdfHaveDPartRoot(kit);
        if (pdfHaveOpenDoc(kit)) {
            pdfCloseImportFile(kit);
            if (!pdfCloseDocument(kit))
                rc = -6469;
        }
    }
    if (rc == 0)
        *flag = root;
    ReleaseKit(kit);
    return rc;
}

// weakly_canonical resolves links and dots even when the destination does not exist yet. It
// returns an empty path on error, so the emptiness check keeps two failed lookups from counting as
// the same file.
bool SameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    const std::filesystem::path pa = std::filesystem::weakly_canonical(a, ec);
    const std::filesystem::path pb = std::filesystem::weakly_canonical(b, ec);
    return a == b || (!pa.empty() && pa == pb);
}

}  // namespace

// Failures are carried in rc without an early return, so the closing progress call and the release
// of the kit are reached on every path.
int16 RunImposition(const ImpositionRequest& request, int32_t* sourcePages, int32_t* imposedPages)
{
    ReportPDFProgressKey(kInitializingKey, 0);
    ImpositionRequest q = request;
    std::string destination, source, templ;
    int16 rc = 0;
    if (!NormalisePDFPath(q.destinationPath, &destination) || destination.empty())
        rc = -6434;
    else if ((NormalisePDFPath(q.sourcePath, &source) && SameFile(source, destination)) ||
             (NormalisePDFPath(q.templatePath, &templ) && SameFile(templ, destination)))
        rc = kDestinationIsAnInput;
    // A value of 2 leaves the choice to the source: the tree is written only if the source has a
    // document-part root itself. Other values are passed on as they are.
    int32_t documentParts = q.documentParts;
    if (rc == 0 && q.documentParts == 2)
        rc = CheckSourceDPartRoot(q.sourcePath, &documentParts);
    PDFKit* kit = nullptr;
    if (rc == 0)
        rc = ImposePDFJob(q, documentParts, &kit, sourcePages, imposedPages);
    if (rc == 0) {
        pdfSetGStateFlags(kit, 0x4000, 0);
        if (q.graphics != 0)
            pdfSetGStateFlags(kit, 0x2200, 0);
        pdfSetDocInfo(kit, kPDFInfoProducer, kPDFProducer);
        if (pdfHaveOpenDoc(kit)) {
            const std::string temporary = destination + ".tmp";
            int16 err = 0;
            // Removes a leftover from an earlier run. The result is ignored, since there is
            // normally nothing to delete.
            FileDelete(temporary.c_str(), &err, 0);
            // The temporary name is the longer of the two, so its length is checked, with room
            // left for the terminating zero.
            if (temporary.size() >= size_t(kPathBufferSize) || !pdfOpenOutputFile(kit, temporary.c_str())) {
                rc = -6434;
            } else {
                ReportPDFProgressKey(kWritingKey, 100);
                RewriteProducerMetadata(kit);
                int16 renamed = 0;
                // Renamed over the destination only once it is whole.
                if (!pdfCloseFile(kit) ||
                    FileRename(temporary.c_str(), destination.c_str(), &renamed, 0) != 0 || renamed != 0) {
                    // Whether the close or the rename failed, the temporary file is removed, and
                    // this code has written nothing to the destination itself.
                    FileDelete(temporary.c_str(), &err, 0);
                    rc = -6435;
                }
            }
        }
    }
    ReportPDFProgressKey("", -1);
    // The kit is null when the request was refused before imposing, but it can exist after a
    // failed imposition and must be released then too.
    if (kit) {
        pdfCloseImportFile(kit);
        ReleaseKit(kit);
    }
    return rc;
}
