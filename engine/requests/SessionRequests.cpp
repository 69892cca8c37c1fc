// Merge session requests (see SessionRequests.h for the session states).
#include "engine/requests/SessionRequests.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/StringHelpers.h"
#include "engine/datasources/DataEncoding.h"
#include "engine/datasources/DataSources.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/datasources/RecordDefinitionsStore.h"
#include "engine/fetch/LinkDataFetch.h"
#include "engine/fetch/RecordRanges.h"
#include "engine/merge/DocumentWalkers.h"
#include "engine/merge/ItemRecords.h"
#include "engine/pages/PagePreparation.h"
#include "engine/pages/TextFrames.h"
#include "engine/reports/AssetRegistry.h"
#include "engine/reports/Preflight.h"
#include "engine/requests/DriverJob.h"
#include "engine/requests/DriverTable.h"
#include "engine/requests/RequestHandlers.h"
#include "engine/requests/RequestWrappers.h"
#include "engine/requests/SessionErrors.h"
#include "engine/requests/SessionStatus.h"
#include "engine/run/DocumentBuild.h"
#include "engine/run/JobLinkLists.h"
#include "engine/run/KeywordLinks.h"
#include "engine/run/MergeCommandNames.h"
#include "engine/run/MergeDispatcher.h"
#include "engine/run/MergeJobState.h"
#include "engine/run/RecordSequence.h"
#include "engine/shell/Alerts.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/EngineState.h"
#include "engine/shell/MessageKeys.h"
#include "engine/shell/TranslationTables.h"
#include "engine/tags/LinkRecords.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IPageList.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/InterfacePtr.h"

namespace {

constexpr int16 kRuleContextMergeSession = 2;
constexpr int16 kFitSettingCount = 10;
constexpr int32 kCopyFitOff = -1;
constexpr int32 kCopyFitUnchanged = -2;
// Open answers of the data layer that the data-file request names.
constexpr int16 kOpenNoSource = 31;

char gSessionDataFilePath[kPathBufferSize] = {0};

// Busy: the session's run is on, or some run is requested or on.
bool SessionBusy()
{
    const VXCVMergeJob& job = GetMergeJob();
    return job.sessionState == kSessionRunning || job.runState != 0;
}

void SetSequenceSwitch(const uint8* on)
{
    appPrefsRec& prefs = GetAppPrefs();
    if (on)
        prefs.SetByte(kPrefsHeaderRecord, *on ? 1 : 0);
    GetMergeJob().sequenceBase = prefs.GetByte(kPrefsHeaderRecord) ? 1 : 0;
}

void SetRange(int32 first, int32 last)
{
    recordRangeSettings& range = GetRecordRangeSettings();
    range.first = first;
    range.last = last;
    range.allRecords = first == 0 && last == 0 ? 1 : 0;
}

// The sequencing kind and label-layout switch of the index, into the
// settings and the job; -6081 and nothing stored for a bad index.
int16 StoreSequencing(int32 index)
{
    int32 kind = 0;
    int16 imposition = 0;
    if (SequencingFromIndex(index, &kind, &imposition) != 0)
        return kSessionBadSequencing;
    appPrefsRec& prefs = GetAppPrefs();
    prefs.SetInt32(kPrefsSequencingKind, kind);
    prefs.SetInt16(kPrefsLabelLayoutOn, imposition);
    GetMergeJob().sequencing = kind;
    return 0;
}

// ---- The job document's links and control frames ----------------------------------

// ---- Start requests ------------------------------------------------------------------

}  // namespace

