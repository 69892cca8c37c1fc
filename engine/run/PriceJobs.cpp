// Price jobs (see PriceJobs.h).
#include "engine/run/PriceJobs.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/StringHelpers.h"
#include "engine/datasources/DataSources.h"
#include "engine/datasources/RecordDefinitionsStore.h"
#include "engine/fetch/DataSourceQueries.h"
#include "engine/fetch/LinkDataFetch.h"
#include "engine/merge/DocumentWalkers.h"
#include "engine/merge/ItemRecords.h"
#include "engine/merge/PullFrame.h"
#include "engine/merge/PullStory.h"
#include "engine/pages/CommandSequences.h"
#include "engine/pages/HeronSort.h"
#include "engine/pages/PageItemEditing.h"
#include "engine/reports/MergeReport.h"
#include "engine/reports/ReportEntries.h"
#include "engine/reports/ReportPrefs.h"
#include "engine/requests/RequestWrappers.h"
#include "engine/run/FirstOnLinks.h"
#include "engine/run/MergeCommandNames.h"
#include "engine/run/MergeJobState.h"
#include "engine/run/RecordPasses.h"
#include "engine/run/RecordSequence.h"
#include "engine/shell/Alerts.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/EngineScripts.h"
#include "engine/shell/EngineState.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ISpreadList.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/SDKLayoutHelper.h"

