// Alerts, questions, the prompt dialog exchange and the log file of
// module-driven runs. Every engine error reaches the user through the
// show-or-log rule here (see Alerts.h); the request handlers only switch the
// state kept in this file.
#include "engine/shell/Alerts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/FileLayer.h"
#include "common/HostApplication.h"
#include "common/StringHelpers.h"
#include "engine/shell/MessageKeys.h"
#include "engine/shell/PluginDialogs.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/IDialogMgr.h"
#include "platform/sdk/IOpenFileDialog.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/ObjectModel.h"

namespace {

uint8 gModuleDrivenRun = 0;
uint8 gAlertsForcedOn = 0;
Ptr gLogFilePath = nullptr;
PromptExchange gPrompt;

constexpr int16 kSetLogFileNoMemory = -6007;
constexpr int16 kSetLogFileUnusable = -6008;
constexpr const char* kPromptTitle = "Vellanix";
constexpr const char* kContinueKey = "0x1B9B00kVXCVContinueButtonTitleKey";
constexpr const char* kAbortKey = "0x1B9B00kVXCVAbortButtonTitleKey";
constexpr const char* kNoPromptKey = "0x1B9B00kVXCVNoPromptButtonTitleKey";
constexpr const char* kChooseFileKey = "0x1B9B00kVXCVChooseFileButtonTitleKey";


void DisposeLogFilePath()
{
    if (gLogFilePath) {
        DisposePtr(gLogFilePath);
        gLogFilePath = nullptr;
    }
}

PMString Translated(const char* key)
{
    PMString s(key);
    s.Translate();
    return s;
}

PMString FromPStr(ConstStr255Param text)
{
    PMString s;
    PMStringFromPStr(s, text, false);
    return s;
}

// Shows one error alert, with the host's show-alerts setting switched on for
// it when it is off.
void ShowHostErrorAlert(const PMString& text)
{
    ShowAlertEvenWhenOff(text, 0);
}

// The show-or-log rule. `logBytes` is the text as the log receives it (the
// platform encoding). Answers true when the text was shown or written.
bool ShowOrLog(const PMString& text, const void* logBytes, int32 logLength)
{
    bool done = false;
    if (CanShowAlerts()) {
        ShowHostErrorAlert(text);
        done = true;
    }
    if (gModuleDrivenRun) {
        if (gLogFilePath && AppendToLogFile(logBytes, logLength) == 0)
            done = true;
    }
    return done;
}

bool ShowOrLogPStr(ConstStr255Param text)
{
    return ShowOrLog(FromPStr(text), text + 1, text[0]);
}

bool ShowOrLogPMString(const PMString& text)
{
    // Host strings go to the log in the platform encoding, cut to 255 bytes.
    Str255 bytes;
    PMStringToPStr(text, bytes, 255);
    return ShowOrLog(text, bytes + 1, bytes[0]);
}

// Replaces the first occurrence of `marker` by `value`; false when absent.
bool ReplaceFirst(PMString& text, const PMString& marker, const PMString& value)
{
    const int32 at = text.IndexOfString(marker);
    if (at < 0)
        return false;
    text.Remove(at, marker.CharCount());
    text.Insert(value, at);
    return true;
}

bool AskWithButtons(const PMString& text, bool yesNo, int16 iconType)
{
    const PMString first = yesNo ? PMString("Yes") : Translated(kContinueKey);
    const PMString second = yesNo ? PMString("No") : Translated(kAbortKey);
    const bool16 wasShowing = CAlert::GetShowAlerts();
    if (!wasShowing)
        CAlert::SetShowAlerts(1);
    const int16 chosen = CAlert::ModalAlert(text, first, second, PMString(), 1, iconType);
    if (!wasShowing)
        CAlert::SetShowAlerts(0);
    return chosen == 1;
}

// Choose File asks for the file at once; a cancelled chooser leaves no file.
PMString ChooseAssetFile(const PMString& title)
{
    InterfacePtr<IOpenFileDialog> chooser(
        static_cast<IOpenFileDialog*>(hostsdk::CreateObject(kOpenFileDialogBoss, IID_IOPENFILEDIALOG)));
    IDFile chosen;
    if (!chooser || !chooser->DoDialog(&chosen, title) || chosen.IsEmpty())
        return PMString();
    PMString path = PMString::FromUTF8(chosen.GetPath());
    path.SetTranslatable(false);
    return path;
}

// Fills the exchange, opens dialog 306 and answers the chosen button - 1
// (-1 when no button was pressed, as on a server).
int16 RunPromptDialog(const PMString& message, int32 buttonCount)
{
    const char* keys[4] = {kContinueKey, kAbortKey, kNoPromptKey, kChooseFileKey};
    gPrompt.title = PMString(kPromptTitle);
    gPrompt.title.SetTranslatable(false);
    for (int32 i = 0; i < 4; ++i)
        gPrompt.buttons[i] = i < buttonCount ? Translated(keys[i]) : PMString();
    gPrompt.message = message;
    gPrompt.reset = 1;
    gPrompt.chosenButton = 0;
    // A file chosen for an earlier prompt must not answer this one.
    gPrompt.chosenFile = PMString();
    IDialog* dialog =
        CreateDialogAt(kPromptDialogResourceID, kModalDialogKind, 0, kDialogDefaultPosition, kDialogDefaultPosition);
    if (dialog) {
        dialog->Open(0);
        const int32 button = dialog->GetChosenButton();
        // A button the prompt does not show answers nothing.
        if (dialog->GetResult() == IDialog::kOK && button >= 1 && button <= buttonCount)
            gPrompt.chosenButton = int16(button);
    }
    if (gPrompt.chosenButton == kPromptChooseFile + 1)
        gPrompt.chosenFile = ChooseAssetFile(gPrompt.buttons[kPromptChooseFile]);
    return int16(gPrompt.chosenButton - 1);
}

}   // namespace

