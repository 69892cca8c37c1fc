// The variable-table and action-frame records as JSON (see AttributeRecords.h).
#include "engine/tags/AttributeRecords.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstring>

#include "common/JSONText.h"
#include "engine/shell/Alerts.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/tags/DataTagAttributes.h"
#include "engine/tags/DataTagManager.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/InterfacePtr.h"

namespace {

struct recordNames {
    const char* function;   // for the alerts: "EncodeVarTableAttrRec" ...
    const char* record;
    const char* criteria;
    const char* actions;
    const char* type;       // as the encoder's alert names it
    const char* parsed;     // as the decoder's parse alert names it
};

constexpr recordNames kTableNames{"VarTableAttrRec", "varTableAttrRec", "varTableCritList", "varTableActionList",
                                  "VarTableAttrRec", "VarTableAttrRec"};
constexpr recordNames kFrameNames{"ActionFrameAttrRec", "actionFrameAttrRec", "actionFrameCritList",
                                  "actionFrameActionList", "ActionFrameAttrRec", "actionFrameAttrRec"};

void Alert(const std::string& text) { ShowErrorString(PMString::FromUTF8(text)); }

void WriteList(rapidjson::Writer<rapidjson::StringBuffer>& w, const char* name,
               const std::vector<attrRecEntry>& list)
{
    w.Key(name);
    w.StartArray();
    for (const attrRecEntry& e : list) {
        const std::string arg = e.arg.GetUTF8String();
        w.StartObject();
        w.Key("item");
        w.Int(e.item);
        w.Key("arg");
        w.String(arg.data(), rapidjson::SizeType(arg.size()));
        w.Key("context");
        w.Int(e.context);
        w.EndObject();
    }
    w.EndArray();
}

// Mode 0's texts in every product mode: the records belong to no mode.
void CorvaneInfo(tagDataRec& info) { InitDataTagInfo(info, kCorvaneMode); }

// The text as a new pointer of exactly its length; null when none can be had.
Ptr CopyText(const std::string& text, const recordNames& names)
{
    Ptr p = NewPtr(Size(text.size()));
    if (!p) {
        Alert(std::string("Encode") + names.function + "(): Could not allocate memory for " + names.type +
              " JSON buffer.");
        return nullptr;
    }
    std::memcpy(p, text.data(), text.size());
    return p;
}

int32 IntMember(const rapidjson::Value& o, const char* name)
{
    const auto m = o.FindMember(name);
    return m != o.MemberEnd() && m->value.IsInt() ? m->value.GetInt() : 0;
}

void ReadList(const rapidjson::Value& array, std::vector<attrRecEntry>& list)
{
    for (const rapidjson::Value& v : array.GetArray()) {
        attrRecEntry e;
        if (v.IsObject()) {
            e.item = IntMember(v, "item");
            e.context = IntMember(v, "context");
            const auto arg = v.FindMember("arg");
            if (arg != v.MemberEnd() && arg->value.IsString())
                e.arg = PMString::FromUTF8(std::string(arg->value.GetString(), arg->value.GetStringLength()));
        }
        list.push_back(std::move(e));
    }
}

// Steps 3 to 7 of decoding, on text the caller owns.
int16 ParseRecord(const char* text, size_t length, attrRuleRec* record, const recordNames& names)
{
    record->criteria.clear();
    record->actions.clear();
    if (length == 0)
        return 0;
    rapidjson::Document json;
    if (!ParseJSONText(&json, text, length) || !json.IsObject()) {
        Alert(std::string("Decode") + names.function + "(): Cannot parse " + names.parsed + " JSON buffer.");
        return 1;
    }
    auto missing = [&](const char* member) {
        Alert(std::string("Decode") + names.function + "(): JSON object missing member '" + member + "'.");
        return int16(0);
    };
    const auto rec = json.FindMember(names.record);
    if (rec == json.MemberEnd() || !rec->value.IsObject())
        return missing(names.record);
    const auto crit = rec->value.FindMember(names.criteria);
    if (crit == rec->value.MemberEnd() || !crit->value.IsArray())
        return missing(names.criteria);
    ReadList(crit->value, record->criteria);
    const auto act = rec->value.FindMember(names.actions);
    if (act == rec->value.MemberEnd() || !act->value.IsArray())
        return missing(names.actions);
    ReadList(act->value, record->actions);
    record->status = 0;
    return 0;
}

int16 ParseBlob(Ptr blob, attrRuleRec* record, const recordNames& names)
{
    const size_t length = size_t(GetPtrSize(blob));
    const int16 result = ParseRecord(blob, length, record, names);
    DisposePtr(blob);
    return result;
}

}  // namespace

