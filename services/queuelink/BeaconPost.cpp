// Heartbeat, status posts and the activity log (see BeaconPost.h).
//
//   stopped --StartHeartbeat: post "readyForJob", arm--> running
//   running --tick: count; at tickCount post, re-arm--> running
//   running --StopHeartbeat: cancel, post "shuttingDown"--> stopped
#include "services/queuelink/BeaconPost.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include <curl/curl.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "common/BaseFolder.h"
#include "platform/sdk/FileUtils.h"
#include "platform/sdk/IDFile.h"
#include "platform/sdk/ITimer.h"
#include "platform/sdk/ObjectModel.h"
#include "platform/sdk/PMString.h"
#include "services/queuelink/BeaconConfig.h"

namespace {

// Builds JSON messages about this computer, posts them to the queue server and keeps the timer
// that repeats the heartbeat. A message goes from BuildHeartbeatMessage to the address made by
// BuildQueueURL, which has no scheme; PostJSONToURL adds one after the connection file has had its
// chance to replace the URL. A non-null gHeartbeatTimer is what "running" means, and gTickCounter
// counts the ticks since the last timed post. Posts are synchronous, so the caller, the timer tick
// included, waits until the server answers or the transfer fails or times out.
constexpr const char* kUserAgent =
    "Mozilla/5.0 (Windows; U; Windows NT 6.1; en-US; rv:1.9.1.2) Gecko/20090729 Firefox/3.5.2 GTB5";
constexpr long kPostTimeoutMs = 60 * 1000;
long gPostTimeoutMs = kPostTimeoutMs;

ITimer* gHeartbeatTimer = nullptr;
int32 gTickCounter = 0;

// Libcurl may deliver a reply in several pieces, so each is appended; returning less than size *
// count would make it abort the transfer.
size_t AppendReply(char* data, size_t size, size_t count, void* out)
{
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The verbose transfer log, with the values of headers that carry
// credentials left out.
int WriteVerbose(CURL*, curl_infotype type, char* data, size_t size, void* out)
{
    auto* log = static_cast<std::FILE*>(out);
    // Body data is dropped here, so neither the posted JSON nor the reply's body enters this log.
    if (type != CURLINFO_TEXT && type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT)
        return 0;
    std::string text(data, size);
    if (type == CURLINFO_HEADER_OUT) {
        std::string kept;
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            end = end == std::string::npos ? text.size() : end + 1;
            std::string line = text.substr(at, end - at);
            for (const char* secret : {"authorization:", "proxy-authorization:", "cookie:"}) {
                const size_t n = std::strlen(secret);
                // Header names match in either case, and the value is replaced together with the
                // line's ending: "Cookie: a=b\r\n" becomes "Cookie: [not logged]\r\n".
                if (line.size() >= n && strncasecmp(line.c_str(), secret, n) == 0)
                    line = line.substr(0, n) + " [not logged]\r\n";
            }
            kept += line;
            at = end;
        }
        text = kept;
    }
    const char* mark = type == CURLINFO_HEADER_OUT ? "> " : type == CURLINFO_HEADER_IN ? "< " : "* ";
    std::fputs(mark, log);
    std::fwrite(text.data(), 1, text.size(), log);
    return 0;
}

// This computer's first IPv4 address, dotted; empty when it cannot be found.
std::string InstanceHost()
{
    // Only 256 of the 257 zeroed bytes are offered, so the name ends in a zero even if gethostname
    // cuts it short.
    char name[257] = {0};
    if (gethostname(name, 256) != 0)
        return {};
    addrinfo hints{};
    // Asking for IPv4 alone is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found)
        return {};
    char text[INET_ADDRSTRLEN] = {0};
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
    freeaddrinfo(found);
    return text;
}

ITimer* MakeTimer() { return static_cast<ITimer*>(hostsdk::CreateObject(kTimerBoss, IID_ITIMER)); }

void HeartbeatTimerTick(intptr_t);

// The timer is made once and reused until StopHeartbeat releases it. A negative interval counts as
// 0.
void ArmHeartbeat()
{
    if (!gHeartbeatTimer)
        gHeartbeatTimer = MakeTimer();
    if (gHeartbeatTimer)
        gHeartbeatTimer->Schedule(&HeartbeatTimerTick, uint32(std::max<int32>(Beacon().engineTickInterval, 0)), 0);
}

void HeartbeatTimerTick(intptr_t)
{
    // With engineTickInterval 1000 and engineTickCount 30, ticks 1 to 29 only count and the 30th
    // posts, so about every 30 s. A count of 1 or less posts on every tick.
    if (++gTickCounter >= Beacon().engineTickCount) {
        std::string reply;
        PostToHeartbeatURL(BuildHeartbeatMessage(true), &reply);
        gTickCounter = 0;
    }
    // Re-armed only after the post has returned, so a slow server stretches the period instead of
    // letting posts pile up.
    ArmHeartbeat();
}

}  // namespace