// ---- Alert state ------------------------------------------------------------

void ResetAlertState()
{
    gModuleDrivenRun = 0;
    gAlertsForcedOn = 0;
    DisposeLogFilePath();
}

void DisposeAlertState()
{
    DisposeLogFilePath();
}

bool IsModuleDrivenRun() { return gModuleDrivenRun != 0; }
void SetModuleDrivenRun(bool on) { gModuleDrivenRun = on ? 1 : 0; }
bool AreAlertsForcedOn() { return gAlertsForcedOn != 0; }
void SetAlertsForcedOn(uint8 on) { gAlertsForcedOn = on; }
bool CanShowAlerts() { return !gModuleDrivenRun || gAlertsForcedOn; }
uint8* GetModuleDrivenRunFlagAddress() { return &gModuleDrivenRun; }
uint8* GetAlertsForcedOnFlagAddress() { return &gAlertsForcedOn; }

const char* GetLogFilePath() { return gLogFilePath; }

namespace {

// Why no log can be kept at the path (empty when one can): something there
// that is not a file is never deleted, and the file must be creatable, so
// that no line of the run is lost without a word.
std::string LogFileProblem(const char* path)
{
    char posix[kPathBufferSize];
    if (MakePosixPath(posix, path, false) != 0)
        return "the path cannot be read";
    struct stat info{};
    if (lstat(posix, &info) == 0 && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode))
        return S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a plain file";
    if (unlink(posix) != 0 && errno != ENOENT && errno != ENOTDIR)
        return std::string("the file there cannot be deleted (") + std::strerror(errno) + ")";
    const int fd = open(posix, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return std::string("the file cannot be created (") + std::strerror(errno) + ")";
    close(fd);
    // Created empty as the first line finds it.
    unlink(posix);
    return "";
}

}   // namespace

int16 SetLogFilePath(const char* path)
{
    DisposeLogFilePath();
    if (!path || !*path)
        return 0;
    if (const std::string problem = LogFileProblem(path); !problem.empty()) {
        ShowHostErrorAlert(PMString::FromUTF8("The log file \"" + std::string(path) + "\" cannot be used: " +
                                              problem + "."));
        return kSetLogFileUnusable;
    }
    const size_t length = std::strlen(path);
    Ptr copy = NewPtr(Size(length + 1));
    if (!copy)
        return kSetLogFileNoMemory;
    std::memcpy(copy, path, length + 1);
    gLogFilePath = copy;
    return 0;
}

int16 AppendToLogFile(const void* bytes, int32 length)
{
    if (!gLogFilePath)
        return 0;
    if (!FileExists(gLogFilePath))
        FileCreate(gLogFilePath, FourCC("????"), FourCC("????"), nullptr, 0);
    int16 fd = -1;
    if (FileOpen(gLogFilePath, 2, &fd, nullptr, 0) != 0)
        return -1;
    int16 status = FileSetPos(fd, 2, 0, nullptr, 0);
    const uint8* text = static_cast<const uint8*>(bytes);
    if (length < 0 || !text)
        length = 0;
    int32 count = length;
    status = FileWrite(fd, text, &count, nullptr, status);
    const uint8 last = length > 0 ? text[length - 1] : 0;
    if (last != '\r' && last != '\n') {
        const char cr = '\r';
        count = 1;
        status = FileWrite(fd, &cr, &count, nullptr, status);
    }
    status = FileFlush(nullptr, fd, nullptr, status);
    FileClose(fd);
    // A line that did not reach the file is no success.
    return status == 0 ? 0 : -1;
}

// ---- Parameter substitution -------------------------------------------------

