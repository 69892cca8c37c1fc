// The engine's settings: one fixed record of 30,876 bytes (appPrefsRec) that
// lives in memory for the whole process and is stored raw, byte for byte, in
// (base folder)/Config/Vellanix.prf. Every engine subsystem reads and writes
// its fields in place and saves the whole record right after a change;
// nothing saves it at shut-down.
//
// Invariant: the live record is always either the defaults or a file that was
// accepted whole. A file is accepted only when it is exactly 30,876 bytes
// long, its stored name is "Vellanix" and its version is 217; anything else
// is replaced by the defaults and written back (with a warning, except for an
// empty or unreadable file and for a record whose version is -1, the mark
// that a reset was asked for). A file that warns is first kept beside itself,
// and that is said (common/SettingsFile.h).
//
// The record is the memory image of the little-endian processor: integers sit
// at the offsets below with no alignment, so they are reached through the
// accessors, never through casts.
#pragma once

#include "platform/sdk/IPMUnknown.h"
#include "platform/sdk/K2Types.h"

constexpr int32 kAppPrefsSize = 30876;
constexpr int32 kAppPrefsVersion = 217;
constexpr int32 kAppPrefsResetVersion = -1;
constexpr const char* kAppPrefsSignature = "Vellanix";
constexpr const char* kAppPrefsFileName = "Vellanix.prf";
constexpr const char* kAppPrefsFolderName = "Config";
constexpr const char* kAppPrefsResetWarningKey = "0x1B9B00kVXCVErrStr201Key";
// Error text: the settings file cannot be written (^1: its path).
constexpr int32 kPrefsNotWrittenErr = 380;

