// The product mode: one engine serves the merge product Corvane (mode 0) and
// the price product Tarifex (mode 1). The mode chooses the module interface
// that answers, the model plug-in's objects that hold the document data, the
// product's name and the data-tag attribute class, and four settings (mode
// flags A to D) that follow the mode: each mode keeps its own copy of them in
// the settings record, swapped into the live flags on a switch.
#pragma once

#include "platform/sdk/K2Types.h"

// "Tarifex" in mode 1, "Corvane" otherwise.
const char* GetProductName();
// The model plug-in's data-tag text attribute class of the current mode.
ClassID GetDataTagAttrClassID();
// Switches the mode. With onlyWhenChanged set and the mode already current,
// nothing happens. Otherwise the live flags are saved into the slot of the
// mode last saved and loaded from the new mode's slot, the settings are
// written, the mode becomes current and the rules plug-in is told (request
// 2031). Answers 0.
int16 SetProductMode(int16 mode, int16 onlyWhenChanged);
