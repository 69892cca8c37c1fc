// Script data: one value crossing between a script and a script provider
// (a parameter, a property value or a return value), and the return-data
// entry that carries a value under a method or property ID.
//
// The getters convert where no information is lost (a whole real reads as
// int32, an int32 as a real, a path text as a file) and answer
// kScriptWrongTypeError otherwise, leaving the output unchanged.
#pragma once

#include <vector>

#include "IDFile.h"
#include "PMString.h"
#include "ScriptPublishing.h"
#include "UIDRef.h"
#include "WideString.h"

class IScript;

// Error codes of scripting requests.
constexpr ErrorCode kScriptParameterMissingError = 0x5C01;   // the script did not give the value
constexpr ErrorCode kScriptWrongTypeError = 0x5C02;          // the value is not of the type asked for
constexpr ErrorCode kScriptNotSupportedError = 0x5C03;       // the provider does not serve the ID
constexpr ErrorCode kScriptObjectGoneError = 0x5C04;         // the object's document has closed

// The request's context (which script, which engine). One engine here, so it
// carries nothing; getters take it for the callers' sake.
struct RequestContext {};

class ScriptData;
using ScriptListData = std::vector<ScriptData>;

class ScriptData {
public:
    enum Type : uint8 {
        kEmpty,         // no value
        kNothing,       // the script's null or undefined
        kBoolean,
        kInt32,
        kReal,
        kString,
        kEnumeration,   // a four-character enumerator
        kFile,
        kObject,        // the application, a document or a page item
        kList,
    };

    ScriptData() = default;
    Type GetType() const { return fType; }
    bool IsEmpty() const { return fType == kEmpty; }
    bool IsNothing() const { return fType == kNothing; }
    void Clear() { *this = ScriptData(); }

    void SetNothing();
    void SetBoolean(bool16 value);
    ErrorCode GetBoolean(bool16* value) const;
    void SetInt32(int32 value);
    ErrorCode GetInt32(int32* value) const;
    ErrorCode GetInt16(int16* value) const;
    void SetPMReal(PMReal value);
    ErrorCode GetPMReal(PMReal* value) const;
    void SetPMString(const PMString& value);
    ErrorCode GetPMString(PMString& value) const;
    void SetWideString(const WideString& value);
    ErrorCode GetWideString(WideString& value) const;
    void SetEnumeration(ScriptID value);
    ErrorCode GetEnumeration(ScriptID* value) const;
    void SetFile(const IDFile& file);
    // A file value, or a non-empty text taken as a path.
    ErrorCode GetFile(IDFile* file, const RequestContext& context = RequestContext()) const;
    void SetList(const ScriptListData& list);
    ErrorCode GetList(ScriptListData& list) const;

    // The value as text, as a script's String() gives it: "true" and "false",
    // decimal numbers, the text, a file's path, a list's values joined by
    // commas; empty for no value, "[object Kind]" for an object.
    ErrorCode GetValueAsString(PMString& text, const RequestContext& context = RequestContext()) const;

    // Objects. The application is the object with the null reference.
    void SetObject(const IScript* object);
    void SetObject(const UIDRef& ref);   // a document (its root UID) or a page item
    void SetApplication();
    // The object as a script object (AddRef'd); null when the value holds none.
    IScript* QueryObject(const RequestContext& context = RequestContext()) const;
    ErrorCode GetObjectRef(UIDRef* ref) const;   // its reference; the application: the null one
    bool IsApplication() const { return fType == kObject && fIsApplication; }

    friend bool operator==(const ScriptData& a, const ScriptData& b);
    friend bool operator!=(const ScriptData& a, const ScriptData& b) { return !(a == b); }

private:
    Type fType = kEmpty;
    bool fBool = false;
    bool fIsApplication = false;
    int32 fInt = 0;
    PMReal fReal = 0;
    PMString fString;   // strings; the path of files
    UIDRef fRef;
    ScriptListData fList;
};

// A value returned for one method or property.
class ScriptReturnData {
public:
    ScriptReturnData() = default;
    ScriptReturnData(ScriptID id, const ScriptData& value) : fID(id), fValue(value) {}
    ScriptID GetID() const { return fID; }
    void SetID(ScriptID id) { fID = id; }
    const ScriptData& GetReturnValue() const { return fValue; }
    void SetReturnValue(const ScriptData& value) { fValue = value; }

private:
    ScriptID fID;
    ScriptData fValue;
};
using ScriptReturnList = std::vector<ScriptReturnData>;
