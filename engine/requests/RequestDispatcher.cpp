// The request dispatcher of the main plug-in (see RequestDispatcher.h for the
// status protocol). The table below is the one index of every request code
// the engine answers; a new request is one handler filled into its row.
#include "engine/requests/RequestDispatcher.h"

#include <algorithm>
#include <iterator>
#include <set>

#include "engine/shell/Alerts.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/ProductMode.h"
#include "engine/requests/DefinitionQueries.h"
#include "engine/requests/DriverJob.h"
#include "engine/requests/DriverSteps.h"
#include "engine/requests/DriverTable.h"
#include "engine/requests/RequestHandlers.h"
#include "engine/requests/RequestWrappers.h"
#include "engine/run/RecordPasses.h"
#include "platform/sdk/CAlert.h"

namespace {

// Answers numbered requests by looking the code up in a sorted constant table and calling the
// handler in its row. DispatchEngineMessage is the way in: it finds the row, then takes either the
// direct path, which runs the handler even without a reply, or the mode-dependent path, which
// needs a reply and may switch the product mode first. The mode comes from two code lists, and
// compile-time checks hold the table and the lists to each other. Once a handler has returned or
// an unanswered code is noted, pending engine errors are shown before control goes back to the
// sender.
constexpr int16 C = kCorvaneMode;
constexpr int16 T = kTarifexMode;
constexpr int16 N = kAnyProductMode;
constexpr EngineRequestPath D = EngineRequestPath::kDirect;
constexpr EngineRequestPath M = EngineRequestPath::kModeDependent;
// Fills the fields of EngineRequestEntry by position, so the order here must follow the struct.
// The # turns the constant's name into text, so one argument gives both the numeric code and its
// readable name.
#define ROW(name, mode, path, handler) {name, #name, mode, path, handler}

// Sorted by code. A row whose handler is null answers as an unknown code
// (and is logged as one).
constexpr EngineRequestEntry kEngineRequests[] = {
    ROW(kRemoveMontageFramesMsg, N, M, &HandleRemoveMontageFrames),
    ROW(kAddOutputDriverMsg, N, D, &HandleRegisterDriverRequest),
    ROW(kRegisterOutputDriverMsg, N, D, &HandleRegisterDriverRequest),
    ROW(kProbeModuleMsg, N, D, &HandleProbeModule),
    ROW(kOpenDataFileMsg, N, D, &HandleOpenDataFile),
    ROW(kMergeRecordBatchMsg, N, M, &HandleMergeRecordRange),
    ROW(kSetRecordRangeMsg, C, M, &HandleSetRecordRange),
    ROW(kInitializeMergeMsg, C, M, &HandleInitMergeSession),
    ROW(kGetDefinitionFieldMsg, N, D, &HandleGetDefinitionField),
    ROW(kGetLinkDataByKeyMsg, N, D, &HandleLookupRecordText),
    ROW(kIsDefinitionFieldMsg, N, D, &HandleLeaveReplyAsSent),
    ROW(kGetDefinitionNameMsg, N, D, &HandleGetDefinitionName),
    ROW(kGetRecordCountMsg, N, D, &HandleGetRecordCount),
    ROW(kPrepareJobDocumentMsg, N, M, &HandlePrepareJobDocument),
    ROW(kOpenOutputDocumentMsg, N, M, &HandleDriverOpenOutputDocument),
    ROW(kCloseOutputDocumentMsg, N, M, &HandleDriverCloseOutputDocument),
    ROW(kSaveJobDocumentMsg, N, M, &HandleSaveJobDocument),
    ROW(kReopenJobDocumentMsg, N, M, &HandleReopenJobDocument),
    ROW(kGetTempFolderMsg, N, M, &HandleGetTempFolder),
    ROW(kBuildOutputFileNameMsg, N, M, &HandleBuildOutputFileName),
    ROW(kGetJobRecordCountsMsg, N, M, &HandleGetRecordListCounts),
    ROW(kGetJobPageListMsg, N, M, &HandleGetOutputPages),
    ROW(kSetOmitPageMsg, C, M, &HandleMarkOutputPage),
    ROW(kGetJobRecordEntryMsg, N, M, &HandleGetRecordListEntry),
    ROW(kGetJobPageEntryMsg, N, M, &HandleGetPageListEntry),
    ROW(kUseTemporaryDefinitionMsg, N, D, &HandleUseTemporaryDefinition),
    ROW(kGetJobStoryTextMsg, N, M, &HandleGetStoryRangeText),
    ROW(kHasDataLinksMsg, N, M, &HandleHasDataLinks),
    ROW(kNoOperationMsg, N, M, &HandleNoOperation),
    ROW(kInitializeTarifexMergeMsg, T, M, &HandleInitPriceSession),
    ROW(kChangeTarifexKeysMsg, T, M, &HandleChangeItemSearchKey),
    ROW(kAddTarifexTextVariableLinkMsg, T, M, &HandleApplyPriceTextLink),
    ROW(kUseTarifexRecordDefinitionMsg, T, M, &HandleUpdateDocumentSetup),
    ROW(kSetTarifexDataFileMsg, T, M, &HandleSetDataFile),
    ROW(kSetTarifexPageRangeMsg, T, M, &HandleSetPricePageRange),
    ROW(kSetTarifexMergeParamsMsg, T, M, &HandleSetPriceMergeParams),
    ROW(kStartTarifexMergeSessionMsg, T, M, &HandleStartPriceMergeSession),
    ROW(kGetTarifexMergeSessionInfoMsg, T, M, &HandleGetRuleContext),
    ROW(kGetTarifexMergeStatusMsg, T, M, &HandleGetPriceSessionStatus),
    ROW(kGetTarifexSearchKeysMsg, N, M, &HandleGetDocumentSearchKeys),
    ROW(kCheckJobResourcesMsg, N, M, &HandleDriverCheckResources),
    ROW(kOptimizeDocumentMsg, N, M, &HandleNoOperation),
    ROW(kWriteFontBoxMsg, N, M, &HandleWriteFontBox),
    ROW(kBuildJobDocumentMsg, N, M, &HandleDriverMergeDocument),
    ROW(kGetItemLinkEntryMsg, N, M, &HandleGetItemLinkEntry),
    ROW(kSetJobRecordRangeMsg, N, M, &HandleSetJobRecordRange),
    ROW(kDeletePageMsg, C, M, &HandleDeleteOutputPage),
    ROW(kCollectSelectedItemsMsg, N, M, &HandleCollectSelectedItems),
    ROW(kGetItemsLinkMsg, N, M, &HandleGetItemsLink),
    ROW(kTagItemsWithLinkMsg, N, M, &HandleTagItemsRequest),
    ROW(kClearItemLinksMsg, N, M, &HandleClearItemTagsRequest),
    ROW(kGetExtractionValueMsg, N, M, &HandleGetExtractionValue),
    ROW(kNextJobPageSetMsg, N, M, &HandleNextJobPageSet),
    ROW(kHasLinkListMsg, N, M, &HandleHasLinkList),
    ROW(kCollectNamedBoxesMsg, N, M, &HandleCollectNamedBoxesRequest),
    ROW(kFilterItemsByRangeMsg, N, M, &HandleFilterItemsByRangeRequest),
    ROW(kGetTarifexVariableLinkInfoMsg, T, M, &HandleGetVariableLink),
    ROW(kGetTarifexObjectVariableLinkMsg, T, M, &GetItemLinkFields),
    ROW(kGetNextTarifexTextVariableLinkMsg, T, M, &GetNextTextLink),
    ROW(kGetRecordDefinitionInfoMsg, C, M, &HandleGetRecordDefinition),
    ROW(kGetVariableLinkInfoMsg, C, M, &HandleGetVariableLink),
    ROW(kGetFieldInfoMsg, N, M, &HandleGetFieldInfo),
    ROW(kGetRuleInfoMsg, C, M, &HandleGetRule),
    ROW(kGetNextTextVariableLinkMsg, C, M, &GetNextTextLink),
    ROW(kGetObjectVariableLinkMsg, C, M, &GetItemLinkFields),
    ROW(kGetTarifexRecordDefinitionInfoMsg, T, M, &HandleGetRecordDefinition),
    ROW(kSetRecordRangeListMsg, C, M, &HandleSetRecordRangeList),
    ROW(kSetSheetLayoutParamsMsg, C, M, &HandleSetLabelLayout),
    ROW(kGetDocumentTagsReportMsg, N, M, &HandleGetDocumentTagsReport),
    ROW(kSetRecordCopiesMsg, C, M, &HandleSetCopies),
    ROW(kOpenDocumentFileMsg, N, M, &HandleOpenDocumentFile),
    ROW(kOpenDocumentDoneMsg, N, M, &HandleOpenDocumentDone),
    ROW(kClonePreflightRecordsMsg, N, M, &HandleClonePreflightObjectsRequest),
    ROW(kCollectPreflightObjectsMsg, N, M, &HandleAlignPreflightClonesRequest),
    ROW(kReadPreflightResultsMsg, N, M, &HandleReadPreflightInfoRequest),
    ROW(kGetPreflightInfoMsg, N, M, &HandleApplyMasterSpreadRequest),
    ROW(kResetJobCounterMsg, N, M, &HandleResetSheetCounter),
    ROW(kGetTarifexSearchCriteriaInfoMsg, N, M, &HandleGetSearchCriteria),
    ROW(kInvokeEngineActionMsg, N, M, &HandleInvokePluginAction),
    ROW(kSetTarifexObjectRuleMsg, T, M, &HandleApplyItemRule),
    ROW(kGetTarifexObjectRuleMsg, T, M, &HandleGetItemRule),
    ROW(kSetObjectRuleMsg, C, M, &HandleApplyItemRule),
    ROW(kGetObjectRuleMsg, C, M, &HandleGetItemRule),
    ROW(kChangeKeysMsg, C, M, &HandleChangeItemSearchKey),
    ROW(kGetMergeSessionInfoMsg, C, M, &HandleGetRuleContext),
    ROW(kSetLogFileMsg, C, M, &HandleSetLogFile),
    ROW(kSetMergeParamsMsg, C, M, &HandleSetMergeParams),
    ROW(kGetMergeStatusMsg, C, M, &HandleGetMergeSessionStatus),
    ROW(kUseRecordDefinitionMsg, C, M, &HandleUpdateDocumentSetup),
    ROW(kGetLinkDataMsg, C, M, &HandleLoadDefinition),
    ROW(kSetDataFileMsg, C, M, &HandleSetDataFile),
    ROW(kStartPPMLPrintSessionMsg, C, M, &HandleStartPPMLPrintSession),
    ROW(kStartMergeSessionMsg, C, M, &HandleStartMergeSession),
    ROW(kStartBuildDocumentMsg, C, M, &HandleStartBuildDocumentSession),
    ROW(kSetAlertDisplayMsg, C, M, &HandleSetAlertDisplay),
    ROW(kAppendErrorLogMsg, N, M, &HandleAppendErrorLog),
    ROW(kSetObjectSearchValueMsg, C, M, &HandleSetItemRecordKey),
    ROW(kFindNamedObjectMsg, N, M, &HandleFindNamedItem),
    ROW(kStoreObjectNameMsg, N, M, &HandleSetObjectNameRecord),
    ROW(kReadObjectNameMsg, N, M, &HandleGetObjectNameRecord),
    ROW(kCheckResourcesMsg, C, M, &HandleCheckDocumentResources),
    ROW(kClearGraphicSearchFoldersMsg, C, M, &HandleClearAssetFolders),
    ROW(kAddGraphicSearchFolderMsg, C, M, &HandleSetAssetFolders),
    ROW(kAddSessionErrorMsg, N, M, &HandleAddSessionError),
    ROW(kSetErrorHandlingPrefsMsg, C, M, &HandleSetErrorPrefs),
    ROW(kSetDefaultTextsMsg, C, M, &HandleSetDefaultTexts),
    ROW(kSetOutputPrefsMsg, C, M, &HandleSetOutputParams),
    ROW(kCleanUpFilesMsg, C, M, &HandleDeleteWorkFiles),
    ROW(kConvertTarifexTextTagsMsg, T, M, &HandleConvertTags),
    ROW(kLookupDefinitionRecordMsg, N, M, &HandleFindRecordByKey),
    ROW(kGetMergeErrorMsg, C, M, &HandleGetSessionError),
    ROW(kGetTarifexFieldInfoMsg, N, M, &HandleGetFieldInfo),
    ROW(kGetTarifexLinkDataMsg, T, M, &HandleLoadDefinition),
    ROW(kShowTextDialogMsg, N, M, &HandleShowTextDialog),
    ROW(kStartPreflightSessionMsg, C, M, &HandleStartPreflightSession),
    ROW(kGetAssetInfoMsg, C, M, &HandleGetAssetListEntry),
    ROW(kGetTarifexLinkDataByKeyMsg, T, M, &HandleLookupRecordTextByKeyRequest),
    ROW(kAddTarifexObjectVariableLinkMsg, T, M, &HandleApplyPriceItemLink),
    ROW(kStartPDFPrintSessionMsg, C, M, &HandleStartPDFPrintSession),
    ROW(kStartPSPrintSessionMsg, C, M, &HandleStartPSPrintSession),
    ROW(kStartOptPSPrintSessionMsg, C, M, &HandleStartOptimizedPSPrintSession),
    ROW(kGetOutputFileInfoMsg, C, M, &HandleGetOutputListEntry),
    ROW(kAddOutputFileMsg, N, M, &HandleAddOutputListEntry),
    ROW(kGetSessionCountersMsg, N, M, &HandleGetSessionCounters),
    ROW(kLookupTarifexFieldValueMsg, T, M, &HandleLookupFieldValues),
    ROW(kGetGraphicSearchFoldersMsg, C, M, &HandleGetAssetFolders),
    ROW(kGetDisplayFlagsMsg, N, M, &HandleGetDisplayFlags),
    ROW(kConvertTextTagsMsg, C, M, &HandleConvertTags),
    ROW(kLookupFieldValueMsg, C, M, &HandleLookupFieldValues),
    ROW(kCopyDocumentSetupMsg, N, M, &HandleCopyDocumentSetup),
    ROW(kSetGeneralPrefsMsg, C, M, &HandleSetGeneralPrefs),
    ROW(kSwitchToTarifexModeMsg, N, M, &HandleSwitchToTarifexMode),
    ROW(kSwitchToCorvaneModeMsg, N, M, &HandleSwitchToCorvaneMode),
    ROW(kCheckTarifexResourcesMsg, T, M, &HandleCheckDocumentResources),
    ROW(kAddTarifexGraphicSearchFolderMsg, T, M, &HandleSetAssetFolders),
    ROW(kClearTarifexGraphicSearchFoldersMsg, T, M, &HandleClearAssetFolders),
    ROW(kCleanUpTarifexFilesMsg, T, M, &HandleDeleteWorkFiles),
    ROW(kGetTarifexRuleInfoMsg, T, M, &HandleGetRule),
    ROW(kGetTarifexGraphicSearchFoldersMsg, T, M, &HandleGetAssetFolders),
    ROW(kAddObjectVariableLinkMsg, C, M, &HandleApplyMergeItemLink),
    ROW(kAddTextVariableLinkMsg, C, M, &HandleApplyMergeTextLink),
    ROW(kSetDisplayFlagsMsg, T, M, &HandleSetDisplayPrefs),
    ROW(kStartTarifexUpdateSessionMsg, T, M, &HandleStartPriceUpdateSession),
    ROW(kSetUpdatePendingMsg, N, M, &HandleSetUpdatePending),
    ROW(kExpandPlaceholdersMsg, N, M, &HandleExpandPlaceholders),
    ROW(kGetSessionDocumentPathMsg, N, M, &HandleGetSessionDocumentPath),
    ROW(kGetItemExtractionRecordMsg, N, M, &HandleGetItemExtractionRecord),
    ROW(kSetPDFPageNumbersMsg, N, M, &HandleSetPDFPageNumbers),
    ROW(kGetGeneralPrefsMsg, N, M, &HandleGetGeneralPrefs),
    ROW(kGetErrorHandlingPrefsMsg, N, M, &HandleGetErrorPrefs),
    ROW(kGetDefaultTextsMsg, N, M, &HandleGetDefaultTexts),
    ROW(kGetOutputPrefsMsg, N, M, &HandleGetOutputParams),
    ROW(kGetDataFilePathMsg, N, D, &HandleGetDataFilePath),
    ROW(kMapRecordRangeMsg, C, M, &HandleGetPagesOfRecordRange),
    ROW(kGetPageSetCopiesMsg, C, M, &HandleGetPageSetCopies),
    ROW(kGetWorkingDocumentMsg, N, M, &HandleGetOutputDocument),
    ROW(kTakePendingChangeMsg, N, M, &HandleTakePendingChange),
    ROW(kExportRecordDefinitionsMsg, N, M, &HandleExportRecordDefinitions),
    ROW(kImportRecordDefinitionsMsg, N, M, &HandleImportRecordDefinitions),
    ROW(kGetControlFrameKindMsg, N, M, &HandleGetControlFrameKind),
    ROW(kGetItemFlagMsg, N, M, &HandleGetItemFlag),
    ROW(kReloadDataFilesMsg, N, D, &HandleReloadDataFiles),
    ROW(kSaveMergeSetupMsg, N, D, &HandleSaveMergeSetup),
    ROW(kReloadRulesMsg, N, D, &HandleReloadRules),
};
#undef ROW

// Compares by code alone. The sort check and the lookup both use it, so the order proved at
// compile time is the very order the binary search relies on.
constexpr bool CodeBefore(const EngineRequestEntry& a, const EngineRequestEntry& b) { return a.code < b.code; }
// A row put in the wrong place stops the build instead of making lookups miss it. Equal neighbours
// also count as sorted, so each code must be kept to one row by hand: of two rows with the same
// code, the lookup would return only the first.
static_assert(std::is_sorted(std::begin(kEngineRequests), std::end(kEngineRequests), CodeBefore),
              "the request table is searched by halves");

// The requests of each product, sorted. 1215, 1245 and 1247 are driver
// parameter codes that never reach the engine; they are listed all the same.
constexpr int32 kCorvaneCodes[] = {
    506,  508,  541,  579,  593,  594,  596,  597,  598,  610,  611,  613,  626,  627,  628,  1203, 1204,
    1205, 1206, 1207, 1208, 1209, 1210, 1211, 1212, 1213, 1215, 1216, 1220, 1221, 1222, 1229, 1230, 1231,
    1232, 1235, 1240, 1241, 1245, 1246, 1247, 1248, 1250, 1251, 1255, 1257, 1258, 1261, 1270, 1271, 1293, 1294,
};
// A code belongs in at most one of the two lists. ModeOfCode asks the Corvane list first, so a
// code in both would count as Corvane's.
constexpr int32 kTarifexCodes[] = {
    550,  553,  557,  558,  559,  560,  561,  562,  566,  567,  590,  591,  592,  599,  624,
    625,  1233, 1238, 1242, 1244, 1254, 1264, 1265, 1266, 1267, 1268, 1269, 1272, 1273,
};
// ModeOfCode searches both lists by halves, so a code added out of order could be missed and its
// request would run without a mode switch. These checks turn that into a build error.
static_assert(std::is_sorted(std::begin(kCorvaneCodes), std::end(kCorvaneCodes)));
static_assert(std::is_sorted(std::begin(kTarifexCodes), std::end(kTarifexCodes)));

// Used at compile time by the table check and at run time by SwitchModeForMessage. For example,
// 1209 is found in the first list and gives kCorvaneMode, 559 is found only in the second and
// gives kTarifexMode, and 1214 is in neither and gives kAnyProductMode.
constexpr int16 ModeOfCode(int32 code)
{
    if (std::binary_search(std::begin(kCorvaneCodes), std::end(kCorvaneCodes), code))
        return kCorvaneMode;
    if (std::binary_search(std::begin(kTarifexCodes), std::end(kTarifexCodes), code))
        return kTarifexMode;
    // Codes the table does not know end here too, so this value does not mean that a row exists.
    return kAnyProductMode;
}

// A row's mode is the one its code switches to, and direct cases switch none.
constexpr bool RowsAgreeWithModeLists()
{
    // Walks the rows only, so a listed code without a row, such as 1215, does not fail the check.
    // A direct row must carry N because RunDirectCase never calls SwitchModeForMessage, and a
    // product mode in such a row would have no effect.
    for (const EngineRequestEntry& e : kEngineRequests)
        if (e.mode != ModeOfCode(e.code) || (e.path == D && e.mode != N))
            return false;
    return true;
}
// The dispatcher switches by ModeOfCode and does not read the row's mode, so this check is what
// keeps that column true. Moving a request to another product means changing both its row and the
// lists.
static_assert(RowsAgreeWithModeLists(), "a row's mode differs from the mode lists");

// A code the engine does not serve is taken and left undone: modules outside
// the suite share the bus, and a sender addressing one of them by mistake
// must not read a transport failure. The server's log names each such code
// once, so a request the engine lacks never passes unnoticed and a sender
// that repeats it does not flood the log.
void NoteUnansweredCode(int32 code)
{
    // Kept between calls and shared by all senders, so the warning is counted per code and not per
    // sender.
    static std::set<int32> noted;
    // insert reports in second whether the code was new. A first 9999 goes on to the warning; the
    // next 9999 gives false and returns at once.
    if (!noted.insert(code).second)
        return;
    PMString text("The main plug-in has no handler for request ");
    text.AppendNumber(code);
    text.Append("; it was taken and nothing was done.");
    // The finished sentence holds a number, so it is marked as plain text and not as a key to look
    // up in the string tables.
    text.SetTranslatable(false);
    CAlert::WarningAlert(text);
}

// Output-driver steps are answered later by a job event to their sender.
bool IsDriverStepRequest(int32 code)
{
    // None of these codes is in a mode list, so no mode switch comes before them. The test is made
    // only on the mode-dependent path; a step given a direct row would not be recorded.
    return (code >= 530 && code <= 534) || code == 570 || code == 572;
}

// The direct cases: status 0 whatever happens; without a reply nothing to do
// unless the case answers elsewhere (it checks HasReply itself).
void RunDirectCase(const EngineRequestEntry& entry, ModuleMessage& message)
{
    // Written before the handler runs and not again on this path, unlike RunModeDependent, which
    // sets its final status last.
    message.status = 0;
    // Gives the handler a reply to write to when the sender supplied none. It is local to this
    // call and its content is dropped on return, so a handler must not keep its address.
    ModuleReply scratch{};
    ModuleReply& reply = message.reply ? *static_cast<ModuleReply*>(message.reply) : scratch;
    // HasReply compares the address of this reply with message.reply, so it turns false by itself
    // when the scratch area is used.
    EngineRequest request{message, reply, message.params};
    // The handler is called in the initialiser, so it runs with or without a reply. The condition
    // tests whether a result is present, not its value: a result of 0 is written, while an empty
    // one leaves the reply alone.
    if (const std::optional<int16> result = entry.handler(request); result && request.HasReply())
        reply.SetResult(*result);
}

void RunModeDependent(const EngineRequestEntry& entry, ModuleMessage& message)
{
    // This value remains only when the reply is missing; the other ways through this function end
    // with 0.
    message.status = kModuleStatusPreset;
    if (!message.reply)
        return;
    ModuleReply& reply = *static_cast<ModuleReply*>(message.reply);
    // R+0 keeps what the sender put there unless the switch fails, so a
    // handler that does nothing still leaves it as sent.
    if (const int16 switched = SwitchModeForMessage(entry.code); switched != 0) {
        // The status of the failed switch takes the place of a handler result, and the message
        // status still becomes 0 below, so the sender has to read the reply to learn of the
        // failure.
        reply.SetResult(switched);
    } else {
        // Recorded before the handler starts, with the sender code as it stands in the reply
        // before the handler can write there. A message without a reply has already returned,
        // since there would be no sender code to read.
        if (IsDriverStepRequest(entry.code))
            RecordPendingDriverStep(reply.senderCode, entry.code);
        EngineRequest request{message, reply, message.params};
        if (const std::optional<int16> result = entry.handler(request))
            reply.SetResult(*result);
    }
    // Set after the handler, so it replaces any status the handler may have written into the
    // message.
    message.status = 0;
}

}  // namespace

