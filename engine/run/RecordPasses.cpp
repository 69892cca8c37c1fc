// Record passes (see RecordPasses.h).
#include "engine/run/RecordPasses.h"

#include <algorithm>

#include "engine/datasources/RecordDefinitionsStore.h"
#include "engine/merge/DocumentWalkers.h"
#include "engine/merge/ItemRecords.h"
#include "engine/merge/ProofVisitors.h"
#include "engine/merge/PullFrame.h"
#include "engine/merge/PullStory.h"
#include "engine/pages/CommandSequences.h"
#include "engine/pages/OversetList.h"
#include "engine/pages/PageItemEditing.h"
#include "engine/reports/LinkStatusList.h"
#include "engine/reports/OversetReport.h"
#include "engine/reports/PreflightAssetList.h"
#include "engine/reports/PreflightClones.h"
#include "engine/reports/ResourceCheck.h"
#include "engine/requests/OutputPages.h"
#include "engine/requests/RequestWrappers.h"
#include "engine/run/DocumentBuild.h"
#include "engine/run/JobLinkLists.h"
#include "engine/run/MergeCommandNames.h"
#include "engine/run/MergeDispatcher.h"
#include "engine/run/MergeJobState.h"
#include "engine/run/RecordSequence.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/tags/ActionFrames.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/ISpreadList.h"
#include "platform/sdk/IUsedFontList.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/ObjectModel.h"
#include "platform/sdk/SDKLayoutHelper.h"

