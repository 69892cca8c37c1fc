// The start and poll of a driver's job and the job-protocol step handlers
// (see DriverJob.h).
#include "engine/requests/DriverJob.h"
#include "engine/requests/SessionRequests.h"

#include <algorithm>
#include <iterator>

#include "common/StringHelpers.h"
#include "engine/fetch/RuleStep.h"
#include "engine/pages/ItemGeometry.h"
#include "engine/pages/ReusableItems.h"
#include "engine/reports/ResourceCheck.h"
#include "engine/requests/DocumentFonts.h"
#include "engine/requests/DriverSteps.h"
#include "engine/requests/DriverTable.h"
#include "engine/requests/RequestWrappers.h"
#include "engine/run/DocumentBuild.h"
#include "engine/run/JobLinkLists.h"
#include "engine/run/MergeJobState.h"
#include "engine/run/RecordPasses.h"
#include "engine/shell/Alerts.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/EngineScripts.h"
#include "engine/shell/EngineState.h"

namespace {

constexpr int32 kPrefsJobOutputOption = 9033;   // byte, set by the output parameters
constexpr int32 kPrefsJobOutputValue = 9037;    // int16
constexpr int16 kNoDriverForFormat = -1;
constexpr int16 kStepFailed = -1;
constexpr int32 kPrefsConvertSmartTags = 3133;   // also when a driver builds the document
constexpr int32 kPrefsPassPageLimitOn = 9024;    // byte: a pass holds at most 250 pages
constexpr int32 kPrefsPassPageLimit = 9028;      // int32: else at most this many
constexpr int32 kDefaultPassPageLimit = 250;
constexpr int32 kEndOfDataWarning = 198;

struct JobBlockReply : ModuleAreaAccess {
    uint8 bytes[kJobBlockReplySize];
};

bool IsOpen(const UIDRef& document) { return document.db != nullptr && document.uid != kInvalidUID; }

// Sends 306 or 307 to the driver with the two areas as filled by the caller.
int16 SendToDriver(uint32 driver, int32 code, JobBlockReply& reply, ModuleParams& params)
{
    reply.Set<uint32>(kJobBlockDriverCode, driver);
    ModuleMessage message{};
    message.status = kModuleStatusPreset;
    message.requestCode = code;
    message.reply = &reply;
    message.params = &params;
    if (const int32 routed = SendModuleMessage(driver, 0, &message); routed != 0)
        return int16(routed);
    return int16(message.status);
}

// The engine answers the driver's pending step at once, with the engine
// status as the result; the status is the driver's to handle now, so no
// alert shows it afterwards.
void AnswerStepNow(int32 extra = 0)
{
    SendDriverJobEvent(VXCVEngineStatus, extra);
    VXCVEngineStatus = 0;
}

}  // namespace

int16 StartDriverJob(int32 formatId)
{
    const uint32 driver = FindDriverModuleCode(formatId);
    if (driver == 0)
        return kNoDriverForFormat;

    const VXCVMergeJob& job = GetMergeJob();
    const appPrefsRec& prefs = GetAppPrefs();
    const UIDRef& document = GetEngineRunState().jobDocument;
    JobBlockReply reply{};
    ModuleParams params{};
    const int32 currentRecord = job.currentRecord + 1;
    reply.Set<IDataBase*>(kJobBlockDocument, document.db);
    reply.Set<int32>(kJobBlockDocumentUID, int32(document.uid));
    reply.Set<int32>(kJobBlockCurrentRecord, currentRecord);
    reply.Set<int32>(kJobBlockRunEnd, currentRecord + job.recordsToProcess);
    reply.Set<int32>(kJobBlockRecordsPerPass, job.recordsPerPass);
    reply.Set<int32>(kJobBlockSequencing, job.sequencing);
    reply.Set<int32>(kJobBlockSequenceBase, job.sequenceBase);
    reply.Set<int32>(kJobBlockRangeStart, job.rangeStart);
    reply.Set<int32>(kJobBlockRangeEnd, job.rangeEnd);
    reply.Set<int32>(kJobBlockPassCount, job.passCount);
    reply.Set<uint8>(kJobBlockOutputOption, prefs.GetByte(kPrefsJobOutputOption));
    reply.Set<uint8>(kJobBlockModuleDriven, *GetModuleDrivenRunFlagAddress());
    reply.Set<uint8>(kJobBlockAlertsForcedOn, *GetAlertsForcedOnFlagAddress());
    reply.Set<int16>(kJobBlockOutputValue, prefs.GetInt16(kPrefsJobOutputValue));
    // The session's channels stay the engine's for the job.
    const mergeSessionRec& session = GetMergeSession();
    reply.Set<const IDFile*>(kJobBlockSessionStateFile,
                             session.sessionStateFile.GetPath().empty() ? nullptr : &session.sessionStateFile);
    reply.Set<int32>(kJobBlockSessionStateStep, session.sessionStateInterval);
    reply.Set<const IDFile*>(kJobBlockResponseFile,
                             session.responseFile.GetPath().empty() ? nullptr : &session.responseFile);
    reply.Set<int32>(kJobBlockResponseStep, session.responseInterval);
    reply.Set<const PMString*>(kJobBlockStatusURL, session.statusUrl.IsEmpty() ? nullptr : &session.statusUrl);
    reply.Set<int32>(kJobBlockStatusStep, session.statusInterval);
    params.Set<int32>(kJobBlockVariablePages, int32(CountVariablePages(nullptr)));
    return SendToDriver(driver, kStartOutputJobMsg, reply, params);
}

