// The driver settings record, its defaults and its file (see
// DriverSettings.h).
#include "drivers/framework/DriverSettings.h"

#include <cmath>
#include <cstring>
#include <string>
#include <span>

#include "common/BaseFolder.h"
#include "common/FileLayer.h"
#include "common/SettingsFile.h"
#include "common/StringHelpers.h"
#include "drivers/framework/DriverIdentity.h"
#include "drivers/framework/DriverStrings.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/FileUtils.h"
#include "platform/sdk/PMString.h"

namespace {

// Keeps the driver's settings as one flat byte record that is read from and written to its file
// whole, with fields addressed by offset. Loading accepts a record only if its name and version
// match; otherwise the record is rebuilt from the default tables and saved at once. The defaults
// fill the header, then the preset slots, and finally copy each family's first preset into its
// current settings. The setters and Store functions change only the memory copy, so a change lasts
// beyond the session only after SaveDriverSettings.
DriverSettings gSettings;

constexpr const char* kConfigFolderName = "Config";
constexpr int32 kSettingsChangedMessage = 42;

// The offset counts from the start of whatever the table is applied to: the record for the header
// tables, an option block for the family tables.
struct ByteDefault {
    int32 offset;
    uint8 value;
};
struct Int32Default {
    int32 offset;
    int32 value;
};
// The text is a C string here and is stored as a Pascal string.
struct TextDefault {
    int32 offset;
    const char* text;
};

// Header.
constexpr ByteDefault kHeaderBytes[] = {{kSetRollBackBatches, 1}, {kSetOptPSUseOption, 1}, {kSetOptPSInvertedFlag, 1}};
constexpr Int32Default kHeaderInt32s[] = {{kSetPageSetMode, kPageSetModeAll}, {68, 1}, {kSetOptPSOption, 1}};

// Family A, PPML.
constexpr ByteDefault kPPMLBytes[] = {
    {kPPMLDownloadFonts, 1}, {1302, 1}, {2608, 1}, {kPPMLPrintOptimization, 1}, {kPPMLOptimizerFlags + 2, 1},
    {kPPMLOptimizerFlags + 3, 1}, {kPPMLOptimizerFlags + 4, 1}, {kPPMLOptimizerFlags + 5, 1}, {kPPMLZip, 1},
    {5706, 1},
};
constexpr Int32Default kPPMLInt32s[] = {
    {kPPMLPaperSelection, 1}, {780, 65536}, {kPPMLElementType, 1}, {kPPMLElementOPI, 1}, {1824, 1},
    {2084, 2}, {kPPMLElementOption1, 1}, {kPPMLElementOption2, 1}, {kPPMLOptimizerMode, 2},
    {kPPMLDestination, kDestinationNone}, {kPPMLImageObjectsDestination, 1},
};
constexpr TextDefault kPPMLTexts[] = {{kPPMLResolutionPreset, "[Medium Resolution]"}};

// Family B, VPS.
constexpr ByteDefault kVPSBytes[] = {
    {1560, 1}, {1561, 1}, {2868, 1}, {2869, 1}, {3134, 1}, {3135, 1}, {3136, 1}, {3137, 1},
};
constexpr Int32Default kVPSInt32s[] = {
    {0, 1}, {780, 65536}, {1300, 1}, {1564, 2}, {1824, 1}, {2084, 1}, {2344, 2},
    {2604, 1}, {2608, 1}, {2872, 2}, {3140, 1},
};
constexpr TextDefault kVPSTexts[] = {{2612, "[Medium Resolution]"}};

// Family C, PDF.
constexpr ByteDefault kPDFBytes[] = {
    {1301, 1}, {1302, 1}, {kPDFKeepPagesSwitch, 1}, {kPDFHideProgress, 1}, {kPDFCheckPreflight, 1}, {kPDFKeepAllPages, 1},
    {4167, 1}, {4168, 1}, {kPDFImposeByScript, 1},
};
constexpr Int32Default kPDFInt32s[] = {
    {0, 1}, {780, 65536}, {1304, 2}, {1564, 1}, {1824, 1}, {2084, 2},
    {kPDFDestination, kDestinationNone}, {kPDFFormXObjectOption, 2},
};

// A default preset: the slot, the message naming it and how its block
// differs from the family's defaults.
struct PresetDefault {
    // Must point at one of the shared family constants, because FillFamilyDefaults recognises a
    // family by its address.
    const OptionFamily* family;
    int32 slot;   // 1-based, as the presets are numbered
    int32 nameMessage;
    // Null when the preset equals its family's defaults. Otherwise it runs after them, so it needs
    // to write only what differs.
    void (*differences)(uint8* block);
};

// Copies bytes and does not cast the pointer, so an offset need not be aligned for an int32.
void Put32(uint8* block, int32 offset, int32 value) { std::memcpy(block + offset, &value, sizeof value); }

// Serves a preset of family A and one of family B, so moving either PPML offset also moves what is
// written into the family B block.
void PaperAndBleed(uint8* b)
{
    Put32(b, kPPMLPaperSelection, 2);
    // Stored in units of 1/65536, the scale StorePoints uses: 9 becomes 589824.
    Put32(b, kPPMLBleed, 9 * 65536);
}
void ElementTypeUnzipped(uint8* b)
{
    Put32(b, kPPMLElementType, 2);
    // Undoes the 1 that the family table sets for this byte.
    b[kPPMLZip] = 0;
}
// Adds to the flags at positions 2 to 5, which the family table already switches on.
void SecondOptimizerFlag(uint8* b) { b[kPPMLOptimizerFlags + 1] = 1; }
void PDFPreset1(uint8* b)
{
    Put32(b, kPDFMode, 3);
    b[kPDFVT] = 1;
}
void PDFPreset2(uint8* b)
{
    Put32(b, kPDFMode, 3);
    b[kPDFVT] = 1;
    b[kPDFMetadata] = 1;
}
void PDFPreset3(uint8* b) { Put32(b, kPDFMode, 2); }
void PDFPreset4(uint8* b)
{
    Put32(b, kPDFMode, 1);
    // Switches off the check that the family's default table switches on.
    b[kPDFCheckPreflight] = 0;
}

// Each family needs an entry for slot 1, because SetDefaultDriverSettings copies that slot into
// the family's current settings. Slots without an entry stay zero and so are not marked in use.
constexpr PresetDefault kPresets[] = {
    {&kFamilyA, 1, 21, nullptr}, {&kFamilyA, 2, 22, &PaperAndBleed}, {&kFamilyA, 3, 52, &ElementTypeUnzipped},
    {&kFamilyA, 4, 23, nullptr}, {&kFamilyA, 5, 53, &ElementTypeUnzipped}, {&kFamilyA, 6, 24, nullptr},
    {&kFamilyA, 7, 54, nullptr}, {&kFamilyA, 8, 25, &SecondOptimizerFlag}, {&kFamilyA, 9, 55, nullptr},
    {&kFamilyB, 1, 21, nullptr}, {&kFamilyB, 2, 22, &PaperAndBleed},
    {&kFamilyC, 1, 64, &PDFPreset1}, {&kFamilyC, 2, 65, &PDFPreset2}, {&kFamilyC, 3, 66, &PDFPreset3},
    {&kFamilyC, 4, 67, &PDFPreset4},
};

// Writes only the listed fields and clears nothing, so the block must already be zeroed.
void FillBlock(uint8* block, std::span<const ByteDefault> bytes, std::span<const Int32Default> ints,
               std::span<const TextDefault> texts)
{
    for (const ByteDefault& d : bytes)
        block[d.offset] = d.value;
    for (const Int32Default& d : ints)
        Put32(block, d.offset, d.value);
    for (const TextDefault& d : texts) {
        Str255 p;
        CStrToPStr(p, d.text);
        PStrCopy(block + d.offset, p);
    }
}

// Compares addresses, not contents: a copy of kFamilyA would fall through to the last branch and
// receive the PDF defaults.
void FillFamilyDefaults(const OptionFamily& family, uint8* block)
{
    if (&family == &kFamilyA)
        FillBlock(block, kPPMLBytes, kPPMLInt32s, kPPMLTexts);
    else if (&family == &kFamilyB)
        FillBlock(block, kVPSBytes, kVPSInt32s, kVPSTexts);
    else
        FillBlock(block, kPDFBytes, kPDFInt32s, {});
}

bool IsOwnRecord(const uint8* bytes)
{
    const char* name = kDriverIdentity.recordName;
    const size_t length = std::strlen(name);
    // The length byte is compared first, so a stored name that merely begins with the driver's
    // name is refused.
    if (bytes[kSetRecordName] != length || std::memcmp(bytes + kSetRecordName + 1, name, length) != 0)
        return false;
    int32 version;
    std::memcpy(&version, bytes + kSetVersion, sizeof version);
    // Older and newer versions are refused alike, so changing kDriverSettingsVersion makes
    // existing files give way to the defaults.
    return version == kDriverSettingsVersion;
}

void WarnSettingsReplaced()
{
    PMString text(MessageKey(kSettingsChangedMessage).c_str());
    text.Translate();
    PMString name(kDriverIdentity.recordName);
    name.SetTranslatable(false);
    PMStringReplaceAll(text, PMString("^1"), name);
    // The finished sentence is no longer a string key, so it is marked to be shown as it is.
    text.SetTranslatable(false);
    CAlert::WarningAlert(text);
}

}  // namespace

