// The hot-folder watcher (see HotFolder.h).
#include "services/queuelink/HotFolder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "common/ModuleBus.h"
#include "common/StringHelpers.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/FileUtils.h"
#include "platform/sdk/IDFile.h"
#include "platform/sdk/IOpenFileDialog.h"
#include "platform/sdk/IScriptArgs.h"
#include "platform/sdk/ITimer.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/ObjectModel.h"
#include "platform/sdk/Utils.h"
#include "services/queuelink/BeaconConfig.h"
#include "services/queuelink/BeaconPost.h"

int32 SendModuleMessage(uint32 code, int32 reserved, ModuleMessage* message);

namespace {

namespace fs = std::filesystem;

constexpr int32 kRunScriptMsg = 1201;
constexpr size_t kLogRoom = 1023;

std::string gWatched;   // kept when the watcher stops
ITimer* gWatcherTimer = nullptr;

fs::path Watched() { return fs::path(gWatched); }
fs::path InProcess() { return Watched() / "in_process"; }
fs::path Completed() { return Watched() / "completed"; }
fs::path Failed() { return Watched() / "failed"; }

std::string Quoted(const fs::path& p) { return "\"" + p.string() + "\""; }

void LogMoveError(const fs::path& file, const fs::path& folder)
{
    WriteWatcherLog("Error: unable to move file " + Quoted(file.filename()) + " to folder " + Quoted(folder));
}

void EnsureWatcherFolders()
{
    std::error_code ec;
    for (const fs::path& f : {InProcess(), Completed(), Failed()})
        fs::create_directories(f, ec);
}

void WatcherTimerTick(intptr_t);

void ArmWatcher()
{
    if (!gWatcherTimer)
        gWatcherTimer = static_cast<ITimer*>(hostsdk::CreateObject(kTimerBoss, IID_ITIMER));
    if (gWatcherTimer)
        gWatcherTimer->Schedule(&WatcherTimerTick, uint32(std::max<int32>(Beacon().watcherTickInterval, 0)) * 1000u, 0);
}

bool IsMappedExtension(const std::string& extension)
{
    std::string script;
    return FindMappedScript(extension, &script);
}

// The mapped job files of the hot folder, oldest first (equal dates: in the
// order the folder lists them).
std::vector<fs::path> MappedJobFiles()
{
    struct Candidate {
        fs::path path;
        uint32 date;
        bool dated;
    };
    std::vector<Candidate> found;
    std::error_code ec;
    fs::directory_iterator it(Watched(), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        const fs::file_status status = it->status(sec);
        // Folders (in_process, completed) and what is not a file at all: a
        // FIFO or device would stand first in the queue for good.
        if (sec || !fs::is_regular_file(status))
            continue;
        if (!IsMappedExtension(it->path().extension().string()))
            continue;
        uint32 date = 0;
        const bool dated = FileUtils::GetModificationDate(IDFile(it->path().string()), &date);
        found.push_back({it->path(), date, dated});
    }
    std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
        return a.dated && b.dated && a.date < b.date;
    });
    std::vector<fs::path> paths;
    for (const Candidate& c : found)
        paths.push_back(c.path);
    return paths;
}

// A name in the folder that no file has yet: the name itself, else
// "stem-2.ext", "stem-3.ext" ...
fs::path FreeNameIn(const fs::path& folder, const fs::path& name)
{
    std::error_code ec;
    fs::path candidate = folder / name;
    for (int n = 2; fs::exists(candidate, ec) && n < 10000; ++n)
        candidate = folder / (name.stem().string() + "-" + std::to_string(n) + name.extension().string());
    return candidate;
}

void FileFailedJob(const fs::path& claimed, int16 status)
{
    std::error_code ec;
    fs::create_directories(Failed(), ec);
    const fs::path target = FreeNameIn(Failed(), claimed.filename());
    if (!FileUtils::MoveFile(IDFile(claimed.string()), IDFile(target.string()), false)) {
        LogMoveError(claimed, Failed());
        return;
    }
    WriteWatcherLog("Job failed (status " + std::to_string(status) + "): " + Quoted(claimed.filename()) +
                    " moved to folder " + Quoted(Failed()));
}

void ProcessClaimedFile(const fs::path& original, const fs::path& claimed)
{
    char* result = nullptr;
    int32 length = 0;
    const int16 status = RunHotFolderJobScript(IDFile(claimed.string()), &result, &length);
    std::string text = result && length > 0 ? std::string(result, size_t(length)) : std::string();
    std::string entry = "Script Result: " + (result ? text : std::string("<Empty>"));
    if (entry.size() > kLogRoom)
        entry.resize(kLogRoom);
    WriteWatcherLog(entry);
    std::free(result);
    WriteWatcherLog("Processed file: " + original.string());
    if (status != 0) {
        FileFailedJob(claimed, status);
        return;
    }
    if (Beacon().deleteFiles) {
        std::error_code ec;
        fs::remove(claimed, ec);
        return;
    }
    // A rename replaces an older job of the same name in completed at once.
    if (!FileUtils::MoveFile(IDFile(claimed.string()), IDFile((Completed() / claimed.filename()).string()), true))
        LogMoveError(claimed, Completed());
}

