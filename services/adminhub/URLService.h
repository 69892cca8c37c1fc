// The URL service's transfers on libcurl: a URL's body into a text (request
// 1319) and a URL into a file, only when newer if asked (request 1322), and
// the dispatcher of its module requests. Transfers speak http and https
// only, follow redirections and run on the caller's thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/sdk/K2Types.h"

struct ModuleMessage;

constexpr int32 kURLRequestFailed = -6080;
// The time value of 1322 that asks only for the remote file time.
constexpr uint64_t kRemoteTimeOnly = ~uint64_t(0);

// 0, libcurl's code, or the HTTP status when the server answered one outside
// 2xx (the text then names the status and holds the page; it is a failure).
// -1 when the transfer cannot be set up.
int16 FetchURLText(const std::string* url, std::string* text);
// 0, libcurl's code, the system's error number when the target cannot be
// written, -1 without a URL. The target is replaced only when a 2xx answer
// delivered the resource; until then the bytes go to a temporary file beside
// it, so neither a 304, an error page nor a broken transfer touches it.
int16 DownloadURLToFile(const std::string* url, const std::string* path, uint64_t* fileTime,
                        std::string* errorText, int32* responseCode);
// "/..." copied; "Disk:folder:file" becomes "/Volumes/Disk/folder/file" (a
// "/" inside a name becomes ":"). 0, or -1 without out, path or text.
int32 MacPathToPosixPath(char* out, const char* path);

int32 DispatchAdminMessage(ModuleMessage* message);

// The longest a transfer may take, and how long a download may stall, in
// milliseconds (tests shorten them; 0 puts the defaults back).
extern "C" void AdminhubSetTransferLimits(int32 fetchTimeoutMs, int32 stallMs);
