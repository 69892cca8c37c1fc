// The sample job's page drawn straight with the libraries under the host,
// with no document, plug-in or script: one 612 x 792 PDF page per record of
// a data file with the sample catalogue's columns, the frames where the
// sample document has them (the name, the city and the running text with
// Pango, the swatch picture, the sheet PDF page with poppler, a Code 128 of
// the Id with the Id under it, an EAN-13 of the Ean and a QR Code of the
// record's URL drawn from zint's module matrices). The sample-job benchmark
// runs it as the yardstick of what the merge through vdphost costs.
//   vdp_samplejob_direct DATA.csv SAMPLE-FOLDER OUT.pdf
#include <cairo-pdf.h>
#include <cairo.h>
#include <glib.h>
#include <pango/pangocairo.h>
#include <poppler.h>
#include <zint.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Frame {
    double left, top, right, bottom;
    double Width() const { return right - left; }
    double Height() const { return bottom - top; }
};

// As the sample document places them (left, top, right, bottom).
constexpr Frame kNameFrame{36, 36, 300, 72};
constexpr Frame kCityFrame{36, 80, 300, 110};
constexpr Frame kRunningFrame{36, 120, 400, 220};
constexpr Frame kPictureFrame{36, 240, 136, 300};
constexpr Frame kSheetFrame{160, 240, 400, 400};
constexpr Frame kCode128Frame{36, 420, 400, 446};
constexpr Frame kCode128TextFrame{36, 446, 400, 462};
constexpr Frame kEAN13Frame{36, 480, 400, 540};
constexpr Frame kQRFrame{420, 420, 560, 560};
constexpr const char* kUrlPrefix = "https://example.com/p/";

struct Record {
    std::string id, name, city, note, price, picture, sheet, ean;
};

bool ReadRecords(const char* path, std::vector<Record>* records)
{
    std::ifstream in(path, std::ios::binary);
    std::string line;
    if (!std::getline(in, line))
        return false;   // the header
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        std::vector<std::string> f;
        std::stringstream fields(line);
        for (std::string v; std::getline(fields, v, ',');)
            f.push_back(v);
        if (f.size() < 8)
            return false;
        records->push_back({f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]});
    }
    return true;
}

struct SymbolDeleter {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};
using Symbol = std::unique_ptr<zint_symbol, SymbolDeleter>;

Symbol Encode(int symbology, const std::string& text, int option1)
{
    Symbol s(ZBarcode_Create());
    if (!s)
        return nullptr;
    s->symbology = symbology;
    s->option_1 = option1;
    const int rc = ZBarcode_Encode(s.get(), reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    if (rc >= ZINT_ERROR || s->rows <= 0 || s->width <= 0)
        return nullptr;
    return s;
}

bool Dark(const zint_symbol* s, int row, int column)
{
    return (s->encoded_data[row][column >> 3] >> (column & 7)) & 1;
}

// The symbol's modules as filled rectangles: square modules scaled to fit
// the frame for a matrix; for a linear code, bars of the frame's height and
// of `module` points a module, about what the bar-code fonts give at the
// sample's sizes.
bool DrawSymbol(cairo_t* cr, int symbology, const std::string& text, int option1, double module, const Frame& frame)
{
    const Symbol s = Encode(symbology, text, option1);
    if (!s)
        return false;
    const bool matrix = s->rows > 1;
    if (matrix)
        module = std::min(frame.Width() / s->width, frame.Height() / s->rows);
    const double rowHeight = matrix ? module : frame.Height();
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (int y = 0; y < s->rows; ++y)
        for (int x = 0; x < s->width;) {
            if (!Dark(s.get(), y, x)) {
                ++x;
                continue;
            }
            const int from = x;
            while (x < s->width && Dark(s.get(), y, x))
                ++x;
            cairo_rectangle(cr, frame.left + from * module, frame.top + y * rowHeight, (x - from) * module, rowHeight);
        }
    cairo_fill(cr);
    return true;
}

void DrawText(cairo_t* cr, PangoLayout* layout, const std::string& text, const Frame& frame)
{
    pango_layout_set_width(layout, int(frame.Width() * PANGO_SCALE));
    pango_layout_set_text(layout, text.c_str(), int(text.size()));
    cairo_save(cr);
    cairo_rectangle(cr, frame.left, frame.top, frame.Width(), frame.Height());
    cairo_clip(cr);
    cairo_move_to(cr, frame.left, frame.top);
    cairo_set_source_rgb(cr, 0, 0, 0);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
}

// The pictures and PDF pages, each read once, as the host keeps them.
struct Placed {
    std::string folder;
    std::map<std::string, cairo_surface_t*> images;
    std::map<std::string, PopplerDocument*> pdfs;

    cairo_surface_t* Image(const std::string& name)
    {
        auto [it, added] = images.emplace(name, nullptr);
        if (added) {
            cairo_surface_t* s = cairo_image_surface_create_from_png((folder + "/" + name).c_str());
            if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS)
                it->second = s;
            else
                cairo_surface_destroy(s);
        }
        return it->second;
    }
    PopplerDocument* PDF(const std::string& name)
    {
        auto [it, added] = pdfs.emplace(name, nullptr);
        if (added) {
            if (gchar* uri = g_filename_to_uri((folder + "/" + name).c_str(), nullptr, nullptr)) {
                it->second = poppler_document_new_from_file(uri, nullptr, nullptr);
                g_free(uri);
            }
        }
        return it->second;
    }
    ~Placed()
    {
        for (auto& [name, s] : images)
            if (s)
                cairo_surface_destroy(s);
        for (auto& [name, d] : pdfs)
            if (d)
                g_object_unref(d);
    }
};