// One job per tick: the oldest that this host can claim.
void ScanAndProcess()
{
    for (const fs::path& job : MappedJobFiles()) {
        if (!FileUtils::CanOpen(IDFile(job.string()), 2))
            return;   // still being written: tried again next tick
        const fs::path claimed = InProcess() / job.filename();
        if (!FileUtils::MoveFile(IDFile(job.string()), IDFile(claimed.string()), false)) {
            std::error_code ec;
            if (!fs::exists(job, ec))
                continue;   // another host took it
            LogMoveError(job, InProcess());
            continue;
        }
        WriteWatcherLog("Processing file " + job.filename().string());
        ProcessClaimedFile(job, claimed);
        return;
    }
}

void WatcherTimerTick(intptr_t)
{
    ScanAndProcess();
    ArmWatcher();
}

int16 SendBeaconScriptMessage(const uint8* name, char** result, int32* resultLength, const IDFile* folder)
{
    ModuleRequest request(kRunScriptMsg);
    request.SetArg(0, name);
    request.SetArg(1, result);
    request.SetArg(2, resultLength);
    request.SetArg(3, folder);
    if (request.Send(&SendModuleMessage, kScriptingModuleCode) != 0)
        return -1;
    return int16(request.Status());
}

std::string JobJSON(const std::string& jobPath)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    const std::string& base = Beacon().baseFolderPath;
    w.StartObject();
    w.Key("baseFolderPath");
    w.String(base.c_str(), rapidjson::SizeType(base.size()));
    w.Key("jobFilePath");
    w.String(jobPath.c_str(), rapidjson::SizeType(jobPath.size()));
    w.EndObject();
    return buffer.GetString();
}

}  // namespace

bool FindMappedScript(const std::string& extension, std::string* script)
{
    const std::string key = !extension.empty() && extension[0] == '.' ? extension.substr(1) : extension;
    const auto& mappings = Beacon().mappings;
    const auto it = mappings.find(key);
    if (it == mappings.end())
        return false;
    if (script)
        *script = it->second;
    return true;
}

int16 RunHotFolderJobScript(const IDFile& jobFile, char** result, int32* resultLength)
{
    const std::string jobPath = jobFile.GetPath();
    if (Utils<IScriptArgs> args; args) {
        args->Clear();
        args->Set(PMString("gJobSource"), PMString("hotFolder"));
        args->Set(PMString("gJobJSON"), PMString::FromUTF8(JobJSON(jobPath)));
    }
    std::string script;
    if (!FindMappedScript(fs::path(jobPath).extension().string(), &script))
        return -1;
    const fs::path scriptPath(script);
    Str255 name;
    IDFile folder;
    const bool hasFolder = scriptPath.has_parent_path() && !scriptPath.parent_path().empty();
    CStrToPStr(name, (hasFolder ? scriptPath.filename().string() : script).c_str());
    if (hasFolder)
        folder = IDFile(scriptPath.parent_path().string());
    return SendBeaconScriptMessage(name, result, resultLength, hasFolder ? &folder : nullptr);
}

int16 StartFolderWatcher(const void*)
{
    const BeaconConfig& c = Beacon();
    if (c.communicationMethods.empty() || c.hotFolder.empty())
        return 0;
    const std::string joined = c.baseFolderPath + c.hotFolder;
    std::error_code ec;
    if (joined.size() > 1023 || !fs::is_directory(joined, ec))
        return 0;
    gWatched = joined;
    EnsureWatcherFolders();
    WriteWatcherLog("Watching folder: " + gWatched);
    ArmWatcher();
    return 0;
}

int16 StopFolderWatcher()
{
    if (gWatcherTimer) {
        gWatcherTimer->Cancel();
        gWatcherTimer->Release();
        gWatcherTimer = nullptr;
    }
    return 0;
}

bool FolderWatcherRunning() { return gWatcherTimer != nullptr; }

void ResetWatcherState()
{
    gWatched.clear();
    gWatcherTimer = nullptr;
}

int16 ChooseAndRunJobFile()
{
    InterfacePtr<IOpenFileDialog> chooser(
        static_cast<IOpenFileDialog*>(hostsdk::CreateObject(kOpenFileDialogBoss, IID_IOPENFILEDIALOG)));
    IDFile chosen;
    if (!chooser || !chooser->DoDialog(&chosen, PMString("Choose a Job File:")))
        return 0;
    char* result = nullptr;
    int32 length = 0;
    const int16 status = RunHotFolderJobScript(chosen, &result, &length);
    PMString text("Script Result: ");
    text.Append(result ? PMString::FromUTF8(std::string(result, size_t(std::max<int32>(length, 0))))
                       : PMString("<Empty>"));
    std::free(result);
    CAlert::InformationAlert(text);
    return status;
}
