// Published script elements: the loaded plug-ins' publishing tables turned
// into methods and accessors on the application object and the document,
// page-item, text, table and cell prototypes, and the calls that hand them
// to the providers (a text range's provider sees the range in its target).
//
// A method call: the target is the wrapper the method was called on; the
// arguments are read positionally, or by name from one plain object, and
// converted to the declared types; required parameters must be there. The
// provider's HandleMethod gets a request holding the values by parameter ID;
// what it returns (ScriptReturnList) comes back as undefined, one value, or
// an array. A property get or put runs Pre-, Access- and PostAccessProperty.
#include <cmath>
#include <cstdio>
#include <limits>

#include "Host.h"
#include "ScriptEngine.h"
#include "platform/sdk/CErrorStringService.h"
#include "platform/sdk/CScriptProvider.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/ScriptRequestReturns.h"

namespace host::script {

namespace {

constexpr int kMaxListDepth = 32;
constexpr duk_size_t kMaxListLength = 1 << 20;

class ScriptRequest final : public ScriptRequestReturns {
public:
    enum class Kind { Method, Get, Put };
    ScriptRequest(Kind kind, IScript* target) : fKind(kind), fTarget(target) {}

    bool IsPropertyGet() const override { return fKind == Kind::Get; }
    bool IsPropertyPut() const override { return fKind == Kind::Put; }

    ErrorCode ExtractRequestData(ScriptID id, ScriptData& data) const override
    {
        auto it = fValues.find(id);
        if (it == fValues.end())
            return kScriptParameterMissingError;
        data = it->second;
        return kSuccess;
    }

    std::map<ScriptID, ScriptData> fValues;

private:
    // Null, or the request's target or another script object for the same object.
    bool IsOwnTarget(const IScript* t) const override
    {
        return !t || t == fTarget ||
               (t->GetObjectKind() == fTarget->GetObjectKind() && t->GetObjectRef() == fTarget->GetObjectRef());
    }

