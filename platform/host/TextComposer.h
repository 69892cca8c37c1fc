// Host side of text composition (TextComposer.cpp): a story's current
// composition into the columns of its frames, and the class definitions of
// the text-layout, thread, master-spread, layer and page-item editing pieces.
// Not part of the SDK surface; plug-ins see IComposeScanner, IFrameList and
// ITextFrameColumn.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/sdk/IComposeScanner.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IPathGeometry.h"

using cairo_t = struct _cairo;

namespace host::text {

struct Composition {
    std::vector<ComposedLine> lines;
    // Per line: the x offset (from the line's x) of each position from its
    // textStart to textStart + textSpan, so shapes need no layout later.
    std::vector<std::vector<PMReal>> carets;
    int32 lastComposed = 0;   // one past the last character the frames hold
    int32 textLength = 0;     // characters, the closing one aside
    struct Range {
        int32 start = 0, span = 0;
    };
    std::map<UID, Range> columns;   // by column item
    bool Overset() const { return lastComposed < textLength; }
};

// The story's composition, composed again when its text, attributes, frames
// or frame settings changed since the last call. Null when `story` is none.
// Valid until the next call for any story.
const Composition* Compose(IDataBase* db, UID story);
// Whether the story's kept composition is its composition now, so that
// reading it composes nothing (ITextFrameComposeState). Composes nothing.
bool IsComposed(IDataBase* db, UID story);

// Draws the story's lines that lie in `column` (its column item or
// text-on-path frame) onto cr, whose user space is the spread's coordinates;
// a text-on-path frame's lines go along `path`, given in cr's space.
void DrawColumnText(cairo_t* cr, IDataBase* db, UID story, UID column, const PMPath* path = nullptr);

// The family name as fontconfig spells it when it has the family (the test
// ignores case), else the metric-compatible family that fontconfig's alias
// rules bind to the name (Helvetica, Arial, Times, Courier ...); empty
// otherwise.
std::string FindFontFamily(const std::string& family);
// For a family the system lacks, the family fontconfig puts in its place when
// it has one of its own for it (Helvetica: its metric-compatible face); empty
// when fontconfig only falls back to its default face.
std::string FindMetricCompatibleFamily(const std::string& family);
// The width in points of the UTF-8 text in the family and style at the size,
// laid out as the composer lays out a line.
PMReal MeasureTextWidth(const std::string& family, const std::string& style, PMReal size, const std::string& utf8);

// Frees the font map, the compositions and what cairo and fontconfig keep of
// the fonts; called when the host stops, after its documents closed.
void ReleaseFonts();
// Moves whenever the fonts on offer may change (a font folder added, the
// fonts released): what was looked up about fonts holds while it stays.
uint64 FontsVersion();
// Poppler keeps the faces of fonts a placed PDF does not embed in a cache of
// its own for the life of the process; once it has drawn a page, ReleaseFonts
// keeps cairo's and fontconfig's font data, which that cache still uses.
void NoteFontsHeldByPoppler();
// Adds the fonts of a folder (the bar-code fonts beside the plug-ins) to
// fontconfig's current configuration, which the composer, the font manager
// and the export use; again after every ReleaseFonts.
void AddFontFolder(const std::string& folder);

}  // namespace host::text

namespace host::edit {
// Deep copies of items (PageItemEditing.cpp), each on top of its parent,
// moved by (dx, dy); columns of one story copied together share a new story.
// Inside a command; kInvalidUID entries when a copy failed.
std::vector<UID> DuplicateItems(IDataBase* db, const std::vector<std::pair<UID, UID>>& itemAndParent, PMReal dx,
                                PMReal dy);
}  // namespace host::edit

namespace host {
// The classes of the pieces above (called from DefineHostClasses).
void DefineTextLayoutClasses();    // TextComposer.cpp
void DefineThreadClasses();        // TextThreads.cpp
void DefineEditingClasses();       // PageItemEditing.cpp
void DefineSelectionClasses();     // Selections.cpp
void DefineSelectUtilsClasses();   // SelectUtils.cpp
void DefineFrontViewClasses();     // FrontView.cpp
void DefineMasterClasses();        // MasterSpreads.cpp
void DefineLayerClasses();         // Layers.cpp
void DefineFontClasses();          // Fonts.cpp
}  // namespace host
