// The hot-folder watcher (see HotFolder.h).
#include "services/queuelink/HotFolder.h"

#include <fcntl.h>
#include <stdio.h>   // renameat2
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "common/ModuleBus.h"
#include "common/StringHelpers.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/FileUtils.h"
#include "platform/sdk/HostClock.h"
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
constexpr uint64 kSettleMs = 2000;

// An open descriptor, closed with its owner. For a job file it is also the
// job's lock: the flock goes when the descriptor closes or the host dies.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other) {
            Close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { Close(); }
    explicit operator bool() const { return fd_ >= 0; }
    int get() const { return fd_; }

private:
    void Close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    int fd_ = -1;
};

// A job this host holds: its name and its lock.
struct HeldJob {
    std::string name;
    Fd lock;
};

// The size and time a scan saw a job file with, and since when (host clock).
struct Sighting {
    uintmax_t size = 0;
    fs::file_time_type time;
    uint64 since = 0;
};

std::string gWatched;   // kept when the watcher stops
ITimer* gWatcherTimer = nullptr;
std::vector<HeldJob> gTakenBack;               // left by a host that died, run first
std::vector<HeldJob> gUnfiled;                 // ran, but stuck in in_process: held, never run again
std::map<std::string, Sighting> gSightings;   // by name, the files of the last scan
std::set<std::string> gSaidUnwritable;        // skipped jobs already logged, while they stay so

fs::path Watched() { return fs::path(gWatched); }
fs::path InProcess() { return Watched() / "in_process"; }
fs::path Completed() { return Watched() / "completed"; }
fs::path Failed() { return Watched() / "failed"; }

// Control characters written as escapes, so that a name cannot start a line
// of its own (or a forged entry); keepReturns leaves carriage returns, which
// join a script's values.
std::string LogText(const std::string& text, bool keepReturns = false)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 0x20 && c != 0x7F) || (keepReturns && c == '\r'))
            out += char(c);
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else
            out += std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
    }
    return out;
}

std::string Quoted(const fs::path& p) { return "\"" + LogText(p.string()) + "\""; }

void LogMoveError(const std::string& name, const fs::path& folder)
{
    WriteWatcherLog("Error: unable to move file " + Quoted(name) + " to folder " + Quoted(folder));
}

