// The preflight requests: 616 makes the clones of the placements that
// records share, 617 moves them over their frames, 618 checks that the results stored with a
// document still fit it, its data source and the records asked for.
#include "engine/reports/PreflightClones.h"
#include "engine/reports/PreflightResults.h"
#include "engine/requests/RequestHandlers.h"

// p0 UIDRef* document, p1 p2 int32* first and last record, p3 p4 int32*
// records per pass and sequencing, out p5 uint8* the dialog's answer, p6
// bool* results unusable.
std::optional<int16> HandleReadPreflightInfoRequest(EngineRequest& request)
{
    return HandleReadPreflightInfo(request.ArgAs<const UIDRef>(0), request.ArgAs<const int32>(1),
                                   request.ArgAs<const int32>(2), request.ArgAs<const int32>(3),
                                   request.ArgAs<const int32>(4), request.ArgAs<uint8>(5), request.ArgAs<bool>(6));
}

// p0 UIDRef* document, p1 bool* stopped (out).
std::optional<int16> HandleClonePreflightObjectsRequest(EngineRequest& request)
{
    return HandleClonePreflightObjects(request.ArgAs<const UIDRef>(0), request.ArgAs<bool>(1));
}

// p0 UIDRef* document, p1 int16* no page rules (out), p2 int32* mode, p3
// int16* parent-page rules (out); the two outs only for mode 3.
std::optional<int16> HandleAlignPreflightClonesRequest(EngineRequest& request)
{
    return HandleAlignPreflightClones(request.ArgAs<const UIDRef>(0), request.ArgAs<int16>(1),
                                      request.ArgAs<const int32>(2), request.ArgAs<int16>(3));
}
