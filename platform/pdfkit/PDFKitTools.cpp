// The kit's calls for the PDF tools: import-file queries, drawing state,
// templates and their placement, form text fields with appearance streams,
// embedded files by file name, XMP, document parts and writing options (see
// PDFKit.h for what each settles).
#include <qpdf/Buffer.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>
#include <qpdf/QPDFEFStreamObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/pdfkit/PDFKitState.h"

namespace pdfkit {

// The product applies f first and t second, with points as row vectors: Multiply(Rotation(90),
// Translation(10, 0)) takes (1, 0) to (0, 1) and then to (10, 1). Swapping the arguments gives a
// different placement, so the order matters at every call.
Matrix Multiply(const Matrix& f, const Matrix& t)
{
    return Matrix{f[0] * t[0] + f[1] * t[2],        f[0] * t[1] + f[1] * t[3],
                  f[2] * t[0] + f[3] * t[2],        f[2] * t[1] + f[3] * t[3],
                  f[4] * t[0] + f[5] * t[2] + t[4], f[4] * t[1] + f[5] * t[3] + t[5]};
}

Matrix Translation(double x, double y) { return Matrix{1, 0, 0, 1, x, y}; }

Matrix Rotation(double degrees)
{
    // Whole quarter turns exactly, so that turned boxes keep exact edges.
    double c = std::cos(degrees * M_PI / 180), s = std::sin(degrees * M_PI / 180);
    // Cosine and sine of 90 degrees come out as about 6e-17 and 1; rounding gives exactly 0 and 1.
    // Negative multiples such as -90 pass this test too, since fmod then yields a zero.
    if (std::fmod(degrees, 90) == 0) {
        c = std::round(c);
        s = std::round(s);
    }
    return Matrix{c, s, -s, c, 0, 0};
}

void Apply(const Matrix& m, double x, double y, double* ox, double* oy)
{
    *ox = m[0] * x + m[2] * y + m[4];
    *oy = m[1] * x + m[3] * y + m[5];
}

std::string Number(double v)
{
    // Noise such as -1e-17 from a sine would otherwise print as "-0".
    if (std::fabs(v) < 1e-9)
        v = 0;
    char buffer[48];
    snprintf(buffer, sizeof buffer, "%.4f", v);
    std::string s = buffer;
    // The four decimals are always printed, so the zeros stripped here stand after the point: 100
    // becomes "100.0000", then "100." and lastly "100", keeping its own zeros.
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.')
        s.pop_back();
    return s;
}

// Gives the operands and operator that set a matrix in a content stream, as in "1 0 0 1 50 700
// cm". The caller supplies the q and Q around it, as pdfPlaceTemplate does.
std::string MatrixText(const Matrix& m)
{
    std::string s;
    for (double v : m)
        s += Number(v) + " ";
    return s + "cm";
}

std::shared_ptr<QPDF> NewQPDF()
{
    std::shared_ptr<QPDF> q = QPDF::create();
    // qpdf otherwise prints its warnings about damaged input to the error stream of the host
    // process.
    q->setSuppressWarnings(true);
    return q;
}

std::vector<QPDFPageObjectHelper> PagesOf(QPDF& q) { return QPDFPageDocumentHelper(q).getAllPages(); }

// Returns the upper edge of the media box, not its extent: a box from 10 to 802 gives 802.
// Top-down conversions subtract y from this edge, so they also hold for a box that does not start
// at zero. A page without a usable box counts as 792 points high.
double PageHeight(QPDFObjectHandle page)
{
    // The box may be inherited from the page tree; passing false reads it without copying it into
    // the page.
    QPDFObjectHandle media = QPDFPageObjectHelper(page).getAttribute("/MediaBox", false);
    return media.isRectangle() ? media.getArrayAsRectangle().ury : 792;
}

// The page being edited, looked up afresh at each call because pages may have been added or
// removed. Page numbers start at 1, so a value below 1 means that no page is open; callers must
// test the result before they dereference it.
std::optional<QPDFObjectHandle> EditedPage(PDFKit* kit)
{
    if (!kit || !kit->doc || kit->editedPage < 1)
        return std::nullopt;
    std::vector<QPDFPageObjectHelper> pages = PagesOf(*kit->doc);
    if (size_t(kit->editedPage) > pages.size())
        return std::nullopt;
    return pages[size_t(kit->editedPage) - 1].getObjectHandle();
}

// Builds the XMP packet that names the kit as producer and creator tool. The begin attribute holds
// the UTF-8 byte order mark. Name and version are inserted without XML escaping, so they must not
// contain characters such as & or <.
std::string KitMetadataPacket()
{
    const std::string tool = pdfGetKitName();
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
           " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           "  <rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"\n"
           "    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
           "   <pdf:Producer>" +
           tool + " " + pdfGetKitVersion() +
           "</pdf:Producer>\n"
           "   <xmp:CreatorTool>" +
           tool +
           "</xmp:CreatorTool>\n"
           "  </rdf:Description>\n"
           " </rdf:RDF>\n"
           "</x:xmpmeta>\n"
           "<?xpacket end=\"w\"?>";
}

namespace {

// Turns an exception into the caller's failure value, because qpdf reports errors by throwing
// while the kit's calls return plain codes. Changes made before the throw are not rolled back, so
// lambdas should check their input before they modify the document.
template <class F>
auto Guard(F f, decltype(f()) failure) -> decltype(f())
{
    try {
        return f();
    } catch (...) {
        return failure;
    }
}

// The counterpart of EditedPage for the import file: pages count from 1, and no kit, no open
// import file or a number past the last page gives nullopt.
std::optional<QPDFPageObjectHelper> ImportPage(PDFKit* kit, int32_t page)
{
    if (!kit || !kit->import || page < 1)
        return std::nullopt;
    std::vector<QPDFPageObjectHelper> pages = PagesOf(*kit->import);
    if (size_t(page) > pages.size())
        return std::nullopt;
    return pages[size_t(page) - 1];
}

const char* BoxKey(PDFPageBox box)
{
    switch (box) {
    case kPDFMediaBox:
        return "/MediaBox";
    case kPDFCropBox:
        return "/CropBox";
    case kPDFBleedBox:
        return "/BleedBox";
    case kPDFTrimBox:
        return "/TrimBox";
    case kPDFArtBox:
        return "/ArtBox";
    }
    // Reached for a value outside the enumeration; DefinedBox and pdfSetBBox test for null and
    // report failure.
    return nullptr;
}

// The box the page itself defines; media and crop boxes may be inherited.
bool DefinedBox(QPDFPageObjectHelper page, PDFPageBox box, PDFRect* out)
{
    const char* key = BoxKey(box);
    if (!key)
        return false;
    // PDF lets pages inherit the media and crop boxes from the page tree, but not the other three,
    // so those are read from the page dictionary itself. No box is derived from another one here.
    QPDFObjectHandle r = (box == kPDFMediaBox || box == kPDFCropBox) ? page.getAttribute(key, false)
                                                                       : page.getObjectHandle().getKey(key);
    // Returning before the assignment leaves the caller's rectangle untouched on failure.
    if (!r.isRectangle())
        return false;
    const QPDFObjectHandle::Rectangle rect = r.getArrayAsRectangle();
    *out = PDFRect{rect.llx, rect.lly, rect.urx, rect.ury};
    return true;
}

QPDFObjectHandle RectArray(const PDFRect& r)
{
    return QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(r.left, r.bottom, r.right, r.top));
}

// The smallest upright rectangle around r after the transformation. All four corners are needed
// because a turn changes which of them are extreme: under Rotation(90), the box 0, -20, 100, 0
// becomes 0, 0, 20, 100.
PDFRect Bounds(const Matrix& m, const PDFRect& r)
{
    double xs[4], ys[4];
    Apply(m, r.left, r.bottom, &xs[0], &ys[0]);
    Apply(m, r.right, r.bottom, &xs[1], &ys[1]);
    Apply(m, r.left, r.top, &xs[2], &ys[2]);
    Apply(m, r.right, r.top, &xs[3], &ys[3]);
    return PDFRect{*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4), *std::max_element(xs, xs + 4),
                   *std::max_element(ys, ys + 4)};
}