// The folder itself, never a link in its place (a link would lead out of the
// hot folder).
Fd OpenOwnFolder(const fs::path& folder)
{
    return Fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

Fd OpenWatched() { return Fd(::open(gWatched.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); }

// The job file name in the folder, locked for this host: empty when another
// host holds it, or when the name no longer names the file that was locked
// (the job moved on meanwhile), or when it is no plain file.
Fd LockJob(int folder, const std::string& name)
{
    Fd fd(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat held {}, named {};
    if (!fd || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || ::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode) ||
        ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || held.st_dev != named.st_dev ||
        held.st_ino != named.st_ino)
        return Fd();
    return fd;
}

bool MoveInto(int from, const std::string& name, int to, bool replaceExisting)
{
    return ::renameat2(from, name.c_str(), to, name.c_str(), replaceExisting ? 0 : RENAME_NOREPLACE) == 0;
}

// Makes the folders that are missing, in the hot folder as it is now (it
// may have been deleted and made again since the start). What is in a
// folder's place is left as it is; the moves refuse it.
void RemakeMissingWatcherFolders()
{
    const Fd hot = OpenWatched();
    if (!hot)
        return;
    for (const char* name : {"in_process", "completed", "failed"})
        ::mkdirat(hot.get(), name, 0777);
}

// Makes the folders; false (logged) when one is there but is no folder of
// its own.
bool EnsureWatcherFolders()
{
    bool sound = true;
    for (const fs::path& f : {InProcess(), Completed(), Failed()}) {
        std::error_code ec;
        fs::create_directory(f, ec);
        if (!OpenOwnFolder(f)) {
            WriteWatcherLog("Error: " + Quoted(f) + " is not a folder of its own; the hot folder is not watched");
            sound = false;
        }
    }
    return sound;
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

// Jobs in in_process that no live host holds are left by one that died:
// this host locks them and runs them before new ones. A lock is held for as
// long as its host lives (the kernel drops it with the host), so a held job
// is never taken, and a job whose host is gone is taken by one host only.
void TakeBackLeftJobs()
{
    const Fd inProcess = OpenOwnFolder(InProcess());
    if (!inProcess)
        return;
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(InProcess(), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        if (fs::is_regular_file(it->symlink_status(sec)) && !sec)
            names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        Fd lock = LockJob(inProcess.get(), name);
        if (!lock)
            continue;   // a live host runs it (perhaps this one)
        WriteWatcherLog("Taking back file " + LogText(name) + " left in " + Quoted(InProcess()));
        gTakenBack.push_back({name, std::move(lock)});
    }
}

struct Candidate {
    std::string name;
    uint32 date;
    bool dated;
    bool settled;
};

// The mapped job files of the hot folder, oldest first (equal dates: in the
// order the folder lists them), each marked settled once its size and time
// have held for kSettleMs. Remembers what it saw for the next scan.
std::vector<Candidate> MappedJobFiles()
{
    std::vector<Candidate> found;
    std::map<std::string, Sighting> seen;
    const uint64 now = HostClock::Now();
    std::error_code ec;
    fs::directory_iterator it(Watched(), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code sec, tec;
        if (!fs::is_regular_file(it->symlink_status(sec)) || sec)
            continue;
        const std::string name = it->path().filename().string();
        if (!IsMappedExtension(it->path().extension().string()))
            continue;
        const uintmax_t size = fs::file_size(it->path(), sec);
        const fs::file_time_type time = fs::last_write_time(it->path(), tec);
        if (sec || tec)
            continue;
        Sighting sighting{size, time, now};
        const auto before = gSightings.find(name);
        if (before != gSightings.end() && before->second.size == size && before->second.time == time)
            sighting.since = before->second.since;
        seen[name] = sighting;
        uint32 date = 0;
        const bool dated = FileUtils::GetModificationDate(IDFile(it->path().string()), &date);
        found.push_back({name, date, dated, now - sighting.since >= kSettleMs});
    }
    gSightings = std::move(seen);
    std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
        return a.dated && b.dated && a.date < b.date;
    });
    return found;
}

// Moves the job into failed under a name no file there has: the name itself,
// else "stem-2.ext", "stem-3.ext" ...
bool MoveToFailed(int inProcess, const std::string& name)
{
    const Fd failed = OpenOwnFolder(Failed());
    if (!failed)
        return false;
    const fs::path n(name);
    for (int i = 1; i < 10000; ++i) {
        const std::string target =
            i == 1 ? name : n.stem().string() + "-" + std::to_string(i) + n.extension().string();
        if (::renameat2(inProcess, name.c_str(), failed.get(), target.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool FileFailedJob(int inProcess, const std::string& name, int16 status)
{
    if (!MoveToFailed(inProcess, name)) {
        LogMoveError(name, Failed());
        return false;
    }
    WriteWatcherLog("Job failed (status " + std::to_string(status) + "): " + Quoted(name) + " moved to folder " +
                    Quoted(Failed()));
    return true;
}

// Moves a job that has run out of in_process; false (logged) when it stays.
bool FileRunJob(const std::string& name, int16 status)
{
    const Fd inProcess = OpenOwnFolder(InProcess());
    if (!inProcess) {
        LogMoveError(name, status != 0 ? Failed() : Completed());
        return false;
    }
    if (status != 0)
        return FileFailedJob(inProcess.get(), name, status);
    if (Beacon().deleteFiles) {
        if (::unlinkat(inProcess.get(), name.c_str(), 0) == 0)
            return true;
        WriteWatcherLog("Error: unable to delete file " + Quoted(name) + " from folder " + Quoted(InProcess()) + ": " +
                        std::strerror(errno));
        return false;
    }
    // A rename replaces an older job of the same name in completed at once.
    const Fd completed = OpenOwnFolder(Completed());
    if (!completed || !MoveInto(inProcess.get(), name, completed.get(), true)) {
        LogMoveError(name, Completed());
        return false;
    }
    return true;
}

// Runs and files a job that this host holds in in_process; the lock goes
// with the job once it has left in_process. A job that ran but stays there
// keeps its lock while this host lives, so that no host runs it again
// meanwhile.
void ProcessHeldJob(HeldJob job)
{
    WriteWatcherLog("Processing file " + LogText(job.name));
    char* result = nullptr;
    int32 length = 0;
    const int16 status = RunHotFolderJobScript(IDFile((InProcess() / job.name).string()), &result, &length);
    std::string text = result && length > 0 ? std::string(result, size_t(length)) : std::string();
    std::string entry = "Script Result: " + (result ? LogText(text, true) : std::string("<Empty>"));
    if (entry.size() > kLogRoom)
        entry.resize(kLogRoom);
    WriteWatcherLog(entry);
    std::free(result);
    WriteWatcherLog("Processed file: " + LogText((Watched() / job.name).string()));
    if (!FileRunJob(job.name, status))
        gUnfiled.push_back(std::move(job));
}

// A job this host cannot open for writing is passed over so that the
// others run; it is said once for as long as it stays in the hot folder
// that way, and tried again on every tick.
bool Writable(const Candidate& c)
{
    if (FileUtils::CanOpen(IDFile((Watched() / c.name).string()), 2)) {
        gSaidUnwritable.erase(c.name);
        return true;
    }
    if (gSaidUnwritable.insert(c.name).second)
        WriteWatcherLog("Skipping file " + LogText(c.name) + ": it cannot be opened for writing");
    return false;
}

void ForgetGoneUnwritable(const std::vector<Candidate>& candidates)
{
    for (auto it = gSaidUnwritable.begin(); it != gSaidUnwritable.end();) {
        const bool there = std::any_of(candidates.begin(), candidates.end(),
                                       [&](const Candidate& c) { return c.name == *it; });
        it = there ? std::next(it) : gSaidUnwritable.erase(it);
    }
}

// One job per tick: one taken back, else the oldest settled one that this
// host can claim. Jobs left by a host that died meanwhile are looked for on
// every tick, so a serving host takes them back.
void ScanAndProcess()
{
    RemakeMissingWatcherFolders();
    const std::vector<Candidate> candidates = MappedJobFiles();   // every tick, so settling goes on
    ForgetGoneUnwritable(candidates);
    if (gTakenBack.empty())
        TakeBackLeftJobs();
    if (!gTakenBack.empty()) {
        HeldJob job = std::move(gTakenBack.front());
        gTakenBack.erase(gTakenBack.begin());
        ProcessHeldJob(std::move(job));
        return;
    }
    const Fd hot = OpenWatched();
    if (!hot)
        return;
    for (const Candidate& c : candidates) {
        if (!c.settled)
            continue;   // still being written
        if (!Writable(c))
            continue;
        Fd lock = LockJob(hot.get(), c.name);
        if (!lock)
            continue;   // another host holds it
        const Fd inProcess = OpenOwnFolder(InProcess());
        if (!inProcess || !MoveInto(hot.get(), c.name, inProcess.get(), false)) {
            LogMoveError(c.name, InProcess());
            continue;
        }
        gSightings.erase(c.name);
        ProcessHeldJob({c.name, std::move(lock)});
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
    if (!EnsureWatcherFolders())
        return 0;
    WriteWatcherLog("Watching folder: " + LogText(gWatched));
    TakeBackLeftJobs();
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
    gTakenBack.clear();   // another host (or a later start) takes them back
    return 0;
}

bool FolderWatcherRunning() { return gWatcherTimer != nullptr; }

void ResetWatcherState()
{
    gWatched.clear();
    gWatcherTimer = nullptr;
    gTakenBack.clear();
    gUnfiled.clear();
    gSightings.clear();
    gSaidUnwritable.clear();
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
