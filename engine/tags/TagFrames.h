// Tag frames of the older tagging scheme: text frames laid over the frames
// they describe, their markup ("<BT>", "<PR>" ...) in their text. They are
// recognised by their look and a marker text; the conversion visitors turn
// them into links and rules tags.
#pragma once

#include "platform/sdk/K2Types.h"

class IDataBase;

// A text frame with a 10-point, non-printing "C=0 M=100 Y=0 K=0" stroke
// whose text holds "_ZPXTAGGEDTEXT_". False whenever a part cannot be had.
bool IsTagFrame(IDataBase* db, UID uid);