// The common path of the starts; format 0 for the ones that print nothing.
// The VPS driver's run has no start request of its own: its tests call this.
int16 StartSession(int32 command, int32 format, EngineRequest* preflight)
{
    VXCVMergeJob& job = GetMergeJob();
    // A start in the wrong state leaves the state alone: a running session
    // must not be opened to a new 508 under its own run.
    if (job.sessionState != kSessionInitialised || SessionBusy())
        return kSessionNotInState;
    if (const int16 prepared = PrepareSession(command); prepared != 0) {
        job.sessionState = kSessionNone;
        return prepared;
    }
    appPrefsRec& prefs = GetAppPrefs();
    if (format != 0) {
        if (!IsOutputFormatRegistered(format)) {
            job.sessionState = kSessionNone;
            return kSessionFormatNotRegistered;
        }
        prefs.SetInt32(kPrefsSelectedFormatId, format);
    }
    engineRunState& run = GetEngineRunState();
    if (preflight) {
        const char* reportPath = preflight->ArgAs<const char>(0);
        const char* assetFolder = preflight->ArgAs<const char>(1);
        job.preflightReportPath = reportPath ? PMString::FromUTF8(reportPath) : PMString();
        job.preflightAssetFolder = assetFolder ? PMString::FromUTF8(assetFolder) : PMString();
        mergeSessionRec& session = GetMergeSession();
        const int32* option = preflight->ArgAs<const int32>(2);
        const uint8* flag1 = preflight->ArgAs<const uint8>(3);
        const uint8* flag2 = preflight->ArgAs<const uint8>(4);
        session.preflightOption = option ? *option : 0;
        session.preflightFlag1 = flag1 ? int16(*flag1) : 0;
        session.preflightFlag2 = flag2 ? int16(*flag2) : 0;
        run.savedMergeCommand = run.mergeCommand;
    }
    run.mergeCommand = command;
    prefs.SetInt32(kPrefsMergeCommand, command);
    WritePreferences();
    run.sessionRunActive = 1;
    // A session's run is driven over the bus: its alerts go to the log and a
    // driver's job runs without dialogs.
    SetModuleDrivenRun(true);
    job.runState = 1;
    return 0;
}

mergeSessionRec& GetMergeSession()
{
    static mergeSessionRec session;
    return session;
}

const char* GetSessionDataFilePath() { return gSessionDataFilePath; }

namespace {

// Engine error: two definitions answer to the current definition's name.
constexpr int16 kDoubledDefinitionErr = 210;
// Message: the data file opened holds no records.
constexpr int32 kNoRecordsMsg = 233;

// The cause of a refused data file when the open named none: a given path
// that is no file was taken as "nothing chosen".
int16 GivenDataFileFault(const char* path)
{
    struct stat st;
    std::string why;
    if (stat(path, &st) != 0)
        why = errno == ENOENT ? std::string(path) + " does not exist." : std::string(path) + ": " + std::strerror(errno);
    else if (S_ISDIR(st.st_mode))
        why = std::string(path) + " is a folder, not a data file.";
    else
        return 0;
    if (StringPtr param = GetMessageParamBuffer())
        CStrToPStr(param, why.c_str());
    return kDataFileOpenErr;
}

// A refusal says why: the cause is shown at once, so that it reaches the log
// while the request still counts as module-driven, and joins the session's
// error list, and its text the session's logged errors, where a script reads
// it (GetSessionError) beside the request's answer.
void ReportDataFileRefusal(int16 cause)
{
    if (cause == 0)
        return;
    AddSessionError(cause);
    if (VXCVEngineStatus == 0)
        VXCVEngineStatus = cause;
    Str255 text = {0};
    GetErrStr(text, VXCVEngineStatus);
    StringPtr parameter = GetMessageParamBuffer();
    PStrReplaceParams(text, parameter && parameter[0] ? parameter : nullptr, nullptr, nullptr);
    PMString message;
    PMStringFromPStr(message, text, false);
    const std::string utf8 = message.GetUTF8String();
    LogSessionTextError(utf8.c_str(), int32(utf8.size()));
    ShowPendingEngineStatus();
}

// Zero when the name is one definition's; else the engine error of a name
// that two definitions answer to (the look-up would take the first, and an
// update of it by name could leave the other in its place), with the name
// as its parameter.
int16 DoubledDefinitionName(ConstStringPtr name)
{
    rdsRec* set = GetLoadedDefinitions();
    if (!set || CountDefinitionsNamed(set->definitions, name) < 2)
        return 0;
    std::string text = "\"" + std::string(reinterpret_cast<const char*>(name + 1), name[0]) + "\"";
    if (name[0] == sizeof(Str31) - 1)
        text += " (as many characters as a name keeps: the name in the file may be longer, cut here)";
    if (StringPtr param = GetMessageParamBuffer())
        CStrToPStr(param, text.c_str());
    return kDoubledDefinitionErr;
}

}  // namespace

