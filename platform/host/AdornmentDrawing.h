// Host side of adornments: the graphics port over cairo that adornments draw
// through, and the two calls with which the page renderer draws a page
// item's adornment (IAdornmentShape on its class) and the text adornments
// of a column's composed runs (ITextAdornment on the attribute classes of
// their overrides). Both draw in cr's user space, the spread's coordinates.
#pragma once

#include "platform/sdk/IDataBase.h"

using cairo_t = struct _cairo;

namespace host::render {

void DrawItemAdornments(cairo_t* cr, IDataBase* db, UID item, int32 drawFlags);
void DrawTextAdornments(cairo_t* cr, IDataBase* db, UID story, UID column, int32 drawFlags);

}  // namespace host::render
