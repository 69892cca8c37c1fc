// The print-setup provider, print-data strategy and draw handler of the PDF
// driver (PDFPrintSetup.h). The print data's settings stand for the host's
// options thus: the first option is the device kind (0: a PostScript file),
// the text option the printer name, the third print-to-file, the fourth the
// copies; printOptionA chooses print-to-file, printOptionB pages at their own
// size (the document's set-up).
#include "drivers/pdf/PDFPrintSetup.h"

#include <algorithm>

#include "drivers/framework/DriverIdentity.h"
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

ImplementationID Id(uint32 low) { return kDriverIdentity.prefix + low; }

bool Running() { return PDFHooks().outputRunning != 0; }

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
};

// With printToFile set the output-file set-up leaves the print data alone:
// it would go to the driver's print-data source, which this driver never
// has.
using CVPDPrintSetupService = FrameworkHookService<kPrintSetupService>;
using CVPDPrintSetupProvider = FrameworkPrintSetupProvider<PDFHookPolicy>;

using CVPDPrintDataHelperStrategyService = FrameworkHookService<kPrintDataHelperStrategyService>;
using CVPDPrintDataHelperStrategy = FrameworkPrintDataHelperStrategy<PDFHookPolicy>;
using CVPDDrawHandlerService = FrameworkHookService<kDrawEventHandlerService>;

constexpr int32 kDrawEvents[] = {kDrawItemEvent, kDrawItemDoneEvent, kDrawPageEvent, kDrawPageDoneEvent};

class CVPDDrawHandler : public CPMUnknown<IDrwEvtHandler> {
public:
    explicit CVPDDrawHandler(IPMUnknown* boss) : CPMUnknown<IDrwEvtHandler>(boss) {}
    void RegisterDrawEvents(IDrwEvtDispatcher* dispatcher) override
    {
        for (int32 e : kDrawEvents)
            if (dispatcher)
                dispatcher->RegisterHandler(e, this, 1);
    }
    void UnregisterDrawEvents(IDrwEvtDispatcher* dispatcher) override
    {
        for (int32 e : kDrawEvents)
            if (dispatcher)
                dispatcher->UnRegisterHandler(e, this);
    }
    bool16 HandleDrawEvent(int32 eventID, DrawEventData* eventData) override
    {
        const UIDList* list = PDFHooks().drawList;
        return Running() && eventID == kDrawItemEvent && eventData && (eventData->flags & DrawEventData::kPrinting) &&
               list && !list->IsEmpty() && eventData->item.db == list->GetDataBase() &&
               !list->Contains(eventData->item.uid);
    }
};

CREATE_PMINTERFACE(CVPDPrintDataHelperStrategyService, Id(0x16));
CREATE_PMINTERFACE(CVPDPrintDataHelperStrategy, Id(0x17));
CREATE_PMINTERFACE(CVPDPrintSetupService, Id(0x18));
CREATE_PMINTERFACE(CVPDPrintSetupProvider, Id(0x19));
CREATE_PMINTERFACE(CVPDDrawHandlerService, Id(0x1A));
CREATE_PMINTERFACE(CVPDDrawHandler, Id(0x1B));

}  // namespace

void DefinePDFPrintSetupClasses(PlugInInfo& info)
{
    const uint32 prefix = kDriverIdentity.prefix;
    info.DefineClass(prefix + 0x11, kInvalidClass,   // the draw handler
                     {{IID_IK2SERVICEPROVIDER, Id(0x1A)}, {IID_IDRWEVTHANDLER, Id(0x1B)}});
    info.DefineClass(prefix + 0x13, kInvalidClass,
                     {{IID_IK2SERVICEPROVIDER, Id(0x18)}, {IID_IPRINTSETUPPROVIDER, Id(0x19)}});
    info.DefineClass(prefix + 0x14, kInvalidClass,
                     {{IID_IK2SERVICEPROVIDER, Id(0x16)}, {IID_IPRINTDATAHELPERSTRATEGY, Id(0x17)}});
}
