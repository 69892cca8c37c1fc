// The print-setup provider, print-data strategy and draw handler of the PDF
// driver (PDFPrintSetup.h). The print data's settings stand for the host's
// options thus: the first option is the device kind (0: a PostScript file),
// the text option the printer name, the third print-to-file, the fourth the
// copies; printOptionA chooses print-to-file, printOptionB pages at their own
// size (the document's set-up).
#include "drivers/pdf/PDFPrintSetup.h"

#include "drivers/framework/DriverIdentity.h"
#include "drivers/framework/DriverShell.h"
#include "drivers/framework/PrintHooks.h"
#include "drivers/pdf/PDFHookContext.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IK2ServiceProvider.h"
#include "platform/sdk/IPageList.h"
#include "platform/sdk/IPlugIn.h"
#include "platform/sdk/IPrintSetupProvider.h"
#include "platform/sdk/InterfacePtr.h"

namespace {

using namespace driver_ids;

struct PDFHookPolicy {
    static OutputHookContext& Context() { return PDFHooks(); }
    static constexpr bool kDocumentSetup = false;
    static void NotePrinter(IDataBase* db, IPageList* pages, IPrintData* printData)
    {
        if (PDFHooks().outputFile)
            *PDFHooks().outputFile = printData->GetOutputFile();
        PDFPrinterRecord& printer = gPDFPrinterRecord;
        const int32 kind = printData->GetDeviceKind();
        printer.deviceFlag = kind == IPrintData::kPrinter || kind == IPrintData::kPDFPrinter ? 1 : 0;
        printer.printerName = printData->GetPrinterName();
        ReadPrinterPage(db, pages, printData, printer);
    }
    static constexpr int32 kDrawEvents[] = {kDrawItemEvent, kDrawItemDoneEvent, kDrawPageEvent, kDrawPageDoneEvent};
};

// With printToFile set the output-file set-up leaves the print data alone:
// it would go to the driver's print-data source, which this driver never
// has.
using CVPDPrintSetupService = FrameworkHookService<kPrintSetupService>;
using CVPDPrintSetupProvider = FrameworkPrintSetupProvider<PDFHookPolicy>;
CREATE_PMINTERFACE(CVPDPrintSetupService, PrintSetupServiceImpl());
CREATE_PMINTERFACE(CVPDPrintSetupProvider, PrintSetupProviderImpl());

using CVPDPrintDataHelperStrategyService = FrameworkHookService<kPrintDataHelperStrategyService>;
using CVPDPrintDataHelperStrategy = FrameworkPrintDataHelperStrategy<PDFHookPolicy>;
CREATE_PMINTERFACE(CVPDPrintDataHelperStrategyService, PrintDataHelperServiceImpl());
CREATE_PMINTERFACE(CVPDPrintDataHelperStrategy, PrintDataHelperStrategyImpl());

using CVPDDrawHandlerService = FrameworkHookService<kDrawEventHandlerService>;
using CVPDDrawHandler = FrameworkDrawHandler<PDFHookPolicy>;
CREATE_PMINTERFACE(CVPDDrawHandlerService, DrawHandlerServiceImpl());
CREATE_PMINTERFACE(CVPDDrawHandler, DrawHandlerImpl());

}  // namespace

void DefinePDFPrintSetupClasses(PlugInInfo& info)
{
    DefineDriverDrawHandlerClass(info);
    DefineDriverPrintHookClasses(info);
}
