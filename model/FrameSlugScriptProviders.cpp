// The frame-slug script properties: 'CVsd' (Corvane) and 'VXsd' (Tarifex)
// read and replace the whole blob of a page item's frame tag data as
// upper-case hexadecimal text. A put stores the blob through the set-data
// command only, so that it is undoable and the link adornment follows it,
// then marks the special items of the blob with their adornments.
#include "common/HexText.h"
#include "model/ModelBlobs.h"
#include "model/SlugTagsIDs.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CScriptProvider.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/IClassIDData.h"
#include "platform/sdk/IDataBase.h"

namespace {

struct SlugMode {
    ScriptID property;
    int16 mode;
};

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

template <const SlugMode& M>
class FrameSlugScriptProvider : public CScriptProvider {
public:
    explicit FrameSlugScriptProvider(IPMUnknown* boss) : CScriptProvider(boss) {}
    ~FrameSlugScriptProvider() override = default;

    ErrorCode HandleMethod(ScriptID id, IScriptRequestData* data, IScript* target) override
    {
        return CScriptProvider::HandleMethod(id, data, target);
    }

    ErrorCode AccessProperty(ScriptID id, IScriptRequestData* data, IScript* target) override
    {
        if (id != M.property)
            return CScriptProvider::AccessProperty(id, data, target);
        if (!target || !data)
            return kFailure;
        const UIDRef item = target->GetObjectRef();
        if (!item.db || !InterfacePtr<IPMUnknown>(item.db, item.db->GetRootUID(), IID_IDOCUMENT))
            return kFailure;
        InterfacePtr<IVXCVFrameTagData> tag(item, FrameTagDataIID(M.mode));
        if (!tag)
            return kFailure;
        if (data->IsPropertyPut())
            return Put(id, data, item);
        if (data->IsPropertyGet()) {
            ScriptData value;
            value.SetPMString(slugtags::HexTextOf(tag->GetBlobPtr(), tag->GetBlobSize()));
            return data->AppendReturnData(target, id, value);
        }
        return kFailure;
    }

private:
    static ErrorCode Put(ScriptID id, IScriptRequestData* data, const UIDRef& item)
    {
        ScriptData value;
        const ErrorCode err = data->ExtractRequestData(id, value);
        if (err != kSuccess)
            return err;
        PMString text;
        if (value.GetPMString(text) != kSuccess)
            text.Clear();
        // Not hexadecimal, or an odd number of digits: nothing changes.
        Ptr block = nullptr;
        if (HexTextToPtr(text, &block) != 0)
            return kFailure;

        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(FrameTagSetDataCmdClass(M.mode)));
        InterfacePtr<IVXCVFrameTagData> cmdData(cmd, IID_IVXCVFRAMETAGDATA);
        if (!cmd || !cmdData) {
            DisposePtr(block);
            return kFailure;
        }
        const int32 flags = 0;
        cmdData->SetAll(PMString(ModelOwnerName(M.mode)), PMString(kTagSecondText), PMString(kTagThirdText),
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

constexpr SlugMode kCorvaneSlug{kVXCVFrameSlugProperty, kModelModeCorvane};
constexpr SlugMode kTarifexSlug{kVXFrameSlugProperty, kModelModeTarifex};
using VXCVFrameSlugScriptProvider = FrameSlugScriptProvider<kCorvaneSlug>;
using VXFrameSlugScriptProvider = FrameSlugScriptProvider<kTarifexSlug>;
CREATE_PMINTERFACE(VXCVFrameSlugScriptProvider, kVXCVFrameSlugScriptProviderImpl);
CREATE_PMINTERFACE(VXFrameSlugScriptProvider, kVXFrameSlugScriptProviderImpl);

}  // namespace