// ---- DriverSettings ---------------------------------------------------------------

int16 DriverSettings::Int16(int32 offset) const
{
    int16 v;
    std::memcpy(&v, bytes + offset, sizeof v);
    return v;
}

void DriverSettings::SetInt16(int32 offset, int16 value) { std::memcpy(bytes + offset, &value, sizeof value); }

int32 DriverSettings::Int32(int32 offset) const
{
    int32 v;
    std::memcpy(&v, bytes + offset, sizeof v);
    return v;
}

void DriverSettings::SetInt32(int32 offset, int32 value) { std::memcpy(bytes + offset, &value, sizeof value); }

void DriverSettings::SetPStr(int32 offset, ConstStringPtr text, int32 fieldSize)
{
    // A Pascal string is at most a length byte and 255 characters, so a larger field is still
    // treated as 256 bytes.
    PStrCopyMax(bytes + offset, text, fieldSize > 256 ? 256 : fieldSize);
}

void DriverSettings::SetPStr(int32 offset, const char* text, int32 fieldSize)
{
    Str255 p;
    CStrToPStr(p, text);
    SetPStr(offset, p, fieldSize);
}

// Stores a zero-terminated path, null counting as empty. The longest accepted text is
// kPathFieldSize - 1 bytes, which leaves room for the zero; a longer one answers false and leaves
// the old value in place.
bool DriverSettings::SetCStr(int32 offset, const char* text)
{
    const char* t = text ? text : "";
    const size_t length = strnlen(t, kPathFieldSize);
    if (length >= size_t(kPathFieldSize))
        return false;
    // Clears the whole field first, so no tail of a longer old path remains in the saved file.
    std::memset(bytes + offset, 0, kPathFieldSize);
    std::memcpy(bytes + offset, t, length);
    return true;
}

