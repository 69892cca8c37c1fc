// The hooks of the host's print and EPS export.
//
// Print set-up providers: classes whose IK2ServiceProvider offers
// kPrintSetupService and that carry IPrintSetupProvider (CPrintSetupProvider
// is the base with empty bodies). One object of each per print; the host
// calls, in registration order:
//   SetUpPrintToFile, SetUpPrintOutputFile   on the print data,
//   SetUpPrinterInfo                         with the print context (the
//                                            document, the pages to print),
//   BeginPrintPages, PreparePrintPage before each page (false skips it),
//   EndPrintPages, or AbortPrintPages when the print failed.
// A settings run (IPrintCmdData options 0) ends after SetUpPrinterInfo.
// Print-data strategies (kPrintDataHelperStrategyService) that are enabled
// are asked, after the output-file hooks, which print-data items they claim
// (IPrintData::Item);
// a server shows no print dialog, so a claim changes nothing. Draw-event handlers (kDrawEventHandlerService,
// IDrwEvtHandler) register with the dispatcher for the events they want;
// kDrawItemEvent goes before each page item is drawn, and a handler that
// answers 1 keeps the item (and everything in it) out of the output.
#pragma once

#include <vector>

#include "CPMUnknown.h"
#include "HostIDs.h"
#include "IDFile.h"
#include "PMString.h"
#include "UIDRef.h"

// The settings of one print (kPrintDataBoss; the session workspace holds the
// defaults under the same interface).
class IPrintData : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IPRINTDATA.v };
    enum DeviceKind : int32 { kPostScriptFile = 0, kPrinter = 1, kPDFPrinter = 2 };
    // Print-data items, the numbers strategies claim.
    enum Item : int32 {
        kItemPrintToFile = 30, kItemOutputFile = 32, kItemPrinterName = 33, kItemDeviceKind = 34,
        kItemCopies = 35, kItemUseDocumentSetup = 61, kItemPaper = 118
    };
    virtual void CopyFrom(const IPrintData* other) = 0;
    virtual bool16 GetPrintToFile() const = 0;
    virtual void SetPrintToFile(bool16 toFile) = 0;
    virtual IDFile GetOutputFile() const = 0;
    virtual void SetOutputFile(const IDFile& file) = 0;
    virtual PMString GetPrinterName() const = 0;   // a CUPS destination
    virtual void SetPrinterName(const PMString& name) = 0;
    virtual int32 GetDeviceKind() const = 0;
    virtual void SetDeviceKind(int32 kind) = 0;
    virtual int32 GetCopies() const = 0;
    virtual void SetCopies(int32 copies) = 0;
    // 1: each page prints at its own size; 0: on the paper below.
    virtual bool16 GetUseDocumentSetup() const = 0;
    virtual void SetUseDocumentSetup(bool16 use) = 0;
    virtual PMReal GetPaperWidth() const = 0;
    virtual PMReal GetPaperHeight() const = 0;
    virtual PMReal GetOffsetX() const = 0;   // where the page's top-left corner goes on the paper
    virtual PMReal GetOffsetY() const = 0;
    virtual int16 GetOrientation() const = 0;   // 0 portrait, 1 landscape (kept, not applied)
    virtual void SetPaper(PMReal width, PMReal height, PMReal offsetX, PMReal offsetY, int16 orientation) = 0;
};

// Print settings a plug-in keeps across prints (kPrintOptionsBoss, made
// with hostsdk::CreateObject): a copy of one print's data, handed to later
// prints.
class IPrintOptions : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IPRINTOPTIONS.v };
    // Keeps a copy of data; with replace clear only when none is kept yet.
    virtual void TakeFrom(const IPrintData* data, bool16 replace) = 0;
    // Copies what is kept into data; false (data unchanged) when nothing is.
    virtual bool16 GiveTo(IPrintData* data) const = 0;
    virtual bool16 IsSet() const = 0;
};