    Kind fKind;
    IScript* fTarget;
};

const char* KindName(ScriptObjectKind k)
{
    switch (k) {
    case ScriptObjectKind::Application: return "the application";
    case ScriptObjectKind::Document: return "a document";
    case ScriptObjectKind::PageItem: return "a page item";
    case ScriptObjectKind::Text: return "a text";
    case ScriptObjectKind::Table: return "a table";
    case ScriptObjectKind::Cell: return "a cell";
    }
    return "?";
}

const char* TypeName(ScriptValueType t)
{
    switch (t) {
    case ScriptValueType::Any: return "a value";
    case ScriptValueType::Boolean: return "a boolean";
    case ScriptValueType::Int32: return "a whole number";
    case ScriptValueType::Real: return "a number";
    case ScriptValueType::String: return "a text";
    case ScriptValueType::File: return "a file path";
    case ScriptValueType::Object: return "a document or page item";
    case ScriptValueType::List: return "an array";
    }
    return "a value";
}

bool WrongType(duk_context* ctx, const char* what, ScriptValueType type)
{
    PushError(ctx, DUK_ERR_TYPE_ERROR, std::string(what) + " needs " + TypeName(type));
    return false;
}

bool ToScriptDataAt(duk_context* ctx, duk_idx_t idx, ScriptValueType type, const char* what, ScriptData* out,
                    int depth)
{
    idx = duk_normalize_index(ctx, idx);
    if (duk_is_null_or_undefined(ctx, idx)) {
        out->SetNothing();
        return true;
    }
    if (duk_is_boolean(ctx, idx)) {
        if (type != ScriptValueType::Any && type != ScriptValueType::Boolean)
            return WrongType(ctx, what, type);
        out->SetBoolean(duk_get_boolean(ctx, idx) ? 1 : 0);
        return true;
    }
    if (duk_is_number(ctx, idx)) {
        const double d = duk_get_number(ctx, idx);
        const bool whole = std::isfinite(d) && d == std::trunc(d) &&
                           d >= double(std::numeric_limits<int32>::min()) &&
                           d <= double(std::numeric_limits<int32>::max());
        if (type == ScriptValueType::Int32) {
            if (!whole) {
                PushError(ctx, DUK_ERR_RANGE_ERROR, std::string(what) + " needs a whole number in the int32 range");
                return false;
            }
            out->SetInt32(int32(d));
        } else if (type == ScriptValueType::Real) {
            out->SetPMReal(d);
        } else if (type == ScriptValueType::Any) {
            if (whole)
                out->SetInt32(int32(d));
            else
                out->SetPMReal(d);
        } else {
            return WrongType(ctx, what, type);
        }
        return true;
    }
    if (duk_is_string(ctx, idx)) {
        if (type == ScriptValueType::File)
            out->SetFile(IDFile(ResolveScriptPath(GetUTF8(ctx, idx))));
        else if (type == ScriptValueType::Any || type == ScriptValueType::String)
            out->SetPMString(GetPMString(ctx, idx));
        else
            return WrongType(ctx, what, type);
        return true;
    }
    if (duk_is_array(ctx, idx)) {
        if (type != ScriptValueType::Any && type != ScriptValueType::List)
            return WrongType(ctx, what, type);
        if (depth >= kMaxListDepth) {
            PushError(ctx, DUK_ERR_RANGE_ERROR, std::string(what) + " nests arrays too deeply");
            return false;
        }
        duk_size_t n = 0;
        if (!SafeLength(ctx, idx, &n))
            return false;
        if (n > kMaxListLength) {
            PushError(ctx, DUK_ERR_RANGE_ERROR, std::string(what) + " is too long a list");
            return false;
        }
        ScriptListData list;
        for (duk_size_t i = 0; i < n; ++i) {
            if (!SafeGetIndex(ctx, idx, duk_uarridx_t(i)))
                return false;   // what the element's getter threw
            ScriptData element;
            const bool ok = ToScriptDataAt(ctx, -1, ScriptValueType::Any, what, &element, depth + 1);
            if (!ok) {
                duk_remove(ctx, -2);   // the element; the error stays on top
                return false;
            }
            duk_pop(ctx);
            list.push_back(std::move(element));
        }
        out->SetList(list);
        return true;
    }
    WrapperKind kind;
    UIDRef ref;
    if (GetWrapper(ctx, idx, &kind, &ref)) {
        if (type != ScriptValueType::Any && type != ScriptValueType::Object)
            return WrongType(ctx, what, type);
        if (!CheckAlive(ctx, kind, ref))
            return false;
        if (kind == WrapperKind::Application)
            out->SetApplication();
        else
            out->SetObject(ref);
        return true;
    }
    return WrongType(ctx, what, type);
}

void PushScriptData(duk_context* ctx, const ScriptData& data)
{
    switch (data.GetType()) {
    case ScriptData::kEmpty:
        duk_push_undefined(ctx);
        return;
    case ScriptData::kNothing:   // no object, or the script's null
        duk_push_null(ctx);
        return;
    case ScriptData::kBoolean: {
        bool16 b = 0;
        data.GetBoolean(&b);
        duk_push_boolean(ctx, b != 0);
        return;
    }
    case ScriptData::kInt32:
    case ScriptData::kReal: {
        PMReal r = 0;
        data.GetPMReal(&r);
        duk_push_number(ctx, r);
        return;
    }
    case ScriptData::kString: {
        PMString s;
        data.GetPMString(s);
        PushPMString(ctx, s);
        return;
    }
    case ScriptData::kEnumeration: {
        ScriptID id;
        data.GetEnumeration(&id);
        duk_push_uint(ctx, id.Get());
        return;
    }
    case ScriptData::kFile: {
        IDFile f;
        data.GetFile(&f);
        PushUTF8(ctx, f.GetPath());
        return;
    }
    case ScriptData::kObject: {
        if (data.IsApplication()) {
            PushWrapper(ctx, WrapperKind::Application, UIDRef());
            return;
        }
        UIDRef ref;
        data.GetObjectRef(&ref);
        PushWrapper(ctx, KindOf(ref), ref);
        return;
    }
    case ScriptData::kList: {
        ScriptListData list;
        data.GetList(list);
        duk_push_array(ctx);
        for (size_t i = 0; i < list.size(); ++i) {
            PushScriptData(ctx, list[i]);
            duk_put_prop_index(ctx, -2, duk_uarridx_t(i));
        }
        return;
    }
    }
    duk_push_undefined(ctx);
}

bool IsPlainObject(duk_context* ctx, duk_idx_t idx)
{
    WrapperKind kind;
    UIDRef ref;
    return duk_is_object(ctx, idx) && !duk_is_array(ctx, idx) && !duk_is_function(ctx, idx) &&
           !duk_is_buffer_data(ctx, idx) && !GetWrapper(ctx, idx, &kind, &ref);
}

// Reads a method's arguments into the request's values by parameter ID.
bool ReadParameters(duk_context* ctx, const Providers::Element& el, std::map<ScriptID, ScriptData>* values)
{
    const std::vector<ScriptParameter>& params = el.def.parameters;
    const std::string method = el.def.name;
    const duk_idx_t nargs = duk_get_top(ctx);
    auto convert = [&](duk_idx_t idx, const ScriptParameter& p) {
        const std::string what = method + ": the parameter '" + p.name + "'";
        ScriptData data;
        if (!ToScriptDataAt(ctx, idx, p.type, what.c_str(), &data, 0))
            return false;
        (*values)[p.id] = std::move(data);
        return true;
    };

    if (nargs == 1 && !params.empty() && IsPlainObject(ctx, 0)) {
        // Named: every key must be a parameter's name.
        if (!SafeOwnKeys(ctx, 0))
            return false;
        const duk_size_t n = duk_get_length(ctx, -1);
        for (duk_size_t i = 0; i < n; ++i) {
            duk_get_prop_index(ctx, -1, duk_uarridx_t(i));
            const std::string key = GetUTF8(ctx, -1);
            duk_pop(ctx);
            bool known = false;
            for (const ScriptParameter& p : params)
                known = known || key == p.name;
            if (!known) {
                duk_pop(ctx);
                PushError(ctx, DUK_ERR_ERROR, method + " has no parameter '" + key + "'");
                return false;
            }
        }
        duk_pop(ctx);
        for (const ScriptParameter& p : params) {
            if (!SafeGetProp(ctx, 0, p.name))
                return false;
            const bool given = !duk_is_undefined(ctx, -1);
            if (given && !convert(-1, p)) {
                duk_remove(ctx, -2);
                return false;
            }
            duk_pop(ctx);
        }
    } else {
        if (size_t(nargs) > params.size()) {
            PushError(ctx, DUK_ERR_ERROR,
                      method + " takes at most " + std::to_string(params.size()) + " parameter" +
                          (params.size() == 1 ? "" : "s"));
            return false;
        }
        for (duk_idx_t i = 0; i < nargs; ++i)
            if (!duk_is_undefined(ctx, i) && !convert(i, params[size_t(i)]))
                return false;
    }
    for (const ScriptParameter& p : params)
        if (!p.optional && !values->count(p.id)) {
            PushError(ctx, DUK_ERR_ERROR, method + " needs the parameter '" + p.name + "'");
            return false;
        }
    return true;
}

void PushReturn(duk_context* ctx, const ScriptReturnList& list)
{
    if (list.empty()) {
        duk_push_undefined(ctx);
    } else if (list.size() == 1) {
        PushScriptData(ctx, list[0].GetReturnValue());
    } else {
        duk_push_array(ctx);
        for (size_t i = 0; i < list.size(); ++i) {
            PushScriptData(ctx, list[i].GetReturnValue());
            duk_put_prop_index(ctx, -2, duk_uarridx_t(i));
        }
    }
}

std::string ErrorText(const Providers::Element& el, const ScriptRequest& req, ErrorCode rc)
{
    PMString message = req.GetErrorString();
    if (!message.IsEmpty()) {
        message.Translate();
        return message.GetUTF8String();
    }
    const std::string name = el.def.name;
    const std::string code = " (error " + std::to_string(rc) + ")";
    switch (rc) {
    case kScriptParameterMissingError: return name + ": a parameter is missing" + code;
    case kScriptWrongTypeError: return name + ": a value has the wrong type" + code;
    case kScriptNotSupportedError: return name + " is not supported by its provider" + code;
    case kScriptObjectGoneError: return name + ": the object no longer exists" + code;
    default: {
        PMString text;
        if (hostsdk::FindUserErrorString(rc, &text) && !text.IsEmpty())
            return name + ": " + text.GetUTF8String() + code;
        return name + " failed with error " + std::to_string(rc);
    }
    }
}

// The element the native was made for and its target; false with an Error.
bool Target(duk_context* ctx, const Providers::Element** el, UIDRef* ref, InterfacePtr<IScript>* target)
{
    Providers* providers = CurrentProviders();
    const int index = duk_get_current_magic(ctx);
    if (!providers || index < 0 || size_t(index) >= providers->Elements().size()) {
        PushError(ctx, DUK_ERR_ERROR, "this script element belongs to a run that has ended");
        return false;
    }
    *el = &providers->Elements()[size_t(index)];
    WrapperKind kind;
    duk_push_this(ctx);
    const bool wrapper = GetWrapper(ctx, -1, &kind, ref);
    if (wrapper && kind == ToWrapperKind((*el)->def.on))
        target->reset(CreateTarget(ctx, -1, kind, *ref));
    duk_pop(ctx);
    if (!wrapper || kind != ToWrapperKind((*el)->def.on)) {
        PushError(ctx, DUK_ERR_TYPE_ERROR,
                  std::string((*el)->def.name) + " belongs to " + KindName((*el)->def.on));
        return false;
    }
    return CheckAlive(ctx, kind, *ref);
}

IScriptProvider* ProviderOf(duk_context* ctx, const Providers::Element& el)
{
    IScriptProvider* provider = CurrentProviders()->Provider(el.provider);
    if (!provider) {
        char cls[16];
        std::snprintf(cls, sizeof cls, "0x%X", unsigned(el.provider.Get()));
        PushError(ctx, DUK_ERR_ERROR,
                  std::string(el.def.name) + ": the plug-in " + el.plugIn + " has no script provider of class " + cls);
    }
    return provider;
}

bool CallMethod(duk_context* ctx)
{
    const Providers::Element* el = nullptr;
    UIDRef ref;
    InterfacePtr<IScript> target;
    if (!Target(ctx, &el, &ref, &target))
        return false;
    ScriptRequest req(ScriptRequest::Kind::Method, target);
    if (!ReadParameters(ctx, *el, &req.fValues))
        return false;
    IScriptProvider* provider = ProviderOf(ctx, *el);
    if (!provider)
        return false;
    const ErrorCode rc = provider->HandleMethod(el->def.id, &req, target);
    if (rc != kSuccess) {
        PushError(ctx, DUK_ERR_ERROR, ErrorText(*el, req, rc), rc);
        return false;
    }
    PushReturn(ctx, req.GetReturnData(target));
    return true;
}

ErrorCode Access(IScriptProvider* provider, ScriptID id, IScriptRequestData* req, IScript* target)
{
    ErrorCode rc = provider->PreAccessProperty(id, req, target);
    if (rc == kSuccess)
        rc = provider->AccessProperty(id, req, target);
    const ErrorCode post = provider->PostAccessProperty(id, req, target);
    return rc != kSuccess ? rc : post;
}

bool GetProperty(duk_context* ctx)
{
    const Providers::Element* el = nullptr;
    UIDRef ref;
    InterfacePtr<IScript> target;
    if (!Target(ctx, &el, &ref, &target))
        return false;
    IScriptProvider* provider = ProviderOf(ctx, *el);
    if (!provider)
        return false;
    ScriptRequest req(ScriptRequest::Kind::Get, target);
    const ErrorCode rc = Access(provider, el->def.id, &req, target);
    if (rc != kSuccess) {
        PushError(ctx, DUK_ERR_ERROR, ErrorText(*el, req, rc), rc);
        return false;
    }
    PushReturn(ctx, req.GetReturnData(target));
    return true;
}

bool PutProperty(duk_context* ctx)
{
    const Providers::Element* el = nullptr;
    UIDRef ref;
    InterfacePtr<IScript> target;
    if (!Target(ctx, &el, &ref, &target))
        return false;
    const std::string name = el->def.name;
    if (el->def.readOnly) {
        PushError(ctx, DUK_ERR_TYPE_ERROR, "the property '" + name + "' is read-only");
        return false;
    }
    ScriptRequest req(ScriptRequest::Kind::Put, target);
    ScriptData value;
    const std::string what = "the property '" + name + "'";
    if (!ToScriptDataAt(ctx, 0, el->def.valueType, what.c_str(), &value, 0))
        return false;
    req.fValues[el->def.id] = value;
    IScriptProvider* provider = ProviderOf(ctx, *el);
    if (!provider)
        return false;
    const ErrorCode rc = Access(provider, el->def.id, &req, target);
    if (rc != kSuccess) {
        PushError(ctx, DUK_ERR_ERROR, ErrorText(*el, req, rc), rc);
        return false;
    }
    return true;
}

duk_ret_t NativeCallMethod(duk_context* ctx) { return CallMethod(ctx) ? 1 : duk_throw(ctx); }
duk_ret_t NativeGetProperty(duk_context* ctx) { return GetProperty(ctx) ? 1 : duk_throw(ctx); }
duk_ret_t NativePutProperty(duk_context* ctx) { return PutProperty(ctx) ? 0 : duk_throw(ctx); }

}  // namespace

void ToScriptData(duk_context* ctx, duk_idx_t idx, ScriptData* out)
{
    idx = duk_normalize_index(ctx, idx);
    if (ToScriptDataAt(ctx, idx, ScriptValueType::Any, "the value", out, 0))
        return;
    duk_pop(ctx);   // the conversion's error
    out->SetPMString(PMString::FromUTF8(SafeToUTF8(ctx, idx)));
}

Providers::Providers()
{
    Host* host = Host::Current();
    if (!host)
        return;
    for (const LoadedPlugIn& p : host->PlugIns()) {
        const PlugInInfo& info = p.plugIn->GetInfo();
        if (!info.scripting)
            continue;
        for (const ScriptElement& e : info.scripting->elements)
            fElements.push_back({e, e.provider != kInvalidClass ? e.provider : info.scripting->provider, info.name});
    }
}

Providers::~Providers()
{
    for (auto& [cls, provider] : fInstances)
        if (provider)
            provider->Release();
}

IScriptProvider* Providers::Provider(ClassID cls)
{
    auto it = fInstances.find(cls);
    if (it != fInstances.end())
        return it->second;
    auto* provider = static_cast<IScriptProvider*>(hostsdk::CreateObject(cls, IID_ISCRIPTPROVIDER));
    fInstances[cls] = provider;
    return provider;
}

void BindPublishedElements(duk_context* ctx, Providers& providers)
{
    const auto& elements = providers.Elements();
    for (size_t i = 0; i < elements.size(); ++i) {
        const Providers::Element& el = elements[i];
        if (i > size_t(std::numeric_limits<int16>::max())) {
            std::fprintf(stderr, "vdphost: too many published script elements; %s and later are left out\n",
                         el.def.name);
            break;
        }
        PushPrototype(ctx, ToWrapperKind(el.def.on));
        if (!el.def.name || !*el.def.name || duk_has_prop_string(ctx, -1, el.def.name)) {
            std::fprintf(stderr, "vdphost: the script name '%s' of %s is taken on %s; left out\n",
                         el.def.name ? el.def.name : "", el.plugIn.c_str(), KindName(el.def.on));
        } else if (el.def.kind == ScriptElementKind::Method) {
            DefineMethod(ctx, -1, el.def.name, NativeCallMethod, DUK_VARARGS, duk_int_t(i));
        } else {
            DefineAccessor(ctx, -1, el.def.name, NativeGetProperty, NativePutProperty, duk_int_t(i));
        }
        duk_pop(ctx);
    }
}

}  // namespace host::script
