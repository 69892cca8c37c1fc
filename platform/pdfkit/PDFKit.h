// The PDF kit: the PDF library that the PDF driver and the scripting plug-in
// link. Every operation on PDF files goes through one kit instance that the
// caller creates, uses and deletes within one call of its own.
//
// An instance holds at most one document being built (in memory, or bound to
// an output file), the import files opened into it, and the page being
// appended or edited. Pages are imported whole: content, resources and boxes
// are copied as they are. Text is drawn with fontconfig fonts through
// cairo/Pango, which embed the font subset; the drawing of an edited page is
// laid over its content as one form XObject, drawn when the document is
// written together with every other page's, so that each face is embedded
// once.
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
// Coordinates are PDF user space (points, origin at the lower left) unless
// pdfSetPageCoords switches the edited page to top-down coordinates.
//
// What the kit settles for its callers (the PDF tools rely on each):
//   - pdfEditPage(n + 1) on an n-page document appends a blank page (612 x
//     792, boxes settable) and opens it.
//   - Top-down coordinates (pdfSetPageCoords(kit, 1)): the origin is the
//     page's top-left corner, y grows downwards; they stay in force for the
//     instance until pdfRotateCoords, which leaves the turned coordinates
//     bottom-up (y upwards), as the default coordinates are.
//   - pdfRotateCoords(angle, x, y) moves the origin to (x, y) and turns the
//     axes counter-clockwise (as the page is seen) by angle degrees; later
//     coordinates are relative to the new origin. pdfSaveGraphicState and
//     pdfRestoreGraphicState keep and restore the transformation.
//   - A template is a page of the import file held as a form XObject. Its
//     clip box (pdfSetTemplBBox) is in its page's own coordinates and starts
//     as the page's crop box (else media box). Placed, it shows its page as
//     the page is displayed (its /Rotate applied): pdfPlaceTemplate lays the
//     displayed clip box from the position along the positive axes of the
//     coordinates in force, so the position names its lower-left corner in
//     bottom-up coordinates and its top-left corner in top-down ones; width
//     and height 0 keep the natural size, else the box is scaled to them.
//   - The form fields of a template's page go with it: every placed copy
//     adds them to the output page, moved with the template. While a
//     template is open (pdfEditTemplate), pdfFindField and pdfDeleteField
//     work on its fields; otherwise on the document's.
//   - A text field's rectangle (pdfCreateTextField) names its top-left
//     corner as the coordinates in force give it, the width to the right and
//     the height downwards as seen; pdfSetFieldOrientation turns the field
//     counter-clockwise about that corner. Its appearance stream, made when
//     the document is written, shows its value in the font last set before
//     the field was made, drawn with the document's other text so that the
//     face is embedded as one shared subset; its default appearance (for a
//     viewer that remakes it) names Helvetica. Colours are 0xRRGGBB; a value
//     above 0xFFFFFF is none.
//   - The text rectangle (pdfSetTextRect) is given by two corners, (x, y)
//     and (x + width, y + height); text flows from its upper edge. In
//     top-down coordinates the height counts downwards.
//   - Fonts: the standard names Helvetica, Times and Courier (with -Bold,
//     -Oblique, -Italic) draw in their metric-compatible faces (Liberation
//     Sans, Serif, Mono); other names are fontconfig families. The face
//     drawn is embedded as a subset.
//   - Import flags: kPDFImportDocumentObjects makes pdfImportPDFFile bring
//     the document-level objects too (embedded files, XMP, output intents,
//     the form and the document-part tree); pages always come with their
//     boxes, /Rotate and annotations, and with their /DPart only when the
//     tree comes too. Other bits, and the second flag word,
//     are accepted and have no effect.
//   - Graphics-state flags are kept and have no effect on what is written.
//   - A new document carries an XMP packet whose producer is the kit's name
//     and version (pdfGetKitName, pdfGetKitVersion) and whose creator tool is
//     the kit's name.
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

// ---- What the PDF tools use besides ---------------------------------------------

constexpr uint32_t kPDFImportDocumentObjects = 0x80000000;

// The kit's name (7 characters), its short form (4) and version (10).
const char* pdfGetKitName();
const char* pdfGetKitShortName();
const char* pdfGetKitVersion();

void pdfSetImportFlags(PDFKit* kit, uint32_t flags);
void pdfSetImportFlags2(PDFKit* kit, uint32_t flags);
// Closes the document without writing it (an output file bound to it is
// dropped); 1 when there was one.
int32_t pdfCloseDocument(PDFKit* kit);

// Of the import file: the box that page n itself defines (the media and
// crop boxes also when inherited), 0 when it defines none or there is no
// such page; its /Rotate in degrees as written (0 when none); the PDF
// version as major * 10 + minor; whether it has a document-part tree.
int32_t pdfGetInBBox(PDFKit* kit, int32_t page, PDFPageBox box, PDFRect* out);
int32_t pdfGetInOrientation(PDFKit* kit, int32_t page);
int32_t pdfGetInPDFVersion(PDFKit* kit);
int32_t pdfHaveDPartRoot(PDFKit* kit);
// The version written (major * 10 + minor), at least what the document needs.
void pdfSetPDFVersion(PDFKit* kit, int32_t version);

