// The engine's preferences and work files: four getters and four setters of
// its general flags, error handling, default texts and output naming, and
// the clearing of its work folders. Each sends one request to the engine,
// which checks the values, keeps them and saves its preferences file; the
// handlers only read the script's values with their defaults.
#include "scripting/methods/MethodHandlers.h"
#include "scripting/methods/MethodValues.h"

using namespace method_values;

namespace {

// Builds the ID at run time, for IDs that come out of a table as pointers. The first character
// takes the highest byte, so "ppsm" gives 0x7070736D. The `uint8` casts keep a character above 127
// from spreading its sign into the other bytes. The text must have at least four characters.
ScriptID IDOf(const char* id)
{
    return ScriptID(uint32(uint8(id[0])) << 24 | uint32(uint8(id[1])) << 16 | uint32(uint8(id[2])) << 8 |
                    uint32(uint8(id[3])));
}

// The general flags in the order scripts give and get them, with the value a
// left-out one stands for.
struct GeneralFlag {
    const char* id;
    bool8 fallback;
};
// A row's position is also the position of its value in the call to `SendPrefsSetGeneralParams`,
// so moving a row here sends its flag as a different setting.
constexpr GeneralFlag kGeneralFlags[12] = {{"ppsm", 1}, {"pudd", 1}, {"pvds", 0}, {"prpn", 1},
                                           {"pfmp", 1}, {"plpp", 1}, {"ppfd", 0}, {"pdew", 1},
                                           {"ppsp", 0}, {"ppit", 0}, {"pdss", 1}, {"pdst", 1}};

// The request has already been sent when this runs, as its result is the argument. It only turns
// that result into a list holding the status alone.
ErrorCode StatusOnly(MethodCall& call, int16 result)
{
    if (!call.Take(result))
        return call.Error();
    return call.Finish();
}

}  // namespace

SCRIPT_HANDLER(PrefsGetGeneralParams)
{
    MethodCall call(method, data, target);
    // These values are what the script would see for any output the request leaves untouched:
    // false for the first eleven and true for the last.
    bool8 b[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    if (!call.Take(SendPrefsGetGeneralParams(&b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7], &b[8], &b[9],
                                             &b[10], &b[11])))
        return call.Error();
    // Any non-zero byte is reported as true, in the same order as the arguments above.
    for (bool8 v : b)
        AddBool(call, v != 0);
    return call.Finish();
}

SCRIPT_HANDLER(PrefsSetGeneralParams)
{
    MethodCall call(method, data, target);
    bool8 b[12];
    for (int i = 0; i < 12; ++i) {
        // `Flag` takes the current content of its output as the default, so the fallback must be
        // stored before the read. A left-out "pvds" then goes as 0 and a left-out "ppsm" as 1. A
        // script that gives nothing therefore sends all twelve fallbacks, not the values now in
        // force.
        b[i] = kGeneralFlags[i].fallback;
        if (!Flag(call, IDOf(kGeneralFlags[i].id), &b[i]))
            return call.Error();
    }
    return StatusOnly(call, SendPrefsSetGeneralParams(b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9],
                                                      b[10], b[11]));
}

SCRIPT_HANDLER(PrefsGetErrorParams)
{
    MethodCall call(method, data, target);
    // `b[4]` is never filled: the fifth output is the text, and the index is skipped so that
    // `b[5]` matches its place in the list.
    bool8 b[6] = {};
    PMString text;
    if (!call.Take(SendPrefsGetErrorParams(&b[0], &b[1], &b[2], &b[3], &text, &b[5])))
        return call.Error();
    for (int i = 0; i < 4; ++i)
        AddBool(call, b[i] != 0);
    call.AddText(text);
    AddBool(call, b[5] != 0);
    return call.Finish();
}

SCRIPT_HANDLER(PrefsSetErrorParams)
{
    MethodCall call(method, data, target);
    // Each flag goes as 1 unless the script says otherwise, and the text as "!".
    bool8 missingPicture = 1, markMissing = 1, markEmpty = 1, psbj = 1, pubj = 1;
    Str255 text;
    if (!Flag(call, FourCC("pmpe"), &missingPicture) || !Flag(call, FourCC("psjo"), &markMissing) ||
        !Flag(call, FourCC("psjm"), &markEmpty) || !Flag(call, FourCC("psbj"), &psbj) ||
        !Pascal(call, FourCC("pbjc"), text, Need::kOptional, "!") || !Flag(call, FourCC("pubj"), &pubj))
        return call.Error();
    // `text` has no starting value, but a successful `Pascal` always fills it, and a failed read
    // returns before this line.
    return StatusOnly(call, SendPrefsSetErrorParams(missingPicture, markMissing, markEmpty, psbj, text, pubj));
}

