// Conversions that the handlers of the remaining script methods share:
// bools as one byte, texts as the engine's Pascal strings, objects as
// references, and the engine's answers (Pascal strings, C texts, Memory
// Manager blocks) as list elements.
#pragma once

#include <cstdlib>
#include <limits>
#include <string>

#include "platform/mac/MacMemory.h"
#include "platform/sdk/FileUtils.h"
#include "platform/sdk/InterfacePtr.h"
#include "scripting/core/ScriptingSenders.h"
#include "scripting/methods/MethodCall.h"

namespace method_values {

inline bool8 Byte(bool16 b) { return b ? 1 : 0; }

inline bool HasDatabase(const UIDRef& ref) { return ref.db != nullptr; }

// A text parameter as a Pascal string of at most 255 bytes (longer text is
// cut); empty when an optional one is not given.
inline bool Pascal(MethodCall& call, ScriptID id, Str255 out, Need need = Need::kOptional, const char* fallback = "")
{
    PMString text(fallback);
    if (!call.String(id, &text, need))
        return false;
    out[0] = 0;
    text.GetPString(out, sizeof(Str255));
    return true;
}

// A bool parameter as one byte.
// A number counted from 1 that the engine takes less one (a page of the
// page list, a field type): the one int32 without a predecessor is refused
// as a value of the wrong type is.
inline bool Int32FromOne(MethodCall& call, ScriptID id, int32* out, Need need = Need::kOptional)
{
    if (!call.Int32(id, out, need))
        return false;
    if (*out == std::numeric_limits<int32>::min()) {
        call.Fail(kScriptWrongTypeError);
        return false;
    }
    return true;
}

inline bool Flag(MethodCall& call, ScriptID id, bool8* out, Need need = Need::kOptional)
{
    bool16 value = *out;
    if (!call.Bool(id, &value, need))
        return false;
    *out = Byte(value);
    return true;
}

// An object parameter's reference: the null reference for a value that
// holds no object; *hasObject tells which.
inline bool Object(MethodCall& call, ScriptID id, UIDRef* out, bool* hasObject = nullptr,
                   Need need = Need::kRequired)
{
    ScriptData raw;
    if (!call.Raw(id, &raw, need))
        return false;
    *out = UIDRef();
    InterfacePtr<IScript> object(raw.IsEmpty() ? nullptr : raw.QueryObject(call.Data()->GetRequestContext()));
    if (object)
        *out = GetUIDRef(object.get());
    if (hasObject)
        *hasObject = object != nullptr;
    return true;
}

// The int32 a script gives for "leave this value as it is".
constexpr int32 kNotSet = -2;

// An optional bool sent by address: not given, *value's default; the int32
// kNotSet, a null address (not set); else its bool.
inline bool OptionalFlag(MethodCall& call, ScriptID id, int16* value, const int16** address)
{
    ScriptData raw;
    if (!call.Raw(id, &raw))
        return false;
    *address = value;
    if (raw.IsEmpty())
        return true;
    int32 number = 0;
    if (raw.GetInt32(&number) == kSuccess && number == kNotSet) {
        *address = nullptr;
        return true;
    }
    bool16 b = 0;
    if (const ErrorCode rc = raw.GetBoolean(&b); rc != kSuccess) {
        call.Fail(rc);
        return false;
    }
    *value = b ? 1 : 0;
    return true;
}

inline PMString FromPascal(ConstStringPtr p)
{
    PMString text;
    text.SetPString(p);
    text.SetTranslatable(false);
    return text;
}

// A C text of the C library, freed after copying; empty for none.
inline PMString TakeCText(char* text)
{
    PMString s;
    if (text) {
        s.SetCString(text);
        std::free(text);
    }
    s.SetTranslatable(false);
    return s;
}

// A zero-terminated block of the Memory Manager, freed after copying.
inline PMString TakeBlock(Ptr block, bool utf8)
{
    PMString s;
    if (block) {
        if (utf8)
            s.SetUTF8String(block);
        else
            s.SetCString(block);
        DisposePtr(block);
    }
    s.SetTranslatable(false);
    return s;
}

inline std::string PathText(const IDFile& file) { return FileUtils::IDFileToPMString(file).GetUTF8String(); }

inline void AddBool(MethodCall& call, bool value)
{
    ScriptData d;
    d.SetBoolean(value ? 1 : 0);
    call.Add(d);
}

inline void AddPascal(MethodCall& call, ConstStringPtr p) { call.AddText(FromPascal(p)); }

inline void AddReal(MethodCall& call, double value)
{
    ScriptData d;
    d.SetPMReal(value);
    call.Add(d);
}

// An object element: the script object of the reference, or no object.
inline void AddObject(MethodCall& call, const UIDRef& ref)
{
    ScriptData d;
    if (ref.db)
        d.SetObject(ref);
    else
        d.SetNothing();
    call.Add(d);
}

}  // namespace method_values