// The current coordinates of a point as page space.
void ToPage(PDFKit* kit, double x, double y, double* px, double* py)
{
    // The flip comes before the matrix, since top-down is how the caller's y is read, while the
    // matrix works on bottom-up values. The page is dereferenced unchecked, so callers must have
    // made sure that one is being edited, as pdfCreateTextField does.
    if (kit->topDown)
        y = PageHeight(*EditedPage(kit)) - y;
    Apply(kit->ctm, x, y, px, py);
}

// Finds the dictionary under a key or puts an empty one there; a value of another type is
// replaced. The handle refers to the object held by the parent, so entries added through it show
// up in the document without storing it again.
QPDFObjectHandle Dictionary(QPDFObjectHandle parent, const char* key)
{
    QPDFObjectHandle d = parent.getKey(key);
    if (!d.isDictionary()) {
        d = QPDFObjectHandle::newDictionary();
        parent.replaceKey(key, d);
    }
    return d;
}

// Does for arrays what Dictionary does for dictionaries, so that callers can append straight to
// the result.
QPDFObjectHandle Array(QPDFObjectHandle parent, const char* key)
{
    QPDFObjectHandle a = parent.getKey(key);
    if (!a.isArray()) {
        a = QPDFObjectHandle::newArray();
        parent.replaceKey(key, a);
    }
    return a;
}

// The field's own partial name as UTF-8, without any names of parent fields in front. A missing or
// non-string /T gives an empty string.
std::string FieldName(QPDFObjectHandle field)
{
    QPDFObjectHandle t = field.isDictionary() ? field.getKey("/T") : QPDFObjectHandle();
    return t.isString() ? t.getUTF8Value() : std::string();
}

// Returns the document's form dictionary, filling in whatever it lacks. It can be called
// repeatedly: existing fields, fonts and default appearance are kept.
QPDFObjectHandle AcroForm(PDFKit* kit)
{
    QPDFObjectHandle root = kit->doc->getRoot();
    QPDFObjectHandle form = root.getKey("/AcroForm");
    if (!form.isDictionary()) {
        form = kit->doc->makeIndirectObject(QPDFObjectHandle::newDictionary());
        root.replaceKey("/AcroForm", form);
    }
    Array(form, "/Fields");
    QPDFObjectHandle fonts = Dictionary(Dictionary(form, "/DR"), "/Font");
    // The default appearances written here and by FieldSettings refer to the font as /Helv, a name
    // that viewers look up in these form resources.
    if (!fonts.hasKey("/Helv"))
        fonts.replaceKey("/Helv", kit->doc->makeIndirectObject(QPDFObjectHandle::parse(
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                                      "/Encoding /WinAnsiEncoding >>")));
    // A size of 0 in a default appearance asks the viewer to choose the size itself.
    if (!form.hasKey("/DA"))
        form.replaceKey("/DA", QPDFObjectHandle::newString("/Helv 0 Tf 0 g"));
    return form;
}

// The kit's colour as a PDF colour array; none above 0xFFFFFF.
QPDFObjectHandle ColorArray(uint32_t color)
{
    QPDFObjectHandle a = QPDFObjectHandle::newArray();
    // Components are appended red first: 0xFF8000 gives 1, 0.502 and 0. In /MK an empty array
    // stands for transparent.
    if (color <= 0xFFFFFF)
        for (int shift : {16, 8, 0})
            a.appendItem(QPDFObjectHandle::newReal(double((color >> shift) & 0xFF) / 255, 4));
    return a;
}

// Writes a colour followed by its operator, "rg" for filling or "RG" for stroking: 0xFF8000 with
// "rg" gives "1 0.502 0 rg". Bits above the lowest 24 are masked away, so callers must rule out
// the "no colour" values beforehand.
std::string ColorOp(uint32_t color, const char* op)
{
    return Number(double((color >> 16) & 0xFF) / 255) + " " + Number(double((color >> 8) & 0xFF) / 255) + " " +
           Number(double(color & 0xFF) / 255) + " " + op + "\n";
}

void FieldRectangle(pdfkit::MadeField& f)
{
    // Unturned, the field hangs below and to the right of its corner.
    const Matrix turn = Multiply(Rotation(f.orientation), Translation(f.x, f.y));
    // A field 100 by 20 at (50, 700) covers 50, 680, 150, 700 unturned; at 90 degrees it covers
    // 50, 700, 70, 800. The corner stays fixed while the field swings around it.
    const PDFRect r = Bounds(turn, PDFRect{0, -f.height, f.width, 0});
    f.widget.replaceKey("/Rect", RectArray(r));
}

// One fallback of 12 points serves both the /DA entry and the drawn text, so that the two agree
// when the font has no positive size.
double FieldFontSize(const pdfkit::MadeField& f) { return f.font.size > 0 ? f.font.size : 12; }

// The entries that describe the field beside its appearance stream, which
// is made when the document is written (FieldAppearance). The default
// appearance names the form's Helvetica: only a viewer that remakes an
// appearance uses it, and the fields are read-only.
void FieldSettings(PDFKit* kit, pdfkit::MadeField& f)
{
    // Called for its effect: the /DA string below needs /Helv in the form's resources.
    AcroForm(kit);
    QPDFObjectHandle mk = QPDFObjectHandle::newDictionary();
    // Negative and large angles are brought into 0 to 359: -90 % 360 is -90, plus 360 gives 270.
    // /MK is rebuilt from scratch on each call, so a colour that is no longer set also drops out
    // of it.
    mk.replaceKey("/R", QPDFObjectHandle::newInteger(((f.orientation % 360) + 360) % 360));
    if (f.borderColor <= 0xFFFFFF)
        mk.replaceKey("/BC", ColorArray(f.borderColor));
    if (f.backColor <= 0xFFFFFF)
        mk.replaceKey("/BG", ColorArray(f.backColor));
    f.widget.replaceKey("/MK", mk);
    // /Q knows left, centre and right but not justified, which is therefore stored as left.
    // f.align keeps the real setting, and FieldTextPage passes that on to the drawing.
    f.widget.replaceKey("/Q", QPDFObjectHandle::newInteger(f.align == kPDFAlignJustify ? 0 : f.align));
    f.widget.replaceKey("/DA", QPDFObjectHandle::newString("/Helv " + Number(FieldFontSize(f)) + " Tf 0 g"));
    QPDFObjectHandle bs = QPDFObjectHandle::newDictionary();
    bs.replaceKey("/W", QPDFObjectHandle::newReal(f.borderWidth, 4));
    f.widget.replaceKey("/BS", bs);
}

