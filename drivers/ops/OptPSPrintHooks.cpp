// The print hooks of the optimised-PostScript driver (see OptPSPrintHooks.h).
#include "drivers/ops/OptPSPrintHooks.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "drivers/framework/DriverIdentity.h"
#include "drivers/framework/DriverJob.h"
#include "drivers/framework/DriverJobSteps.h"
#include "drivers/framework/DriverReport.h"
#include "drivers/framework/DriverRequests.h"
#include "drivers/framework/DriverStrings.h"
#include "drivers/framework/OutputCommands.h"
#include "drivers/framework/PrintHooks.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IK2ServiceProvider.h"
#include "platform/sdk/IPageList.h"
#include "platform/sdk/IPlugIn.h"
#include "platform/sdk/IPrintSetupProvider.h"
#include "platform/sdk/InterfacePtr.h"

namespace {

constexpr int32 kPrintStateStart = 0;
constexpr int32 kPrintStateRollBack = 1;
constexpr int32 kPrintStateMergeBatch = 2;
constexpr int32 kPrintStateCheckErrors = 5;
constexpr int32 kPrintStateOutputPage = 6;
constexpr int32 kPrintStateBatchUsed = 7;
constexpr int32 kPrintStateStop = kExportPageStateStop;

constexpr int32 kMessageFirstRecord = 15, kMessageLastRecord = 16, kMessageMergeStopped = 58;
// The page flags of request 540.
constexpr int32 kPageHasItems = 4;

ImplementationID Id(uint32 low) { return kDriverIdentity.prefix + low; }

OutputJobState& Job() { return GetOutputJob(); }
OutputHookContext& Hooks() { return GetOutputHookContext(); }
bool Running() { return Hooks().outputRunning != 0; }

IPrintOptions* gPrintOptions = nullptr;
int32 gPagesPrinted = 0;
int32 gPagesKeptInFile = 0;

std::string Message(int32 n)
{
    Str255 text;
    GetDriverMessageText(text, n);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

int32 BlockCount(Ptr block) { return block ? int32(GetPtrSize(block) / Size(sizeof(int32))) : 0; }
int32 BlockAt(Ptr block, int32 i)
{
    int32 v = 0;
    std::memcpy(&v, block + size_t(i) * sizeof v, sizeof v);
    return v;
}

struct OptPSHookPolicy {
    static OutputHookContext& Context() { return Hooks(); }
    static constexpr bool kDocumentSetup = false;
    static void NotePrinter(IDataBase* db, IPageList* pages, IPrintData* printData)
    {
        if (Hooks().outputFile == &GetSettingsRunFile())
            GetSettingsRunFile() = printData->GetOutputFile();
        OptPSPrinterRecord& printer = GetOptPSPrinterRecord();
        // In this host the print data says directly whether the print goes
        // to a file; its device kinds name no printer that writes files.
        printer.deviceFlag = printData->GetPrintToFile() ? 1 : 0;
        printer.printerName = printData->GetPrinterName();
        ReadPrinterPage(db, pages, printData, printer);
    }
    // Every later print of the job takes its settings from the print to a
    // file.
    static void KeepPrintOptions(IPrintData* printData)
    {
        if (gPrintOptions)
            gPrintOptions->TakeFrom(printData, 1);
    }
    static void GivePrintOptions(IPrintData* printData)
    {
        if (gPrintOptions)
            gPrintOptions->GiveTo(printData);
    }
};

using CVPDPrintSetupService = FrameworkHookService<kPrintSetupService>;

class CVPDPrintSetupProvider : public FrameworkPrintSetupProvider<OptPSHookPolicy> {
public:
    explicit CVPDPrintSetupProvider(IPMUnknown* boss) : FrameworkPrintSetupProvider<OptPSHookPolicy>(boss) {}
    ~CVPDPrintSetupProvider() override { RollBackBatch(); }
    CVPDPrintSetupProvider(const CVPDPrintSetupProvider&) = delete;
    CVPDPrintSetupProvider& operator=(const CVPDPrintSetupProvider&) = delete;

    void BeginPrintPages(IPrintObject* printObject, const std::vector<int32>& skipPages) override
    {
        // The host's own skips stay what they are.
        FrameworkPrintSetupProvider<OptPSHookPolicy>::BeginPrintPages(printObject, skipPages);
        if (!Running())
            return;
        Job().printPageState = kPrintStateStart;
        fBatchDone = 0;
        fBatchSequence = nullptr;
    }

    bool16 PreparePrintPage(IPrintObject* printObject, int32) override
    {
        if (!Running())
            return 1;
        OutputJobState& job = Job();
        ++gPagesPrinted;
        job.pageKept = 0;
        StepPrintPageStateMachine(printObject);
        if (job.pageKept == 1)
            ++gPagesKeptInFile;
        return job.pageKept == 1 ? 1 : 0;
    }

    void EndPrintPages() override
    {
        if (!Running())
            return;
        // The last batch stays in the working copy, which state 27 closes.
        if (fBatchSequence) {
            CmdUtils::EndCommandSequence(fBatchSequence);
            fBatchSequence = nullptr;
        }
        RequestRestoreJobLists();
    }

    void AbortPrintPages() override
    {
        if (!Running())
            return;
        // A print that ends early leaves no batch open, used up or not: an
        // open sequence would hold the working copy for the rest of the job.
        if (fBatchDone || fBatchSequence) {
            RollBackBatch();
            RequestRestoreJobLists();
        }
        fBatchDone = 0;
    }

private:
    void RollBackBatch()
    {
        if (!fBatchSequence)
            return;
        CmdUtils::AbortCommandSequence(fBatchSequence);
        fBatchSequence = nullptr;
    }

    void StepPrintPageStateMachine(IPrintObject* printObject)
    {
        OutputJobState& job = Job();
        for (;;) {
            switch (job.printPageState) {
            case kPrintStateStart:
                job.exportCancelled = 0;
                job.printPageState = kPrintStateRollBack;
                break;
            case kPrintStateRollBack:
                RollBackBatch();
                RequestRestoreJobLists();
                job.printPageState = kPrintStateMergeBatch;
                break;
            case kPrintStateMergeBatch:
                MergeNextPrintBatch();
                break;
            case kPrintStateCheckErrors:
                CheckPrintBatchErrors(printObject);
                break;
            case kPrintStateOutputPage: {
                int32 state = kPrintStateOutputPage;
                StepOutputPage(&state, job.printPendingState);
                if (state == kPrintStateOutputPage)
                    return;   // the page is decided
                job.printPageState = state;
                break;
            }
            case kPrintStateBatchUsed:
                if (AdvanceBatchInOutput()) {
                    job.printPageState = kPrintStateCheckErrors;
                } else {
                    fBatchDone = 1;
                    job.printPageState = kPrintStateStart;
                }
                return;
            case kPrintStateStop:
            default:
                Stop();
                return;
            }
        }
    }

    // Every page is skipped until the last planned one, which keeps the file
    // from being empty; then the print is told to stop.
    void Stop()
    {
        OutputJobState& job = Job();
        job.printPageState = kPrintStateStop;
        job.pageKept = 0;
        const int32 planned = job.pageSetsThisFile * job.pagesPerRecord;
        ShowJobProgress(0, fProgressText.c_str(), planned > 0 ? gPagesPrinted * 100 / planned : 0, 0,
                        job.showProgress, 0, &job.exportCancelled, 0);
        if (gPagesPrinted == Hooks().plannedPrintPositions) {
            ShowJobProgress(0, fProgressText.c_str(), -1, 0, job.showProgress, 0, &job.exportCancelled, 0);
            Hooks().exportStopped = 1;
            fBatchDone = 1;
            job.pageKept = 1;
            job.printPageState = kPrintStateStart;
        }
    }

    void StopMerge()
    {
        OutputJobState& job = Job();
        fProgressText = Message(kMessageMergeStopped);
        ShowJobProgress(1, fProgressText.c_str(), 0, 0, job.showProgress, 0, &job.exportCancelled, 0);
        job.printPageState = kPrintStateStop;
    }

    void MergeNextPrintBatch()
    {
        OutputJobState& job = Job();
        if (job.currentRecord == job.rangeEndRecord && !EnterNextPageSetRange()) {
            StopMerge();
            return;
        }
        if (job.currentRecord == job.rangeEndRecord || job.exportCancelled || job.jobCancelled) {
            StopMerge();
            return;
        }
        const int32 perSet = job.recordSequencing == 1 ? job.recordsPerSet : 1;
        const int32 batchEnd =
            std::min(job.currentRecord + (job.pageSetsThisFile - job.pageSetsInFile) * perSet, job.rangeEndRecord);
        // Both passes change the working copy inside the batch's sequence.
        job.batchDocumentPages = GetJobDocumentPageCount();
        fBatchSequence = CmdUtils::BeginCommandSequence();
        int32 count = 0;
        RequestMergeRecords(0, batchEnd, &count);
        int32 first = job.currentRecord, last = job.currentRecord + count - 1;
        RequestPagesOfRecordRange(&first, &last);
        const std::string text =
            Message(kMessageFirstRecord) + std::to_string(first) + Message(kMessageLastRecord) + std::to_string(last);
        job.percentComplete = job.recordsTotal ? job.recordsDone * 100 / job.recordsTotal : 0;
        ShowJobProgress(0, text.c_str(), job.percentComplete, 0, job.showProgress, 0, &job.exportCancelled, 0);
        int32 built = 0;
        if (RequestMergeRecords(1, batchEnd, &built) == 0 && !job.exportCancelled) {
            if (built > 0) {
                job.currentRecord += built;
                job.recordsDone += built;
                job.printPageState = kPrintStateCheckErrors;
                job.batchCursor = 0;
                fBatchDone = 0;
                return;
            }
            // A batch that takes no record would be asked for again on every page.
            ReportJobError("The main plug-in merged no record of the batch.");
        }
        StopMerge();
    }

    void CheckPrintBatchErrors(IPrintObject* printObject)
    {
        OutputJobState& job = Job();
        CollectBatchResults(&job.printPageState, &job.printPendingState, kPrintStateOutputPage, kPrintStateBatchUsed,
                            kPrintStateStop);
        if (job.printPageState == kPrintStateOutputPage)
            SetHostSkipPages(job.batchPagePositions, job.batchPageFlags, printObject);
    }

    // The print positions of the batch's pages that carry page items go to
    // the print object's page list.
    void SetHostSkipPages(Ptr positions, Ptr flags, IPrintObject* printObject)
    {
        if (!printObject)
            return;
        std::vector<int32> list;
        const int32 pages = std::min(BlockCount(positions), BlockCount(flags));
        for (int32 i = 0; i < pages; ++i)
            if (BlockAt(flags, i) & kPageHasItems)
                list.push_back(gPagesPrinted + BlockAt(positions, i) - 1);
        printObject->SetPageList(list);
    }

    std::string fProgressText;
    uint8 fBatchDone = 0;
    ICommandSequence* fBatchSequence = nullptr;
};

using CVPDPrintDataHelperStrategyService = FrameworkHookService<kPrintDataHelperStrategyService>;
using CVPDPrintDataHelperStrategy = FrameworkPrintDataHelperStrategy<OptPSHookPolicy>;

CREATE_PMINTERFACE(CVPDPrintDataHelperStrategyService, Id(0x16));
CREATE_PMINTERFACE(CVPDPrintDataHelperStrategy, Id(0x17));
CREATE_PMINTERFACE(CVPDPrintSetupService, Id(0x18));
CREATE_PMINTERFACE(CVPDPrintSetupProvider, Id(0x19));

}  // namespace

OptPSPrinterRecord& GetOptPSPrinterRecord()
{
    static OptPSPrinterRecord record;
    return record;
}

IDFile& GetSettingsRunFile()
{
    static IDFile file;
    return file;
}

void CreatePrintOptionsObject()
{
    ReleasePrintOptionsObject();
    gPrintOptions = static_cast<IPrintOptions*>(hostsdk::CreateObject(kPrintOptionsBoss, IID_IPRINTOPTIONS));
}

void ReleasePrintOptionsObject()
{
    if (gPrintOptions) {
        gPrintOptions->Release();
        gPrintOptions = nullptr;
    }
}

IPrintOptions* GetPrintOptionsObject() { return gPrintOptions; }

void ResetPrintPageCounters() { gPagesPrinted = gPagesKeptInFile = 0; }
int32 GetPagesKeptInFile() { return gPagesKeptInFile; }

void DefineOptPSPrintHooks(PlugInInfo& info)
{
    const uint32 prefix = kDriverIdentity.prefix;
    info.DefineClass(prefix + 0x13, kInvalidClass,
                     {{IID_IK2SERVICEPROVIDER, Id(0x18)}, {IID_IPRINTSETUPPROVIDER, Id(0x19)}});
    info.DefineClass(prefix + 0x14, kInvalidClass,
                     {{IID_IK2SERVICEPROVIDER, Id(0x16)}, {IID_IPRINTDATAHELPERSTRATEGY, Id(0x17)}});
}
