// The document steps of a driver's job, the folder assets are looked up
// beside, output file names and the host preference of a run (see
// DriverSteps.h).
#include "engine/requests/DriverSteps.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/StringHelpers.h"
#include "engine/pages/SaveDocument.h"
#include "engine/reports/AssetLocation.h"
#include "engine/reports/PlacementPrefs.h"
#include "engine/requests/RequestWrappers.h"
#include "engine/run/MergeJobState.h"
#include "engine/shell/Alerts.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/EngineState.h"
#include "engine/shell/Folders.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/FileUtils.h"
#include "platform/sdk/IApplication.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IDocumentList.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/InterfacePtr.h"

namespace {

constexpr int32 kPrefsAffixMode = 9018;   // int16: 0 none, 1 before the name, 2 after it
constexpr int16 kAffixBefore = 1;
constexpr int16 kAffixAfter = 2;
constexpr int32 kExtensionEntries = 10;
constexpr int32 kStepFailed = -1;

bool IsEmpty(ConstStr255Param text) { return !text || text[0] == 0; }

bool IsOpen(const UIDRef& document) { return document.db != nullptr && document.uid != kInvalidUID; }

// The step fails to its driver; nothing is sent when it was answered already.
int16 FailStep(int16 error)
{
    SendDriverJobEvent(kStepFailed, 0);
    return error;
}

bool HasDocument(const UIDRef& document)
{
    return document.db && InterfacePtr<IDocument>(document.db, document.uid, IID_IDOCUMENT);
}

// Whether the host has the file open already: opening it then raises no
// signal, so the step is answered by whoever opens it.
bool IsFileOpen(const IDFile& file)
{
    ISession* session = GetExecutionContextSession();
    InterfacePtr<IApplication> application(session ? session->QueryApplication() : nullptr);
    InterfacePtr<IDocumentList> list(application, IID_IDOCUMENTLIST);
    return list && !file.IsEmpty() && list->FindDoc(file) != nullptr;
}

// Opens a file the engine itself asked for, so that the document watch takes
// it as the engine's; invalid when it cannot be opened.
UIDRef OpenTrackedFile(const IDFile& file)
{
    SetTrackedDocumentFile(file);
    const bool wasOpen = IsFileOpen(file);
    SDKLayoutHelper helper;
    const UIDRef document = helper.OpenDocument(file);
    if (!IsOpen(document)) {
        ClearTrackedDocumentFile();
        return UIDRef();
    }
    if (wasOpen) {
        ClearTrackedDocumentFile();
        SendDriverJobEvent(0, 0);
    }
    return document;
}

// The folder of the file as UTF-8, empty when it does not fit.
void CopyFolderText(const IDFile& file, char* text, int32 size)
{
    IDFile folder;
    if (file.IsEmpty() || !FileUtils::GetParentDirectory(file, folder))
        return;
    const std::string utf8 = FileUtils::SysFileToPMString(folder).GetUTF8String();
    if (utf8.size() < size_t(size))
        std::memcpy(text, utf8.c_str(), utf8.size() + 1);
}

}  // namespace

// ---- The document steps -------------------------------------------------------

int16 HandleDriverSaveSourceDocument(const UIDRef* document, int16 status)
{
    if (status != 0)
        return status;
    if (!document)
        return FailStep(kSourceNotSavedErr);
    if (GetEngineRunState().sessionRunActive) {
        if (!document->db)
            return FailStep(kSourceNotSavedErr);
        // A document opened from a file has no second file reference: its
        // own file is the one to keep.
        const IDFile* second = document->db->GetSecondFile();
        const IDFile* own = document->db->GetSysFile();
        const IDFile* target = second ? second : own;
        SDKLayoutHelper helper;
        if (!target || helper.SaveDocumentAs(*document, *target) != kSuccess)
            return FailStep(kSourceNotSavedErr);
    } else {
        KRLLayoutHelper helper;
        uint16 couldSave = 0;
        ErrorUtils::PMSetGlobalErrorCode(kSuccess);
        if (helper.SaveDocument(*document, 0, &couldSave) != kSuccess) {
            // A document its handler cannot save goes on as it is.
            SendDriverJobEvent(couldSave ? kStepFailed : 0, 0);
            if (couldSave)
                return kSourceNotSavedErr;
        }
    }
    const IDFile* file = HasDocument(*document) ? document->db->GetSysFile() : nullptr;
    if (!file)
        return FailStep(kSourceNotSavedErr);
    GetMergeJob().jobDocumentFile = *file;
    return 0;
}

int16 SaveJobDocumentCopy(const UIDRef* document, int16 status)
{
    if (status != 0)
        return status;
    if (!document || !HasDocument(*document))
        return FailStep(kWorkingCopyNotSavedErr);
    const IDFile* file = document->db->GetSysFile();
    if (!file)
        file = document->db->GetSecondFile();
    if (!file)
        return FailStep(kWorkingCopyNotSavedErr);

    IDFile target;
    GetPluginSubfolder(&target, kTempFilesFolderName);
    FileUtils::AppendPath(&target, file->GetFileName());
    SDKLayoutHelper helper;
    const ErrorCode saved = helper.SaveDocumentAs(*document, target);
    if (saved != kSuccess) {
        SendDriverJobEvent(kStepFailed, 0);
        return saved == kFailure ? kWorkingCopyNotSavedErr : 0;
    }
    VXCVMergeJob& job = GetMergeJob();
    job.outputDocumentFile = target;
    job.outputDocumentSaved = 1;
    job.outputDocument = *document;
    return 0;
}

int16 OpenOutputDocument(UIDRef* out, int16 status)
{
    if (status != 0)
        return status;
    VXCVMergeJob& job = GetMergeJob();
    const UIDRef document = OpenTrackedFile(job.outputDocumentFile);
    if (!IsOpen(document))
        return FailStep(kWorkingCopyNotOpenedErr);
    if (out)
        *out = document;
    job.outputDocument = document;
    return 0;
}

