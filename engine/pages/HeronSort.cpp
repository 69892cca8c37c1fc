// Chart-frame sorting and the copying of chart tag records.
#include "engine/pages/HeronSort.h"

#include <cstring>

#include "engine/merge/DocumentWalkers.h"
#include "engine/merge/FrameVisitors.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/tags/KeyedBlob.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/IDocument.h"

namespace {

// Files a document's chart frames into two session-wide lists by walking its pages with a sorting
// visitor, and copies fixed-size chart records. SortHeronFramesIfEnabled lets the walk through
// only for one report form setting, and SortHeronFrames does the work. Frames left in the
// unnumbered list block another walk until ResetHeronSortState empties it. The record helpers
// share no state with the sorting and hand back a non-zero status untouched.
constexpr int32 kPrefsReportFormChart = 3;
constexpr int16 kHeronOutOfMemory = 312;
constexpr const char* kHeronTitleKey = "0x1B9B00kVXCVHeronProcessingDocumentFramesMessageStringKey";

std::vector<std::pair<int32, int32>> gNumberedCharts;
std::vector<UIDRef> gUnnumberedCharts;

}   // namespace

std::vector<std::pair<int32, int32>>& GetNumberedCharts() { return gNumberedCharts; }
std::vector<UIDRef>& GetUnnumberedCharts() { return gUnnumberedCharts; }

void ResetHeronSortState()
{
    engineRunState& run = GetEngineRunState();
    run.heronSortText1[0] = 0;
    run.heronSortText2[0] = 0;
    gUnnumberedCharts.clear();
}

int16 HasLayoutSelection(IPMUnknown*, int16* selection)
{
    if (selection)
        *selection = 0;
    return 1;
}

bool SortHeronFrames(IDocument* document, int16* stop)
{
    // Only the unnumbered list is tested, so a walk that leaves it empty does not stop the next
    // call from walking again.
    if (!gUnnumberedCharts.empty())
        return false;
    int16 selection = 0;
    HasLayoutSelection(document, &selection);
    const int32 scope = selection ? kWalkMasterPages : kWalkDocumentPages;
    const engineRunState& run = GetEngineRunState();
    const appPrefsRec& prefs = GetAppPrefs();
    const int16 skipHidden = prefs.GetByte(kPrefsWalkSkipHiddenLayers);
    const int16 skipOffPage = prefs.GetByte(kPrefsWalkSkipOffPageItems);
    int32 count = 0;
    const int16 progress = prefs.GetByte(kPrefsShowProgress) ? 1 : 0;
    // This first walk has no visitor and only counts items for the progress display. It must use
    // the same range, scope and skip settings as the second walk, or the total would not match.
    if (progress && WalkDocumentPageItems(document, nullptr, nullptr, run.firstPage, run.lastPage, scope, skipHidden,
                                          skipOffPage, &count, nullptr, nullptr, 0) != 0)
        return false;
    VXCVHeronSortFrameCallback visitor(progress, progress ? count : 0, PMString(kHeronTitleKey));
    if (visitor.GetStatus() != 0)
        return false;
    visitor.SetDataTag(kBlobChartTag);
    // The walk's own answer is not looked at, so true means that the visitor ran, even if stop
    // ended it early.
    WalkDocumentPageItems(document, &visitor, nullptr, run.firstPage, run.lastPage, scope, skipHidden, skipOffPage,
                          nullptr, nullptr, stop, 0);
    return true;
}

int16 SortHeronFramesIfEnabled(IDocument* document, int16 enable, int16* stop)
{
    if (enable && GetAppPrefs().GetInt16(kPrefsReportForm) == kPrefsReportFormChart)
        SortHeronFrames(document, stop);
    return 1;
}

int16 DuplicateHeronTagRec(const heronTagRec* source, heronTagRec** copy, int16 status)
{
    if (status != 0)
        return status;
    Ptr block = NewPtr(kHeronTagRecSize);
    if (!block)
        return kHeronOutOfMemory;
    // A null source gives a record of zero bytes instead of an error.
    if (source)
        std::memcpy(block, source, kHeronTagRecSize);
    else
        std::memset(block, 0, kHeronTagRecSize);
    // Ownership passes to the caller through copy. With nowhere to put the block it is released
    // here, and the answer is still 0.
    if (copy)
        *copy = reinterpret_cast<heronTagRec*>(block);
    else
        DisposePtr(block);
    return 0;
}

int16 CopyHeronTagRec(heronTagRec* source, int16 disposeSource, heronTagRec* destination, int16 status)
{
    // If this test fails the source is not disposed of, even when disposeSource is set, so it
    // still belongs to the caller.
    if (status == 0 && source && destination) {
        std::memcpy(destination, source, kHeronTagRecSize);
        if (disposeSource)
            DisposePtr(reinterpret_cast<Ptr>(source));
    }
    return status;
}
