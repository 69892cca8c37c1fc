// The copy-fitting plug-in's identity (deliverable textrimkit, ID prefix
// 0xF4B00, module code 'WZKK'): its classes, interfaces, implementations,
// statuses and string keys. Class, interface and implementation IDs are
// separate numberings; a number recurs among them on purpose.
#pragma once

#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"

namespace textrim_ids {

constexpr uint32 kPrefix = 0xF4B00;
constexpr const char* kPlugInName = "textrimkit";

// Interfaces.
constexpr PMIID kIdleTaskIID = 0xF4B01;       // on the session
constexpr PMIID kFrameTagDataIID = 0xF4B05;   // ITextrimFrameTagData: page items and the tag command
constexpr PMIID kModuleIID = 0xF4B06;         // on the session: ITextrimModuleAPI ('WZKK')

// Classes.
constexpr ClassID kStartupShutdownBoss = 0xF4B00;
constexpr ClassID kFrameSlugScriptProviderBoss = 0xF4B01;
constexpr ClassID kSetFrameTagDataCmdBoss = 0xF4B06;
constexpr ClassID kTagAdornmentBoss = 0xF4B0A;
constexpr ClassID kErrorStringServiceBoss = 0xF4B0B;

// Implementations.
constexpr ImplementationID kFrameTagDataPersistImpl = 0xF4B02;
constexpr ImplementationID kFrameTagDataImpl = 0xF4B0B;
constexpr ImplementationID kStartupShutdownImpl = 0xF4B0D;
constexpr ImplementationID kIdleTaskImpl = 0xF4B0E;
constexpr ImplementationID kErrorStringServiceImpl = 0xF4B11;
constexpr ImplementationID kErrorStringProviderImpl = 0xF4B28;
constexpr ImplementationID kSetFrameTagDataCmdImpl = 0xF4B12;
constexpr ImplementationID kFacadeImpl = 0xF4B1A;          // ITextrimFacade on the utilities
constexpr ImplementationID kModuleImpl = 0xF4B1B;
constexpr ImplementationID kFrameSlugScriptProviderImpl = 0xF4B26;

// The error-string table of the plug-in's own codes (0xF4B00 and up).
constexpr int32 kErrorStringTable = 21100;

// Script property of page items: the copy-fit tag as hexadecimal text.
constexpr uint32 kFrameSlugProperty = FourCC("TXsd");

}  // namespace textrim_ids

// Fit statuses: the prefix plus a small number; 0 is success.
namespace textrim_status {
constexpr int32 kNothingSelected = 0xF4B00;
constexpr int32 kCancelled = 0xF4B01;
constexpr int32 kNothingFitted = 0xF4B02;
constexpr int32 kNoActiveStep = 0xF4B03;
constexpr int32 kAtLimit = 0xF4B04;
constexpr int32 kAutoLeading = 0xF4B08;
constexpr int32 kDoesNotFit = 0xF4B0A;
}  // namespace textrim_status

namespace textrim_keys {
constexpr const char* kPresetBaseName = "F4BkTextrimSetBaseNameString";
constexpr const char* kPrefsReset = "F4BPrfsResetAlrt";
constexpr const char* kIdleTask = "F4BkTextrimIdleTaskKey";
constexpr const char* kFitStory = "F4BCmdFtSt";
constexpr const char* kFitFrames = "F4BCmdFtBxs";
constexpr const char* kFitPages = "F4BCmdFtPgs";
constexpr const char* kFitSpreads = "F4BCmdFtSpr";
constexpr const char* kFitLayers = "F4BCmdFtLyr";
constexpr const char* kFitDocument = "F4BCmdFtDoc";
constexpr const char* kFitTagged = "F4BCmdFtTgd";
constexpr const char* kProgressTitle = "F4BPBT";
constexpr const char* kProgressFitAll = "F4BPBFitAll";
constexpr const char* kProgressFitTagged = "F4BPBFitTgd";
constexpr const char* kProgressGather = "F4BPBGather";
constexpr const char* kProgressProcess = "F4BPBPrcess";
constexpr const char* kUndoName = "F4BUndoTrig";
constexpr const char* kSetPrefs = "F4BCmdSetPrf";
constexpr const char* kSetTag = "F4BCmdSetTag";
constexpr const char* kClearTag = "F4BCmdClrTag";
}  // namespace textrim_keys
