// The kit's text drawing: the text items of one edited page rendered by
// cairo and Pango into a one-page PDF of the page's size, which the kit then
// lays over the page as a form XObject (PDFKit.cpp).
#pragma once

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

// The items drawn on a page of width by height points (user space from 0,0)
// as the bytes of a one-page PDF; false when cairo fails.
bool RenderTextPage(double width, double height, const std::vector<TextItem>& items, std::string* pdf);

}  // namespace pdfkit
