// Named embedded files of PDF files: WritePDFEmbeddedFile replaces every
// embedded file of a name by one new one and saves the PDF; ReadPDFEmbeddedFile
// hands a file's data back in a new Memory Manager block (script methods and
// module request 1298).
#include <cstring>

#include "platform/mac/MacMemory.h"
#include "platform/pdfkit/PDFKit.h"
#include "scripting/pdftools/PDFTools.h"

namespace {

// Replacement succeeds for a name carried by up to 999 files. The 1000th deletion ends in -6475,
// whether or not further files of that name remain.
constexpr int32 kMostOfOneName = 1000;

}  // namespace

// All work happens on an in-memory copy of the source. Every step after the deletions runs only
// while status is 0, so an earlier failure never reaches the save.
int16 WritePDFEmbeddedFile(const std::string& source, const std::string& name, const void* data, int32 length,
                           int16 compress, const std::string& destination)
{
    OpenedPDF pdf = OpenPDFIntoNewDocument(source);
    int16 status = 0;
    if (!pdf.kit)
        return -6400;
    if (!pdf.opened) {
        ReleaseKit(pdf.kit);
        return -6402;
    }
    PDFKit* kit = pdf.kit;
    pdfCloseImportFile(kit);
    int32 deleted = 0;
    // The search starts afresh after each deletion, so an index found before a deletion is never
    // used after it. A negative index means that no file of the name is left.
    for (int32 index = pdfFindEmbeddedFile(kit, name.c_str()); index >= 0;
         index = pdfFindEmbeddedFile(kit, name.c_str())) {
        if (deleted == kMostOfOneName) {
            status = -6475;
            break;
        }
        if (!pdfDeleteEmbeddedFile(kit, index)) {
            status = -6405;
            break;
        }
        ++deleted;
    }
    if (status == 0 && deleted == kMostOfOneName)
        status = -6475;
    if (status == 0 && pdfAttachFile(kit, data, length, name.c_str(), nullptr, compress) < 0)
        status = -6406;
    if (status == 0) {
        pdfSetGStateFlags(kit, 0x4000, 0);
        pdfSetDocInfo(kit, kPDFInfoProducer, kPDFProducer);
        status = SavePDFViaTempFile(kit, destination, pdf.sourcePath, -6403, -6404);
    }
    ReleaseKit(kit);
    return status;
}

// On success the caller owns the block in *out and must release it with DisposePtr. *out is nulled
// first, so every failure leaves null there, while *outLength is written only on success.
int16 ReadPDFEmbeddedFile(const std::string& path, const std::string& name, Ptr* out, int32* outLength)
{
    if (out)
        *out = nullptr;
    OpenedPDF pdf = OpenPDFIntoNewDocument(path);
    if (!pdf.kit)
        return -6410;
    PDFKit* kit = pdf.kit;
    int16 status = 0;
    std::string data;
    Ptr block = nullptr;
    if (!pdf.opened)
        status = -6412;
    if (status == 0) {
        pdfCloseImportFile(kit);
        const int32 index = pdfFindEmbeddedFile(kit, name.c_str());
        if (index < 0)
            status = -6413;
        else if (!pdfGetEmbeddedFileData(kit, index, &data))
            status = -6414;
    }
    if (status == 0) {
        // An empty embedded file still gets a block of size 0, and only the copy is skipped.
        block = NewPtr(Size(data.size()));
        if (!block)
            status = -6415;
        else if (!data.empty())
            memcpy(block, data.data(), data.size());
    }
    // The document is closed before the block is handed over, so a failed close can still dispose
    // of the block and report -6416.
    if (status == 0 && pdfHaveOpenDoc(kit)) {
        RewriteProducerMetadata(kit);
        // An in-memory document: closed, never written.
        if (!pdfCloseDocument(kit)) {
            DisposePtr(block);
            block = nullptr;
            status = -6416;
        }
    }
    if (status == 0) {
        // A caller that passes no out gets just the length, and the block is released here so that
        // it does not leak.
        if (out)
            *out = block;
        else
            DisposePtr(block);
        if (outLength)
            *outLength = int32(data.size());
    }
    ReleaseKit(kit);
    return status;
}
