// The job-queue plug-in's identity (deliverable queuelink, ID prefix
// 0x1A7300, module code 'WzkH'): its classes, interfaces, implementations
// and string keys.
#pragma once

#include "platform/sdk/K2Types.h"

namespace beacon_ids {
constexpr uint32 kPrefix = 0x1A7300;
constexpr const char* kPlugInName = "queuelink";

constexpr PMIID kModuleIID = 0x1A7300;     // IBeaconModule on the session ('WzkH')
constexpr PMIID kAppPrefsIID = 0x1A7301;   // on the session workspace
constexpr PMIID kIdleTaskIID = 0x1A7302;   // the idle task on the session
constexpr PMIID kDocWatchObserverIID = 0x1A7305;   // on the session; also its attach ID

constexpr ClassID kStartupShutdownBoss = 0x1A7300;
constexpr ClassID kDocWatchResponderBoss = 0x1A7301;

constexpr ImplementationID kStartupShutdownImpl = 0x1A7302;
constexpr ImplementationID kIdleTaskImpl = 0x1A7303;
constexpr ImplementationID kAppPrefsImpl = 0x1A7304;   // BeaconAppPrefs
constexpr ImplementationID kDocWatchServiceProviderImpl = 0x1A7305;
constexpr ImplementationID kDocWatchResponderImpl = 0x1A7306;
constexpr ImplementationID kDocWatchObserverImpl = 0x1A7307;
constexpr ImplementationID kModuleImpl = 0x1A7309;

constexpr int32 kDialogResource = 253;
}  // namespace beacon_ids

namespace beacon_keys {
constexpr const char* kServerRunning = "0x1A7300kZPXBeaconServerRunning";
constexpr const char* kIdleTask = "0x1A7300kBeaconIdleTaskKey";
constexpr const char* kPrefsReset = "0x1A7300kBeaconPrefsResetWarningKey";
constexpr const char* kPrefsNotAFile = "0x1A7300kBeaconPrefsNotAFileWarningKey";
}  // namespace beacon_keys
