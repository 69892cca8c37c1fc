// Alerts of the engine: numbered error texts, keys and texts shown as error
// alerts, yes/no and continue/abort questions, the missing-file prompt, and
// the log file of module-driven runs.
//
// The show-or-log rule, kept by every error-alert helper here:
//   - outside a module-driven run, or with alerts forced on, the text is shown
//     as the host's error alert (show-alerts switched on for that alert);
//   - inside a module-driven run the text is always appended to the log file,
//     whether or not it was also shown.
// An unattended server cannot answer an alert, so a run driven over the module
// bus logs its errors and shows them only when a request asked for that.
// Questions and the prompt dialog are always shown.
//
// Pascal texts take the parameters "^1".."^3" (PStrReplaceParams), host
// strings "^0".."^3" (ReplaceParams).
#pragma once

#include "common/StringHelpers.h"
#include "platform/sdk/PMString.h"

// ---- Alert state ------------------------------------------------------------
// Module-level state for the whole process. ResetAlertState belongs to the
// engine globals' reset at start-up; DisposeAlertState to their disposal.

void ResetAlertState();     // flags cleared, log path disposed
void DisposeAlertState();   // log path disposed

// A run or request is being driven over the module bus.
bool IsModuleDrivenRun();
void SetModuleDrivenRun(bool on);
// Alerts are shown even during a module-driven run.
bool AreAlertsForcedOn();
void SetAlertsForcedOn(uint8 on);
// True when an alert would be shown now: not module-driven, or forced on.
bool CanShowAlerts();
// The flags' addresses, handed to the rules plug-in with its rule requests so
// that its own alerts follow the same rule.
uint8* GetModuleDrivenRunFlagAddress();
uint8* GetAlertsForcedOnFlagAddress();

// The log file (UTF-8 path in a Memory Manager block), or null for none.
const char* GetLogFilePath();
// Replaces the log path: the old block is disposed; a non-empty path names a
// new log whose file is deleted first (a missing file is no error), so each
// log starts empty; a null or empty path leaves no log. Answers 0, -6007
// when the copy of the path cannot be allocated, or -6008 with an error
// alert when no log can be kept there (a folder, a pipe, a device, a file
// that cannot be deleted or created); no log is then set.
int16 SetLogFilePath(const char* path);
// Appends bytes to the log file, then a CR unless the text already ends in
// CR or LF (an empty text writes a lone CR). Answers 0 when written or when
// no log is set, -1 when the file cannot be opened or written.
int16 AppendToLogFile(const void* bytes, int32 length);

// ---- Parameter substitution -------------------------------------------------

// In place: "^1", "^2", "^3" become p1, p2, p3. A "^" followed by any other
// byte, by a digit whose parameter is null, or at the very end is dropped
// with that byte. The result is cut at 255 bytes.
void PStrReplaceParams(StringPtr text, ConstStr255Param p1, ConstStr255Param p2, ConstStr255Param p3);

// ---- Error alerts -----------------------------------------------------------

// The text, or error text `number` (1 to kErrorKeyCount) when the text is null; nothing
// when the text is null and the number lies outside the table. Answers 0.
int16 ShowErrorNumber(ConstStr255Param text, int32 number);
// As ShowErrorNumber after PStrReplaceParams with p1..p3. Answers 1 when the
// text was shown or logged, 0 when nothing was.
int16 ShowErrorNumberArgs(ConstStr255Param text, int32 number, ConstStr255Param p1,
                          ConstStr255Param p2 = nullptr, ConstStr255Param p3 = nullptr);
// The translated key.
void ShowErrorKey(const char* key);
// The translated key after ReplaceParams with a0..a2.
void ShowErrorKeyArgs(const char* key, const PMString* a0, const PMString* a1 = nullptr,
                      const PMString* a2 = nullptr);
// The string as it is.
void ShowErrorString(const PMString& text);
// For what must not go unsaid (a damaged file kept aside, settings that
// cannot be saved): the show-or-log rule, except that in a module-driven run
// without a log file the string goes to the host's log as a warning.
void TellOperator(const PMString& text);
// A note for whoever watches the server, not an error: one line of the log
// file when a request has named one, else the host's log as information.
void LogServerNote(const PMString& text);
// The first "^0" replaced by a0, then the first "^1" by a1, then the first
// "^2" by a2 (each only when given and present).
void ShowErrorStringArgs(const PMString& text, const PMString* a0, const PMString* a1 = nullptr,
                         const PMString* a2 = nullptr);

// ---- Questions --------------------------------------------------------------
// A modal alert with two buttons, the first the default: "Yes" and "No" when
// yesNo is set, else the translated Continue and Abort titles. The icon type
// goes to the host unchanged. True when the first button was chosen.

bool AskPStr(ConstStr255Param text, bool yesNo, int16 iconType);
bool AskKey(const char* key, bool yesNo, int16 iconType);
bool AskString(const PMString& text, bool yesNo, int16 iconType);
bool AskPStrArgs(ConstStr255Param text, ConstStr255Param p1, ConstStr255Param p2, ConstStr255Param p3,
                 bool yesNo, int16 iconType);

// ---- Prompt dialog ----------------------------------------------------------
// The engine's prompt dialog (resource 306) reads the title, button titles and
// message from this exchange and records the 1-based button pressed, and for
// Choose File the chosen file's path. Buttons with an empty title are absent.

constexpr int32 kPromptDialogResourceID = 306;

struct PromptExchange {
    PMString title;
    PMString buttons[4];
    PMString message;
    int16 reset = 0;          // 1: the dialog starts from these values
    int16 chosenButton = 0;   // 1-based; 0 when no button was pressed
    PMString chosenFile;      // path chosen with Choose File
};
PromptExchange& GetPromptExchange();
// The full name of the file last chosen with Choose File.
const PMString& GetChosenAssetFile();

// Answers of the prompts: the chosen button's number minus 1.
enum : int16 {
    kPromptNoAnswer = -1,   // no dialog could be shown; callers take it as Continue
    kPromptContinue = 0,
    kPromptAbort = 1,
    kPromptNoPrompt = 2,
    kPromptChooseFile = 3,
};

// The message with "^0" = a0, "^1" = the Pascal file name at the start of the
// caller's file record, "^2" = " [" + linkText + "]" when linkText is given and
// linkNumber is not -1, else empty. Buttons Continue, Abort, No Prompt and
// Choose File; title "Vellanix".
int16 AskMissingFileAction(const PMString& message, const PMString& a0, ConstStr255Param recordName,
                           const PMString* linkText, int32 linkNumber);
// The translated key after ReplaceParams with a0..a2; buttons Continue, Abort
// and No Prompt.
int16 AskContinueAbortNoPrompt(const char* key, const PMString* a0, const PMString* a1 = nullptr,
                               const PMString* a2 = nullptr);
