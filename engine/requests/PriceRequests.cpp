// Price session requests (product mode 1): a script initialises a price
// session on a document (550), sets the page range (560) and the merge
// parameters (561), starts the price job (562) and polls its status (567).
// A second start (1273) merges into the current selection at once. The
// price job itself runs from the idle task (PriceJobs.h). Requests that
// change the session answer -6022 while the price job runs, so a running job
// is never reset under its own feet.
#include <optional>

#include "engine/reports/MergeReport.h"
#include "engine/requests/RequestHandlers.h"
#include "engine/requests/RequestWrappers.h"
#include "engine/requests/SessionErrors.h"
#include "engine/requests/SessionRequests.h"
#include "engine/requests/SessionStatus.h"
#include "engine/run/MergeJobState.h"
#include "engine/run/PriceJobs.h"
#include "engine/run/RecordSequence.h"
#include "engine/shell/Alerts.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/EngineState.h"
#include "engine/tags/suites/SelectionWrappers.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/ISelectionUtils.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/Utils.h"

namespace {

constexpr int16 kRuleContextPriceSession = 1;

bool PriceJobRunning() { return GetPriceJobFlags().running != 0; }

// The merge visitors' three switches: a session is open, and nothing is
// asked for when a picture or text file is missing.
void SetSessionSwitches()
{
    GetEngineRunState().mergeSessionOpen = 1;
    GetMergeRunState().picturePromptOn = 0;
    GetMergeRunState().articlePromptOn = 0;
    GetAppPrefs().SetByte(kPrefsPriceReportRequest, 0);
}

bool BadRange(int32 first, int32 last) { return last < first || first < 0 || last < 0; }

}  // namespace

// 550: p0 UIDRef* document (required).
std::optional<int16> HandleInitPriceSession(EngineRequest& request)
{
    const UIDRef* given = request.ArgAs<const UIDRef>(0);
    if (!given)
        return std::nullopt;
    if (!given->db && given->uid == kInvalidUID)
        return kSessionNoDocument;
    if (PriceJobRunning())
        return kSessionNotInState;
    WritePreferences();
    VXCVMergeJob& job = GetMergeJob();
    job.priceDocument = *given;
    GetRecordRangeSettings().ruleContext = kRuleContextPriceSession;
    GetPriceJobFlags().firstPage = GetPriceJobFlags().lastPage = 0;
    job.percentComplete = job.jobErrorCode = 0;
    job.cancelRequest = 0;
    job.driverCounters[0] = job.driverCounters[1] = job.driverCounters[2] = 0;
    ClearMergeCounters();
    ClearMergeLogs();
    ResetSessionErrorCursor();
    ClearTargetPage();
    SetSessionSwitches();
    job.priceSessionState = 1;
    return 0;
}

// 560: p0 int32* first page, p1 int32* last page.
std::optional<int16> HandleSetPricePageRange(EngineRequest& request)
{
    if (PriceJobRunning())
        return kSessionNotInState;
    const int32* first = request.ArgAs<const int32>(0);
    const int32* last = request.ArgAs<const int32>(1);
    if (!first || !last || BadRange(*first, *last))
        return kSessionBadRange;
    GetPriceJobFlags().firstPage = *first;
    GetPriceJobFlags().lastPage = *last;
    return 0;
}

// 561: p0, p1 int32* page range, p2 int32* copy fitting, p3 int32* merge
// order, p4 and p5 uint8* the switches at 19329 and 19331. Each test answers
// at once and keeps what was stored before it.
std::optional<int16> HandleSetPriceMergeParams(EngineRequest& request)
{
    if (PriceJobRunning())
        return kSessionNotInState;
    appPrefsRec& prefs = GetAppPrefs();
    if (const int16 stored = StoreMergeOrderAndCopyFit(request.ArgAs<const int32>(3), request.ArgAs<const int32>(2)))
        return stored;
    const int32* first = request.ArgAs<const int32>(0);
    const int32* last = request.ArgAs<const int32>(1);
    if (!first || !last)
        return 0;
    if (BadRange(*first, *last))
        return kSessionBadRange;
    GetPriceJobFlags().firstPage = *first;
    GetPriceJobFlags().lastPage = *last;
    if (const uint8* on = request.ArgAs<const uint8>(4))
        prefs.SetByte(kPrefsMergePlacedItems, *on);
    if (const uint8* on = request.ArgAs<const uint8>(5))
        prefs.SetByte(kPrefsAssetMayNameMasterSpread, *on);
    WritePreferences();
    return 0;
}

// 562: the price job is asked for. A report is asked for with it when
// settings byte 20274 is set: nothing else on a server can ask for one.
std::optional<int16> HandleStartPriceMergeSession(EngineRequest&)
{
    if (PriceJobRunning())
        return kSessionNotInState;
    GetPriceJobFlags().requested = 1;
    ReportRequested() = GetAppPrefs().GetByte(kPrefsPriceReportRequest) != 0 ? 1 : 0;
    GetEngineRunState().sessionRunActive = 1;
    SetModuleDrivenRun(true);
    GetMergeJob().priceSessionState = 2;
    return 0;
}

// 1273: the current record into the frames, cells or text of the active
// selection, when there is one. What the merge leaves in the engine status
// is the dispatcher's to show; the request answers 0.
std::optional<int16> HandleStartPriceUpdateSession(EngineRequest&)
{
    SetSessionSwitches();
    GetRecordRangeSettings().ruleContext = kRuleContextPriceSession;
    Utils<ISelectionUtils> selections;
    InterfacePtr<ISelectionManager> selection(selections ? selections->QueryActiveSelection() : nullptr);
    if (selection)
        MergeIntoSelection(selection);
    return 0;
}