// Pages the print leaves out (IID_IPRINTOBJECT, on the print context):
// positions (from 0) in the print's page sequence.
class IPrintObject : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IPRINTOBJECT.v };
    virtual void SetSkipPages(const std::vector<int32>& positions) = 0;
    virtual std::vector<int32> GetSkipPages() const = 0;
    // The page-list call: positions a hook names as carrying page items
    // (each call replaces the list). The host keeps them with the print; they
    // do not change what prints.
    virtual void SetPageList(const std::vector<int32>& positions) = 0;
    virtual std::vector<int32> GetPageList() const = 0;
};

// The document a print prints and its pages in order (IID_IPRINTCONTEXT).
class IPrintContext : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IPRINTCONTEXT.v };
    virtual IDataBase* GetDataBase() const = 0;
    virtual void ClearPageList() = 0;
    // Repeats allowed; the pages must be of the context's document.
    virtual void SetPageList(const UIDList& pages) = 0;
    virtual UIDList GetPageList() const = 0;
};

class IPrintSetupProvider : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IPRINTSETUPPROVIDER.v };
    virtual void SetUpPrintToFile(bool16& handled, IPrintData* printData) = 0;
    virtual void SetUpPrintOutputFile(bool16& handled, IPrintData* printData) = 0;
    virtual void SetUpPrinterInfo(bool16& handled, IPrintData* printData, IPrintContext* printContext) = 0;
    // `skipPages`: what the host itself leaves out (usually none); a provider
    // that does not override the page list passes it on to the print object.
    virtual void BeginPrintPages(IPrintObject* printObject, const std::vector<int32>& skipPages) = 0;
    virtual bool16 PreparePrintPage(IPrintObject* printObject, int32 pagePosition) = 0;
    virtual void EndPrintPages() = 0;
    virtual void AbortPrintPages() = 0;
};

class CPrintSetupProvider : public CPMUnknown<IPrintSetupProvider> {
public:
    explicit CPrintSetupProvider(IPMUnknown* boss) : CPMUnknown<IPrintSetupProvider>(boss) {}
    void SetUpPrintToFile(bool16& handled, IPrintData*) override { handled = 0; }
    void SetUpPrintOutputFile(bool16& handled, IPrintData*) override { handled = 0; }
    void SetUpPrinterInfo(bool16& handled, IPrintData*, IPrintContext*) override { handled = 0; }
    void BeginPrintPages(IPrintObject* printObject, const std::vector<int32>& skipPages) override
    {
        if (printObject)
            printObject->SetSkipPages(skipPages);
    }
    bool16 PreparePrintPage(IPrintObject*, int32) override { return 1; }
    void EndPrintPages() override {}
    void AbortPrintPages() override {}
};

class IPrintDataHelperStrategy : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IPRINTDATAHELPERSTRATEGY.v };
    virtual int16 IsHandledPrintData(int32 itemID) const = 0;
    virtual int16 IsEnabled() const = 0;
};

// What a draw event says (the host's; handlers read it).
struct DrawEventData {
    enum Flags : uint8 { kScreen = 1, kPrinting = 2 };   // kPrinting: drawn for a print or an export
    int32 eventID = 0;
    UIDRef item;        // the page item (kDrawItemEvent, kDrawItemDoneEvent) or page
    uint8 flags = 0;
};
constexpr int32 kDrawItemEvent = 10518;       // before a page item is drawn
constexpr int32 kDrawItemDoneEvent = 10519;   // after it was drawn
constexpr int32 kDrawPageEvent = 10520;       // before a page's items
constexpr int32 kDrawPageDoneEvent = 10524;   // after them

class IDrwEvtDispatcher : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IDRWEVTDISPATCHER.v };
    // `priority` orders handlers of one event (higher first, then in order of
    // registration).
    virtual void RegisterHandler(int32 eventID, IPMUnknown* handler, int32 priority) = 0;
    virtual void UnRegisterHandler(int32 eventID, IPMUnknown* handler) = 0;
};

class IDrwEvtHandler : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IDRWEVTHANDLER.v };
    virtual void RegisterDrawEvents(IDrwEvtDispatcher* dispatcher) = 0;
    virtual void UnregisterDrawEvents(IDrwEvtDispatcher* dispatcher) = 0;
    // 1: handled; for kDrawItemEvent the item is not drawn.
    virtual bool16 HandleDrawEvent(int32 eventID, DrawEventData* eventData) = 0;
};
