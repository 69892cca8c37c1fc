// The rules plug-in's shell: start-up and shut-down, the settings file
// "Rules Module.prf" (88 bytes in the host's byte order, only its name and
// version interpreted), the idle task that asks the main plug-in once for
// the current record definition's rule library, and the commands that store
// rules tags on page items (with the rules-tag adornment) and pages.
//
// Settings record: +0 Pascal "Rules Module" (32 bytes), +32 int32 version
// 103, +36 zero, +48 the bytes 0 0 0 1 0 0 57 1, +56 zero. A file of another
// name or version is replaced by the defaults after a warning; a missing or
// short one silently. Byte 51 is set at every start-up.
#include <cstring>

#include "common/BaseFolder.h"
#include "common/FileLayer.h"
#include "common/SettingsFile.h"
#include "common/StringHelpers.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/CIdleTask.h"
#include "platform/sdk/FileUtils.h"
#include "platform/sdk/IDFile.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/PMString.h"
#include "rules/RulesEngine.h"
#include "rules/RulesIDs.h"
#include "rules/RulesShell.h"

namespace {

constexpr int32 kPrefsSize = 88;
constexpr int32 kPrefsVersion = 103;
constexpr const char* kPrefsName = "Rules Module";
constexpr int32 kPathRoom = 1024;

uint8 gPrefs[kPrefsSize];
Ptr gErrorText = nullptr;
bool gReloadPending = false;

void SetDefaultPrefs()
{
    std::memset(gPrefs, 0, sizeof gPrefs);
    CStrToPStr(gPrefs, kPrefsName);
    PutRecordAt<int32>(gPrefs, 32, kPrefsVersion);
    const uint8 fixed[8] = {0, 0, 0, 1, 0, 0, 57, 1};
    std::memcpy(gPrefs + 48, fixed, sizeof fixed);
}

bool IsOwnRecord(const uint8* bytes)
{
    const size_t n = std::strlen(kPrefsName);
    return bytes[0] == n && std::memcmp(bytes + 1, kPrefsName, n) == 0 && RecordAt<int32>(bytes, 32) == kPrefsVersion;
}

// (base folder)/Config/Rules Module.prf, the folders made when `make`.
std::string PrefsPath(bool make)
{
    IDFile folder;
    GetBaseFolder(&folder);
    FileUtils::AppendPath(&folder, PMString("Config"));
    if (make)
        FileUtils::CreateFolderIfNeeded(folder, true);
    FileUtils::AppendPath(&folder, PMString("Rules Module.prf"));
    const std::string& p = folder.GetPath();
    return p.size() < size_t(kPathRoom) ? p : std::string();
}

InterfacePtr<IIdleTask> QueryIdleTask()
{
    ISession* session = GetExecutionContextSession();
    return InterfacePtr<IIdleTask>(session, rules_ids::kIdleTaskIID);
}

}  // namespace

int16 LoadRulesPrefs()
{
    const std::string path = PrefsPath(false);
    const SettingsFileRead read = ReadSettingsFile(path.c_str(), gPrefs, kPrefsSize, IsOwnRecord);
    if (read.state == SettingsFileState::Taken)
        return 0;
    if (read.wholeRecord) {
        PMString text(rules_keys::kPrefsReset);
        text.Translate();
        CAlert::WarningAlert(text);
    }
    SetDefaultPrefs();
    return SaveRulesPrefs();
}

int16 SaveRulesPrefs()
{
    const std::string path = PrefsPath(true);
    int16 fd = -1;
    if (path.empty() || FileCreate(path.c_str(), kAnyFileCode, kAnyFileCode, nullptr, 0) != 0 ||
        FileOpen(path.c_str(), 2, &fd, nullptr, 0) != 0)
        return 0;
    int32 count = kPrefsSize;
    FileWrite(fd, gPrefs, &count, nullptr, 0);
    FileClose(fd);
    return 0;
}

int16 ResetRulesPrefs()
{
    SetDefaultPrefs();
    SaveRulesPrefs();
    return 0;
}

void MarkReloadOnNextIdle() { gReloadPending = true; }

void StartRulesPlugIn()
{
    gErrorText = NewPtrClear(256);
    if (!gErrorText) {
        PMString ok(rules_keys::kOKButton);
        ok.Translate();
        CAlert::ModalAlert(PMString("Not enough memory to allocate replaceable parameter error string."), ok,
                           PMString(), PMString(), 1, 0);
    }
    DetectPlugInsConfigFolder();
    CreateRuleLibraryTable();
    LoadRulesPrefs();
    gPrefs[51] = 1;
    SaveRulesPrefs();
    MarkReloadOnNextIdle();
    PMString running(rules_keys::kServerRunning);
    running.Translate();
    CAlert::InformationAlert(running);
    if (InterfacePtr<IIdleTask> task = QueryIdleTask())
        task->InstallTask(0);
    AttachRulesObservers();
}

void StopRulesPlugIn()
{
    DetachRulesObservers();
    DisposeRuleLibraryTable();
    if (gErrorText)
        DisposePtr(gErrorText);
    gErrorText = nullptr;
    if (InterfacePtr<IIdleTask> task = QueryIdleTask())
        task->UninstallTask();
    gReloadPending = false;
}

uint32 RunRulesIdleStep()
{
    if (gReloadPending) {
        gReloadPending = false;
        SendReloadRules();
    }
    return 500;
}

const char* RulesIdleTaskName() { return rules_keys::kIdleTask; }