int16 OpenSessionDataFile(const char* path)
{
    SetModuleDrivenRun(true);
    // A path that does not fit is refused: a cut one could name another file.
    if (path && std::strlen(path) >= sizeof gSessionDataFilePath) {
        if (StringPtr param = GetMessageParamBuffer())
            CStrToPStr(param, ("Its path is longer than " + std::to_string(sizeof gSessionDataFilePath - 1) +
                               " bytes.").c_str());
        ReportDataFileRefusal(kDataFileOpenErr);
        return kSessionCountsFailed;
    }
    std::snprintf(gSessionDataFilePath, sizeof gSessionDataFilePath, "%s", path ? path : "");
    ddfRec* definition = nullptr;
    FindRecordDefinition(GetCurrentDefinitionName(), &definition, 0);
    if (!definition)
        return kSessionNoDefinition;
    if (const int16 doubled = DoubledDefinitionName(GetCurrentDefinitionName())) {
        ReportDataFileRefusal(doubled);
        return kSessionNoDefinition;
    }
    // Another file than the definition's own needs an index of its own.
    const bool otherFile =
        gSessionDataFilePath[0] != 0 && std::strcmp(definition->databaseFullPath, gSessionDataFilePath) != 0;
    // The definition names the file it serves: the index is built from it,
    // and stored preflight results are checked against it.
    if (otherFile)
        std::memcpy(definition->databaseFullPath, gSessionDataFilePath, std::strlen(gSessionDataFilePath) + 1);
    databaseRec* database = nullptr;
    int16 kind = 0, encoding = 0;
    const int16 status = OpenDatabase(definition, false, false, otherFile, &database, &kind, &encoding, nullptr, 0,
                                      gSessionDataFilePath[0] ? gSessionDataFilePath : nullptr);
    if (status == 0 && database && kind >= 0) {
        UpdateDefinitionFromDataSource(GetCurrentDefinitionName(), database, nullptr, 0);
        // Opened, but nothing to merge: said, so that an answer of no
        // records is not taken for a failure that went unsaid.
        int32 records = 0;
        if (database->index && GetCurrentRecordCount(true, &records, nullptr, nullptr) == 0 && records == 0) {
            PMString note(GetMsgKey(kNoRecordsMsg));
            note.Translate();
            const PMString file = PMString::FromUTF8(GetCurrentDataFilePath());
            ReplaceParams(note, &file);
            note.SetTranslatable(false);
            LogServerNote(note);
        }
        return kind >= 2 && kind <= 4 ? int16(-6051 - kind) : 0;
    }
    if (status == kOpenNoSource) {
        ReportDataFileRefusal(status);
        return kSessionSourceNotOpened;
    }
    if (kind >= -7 && kind <= -5)
        return int16(kind - 6061);
    ReportDataFileRefusal(status != 0 ? status
                          : gSessionDataFilePath[0] != 0 ? GivenDataFileFault(gSessionDataFilePath)
                                                         : int16(0));
    return kSessionCountsFailed;
}