DriverSettings& GetDriverSettings() { return gSettings; }

// ---- Defaults ------------------------------------------------------------------------

void SetDefaultDriverSettings()
{
    uint8* record = gSettings.bytes;
    // The default tables do not list fields whose default is 0, so they rely on this clearing.
    std::memset(record, 0, kDriverSettingsSize);
    gSettings.SetPStr(kSetRecordName, kDriverIdentity.recordName, 32);
    gSettings.SetInt32(kSetVersion, kDriverSettingsVersion);
    for (const ByteDefault& d : kHeaderBytes)
        record[d.offset] = d.value;
    for (const Int32Default& d : kHeaderInt32s)
        gSettings.SetInt32(d.offset, d.value);

    for (const PresetDefault& p : kPresets) {
        // Presets are numbered from 1 and slots from 0, so preset 1 goes to Slot(0).
        uint8* slot = record + p.family->Slot(p.slot - 1);
        slot[kSlotInUse] = 1;
        slot[kSlotDefault] = 1;
        Str255 name;
        // The name is stored as translated text, not as a key, so it does not follow a later
        // change of language by itself.
        GetTranslatedPStr(MessageKey(p.nameMessage).c_str(), name);
        PStrCopy(slot + kSlotName, name);
        FillFamilyDefaults(*p.family, slot + kSlotBlock);
        if (p.differences)
            p.differences(slot + kSlotBlock);
    }
    // Has to follow the preset loop, since it copies the finished first slot, differences
    // included, and its name.
    for (const OptionFamily* f : {&kFamilyA, &kFamilyB, &kFamilyC}) {
        const uint8* first = record + f->Slot(0);
        std::memcpy(record + f->current, first + kSlotBlock, size_t(f->blockSize));
        PStrCopy(record + f->presetName, first + kSlotName);
    }
}

