// The two adornments that show the engine's data while a document is drawn:
// a label above each control frame naming its kind, and a coloured bar (with
// rule and style marks) under each text run that carries a Corvane data tag.
// The host calls them as it draws a page; output passes (draw flag 0x200)
// get the label never and the bar only with drawTagsInAllPasses.
#pragma once

struct PlugInInfo;

// The label on every spline and group item, the bar on the data-tag text
// attribute of product mode 0.
void AddTagAdornmentClasses(PlugInInfo& info);
