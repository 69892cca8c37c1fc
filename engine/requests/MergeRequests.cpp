// Requests of the merge into the document: the page items of a list that are
// control frames of one kind on a page range (589). The work is the
// walkers'; this file only unpacks the request.
#include "engine/merge/DocumentWalkers.h"
#include "engine/requests/RequestHandlers.h"

// p0 the UIDList in, int32 at 100 the kind, 104 the first and 108 the last
// page index (0-based), p1 the UIDList out.
std::optional<int16> HandleFilterItemsByRangeRequest(EngineRequest& request)
{
    return int16(HandleFilterItemsByRange(request.ArgAs<const UIDList>(0), request.Inline<int32>(100),
                                          request.Inline<int32>(104), request.Inline<int32>(108),
                                          request.ArgAs<UIDList>(1)));
}
