// The scripting engine: runs a .jsx file with Duktape, one heap per run.
//
// A run makes a heap, puts `app`, `$`, `print`, `console` and `alert` into it (the documents API
// and the plug-ins' published elements with them), compiles the file under
// its absolute path so that errors name it, and calls it. app.doScript runs
// a further file in the same heap. Errors come back as "FILE:LINE: Name:
// message" for the innermost script line that raised them.
//
// Also here: the script-argument store, text conversion between Duktape's
// CESU-8 and the host's UTF-16 and the protected helpers of ScriptEngine.h;
// the wrappers and collections an engine keeps are in ScriptObjects.cpp.
#include "Scripting.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "ScriptEngine.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/IScript.h"
#include "platform/sdk/TextEncoding.h"

namespace fs = std::filesystem;

namespace {

// One store for the whole process, not one per engine: a nested run sees the arguments of the
// script around it, and what it sets is still there when it ends.
std::map<std::string, std::string>& ArgStore()
{
    static std::map<std::string, std::string> store;
    return store;
}

// A stack of full copies, so that pairs of SaveScriptArgs and RestoreScriptArgs can nest.
std::vector<std::map<std::string, std::string>>& SavedArgStores()
{
    static std::vector<std::map<std::string, std::string>> saved;
    return saved;
}

// Limits two depths separately: the files running inside one heap (DoScript) and the heaps running
// inside each other (RunScriptFileForValue). The first file counts too, so a script that keeps
// calling doScript on itself gets 63 inner runs and a RangeError on the next.
constexpr int kMaxScriptNesting = 64;

}  // namespace

namespace host {

// Tells whether the path can be opened for reading, and if not puts the reason in error, which may
// be null. The type tests come before open because opening something like a named pipe could
// block. An empty reason stands for success.
bool CheckScriptFile(const std::string& path, std::string* error)
{
    std::string why;
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        why = std::strerror(errno);
    else if (S_ISDIR(st.st_mode))
        why = "it is a folder";
    else if (!S_ISREG(st.st_mode))
        why = "it is not a regular file";
    else if (const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC); fd < 0)
        why = std::strerror(errno);
    else
        close(fd);
    if (why.empty())
        return true;
    if (error)
        *error = "cannot read the script file " + path + ": " + why;
    return false;
}

void ClearScriptArgs() { ArgStore().clear(); }

void SetScriptArg(const std::string& name, const std::string& value) { ArgStore()[name] = value; }

// Copies the store and leaves it as it is, so the current arguments stay visible until something
// clears or overwrites them.
void SaveScriptArgs() { SavedArgStores().push_back(ArgStore()); }

// Replaces the whole store, so arguments added since the matching save disappear too. Without a
// saved copy it does nothing.
void RestoreScriptArgs()
{
    if (SavedArgStores().empty())
        return;
    ArgStore() = std::move(SavedArgStores().back());
    SavedArgStores().pop_back();
}

// The result tells a missing argument from one set to empty text. value may be null when only that
// answer is wanted, as in ArgsIsDefined, and is left untouched when the name is missing.
bool GetScriptArg(const std::string& name, std::string* value)
{
    auto it = ArgStore().find(name);
    if (it == ArgStore().end())
        return false;
    if (value)
        *value = it->second;
    return true;
}

}  // namespace host

