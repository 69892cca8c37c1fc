// Imposition through the dizerir script (see PDFImposition.h).
#include "drivers/pdf/PDFImposition.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdlib>
#include <cstring>

#include "common/StringHelpers.h"
#include "drivers/framework/DriverFolders.h"
#include "drivers/framework/DriverJob.h"
#include "drivers/framework/DriverPaths.h"
#include "drivers/framework/DriverReport.h"
#include "drivers/framework/DriverRequests.h"
#include "drivers/framework/DriverSettings.h"
#include "drivers/framework/PostRequests.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/FileUtils.h"
#include "platform/sdk/IDFile.h"
#include "platform/sdk/IScriptArgs.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/Utils.h"

namespace {

std::string gWorkingTemplatePath;

const char* SettingsTemplatePath()
{
    return GetDriverSettings().CStr(kFamilyC.current + kPDFImpositionTemplate);
}

std::string LastComponent(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void ErrorAlert(const std::string& text) { CAlert::ErrorAlert(PMString::FromUTF8(text)); }

const rapidjson::Value* Member(const rapidjson::Value& object, const char* name)
{
    if (!object.IsObject())
        return nullptr;
    const auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

// Runs the script with the command; false after the alert of a failure.
// *status receives the request's status.
bool RunDizerir(ConstStringPtr jobName, const char* command, const ImposeFileList* files, rapidjson::Document* answer, int32* status,
                const char* parseAlert)
{
    IDFile folder;
    GetDizerirScriptFolder(&folder);
    const std::string text = BuildImpositionJSON(gWorkingTemplatePath, command, files, jobName);
    Utils<IScriptArgs> args;
    if (args) {
        args->Clear();
        args->Set(PMString("ImpositionData"), PMString::FromUTF8(text));
    }
    Str255 name;
    CStrToPStr(name, kDizerirScriptName);
    char* bytes = nullptr;
    int32 length = 0;
    *status = RequestRunScript(name, folder, &bytes, &length);
    if (*status != 0) {
        ErrorAlert("Unable to launch ZPX PDF Dizerir!");
        std::free(bytes);
        return false;
    }
    // The answer comes enclosed in one byte each side; a byte or two leave
    // nothing to read.
    if (!bytes || length <= 2) {
        ErrorAlert("No data returned by ZPX PDF Dizerir!");
        std::free(bytes);
        return false;
    }
    answer->Parse(bytes + 1, size_t(length) - 2);
    std::free(bytes);
    if (answer->HasParseError()) {
        ErrorAlert(parseAlert);
        return false;
    }
    return true;
}

}  // namespace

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

bool PrepareImposition(ConstStringPtr jobName)
{
    if (!SettingsTemplatePath()[0])
        return false;
    CopyImpositionTemplate(gWorkingTemplatePath);
    if (!GetDriverSettings().Byte(kFamilyC.current + kPDFImposeByScript))
        return false;
    rapidjson::Document answer;
    int32 status = 0;
    if (!RunDizerir(jobName, "kPDFAdjustSettings", nullptr, &answer, &status, "Error parsing JSON returned by ZPX PDF Dizerir"))
        return false;
    const rapidjson::Value* result = Member(answer, "Result");
    if (!result || !result->IsInt())
        return false;
    if (result->GetInt() == -1) {
        GetOutputJob().jobState = kDriverStateIdle;
        return true;
    }
    if (const rapidjson::Value* path = Member(answer, "PDFImpositionTemplatePath"); path && path->IsString())
        gWorkingTemplatePath.assign(path->GetString(), path->GetStringLength());
    return false;
}

int16 ImposeOutputFiles(const OutputFileJob& job, const char* path, Ptr* newPath)
{
    if (!SettingsTemplatePath()[0] || !path)
        return 0;
    ImposeFileList files;
    AddFileToImpose(path, files);
    rapidjson::Document answer;
    int32 status = 0;
    if (!RunDizerir(job.jobName, "kPDFImposeFiles", &files, &answer, &status, "Error parsing JSON returned by ZPX PDF Dizerir!"))
        return status != 0 ? int16(status) : int16(-1);

    const rapidjson::Value* resultValue = Member(answer, "Result");
    if (!resultValue || !resultValue->IsInt()) {
        ErrorAlert("JSON returned by ZPX PDF Dizerir does not contain 'Result' field!");
        return 0;
    }
    const int16 result = int16(resultValue->GetInt());
    // The entry "Count" points at, when the answer has one that is there.
    const rapidjson::Value* filesToImpose = Member(answer, "FilesToImpose");
    const rapidjson::Value* entry = nullptr;
    if (filesToImpose && filesToImpose->IsObject()) {
        const rapidjson::Value* count = Member(*filesToImpose, "Count");
        const rapidjson::Value* info = Member(*filesToImpose, "FileInfo");
        if (count && count->IsInt() && count->GetInt() > 0 && info && info->IsArray() &&
            rapidjson::SizeType(count->GetInt()) <= info->Size() && (*info)[count->GetInt() - 1].IsObject())
            entry = &(*info)[count->GetInt() - 1];
    } else {
        filesToImpose = nullptr;
    }
    auto text = [&](const char* name) -> std::string {
        const rapidjson::Value* v = entry ? Member(*entry, name) : nullptr;
        return v && v->IsString() ? std::string(v->GetString(), v->GetStringLength()) : std::string();
    };
    if (result == 0) {
        const std::string imposed = text("ImposedPath");
        if (newPath && !imposed.empty()) {
            const Ptr block = NewPtr(Size(imposed.size() + 1));
            if (block) {
                std::memcpy(block, imposed.c_str(), imposed.size() + 1);
                if (*newPath)
                    DisposePtr(*newPath);
                *newPath = block;
            }
        }
        return 0;
    }
    if (!filesToImpose) {
        ErrorAlert("JSON returned by ZPX PDF Dizerir does not contain 'FilesToImpose' field!");
        return result;
    }
    const rapidjson::Value* code = entry ? Member(*entry, "ImposedErrorCode") : nullptr;
    if (code && code->IsInt() && code->GetInt() != 0) {
        const std::string message = text("ImposedErrorMessage");
        AppendReportLine(job.errorsList, message.substr(0, 255).c_str());
        RequestAddSessionError(kSessionErrorNotImposed);
        ErrorAlert(text("Name") + ": " + message + "\n");
    }
    return result;
}