int16 PollDriverJobStatus(int32 formatId, const DriverPollArgs& args)
{
    const uint32 driver = FindDriverModuleCode(formatId);
    if (driver == 0)
        return kNoDriverForFormat;
    JobBlockReply reply{};
    ModuleParams params{};
    params.SetArg(0, args.running);
    params.SetArg(1, args.second);
    params.SetArg(2, args.percent);
    for (int32 k = 0; k < 3; ++k)
        params.SetArg(3 + k, args.counters[k]);
    params.SetArg(6, args.cancel);
    params.SetArg(7, args.display);
    return SendToDriver(driver, kGetOutputJobStatusMsg, reply, params);
}

// ---- Request handlers ----------------------------------------------------------

std::optional<int16> HandleDriverOpenOutputDocument(EngineRequest& request)
{
    if (!IsOpen(GetMergeJob().outputDocument)) {
        VXCVEngineStatus = OpenOutputDocument(request.ArgAs<UIDRef>(0), VXCVEngineStatus);
        // The reopened copy goes with the link lists saved with it (530).
        VXCVEngineStatus = RestoreJobLists(VXCVEngineStatus);
    } else
        AnswerStepNow();
    return 0;
}

std::optional<int16> HandleDriverCloseOutputDocument(EngineRequest& request)
{
    UIDRef* ref = request.ArgAs<UIDRef>(0);
    if (IsOpen(GetMergeJob().outputDocument)) {
        VXCVEngineStatus = CloseOutputDocument(ref, VXCVEngineStatus);
    } else {
        if (ref)
            *ref = UIDRef();
        AnswerStepNow();
    }
    return 0;
}

std::optional<int16> HandleSetJobRecordRange(EngineRequest& request)
{
    VXCVMergeJob& job = GetMergeJob();
    job.rangeStart = request.Inline<int32>(100);
    job.rangeEnd = request.Inline<int32>(104);
    return 0;
}

// ---- A driver's record batch --------------------------------------------------

driverBatchValues& GetDriverBatchValues()
{
    static driverBatchValues values;
    return values;
}

// ---- What the steps decide ---------------------------------------------------------

int32 OutputKindOfFormatName(ConstStr255Param name)
{
    // In the order they are tried.
    static constexpr struct {
        const char* name;
        int32 kind;
    } kKinds[] = {{"None", 0}, {"Native", 1}, {"EPS", 2},  {"PDF", 3}, {"PostScript", 4},
                  {"VIPP", 6}, {"PPML", 5},   {"JDT", 8}, {"VPS", 7}};
    if (!name)
        return 0;
    for (const auto& k : kKinds)
        if (CStrEqualPStrNoCase(k.name, name) == 0)
            return k.kind;
    return 0;
}

bool ResourceWarningsWanted(uint32 sender, const resourceCheckCounts& counts)
{
    if (counts.frames != 0 || counts.textFrames != 0 || counts.missingFonts != 0)
        return true;
    if (counts.placedItems != 0 && sender == kOPSDriverModuleCode)
        return true;
    return counts.linkedItems != 0 && (sender == kVPSDriverModuleCode || sender == kPPMLDriverModuleCode);
}

namespace {

// The page sets a driver's merged document is built with: as many as keep a
// pass within the page limit, at most the driver's maximum; one when the
// driver does not ask, or when page rules decide the pages.
int32 DriverPassCount(bool computePasses, int32 maxPasses)
{
    if (!computePasses || GetPageRuleCount() != 0)
        return 1;
    const appPrefsRec& prefs = GetAppPrefs();
    const int32 pages = GetMergeJob().templatePageCount;
    const int32 limit =
        prefs.GetByte(kPrefsPassPageLimitOn) ? kDefaultPassPageLimit : prefs.GetInt32(kPrefsPassPageLimit);
    // A document without pages, or a limit below one page, still gets one
    // page set rather than a division by zero or none at all.
    if (pages <= 0 || limit <= 0)
        return 1;
    int32 passes = (limit + pages - 1) / pages;
    if (maxPasses > 0)
        passes = std::min(passes, maxPasses);
    return std::max(passes, 1);
}

int32 ValueAt(const EngineRequest& request, int32 k)
{
    const int32* value = request.ArgAs<const int32>(k);
    return value ? *value : 0;
}

}  // namespace

