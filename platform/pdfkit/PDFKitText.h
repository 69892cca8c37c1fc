// The kit's text drawing: the text items of the edited pages, and the
// values of the form fields made, rendered by cairo and Pango into one PDF,
// a page of each page's or field's size, which the kit then lays over the
// pages and into the fields' appearances as form XObjects (PDFKit.cpp). One
// document for all of them embeds one subset of each face, however many
// pages and fields use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pdfkit {

struct TextFont {
    std::string family = "Sans";
    uint32_t style = 0;
    double size = 12;
};

struct TextItem {
    TextFont font;
    bool formatted = false;         // wrapped into the rectangle
    bool oneLine = false;           // formatted: not wrapped, centred between bottom and top
    double x = 0, y = 0;            // the baseline start of a line
    double left = 0, bottom = 0, right = 0, top = 0;   // the rectangle of formatted text
    int32_t align = 0;
    std::string text;
    // Page space of the coordinates above (a b c d e f): the item is drawn
    // as if the page's coordinates had been transformed by it.
    double matrix[6] = {1, 0, 0, 1, 0, 0};
};

// Whether fontconfig has a face of this family (compared without case).
bool FontFamilyInstalled(const std::string& family);

// The text of one page: its items, drawn on width by height points (user
// space from 0,0).
struct TextPage {
    double width = 0, height = 0;
    std::vector<TextItem> items;
};

// One page of the rendered PDF as part of a text page: laid over it under
// `matrix` (from the rendered page's space to the text page's).
struct TextLayer {
    size_t drawnPage = 0;
    double matrix[6] = {1, 0, 0, 1, 0, 0};
};

// The pages as the bytes of one PDF; layers[i] are the rendered pages that
// make page i, in order. Most pages are one page of the PDF as it is; text
// too large for cairo is drawn smaller on pages of its own, scaled up again
// by its layer. False when cairo fails.
bool RenderTextPages(const std::vector<TextPage>& pages, std::string* pdf, std::vector<std::vector<TextLayer>>* layers);

}  // namespace pdfkit