// Resolves a handle given out by pdfCreateTextField, or returns null when it is out of range. Do
// not hold the pointer across another pdfCreateTextField, which appends to the same list.
pdfkit::MadeField* Made(PDFKit* kit, int32_t field)
{
    if (!kit || !kit->doc || field < 0 || size_t(field) >= kit->madeFields.size())
        return nullptr;
    return &kit->madeFields[size_t(field)];
}

}  // namespace

// Lists the embedded files in the order of their name-tree keys. The index used by the
// embedded-file calls is a position in this list, so attaching or deleting a file can shift the
// indexes of others.
std::vector<std::pair<std::string, std::shared_ptr<QPDFFileSpecObjectHelper>>> EmbeddedFiles(QPDF& q)
{
    std::vector<std::pair<std::string, std::shared_ptr<QPDFFileSpecObjectHelper>>> out;
    for (auto& [key, spec] : QPDFEmbeddedFileDocumentHelper(q).getEmbeddedFiles())
        out.emplace_back(key, spec);
    return out;
}

// Turns a field's value into a text page of the field's unturned size, ready for RenderTextPages.
// The turn is left to the matrix in FieldAppearance.
TextPage FieldTextPage(const MadeField& f)
{
    TextPage page{f.width, f.height, {}};
    QPDFObjectHandle widget = f.widget, v = widget.getKey("/V");
    const std::string value = v.isString() ? v.getUTF8Value() : std::string();
    // An empty value still yields a page, without items. RenderTextPages gives such a page one
    // blank layer, so fields and their layers stay matched by position.
    if (value.empty())
        return page;
    // Inside a 2-point margin: a multi-line value wraps from the top, a
    // single line is centred upright.
    TextItem item;
    item.font = f.font;
    // The stored font may have a size of 0 or less; the text must use the same fallback as /DA.
    item.font.size = FieldFontSize(f);
    item.formatted = true;
    item.oneLine = !f.multiline;
    item.left = 2;
    // Keeps the right edge from falling left of the left one in tiny fields: a width of 100 gives
    // 2 to 98, while a width of 3 gives 2 to 2 instead of 2 to 1.
    item.right = std::max(f.width - 2, 2.0);
    item.bottom = 2;
    item.top = std::max(f.height - 2, 2.0);
    item.align = f.align;
    item.text = value;
    page.items.push_back(std::move(item));
    return page;
}

// Builds the normal appearance as a form XObject: background, border, then the text form on top.
// Everything is drawn in the unturned space from 0, 0 to width, height, and /Matrix does the
// turning. If text is not a stream, the field gets its background and border alone.
void FieldAppearance(PDFKit* kit, MadeField& f, QPDFObjectHandle text)
{
    const double w = f.width, h = f.height;
    std::string content;
    if (f.backColor <= 0xFFFFFF)
        content += ColorOp(f.backColor, "rg") + "0 0 " + Number(w) + " " + Number(h) + " re f\n";
    // A stroke lies half on each side of its path, so the rectangle is inset by half the line
    // width. With a border of 2 on a 100 by 20 field, "1 1 98 18 re" paints exactly up to the
    // edges.
    if (f.borderColor <= 0xFFFFFF && f.borderWidth > 0)
        content += ColorOp(f.borderColor, "RG") + Number(f.borderWidth) + " w " + Number(f.borderWidth / 2) + " " +
                   Number(f.borderWidth / 2) + " " + Number(w - f.borderWidth) + " " + Number(h - f.borderWidth) +
                   " re S\n";
    // This marked section is where viewers expect a text field's variable text, so it is written
    // even when there is none.
    content += "/Tx BMC\n";
    if (text.isStream())
        content += "q /KitFieldText Do Q\n";
    content += "EMC\n";
    QPDFObjectHandle stream = kit->doc->newStream(content);
    QPDFObjectHandle dict = stream.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    dict.replaceKey("/BBox", RectArray(PDFRect{0, 0, w, h}));
    Matrix m = kIdentity;
    // Each matrix turns the drawing and shifts it back to start at 0, 0. For 90 degrees with w =
    // 100 and h = 20, (0, 0) goes to (20, 0) and (100, 20) to (0, 100), a box of 20 by 100 that
    // matches the /Rect made by FieldRectangle. Other angles would keep the identity, which is why
    // pdfSetFieldOrientation accepts quarter turns alone.
    switch (((f.orientation % 360) + 360) % 360) {
    case 90:
        m = Matrix{0, 1, -1, 0, h, 0};
        break;
    case 180:
        m = Matrix{-1, 0, 0, -1, w, h};
        break;
    case 270:
        m = Matrix{0, -1, 1, 0, 0, w};
        break;
    default:
        break;
    }
    QPDFObjectHandle matrix = QPDFObjectHandle::newArray();
    for (double e : m)
        matrix.appendItem(QPDFObjectHandle::newReal(e, 4));
    dict.replaceKey("/Matrix", matrix);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    if (text.isStream()) {
        QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
        // The resource name must be the one used by the Do operator in the content above.
        xobjects.replaceKey("/KitFieldText", text);
        resources.replaceKey("/XObject", xobjects);
    }
    dict.replaceKey("/Resources", resources);
    QPDFObjectHandle ap = QPDFObjectHandle::newDictionary();
    // A new /AP replaces any former one, so appearances for other states do not survive.
    ap.replaceKey("/N", stream);
    f.widget.replaceKey("/AP", ap);
}

