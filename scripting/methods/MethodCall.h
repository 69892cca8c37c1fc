// The shape every script method of the scripting plug-in has: read the
// parameters one after another (a required one that is missing, or any one
// that does not convert, ends the method with that code before the worker
// runs), call one worker, and hand back one list: the worker's int16 status
// sign-extended, then the outputs. A worker answering -1 ends the method with
// -1 and no list. MethodCall carries the request, the target, the first
// error and the list being built.
//
// Document parameters go through ResolveDocumentParam, which never fails: an
// object, then an open document's file, then an open document's name, then
// the remembered current document (cleared once its document has closed).
#pragma once

#include "platform/sdk/IScript.h"
#include "platform/sdk/IScriptRequestData.h"
#include "platform/sdk/ScriptData.h"

constexpr ErrorCode kScriptWorkerFailed = -1;

enum class Need { kOptional, kRequired };

class MethodCall {
public:
    MethodCall(ScriptID method, IScriptRequestData* data, IScript* target)
        : fMethod(method), fData(data), fTarget(target)
    {
    }

    // Each read leaves the value as it was (the default) when an optional
    // parameter is not given; false once the method must end (Error()).
    bool Bool(ScriptID id, bool16* value, Need need = Need::kOptional);
    bool Int32(ScriptID id, int32* value, Need need = Need::kOptional);
    bool Int16(ScriptID id, int16* value, Need need = Need::kOptional);
    bool Real(ScriptID id, PMReal* value, Need need = Need::kOptional);
    bool String(ScriptID id, PMString* value, Need need = Need::kOptional);
    bool File(ScriptID id, IDFile* value, bool* given, Need need = Need::kOptional);
    // Text first; a non-empty text is then read as a file. *given false for
    // no value or empty text.
    bool StringOrFile(ScriptID id, IDFile* value, bool* given);
    UIDRef Document(ScriptID id) const;
    // The value as the script gave it (left empty when not given).
    bool Raw(ScriptID id, ScriptData* value, Need need = Need::kOptional);

    ErrorCode Error() const { return fError; }
    void Fail(ErrorCode code) { fError = code; }

    // False (the method ends with -1) when the worker answered -1.
    bool Take(int32 result);
    // A worker's status, then its outputs (texts and numbers), as the whole
    // list: Take, the outputs, then Finish. The outputs are read once the
    // worker has answered.
    template <class... Outputs>
    ErrorCode Answer(int32 result, const Outputs&... outputs)
    {
        if (!Take(result))
            return Error();
        (AddOutput(outputs), ...);
        return Finish();
    }
    void Add(const ScriptData& value) { fList.push_back(value); }
    void AddInt(int32 value);
    void AddText(const PMString& text);   // not translatable
    // The list as the method's return value; kSuccess.
    ErrorCode Finish();

    IScriptRequestData* Data() const { return fData; }
    IScript* Target() const { return fTarget; }

private:
    void AddOutput(const PMString& text) { AddText(text); }
    void AddOutput(int32 value) { AddInt(value); }
    bool Extract(ScriptID id, ScriptData* value, Need need, bool* given);

    ScriptID fMethod;
    IScriptRequestData* fData;
    IScript* fTarget;
    ErrorCode fError = kSuccess;
    ScriptListData fList;
};

UIDRef ResolveDocumentParam(IScriptRequestData* data, ScriptID id);

// The remembered current document (the plug-in's session-wide holder).
UIDRef GetCurrentDocument();
void SetCurrentDocument(const UIDRef& document);
