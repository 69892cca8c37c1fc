// The preference requests: other plug-ins (the scripting plug-in, for script
// methods) read and change fields of the settings record, the asset folders
// and the work files through these. A getter copies fields into the
// arguments that are given; a setter stores the fields that are given and
// writes the whole record at once, so the file never lags the record.
//
// The output-parameter setter (1231) checks in a fixed order and stops at the
// first error; only the affix mode is stored before that check ends, and
// after an error nothing else is stored and the file is not written.
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/datasources/RecordDefinitionsStore.h"
#include "engine/requests/RequestHandlers.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/Folders.h"
#include "platform/sdk/IDFile.h"
#include "platform/sdk/K2Vector.h"
#include "platform/sdk/PMString.h"

namespace {

// General preferences, in argument order (1288, 1261).
constexpr int32 kGeneralPrefBytes[] = {19333, 3129, 3139, 8890, 8889, 19304, 8881, 19303, 22388, 19332, 19874, 19896};

// Error preferences (1289, 1229).
constexpr int32 kErrorReportFlag = 8889;
constexpr int32 kErrorFlag9045 = 9045;
// An int16 holding 2 for set and 1 for clear, the reverse of the two omit fields handled beside
// it, where 1 is set and 2 is clear. The get and set handlers must agree on these codes.
constexpr int32 kErrorInt9050 = 9050;
constexpr int32 kErrorTextMax = 3;

// Default texts (1290, 1230): the text set at 40 and the picture set at
// 1582, each entry an enabled byte and a Str255.
constexpr int32 kTextNoData = 41, kPictureNoData = 1583;
// Each entry takes 257 bytes, one enabled byte and 256 for the Str255, and these offsets point
// past the enabled byte to the length byte. Entry 3 of the picture set is 1582 + 3 * 257 + 1 =
// 2354; entry 3 of the text set is 40 + 3 * 257 + 1 = 812.
constexpr int32 kPictureMissing = 2354;
constexpr int32 kTextMissingArticle = 812;
constexpr int32 kTextEndOfData = 1069, kPictureEndOfData = 2611;
constexpr int32 kTextStackPad = 1326, kPictureStackPad = 2868;

// Output parameters (1291, 1231).
constexpr int32 kExtensionEntries = 10;
constexpr int32 kExtensionMax = 5;
// Field size including the length byte: the longest extension, 5 characters, takes 6 of the 8
// bytes.
constexpr int32 kExtensionField = 8;
constexpr int32 kAffixMode = 9018;           // int16: 1 before the name, 2 after it
constexpr int32 kAffixBefore = 1, kAffixAfter = 2;
constexpr int32 kSeparatorMax = 3;
constexpr int32 kNoPageNumberSwitch = 9024;  // 1: no page number
constexpr int32 kPageNumber = 9028;          // int32
constexpr int32 kPageNumberMax = 250;
// The order is that of arguments 5 to 8, not of the offsets, so sorting this table would swap the
// callers' flags.
constexpr int32 kOutputFlagBytes[] = {9033, 9034, 9039, 9032};
constexpr int32 kInvertedOutputFlag = 9038;

// Asset folders: the option bytes in argument order (1222, 1255).
constexpr int32 kAssetOptionBytes[] = {9054, 9053, 9052, 9055};
constexpr int32 kAssetFolderCount = 10;

// Display values (1272): the byte, and the engine value the styled-text
// conversion reads.
constexpr int32 kDisplayFlag = 19874;

// Record-definitions and preferences actions of 1232.
constexpr int32 kActionReset = 1, kActionReload = 2;

// These codes go back as the request's own result, a separate one for each failed check, so a
// caller can tell which argument was refused.
constexpr int16 kErrorTextTooLong = -6037;
constexpr int16 kExtensionWithoutFormat = -6033;
constexpr int16 kFormatWithoutExtension = -6034;
constexpr int16 kExtensionTooLong = -6035;
constexpr int16 kFormatNotInTable = -6036;
constexpr int16 kSeparatorTooLong = -6031;
constexpr int16 kPageNumberTooHigh = -6032;
constexpr int16 kNoSuchFolder = -6025;
constexpr int16 kAssetFoldersFull = -6027;
constexpr int16 kUnknownDefinitionsAction = -6040;
constexpr int16 kUnknownPrefsAction = -6041;

// A reference to the live record: a store through it is seen by the next getter at once, but
// reaches the file when a handler calls WritePreferences.
appPrefsRec& Prefs() { return GetAppPrefs(); }

// The text is marked as not translatable because it is user data; otherwise it could be taken for
// a string key and looked up for translation.
PMString FromPascal(ConstStringPtr text)
{
    PMString s;
    s.SetPString(text);
    s.SetTranslatable(false);
    return s;
}

// A null argument means the caller does not want this value. Any nonzero byte in the record is
// answered as 1.
void PutFlag(uint8* out, int32 offset)
{
    if (out)
        *out = Prefs().GetByte(offset) ? 1 : 0;
}

// A null argument leaves the field as it is, which lets a caller change one flag without knowing
// the others. Any nonzero input is stored as 1.
void TakeFlag(const uint8* in, int32 offset)
{
    if (in)
        Prefs().SetByte(offset, *in ? 1 : 0);
}

// An int16 field stored as one value for set and another for clear.
void PutCodedFlag(uint8* out, int32 offset, int16 setValue)
{
    // Any value other than setValue reads as 0, so a field that holds neither of its two codes
    // counts as clear.
    if (out)
        *out = Prefs().GetInt16(offset) == setValue ? 1 : 0;
}

void TakeCodedFlag(const uint8* in, int32 offset, int16 setValue, int16 clearValue)
{
    if (in)
        Prefs().SetInt16(offset, *in ? setValue : clearValue);
}

void PutText(PMString* out, int32 offset)
{
    if (out)
        *out = FromPascal(Prefs().PStr(offset));
}

// fieldSize counts the length byte, so a field for n characters is passed as n + 1.
void TakeText(ConstStringPtr in, int32 offset, int32 fieldSize)
{
    if (in)
        Prefs().SetPStr(offset, in, fieldSize);
}

// The extension table entry of a format code, or -1.
int32 ExtensionEntryOf(int32 formatCode)
{
    // An entry starts with its int32 format code, followed by the extension as a Pascal string.
    // The first entry with a matching code wins.
    for (int32 k = 0; k < kExtensionEntries; ++k)
        if (Prefs().GetInt32(kPrefsFileExtensions + kPrefsFileExtensionEntrySize * k) == formatCode)
            return k;
    // Callers must test for -1 before they use ExtensionOffset, which would otherwise point in
    // front of the table.
    return -1;
}

// The 4 skips the entry's format code and lands on the length byte of its extension.
int32 ExtensionOffset(int32 entry) { return kPrefsFileExtensions + kPrefsFileExtensionEntrySize * entry + 4; }

// Points straight into the record, without a range check: k must be 0 to kAssetFolderCount - 1. A
// slot whose first byte is 0 is free.
char* AssetFolderSlot(int32 k) { return reinterpret_cast<char*>(Prefs().bytes + kPrefsAssetFolders + kPrefsAssetFolderSize * k); }

// Paths compare without regard to case, as the asset location does.
bool SamePathIgnoringCase(const std::string& a, const char* b)
{
    // The lengths are compared first because strncasecmp looks at a.size() bytes at most: without
    // that test "/Art" would match a stored "/Artwork". b must end in a NUL.
    return a.size() == std::strlen(b) && strncasecmp(a.c_str(), b, a.size()) == 0;
}

}  // namespace