namespace {

// Merges the active record definition into existing documents, either the job's own price document
// or the files a batch processor hands to the item callback. StepPriceJob opens the report, then
// prices a single document on that same tick or starts the batch and steps it on later ticks. Each
// document goes through PriceDocument, which opens the data source, applies page rules, runs the
// text and frame passes inside one command sequence and then writes the report. These steps share
// the job flags, the first-occurrence tracker and the engine status, and the report must be open
// before a document is priced.
constexpr int16 kOrderTextOnly = 1;
// RunPasses takes a merge order other than these two numbers to mean both passes, and the
// kPrefsFramesFirst byte then decides which one goes first.
constexpr int16 kOrderFramesOnly = 2;
constexpr int32 kPrefsFramesFirst = 3144;
// The one RunPageRules answer that ApplyPricePageRules acts on; it turns it into a set stop flag,
// which keeps the passes from running.
constexpr int16 kRulesStop = -2000;
constexpr int16 kEndSingleDocument = 357;
constexpr int16 kEndBatch = 358;
constexpr const char* kSequenceKey = "0x1B9B00kVXCVPriceDocumentStringKey";
constexpr const char* kFramesTitleKey = "0x1B9B00kVXCVProcessingDocumentFramesMessageStringKey";
constexpr const char* kTextTitleKey = "0x1B9B00kVXCVProcessingDocumentTextMessageStringKey";

// Kept between ticks: StepPriceJob reads it to tell a fresh request from a batch under way. The
// page range in it is read by the walks and is not reset when a job ends.
priceJobFlags gFlags;
// Owned here and lent to the visitors through currentFirstOnTracker. PreparePriceFirstOnLinks
// replaces it for each document, and PriceDocument takes the lent pointer back before deleting it
// after the passes.
FirstOnLinkTracker* gTracker = nullptr;

const appPrefsRec& Prefs() { return GetAppPrefs(); }
bool On(int32 offset) { return Prefs().GetByte(offset) != 0; }

PMString Title(const char* key)
{
    PMString title(key);
    title.Translate();
    return title;
}

// Can hold null when the session has no batch processor, so callers test it before use.
InterfacePtr<IKRLBatchProcessor> Batch()
{
    return InterfacePtr<IKRLBatchProcessor>(GetExecutionContextSession(), IID_IKRLBATCHPROCESSOR);
}
// Start, Step and Stop must all get this same number, as it is how the batch processor is told
// whose batch is meant.
int32 Owner() { return int32(kVXCVPluginPrefix.Get()); }

// The visitors' switches as a job leaves them.
void ResetVisitorSwitches()
{
    // The passes give the visitors the addresses of these two switches, so a visitor can change
    // them for the rest of a job. Setting both to 1 keeps such a change from reaching the next
    // job.
    mergeRunState& run = GetMergeRunState();
    run.picturePromptOn = 1;
    run.articlePromptOn = 1;
}

// Both normal ends of a job come through here. The closing message appears only if some document
// wrote to a report file, and the flag for that is then cleared so that the next job starts from
// 0. The page range and the requested flag are left alone.
void EndReport(int16 errorString)
{
    CloseMergeReport();
    if (gFlags.reportWritten) {
        ShowErrorNumber(nullptr, errorString);
        gFlags.reportWritten = 0;
    }
    ReportRequested() = 0;
    gFlags.running = gFlags.heronSort = gFlags.batch = 0;
    GetMergeJob().priceSessionState = 0;
}

// One walk over the price page range; the walk's result.
int32 Walk(IDocument* document, IFrameCallback* frames, IStoryCallback* stories, int16* stop)
{
    const int32 scope = On(kPrefsPriceScope) ? kWalkAllPages : kWalkDocumentPages;
    return WalkDocumentPageItems(document, frames, stories, gFlags.firstPage, gFlags.lastPage, scope,
                                 Prefs().GetByte(kPrefsWalkSkipHiddenLayers), Prefs().GetByte(kPrefsWalkSkipOffPageItems), nullptr,
                                 nullptr, stop, 0);
}

int32 CountFirst(IDocument* document, int32* items, int32* characters)
{
    // With progress off the totals stay at the zeros the callers set, and the extra walk is saved.
    // The counting walk has no visitors, so it changes no item, and characters may be null when
    // only frames matter.
    if (!On(kPrefsShowProgress))
        return 0;
    return WalkDocumentPageItems(document, nullptr, nullptr, gFlags.firstPage, gFlags.lastPage, kWalkAllPages,
                                 Prefs().GetByte(kPrefsWalkSkipHiddenLayers), Prefs().GetByte(kPrefsWalkSkipOffPageItems), items,
                                 characters, nullptr, 1);
}

// The text pass: stories and the frames they own. Without a definition or
// database the visitors take the active definition's source themselves.
int32 MergeDocumentTextAndFrames(IDocument* document, int16* errorCode, StringPtr errorText, int16* cancel)
{
    int32 items = 0, characters = 0;
    CountFirst(document, &items, &characters);
    // The visitors get pointers into this shared state, so a prompt switch changed in one pass is
    // seen by the next one.
    mergeRunState& flags = GetMergeRunState();
    int16 spare = 0;
    VXCVPullStoryCallback stories(On(kPrefsShowProgress), characters, Title(kTextTitleKey), nullptr,
                                  &flags.picturePromptOn, &flags.articlePromptOn, &spare, nullptr, nullptr, 0,
                                  errorText, 0);
    // Made with no progress of its own (0, 0), because the story visitor already shows the
    // progress of this walk. The kind kPullTextFrames sets these frames apart from the
    // kPullOtherItems of the frame pass.
    VXCVPullFrameCallback frames(0, 0, Title(kFramesTitleKey), kPullTextFrames, nullptr, &flags.picturePromptOn,
                                 &flags.articlePromptOn, &spare, nullptr, nullptr, 0, errorText, 0);
    // Both visitors must have been set up without an error before the document is touched;
    // otherwise the status goes back and no walk is made.
    if (stories.GetStatus() != 0)
        return stories.GetStatus();
    if (frames.GetStatus() != 0)
        return frames.GetStatus();
    // Cleared just before the walk, so that a value seen afterwards comes from this walk and not
    // from an earlier one. The recomposing waits until the walk is over.
    flags.recomposeNeeded = 0;
    const int32 result = Walk(document, &frames, &stories, cancel);
    if (flags.recomposeNeeded)
        RecomposeDocument(document, 0);
    // The result is limited before it is narrowed: -40000 cast straight to int16 would become
    // 25536 and look like success, whereas here it becomes -32768. A walk that succeeds leaves the
    // code alone, so an error from the first run survives a good second run.
    if (errorCode && result < 0)
        *errorCode = int16(std::max(result, int32(-32768)));
    return result;
}

// Works like the text pass but without a story visitor, so the frame visitor carries the progress
// and only the item count is needed.
int32 MergeDocumentFrames(IDocument* document, int16* errorCode, StringPtr errorText, int16* cancel)
{
    int32 items = 0;
    CountFirst(document, &items, nullptr);
    mergeRunState& flags = GetMergeRunState();
    int16 spare = 0;
    VXCVPullFrameCallback frames(On(kPrefsShowProgress), items, Title(kFramesTitleKey), kPullOtherItems, nullptr,
                                 &flags.picturePromptOn, &flags.articlePromptOn, &spare, nullptr, nullptr, 0,
                                 errorText, 0);
    if (frames.GetStatus() != 0)
        return frames.GetStatus();
    const int32 result = Walk(document, &frames, nullptr, cancel);
    if (errorCode && result < 0)
        *errorCode = int16(std::max(result, int32(-32768)));
    return result;
}

void PreparePriceFirstOnLinks(IDocument* document, int16* cancel)
{
    // The sort comes before the tracker is made and can set cancel, which PriceDocument tests
    // before it runs the passes.
    if (gFlags.heronSort)
        SortHeronFramesIfEnabled(document, On(kPrefsHeronData), cancel);
    delete gTracker;
    // Bound to one document's database and UID, so it cannot serve the next file of a batch; a
    // tracker still held from before is deleted first.
    gTracker = new FirstOnLinkTracker(document->GetDocumentDataBase(), ::GetUID(document));
    GetMergeRunState().currentFirstOnTracker = gTracker;
}

void ApplyPricePageRules(IDocument* document, ddfRec* definition, databaseRec* database, int16* stop)
{
    if (!On(kPrefsEvaluateRules))
        return;
    InterfacePtr<ISpreadList> spreads(document, IID_ISPREADLIST);
    // A document without a spread list counts as having 0 spreads.
    const int32 spreadCount = spreads ? spreads->GetSpreadCount() : 0;
    const int16 result =
        RunPageRules(UIDRef(document->GetDocumentDataBase(), ::GetUID(document)), 1, spreadCount, gFlags.firstPage,
                     gFlags.lastPage, GetRecordRangeSettings().ruleContext, definition, database, 1);
    if (result == kRulesStop && stop)
        *stop = 1;
}

// One pass's outcome. The code is 0 until a walk answers a negative number, and the same object is
// used for both runs of the passes.
struct passResult {
    int16 code = 0;
    Str255 text = {0};
};

// The passes by the merge order; the second only when the first answered 0.
void RunPasses(IDocument* document, passResult* text, passResult* frames, int16* stop)
{
    const int16 order = Prefs().GetInt16(kPrefsMergeOrder);
    auto textPass = [&] { return MergeDocumentTextAndFrames(document, &text->code, text->text, stop); };
    auto framePass = [&] { return MergeDocumentFrames(document, &frames->code, frames->text, stop); };
    if (order == kOrderTextOnly) {
        textPass();
    } else if (order == kOrderFramesOnly) {
        framePass();
    } else if (On(kPrefsFramesFirst)) {
        // An answer other than 0, be it a walk error or a visitor that could not be set up, ends
        // the run here, so the second pass never follows a failed first one.
        if (framePass() == 0 && !*stop)
            textPass();
    } else {
        if (textPass() == 0 && !*stop)
            framePass();
    }
}

// Turns a pass code into the error-string number for the report. For -1 the number is 122, or 123
// when the index switch is on and the index is not 1. For -2 it is 124, or 122 when the index is
// 1, whatever the switch says. A code without its own case gives 121.
int16 ResultCode(int16 code)
{
    const bool indexOn = On(kPrefsPriceIndexSwitch);
    const int16 index = Prefs().GetInt16(kPrefsPriceIndexValue);
    switch (code) {
    case 0:
        return 0;
    case -1:
        return index != 1 && indexOn ? 123 : 122;
    case -2:
        return index == 1 ? 122 : 124;
    case -3:
        return 120;
    case -4:
    case 1:
        return 125;
    default:
        return 121;
    }
}

}  // namespace

