// The PDF export provider and the file's document-part tree (see
// PDFExportProvider.h).
#include "drivers/pdf/PDFExportProvider.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "drivers/framework/DriverIdentity.h"
#include "drivers/framework/DriverJob.h"
#include "drivers/framework/DriverReport.h"
#include "drivers/framework/JobChannels.h"
#include "drivers/framework/DriverSettings.h"
#include "drivers/framework/DriverStrings.h"
#include "drivers/framework/OutputCommands.h"
#include "drivers/framework/OutputPageMachine.h"
#include "drivers/pdf/ExportPageList.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IK2ServiceProvider.h"
#include "platform/sdk/IPDFExportSetupProvider.h"
#include "platform/sdk/IPlugIn.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/PMString.h"

namespace {

ClassID ProviderBoss() { return driver_ids::Prefix() + 0x10A; }
ImplementationID ServiceImpl() { return driver_ids::Prefix() + 0x109; }
ImplementationID ProviderImpl() { return driver_ids::Prefix() + 0x10A; }

OutputJobState& Job() { return GetOutputJob(); }
OutputHookContext& Hooks() { return GetOutputHookContext(); }
const DriverSettings& Settings() { return GetDriverSettings(); }
uint8 PdfByte(int32 offset) { return Settings().Byte(kFamilyC.current + offset); }
bool PerRecordMode() { return Settings().Int32(kSetPageSetMode) == kPageSetModePerRecord; }
bool KeepAllPages() { return PdfByte(kPDFKeepAllPages) != 0 && Job().pagesPerRecord >= 2; }

// Page messages handled in the current export (driver-wide).
int32 gPageMessagesSeen = 0;

// The export's page sub-machine: its pages are the page messages of the
// export; the job's channels are read before each batch is built.
class PDFPageMachine : public OutputPageMachine {
public:
    PDFPageMachine() : OutputPageMachine(&OutputJobState::exportPageState, &OutputJobState::exportPendingState) {}

private:
    int32 PagesSeen() const override { return gPageMessagesSeen; }
    int32 ProgressPages() const override { return Hooks().plannedPositions; }
    int32 LastPlannedPage() const override { return Hooks().plannedPositions; }
    // A cancel from the response file or the job server stops the batch
    // before it is built.
    void BeforeBuildPass() override
    {
        OutputJobState& job = Job();
        WriteSessionState();
        ReadSessionCommand(&job.exportCancelled);
        ZPXUpdateStatusUrl(&job.exportCancelled);
    }
};

void AddExportPageEntry(int32 page, int16 omitted, int32 goodRecords, int32 pageSetIndex)
{
    ExportPageEntry entry;
    entry.page = page;
    entry.omitted = omitted;
    entry.goodRecords = goodRecords;
    entry.pageSetIndex = pageSetIndex;
    if (const Ptr text = Job().recordNameText) {
        std::string name(text, strnlen(text, size_t(GetPtrSize(text))));
        name.push_back('\0');
        SanitizeRecordName(name.data());
        entry.recordName = name.c_str();
    }
    GetExportPageList().push_back(std::move(entry));
}

class PDFExportProvider : public CPMUnknown<IPDFExportSetupProvider> {
public:
    explicit PDFExportProvider(IPMUnknown* boss) : CPMUnknown<IPDFExportSetupProvider>(boss) {}

    int16 HandlePDFExportMessage(const PDFExportMessage& message, int32 pagePosition) override
    {
        if (!Hooks().outputRunning)
            return 1;
        fSession = message.session;
        if (!fDocument.db) {
            if (message.kind == PDFExportMessage::kStartExport) {
                InterfacePtr<IDocument> doc(message.db, message.db ? message.db->GetRootUID() : kInvalidUID,
                                            IID_IDOCUMENT);
                if (!doc)
                    return 1;
                fDocument = UIDRef(message.db, message.db->GetRootUID());
                fPagesPerRecord = std::max(Job().pagesPerRecord, 1);
                fVTEnabled = PdfByte(kPDFVT);
                fMetadataEnabled = PdfByte(kPDFMetadata);
                BeginPDFExportJob();
            } else if (message.kind == PDFExportMessage::kBeginPage || message.kind == PDFExportMessage::kEndExport) {
                // Shown even while alerts are off: the export is out of step.
                const bool16 shown = CAlert::GetShowAlerts();
                CAlert::SetShowAlerts(1);
                PMString text(DriverKey("kCVPDPDFNullUIDRefErrorMessageKey").c_str());
                text.Translate();
                CAlert::ErrorAlert(text);
                CAlert::SetShowAlerts(shown);
            }
            return 1;
        }
        if (message.kind == PDFExportMessage::kLeftOut) {
            if (message.text)
                AppendReportLine(Job().warningsList, std::string(message.text).substr(0, 255).c_str());
            return 1;
        }
        if (message.kind == PDFExportMessage::kEndExport) {
            EndPDFExportJob(pagePosition);
            fDocument = UIDRef();
            return 1;
        }
        if (message.kind == PDFExportMessage::kBeginPage)
            return message.db == fDocument.db ? ExportPDFPage(pagePosition) : 1;
        return 1;
    }

private:
    bool PartsWanted() const { return fVTEnabled && fMetadataEnabled; }

