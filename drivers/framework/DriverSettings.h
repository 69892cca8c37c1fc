// The driver settings record: every job option of an output driver in one
// fixed record of 834,900 bytes (DriverSettings), held in memory for the
// life of the plug-in and mirrored whole, byte for byte, in the driver's
// settings file in the base folder's Config folder. All four drivers share
// the layout, the defaults and the load and save steps; only the record name
// and the file name differ (the driver's identity table).
//
// Invariant: the live record is either the defaults or a file that was read
// whole and whose first field is the driver's record name and whose version
// is 180. Anything else is replaced by the defaults and written back; a file
// read whole with another name or version also shows the warning of driver
// message 42, a missing, short or unreadable one does not.
//
// Layout: a 348-byte header, then three option-block families, each with its
// current block, the name of the preset it came from and 50 preset slots:
// family A (PPML, 5,708-byte blocks), family B (VPS, 4,680) and family C
// (PDF, 5,196). Integers are little-endian at unaligned offsets, so fields
// are reached through the accessors; texts are Pascal strings in fixed
// buffers, paths NUL-terminated C strings in 1,024-byte buffers.
#pragma once

#include "platform/sdk/K2Types.h"

constexpr int32 kDriverSettingsSize = 834900;
constexpr int32 kDriverSettingsVersion = 180;

// ---- Header ---------------------------------------------------------------------
constexpr int32 kSetRecordName = 0;            // Str31
constexpr int32 kSetVersion = 32;              // int32
constexpr int32 kSetDefaultsMark = 36;         // byte, 0 whenever the defaults are installed
constexpr int32 kSetPageSetMode = 52;          // int32: 1 all, 2 specify, 3 subset, 4 adjust, 5 per record
constexpr int32 kSetPageSetCount = 56;         // int32, n of modes 2, 3 and 5
constexpr int32 kSetRollBackBatches = 60;      // byte
constexpr int32 kSetPostScriptFlag = 64;       // byte, set by 1247
constexpr int32 kSetOptPSJob = 76;             // byte, set by 1249
constexpr int32 kSetOptPSUseOption = 77;       // byte
constexpr int32 kSetOptPSOption = 80;          // int32 1-3
constexpr int32 kSetOptPSSetupOption = 84;     // int32
constexpr int32 kSetOptPSCacheFlag = 88;       // byte, set by 1249
constexpr int32 kSetOptPSInvertedFlag = 89;    // byte
constexpr int32 kSetOptPSResolution = 90;      // Str255

constexpr int32 kPageSetModeAll = 1;
constexpr int32 kPageSetModeSpecify = 2;
constexpr int32 kPageSetModeSubset = 3;
constexpr int32 kPageSetModeAdjust = 4;
constexpr int32 kPageSetModePerRecord = 5;
constexpr int32 kPerRecordPageSets = 1000;

// ---- Families ----------------------------------------------------------------------
struct OptionFamily {
    int32 current;       // the current option block
    int32 presetName;    // Str255: the preset the current block came from
    int32 firstSlot;
    int32 blockSize;
    int32 SlotSize() const { return 260 + blockSize; }
    int32 Slot(int32 i) const { return firstSlot + i * SlotSize(); }   // i from 0
};
constexpr int32 kPresetSlotCount = 50;
constexpr OptionFamily kFamilyA{348, 6056, 6312, 5708};         // PPML
constexpr OptionFamily kFamilyB{304712, 309392, 309648, 4680};  // VPS
constexpr OptionFamily kFamilyC{556648, 561844, 562100, 5196};  // PDF
// Within a preset slot.
constexpr int32 kSlotInUse = 0;
constexpr int32 kSlotDefault = 1;
constexpr int32 kSlotName = 2;       // Str255
constexpr int32 kSlotBlock = 260;

// An option cell: int32 value, then its Str255 display text.
constexpr int32 kItemText = 4;
constexpr int32 kPathFieldSize = 1024;

