// The rules plug-in's identity (deliverable rulebook, ID prefix 0xE6300,
// module code 'WZKw'): its classes, interfaces, implementations, the
// keyed-record store's IDs and its string keys. Class, interface and
// implementation IDs are separate numberings; a number recurs among them on
// purpose.
#pragma once

#include "common/KeyedRecordStore.h"
#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"

namespace rules_ids {

constexpr uint32 kPrefix = 0xE6300;
constexpr const char* kPlugInName = "rulebook";
constexpr const char* kOwnerName = "Rules Module";

// Interfaces.
constexpr PMIID kIdleTaskIID = 0xE6300;        // on the session
constexpr PMIID kAppPrefsIID = 0xE6301;        // on the session workspace
constexpr PMIID kDocPrefsIID = 0xE6302;        // on document workspaces
constexpr PMIID kFrameTagDataIID = 0xE6303;    // on page items and the frame set-data command
constexpr PMIID kPageTagDataIID = 0xE6304;     // on pages and the page set-data command
constexpr PMIID kModuleIID = 0xE6306;          // on the session: IVXCVRulesModule ('WZKw')
constexpr PMIID kDocWatchObserverIID = 0xE6308; // on the session; also its attach ID

// Classes.
constexpr ClassID kStartupShutdownBoss = 0xE6300;
constexpr ClassID kFrameTagSetDataCmdBoss = 0xE6301;
constexpr ClassID kPageTagSetDataCmdBoss = 0xE6302;
constexpr ClassID kFrameSlugScriptProviderBoss = 0xE6303;
constexpr ClassID kDocWatchResponderBoss = 0xE6304;
constexpr ClassID kRulesTagAdornmentBoss = 0xE6320;

// Implementations.
constexpr ImplementationID kAppPrefsImpl = 0xE6301;
constexpr ImplementationID kDocPrefsImpl = 0xE6302;
constexpr ImplementationID kFrameTagDataImpl = 0xE6303;
constexpr ImplementationID kFrameTagDataPersistImpl = 0xE6304;
constexpr ImplementationID kFrameTagSetDataCmdImpl = 0xE6305;
constexpr ImplementationID kPageTagSetDataCmdImpl = 0xE6306;
constexpr ImplementationID kIdleTaskImpl = 0xE6307;
constexpr ImplementationID kStartupShutdownImpl = 0xE6308;
constexpr ImplementationID kFrameSlugScriptProviderImpl = 0xE6309;
constexpr ImplementationID kDocWatchResponderImpl = 0xE630A;
constexpr ImplementationID kModuleImpl = 0xE630C;
constexpr ImplementationID kDocWatchProviderImpl = 0xE630D;
constexpr ImplementationID kDocWatchObserverImpl = 0xE630E;

// Script property of page items: the rules frame tag data as hexadecimal text.
constexpr uint32 kFrameSlugProperty = FourCC("RMsd");

}  // namespace rules_ids

// The keyed-record store of frame tags (page items) under this plug-in's IDs.
inline constexpr KeyedRecordStoreIDs kRulesFrameRecordIDs{
    rules_ids::kFrameTagDataIID, rules_ids::kFrameTagSetDataCmdBoss, rules_ids::kOwnerName,
    rules_ids::kDocPrefsIID};
// The same store on pages, through the page tag data and its command.
inline constexpr KeyedRecordStoreIDs kRulesPageRecordIDs{
    rules_ids::kPageTagDataIID, rules_ids::kPageTagSetDataCmdBoss, rules_ids::kOwnerName, rules_ids::kDocPrefsIID};

// The item of a rules tag in the keyed blob.
constexpr uint32 kRulesTagItem = FourCC("WZKf");

// Translatable string keys.
namespace rules_keys {
constexpr const char* kDefaultRuleName = "0xE6300kVXCVRulesDefaultRuleNameKey";
constexpr const char* kUndefinedItem = "0xE6300kVXCVRulesActionRefersToUndefinedItemErrorKey";
constexpr const char* kOKButton = "0xE6300kVXCVRulesOKButtonTitleKey";
constexpr const char* kLaunchScriptError = "0xE6300kVXCVRulesErrorLaunchingExternalScript";
constexpr const char* kApplySequenceFailed = "0xE6300kVXCVErrorApplySequenceFailed";
constexpr const char* kPageTagCmd = "0xE6300kVXCVPageTagSetDataCmdKey";
constexpr const char* kFrameTagCmd = "0xE6300kVXCVFrameTagSetDataCmdKey";
constexpr const char* kStatusOk = "0xE6300kVXCVRuleStatusOkStringKey";
constexpr const char* kStatusRuleNotDefined = "0xE6300kVXCVRuleStatusRuleNotDefinedStringKey";
constexpr const char* kStatusSetsNotDefined = "0xE6300kVXCVRuleStatusSetsNotDefinedStringKey";
constexpr const char* kStatusSetNotDefined = "0xE6300kVXCVRuleStatusSetNotDefinedStringKey";
constexpr const char* kStatusUnknown = "0xE6300kVXCVRuleStatusUnknownStringKey";
constexpr const char* kIdleTask = "0xE6300kVXCVRulesIdleTaskKey";
constexpr const char* kServerRunning = "0xE6300kVXCVRulesServerRunningStringKey";
constexpr const char* kPrefsReset = "0xE6300kVXCVRulesPrefsResetWarningKey";
}  // namespace rules_keys
