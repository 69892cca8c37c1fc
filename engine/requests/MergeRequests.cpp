// Requests of the merge into the document: the frames of the current
// selection and the link of the frames of a list (580, 581), tag the page
// items of a list with a link or clear their links (582, 583), the pass-through mark of a placed
// image (587), the page items of a list that are control frames of one kind
// on a page range (589), the placed page of a PDF frame (1279), a master
// spread applied to the pages whose rules ask for it (620) and the link mark
// of a master spread (1407). The work is the walkers', the item records' and
// the master spreads'; this file only unpacks the requests.
#include "engine/merge/DocumentWalkers.h"
#include "engine/merge/ItemRecords.h"
#include "engine/pages/MasterSpreads.h"
#include "engine/requests/RequestHandlers.h"
#include "engine/tags/suites/SelectionWrappers.h"
#include "engine/tags/suites/SuiteInterfaces.h"
#include "platform/sdk/ISelectionUtils.h"
#include "platform/sdk/Utils.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/InterfacePtr.h"

namespace {

InterfacePtr<ISelectionManager> ActiveSelection()
{
    Utils<ISelectionUtils> selections;
    return InterfacePtr<ISelectionManager>(selections ? selections->QueryActiveSelection() : nullptr);
}

}  // namespace

// p0 UIDList* (replaced by the selected frames when the suite answers 0),
// b0 the suite's keep option. The suite's answer; 0 without a selection.
std::optional<int16> HandleCollectSelectedItems(EngineRequest& request)
{
    UIDList* out = request.ArgAs<UIDList>(0);
    if (!out)
        return int16(0);
    InterfacePtr<ISelectionManager> selection = ActiveSelection();
    InterfacePtr<IVXCVSuiteFrame> suite(
        selection ? static_cast<IVXCVSuiteFrame*>(selection->QueryInterface(IID_IVXCVSUITEFRAME)) : nullptr);
    if (!suite)
        return int16(0);
    UIDList frames;
    const int32 result = suite->GetSelectedFrames(frames, request.Inline<uint8>(0));
    if (result == 0)
        *out = frames;
    return int16(result);
}

// p0 UIDList* the frames, b0 redraw, p1 dbLinkRec* out: the link the frame
// suite reads for them. The suite's answer; 0 without the list or record.
std::optional<int16> HandleGetItemsLink(EngineRequest& request)
{
    const UIDList* items = request.ArgAs<const UIDList>(0);
    dbLinkRec* link = request.ArgAs<dbLinkRec>(1);
    if (!items || !link)
        return int16(0);
    return SuiteFrameGetLink(ActiveSelection(), *items, request.Inline<uint8>(0), *link, 0);
}

// p0 the item's UIDRef, p1 the int16 answer (1 marked, else 0).
std::optional<int16> HandleHasLinkList(EngineRequest& request)
{
    int16* answer = request.ArgAs<int16>(1);
    if (!answer)
        return std::nullopt;
    *answer = 0;
    if (const UIDRef* item = request.ArgAs<const UIDRef>(0))
        *answer = IsPassThroughImage(item->db, item->uid) ? 1 : 0;
    return int16(0);
}

// p0 UIDRef* the document, p1 the UIDList out.
std::optional<int16> HandleCollectNamedBoxesRequest(EngineRequest& request)
{
    const UIDRef* document = request.ArgAs<const UIDRef>(0);
    InterfacePtr<IDocument> doc(document ? document->db : nullptr, document ? document->uid : kInvalidUID,
                                IID_IDOCUMENT);
    return int16(HandleCollectNamedBoxes(doc, request.ArgAs<UIDList>(1)));
}

// p0 the UIDList in, int32 at 100 the kind, 104 the first and 108 the last
// page index (0-based), p1 the UIDList out.
std::optional<int16> HandleFilterItemsByRangeRequest(EngineRequest& request)
{
    return int16(HandleFilterItemsByRange(request.ArgAs<const UIDList>(0), request.Inline<int32>(100),
                                          request.Inline<int32>(104), request.Inline<int32>(108),
                                          request.ArgAs<UIDList>(1)));
}

// p0 the UIDList, p1 the extraction record name, p2 the style record name,
// p3 the rule name (Pascal strings, each may be null), p4 the locked byte,
// p5 the int32 record number.
std::optional<int16> HandleTagItemsRequest(EngineRequest& request)
{
    return HandleTagItems(request.ArgAs<const UIDList>(0), request.ArgAs<const uint8>(1),
                          request.ArgAs<const uint8>(2), request.ArgAs<const uint8>(3),
                          request.ArgAs<const uint8>(4), request.ArgAs<const int32>(5));
}

// p0 the UIDList.
std::optional<int16> HandleClearItemTagsRequest(EngineRequest& request)
{
    return HandleClearItemTags(request.ArgAs<const UIDList>(0));
}

// p0 the item's UIDRef, p1 the int32 page (1-based), p2 the int32 crop kind
// and p3 the int16 transparent flag (each null: the item's present value).
std::optional<int16> HandleSetPDFPageNumbers(EngineRequest& request)
{
    const UIDRef* item = request.ArgAs<const UIDRef>(0);
    const int32* page = request.ArgAs<const int32>(1);
    if (item && page)
        SetPlacedPDFPageNumber(item->db, item->uid, *page, request.ArgAs<const int32>(2),
                               request.ArgAs<const int16>(3));
    return int16(0);
}

// p0 the document's UIDRef, p1 the int32 index of the master spread (each
// may be null: the apply then answers 1).
std::optional<int16> HandleApplyMasterSpreadRequest(EngineRequest& request)
{
    return ApplyMasterSpreadToPages(request.ArgAs<const UIDRef>(0), request.ArgAs<const int32>(1));
}

// p0 the master spread's UID, p1 the uint8 out flag (may be null): whether
// the spread is among the master spreads that carry links.
std::optional<int16> HandleGetItemFlag(EngineRequest& request)
{
    if (uint8* flag = request.ArgAs<uint8>(1))
        *flag = uint8(GetMasterSpreadLinkFlag(request.ArgAs<const UID>(0)));
    return int16(0);
}
