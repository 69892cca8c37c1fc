// Document building (see DocumentBuild.h).
#include "engine/run/DocumentBuild.h"

#include <algorithm>

#include "engine/datasources/Progress.h"
#include "engine/merge/DocumentWalkers.h"
#include "engine/merge/LinkParams.h"
#include "engine/merge/ProofVisitors.h"
#include "engine/pages/MasterSpreads.h"
#include "engine/pages/PagePreparation.h"
#include "engine/pages/ThreadMarks.h"
#include "engine/reports/PreflightAssetList.h"
#include "engine/requests/DriverJob.h"
#include "engine/requests/DriverSteps.h"
#include "engine/requests/PageItemRequests.h"
#include "engine/run/JobLinkLists.h"
#include "engine/run/MergeCommandNames.h"
#include "engine/run/MergeJobState.h"
#include "engine/run/RecordSequence.h"
#include "engine/run/SmartTags.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "platform/mac/MacFolders.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ICommand.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/ObjectModel.h"
#include "platform/sdk/IPageCommands.h"
#include "platform/sdk/IPageList.h"
#include "platform/sdk/ISectionList.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/ISpreadList.h"
#include "platform/sdk/InterfacePtr.h"

namespace {

constexpr int32 kPrefsConvertSmartTags = 3133;       // also when a driver builds the document
constexpr int32 kPrefsPreviewSmartTags = 19333;      // again for every preview run
constexpr int32 kPrefsCopySections = 8890;           // the section switch of the merge parameters
constexpr int16 kMergeOrderFramesOnly = 2;

constexpr const char* kBuildingKey = "0x1B9B00kVXCVBuildingDocumentMessageStringKey";
constexpr const char* kFramesTitleKey = "0x1B9B00kVXCVProcessingDocumentFramesMessageStringKey";
constexpr const char* kTextTitleKey = "0x1B9B00kVXCVProcessingDocumentTextMessageStringKey";

// Timed building.
constexpr int32 kBaselineSets = 5;
constexpr double kSlowFactor = 1.2;
constexpr int32 kSlowSetsToStop = 10;

documentLinkScan gScan;

bool HasDocument(const UIDRef& document) { return document.db != nullptr && document.uid != kInvalidUID; }

PMString Title(const char* key)
{
    PMString title(key);
    title.Translate();
    return title;
}

bool IsPreviewCommand()
{
    const int32 command = GetEngineRunState().mergeCommand;
    return command == kMergePreview;
}

// The times of the page sets of a timed build.
struct buildTimer {
    int32 sets = 0;
    double baseline = 0;
    double running = 0;
    bool runningStarted = false;
    int32 slowSets = 0;