// Moves what pdfPlaceTemplate has collected into the page: drawing operators, the XObjects they
// name, and widgets. The collected matrices and rectangles were computed for the page being edited
// at the time, so this must receive that same page. The lists are emptied afterwards, so a second
// call adds nothing.
void FlushPlacements(PDFKit* kit, QPDFObjectHandle page)
{
    if (!kit->placements.empty()) {
        QPDFObjectHandle xobjects = Dictionary(Dictionary(page, "/Resources"), "/XObject");
        for (auto& [name, xobject] : kit->placedXObjects)
            xobjects.replaceKey(name, xobject);
        QPDFPageObjectHelper helper(page);
        // The page's existing content is enclosed in q and Q, so that a matrix or clip it leaves
        // behind does not affect the placements that follow. The line break before Q keeps it
        // apart from the last token of that content.
        helper.addPageContents(kit->doc->newStream("q\n"), true);
        helper.addPageContents(kit->doc->newStream("\nQ\n" + kit->placements), false);
    }
    kit->placements.clear();
    kit->placedXObjects.clear();
    // The form is touched when there are widgets to add, so placing a template without fields does
    // not create an /AcroForm.
    if (!kit->newAnnotations.empty()) {
        QPDFObjectHandle annots = Array(page, "/Annots");
        QPDFObjectHandle fields = AcroForm(kit).getKey("/Fields");
        for (QPDFObjectHandle& widget : kit->newAnnotations) {
            // The import removed /P, so the widget gets the page it now sits on. The same object
            // goes into both lists because it is field and annotation in one: /Annots makes it
            // show, /Fields makes it part of the form.
            widget.replaceKey("/P", page);
            annots.appendItem(widget);
            fields.appendItem(widget);
        }
    }
    kit->newAnnotations.clear();
}

// Writes the recorded document parts as a tree under the catalog. Page numbers are resolved here
// and not when a node is added, so the document's pages must be in their final order by now.
void WriteDPartTree(PDFKit* kit)
{
    if (!kit->dpartRoot)
        return;
    QPDF& q = *kit->doc;
    std::vector<QPDFPageObjectHelper> pages = PagesOf(q);
    QPDFObjectHandle root = q.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /DPartRoot >>"));
    QPDFObjectHandle top = q.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /DPart >>"));
    top.replaceKey("/Parent", root);
    std::vector<QPDFObjectHandle> nodes;
    // Slot 0 collects the children of the top node and slot i + 1 those of node i, so a parent of
    // -1 needs no special case.
    std::vector<std::vector<QPDFObjectHandle>> kids(kit->dpartNodes.size() + 1);
    for (const DPartNode& n : kit->dpartNodes) {
        QPDFObjectHandle node = q.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /DPart >>"));
        // The parent's object already exists, because pdfAddDPartNode accepts just -1 or the index
        // of an earlier node.
        node.replaceKey("/Parent", n.parent >= 0 ? nodes[size_t(n.parent)] : top);
        kids[size_t(n.parent + 1)].push_back(node);
        // A node whose first page is not in the document is written without a page range; it can
        // still group child nodes. The test also guarantees that the lower bound of the clamp
        // below does not exceed the upper one.
        if (n.first >= 1 && size_t(n.first) <= pages.size()) {
            // In a document of 10 pages, a node starting at 3 ends at 10 when its last page is
            // given as 99, and at 3 when it is given as 0.
            const size_t last = size_t(std::clamp<int32_t>(n.last, n.first, int32_t(pages.size())));
            node.replaceKey("/Start", pages[size_t(n.first) - 1].getObjectHandle());
            // A part of one page is described by /Start alone.
            if (last != size_t(n.first))
                node.replaceKey("/End", pages[last - 1].getObjectHandle());
            // Each page points back to its part. Where ranges overlap, the node added later wins,
            // so a child takes its pages over from its parent.
            for (size_t p = size_t(n.first); p <= last; ++p)
                pages[p - 1].getObjectHandle().replaceKey("/DPart", node);
        }
        nodes.push_back(node);
    }
    // /DParts is an array of arrays; all children go into a single inner one. Nodes without
    // children get no entry.
    auto setKids = [](QPDFObjectHandle node, const std::vector<QPDFObjectHandle>& list) {
        if (list.empty())
            return;
        QPDFObjectHandle inner = QPDFObjectHandle::newArray(list);
        QPDFObjectHandle outer = QPDFObjectHandle::newArray();
        outer.appendItem(inner);
        node.replaceKey("/DParts", outer);
    };
    setKids(top, kids[0]);
    for (size_t i = 0; i < nodes.size(); ++i)
        setKids(nodes[i], kids[i + 1]);
    QPDFObjectHandle names = QPDFObjectHandle::newArray();
    for (const std::string& n : kit->dpartNames)
        names.appendItem(QPDFObjectHandle::newName("/" + n));
    // The root holds a reference to the top node, which in turn names the root as its /Parent, so
    // a reader can walk the tree both ways.
    root.replaceKey("/DPartRootNode", top);
    root.replaceKey("/NodeNameList", names);
    q.getRoot().replaceKey("/DPartRoot", root);
}

}  // namespace pdfkit

using namespace pdfkit;

// KitMetadataPacket writes this name and the version into documents, so changing either one
// changes the files produced.
const char* pdfGetKitName() { return "LeafPDF"; }
const char* pdfGetKitShortName() { return "Leaf"; }
const char* pdfGetKitVersion() { return "1.2.0.0307"; }

// Replaces all the flags at once; to add one, the caller has to pass the old ones again.
void pdfSetImportFlags(PDFKit* kit, uint32_t flags)
{
    if (kit)
        kit->importFlags = flags;
}

void pdfSetImportFlags2(PDFKit* kit, uint32_t flags)
{
    if (kit)
        kit->importFlags2 = flags;
}

// Returns 1 and fills out when the page defines or inherits the box. On 0, out keeps its former
// content.
int32_t pdfGetInBBox(PDFKit* kit, int32_t page, PDFPageBox box, PDFRect* out)
{
    if (!out)
        return 0;
    return Guard(
        [&]() -> int32_t {
            std::optional<QPDFPageObjectHelper> p = ImportPage(kit, page);
            return p && DefinedBox(*p, box, out) ? 1 : 0;
        },
        0);
}

// Gives /Rotate as the file states it, including an inherited one, without bringing it into 0 to
// 270. The result 0 stands for an unrotated page as well as for a missing page or an unusable
// entry.
int32_t pdfGetInOrientation(PDFKit* kit, int32_t page)
{
    return Guard(
        [&]() -> int32_t {
            std::optional<QPDFPageObjectHelper> p = ImportPage(kit, page);
            if (!p)
                return 0;
            QPDFObjectHandle r = p->getAttribute("/Rotate", false);
            return r.isInteger() ? int32_t(r.getIntValue()) : 0;
        },
        0);
}

int32_t pdfGetInPDFVersion(PDFKit* kit)
{
    if (!kit || !kit->import)
        return 0;
    return Guard(
        [&]() -> int32_t {
            int major = 0, minor = 0;
            // "1.7" becomes 17. A version with just a major number is accepted, as one converted
            // value is enough: "2" gives 20.
            if (sscanf(kit->import->getPDFVersion().c_str(), "%d.%d", &major, &minor) < 1)
                return 0;
            return major * 10 + minor;
        },
        0);
}

int32_t pdfHaveDPartRoot(PDFKit* kit)
{
    if (!kit || !kit->import)
        return 0;
    return Guard([&]() -> int32_t { return kit->import->getRoot().getKey("/DPartRoot").isDictionary() ? 1 : 0; }, 0);
}