// Hands out the live flags, so a caller sets a request or a page range by writing through the
// reference.
priceJobFlags& GetPriceJobFlags() { return gFlags; }

bool PricedCopyPath(const IDFile& source, ConstStr255Param suffix, IDFile* copy)
{
    if (!suffix || suffix[0] == 0 || source.IsEmpty())
        return false;
    const std::string path = source.GetPath();
    // A Pascal string holds its length in byte 0 and its characters from byte 1.
    const std::string add(reinterpret_cast<const char*>(suffix + 1), suffix[0]);
    const size_t slash = path.rfind('/');
    // With "/a.b/c" the name starts at 5 and the last dot is at 2, so the suffix goes at the end:
    // "/a.b/c.P". With "/a/b.indd" the name starts at 3 and the dot is at 4, which gives
    // "/a/b.P.indd". With "/a/.x" both are 3, so the result is "/a/.x.P".
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    // A '.' of a folder, or one that starts the name (a hidden file), is no
    // extension.
    const bool extension = dot != std::string::npos && dot > nameStart;
    const std::string result = extension ? path.substr(0, dot) + add + path.substr(dot) : path + add;
    // A null copy is allowed and makes the call a mere test of whether a path can be formed.
    if (copy)
        copy->SetPath(result);
    return true;
}