// ---- General preferences -----------------------------------------------------------

std::optional<int16> HandleGetGeneralPrefs(EngineRequest& request)
{
    // The argument number is the index into the table, so a new preference belongs at its end. Two
    // bytes are shared with other requests: argument 4 is the error report flag (8889) and
    // argument 10 the display flag (19874).
    for (int32 k = 0; k < int32(std::size(kGeneralPrefBytes)); ++k)
        PutFlag(request.ArgAs<uint8>(k), kGeneralPrefBytes[k]);
    return int16(0);
}

std::optional<int16> HandleSetGeneralPrefs(EngineRequest& request)
{
    for (int32 k = 0; k < int32(std::size(kGeneralPrefBytes)); ++k)
        TakeFlag(request.ArgAs<const uint8>(k), kGeneralPrefBytes[k]);
    WritePreferences();
    return int16(0);
}

// ---- Error preferences ---------------------------------------------------------------

std::optional<int16> HandleGetErrorPrefs(EngineRequest& request)
{
    PutFlag(request.ArgAs<uint8>(0), kErrorReportFlag);
    PutCodedFlag(request.ArgAs<uint8>(1), kPrefsOmitOversetPageSets, 1);
    PutCodedFlag(request.ArgAs<uint8>(2), kPrefsOmitErrorPageSets, 1);
    PutFlag(request.ArgAs<uint8>(3), kErrorFlag9045);
    PutText(request.ArgAs<PMString>(4), kPrefsErrorText);
    PutCodedFlag(request.ArgAs<uint8>(5), kErrorInt9050, 2);
    return int16(0);
}

