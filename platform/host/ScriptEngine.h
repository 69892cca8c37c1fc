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
#include <unordered_map>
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
// Detaches the wrappers and collections of a database that is going away,
// so that they read as gone even when a later document gets the same address.
void ForgetWrappers(duk_context* ctx, const IDataBase* db);

// Collections (doc.pages, page.textFrames ...): one array per collection and
// owner, kept by the engine for as long as the owner's document is open and
// brought up to date where it differs when it is read again, so that a read
// costs the same however long the list. The array is frozen: it is the
// host's list, not the script's. A member is a wrapper
// (the wrappers' own key too).
struct CollectionMember {
    WrapperKind kind = WrapperKind::PageItem;
    UIDRef ref;
    int32 start = 0, length = 0;   // of a text wrapper
    friend bool operator==(const CollectionMember&, const CollectionMember&) = default;
};
using CollectionMembers = std::vector<CollectionMember>;
struct CollectionKey {
    int32 id = 0;   // the collection's row in the documents API
    UIDRef owner;
    int32 start = 0, length = 0;   // of a text owner
    friend bool operator==(const CollectionKey&, const CollectionKey&) = default;
};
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

// What one engine keeps of its script objects (ScriptObjects.cpp): the
// wrappers and collections above, each held in the heap stash by a slot and
// found through these tables, never by a formatted key.
class ScriptObjects {
public:
    explicit ScriptObjects(duk_context* ctx);   // puts its slot array in the stash
    ScriptObjects(const ScriptObjects&) = delete;
    ScriptObjects& operator=(const ScriptObjects&) = delete;

    void PushWrapper(duk_context* ctx, const CollectionMember& wrapper);
    // Pushes the kept array of `key`; a new one gets its methods from `init`
    // (the array on top) before it is frozen. Unless `version` is the
    // non-zero version its members were last read at, `members` reads them
    // again (and `version` is asked again after it: reading may make
    // instances). Members that did not move keep their places untouched.
    void PushCollection(duk_context* ctx, const CollectionKey& key, uint64 (*version)(const CollectionKey&),
                        CollectionMembers (*members)(const CollectionKey&),
                        void (*init)(duk_context*, const CollectionKey&));
    // The key of a kept collection's array; false for any other value.
    bool FindCollection(duk_context* ctx, duk_idx_t idx, CollectionKey* key) const;
    void Forget(duk_context* ctx, const IDataBase* db);

private:
    struct Hash {
        size_t operator()(const CollectionMember& m) const noexcept;
        size_t operator()(const CollectionKey& k) const noexcept;
    };
    struct Collection {
        void* array = nullptr;
        duk_uarridx_t slot = 0;
        uint64 version = 0;   // 0: never current
        CollectionMembers members;
    };
    struct Wrapper {
        void* object = nullptr;
        duk_uarridx_t slot = 0;
    };

    duk_uarridx_t Keep(duk_context* ctx);   // the object on top into a free slot
    void Release(duk_context* ctx, duk_uarridx_t slot);
    void Update(duk_context* ctx, Collection& c, CollectionMembers now);

    void* fSlots = nullptr;   // the stash array that keeps the objects alive
    std::vector<duk_uarridx_t> fFree;
    duk_uarridx_t fNextSlot = 0;
    std::unordered_map<CollectionMember, Wrapper, Hash> fWrappers;
    std::unordered_map<CollectionKey, Collection, Hash> fCollections;
    std::unordered_map<void*, CollectionKey> fArrays;   // a collection's array to its key
};
// The kept objects of the engine that runs on `ctx`.
ScriptObjects& ObjectsOf(duk_context* ctx);

}  // namespace host::script