int16 PrepareSession(int32 command)
{
    VXCVMergeJob& job = GetMergeJob();
    recordRangeSettings& range = GetRecordRangeSettings();
    const appPrefsRec& prefs = GetAppPrefs();
    const mergeSessionRec& session = GetMergeSession();

    ddfRec* definition = nullptr;
    if (FindRecordDefinition(GetCurrentDefinitionName(), &definition, 0) != 0 || !definition)
        return kSessionNoDefinition;
    if (const int16 doubled = DoubledDefinitionName(GetCurrentDefinitionName())) {
        if (VXCVEngineStatus == 0)
            VXCVEngineStatus = doubled;
        return kSessionNoDefinition;
    }
    job.recordDefinition = definition;
    databaseRec* database = nullptr;
    int16 kind = 0, encoding = 0;
    const int16 opened =
        OpenDatabase(definition, false, false, false, &database, &kind, &encoding, nullptr, 0, nullptr);
    if (opened != 0 || !database)
        return kSessionSourceNotOpened;
    job.database = database;
    job.dataEncoding = encoding;
    if (UpdateDefinitionFromDataSource(GetCurrentDefinitionName(), database, &definition, 0) != 0)
        return kSessionDefinitionNotUpdated;
    if (definition)
        job.recordDefinition = definition;
    definition = job.recordDefinition;
    int32 selected = 0, total = 0;
    if (GetSelectedRecordCount(database, job.sequenceBase, &selected, &total, 0) != 0)
        return kSessionCountsFailed;
    job.recordCount = selected;

    if (range.first == 0 && range.last == 0) {
        range.first = 1;
        range.last = job.recordCount;
    }
    int16 result = 0;
    recordNumberList& list = GetJobRecordNumberList();
    if (!list.empty()) {
        const bool inList = range.first >= 1 && range.first <= list.Length();
        const int32 firstEntry = inList ? list[size_t(range.first - 1)] : total;
        DropRecordsFrom(&list, total);
        range.requestedFirst = range.first;
        range.requestedLast = range.last = job.recordCount = list.Length();
        if (firstEntry >= total)
            result = kSessionFirstPastEnd;
    } else {
        range.last = std::min(range.last, job.recordCount);
        range.requestedFirst = range.first;
        range.requestedLast = range.last;
        if (range.first > job.recordCount)
            result = kSessionFirstPastEnd;
    }

    recordDuplication& duplication = GetRecordDuplication();
    duplication.asCopies = 0;
    if (result == 0) {
        const bool failed = (definition->useTransTable && LoadTransTable1(definition->transTable) != 0) ||
                            (definition->useTransTable2 && LoadTransTable2(definition->transTable2) != 0);
        if (failed) {
            result = kSessionTransTableFailed;
        } else if (prefs.GetByte(kPrefsRecordDuplication) &&
                   (command == kMergePrintToDriver || command == kMergeBuildDocument || command == kMergePreview ||
                    command == kMergePreflight)) {
            if (range.recordsPerDocument <= 1 && command == kMergePrintToDriver) {
                SetSingleRecordFlag(1);
                duplication.asCopies = 1;
            } else if (ExpandRecordDuplication(definition, database, duplication.count, duplication.field) != 0) {
                result = kSessionDuplicationFailed;
            }
        }
    }
    // Runs also after a failure above, which then stays the answer unless
    // the copies fail too.
    const bool single = GetSingleRecordFlag() != 0;
    if (command == kMergePrintToDriver &&
        ((session.hasControlFrame && session.copiesControlFrame.uid != kInvalidUID) || single)) {
        int32 fixed = duplication.count;
        PMString field = duplication.field;
        int32 position = 1;
        const bool bad = (!single && ReadCopiesControlFrame(session.copiesControlFrame, &fixed, &field, &position)) ||
                         ReadRecordCopies(definition, database, job.sequencing, fixed, field, position) != 0;
        if (bad)
            result = kSessionCopiesFailed;
    }
    if (result == 0 && prefs.GetInt16(kPrefsLabelLayoutOn) != 0) {
        uint8 record[kLabelLayoutRecordSize];
        const UIDRef& document = GetEngineRunState().jobDocument;
        if (GetLabelLayout(&document, record) != 0) {
            result = kSessionNoLabelLayout;
        } else {
            labelLayoutRec layout;
            std::memcpy(&layout, record, sizeof layout);
            // A layout that forms no sheet is as good as none.
            if (BuildRecordSequence(&layout) != 0)
                result = kSessionNoLabelLayout;
        }
    }
    // Dates and the start time are the run's, not those of the session's
    // set-up, however long before the start that was.
    if (result == 0) {
        const UIDRef& document = GetEngineRunState().jobDocument;
        CaptureJobKeywordValues(document.db, document.uid);
    }
    return result;
}