// Takes the form that pdfGetInPDFVersion returns: 17 is stored as "1.7" and 20 as "2.0". Zero and
// negative values leave the setting as it was.
void pdfSetPDFVersion(PDFKit* kit, int32_t version)
{
    if (kit && version > 0)
        kit->pdfVersion = std::to_string(version / 10) + "." + std::to_string(version % 10);
}

// ---- Drawing ------------------------------------------------------------------------

void pdfSetPageCoords(PDFKit* kit, int32_t mode)
{
    // Mode 1 measures y downwards from the top edge of the page, and other values measure it
    // upwards. This changes how later positions are read; whatever has been placed stays where it
    // is.
    if (kit)
        kit->topDown = mode == 1;
}

// Pushes the matrix and the coordinate mode as a pair, since pdfRotateCoords changes both. Line
// width, field colours and font are not part of it. No operator is written to the page: each
// placement carries its complete matrix inside its own q and Q.
void pdfSaveGraphicState(PDFKit* kit)
{
    if (kit)
        kit->savedStates.emplace_back(kit->ctm, kit->topDown);
}

void pdfRestoreGraphicState(PDFKit* kit)
{
    // A restore without a matching save is ignored.
    if (!kit || kit->savedStates.empty())
        return;
    kit->ctm = kit->savedStates.back().first;
    kit->topDown = kit->savedStates.back().second;
    kit->savedStates.pop_back();
}

// Moves the origin to (x, y) and turns the axes counterclockwise for positive degrees, relative to
// the coordinates in force. On a 792-point page in top-down mode, 90 degrees at (100, 92) puts the
// origin at (100, 700), and the new point (10, 0) then lands on (100, 710).
void pdfRotateCoords(PDFKit* kit, double degrees, double x, double y)
{
    if (!kit)
        return;
    if (kit->topDown && EditedPage(kit))
        y = PageHeight(*EditedPage(kit)) - y;
    // The new turn goes in front of the old matrix, so that nested calls build on each other.
    kit->ctm = Multiply(Multiply(Rotation(degrees), Translation(x, y)), kit->ctm);
    // The flip is now contained in the new origin. Left on, the mode would make ToPage flip each
    // later y a second time.
    kit->topDown = false;
}

namespace {

// Resizes the media box while its lower-left corner stays in place: a left edge of 10 with width
// 200 gives a right edge of 210. A width or height of 0 keeps that side.
int32_t SetMedia(PDFKit* kit, double width, double height)
{
    return Guard(
        [&]() -> int32_t {
            std::optional<QPDFObjectHandle> page = EditedPage(kit);
            if (!page)
                return 0;
            QPDFObjectHandle media = QPDFPageObjectHelper(*page).getAttribute("/MediaBox", false);
            // US Letter stands in when the page has no usable box, so setting one side still gives
            // a complete rectangle.
            PDFRect r{0, 0, 612, 792};
            if (media.isRectangle()) {
                const QPDFObjectHandle::Rectangle m = media.getArrayAsRectangle();
                r = PDFRect{m.llx, m.lly, m.urx, m.ury};
            }
            if (width > 0)
                r.right = r.left + width;
            if (height > 0)
                r.top = r.bottom + height;
            // Stored on the page itself, so a box inherited from the page tree stays unchanged for
            // the other pages.
            page->replaceKey("/MediaBox", RectArray(r));
            return 1;
        },
        0);
}

}  // namespace

// Zero must be refused here, because SetMedia takes it to mean "keep this side" and would report
// success.
int32_t pdfSetPageWidth(PDFKit* kit, double width) { return width > 0 ? SetMedia(kit, width, 0) : 0; }
int32_t pdfSetPageHeight(PDFKit* kit, double height) { return height > 0 ? SetMedia(kit, 0, height) : 0; }

// Writes the box on the page being edited, as given: it is neither converted from top-down
// coordinates nor checked against the other boxes.
int32_t pdfSetBBox(PDFKit* kit, PDFPageBox box, const PDFRect& rect)
{
    return Guard(
        [&]() -> int32_t {
            std::optional<QPDFObjectHandle> page = EditedPage(kit);
            const char* key = BoxKey(box);
            if (!page || !key)
                return 0;
            page->replaceKey(key, RectArray(rect));
            return 1;
        },
        0);
}

// ---- Templates ----------------------------------------------------------------------

int32_t pdfImportPageAsTemplate(PDFKit* kit, int32_t importPage)
{
    if (!kit || !kit->doc)
        return -1;
    return Guard(
        [&]() -> int32_t {
            std::optional<QPDFPageObjectHelper> p = ImportPage(kit, importPage);
            if (!p)
                return -1;
            Template t;
            for (PDFPageBox box : {kPDFMediaBox, kPDFCropBox, kPDFBleedBox, kPDFTrimBox, kPDFArtBox}) {
                PDFRect r;
                // Boxes the page lacks get no entry, so pdfGetBBox can tell a missing box from an
                // empty one.
                if (DefinedBox(*p, box, &r))
                    t.boxes[box] = r;
            }
            QPDFObjectHandle rotate = p->getAttribute("/Rotate", false);
            // Kept beside the form because the form is made without it; pdfPlaceTemplate applies
            // the rotation. Building it into the form as well would turn the page twice.
            t.rotate = rotate.isInteger() ? int32_t(rotate.getIntValue()) : 0;
            QPDFObjectHandle form = p->getFormXObjectForPage(false);
            // The form belongs to the import file, and its objects have to be copied before the
            // edited document can refer to them.
            t.xobject = kit->doc->copyForeignObject(form);
            // The crop box is the visible part of the page and is preferred. The media box is the
            // fallback.
            const auto clip = t.boxes.count(kPDFCropBox) ? t.boxes[kPDFCropBox] : t.boxes[kPDFMediaBox];
            t.xobject.getDict().replaceKey("/BBox", RectArray(clip));
            // pdfPlaceTemplate measures the template by its /BBox alone, so the form must not
            // carry a transformation of its own.
            t.xobject.getDict().removeKey("/Matrix");
            QPDFObjectHandle annots = p->getObjectHandle().getKey("/Annots");
            QPDF& from = *kit->import;
            for (int i = 0; annots.isArray() && i < annots.getArrayNItems(); ++i) {
                QPDFObjectHandle a = annots.getArrayItem(i);
                if (!a.isDictionary() || !a.getKey("/Subtype").isNameAndEquals("/Widget"))
                    continue;
                // Without its page and parent: copying those would drag the
                // template's page into the document.
                QPDFObjectHandle copy = a.shallowCopy();
                copy.removeKey("/P");
                // A widget that is a child of a field often has its name on the parent, which is
                // cut off just below. Copying the name first lets pdfFindField still find it.
                if (!copy.hasKey("/T") && a.getKey("/Parent").isDictionary())
                    copy.replaceKey("/T", a.getKey("/Parent").getKey("/T"));
                copy.removeKey("/Parent");
                // copyForeignObject, which pdfPlaceTemplate uses on these widgets, accepts
                // indirect objects and rejects direct ones.
                t.widgets.push_back(from.makeIndirectObject(copy));
            }
            kit->templates.push_back(std::move(t));
            // The handle is the position in the list, so removing a template would change the
            // handles after it.
            return int32_t(kit->templates.size()) - 1;
        },
        -1);
}

