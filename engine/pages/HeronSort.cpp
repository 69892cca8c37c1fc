// Chart-frame sorting and the copying of chart tag records.
#include "engine/pages/HeronSort.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/tags/KeyedBlob.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IGeometry.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IPageList.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/ISpreadList.h"
#include "platform/sdk/InterfacePtr.h"

namespace {

constexpr int32 kPrefsReportFormChart = 3;
constexpr int16 kHeronOutOfMemory = 312;

UIDList gHeronFrames;

bool HasChartTag(IDataBase* db, UID uid)
{
    Ptr data = nullptr;
    int32 length = 0;
    const bool found =
        GetBlobItem(db, uid, kBlobStorePageItem, kBlobChartTag, &data, &length, GetCurrentProductMode()) != 0;
    if (data)
        DisposePtr(data);
    return found;
}

struct ChartFrame {
    int32 page;
    PMRect bounds;
    UID uid;
};

}   // namespace

const UIDList& GetHeronFrameList() { return gHeronFrames; }

void ResetHeronSortState()
{
    engineRunState& run = GetEngineRunState();
    run.heronSortText1[0] = 0;
    run.heronSortText2[0] = 0;
    gHeronFrames = UIDList();
}

int16 HasLayoutSelection(IPMUnknown*, int16* selection)
{
    if (selection)
        *selection = 0;
    return 1;
}

bool SortHeronFrames(IDocument* document, int16* stop)
{
    if (!gHeronFrames.IsEmpty())
        return false;
    IDataBase* db = document ? document->GetDocumentDataBase() : nullptr;
    InterfacePtr<ISpreadList> spreads(document, IID_ISPREADLIST);
    InterfacePtr<IPageList> pages(document, IID_IPAGELIST);
    if (!db || !spreads || !pages)
        return false;
    const engineRunState& run = GetEngineRunState();
    const bool whole = run.firstPage == 0 && run.lastPage == 0;
    std::vector<ChartFrame> found;
    for (int32 s = 0; s < spreads->GetSpreadCount(); ++s) {
        InterfacePtr<ISpread> spread(db, spreads->GetNthSpreadUID(s), IID_ISPREAD);
        for (int32 p = 0; spread && p < spread->GetNumPages(); ++p) {
            const int32 number = pages->GetPageIndex(spread->GetNthPageUID(p)) + 1;
            if (!whole && (number < run.firstPage || number > run.lastPage))
                continue;
            UIDList items(db);
            spread->GetItemsOnPage(p, &items);
            UIDList tree(db);
            for (UID item : items) {
                tree.Append(item);
                if (InterfacePtr<IHierarchy> h(db, item, IID_IHIERARCHY); h)
                    h->GetDescendents(&tree, IID_IHIERARCHY);
            }
            for (UID uid : tree) {
                if (stop && *stop)
                    break;
                if (!HasChartTag(db, uid))
                    continue;
                InterfacePtr<IGeometry> geometry(db, uid, IID_IGEOMETRY);
                found.push_back({number, geometry ? geometry->GetBounds() : PMRect(), uid});
            }
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const ChartFrame& a, const ChartFrame& b) {
        if (a.page != b.page)
            return a.page < b.page;
        if (a.bounds.top != b.bounds.top)
            return a.bounds.top < b.bounds.top;
        return a.bounds.left < b.bounds.left;
    });
    gHeronFrames = UIDList(db);
    for (const ChartFrame& f : found)
        if (!gHeronFrames.Contains(f.uid))
            gHeronFrames.Append(f.uid);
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
    if (source)
        std::memcpy(block, source, kHeronTagRecSize);
    else
        std::memset(block, 0, kHeronTagRecSize);
    if (copy)
        *copy = reinterpret_cast<heronTagRec*>(block);
    else
        DisposePtr(block);
    return 0;
}

int16 CopyHeronTagRec(heronTagRec* source, int16 disposeSource, heronTagRec* destination, int16 status)
{
    if (status == 0 && source && destination) {
        std::memcpy(destination, source, kHeronTagRecSize);
        if (disposeSource)
            DisposePtr(reinterpret_cast<Ptr>(source));
    }
    return status;
}