// p0 UIDRef* document (required), p1 IDFile* session-state file, p2 int32*
// its interval, p3 IDFile* response file, p4 int32* its interval; out p5
// variable links, p6 records per document; p7 PMString* status URL, p8
// int32* its interval.
std::optional<int16> HandleInitMergeSession(EngineRequest& request)
{
    int32* linkCount = request.ArgAs<int32>(5);
    int32* perDocument = request.ArgAs<int32>(6);
    if (linkCount)
        *linkCount = 0;
    if (perDocument)
        *perDocument = 0;
    if (SessionBusy())
        return kSessionNotInState;

    VXCVMergeJob& job = GetMergeJob();
    engineRunState& run = GetEngineRunState();
    recordRangeSettings& range = GetRecordRangeSettings();
    mergeSessionRec& session = GetMergeSession();
    job.percentComplete = job.driverValue = job.jobErrorCode = 0;
    job.cancelRequest = 0;
    job.driverCounters[0] = job.driverCounters[1] = job.driverCounters[2] = 0;
    ClearMergeCounters();
    GetRecordDuplication().count = 1;
    GetRecordDuplication().field.Clear();
    GetRecordDuplication().asCopies = 0;
    ClearMergeLogs();
    ResetSessionErrorCursor();
    ClearSessionOutputList();
    ClearRecordList(&GetJobRecordNumberList());
    GetRecordCopiesList().clear();
    SetSingleRecordFlag(0);
    driverBatchValues& batch = GetDriverBatchValues();
    batch.jobNumber = 0;
    batch.jobCount = 1;
    batch.jobsToProcess = 1;
    ResetSheetTotals(true);
    ClearTargetPage();
    ClearSessionErrors();
    ClearAssetRegistry();
    FreePreflightList(0);

    // The sender's reference is copied; the host's invalid reference means
    // the front document, which a server never has.
    const UIDRef* given = request.ArgAs<const UIDRef>(0);
    const UIDRef document = given ? *given : UIDRef();
    InterfacePtr<IDocument> doc(document.db, document.uid, IID_IDOCUMENT);
    if (!document.db || document.uid == kInvalidUID || !doc)
        return kSessionNoDocument;

    run.jobDocument = document;
    InterfacePtr<IPageList> pages(doc, IID_IPAGELIST);
    session.documentPageCount = pages ? pages->GetPageCount() : 0;
    run.pageRuleCount = 0;
    for (int32 p = 0; p < session.documentPageCount; ++p)
        run.pageRuleCount += PageHasLayerRule(doc, p) ? 1 : 0;

    // The links and key numbers of the document, then its control frames.
    ScanDocumentLinks(document.db, document.uid);
    const documentLinkScan& scan = GetDocumentLinkScan();
    session.variableLinkCount = scan.totalLinks;
    if (linkCount)
        *linkCount = scan.totalLinks;
    if (perDocument)
        *perDocument = range.recordsPerDocument;

    range.ruleContext = kRuleContextMergeSession;
    SetRange(0, 0);
    SetSequenceSwitch(nullptr);
    job.sequencing = GetAppPrefs().GetInt32(kPrefsSequencingKind);
    job.recordCount = 0;
    if (scan.totalLinks == 0)
        return kSessionNoVariableLinks;
    int16 cancel = 0;
    UIDRef kind0, kind1;
    FindControlFrame(doc, &cancel, &kind0, &kind1);
    if (cancel)
        return kSessionControlFrameError;
    session.hasControlFrame = kind0.db || kind1.db ? 1 : 0;
    session.copiesControlFrame = kind1;

    // The merge visitors' switches: a session is open, and nothing is asked
    // for when a picture or text file is missing.
    run.mergeSessionOpen = 1;
    // The visitors fetch each link's record of the page set only in a merge
    // session.
    GetMergeRunState().sessionKind = kSessionKindMerge;
    GetMergeRunState().picturePromptOn = 0;
    GetMergeRunState().articlePromptOn = 0;
    GetAppPrefs().SetByte(kPrefsPriceReportRequest, 0);
    if (const IDFile* file = request.ArgAs<const IDFile>(1))
        session.sessionStateFile = *file;
    if (const int32* interval = request.ArgAs<const int32>(2))
        session.sessionStateInterval = *interval;
    if (const IDFile* file = request.ArgAs<const IDFile>(3))
        session.responseFile = *file;
    if (const int32* interval = request.ArgAs<const int32>(4))
        session.responseInterval = *interval;
    if (const PMString* url = request.ArgAs<const PMString>(7))
        session.statusUrl = *url;
    if (const int32* interval = request.ArgAs<const int32>(8))
        session.statusInterval = *interval;
    job.sessionState = kSessionInitialised;
    return 0;
}

