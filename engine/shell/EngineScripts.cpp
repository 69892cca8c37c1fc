// Preprocessing and session scripts (see EngineScripts.h). Every script goes
// through RunScriptThroughScripting; the answer text it hands back is the
// scripting plug-in's malloc block, freed here.
#include "engine/shell/EngineScripts.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "common/StringHelpers.h"
#include "engine/shell/Alerts.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/Folders.h"
#include "engine/requests/RequestWrappers.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/FileUtils.h"
#include "platform/sdk/IScriptArgs.h"
#include "platform/sdk/Utils.h"

namespace fs = std::filesystem;

namespace {

constexpr int16 kNoSessionScripts = 1;
constexpr const char* kLaunchErrorKey = "0x1B9E00kVXCVRuleErrorLaunchingExternalScript";
constexpr const char* kSessionFolders[] = {"Scripts/Scripts Panel/Tarnell/Session", "Scripts/Tarnell/Session"};

void SetModeScriptArgument(IScriptArgs* args)
{
    args->Clear();
    args->Set(PMString("mode"), PMString(GetCurrentProductMode() == kTarifexMode ? "Catalog" : "VDP"));
}

// The script's name as the scripting request carries it. False when the
// name has no exact Pascal form (too long, or characters the platform
// encoding lacks): a changed name would name another file.
bool ScriptNameToPStr(const PMString& name, StringPtr out)
{
    PMStringToPStr(name, out, 255);
    PMString back;
    PMStringFromPStr(back, out, false);
    return back == name;
}

// The number the answer text spells, or 0 when it spells none; kept within
// the int16 answer.
int16 AnswerNumber(const char* answer, int32 length)
{
    if (!answer || length <= 0)
        return 0;
    int32 err = kFailure;
    const int32 value = PMString(answer, length).GetAsNumber(&err);
    if (err != kSuccess)
        return 0;
    return int16(std::clamp<int32>(value, INT16_MIN, INT16_MAX));
}

// The store is the running script's own (a driver's merge runs inside the
// script that started the print session): the preprocessing script gets
// only "mode", and the caller gets its arguments back once it has run.
// Without a script the store is not touched.
int16 RunOptionsScript(const char* fileName)
{
    IDFile folder;
    GetCommonOptionsFolder(&folder);
    IDFile script = folder;
    FileUtils::AppendPath(&script, PMString(fileName));
    if (!FileUtils::DoesFileExist(script) || FileUtils::IsDirectory(script))
        return 0;

    Utils<IScriptArgs> args;
    if (args) {
        args->Save();
        SetModeScriptArgument(args.get());
    }
    Str255 name;
    CStrToPStr(name, fileName);
    char* answer = nullptr;
    int32 length = 0;
    const int16 status = RunScriptThroughScripting(name, &folder, &answer, &length);
    if (args)
        args->Restore();
    const int16 result = status != 0 ? status : AnswerNumber(answer, length);
    std::free(answer);
    return result;
}

void ShowLaunchError(const PMString& scriptName)
{
    PMString text(kLaunchErrorKey);
    text.Translate();
    text.Append(" [^0]");
    text.SetTranslatable(false);
    ReplaceParams(text, &scriptName);
    CAlert::ErrorAlert(text);
}

}   // namespace

int16 RunWorkflowPreprocessingScript() { return RunOptionsScript(kWorkflowPreprocessingScriptName); }

int16 RunPreprocessingScript() { return RunOptionsScript(kPreprocessingScriptName); }

int16 RunSessionScripts()
{
    IDFile folder;
    if (GetSessionScriptsFolder(&folder) != 0)
        return kNoSessionScripts;
    PMString name;
    for (int32 n = 0; GetNthSessionScript(folder, n, name) == 0; ++n) {
        Str255 pascalName;
        const bool sendable = ScriptNameToPStr(name, pascalName);
        if (!sendable || RunScriptThroughScripting(pascalName, &folder, nullptr, nullptr) != 0)
            ShowLaunchError(name);
    }
    return 0;
}

int16 GetSessionScriptsFolder(IDFile* out)
{
    IDFile top;
    FileUtils::GetAppFolder(&top);
    for (int32 level = 0; level < 3; ++level) {
        IDFile parent;
        if (!FileUtils::GetParentDirectory(top, parent))
            return 1;
        top = parent;
    }
    for (const char* subPath : kSessionFolders) {
        IDFile candidate = top;
        FileUtils::AppendPath(&candidate, PMString(subPath));
        if (FileUtils::IsDirectory(candidate)) {
            if (out)
                *out = candidate;
            return 0;
        }
    }
    return 1;
}

int16 GetNthSessionScript(const IDFile& folder, int32 n, PMString& name)
{
    std::error_code ec;
    if (folder.IsEmpty() || !fs::is_directory(folder.GetPath(), ec))
        return 1;
    std::vector<std::string> names;
    for (fs::directory_iterator it(folder.GetPath(), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->is_directory(typeError))
            continue;
        const std::string entry = it->path().filename().string();
        if (entry.empty() || entry[0] == '.' || entry.find(".jsx") == std::string::npos)
            continue;
        names.push_back(entry);
    }
    std::sort(names.begin(), names.end(), CompareScriptNames);
    if (n < 0 || size_t(n) >= names.size())
        return 1;
    name = PMString::FromUTF8(names[size_t(n)]);
    return 0;
}

bool CompareScriptNames(const std::string& a, const std::string& b)
{
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        uint8 x = uint8(a[i]);
        uint8 y = uint8(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = uint8(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = uint8(y - 'A' + 'a');
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}