namespace {

// Runs one pass of the current job over its document: a merge, a proof, a link report or an
// overset report, chosen from the engine's command number. Each kind builds its visitors and sends
// them through a common page-item walk, whose page range comes from the shared run state and so
// must be set before the walk. A merge also applies page rules and deletes marked pages, and moves
// the job's record counters on only if it was not stopped and did not fail. Separate entry points
// clear or restore the job's link lists and close the output document between passes.
constexpr int16 kOrderBoth = 0;
constexpr int16 kOrderTextOnly = 1;
constexpr int16 kOrderFramesOnly = 2;
// The one RunPageRules answer that counts as a stop; ApplyPageRules ignores its other results.
constexpr int16 kRulesStop = -2000;
// Looked at only when the merge order names neither a text-only nor a frames-only run.
constexpr int32 kPrefsFramesFirst = 3144;

constexpr const char* kFramesTitleKey = "0x1B9B00kVXCVProcessingDocumentFramesMessageStringKey";
constexpr const char* kTextTitleKey = "0x1B9B00kVXCVProcessingDocumentTextMessageStringKey";

PMString Title(const char* key)
{
    PMString title(key);
    title.Translate();
    return title;
}

bool PrefOn(int32 offset) { return GetAppPrefs().GetByte(offset) != 0; }

int32 Command() { return GetEngineRunState().mergeCommand; }

// The walk scope: the used masters with one pass (the pages then merge as
// they are), all pages for the proof and report commands, the document's
// pages once page sets were built.
int32 WalkScope()
{
    const int32 command = Command();
    // This compares command numbers as a range, so a command that is given a number between these
    // two also gets all pages.
    if (command >= kMergeProofLinks && command <= kMergePreflight)
        return kWalkAllPages;
    return GetMergeJob().passCount == 1 ? kWalkUsedMasterPages : kWalkDocumentPages;
}

// The arguments of one walk. The pointers are borrowed, and the visitors live on the caller's
// stack, so the struct must not outlast the call. A null stories pointer makes it a walk of frames
// alone.
struct passWalk {
    IDocument* document;
    IFrameCallback* frames;
    IStoryCallback* stories;
    int32 scope;
    int16* stop;
    int16 includeHidden;
};

int32 Walk(const passWalk& w)
{
    // The range is read at the time of the call, so a SetPageRange between two walks changes what
    // the second one covers.
    const engineRunState& run = GetEngineRunState();
    return WalkDocumentPageItems(w.document, w.frames, w.stories, run.firstPage, run.lastPage, w.scope,
                                 GetAppPrefs().GetByte(kPrefsWalkSkipHiddenLayers), GetAppPrefs().GetByte(kPrefsWalkSkipOffPageItems),
                                 nullptr, nullptr, w.stop, w.includeHidden);
}

// The items a progress bar counts before a visitor is made; only when the
// progress is shown at all.
bool CountFirst(bool progress)
{
    // When this is false the callers leave their totals at 0 and go straight to the visitors.
    return progress && PrefOn(kPrefsShowProgress) && !IsPreflightListActive();
}

int32 CountItems(IDocument* document, int32 scope, int32* items, int32* characters)
{
    // Uses the same page range as the real walk, but without visitors or a stop flag, so it
    // changes nothing and cannot be cancelled through one.
    const engineRunState& run = GetEngineRunState();
    return WalkDocumentPageItems(document, nullptr, nullptr, run.firstPage, run.lastPage, scope,
                                 GetAppPrefs().GetByte(kPrefsWalkSkipHiddenLayers), GetAppPrefs().GetByte(kPrefsWalkSkipOffPageItems),
                                 items, characters, nullptr, 1);
}

// Hidden layers are walked when pictures are linked on them, page rules
// show layers and a preflight lists the assets.
int16 IncludeHiddenLayers()
{
    return GetPageRuleCount() >= 1 && GetDocumentLinkScan().hiddenPictureLinkCount >= 1 && IsPreflightListActive()
               ? 1
               : 0;
}

void NoteError(int16* errorCode, int32 result)
{
    // Keeps the worst error of several walks: after -3 a later -1 changes nothing, and results of
    // 0 or more are ignored. The limit of -32768 keeps a large negative number from turning
    // positive in the cast.
    if (errorCode && result < 0 && result < *errorCode)
        *errorCode = int16(std::max(result, int32(-32768)));
}

// Advances the counters by the pass's records (page sets for sequencing
// 3-5), never past recordsToProcess.
void AdvanceCounters()
{
    VXCVMergeJob& job = GetMergeJob();
    // Sequencing 1 counts records: 4 per pass and a passCount of 3 give 12. Sequencing 3 to 5
    // counts page sets, so the same passCount gives 3. Other values leave the count at 0.
    int32 count = 0;
    if (job.sequencing == 1)
        count = job.recordsPerPass * job.passCount;
    else if (job.sequencing >= 3 && job.sequencing <= 5)
        count = job.passCount;
    // Kept because the cap can shorten the step. With 20 of 30 records done and a count of 12,
    // recordsProcessed becomes 30, and with sequencing 1 currentRecord moves on by 10, not 12.
    const int32 before = job.recordsProcessed;
    job.recordsProcessed = std::min(job.recordsProcessed + count, job.recordsToProcess);
    // A held record keeps its place although recordsProcessed has moved. Outside sequencing 1 the
    // step is the full passCount, even where the cap cut recordsProcessed short.
    if (!job.holdRecord)
        job.currentRecord += job.sequencing == 1 ? job.recordsProcessed - before : job.passCount;
}

// The pages of every page set the pass built: all of them with
// sequencing 3-5, one per recordsPerPass records with sequencing 1.
int32 PassPageCount()
{
    const VXCVMergeJob& job = GetMergeJob();
    int32 sets = 0;
    if (job.sequencing >= 3 && job.sequencing <= 5)
        sets = job.recordsToProcess;
    else {
        // Rounds up, so a last, partly filled set counts too: 10 records at 4 a set make 3 sets,
        // and with 2 template pages that is 6 pages. The minimum of 1 prevents a division by zero.
        const int32 per = std::max(job.recordsPerPass, int32(1));
        sets = (job.recordsToProcess + per - 1) / per;
    }
    return job.templatePageCount * sets;
}

// Walk, CountItems and MergeRecordsIntoDocument depend on this shared range; 0, 0 takes the limits
// off again.
void SetPageRange(int32 first, int32 last)
{
    engineRunState& run = GetEngineRunState();
    run.firstPage = first;
    run.lastPage = last;
}

// A pull frame visitor of the run's data source.
struct runVisitorInputs {
    ddfRec* definition;
    databaseRec* database;
    int16 prologue;
    int16 utf8;
};
runVisitorInputs RunInputs()
{
    const VXCVMergeJob& job = GetMergeJob();
    // The definition and database still belong to the job. The encoding is reduced to a switch
    // that is 1 only for dataEncoding 1.
    return {job.recordDefinition, job.database, job.dataSourceKind, int16(job.dataEncoding == 1 ? 1 : 0)};
}

}  // namespace

// ---- The merge ---------------------------------------------------------------------