// ---- Step handlers -------------------------------------------------------------------

// p0 the output document, i100 the first record (1-based), i104 the end of
// the batch, i108 records per pass, i112 the sequencing kind, b0 count the
// sheets, p1 int32 out the records processed, b1 and b2 two options, p2-p7
// the run's geometry (16.16), b3 show progress, p8-p10 the job counters.
std::optional<int16> HandleMergeRecordRange(EngineRequest& request)
{
    const UIDRef* output = request.ArgAs<const UIDRef>(0);
    if (!output)
        return kStepFailed;
    VXCVMergeJob& job = GetMergeJob();
    const int32 first = request.Inline<int32>(100);
    const int32 last = request.Inline<int32>(104);
    if (first >= 1 && first <= job.recordCount)
        job.currentRecord = first - 1;
    job.recordsProcessed = 0;
    job.recordsToProcess = std::clamp(last - first, 0, std::max(job.recordCount, 0));
    job.recordsPerPass = request.Inline<int32>(108);
    job.sequencing = request.Inline<int32>(112);

    driverBatchValues& batch = GetDriverBatchValues();
    batch.option1 = request.Inline<uint8>(1);
    batch.option2 = request.Inline<uint8>(2);
    // The reuse drivers' options: each picture the build pass places is
    // recorded and a repeat of it is marked instead of placed again (575
    // reads the mark), found by size rather than by position when the second
    // is set. The counting pass places nothing, so it records nothing.
    reuseRunSettings reuse;
    reuse.reuseAnalysis = uint8(batch.option1 != 0 && request.Inline<uint8>(0) != 0);
    reuse.matchingMode = batch.option2;
    reuse.templatePageCount = job.templatePageCount;
    SetReuseRunSettings(reuse);
    runGeometrySettings geometry;
    geometry.additionA = ValueAt(request, 2);
    geometry.additionB = ValueAt(request, 3);
    geometry.additionC = ValueAt(request, 4);
    geometry.additionD = ValueAt(request, 5);
    geometry.mediaBoxWidth = ValueAt(request, 6);
    geometry.mediaBoxHeight = ValueAt(request, 7);
    SetRunGeometrySettings(geometry);
    // A counter the driver leaves out keeps its value.
    if (const int32* jobNumber = request.ArgAs<const int32>(8))
        batch.jobNumber = *jobNumber;
    if (const int32* jobCount = request.ArgAs<const int32>(9))
        batch.jobCount = *jobCount;
    if (const int32* jobsToProcess = request.ArgAs<const int32>(10))
        batch.jobsToProcess = *jobsToProcess;

    const bool countSheets = request.Inline<uint8>(0) != 0;
    int16 failed = 0;
    // The count (pass 0) only answers how many records of the range fit the
    // output: the building pass after it merges the same records into the
    // same pages, in the same command sequence, which the driver rolls back,
    // and does all a merge here would do (data placed and composed, frames
    // logged, fonts noted), so each log entry and session count comes from
    // one pass, as in a merge no driver runs. With the reuse option a repeat
    // the building pass marks keeps its frame empty: the driver places the
    // object made for the first placement there.
    if (!countSheets)
        VXCVEngineStatus = CountRecordsOfPass(output->db, output->uid, VXCVEngineStatus);
    else
        VXCVEngineStatus = MergeRecordsIntoDocument(output->db, output->uid, GetAppPrefs().GetInt16(kPrefsMergeOrder),
                                                    true, request.Inline<uint8>(3) != 0, &failed,
                                                    VXCVEngineStatus);
    UpdateDataEndFlag();
    if (job.dataEndReached && job.dataEndWarning) {
        ShowErrorNumber(nullptr, kEndOfDataWarning);
        job.dataEndWarning = 0;
    }
    if (int32* processed = request.ArgAs<int32>(1))
        *processed = job.recordsProcessed;
    if (countSheets)
        AccumulateSheetCounters();
    // A pass that left an error failed too: the driver must not go on as if
    // the batch had been merged.
    return failed != 0 || VXCVEngineStatus != 0 ? kStepFailed : 0;
}

// p0 the job document, b0 copy the document's fonts first. The document
// watch answers the step once the working copy is saved.
std::optional<int16> HandlePrepareJobDocument(EngineRequest& request)
{
    const UIDRef* document = request.ArgAs<const UIDRef>(0);
    int16 status = VXCVEngineStatus;
    if (request.Inline<uint8>(0))
        status = CopyDocumentFontsToTemp(document, status);
    status = SaveJobDocumentCopy(document, status);
    VXCVEngineStatus = SnapshotJobLists(status);
    return 0;
}

