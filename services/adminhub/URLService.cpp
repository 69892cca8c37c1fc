// The URL service (see URLService.h).
//
// Invariants: a request answers status 0 only when the transfer succeeded
// (for a fetch: with a 2xx answer); the caller's text receives a body only
// then; a download's target is either left as it was or replaced whole.
#include "services/adminhub/URLService.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <curl/curl.h>

#include "common/ModuleBus.h"

namespace {

// Runs blocking HTTP transfers for module requests. DispatchAdminMessage unpacks the arguments,
// calls FetchURLText for a body in memory or DownloadURLToFile for a file on disk, and reduces
// their detailed code to one status. Both create their own curl handle, take the common options
// from SetCommonOptions and let a write callback decide where the bytes go. The two limits are
// process-wide; AdminhubSetTransferLimits changes them for transfers set up afterwards.
constexpr const char* kUserAgent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:106.0) Gecko/20100101 Firefox/106.0";
constexpr long kFetchTimeoutMs = 120 * 1000;
constexpr long kStallSeconds = 60;
constexpr size_t kPathRoom = 1024;
constexpr size_t kErrorPageRoom = 1023;

long gFetchTimeoutMs = kFetchTimeoutMs;
long gStallSeconds = kStallSeconds;

void InitCurlOnce()
{
    static std::once_flag once;
    // Transfers run on their callers' threads, so two first calls can meet here; call_once makes
    // the second wait until the global setup is complete.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

// libcurl calls this chunk by chunk, and data has no terminating zero, so the length is size *
// count. Returning a different number ends the transfer.
size_t AppendToText(char* data, size_t size, size_t count, void* out)
{
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

struct FileSink {
    int fd = -1;
};

size_t WriteToFile(char* data, size_t size, size_t count, void* out)
{
    const size_t n = size * count;
    size_t done = 0;
    while (done < n) {
        const ssize_t w = ::write(static_cast<FileSink*>(out)->fd, data + done, n - done);
        if (w <= 0)
            return 0;   // libcurl ends the transfer with a write error
        done += size_t(w);
    }
    return n;
}

size_t DropBody(char*, size_t size, size_t count, void*) { return size * count; }

// What every transfer of the service sets.
void SetCommonOptions(CURL* curl, const std::string& url)
{
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Applied to redirect targets, so an http answer cannot lead on to a file: address.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(curl, CURLOPT_POSTREDIR, long(CURL_REDIR_POST_ALL));
}

bool IsSuccessStatus(long status) { return status >= 200 && status < 300; }

std::string HTTPErrorText(long status, const std::string& body)
{
    std::string text = "The server answered HTTP " + std::to_string(status) + ".";
    if (!body.empty())
        text += "\n" + body.substr(0, kErrorPageRoom);
    return text;
}

}  // namespace

extern "C" void AdminhubSetTransferLimits(int32 fetchTimeoutMs, int32 stallMs)
{
    gFetchTimeoutMs = fetchTimeoutMs > 0 ? fetchTimeoutMs : kFetchTimeoutMs;
    // libcurl counts the stall in whole seconds, and 0 would turn the check off. Rounding up
    // avoids that: 1500 gives 2499 / 1000 = 2, and 1 gives 1000 / 1000 = 1.
    gStallSeconds = stallMs > 0 ? (stallMs + 999) / 1000 : kStallSeconds;
}

// Collects the body in a local string first, so a transfer that breaks halfway leaves no part of
// it in text. Success appends to what text holds, while a failed transfer or HTTP status replaces
// it with a message. text may be null.
int16 FetchURLText(const std::string* url, std::string* text)
{
    if (!url)
        return -1;
    InitCurlOnce();
    CURL* curl = curl_easy_init();
    if (!curl)
        return -1;
    std::string body;
    SetCommonOptions(curl, *url);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendToText);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, gFetchTimeoutMs);
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    // A cut-off answer can carry status 200 as well, so libcurl's own code is judged before the
    // HTTP status.
    if (code != CURLE_OK) {
        if (text)
            *text = curl_easy_strerror(code);
        return int16(code);
    }
    // An error page is no data: it must never be merged as if it were.
    if (!IsSuccessStatus(status)) {
        if (text)
            *text = HTTPErrorText(status, body);
        return int16(status);
    }
    if (text)
        text->append(body);
    return 0;
}

// out needs room for kPathRoom bytes; a longer result is cut to 1023 bytes plus the zero. When -1
// comes back, out is untouched.
int32 MacPathToPosixPath(char* out, const char* path)
{
    if (!out || !path || !*path)
        return -1;
    std::string result;
    if (path[0] == '/') {
        result = path;
    } else {
        result = "/Volumes/";
        for (const char* p = path; *p; ++p)
            result.push_back(*p == ':' ? '/' : *p == '/' ? ':' : *p);
    }
    const size_t n = std::min(result.size(), kPathRoom - 1);
    std::memcpy(out, result.data(), n);
    out[n] = 0;
    return 0;
}