    // True when this set was the 10th slow one.
    bool Add(UInt32 ticks)
    {
        const double t = double(ticks);
        ++sets;
        if (sets == 1) {
            baseline = t;
        } else if (sets <= kBaselineSets) {
            baseline = (baseline + t) / 2;
        } else {
            running = runningStarted ? (running + t) / 2 : t;
            runningStarted = true;
            if (running > baseline * kSlowFactor && ++slowSets == kSlowSetsToStop)
                return true;
        }
        return false;
    }
};

// With copy sections: the sections that start on the template spread's
// pages start again on the copy's pages, with the same settings; a section
// of the document's first spread continues the numbering on the copy.
ErrorCode CopySpreadSections(IDocument* document, ISpread* source, ISpread* copy, bool firstSpread)
{
    IDataBase* db = document->GetDocumentDataBase();
    InterfacePtr<ISectionList> sections(document, IID_ISECTIONLIST);
    if (!sections)
        return kFailure;
    for (int32 p = 0; p < source->GetNumPages() && p < copy->GetNumPages(); ++p) {
        const UID page = source->GetNthPageUID(p);
        const int32 s = sections->GetSectionIndexOfPage(page);
        if (s < 0 || sections->GetSectionStartPage(s) != page)
            continue;
        SectionSettings settings = sections->GetSectionSettings(s);
        // A section of the first spread numbers on from the set before it.
        if (firstSpread) {
            settings.startNumber = 0;
            settings.continueNumbering = 1;
        }
        InterfacePtr<ICommand> command(CmdUtils::CreateCommand(kSectionCmdBoss));
        InterfacePtr<ISectionCmdData> data(command, IID_ISECTIONCMDDATA);
        if (!command || !data)
            return kFailure;
        data->Set(UIDRef(db, copy->GetNthPageUID(p)), settings);
        if (CmdUtils::ProcessCommand(command) != kSuccess)
            return kFailure;
    }
    return kSuccess;
}

// Duplicates the spread that holds the template page at the position.
ErrorCode DuplicateTemplateSpread(IDocument* document, int32 position, bool copySections)
{
    IDataBase* db = document->GetDocumentDataBase();
    InterfacePtr<IPageList> pages(document, IID_IPAGELIST);
    InterfacePtr<ISpreadList> spreads(document, IID_ISPREADLIST);
    if (!pages || !spreads)
        return kFailure;
    InterfacePtr<IHierarchy> pageHierarchy(db, pages->GetNthPageUID(position), IID_IHIERARCHY);
    const UID spread = pageHierarchy ? pageHierarchy->GetSpreadUID() : kInvalidUID;
    if (spread == kInvalidUID)
        return kFailure;
    const bool firstSpread = spreads->GetSpreadIndex(spread) == 0;
    InterfacePtr<ICommand> command(CmdUtils::CreateCommand(kDuplicateSpreadCmdBoss));
    if (!command)
        return kFailure;
    command->SetItemList(UIDList(UIDRef(db, spread)));
    if (CmdUtils::ProcessCommand(command) != kSuccess || command->GetItemList()->Length() != 1)
        return kFailure;
    if (!copySections || GetAppPrefs().GetByte(kPrefsCopySections) == 0)
        return kSuccess;
    InterfacePtr<ISpread> source(db, spread, IID_ISPREAD);
    InterfacePtr<ISpread> copy(db, command->GetItemList()->At(0), IID_ISPREAD);
    if (!source || !copy)
        return kFailure;
    return CopySpreadSections(document, source, copy, firstSpread);
}

// Re-links the threads of each page set: one run of index entries with the
// same page set, from its first page (1-based) to its last.
void RestoreThreadsBySet(IDocument* document)
{
    const int32 count = GetLinkIndexCount();
    for (int32 first = 0; first < count;) {
        const int32 set = GetJobLinkIndexEntry(first)->pageSetNumber;
        int32 last = first;
        while (last + 1 < count && GetJobLinkIndexEntry(last + 1)->pageSetNumber == set)
            ++last;
        RestoreTextThreads(document, first + 1, last + 1);
        first = last + 1;
    }
}

void UpdateDocument(IDocument* document)
{
    if (InterfacePtr<IDocumentUpdate> update{document, IID_IDOCUMENTUPDATE})
        update->UpdateDocument();
}

// The preparation of a document before its first page set is built.
int16 PrepareForBuild(IDocument* document, bool preparePages, bool removeMergedMontages, int16 status)
{
    if (IsPreflightListActive())
        return status;
    VXCVMergeJob& job = GetMergeJob();
    IDataBase* db = document->GetDocumentDataBase();
    RunDocumentCommand1319(db, ::GetUID(document));
    if (job.passCount > 1)
        CollectLinkedMasterSpreads(document);
    if (job.passCount > 1 || preparePages)
        PreparePagesForBuild(document);
    if (removeMergedMontages)
        status = HandleDeleteMontages(document, nullptr);
    mergeRunState& flags = GetMergeRunState();
    const appPrefsRec& prefs = GetAppPrefs();
    if (status == 0 && prefs.GetByte(kPrefsConvertSmartTags) &&
        (!flags.smartTagsConverted || (IsPreviewCommand() && prefs.GetByte(kPrefsPreviewSmartTags)))) {
        ConvertDocumentSmartTags(UIDRef(db, ::GetUID(document)));
        flags.smartTagsConverted = 1;
    }
    return status;
}

}  // namespace

// ---- The document scan -------------------------------------------------------------

documentLinkScan& GetDocumentLinkScan() { return gScan; }

int32 CollectFrameLinkParams(IDocument* document, documentLinkScan* scan, int32* highestKeyNumber)
{
    frameParamOutputs out;
    out.consecutiveNumberFlag = &scan->consecutiveNumberFlag;
    out.barCodeFlag = &scan->barCodeFlag;
    out.montageFlag = &scan->montageFlag;
    out.articleLinkCount = &scan->articleLinkCount;
    out.moveToLayerCount = &scan->moveToLayerCount;
    out.read2DBarcodeRecordName = &scan->read2DBarcodeRecordName;
    out.nestedFrameFlag = &scan->nestedFrameFlag;
    out.graphicRuleFlag = &scan->graphicRuleFlag;
    out.unresolvedItemFlag = &scan->unresolvedItemFlag;
    out.hiddenPictureLinkCount = &scan->hiddenPictureLinkCount;
    VXCVGetCvFrameParamsCallback frames(0, &scan->frameLinks, highestKeyNumber, PMString(), kParamsOtherFrames,
                                        out);
    if (frames.GetStatus() != 0)
        return frames.GetStatus();
    return WalkDocumentPageItems(document, &frames, nullptr, 0, 0, kWalkAllPages, 0, 0, nullptr, nullptr, nullptr,
                                 1);
}

