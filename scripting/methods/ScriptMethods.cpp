// Scripts and the calls a script may make of the user interface: run
// another script file and hand back what it returned, pass the script input
// and result values, and the progress bar, alert, batch dialog and panel
// visibility, which a server shows nothing of but still checks.
#include "scripting/methods/MethodHandlers.h"
#include "scripting/methods/MethodValues.h"

#include <filesystem>

#include "common/BatchProcessor.h"
#include "platform/sdk/IScriptRunner.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/Utils.h"
#include "platform/sdk/WideString.h"
#include "scripting/core/ScriptingIDs.h"
#include "scripting/core/ScriptingModule.h"
#include "scripting/core/ScriptingUtilities.h"

using namespace method_values;

namespace {

// Returned by RunScript when a file was found but no runner accepts it, so a script can tell this
// case from kScriptNotFound.
constexpr ErrorCode kNoScriptRunner = 1;

bool FileExists(const IDFile& file)
{
    // The error_code overload makes a file system failure, such as an unreadable parent folder,
    // count as "no such file" instead of throwing through the handler.
    std::error_code ec;
    return !file.GetPath().empty() && std::filesystem::is_regular_file(file.GetPath(), ec);
}

// The named file in one of the maker's script folders; a name that would
// leave the folder is not looked up.
bool InFolder(const IDFile& folder, const std::string& name, IDFile* out)
{
    // Compares whole path components, so "a/../b.js" is refused while "a..b.js" passes.
    for (const auto& part : std::filesystem::path(name))
        if (part == "..")
            return false;
    *out = folder;
    // From here on out holds the joined path even when the lookup fails, so a caller may use it
    // only after a true result.
    PMString component;
    component.SetUTF8String(name);
    FileUtils::AppendPath(out, component);
    return FileExists(*out);
}

}  // namespace

// Tries the text as a path first and as a name in the script folders second. "/" is tested before
// ":", and a text with neither leaves file empty, which FileExists reports as missing. A path that
// does not exist also falls through to the folders: "tools/a.js" is tried as a POSIX path, then
// below the plain folder, then below the panel folder.
SCRIPT_HANDLER(RunScript)
{
    MethodCall call(method, data, target);
    PMString text;
    if (!call.String(FourCC("from"), &text, Need::kRequired))
        return call.Error();
    const std::string name = text.GetUTF8String();
    IDFile file;
    if (name.find('/') != std::string::npos)
        file = FileUtils::PosixPathToSysFile(text);
    else if (name.find(':') != std::string::npos)
        file = FileUtils::PMStringToIDFile(text);
    if (!FileExists(file)) {
        IDFile plain, panel;
        GetScriptPlainFolder(&plain);
        GetScriptPanelFolder(&panel);
        if (!InFolder(plain, name, &file) && !InFolder(panel, name, &file))
            return kScriptNotFound;
    }
    Utils<IScriptUtils> utils;
    InterfacePtr<IScriptRunner> runner(utils ? utils->QueryScriptRunner(file) : nullptr);
    if (!runner || !runner->CanHandleFile(file))
        return kNoScriptRunner;
    // The called script answers into the request data of params, not into data, so its values must
    // be copied over below before the caller can see them.
    RunScriptParams params(runner.get());
    if (const ErrorCode rc = runner->RunFile(file, params); rc != kSuccess)
        return rc;
    const ScriptReturnList& returned = params.GetRequestData()->GetReturnData(params.GetTarget());
    // A script that returned nothing leaves data untouched and still counts as success.
    if (returned.empty())
        return kSuccess;
    // Each value is wrapped again under this method's ID, because the caller is waiting for the
    // answer to this method. The values go out as they are: this path bypasses call.Finish, so no
    // status is put in front of them.
    ScriptReturnList list;
    for (const ScriptReturnData& r : returned)
        list.push_back(ScriptReturnData(method, r.GetReturnValue()));
    data->SetReturnData(target, list);
    return kSuccess;
}

namespace {

// Answers three outputs in a fixed order: 0, the text, and its length. The length counts bytes of
// the platform string, so "abc" gives 0, "abc", 3.
ErrorCode AnswerValue(MethodCall& call, const std::string& platformText)
{
    PMString text;
    text.SetCString(platformText.c_str());
    ScriptData d;
    d.SetWideString(WideString(text));
    call.AddInt(0);
    call.Add(d);
    call.AddInt(int32(platformText.size()));
    return call.Finish();
}

// On false the reason is held in call, and the handler must return call.Error() at once.
bool ReadValue(MethodCall& call, std::string* out)
{
    PMString text;
    if (!call.String(FourCC("to  "), &text, Need::kRequired))
        return false;
    *out = text.GetPlatformString();
    return true;
}

}  // namespace

SCRIPT_HANDLER(GetScriptInputValue)
{
    MethodCall call(method, data, target);
    PMString value;
    LoadScriptInputValue(&value);
    return AnswerValue(call, value.GetPlatformString());
}