// fileTime goes in and out: null leaves times aside, 0 downloads unconditionally, kRemoteTimeOnly
// sends a HEAD request and ignores path, and another value is the time in seconds to compare with.
// Without a path the body is dropped.
int16 DownloadURLToFile(const std::string* url, const std::string* path, uint64_t* fileTime,
                        std::string* errorText, int32* responseCode)
{
    if (!url)
        return -1;
    InitCurlOnce();
    CURL* curl = curl_easy_init();
    if (!curl)
        return -1;
    const bool timeOnly = fileTime && *fileTime == kRemoteTimeOnly;
    std::string target, temporary;
    FileSink sink;
    if (path && !timeOnly) {
        char posix[kPathRoom];
        if (MacPathToPosixPath(posix, path->c_str()) != 0) {
            curl_easy_cleanup(curl);
            return -1;
        }
        target = posix;
        temporary = target + ".download-XXXXXX";
        // mkstemp overwrites the X's, so temporary holds the real name from here on. Sharing the
        // target's folder lets rename swap the file in one step.
        sink.fd = ::mkstemp(temporary.data());
        if (sink.fd < 0) {
            const int number = errno;
            if (errorText)
                *errorText = std::strerror(number);
            curl_easy_cleanup(curl);
            return int16(number);
        }
    }
    SetCommonOptions(curl, *url);
    if (sink.fd >= 0) {
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteToFile);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    } else {
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &DropBody);
    }
    if (fileTime) {
        curl_easy_setopt(curl, CURLOPT_FILETIME, 1L);
        if (timeOnly) {
            curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        } else if (*fileTime != 0) {
            curl_easy_setopt(curl, CURLOPT_TIMECONDITION, long(CURL_TIMECOND_IFMODSINCE));
            curl_easy_setopt(curl, CURLOPT_TIMEVALUE_LARGE, curl_off_t(*fileTime));
        }
    }
    // A server that stops sending ends the transfer instead of holding the host.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Less than 1 byte per second for this long ends the transfer. Total time has no limit here,
    // so a large file may take long while bytes keep coming.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, gStallSeconds);
    const CURLcode code = curl_easy_perform(curl);
    long status = 0, unmet = 0;
    curl_off_t remoteTime = -1;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(curl, CURLINFO_CONDITION_UNMET, &unmet);
    curl_easy_getinfo(curl, CURLINFO_FILETIME_T, &remoteTime);
    curl_easy_cleanup(curl);

    int16 result = int16(code);
    if (code != CURLE_OK && errorText)
        *errorText = curl_easy_strerror(code);
    if (sink.fd >= 0) {
        // libcurl reports CURLE_OK for a 404 too, so the status is checked as well; unmet also
        // covers a 200 whose resource is not newer than the time asked for.
        const bool delivered = code == CURLE_OK && IsSuccessStatus(status) && !unmet;
        const bool closed = ::close(sink.fd) == 0;
        if (delivered && closed && std::rename(temporary.c_str(), target.c_str()) != 0) {
            const int number = errno;
            if (errorText)
                *errorText = std::strerror(number);
            result = int16(number);
        }
        if (!delivered || !closed || result != 0)
            ::unlink(temporary.c_str());
    }
    // A 304 or 404 can also arrive here with result 0; the caller tells it from a 200 by
    // responseCode. Otherwise both outputs keep the values passed in.
    if (result == 0) {
        if (responseCode)
            *responseCode = int32(status);
        if (fileTime)
            *fileTime = remoteTime < 0 ? kRemoteTimeOnly : uint64_t(remoteTime);
    }
    return result;
}

// Request 1319 takes URL, text and code as arguments 0 to 2; 1322 takes URL, path, time, code,
// error text and HTTP status as 0 to 5. A fetch that meets a 404 stores 404 in the code argument
// and answers kURLRequestFailed.
int32 DispatchAdminMessage(ModuleMessage* m)
{
    m->status = 0;
    if (m->requestCode != 1319 && m->requestCode != 1322) {
        m->status = -1;
        return m->status;
    }
    ModuleParams* p = m->params;
    const std::string* url = p ? p->ArgAs<const std::string>(0) : nullptr;
    if (!url) {
        m->status = kURLRequestFailed;
        return m->status;
    }
    int16 code = 0;
    if (m->requestCode == 1319) {
        code = FetchURLText(url, p->ArgAs<std::string>(1));
        if (int16* out = p->ArgAs<int16>(2))
            *out = code;
    } else {
        code = DownloadURLToFile(url, p->ArgAs<const std::string>(1), p->ArgAs<uint64_t>(2), p->ArgAs<std::string>(4),
                                 p->ArgAs<int32>(5));
        if (int16* out = p->ArgAs<int16>(3))
            *out = code;
    }
    m->status = code == 0 ? 0 : kURLRequestFailed;
    return m->status;
}