namespace host::script {

namespace {

// The state of one run. It lives on the C++ stack of RunScriptFileForValue, and gEngines holds
// only a bare pointer to it, so it must leave that list before the function returns.
struct Engine {
    duk_context* ctx = nullptr;
    std::unique_ptr<Providers> providers;
    std::unique_ptr<ScriptObjects> objects;
    std::vector<std::string> scripts;   // running files, innermost last
};

// Runs nest: a provider may run a script of its own while one runs.
std::vector<Engine*> gEngines;

// The engine of the innermost run, or null when no script runs.
Engine* Current() { return gEngines.empty() ? nullptr : gEngines.back(); }

// ---- text ----

void AppendCESU8(std::string& out, char16_t u)
{
    // Takes one UTF-16 unit at a time and never joins a surrogate pair, which is what makes the
    // output CESU-8: U+1F600 arrives as D83D and DE00 and leaves as ED A0 BD and ED B8 80.
    if (u < 0x80) {
        out.push_back(char(u));
    } else if (u < 0x800) {
        out.push_back(char(0xC0 | (u >> 6)));
        out.push_back(char(0x80 | (u & 0x3F)));
    } else {
        out.push_back(char(0xE0 | (u >> 12)));
        out.push_back(char(0x80 | ((u >> 6) & 0x3F)));
        out.push_back(char(0x80 | (u & 0x3F)));
    }
}

// Duktape keeps strings as CESU-8 (a surrogate is its own 3-byte sequence);
// 4-byte UTF-8 is accepted too. Anything else becomes U+FFFD.
std::u16string DecodeDuktape(const unsigned char* s, size_t n)
{
    std::u16string out;
    out.reserve(n);
    size_t i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        int len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        // A stray continuation byte or a sequence cut off by the end of the text costs one byte
        // only, so that decoding picks up again at the next byte.
        if (len == 0 || i + size_t(len) > n) {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            if ((s[i + size_t(k)] & 0xC0) != 0x80)
                ok = false;
            cp = (cp << 6) | (s[i + size_t(k)] & 0x3F);
        }
        if (!ok) {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        i += size_t(len);
        // Only a 4-byte sequence gets here, and it has to be split into a pair: F0 9F 98 80 is
        // 0x1F600, less 0x10000 is 0xF600, which gives D83D and DE00. Surrogates stored as 3 bytes
        // each take the last branch and form their pair simply by following each other.
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else if (cp > 0x10FFFF) {
            out.push_back(u'\uFFFD');
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

// The line of the first byte that is not UTF-8, or 0 when the text is UTF-8.
int FirstNonUTF8Line(const std::string& text)
{
    int line = 1;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        if (b == '\n')
            ++line;
        // C0 and C1 are left out because they could only start an overlong form, and F5 and above
        // because they lie beyond U+10FFFF.
        int len = b < 0x80 ? 1 : (b >= 0xC2 && b <= 0xDF) ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b >= 0xF0 && b <= 0xF4) ? 4 : 0;
        if (len == 0 || i + size_t(len) > n)
            return line;
        char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        for (int k = 1; k < len; ++k) {
            if ((s[i + size_t(k)] & 0xC0) != 0x80)
                return line;
            cp = (cp << 6) | (s[i + size_t(k)] & 0x3F);
        }
        // Stricter than DecodeDuktape, as this checks files and not engine strings: E0 80 80 is
        // refused as overlong and ED A0 80 as a surrogate (0xD800), although Duktape itself stores
        // surrogates in that way.
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return line;
        i += size_t(len);
    }
    return 0;
}

// ---- reading and running files ----

bool ReadScriptFile(const std::string& path, std::string* source, std::string* why)
{
    // The check comes first because it gives a precise reason, such as a folder, which a failed
    // stream would not.
    if (!host::CheckScriptFile(path, why))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *why = "cannot read the script file " + path + ": " + std::strerror(errno);
        return false;
    }
    std::ostringstream buf;
    buf << in.rdbuf();
    *source = buf.str();
    // The byte order mark has to go before the text reaches the compiler. A source shorter than
    // three bytes simply does not match.
    if (source->compare(0, 3, "\xEF\xBB\xBF") == 0)
        source->erase(0, 3);
    if (int line = FirstNonUTF8Line(*source)) {
        *why = path + ":" + std::to_string(line) + ": the script is not UTF-8 text";
        return false;
    }
    return true;
}

// Compiles and calls the source; leaves its completion value (true) or the
// error it raised (false) on the stack.
bool RunSourceOnStack(Engine& engine, const std::string& path, const std::string& source)
{
    // Both the compile and the call are protected, so a script error comes back as a return code
    // and the pop of engine.scripts is reached either way. The path is on that list during
    // compilation as well. The code is compiled as global code, so the variables and functions a
    // doScript file declares at its top level stay visible to the script that ran it.
    duk_context* ctx = engine.ctx;
    engine.scripts.push_back(path);
    // Duktape takes this string off the stack as the file name of the compiled code; it is what
    // FormatError later reads back as fileName.
    duk_push_string(ctx, path.c_str());
    duk_int_t rc = duk_pcompile_lstring_filename(ctx, 0, source.data(), source.size());
    if (rc == 0)
        rc = duk_pcall(ctx, 0);
    engine.scripts.pop_back();
    return rc == 0;
}

// "FILE:LINE: Name: message" of the value at idx.
std::string FormatError(duk_context* ctx, duk_idx_t idx, const std::string& defaultFile)
{
    // The index is made absolute because the property reads below push onto the stack, which would
    // shift a relative index such as -1.
    idx = duk_normalize_index(ctx, idx);
    // A script can throw any value, and one that is not an Error has no file or line to read, so
    // throw "x" is reported under the default file.
    if (!duk_is_error(ctx, idx))
        return defaultFile + ": uncaught exception: " + SafeToUTF8(ctx, idx);
    std::string file = defaultFile;
    long line = 0;
    // SafeGetProp leaves one value on the stack whether it succeeds or not, hence the pop after
    // both outcomes. The protected read matters because a script can put a throwing getter on its
    // error, and nothing around this call would catch that.
    if (SafeGetProp(ctx, idx, "fileName") && duk_is_string(ctx, -1))
        file = GetUTF8(ctx, -1);
    duk_pop(ctx);
    if (SafeGetProp(ctx, idx, "lineNumber") && duk_is_number(ctx, -1))
        line = long(duk_get_number(ctx, -1));
    duk_pop(ctx);
    std::string text = SafeToUTF8(ctx, idx);
    // The compiler adds the line to the message; it is in front already.
    const std::string suffix = " (line " + std::to_string(line) + ")";
    if (text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
        text.erase(text.size() - suffix.size());
    return line > 0 ? file + ":" + std::to_string(line) + ": " + text : file + ": " + text;
}

// Works on the text of the path alone after making it absolute: "." and ".." are folded without
// following symbolic links, and the file need not exist. If the working directory cannot be had,
// the path is only folded.
std::string AbsolutePath(const std::string& path)
{
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(path), ec);
    return (ec ? fs::path(path) : p).lexically_normal().string();
}

// Duktape calls this for errors raised outside any protected call and does not allow it to return,
// so the process ends here.
[[noreturn]] void Fatal(void*, const char* msg)
{
    std::fprintf(stderr, "vdphost: fatal error in the script engine: %s\n", msg ? msg : "unknown");
    std::abort();
}

// ---- natives: output ----

void Write(duk_context* ctx, bool newline)
{
    // Needs a function defined with DUK_VARARGS, so that the stack top equals the number of
    // arguments. They are joined with blanks, so print("a", 1) writes "a 1" and a newline. The
    // flush makes the text appear at once even when stdout is a pipe or file.
    std::string out;
    const duk_idx_t n = duk_get_top(ctx);
    for (duk_idx_t i = 0; i < n; ++i) {
        if (i)
            out.push_back(' ');
        out += SafeToUTF8(ctx, i);
    }
    if (newline)
        out.push_back('\n');
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

duk_ret_t NativeWriteln(duk_context* ctx)
{
    Write(ctx, true);
    return 0;
}

duk_ret_t NativeWrite(duk_context* ctx)
{
    Write(ctx, false);
    return 0;
}

// alert(message): the server has no one to show it to, so it goes to the
// host's alert log, as the plug-ins' alerts do, and the script goes on.
duk_ret_t NativeAlert(duk_context* ctx)
{
    PMString text = PMString::FromUTF8(SafeToUTF8(ctx, 0));
    text.SetTranslatable(false);
    CAlert::InformationAlert(text);
    return 0;
}

// ---- natives: app.scriptArgs ----

// Pushes an Error and answers false when the argument is not a string.
bool StringArg(duk_context* ctx, duk_idx_t idx, const char* fn, std::string* out)
{
    if (!duk_is_string(ctx, idx)) {
        PushError(ctx, DUK_ERR_TYPE_ERROR, std::string("scriptArgs.") + fn + " needs a name text");
        return false;
    }
    *out = GetUTF8(ctx, idx);
    return true;
}

bool ArgsGet(duk_context* ctx)
{
    std::string name, value;
    if (!StringArg(ctx, 0, "get", &name))
        return false;
    // An unknown name leaves value empty, so the script gets "" and not undefined; isDefined tells
    // the two apart.
    host::GetScriptArg(name, &value);
    PushUTF8(ctx, value);
    return true;
}

// The work is split in two because duk_throw normally leaves by longjmp, which runs no
// destructors. ArgsGet pushes the error and returns first, so its strings are gone before the
// throw. The other natives that can fail with strings in hand follow the same pattern, and new
// ones should too.
duk_ret_t NativeArgsGet(duk_context* ctx) { return ArgsGet(ctx) ? 1 : duk_throw(ctx); }

bool ArgsIsDefined(duk_context* ctx)
{
    std::string name;
    if (!StringArg(ctx, 0, "isDefined", &name))
        return false;
    duk_push_boolean(ctx, host::GetScriptArg(name, nullptr));
    return true;
}

duk_ret_t NativeArgsIsDefined(duk_context* ctx) { return ArgsIsDefined(ctx) ? 1 : duk_throw(ctx); }

bool ArgsSet(duk_context* ctx)
{
    std::string name;
    if (!StringArg(ctx, 0, "set", &name))
        return false;
    // Only undefined, which is also what a missing second argument reads as, is refused. Other
    // values are stored as text: 42 as "42", null as "null".
    if (duk_is_undefined(ctx, 1)) {
        PushError(ctx, DUK_ERR_TYPE_ERROR, "scriptArgs.set needs a value");
        return false;
    }
    host::SetScriptArg(name, SafeToUTF8(ctx, 1));
    return true;
}

duk_ret_t NativeArgsSet(duk_context* ctx) { return ArgsSet(ctx) ? 0 : duk_throw(ctx); }

// ---- natives: app.activeScript, app.doScript ----

duk_ret_t NativeActiveScript(duk_context* ctx)
{
    // Gives the innermost file, so a file started by doScript sees its own path, and the outer
    // script sees its own again afterwards. Returning 0 hands the script undefined.
    Engine* e = Current();
    if (!e || e->scripts.empty())
        return 0;
    PushUTF8(ctx, e->scripts.back());
    return 1;
}

bool DoScript(duk_context* ctx)
{
    Engine* e = Current();
    if (!duk_is_string(ctx, 0)) {
        PushError(ctx, DUK_ERR_TYPE_ERROR, "doScript needs the path of a script file");
        return false;
    }
    if (e->scripts.size() >= size_t(kMaxScriptNesting)) {
        PushError(ctx, DUK_ERR_RANGE_ERROR, "scripts nest too deeply");
        return false;
    }
    // A relative path is taken from the folder of the calling script, and the result is made
    // absolute so that error messages and the calls of a further inner file start from a full
    // path.
    const std::string path = AbsolutePath(ResolveScriptPath(GetUTF8(ctx, 0)));
    std::string source, why;
    if (!ReadScriptFile(path, &source, &why)) {
        PushError(ctx, DUK_ERR_ERROR, why);
        return false;
    }
    return RunSourceOnStack(*e, path, source);   // the inner script's own error stands
}

duk_ret_t NativeDoScript(duk_context* ctx) { return DoScript(ctx) ? 1 : duk_throw(ctx); }

// ---- set-up ----

void PushStashed(duk_context* ctx, const char* key)
{
    duk_push_heap_stash(ctx);
    duk_get_prop_string(ctx, -1, key);
    duk_remove(ctx, -2);
}

// Fills a fresh heap. The prototypes must be in the stash before PushPrototype is used, and the
// engine must already be in gEngines, where ObjectsOf and CurrentProviders look. Nothing here runs
// in a protected call, so an error ends in Fatal.
void InitEngine(Engine& e)
{
    duk_context* ctx = e.ctx;
    e.objects = std::make_unique<ScriptObjects>(ctx);
    // The heap stash can be reached from C code only, so scripts cannot replace the array, and it
    // keeps the prototypes from being collected. Each kind gets an empty object at its own index.
    duk_push_heap_stash(ctx);
    duk_push_array(ctx);
    for (int k = 0; k < kWrapperKinds; ++k) {
        duk_push_object(ctx);
        duk_put_prop_index(ctx, -2, duk_uarridx_t(k));
    }
    duk_put_prop_string(ctx, -2, "protos");
    duk_pop(ctx);

    duk_push_global_object(ctx);
    const duk_idx_t global = duk_get_top_index(ctx);
    DefineMethod(ctx, global, "print", NativeWriteln, DUK_VARARGS);
    duk_push_object(ctx);
    DefineMethod(ctx, -1, "writeln", NativeWriteln, DUK_VARARGS);
    DefineMethod(ctx, -1, "write", NativeWrite, DUK_VARARGS);
    duk_put_prop_string(ctx, global, "$");
    duk_push_object(ctx);
    DefineMethod(ctx, -1, "log", NativeWriteln, DUK_VARARGS);
    duk_put_prop_string(ctx, global, "console");
    DefineMethod(ctx, global, "alert", NativeAlert, 1);

    // The app object is the Application prototype itself, so what is defined on it here is also
    // found through any object that inherits from that prototype.
    PushPrototype(ctx, WrapperKind::Application);
    const duk_idx_t app = duk_get_top_index(ctx);
    duk_push_object(ctx);
    DefineMethod(ctx, -1, "get", NativeArgsGet, 1);
    DefineMethod(ctx, -1, "isDefined", NativeArgsIsDefined, 1);
    DefineMethod(ctx, -1, "set", NativeArgsSet, 2);
    duk_put_prop_string(ctx, app, "scriptArgs");
    DefineAccessor(ctx, app, "activeScript", NativeActiveScript, nullptr);
    DefineMethod(ctx, app, "doScript", NativeDoScript, 1);
    DefineMethod(ctx, app, "runScript", NativeDoScript, 1);
    duk_put_prop_string(ctx, global, "app");
    duk_pop(ctx);   // global

    BindDocuments(ctx);
    BindPublishedElements(ctx, *e.providers);
}

}  // namespace

// ---- ScriptEngine.h ----

std::u16string GetUTF16(duk_context* ctx, duk_idx_t idx)
{
    // Does not convert: a value that is not a string gives empty text. SafeToUTF8 is the one to
    // use for arbitrary values.
    duk_size_t n = 0;
    const char* s = duk_get_lstring(ctx, idx, &n);
    return s ? DecodeDuktape(reinterpret_cast<const unsigned char*>(s), n) : std::u16string();
}

std::string GetUTF8(duk_context* ctx, duk_idx_t idx)
{
    // Goes through UTF-16 because Duktape keeps a character above U+FFFF as two 3-byte halves,
    // which have to be joined to make proper UTF-8.
    const std::u16string u = GetUTF16(ctx, idx);
    return TextEncoding::UTF16ToUTF8(u);
}

PMString GetPMString(duk_context* ctx, duk_idx_t idx) { return PMString::FromUTF16(GetUTF16(ctx, idx)); }

void PushUTF16(duk_context* ctx, const std::u16string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char16_t u : text)
        AppendCESU8(out, u);
    duk_push_lstring(ctx, out.data(), out.size());
}

void PushUTF8(duk_context* ctx, const std::string& text) { PushUTF16(ctx, TextEncoding::UTF8ToUTF16(text)); }

void PushPMString(duk_context* ctx, const PMString& text) { PushUTF16(ctx, text.GetUTF16()); }

std::string SafeToUTF8(duk_context* ctx, duk_idx_t idx)
{
    // The conversion replaces the value in its stack slot, so it is done on a copy and the
    // caller's value keeps its type. A toString that throws does not escape; the text of its error
    // is used instead.
    duk_dup(ctx, idx);
    duk_safe_to_string(ctx, -1);
    std::string s = GetUTF8(ctx, -1);
    duk_pop(ctx);
    return s;
}

// Only pushes the error; throwing it is left to the caller. The message goes through "%s" so that
// a percent sign in a path or text is not read as a format. A number of 0 means none, and the
// property is then left out.
void PushError(duk_context* ctx, duk_errcode_t type, const std::string& message, ErrorCode number)
{
    // No file name: Duktape then blames the innermost script activation.
    duk_push_error_object_raw(ctx, type, nullptr, 0, "%s", message.c_str());
    if (number != 0) {
        duk_push_int(ctx, number);
        duk_put_prop_string(ctx, -2, "number");
    }
}

namespace {
duk_ret_t UnsafeGetProp(duk_context* ctx, void* key)
{
    duk_get_prop_string(ctx, -1, static_cast<const char*>(key));
    return 1;
}
duk_ret_t UnsafeGetIndex(duk_context* ctx, void* index)
{
    duk_get_prop_index(ctx, -1, *static_cast<duk_uarridx_t*>(index));
    return 1;
}
duk_ret_t UnsafeOwnKeys(duk_context* ctx, void*)
{
    duk_push_array(ctx);
    duk_uarridx_t n = 0;
    // Lists own enumerable keys only, so inherited names do not turn up. With the enumerator at -1
    // and a key pushed above it, the result array sits at -3.
    duk_enum(ctx, -2, DUK_ENUM_OWN_PROPERTIES_ONLY);
    while (duk_next(ctx, -1, 0)) {
        duk_put_prop_index(ctx, -3, n++);
    }
    duk_pop(ctx);
    return 1;
}
}  // namespace

// Reads a property with getters and proxies unable to throw past the caller. Exactly one value is
// left on the stack, the property on true and the error on false, and the caller has to pop it in
// both cases. The index may be relative, as it is used before anything is pushed.
bool SafeGetProp(duk_context* ctx, duk_idx_t obj, const char* key)
{
    duk_dup(ctx, obj);
    return duk_safe_call(ctx, UnsafeGetProp, const_cast<char*>(key), 1, 1) == DUK_EXEC_SUCCESS;
}

bool SafeGetIndex(duk_context* ctx, duk_idx_t obj, duk_uarridx_t index)
{
    duk_dup(ctx, obj);
    return duk_safe_call(ctx, UnsafeGetIndex, &index, 1, 1) == DUK_EXEC_SUCCESS;
}

bool SafeOwnKeys(duk_context* ctx, duk_idx_t obj)
{
    duk_dup(ctx, obj);
    return duk_safe_call(ctx, UnsafeOwnKeys, nullptr, 1, 1) == DUK_EXEC_SUCCESS;
}

// On true the stack is as it was; on false the error of the read stays on it. A length that is no
// number, is NaN or negative, or is 2^32 or more counts as 0, and a fraction is cut off: 2.7 gives
// 2.
bool SafeLength(duk_context* ctx, duk_idx_t obj, duk_size_t* length)
{
    if (!SafeGetProp(ctx, obj, "length"))
        return false;
    const double d = duk_is_number(ctx, -1) ? duk_get_number(ctx, -1) : 0;
    duk_pop(ctx);
    *length = d > 0 && d < 4294967296.0 ? duk_size_t(d) : 0;
    return true;
}

void PushPrototype(duk_context* ctx, WrapperKind kind)
{
    PushStashed(ctx, "protos");
    duk_get_prop_index(ctx, -1, duk_uarridx_t(kind));
    duk_remove(ctx, -2);
}

// Only a Text wrapper needs idx, since its range is kept with the wrapper and not in ref. Page has
// no kind of its own here and shares PageItem.
IScript* CreateTarget(duk_context* ctx, duk_idx_t idx, WrapperKind kind, const UIDRef& ref)
{
    switch (kind) {
    case WrapperKind::Application: return hostsdk::CreateScriptObject(ScriptObjectKind::Application, ref);
    case WrapperKind::Document: return hostsdk::CreateScriptObject(ScriptObjectKind::Document, ref);
    case WrapperKind::Table: return hostsdk::CreateScriptObject(ScriptObjectKind::Table, ref);
    case WrapperKind::Cell: return hostsdk::CreateScriptObject(ScriptObjectKind::Cell, ref);
    case WrapperKind::Text: {
        int32 start = 0, length = 0;
        GetTextRange(ctx, idx, &start, &length);
        return hostsdk::CreateTextScriptObject(ref, start, length);
    }
    case WrapperKind::PageItem:
    case WrapperKind::Page: break;
    }
    return hostsdk::CreateScriptObject(ScriptObjectKind::PageItem, ref);
}

// The index is made absolute before the pushes, as -1 would otherwise come to mean the name just
// pushed. The method does not show up in for-in loops, but a script may overwrite it. The magic
// number lets one native function serve several names.
void DefineMethod(duk_context* ctx, duk_idx_t obj, const char* name, duk_c_function fn, duk_idx_t nargs,
                  duk_int_t magic)
{
    obj = duk_normalize_index(ctx, obj);
    duk_push_string(ctx, name);
    duk_push_c_function(ctx, fn, nargs);
    duk_set_magic(ctx, -1, magic);
    duk_def_prop(ctx, obj,
                 DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_SET_WRITABLE | DUK_DEFPROP_SET_CONFIGURABLE |
                     DUK_DEFPROP_CLEAR_ENUMERABLE);
}

void DefineAccessor(duk_context* ctx, duk_idx_t obj, const char* name, duk_c_function getter,
                    duk_c_function setter, duk_int_t magic)
{
    obj = duk_normalize_index(ctx, obj);
    duk_uint_t flags = DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_SET_ENUMERABLE | DUK_DEFPROP_SET_CONFIGURABLE;
    duk_push_string(ctx, name);
    duk_push_c_function(ctx, getter, 0);
    duk_set_magic(ctx, -1, magic);
    // Without a setter the property is read-only: an assignment is ignored in sloppy code and
    // raises a TypeError in strict code. duk_def_prop expects the key, the getter and then the
    // setter on the stack, so the order of the pushes counts.
    if (setter) {
        duk_push_c_function(ctx, setter, 1);
        duk_set_magic(ctx, -1, magic);
        flags |= DUK_DEFPROP_HAVE_SETTER;
    }
    duk_def_prop(ctx, obj, flags);
}

// While /jobs/a/main.jsx runs, "../lib/x.jsx" becomes /jobs/lib/x.jsx. Empty and absolute paths
// come back unchanged, as does a relative one when no script is running.
std::string ResolveScriptPath(const std::string& path)
{
    Engine* e = Current();
    if (path.empty() || path[0] == '/' || !e || e->scripts.empty())
        return path;
    return (fs::path(e->scripts.back()).parent_path() / path).lexically_normal().string();
}

ScriptObjects& ObjectsOf(duk_context* ctx)
{
    for (auto it = gEngines.rbegin(); it != gEngines.rend(); ++it)
        if ((*it)->ctx == ctx)
            return *(*it)->objects;
    return *Current()->objects;   // a script thread of the innermost heap
}

Providers* CurrentProviders()
{
    Engine* e = Current();
    return e ? e->providers.get() : nullptr;
}

}  // namespace host::script

