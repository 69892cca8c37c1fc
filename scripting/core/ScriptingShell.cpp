// The scripting plug-in's shell (see ScriptingShell.h): start-up and
// shut-down, the settings file, the command interceptor and its flag, the
// error-string service and the modal alert of scripts.
#include "scripting/core/ScriptingShell.h"

#include <cstring>

#include "common/BaseFolder.h"
#include "common/FileLayer.h"
#include "common/SettingsFile.h"
#include "common/StringHelpers.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/FileUtils.h"
#include "platform/sdk/ICommand.h"
#include "platform/sdk/ICommandInterceptor.h"
#include "platform/sdk/ICommandProcessor.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/IStartupShutdownService.h"
#include "platform/sdk/ITextAttributes.h"
#include "platform/sdk/IWorkspace.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/LocaleSetting.h"
#include "platform/sdk/ObjectModel.h"
#include "scripting/core/ScriptingIDs.h"
#include "scripting/core/ScriptingModule.h"

namespace {

constexpr int32 kPrefsVersion = 1;
constexpr const char* kRunningKey = "0x12d800kZPXScriptingServerRunning";
constexpr const char* kPrefsReplacedKey = "0x12d800kZPXScriptingMsgStr1Key";
constexpr const char* kOKButtonKey = "0x12d800kZPXScriptingOKButtonTitleKey";

uint8 gPrefs[kScriptingPrefsSize];

void Put16(int32 at, int16 v) { std::memcpy(gPrefs + at, &v, sizeof v); }
void Put32(int32 at, int32 v) { std::memcpy(gPrefs + at, &v, sizeof v); }

void SetDefaultPrefs()
{
    std::memset(gPrefs, 0, sizeof gPrefs);
    CStrToPStr(gPrefs, kScriptingPrefsName);
    Put32(32, kPrefsVersion);
    CStrToPStr(gPrefs + 48, "Test Data");
    Put16(304, 1);
    gPrefs[306] = 1;
    Put16(308, 257);
    gPrefs[310] = 1;
    Put32(312, 1);
    Put16(316, 0x41);
    Put16(318, 0x44);
}

bool IsOwnRecord(const uint8* bytes)
{
    const size_t length = std::strlen(kScriptingPrefsName);
    if (bytes[0] != length || std::memcmp(bytes + 1, kScriptingPrefsName, length) != 0)
        return false;
    int32 version;
    std::memcpy(&version, bytes + 32, sizeof version);
    return version == kPrefsVersion;
}

// (base folder)/Config/ZPX Scripting Support.prf, the folders made; empty
// when the path does not fit.
void GetPrefsPath(char* path)
{
    path[0] = 0;
    IDFile folder;
    GetBaseFolder(&folder);
    FileUtils::AppendPath(&folder, PMString("Config"));
    FileUtils::CreateFolderIfNeeded(folder, true);
    FileUtils::AppendPath(&folder, PMString(kScriptingPrefsFileName));
    const std::string& p = folder.GetPath();
    if (p.size() < size_t(kPathBufferSize))
        std::memcpy(path, p.c_str(), p.size() + 1);
}

bool LocaleHidesWarning()
{
    const int32 locale = MLocaleSetting::GetLocale() & 0xFFFF;
    return locale > 0xFEFF || (locale >> 8) == 0x04;
}

InterfacePtr<IWorkspace> QueryWorkspace()
{
    ISession* session = GetExecutionContextSession();
    return InterfacePtr<IWorkspace>(session ? session->QueryWorkspace() : nullptr);
}

// ---- The command interceptor ---------------------------------------------------

class ZPXCommandInterceptor : public CPMUnknown<ICommandInterceptor> {
public:
    explicit ZPXCommandInterceptor(IPMUnknown* boss) : CPMUnknown<ICommandInterceptor>(boss)
    {
        // Every process starts with commands allowed.
        if (InterfacePtr<IIntData> flag{this, scripting_ids::kCommandBlockFlagIID})
            flag->Set(0);
    }

    InterceptResult InterceptProcessCommand(ICommand* cmd) override { return InterceptCommand(cmd); }
    InterceptResult InterceptScheduleCommand(ICommand* cmd) override { return InterceptCommand(cmd); }
    InterceptResult InterceptExecuteDynamic(ICommand* cmd) override { return InterceptCommand(cmd); }
    InterceptResult InterceptExecuteImmediate(ICommand* cmd) override { return InterceptCommand(cmd); }

