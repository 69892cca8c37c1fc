// The scripting plug-in's PDF tools: text stamping from JSON, page boxes as
// JSON, named embedded files, imposition from a JSON template embedded in a
// template PDF, and the upkeep of a template's frame fields. The script
// methods of PDFToolMethods.cpp call the entry operations below, and the
// module receiver answers request 1298 with ReadPDFEmbeddedFile.
//
// Every operation makes its own PDF-kit instance and releases it before it
// returns, answers an int16 status (0 or negative) and shows nothing.
//
// Invariants of every save:
//   - A PDF is written to "final.tmp" and renamed over the final path in one
//     step only after the kit closed it completely; when anything fails the
//     final file is as it was and no ".tmp" file is left.
//   - The saved PDF's producer is "ZPX Dizerir"; the kit's name in its XMP
//     producer and creator-tool values is replaced, byte for byte, by the
//     maker's.
//   - Paths are UTF-8 texts of at most 2,047 bytes after the host's round
//     trip; a longer path is refused with the operation's cannot-open status,
//     never cut (a cut path names another file).
#pragma once

#include <cstdint>
#include <string>

#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"

class PMString;
struct PDFKit;

constexpr int32_t kPDFPathTextSize = 2048;
constexpr const char* kPDFProducer = "ZPX Dizerir";
constexpr const char* kImpositionFileName = "ZPXIMPOSITION";

// ---- Entry operations -------------------------------------------------------------
int16 StampTextIntoPDF(const std::string& source, const std::string& stampJSON, const std::string& destination,
                       const PMString& progressTitle, int32 ncmp);
// The result block (NewPtr, exactly the text's length, no terminator) only
// with status 0; the caller disposes of it.
int16 ReadPDFPageInfo(const std::string& path, int32 page, Ptr* out, int32* outLength);
int16 WritePDFEmbeddedFile(const std::string& source, const std::string& name, const void* data, int32 length,
                           int16 compress, const std::string& destination);
int16 ReadPDFEmbeddedFile(const std::string& path, const std::string& name, Ptr* out, int32* outLength);
int16 UpdateImpositionTemplate(const std::string& templatePath, int32 frameSwitch, int32 slugSwitch,
                               const std::string& destination);

struct ImpositionRequest {
    std::string templatePath, sourcePath, destinationPath;
    int32 imposeType = 0, duplex = 0, rows = 0, columns = 0, reverse = 0, sequencing = 0, pad = 0;
    int32 documentParts = 0, graphics = 0, sourceBox = 3, optimise = 1, pagesPerSet = 0;
    double creepAmount = 0;
    int32 creepMode = 0, bookletPadPosition = 0;
};
// The two counts are set only when the run gets that far.
int16 RunImposition(const ImpositionRequest& request, int32* sourcePages, int32* imposedPages);

// ---- Shared steps -------------------------------------------------------------------
// The host's round trip of a path (UTF-8 -> host string -> file -> host
// string -> UTF-8); false when the result does not fit kPDFPathTextSize.
bool NormalisePDFPath(const std::string& path, std::string* out);

// Opens the file (normalised; the result in *normalised when given) as the
// kit's import file; false when the path does not fit, the entry is not a
// regular file or the kit cannot open it.
bool OpenPDFImportFile(PDFKit* kit, const std::string& path, std::string* normalised = nullptr);

struct OpenedPDF {
    PDFKit* kit = nullptr;   // null: no instance could be made
    bool opened = false;
    std::string sourcePath;   // normalised
};
// A new instance with all pages of the file imported into an in-memory
// document; the import file stays open.
OpenedPDF OpenPDFIntoNewDocument(const std::string& path);
// Writes the kit's document over destination (empty: sourcePath) through
// "final.tmp"; 0, cannotOpen or cannotFinish.
int16 SavePDFViaTempFile(PDFKit* kit, const std::string& destination, const std::string& sourcePath,
                         int16 cannotOpen, int16 cannotFinish);
void RewriteProducerMetadata(PDFKit* kit);
// The rewrite on bytes (producer and creator-tool values only).
void RewriteProducerText(std::string* xmp);
void ReleaseKit(PDFKit* kit);

// Progress: nothing is shown on a server; each report is recorded for tests.
void ReportPDFProgress(const PMString& title, int32 percent);
void ReportPDFProgressKey(const char* key, int32 percent);
