// The sample job's page drawn straight with the libraries under the host,
// with no document, plug-in or script: one 612 x 792 PDF page per record of
// a data file with the sample catalogue's columns, the frames where the
// sample document has them and as the merge writes them: the name, the city
// and the running text with Pango (the price's cents in superscript), the
// swatch picture, the sheet PDF page with poppler, and the three codes as
// text in the bar-code fonts: a Code 128 of the Id with the Id under it, an
// EAN-13 of the Ean with its digits and a QR Code of the record's URL, each
// read from the module matrix zint encodes for the record. The sample-job
// benchmark runs it as the yardstick of what the merge through vdphost costs.
//   vdp_samplejob_direct DATA.csv SAMPLE-FOLDER FONT-FOLDER OUT.pdf
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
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
    s->input_mode = DATA_MODE;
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

// The runs of a linear symbol's one row, bar first.
std::vector<int> Runs(const zint_symbol* s)
{
    std::vector<int> runs;
    for (int x = 0; x < s->width;) {
        const bool dark = Dark(s, 0, x);
        const int from = x;
        while (x < s->width && Dark(s, 0, x) == dark)
            ++x;
        if (runs.empty() && !dark)
            continue;   // a leading light zone
        runs.push_back(x - from);
    }
    return runs;
}

// Code 128 in the bar-and-space font: a letter per bar and the space after
// it, 'A' + 4 (bar - 1) + (space - 1); the stop's last bar stands with the
// font's widest space, since the letters come in pairs.
std::string Code128Text(const zint_symbol* s)
{
    std::vector<int> runs = Runs(s);
    if (runs.size() % 2)
        runs.push_back(4);
    std::string text;
    for (size_t k = 0; k + 1 < runs.size(); k += 2) {
        if (runs[k] < 1 || runs[k] > 4 || runs[k + 1] < 1 || runs[k + 1] > 4)
            return std::string();
        text.push_back(char('A' + 4 * (runs[k] - 1) + (runs[k + 1] - 1)));
    }
    return text;
}

// EAN-13 in the retail font: the first digit as its human-readable letter,
// the guards, the left digits as set A ('0') or set B ('A'), whose order
// gives the first digit, and the right digits as set C ('K').
std::string EAN13Text(const zint_symbol* s)
{
    static const char* const kSetA[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                          "0110001", "0101111", "0111011", "0110111", "0001011"};
    static const char* const kParity[10] = {"AAAAAA", "AABABB", "AABBAB", "AABBBA", "ABAABB",
                                            "ABBAAB", "ABBBAA", "ABABAB", "ABABBA", "ABBABA"};
    int start = 0;
    while (start < s->width && !Dark(s, 0, start))
        ++start;
    if (start + 95 > s->width)
        return std::string();
    auto bits = [&](int at) {
        std::string b;
        for (int k = 0; k < 7; ++k)
            b.push_back(Dark(s, 0, start + at + k) ? '1' : '0');
        return b;
    };
    auto inverse = [](std::string b) {
        for (char& c : b)
            c = c == '1' ? '0' : '1';
        return b;
    };
    std::string left, parity, right;
    for (int i = 0; i < 6; ++i) {
        const std::string b = bits(3 + 7 * i), c = bits(50 + 7 * i);
        int l = -1, r = -1;
        for (int d = 0; d < 10; ++d) {
            const std::string a = kSetA[d], setC = inverse(a), setB(setC.rbegin(), setC.rend());
            if (b == a)
                l = d, parity.push_back('A');
            else if (b == setB)
                l = d, parity.push_back('B');
            if (c == setC)
                r = d;
        }
        if (l < 0 || r < 0)
            return std::string();
        left.push_back(char((parity.back() == 'A' ? '0' : 'A') + l));
        right.push_back(char('K' + r));
    }
    int first = -1;
    for (int d = 0; d < 10; ++d)
        if (parity == kParity[d])
            first = d;
    if (first < 0)
        return std::string();
    const char readable = char(first < 5 ? 'U' + first : 'u' + first - 5);
    return std::string(1, readable) + "(" + left + "*" + right + "(";
}

// A QR Code in the 2D font: a letter per module column of four rows,
// 'A' + 15 - (8 top + 4 + 2 + 1 bottom), rows below the symbol light.
std::string QRText(const zint_symbol* s)
{
    std::string text;
    for (int y = 0; y < s->rows; y += 4) {
        if (y > 0)
            text.push_back('\n');
        for (int x = 0; x < s->width; ++x) {
            int bits = 0;
            for (int r = 0; r < 4; ++r)
                bits = 2 * bits + (y + r < s->rows && Dark(s, y + r, x) ? 1 : 0);
            text.push_back(char('A' + 15 - bits));
        }
    }
    return text;
}

// Text from the frame's corner, clipped to it; `markup` in Pango's markup.
void DrawText(cairo_t* cr, PangoLayout* layout, const std::string& text, const Frame& frame, bool markup = false)
{
    if (pango_layout_get_width(layout) != -1 || markup)
        pango_layout_set_width(layout, int(frame.Width() * PANGO_SCALE));
    if (markup)
        pango_layout_set_markup(layout, text.c_str(), int(text.size()));
    else
        pango_layout_set_text(layout, text.c_str(), int(text.size()));
    cairo_save(cr);
    cairo_rectangle(cr, frame.left, frame.top, frame.Width(), frame.Height());
    cairo_clip(cr);
    cairo_move_to(cr, frame.left, frame.top);
    cairo_set_source_rgb(cr, 0, 0, 0);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
}