// Until pdfEndTemplate is called, pdfGetBBox, pdfFindField and pdfDeleteField work on this
// template; the two field calls otherwise work on the document.
int32_t pdfEditTemplate(PDFKit* kit, int32_t handle)
{
    if (!kit || handle < 0 || size_t(handle) >= kit->templates.size())
        return 0;
    kit->editedTemplate = handle;
    return 1;
}

void pdfEndTemplate(PDFKit* kit)
{
    if (kit)
        kit->editedTemplate = -1;
}

// Reads the boxes recorded at import, so it works without going back to the import file. With no
// template being edited it returns 0 and leaves out alone.
int32_t pdfGetBBox(PDFKit* kit, PDFPageBox box, PDFRect* out)
{
    if (!kit || kit->editedTemplate < 0 || !out)
        return 0;
    const Template& t = kit->templates[size_t(kit->editedTemplate)];
    auto it = t.boxes.find(box);
    if (it == t.boxes.end())
        return 0;
    *out = it->second;
    return 1;
}

int32_t pdfSetTemplBBox(PDFKit* kit, int32_t handle, PDFPageBox box, const PDFRect& rect)
{
    if (!kit || handle < 0 || size_t(handle) >= kit->templates.size())
        return 0;
    if (box == kPDFCropBox)
        return Guard(
            [&]() -> int32_t {
                // /BBox is both the clip of the form and the area that pdfPlaceTemplate scales to
                // the requested size. Placements share the form, so those already made take on the
                // new clip while keeping their matrices.
                kit->templates[size_t(handle)].xobject.getDict().replaceKey("/BBox", RectArray(rect));
                return 1;
            },
            0);
    return 1;
}

int32_t pdfPlaceTemplate(PDFKit* kit, int32_t handle, double x, double y, double width, double height)
{
    if (!kit || handle < 0 || size_t(handle) >= kit->templates.size() || !EditedPage(kit))
        return 0;
    return Guard(
        [&]() -> int32_t {
            Template& t = kit->templates[size_t(handle)];
            const QPDFObjectHandle::Rectangle b = t.xobject.getDict().getKey("/BBox").getArrayAsRectangle();
            const PDFRect clip{b.llx, b.lly, b.urx, b.ury};
            // The page as displayed: /Rotate turns it clockwise.
            const Matrix shown = Rotation(-t.rotate);
            // A 612 by 792 page with /Rotate 90 gives bounds of 0, -612, 792, 0, hence a displayed
            // size of 792 by 612. Width and height from the caller refer to this displayed size.
            const PDFRect d = Bounds(shown, clip);
            const double w = d.right - d.left, h = d.top - d.bottom;
            // Written as negations so that a NaN fails too; the divisions below need sizes above
            // zero.
            if (!(w > 0) || !(h > 0))
                return 0;
            // A side that is not positive follows the other one and keeps the proportions: 792 by
            // 612 placed with width 396 and height 0 is scaled by 0.5 both ways, to 396 by 306.
            // With neither side given, the template keeps its size.
            double sx = width > 0 ? width / w : 0, sy = height > 0 ? height / h : 0;
            if (sx == 0)
                sx = sy == 0 ? 1 : sy;
            if (sy == 0)
                sy = sx;
            // The template extends from the position along the positive
            // axes: in top-down coordinates the position is its top-left corner.
            double px = x, py = y;
            // The scaled height is taken off because the matrix places the lower-left corner: on a
            // 792-point page, y = 100 with a height of 306 gives 792 - 100 - 306 = 386.
            if (kit->topDown)
                py = PageHeight(*EditedPage(kit)) - y - h * sy;
            // The order is turn, move the displayed box to the origin, scale, move to the
            // position, then apply the current coordinates. Scaling before the corner is at the
            // origin would shift the template as well.
            Matrix m = Multiply(shown, Translation(-d.left, -d.bottom));
            m = Multiply(m, Matrix{sx, 0, 0, sy, 0, 0});
            m = Multiply(m, Translation(px, py));
            m = Multiply(m, kit->ctm);
            // A fresh number for each placement keeps the resource names apart, even when one
            // template is placed several times.
            const std::string name = "/KitTpl" + std::to_string(++kit->placedTemplates);
            kit->placedXObjects[name] = t.xobject;
            kit->placements += "q " + MatrixText(m) + " " + name + " Do Q\n";
            for (QPDFObjectHandle& w0 : t.widgets) {
                // copyForeignObject hands back the same object when asked again for one it has
                // copied. The shallow copy gives each placement a widget of its own, whose /Rect
                // and /P can differ.
                QPDFObjectHandle widget = kit->doc->makeIndirectObject(kit->doc->copyForeignObject(w0).shallowCopy());
                QPDFObjectHandle rect = widget.getKey("/Rect");
                if (rect.isRectangle()) {
                    const QPDFObjectHandle::Rectangle r = rect.getArrayAsRectangle();
                    // Widget rectangles lie in the same page space as the form's content, so the
                    // matrix that places the content places them too.
                    widget.replaceKey("/Rect", RectArray(Bounds(m, PDFRect{r.llx, r.lly, r.urx, r.ury})));
                }
                kit->newAnnotations.push_back(widget);
            }
            return 1;
        },
        0);
}

// ---- Form fields --------------------------------------------------------------------

int32_t pdfFindField(PDFKit* kit, const char* name)
{
    if (!kit || !kit->doc || !name)
        return -1;
    return Guard(
        [&]() -> int32_t {
            // The result is a position among the template's widgets or in the form's /Fields,
            // which is what pdfDeleteField takes. The pdfSet calls for fields expect the handle
            // from pdfCreateTextField instead, which counts differently.
            if (kit->editedTemplate >= 0) {
                const std::vector<QPDFObjectHandle>& widgets = kit->templates[size_t(kit->editedTemplate)].widgets;
                for (size_t i = 0; i < widgets.size(); ++i)
                    if (FieldName(widgets[i]) == name)
                        return int32_t(i);
                return -1;
            }
            // Compares the entries directly in /Fields and does not descend into /Kids. Of several
            // fields with the same name, the first is returned.
            QPDFObjectHandle fields = kit->doc->getRoot().getKey("/AcroForm").getKey("/Fields");
            for (int i = 0; fields.isArray() && i < fields.getArrayNItems(); ++i)
                if (FieldName(fields.getArrayItem(i)) == name)
                    return i;
            return -1;
        },
        -1);
}

