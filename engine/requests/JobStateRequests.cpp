// Requests answered from the merge job state: the saved working copy of a
// driver job (1296), the sheet counter a driver resets for each output file
// (621), and the rules tag of a page item, written (624, 626) and read (625,
// 627) through the rules plug-in.
#include <cstring>

#include "common/StringHelpers.h"
#include "engine/pages/PageLocation.h"
#include "engine/requests/RequestHandlers.h"
#include "engine/requests/RequestWrappers.h"
#include "engine/run/JobLinkLists.h"
#include "engine/run/MergeJobState.h"
#include "platform/sdk/IDFile.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"

namespace {

// Copies the Pascal text into a tag field of `room` characters.
void PutTagText(uint8* tag, int32 offset, ConstStringPtr text, int32 room)
{
    if (!text)
        return;
    const int32 n = text[0] < room ? text[0] : room;
    tag[offset] = uint8(n);
    std::memcpy(tag + offset + 1, text + 1, size_t(n));
}

}  // namespace

// A driver that starts a new output file restarts the sheet numbers of the
// file; the job's sheet numbers run on across its files.
std::optional<int16> HandleResetSheetCounter(EngineRequest&)
{
    ResetSheetTotals(false);
    return int16(0);
}

// p0 PMString* path, p1 UIDRef*.
std::optional<int16> HandleGetOutputDocument(EngineRequest& request)
{
    PMString* path = request.ArgAs<PMString>(0);
    UIDRef* document = request.ArgAs<UIDRef>(1);
    if (path)
        path->Clear();
    if (document)
        *document = UIDRef();
    const VXCVMergeJob& job = GetMergeJob();
    if (job.outputDocumentSaved) {
        if (path)
            *path = job.outputDocumentFile.GetPathString();
        if (document)
            *document = job.outputDocument;
    }
    return 0;
}

// p0 the item's UIDRef*, p1 the rule-set name, p2 the key, p3 the
// search-criteria name (optional); all Pascal.
std::optional<int16> HandleApplyItemRule(EngineRequest& request)
{
    const UIDRef* item = request.ArgAs<const UIDRef>(0);
    ConstStringPtr setName = request.ArgAs<const uint8>(1);
    ConstStringPtr key = request.ArgAs<const uint8>(2);
    if (!item || !setName || !key)
        return std::nullopt;
    uint8 tag[kRulesTagSize] = {0};
    const int32 version = kRulesTagCurrentVersion;
    std::memcpy(tag + kRulesTagVersion, &version, sizeof version);
    PutTagText(tag, kRulesTagSetName, setName, 255);
    PutTagText(tag, kRulesTagKey, key, kRulesTagKeyRoom);
    PutTagText(tag, kRulesTagCriteria, request.ArgAs<const uint8>(3), 255);
    return RequestSetItemRulesTag(item->db, item->uid, tag);
}

// p0 the item's UIDRef*; outs p1 the rule-set name, p2 the key, p3 the
// search-criteria name (Str255 each), p4 the page name (Str255), p5 the
// int32 page number counted from 1 (0: not on a page).
std::optional<int16> HandleGetItemRule(EngineRequest& request)
{
    const UIDRef* item = request.ArgAs<const UIDRef>(0);
    if (!item)
        return std::nullopt;
    uint8 tag[kRulesTagSize] = {0};
    const int16 result = RequestItemRulesTag(item->db, item->uid, tag, nullptr);
    if (result != 0)
        return result;
    const int32 fields[3] = {kRulesTagSetName, kRulesTagKey, kRulesTagCriteria};
    for (int32 k = 0; k < 3; ++k)
        if (StringPtr out = request.ArgAs<uint8>(1 + k))
            PStrCopy(out, tag + fields[k]);
    int32 pageIndex = -1;
    Str255 pageName = {0};
    GetItemPageInfo(item->db, item->uid, &pageIndex, nullptr, pageName, nullptr, 0, 0, 0, nullptr);
    if (StringPtr name = request.ArgAs<uint8>(4))
        PStrCopy(name, pageName);
    if (int32* number = request.ArgAs<int32>(5))
        *number = pageIndex + 1;
    return 0;
}
