// The state of one kit instance, shared by the kit's source files (never by
// its callers, who see only PDFKit.h).
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/pdfkit/PDFKit.h"
#include "platform/pdfkit/PDFKitText.h"

namespace pdfkit {

// a b c d e f of a PDF matrix: (x, y) -> (a x + c y + e, b x + d y + f).
using Matrix = std::array<double, 6>;
constexpr Matrix kIdentity{1, 0, 0, 1, 0, 0};
Matrix Multiply(const Matrix& first, const Matrix& then);   // first applied, then `then`
Matrix Translation(double x, double y);
Matrix Rotation(double degrees);   // counter-clockwise
void Apply(const Matrix& m, double x, double y, double* ox, double* oy);
std::string Number(double v);                // as content-stream operands are written
std::string MatrixText(const Matrix& m);     // "a b c d e f cm"

// A page of an import file held as a form XObject of the document.
struct Template {
    QPDFObjectHandle xobject;                 // in the document
    std::map<int32_t, PDFRect> boxes;         // the boxes its page defines, by PDFPageBox
    int32_t rotate = 0;                       // its page's /Rotate
    std::vector<QPDFObjectHandle> widgets;    // its page's form fields (of the import file)
};

// A text field made on the edited page, kept for its later settings.
struct MadeField {
    QPDFObjectHandle widget;
    double x = 0, y = 0, width = 0, height = 0;   // page space: x, y is its top-left corner unturned
    int32_t orientation = 0;
    int32_t align = 0;
    bool multiline = false;
    double borderWidth = 1;
    uint32_t borderColor = 0xFFFFFFFF, backColor = 0xFFFFFFFF;
    TextFont font;   // of its value, drawn when the document is written
};

// The text of an ended page, drawn with all the others when the document is
// written, into the form XObject that the page's content already calls.
struct PendingText {
    QPDFObjectHandle page;
    std::string name;   // the XObject's resource name
    TextPage text;
};

struct DPartNode {
    int32_t parent = -1;   // -1: a child of the root node
    int32_t first = -1, last = -1;
};

}  // namespace pdfkit

struct PDFKit {
    std::shared_ptr<QPDF> doc;
    std::string outputPath;
    std::string temporaryPath;   // created with the output path, renamed over it when written
    std::shared_ptr<QPDF> import;
    // Every import and overlay source, alive until the instance goes.
    std::vector<std::shared_ptr<QPDF>> sources;
    std::vector<std::shared_ptr<std::string>> overlayBuffers;
    std::map<PDFDocInfo, std::string> info;
    uint32_t importFlags = 0, importFlags2 = 0;
    uint32_t gstateFlags = 0;
    bool objectStreams = false;
    std::string pdfVersion;   // empty: what the writer needs

    // The page between pdfAppend and pdfEndPage, or the page being edited.
    bool appending = false;
    std::optional<QPDFObjectHandle> appended;
    int32_t editedPage = 0;
    std::vector<pdfkit::TextItem> items;
    pdfkit::TextFont font;
    PDFRect textRect{72, 72, 144, 144};
    int32_t overlays = 0;
    std::vector<pdfkit::PendingText> pendingText;

    // Drawing state of the edited page.
    bool topDown = false;
    pdfkit::Matrix ctm = pdfkit::kIdentity;
    std::vector<std::pair<pdfkit::Matrix, bool>> savedStates;
    std::string placements;   // content drawn over the page when it ends
    std::map<std::string, QPDFObjectHandle> placedXObjects;
    std::vector<QPDFObjectHandle> newAnnotations;

    std::vector<pdfkit::Template> templates;
    int32_t editedTemplate = -1;
    int32_t placedTemplates = 0;

    // Form fields made on edited pages, and the appearance of the next.
    std::vector<pdfkit::MadeField> madeFields;
    double lineWidth = 1;
    uint32_t fieldBorderColor = 0xFFFFFFFF, fieldBackColor = 0xFFFFFFFF;

    bool dpartRoot = false;
    std::vector<std::string> dpartNames;
    std::vector<pdfkit::DPartNode> dpartNodes;
};

namespace pdfkit {

std::shared_ptr<QPDF> NewQPDF();
std::vector<QPDFPageObjectHelper> PagesOf(QPDF& q);
// The page's height in points (its media box top), 792 without one.
double PageHeight(QPDFObjectHandle page);
// The edited page's object; none when no page is open.
std::optional<QPDFObjectHandle> EditedPage(PDFKit* kit);
// Writes the placements and fields of the edited page into it.
void FlushPlacements(PDFKit* kit, QPDFObjectHandle page);
// Builds the document-part tree into the document before it is written.
void WriteDPartTree(PDFKit* kit);
// A made field's value laid out in its unturned box; no items when empty.
TextPage FieldTextPage(const MadeField& field);
// Gives the field its appearance stream: background, border and its value
// drawn by the form XObject text (null: no value drawn).
void FieldAppearance(PDFKit* kit, MadeField& field, QPDFObjectHandle text);
// The document's embedded files: each one's name-tree key and its file entry.
std::vector<std::pair<std::string, std::shared_ptr<QPDFFileSpecObjectHelper>>> EmbeddedFiles(QPDF& q);
// A new document's XMP packet, naming the kit and its version.
std::string KitMetadataPacket();

}  // namespace pdfkit
