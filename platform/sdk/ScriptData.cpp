// Script data values and the script objects that stand for scripting targets.
#include "ScriptData.h"

#include <cmath>
#include <string>
#include <limits>

#include "IApplication.h"
#include "IDataBase.h"
#include "IScript.h"
#include "ISession.h"
#include "ObjectModel.h"

namespace {

// Stands for the application, a document or a page item. It owns its own
// reference count and hands every other interface query to the object it
// stands for, so providers reach the item's interfaces (and its boss, for
// GetDataBase and GetUID) through it.
class ScriptTarget final : public IScript {
public:
    ScriptTarget(ScriptObjectKind kind, const UIDRef& ref, int32 start = 0, int32 length = 0)
        : fKind(kind), fRef(ref), fStart(start), fLength(length)
    {
    }

    IPMUnknown* QueryInterface(PMIID iid) const override
    {
        if (iid == IID_ISCRIPT) {
            AddRef();
            return const_cast<ScriptTarget*>(this);
        }
        if (fKind == ScriptObjectKind::Application) {
            ISession* session = GetExecutionContextSession();
            if (!session)
                return nullptr;
            InterfacePtr<IApplication> app(session->QueryApplication());
            return app ? app->QueryInterface(iid) : nullptr;
        }
        return hostsdk::InstantiateUID(fRef.db, fRef.uid, iid);
    }
    void AddRef() const override { ++fRefs; }
    void Release() const override
    {
        if (--fRefs == 0)
            delete this;
    }
    ScriptObjectKind GetObjectKind() const override { return fKind; }
    UIDRef GetObjectRef() const override { return fRef; }
    int32 GetTextStart() const override { return fStart; }
    int32 GetTextLength() const override { return fLength; }

private:
    ~ScriptTarget() override = default;

    ScriptObjectKind fKind;
    UIDRef fRef;
    int32 fStart;
    int32 fLength;
    mutable int32 fRefs = 1;
};

bool WholeInt32(PMReal r)
{
    return std::isfinite(r) && r == std::trunc(r) && r >= double(std::numeric_limits<int32>::min()) &&
           r <= double(std::numeric_limits<int32>::max());
}

}  // namespace

namespace hostsdk {
IScript* CreateScriptObject(ScriptObjectKind kind, const UIDRef& ref)
{
    return new ScriptTarget(kind, kind == ScriptObjectKind::Application ? UIDRef() : ref);
}

IScript* CreateTextScriptObject(const UIDRef& story, int32 start, int32 length)
{
    return new ScriptTarget(ScriptObjectKind::Text, story, start < 0 ? 0 : start, length < 0 ? 0 : length);
}
}  // namespace hostsdk

UIDRef GetUIDRef(const IPMUnknown* object)
{
    if (!object)
        return UIDRef();
    if (auto* script = static_cast<IScript*>(object->QueryInterface(IID_ISCRIPT))) {
        UIDRef ref = script->GetObjectRef();
        script->Release();
        return ref;
    }
    return UIDRef(hostsdk::GetDataBase(object), hostsdk::GetUID(object));
}

void ScriptData::SetNothing()
{
    Clear();
    fType = kNothing;
}

void ScriptData::SetBoolean(bool16 value)
{
    Clear();
    fType = kBoolean;
    fBool = value != 0;
}

ErrorCode ScriptData::GetBoolean(bool16* value) const
{
    if (fType == kBoolean)
        *value = fBool ? 1 : 0;
    else if (fType == kInt32)
        *value = fInt != 0 ? 1 : 0;
    else
        return kScriptWrongTypeError;
    return kSuccess;
}

void ScriptData::SetInt32(int32 value)
{
    Clear();
    fType = kInt32;
    fInt = value;
}

ErrorCode ScriptData::GetInt32(int32* value) const
{
    if (fType == kInt32)
        *value = fInt;
    else if (fType == kReal && WholeInt32(fReal))
        *value = int32(fReal);
    else
        return kScriptWrongTypeError;
    return kSuccess;
}

ErrorCode ScriptData::GetInt16(int16* value) const
{
    int32 v = 0;
    if (GetInt32(&v) != kSuccess || v < std::numeric_limits<int16>::min() || v > std::numeric_limits<int16>::max())
        return kScriptWrongTypeError;
    *value = int16(v);
    return kSuccess;
}

void ScriptData::SetPMReal(PMReal value)
{
    Clear();
    fType = kReal;
    fReal = value;
}

ErrorCode ScriptData::GetPMReal(PMReal* value) const
{
    if (fType == kReal)
        *value = fReal;
    else if (fType == kInt32)
        *value = fInt;
    else
        return kScriptWrongTypeError;
    return kSuccess;
}

void ScriptData::SetPMString(const PMString& value)
{
    Clear();
    fType = kString;
    fString = value;
}

ErrorCode ScriptData::GetPMString(PMString& value) const
{
    if (fType != kString)
        return kScriptWrongTypeError;
    value = fString;
    return kSuccess;
}

