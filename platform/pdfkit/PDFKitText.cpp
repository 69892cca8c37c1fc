// Text items rendered by Pango on a cairo PDF surface (see PDFKitText.h).
#include "platform/pdfkit/PDFKitText.h"

#include <cairo-pdf.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <strings.h>

#include <algorithm>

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

bool RenderTextPages(const std::vector<TextPage>& pages, std::string* pdf)
{
    pdf->clear();
    if (pages.empty())
        return false;
    cairo_surface_t* surface =
        cairo_pdf_surface_create_for_stream(&AppendBytes, pdf, pages[0].width, pages[0].height);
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
    for (const TextPage& page : pages) {
        cairo_pdf_surface_set_size(surface, page.width, page.height);
        cairo_set_source_rgb(cr, 0, 0, 0);
        for (const TextItem& item : page.items)
            DrawItem(cr, context, page.height, item);
        cairo_show_page(cr);
    }
    g_object_unref(context);
    g_object_unref(map);
    const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const bool finished = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return drawn && finished && !pdf->empty();
}

}  // namespace pdfkit
