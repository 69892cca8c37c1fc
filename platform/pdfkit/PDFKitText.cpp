// Text items rendered by Pango on a cairo PDF surface (see PDFKitText.h).
#include "platform/pdfkit/PDFKitText.h"

#include <cairo-pdf.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace pdfkit {

namespace {

cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

PangoFontDescription* Describe(const TextFont& font)
{
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, font.family.c_str());
    pango_font_description_set_absolute_size(d, font.size * PANGO_SCALE);
    if (font.style & 0x1)
        pango_font_description_set_style(d, PANGO_STYLE_ITALIC);
    const uint32_t weight = font.style >> 20;
    if (weight >= 100 && weight <= 1000)
        pango_font_description_set_weight(d, PangoWeight(weight));
    const uint32_t width = (font.style >> 8) & 0xF;
    if (width >= 1 && width <= 9)
        pango_font_description_set_stretch(d, PangoStretch(width - 1));
    return d;
}

void ApplyLines(PangoLayout* layout, uint32_t style)
{
    PangoAttrList* list = pango_attr_list_new();
    if (style & 0x20)
        pango_attr_list_insert(list, pango_attr_underline_new(PANGO_UNDERLINE_DOUBLE));
    else if (style & 0x4)
        pango_attr_list_insert(list, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (style & 0x8)
        pango_attr_list_insert(list, pango_attr_strikethrough_new(TRUE));
    pango_layout_set_attributes(layout, list);
    pango_attr_list_unref(list);
}

void DrawItem(cairo_t* cr, PangoContext* context, double pageHeight, const TextItem& item)
{
    // cairo's space is top-down; the item's is PDF page space under its matrix.
    cairo_save(cr);
    cairo_matrix_t flip, m, both;
    cairo_matrix_init(&flip, 1, 0, 0, -1, 0, pageHeight);
    cairo_matrix_init(&m, item.matrix[0], item.matrix[1], item.matrix[2], item.matrix[3], item.matrix[4],
                      item.matrix[5]);
    cairo_matrix_multiply(&both, &m, &flip);
    cairo_set_matrix(cr, &both);
    pango_cairo_update_context(cr, context);
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* d = Describe(item.font);
    pango_layout_set_font_description(layout, d);
    pango_font_description_free(d);
    ApplyLines(layout, item.font.style);
    pango_layout_set_text(layout, item.text.c_str(), -1);
    // The layout's top-left corner in the item's (bottom-up) space; an
    // unformatted item's point is its first baseline.
    double x = item.x, y = item.y, drop = double(pango_layout_get_baseline(layout)) / PANGO_SCALE;
    if (item.formatted) {
        const double left = std::min(item.left, item.right), right = std::max(item.left, item.right);
        const double bottom = std::min(item.bottom, item.top), top = std::max(item.bottom, item.top);
        x = left;
        y = top;
        drop = 0;
        if (item.oneLine) {
            PangoRectangle logical;
            pango_layout_get_extents(layout, nullptr, &logical);
            const double width = double(logical.width) / PANGO_SCALE, height = double(logical.height) / PANGO_SCALE;
            if (item.align == 1)
                x = left + (right - left - width) / 2;
            else if (item.align == 2)
                x = right - width;
            y = top - (top - bottom - height) / 2;
        } else {
            pango_layout_set_width(layout, int((right - left) * PANGO_SCALE));
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
            switch (item.align) {
            case 1:
                pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
                break;
            case 2:
                pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
                break;
            case 3:
                pango_layout_set_justify(layout, TRUE);
                break;
            default:
                break;
            }
        }
    }
    cairo_translate(cr, x, y);
    cairo_scale(cr, 1, -1);
    cairo_move_to(cr, 0, -drop);
    pango_cairo_update_layout(cr, layout);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    g_object_unref(layout);
}

// The largest text, in points on the page, that cairo is asked to draw.
// FreeType refuses faces from 65,536 pixels per em (cairo then keeps the
// fonts it could not make), and cairo leaves out text that it pads by more
// than 10,240 units (its advance widest in the face times its size), so
// larger text is drawn smaller on a page of its own that the page shows
// scaled up: in the file it is the same text at the same size.
constexpr double kLargestDrawnSize = 1000;

// How much a matrix magnifies (the larger of its axes' lengths).
double Scale(const double m[6]) { return std::max(std::hypot(m[0], m[1]), std::hypot(m[2], m[3])); }

// The item, too large to draw, drawn smaller on a page of its own: the part
// of the item's space that falls on the page, shrunk by k, with the item
// shrunk the same; `matrix` lays that page over the page, so that the text
// shows where and as large as the item asks. False when the item's matrix
// flattens it to nothing.
bool Reduced(const TextPage& page, const TextItem& item, TextPage* alone, double matrix[6])
{
    const double* m = item.matrix;
    const double det = m[0] * m[3] - m[1] * m[2];
    if (!(std::fabs(det) > 1e-12))
        return false;
    const double k = item.font.size / kLargestDrawnSize;
    // The page's corners in the item's space, shrunk by k.
    double left = HUGE_VAL, bottom = HUGE_VAL, right = -HUGE_VAL, top = -HUGE_VAL;
    const std::pair<double, double> corners[] = {{0, 0}, {page.width, 0}, {0, page.height}, {page.width, page.height}};
    for (const auto& [px, py] : corners) {
        const double dx = px - m[4], dy = py - m[5];
        const double x = (m[3] * dx - m[2] * dy) / det / k, y = (m[0] * dy - m[1] * dx) / det / k;
        left = std::min(left, x);
        right = std::max(right, x);
        bottom = std::min(bottom, y);
        top = std::max(top, y);
    }
    TextItem small = item;
    small.font.size = kLargestDrawnSize;
    small.x = item.x / k - left;
    small.y = item.y / k - bottom;
    small.left = item.left / k - left;
    small.right = item.right / k - left;
    small.bottom = item.bottom / k - bottom;
    small.top = item.top / k - bottom;
    const double identity[6] = {1, 0, 0, 1, 0, 0};
    std::copy(identity, identity + 6, small.matrix);
    // At least a point each way: a larger page shows no more once scaled.
    *alone = TextPage{std::max(right - left, 1.0), std::max(top - bottom, 1.0), {std::move(small)}};
    const double scaled[6] = {k * m[0], k * m[1], k * m[2], k * m[3], m[4] + k * (left * m[0] + bottom * m[2]),
                              m[5] + k * (left * m[1] + bottom * m[3])};
    if (!std::all_of(scaled, scaled + 6, [](double v) { return std::isfinite(v); }))
        return false;
    std::copy(scaled, scaled + 6, matrix);
    return true;
}

}  // namespace

