// The SDK's sample graphic helper: the graphic frame of a placed graphic,
// and fill and stroke changes over a list of items, collected and applied
// with one graphic-attribute command (IGraphicStyle.h).
#pragma once

#include <vector>

#include "IGraphicStyle.h"
#include "UIDRef.h"

class SnpGraphicHelper {
public:
    SnpGraphicHelper() = default;
    explicit SnpGraphicHelper(const UIDList& items) : fItems(items) {}
    virtual ~SnpGraphicHelper() = default;

    // The graphic frame that holds a placed graphic (its parent, when that is
    // a graphic frame); a graphic frame answers itself; otherwise invalid.
    static UIDRef GetGraphicFrame(const UIDRef& item);
    const UIDList& GetItems() const { return fItems; }

    void SetFillColor(UID swatch) { fPending.push_back(GraphicAttributeUtils::FillColor(swatch)); }
    void SetStrokeColor(UID swatch) { fPending.push_back(GraphicAttributeUtils::StrokeColor(swatch)); }
    void SetStrokeWeight(PMReal points) { fPending.push_back(GraphicAttributeUtils::StrokeWeight(points)); }
    // Applies what was collected (nothing: success) and forgets it; the
    // command's error code.
    ErrorCode ApplyPending();

private:
    UIDList fItems;
    std::vector<GraphicAttribute> fPending;
};