extern "C" void QueuelinkSetPostTimeout(int32 ms) { gPostTimeoutMs = ms > 0 ? ms : kPostTimeoutMs; }

std::string BuildHeartbeatMessage(bool ready)
{
    const BeaconConfig& c = Beacon();
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    auto member = [&w](const char* name, const std::string& value) {
        w.Key(name);
        w.String(value.c_str(), rapidjson::SizeType(value.size()));
    };
    w.StartObject();
    member("engineName", c.engineName);
    w.Key("communicationMethod");
    w.StartArray();
    for (const std::string& m : c.communicationMethods)
        w.String(m.c_str(), rapidjson::SizeType(m.size()));
    w.EndArray();
    member("instancePort", c.engineInstancePort);
    // This computer's address, looked up afresh for each message. The setting of the same name,
    // Beacon().instanceHost, is the server and is not sent.
    member("instanceHost", InstanceHost());
    member("hotFolder", c.hotFolder);
    member("platform", "Mac");
    member("type", c.type.empty() ? std::string("Server") : c.type);
    member("soapScriptPath", c.soapScriptPath);
    member("status", ready ? "readyForJob" : "shuttingDown");
    member("corvaneVersion", c.corvaneVersion);
    w.EndObject();
    return buffer.GetString();
}

// Host "queuehost", port "8080" and path "beat" or "/beat" both give "queuehost:8080/beat".
// Callers pass an empty string and take one that is still empty as "no server set".
void BuildQueueURL(const std::string& path, std::string* out)
{
    const BeaconConfig& c = Beacon();
    if (c.instanceHost.empty())
        return;
    *out += c.instanceHost + ":" + c.queueInstancePort;
    if (!StartsWith(path, "/"))
        *out += "/";
    *out += path;
}

int16 PostJSONToURL(const std::string* given, const std::string* json, std::string* reply, long* httpStatus)
{
    if (!given || !json)
        return -1;
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
    CURL* curl = curl_easy_init();
    if (!curl) {
        if (reply)
            *reply = curl_easy_strerror(CURLcode(-1));
        return -1;
    }
    // An empty Expect header keeps libcurl from sending "Expect: 100-continue" and waiting for a
    // go-ahead before a larger body.
    curl_slist* headers = curl_slist_append(nullptr, "Expect:");
    std::string url = *given;
    BeaconConnection connection;
    std::FILE* verboseLog = nullptr;
    if (ReadBeaconConnectFile(&connection, &url) == 0) {
        // This port wins over one written in the URL; 0 leaves the URL's own in force.
        if (connection.port != 0)
            curl_easy_setopt(curl, CURLOPT_PORT, long(connection.port));
        if (connection.verbose) {
            // Mode "w" empties the file, so it holds just the latest verbose post.
            verboseLog = std::fopen((BaseLogsFolder() + "/zpxRelayConnectLog.txt").c_str(), "w");
            if (verboseLog) {
                curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
                curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &WriteVerbose);
                curl_easy_setopt(curl, CURLOPT_DEBUGDATA, verboseLog);
            }
        }
    }
    if (!StartsWith(url, "http:") && !StartsWith(url, "https:"))
        url = (connection.secure ? "https://" : "http://") + url;
    headers = curl_slist_append(headers, "Content-Type: application/json");
    headers = curl_slist_append(headers, ("Content-Length: " + std::to_string(json->size())).c_str());
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // Libcurl keeps this pointer without copying the text, so *json must stay unchanged until
    // curl_easy_perform returns.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, json->c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(json->size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendReply);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, gPostTimeoutMs);
    // Keeps libcurl from using signals for its time-outs, which could disturb other threads of the
    // host.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // The handle goes before the header list and the log file, because it still refers to both and
    // may write to the log while closing.
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    if (verboseLog)
        std::fclose(verboseLog);
    if (httpStatus)
        *httpStatus = status;
    int16 result = int16(code);
    // On a failed transfer libcurl's text replaces any part of a body already received. Redirects
    // are not followed, so a 302 counts as kHTTPFailure too.
    if (code != CURLE_OK)
        body = curl_easy_strerror(code);
    else if (status < 200 || status >= 300)
        result = kHTTPFailure;   // the body stays the reply, for the log
    if (reply)
        *reply = body;
    return result;
}

