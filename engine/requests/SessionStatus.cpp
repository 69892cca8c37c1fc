// Session status, errors and output list (see SessionStatus.h).
#include "engine/requests/SessionStatus.h"

#include <cstring>
#include <string>

#include "common/FileLayer.h"
#include "common/StringHelpers.h"
#include "engine/reports/AssetRegistry.h"
#include "engine/reports/PreflightAssetList.h"
#include "engine/pages/TextFrames.h"
#include "engine/requests/RequestHandlers.h"
#include "engine/requests/RequestWrappers.h"
#include "engine/requests/SessionErrors.h"
#include "engine/run/MergeJobState.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/VXCVIdleTask.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/IDFile.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/ITextFrameColumn.h"
#include "platform/sdk/InterfacePtr.h"

namespace {

constexpr int32 kPascalMax = 255;
constexpr size_t kSessionErrorListBytes = sizeof(int32) * kSessionErrorSlots;

std::vector<outputListRec> gOutputList;
int16 gSingleRecord = 0;

// Where 1235 stands in the error log order: the kind asked for last (-1:
// none), the entries of that kind passed, the position in the order.
struct {
    int32 kind = -1;
    int32 passed = 0;
    int32 position = 0;
} gErrorCursor;

template <class T>
void Put(T* out, T value)
{
    if (out)
        *out = value;
}

int32 Count(const std::vector<resourceNoteRec>* list) { return list ? int32(list->size()) : 0; }

// A new Memory Manager block holding the text as a C string; null when it
// cannot be had.
char* NewCText(const std::string& text)
{
    Ptr block = NewPtr(Size(text.size() + 1));
    if (block)
        std::memcpy(block, text.c_str(), text.size() + 1);
    return block;
}

void ToPascal(const PMString& text, StringPtr out)
{
    if (out)
        PMStringToPStr(text, out, kPascalMax);
}

PMString FromPascal(const uint8* text)
{
    PMString s;
    PMStringFromPStr(s, text, false);
    return s;
}

PMString FromUTF8(const char* text)
{
    PMString s;
    if (text)
        s.SetFromUTF8(text);
    return s;
}

// The entry of the error log order for 1235; the outs were cleared.
int16 FetchLoggedError(const errorLogOrderEntry& entry, int32* value, StringPtr name, UIDRef* item, char** text)
{
    switch (entry.kind) {
    case kErrorLogText:
        return GetTextErrorLogEntry(entry.index, value, name, item, text) ? 0 : kNoSuchSessionError;
    case kErrorLogJob: {
        const std::vector<mergeLogEntry>& log = GetJobErrorLog();
        if (entry.index < 0 || entry.index >= int32(log.size()))
            return kNoSuchSessionError;
        if (text) {
            *text = NewCText(log[size_t(entry.index)].text.GetUTF8String());
            if (!*text)
                return kSessionOutOfMemory;
        }
        return 0;
    }
    case kErrorLogOverset: {
        const std::vector<mergeLogEntry>& log = GetOversetFrameLog();
        if (entry.index < 0 || entry.index >= int32(log.size()))
            return kNoSuchSessionError;
        const mergeLogEntry& e = log[size_t(entry.index)];
        Put(value, e.value);
        ToPascal(e.objectName, name);
        Put(item, e.item);
        return 0;
    }
    case kErrorLogResourceNote: {
        const std::vector<resourceNoteRec>* list = GetResourceCheckList(4);
        if (!list || entry.index < 0 || entry.index >= int32(list->size()))
            return kNoSuchSessionError;
        if (text) {
            *text = NewCText((*list)[size_t(entry.index)].text1.GetUTF8String());
            if (!*text)
                return kSessionOutOfMemory;
        }
        return 0;
    }
    default:
        return 0;
    }
}

}  // namespace

// ---- State ---------------------------------------------------------------------------

const std::vector<outputListRec>& GetSessionOutputList() { return gOutputList; }
void ClearSessionOutputList() { gOutputList.clear(); }

