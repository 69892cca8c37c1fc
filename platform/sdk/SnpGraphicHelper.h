// The SDK's sample graphic helper: the graphic frame of a placed graphic.
#pragma once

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

private:
    UIDList fItems;
};