std::optional<int16> HandleSetErrorPrefs(EngineRequest& request)
{
    const uint8* text = request.ArgAs<const uint8>(4);
    // Checked before the first store, so a text of 4 or more characters leaves the whole record
    // unchanged.
    if (text && text[0] > kErrorTextMax)
        return kErrorTextTooLong;
    TakeFlag(request.ArgAs<const uint8>(0), kErrorReportFlag);
    TakeCodedFlag(request.ArgAs<const uint8>(1), kPrefsOmitOversetPageSets, 1, 2);
    TakeCodedFlag(request.ArgAs<const uint8>(2), kPrefsOmitErrorPageSets, 1, 2);
    TakeFlag(request.ArgAs<const uint8>(3), kErrorFlag9045);
    TakeText(text, kPrefsErrorText, kErrorTextMax + 1);
    TakeCodedFlag(request.ArgAs<const uint8>(5), kErrorInt9050, 2, 1);
    WritePreferences();
    return int16(0);
}

// ---- Default texts -------------------------------------------------------------------

std::optional<int16> HandleGetDefaultTexts(EngineRequest& request)
{
    PutText(request.ArgAs<PMString>(0), kTextNoData);
    // Argument 1 comes from the picture set and argument 2 from the text set; the other three are
    // read from the text set alone, as the setter stores the same text in both.
    PutText(request.ArgAs<PMString>(1), kPictureMissing);
    PutText(request.ArgAs<PMString>(2), kTextMissingArticle);
    PutText(request.ArgAs<PMString>(3), kTextEndOfData);
    PutText(request.ArgAs<PMString>(4), kTextStackPad);
    return int16(0);
}

std::optional<int16> HandleSetDefaultTexts(EngineRequest& request)
{
    constexpr int32 kField = 256;
    const uint8* noData = request.ArgAs<const uint8>(0);
    // One argument fills the same entry of the text set and the picture set. The getter reads just
    // the text one, so both stores must stay together.
    TakeText(noData, kTextNoData, kField);
    TakeText(noData, kPictureNoData, kField);
    TakeText(request.ArgAs<const uint8>(1), kPictureMissing, kField);
    TakeText(request.ArgAs<const uint8>(2), kTextMissingArticle, kField);
    const uint8* endOfData = request.ArgAs<const uint8>(3);
    TakeText(endOfData, kTextEndOfData, kField);
    TakeText(endOfData, kPictureEndOfData, kField);
    const uint8* stackPad = request.ArgAs<const uint8>(4);
    TakeText(stackPad, kTextStackPad, kField);
    TakeText(stackPad, kPictureStackPad, kField);
    WritePreferences();
    return int16(0);
}

// ---- Output parameters -----------------------------------------------------------------

std::optional<int16> HandleGetOutputParams(EngineRequest& request)
{
    const int32* format = request.ArgAs<const int32>(0);
    PMString* extension = request.ArgAs<PMString>(1);
    // An unknown format code does not end the request: the code is kept as the answer while the
    // remaining arguments are still filled.
    int16 result = 0;
    // Cleared first, so that a missing or zero format, or one not in the table, gives an empty
    // text instead of what the caller's string held before.
    if (extension)
        extension->Clear();
    if (format && *format != 0) {
        const int32 entry = ExtensionEntryOf(*format);
        if (entry < 0)
            result = kFormatNotInTable;
        else if (extension)
            *extension = FromPascal(Prefs().PStr(ExtensionOffset(entry)));
    }
    if (uint8* after = request.ArgAs<uint8>(2))
        *after = Prefs().GetInt16(kAffixMode) == kAffixAfter ? 1 : 0;
    PutText(request.ArgAs<PMString>(3), kPrefsFileNameSeparator);
    // The switch byte outranks the stored number: with 9024 at 1 the answer is 0, even if 9028
    // still holds 12.
    if (int32* page = request.ArgAs<int32>(4))
        *page = Prefs().GetByte(kNoPageNumberSwitch) == 1 ? 0 : Prefs().GetInt32(kPageNumber);
    for (int32 k = 0; k < int32(std::size(kOutputFlagBytes)); ++k)
        PutFlag(request.ArgAs<uint8>(5 + k), kOutputFlagBytes[k]);
    if (uint8* inverted = request.ArgAs<uint8>(9))
        *inverted = Prefs().GetByte(kInvertedOutputFlag) ? 0 : 1;
    return result;
}

