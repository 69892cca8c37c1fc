// The asset copy and assets.xml (see AssetCopy.h).
#include "engine/reports/AssetCopy.h"

#include <set>

#include "common/FileLayer.h"
#include "engine/datasources/Progress.h"
#include "engine/pages/AssetVerification.h"
#include "engine/reports/AssetRegistry.h"
#include "engine/reports/HttpAssets.h"
#include "platform/sdk/FileUtils.h"
#include "platform/sdk/IDFile.h"
#include "platform/sdk/PMString.h"

namespace {

constexpr uint32 kXmlCreator = FourCC("VxXt");
constexpr uint32 kXmlFileType = FourCC("TEXT");
constexpr int32 kHttpOK = 200;
constexpr const char* kCopyProgressKey = "0x1B9E00kVXCVProgressCopyingAssets";

int16 WriteText(int16 descriptor, const std::string& text)
{
    int32 count = int32(text.size());
    int16 err = 0;
    return FileWrite(descriptor, text.data(), &count, &err, 0);
}

// A destination in the folder that no earlier copy of this walk took: the
// file name, else name_2.ext, name_3.ext ...
IDFile FreeDestination(const IDFile& folder, const PMString& fileName, std::set<std::string>& taken)
{
    const std::string whole = fileName.GetUTF8String();
    const size_t dot = whole.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? whole : whole.substr(0, dot);
    const std::string extension = dot == std::string::npos || dot == 0 ? std::string() : whole.substr(dot);
    for (int32 n = 1;; ++n) {
        IDFile candidate = folder;
        FileUtils::AppendPath(&candidate,
                              PMString::FromUTF8(n == 1 ? whole : stem + "_" + std::to_string(n) + extension));
        if (taken.insert(candidate.GetPath()).second)
            return candidate;
    }
}

}  // namespace

std::string EscapeXmlAttribute(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

int16 WriteAssetsXmlHeader(const char* path, int16* descriptor)
{
    if (descriptor)
        *descriptor = -1;
    if (!path || !descriptor)
        return -1;
    int16 err = 0;
    if (FileExists(path))
        FileDelete(path, &err, 0);
    if (const int16 created = FileCreate(path, kXmlCreator, kXmlFileType, &err, 0); created != 0)
        return created;
    if (const int16 opened = FileOpen(path, 3, descriptor, &err, 0); opened != 0)
        return opened;
    return WriteText(*descriptor, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<assets>\n");
}

int16 WriteAssetsXmlEntry(int16 descriptor, const std::string& name, const std::string& source,
                          const std::string& destination, const int16* copied)
{
    const char* status = source.empty() ? "MISSING" : (copied && *copied ? "OK" : "IOERROR");
    return WriteText(descriptor, "\t<asset name=\"" + EscapeXmlAttribute(name) + "\" src=\"" +
                                     EscapeXmlAttribute(source) + "\" dest=\"" + EscapeXmlAttribute(destination) +
                                     "\" status=\"" + status + "\"></asset>\n");
}

int16 WriteAssetsXmlFooter(int16 descriptor)
{
    const int16 result = WriteText(descriptor, "</assets>\n");
    FileClose(descriptor);
    return result;
}

int16 CopyAssetsToFolder(const char* xmlPath, int32 downloadOption, int16 verify, uint8 showProgress)
{
    const PMString xml = PMString::FromUTF8(xmlPath ? xmlPath : "");
    IDFile folder;
    int16 descriptor = -1;
    if (!xml.IsEmpty()) {
        if (!FileUtils::GetParentDirectory(FileUtils::PMStringToSysFile(xml), folder) ||
            FileUtils::CreateFolderIfNeeded(folder, true) != kSuccess)
            return -1;
        if (WriteAssetsXmlHeader(xmlPath, &descriptor) != 0) {
            if (descriptor > 0)
                FileClose(descriptor);
            return -1;
        }
    }

    int16 status = UpdateProgressByKey(kCopyProgressKey, 0, showProgress != 0, 0, 0, 0);
    int32 count = 0;
    while (GetRegisteredAsset(uint32(count), nullptr, nullptr, nullptr, nullptr, nullptr))
        ++count;
    const int32 step = count >= 10 ? count / 10 : 1;
    std::set<std::string> taken;
    for (int32 i = 0; i < count; ++i) {
        PMString name, source;
        int16 nameEncoding = 0;
        int32 fileType = 0;
        assetStatusRec info;
        if (!GetRegisteredAsset(uint32(i), &name, &source, &nameEncoding, &fileType, &info))
            continue;
        if (source.IsEmpty() && info.code == kHttpOK) {
            char fetched[kAssetPathBufferSize] = {0};
            DownloadAssetFromURL(name.GetUTF8String(), info.file, false, downloadOption == 0 ? 1 : downloadOption,
                                 fetched, &info, 0);
            source = PMString::FromUTF8(fetched);
            RegisterAsset(name, source, nameEncoding, fileType, &info, nullptr);
        }
        std::string destination;
        int16 copied = 0;
        if (!folder.IsEmpty() && !source.IsEmpty()) {
            const IDFile from = FileUtils::PMStringToSysFile(source);
            const IDFile to = FreeDestination(folder, from.GetFileName(), taken);
            copied = FileUtils::CopyFile(from, to) ? 1 : 0;
            if (copied)
                destination = to.GetPath();
        }
        if (verify && !source.IsEmpty()) {
            info.check = VerifyAssetFile(FileUtils::PMStringToSysFile(source)) != 0 ? kAssetDamaged : kAssetVerified;
            RegisterAsset(name, source, nameEncoding, fileType, &info, nullptr);
        }
        if (descriptor > 0)
            WriteAssetsXmlEntry(descriptor, name.GetUTF8String(), source.GetUTF8String(), destination, &copied);
        if (i % step == 0)
            status = UpdateProgressByKey(kCopyProgressKey, int32(int64(i) * 100 / count), showProgress != 0, 0,
                                         status, 0);
    }
    UpdateProgressByKey(nullptr, -1, showProgress != 0, 0, 0, 0);
    if (descriptor > 0)
        WriteAssetsXmlFooter(descriptor);
    if (verify)
        CloseAssetCheckDocument();
    return 0;
}