void ScriptData::SetWideString(const WideString& value) { SetPMString(value.GetPMString()); }

ErrorCode ScriptData::GetWideString(WideString& value) const
{
    if (fType != kString)
        return kScriptWrongTypeError;
    value = WideString(fString);
    return kSuccess;
}

void ScriptData::SetEnumeration(ScriptID value)
{
    Clear();
    fType = kEnumeration;
    fInt = int32(value.Get());
}

ErrorCode ScriptData::GetEnumeration(ScriptID* value) const
{
    if (fType != kEnumeration)
        return kScriptWrongTypeError;
    *value = ScriptID(uint32(fInt));
    return kSuccess;
}

void ScriptData::SetFile(const IDFile& file)
{
    Clear();
    fType = kFile;
    fString = PMString::FromUTF8(file.GetPath());
}

ErrorCode ScriptData::GetFile(IDFile* file, const RequestContext&) const
{
    if (fType != kFile && !(fType == kString && !fString.IsEmpty()))
        return kScriptWrongTypeError;
    file->SetPath(fString.GetUTF8String());
    return kSuccess;
}

void ScriptData::SetList(const ScriptListData& list)
{
    ScriptListData copy = list;   // the list may hold this value's own elements
    Clear();
    fType = kList;
    fList = std::move(copy);
}

ErrorCode ScriptData::GetList(ScriptListData& list) const
{
    if (fType != kList)
        return kScriptWrongTypeError;
    list = fList;
    return kSuccess;
}

ErrorCode ScriptData::GetValueAsString(PMString& text, const RequestContext& context) const
{
    text.Clear();
    switch (fType) {
    case kEmpty:
    case kNothing: break;
    case kBoolean: text = PMString(fBool ? "true" : "false"); break;
    case kInt32: text = PMString(std::to_string(fInt).c_str()); break;
    case kReal: text.AsNumber(fReal); break;
    case kString:
    case kFile: text = fString; break;
    case kEnumeration: {
        const uint32 v = uint32(fInt);
        const char code[5] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v), 0};
        text = PMString(code);
        break;
    }
    case kObject: text = PMString(fIsApplication ? "[object Application]" : "[object Object]"); break;
    case kList:
        for (size_t i = 0; i < fList.size(); ++i) {
            if (i > 0)
                text.Append(",");
            PMString element;
            fList[i].GetValueAsString(element, context);
            text.Append(element);
        }
        break;
    }
    text.SetTranslatable(false);
    return kSuccess;
}

void ScriptData::SetObject(const IScript* object)
{
    if (!object) {
        SetNothing();
        return;
    }
    if (object->GetObjectKind() == ScriptObjectKind::Application) {
        SetApplication();
        return;
    }
    SetObject(object->GetObjectRef());
}

void ScriptData::SetObject(const UIDRef& ref)
{
    Clear();
    if (!ref.db || ref.uid == kInvalidUID) {
        fType = kNothing;
        return;
    }
    fType = kObject;
    fRef = ref;
}

void ScriptData::SetApplication()
{
    Clear();
    fType = kObject;
    fIsApplication = true;
}

IScript* ScriptData::QueryObject(const RequestContext&) const
{
    if (fType != kObject)
        return nullptr;
    if (fIsApplication)
        return hostsdk::CreateScriptObject(ScriptObjectKind::Application, UIDRef());
    ScriptObjectKind kind = ScriptObjectKind::PageItem;
    if (fRef.db->GetRootUID() == fRef.uid)
        kind = ScriptObjectKind::Document;
    else if (fRef.db->GetClass(fRef.uid) == kTableModelBoss)
        kind = ScriptObjectKind::Table;
    else if (fRef.db->GetClass(fRef.uid) == kTableCellBoss)
        kind = ScriptObjectKind::Cell;
    return hostsdk::CreateScriptObject(kind, fRef);
}

ErrorCode ScriptData::GetObjectRef(UIDRef* ref) const
{
    if (fType != kObject)
        return kScriptWrongTypeError;
    *ref = fRef;
    return kSuccess;
}

bool operator==(const ScriptData& a, const ScriptData& b)
{
    if (a.fType != b.fType)
        return false;
    switch (a.fType) {
    case ScriptData::kEmpty:
    case ScriptData::kNothing:
        return true;
    case ScriptData::kBoolean:
        return a.fBool == b.fBool;
    case ScriptData::kInt32:
    case ScriptData::kEnumeration:
        return a.fInt == b.fInt;
    case ScriptData::kReal:
        return a.fReal == b.fReal;
    case ScriptData::kString:
    case ScriptData::kFile:
        return a.fString == b.fString;
    case ScriptData::kObject:
        return a.fIsApplication == b.fIsApplication && a.fRef == b.fRef;
    case ScriptData::kList:
        return a.fList == b.fList;
    }
    return false;
}