void ResetSessionErrorCursor()
{
    gErrorCursor.kind = -1;
    gErrorCursor.passed = 0;
    gErrorCursor.position = 0;
}

int16 GetTextErrorLogEntry(int32 index, int32* value, StringPtr name, UIDRef* item, char** text)
{
    const std::vector<mergeLogEntry>& log = GetTextErrorLog();
    if (index < 0 || index >= int32(log.size()))
        return 0;
    const mergeLogEntry& e = log[size_t(index)];
    if (text) {
        *text = NewCText(e.text.GetUTF8String());
        if (!*text)
            return 0;
    }
    Put(value, e.value);
    ToPascal(e.objectName, name);
    Put(item, e.item);
    return 1;
}

void AppendItemLogEntry(std::vector<mergeLogEntry>& log, const UIDRef& item, int32 value, const char* text,
                        int32 length)
{
    mergeLogEntry entry;
    entry.item = item;
    UIDRef named = item;
    if (item.db && item.uid != kInvalidUID && item.db->GetClass(item.uid) == kMultiColumnItemBoss) {
        InterfacePtr<ITextFrameColumn> column(item, IID_ITEXTFRAMECOLUMN);
        if (column && column->GetStoryUID() != kInvalidUID)
            entry.item = UIDRef(item.db, column->GetStoryUID());
        // Scripts name the frame, not its column.
        GetGraphicFrameOfColumn(item.db, item.uid, &named);
    }
    Str255 name = {0};
    if (named.db &&
        RequestObjectNameRecord(named.db, named.uid, name, nullptr, nullptr, nullptr, nullptr, nullptr) == 0)
        PMStringFromPStr(entry.objectName, name, false);
    entry.value = value;
    if (text && length > 0)
        entry.text.SetFromUTF8(text, length);
    log.push_back(entry);
}

int16 GetSingleRecordFlag() { return gSingleRecord; }
void SetSingleRecordFlag(int16 flag) { gSingleRecord = flag; }

// ---- Requests ------------------------------------------------------------------------

// 1206: p0 uint8* cancel request and p1 uint8* idle-step switch (in); out
// p2 session state, p3 percent complete, p4-p6 the entries of resource-check
// list 4, the overset frame log and the text error log, p7-p9 the driver's
// counters, p10 the 40 bytes of the session error list, p11-p13 the merge
// counters, p14-p15 the assets found and missing (int32* but p10). Answers
// the job error code.
namespace {

// 1206 and its price-session twin 567, slot for slot: the price request
// reads no cancel, answers the price session state and resource-check list
// 2 where the merge request answers its session state and overset log.
int16 AnswerSessionStatus(EngineRequest& request, bool price)
{
    VXCVMergeJob& job = GetMergeJob();
    if (const uint8* cancel = request.ArgAs<uint8>(0); cancel && !price)
        job.cancelRequest |= *cancel;
    if (const uint8* idleStep = request.ArgAs<uint8>(1))
        job.displayFlag = *idleStep;
    // The requester that polls the status drives the run on by one tick.
    if (job.displayFlag != 0)
        RunEngineIdleStep();

    Put(request.ArgAs<int32>(2), price ? job.priceSessionState : job.sessionState);
    Put(request.ArgAs<int32>(3), job.percentComplete);
    Put(request.ArgAs<int32>(4), Count(GetResourceCheckList(4)));
    Put(request.ArgAs<int32>(5), price ? Count(GetResourceCheckList(2)) : int32(GetOversetFrameLog().size()));
    Put(request.ArgAs<int32>(6), int32(GetTextErrorLog().size()));
    for (int32 k = 0; k < 3; ++k) {
        Put(request.ArgAs<int32>(7 + k), job.driverCounters[k]);
        Put(request.ArgAs<int32>(11 + k), GetMergeCounter(k + 1));
    }
    if (void* errors = request.Arg(10))
        std::memcpy(errors, GetSessionErrorList(), kSessionErrorListBytes);
    int32* found = request.ArgAs<int32>(14);
    int32* missing = request.ArgAs<int32>(15);
    if (found || missing)
        CountRegisteredAssets(found, missing);
    return int16(job.jobErrorCode);
}

}  // namespace

