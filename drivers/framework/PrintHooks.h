// The framework's print hooks as templates, for a plug-in that instantiates
// them under its own IDs (CREATE_PMINTERFACE in its own files): the
// print-setup provider, the print-data strategy, the draw handler and their
// service providers. Hooks is the plug-in's policy:
//   static OutputHookContext& Context();     its hook context (OutputCommands.h)
//   static constexpr bool kDocumentSetup;    the output-file set-up always
//                                            prints pages at their own size
// A policy may add, for a print-setup provider that prints to a file:
//   static void NotePrinter(IDataBase*, IPageList*, IPrintData*);
//                                            reads the printer settings the
//                                            print to a file was set up with
//   static void KeepPrintOptions(IPrintData*);  keeps them for later prints
//   static void GivePrintOptions(IPrintData*);  gives them to a later print
// and, for the draw handler:
//   static constexpr int32 kDrawEvents[];    the events it registers for
//                                            (default: the item event)
// Every hook acts only while the context's outputRunning is set, so that the
// host's other exports and prints, and other plug-ins', stay as they are.
#pragma once

#include <algorithm>
#include <iterator>
#include <span>
#include <vector>

#include "drivers/framework/OutputCommands.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IGeometry.h"
#include "platform/sdk/IK2ServiceProvider.h"
#include "platform/sdk/IPageList.h"
#include "platform/sdk/IPrintSetupProvider.h"
#include "platform/sdk/InterfacePtr.h"

// What a driver's print set-up notes of the host's printer settings.
struct HookPrinterRecord {
    PMString printerName;
    int16 deviceFlag = 0;
    PMReal pageValues[4] = {0, 0, 0, 0};   // width, height, offset x, offset y
    int16 orientation = 0;
};

// The page values of the print data: with the document's set-up the first
// page's size, without offsets (the orientation is left as it was).
inline void ReadPrinterPage(IDataBase* db, IPageList* pages, IPrintData* printData, HookPrinterRecord& printer)
{
    if (printData->GetUseDocumentSetup()) {
        InterfacePtr<IGeometry> g(db, pages && pages->GetPageCount() > 0 ? pages->GetNthPageUID(0) : kInvalidUID,
                                  IID_IGEOMETRY);
        const PMRect b = g ? g->GetBounds() : PMRect();
        printer.pageValues[0] = b.Width();
        printer.pageValues[1] = b.Height();
        printer.pageValues[2] = 0;
        printer.pageValues[3] = 0;
    } else {
        printer.pageValues[0] = printData->GetPaperWidth();
        printer.pageValues[1] = printData->GetPaperHeight();
        printer.pageValues[2] = printData->GetOffsetX();
        printer.pageValues[3] = printData->GetOffsetY();
        printer.orientation = printData->GetOrientation();
    }
}

template <ServiceID kService>
class FrameworkHookService : public CServiceProvider {
public:
    explicit FrameworkHookService(IPMUnknown* boss) : CServiceProvider(boss) {}
    ServiceID GetServiceID() const override { return kService; }
};

template <class Hooks>
class FrameworkPrintSetupProvider : public CPrintSetupProvider {
public:
    explicit FrameworkPrintSetupProvider(IPMUnknown* boss) : CPrintSetupProvider(boss) {}

    void SetUpPrintToFile(bool16& handled, IPrintData* printData) override
    {
        OutputHookContext& c = Hooks::Context();
        if (!c.outputRunning)
            return;
        if (!c.printToFile || !printData) {
            handled = 0;
            return;
        }
        handled = 1;
        printData->SetDeviceKind(IPrintData::kPostScriptFile);
        printData->SetPrinterName(PMString());
        printData->SetPrintToFile(1);
        printData->SetCopies(1);
        if (c.outputFile)
            printData->SetOutputFile(*c.outputFile);
    }