int16 CloseOutputDocument(UIDRef* ref, int16 status)
{
    VXCVMergeJob& job = GetMergeJob();
    SDKLayoutHelper helper;
    if (!ref || helper.CloseDocument(job.outputDocument) == kFailure)
        return FailStep(kWorkingCopyNotClosedErr);
    job.outputDocument = UIDRef();
    *ref = UIDRef();
    return status;
}

int16 HandleDriverReopenSourceDocument(UIDRef* out, int16 status)
{
    if (status != 0)
        return status;
    const UIDRef document = OpenTrackedFile(GetMergeJob().jobDocumentFile);
    if (!IsOpen(document))
        return FailStep(kSourceNotReopenedErr);
    if (out)
        *out = document;
    return 0;
}

int16 GetDocumentFolderText(IDataBase* document, char* text, int32 size)
{
    if (!text || size <= 0)
        return 0;
    text[0] = 0;
    const VXCVMergeJob& job = GetMergeJob();
    if (IsOpen(job.outputDocument))
        CopyFolderText(job.jobDocumentFile, text, size);
    else
        GetDocumentFolderPath(document, text, size);
    return 0;
}

// ---- The host preference of a run ---------------------------------------------

namespace {

struct savedRunPreference {
    bool saved = false;
    int32 crop = 0;
    bool16 transparentBackground = 1;
};
savedRunPreference gRunPreference;

}  // namespace

void SaveHostPreferenceForRun()
{
    InterfacePtr<IPDFPlacePrefs> prefs = QueryHostPlacePrefs();
    gRunPreference.saved = prefs != nullptr;
    if (!prefs)
        return;
    gRunPreference.crop = prefs->GetCrop();
    gRunPreference.transparentBackground = prefs->GetTransparentBackground();
}

void ApplyHostPreferenceForRun()
{
    const appPrefsRec& settings = GetAppPrefs();
    if (settings.GetInt32(kPrefsSelectedFormatIndex) == 0)
        return;
    if (InterfacePtr<IPDFPlacePrefs> prefs = QueryHostPlacePrefs()) {
        prefs->SetCrop(GetOutputFormatCode());
        prefs->SetTransparentBackground(settings.GetInt16(kPrefsSelectedFormatOption));
    }
}

void RestoreHostPreferenceAfterRun()
{
    if (!gRunPreference.saved)
        return;
    gRunPreference.saved = false;
    if (InterfacePtr<IPDFPlacePrefs> prefs = QueryHostPlacePrefs()) {
        prefs->SetCrop(gRunPreference.crop);
        prefs->SetTransparentBackground(gRunPreference.transparentBackground);
    }
}

// ---- Request handlers ----------------------------------------------------------

// p0 the job document.
std::optional<int16> HandleSaveJobDocument(EngineRequest& request)
{
    VXCVEngineStatus = HandleDriverSaveSourceDocument(request.ArgAs<const UIDRef>(0), VXCVEngineStatus);
    return 0;
}

// p0 UIDRef out: the reopened source document.
std::optional<int16> HandleReopenJobDocument(EngineRequest& request)
{
    VXCVEngineStatus = HandleDriverReopenSourceDocument(request.ArgAs<UIDRef>(0), VXCVEngineStatus);
    return 0;
}

// p0 char** out: the temporary-files folder, a memory block the sender
// disposes of.
std::optional<int16> HandleGetTempFolder(EngineRequest& request)
{
    char** out = request.ArgAs<char*>(0);
    return out ? GetTempFilesFolderPath(kTempFilesFolderName, out) : kStepFailed;
}

int16 BuildOutputFileName(int32 formatCode, ConstStr255Param prefix, ConstStr255Param suffix, StringPtr name)
{
    if (!name)
        return 1;
    const appPrefsRec& prefs = GetAppPrefs();
    const int16 mode = prefs.GetInt16(kPrefsAffixMode);
    ConstStringPtr separator = prefs.PStr(kPrefsFileNameSeparator);

    Str255 affix = {0};
    if (mode == kAffixAfter)
        PStrAppend(affix, separator);
    if (!IsEmpty(prefix))
        PStrAppend(affix, prefix);
    if (!IsEmpty(suffix)) {
        if (!IsEmpty(prefix))
            PStrAppendCStr(affix, "-");
        PStrAppend(affix, suffix);
    }
    if (mode == kAffixBefore)
        PStrAppend(affix, separator);

    int16 result = 0;
    Str255 extension = {0};
    if (formatCode != 0) {
        result = 1;
        for (int32 i = 0; i < kExtensionEntries; ++i) {
            const int32 at = kPrefsFileExtensions + i * kPrefsFileExtensionEntrySize;
            const int32 code = prefs.GetInt32(at);
            if (code == formatCode || code == 0) {
                PStrCopy(extension, prefs.PStr(at + 4));
                result = 0;
                break;
            }
        }
    }

    // A name longer than a Pascal text holds loses the end of the job name,
    // never the record range or the extension that tell the files apart.
    Str255 head = {0}, tail = {0}, stem;
    if (mode == kAffixBefore)
        PStrCopy(head, affix);
    else if (mode == kAffixAfter)
        PStrCopy(tail, affix);
    PStrAppend(tail, extension);
    PStrCopy(stem, name);
    stem[0] = uint8(std::min<int32>(stem[0], std::max<int32>(0, 255 - head[0] - tail[0])));
    Str255 base = {0};
    PStrCopy(base, head);
    PStrAppend(base, stem);
    PStrAppend(base, tail);
    PStrCopy(name, base);
    return result;
}
