// The VDP optimiser's identity (deliverable leanjob, ID prefix 0x11B800,
// module code 'WzkE'): its classes, interfaces, implementations, the
// keyed-record store's IDs and its string keys. Class, interface and
// implementation IDs are separate numberings; a number recurs on purpose.
#pragma once

#include "common/KeyedRecordStore.h"
#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"

namespace optimizer_ids {

constexpr uint32 kPrefix = 0x11B800;
constexpr const char* kPlugInName = "leanjob";
constexpr const char* kOwnerName = "VDP Optimizer";

// Interfaces.
constexpr PMIID kIdleTaskIID = 0x11B801;       // on the session
constexpr PMIID kAppPrefsIID = 0x11B802;       // on the session workspace
constexpr PMIID kDocPrefsIID = 0x11B803;       // on document workspaces
constexpr PMIID kFrameTagDataIID = 0x11B805;   // IVDPOFrameTagData: page items and the set-data command
constexpr PMIID kModuleIID = 0x11B806;         // IVDPOModule ('WzkE')

// Classes.
constexpr ClassID kStartupShutdownBoss = 0x11B810;
constexpr ClassID kFrameTagSetDataCmdBoss = 0x11B806;
constexpr ClassID kDrawHandlerBoss = 0x11B811;
constexpr ClassID kPrintSetupBoss = 0x11B813;
constexpr ClassID kPrintDataHelperBoss = 0x11B814;

// Implementations.
constexpr ImplementationID kDocPrefsImpl = 0x11B801;
constexpr ImplementationID kStartupShutdownImpl = 0x11B802;
constexpr ImplementationID kIdleTaskImpl = 0x11B803;
constexpr ImplementationID kAppPrefsImpl = 0x11B804;
constexpr ImplementationID kFrameTagDataImpl = 0x11B808;
constexpr ImplementationID kFrameTagDataPersistImpl = 0x11B809;
constexpr ImplementationID kFrameTagSetDataCmdImpl = 0x11B80A;
constexpr ImplementationID kModuleImpl = 0x11B80B;
constexpr ImplementationID kPrintDataHelperStrategyServiceImpl = 0x11B816;
constexpr ImplementationID kPrintDataHelperStrategyImpl = 0x11B817;
constexpr ImplementationID kPrintSetupServiceImpl = 0x11B818;
constexpr ImplementationID kPrintSetupProviderImpl = 0x11B819;
constexpr ImplementationID kDrawHandlerServiceImpl = 0x11B81A;
constexpr ImplementationID kDrawHandlerImpl = 0x11B81B;

}  // namespace optimizer_ids

// The keyed-record store of the optimiser's frames (never the engine's blob).
inline constexpr KeyedRecordStoreIDs kOptimizerRecordIDs{optimizer_ids::kFrameTagDataIID,
                                                         optimizer_ids::kFrameTagSetDataCmdBoss,
                                                         optimizer_ids::kOwnerName, optimizer_ids::kDocPrefsIID};

// The item a replacement frame carries: its EPS path and the bounds it covers.
constexpr uint32 kOptimizerItemTag = FourCC("WZKp");

namespace optimizer_keys {
constexpr const char* kIdleTask = "0x11b800kVDPOIdleTaskKey";
constexpr const char* kFrameTagCmd = "0x11b800kVDPOFrameTagSetDataCmdKey";
constexpr const char* kPrefsReset = "0x11b800kVDPOPrefsResetMessageKey";
constexpr const char* kServerRunning = "0x11b800kVDPOServerRunning";
constexpr const char* kSequenceFailed = "0x11b800kVDPOErrorOptimizeSequenceFailed";
constexpr const char* kSequenceName = "0x11b800kVDPOptimizeSequenceStringKey";
constexpr const char* kLayerConflict = "0x11b800kVDPOErrorDocLayerNameConflict";
constexpr const char* kPathTooLong = "0x11b800kVDPOErrorStaticPathTooLong";
}  // namespace optimizer_keys