std::optional<int16> HandleSetOutputParams(EngineRequest& request)
{
    const int32* format = request.ArgAs<const int32>(0);
    const uint8* extension = request.ArgAs<const uint8>(1);
    const bool hasExtension = extension && extension[0] != 0;
    int16 result = 0;
    int32 entry = -1;
    // Format and extension must come as a pair. A format alone gives -6034, an extension alone
    // -6033, and neither of them is no error and leaves entry at -1. With both, a 6-character
    // extension gives -6035 before the table is searched.
    if (format && *format != 0) {
        if (!hasExtension)
            result = kFormatWithoutExtension;
        else if (extension[0] > kExtensionMax)
            result = kExtensionTooLong;
        else if ((entry = ExtensionEntryOf(*format)) < 0)
            result = kFormatNotInTable;
    } else if (hasExtension) {
        result = kExtensionWithoutFormat;
    }
    // entry is 0 or more just when the pair passed its checks, so extension cannot be null here.
    if (result == 0 && entry >= 0)
        Prefs().SetPStr(ExtensionOffset(entry), extension, kExtensionField);

    // The affix mode is taken whatever the checks above said.
    if (const uint8* after = request.ArgAs<const uint8>(2))
        Prefs().SetInt16(kAffixMode, *after ? kAffixAfter : kAffixBefore);

    const uint8* separator = request.ArgAs<const uint8>(3);
    const int32* page = request.ArgAs<const int32>(4);
    // The test of result keeps the earliest error: a separator that is too long does not replace a
    // code set by the format checks.
    if (result == 0 && separator && separator[0] > kSeparatorMax)
        result = kSeparatorTooLong;
    // 250 itself is accepted; 251 gives -6032.
    if (result == 0 && page && *page > kPageNumberMax)
        result = kPageNumberTooHigh;
    if (result != 0)
        return result;

    TakeText(separator, kPrefsFileNameSeparator, kSeparatorMax + 1);
    if (page) {
        // Page 0 turns the switch on and leaves the stored number alone. After 12 and then 0 the
        // record holds switch 1 and number 12, and the getter answers 0; a later nonzero page
        // turns the switch off again.
        Prefs().SetByte(kNoPageNumberSwitch, *page == 0 ? 1 : 0);
        if (*page != 0)
            Prefs().SetInt32(kPageNumber, *page);
    }
    for (int32 k = 0; k < int32(std::size(kOutputFlagBytes)); ++k)
        TakeFlag(request.ArgAs<const uint8>(5 + k), kOutputFlagBytes[k]);
    // Stored the other way round from the argument, and the getter turns it back; TakeFlag would
    // store it uninverted.
    if (const uint8* inverted = request.ArgAs<const uint8>(9))
        Prefs().SetByte(kInvertedOutputFlag, *inverted ? 0 : 1);
    WritePreferences();
    return int16(0);
}

// ---- Display values --------------------------------------------------------------------

std::optional<int16> HandleSetDisplayPrefs(EngineRequest& request)
{
    TakeFlag(request.ArgAs<const uint8>(0), kDisplayFlag);
    // This value goes to the engine through its own setter and not into a record field here,
    // unlike the flag above.
    if (const uint8* value = request.ArgAs<const uint8>(1))
        SetNewLineAsReturn(*value ? 1 : 0);
    WritePreferences();
    return int16(0);
}

// ---- Asset folders ---------------------------------------------------------------------

std::optional<int16> HandleClearAssetFolders(EngineRequest&)
{
    // The whole slot is zeroed, not just its first byte, so nothing of an old path stays in the
    // written file.
    for (int32 k = 0; k < kAssetFolderCount; ++k)
        std::memset(AssetFolderSlot(k), 0, kPrefsAssetFolderSize);
    for (const int32 offset : kAssetOptionBytes)
        Prefs().SetByte(offset, 0);
    WritePreferences();
    return int16(0);
}

