// The handler pattern and the resolution of document parameters (see
// MethodCall.h).
#include "scripting/methods/MethodCall.h"

#include <filesystem>

#include "platform/sdk/IApplication.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IDocumentList.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/IUIDData.h"
#include "platform/sdk/IWorkspace.h"
#include "platform/sdk/InterfacePtr.h"
#include "scripting/core/ScriptingIDs.h"

namespace {

bool Valid(const UIDRef& ref) { return ref.db && ref.uid != kInvalidUID; }

InterfacePtr<IDocumentList> OpenDocuments()
{
    ISession* session = GetExecutionContextSession();
    InterfacePtr<IApplication> app(session ? session->QueryApplication() : nullptr);
    return InterfacePtr<IDocumentList>(app.get(), IID_IDOCUMENTLIST);
}

UIDRef RefOf(IDocument* doc)
{
    if (!doc)
        return UIDRef();
    IDataBase* db = doc->GetDocumentDataBase();
    return db ? UIDRef(db, db->GetRootUID()) : UIDRef();
}

InterfacePtr<IUIDData> CurrentDocumentHolder()
{
    ISession* session = GetExecutionContextSession();
    InterfacePtr<IWorkspace> workspace(session ? session->QueryWorkspace() : nullptr);
    return InterfacePtr<IUIDData>(workspace.get(), scripting_ids::kCurrentDocumentIID);
}

}  // namespace

UIDRef GetCurrentDocument()
{
    InterfacePtr<IUIDData> holder = CurrentDocumentHolder();
    return holder ? holder->GetRef() : UIDRef();
}

void SetCurrentDocument(const UIDRef& document)
{
    if (InterfacePtr<IUIDData> holder = CurrentDocumentHolder())
        holder->Set(document);
}

UIDRef ResolveDocumentParam(IScriptRequestData* data, ScriptID id)
{
    ScriptData value;
    if (data && data->ExtractRequestData(id, value) == kSuccess) {
        InterfacePtr<IScript> object(value.QueryObject(data->GetRequestContext()));
        if (object) {
            const UIDRef ref = GetUIDRef(object.get());
            if (Valid(ref))
                return ref;
        } else {
            InterfacePtr<IDocumentList> documents = OpenDocuments();
            IDFile file;
            std::error_code ec;
            if (documents && value.GetFile(&file, data->GetRequestContext()) == kSuccess &&
                std::filesystem::exists(file.GetPath(), ec)) {
                const UIDRef ref = RefOf(documents->FindDoc(file));
                if (Valid(ref))
                    return ref;
            }
            PMString name;
            if (documents && value.GetPMString(name) == kSuccess) {
                for (int32 i = 0; i < documents->GetDocCount(); ++i) {
                    IDocument* doc = documents->GetNthDoc(i);
                    if (doc && doc->GetName() == name) {
                        const UIDRef ref = RefOf(doc);
                        if (Valid(ref))
                            return ref;
                        break;
                    }
                }
            }
        }
    }

    const UIDRef remembered = GetCurrentDocument();
    if (!Valid(remembered))
        return UIDRef();
    if (InterfacePtr<IDocumentList> documents = OpenDocuments())
        for (int32 i = 0; i < documents->GetDocCount(); ++i)
            if (IDocument* doc = documents->GetNthDoc(i); doc && doc->GetDocumentDataBase() == remembered.db)
                return remembered;
    SetCurrentDocument(UIDRef());
    return UIDRef();
}

bool MethodCall::Extract(ScriptID id, ScriptData* value, Need need, bool* given)
{
    *given = false;
    if (const ErrorCode rc = fData->ExtractRequestData(id, *value); rc != kSuccess) {
        if (need == Need::kRequired) {
            fError = rc;
            return false;
        }
        return true;
    }
    *given = true;
    return true;
}

// One read: extract, then convert with the type's getter.
#define READ_WITH(getter)                                \
    ScriptData d;                                        \
    bool given = false;                                  \
    if (!Extract(id, &d, need, &given))                  \
        return false;                                    \
    if (!given)                                          \
        return true;                                     \
    if (const ErrorCode rc = (getter); rc != kSuccess) { \
        fError = rc;                                     \
        return false;                                    \
    }                                                    \
    return true

bool MethodCall::Bool(ScriptID id, bool16* value, Need need) { READ_WITH(d.GetBoolean(value)); }
bool MethodCall::Int32(ScriptID id, int32* value, Need need) { READ_WITH(d.GetInt32(value)); }
bool MethodCall::Int16(ScriptID id, int16* value, Need need) { READ_WITH(d.GetInt16(value)); }
bool MethodCall::Real(ScriptID id, PMReal* value, Need need) { READ_WITH(d.GetPMReal(value)); }
bool MethodCall::String(ScriptID id, PMString* value, Need need) { READ_WITH(d.GetPMString(*value)); }
bool MethodCall::Raw(ScriptID id, ScriptData* value, Need need)
{
    bool given = false;
    return Extract(id, value, need, &given);
}

#undef READ_WITH

bool MethodCall::File(ScriptID id, IDFile* value, bool* given, Need need)
{
    ScriptData d;
    if (!Extract(id, &d, need, given))
        return false;
    if (!*given)
        return true;
    if (const ErrorCode rc = d.GetFile(value, fData->GetRequestContext()); rc != kSuccess) {
        *given = false;
        fError = rc;
        return false;
    }
    return true;
}

bool MethodCall::StringOrFile(ScriptID id, IDFile* value, bool* given)
{
    ScriptData d;
    if (!Extract(id, &d, Need::kOptional, given))
        return false;
    if (!*given)
        return true;
    *given = false;
    PMString text;
    if (const ErrorCode rc = d.GetPMString(text); rc != kSuccess) {
        fError = rc;
        return false;
    }
    if (text.IsEmpty())
        return true;
    if (const ErrorCode rc = d.GetFile(value, fData->GetRequestContext()); rc != kSuccess) {
        fError = rc;
        return false;
    }
    *given = true;
    return true;
}

UIDRef MethodCall::Document(ScriptID id) const { return ResolveDocumentParam(fData, id); }

bool MethodCall::Take(int32 result)
{
    if (int16(result) == -1) {
        fError = kScriptWorkerFailed;
        return false;
    }
    AddInt(int16(result));
    return true;
}

void MethodCall::AddInt(int32 value)
{
    ScriptData d;
    d.SetInt32(value);
    fList.push_back(d);
}

void MethodCall::AddText(const PMString& text)
{
    PMString copy = text;
    copy.SetTranslatable(false);
    ScriptData d;
    d.SetPMString(copy);
    fList.push_back(d);
}

ErrorCode MethodCall::Finish()
{
    ScriptData list;
    list.SetList(fList);
    fData->AppendReturnData(fTarget, ScriptReturnData(fMethod, list));
    return kSuccess;
}