    InterfacePtr<IPDFDocumentParts> Parts() const
    {
        return InterfacePtr<IPDFDocumentParts>(fSession, IID_IPDFDOCUMENTPARTS);
    }

    void BeginPDFExportJob()
    {
        if (PartsWanted()) {
            if (InterfacePtr<IPDFDocumentParts> parts = Parts()) {
                parts->SetLevelNames({PMString("Root"), PMString("Record"), PMString("Page")});
                parts->SetRecordLevel(1);
                fRootNode = parts->CreateRootNode(0);
                if (const int32 metadata = BuildCIP4Metadata())
                    parts->AttachMetadata(fRootNode, metadata);
            }
        }
        gPageMessagesSeen = 0;
        GetExportPageList().clear();
    }

    int32 BuildCIP4Metadata() const
    {
        InterfacePtr<IPDFMetadataDicts> meta(fSession, IID_IPDFMETADATADICTS);
        if (!meta)
            return 0;
        const int32 outer = meta->CreateDictionary(1);
        const int32 middle = meta->CreateDictionary(1);
        const int32 inner = meta->CreateDictionary(1);
        meta->SetTextValue(inner, "Conformance", "base");
        meta->SetTextValue(inner, "Creator", "Corvane PDF Driver");
        meta->SetTextValue(inner, "ModificationDate", "MODIFICATION_DATE_PLACEHOLDER");
        meta->SetTextValue(inner, "JobID", "JOB_ID_PLACEHOLDER");
        meta->AddDictionary(middle, "Metadata", inner);
        meta->AddDictionary(outer, "CIP4:Root", middle);
        return outer;
    }

    // The previous position goes to the record being filled when it was
    // written.
    void FilePreviousPage(int32 position)
    {
        if (position > 0 && (Job().pageKept || KeepAllPages() || PerRecordMode()))
            fPendingPages.push_back(position - 1);
    }

    void CloseRecord()
    {
        if (fPendingPages.empty())
            return;
        if (InterfacePtr<IPDFDocumentParts> parts = Parts()) {
            fRecordNode = parts->AddChildNode(fRootNode, 0);
            const IPDFDocumentParts::NodeHandle pageNode = parts->AddChildNode(fRecordNode, 1);
            for (size_t i = 0; i < fPendingPages.size(); ++i)
                parts->AddPage(pageNode, fPendingPages[i], i + 1 == fPendingPages.size());
        }
        fPendingPages.clear();
    }

    int16 ExportPDFPage(int32 position)
    {
        OutputJobState& job = Job();
        if (PartsWanted()) {
            FilePreviousPage(position);
            if (gPageMessagesSeen % fPagesPerRecord == 0)
                CloseRecord();
        }
        ++gPageMessagesSeen;
        job.pageKept = 0;
        fMachine.StepPage();
        bool kept = job.pageKept == 1;
        job.keptPagesInFile += kept ? 1 : 0;
        if (job.keptPagesInFile == 0 && gPageMessagesSeen == Hooks().plannedPositions) {
            // The last page of a file whose pages were all omitted keeps the
            // file from being empty; the post-processing sees 0 kept pages.
            job.pageKept = 1;
            kept = true;
        }
        if (PerRecordMode() || (!kept && KeepAllPages())) {
            AddExportPageEntry(position + 1, kept ? 0 : 1, job.goodRecordsInFile, job.pageSetsDone);
            return 1;
        }
        return kept ? 1 : 0;
    }

    void EndPDFExportJob(int32 positionCount)
    {
        OutputJobState& job = Job();
        if (PartsWanted()) {
            FilePreviousPage(positionCount);
            CloseRecord();
        }
        job.pageKept = 0;
        fPendingPages.clear();
        fPagesPerRecord = 1;
        fVTEnabled = 0;
        // The host ended the export early (its own error or cancel).
        if (gPageMessagesSeen < Hooks().plannedPositions)
            fMachine.EndOutput();
        fMachine.ReleaseBatch(false);
    }

    IPMUnknown* fSession = nullptr;   // of the current message, not AddRef'd
    IPDFDocumentParts::NodeHandle fRootNode = 0;
    IPDFDocumentParts::NodeHandle fRecordNode = 0;
    int32 fPagesPerRecord = 1;
    UIDRef fDocument;
    PDFPageMachine fMachine;
    int16 fVTEnabled = 0, fMetadataEnabled = 0;
    std::vector<int32> fPendingPages;
};

class PDFExportService : public CServiceProvider {
public:
    explicit PDFExportService(IPMUnknown* boss) : CServiceProvider(boss) {}
    ServiceID GetServiceID() const override { return kPDFExportSetupService; }
};

CREATE_PMINTERFACE(PDFExportProvider, ProviderImpl());
CREATE_PMINTERFACE(PDFExportService, ServiceImpl());

}  // namespace

ExportPageList& GetExportPageList()
{
    static ExportPageList list;
    return list;
}

void DefinePDFExportProvider(PlugInInfo& info)
{
    info.DefineClass(ProviderBoss(), kInvalidClass,
                     {{IID_IK2SERVICEPROVIDER, ServiceImpl()}, {IID_IPDFEXPORTSETUPPROVIDER, ProviderImpl()}});
}