int16 PostToHeartbeatURL(const std::string& json, std::string* reply)
{
    std::string url;
    BuildQueueURL(Beacon().heartbeatPath, &url);
    if (url.empty())
        return -1;
    return PostJSONToURL(&url, &json, reply);
}

int16 StartHeartbeat()
{
    if (gHeartbeatTimer) {
        WriteWatcherLog("engine heartbeat not started; heartbeat timer already exists");
        return -1;
    }
    WriteWatcherLog("creating heartbeat message");
    const std::string message = BuildHeartbeatMessage(true);
    WriteWatcherLog(message);
    WriteWatcherLog("sending message to heartbeat url");
    std::string reply;
    long status = 0;
    std::string url;
    BuildQueueURL(Beacon().heartbeatPath, &url);
    // The result only chooses the log entry. The timer is armed even when this post failed, so a
    // server that comes up later hears a following heartbeat.
    const int16 posted = url.empty() ? -1 : PostJSONToURL(&url, &message, &reply, &status);
    if (posted == kHTTPFailure)
        WriteWatcherLog("heartbeat refused: HTTP " + std::to_string(status) + "\n" + reply);
    else
        WriteWatcherLog(reply);
    WriteWatcherLog("starting the heartbeat callback timer");
    gTickCounter = 0;
    ArmHeartbeat();
    if (!gHeartbeatTimer)
        WriteWatcherLog("engine heartbeat: no host timer; no further heartbeat");
    return 0;
}

int16 StopHeartbeat()
{
    if (!gHeartbeatTimer)
        return -1;
    // Cancelled before the last post, so that no tick is left to send "readyForJob" after
    // "shuttingDown".
    gHeartbeatTimer->Cancel();
    gHeartbeatTimer->Release();
    gHeartbeatTimer = nullptr;
    std::string reply;
    PostToHeartbeatURL(BuildHeartbeatMessage(false), &reply);
    return 0;
}

bool HeartbeatRunning() { return gHeartbeatTimer != nullptr; }

// Drops the pointer without Cancel or Release, so it expects that no timer is live, as at
// start-up.
void ResetHeartbeatState()
{
    gTickCounter = 0;
    gHeartbeatTimer = nullptr;
}

int16 PostStatusRequest(const PMString* json, PMString* reply, const PMString* url)
{
    std::string target;
    BuildQueueURL(Beacon().enqueueJobPath, &target);
    // A URL given with the request works even while instanceHost is empty; the connection file can
    // still replace it in PostJSONToURL.
    if (url && !url->IsEmpty())
        target = url->GetUTF8String();
    if (target.empty() || !json)
        return -1;
    const std::string body = json->GetUTF8String();
    std::string answer;
    const int16 result = PostJSONToURL(&target, &body, &answer);
    // Filled after a failed post too, with the server's body or libcurl's text; the early return
    // above leaves it untouched.
    if (reply)
        reply->SetUTF8String(answer);
    return result;
}

std::string BaseLogsFolder()
{
    IDFile folder;
    GetBaseFolder(&folder);
    FileUtils::AppendPath(&folder, PMString("Logs"));
    FileUtils::CreateFolderIfNeeded(folder, true);
    return folder.GetPath();
}

// The file is opened and closed for each entry, so nothing stays buffered between calls. When it
// cannot be opened the entry is dropped, and the caller is not told.
void WriteWatcherLog(const std::string& message)
{
    std::FILE* log = std::fopen((BaseLogsFolder() + "/BeaconWatchedFolderLog.txt").c_str(), "ab");
    if (!log)
        return;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[64] = {0};
    std::strftime(stamp, sizeof stamp, "%a %b %e %H:%M:%S %Y\n", &local);
    std::fprintf(log, "\n\n************************* %s\n", stamp);
    std::fwrite(message.data(), 1, message.size(), log);
    std::fclose(log);
}