void ApplyPageRules(IDocument* document, int32 firstPage, int32 lastPage, int16* stop)
{
    if (!document || !PrefOn(kPrefsEvaluateRules))
        return;
    ddfRec* definition = nullptr;
    // The lookup takes the engine status and gives it back, so an error from before is passed
    // through it and not dropped here.
    VXCVEngineStatus = FindRecordDefinition(GetActiveDefinitionName(), &definition, VXCVEngineStatus);
    // Without a stop pointer there would be no way to pass on a stop from the rules, so they are
    // not run at all.
    if (!definition || !stop)
        return;
    InterfacePtr<ISpreadList> spreads(document, IID_ISPREADLIST);
    const int32 spreadCount = spreads ? spreads->GetSpreadCount() : 0;
    const VXCVMergeJob& job = GetMergeJob();
    // The last argument tells whether the pass builds more than one set: it is 1 from a passCount
    // of 2 upwards.
    const int16 result =
        RunPageRules(UIDRef(document->GetDocumentDataBase(), ::GetUID(document)), 1, spreadCount, firstPage, lastPage,
                     GetRecordRangeSettings().ruleContext, definition, job.database, job.passCount >= 2 ? 1 : 0);
    if (result == kRulesStop)
        *stop = 1;
}

void MergeFramePass(IDocument* document, int16* errorCode, StringPtr errorText, bool progress, int16* cancel)
{
    // Emptied before anything can fail, so the caller never reads the message of an earlier pass.
    if (errorText)
        errorText[0] = 0;
    const int32 scope = WalkScope();
    int32 items = 0;
    // A failed count ends the pass before a visitor exists, and the error code stays as it was.
    if (CountFirst(progress) && CountItems(document, scope, &items, nullptr) != 0)
        return;
    mergeRunState& flags = GetMergeRunState();
    const runVisitorInputs in = RunInputs();
    int16 spare = 0;
    VXCVPullFrameCallback frames(progress ? 1 : 0, items, Title(kFramesTitleKey), kPullOtherItems, nullptr,
                                 &flags.picturePromptOn, &flags.articlePromptOn, &spare, in.definition, in.database,
                                 in.prologue, GetMergeJob().dataLayoutText, in.utf8);
    // A visitor that could not be set up is handled as a cancel. MergeRecordsIntoDocument then
    // skips the pass that would follow and leaves the record counters where they are.
    if (frames.GetStatus() != 0) {
        if (cancel)
            *cancel = 1;
        return;
    }
    NoteError(errorCode, Walk({document, &frames, nullptr, scope, cancel, IncludeHiddenLayers()}));
}

void MergeTextPass(IDocument* document, int16* errorCode, StringPtr errorText, bool progress, int16* cancel)
{
    if (errorText)
        errorText[0] = 0;
    const int32 scope = WalkScope();
    int32 items = 0, characters = 0;
    if (CountFirst(progress) && CountItems(document, scope, &items, &characters) != 0)
        return;
    mergeRunState& flags = GetMergeRunState();
    const runVisitorInputs in = RunInputs();
    int16 spare = 0;
    // Shows no progress itself, since the story visitor of the same walk does. It takes the
    // kPullTextFrames kind, while MergeFramePass handles kPullOtherItems.
    VXCVPullFrameCallback frames(0, 0, Title(kFramesTitleKey), kPullTextFrames, nullptr, &flags.picturePromptOn,
                                 &flags.articlePromptOn, &spare, in.definition, in.database, in.prologue,
                                 GetMergeJob().dataLayoutText, in.utf8);
    VXCVPullStoryCallback stories(progress ? 1 : 0, characters, Title(kTextTitleKey), nullptr, &flags.picturePromptOn,
                                  &flags.articlePromptOn, &spare, in.definition, in.database, in.prologue,
                                  GetMergeJob().dataLayoutText, in.utf8);
    if (frames.GetStatus() != 0 || stories.GetStatus() != 0) {
        if (cancel)
            *cancel = 1;
        return;
    }
    VXCVMergeJob& job = GetMergeJob();
    // Action frames ask for a second walk. From 2, the first round reads left as 2 and lowers the
    // job's number to 1, so the loop repeats; the second reads 1 and ends. Without action frames
    // the number is 0 and there is one walk.
    job.textPassesLeft = GetDocumentLinkScan().actionFrameCount > 0 ? 2 : 0;
    int32 left = 0;
    do {
        // Reset for each round, so the document is recomposed only when the walk just made asked
        // for it, and before the action frames are run.
        flags.recomposeNeeded = 0;
        NoteError(errorCode, Walk({document, &frames, &stories, scope, cancel, IncludeHiddenLayers()}));
        if (flags.recomposeNeeded)
            RecomposeDocument(document, 0);
        RunActionFrames(document);
        // Read after RunActionFrames and from the shared job, so a change made there to the number
        // of passes left would count.
        left = job.textPassesLeft;
        job.textPassesLeft = std::max(job.textPassesLeft - 1, int32(0));
    } while (left >= 2 && !(cancel && *cancel));
    // A cancel can leave the loop with 1 still stored here; clearing it keeps that from reaching
    // later work.
    job.textPassesLeft = 0;
}