int16 PriceDocument(const UIDRef& documentRef, ConstStr255Param dataFileName, int16 reportNow, int16* cancel,
                    int16* priced, int16 status)
{
    // An incoming error goes straight back before anything is changed, so *priced keeps its old
    // value in that case.
    if (status != 0)
        return status;
    int16 localCancel = 0;
    int16* stop = cancel ? cancel : &localCancel;
    if (priced)
        *priced = 0;
    engineRunState& run = GetEngineRunState();
    // From here on there is no early return, so the flag is always lowered and the item lists are
    // always disposed of at the end.
    run.mergeRunActive = 1;
    GetMergeRunState().sessionKind = kSessionKindPrice;

    int16 code = 0;
    Str255 reportText = {0};
    ddfRec* definition = nullptr;
    bool report = true;
    InterfacePtr<IDocument> document(documentRef.db, documentRef.uid, IID_IDOCUMENT);
    if (!document) {
        // A cancel that is already set takes precedence over the missing document, so the report
        // gives 307 and not 94.
        code = *stop ? kPriceCancelled : kPriceNoDocument;
    } else {
        CreateRunItemLists(documentRef.db);
        VXCVEngineStatus = FindRecordDefinition(GetActiveDefinitionName(), &definition, VXCVEngineStatus);
        if (!definition) {
            if (gFlags.batch && Prefs().GetInt32(kPrefsPriceDataOption) != 0)
                ShowErrorNumber(GetActiveDefinitionName(), kPriceMissingDefinitionAlert);
            const std::string quoted = "\"" +
                                       std::string(reinterpret_cast<const char*>(GetActiveDefinitionName() + 1),
                                                   GetActiveDefinitionName()[0]) +
                                       "\".";
            // The definition's name in quotes with a full stop, such as "Spring"., goes into the
            // report next to code 109.
            CStrToPStr(reportText, quoted.c_str());
            code = kPriceNoDefinition;
        } else {
            PreparePriceFirstOnLinks(document, stop);
            // The definition's source, fresh for the job.
            ddfRec* reopened = definition;
            databaseRec* database = nullptr;
            int16 outcome = 0, encoding = 0;
            // Only whether this is 0 matters below. An index setting of 2 becomes 1 and passes
            // true to OpenDatabase; a setting of 1, a cleared switch or a single document passes
            // false.
            const int16 index = gFlags.batch && On(kPrefsPriceIndexSwitch)
                                    ? int16(Prefs().GetInt16(kPrefsPriceIndexValue) - 1)
                                    : int16(0);
            // The chain stops at the first step that fails, so the definition is refreshed only
            // from a database that did open. The last call gets the address of definition and may
            // replace it, so code after this must not rely on an older copy of the pointer.
            const bool opened = ReopenDataSource(GetActiveDefinitionName(), &reopened, 0) == 0 &&
                                OpenDatabase(reopened ? reopened : definition, false, false, index != 0, &database,
                                             &outcome, &encoding, nullptr, 0, nullptr) == 0 &&
                                database &&
                                UpdateDefinitionFromDataSource(GetActiveDefinitionName(), database, &definition, 0) == 0;
            ICommandSequence* sequence = nullptr;
            if (!opened) {
                // Failing to open the source or to begin the sequence suppresses the document's
                // report body and exception list altogether.
                report = false;
            } else if (!(sequence = BeginNamedCommandSequence(Title(kSequenceKey), 1))) {
                ShowErrorKey("0x1B9B00kVXCVErrorMergeSequenceFailed");
                report = false;
            }
            if (sequence) {
                // A batch always works with redraw off, a single document as its setting says. The
                // answer is kept so that it can be handed back once the sequence has ended.
                const int16 redraw = SetDocumentRedraw(documentRef, gFlags.batch ? 0 : Prefs().GetByte(kPrefsPriceRedraw));
                passResult text, frames;
                ApplyPricePageRules(document, definition, database, stop);
                if (!*stop) {
                    mergeRunState& flags = GetMergeRunState();
                    // The count must start at 0 for each document, since a count above 0 after the
                    // first run is what triggers the second. The second-pass flag is up only
                    // during that second run.
                    flags.firstOnLinkCount = 0;
                    flags.firstOnSecondPass = 0;
                    RunPasses(document, &text, &frames, stop);
                    if (flags.firstOnLinkCount > 0 && !*stop) {
                        flags.firstOnSecondPass = 1;
                        RunPasses(document, &text, &frames, stop);
                        flags.firstOnSecondPass = 0;
                    }
                }
                EndCommandSequenceIfAny(sequence);
                SetDocumentRedraw(documentRef, redraw);

                // Picks the pass with the lower code, so that the reported text and number belong
                // together. With text -1 and frames -3 it is the frames' text and -3; with text -2
                // and frames 0 it is the text pass and -2.
                const passResult& failed =
                    text.code != 0 ? (frames.code < text.code ? frames : text) : frames;
                const int16 passCode = text.code != 0 ? std::min(text.code, std::min(frames.code, int16(0))) : frames.code;
                code = ResultCode(passCode);
                PStrCopyMax(reportText, failed.text, sizeof reportText);
                if (priced)
                    *priced = code >= 0 ? 1 : 0;
                // The shared pointer is cleared first, so that it never points at a deleted
                // tracker.
                GetMergeRunState().currentFirstOnTracker = nullptr;
                delete gTracker;
                gTracker = nullptr;
                ResetHeronSortState();
                NoteDocumentFonts(document);
            }
        }
    }

    int16 result = 0;
    // An engine error suppresses the report as well. Without a definition only a batch still
    // writes one, so that the file shows up in it with its error.
    if (report && VXCVEngineStatus == 0 && (definition || gFlags.batch)) {
        // With one report for the whole batch, take three files of which the second fails. The
        // first writes nothing, the second writes its body without the exception list, and the
        // third, called with reportNow set, writes both.
        const bool single = gFlags.batch && GetAppPrefs().GetInt16(kPrefsBatchSingleReport) == 1;
        Str255 documentName = {0};
        if (documentRef.db && documentRef.db->GetSysFile())
            PMStringToPStr(documentRef.db->GetSysFile()->GetFileName(), documentName, 255);
        if (!(single && !reportNow && code == 0)) {
            result = WriteMergeReportBody(definition ? 0 : -1, code, reportText,
                                          definition ? GetActiveDefinitionName() : nullptr, documentName);
            // EndReport shows its closing message only if this was set by some document of the
            // job.
            if (GetReportFile())
                gFlags.reportWritten = 1;
        }
        if (!(single && !reportNow))
            result = WriteExceptionList(result);
    }
    (void)dataFileName;
    run.mergeRunActive = 0;
    DisposeRunItemLists();
    // The engine status outranks the report's result, so a source error is not hidden by a report
    // that went well.
    return VXCVEngineStatus != 0 ? VXCVEngineStatus : result;
}

