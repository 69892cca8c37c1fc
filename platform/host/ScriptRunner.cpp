// The script utilities (IID 0x7715 on the utilities) and the host's one
// script runner, which takes .jsx (and .jsxbin) files and runs them in a
// fresh engine nested inside whatever runs; also the interface language of
// the session.
#include <strings.h>

#include <cstring>

#include "Scripting.h"

#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IInterfaceLanguage.h"
#include "platform/sdk/IScript.h"
#include "platform/sdk/IScriptRunner.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/LocaleSetting.h"
#include "platform/sdk/ObjectModel.h"
#include "platform/sdk/ScriptData.h"

namespace {

// .jsxbin names a compiled script; the stand-in has no compiled form, so
// such a file holds JavaScript text like a .jsx.
bool IsJavaScriptFile(const IDFile& file)
{
    const std::string& path = file.GetPath();
    // Only the last path component is tested, and it must be longer than the suffix:
    // /jobs/Fill.JSX passes, since case is ignored, while a file called just .jsx is refused. A
    // path without a slash is taken whole.
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto endsWith = [&](const char* suffix) {
        const size_t n = std::strlen(suffix);
        return name.size() > n && strcasecmp(name.c_str() + name.size() - n, suffix) == 0;
    };
    return endsWith(".jsx") || endsWith(".jsxbin");
}

class JavaScriptRunner : public CPMUnknown<IScriptRunner> {
public:
    explicit JavaScriptRunner(IPMUnknown* boss) : CPMUnknown<IScriptRunner>(boss) {}

    bool16 CanHandleFile(const IDFile& file) override { return IsJavaScriptFile(file) ? 1 : 0; }

    // Runs the file through host::RunScriptFileForValue, which gives it a heap of its own even
    // while another script is running, and turns the completion value into return data on the
    // request. A script error becomes the error text of params, together with kFailure.
    ErrorCode RunFile(const IDFile& file, RunScriptParams& params) override
    {
        // Repeats the test of CanHandleFile, so a caller that skipped it still gets kFailure; no
        // error text is set in this case.
        if (!IsJavaScriptFile(file))
            return kFailure;
        ScriptData completion;
        std::string error;
        if (!host::RunScriptFileForValue(file.GetPath(), &completion, &error)) {
            params.SetErrorText(PMString::FromUTF8(error));
            return kFailure;
        }
        IScriptRequestData* request = params.GetRequestData();
        IScript* target = params.GetTarget();
        // A completion that stayed empty, as after a script that ends in undefined, is a success
        // that adds no return data.
        if (completion.IsEmpty())
            return kSuccess;
        // A list is flattened into one return value per element, and anything else becomes a list
        // of one: a list of 3 and 4 leads to two AppendReturnData calls, a plain 3 to one, an
        // empty list to none.
        ScriptListData values;
        if (completion.GetList(values) != kSuccess)
            values.push_back(completion);
        for (const ScriptData& value : values)
            request->AppendReturnData(target, ScriptID(0), value);
        return kSuccess;
    }
};
CREATE_PMINTERFACE(JavaScriptRunner, kJavaScriptRunnerImpl);

class ScriptUtils : public CPMUnknown<IScriptUtils> {
public:
    explicit ScriptUtils(IPMUnknown* boss) : CPMUnknown<IScriptUtils>(boss) {}

    // Hands the caller a reference that it has to release, or null when the runner cannot be
    // created or refuses the file.
    IScriptRunner* QueryScriptRunner(const IDFile& file) override
    {
        auto* runner = static_cast<IScriptRunner*>(hostsdk::CreateObject(kJavaScriptRunnerBoss, IID_ISCRIPTRUNNER));
        // The reference is given back here because the caller, who gets null, could not do it.
        if (runner && !runner->CanHandleFile(file)) {
            runner->Release();
            return nullptr;
        }
        return runner;
    }
};
CREATE_PMINTERFACE(ScriptUtils, kScriptUtilsImpl);

class InterfaceLanguage : public CPMUnknown<IInterfaceLanguage> {
public:
    explicit InterfaceLanguage(IPMUnknown* boss) : CPMUnknown<IInterfaceLanguage>(boss) {}
    int32 GetInterfaceLocale() const override { return MLocaleSetting::GetLocale(); }
};
CREATE_PMINTERFACE(InterfaceLanguage, kInterfaceLanguageImpl);

class LanguageNames : public CPMUnknown<ILanguageNames> {
public:
    explicit LanguageNames(IPMUnknown* boss) : CPMUnknown<ILanguageNames>(boss) {}
    // Compares only the low byte of the locale, so 0x0407 and 0x0807 both match 0x07 and give
    // German. A language that is not in the table gives an empty name.
    PMString GetLanguageName(int32 locale) const override
    {
        struct Name {
            int32 language;
            const char* name;
        };
        static constexpr Name kNames[] = {{0x07, "German"}, {0x09, "English"}, {0x0A, "Spanish"},
                                          {0x0C, "French"}, {0x10, "Italian"}, {0x11, "Japanese"},
                                          {0x12, "Korean"}, {0x13, "Dutch"},   {0x04, "Chinese"}};
        PMString name;
        for (const Name& n : kNames)
            if (n.language == (locale & 0xFF))
                name = PMString(n.name);
        name.SetTranslatable(false);
        return name;
    }
};
CREATE_PMINTERFACE(LanguageNames, kLanguageNamesImpl);

}  // namespace

namespace host {

void DefineScriptRunnerClasses()
{
    // The runner sits on a boss of its own, the one QueryScriptRunner creates by its ID; the other
    // three interfaces go onto the utilities, workspace and session bosses.
    hostsdk::DefineClass({kJavaScriptRunnerBoss, kInvalidClass, {{IID_ISCRIPTRUNNER, kJavaScriptRunnerImpl}}});
    hostsdk::DefineClass({kUtilsBoss, kInvalidClass, {{IID_ISCRIPTUTILS, kScriptUtilsImpl}}, true});
    hostsdk::DefineClass({kWorkspaceBoss, kInvalidClass, {{IID_IINTERFACELANGUAGE, kInterfaceLanguageImpl}}, true});
    hostsdk::DefineClass({kSessionBoss, kInvalidClass, {{IID_ILANGUAGENAMES, kLanguageNamesImpl}}, true});
}

}  // namespace host
