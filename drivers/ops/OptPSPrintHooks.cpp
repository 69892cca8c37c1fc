// The print hooks of the optimised-PostScript driver (see OptPSPrintHooks.h).
#include "drivers/ops/OptPSPrintHooks.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "drivers/framework/DriverIdentity.h"
#include "drivers/framework/DriverJob.h"
#include "drivers/framework/DriverRequests.h"
#include "drivers/framework/DriverShell.h"
#include "drivers/framework/OutputCommands.h"
#include "drivers/framework/OutputPageMachine.h"
#include "drivers/framework/PrintHooks.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IK2ServiceProvider.h"
#include "platform/sdk/IPageList.h"
#include "platform/sdk/IPlugIn.h"
#include "platform/sdk/IPrintSetupProvider.h"
#include "platform/sdk/InterfacePtr.h"

namespace {

// The page flags of request 540.
constexpr int32 kPageHasItems = 4;

OutputJobState& Job() { return GetOutputJob(); }
OutputHookContext& Hooks() { return GetOutputHookContext(); }
bool Running() { return Hooks().outputRunning != 0; }

IPrintOptions* gPrintOptions = nullptr;
int32 gPagesPrinted = 0;
int32 gPagesKeptInFile = 0;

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

// The print's page sub-machine: its pages are the page calls of the print,
// and a batch's pages that carry page items go to the print object's page
// list.
class OptPSPageMachine : public OutputPageMachine {
public:
    OptPSPageMachine() : OutputPageMachine(&OutputJobState::printPageState, &OutputJobState::printPendingState) {}
    IPrintObject* printObject = nullptr;   // of the current page call

private:
    int32 PagesSeen() const override { return gPagesPrinted; }
    int32 ProgressPages() const override { return Job().pageSetsThisFile * Job().pagesPerRecord; }
    int32 LastPlannedPage() const override { return Hooks().plannedPrintPositions; }
    bool MergeStopped() const override { return Job().jobCancelled != 0; }
    void BatchReady() override
    {
        if (!printObject)
            return;
        const OutputJobState& job = Job();
        std::vector<int32> list;
        const int32 pages = std::min(BlockCount(job.batchPagePositions), BlockCount(job.batchPageFlags));
        for (int32 i = 0; i < pages; ++i)
            if (BlockAt(job.batchPageFlags, i) & kPageHasItems)
                list.push_back(gPagesPrinted + BlockAt(job.batchPagePositions, i) - 1);
        printObject->SetPageList(list);
    }
};

class CVPDPrintSetupProvider : public FrameworkPrintSetupProvider<OptPSHookPolicy> {
public:
    explicit CVPDPrintSetupProvider(IPMUnknown* boss) : FrameworkPrintSetupProvider<OptPSHookPolicy>(boss) {}
    ~CVPDPrintSetupProvider() override { fMachine.RollBackBatch(); }

    void BeginPrintPages(IPrintObject* printObject, const std::vector<int32>& skipPages) override
    {
        // The host's own skips stay what they are.
        FrameworkPrintSetupProvider<OptPSHookPolicy>::BeginPrintPages(printObject, skipPages);
        if (!Running())
            return;
        fMachine.Restart();
    }

    bool16 PreparePrintPage(IPrintObject* printObject, int32) override
    {
        if (!Running())
            return 1;
        OutputJobState& job = Job();
        ++gPagesPrinted;
        job.pageKept = 0;
        fMachine.printObject = printObject;
        fMachine.StepPage();
        if (job.pageKept == 1)
            ++gPagesKeptInFile;
        return job.pageKept == 1 ? 1 : 0;
    }

    void EndPrintPages() override
    {
        if (!Running())
            return;
        // The last batch stays in the working copy, which state 27 closes.
        fMachine.KeepBatch();
        RequestRestoreJobLists();
    }

    void AbortPrintPages() override
    {
        if (!Running())
            return;
        // A print that ends early leaves no batch open, used up or not: an
        // open sequence would hold the working copy for the rest of the job.
        fMachine.ReleaseBatch(true);
    }

private:
    OptPSPageMachine fMachine;
};

using CVPDPrintDataHelperStrategyService = FrameworkHookService<kPrintDataHelperStrategyService>;
using CVPDPrintDataHelperStrategy = FrameworkPrintDataHelperStrategy<OptPSHookPolicy>;

CREATE_PMINTERFACE(CVPDPrintDataHelperStrategyService, driver_ids::PrintDataHelperServiceImpl());
CREATE_PMINTERFACE(CVPDPrintDataHelperStrategy, driver_ids::PrintDataHelperStrategyImpl());
CREATE_PMINTERFACE(CVPDPrintSetupService, driver_ids::PrintSetupServiceImpl());
CREATE_PMINTERFACE(CVPDPrintSetupProvider, driver_ids::PrintSetupProviderImpl());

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

void DefineOptPSPrintHooks(PlugInInfo& info) { DefineDriverPrintHookClasses(info); }