int16 MergeRecordsIntoDocument(IDataBase* db, UID documentUID, int16 order, bool merge, bool showProgress,
                               int16* cancel, int16 status)
{
    if (status != 0)
        return status;
    InterfacePtr<IDocument> document(db, documentUID, IID_IDOCUMENT);
    // Without a document the answer is 0 and the counters do not move.
    if (!document)
        return 0;
    int16 stopLocal = 0;
    // The passes and the rules report a stop through this pointer, so it must point somewhere even
    // when the caller gave none.
    int16* stop = cancel ? cancel : &stopLocal;
    const UIDRef ref(db, documentUID);
    int16 redraw = 0;
    // With merge false the item lists, the rules and the page range are left out, and the walks
    // use the range already in the run state.
    if (merge) {
        CreateRunItemLists(db);
        ClearPreflightClonesInPlace();
        redraw = SetDocumentRedraw(ref, 0);
        // Set before the passes, because both their counting and their walking read it; it covers
        // the pages of every set the pass built.
        SetPageRange(1, PassPageCount());
        ApplyPageRules(document, 1, PassPageCount(), stop);
    }
    int16 frameError = 0, textError = 0;
    Str255 frameText = {0}, textText = {0};
    if (!*stop) {
        if (order == kOrderTextOnly) {
            MergeTextPass(document, &textError, textText, showProgress, stop);
        } else if (order == kOrderFramesOnly) {
            MergeFramePass(document, &frameError, frameText, showProgress, stop);
        } else if (PrefOn(kPrefsFramesFirst)) {
            // The second pass runs even if the first noted an error; only a stop prevents it. Each
            // pass has its own error code, and the lower of the two decides below.
            MergeFramePass(document, &frameError, frameText, showProgress, stop);
            if (!*stop)
                MergeTextPass(document, &textError, textText, showProgress, stop);
        } else {
            MergeTextPass(document, &textError, textText, showProgress, stop);
            if (!*stop)
                MergeFramePass(document, &frameError, frameText, showProgress, stop);
        }
    }
    // Done after a stop as well, so groups placed by a pass that was cut short are still undone.
    UngroupPlacedGroups();

    bool merged = true;
    if (*stop) {
        merged = false;
    } else {
        SetPageRange(0, 0);
        // The marked pages go first, so that the counts per page are taken from the pages that
        // remain.
        DeleteMarkedPages(ref);
        CountItemsPerPage(ref);
        NoteDocumentFonts(document);
        SetDocumentRedraw(ref, redraw);
        // One negative code from either pass is enough to make the merge count as failed, as is an
        // engine error.
        merged = VXCVEngineStatus == 0 && std::min(frameError, textError) >= 0;
    }
    // The page range and the item lists never outlive the pass.
    SetPageRange(0, 0);
    if (merge)
        DisposeRunItemLists();
    // A stop is not answered as an error: the caller gets 0 and has to look at its cancel flag.
    // The counters stay, so the records are not taken as done.
    if (*stop)
        return 0;
    // The counters are skipped here too. The answer is the engine status, not the error code of
    // the pass.
    if (merge && !merged)
        return VXCVEngineStatus;
    AdvanceCounters();
    return 0;
}

// Moves the job on by one pass without merging anything; the document is opened only to make sure
// that it exists.
int16 CountRecordsOfPass(IDataBase* db, UID documentUID, int16 status)
{
    if (status != 0)
        return status;
    InterfacePtr<IDocument> document(db, documentUID, IID_IDOCUMENT);
    if (!document)
        return 0;
    AdvanceCounters();
    return 0;
}