int32 CollectTextLinkParams(IDocument* document, documentLinkScan* scan, int32* highestKeyNumber)
{
    frameParamOutputs out;
    out.consecutiveNumberFlag = &scan->consecutiveNumberFlag;
    out.barCodeFlag = &scan->barCodeFlag;
    // The frame links of text frames count as text links.
    VXCVGetCvFrameParamsCallback frames(0, &scan->textLinks, highestKeyNumber, PMString(), kParamsTextFrames, out);
    VXCVGetCvTextParamsCallback text(0, &scan->textLinks, highestKeyNumber, &scan->consecutiveNumberFlag,
                                     &scan->barCodeFlag, PMString(), &scan->textArticleLinkCount,
                                     &scan->actionFrameCount);
    if (frames.GetStatus() != 0)
        return frames.GetStatus();
    if (text.GetStatus() != 0)
        return text.GetStatus();
    return WalkDocumentPageItems(document, &frames, &text, 0, 0, kWalkAllPages, 0, 0, nullptr, nullptr, nullptr, 1);
}

int32 ScanDocumentLinks(IDataBase* db, UID documentUID)
{
    gScan = documentLinkScan();
    recordRangeSettings& range = GetRecordRangeSettings();
    range.recordsPerDocument = 1;
    ClearVariablePageTable();
    GetEngineRunState().linkScanText.Clear();
    InterfacePtr<IDocument> document(db, documentUID, IID_IDOCUMENT);
    if (!document)
        return 1;
    gScan.textrimFrameCount = CountLinkedTextrimFrames(document);
    int32 highest = 1;
    int32 result = CollectFrameLinkParams(document, &gScan, &highest);
    if (result == 0)
        result = CollectTextLinkParams(document, &gScan, &highest);
    gScan.totalLinks = gScan.frameLinks + gScan.textLinks;
    range.recordsPerDocument = std::max(highest, int32(1));
    return result;
}

// ---- The lists ---------------------------------------------------------------------

int16 SnapshotJobLists(int16 status)
{
    return SaveJobLinkLists(status);
}

int16 RestoreJobLists(int16 status)
{
    return RestoreJobLinkLists(status);
}

int16 ResetJobLists(IDataBase* db, UID document, int16 status)
{
    if (status != 0)
        return status;
    InterfacePtr<IDocument> doc(db, document, IID_IDOCUMENT);
    ResetJobLists(doc.get());
    return 0;
}

int16 ClearJobLists(int16 status)
{
    if (status != 0)
        return status;
    ResetJobLists(nullptr);
    return 0;
}

int16 AddJobLinkEntry(int16 status)
{
    int32 slots = 0;
    CountVariablePages(&slots);
    return AppendJobLinkEntry(0, slots, status);
}

int16 GrowJobLinkIndex(int16 status)
{
    return ReserveJobLinkIndex(status);
}

int16 RestoreOrResetJobLists(int16 status)
{
    if (status != 0)
        return status;
    VXCVMergeJob& job = GetMergeJob();
    const UIDRef document = GetEngineRunState().jobDocument;
    if (HasDocument(document)) {
        status = ResetJobLists(document.db, document.uid, status);
        job.snapshotTaken = 1;
        job.closeOutputAfterPass = 0;
        return status;
    }
    if (job.snapshotTaken) {
        UIDRef opened;
        status = OpenOutputDocument(&opened, status);
        if (status == 0) {
            GetEngineRunState().jobDocument = opened;
            status = RestoreJobLists(status);
        }
    } else {
        UIDRef reopened;
        status = HandleDriverReopenSourceDocument(&reopened, status);
        if (status == 0) {
            GetEngineRunState().jobDocument = reopened;
            status = ResetJobLists(reopened.db, reopened.uid, status);
        }
    }
    job.closeOutputAfterPass = 1;
    return status;
}