std::string WriteAttrRecJson(const attrRuleRec& record, bool table)
{
    const recordNames& names = table ? kTableNames : kFrameNames;
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("version");
    w.Int(1);
    w.Key(names.record);
    w.StartObject();
    WriteList(w, names.criteria, record.criteria);
    WriteList(w, names.actions, record.actions);
    w.EndObject();
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

bool IsBlankText(const std::u16string& text)
{
    return std::all_of(text.begin(), text.end(), [](char16_t c) {
        return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0x0B || c == 0x0C || c == 0x85 ||
               c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
               c == 0x202F || c == 0x205F || c == 0x3000;
    });
}

// ---- Tables ------------------------------------------------------------------------

int16 EncodeVarTableAttrRec(IPMUnknown* table, VarTableAttrRec* record)
{
    if (!record)
        return 1;
    record->status = -1;
    InterfacePtr<IVXCVDataTagManager> manager(QueryDataTagManager());
    if (!table || !manager)
        return 1;
    tagDataRec info;
    CorvaneInfo(info);
    Ptr text = CopyText(WriteAttrRecJson(*record, true), kTableNames);
    if (!text)
        return 1;
    if (const int16 err = manager->ApplyTableTag(table, info, text); err != 0) {
        ShowErrorKey("0x1B9B00kVXCVErrorApplySequenceFailed");
        return err;
    }
    record->status = 0;
    return 0;
}

int16 DecodeVarTableAttrRec(IPMUnknown* table, VarTableAttrRec* record)
{
    if (!record)
        return 1;
    record->status = -1;
    InterfacePtr<IVXCVDataTagManager> manager(QueryDataTagManager());
    if (!table || !manager)
        return 1;
    tagDataRec info;
    CorvaneInfo(info);
    Ptr blob = nullptr;
    if (const int16 err = manager->GetTableTag(table, info, &blob); err != 0) {
        if (blob)
            DisposePtr(blob);
        return err;
    }
    if (!blob)
        return 0;
    if (info[0] != PMString("Corvane")) {
        DisposePtr(blob);
        return 0;
    }
    return ParseBlob(blob, record, kTableNames);
}

int16 ClearVarTableAttrRec(IPMUnknown* table)
{
    InterfacePtr<IVXCVDataTagManager> manager(QueryDataTagManager());
    if (!table)
        return 1;
    if (manager) {
        tagDataRec info;
        CorvaneInfo(info);
        manager->ClearTableTag(table, info);
    }
    return 0;
}

// ---- Frames ------------------------------------------------------------------------

namespace {
bool ValidItem(IDataBase* db, UID uid) { return db && uid != kInvalidUID && db->IsValidUID(uid); }
}  // namespace

int16 EncodeActionFrameAttrRec(IDataBase* db, UID uid, ActionFrameAttrRec* record)
{
    if (!record)
        return 1;
    record->status = -1;
    InterfacePtr<IVXCVDataTagManager> manager(QueryDataTagManager());
    if (!ValidItem(db, uid) || !manager)
        return 1;
    tagDataRec info;
    CorvaneInfo(info);
    Ptr text = CopyText(WriteAttrRecJson(*record, false), kFrameNames);
    if (!text)
        return 1;
    if (const int16 err = manager->SetFrameActionBlob(db, uid, info, text); err != 0) {
        ShowErrorKey("0x1B9B00kVXCVErrorApplySequenceFailed");
        return err;
    }
    record->status = 0;
    return 0;
}

int16 DecodeActionFrameAttrRec(IDataBase* db, UID uid, ActionFrameAttrRec* record)
{
    if (!record)
        return 1;
    record->status = -1;
    InterfacePtr<IVXCVDataTagManager> manager(QueryDataTagManager());
    if (!ValidItem(db, uid) || !manager)
        return 1;
    tagDataRec info;
    CorvaneInfo(info);
    Ptr blob = nullptr;
    if (const int16 err = manager->GetFrameActionBlob(db, uid, info, &blob); err != 0) {
        if (blob)
            DisposePtr(blob);
        return err;
    }
    if (!blob)
        return 0;
    return ParseBlob(blob, record, kFrameNames);
}

int16 ClearActionFrameAttrRec(IDataBase* db, UID uid)
{
    InterfacePtr<IVXCVDataTagManager> manager(QueryDataTagManager());
    if (!ValidItem(db, uid) || !manager)
        return 1;
    tagDataRec info;
    CorvaneInfo(info);
    manager->ClearFrameActionBlob(db, uid, info);
    return 0;
}