SCRIPT_HANDLER(SetScriptInputValue)
{
    MethodCall call(method, data, target);
    std::string text;
    if (!ReadValue(call, &text))
        return call.Error();
    // The store call's own result is the single output.
    call.AddInt(StoreScriptInputValue(text.c_str()));
    return call.Finish();
}

SCRIPT_HANDLER(GetScriptResultValue)
{
    MethodCall call(method, data, target);
    char* text = nullptr;
    uint32 length = 0;
    LoadScriptResultValue(&text, &length);
    // The text is built from pointer and length, without relying on a terminator; a null pointer
    // is answered as an empty text of length 0.
    return AnswerValue(call, text ? std::string(text, length) : std::string());
}

SCRIPT_HANDLER(SetScriptResultValue)
{
    MethodCall call(method, data, target);
    std::string text;
    if (!ReadValue(call, &text))
        return call.Error();
    call.AddInt(StoreScriptResultValue(text.c_str()));
    return call.Finish();
}

SCRIPT_HANDLER(ShowProgressBar)
{
    MethodCall call(method, data, target);
    int32 percent = 0, mode = 1;
    PMString message, title, cancel("Cancel");
    bool16 hideCancel = 0;
    // The chain stops at the first parameter that fails, and call.Error() reports that one. The
    // p_hc value is read only for this check, as ShowProgressStub has no argument for it.
    if (!call.Int32(FourCC("p_pc"), &percent, Need::kRequired) || !call.String(FourCC("p_sm"), &message) ||
        !call.String(FourCC("p_pt"), &title) || !call.Int32(FourCC("p_dp"), &mode) ||
        !call.Bool(FourCC("p_hc"), &hideCancel) || !call.String(FourCC("p_ct"), &cancel))
        return call.Error();
    int16 cancelled = 0;
    if (!call.Take(ShowProgressStub(message, percent, &cancelled, &title, &cancel, &mode)))
        return call.Error();
    call.AddInt(cancelled);
    return call.Finish();
}

SCRIPT_HANDLER(ShowAlert)
{
    MethodCall call(method, data, target);
    PMString message, first, second;
    int32 icon = 1;
    if (!call.String(FourCC("p_ms"), &message, Need::kRequired) || !call.String(FourCC("p_b1"), &first) ||
        !call.String(FourCC("p_b2"), &second) || !call.Int32(FourCC("p_it"), &icon))
        return call.Error();
    uint32 pressed = 0;
    ShowAlertWithButtons(message, first, second, int16(icon), &pressed);
    // The constant 0 comes first and the pressed button second; scripts read them by position.
    call.AddInt(0);
    call.AddInt(int32(pressed));
    return call.Finish();
}

SCRIPT_HANDLER(ShowBatchDialog)
{
    MethodCall call(method, data, target);
    PMString title, filter;
    bool16 clear = 0, folders = 1, subfolders = 0;
    if (!call.String(FourCC("p_bt"), &title) || !call.Bool(FourCC("p_cl"), &clear) ||
        !call.String(FourCC("p_af"), &filter) || !call.Bool(FourCC("p_fd"), &folders) ||
        !call.Bool(FourCC("p_ss"), &subfolders))
        return call.Error();
    ISession* session = GetExecutionContextSession();
    InterfacePtr<IBatchProcessor> batch(session, scripting_ids::kBatchProcessorIID);
    int16 out = 0;
    int32 status = 0, count = 0;
    std::vector<IDFile> files;
    // Without a batch processor the handler still succeeds and answers 0, 0, 0 with no paths.
    if (batch) {
        status = batch->SelectItems(int32(scripting_ids::kPrefix), title, 0);
        batch->GetItemCount(int32(scripting_ids::kPrefix), &count);
        for (int32 i = 0; i < count; ++i) {
            IDFile f;
            if (batch->GetItemFile(int32(scripting_ids::kPrefix), i, &f) == 0)
                files.push_back(f);
        }
    }
    // The third output is the number of files collected, not the count the processor gave, so it
    // matches the paths that follow. With three items of which one has no file, the script gets 2
    // and then two paths.
    call.AddInt(int16(status));
    call.AddInt(out);
    call.AddInt(int32(files.size()));
    for (const IDFile& f : files)
        call.AddText(FileUtils::IDFileToPMString(f));
    return call.Finish();
}

SCRIPT_HANDLER(SetPanelVisibility)
{
    MethodCall call(method, data, target);
    int32 panel = 0, visibility = 0;
    // Both values are checked for conversion and then dropped; the answer is a fixed 0.
    if (!call.Int32(FourCC("panl"), &panel, Need::kRequired) || !call.Int32(FourCC("pvis"), &visibility))
        return call.Error();
    call.AddInt(0);
    return call.Finish();
}
