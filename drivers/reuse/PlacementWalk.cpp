// The placements of an output file, record by record and page by page (see
// PlacementWalk.h).
#include "drivers/reuse/PlacementWalk.h"

#include "drivers/reuse/JobFileText.h"

void WalkPlacements(const JobFileWriter& w, const PlacementHooks& hooks)
{
    int32 record = -1, page = -1;
    PageEntry pe;
    auto closePage = [&] {
        hooks.closePage();
        page = -1;
    };
    auto closeRecord = [&] {
        closePage();
        hooks.closeRecord();
        record = -1;
    };
    for (const ObjectFileEntry& e : ObjectFileTable()) {
        if (w.Result() != 0)
            break;
        // A repeat that found no object has nothing to place.
        if (e.fileName.empty())
            continue;
        if (e.pageEntry >= 0 && size_t(e.pageEntry) < PageTable().size())
            pe = PageTable()[size_t(e.pageEntry)];
        if (record != -1 && pe.recordNumber != record)
            closeRecord();
        else if (page != -1 && pe.pageInfo != page)
            closePage();
        if (pe.recordNumber != record) {
            hooks.openRecord(pe);
            record = pe.recordNumber;
        }
        if (pe.pageInfo != page) {
            hooks.openPage(pe);
            page = pe.pageInfo;
        }
        hooks.place(e);
    }
    if (record != -1 && w.Result() == 0)
        closeRecord();
}