    void InstallSelf() override
    {
        InterfacePtr<ICommandProcessor> processor = Processor();
        if (fInstalled || !processor)
            return;
        processor->InstallInterceptor(this);
        fInstalled = 1;
    }
    void DeinstallSelf() override
    {
        InterfacePtr<ICommandProcessor> processor = Processor();
        if (!fInstalled || !processor)
            return;
        processor->RemoveInterceptor(this);
        fInstalled = 0;
    }

private:
    static InterfacePtr<ICommandProcessor> Processor()
    {
        ISession* session = GetExecutionContextSession();
        return InterfacePtr<ICommandProcessor>(session, IID_ICOMMANDPROCESSOR);
    }

    InterceptResult InterceptCommand(ICommand* cmd)
    {
        if (!cmd)
            return kCmdNotHandled;
        const uint32 cls = hostsdk::GetClass(cmd).Get();
        bool blockable = false;
        for (uint32 c : kBlockedCommandClasses)
            blockable = blockable || c == cls;
        if (!blockable)
            return kCmdNotHandled;
        InterfacePtr<IIntData> flag(this, scripting_ids::kCommandBlockFlagIID);
        return flag && flag->GetInt() != 0 ? kCmdStopped : kCmdNotHandled;
    }

    int16 fInstalled = 0;
};

// ---- Start-up and shut-down ---------------------------------------------------------

class ZPXScriptingStartupShutdown : public CPMUnknown<IStartupShutdownService> {
public:
    explicit ZPXScriptingStartupShutdown(IPMUnknown* boss) : CPMUnknown<IStartupShutdownService>(boss) {}

    void Startup() override
    {
        ResetScriptValues();
        SetUsePlugInsConfigFolder(0);
        DetectPlugInsConfigFolder();
        LoadScriptingPrefs();
        SaveScriptingPrefs();
        PMString running(kRunningKey);
        running.Translate();
        CAlert::InformationAlert(running);
        if (InterfacePtr<ICommandInterceptor> interceptor{QueryWorkspace(), scripting_ids::kInterceptorIID})
            interceptor->InstallSelf();
    }

    void Shutdown() override
    {
        if (InterfacePtr<ICommandInterceptor> interceptor{QueryWorkspace(), scripting_ids::kInterceptorIID})
            interceptor->DeinstallSelf();
    }
};

CREATE_PMINTERFACE(ZPXScriptingStartupShutdown, scripting_ids::kStartupShutdownImpl);
CREATE_PMINTERFACE(ZPXCommandInterceptor, scripting_ids::kCommandInterceptorImpl);

}  // namespace

int16 LoadScriptingPrefs()
{
    char path[kPathBufferSize];
    GetPrefsPath(path);
    const SettingsFileRead read = ReadSettingsFile(path, gPrefs, kScriptingPrefsSize, IsOwnRecord);
    if (read.state == SettingsFileState::Taken)
        return 0;
    if (read.wholeRecord && !LocaleHidesWarning()) {
        PMString text(kPrefsReplacedKey);
        text.Translate();
        CAlert::WarningAlert(text);
    }
    SetDefaultPrefs();
    SaveScriptingPrefs();
    return 0;
}

int16 SaveScriptingPrefs()
{
    char path[kPathBufferSize];
    GetPrefsPath(path);
    int16 fd = -1;
    if (!path[0] || FileCreate(path, kAnyFileCode, kAnyFileCode, nullptr, 0) != 0 ||
        FileOpen(path, 2, &fd, nullptr, 0) != 0)
        return 0;
    int32 count = kScriptingPrefsSize;
    FileWrite(fd, gPrefs, &count, nullptr, 0);
    FileClose(fd);
    return 0;
}

const uint8* GetScriptingPrefs() { return gPrefs; }

int32 SetCommandBlockFlag(int16 value)
{
    if (InterfacePtr<IIntData> flag{QueryWorkspace(), scripting_ids::kCommandBlockFlagIID})
        flag->Set(value);
    return 0;
}

int16 ShowModalAlert(const PMString* message, const PMString* button1, const PMString* button2, int16 icon,
                     uint32* pressed)
{
    PMString first = button1 ? *button1 : PMString();
    const PMString second = button2 ? *button2 : PMString();
    if (first.IsEmpty() && second.IsEmpty()) {
        first = PMString(kOKButtonKey);
        first.Translate();
    }
    const int16 chosen = CAlert::ModalAlert(message ? *message : PMString(), first, second, PMString(), 1, icon);
    if (pressed)
        *pressed = uint32(chosen);
    return 0;
}