    void SetUpPrintOutputFile(bool16& handled, IPrintData* printData) override
    {
        OutputHookContext& c = Hooks::Context();
        if (!c.outputRunning)
            return;
        handled = 1;
        if (!printData)
            return;
        if (c.printToFile) {
            if constexpr (requires { Hooks::KeepPrintOptions(printData); })
                Hooks::KeepPrintOptions(printData);
            return;
        }
        if constexpr (requires { Hooks::GivePrintOptions(printData); })
            Hooks::GivePrintOptions(printData);
        printData->SetPrintToFile(c.printOptionA != 0);
        if (Hooks::kDocumentSetup || c.printOptionB == 1)
            printData->SetUseDocumentSetup(1);
        if (c.outputFile)
            printData->SetOutputFile(*c.outputFile);
        printData->SetDeviceKind(IPrintData::kPostScriptFile);
    }

    // The print context gets the context's pages (document page indices); a
    // print to a file leaves the host its own and, with the policy's
    // NotePrinter, notes the printer settings.
    void SetUpPrinterInfo(bool16& handled, IPrintData* printData, IPrintContext* printContext) override
    {
        OutputHookContext& c = Hooks::Context();
        IDataBase* db = printContext ? printContext->GetDataBase() : nullptr;
        InterfacePtr<IDocument> doc(db, db ? db->GetRootUID() : kInvalidUID, IID_IDOCUMENT);
        if (!c.outputRunning || !doc)
            return;
        InterfacePtr<IPageList> pages(db, db->GetRootUID(), IID_IPAGELIST);
        if (c.printToFile) {
            if constexpr (requires { Hooks::NotePrinter(db, pages.get(), printData); }) {
                c.exportStopped = 0;
                if (printData)
                    Hooks::NotePrinter(db, pages.get(), printData);
                handled = 0;
            }
            return;
        }
        handled = 1;
        printContext->ClearPageList();
        if (!c.pageList || !pages)
            return;
        UIDList list(db);
        for (int32 index : *c.pageList)
            if (index >= 0 && index < pages->GetPageCount())
                list.Append(pages->GetNthPageUID(index));
        printContext->SetPageList(list);
    }
};

template <class Hooks>
class FrameworkPrintDataHelperStrategy : public CPMUnknown<IPrintDataHelperStrategy> {
public:
    explicit FrameworkPrintDataHelperStrategy(IPMUnknown* boss) : CPMUnknown<IPrintDataHelperStrategy>(boss) {}
    int16 IsHandledPrintData(int32 itemID) const override
    {
        if (!Hooks::Context().outputRunning)
            return 0;
        constexpr int32 kClaimed[] = {30, 32, 33, 34, 35, 61, 118};
        return std::find(std::begin(kClaimed), std::end(kClaimed), itemID) != std::end(kClaimed) ? 1 : 0;
    }
    int16 IsEnabled() const override { return 1; }
};

// While a draw list is given, an item of its database outside the list is
// not drawn in print or export; the other events it registers for draw as
// they are.
template <class Hooks>
class FrameworkDrawHandler : public CPMUnknown<IDrwEvtHandler> {
public:
    explicit FrameworkDrawHandler(IPMUnknown* boss) : CPMUnknown<IDrwEvtHandler>(boss) {}
    void RegisterDrawEvents(IDrwEvtDispatcher* dispatcher) override
    {
        for (int32 e : Events())
            if (dispatcher)
                dispatcher->RegisterHandler(e, this, 1);
    }
    void UnregisterDrawEvents(IDrwEvtDispatcher* dispatcher) override
    {
        for (int32 e : Events())
            if (dispatcher)
                dispatcher->UnRegisterHandler(e, this);
    }
    bool16 HandleDrawEvent(int32 eventID, DrawEventData* data) override
    {
        const OutputHookContext& c = Hooks::Context();
        const UIDList* list = c.drawList;
        return c.outputRunning && eventID == kDrawItemEvent && data && (data->flags & DrawEventData::kPrinting) &&
               list && !list->IsEmpty() && data->item.db == list->GetDataBase() && !list->Contains(data->item.uid);
    }

private:
    static std::span<const int32> Events()
    {
        static constexpr int32 kItemEvent[] = {kDrawItemEvent};
        if constexpr (requires { Hooks::kDrawEvents; })
            return Hooks::kDrawEvents;
        else
            return kItemEvent;
    }
};
