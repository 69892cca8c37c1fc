// Host side of output: draws one page of a document with cairo, for the PDF
// and EPS exports and the print (ExportCommands.cpp, PrintCommands.cpp).
//
// A page shows its master pages' items (the master's parents first) and its
// spread's items that touch it, layer by layer in the spread's order (within
// a layer the master items first), each layer only when it is visible and
// prints unless the options say otherwise; master items that the page
// overrides are not drawn. Frames: their fill, their content (text columns,
// placed images, PDF pages and EPS graphics, clipped to the frame and to the
// graphic's clipping path), nested items, their stroke; then the text on
// their path; after each page item and each text column, the adornments
// that plug-ins add (AdornmentDrawing.h). Not drawn: tables, inline and
// anchored items in text.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/sdk/IAdornmentShape.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/PMRect.h"

using cairo_t = struct _cairo;

namespace host::render {

struct Options {
    bool includeHiddenLayers = false;
    bool includeNonPrintingLayers = false;
    // Room beyond the page edges that is drawn too (the output page grows by it).
    PMReal bleedTop = 0, bleedBottom = 0, bleedLeft = 0, bleedRight = 0;
    // Asked before each page item; true leaves it (and what is in it) out.
    std::function<bool(IDataBase* db, UID item)> skipItem;
    // Told after each page item that was drawn.
    std::function<void(IDataBase* db, UID item)> itemDrawn;
    // Asked for each top-level item before it is drawn, with cr in page
    // space (as DrawPage was given it); true: the caller has put the item on
    // the page itself (or left it out), so it is not drawn here.
    std::function<bool(cairo_t* cr, UID item)> drawTopLevel;
    // The pass's draw flags that adornments see: export and print carry
    // kDrawFlagPrintOrExport, the screen view none.
    int32 drawFlags = kDrawFlagPrintOrExport;
};

// The page's size in points (0 x 0 for no page).
PMRect PageSize(IDataBase* db, UID page);
// The page items a page shows at the top of their layers, in drawing order
// (master items first within each layer).
std::vector<UID> TopLevelItems(IDataBase* db, UID page, const Options& options);
// Draws the page onto cr: user space in points, the page's top-left corner
// at (bleedLeft, bleedTop). False with a reason when something could not be
// drawn (a placed file that cannot be read, an item whose transform cannot
// be drawn, which is left out); the rest is drawn all the same.
bool DrawPage(cairo_t* cr, IDataBase* db, UID page, const Options& options, std::string* why = nullptr);
// Draws one of the page's top-level items alone, where DrawPage would
// (page space, clipped to the page and its bleed); false when it is none of
// them or something in it could not be drawn.
bool DrawTopLevelItem(cairo_t* cr, IDataBase* db, UID page, UID item, const Options& options, std::string* why = nullptr);
// The page as a layout view shows it, written as a PNG at the resolution
// given: a screen pass (draw flags 0, which adornments see as
// kDrawFlagLayoutView), or with other flags the pass they
// name (kDrawFlagPrintOrExport: as export and print draw it).
bool WritePageView(IDataBase* db, UID page, const std::string& pngPath, double pixelsPerPoint = 1,
                   int32 drawFlags = 0, std::string* why = nullptr);
// Adds a reason why something was not drawn to a list of them ("; "
// between), each once.
void AddDrawingReason(std::string* reasons, const std::string& reason);

}  // namespace host::render