std::optional<int16> HandleGetMergeSessionStatus(EngineRequest& request) { return AnswerSessionStatus(request, false); }

std::optional<int16> HandleGetPriceSessionStatus(EngineRequest& request) { return AnswerSessionStatus(request, true); }

// 1253: out p0-p2 the entries of resource-check list 4, the overset frame
// log and the text error log, p3 the 40 bytes of the session error list.
std::optional<int16> HandleGetSessionCounters(EngineRequest& request)
{
    Put(request.ArgAs<int32>(0), Count(GetResourceCheckList(4)));
    Put(request.ArgAs<int32>(1), int32(GetOversetFrameLog().size()));
    Put(request.ArgAs<int32>(2), int32(GetTextErrorLog().size()));
    if (void* errors = request.Arg(3))
        std::memcpy(errors, GetSessionErrorList(), kSessionErrorListBytes);
    return int16(GetMergeJob().jobErrorCode);
}

// 1223: p0 int32* the code; p1 the reason (UTF-8 C text, optional), which
// scripts then read as a kind-4 entry of 1235.
std::optional<int16> HandleAddSessionError(EngineRequest& request)
{
    const int32* code = request.ArgAs<int32>(0);
    if (const char* reason = request.ArgAs<const char>(1); reason && reason[0])
        LogJobError(reason, int32(std::strlen(reason)));
    return code ? AddSessionError(*code) : int16(0);
}

// 1235: p0 int32* n and p1 int32* the kind filter (0: any), both needed;
// out p2 int32* kind, p3 int32* value, p4 Pascal text (256 bytes), p5
// UIDRef*, p6 char** a new C text.
std::optional<int16> HandleGetSessionError(EngineRequest& request)
{
    const int32* n = request.ArgAs<int32>(0);
    const int32* filter = request.ArgAs<int32>(1);
    if (!n || !filter)
        return 1;
    int32* kindOut = request.ArgAs<int32>(2);
    int32* value = request.ArgAs<int32>(3);
    StringPtr name = request.ArgAs<uint8>(4);
    UIDRef* item = request.ArgAs<UIDRef>(5);
    char** text = request.ArgAs<char*>(6);
    Put(kindOut, 0);
    Put(value, -1);
    if (name)
        name[0] = 0;
    Put(item, UIDRef());
    Put(text, static_cast<char*>(nullptr));

    if (*filter != gErrorCursor.kind || *n < gErrorCursor.passed) {
        gErrorCursor.kind = *filter;
        gErrorCursor.passed = 0;
        gErrorCursor.position = 0;
    }
    const std::vector<errorLogOrderEntry>& order = GetErrorLogOrder();
    for (;;) {
        if (gErrorCursor.position < 0 || gErrorCursor.position >= int32(order.size()))
            return kNoSuchSessionError;
        const errorLogOrderEntry entry = order[size_t(gErrorCursor.position)];
        ++gErrorCursor.position;
        if (*filter != 0 && entry.kind != *filter)
            continue;
        const bool wanted = gErrorCursor.passed == *n;
        ++gErrorCursor.passed;
        if (!wanted)
            continue;
        const int16 result = FetchLoggedError(entry, value, name, item, text);
        if (result == 0)
            Put(kindOut, entry.kind);
        return result;
    }
}

// 1241: p0 int32* the entry index (needed); out p1 name, p2 field name, p3
// link type text, p4 status text, p5 path (PMString* each), p6 int32* info
// code, p7 PMString* info text.
std::optional<int16> HandleGetAssetListEntry(EngineRequest& request)
{
    const int32* index = request.ArgAs<int32>(0);
    if (!index)
        return 1;
    const int16 given = GetAssetListEntry(*index, 0, request.ArgAs<PMString>(1), nullptr, request.ArgAs<PMString>(2),
                                          request.ArgAs<PMString>(3), request.ArgAs<PMString>(4),
                                          request.ArgAs<PMString>(5), request.ArgAs<int32>(6),
                                          request.ArgAs<PMString>(7), nullptr, nullptr);
    return given != 0 ? 0 : 1;
}

