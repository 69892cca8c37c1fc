// The counting, collecting and checking page-item visitors (see FrameVisitors.h).
#include "engine/merge/FrameVisitors.h"

#include <cmath>
#include <cstring>

#include "common/StringHelpers.h"
#include "engine/pages/PageLocation.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/EngineStatus.h"
#include "engine/tags/KeyedBlob.h"
#include "engine/tags/TagFrames.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/IPageItemTypeUtils.h"
#include "platform/sdk/Utils.h"

// Filters, key lists and page-item visitors that gather or sort what one walk over a document
// meets. Each visitor's AcceptData takes in the item's record and its ProcessData then adds the
// result to the caller's list, counter or flag, so the two must run in that order for the same
// item. The link visitors share the linkRec decoded by their base class and are ready only if its
// handle could be made; the others set status to 0 themselves. The chart visitor keeps its results
// in the engine's two chart lists, which outlive it.
int16 FrameFilterAccepts(int32 mode, const UIDRef& item)
{
    if (mode == kFilterAllItems)
        return 1;
    if (mode != kFilterTextFrames && mode != kFilterOtherItems)
        return 0;
    Utils<IPageItemTypeUtils> types;
    const bool text = types && types->IsTextFrame(item);
    // Mode 0 wants text to be true and mode 1 wants it false. Without the type utilities text
    // stays false, so the item then passes as a non-text item.
    return (mode == kFilterTextFrames) == text ? 1 : 0;
}

void AppendKeyToList(PMString& list, const PMString& key, const PMString& separator, int16 allowDuplicates)
{
    if (!allowDuplicates && !list.IsEmpty()) {
        // An empty separator cannot split the list, and the search below would find it at the same
        // place forever. The key is therefore compared with the list as a whole.
        if (separator.IsEmpty()) {
            if (list == key)
                return;
        } else {
            const std::u16string whole = list.GetUTF16();
            const std::u16string sep = separator.GetUTF16();
            const std::u16string wanted = key.GetUTF16();
            // Looking for "12" in "123,45" compares "123", moves to position 4, compares "45" and
            // ends there, so the key is appended and gives "123,45,12".
            for (size_t at = 0;;) {
                const size_t end = whole.find(sep, at);
                if (whole.compare(at, end == std::u16string::npos ? std::u16string::npos : end - at, wanted) == 0)
                    return;
                if (end == std::u16string::npos)
                    break;
                at = end + sep.size();
            }
        }
    }
    if (!list.IsEmpty())
        list.Append(separator);
    list.Append(key);
}

// ---- Link-record members -------------------------------------------------------------

VXCVLinkFrameCallback::VXCVLinkFrameCallback()
{
    // Status is 1 until the handle exists, so a failed allocation leaves the visitor not ready and
    // the derived constructors start no progress display.
    status = 1;
    linkRec.auxKeyData = NewHandle(0);
    if (linkRec.auxKeyData)
        status = 0;
}

VXCVLinkFrameCallback::~VXCVLinkFrameCallback()
{
    // The handle is null when the constructor could not make it.
    if (linkRec.auxKeyData)
        DisposeHandle(linkRec.auxKeyData);
}

int16 VXCVLinkFrameCallback::AcceptData(Ptr data)
{
    if (!data)
        return 0;
    // The result 1 says only that the item has a record. A decoding error goes to VXCVEngineStatus
    // and does not stop ProcessData from being reached.
    VXCVEngineStatus = DecodeLinkRecord(data, 0, &linkRec, VXCVEngineStatus);
    return 1;
}

namespace {

PMString KeyText(const dbLinkRec& link)
{
    PMString key;
    key.SetPString(link.key);
    // The key is document data, so it must not be looked up as a string-table key.
    key.SetTranslatable(false);
    return key;
}

}  // namespace

VXCVCollectFrameLinkKeysCallback::VXCVCollectFrameLinkKeysCallback(int16 show, const PMString& title, int32 modeIn,
                                                                   PMString* keys, const PMString& sep,
                                                                   int16 duplicates)
    : keyList(keys), allowDuplicates(duplicates), separator(sep)
{
    mode = modeIn;
    if (status == 0)
        StartProgress(show, title);
}

int32 VXCVCollectFrameLinkKeysCallback::ProcessData()
{
    if (keyList)
        AppendKeyToList(*keyList, KeyText(linkRec), separator, allowDuplicates);
    return 0;
}

