// Inside the scripting engine: what its parts (the engine and `app` in
// Scripting.cpp, published methods in ScriptProviders.cpp, the documents
// API in ScriptDocuments.cpp) share. Not for plug-ins.
//
// Duktape reports script errors by longjmp, which skips C++ destructors. So
// no native function calls a throwing Duktape operation while a C++ object
// with a destructor is alive in its frame or below it: values are read from
// script objects through the Safe* helpers (protected calls), and an error is
// pushed with PushError by an inner step and thrown by the native's outermost
// frame (`return duk_throw(ctx)`) once the C++ objects are gone.
#pragma once

#include <duktape.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/sdk/PMString.h"
#include "platform/sdk/ScriptData.h"
#include "platform/sdk/ScriptPublishing.h"
#include "platform/sdk/UIDRef.h"

class IScript;
class IScriptProvider;

namespace host::script {

// What a script object wrapper stands for. Pages are the host's own; the
// other kinds are those that plug-ins publish on (ScriptObjectKind). A text
// wrapper stands for a range of a story's characters.
enum class WrapperKind : int { Application = 0, Document = 1, PageItem = 2, Page = 3, Text = 4, Table = 5, Cell = 6 };
constexpr int kWrapperKinds = 7;

inline WrapperKind ToWrapperKind(ScriptObjectKind k)
{
    switch (k) {
    case ScriptObjectKind::Application: return WrapperKind::Application;
    case ScriptObjectKind::Document: return WrapperKind::Document;
    case ScriptObjectKind::PageItem: return WrapperKind::PageItem;
    case ScriptObjectKind::Text: return WrapperKind::Text;
    case ScriptObjectKind::Table: return WrapperKind::Table;
    case ScriptObjectKind::Cell: return WrapperKind::Cell;
    }
    return WrapperKind::Application;
}

// Text between Duktape (CESU-8) and the host's strings.
std::u16string GetUTF16(duk_context* ctx, duk_idx_t idx);   // a string value; empty otherwise
std::string GetUTF8(duk_context* ctx, duk_idx_t idx);
PMString GetPMString(duk_context* ctx, duk_idx_t idx);
void PushUTF16(duk_context* ctx, const std::u16string& text);
void PushUTF8(duk_context* ctx, const std::string& text);
void PushPMString(duk_context* ctx, const PMString& text);
// String() of any value; an error of the conversion is caught and its text used.
std::string SafeToUTF8(duk_context* ctx, duk_idx_t idx);

// Pushes an Error of the given Duktape type, blamed on the innermost script
// line, with `number` set when it is not 0. Throw it with duk_throw.
void PushError(duk_context* ctx, duk_errcode_t type, const std::string& message, ErrorCode number = 0);

// Protected reads: push the value, or the error it threw, and answer
// whether the read succeeded.
bool SafeGetProp(duk_context* ctx, duk_idx_t obj, const char* key);
bool SafeGetIndex(duk_context* ctx, duk_idx_t obj, duk_uarridx_t index);
// An array of the object's own enumerable keys.
bool SafeOwnKeys(duk_context* ctx, duk_idx_t obj);
// The length of an array (a Proxy of one may throw); on failure the error
// is pushed.
bool SafeLength(duk_context* ctx, duk_idx_t obj, duk_size_t* length);

// Any script value as script data, as a method parameter of type Any would
// be taken; a value that has no such form (a plain object, a function)
// becomes its String() text. Never throws; the stack is as it was.
void ToScriptData(duk_context* ctx, duk_idx_t idx, ScriptData* out);

// Script object wrappers. One wrapper per object per engine, so that
// scripts can compare objects with ===. The prototypes carry the methods.
void PushWrapper(duk_context* ctx, WrapperKind kind, const UIDRef& ref);
// A text wrapper: characters [start, start + length) of a story.
void PushTextWrapper(duk_context* ctx, const UIDRef& story, int32 start, int32 length);
// True when the value is a wrapper; its kind and reference.
bool GetWrapper(duk_context* ctx, duk_idx_t idx, WrapperKind* kind, UIDRef* ref);
// The range of a text wrapper (0 and 0 for other wrappers).
void GetTextRange(duk_context* ctx, duk_idx_t idx, int32* start, int32* length);
// A script object for a wrapper, as providers see it (AddRef'd).
IScript* CreateTarget(duk_context* ctx, duk_idx_t idx, WrapperKind kind, const UIDRef& ref);
// Detaches the wrappers of a database that is going away, so that they read
// as gone even when a later document gets the same address.
void ForgetWrappers(duk_context* ctx, const IDataBase* db);
// The prototype of a kind's wrappers (the application object for Application).
void PushPrototype(duk_context* ctx, WrapperKind kind);
// Defines a native function or accessor on the object at `obj`.
void DefineMethod(duk_context* ctx, duk_idx_t obj, const char* name, duk_c_function fn, duk_idx_t nargs,
                  duk_int_t magic = 0);
void DefineAccessor(duk_context* ctx, duk_idx_t obj, const char* name, duk_c_function getter,
                    duk_c_function setter, duk_int_t magic = 0);

// Resolves a path a script gives: relative paths are taken against the
// folder of the running script.
std::string ResolveScriptPath(const std::string& path);

// Published methods and properties of the loaded plug-ins, and the provider
// instances that serve them during one engine's life.
class Providers {
public:
    struct Element {
        ScriptElement def;
        ClassID provider;
        std::string plugIn;
    };

    Providers();
    ~Providers();   // releases the provider instances
    Providers(const Providers&) = delete;
    Providers& operator=(const Providers&) = delete;

    const std::vector<Element>& Elements() const { return fElements; }
    // Created on first use; null when the class has no IScriptProvider.
    IScriptProvider* Provider(ClassID cls);

private:
    std::vector<Element> fElements;
    std::map<ClassID, IScriptProvider*> fInstances;
};

// Puts the published elements on the application object and the prototypes.
void BindPublishedElements(duk_context* ctx, Providers& providers);

// The documents API: app.documents, app.open and the document, page and
// page-item prototypes.
void BindDocuments(duk_context* ctx);
// False (with an Error pushed) when the wrapper's object is gone.
bool CheckAlive(duk_context* ctx, WrapperKind kind, const UIDRef& ref);
// The kind of wrapper for an object a provider returns.
WrapperKind KindOf(const UIDRef& ref);

// The published elements of the innermost running engine, or null.
Providers* CurrentProviders();

}  // namespace host::script
