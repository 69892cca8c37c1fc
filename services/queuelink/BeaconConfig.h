// The job-queue plug-in's settings: the record BeaconConfig, read at start-up
// from the XML file "ZPX Beacon.prf" in (base folder)/Config and written back
// at once, and the optional connection file "zpxrelayconnect.txt" in the
// Plug-Ins maker folder, read before every post.
//
// The XML file is accepted only when its signature is "Beacon" and its
// version's leading number is 114; anything else (or no file, or one that
// does not parse) gives the defaults, written back. A file that holds
// anything and is not accepted is first kept beside itself, and that is said
// (common/SettingsFile.h). An accepted file sets a
// field only where its element has text; the others keep what the record
// held (zero at start-up), so what is written back is what was read.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/sdk/K2Types.h"

struct BeaconConfig {
    std::string signature;
    int32 version = 0;
    bool engineAutoStart = false;
    int32 engineTickInterval = 0;   // ms per heartbeat timer tick
    int32 engineTickCount = 0;      // ticks per heartbeat post
    std::string engineName;
    std::vector<std::string> communicationMethods;
    std::string engineInstancePort;
    std::string hotFolder;   // below baseFolderPath, joined without a separator
    std::string corvaneVersion;
    std::string type;
    std::string soapScriptPath;
    std::string instanceHost;   // the server; empty: no URL is formed
    std::string queueInstancePort;
    std::string heartbeatPath;
    std::string enqueueJobPath;
    std::string baseFolderPath;
    bool watcherAutoStart = false;
    int32 watcherTickInterval = 0;   // seconds between scans
    int32 watcherTickCount = 0;      // kept, not used
    std::map<std::string, std::string> mappings;   // extension (no dot) -> script, byte order
    bool deleteFiles = false;
};

BeaconConfig& Beacon();
void ResetBeaconConfig();   // zero-filled, as at load

int16 ReadBeaconConfig();
void SetBeaconConfigDefaults();
int16 WriteBeaconConfig();
void EnsureBeaconConfigFolder();
std::string BeaconConfigPath();

// What the connection file sets for the next post.
struct BeaconConnection {
    bool secure = false;
    bool verbose = false;
    uint16 port = 0;
};
// 0 when the file was read (its "url" replaces *url), 1 when there is none.
int32 ReadBeaconConnectFile(BeaconConnection* connection, std::string* url);
