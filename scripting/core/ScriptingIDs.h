// The scripting plug-in's identity (deliverable scriptlink, ID prefix
// 0x12D800): its classes, interfaces and implementations, the keyed-record
// store's IDs, and the object-name record's tag. Class, interface and
// implementation IDs are separate numberings; the same number recurs among
// them on purpose.
#pragma once

#include "common/KeyedRecordStore.h"
#include "platform/sdk/K2Types.h"

namespace scripting_ids {

constexpr uint32 kPrefix = 0x12D800;
constexpr const char* kPrefixText = "0x12d800";
constexpr const char* kPlugInName = "scriptlink";
constexpr const char* kOwnerName = "ZPX Scripting Support";

// Interfaces.
constexpr PMIID kModuleIID = 0x12D800;             // on the session: IZPXScriptingModule ('WZKS')
constexpr PMIID kAppPrefsIID = 0x12D801;           // on the session workspace
constexpr PMIID kDocPrefsIID = 0x12D802;           // on document workspaces
constexpr PMIID kFrameTagDataIID = 0x12D803;       // on page items and the set-data command
constexpr PMIID kCurrentDocumentIID = 0x12D804;    // on the session workspace: IUIDData, the remembered document
constexpr PMIID kInterceptorIID = 0x12D805;        // on the session workspace
constexpr PMIID kCommandBlockFlagIID = 0x12D806;   // on the session workspace: IIntData
constexpr PMIID kBatchProcessorIID = 0x12D807;     // on the session: the batch processor

// Classes.
constexpr ClassID kStartupShutdownBoss = 0x12D800;
constexpr ClassID kFrameTagSetDataCmdBoss = 0x12D804;
constexpr ClassID kErrorStringServiceBoss = 0x12D805;
constexpr ClassID kScriptProviderBoss = 0x12D806;
// The two adornments a written object name adds to its item, so that the
// item is redrawn with its name; this plug-in draws neither.
constexpr ClassID kObjectNameAdornmentBoss = 0x12D80D;
constexpr ClassID kObjectNameLabelAdornmentBoss = 0x12D80E;

// Implementations.
constexpr ImplementationID kDocPrefsImpl = 0x12D801;
constexpr ImplementationID kFrameTagDataImpl = 0x12D802;
constexpr ImplementationID kFrameTagDataPersistImpl = 0x12D803;
constexpr ImplementationID kFrameTagSetDataCmdImpl = 0x12D804;
constexpr ImplementationID kModuleImpl = 0x12D805;
constexpr ImplementationID kAppPrefsImpl = 0x12D806;
constexpr ImplementationID kStartupShutdownImpl = 0x12D807;
constexpr ImplementationID kScriptProviderImpl = 0x12D80D;
constexpr ImplementationID kErrorStringServiceImpl = 0x12D80E;
constexpr ImplementationID kCommandInterceptorImpl = 0x12D810;
constexpr ImplementationID kCurrentDocumentImpl = 0x12D811;
constexpr ImplementationID kBatchProcessorImpl = 0x12D813;

// The string-table resource of the error-string service.
constexpr int32 kErrorStringTable = 650;

}  // namespace scripting_ids

// The keyed-record store under this plug-in's IDs.
inline constexpr KeyedRecordStoreIDs kScriptingRecordIDs{
    scripting_ids::kFrameTagDataIID, scripting_ids::kFrameTagSetDataCmdBoss, scripting_ids::kOwnerName,
    scripting_ids::kDocPrefsIID};

// The page item's object-name record.
constexpr uint32 kObjectNameRecordTag = FourCC("wzkJ");
