// The frame tag helper (see FrameTagHelper.h): the common helper under the
// model plug-in's Corvane-mode IDs.
#include "engine/merge/FrameTagHelper.h"

#include "common/FrameTagHelper.h"
#include "common/ModelInterfaces.h"

namespace {
using Helper = FrameTagHelper<VXCVFrameTagTraits<IID_IVXCVFRAMETAGDATA, kVXCVFrameTagSetDataCmdBoss>>;
}  // namespace

int16 VXCVFrameTagHelper::HasFrameTagData(const UIDList& items) const { return Helper::HasFrameTagData(items); }

int32 VXCVFrameTagHelper::CollectTagNames(const UIDList& items, K2Vector<PMString>& names) const
{
    return Helper::CollectTagNames(items, names);
}

void VXCVFrameTagHelper::KeepTaggedItems(UIDList& items) const { Helper::KeepTaggedItems(items); }

int32 VXCVFrameTagHelper::ApplyFrameTagData(const UIDList& items, const PMString& name) const
{
    return Helper::ApplyTagNameKeepingRecords(items, name);
}