// ---- Offsets of the named fields -------------------------------------------
// Texts are Pascal strings; a field's width bounds its text.
constexpr int32 kPrefsName = 0;                   // Str31
constexpr int32 kPrefsVersion = 32;               // int32
constexpr int32 kPrefsTextDefaults = 40;          // 6 x {uint8 enabled, Str255 text}
constexpr int32 kPrefsPictureDefaults = 1582;     // the same for pictures
constexpr int32 kPrefsDefaultEntrySize = 257;
constexpr int32 kPrefsDefaultEntryCount = 6;      // no data, no match, bad tag, missing, end of data, stack pad
// The text entries handed out for records past the data (end of data) and
// past the range (the stack-pad entry).
constexpr int32 kPrefsEndOfDataEntry = kPrefsTextDefaults + 4 * kPrefsDefaultEntrySize;    // 1068
constexpr int32 kPrefsEndOfRangeEntry = kPrefsTextDefaults + 5 * kPrefsDefaultEntrySize;   // 1325
constexpr int32 kPrefsMergeTextOption = 3124;
constexpr int32 kPrefsPromptForMissingFiles = kPrefsMergeTextOption;   // missing pictures and articles are asked for
constexpr int32 kPrefsFitAfterMerge = 3125;       // merged text frames are copy-fitted
constexpr int32 kPrefsFitSettingIndex = 3126;     // int16 copy-fit setting; kFitOwnSetting: each frame's own
constexpr int16 kFitOwnSetting = 12;
constexpr int32 kPrefsReportMissingDefinition = 3128;
constexpr int32 kPrefsModeFlagA = 3129;           // use-document-definition
constexpr int32 kPrefsModeFlagB = 3133;
constexpr int32 kPrefsTrimTagRanges = kPrefsModeFlagB;   // tabs and breaks around tagged ranges are left untagged
constexpr int32 kPrefsModeFlagC = 3144;
constexpr int32 kPrefsModeFlagD = 3156;           // also the second inclusion flag of document walks
constexpr int32 kPrefsCheckDataLayout = 3139;
constexpr int32 kPrefsAffixWithStyle = 3141;
constexpr int32 kPrefsTagColorByExtraction = 3140;   // data-tag bars coloured by lock and extraction record
constexpr int32 kPrefsDrawTagsInAllPasses = 3159;    // data-tag bars also in export and print passes
constexpr int32 kPrefsShowTagMarks = 19897;          // rule and style marks under the bars
constexpr int32 kPrefsShowDataTags = 19898;          // data-tag bars at all
constexpr int32 kPrefsShowProgress = 3142;
constexpr int32 kPrefsIndexRecordOffsets = 3146;
constexpr int32 kPrefsPriceTrailingText = 3158;   // text behind a price's cents (a unit) stays behind them
constexpr int32 kPrefsStoreDefinitionText = 3160;
// Not one of the record's named settings: 0 in a default record. When 1, a
// record definition installed from a document may bring its own data-source
// kind, connection names and prologue, epilogue and row-count statements;
// when 0 the local definition's are kept (see InstallEmbeddedDefinition).
constexpr int32 kPrefsTakeDocumentDataSource = 3161;
constexpr int32 kPrefsMarkMissingAssets = 8889;  // a missing or damaged asset is marked in its frame
constexpr int32 kPrefsMergeSectionSwitch = 8890;  // the section switch of the merge parameters
constexpr int32 kPrefsSequencingKind = 8892;      // int32
constexpr int32 kPrefsFileExtensions = 8896;      // 10 x {int32 format code, Str7 extension}
constexpr int32 kPrefsFileExtensionEntrySize = 12;
constexpr int32 kPrefsFileNameSeparator = 9020;   // Str3
constexpr int32 kPrefsNamedBoxesEnabled = 9034;   // control frames are looked for
constexpr int32 kPrefsOmitOversetPageSets = 9040; // int16, 1: page sets with overset frames are omitted
constexpr int32 kPrefsOmitErrorPageSets = 9042;   // int16, 1: the same for text or picture errors
constexpr int32 kPrefsMergeSwitch = 9044;        // a merge switch of the merge parameters
constexpr int32 kPrefsErrorText = 9046;           // Str3
constexpr int32 kPrefsSearchDataFolder = 9052;    // asset search switches (bytes, 0 or 1)
constexpr int32 kPrefsSearchDocumentFolder = 9053;
constexpr int32 kPrefsSearchSubfolders = 9055;
constexpr int32 kPrefsAssetFolders = 9056;        // 10 x 1,024-byte UTF-8 C strings
constexpr int32 kPrefsAssetFolderSize = 1024;
constexpr int32 kPrefsRulesOption = 19301;
constexpr int32 kPrefsEvaluateRules = 19302;
constexpr int32 kPrefsWarnAtDataEnd = 19303;
constexpr int32 kPrefsKeepNoMatchStatus = 19305;  // a no-match status is kept rather than placed as data
// The same switch: a page set whose links ask past the data or the range is
// flagged.
constexpr int32 kPrefsFlagPastEndPageSets = kPrefsKeepNoMatchStatus;
constexpr int32 kPrefsMergePlacedItems = 19329;    // visit the run's placed items at the end
constexpr int32 kPrefsRewriteGroupPictureKeys = 19330;
constexpr int32 kPrefsAssetMayNameMasterSpread = 19331;
// The walk options of the merge's document walks: skip hidden layers, skip
// items off the pages.
constexpr int32 kPrefsWalkSkipHiddenLayers = kPrefsModeFlagD;
constexpr int32 kPrefsWalkSkipOffPageItems = 19958;
constexpr int32 kPrefsSharePreflightClones = 19332;   // frames of one placement may share preflight clones
constexpr int32 kPrefsPreviewWindowX = 19336;     // int32 position of the preview window
constexpr int32 kPrefsPreviewWindowY = 19340;     // int32
constexpr int32 kPrefsMaxIndexFiles = 19344;      // int32
constexpr int32 kPrefsEncodingProbeBytes = 19348; // int32, -1 the whole file
constexpr int32 kPrefsModeLastSaved = 19356;      // int16, -1 none yet
constexpr int32 kPrefsReportOversetAfterBuild = 19876;
constexpr int32 kPrefsModeSlot0 = 19877;          // flags A-D kept for mode 0
constexpr int32 kPrefsModeSlot1 = 19881;          // flags A-D kept for mode 1
constexpr int32 kPrefsSelectedFormatIndex = 19888;// int32
constexpr int32 kPrefsSelectedFormatOption = 19892;// int16 companion of the output-format preference
constexpr int32 kPrefsTrimDataSpaces = 19896;
constexpr int32 kPrefsCopyFitAnswered = 19904;    // 1 when the copy-fitting plug-in answered the first-tick probe
constexpr int32 kPrefs2DBarCodes = 19911;         // 2D bar codes are made for frames
constexpr int32 kPrefsMergeOrder = 19920;         // int16: 0 both passes, 1 text only, 2 frames only
constexpr int32 kPrefsUseStoredDefinitionName = 19922;
constexpr int32 kPrefsDocumentDefinitionName = 19923;// Str33
constexpr int32 kPrefsReportForm = 19964;         // int16
constexpr int32 kPrefsReportCreator = 19981;      // Str7, four characters read as one code
constexpr int32 kPrefsPriceReportRequest = 20274;  // a price report is asked for
constexpr int32 kPrefsHeaderRecord = 22390;
constexpr int32 kPrefsMergeCommand = 22392;       // int32 merge command code
constexpr int32 kPrefsPreflightGraphicsOnly = 22401;   // a preflight merges only links to assets
constexpr int32 kPrefsRememberedRangeFlag = 22405;  // byte: the range below is the one to use
constexpr int32 kPrefsDefaultPdfCrop = 26472;     // int32 crop kind of placed PDF pages, 0 by default
constexpr int32 kPrefsDefaultPdfTransparent = 26476; // int16 transparent background, 1 by default
constexpr int32 kPrefsRangeFirst = 22408;         // int32
constexpr int32 kPrefsRangeLast = 22412;          // int32
constexpr int32 kPrefsRememberedPerDocument = 22416;   // int32
constexpr int32 kPrefsSelectedFormatId = 22880;   // int32, 1000 the built-in entry
constexpr int32 kPrefsDriverTable = 22888;        // 10 x 84-byte entries
constexpr int32 kPrefsDriverEntrySize = 84;
constexpr int32 kPrefsDriverEntryCount = 10;
constexpr int32 kPrefsStopPreviewAfterFirstSet = 24865;
constexpr int32 kPrefsLabelLayout = 26448;        // across, down, order (int32), blanks, reverse (int16)
constexpr int32 kPrefsLabelLayoutOn = 26464;      // int16
constexpr int32 kPrefsRecordDuplication = 26468;  // byte
constexpr int32 kPrefsReservedTail = 30864;       // 12 bytes, always 0 in a default record
constexpr int32 kPrefsReservedTailSize = 12;