namespace host {

// Adds the arguments to the store without clearing it, so earlier ones with other names remain
// visible to the script, and these remain after the run.
bool RunScriptFile(const std::string& path, const std::map<std::string, std::string>& args, std::string* error)
{
    for (const auto& [name, value] : args)
        SetScriptArg(name, value);
    return RunScriptFileForValue(path, nullptr, error);
}

bool RunScriptFileForValue(const std::string& path, ScriptData* completion, std::string* error)
{
    using namespace host::script;
    // Cleared before anything can fail, so a failed run never leaves an old value behind.
    if (completion)
        completion->Clear();
    const std::string file = AbsolutePath(path);
    std::string source, why;
    // The file is read before the heap is made, so an unreadable script costs no engine set-up.
    if (!ReadScriptFile(file, &source, &why)) {
        if (error)
            *error = why;
        return false;
    }
    if (gEngines.size() >= size_t(kMaxScriptNesting)) {
        if (error)
            *error = file + ": scripts nest too deeply";
        return false;
    }

    Engine engine;
    engine.providers = std::make_unique<Providers>();
    engine.ctx = duk_create_heap(nullptr, nullptr, nullptr, nullptr, Fatal);
    if (!engine.ctx) {
        if (error)
            *error = file + ": cannot create the script engine";
        return false;
    }
    // Has to come before InitEngine, since the binding code finds its engine through this list.
    gEngines.push_back(&engine);
    InitEngine(engine);
    const bool ok = RunSourceOnStack(engine, file, source);
    // The error and the completion value both live in the heap, so each must be turned into C++
    // data before the pop and the destruction of the heap below. An undefined result leaves
    // completion empty, which JavaScriptRunner takes to mean that there is nothing to return.
    if (!ok && error)
        *error = FormatError(engine.ctx, -1, file);
    if (ok && completion && !duk_is_undefined(engine.ctx, -1))
        ToScriptData(engine.ctx, -1, completion);
    duk_pop(engine.ctx);
    gEngines.pop_back();
    duk_destroy_heap(engine.ctx);
    return ok;
}

}  // namespace host