VXCVCheckForFrameLinksCallback::VXCVCheckForFrameLinksCallback(int16 show, int32 count, const PMString& title,
                                                               int16* flag)
    : resultFlag(flag)
{
    itemCount = count;
    if (status == 0)
        StartProgress(show, title);
}

int32 VXCVCheckForFrameLinksCallback::ProcessData()
{
    // The flag is not cleared between items. That does not change the outcome, because FinishItem
    // only ever adds it to the result.
    itemHasLink = 1;
    return 0;
}

int32 VXCVCheckForFrameLinksCallback::FinishItem()
{
    // The OR keeps what the caller's flag held before the walk, so the caller must set it to 0
    // first.
    if (resultFlag)
        *resultFlag = int16(*resultFlag | itemHasLink);
    return 0;
}

VXCVGetVxFrameLinkCountCallback::VXCVGetVxFrameLinkCountCallback(int16 show, int32* count, const PMString& title,
                                                                 int32 modeIn, ConstStringPtr filter)
    : linkCount(count), extractionFilter(filter)
{
    mode = modeIn;
    if (status == 0)
        StartProgress(show, title);
}

int32 VXCVGetVxFrameLinkCountCallback::ProcessData()
{
    // The counter goes up from the caller's own starting value. With a filter, only links whose
    // extraction record compares equal to it are counted.
    if (linkCount && (!extractionFilter || PStrCompare(linkRec.extractionRecord, extractionFilter) == 0))
        ++*linkCount;
    return 0;
}

// ---- Item lists ----------------------------------------------------------------------

namespace {

void AppendOnce(UIDList* list, UID uid)
{
    if (list && uid != kInvalidUID && !list->Contains(uid))
        list->Append(uid);
}

}  // namespace

VXCVCreateFrameListCallback::VXCVCreateFrameListCallback(int16 show, UIDList* list, const PMString& title)
    : frames(list)
{
    StartProgress(show, title);
    status = 0;
}

int32 VXCVCreateFrameListCallback::ProcessData()
{
    // The list is searched before IsTagFrame is called, so an item already listed is not examined
    // again.
    if (itemRef.db && frames && !frames->Contains(itemRef.uid) && !IsTagFrame(itemRef.db, itemRef.uid))
        AppendOnce(frames, itemRef.uid);
    return 0;
}

VXCVNameBoxCallback::VXCVNameBoxCallback(int16 show, UIDList* list, const PMString& title) : frames(list)
{
    dataTag = kBlobControlFrame;
    StartProgress(show, title);
    status = 0;
}

int32 VXCVNameBoxCallback::ProcessData()
{
    AppendOnce(frames, itemRef.uid);
    return 0;
}

VXCVNamedObjectCallback::VXCVNamedObjectCallback(int16 show, ConstStringPtr name, UIDList* list,
                                                 const PMString& title)
    : objectName(name), found(list)
{
    dataTag = kBlobObjectName;
    StartProgress(show, title);
    status = 0;
}

int16 VXCVNamedObjectCallback::AcceptData(Ptr data)
{
    // Only the pointer is kept, so ProcessData must run while this item's record still exists.
    nameRecord = data;
    return data ? 1 : 0;
}

int32 VXCVNamedObjectCallback::ProcessData()
{
    const Size size = nameRecord ? GetPtrSize(nameRecord) : 0;
    // Version (big-endian int32) and the name's length byte at least, and
    // the whole name: a shorter record counts as absent.
    if (size < 5 || !objectName)
        return 0;
    const auto* bytes = reinterpret_cast<const uint8*>(nameRecord);
    // The version is put together byte by byte, which gives the same value on any processor: 00 00
    // 00 01 is 1.
    const int32 version = int32(uint32(bytes[0]) << 24 | uint32(bytes[1]) << 16 | uint32(bytes[2]) << 8 | bytes[3]);
    // A three-letter name has length byte 3 and needs 5 + 3 = 8 bytes; a record of 7 is passed
    // over.
    if (version != 1 || Size(5 + bytes[4]) > size)
        return 0;
    // Byte 4 is the length byte, so the name can be compared in place as a Pascal string. A result
    // of 0 means equal here.
    if (PStrEqualNoCase(bytes + 4, objectName) == 0 && itemRef.db)
        AppendOnce(found, itemRef.uid);
    return 0;
}

VXCVThreadedTextFramesCallback::VXCVThreadedTextFramesCallback(UIDList* list, int16 remove, int16 show,
                                                               const PMString& title)
    : frames(list), removeMarks(remove)
{
    dataTag = kBlobThreadMark;
    StartProgress(show, title);
    status = 0;
}