// Pictures and PDF pages at their own size from the frame's corner, clipped
// to the frame, as the sample document shows them.
bool DrawPicture(cairo_t* cr, cairo_surface_t* image, const Frame& frame)
{
    if (!image)
        return false;
    cairo_save(cr);
    cairo_rectangle(cr, frame.left, frame.top, frame.Width(), frame.Height());
    cairo_clip(cr);
    cairo_set_source_surface(cr, image, frame.left, frame.top);
    cairo_paint(cr);
    cairo_restore(cr);
    return true;
}

bool DrawSheet(cairo_t* cr, PopplerDocument* doc, const Frame& frame)
{
    PopplerPage* page = doc ? poppler_document_get_page(doc, 0) : nullptr;
    if (!page)
        return false;
    cairo_save(cr);
    cairo_rectangle(cr, frame.left, frame.top, frame.Width(), frame.Height());
    cairo_clip(cr);
    cairo_translate(cr, frame.left, frame.top);
    poppler_page_render_for_printing(page, cr);
    cairo_restore(cr);
    g_object_unref(page);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s DATA.csv SAMPLE-FOLDER OUT.pdf\n", argv[0]);
        return 2;
    }
    std::vector<Record> records;
    if (!ReadRecords(argv[1], &records)) {
        std::fprintf(stderr, "%s: the data file %s cannot be read\n", argv[0], argv[1]);
        return 1;
    }
    // poppler opens files by URI, which wants an absolute path.
    Placed placed{std::filesystem::absolute(argv[2]).string(), {}, {}};
    cairo_surface_t* surface = cairo_pdf_surface_create(argv[3], 612, 792);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    // Points, as the host lays text out, not the default 96 dpi.
    pango_cairo_context_set_resolution(pango_layout_get_context(layout), 72);
    pango_layout_context_changed(layout);
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans 12");
    pango_layout_set_font_description(layout, font);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    int status = 0;
    for (const Record& r : records) {
        DrawText(cr, layout, r.name, kNameFrame);
        DrawText(cr, layout, r.city, kCityFrame);
        DrawText(cr, layout, "Our " + r.name + ", " + r.note + ", now at " + r.price + " EUR only.", kRunningFrame);
        DrawText(cr, layout, r.id, kCode128TextFrame);
        const bool drawn = DrawPicture(cr, placed.Image(r.picture), kPictureFrame) &&
                           DrawSheet(cr, placed.PDF(r.sheet), kSheetFrame) &&
                           DrawSymbol(cr, BARCODE_CODE128, r.id, -1, 1.25, kCode128Frame) &&
                           DrawSymbol(cr, BARCODE_EANX, r.ean, -1, 1.9, kEAN13Frame) &&
                           DrawSymbol(cr, BARCODE_QRCODE, kUrlPrefix + r.id, 2, 0, kQRFrame);
        if (!drawn) {
            std::fprintf(stderr, "%s: record %s cannot be drawn\n", argv[0], r.id.c_str());
            status = 1;
            break;
        }
        cairo_show_page(cr);
    }
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "%s: %s cannot be written\n", argv[0], argv[3]);
        status = 1;
    }
    cairo_surface_destroy(surface);
    return status;
}