int16 MergePassByCommand(int16* cancel, int16 status)
{
    if (status != 0)
        return status;
    const UIDRef document = GetEngineRunState().jobDocument;
    if (!document.db)
        return 0;
    engineRunState& run = GetEngineRunState();
    // Raised only while a pass is running. The switch has no return inside it, so the flag is
    // always lowered again; a new case must keep to that.
    run.mergePassRunning = 1;
    const int16 order = GetAppPrefs().GetInt16(kPrefsMergeOrder);
    switch (Command()) {
    // These commands share the full merge and differ only in what other code makes of the command
    // number, as WalkScope does for the preflight.
    case kMergePrintToDriver:
    case kMergeBuildDocument:
    case kMergeCurrentDocument:
    case kMergePrintCurrentDocument:
    case kMergePreview:
    case kMergeShortestLineTest:
    case kMergeLongestLineTest:
    case kMergePreflight:
    case kMergeTestItem8:
        status = MergeRecordsIntoDocument(document.db, document.uid, order, true, true, cancel, status);
        break;
    case kMergeProofLinks:
        status = RunProofPass(document.db, document.uid, order, cancel, status);
        break;
    case kMergeLinkReport:
        status = RunLinkReport(document.db, document.uid, order, cancel, status);
        break;
    case kMergeOversetReport:
        status = RunOversetReport(document.db, document.uid, cancel, status);
        break;
    // Other commands do no work here and leave the status at 0.
    default:
        break;
    }
    run.mergePassRunning = 0;
    return status;
}

// ---- Proof and reports -------------------------------------------------------------

int16 RunProofPass(IDataBase* db, UID documentUID, int16 order, int16* cancel, int16 status)
{
    if (status != 0)
        return status;
    InterfacePtr<IDocument> document(db, documentUID, IID_IDOCUMENT);
    if (!document)
        return VXCVEngineStatus;
    const UIDRef ref(db, documentUID);
    const int16 redraw = SetDocumentRedraw(ref, 0);
    int32 pages = 0;
    CountVariablePages(&pages);
    // Keys are shown only from the second variable page on: a count of 1 gives 0, a count of 2
    // gives 1.
    GetMergeRunState().proofShowsKeys = pages > 1 ? 1 : 0;
    int32 items = 0, characters = 0;
    if (CountFirst(true))
        CountItems(document, kWalkAllPages, &items, &characters);
    // The visitors are made inside the lambda, so each pass has its own pair, and they are gone
    // before the next pass begins.
    auto textPass = [&] {
        // Goes along with the stories and shows no progress; its last argument is 0, where the
        // frame pass gives 1.
        VXCVProofFrameCallback owned(0, 0, Title(kFramesTitleKey), 0);
        VXCVProofStoryCallback stories(1, characters, Title(kTextTitleKey));
        Walk({document, &owned, &stories, kWalkAllPages, cancel, 0});
    };
    auto framePass = [&] {
        VXCVProofFrameCallback frames(1, items, Title(kFramesTitleKey), 1);
        Walk({document, &frames, nullptr, kWalkAllPages, cancel, 0});
    };
    if (order == kOrderTextOnly) {
        textPass();
    } else if (order == kOrderFramesOnly) {
        framePass();
    } else if (PrefOn(kPrefsFramesFirst)) {
        framePass();
        textPass();
    } else {
        textPass();
        framePass();
    }
    // Puts back the value that SetDocumentRedraw answered when redraw was switched off above.
    SetDocumentRedraw(ref, redraw);
    return VXCVEngineStatus;
}

int16 RunLinkReport(IDataBase* db, UID documentUID, int16 order, int16* cancel, int16 status)
{
    if (status != 0)
        return status;
    InterfacePtr<IDocument> document(db, documentUID, IID_IDOCUMENT);
    // Here a missing document gives -1, while the proof answers the engine status in that case.
    if (!document)
        return -1;
    int32 items = 0, characters = 0;
    if (CountFirst(true))
        CountItems(document, kWalkAllPages, &items, &characters);
    // With both passes wanted the frames always come first; the kPrefsFramesFirst setting plays no
    // part in this report.
    if (order != kOrderTextOnly) {
        VXCVVarLnkRptFrameCallback frames(1, items, Title(kFramesTitleKey), 1);
        Walk({document, &frames, nullptr, kWalkAllPages, cancel, 0});
    }
    if (order != kOrderFramesOnly) {
        VXCVVarLnkRptFrameCallback owned(0, 0, Title(kFramesTitleKey), 0);
        VXCVVarLnkRptTextCallback stories(1, characters, Title(kTextTitleKey));
        Walk({document, &owned, &stories, kWalkAllPages, cancel, 0});
    }
    // Counted once per call, whichever of the two walks were made.
    ++GetMergeJob().reportPassCount;
    return VXCVEngineStatus;
}