int32 VXCVProcessDocCallback::ProcessItem(const IDFile& file, IDataBase* database, UID document, bool16 isLast,
                                          int16* cancel)
{
    Str255 name = {0};
    PMStringToPStr(file.GetFileName(), name, 255);
    const UIDRef documentRef(database, document);
    // A nonzero answer skips this file before its report section is begun. Cancel stays as it was,
    // so the skip itself does not end the batch.
    if (RunPreprocessingScript() != 0)
        return 0;
    int16 priced = 0;
    int16 result = BeginReportSection(name, 0);
    if (result == 0) {
        result = PriceDocument(documentRef, name, isLast ? 1 : 0, cancel, &priced, 0);
        // With a single report the sections have to last until the final file, as the exception
        // list is written only then.
        if (GetAppPrefs().GetInt16(kPrefsBatchSingleReport) != 1 || isLast)
            FreeReportSections();
    }
    // An engine error ends the whole batch through cancel, and no copy is saved of the document it
    // occurred in.
    if (VXCVEngineStatus != 0) {
        if (cancel)
            *cancel = 1;
    } else if (result == 0 && priced && On(kPrefsPriceSaveCopy) && database) {
        IDFile copy;
        if (!PricedCopyPath(file, Prefs().PStr(kPrefsPriceCopySuffix), &copy)) {
            // No suffix would save the copy over the source: the file stays
            // priced in memory only, and the operator is told.
            ShowErrorKey("0x1B9E00kVXCVPriceCopyNeedsSuffixKey");
        } else {
            SDKLayoutHelper helper;
            if (helper.SaveDocumentAs(documentRef, copy, 0) != kSuccess) {
                // Unlike a missing suffix, which only raises a message, a failed save puts 118 in
                // the engine status and stops the batch. The returned result is still the
                // report's.
                VXCVEngineStatus = kPriceCopyNotSaved;
                if (cancel)
                    *cancel = 1;
            }
        }
    }
    return result;
}