// p0 int32* first, p1 int32* last (both required), p2 uint8* sequence-number
// switch.
std::optional<int16> HandleSetRecordRange(EngineRequest& request)
{
    const int32* first = request.ArgAs<const int32>(0);
    const int32* last = request.ArgAs<const int32>(1);
    if (!first || !last)
        return std::nullopt;
    if (SessionBusy())
        return kSessionNotInState;
    if (*first > *last || *first < 0 || *last < 0)
        return kSessionBadRange;
    SetRange(*first, *last);
    SetSequenceSwitch(request.ArgAs<const uint8>(2));
    appPrefsRec& prefs = GetAppPrefs();
    prefs.SetByte(kPrefsRememberedRangeFlag, 0);
    prefs.SetInt32(kPrefsRangeFirst, *first);
    prefs.SetInt32(kPrefsRangeLast, *last);
    return 0;
}

// p0 PMString* range text ("1-5,7"; null or empty: all records), p1 uint8*
// sequence-number switch, p2 int32* records per pass, p3 int32* sequencing
// index.
std::optional<int16> HandleSetRecordRangeList(EngineRequest& request)
{
    if (SessionBusy())
        return kSessionNotInState;
    const PMString* text = request.ArgAs<const PMString>(0);
    if (!text || text->IsEmpty()) {
        SetRange(0, 0);
    } else {
        // Parsed aside: a text that does not parse leaves the range and the
        // list as they were.
        recordRangeSettings& range = GetRecordRangeSettings();
        int32 first = range.first, last = range.last;
        recordNumberList parsed;
        if (ParseRecordRange(*text, &first, &last, &parsed, nullptr) != 0)
            return kSessionBadRange;
        GetJobRecordNumberList() = parsed;
        SetRange(first, last);
    }
    SetSequenceSwitch(request.ArgAs<const uint8>(1));
    if (const int32* perPass = request.ArgAs<const int32>(2))
        GetMergeJob().recordsPerPass = *perPass;
    if (const int32* index = request.ArgAs<const int32>(3))
        return StoreSequencing(*index);
    return 0;
}

int16 StoreMergeOrderAndCopyFit(const int32* order, const int32* fit)
{
    appPrefsRec& prefs = GetAppPrefs();
    if (order) {
        if (*order < 0 || *order > 2)
            return kSessionBadMergeOrder;
        prefs.SetInt16(kPrefsMergeOrder, int16(*order));
    }
    if (fit) {
        if (*fit >= 0 && *fit <= kFitSettingCount) {
            const int16 setting = *fit == 0 ? kFitOwnSetting : int16(*fit);
            prefs.SetByte(kPrefsFitAfterMerge, 1);
            prefs.SetInt16(kPrefsFitSettingIndex, setting);
            if (setting != kFitOwnSetting)
                SelectTextrimSetting(setting);
        } else if (*fit == kCopyFitOff) {
            prefs.SetByte(kPrefsFitAfterMerge, 0);
        } else if (*fit != kCopyFitUnchanged) {
            return kSessionBadCopyFit;
        }
    }
    return 0;
}

