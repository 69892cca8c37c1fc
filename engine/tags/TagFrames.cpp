// The tag-frame test (see TagFrames.h).
#include "engine/tags/TagFrames.h"

#include <cmath>

#include "engine/pages/TextFrames.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IGraphicStyle.h"
#include "platform/sdk/IPageItemTypeUtils.h"
#include "platform/sdk/ISwatches.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"
#include "platform/sdk/Utils.h"

bool IsTagFrame(IDataBase* db, UID uid)
{
    if (!db || uid == kInvalidUID)
        return false;
    Utils<IPageItemTypeUtils> types;
    if (!types || !types->IsTextFrame(UIDRef(db, uid)))
        return false;
    InterfacePtr<IGraphicStyle> style(db, uid, IID_IGRAPHICSTYLE);
    if (!style)
        return false;
    InterfacePtr<ISwatch> swatch(db, style->GetStrokeSwatch(), IID_ISWATCH);
    if (!swatch || swatch->GetName() != PMString("C=0 M=100 Y=0 K=0"))
        return false;
    if (std::fabs(double(style->GetStrokeWeight()) - 10.0) > 1e-8 || !style->IsNonPrinting())
        return false;
    PMString text;
    GetFrameText(db, uid, text, 0, -1);
    return text.Contains(PMString("_ZPXTAGGEDTEXT_"));
}