int16 PrepareMergePass(bool removeMergedGroupPictures, int16 status)
{
    status = RestoreOrResetJobLists(status);
    const UIDRef document = GetEngineRunState().jobDocument;
    status = BuildDocument(document.db, document.uid, false, true, true, removeMergedGroupPictures, false, status);
    if (status != 0)
        return status;
    VXCVMergeJob& job = GetMergeJob();
    if (!job.snapshotTaken) {
        status = SaveJobDocumentCopy(&document, status);
        status = SnapshotJobLists(status);
        job.snapshotTaken = 1;
    }
    return status;
}

// ---- Building ----------------------------------------------------------------------

ErrorCode RunDocumentCommand1319(IDataBase* db, UID document)
{
    InterfacePtr<ICommand> command(CmdUtils::CreateCommand(kPrepareDocumentCmdBoss));
    InterfacePtr<IPrepareDocumentCmdData> data(command, IID_IPREPAREDOCUMENTCMDDATA);
    if (!data || !db)
        return kFailure;
    data->Set(UIDRef(db, document), 0, 1);
    return CmdUtils::ProcessCommand(command);
}

int16 BuildPageSet(IDocument* document, bool copySections, int16 status)
{
    if (status != 0)
        return status;
    VXCVMergeJob& job = GetMergeJob();
    InterfacePtr<IPageList> pages(document, IID_IPAGELIST);
    if (!pages || job.templatePageCount <= 0)
        return kPageSetNotBuiltErr;
    if (pages->GetPageCount() != job.pagesBuilt) {
        ++job.pagesBuilt;
        return status;
    }
    if (DuplicateTemplateSpread(document, job.pagesBuilt % job.templatePageCount, copySections) != kSuccess)
        return kPageSetNotBuiltErr;
    ++job.pagesBuilt;
    return status;
}

int16 BuildDocument(IDataBase* db, UID documentUID, bool timed, bool showProgress, bool copySections,
                    bool removeMergedMontages, bool preparePages, int16 status)
{
    if (status != 0)
        return status;
    InterfacePtr<IDocument> document(db, documentUID, IID_IDOCUMENT);
    if (!document)
        return 0;
    VXCVMergeJob& job = GetMergeJob();
    status = PrepareForBuild(document, preparePages, removeMergedMontages, status);
    const bool severalPasses = job.passCount > 1;
    if (severalPasses)
        MarkTextThreads(document);

    const bool show = showProgress && job.passCount != 1;
    status = UpdateProgressByKey(kBuildingKey, 0, show, 0, status, 0);
    int32 shownPercent = 0;
    buildTimer timer;
    while (status == 0 && GetLinkEntryCount() < job.passCount) {
        const UInt32 start = TickCount();
        for (int32 i = 0; i < job.templatePageCount && status == 0; ++i) {
            status = BuildPageSet(document, copySections, status);
            status = GrowJobLinkIndex(status);
            status = AppendJobLinkIndexEntry(GetLinkEntryCount(), i, status);
        }
        status = AddJobLinkEntry(status);
        if (status != 0)
            break;
        const int32 percent = int32(int64(GetLinkEntryCount()) * 100 / std::max(job.passCount, int32(1)));
        if (percent - shownPercent >= 10) {
            shownPercent = percent;
            status = UpdateProgressByKey(kBuildingKey, percent, show, 0, status, 0);
        }
        if (timed && timer.Add(TickCount() - start))
            job.passCount = GetLinkEntryCount();
    }

    UpdateDocument(document);
    status = UpdateProgressByKey(nullptr, kProgressClose, show, 0, status, 0);
    if (severalPasses)
        RestoreThreadsBySet(document);
    return status;
}

// ---- Smart tags and optimisation ----------------------------------------------------

int32 ConvertDocumentSmartTags(const UIDRef& document) { return ConvertSmartTagsInDocument(document); }

void OptimizeDocument(IDataBase* db, UID documentUID)
{
    InterfacePtr<IDocument> document(db, documentUID, IID_IDOCUMENT);
    if (!document || GetAppPrefs().GetInt16(kPrefsMergeOrder) == kMergeOrderFramesOnly)
        return;
    VXCVOptimizeTextFrameCallback frames(0, 0, Title(kFramesTitleKey));
    VXCVOptimizeStoryCallback stories(0, 0, Title(kTextTitleKey));
    WalkDocumentPageItems(document, &frames, &stories, 0, 0, kWalkAllPages, 1, 0, nullptr, nullptr, nullptr, 0);
    UpdateDocument(document);
}
