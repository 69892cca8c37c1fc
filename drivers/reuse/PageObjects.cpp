// The page-object analysis and its tables (PageObjects.h).
#include "drivers/reuse/PageObjects.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "common/StringHelpers.h"
#include "drivers/framework/DriverFolders.h"
#include "drivers/framework/DriverJob.h"
#include "drivers/framework/DriverReport.h"
#include "drivers/framework/DriverRequests.h"
#include "drivers/framework/DriverStrings.h"
#include "drivers/reuse/ReuseJob.h"
#include "platform/mac/MacMemory.h"

namespace {

// Absolute slack in points for the coordinates compared here, and applied unchanged to the
// transform values.
constexpr double kTolerance = 1e-8;

// The three tables refer to one another by index: an entry's pageEntry counts into gPages and its
// reusableObject into gObjects. Rows are therefore only appended, and each table is emptied as a
// whole.
std::vector<PageEntry> gPages;
std::vector<ObjectFileEntry> gEntries;
std::vector<ReusableObject> gObjects;

bool Near(double a, double b) { return std::fabs(a - b) < kTolerance; }

// A null block counts as empty, and bytes beyond the last whole int32 are ignored.
int32 BlockCount(Ptr block) { return block ? int32(GetPtrSize(block) / Size(sizeof(int32))) : 0; }
// Does no range check, so the caller must keep i below BlockCount. The copy through memcpy makes
// no demand on the block's alignment.
int32 BlockAt(Ptr block, int32 i)
{
    int32 v = 0;
    std::memcpy(&v, block + size_t(i) * sizeof v, sizeof v);
    return v;
}

// 543: the page's record-list entry, its position in the record, the
// record's first and last page.
bool RequestPageListEntry(int32 pageIndex, int32 out[4])
{
    OutputJobState& job = GetOutputJob();
    DriverRequest request(543);
    request.Params().Set<int32>(100, pageIndex);
    request.SetArg(0, &job.jobDocument);
    for (int32 k = 0; k < 4; ++k)
        request.SetArg(1 + k, &out[k]);
    return request.Send() == 0;
}

// 587: -1 when nobody answered, else 1 for a pass-through image.
int32 RequestItemHasLinkList(const UIDRef& item)
{
    DriverRequest request(587);
    int16 answer = 0;
    request.SetArg(0, &item);
    request.SetArg(1, &answer);
    return request.Send() == 0 ? (answer == 1 ? 1 : 0) : -1;
}

// The tests run in order and the first success settles it. An item that fails them all is static
// and joins the pending group in Analyze.
bool IsObjectCandidate(const UIDRef& item)
{
    if (RequestOptimizerItemData(item, nullptr))
        return true;
    PlacedContent content;
    if (RequestItemLinkEntry(item, &content))
        return true;
    const std::string path = GetPlacedGraphicPath(item);
    if (path.empty())
        return false;
    // Without a slash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is
    // taken as the name.
    const std::string name = path.substr(path.find_last_of('/') + 1);
    // A file name starting with "chartbot" in any case, such as "ChartBot7.pdf", keeps the item
    // static; "chart.pdf" makes it a candidate.
    return !(name.size() >= 8 && strncasecmp(name.c_str(), "chartbot", 8) == 0);
}

// The comparisons are strict, so rectangles that only share an edge do not intersect: spans 0 to
// 10 and 10 to 20 stay apart.
bool Intersects(const Rect4& a, const Rect4& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// An optimiser frame stands for the items it replaced: those items' bounds
// decide whether it lies on top of the pending run, not its own.
bool IntersectsAnyItem(const UIDRef& item, const std::vector<UIDRef>& list)
{
    std::vector<PMRect> covered;
    std::vector<Rect4> areas;
    if (RequestOptimizerItemData(item, nullptr, &covered))
        for (const PMRect& r : covered)
            areas.push_back(Rect4{r.left, r.top, r.right, r.bottom});
    // Reached with no areas when the item is not an optimiser frame or the optimiser named no
    // covered items; the item's own bounds then decide.
    if (areas.empty())
        areas.push_back(GetItemSpreadBounds(item));
    for (const UIDRef& other : list) {
        const Rect4 o = GetItemSpreadBounds(other);
        for (const Rect4& a : areas)
            if (Intersects(a, o))
                return true;
    }
    return false;
}

// fromContent stays false for an optimiser's file, which is how Analyze knows to copy that file
// instead of exporting the item. When found is false, the item can neither match an object nor
// become one.
struct SourcePath {
    bool found = false;
    std::string path;
    bool fromContent = false, repeated = false, passThrough = false;
};

// Asks the optimiser first, then the content record, then the placed graphic, and stops at the
// first that yields a path. The path is the identity under which objects are matched, so
// FindMatchingObject and RecordReusableObject both obtain it here.
SourcePath GetItemSourcePath(const UIDRef& item, bool askPassThrough)
{
    SourcePath s;
    if (RequestOptimizerItemData(item, &s.path) && !s.path.empty()) {
        s.found = true;
        return s;
    }
    s.path.clear();
    // When nobody answers, found stays false: Analyze still exports the item, but no object is
    // recorded for it.
    const int32 passThrough = RequestItemHasLinkList(item);
    if (passThrough < 0)
        return s;
    s.passThrough = askPassThrough && passThrough == 1;
    PlacedContent content;
    if (RequestItemLinkEntry(item, &content) && !content.text.empty()) {
        s.path = content.text;
        s.fromContent = true;
        s.repeated = content.repeat == 0;
        s.found = true;
        return s;
    }
    s.path = GetPlacedGraphicPath(item);
    s.fromContent = true;
    s.found = !s.path.empty();
    return s;
}

// Compares classes and transforms of item and content. The second call overwrites bounds, so the
// last line tests the content's left and top; the item's own position is not compared, since
// matching by size allows it to differ.
bool SameTransform(const ReusableObject& o, const UIDRef& item)
{
    int32 cls = 0;
    Rect4 bounds;
    Transform4 t;
    if (!GetItemTransform(item, &cls, &bounds, &t) || cls != o.itemClass)
        return false;
    for (int k = 0; k < 4; ++k)
        if (!Near(t.v[k], o.itemTransform.v[k]))
            return false;
    if (!GetContentTransform(item, &cls, &bounds, &t) || cls != o.contentClass)
        return false;
    for (int k = 0; k < 4; ++k)
        if (!Near(t.v[k], o.contentTransform.v[k]))
            return false;
    return Near(bounds.left, o.contentRect.left) && Near(bounds.top, o.contentRect.top);
}

// The test is one-sided: with a stored value of 3, an item's 3 or 5 passes on that side and 2
// fails. All four sides must pass.
bool NoLessOverhang(const Rect4& item, const Rect4& stored)
{
    return item.left >= stored.left - kTolerance && item.top >= stored.top - kTolerance &&
           item.right >= stored.right - kTolerance && item.bottom >= stored.bottom - kTolerance;
}

// The first match in table order wins. A match also raises the object's use count, so call this
// only for an item that will really be placed; the outputs are written only on success.
bool FindMatchingObject(const UIDRef& item, bool matchBySize, int32* index, int32* offsetX, int32* offsetY)
{
    const Rect4 b = GetItemSpreadBounds(item);
    const SourcePath source = GetItemSourcePath(item, false);
    if (!source.found)
        return false;
    const Rect4 o1 = GetPageOverhang(item), o2 = GetSheetOverhang(item);
    // At least 1, so that the modulo below cannot divide by zero. With 4 pages per record, page
    // index 9 falls in slot 1.
    const int32 perRecord = std::max(GetOutputJob().pagesPerRecord, 1);
    const int32 slot = GetItemPageIndex(item) % perRecord;
    const int32 kind = GetItemImageKind(item);
    for (size_t e = 0; e < gObjects.size(); ++e) {
        const ReusableObject& o = gObjects[e];
        // A repeat the main plug-in marked instead of placing the file again
        // holds none of it: its image is the one of the object its file made.
        if (o.sourcePath != source.path || (!source.repeated && o.imageKind != kind))
            continue;
        bool match;
        // By size, the object may sit elsewhere on the page, and the offset carries the
        // difference. By position, all four edges and the page slot must agree, so the offset
        // comes out as 0.
        if (matchBySize)
            match = Near(b.right - b.left, o.bounds.right - o.bounds.left) &&
                    Near(b.bottom - b.top, o.bounds.bottom - o.bounds.top) && NoLessOverhang(o1, o.pageOverhang) &&
                    NoLessOverhang(o2, o.sheetOverhang) && SameTransform(o, item);
        else
            match = Near(b.left, o.bounds.left) && Near(b.top, o.bounds.top) && Near(b.right, o.bounds.right) &&
                    Near(b.bottom, o.bounds.bottom) && o.pageSlot == slot;
        if (!match)
            continue;
        // The offsets that follow are 16.16, rounded to the nearest unit by floor(x + 0.5), also
        // for negative moves: 2.5 points to the right gives 163840, half a point to the left gives
        // -32768.
        ++gObjects[e].useCount;
        *index = int32(e);
        *offsetX = int32(std::floor((b.left - o.bounds.left) * 65536 + 0.5));
        *offsetY = int32(std::floor((b.top - o.bounds.top) * 65536 + 0.5));
        return true;
    }
    return false;
}

// Turns the file of an entry just made into an object that later items can match. The entry must
// already be in gEntries. On failure nothing is appended and the entry keeps its -1, so its file
// is then handled like a group's.
bool RecordReusableObject(const UIDRef& item, int32 entry, bool passThrough)
{
    const SourcePath source = GetItemSourcePath(item, false);
    if (!source.found)
        return false;
    ReusableObject o;
    o.objectFile = gEntries[size_t(entry)].fileName;
    o.deliveryName = o.objectFile;
    // A pass-through object keeps the source's own path as its objectFile and gets a generated
    // name for delivery; if no name can be made, the path serves for both.
    if (passThrough) {
        Ptr name = nullptr;
        if (MakeOutputFileName(&name, 2, nullptr) == 0 && name) {
            o.deliveryName = name;
            DisposePtr(name);
        }
    }
    o.bounds = GetItemSpreadBounds(item);
    o.pageOverhang = GetPageOverhang(item);
    o.sheetOverhang = GetSheetOverhang(item);
    o.pageRect = GetItemPageRect(item);
    o.sourcePath = source.path;
    o.pageSlot = GetItemPageIndex(item) % std::max(GetOutputJob().pagesPerRecord, 1);
    o.imageKind = GetItemImageKind(item);
    if (!GetItemTransform(item, &o.itemClass, &o.itemBounds, &o.itemTransform) ||
        !GetContentTransform(item, &o.contentClass, &o.contentRect, &o.contentTransform))
        return false;
    // Counts the placement that made the object; FindMatchingObject adds the later ones.
    o.useCount = 1;
    gObjects.push_back(std::move(o));
    // Links the entry to the object just appended, which passes the file from the entry to the
    // object when files are deleted.
    gEntries[size_t(entry)].reusableObject = int32(gObjects.size() - 1);
    return true;
}

// Starts without an object and without an offset; the returned index stays valid until the table
// is cleared.
int32 AppendEntry(int32 pageEntry, const std::string& path)
{
    gEntries.push_back(ObjectFileEntry{pageEntry, -1, path, 0, 0});
    return int32(gEntries.size() - 1);
}

// Walks the batch page by page. Static items gather in pending, while each candidate is matched to
// an existing object or gets a file of its own. Entries are appended in stacking order, and
// repeats that found no object are settled after the page's last item. A cancel at any step ends
// both loops.
void Analyze(bool ppml)
{
    OutputJobState& job = GetOutputJob();
    const ReuseJobValues& v = GetReuseJob();
    ShowJobProgress(1, MessageKey(34).c_str(), 0, 0, job.showProgress, 0, &job.jobCancelled, 0);
    // The two blocks run in parallel, one value per page; the shorter one sets the count so that
    // neither is read past its end.
    const int32 pages = std::min(BlockCount(job.batchPagePositions), BlockCount(job.batchPageFlags));
    const bool optimise = v.printOptimization;
    // Matching by size needs both matchBySize and printOptimization; otherwise position decides.
    const bool byPosition = !(v.matchBySize && optimise);
    for (int32 p = 0; p < pages && !job.jobCancelled; ++p) {
        const int32 page = BlockAt(job.batchPagePositions, p);
        const int32 flags = BlockAt(job.batchPageFlags, p);
        ApplyObjectExportPrefs(page);
        int32 entry[4] = {0, 0, 0, 0};
        // A failed request is tolerated: the entry then keeps whatever its zeroed values hold.
        RequestPageListEntry(page, entry);
        PageEntry pe;
        // Records of earlier batches come first: 200 pages done at 4 per record and a list
        // position of 3 give 53. Zero pages per record adds nothing.
        pe.recordNumber = (job.pagesPerRecord ? job.totalBatchPages / job.pagesPerRecord : 0) + entry[0];
        pe.pageInfo = entry[1];
        pe.jobPage = job.totalBatchPages + page;
        // Bit 0 means omitted and bit 1 deleted, so flags of 2 set only deleted. Such pages are
        // still analysed like the others.
        pe.omitted = uint8(flags & 1);
        pe.deleted = uint8((flags >> 1) & 1);
        pe.recordFirstPage = entry[2];
        pe.recordLastPage = entry[3];
        if (ppml) {
            Ptr text = nullptr;
            int16 error = 0;
            if (RequestStoryRangeText(page, 1, &text, &error) == 0 && text && text[0]) {
                int32 copies = 0;
                // The number is parsed only as a check; the page entry keeps the text itself. Text
                // that does not parse raises the alert and cancels the job.
                if (ParseSignedDecimal(text, int32(std::strlen(text)), &copies) != 0) {
                    const std::string alert = DriverKey("kCVPDCopiesControlBoxContentsNotNumberError");
                    Str255 p255;
                    CStrToPStr(p255, alert.c_str());
                    ShowDriverAlert(p255, kAlertOK);
                    job.jobCancelled = 1;
                }
                pe.copiesText = text;
            }
            if (text)
                DisposePtr(text);
        }
        // Appended before the items are handled, because every entry made below stores this page's
        // index.
        gPages.push_back(pe);
        const int32 pageEntry = int32(gPages.size() - 1);

        const std::vector<UIDRef> items = CollectPageItems(job.jobDocument, page);
        std::vector<UIDRef> pending;
        std::vector<std::pair<size_t, int32>> deferred;
        // Exports the pending static items as one group of kind 1, and does nothing when there are
        // none.
        auto flush = [&] {
            if (!pending.empty())
                ExportItemsToObjectFile(job.jobDocument, page, pending, 0, pending.size() - 1, 1, pageEntry);
            pending.clear();
        };
        for (size_t i = 0; i < items.size() && !job.jobCancelled; ++i) {
            const UIDRef& item = items[i];
            if (!IsObjectCandidate(item)) {
                pending.push_back(item);
                continue;
            }
            // Pending items must be output before a candidate that overlaps them, or they would
            // land on top of it. Without an overlap, and with keepTogether and optimisation on,
            // the run continues: text A, picture P, text B give P and then one group A+B. If P
            // covers A, the order is A, P, B.
            if (IntersectsAnyItem(item, pending) || !v.keepTogether || !optimise)
                flush();
            // The job may have been cancelled during the flush; the loop condition then ends the
            // page.
            if (job.jobCancelled)
                continue;
            int32 e = -1, dx = 0, dy = 0;
            // A match makes no new file: the entry borrows the object's file and records how far
            // to move it.
            if (FindMatchingObject(item, !byPosition, &e, &dx, &dy)) {
                gEntries.push_back(ObjectFileEntry{pageEntry, e, gObjects[size_t(e)].objectFile, dx, dy});
                continue;
            }
            const SourcePath source = GetItemSourcePath(item, ppml);
            int32 made = -1;
            // The optimiser's file is copied under a name of the job's own, so deleting the
            // object's file later removes the copy and leaves the source alone.
            if (!source.fromContent && !source.path.empty()) {
                Ptr name = nullptr;
                if (MakeOutputFileName(&name, 2, nullptr) == 0 && name) {
                    uint8 same = 0;
                    CopyFile(source.path.c_str(), name, &same, nullptr, 0);
                    made = AppendEntry(pageEntry, name);
                    DisposePtr(name);
                }
            } else if (source.repeated) {
                // The object may only be made by a later item of this page. An empty entry holds
                // the place in the stacking order until then.
                made = AppendEntry(pageEntry, "");
                deferred.emplace_back(i, made);
            } else if (source.passThrough && ppml) {
                // PPML places the original file itself, so nothing is exported.
                made = AppendEntry(pageEntry, source.path);
            } else {
                made = ExportItemsToObjectFile(job.jobDocument, page, items, i, i, 2, pageEntry);
            }
            // A repeat has no file from which an object could be made, so it is never recorded as
            // one.
            if (made >= 0 && !job.jobCancelled && !source.repeated)
                RecordReusableObject(item, made, ppml && source.passThrough);
        }
        // Static items above the last flush still wait here and go out as the page's topmost
        // group.
        if (!job.jobCancelled)
            flush();
        // By now every object of this page exists, so a second search can succeed where the first
        // failed. Only the placeholder's fields are filled in; its position stays.
        for (const auto& [i, e] : deferred) {
            int32 o = -1, dx = 0, dy = 0;
            if (FindMatchingObject(items[i], !byPosition, &o, &dx, &dy)) {
                ObjectFileEntry& entryRef = gEntries[size_t(e)];
                entryRef.reusableObject = o;
                entryRef.fileName = gObjects[size_t(o)].objectFile;
                entryRef.offsetX = dx;
                entryRef.offsetY = dy;
            } else {
                // The main plug-in left the frame empty for an object this
                // job never made (its first placement was not output): the
                // page goes out without that picture, and the report says so.
                const std::string line = "A repeated picture on page " + std::to_string(pe.jobPage + 1) +
                                         " has no object to place it by and is left out.";
                ReportJobError(line.c_str());
            }
        }
        // Percent of pages finished: after the second of 8 pages, 2 * 100 / 8 gives 25.
        ShowJobProgress(0, nullptr, (p + 1) * 100 / std::max(pages, 1), 0, job.showProgress, 0, &job.jobCancelled, 0);
    }
    ShowJobProgress(0, nullptr, -1, 0, job.showProgress, 0, &job.jobCancelled, 0);
    // A cancelled batch does not add to the page sets output, and the rows already appended stay
    // in the tables.
    if (job.jobCancelled) {
        job.jobState = kDriverStateCancelJob;
        return;
    }
    job.batchPageSetsOutput += job.batchPageSets;
    job.jobState = job.pendingState;
}

// The name is empty for a repeat that never found its object.
void DeleteFile(const std::string& path)
{
    if (!path.empty())
        std::remove(path.c_str());
}

}  // namespace

bool RequestOptimizerItemData(const UIDRef& item, std::string* path, std::vector<PMRect>* covered)
{
    DriverRequest request(574);
    char* text = nullptr;
    request.SetArg(0, &item);
    request.SetArg(1, &text);
    request.SetArg(2, covered);
    const bool made = request.Send(kOptimizerModuleCode) == 0;
    // The text is owned here once returned, so it is disposed of even when the request failed. The
    // caller's path changes only on success, and path may be null.
    if (text) {
        if (made && path)
            *path = text;
        DisposePtr(text);
    }
    return made;
}

// content must not be null: the request writes straight into its fields. A field left unanswered
// keeps its earlier value, so repeat stays at its default of 1, not a repeat.
bool RequestItemLinkEntry(const UIDRef& item, PlacedContent* content)
{
    DriverRequest request(575);
    char* text = nullptr;
    request.SetArg(0, &item);
    request.SetArg(1, &text);
    request.SetArg(2, &content->contentClass);
    request.SetArg(3, content->bounds);
    for (int32 k = 0; k < 4; ++k)
        request.SetArg(4 + k, &content->transform[k]);
    request.SetArg(8, &content->repeat);
    const bool placed = request.Send() == 0;
    if (text) {
        content->text = text;
        DisposePtr(text);
    }
    return placed;
}

// Derived from the two paths, ignoring case, instead of being stored. FreeReusableObjects relies
// on it to spare the user's own image file.
bool ReusableObject::IsPassThrough() const
{
    return !sourcePath.empty() && !objectFile.empty() && strcasecmp(sourcePath.c_str(), objectFile.c_str()) == 0;
}

// These hand out the live tables. Appending may move the rows, so do not hold a reference to a row
// across an export or an analysis.
std::vector<PageEntry>& PageTable() { return gPages; }
std::vector<ObjectFileEntry>& ObjectFileTable() { return gEntries; }
std::vector<ReusableObject>& ReusableObjectTable() { return gObjects; }

const ReusableObject* ObjectOf(const ObjectFileEntry& entry)
{
    return entry.reusableObject >= 0 && size_t(entry.reusableObject) < gObjects.size()
               ? &gObjects[size_t(entry.reusableObject)]
               : nullptr;
}

void ClearPageTable() { gPages.clear(); }

// Entries with an object share that object's file, which later pages may place again, so only
// files without one are deleted here.
void FreeObjectFileEntries(bool deleteFiles)
{
    if (deleteFiles)
        for (const ObjectFileEntry& e : gEntries)
            if (e.reusableObject < 0)
                DeleteFile(e.fileName);
    gEntries.clear();
}

// Entries hold indexes into this table, so entries still present afterwards would find no object,
// or a newer one at the same index.
void FreeReusableObjects(bool deleteFiles)
{
    if (deleteFiles)
        for (const ReusableObject& o : gObjects)
            if (!o.IsPassThrough())
                DeleteFile(o.objectFile);
    gObjects.clear();
}

// The objects and their files stay available for matching; a count of 0 afterwards means the
// object has not been placed since the reset.
void ResetObjectUseCounts()
{
    for (ReusableObject& o : gObjects)
        o.useCount = 0;
}

void AnalyzePageObjects() { Analyze(true); }
void AnalyzeVPSPageObjects() { Analyze(false); }