int16 RunOversetReport(IDataBase* db, UID documentUID, int16* cancel, int16 status)
{
    if (status != 0)
        return status;
    InterfacePtr<IDocument> document(db, documentUID, IID_IDOCUMENT);
    if (document) {
        // Emptied before the walk, so the list holds only what this pass finds. Without a document
        // it keeps its old entries, yet the pass is still counted below.
        ClearOversetTextList();
        int32 items = 0;
        if (CountFirst(true))
            CountItems(document, kWalkAllPages, &items, nullptr);
        // A single frame walk does the whole report, so the merge order is not needed.
        VXCVOversetTxtRptFrameCallback frames(1, items, Title(kFramesTitleKey));
        Walk({document, &frames, nullptr, kWalkAllPages, cancel, 0});
    }
    ++GetMergeJob().reportPassCount;
    return VXCVEngineStatus;
}

// ---- The end of a pass -------------------------------------------------------------

int16 EndMergePass(int16 status)
{
    // Happens whatever the incoming status is, so the links of a failed pass do not carry over
    // into the next one.
    ClearJobLinkLists();
    VXCVMergeJob& job = GetMergeJob();
    if (!job.closeOutputAfterPass)
        return status;
    SDKLayoutHelper helper;
    // The job document stands in when no separate output document is set.
    const UIDRef output = job.outputDocument.db ? job.outputDocument : GetEngineRunState().jobDocument;
    if (helper.CloseDocument(output) != kSuccess) {
        // The driver must hear of the failure: -1, not a result of 0.
        SendDriverJobEvent(-1, 0);
        // Replaces the incoming status. Both references are kept, since the document was not
        // closed.
        return kOutputNotClosedErr;
    }
    // Both are cleared, because either may name the document that has just been closed, and a
    // later MergePassByCommand then finds no database and does nothing.
    job.outputDocument = UIDRef();
    GetEngineRunState().jobDocument = UIDRef();
    return status;
}

int16 HandleDriverRestoreJobLists(IDataBase* db, UID documentUID, int16* out, int16 status)
{
    // Set before the document is checked, so the caller reads 0 on each way out.
    if (out)
        *out = 0;
    InterfacePtr<IDocument> document(db, documentUID, IID_IDOCUMENT);
    if (!document)
        return status;
    // The old lists are dropped only once the document is found; without it they stay as they were
    // and the status goes back unchanged.
    ClearJobLinkLists();
    return RestoreJobLists(status);
}

std::optional<int16> HandleNextJobPageSet(EngineRequest& request)
{
    const UIDRef* document = request.ArgAs<const UIDRef>(0);
    // A missing document argument becomes a null database and an invalid UID. The outcome goes
    // into the engine status, while the request itself is always answered with 0.
    VXCVEngineStatus = HandleDriverRestoreJobLists(document ? document->db : nullptr,
                                                   document ? document->uid : kInvalidUID,
                                                   request.ArgAs<int16>(1), VXCVEngineStatus);
    return 0;
}

void NoteDocumentFonts(IDocument* document)
{
    InterfacePtr<IUsedFontList> fonts(document, IID_IUSEDFONTLIST);
    if (!fonts)
        return;
    // The notes take Pascal strings, so each name is first copied into a buffer whose size limits
    // its length.
    auto note = [](const PMString& name) {
        Str255 pascal = {0};
        name.GetPString(pascal, sizeof pascal);
        AddPageResourceNote(pascal, nullptr, 0, 1);
    };
    // Used families are all noted, but from the list of font names only the missing ones are. The
    // two lists are not compared, so a name found in both is passed on twice.
    for (int32 i = 0; i < fonts->GetUsedFontCount(); ++i)
        note(fonts->GetNthUsedFontFamily(i));
    for (int32 i = 0; i < fonts->GetFontNameCount(); ++i)
        if (fonts->IsNthFontNameMissing(i))
            note(fonts->GetNthFontName(i));
}