std::optional<int16> HandleSetAssetFolders(EngineRequest& request)
{
    // The folder is optional: without it the request changes just the option bytes.
    if (const IDFile* folder = request.ArgAs<const IDFile>(0)) {
        const std::string path = folder->GetPath();
        std::error_code ec;
        // With the error_code overload a path that cannot be examined counts as no directory
        // instead of throwing out of the handler.
        if (path.empty() || !std::filesystem::is_directory(path, ec))
            return kNoSuchFolder;
        // A path as long as the slot is refused too, since the slot needs one byte for the closing
        // NUL that SamePathIgnoringCase relies on.
        if (path.size() >= size_t(kPrefsAssetFolderSize))
            return kNoSuchFolder;
        int32 slot = -1;
        // Stops at the first slot that is free or already holds this folder, so adding a folder
        // again takes no second slot. This counts on the slots being filled from the front without
        // gaps, as this handler and the clearing one leave them.
        for (int32 k = 0; k < kAssetFolderCount && slot < 0; ++k)
            if (AssetFolderSlot(k)[0] == 0 || SamePathIgnoringCase(path, AssetFolderSlot(k)))
                slot = k;
        // Leaves before the option bytes are taken, so a full list also means that no option
        // changes and the file is not written.
        if (slot < 0)
            return kAssetFoldersFull;
        // A slot found by its path keeps the spelling it was first stored with. A free one is
        // zeroed first, which supplies the NUL that memcpy does not copy.
        if (AssetFolderSlot(slot)[0] == 0) {
            std::memset(AssetFolderSlot(slot), 0, kPrefsAssetFolderSize);
            std::memcpy(AssetFolderSlot(slot), path.data(), path.size());
        }
    }
    // The options start at argument 1 here because argument 0 is the folder; in the getter they
    // start at 0 and the list is argument 4.
    for (int32 k = 0; k < int32(std::size(kAssetOptionBytes)); ++k)
        TakeFlag(request.ArgAs<const uint8>(1 + k), kAssetOptionBytes[k]);
    WritePreferences();
    return int16(0);
}

std::optional<int16> HandleGetAssetFolders(EngineRequest& request)
{
    for (int32 k = 0; k < int32(std::size(kAssetOptionBytes)); ++k)
        PutFlag(request.ArgAs<uint8>(k), kAssetOptionBytes[k]);
    if (auto* folders = request.ArgAs<K2Vector<PMString>>(4)) {
        // The caller's list is replaced, not extended, and free slots are left out, so it may come
        // back empty.
        folders->clear();
        for (int32 k = 0; k < kAssetFolderCount; ++k) {
            const char* slot = AssetFolderSlot(k);
            // strnlen keeps the read inside the slot even if the stored bytes have no closing NUL.
            if (slot[0] != 0)
                folders->push_back(PMString::FromUTF8(std::string(slot, strnlen(slot, kPrefsAssetFolderSize))));
        }
    }
    return int16(0);
}

// ---- Work files ------------------------------------------------------------------------

// Each later step runs only while the result is still 0.
std::optional<int16> HandleDeleteWorkFiles(EngineRequest& request)
{
    int16 result = 0;
    const uint8* indexFiles = request.ArgAs<const uint8>(0);
    const uint8* tempFiles = request.ArgAs<const uint8>(1);
    if (indexFiles && *indexFiles)
        result = int16(DeletePluginSubfolder(kIndexFilesFolderName));
    if (result == 0 && tempFiles && *tempFiles)
        result = int16(DeletePluginSubfolder(kTempFilesFolderName));

    const int32* definitions = request.ArgAs<const int32>(2);
    if (result == 0 && definitions && *definitions != 0) {
        if (*definitions == kActionReset) {
            // The status is handed from call to call, and the definition is selected just when it
            // is still 0 after saving.
            int16 status = ResetRecordDefinitions(0);
            status = SaveRecordDefinitions(status);
            const uint8 first[1] = {0};
            result = status != 0 ? status : SelectRecordDefinition(first);
        } else if (*definitions == kActionReload) {
            // Read back as the file is: a reload never empties it.
            Str255 chosen = {0};
            int16 status = DisposeRecordDefinitions(0);
            status = LoadRecordDefinitions(0, chosen, status);
            status = SaveRecordDefinitions(status);
            result = status != 0 ? status : SelectRecordDefinition(chosen);
        } else {
            result = kUnknownDefinitionsAction;
        }
    }

    const int32* prefs = request.ArgAs<const int32>(3);
    // An action of 0, like a missing argument, means nothing to do. An unknown action gives -6041,
    // but deletions and definition changes made above stay done.
    if (result == 0 && prefs && *prefs != 0) {
        if (*prefs == kActionReset)
            ResetPreferencesToDefaults();
        else if (*prefs == kActionReload)
            ResetPreferencesOnNextStart();
        else
            result = kUnknownPrefsAction;
    }
    return result;
}