// ---- The file ------------------------------------------------------------------------

void GetDriverSettingsPath(char* path)
{
    if (!path)
        return;
    // Emptied first, so a path too long for the buffer leaves an empty string, which
    // SaveDriverSettings takes as "do not write".
    path[0] = 0;
    IDFile folder;
    GetBaseFolder(&folder);
    FileUtils::AppendPath(&folder, PMString(kConfigFolderName));
    // Runs for loading as well as saving, so merely asking for the path can create the folder.
    FileUtils::CreateFolderIfNeeded(folder, true);
    FileUtils::AppendPath(&folder, PMString(kDriverIdentity.settingsFileName));
    const std::string& p = folder.GetPath();
    if (p.size() < size_t(kPathBufferSize))
        std::memcpy(path, p.c_str(), p.size() + 1);
}

void LoadDriverSettings()
{
    char path[kPathBufferSize];
    GetDriverSettingsPath(path);

    const SettingsFileRead read = ReadSettingsFile(path, gSettings.bytes, kDriverSettingsSize, IsOwnRecord);
    if (read.state == SettingsFileState::Taken)
        return;
    // Defaults replace the record without a warning when wholeRecord is not set.
    if (read.wholeRecord)
        WarnSettingsReplaced();

    SetDefaultDriverSettings();
    gSettings.SetByte(kSetDefaultsMark, 0);
    // Writes the defaults at once, so the next load finds a record with the expected name and
    // version.
    SaveDriverSettings();
}

void SaveDriverSettings()
{
    char path[kPathBufferSize];
    GetDriverSettingsPath(path);
    int16 fd = -1;
    // The checks run left to right: no path means no create, and no created file means no open. A
    // failure returns silently, and the record in memory stays in use.
    if (!path[0] || FileCreate(path, kAnyFileCode, kAnyFileCode, nullptr, 0) != 0 ||
        FileOpen(path, 2, &fd, nullptr, 0) != 0)
        return;
    int32 count = kDriverSettingsSize;
    FileWrite(fd, gSettings.bytes, &count, nullptr, 0);
    FileClose(fd);
}

void StoreTranslated(DriverSettings& s, int32 offset, const char* suffix)
{
    Str255 text;
    GetTranslatedPStr(DriverKey(suffix).c_str(), text);
    s.SetPStr(offset, text);
}

// Keeps the number and its visible text together. Item 3 with the stem "kX" stores 3 at the offset
// and, at offset + kItemText, the translation for the suffix "kX3Key".
void StorePopupItem(DriverSettings& s, int32 offset, int32 item, const char* keyStem)
{
    s.SetInt32(offset, item);
    const std::string suffix = std::string(keyStem) + std::to_string(item) + "Key";
    StoreTranslated(s, offset + kItemText, suffix.c_str());
}

bool StorePoints(DriverSettings& s, int32 offset, double points)
{
    // Rounds to the nearest 1/65536 point: 0.1 gives 6553.6 and is stored as 6554, 8.5 gives
    // exactly 557056.
    const double fixed = std::floor(points * 65536.0 + 0.5);
    // Checked before the cast, because converting a double outside the int32 range is undefined.
    // 32767 points fit, 32768 would need 2147483648 and are refused; NaN and infinity fail too,
    // and nothing has been written by then.
    if (!std::isfinite(fixed) || fixed < double(INT32_MIN) || fixed > double(INT32_MAX))
        return false;
    s.SetInt32(offset, int32(fixed));
    PMString text;
    // The text is made from the argument, not from the rounded fixed value.
    text.AsNumber(points);
    text.Append(" pts");
    Str255 p;
    PMStringToPStr(text, p, 255);
    s.SetPStr(offset + kItemText, p);
    return true;
}