int16 VXCVThreadedTextFramesCallback::AcceptData(Ptr)
{
    // The base read the current mode's store; marks are in Corvane's.
    Ptr mark = nullptr;
    int32 length = 0;
    const int16 found = GetPageItemBlob(itemRef.db, itemRef.uid, kBlobThreadMark, &mark, &length, kCorvaneMode);
    // Only the presence of the mark matters, so the returned block is freed at once.
    if (mark)
        DisposePtr(mark);
    return found ? 1 : 0;
}

int32 VXCVThreadedTextFramesCallback::ProcessData()
{
    AppendOnce(frames, itemRef.uid);
    if (removeMarks)
        SetPageItemBlob(itemRef.db, itemRef.uid, kBlobThreadMark, nullptr, 0, kCorvaneMode);
    return 0;
}

// ---- Chart sort ------------------------------------------------------------------------

namespace {

constexpr double kChartTolerance = 1e-8;

int32 PageIndexOf(const UIDRef& item)
{
    // The index stays -1 if the call sets none, and such an item sorts before those of page 0.
    int32 index = -1;
    GetItemPageInfo(item.db, item.uid, &index, nullptr, nullptr, nullptr, 1, 1, 1, nullptr);
    return index;
}

}  // namespace

VXCVHeronSortFrameCallback::VXCVHeronSortFrameCallback(int16 show, int32 count, const PMString& title)
{
    itemCount = count;
    StartProgress(show, title);
    status = 0;
}

int16 VXCVHeronSortFrameCallback::AcceptData(Ptr data)
{
    // A record shorter than its 268 bytes counts as absent.
    if (!data || GetPtrSize(data) < kHeronTagRecSize)
        return 0;
    VXCVEngineStatus = CopyHeronTagRec(reinterpret_cast<heronTagRec*>(data), 0, &chartTag, VXCVEngineStatus);
    return 1;
}

int32 VXCVHeronSortFrameCallback::ProcessData()
{
    // Both ways of adding a chart sort by chartPage, so it has to be set before either is called.
    chartPage = PageIndexOf(itemRef);
    if (chartTag.bytes[kHeronChartNumberOffset] == 0)
        AddUnnumberedChart();
    else
        AddNumberedChart();
    return 0;
}

void VXCVHeronSortFrameCallback::AddNumberedChart()
{
    PMString text;
    text.SetPString(chartTag.bytes + kHeronChartNumberOffset);
    int32 err = 0;
    const int32 number = text.GetAsNumber(&err);
    // A chart number that does not read as a number puts the chart in neither list.
    if (err != 0)
        return;
    std::vector<std::pair<int32, int32>>& charts = GetNumberedCharts();
    auto at = charts.begin();
    // Finds the first entry not below (page, number). With (0,2), (1,1), (1,3) in the list, chart
    // 2 of page 1 stops at (1,3) and goes before it; another (1,3) stops there too and is dropped
    // as a duplicate.
    while (at != charts.end() && !(at->first > chartPage || (at->first == chartPage && at->second >= number)))
        ++at;
    if (at != charts.end() && at->first == chartPage && at->second == number)
        return;
    charts.insert(at, {chartPage, number});
}

void VXCVHeronSortFrameCallback::AddUnnumberedChart()
{
    PMRect bounds;
    GetItemBoundsInPasteboard(itemRef.db, itemRef.uid, &bounds);
    std::vector<UIDRef>& charts = GetUnnumberedCharts();
    auto at = charts.begin();
    // Page and bounds of the listed charts are read afresh for each comparison. A chart at the
    // same place as a listed one goes after it, since only a strictly smaller position ends the
    // search.
    for (; at != charts.end(); ++at) {
        const int32 page = PageIndexOf(*at);
        if (page > chartPage)
            break;
        if (page != chartPage)
            continue;
        PMRect other;
        GetItemBoundsInPasteboard(at->db, at->uid, &other);
        // Tops closer than the tolerance count as one row, and the left edge then decides: with
        // equal tops, a chart at left 50 goes before one at left 200.
        const bool sameTop = std::abs(double(bounds.top - other.top)) < kChartTolerance;
        if (sameTop ? bounds.left < other.left - kChartTolerance : bounds.top < other.top - kChartTolerance)
            break;
    }
    charts.insert(at, itemRef);
}