// ---- PPMLOptionBlock (family A), offsets within the block -----------------------------
constexpr int32 kPPMLPaperSelection = 0;
constexpr int32 kPPMLPaperHeight = 260;
constexpr int32 kPPMLPaperWidth = 520;
constexpr int32 kPPMLBleed = 1040;
constexpr int32 kPPMLCreateBooklets = 1300;
constexpr int32 kPPMLDownloadFonts = 1301;
constexpr int32 kPPMLElementType = 1304;
constexpr int32 kPPMLElementOPI = 1564;
constexpr int32 kPPMLElementOption1 = 2344;
constexpr int32 kPPMLElementOption2 = 2348;
constexpr int32 kPPMLResolutionPreset = 2352;   // Str255
constexpr int32 kPPMLPrintOptimization = 2609;
constexpr int32 kPPMLOptimizerMode = 2612;
constexpr int32 kPPMLOptimizerFlags = 2872;     // 6 bytes
constexpr int32 kPPMLZip = 2878;
constexpr int32 kPPMLDestination = 2880;
constexpr int32 kPPMLPrinterName = 3140;        // Str255
constexpr int32 kPPMLImageObjectsDestination = 4420;
constexpr int32 kPPMLImageObjectsFolder = 4680; // C string
constexpr int32 kPPMLSaveBackup = 5704;
constexpr int32 kPPMLPassThroughImages = 5705;

// ---- PDFOptionBlock (family C) ----------------------------------------------------------
constexpr int32 kPDFKeepPagesSwitch = 2344;     // int16, read as a byte
constexpr int32 kPDFMode = 2348;                // int32
constexpr int32 kPDFZip = 2614;
constexpr int32 kPDFDestination = 2616;         // int32: 3 printer, 2 folder, 1 neither
constexpr int32 kPDFPrinterName = 2876;         // Str255
constexpr int32 kPDFDestinationFolder = 3132;   // C string
constexpr int32 kPDFVT = 4156;
constexpr int32 kPDFMetadata = 4157;
constexpr int32 kPDFHideProgress = 4158;
constexpr int32 kPDFIntermediateFile = 4159;
constexpr int32 kPDFFormXObjectOption = 4160;   // int32
constexpr int32 kPDFCheckPreflight = 4165;
constexpr int32 kPDFKeepAllPages = 4166;
constexpr int32 kPDFImpositionTemplate = 4169;  // C string
constexpr int32 kPDFImposeByScript = 5193;

constexpr int32 kDestinationNone = 1;
constexpr int32 kDestinationFolder = 2;
constexpr int32 kDestinationPrinter = 3;

struct DriverSettings {
    uint8 bytes[kDriverSettingsSize];

    uint8 Byte(int32 offset) const { return bytes[offset]; }
    void SetByte(int32 offset, uint8 value) { bytes[offset] = value; }
    int16 Int16(int32 offset) const;
    void SetInt16(int32 offset, int16 value);
    int32 Int32(int32 offset) const;
    void SetInt32(int32 offset, int32 value);
    ConstStringPtr PStr(int32 offset) const { return bytes + offset; }
    // A Pascal text into a buffer of fieldSize bytes (length byte included),
    // cut to fit.
    void SetPStr(int32 offset, ConstStringPtr text, int32 fieldSize = 256);
    void SetPStr(int32 offset, const char* text, int32 fieldSize = 256);
    const char* CStr(int32 offset) const { return reinterpret_cast<const char*>(bytes + offset); }
    // A C text into a 1,024-byte field; a text that does not fit with its
    // terminator is refused (answers false, the field unchanged), never cut.
    bool SetCStr(int32 offset, const char* text);
};
static_assert(sizeof(DriverSettings) == kDriverSettingsSize);

// The driver's one record.
DriverSettings& GetDriverSettings();

// Reads the file into the record at start-up, or installs and saves the
// defaults (see the invariant above).
void LoadDriverSettings();
// Fills the record with the defaults and the default presets.
void SetDefaultDriverSettings();
// Writes the record whole to the file, creating the folders; a file that
// cannot be written is left as it is, silently.
void SaveDriverSettings();
// An option item cell (int32 value, Pascal text at kItemText): the popup
// item number and its translated text, the key "<prefix>" + keyStem + item
// + "Key".
void StorePopupItem(DriverSettings& s, int32 offset, int32 item, const char* keyStem);
// The translated text of "<prefix>" + suffix into the Str255 at offset.
void StoreTranslated(DriverSettings& s, int32 offset, const char* suffix);
// A size in points as 16.16 with its text ("612 pts"); false (nothing
// stored) when the value has no 16.16 form.
bool StorePoints(DriverSettings& s, int32 offset, double points);

// The settings file's path (UTF-8) into a kPathBufferSize buffer, creating
// the base folder and its Config folder; empty when the path does not fit.
void GetDriverSettingsPath(char* path);
