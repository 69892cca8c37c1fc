// Asset names given as web addresses (see HttpAssets.h).
#include "engine/reports/HttpAssets.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "common/ModuleBus.h"
#include "engine/pages/UrlHelpers.h"
#include "engine/requests/DriverSteps.h"
#include "engine/requests/RequestWrappers.h"
#include "engine/shell/Folders.h"
#include "platform/sdk/FileUtils.h"
#include "platform/sdk/PMString.h"

namespace {

constexpr int32 kDownloadURLToFileMsg = 1322;
constexpr int64 kHeadersOnly = -1;
constexpr int32 kHttpOK = 200;

PMString ReadName(const char* name, int16 nameEncoding)
{
    PMString text;
    if (nameEncoding == kAssetNameUTF8)
        text.SetFromUTF8(name);
    else
        text.SetCString(name);
    text.SetTranslatable(false);
    return text;
}

bool CopyToBuffer(const std::string& text, char* buffer)
{
    if (!buffer || text.size() >= size_t(kAssetPathBufferSize))
        return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

bool BeginsWithIgnoringCase(const std::string& text, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

// The HTTP-ASSETS folder of the document: beside its file, or in TempFiles
// for a document that has none.
IDFile HttpAssetsFolder(IDataBase* document)
{
    char folder[kAssetPathBufferSize] = {0};
    GetDocumentFolderText(document, folder, sizeof folder);
    IDFile out;
    if (folder[0])
        out.SetPath(std::string(folder));
    else
        GetPluginSubfolder(&out, kTempFilesFolderName);
    FileUtils::AppendPath(&out, PMString(kHttpAssetsFolderName));
    return out;
}

void DeleteLocalFile(const IDFile& file)
{
    if (!file.IsEmpty() && FileUtils::DoesFileExist(file) && !FileUtils::IsDirectory(file))
        std::remove(file.GetPath().c_str());
}

}  // namespace

std::string LocalNameOfAddress(const std::string& address)
{
    std::string name = address;
    for (char& c : name)
        if (std::strchr(":/\\?<>\"|*", c) && c != 0)
            c = '-';
    return name;
}

int16 EncodeURLSpaces(const char* text, int32 length, std::string* out, int16 status)
{
    if (status != 0 || !out)
        return status;
    out->clear();
    for (int32 i = 0; text && i < length; ++i) {
        if (text[i] == ' ')
            out->append("%20");
        else
            out->push_back(text[i]);
    }
    return status;
}

int16 DownloadAssetFromURL(const std::string& address, const IDFile& file, bool pathOnly, int32 download,
                           char* path, assetStatusRec* status, int16 statusIn)
{
    if (statusIn != 0)
        return statusIn;
    const std::string filePath = FileUtils::SysFileToPMString(file).GetUTF8String();
    if (pathOnly) {
        CopyToBuffer(filePath, path);
        return statusIn;
    }
    if (download != 0) {
        IDFile folder;
        if (FileUtils::GetParentDirectory(file, folder))
            FileUtils::CreateFolderIfNeeded(folder, true);
    }

    std::string encoded;
    EncodeURLSpaces(address.c_str(), int32(address.size()), &encoded, 0);
    std::string localPath = filePath;
    int64 fileTime = download != 0 ? 0 : kHeadersOnly;
    int32 transferCode = 0;
    std::string errorText;
    int64 httpStatus = 0;
    ModuleRequest request(kDownloadURLToFileMsg, -1);
    request.SetSenderCode(kEngineSenderCode);
    request.SetArg(0, &encoded);
    request.SetArg(1, &localPath);
    request.SetArg(2, &fileTime);
    request.SetArg(3, &transferCode);
    request.SetArg(4, &errorText);
    request.SetArg(5, &httpStatus);
    request.Send(SendModuleMessage, kURLServiceModuleCode);

    if (!status)
        return statusIn;
    if (transferCode != 0) {
        DeleteLocalFile(file);
        char number[16];
        std::snprintf(number, sizeof number, "%d", int(transferCode));
        status->message = PMString::FromUTF8(std::string("cURL ERROR: ") + number + " - " + errorText);
        status->code = transferCode;
    } else if (httpStatus == kHttpOK) {
        if (download != 0)
            CopyToBuffer(filePath, path);
        status->message = PMString("HTTP STATUS: OK");
        status->code = kHttpOK;
    } else {
        DeleteLocalFile(file);
        char number[24];
        std::snprintf(number, sizeof number, "%lld", static_cast<long long>(httpStatus));
        status->message = PMString::FromUTF8(std::string("HTTP STATUS: Error ") + number);
        status->code = int32(httpStatus);
    }
    status->message.SetTranslatable(false);
    status->file = file;
    return statusIn;
}

int16 FetchHTTPAsset(IDataBase* document, const char* name, int16 nameEncoding, int32 /*unused*/,
                     bool useRegistry, int32 download, bool* handled, char* path, bool* available,
                     int32* fileType, assetStatusRec* status, uint32* index, int16 statusIn)
{
    if (statusIn != 0)
        return statusIn;
    if (!name || !path)
        return 0;
    const PMString nameText = ReadName(name, nameEncoding);
    if (download == -1 || !IsURLAsset(nameText, false))
        return 0;

    std::string address = nameText.GetUTF8String();
    PMString indirect = nameText;
    if (IsGetHttpURL(indirect, true)) {
        PMString resolved;
        if (ResolveURL(indirect, resolved) != 0)
            return 0;
        address = resolved.GetUTF8String();
    }
    if (!BeginsWithIgnoringCase(address, "http:") && !BeginsWithIgnoringCase(address, "https:"))
        return 0;

    assetStatusRec local;
    assetStatusRec& outcome = status ? *status : local;
    char buffer[kAssetPathBufferSize] = {0};
    int32 type = kAssetGenericFile;
    uint32 at = 0;
    if (useRegistry && FindRegisteredAsset(name, buffer, nameEncoding, &type, &outcome, &at)) {
        if (index)
            *index = at;
        if (handled)
            *handled = true;
        if (buffer[0] == 0)
            return 0;
        // The registered file's path comes back as it is: no transfer.
        CopyToBuffer(buffer, path);
    } else {
        IDFile file = HttpAssetsFolder(document);
        FileUtils::AppendPath(&file, PMString::FromUTF8(LocalNameOfAddress(address)));
        path[0] = 0;
        if (file.GetPath().size() >= size_t(kAssetPathBufferSize)) {
            // A path the buffers cannot carry is a missing asset, not a cut one.
            outcome.code = -1;
            outcome.message = PMString("HTTP-ASSETS path too long");
            outcome.message.SetTranslatable(false);
        } else {
            const bool pathOnly = FileUtils::DoesFileExist(file) && !FileUtils::IsDirectory(file);
            DownloadAssetFromURL(address, file, pathOnly, download, path, &outcome, 0);
        }
        if (useRegistry)
            RegisterAssetText(name, path, nameEncoding, kAssetGenericFile, &outcome, &at);
        if (index && useRegistry)
            *index = at;
        if (useRegistry)
            FindRegisteredAsset(name, buffer, nameEncoding, &type, nullptr, nullptr);
    }
    if (path[0] != 0) {
        if (available)
            *available = true;
        if (fileType)
            *fileType = type;
    }
    if (handled)
        *handled = true;
    return 0;
}
