// The PDF kit: the PDF library that the PDF driver and the scripting plug-in
// link. Every operation on PDF files goes through one kit instance that the
// caller creates, uses and deletes within one call of its own.
//
// An instance holds at most one document being built (in memory, or bound to
// an output file), the import files opened into it, and the page being
// appended or edited. Pages are imported whole: content, resources and boxes
// are copied as they are. Text is drawn with fontconfig fonts through
// cairo/Pango, which embed the font subset; the drawing of an edited page is
// laid over its content as one form XObject when the page is ended.
//
// Invariants:
//   - pdfCloseFile writes the whole document to a temporary file in the
//     destination's folder and renames it over the destination only when the
//     write succeeded; a destination that is also an import file is safe, and
//     a failed write leaves the old file as it was.
//   - Import files stay readable until the instance is deleted: copied pages
//     read their stream data from them when the document is written.
//   - No call throws; failures are answered by the result (see each call).
//
// Coordinates are PDF user space (points, origin at the lower left).
#pragma once

#include <cstdint>
#include <string>

struct PDFKit;

enum PDFDocInfo : int32_t {
    kPDFInfoAuthor = 0,
    kPDFInfoCreator = 1,
    kPDFInfoKeywords = 2,
    kPDFInfoProducer = 3,
    kPDFInfoSubject = 4,
    kPDFInfoTitle = 5,
};

enum PDFPageBox : int32_t {
    kPDFMediaBox = 0,
    kPDFCropBox = 1,
    kPDFBleedBox = 2,
    kPDFTrimBox = 3,
    kPDFArtBox = 4,
};

enum PDFTextAlign : int32_t {
    kPDFAlignLeft = 0,
    kPDFAlignCenter = 1,
    kPDFAlignRight = 2,
    kPDFAlignJustify = 3,
};

// Font style flags of pdfSetFont: weight (100-1000) in bits 20-31, width
// class (1 ultra-condensed ... 5 normal ... 9 ultra-expanded) in bits 8-11.
constexpr uint32_t kPDFStyleItalic = 0x1;
constexpr uint32_t kPDFStyleUnderline = 0x4;
constexpr uint32_t kPDFStyleStrikeOut = 0x8;
constexpr uint32_t kPDFStyleDoubleUnderline = 0x20;
constexpr uint32_t PDFStyleWeight(uint32_t style) { return style >> 20; }
constexpr uint32_t PDFStyleWidth(uint32_t style) { return (style >> 8) & 0xF; }

struct PDFRect {
    double left = 0, bottom = 0, right = 0, top = 0;
};

// ---- Instances and documents ----------------------------------------------------
PDFKit* pdfNewPDF();
void pdfDeletePDF(PDFKit* kit);   // null is allowed; an unwritten document is dropped

// The kit instance of one operation, deleted on every path.
class PDFKitInstance {
public:
    PDFKitInstance() : fKit(pdfNewPDF()) {}
    ~PDFKitInstance() { pdfDeletePDF(fKit); }
    PDFKitInstance(const PDFKitInstance&) = delete;
    PDFKitInstance& operator=(const PDFKitInstance&) = delete;
    PDFKit* get() const { return fKit; }

private:
    PDFKit* fKit;
};

// A new empty document. With a path, the output file is created at once
// (answers 0 when it cannot be) and written by pdfCloseFile; with none, the
// document lives in memory until pdfOpenOutputFile names its file. 1 on
// success. A document already open is dropped.
int32_t pdfCreateNewPDF(PDFKit* kit, const char* outputPath);
int32_t pdfHaveOpenDoc(PDFKit* kit);
// Binds the open document to an output file; 0 when it cannot be created.
int32_t pdfOpenOutputFile(PDFKit* kit, const char* path);
// Writes the document to its output file and closes it; 1 on success, 0 on
// failure or without a document or output file.
int32_t pdfCloseFile(PDFKit* kit);
// Document information (UTF-8); 1 on success.
int32_t pdfSetDocInfo(PDFKit* kit, PDFDocInfo key, const char* text);

// ---- Import -----------------------------------------------------------------------
// Opens a PDF to import from; it becomes the current import file. 0 on
// success, negative on failure.
int32_t pdfOpenImportFile(PDFKit* kit, const char* path);
void pdfCloseImportFile(PDFKit* kit);
// Appends every page of the import file to the document; the number of
// pages imported, or negative on failure.
int32_t pdfImportPDFFile(PDFKit* kit);
// Document-level objects of the import file (embedded files, output
// intents, metadata, viewer settings) into the document; 1 on success.
int32_t pdfImportCatalogObjects(PDFKit* kit);
int32_t pdfGetImportPageCount(PDFKit* kit);

// ---- Pages ------------------------------------------------------------------------
int32_t pdfGetPageCount(PDFKit* kit);
// Removes page n (1-based); later pages move up. 1 on success.
int32_t pdfDeletePage(PDFKit* kit, int32_t page);
// A new page at the end: pdfImportPage fills it with page n of the import
// file (0 on success), pdfEndPage adds it (1 on success).
int32_t pdfAppend(PDFKit* kit);
int32_t pdfImportPage(PDFKit* kit, int32_t importPage);
int32_t pdfEndPage(PDFKit* kit);
// Opens page n of the document for drawing until pdfEndPage; 1 on success.
int32_t pdfEditPage(PDFKit* kit, int32_t page);
// A page's box (a missing crop box is the media box, a missing bleed, trim
// or art box the crop box); 1 on success.
int32_t pdfGetPageBox(PDFKit* kit, int32_t page, PDFPageBox box, PDFRect* out);

// ---- Text -------------------------------------------------------------------------
// The font of the following text: a fontconfig family (matched without
// regard to case), style flags and size in points. 0 when no installed font
// has the family; the font in force then stays. Before any font is set,
// text is drawn in the default sans-serif face at 12 points.
int32_t pdfSetFont(PDFKit* kit, const char* family, uint32_t style, double size);
// One line with its baseline starting at (x, y); 1 on success.
int32_t pdfWriteText(PDFKit* kit, double x, double y, const char* text);
// The rectangle of pdfWriteFText: one corner at (x, y), the other at
// (x + width, y + height); text flows from its upper edge.
int32_t pdfSetTextRect(PDFKit* kit, double x, double y, double width, double height);
// Text wrapped into the text rectangle with the alignment; 1 on success.
int32_t pdfWriteFText(PDFKit* kit, PDFTextAlign align, const char* text);

// ---- Embedded files ---------------------------------------------------------------
// Of the document (after pdfImportCatalogObjects for an imported one).
int32_t pdfGetEmbeddedFileCount(PDFKit* kit);
// The name of file i (0-based); 1 on success.
int32_t pdfGetEmbeddedFileName(PDFKit* kit, int32_t index, std::string* name);
// The data of the file of that name; 1 on success, 0 when there is none,
// -1 when its data cannot be read.
int32_t pdfGetEmbeddedFile(PDFKit* kit, const char* name, std::string* data);
