// Page extraction and omitted-page removal (see PDFPageExtraction.h).
#include "drivers/pdf/PDFPageExtraction.h"

#include "common/StringHelpers.h"
#include "drivers/framework/DriverFolders.h"
#include "drivers/framework/DriverPaths.h"
#include "drivers/framework/DriverReport.h"
#include "drivers/framework/DriverRequests.h"
#include "drivers/framework/PostRequests.h"
#include "drivers/pdf/PDFImposition.h"
#include "drivers/pdf/PDFPostProcess.h"
#include "platform/mac/MacMemory.h"
#include "platform/pdfkit/PDFKit.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/PMString.h"

namespace {

void ErrorAlert(const std::string& text) { CAlert::ErrorAlert(PMString::FromUTF8(text)); }

}  // namespace

std::string BuildExtractFilePath(const OutputFileJob& job, int32 firstNumber, int32 secondNumber,
                                 const std::string& recordName)
{
    const std::string folder = OutputWorkFolder(job);
    Str255 generated;
    RequestOutputFileName(reinterpret_cast<ConstStringPtr>("\x03PDF"), firstNumber, secondNumber, job.jobName,
                          generated);
    std::string name = SafeFileNameComponent(recordName);
    if (name.empty())
        name.assign(reinterpret_cast<const char*>(generated + 1), generated[0]);
    return JoinFolderAndName(folder, name);
}

int16 ExtractPDFPages(OutputFileJob& job, const char* exportPath, const ExportPageList& pages,
                      std::vector<std::string>* written)
{
    if (!exportPath || !*exportPath || pages.empty())
        return -1;
    PDFKitInstance kit;
    if (!kit.get() || pdfCreateNewPDF(kit.get(), nullptr) != 1)
        return -1;
    if (pdfOpenImportFile(kit.get(), exportPath) < 0) {
        ErrorAlert(std::string("Unable to extract pages from the PDF output file. Error opening the file ") +
                   exportPath);
        return -1;
    }
    const int32 importPages = pdfGetImportPageCount(kit.get());
    int16 result = 0;
    std::string message;
    size_t i = 0;
    while (i < pages.size() && pages[i].omitted)
        ++i;
    while (result == 0 && i < pages.size()) {
        const int32 group = pages[i].goodRecords;
        const std::string path = BuildExtractFilePath(job, pages[i].pageSetIndex, group, pages[i].recordName);
        if (job.writeDirectly)
            ReplaceOutputFile(job, path);
        if (pdfCreateNewPDF(kit.get(), path.c_str()) != 1) {
            message = "Unable to extract pages from the PDF output file. Error creating the file " + path;
            result = -1;
            break;
        }
        pdfSetDocInfo(kit.get(), kPDFInfoProducer, kProducerText);
        if (pdfImportCatalogObjects(kit.get()) == 0)
            CAlert::WarningAlert(
                PMString("Error extracting pages from the PDF output file. ImportCatalogObjects failed."));
        if (!pages[i].recordName.empty())
            AppendFileLine(job.filesList, pages[i].recordName.substr(0, 255).c_str());
        if (job.outputFilesWritten)
            *job.outputFilesWritten += 1;
        for (; i < pages.size() && pages[i].goodRecords == group; ++i) {
            if (pages[i].omitted)
                continue;
            if (pages[i].page < 1 || pages[i].page > importPages || pdfAppend(kit.get()) != 1) {
                message = "Unable to extract pages from the PDF output file. Error appending page to the new PDF file.";
                result = -1;
                break;
            }
            if (pdfImportPage(kit.get(), pages[i].page) != 0) {
                message = "Unable to extract pages from the PDF output file. Error importing page to the new PDF file.";
                result = -1;
                break;
            }
            if (pdfEndPage(kit.get()) != 1) {
                message = "Unable to extract pages from the PDF output file. Error ending page of the new PDF file.";
                result = -1;
                break;
            }
        }
        // A file whose pages could not all be copied is not left half made.
        if (result != 0 || pdfCloseFile(kit.get()) != 1) {
            if (message.empty())
                message = "Unable to extract pages from the PDF output file. Error creating the file " + path;
            result = -1;
            break;
        }
        written->push_back(path);
        result = ImposeOutputFiles(job, path.c_str(), nullptr);
        while (i < pages.size() && pages[i].omitted)
            ++i;
    }
    pdfCloseImportFile(kit.get());
    if (result != 0 && !message.empty())
        ErrorAlert(message);
    return result;
}

int16 RemoveOmittedPages(OutputFileJob& job, const char* exportPath, const ExportPageList& pages,
                         ConstStringPtr name)
{
    if (!exportPath || !name)
        return -1;
    PDFKitInstance kit;
    if (!kit.get() || pdfCreateNewPDF(kit.get(), nullptr) != 1)
        return -1;
    if (pdfOpenImportFile(kit.get(), exportPath) < 0) {
        ErrorAlert(std::string("Unable to remove omitted pages from the PDF output file. Error opening the file ") +
                   exportPath);
        return -1;
    }
    pdfImportPDFFile(kit.get());
    pdfImportCatalogObjects(kit.get());
    pdfCloseImportFile(kit.get());
    const int32 pageCount = pdfGetPageCount(kit.get());
    // From the last entry back, so the numbers still to come stay valid.
    for (size_t k = pages.size(); k-- > 0;) {
        if (!pages[k].omitted)
            continue;
        if (pages[k].page < 1 || pages[k].page > pageCount) {
            ErrorAlert("Error deleting omitted page from PDF output file. Invalid page number: " +
                       std::to_string(pages[k].page));
            continue;
        }
        pdfDeletePage(kit.get(), pages[k].page);
    }
    pdfSetDocInfo(kit.get(), kPDFInfoProducer, kProducerText);
    if (!pdfHaveOpenDoc(kit.get()))
        return 0;
    const std::string outPath = JoinFolderAndName(FolderPart(exportPath),
                                                  std::string(reinterpret_cast<const char*>(name + 1), name[0]));
    if (pdfOpenOutputFile(kit.get(), outPath.c_str()) != 1) {
        ErrorAlert("Unable to remove omitted pages. Error creating the PDF output file.");
        return -1;
    }
    if (pdfCloseFile(kit.get()) != 1)
        return -1;
    return ImposeOutputFiles(job, outPath.c_str(), job.outputPath);
}