// Fields of a driver-table entry, relative to the entry.
constexpr int32 kDriverEntryFormatId = 0;         // int32, 0 a free entry
constexpr int32 kDriverEntryValue = 4;            // int32, kept from the registration
constexpr int32 kDriverEntryKind = 8;             // int16, kept from the registration
constexpr int32 kDriverEntryEnabled = 10;         // int16
constexpr int32 kDriverEntryOption = 12;          // int16
constexpr int32 kDriverEntryName = 14;            // Str63
constexpr int32 kDriverEntryModuleCode = 80;      // four-character code
constexpr int32 kBuiltInDriverFormatId = 1000;
constexpr const char* kBuiltInDriverNameKey = "0x1B9D00kVXCVCorvanePSDriverNotInstalledKey";

struct appPrefsRec {
    uint8 bytes[kAppPrefsSize];

    uint8 GetByte(int32 offset) const { return bytes[offset]; }
    void SetByte(int32 offset, uint8 value) { bytes[offset] = value; }
    int16 GetInt16(int32 offset) const;
    void SetInt16(int32 offset, int16 value);
    int32 GetInt32(int32 offset) const;
    void SetInt32(int32 offset, int32 value);
    // The Pascal text at the offset.
    StringPtr PStr(int32 offset) { return bytes + offset; }
    ConstStringPtr PStr(int32 offset) const { return bytes + offset; }
    // Stores a Pascal text in a field of fieldSize bytes (length byte
    // included), cut to fit; the rest of the field is left as it is.
    void SetPStr(int32 offset, ConstStringPtr text, int32 fieldSize);
    void SetPStr(int32 offset, const char* text, int32 fieldSize);
};
static_assert(sizeof(appPrefsRec) == kAppPrefsSize);

// The live settings record.
appPrefsRec& GetAppPrefs();

// Reads the settings file into the live record, or makes and writes the
// defaults (see the invariant above). Always answers 0.
int16 ReadPreferences();
// Fills the whole live record with the defaults, the mode-dependent ones for
// the current product mode.
void SetDefaultPreferences();
// Writes the whole live record to the settings file, creating the folders
// when missing. A file that cannot be written is said (error text 380, by
// the show-or-log rule) when writing starts to fail, not again until a write
// has succeeded or the engine starts anew; the record in memory stays as it
// is. Always answers 0.
int16 WritePreferences();
// The UTF-8 path of the settings file into a buffer of kPathBufferSize
// bytes; the base folder and its Config folder are created when missing.
void GetPreferencesFilePath(char* path);

// Reset of the settings, first form: the defaults, except bytes 19900-19901,
// 19903-19906 and 19909-19910, which keep their values; then written.
void ResetPreferencesToDefaults();
// Reset of the settings, second form: the version field becomes -1 and the
// record is written, so the next start-up makes defaults without a warning.
void ResetPreferencesOnNextStart();
// Clears the ten driver-table entries and makes entry 0 the built-in entry
// (format id 1000, enabled, the translated not-installed name). Output
// drivers register themselves again afterwards.
void ResetDriverTable();

// ---- VXCVAppPrefs ------------------------------------------------------------
// The plug-in's settings object on the session workspace: two int16 values
// and a settings blob, persistent with the workspace. The engine keeps its own
// settings in appPrefsRec, not here.

class IVXCVAppPrefs : public IPMUnknown {
public:
    virtual int16 GetValueA() const = 0;          // slot 3
    virtual void SetValueA(int16 value) = 0;      // slot 4
    virtual int16 GetValueB() const = 0;          // slot 5
    virtual void SetValueB(int16 value) = 0;      // slot 6
    // Replaces the blob by a copy of the block (none: no blob, size -1). The
    // caller keeps its block.
    virtual void SetPrefsData(Ptr block) = 0;     // slot 7
    // A new copy of the blob that the caller disposes of; null when there is
    // none or memory is short.
    virtual Ptr GetPrefsData() const = 0;         // slot 8
};