// p0 the format name, p1 the prefix, p2 the suffix (Pascal texts), p3 the
// name buffer (in and out, required).
std::optional<int16> HandleBuildOutputFileName(EngineRequest& request)
{
    StringPtr name = request.ArgAs<uint8>(3);
    if (!name)
        return kStepFailed;
    return BuildOutputFileName(OutputKindOfFormatName(request.ArgAs<const uint8>(0)),
                               request.ArgAs<const uint8>(1), request.ArgAs<const uint8>(2), name);
}

// p0 the job document, b0 the operator may be asked, p4 show progress (byte,
// 1 when absent), p5 the text check (in) and a flag byte (out), p6 read the
// placed items (byte, yes when absent), p7-p9 flag bytes out. Answered at
// once: extra 1 when the operator chose to abort.
std::optional<int16> HandleDriverCheckResources(EngineRequest& request)
{
    const uint8* progress = request.ArgAs<const uint8>(4);
    uint8* textCheck = request.ArgAs<uint8>(5);
    VXCVEngineStatus = CheckDocumentResources(request.ArgAs<const UIDRef>(0), progress ? *progress : 1,
                                              textCheck ? 1 : 0, VXCVEngineStatus);
    resourceCheckCounts counts;
    CountFrameResourceNotes(&counts.frames);
    CountTextFrameResourceNotes(&counts.textFrames);
    CountMissingResourceNotes(&counts.missingFonts);
    const uint8* placed = request.ArgAs<const uint8>(6);
    if (!placed || *placed)
        GetPlacedItemCounts(&counts.placedItems, &counts.linkedItems);
    // The check reports no flags of its own yet: each given flag byte is 0.
    for (int32 k : {5, 7, 8, 9})
        if (uint8* flag = request.ArgAs<uint8>(k))
            *flag = 0;

    const uint32 sender = request.reply.senderCode;
    int32 extra = 0;
    if (request.Inline<uint8>(0) && ResourceWarningsWanted(sender, counts))
        extra = AskOutputWarnings(sender, counts.frames != 0, counts.textFrames != 0, counts.missingFonts != 0,
                                  counts.placedItems != 0, counts.linkedItems != 0) == 1
                    ? 1
                    : 0;
    ClearFrameResourceNotes();
    ClearPlacedItemCounts();
    ClearTextFrameResourceNotes();
    ClearMissingResourceNotes();
    AnswerStepNow(extra);
    return 0;
}

// p0 the job document, p1 the folder for the font files, p2 the font-file
// list, p3 the int32 file count, p4 show progress (byte, 1 when absent).
// Answered at once with the font box's status, which then shows no alert.
std::optional<int16> HandleWriteFontBox(EngineRequest& request)
{
    const uint8* progress = request.ArgAs<const uint8>(4);
    VXCVEngineStatus = HandleDriverBuildFontBox(request.ArgAs<const UIDRef>(0), request.ArgAs<const PMString>(1),
                                                request.ArgAs<psFontRec*>(2), request.ArgAs<int32>(3),
                                                progress ? *progress : 1, VXCVEngineStatus);
    AnswerStepNow(0);
    return 0;
}

// p0 the job document, i100 the most passes, b0 optimise the document, b1
// show progress, b2 compute the passes, b3 copy sections, b4 prepare pages.
std::optional<int16> HandleDriverMergeDocument(EngineRequest& request)
{
    const UIDRef* document = request.ArgAs<const UIDRef>(0);
    if (!document)
        return kStepFailed;
    const appPrefsRec& prefs = GetAppPrefs();
    RunWorkflowPreprocessingScript();
    if (prefs.GetByte(kPrefsConvertSmartTags)) {
        ConvertDocumentSmartTags(*document);
        GetMergeRunState().smartTagsConverted = 1;
    }
    if (request.Inline<uint8>(0))
        OptimizeDocument(document->db, document->uid);
    VXCVEngineStatus = ResetJobLists(document->db, document->uid, VXCVEngineStatus);
    GetMergeJob().passCount = DriverPassCount(request.Inline<uint8>(2) != 0, request.Inline<int32>(100));
    VXCVEngineStatus = BuildDocument(document->db, document->uid, prefs.GetByte(kPrefsPassPageLimitOn) == 1,
                                     request.Inline<uint8>(1) != 0, request.Inline<uint8>(3) != 0, true,
                                     request.Inline<uint8>(4) != 0, VXCVEngineStatus);
    // A failed build reaches the driver, which then stops its job; the
    // epilogue still shows the error.
    return VXCVEngineStatus;
}