int32_t pdfDeleteField(PDFKit* kit, int32_t field)
{
    if (!kit || !kit->doc || field < 0)
        return 0;
    return Guard(
        [&]() -> int32_t {
            if (kit->editedTemplate >= 0) {
                std::vector<QPDFObjectHandle>& widgets = kit->templates[size_t(kit->editedTemplate)].widgets;
                if (size_t(field) >= widgets.size())
                    return 0;
                // Takes the widget out of this template alone: later placements come without it,
                // while those already made keep theirs.
                widgets.erase(widgets.begin() + field);
                return 1;
            }
            QPDFObjectHandle fields = kit->doc->getRoot().getKey("/AcroForm").getKey("/Fields");
            if (!fields.isArray() || field >= fields.getArrayNItems())
                return 0;
            QPDFObjectHandle gone = fields.getArrayItem(field);
            fields.eraseItem(field);
            // A field may be its own widget or have its widgets as /Kids, so both are looked for
            // on the pages. A widget left in /Annots would still be shown after its field is gone.
            std::vector<QPDFObjectHandle> widgets{gone};
            QPDFObjectHandle kids = gone.getKey("/Kids");
            for (int i = 0; kids.isArray() && i < kids.getArrayNItems(); ++i)
                widgets.push_back(kids.getArrayItem(i));
            for (QPDFPageObjectHelper& page : PagesOf(*kit->doc)) {
                QPDFObjectHandle annots = page.getObjectHandle().getKey("/Annots");
                // Runs backwards because erasing an entry moves the ones behind it, which have
                // been examined by then.
                for (int i = annots.isArray() ? annots.getArrayNItems() - 1 : -1; i >= 0; --i)
                    for (QPDFObjectHandle& w : widgets)
                        if (annots.getArrayItem(i).isSameObjectAs(w)) {
                            annots.eraseItem(i);
                            break;
                        }
            }
            return 1;
        },
        0);
}

// Sets the border width for text fields created from now on. Existing ones are changed with
// pdfSetFieldBorderWidth.
void pdfSetLineWidth(PDFKit* kit, double width)
{
    if (kit && width >= 0)
        kit->lineWidth = width;
}

// Applies to fields created later; each field keeps the colour it was made with. A value above
// 0xFFFFFF means no border.
void pdfSetFieldBorderColor(PDFKit* kit, uint32_t color)
{
    if (kit)
        kit->fieldBorderColor = color;
}

void pdfSetFieldBackColor(PDFKit* kit, uint32_t color)
{
    if (kit)
        kit->fieldBackColor = color;
}