int16 StepPriceJob(int16 status)
{
    if (status != 0)
        return status;
    VXCVMergeJob& job = GetMergeJob();
    // While a batch runs, each tick ends in this branch, so a new request waits until the batch is
    // over.
    if (gFlags.batch && gFlags.running) {
        InterfacePtr<IKRLBatchProcessor> batch = Batch();
        int16 running = 0;
        // The item callback's result is its document's report result, not
        // the job's.
        if (batch)
            batch->Step(Owner(), &running);
        // Also reached when the batch processor is gone, so the job still ends. EndReport clears
        // running and batch, and the next tick goes on to look for a new request.
        if (!batch || !running) {
            int16 cancelled = 0;
            if (batch)
                batch->Stop(Owner(), 1, &cancelled);
            const int16 closed = CloseAllDatabases(0);
            FreeReportSections();
            EndReport(kEndBatch);
            ResetVisitorSwitches();
            job.percentComplete = 100;
            return closed;
        }
        return 0;
    }
    if (!gFlags.requested)
        return 0;
    // Taken down before the work starts, so one request gives one job even if opening the report
    // fails or is cancelled.
    gFlags.requested = 0;
    gFlags.running = 1;
    // Read once at the start; changing the setting later does not alter a job that is already
    // running.
    gFlags.batch = On(kPrefsBatchRun);
    job.percentComplete = 0;
    RunSessionScripts();
    int16 cancelled = 0;
    status = OpenMergeReport(&cancelled);
    // A cancelled report can come with status 0, and the job then ends quietly. The flags are
    // cleared here and not by EndReport, so no closing message is shown.
    if (status != 0 || cancelled) {
        CloseMergeReport();
        ResetHeronSortState();
        ReportRequested() = 0;
        gFlags.running = gFlags.heronSort = gFlags.batch = gFlags.reportWritten = 0;
        job.priceSessionState = 0;
        return status;
    }
    if (!gFlags.batch) {
        int16 cancel = 0, priced = 0;
        status = BeginReportSection(GetFrontDocumentName(), 0);
        if (status == 0) {
            const UIDRef document = job.priceDocument;
            // The 1 is reportNow: a lone document is also the last one, so nothing of its report
            // is held back.
            status = PriceDocument(document, nullptr, 1, &cancel, &priced, 0);
            FreeReportSections();
        }
        const int16 closed = CloseAllDatabases(0);
        EndReport(kEndSingleDocument);
        SetModuleDrivenRun(false);
        // The job drops its reference to the document once it is priced, so the next job cannot
        // take it over by mistake.
        job.priceDocument = UIDRef();
        ResetVisitorSwitches();
        job.percentComplete = 100;
        // The pricing error comes first; an error from closing the databases is answered only when
        // pricing gave 0.
        return status != 0 ? status : closed;
    }
    // This tick only starts the batch; the files are priced by the steps of later ticks. If there
    // is no batch processor, running stays set and the next tick ends the job in the branch above.
    if (InterfacePtr<IKRLBatchProcessor> batch = Batch())
        batch->Start(Owner(), On(kPrefsBatchOpenOption) ? 0 : 1, 1, new VXCVProcessDocCallback);
    return 0;
}
