// The job-queue plug-in's link to its server: the heartbeat (posted at start,
// then every tickInterval x tickCount ms on a host timer, and a last one
// saying "shuttingDown" at stop), the status posts of request 1282, the JSON
// POST on libcurl that both use, and the activity log
// (base folder)/Logs/BeaconWatchedFolderLog.txt that the hot folder shares.
//
// A post succeeds only when the server answers 2xx; any other answer is
// kHTTPFailure with the server's body as the reply, a failed transfer is
// libcurl's code with its text as the reply.
#pragma once

#include <string>

#include "platform/sdk/K2Types.h"

class PMString;

constexpr int16 kHTTPFailure = -6080;

std::string BuildHeartbeatMessage(bool ready);
// Appends host:port[/]path to *out; nothing while instanceHost is empty.
void BuildQueueURL(const std::string& path, std::string* out);
// -1 without URL or JSON or when the transfer cannot be set up; *httpStatus
// (when given) receives the server's status.
int16 PostJSONToURL(const std::string* url, const std::string* json, std::string* reply, long* httpStatus = nullptr);
int16 PostToHeartbeatURL(const std::string& json, std::string* reply);

int16 StartHeartbeat();
int16 StopHeartbeat();
bool HeartbeatRunning();
void ResetHeartbeatState();
// Request 1282: to *url when given and not empty, else to enqueueJobPath.
int16 PostStatusRequest(const PMString* json, PMString* reply, const PMString* url);

void WriteWatcherLog(const std::string& message);
std::string BaseLogsFolder();   // created when missing

// The longest a post may take, in milliseconds (tests shorten it; 0 puts the
// default of 60 s back).
extern "C" void QueuelinkSetPostTimeout(int32 ms);
