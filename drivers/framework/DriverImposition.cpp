// Imposition through the dizerir script, the part every driver runs (see
// DriverImposition.h).
#include "drivers/framework/DriverImposition.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdlib>

#include "common/JSONText.h"
#include "common/StringHelpers.h"
#include "drivers/framework/DriverFolders.h"
#include "drivers/framework/DriverJobSteps.h"
#include "drivers/framework/DriverSettings.h"
#include "drivers/framework/PostRequests.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/FileUtils.h"
#include "platform/sdk/IDFile.h"
#include "platform/sdk/IScriptArgs.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/Utils.h"

namespace {

std::string gWorkingTemplatePath;

std::string LastComponent(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

const char* SettingsTemplatePath()
{
    return GetDriverSettings().CStr(kFamilyC.current + kPDFImpositionTemplate);
}

const rapidjson::Value* JSONMember(const rapidjson::Value& object, const char* name)
{
    if (!object.IsObject())
        return nullptr;
    const auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

bool RunDizerir(ConstStringPtr jobName, const char* command, const ImposeFileList* files, rapidjson::Document* answer,
                int32* status, const char* parseAlert)
{
    IDFile folder;
    GetDizerirScriptFolder(&folder);
    const std::string text = BuildImpositionJSON(gWorkingTemplatePath, command, files, jobName);
    // The store is that of the script that started the print session: the
    // imposition script sees only its data, and the caller gets its own
    // arguments back.
    Utils<IScriptArgs> args;
    if (args) {
        args->Save();
        args->Clear();
        args->Set(PMString("ImpositionData"), PMString::FromUTF8(text));
    }
    Str255 name;
    CStrToPStr(name, kDizerirScriptName);
    char* bytes = nullptr;
    int32 length = 0;
    *status = RequestRunScript(name, folder, &bytes, &length);
    if (args)
        args->Restore();
    if (*status != 0) {
        CAlert::ErrorAlert(PMString("Unable to launch ZPX PDF Dizerir!"));
        std::free(bytes);
        return false;
    }
    // The answer comes enclosed in one byte each side; a byte or two leave
    // nothing to read.
    if (!bytes || length <= 2) {
        CAlert::ErrorAlert(PMString("No data returned by ZPX PDF Dizerir!"));
        std::free(bytes);
        return false;
    }
    const bool parsed = ParseJSONText(answer, bytes + 1, size_t(length) - 2);
    std::free(bytes);
    if (!parsed) {
        CAlert::ErrorAlert(PMString(parseAlert));
        return false;
    }
    return true;
}

const std::string& GetWorkingTemplatePath() { return gWorkingTemplatePath; }

void GetMakerPluginFolder(IDFile* out)
{
    IDFile package, parent;
    FileUtils::GetPackageFolder(&package);
    if (!FileUtils::GetParentDirectory(package, parent))
        parent = package;
    FileUtils::AppendPath(&parent, PMString("Plug-Ins"));
    FileUtils::AppendPath(&parent, PMString("Tarnell"));
    *out = parent;
}

void GetDizerirScriptFolder(IDFile* out)
{
    GetMakerPluginFolder(out);
    FileUtils::AppendPath(out, PMString("Options"));
    FileUtils::AppendPath(out, PMString("VDP"));
}

void GetImpositionWorkFolder(IDFile* out)
{
    GetImpositionFolder(out);
    FileUtils::AppendPath(out, PMString("TempFiles"));
    FileUtils::CreateFolderIfNeeded(*out, true);
}

std::string BuildImpositionJSON(const std::string& templatePath, const char* command, const ImposeFileList* files,
                                ConstStringPtr jobName)
{
    const DriverSettings& s = GetDriverSettings();
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    auto string = [&](const char* key, const std::string& value) {
        w.Key(key);
        w.String(value.c_str(), rapidjson::SizeType(value.size()));
    };
    char name[256] = {0};
    if (jobName)
        PStrToCStr(name, jobName);
    w.StartObject();
    string("JSONID", "ZPXCVIMPOSE");
    w.Key("Version");
    w.Int(100);
    string("BaseJobName", PMString(name).GetUTF8String());
    string("PDFImpositionTemplatePath", templatePath.substr(0, 1023));
    string("PDFImpositionTemplatePathOriginal", SettingsTemplatePath());
    string("PageSetsPerJob", s.Int32(kSetPageSetMode) == kPageSetModeAll ? std::string("All")
                                                                         : std::to_string(s.Int32(kSetPageSetCount)));
    string("Command", command);
    w.Key("Result");
    w.Int(0);
    if (files) {
        w.Key("FilesToImpose");
        w.StartObject();
        w.Key("Count");
        w.Int(int(files->size()));
        w.Key("FileInfo");
        w.StartArray();
        for (const auto& [name, path] : *files) {
            w.StartObject();
            string("Name", name);
            string("Path", path);
            string("ImposedPath", "");
            w.Key("ImposedErrorCode");
            w.Int(0);
            string("ImposedErrorMessage", "");
            w.EndObject();
        }
        w.EndArray();
        w.EndObject();
    }
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

void AddFileToImpose(const char* path, ImposeFileList& files)
{
    if (files.empty())
        files.reserve(8);
    files.emplace_back(LastComponent(path), path);
}

void CopyImpositionTemplate(std::string& workingPath)
{
    const std::string templatePath = SettingsTemplatePath();
    IDFile folder;
    GetImpositionWorkFolder(&folder);
    EmptyFolder(folder, false, true);
    IDFile copy = folder;
    FileUtils::AppendPath(&copy, PMString::FromUTF8(LastComponent(templatePath)));
    FileUtils::CopyFile(IDFile(templatePath), copy);
    workingPath = copy.GetPath();
}

void PrepareImposition(ConstStringPtr jobName)
{
    if (!SettingsTemplatePath()[0])
        return;
    CopyImpositionTemplate(gWorkingTemplatePath);
    if (!GetDriverSettings().Byte(kFamilyC.current + kPDFImposeByScript))
        return;
    rapidjson::Document answer;
    int32 status = 0;
    if (!RunDizerir(jobName, "kPDFAdjustSettings", nullptr, &answer, &status,
                    "Error parsing JSON returned by ZPX PDF Dizerir"))
        return;
    const rapidjson::Value* result = JSONMember(answer, "Result");
    if (!result || !result->IsInt())
        return;
    // A job that simply went idle would end as if it had succeeded: the stop
    // takes the cancel path, so that the report and the session say so.
    if (result->GetInt() == -1) {
        StopJobAtSetUp("The imposition script stopped the job.");
        return;
    }
    if (const rapidjson::Value* path = JSONMember(answer, "PDFImpositionTemplatePath"); path && path->IsString())
        gWorkingTemplatePath.assign(path->GetString(), path->GetStringLength());
}