// 1251: p0 uint32* the index (needed); out p1-p3 texts 1 to 3 (Pascal, 256
// bytes each), p4-p5 texts 4 and 5 (char**, new UTF-8 C texts), p6 text 6
// (Pascal).
std::optional<int16> HandleGetOutputListEntry(EngineRequest& request)
{
    const uint32* index = request.ArgAs<uint32>(0);
    if (!index)
        return 1;
    StringPtr pascal[4] = {request.ArgAs<uint8>(1), request.ArgAs<uint8>(2), request.ArgAs<uint8>(3),
                           request.ArgAs<uint8>(6)};
    char** utf8[2] = {request.ArgAs<char*>(4), request.ArgAs<char*>(5)};
    for (StringPtr out : pascal)
        if (out)
            out[0] = 0;
    for (char** out : utf8)
        Put(out, static_cast<char*>(nullptr));
    if (*index >= gOutputList.size())
        return kNoSuchOutputEntry;
    const outputListRec& entry = gOutputList[*index];
    for (int32 k = 0; k < 2; ++k) {
        if (!utf8[k])
            continue;
        *utf8[k] = NewCText(entry.texts[3 + k].GetUTF8String());
        if (!*utf8[k]) {
            for (char** out : utf8)
                if (out && *out) {
                    DisposePtr(*out);
                    *out = nullptr;
                }
            return kSessionOutOfMemory;
        }
    }
    ToPascal(entry.texts[0], pascal[0]);
    ToPascal(entry.texts[1], pascal[1]);
    ToPascal(entry.texts[2], pascal[2]);
    ToPascal(entry.texts[5], pascal[3]);
    return 0;
}

// 1252: p0-p2 Pascal texts 1 to 3, p3-p4 UTF-8 C texts 4 and 5, p5 Pascal
// text 6; a missing one is an empty text.
std::optional<int16> HandleAddOutputListEntry(EngineRequest& request)
{
    outputListRec entry;
    entry.texts[0] = FromPascal(request.ArgAs<uint8>(0));
    entry.texts[1] = FromPascal(request.ArgAs<uint8>(1));
    entry.texts[2] = FromPascal(request.ArgAs<uint8>(2));
    entry.texts[3] = FromUTF8(request.ArgAs<char>(3));
    entry.texts[4] = FromUTF8(request.ArgAs<char>(4));
    entry.texts[5] = FromPascal(request.ArgAs<uint8>(5));
    gOutputList.push_back(entry);
    return 0;
}

// 1277: p0 PMString* out the POSIX path of the session's document (needed).
std::optional<int16> HandleGetSessionDocumentPath(EngineRequest& request)
{
    PMString* out = request.ArgAs<PMString>(0);
    if (!out)
        return 1;
    out->Clear();
    const UIDRef& jobDocument = GetEngineRunState().jobDocument;
    const VXCVMergeJob& job = GetMergeJob();
    std::string path;
    int16 preset = kNoSessionDocument;
    if (jobDocument.db || jobDocument.uid != kInvalidUID) {
        preset = 1;
        if (const IDFile* file = jobDocument.db ? jobDocument.db->GetSysFile() : nullptr)
            path = file->GetPath();
    } else if (job.outputDocument.db || job.outputDocument.uid != kInvalidUID) {
        preset = 1;
        path = job.jobDocumentFile.GetPath();
    }
    char posix[kPathBufferSize];
    if (path.empty() || MakePosixPath(posix, path.c_str(), false) != 0)
        return preset;
    out->SetFromUTF8(posix);
    return 0;
}
