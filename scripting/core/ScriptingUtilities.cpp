// The scripting plug-in's file, folder and application utilities (see
// ScriptingUtilities.h).
#include "scripting/core/ScriptingUtilities.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "common/FileLayer.h"
#include "common/HostApplication.h"
#include "common/HostStrings.h"
#include "platform/mac/MacArchives.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IMasterSpreadUtils.h"
#include "platform/sdk/IPageList.h"
#include "platform/sdk/IScriptRunner.h"
#include "platform/sdk/IUsedFontList.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/UIDRef.h"
#include "platform/sdk/Utils.h"
#include "scripting/core/ScriptingShell.h"

namespace fs = std::filesystem;

namespace {

constexpr int32 kOverrideAllMasterItems = 14;

// A host or POSIX path as one POSIX path that fits the field; false when it
// does not.
bool ToPosix(const char* path, bool skipVolume, char* out)
{
    return path && path[0] && MakePosixPath(out, path, skipVolume) == 0;
}

bool FolderToPosix(const IDFile& folder, char* out)
{
    char utf8[kPathBufferSize];
    return PMStringToUTF8BufferWhole(folder.GetPathString(), utf8, kPathBufferSize) && ToPosix(utf8, false, out);
}

bool TakenByScriptRunner(const IDFile& file)
{
    Utils<IScriptUtils> scripts;
    InterfacePtr<IScriptRunner> runner(scripts ? scripts->QueryScriptRunner(file) : nullptr);
    return runner && runner->CanHandleFile(file);
}

}  // namespace

void ListFolderFiles(const IDFile& folder, std::vector<IDFile>* files, int16 recursive)
{
    char path[kPathBufferSize];
    if (!files || !FolderToPosix(folder, path))
        return;
    std::error_code ec;
    if (!fs::is_directory(path, ec))
        return;
    auto keep = [&](const fs::directory_entry& entry) {
        std::error_code e;
        const fs::file_status st = entry.status(e);
        if (e || fs::is_directory(st) || entry.path().filename().empty())
            return;
        const IDFile file(entry.path().string());
        if (TakenByScriptRunner(file))
            files->push_back(file);
    };
    if (recursive) {
        fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec), end;
        for (; !ec && it != end; it.increment(ec))
            keep(*it);
    } else {
        fs::directory_iterator it(path, fs::directory_options::skip_permission_denied, ec), end;
        for (; !ec && it != end; it.increment(ec))
            keep(*it);
    }
}

int32 ZipFolderWithDitto(const char* folderPath, const char* zipPath, const void*, const int16*)
{
    char folder[kPathBufferSize], zip[kPathBufferSize];
    if (!ToPosix(folderPath, true, folder) || !ToPosix(zipPath, true, zip))
        return kPathTooLong;
    const std::string item(folder);
    const size_t slash = item.rfind('/');
    // With a folder part the work happens in that parent and the last part
    // is packed; without one the whole path is.
    const int32 rc = slash == std::string::npos || slash + 1 == item.size()
                         ? MacZipItem("", item, zip)
                         : MacZipItem(slash == 0 ? "/" : item.substr(0, slash), item.substr(slash + 1), zip);
    return rc == 0 ? 0 : kArchiveFailed;
}

int32 UnzipArchive(const char* zipPath, const char* targetFolder, PMString* outCreated)
{
    if (outCreated)
        outCreated->Clear();
    char zip[kPathBufferSize], target[kPathBufferSize];
    if (!ToPosix(zipPath, true, zip) || !ToPosix(targetFolder, true, target))
        return kPathTooLong;
    std::string output;
    const int32 rc = MacUnzipArchive(zip, target, &output);
    const size_t at = output.find("creating: ");
    if (outCreated && at != std::string::npos) {
        const size_t from = at + 10;
        const size_t end = output.find('\n', from);
        UTF8ToPMString(output.substr(from, end == std::string::npos ? std::string::npos : end - from).c_str(),
                       *outCreated);
    }
    return rc == 0 ? 0 : kArchiveFailed;
}

int16 RemoveFolderTree(const IDFile& folder)
{
    char path[kPathBufferSize];
    if (!FolderToPosix(folder, path))
        return kRemoveFolderFailed;
    std::error_code ec;
    fs::remove_all(path, ec);
    return ec ? kRemoveFolderFailed : 0;
}

int16 GetApplicationInfoTexts(PMString* out) { return GetInterfaceLanguageName(out); }

int32 ProcessPageCommand(IDataBase* db, UID document, int32 page)
{
    InterfacePtr<IDocument> doc(db, document, IID_IDOCUMENT);
    InterfacePtr<IPageList> pages(doc, IID_IPAGELIST);
    Utils<IMasterSpreadUtils> masters;
    if (!pages || !masters || page < 1)
        return 1;
    const UID pageUID = pages->GetNthPageUID(page - 1);
    if (pageUID == kInvalidUID)
        return 1;
    InterfacePtr<ICommand> command(masters->QueryOverrideMasterItemsCmd(UIDList(UIDRef(db, pageUID)), kInvalidUID,
                                                                        kOverrideAllMasterItems));
    if (!command)
        return 1;
    return CmdUtils::ProcessCommand(command);
}

int32 CollectDocumentFonts(const UIDRef* document, std::vector<DocumentFontEntry>* fonts)
{
    if (!document || !fonts)
        return -1;
    InterfacePtr<IUsedFontList> list(*document, IID_IUSEDFONTLIST);
    if (!list)
        return -1;
    list->Refresh();
    for (int32 i = 0; i < list->GetUsedFontCount(); ++i)
        fonts->push_back({list->GetNthUsedFontFamily(i), list->GetNthUsedFontStyle(i), 0, 0});
    for (int32 i = 0; i < list->GetMissingFontCount(); ++i)
        fonts->push_back({list->GetNthMissingFontFamily(i), list->GetNthMissingFontStyle(i), -1, 0});
    for (int32 i = 0; i < list->GetFontNameCount(); ++i)
        fonts->push_back({list->GetNthFontName(i), PMString(), list->IsNthFontNameMissing(i) ? -1 : 0, 1});
    return 0;
}

int16 ShowAlertWithButtons(const PMString& message, const PMString& button1, const PMString& button2, int16 icon,
                           uint32* pressed)
{
    const PMString m = message, b1 = button1, b2 = button2;
    return ShowModalAlert(&m, &b1, &b2, icon, pressed);
}

int16 ShowProgressStub(const PMString&, int32 percent, const void*, const void*, const void*, const int32* mode)
{
    if (percent < -1 || percent > 100)
        return kProgressPercentOutOfRange;
    if (!mode || *mode < 1 || *mode > 3)
        return kProgressModeOutOfRange;
    return 0;
}