SCRIPT_HANDLER(PrefsGetDefaultStrings)
{
    MethodCall call(method, data, target);
    PMString s[5];
    if (!call.Take(SendPrefsGetDefaultStrings(&s[0], &s[1], &s[2], &s[3], &s[4])))
        return call.Error();
    for (const PMString& text : s)
        call.AddText(text);
    return call.Finish();
}

SCRIPT_HANDLER(PrefsSetDefaultStrings)
{
    MethodCall call(method, data, target);
    struct Text {
        const char* id;
        const char* fallback;
    };
    // The order is the argument order of `SendPrefsSetDefaultStrings`: `s[i]` is read with row i
    // and sent as argument i.
    static constexpr Text kTexts[5] = {{"p_ef", "Empty Field!"},
                                       {"p_mp", "Missing Picture!"},
                                       {"p_ma", "Missing Article!"},
                                       {"peof", "EOF"},
                                       {"p_sp", "Stack Pad"}};
    Str255 s[5];
    // The request goes out once, after all five texts are read, so a parameter that does not
    // convert leaves none of them sent.
    for (int i = 0; i < 5; ++i)
        if (!Pascal(call, IDOf(kTexts[i].id), s[i], Need::kOptional, kTexts[i].fallback))
            return call.Error();
    return StatusOnly(call, SendPrefsSetDefaultStrings(s[0], s[1], s[2], s[3], s[4]));
}

SCRIPT_HANDLER(PrefsGetOutputParams)
{
    MethodCall call(method, data, target);
    // `format` works in both directions: the script's value goes in by address, and whatever the
    // variable holds afterwards is what the script gets back.
    int32 format = 0, perBatch = 0;
    if (!call.Int32(FourCC("p_ft"), &format))
        return call.Error();
    PMString extension, separator;
    bool8 after = 0, cw = 0, cbp = 0, cdf = 0, bgp = 0, ddp = 0;
    if (!call.Take(
            SendPrefsGetOutputParams(&format, &extension, &after, &separator, &perBatch, &cw, &cbp, &cdf, &bgp, &ddp)))
        return call.Error();
    // Only the low 16 bits of the format are reported, with their sign: 65535 would come back as
    // -1. `perBatch` below keeps its full width.
    call.AddInt(int16(format));
    call.AddText(extension);
    AddBool(call, after != 0);
    call.AddText(separator);
    call.AddInt(perBatch);
    for (bool8 v : {cw, cbp, cdf, bgp, ddp})
        AddBool(call, v != 0);
    return call.Finish();
}

SCRIPT_HANDLER(PrefsSetOutputParams)
{
    MethodCall call(method, data, target);
    // A left-out value is sent as its default, not skipped: 100 for `perBatch`, 1 for each flag,
    // "_" for the separator and an empty extension.
    int32 format = 0, perBatch = 100;
    Str255 extension, separator;
    bool8 after = 1, cw = 1, cbp = 1, cdf = 1, bgp = 1, ddp = 1;
    if (!call.Int32(FourCC("p_ft"), &format) || !Pascal(call, FourCC("p_fe"), extension) ||
        !Flag(call, FourCC("prcs"), &after) || !Pascal(call, FourCC("prct"), separator, Need::kOptional, "_") ||
        !call.Int32(FourCC("p_ws"), &perBatch) || !Flag(call, FourCC("p_cw"), &cw) ||
        !Flag(call, FourCC("pcbp"), &cbp) || !Flag(call, FourCC("pcdf"), &cdf) || !Flag(call, FourCC("pbgp"), &bgp) ||
        !Flag(call, FourCC("pddp"), &ddp))
        return call.Error();
    return StatusOnly(call,
                      SendPrefsSetOutputParams(format, extension, after, separator, perBatch, cw, cbp, cdf, bgp, ddp));
}

namespace {

// The two clearing methods read the same parameters and differ only in the request, which comes in
// as `send`. Everything defaults to 0, so a script has to set each flag or number it wants to be
// other than zero.
ErrorCode DeleteWork(MethodCall& call, int16 (*send)(bool8, bool8, int32, int32))
{
    bool8 index = 0, temp = 0;
    int32 definitions = 0, prefs = 0;
    if (!Flag(call, FourCC("p_if"), &index) || !Flag(call, FourCC("p_tf"), &temp) ||
        !call.Int32(FourCC("pddf"), &definitions) || !call.Int32(FourCC("p_pr"), &prefs))
        return call.Error();
    return StatusOnly(call, send(index, temp, definitions, prefs));
}

}  // namespace

SCRIPT_HANDLER(DeleteWorkFiles)
{
    MethodCall call(method, data, target);
    return DeleteWork(call, &SendDeleteWorkFiles);
}

SCRIPT_HANDLER(DeleteTarifexWorkFiles)
{
    MethodCall call(method, data, target);
    return DeleteWork(call, &SendDeleteTarifexWorkFiles);
}
