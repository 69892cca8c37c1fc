// The drawing surface that the host hands adornments: PostScript-like path,
// colour, line and text operations over the page being drawn. Coordinates
// are those the host set up for the call (the spread's for page items and
// text runs); y grows downwards. A port lives for one drawing call.
#pragma once

#include "IFontMgr.h"
#include "PMMatrix.h"
#include "PMString.h"

class IGraphicsPort {
public:
    virtual ~IGraphicsPort() = default;
    virtual void gsave() = 0;
    virtual void grestore() = 0;
    virtual void setrgbcolor(PMReal r, PMReal g, PMReal b) = 0;
    virtual void setlinewidth(PMReal width) = 0;
    virtual void newpath() = 0;
    virtual void moveto(PMReal x, PMReal y) = 0;
    virtual void lineto(PMReal x, PMReal y) = 0;
    virtual void rectanglepath(PMReal x, PMReal y, PMReal width, PMReal height) = 0;
    virtual void closepath() = 0;
    // Both consume the current path.
    virtual void fill() = 0;
    virtual void stroke() = 0;
    // Applies the matrix to the current transform.
    virtual void concat(const PMMatrix& m) = 0;
    // The current transform: the port's coordinates to the pixels of the
    // view (or page) being drawn; its inverse measures in pixels.
    virtual PMMatrix GetTransform() const = 0;
    // The font for show and the metrics below, scaled by the font matrix
    // (size, 0, 0, size, 0, 0 for a plain size). False without a font.
    virtual bool16 selectfont(const IPMFont* font, const PMMatrix& fontMatrix) = 0;
    // Text with its baseline origin at the current point.
    virtual void show(const PMString& text) = 0;
    // The advance width, ascent and descent (both positive) of the text in
    // the selected font; 0 without one.
    virtual PMReal stringwidth(const PMString& text) const = 0;
    virtual PMReal fontascent() const = 0;
    virtual PMReal fontdescent() const = 0;
};
