// The frame-slug script provider family: a plug-in publishes its data of a
// page item to scripts as one string property of upper-case hexadecimal
// text, two digits per byte ('CVsd' and 'VXsd' of the model plug-in, 'RMsd'
// of the rules plug-in ...). Reading shows the bytes; writing takes digits
// (either case; blanks, tabs and line ends skipped) and stores the bytes
// through the member's own store, which keeps it undoable. A text that is
// not hexadecimal, or has an odd number of digits, changes nothing and
// answers a failure.
//
// A member supplies (GetFrameTagBlobText and PutFrameTagBlob below serve
// those that publish their frame tag data's blob):
//   static constexpr ScriptID kProperty;
//   static bool GetSlug(const UIDRef& item, PMString* hexText);   // false: the item has no such data
//   static ErrorCode PutSlug(const UIDRef& item, Ptr block);      // takes the block
#pragma once

#include "common/HexText.h"
#include "common/PluginFamilies.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CScriptProvider.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ICommand.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/ScriptData.h"

template <class Member>
class PluginFrameSlugScriptProvider : public CScriptProvider {
public:
    explicit PluginFrameSlugScriptProvider(IPMUnknown* boss) : CScriptProvider(boss) {}
    ~PluginFrameSlugScriptProvider() override = default;

    ErrorCode AccessProperty(ScriptID id, IScriptRequestData* data, IScript* target) override
    {
        if (id != Member::kProperty)
            return CScriptProvider::AccessProperty(id, data, target);
        if (!target || !data)
            return kFailure;
        const UIDRef item = target->GetObjectRef();
        // Page items of documents only.
        if (!item.db || !InterfacePtr<IPMUnknown>(item.db, item.db->GetRootUID(), IID_IDOCUMENT))
            return kFailure;
        if (data->IsPropertyPut())
            return Put(id, data, item);
        if (data->IsPropertyGet()) {
            PMString text;
            if (!Member::GetSlug(item, &text))
                return kFailure;
            ScriptData value;
            value.SetPMString(text);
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
        Ptr block = nullptr;
        if (HexTextToPtr(text, &block) != 0)
            return kFailure;
        return Member::PutSlug(item, block);
    }
};

// ---- The frame tag data's blob as the slug -----------------------------------------------
// What most members publish: the blob of their frame tag data (PluginFamilies.h)
// under iid.

inline bool GetFrameTagBlobText(PMIID iid, const UIDRef& item, PMString* text)
{
    InterfacePtr<IPluginFrameTagData> tag(item, iid);
    if (!tag)
        return false;
    *text = HexTextOf(tag->GetData(), tag->GetDataSize());
    return true;
}

// Stores the block (taken over) through the set-data command cmdBoss, whose
// data holds the owner name and the block, so that the put undoes. ran, when
// given, sees the command's data once the command has run.
inline ErrorCode PutFrameTagBlob(PMIID iid, ClassID cmdBoss, const char* owner, const UIDRef& item, Ptr block,
                                 void (*ran)(const UIDRef& item, const IPluginFrameTagData& data) = nullptr)
{
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(cmdBoss));
    InterfacePtr<IPluginFrameTagData> data(cmd, iid);
    if (!cmd || !data || !InterfacePtr<IPluginFrameTagData>(item, iid)) {
        DisposePtr(block);
        return kFailure;
    }
    PMString ownerName(owner);
    ownerName.SetTranslatable(false);
    data->SetAll(ownerName, PMString(), PMString(), PMString(), 0, block);
    cmd->SetItemList(UIDList(item));
    const ErrorCode result = CmdUtils::ProcessCommand(cmd);
    if (ran)
        ran(item, *data);
    return result;
}