// The row returned is part of the constant table, so the caller neither frees it nor changes it,
// and the pointer stays good between calls.
const EngineRequestEntry* FindEngineRequest(int32 code)
{
    // CodeBefore looks at the code alone, so the other fields of the search key are only fillers.
    const EngineRequestEntry key{code, nullptr, N, M, nullptr};
    const EngineRequestEntry* it =
        std::lower_bound(std::begin(kEngineRequests), std::end(kEngineRequests), key, CodeBefore);
    // lower_bound gives the first row whose code is not below the one sought, which may be a
    // different code: 619 lands on the row of 620 and must answer null. A code above the last row,
    // such as 3000, gives the end, so that test has to come before the row is read.
    return it != std::end(kEngineRequests) && it->code == code ? it : nullptr;
}

int32 CountEngineRequests() { return int32(std::size(kEngineRequests)); }

const EngineRequestEntry* GetEngineRequest(int32 index)
{
    // Valid indexes run from 0 to the count less one; a negative index or the count itself answers
    // null. An index is only a position and shifts when a row is inserted before it, so callers
    // should hold on to the code instead.
    return index >= 0 && index < CountEngineRequests() ? &kEngineRequests[index] : nullptr;
}

int16 SwitchModeForMessage(int32 code)
{
    // Uses the mode lists without looking in the table, so on its own it would switch for a listed
    // code that has no row. The dispatcher finds the row first, which is why 1215 is answered as
    // unknown and the mode stays.
    const int16 mode = ModeOfCode(code);
    // A 0 stands both for a successful switch and for a code of neither product, so the caller
    // cannot tell from it which of the two happened.
    return mode == kAnyProductMode ? 0 : SetProductMode(mode, 1);
}

void DispatchEngineMessage(ModuleMessage* message)
{
    // A null message leaves before the error display below, so errors already pending stay
    // pending.
    if (!message)
        return;
    // Copied up front because handlers receive the message by reference; the test at the end then
    // uses the code as it arrived.
    const int32 code = message->requestCode;
    const EngineRequestEntry* entry = FindEngineRequest(code);
    // The row has to be tested before its handler is read, as an unknown code gives no row at all.
    if (!entry || !entry->handler) {
        message->status = 0;
        NoteUnansweredCode(code);
    }
    else if (entry->path == D)
        RunDirectCase(*entry, *message);
    else
        RunModeDependent(*entry, *message);

    // Errors a handler left are the engine's to show (or log), not the
    // sender's to read; the next request starts clean.
    ShowPendingEngineStatus();
    // Runs after this one request whatever its outcome, even when a missing reply or a failed
    // switch kept the handler from being called. The Tarifex request for the same handler does not
    // come through here. It follows the error display, so this call has not yet cleared the flag
    // while errors are shown.
    if (code == kSetDataFileMsg)
        SetModuleDrivenRun(false);
}
