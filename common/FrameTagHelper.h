// The frame-tag helper of every plug-in that keeps tag data on page items:
// what its frame selection suite asks of that data (whether a list holds
// tagged items, their tag names, which of them are tagged, one tag name set
// on all of them). Written once; a plug-in instantiates it with its own
// traits: the data interface type, its interface ID, the set-data command
// class and how a command's data takes over an item's record. Stateless.
//
// Design notes.
//  - ApplyFrameTagData is one set-data command over the whole list whose data
//    holds only the tag name: the command gives every item its record (empty
//    strings, flags 0, no blob), so it clears the items' tag data; one undo
//    step.
//  - ApplyTagNameKeepingRecords changes only the tag name: every item keeps
//    its own owner name, texts, flags and blob; one command per item, all in
//    one sequence: one undo step, rolled back whole when one of them fails.
//
// Traits:
//   using Data = <the page-item data interface>;
//   static PMIID DataIID();
//   static ClassID SetDataCmd();
//   static void CopyRecord(Data& to, const Data& from);  // strings, flags, a blob copy
#pragma once

#include <algorithm>

#include "common/ModelInterfaces.h"
#include "common/PluginFamilies.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ICommand.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/K2Vector.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"

template <class Traits>
class FrameTagHelper {
public:
    using Data = typename Traits::Data;

    // 1 at the first item that carries the data; 0 for none or an empty list.
    static int16 HasFrameTagData(const UIDList& items)
    {
        for (UID uid : items)
            if (TagData(items, uid))
                return 1;
        return 0;
    }
    // Appends the tag name of each tagged item unless names holds it;
    // answers the number of items in the list.
    static int32 CollectTagNames(const UIDList& items, K2Vector<PMString>& names)
    {
        for (UID uid : items) {
            InterfacePtr<Data> tag = TagData(items, uid);
            if (!tag)
                continue;
            const PMString name = tag->GetTagName();
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.Append(name);
        }
        return items.Length();
    }
    // Removes, from the end, the items without the data; the others keep
    // their order.
    static void KeepTaggedItems(UIDList& items)
    {
        for (int32 i = items.Length() - 1; i >= 0; --i)
            if (!TagData(items, items[i]))
                items.Remove(i);
    }
    // One set-data command over the list, its data holding the tag name: the
    // command's result (0 on success); 1 for an empty list (no command is
    // made) or a command or data not had.
    static int32 ApplyFrameTagData(const UIDList& items, const PMString& name)
    {
        if (items.IsEmpty())
            return 1;
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(Traits::SetDataCmd()));
        InterfacePtr<Data> data(cmd, Traits::DataIID());
        if (!cmd || !data)
            return 1;
        data->SetTagName(name);
        cmd->SetItemList(items);
        return CmdUtils::ProcessCommand(cmd);
    }
    // Sets the name on every item keeping its record: the host's result (0 on
    // success); 1 for an empty list (no command is made), or when an item
    // lacks the data or a command or its data cannot be had.
    static int32 ApplyTagNameKeepingRecords(const UIDList& items, const PMString& name)
    {
        if (items.IsEmpty())
            return 1;
        ICommandSequence* sequence = CmdUtils::BeginCommandSequence();
        if (!sequence)
            return 1;
        int32 answer = 0;
        for (UID uid : items) {
            InterfacePtr<Data> own = TagData(items, uid);
            InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(Traits::SetDataCmd()));
            InterfacePtr<Data> data(cmd, Traits::DataIID());
            if (!own || !cmd || !data) {
                answer = 1;
                break;
            }
            Traits::CopyRecord(*data, *own);
            data->SetTagName(name);
            cmd->SetItemList(UIDList(UIDRef(items.GetDataBase(), uid)));
            answer = CmdUtils::ProcessCommand(cmd);
            if (answer != 0)
                break;
        }
        if (answer != 0)
            CmdUtils::AbortCommandSequence(sequence);
        else
            CmdUtils::EndCommandSequence(sequence);
        return answer;
    }

private:
    static InterfacePtr<Data> TagData(const UIDList& items, UID uid)
    {
        return InterfacePtr<Data>(items.GetDataBase(), uid, Traits::DataIID());
    }
};

// The traits of the skeleton's own page-item data (PluginFamilies.h), under
// a plug-in's interface ID and command class.
template <PMIID kDataIID, ClassID kSetDataCmd>
struct PluginFrameTagTraits {
    using Data = IPluginFrameTagData;
    static PMIID DataIID() { return kDataIID; }
    static ClassID SetDataCmd() { return kSetDataCmd; }
    static void CopyRecord(Data& to, const Data& from)
    {
        to.SetAll(from.GetString1(), from.GetString2(), from.GetString3(), from.GetString4(), from.GetFlags(),
                  from.CopyData());
    }
};

// The traits of the model plug-in's tag data (ModelInterfaces.h).
template <PMIID kDataIID, ClassID kSetDataCmd>
struct VXCVFrameTagTraits {
    using Data = IVXCVFrameTagData;
    static PMIID DataIID() { return kDataIID; }
    static ClassID SetDataCmd() { return kSetDataCmd; }
    static void CopyRecord(Data& to, const Data& from)
    {
        to.SetAll(from.GetOwnerName(), from.GetSecondText(), from.GetThirdText(), from.GetFourthText(),
                  from.GetFlags(), from.CopyBlob());
    }
};