void PStrReplaceParams(StringPtr text, ConstStr255Param p1, ConstStr255Param p2, ConstStr255Param p3)
{
    if (!text)
        return;
    Str255 result;
    result[0] = 0;
    const int32 length = text[0];
    for (int32 i = 1; i <= length; ++i) {
        const uint8 c = text[i];
        if (c != '^') {
            const uint8 one[2] = {1, c};
            PStrAppend(result, one);
            continue;
        }
        if (i == length)
            break;
        const uint8 selector = text[++i];
        ConstStr255Param value = selector == '1' ? p1 : selector == '2' ? p2 : selector == '3' ? p3 : nullptr;
        if (value)
            PStrAppend(result, value);
    }
    PStrCopy(text, result);
}

// ---- Error alerts -----------------------------------------------------------

int16 ShowErrorNumber(ConstStr255Param text, int32 number)
{
    if (text) {
        ShowOrLogPStr(text);
        return 0;
    }
    if (!GetErrKey(number))
        return 0;
    Str255 errorText;
    GetErrStr(errorText, number);
    ShowOrLogPStr(errorText);
    return 0;
}

int16 ShowErrorNumberArgs(ConstStr255Param text, int32 number, ConstStr255Param p1, ConstStr255Param p2,
                          ConstStr255Param p3)
{
    Str255 message;
    if (text) {
        PStrCopy(message, text);
    } else {
        if (!GetErrKey(number))
            return 0;
        GetErrStr(message, number);
    }
    PStrReplaceParams(message, p1, p2, p3);
    return ShowOrLogPStr(message) ? 1 : 0;
}

void ShowErrorKey(const char* key)
{
    ShowOrLogPMString(Translated(key));
}

void ShowErrorKeyArgs(const char* key, const PMString* a0, const PMString* a1, const PMString* a2)
{
    PMString text = Translated(key);
    ReplaceParams(text, a0, a1, a2);
    ShowOrLogPMString(text);
}

void ShowErrorString(const PMString& text)
{
    ShowOrLogPMString(text);
}

void TellOperator(const PMString& text)
{
    if (CanShowAlerts() || gLogFilePath)
        ShowOrLogPMString(text);
    else
        CAlert::WarningAlert(text);
}

void LogServerNote(const PMString& text)
{
    if (!gLogFilePath) {
        CAlert::InformationAlert(text);
        return;
    }
    const std::string line = text.GetPlatformString();
    AppendToLogFile(line.data(), int32(line.size()));
}

void ShowErrorStringArgs(const PMString& text, const PMString* a0, const PMString* a1, const PMString* a2)
{
    PMString message = text;
    const PMString* args[3] = {a0, a1, a2};
    const char* markers[3] = {"^0", "^1", "^2"};
    for (int32 i = 0; i < 3; ++i) {
        if (args[i])
            ReplaceFirst(message, PMString(markers[i]), *args[i]);
    }
    ShowOrLogPMString(message);
}

// ---- Questions --------------------------------------------------------------

bool AskPStr(ConstStr255Param text, bool yesNo, int16 iconType)
{
    return AskWithButtons(text ? FromPStr(text) : PMString(), yesNo, iconType);
}

bool AskKey(const char* key, bool yesNo, int16 iconType)
{
    return AskWithButtons(Translated(key), yesNo, iconType);
}

bool AskString(const PMString& text, bool yesNo, int16 iconType)
{
    return AskWithButtons(text, yesNo, iconType);
}

bool AskPStrArgs(ConstStr255Param text, ConstStr255Param p1, ConstStr255Param p2, ConstStr255Param p3,
                 bool yesNo, int16 iconType)
{
    Str255 message;
    message[0] = 0;
    if (text)
        PStrCopy(message, text);
    PStrReplaceParams(message, p1, p2, p3);
    return AskWithButtons(FromPStr(message), yesNo, iconType);
}

// ---- Prompt dialog ----------------------------------------------------------

PromptExchange& GetPromptExchange() { return gPrompt; }
const PMString& GetChosenAssetFile() { return gPrompt.chosenFile; }

int16 AskMissingFileAction(const PMString& message, const PMString& a0, ConstStr255Param recordName,
                           const PMString* linkText, int32 linkNumber)
{
    PMString text = message;
    const PMString name = recordName ? FromPStr(recordName) : PMString();
    PMString link;
    if (linkText && linkNumber != -1) {
        link = PMString(" [");
        link.Append(*linkText);
        link.Append("]");
    }
    ReplaceParams(text, &a0, &name, &link);
    return RunPromptDialog(text, 4);
}

int16 AskContinueAbortNoPrompt(const char* key, const PMString* a0, const PMString* a1, const PMString* a2)
{
    PMString text = Translated(key);
    ReplaceParams(text, a0, a1, a2);
    return RunPromptDialog(text, 3);
}