bool FontFamilyInstalled(const std::string& family)
{
    if (family.empty())
        return false;
    // A configuration of its own, dropped afterwards: the library's current
    // one is the host's to keep and reset.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config)
        return false;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(config, pattern, objects);
    const bool found = fonts && fonts->nfont > 0;
    if (fonts)
        FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return found;
}

bool RenderTextPages(const std::vector<TextPage>& pages, std::string* pdf, std::vector<std::vector<TextLayer>>* layers)
{
    pdf->clear();
    layers->assign(pages.size(), {});
    if (pages.empty())
        return false;
    // What cairo draws: each page's items in order, in runs of items drawn as
    // they are and, between them, each item too large for it on its own page.
    std::vector<TextPage> drawn;
    for (size_t i = 0; i < pages.size(); ++i) {
        bool run = false;
        for (const TextItem& item : pages[i].items) {
            if (item.font.size * Scale(item.matrix) <= kLargestDrawnSize) {
                if (!run) {
                    (*layers)[i].push_back({drawn.size(), {1, 0, 0, 1, 0, 0}});
                    drawn.push_back({pages[i].width, pages[i].height, {}});
                }
                drawn.back().items.push_back(item);
                run = true;
                continue;
            }
            TextLayer layer{drawn.size(), {}};
            TextPage alone;
            if (Reduced(pages[i], item, &alone, layer.matrix)) {
                drawn.push_back(std::move(alone));
                (*layers)[i].push_back(layer);
            }
            run = false;
        }
        if ((*layers)[i].empty()) {
            (*layers)[i].push_back({drawn.size(), {1, 0, 0, 1, 0, 0}});
            drawn.push_back({pages[i].width, pages[i].height, {}});
        }
    }
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(&AppendBytes, pdf, drawn[0].width, drawn[0].height);
    cairo_t* cr = cairo_create(surface);
    // A font map of its own, dropped with its fonts when the pages are drawn:
    // the default one would keep them for the rest of the process.
    PangoFontMap* map = pango_cairo_font_map_new();
    PangoContext* context = pango_font_map_create_context(map);
    // Outlines at their design advances: rounding them to whole points
    // scrambles small text (a 1-point preview piles its letters up).
    pango_context_set_round_glyph_positions(context, FALSE);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    for (const TextPage& page : drawn) {
        cairo_pdf_surface_set_size(surface, page.width, page.height);
        cairo_set_source_rgb(cr, 0, 0, 0);
        for (const TextItem& item : page.items)
            DrawItem(cr, context, page.height, item);
        cairo_show_page(cr);
    }
    g_object_unref(context);
    g_object_unref(map);
    const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const bool finished = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok && finished && !pdf->empty();
}

}  // namespace pdfkit
