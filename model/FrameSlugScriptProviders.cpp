// The model plug-in's members of the frame-slug script provider family
// (common/FrameSlugScriptProvider.h): 'CVsd' (Corvane) and 'VXsd' (Tarifex)
// read and replace the whole blob of a page item's frame tag data. A put
// stores the blob through the set-data command only, so that it is undoable
// and the link adornment follows it, then marks the special items of the
// blob with their adornments.
#include "common/FrameSlugScriptProvider.h"
#include "model/ModelBlobs.h"
#include "model/SlugTagsIDs.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/IClassIDData.h"

namespace {

void AddAdornment(const UIDRef& item, ClassID adornment)
{
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kAddPageItemAdornmentCmdBoss));
    InterfacePtr<IClassIDData> data(cmd, IID_ICLASSIDDATA);
    if (!cmd || !data)
        return;
    data->Set(adornment);
    cmd->SetItemList(UIDList(item));
    CmdUtils::ProcessCommand(cmd);
}

template <ScriptID Property, int16 Mode>
struct ModelFrameSlug {
    static constexpr ScriptID kProperty = Property;

    static bool GetSlug(const UIDRef& item, PMString* text)
    {
        InterfacePtr<IVXCVFrameTagData> tag(item, FrameTagDataIID(Mode));
        if (!tag)
            return false;
        *text = HexTextOf(tag->GetBlobPtr(), tag->GetBlobSize());
        return true;
    }

    static ErrorCode PutSlug(const UIDRef& item, Ptr block)
    {
        InterfacePtr<IVXCVFrameTagData> tag(item, FrameTagDataIID(Mode));
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(FrameTagSetDataCmdClass(Mode)));
        InterfacePtr<IVXCVFrameTagData> cmdData(cmd, IID_IVXCVFRAMETAGDATA);
        if (!tag || !cmd || !cmdData) {
            DisposePtr(block);
            return kFailure;
        }
        const int32 flags = 0;
        cmdData->SetAll(PMString(ModelOwnerName(Mode)), PMString(kTagSecondText), PMString(kTagThirdText),
                        PMString(kTagFourthText), &flags, block);
        cmd->SetItemList(UIDList(item));
        const ErrorCode rc = CmdUtils::ProcessCommand(cmd);
        if (rc != kSuccess)
            return rc;

        // Marks of special items; whether they are there already is not asked.
        Ptr stored = cmdData->GetBlobPtr();
        if (slugtags::FindBlobItem(stored, FourCC("wzkH"), nullptr, nullptr))
            AddAdornment(item, kVXCVMarkerAdornmentBoss);
        if (slugtags::FindBlobItem(stored, FourCC("WZKq"), nullptr, nullptr)) {
            AddAdornment(item, kVXCVChartAdornmentBoss);
            AddAdornment(item, kVXCVChartAdornment2Boss);
        }
        if (slugtags::FindBlobItem(stored, FourCC("wzkG"), nullptr, nullptr))
            AddAdornment(item, kVXCVControlAdornmentBoss);
        return kSuccess;
    }
};

using VXCVFrameSlugScriptProvider =
    PluginFrameSlugScriptProvider<ModelFrameSlug<kVXCVFrameSlugProperty, kModelModeCorvane>>;
using VXFrameSlugScriptProvider = PluginFrameSlugScriptProvider<ModelFrameSlug<kVXFrameSlugProperty, kModelModeTarifex>>;
CREATE_PMINTERFACE(VXCVFrameSlugScriptProvider, kVXCVFrameSlugScriptProviderImpl);
CREATE_PMINTERFACE(VXFrameSlugScriptProvider, kVXFrameSlugScriptProviderImpl);

}  // namespace