// ---- Drawing on the edited page -------------------------------------------------
// mode 1: top-down coordinates, 0: bottom-up.
void pdfSetPageCoords(PDFKit* kit, int32_t mode);
void pdfSaveGraphicState(PDFKit* kit);
void pdfRestoreGraphicState(PDFKit* kit);
void pdfRotateCoords(PDFKit* kit, double degrees, double x, double y);
// The edited page's size and boxes (page space); 1 on success.
int32_t pdfSetPageWidth(PDFKit* kit, double width);
int32_t pdfSetPageHeight(PDFKit* kit, double height);
int32_t pdfSetBBox(PDFKit* kit, PDFPageBox box, const PDFRect& rect);

// ---- Templates --------------------------------------------------------------------
// Page n of the import file as a template; its handle, or negative.
int32_t pdfImportPageAsTemplate(PDFKit* kit, int32_t importPage);
// Opens the template to ask for its boxes and edit its fields; 1 on success.
int32_t pdfEditTemplate(PDFKit* kit, int32_t handle);
void pdfEndTemplate(PDFKit* kit);
// A box that the open template's page defines; 0 when none.
int32_t pdfGetBBox(PDFKit* kit, PDFPageBox box, PDFRect* out);
// The template's clip box (kinds other than the crop box are kept and not
// used); 1 on success.
int32_t pdfSetTemplBBox(PDFKit* kit, int32_t handle, PDFPageBox box, const PDFRect& rect);
// Places the template on the edited page; 1 on success, 0 on failure.
int32_t pdfPlaceTemplate(PDFKit* kit, int32_t handle, double x, double y, double width, double height);

// ---- Form fields ------------------------------------------------------------------
// The first field of that name, or negative.
int32_t pdfFindField(PDFKit* kit, const char* name);
int32_t pdfDeleteField(PDFKit* kit, int32_t field);
void pdfSetLineWidth(PDFKit* kit, double width);
// Colours of the fields made afterwards.
void pdfSetFieldBorderColor(PDFKit* kit, uint32_t color);
void pdfSetFieldBackColor(PDFKit* kit, uint32_t color);
// A text field on the edited page; its handle, or negative.
int32_t pdfCreateTextField(PDFKit* kit, const char* name, int32_t parent, int32_t multiline, int32_t maxLength,
                           double x, double y, double width, double height);
int32_t pdfSetFieldOrientation(PDFKit* kit, int32_t field, int32_t degrees);
int32_t pdfSetTextFieldValue(PDFKit* kit, int32_t field, const char* value, const char* defaultValue,
                             PDFTextAlign align);
int32_t pdfSetFieldBorderWidth(PDFKit* kit, int32_t field, double width);
int32_t pdfSetFieldTextAlign(PDFKit* kit, int32_t field, PDFTextAlign align);
// Flags as in the field's /Ff (1 read-only, 0x1000 multi-line); reset
// non-zero replaces them, else they are added.
int32_t pdfSetFieldFlags(PDFKit* kit, int32_t field, uint32_t flags, int32_t reset);

// ---- Embedded files by their file names -------------------------------------------
// The first embedded file whose file name is this, or negative.
int32_t pdfFindEmbeddedFile(PDFKit* kit, const char* name);
// File i's data, decompressed; 1 on success.
int32_t pdfGetEmbeddedFileData(PDFKit* kit, int32_t index, std::string* data);
int32_t pdfDeleteEmbeddedFile(PDFKit* kit, int32_t index);
// Attaches the data under the file name; compress 0 stores it as given
// (the writer still compresses streams that have no filter). Its index, or
// negative.
int32_t pdfAttachFile(PDFKit* kit, const void* data, int32_t length, const char* name, const char* description,
                      int32_t compress);

// ---- Metadata, document parts, writing --------------------------------------------
// The document's XMP bytes; 1 when it has some.
int32_t pdfGetMetadata(PDFKit* kit, std::string* xmp);
int32_t pdfSetMetadata(PDFKit* kit, const void* xmp, int32_t length);
// A document-part tree written with the document: its node names (the
// first names the root node) and record level; pdfAddDPartNode adds a node
// under a parent (-1: the root node), with pages first..last (1-based; -1:
// an inner node), and answers its handle.
int32_t pdfCreateDPartRoot(PDFKit* kit, const char* const* names, int32_t count, int32_t recordLevel);
int32_t pdfAddDPartNode(PDFKit* kit, int32_t parent, int32_t firstPage, int32_t lastPage);
void pdfSetGStateFlags(PDFKit* kit, uint32_t flags, int32_t reset);
// flags 256: object streams when written; 0: nothing. 1 on success.
int32_t pdfOptimize(PDFKit* kit, uint32_t flags);
