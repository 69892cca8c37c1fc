// Fill and stroke of page items: each page item carries its graphic style
// (IID_IGRAPHICSTYLE): a fill swatch and tint, a stroke swatch, tint and
// weight, and whether it prints. A swatch of kInvalidUID is none (nothing
// drawn); tints are percentages of the swatch (100 when not set), the weight
// is in points. The style persists with the document; the export draws it.
//
//   kApplyGraphicAttrCmdBoss: item list page items; data IGraphicAttrCmdData.
//     Applies each attribute of the data, in order, to every item. Fails for
//     an empty list or data, an item without a style, or a colour attribute
//     whose swatch is not a swatch of the items' document.
//   kSetNonPrintingCmdBoss: item list page items; data IBoolData (1: the
//     items do not print).
//
// SnpGraphicHelper (the SDK's sample helper) collects colour and weight
// changes over a list of items and applies them with one such command.
#pragma once

#include <vector>

#include "HostIDs.h"
#include "ICommand.h"
#include "IPMUnknown.h"
#include "UIDRef.h"

struct GraphicAttribute {
    enum Kind : int32 { kFillColor = 1, kFillTint, kStrokeColor, kStrokeTint, kStrokeWeight };
    int32 kind = 0;
    UID swatch = kInvalidUID;   // the colour attributes
    PMReal value = 0;           // tints (percent) and the weight (points)
};

class IGraphicStyle : public IPMUnknown {
public:
    virtual UID GetFillSwatch() const = 0;
    virtual PMReal GetFillTint() const = 0;
    virtual UID GetStrokeSwatch() const = 0;
    virtual PMReal GetStrokeTint() const = 0;
    virtual PMReal GetStrokeWeight() const = 0;
    virtual bool16 IsNonPrinting() const = 0;
    // Host side (the commands above).
    virtual void Apply(const GraphicAttribute& attribute) = 0;
    virtual void SetNonPrinting(bool16 nonPrinting) = 0;
};

class IGraphicAttrCmdData : public IPMUnknown {
public:
    virtual void AddAttribute(const GraphicAttribute& attribute) = 0;
    virtual const std::vector<GraphicAttribute>& GetAttributes() const = 0;
};

namespace GraphicAttributeUtils {
inline GraphicAttribute FillColor(UID swatch) { return {GraphicAttribute::kFillColor, swatch, 0}; }
inline GraphicAttribute FillTint(PMReal percent) { return {GraphicAttribute::kFillTint, kInvalidUID, percent}; }
inline GraphicAttribute StrokeColor(UID swatch) { return {GraphicAttribute::kStrokeColor, swatch, 0}; }
inline GraphicAttribute StrokeTint(PMReal percent) { return {GraphicAttribute::kStrokeTint, kInvalidUID, percent}; }
inline GraphicAttribute StrokeWeight(PMReal points) { return {GraphicAttribute::kStrokeWeight, kInvalidUID, points}; }
// A new apply command over the items (one reference for the caller); null
// for an empty list.
ICommand* CreateApplyCmd(const UIDList& items);
}  // namespace GraphicAttributeUtils
