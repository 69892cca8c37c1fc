// Document fonts for a driver's job (see DocumentFonts.h).
#include "engine/requests/DocumentFonts.h"

#include "engine/shell/Alerts.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/Folders.h"
#include "platform/sdk/FileUtils.h"
#include "platform/sdk/IDataBase.h"

namespace {

constexpr int32 kPrefsCopyDocumentFonts = 9039;   // byte, an output parameter
constexpr const char* kDocumentFontsFolderName = "Document fonts";
constexpr const char* kFontsNotCopiedKey = "0x1B9E00kVXCVErrorCopyingDocumentFontsFolderKey";

}  // namespace

int16 CopyDocumentFontsToTemp(const UIDRef* document, int16 status)
{
    if (status != 0 || !GetAppPrefs().GetByte(kPrefsCopyDocumentFonts) || !document || !document->db)
        return status;
    const IDFile* file = document->db->GetSysFile();
    IDFile source;
    if (!file || !FileUtils::GetParentDirectory(*file, source))
        return status;
    FileUtils::AppendPath(&source, PMString(kDocumentFontsFolderName));
    if (!FileUtils::IsDirectory(source))
        return status;

    // Into the folder the drivers are told of (537), where they look for them.
    IDFile target;
    GetPluginSubfolder(&target, kTempFilesFolderName);
    FileUtils::AppendPath(&target, PMString(kDocumentFontsFolderName));
    PMString errorText, failedName;
    if (CopyFolderRecursive(source, target, true, errorText, &failedName) != 0)
        ShowErrorKeyArgs(kFontsNotCopiedKey, &errorText, &failedName);
    return status;
}