// Creates a text field on the edited page with the kit's current font, line width and colours, and
// returns the handle for the pdfSet calls. The appearance is not made here. The negated
// comparisons also reject a width or height that is NaN.
int32_t pdfCreateTextField(PDFKit* kit, const char* name, int32_t, int32_t multiline, int32_t maxLength, double x,
                           double y, double width, double height)
{
    if (!kit || !name || !*name || !(width > 0) || !(height > 0))
        return -1;
    std::optional<QPDFObjectHandle> page = EditedPage(kit);
    if (!page)
        return -1;
    return Guard(
        [&]() -> int32_t {
            MadeField f;
            // The corner alone passes through the current coordinates. The size stays in points,
            // and the field is turned by pdfSetFieldOrientation.
            ToPage(kit, x, y, &f.x, &f.y);
            f.width = width;
            f.height = height;
            f.multiline = multiline != 0;
            f.borderWidth = kit->lineWidth;
            f.borderColor = kit->fieldBorderColor;
            f.backColor = kit->fieldBackColor;
            f.font = kit->font;
            // The value 4 in /F is the print flag; without it the field would show on screen but
            // be left off paper.
            f.widget = kit->doc->makeIndirectObject(
                QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Widget /FT /Tx /F 4 >>"));
            f.widget.replaceKey("/T", QPDFObjectHandle::newUnicodeString(name));
            f.widget.replaceKey("/P", *page);
            // 0x1000 is the multi-line bit of /Ff, the same one that pdfSetFieldFlags reads back.
            f.widget.replaceKey("/Ff", QPDFObjectHandle::newInteger(f.multiline ? 0x1000 : 0));
            if (maxLength > 0)
                f.widget.replaceKey("/MaxLen", QPDFObjectHandle::newInteger(maxLength));
            FieldRectangle(f);
            FieldSettings(kit, f);
            Array(*page, "/Annots").appendItem(f.widget);
            AcroForm(kit).getKey("/Fields").appendItem(f.widget);
            // The list receives a copy of f, but its widget handle still refers to the object just
            // added to the page, so later calls change the field in the document.
            kit->madeFields.push_back(f);
            return int32_t(kit->madeFields.size()) - 1;
        },
        -1);
}

int32_t pdfSetFieldOrientation(PDFKit* kit, int32_t field, int32_t degrees)
{
    MadeField* f = Made(kit, field);
    // The remainder test also lets -90 and 450 through; they are stored as given and normalised
    // where they are written.
    if (!f || degrees % 90 != 0)
        return 0;
    return Guard(
        [&]() -> int32_t {
            f->orientation = degrees;
            // The bounding rectangle depends on the orientation, so /Rect must be recomputed
            // together with /MK.
            FieldRectangle(*f);
            FieldSettings(kit, *f);
            return 1;
        },
        0);
}

int32_t pdfSetTextFieldValue(PDFKit* kit, int32_t field, const char* value, const char* defaultValue,
                             PDFTextAlign align)
{
    MadeField* f = Made(kit, field);
    if (!f)
        return 0;
    return Guard(
        [&]() -> int32_t {
            // A null value clears the field, whereas a null default leaves /DV as it is.
            // FieldTextPage reads the text from /V, so this entry also determines what is drawn.
            f->widget.replaceKey("/V", QPDFObjectHandle::newUnicodeString(value ? value : ""));
            if (defaultValue)
                f->widget.replaceKey("/DV", QPDFObjectHandle::newUnicodeString(defaultValue));
            f->align = align;
            FieldSettings(kit, *f);
            return 1;
        },
        0);
}

// A width of 0 is allowed and turns the border off, since FieldAppearance strokes positive widths
// alone.
int32_t pdfSetFieldBorderWidth(PDFKit* kit, int32_t field, double width)
{
    MadeField* f = Made(kit, field);
    if (!f || width < 0)
        return 0;
    return Guard(
        [&]() -> int32_t {
            f->borderWidth = width;
            FieldSettings(kit, *f);
            return 1;
        },
        0);
}

int32_t pdfSetFieldTextAlign(PDFKit* kit, int32_t field, PDFTextAlign align)
{
    MadeField* f = Made(kit, field);
    if (!f)
        return 0;
    return Guard(
        [&]() -> int32_t {
            // Stored in the record as well as in /Q, because the drawn text takes its alignment
            // from the record.
            f->align = align;
            FieldSettings(kit, *f);
            return 1;
        },
        0);
}

int32_t pdfSetFieldFlags(PDFKit* kit, int32_t field, uint32_t flags, int32_t reset)
{
    MadeField* f = Made(kit, field);
    if (!f)
        return 0;
    return Guard(
        [&]() -> int32_t {
            QPDFObjectHandle ff = f->widget.getKey("/Ff");
            const uint32_t old = ff.isInteger() ? uint32_t(ff.getIntValue()) : 0;
            // With 0x1000 already set, flags of 1 give 0x1001 when added, but 1 with reset, which
            // also ends multi-line mode.
            const uint32_t now = reset ? flags : (old | flags);
            f->widget.replaceKey("/Ff", QPDFObjectHandle::newInteger(now));
            // FieldTextPage decides by this member whether to wrap the value, so it has to follow
            // the flag.
            f->multiline = (now & 0x1000) != 0;
            FieldSettings(kit, *f);
            return 1;
        },
        0);
}

// ---- Embedded files -----------------------------------------------------------------

int32_t pdfFindEmbeddedFile(PDFKit* kit, const char* name)
{
    if (!kit || !kit->doc || !name)
        return -1;
    return Guard(
        [&]() -> int32_t {
            auto files = EmbeddedFiles(*kit->doc);
            for (size_t i = 0; i < files.size(); ++i)
                if (files[i].second->getFilename() == name)
                    return int32_t(i);
            return -1;
        },
        -1);
}

int32_t pdfGetEmbeddedFileData(PDFKit* kit, int32_t index, std::string* data)
{
    if (!kit || !kit->doc || index < 0 || !data)
        return 0;
    return Guard(
        [&]() -> int32_t {
            auto files = EmbeddedFiles(*kit->doc);
            if (size_t(index) >= files.size())
                return 0;
            // All filters that qpdf can decode are undone, so the caller gets the file's own bytes
            // and not the compressed stream.
            std::shared_ptr<Buffer> bytes =
                files[size_t(index)].second->getEmbeddedFileStream().getStreamData(qpdf_dl_all);
            data->assign(reinterpret_cast<const char*>(bytes->getBuffer()), bytes->getSize());
            return 1;
        },
        0);
}

int32_t pdfDeleteEmbeddedFile(PDFKit* kit, int32_t index)
{
    if (!kit || !kit->doc || index < 0)
        return 0;
    return Guard(
        [&]() -> int32_t {
            auto files = EmbeddedFiles(*kit->doc);
            if (size_t(index) >= files.size())
                return 0;
            // Removal goes by key, the part that identifies one entry when file names repeat. The
            // files behind it move down one index.
            return QPDFEmbeddedFileDocumentHelper(*kit->doc).removeEmbeddedFile(files[size_t(index)].first) ? 1 : 0;
        },
        0);
}

int32_t pdfAttachFile(PDFKit* kit, const void* data, int32_t length, const char* name, const char* description,
                      int32_t)
{
    if (!kit || !kit->doc || !name || !*name || length < 0 || (!data && length > 0))
        return -1;
    return Guard(
        [&]() -> int32_t {
            QPDFEmbeddedFileDocumentHelper files(*kit->doc);
            // Name-tree keys are unique; file names need not be.
            std::string key = name;
            // If "a.txt" is taken, the keys "a.txt (2)", "a.txt (3)" and so on are tried. The file
            // specification below still gets the plain name, so the suffix does not become part of
            // the file name.
            for (int n = 2; files.getEmbeddedFile(key); ++n)
                key = std::string(name) + " (" + std::to_string(n) + ")";
            std::string bytes(static_cast<const char*>(data), size_t(length));
            QPDFEFStreamObjectHelper stream = QPDFEFStreamObjectHelper::createEFStream(*kit->doc, bytes);
            QPDFFileSpecObjectHelper spec = QPDFFileSpecObjectHelper::createFileSpec(*kit->doc, name, stream);
            if (description && *description)
                spec.setDescription(description);
            files.replaceEmbeddedFile(key, spec);
            // The new entry's place depends on how its key sorts, not on when it was added, so its
            // index has to be looked up.
            auto all = EmbeddedFiles(*kit->doc);
            for (size_t i = 0; i < all.size(); ++i)
                if (all[i].first == key)
                    return int32_t(i);
            return -1;
        },
        -1);
}

// ---- Metadata, document parts, writing ----------------------------------------------

int32_t pdfGetMetadata(PDFKit* kit, std::string* xmp)
{
    if (!kit || !kit->doc || !xmp)
        return 0;
    return Guard(
        [&]() -> int32_t {
            QPDFObjectHandle m = kit->doc->getRoot().getKey("/Metadata");
            if (!m.isStream())
                return 0;
            std::shared_ptr<Buffer> bytes = m.getStreamData(qpdf_dl_all);
            xmp->assign(reinterpret_cast<const char*>(bytes->getBuffer()), bytes->getSize());
            // An empty metadata stream counts as no metadata.
            return xmp->empty() ? 0 : 1;
        },
        0);
}

int32_t pdfSetMetadata(PDFKit* kit, const void* xmp, int32_t length)
{
    if (!kit || !kit->doc || length < 0 || (!xmp && length > 0))
        return 0;
    return Guard(
        [&]() -> int32_t {
            // The bytes are stored as passed, without parsing, and the new stream takes the place
            // of the former one in the catalog.
            QPDFObjectHandle m = kit->doc->newStream(std::string(static_cast<const char*>(xmp), size_t(length)));
            m.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
            m.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
            kit->doc->getRoot().replaceKey("/Metadata", m);
            return 1;
        },
        0);
}

// Starts a new document-part tree and discards names and nodes recorded before, so earlier node
// indexes no longer apply. It must precede pdfAddDPartNode. The names are copied, so the caller
// may release the array; WriteDPartTree puts the tree into the document.
int32_t pdfCreateDPartRoot(PDFKit* kit, const char* const* names, int32_t count, int32_t)
{
    if (!kit || !kit->doc || !names || count < 1)
        return 0;
    kit->dpartRoot = true;
    kit->dpartNames.clear();
    for (int32_t i = 0; i < count; ++i)
        kit->dpartNames.push_back(names[i] ? names[i] : "");
    kit->dpartNodes.clear();
    return 1;
}

int32_t pdfAddDPartNode(PDFKit* kit, int32_t parent, int32_t firstPage, int32_t lastPage)
{
    // Requiring the parent to exist already, or to be -1 for the top node, keeps parents ahead of
    // their children, an order WriteDPartTree relies on. The page range is not checked here, since
    // it is fitted to the document when the tree is written.
    if (!kit || !kit->dpartRoot || parent < -1 || parent >= int32_t(kit->dpartNodes.size()))
        return -1;
    kit->dpartNodes.push_back(DPartNode{parent, firstPage, lastPage});
    return int32_t(kit->dpartNodes.size()) - 1;
}

void pdfSetGStateFlags(PDFKit* kit, uint32_t flags, int32_t reset)
{
    // Adds to the current flags, or replaces them if reset is nonzero; resetting with 0 clears
    // them all.
    if (kit)
        kit->gstateFlags = reset ? flags : (kit->gstateFlags | flags);
}

int32_t pdfOptimize(PDFKit* kit, uint32_t flags)
{
    if (!kit || !kit->doc)
        return 0;
    // Bit 256 turns on object streams for writing. A later call without the bit does not turn them
    // off, and other bits are accepted without effect.
    if (flags & 256)
        kit->objectStreams = true;
    return 1;
}
