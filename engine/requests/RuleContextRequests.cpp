// Requests 566 (Tarifex) and 1203 (Corvane): a script that a rule action
// started reads back the context of the evaluation that started it, from the
// description the last evaluation left (RequestWrappers.h).
#include <cstring>

#include "engine/requests/RequestHandlers.h"
#include "engine/requests/RequestWrappers.h"
#include "engine/run/MergeJobState.h"
#include "engine/shell/EngineGlobals.h"
#include "platform/sdk/UIDRef.h"

namespace {

constexpr int16 kNoRunActive = -6022;

template <class T>
T At(const uint8* record, size_t offset)
{
    T value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

void CopyInt32(const EngineRequest& request, int32 k, const uint8* record, size_t offset)
{
    if (int32* out = request.ArgAs<int32>(k))
        *out = At<int32>(record, offset);
}

void CopyPascal(const EngineRequest& request, int32 k, const uint8* record, size_t offset)
{
    if (uint8* out = request.ArgAs<uint8>(k))
        std::memcpy(out, record + offset, size_t(record[offset]) + 1);
}

}  // namespace

// P0 record number as the rules see it, P1 page number, P2 spread index, P3
// rule-set name, P4 page number, P5 spread index, P6 merge command code, P7
// the item's UIDRef, P8 key value, P9-P12 extraction record, key, search
// criteria and style names. Every given out is filled; outside a run the
// Corvane request answers -6022 all the same.
std::optional<int16> HandleGetRuleContext(EngineRequest& request)
{
    const uint8* r = GetRuleRequestRecord();
    CopyInt32(request, 0, r, 560);
    CopyInt32(request, 1, r, 564);
    CopyInt32(request, 2, r, 568);
    CopyPascal(request, 3, r, 304);
    CopyInt32(request, 4, r, 4);
    CopyInt32(request, 5, r, 8);
    if (int32* command = request.ArgAs<int32>(6))
        *command = GetEngineRunState().mergeCommand;
    if (UIDRef* item = request.ArgAs<UIDRef>(7))
        *item = UIDRef(At<IDataBase*>(r, 16), UID(At<int32>(r, 24)));
    CopyInt32(request, 8, r, 576);
    CopyPascal(request, 9, r, 580);
    CopyPascal(request, 10, r, 836);
    CopyPascal(request, 11, r, 1092);
    CopyPascal(request, 12, r, 1348);
    if (request.Code() == kGetMergeSessionInfoMsg && GetMergeJob().runState == 0)
        return kNoRunActive;
    return 0;
}