// p0 int32* first, p1 int32* last, p2 uint8* sequence-number switch, p3
// int32* records per document (0 keeps it), p4 int32* sequencing index, p5
// int32* copy fitting (1..10 a setting, 0 the frames' own, -1 off, -2
// unchanged), p6 int32* merge order, p7-p11 uint8* the five merge switches.
std::optional<int16> HandleSetMergeParams(EngineRequest& request)
{
    if (SessionBusy())
        return kSessionNotInState;
    appPrefsRec& prefs = GetAppPrefs();
    recordRangeSettings& range = GetRecordRangeSettings();
    if (const int16 stored = StoreMergeOrderAndCopyFit(request.ArgAs<const int32>(6), request.ArgAs<const int32>(5)))
        return stored;
    const int32* first = request.ArgAs<const int32>(0);
    const int32* last = request.ArgAs<const int32>(1);
    SetRange(first ? *first : range.first, last ? *last : range.last);
    SetSequenceSwitch(request.ArgAs<const uint8>(2));
    if (const int32* perDocument = request.ArgAs<const int32>(3); perDocument && *perDocument != 0)
        range.recordsPerDocument = *perDocument;
    if (const int32* index = request.ArgAs<const int32>(4))
        if (const int16 stored = StoreSequencing(*index); stored != 0)
            return stored;
    GetMergeJob().sequencing = prefs.GetInt32(kPrefsSequencingKind);
    constexpr int32 kSwitches[] = {kPrefsMergeSectionSwitch, kPrefsMergeSwitch, kPrefsMergePlacedItems,
                                   kPrefsRewriteGroupPictureKeys, kPrefsAssetMayNameMasterSpread};
    for (int32 k = 0; k < 5; ++k)
        if (const uint8* on = request.ArgAs<const uint8>(7 + k))
            prefs.SetByte(kSwitches[k], *on);
    prefs.SetByte(kPrefsRememberedRangeFlag, 0);
    prefs.SetInt32(kPrefsRangeFirst, range.first);
    prefs.SetInt32(kPrefsRangeLast, range.last);
    prefs.SetInt32(kPrefsRememberedPerDocument, range.recordsPerDocument);
    WritePreferences();
    return 0;
}

// p0 const char* path (UTF-8), out p1 int32* record count.
std::optional<int16> HandleSetDataFile(EngineRequest& request)
{
    const char* path = request.ArgAs<const char>(0);
    if (!path)
        return std::nullopt;
    GetEngineRunState().sessionRunActive = 0;
    const int16 result = OpenSessionDataFile(path);
    // Opened, with or without a warning kind.
    const bool opened = result == 0 || (result >= -6055 && result <= -6053);
    if (int32* count = request.ArgAs<int32>(1); count && opened) {
        int32 n = 0;
        GetCurrentRecordCount(true, &n, nullptr, nullptr);
        *count = n;
    }
    return result;
}

std::optional<int16> HandleStartPPMLPrintSession(EngineRequest&)
{
    return StartSession(kMergePrintToDriver, kFormatPPML, nullptr);
}

std::optional<int16> HandleStartPDFPrintSession(EngineRequest&)
{
    return StartSession(kMergePrintToDriver, kFormatPDF, nullptr);
}

std::optional<int16> HandleStartPSPrintSession(EngineRequest&)
{
    return StartSession(kMergePrintToDriver, kFormatPostScript, nullptr);
}

std::optional<int16> HandleStartOptimizedPSPrintSession(EngineRequest&)
{
    return StartSession(kMergePrintToDriver, kFormatOptimizedPS, nullptr);
}

std::optional<int16> HandleStartMergeSession(EngineRequest&)
{
    return StartSession(kMergeCurrentDocument, 0, nullptr);
}

std::optional<int16> HandleStartBuildDocumentSession(EngineRequest&)
{
    return StartSession(kMergeBuildDocument, 0, nullptr);
}

// p0 const char* report path, p1 const char* asset folder (UTF-8 each), p2
// int32* option, p3 and p4 uint8* flags.
std::optional<int16> HandleStartPreflightSession(EngineRequest& request)
{
    return StartSession(kMergePreflight, 0, &request);
}
