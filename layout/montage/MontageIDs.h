// The group-picture plug-in's identity (deliverable montagekit, ID prefix
// 0x129A00, module code 'WZKE'): its classes, interfaces, implementations,
// statuses, marks and string keys. Class, interface and implementation IDs
// are separate numberings; a number recurs among them on purpose.
#pragma once

#include "common/KeyedRecordStore.h"
#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"

namespace montage_ids {

constexpr uint32 kPrefix = 0x129A00;
constexpr const char* kPlugInName = "montagekit";
constexpr const char* kOwnerName = "Montage";

// Interfaces.
constexpr PMIID kModuleIID = 0x129A00;           // on the session: IMontageModule ('WZKE')
constexpr PMIID kDocPrefsIID = 0x129A02;         // on document workspaces: IMontageDocPrefs
constexpr PMIID kFrameTagDataIID = 0x129A03;     // on page items and the set-data command
constexpr PMIID kUtilsIID = 0x129A04;            // on the utilities: IMontageUtils
constexpr PMIID kFileDataIID = 0x129A05;         // IMontageFileData: page items, the commands
constexpr PMIID kNameDataIID = 0x129A06;         // IMontageNameData: page items, the commands
constexpr PMIID kItemDataIID = 0x129A07;         // IMontageItemData: the frame of an import
constexpr PMIID kPointDataIID = 0x129A08;
constexpr PMIID kHasPointDataIID = 0x129A09;
constexpr PMIID kArrangeDataIID = 0x129A0D;
constexpr PMIID kFrameActionDataIID = 0x129A0E;
constexpr PMIID kGroupWithFrameDataIID = 0x129A0F;
constexpr PMIID kTextOffsetDataIID = 0x129A10;
constexpr PMIID kTextLengthDataIID = 0x129A11;
constexpr PMIID kPageDataIID = 0x129A12;
constexpr PMIID kPlaceObserverIID = 0x129A0B;    // on documents: follows the place gun
constexpr PMIID kSuiteIID = 0x129A13;            // on selections: IMontageSuite

// Classes.
constexpr ClassID kStartupShutdownBoss = 0x129A00;
constexpr ClassID kFrameSlugScriptProviderBoss = 0x129A01;
constexpr ClassID kErrorStringServiceBoss = 0x129A02;
constexpr ClassID kFrameTagSetDataCmdBoss = 0x129A04;
constexpr ClassID kImportCmdBoss = 0x129A06;
constexpr ClassID kSaveCmdBoss = 0x129A08;
constexpr ClassID kImportProviderBoss = 0x129A0A;   // the place import of group-picture files
constexpr ClassID kImportCleanupCmdBoss = 0x129A0C;
constexpr ClassID kDocResponderBoss = 0x129A0E;      // hooks the place observer onto documents

// Implementations.
constexpr ImplementationID kStartupShutdownImpl = 0x129A01;
constexpr ImplementationID kFrameTagDataImpl = 0x129A02;
constexpr ImplementationID kFrameTagDataPersistImpl = 0x129A03;
constexpr ImplementationID kFrameTagSetDataCmdImpl = 0x129A04;
constexpr ImplementationID kModuleImpl = 0x129A05;
constexpr ImplementationID kDocPrefsImpl = 0x129A06;
constexpr ImplementationID kFileDataImpl = 0x129A07;
constexpr ImplementationID kFileDataPersistImpl = 0x129A08;
constexpr ImplementationID kNameDataImpl = 0x129A09;
constexpr ImplementationID kNameDataPersistImpl = 0x129A0A;
constexpr ImplementationID kItemDataImpl = 0x129A0B;
constexpr ImplementationID kPointDataImpl = 0x129A0C;
constexpr ImplementationID kImportProviderImpl = 0x129A0D;
constexpr ImplementationID kImportServiceProviderImpl = 0x129A0E;
constexpr ImplementationID kUtilsImpl = 0x129A0F;
constexpr ImplementationID kImportCmdImpl = 0x129A10;
constexpr ImplementationID kMontageIntDataImpl = 0x129A11;
constexpr ImplementationID kSaveCmdImpl = 0x129A14;
constexpr ImplementationID kFrameSlugScriptProviderImpl = 0x129A15;
constexpr ImplementationID kErrorStringServiceImpl = 0x129A16;
constexpr ImplementationID kPlaceObserverImpl = 0x129A17;
constexpr ImplementationID kImportCleanupCmdImpl = 0x129A1C;
constexpr ImplementationID kErrorStringProviderImpl = 0x129A18;
constexpr ImplementationID kSuiteASBImpl = 0x129A19;
constexpr ImplementationID kSuiteLayoutCSBImpl = 0x129A1A;
constexpr ImplementationID kSuiteTextCSBImpl = 0x129A1B;
constexpr ImplementationID kDocResponderImpl = 0x129A1E;
constexpr ImplementationID kDocResponderServiceProviderImpl = 0x129A1F;

// The error-string table of the statuses below.
constexpr int32 kErrorStringTable = 650;

// Script property of page items: the group-picture data as hexadecimal text.
constexpr uint32 kFrameSlugProperty = FourCC("MTsd");

}  // namespace montage_ids

// The keyed-record store of frames and documents under this plug-in's IDs.
inline constexpr KeyedRecordStoreIDs kMontageRecordIDs{montage_ids::kFrameTagDataIID,
                                                       montage_ids::kFrameTagSetDataCmdBoss, montage_ids::kOwnerName,
                                                       montage_ids::kDocPrefsIID};

// The marks that tie a placed picture to its frame.
constexpr uint32 kPlacedMontageItem = FourCC("WZKf");   // on the frame: PlacedMontageRec
constexpr uint32 kMontageOwnerItem = FourCC("WZKh");    // on the picture: MontageOwnerRec

// What a group-picture file starts its magic bytes with when the host's
// registry knows none.
constexpr const char* kMontageMagicText = "DOCUMENT";

// Statuses of the import.
namespace montage_status {
constexpr int32 kNoSuchMaster = 0x129A00;
constexpr int32 kNoItems = 0x129A01;
constexpr int32 kOwnFile = 0x129A03;
constexpr int32 kUnknownRequest = -1018;
}  // namespace montage_status

namespace montage_keys {
constexpr const char* kExtension = "0x129a00MontageExtension";
constexpr const char* kMasterPrefix = "0x129a00kMontageMasterSpreadPrefixKey";
constexpr const char* kSaveCommand = "0x129a00kMontageSaveCommandKey";
constexpr const char* kImportCommand = "0x129a00kMontageImportCommandKey";
constexpr const char* kCleanupCommand = "0x129a00kMontageImportCleanupCommandKey";
constexpr const char* kFrameTagCommand = "0x129a00kMontageFrameTagSetDataCmdKey";
constexpr const char* kPrefsReset = "0x129a00kMontagePrefsResetMessageKey";
constexpr const char* kFormatName = "0x129a00kMontageDocumentFilterKey";
constexpr const char* kImportDialogTitle = "0x129a00kMontageImportDialogTitleKey";
}  // namespace montage_keys