// A layout of its own font for each kind of text the page shows.
struct Layout {
    PangoLayout* layout = nullptr;
    Layout(cairo_t* cr, const char* font, bool wrap)
    {
        layout = pango_cairo_create_layout(cr);
        // Points, unhinted and unrounded, as the host lays text out.
        PangoContext* context = pango_layout_get_context(layout);
        pango_cairo_context_set_resolution(context, 72);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        pango_cairo_context_set_font_options(context, options);
        cairo_font_options_destroy(options);
        pango_context_set_round_glyph_positions(context, FALSE);
        pango_layout_context_changed(layout);
        PangoFontDescription* description = pango_font_description_from_string(font);
        pango_layout_set_font_description(layout, description);
        pango_font_description_free(description);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
        // A layout that wraps takes each frame's width; a code's stays -1.
        pango_layout_set_width(layout, wrap ? 0 : -1);
    }
    ~Layout() { g_object_unref(layout); }
};

// The running text with the price's cents raised as the "Price" style sets
// them.
std::string RunningText(const Record& r)
{
    auto escaped = [](const std::string& text) {
        gchar* e = g_markup_escape_text(text.c_str(), gssize(text.size()));
        std::string out(e);
        g_free(e);
        return out;
    };
    const size_t point = r.price.rfind('.');
    const std::string whole = point == std::string::npos ? r.price : r.price.substr(0, point + 1);
    const std::string cents = point == std::string::npos ? std::string() : r.price.substr(point + 1);
    return "Our " + escaped(r.name) + ", " + escaped(r.note) + ", now at " + escaped(whole) +
           "<span font_scale=\"superscript\" baseline_shift=\"superscript\">" + escaped(cents) + "</span> EUR only.";
}

// A QR Code's font text, sized as large as fits the frame and centred in it.
void DrawQR(cairo_t* cr, const std::string& text, int columns, int lines, const Frame& frame)
{
    const double size = std::min(frame.Width() * 4 / columns, frame.Height() / lines);
    const std::string font = "ZPX BarCode2D " + std::to_string(size);
    Layout qr(cr, font.c_str(), false);
    const double width = columns * size / 4;
    DrawText(cr, qr.layout, text, {frame.left + (frame.Width() - width) / 2, frame.top, frame.right, frame.bottom});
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
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s DATA.csv SAMPLE-FOLDER FONT-FOLDER OUT.pdf\n", argv[0]);
        return 2;
    }
    std::vector<Record> records;
    if (!ReadRecords(argv[1], &records)) {
        std::fprintf(stderr, "%s: the data file %s cannot be read\n", argv[0], argv[1]);
        return 1;
    }
    // The bar-code fonts, as the host adds them.
    FcConfigAppFontAddDir(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(argv[3]));
    // poppler opens files by URI, which wants an absolute path.
    Placed placed{std::filesystem::absolute(argv[2]).string(), {}, {}};
    cairo_surface_t* surface = cairo_pdf_surface_create(argv[4], 612, 792);
    cairo_t* cr = cairo_create(surface);
    int status = 0;
    {
        Layout text(cr, "DejaVu Sans 12", true), code128(cr, "ZPX Bar Space 24", false),
            ean13(cr, "ZPX EAN UPC 36", false);
        for (const Record& r : records) {
            DrawText(cr, text.layout, r.name, kNameFrame);
            DrawText(cr, text.layout, r.city, kCityFrame);
            DrawText(cr, text.layout, RunningText(r), kRunningFrame, true);
            DrawText(cr, text.layout, r.id, kCode128TextFrame);
            const Symbol bars = Encode(BARCODE_CODE128, r.id, -1), ean = Encode(BARCODE_EANX, r.ean, -1),
                         qr = Encode(BARCODE_QRCODE, kUrlPrefix + r.id, 2);
            const std::string barsText = bars ? Code128Text(bars.get()) : "", eanText = ean ? EAN13Text(ean.get()) : "",
                              qrText = qr ? QRText(qr.get()) : "";
            const bool drawn = DrawPicture(cr, placed.Image(r.picture), kPictureFrame) &&
                               DrawSheet(cr, placed.PDF(r.sheet), kSheetFrame) && !barsText.empty() &&
                               !eanText.empty() && !qrText.empty();
            if (!drawn) {
                std::fprintf(stderr, "%s: record %s cannot be drawn\n", argv[0], r.id.c_str());
                status = 1;
                break;
            }
            DrawText(cr, code128.layout, barsText, kCode128Frame);
            DrawText(cr, ean13.layout, eanText, kEAN13Frame);
            DrawQR(cr, qrText, qr->width, (qr->rows + 3) / 4, kQRFrame);
            cairo_show_page(cr);
        }
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "%s: %s cannot be written\n", argv[0], argv[4]);
        status = 1;
    }
    cairo_surface_destroy(surface);
    return status;
}
