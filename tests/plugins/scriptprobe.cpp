// A test plug-in for the scripting engine: a script provider that publishes
// one method on the application, one on documents and one property on page
// items.
//
// echoValues(flag, count, text[, extra]) answers the list [flag, count, text]
// (and extra when given) the way the product's methods answer: one return
// entry under the method's ID holding the list. A negative count fails with
// an error text; count 999 fails with a bare error code.
//
// doc.probeUndo() undoes the document's last step through the host's command
// processor, as a plug-in would; false when there was none.
//
// probeNote keeps a text per page item (by UIDRef) and writes each access to
// a journal that the test reads through ScriptProbeJournal().
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/sdk/CScriptProvider.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ICommandProcessor.h"
#include "platform/sdk/IPlugIn.h"
#include "platform/sdk/ScriptPublishing.h"

namespace {

constexpr ClassID kScriptProbeProviderBoss = 0x7B0010;
constexpr ImplementationID kScriptProbeProviderImpl = 0x7B0020;

constexpr ScriptID kEchoMethod = FourCC("ZPSt");
constexpr ScriptID kFlagParam = FourCC("Btst");
constexpr ScriptID kCountParam = FourCC("Itst");
constexpr ScriptID kTextParam = FourCC("Stst");
constexpr ScriptID kExtraParam = FourCC("Xtst");
constexpr ScriptID kNoteProperty = FourCC("PRnt");
constexpr ScriptID kUndoMethod = FourCC("ZPUn");

std::vector<std::string> gJournal;
std::map<std::pair<IDataBase*, UID>, PMString> gNotes;

class ScriptProbeProvider : public CScriptProvider {
public:
    explicit ScriptProbeProvider(IPMUnknown* boss) : CScriptProvider(boss) {}

    ErrorCode HandleMethod(ScriptID methodID, IScriptRequestData* data, IScript* target) override
    {
        if (methodID == kUndoMethod) {
            const UIDRef doc = target ? GetUIDRef(target) : UIDRef();
            ScriptData result;
            result.SetBoolean(doc.db && CmdUtils::GetCommandProcessor()->Undo(doc.db) == kSuccess);
            return data->SetReturnData(target, {ScriptReturnData(methodID, result)});
        }
        if (methodID != kEchoMethod)
            return CScriptProvider::HandleMethod(methodID, data, target);
        ScriptData value;
        bool16 flag = 0;
        int32 count = 0;
        PMString text;
        ErrorCode rc = data->ExtractRequestData(kFlagParam, value);
        if (rc == kSuccess)
            rc = value.GetBoolean(&flag);
        if (rc == kSuccess)
            rc = data->ExtractRequestData(kCountParam, value);
        if (rc == kSuccess)
            rc = value.GetInt32(&count);
        if (rc == kSuccess)
            rc = data->ExtractRequestData(kTextParam, value);
        if (rc == kSuccess)
            rc = value.GetPMString(text);
        if (rc != kSuccess)
            return rc;
        if (count < 0) {
            data->SetErrorString(PMString("count must not be negative"));
            return kFailure;
        }
        if (count == 999)
            return 999;

        ScriptListData list(3);
        list[0].SetBoolean(flag);
        list[1].SetInt32(count);
        list[2].SetPMString(text);
        ScriptData extra;
        if (data->ExtractRequestData(kExtraParam, extra) == kSuccess)
            list.push_back(extra);
        ScriptData result;
        result.SetList(list);
        gJournal.push_back(std::string("echo on ") +
                           (target->GetObjectKind() == ScriptObjectKind::Application ? "application" : "?"));
        return data->SetReturnData(target, {ScriptReturnData(methodID, result)});
    }

    ErrorCode AccessProperty(ScriptID propID, IScriptRequestData* data, IScript* target) override
    {
        if (propID != kNoteProperty)
            return CScriptProvider::AccessProperty(propID, data, target);
        if (!target || target->GetObjectKind() != ScriptObjectKind::PageItem)
            return kFailure;
        const UIDRef ref = GetUIDRef(target);
        if (!ref.db || ref.uid == kInvalidUID)
            return kFailure;
        const std::string where = "uid=" + std::to_string(ref.uid);
        if (data->IsPropertyPut()) {
            ScriptData value;
            PMString text;
            ErrorCode rc = data->ExtractRequestData(propID, value);
            if (rc == kSuccess && value.IsNothing()) {
                gNotes.erase({ref.db, ref.uid});
                gJournal.push_back("clear " + where);
                return kSuccess;
            }
            if (rc == kSuccess)
                rc = value.GetPMString(text);
            if (rc != kSuccess)
                return rc;
            gNotes[{ref.db, ref.uid}] = text;
            gJournal.push_back("put " + where + " " + text.GetUTF8String());
            return kSuccess;
        }
        if (data->IsPropertyGet()) {
            gJournal.push_back("get " + where);
            auto it = gNotes.find({ref.db, ref.uid});
            if (it == gNotes.end())
                return kSuccess;   // no value: the script reads undefined
            ScriptData value;
            value.SetPMString(it->second);
            return data->AppendReturnData(target, propID, value);
        }
        return kFailure;
    }
};
CREATE_PMINTERFACE(ScriptProbeProvider, kScriptProbeProviderImpl);

const ScriptPublishing gPublishing = {
    kScriptProbeProviderBoss,
    {
        {ScriptObjectKind::Application, ScriptElementKind::Method, "echoValues", kEchoMethod,
         {{"flag", kFlagParam, ScriptValueType::Boolean},
          {"count", kCountParam, ScriptValueType::Int32},
          {"text", kTextParam, ScriptValueType::String},
          {"extra", kExtraParam, ScriptValueType::Any, true}}},
        {ScriptObjectKind::Document, ScriptElementKind::Method, "probeUndo", kUndoMethod, {}},
        {ScriptObjectKind::PageItem, ScriptElementKind::Property, "probeNote", kNoteProperty, {},
         ScriptValueType::String},
    },
};

class ScriptProbePlugIn : public IPlugIn {
public:
    ScriptProbePlugIn()
    {
        fInfo.name = "scriptprobe";
        fInfo.prefix = 0x7B0000;
        fInfo.DefineClass(kScriptProbeProviderBoss, kInvalidClass,
                          {{IID_ISCRIPTPROVIDER, kScriptProbeProviderImpl}});
        fInfo.scripting = &gPublishing;
    }
    const PlugInInfo& GetInfo() const override { return fInfo; }

private:
    PlugInInfo fInfo;
};

}  // namespace

extern "C" IPlugIn* GetPlugIn()
{
    static ScriptProbePlugIn plugIn;
    return &plugIn;
}

extern "C" std::vector<std::string>* ScriptProbeJournal() { return &gJournal; }
