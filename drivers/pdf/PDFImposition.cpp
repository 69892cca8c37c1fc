// The imposition of each PDF file through the dizerir script (see
// PDFImposition.h).
#include "drivers/pdf/PDFImposition.h"

#include <cstring>

#include "drivers/framework/DriverReport.h"
#include "drivers/framework/DriverRequests.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/PMString.h"

namespace {

void ErrorAlert(const std::string& text) { CAlert::ErrorAlert(PMString::FromUTF8(text)); }

}  // namespace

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

    const rapidjson::Value* resultValue = JSONMember(answer, "Result");
    if (!resultValue || !resultValue->IsInt()) {
        ErrorAlert("JSON returned by ZPX PDF Dizerir does not contain 'Result' field!");
        return 0;
    }
    const int16 result = int16(resultValue->GetInt());
    // The entry "Count" points at, when the answer has one that is there.
    const rapidjson::Value* filesToImpose = JSONMember(answer, "FilesToImpose");
    const rapidjson::Value* entry = nullptr;
    if (filesToImpose && filesToImpose->IsObject()) {
        const rapidjson::Value* count = JSONMember(*filesToImpose, "Count");
        const rapidjson::Value* info = JSONMember(*filesToImpose, "FileInfo");
        if (count && count->IsInt() && count->GetInt() > 0 && info && info->IsArray() &&
            rapidjson::SizeType(count->GetInt()) <= info->Size() && (*info)[count->GetInt() - 1].IsObject())
            entry = &(*info)[count->GetInt() - 1];
    } else {
        filesToImpose = nullptr;
    }
    auto text = [&](const char* name) -> std::string {
        const rapidjson::Value* v = entry ? JSONMember(*entry, name) : nullptr;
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
    const rapidjson::Value* code = entry ? JSONMember(*entry, "ImposedErrorCode") : nullptr;
    if (code && code->IsInt() && code->GetInt() != 0) {
        const std::string message = text("ImposedErrorMessage");
        AppendReportLine(job.errorsList, message.substr(0, 255).c_str());
        RequestAddSessionError(kSessionErrorNotImposed);
        ErrorAlert(text("Name") + ": " + message + "\n");
    }
    return result;
}
