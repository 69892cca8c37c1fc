// The 2D bar-code plug-in's identity (deliverable symbol2d, ID prefix
// 0x169B00, module code 'Wzk6'): its classes, interfaces, implementations,
// the keyed-record store's IDs and its string keys. Class, interface and
// implementation IDs are separate numberings; a number recurs among them on
// purpose.
#pragma once

#include "common/KeyedRecordStore.h"
#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"

namespace symbol2d_ids {

constexpr uint32 kPrefix = 0x169B00;
constexpr const char* kPlugInName = "symbol2d";
constexpr const char* kOwnerName = "2D Bar Code";

// Interfaces.
constexpr PMIID kModuleIID = 0x169B00;         // on the session: ISYMXModule ('Wzk6')
constexpr PMIID kAppPrefsIID = 0x169B01;       // on the session workspace: ISYMXAppPrefs
constexpr PMIID kDocPrefsIID = 0x169B02;       // on document workspaces: ISYMXDocPrefs
constexpr PMIID kFrameTagDataIID = 0x169B03;   // on page items and the set-data command: ISYMXFrameTagData

// Classes.
constexpr ClassID kStartupShutdownBoss = 0x169B00;
constexpr ClassID kFrameSlugScriptProviderBoss = 0x169B01;
constexpr ClassID kFrameTagSetDataCmdBoss = 0x169B04;
constexpr ClassID kAdornmentBoss = 0x169B0D;   // the 2D bar-code adornment of a frame with settings

// Implementations.
constexpr ImplementationID kModuleImpl = 0x169B05;
constexpr ImplementationID kAppPrefsImpl = 0x169B06;
constexpr ImplementationID kStartupShutdownImpl = 0x169B07;
constexpr ImplementationID kDocPrefsImpl = 0x169B09;
constexpr ImplementationID kFrameTagDataImpl = 0x169B0A;
constexpr ImplementationID kFrameTagDataPersistImpl = 0x169B0B;
constexpr ImplementationID kFrameTagSetDataCmdImpl = 0x169B0C;
constexpr ImplementationID kSuiteTextASBImpl = 0x169B1D;
constexpr ImplementationID kSuiteTextCSBImpl = 0x169B1E;
constexpr ImplementationID kSuiteFrameASBImpl = 0x169B1F;
constexpr ImplementationID kSuiteFrameLayoutCSBImpl = 0x169B20;
constexpr ImplementationID kSuiteFrameSelectionExtImpl = 0x169B21;
constexpr ImplementationID kSuiteTableASBImpl = 0x169B22;
constexpr ImplementationID kSuiteTableCSBImpl = 0x169B23;
constexpr ImplementationID kFrameSlugScriptProviderImpl = 0x169B24;

// Script property of page items: the frame tag data as hexadecimal text.
constexpr uint32 kFrameSlugProperty = FourCC("SYsd");

}  // namespace symbol2d_ids

// The keyed-record store of frames and documents under this plug-in's IDs.
inline constexpr KeyedRecordStoreIDs kSymbol2DRecordIDs{symbol2d_ids::kFrameTagDataIID,
                                                        symbol2d_ids::kFrameTagSetDataCmdBoss,
                                                        symbol2d_ids::kOwnerName, symbol2d_ids::kDocPrefsIID};

// The item of a frame's settings record in the keyed blob.
constexpr uint32 k2DSettingsItem = FourCC("WZKk");

namespace symbol2d_keys {
constexpr const char* kFrameTagCmd = "0x169b00kSYMXFrameTagSetDataCmdKey";
constexpr const char* kPrefsReset = "0x169b00kSYMXPrefsResetMessageKey";
constexpr const char* kEncodingError = "0x169b00kSYMXEncodingErrorStringKey";
constexpr const char* kCantGetSizeToMatch = "0x169b00kSYMXErrorCantGetSizeToMatch";
constexpr const char* kCreateEditSequence = "0x169b00kSYMXCreateEdit2DBarCodeCmdSeqNameKey";
constexpr const char* kRemoveSequence = "0x169b00kSYMXRemove2DBarCodeCmdSeqNameKey";
constexpr const char* kOddHex = "0x169b00kSYMXErrorDataMatrixOddNumberOfCharacters";
constexpr const char* kBadHex = "0x169b00kSYMXErrorDataMatrixInvalidHexCharacter";
constexpr const char* kScriptNotFound = "0x169b00kSYMXExternalScriptFileNotFound";
constexpr const char* kScriptError = "0x169b00kSYMXExternalScriptError";
constexpr const char* kEPSRefused = "0x169b00kSYMXErrorEPSCommandRefused";
}  // namespace symbol2d_keys
