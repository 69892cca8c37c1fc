// The engine's settings record, its defaults and its file (see AppPrefs.h),
// and the VXCVAppPrefs object on the session workspace.
#include "engine/shell/AppPrefs.h"

#include <cstring>

#include "common/BaseFolder.h"
#include "common/FileLayer.h"
#include "common/SettingsFile.h"
#include "common/StringHelpers.h"
#include "engine/shell/Alerts.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/MessageKeys.h"
#include "engine/shell/VXCVIDs.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/FileUtils.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IPMStream.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/IWorkspace.h"

namespace {

// Keeps one settings record in static memory and moves it whole between memory and disk. At start
// ReadPreferences either takes the stored record or builds the defaults from the offset tables
// below and writes them. Later changes are made in place through GetAppPrefs and reach the disk
// only through WritePreferences, which fetches the path anew from GetPreferencesFilePath. Both
// whole-record resets end in that write, while ResetDriverTable changes memory alone. VXCVAppPrefs
// shares none of this: it holds two numbers and a heap block of its own, stored through the
// workspace's persistence.
appPrefsRec gAppPrefs;
// A settings file that cannot be written is said when writing starts to
// fail, not at every change after it; a write that succeeds, or the next
// start, makes it said again.
bool gWriteFailureSaid = false;

constexpr const char* kNoneTextKey = "0x1B9E00kVXCVDefaultNoneString";
// The default record's name of the built-in driver entry; start-up replaces it
// by the translated text. 0xA8 is the registered sign in the platform encoding.
constexpr const char* kBuiltInDriverDefaultName = "PostScript\xA8 Driver Not Installed";

// Offsets in these tables count from the start of the record. The record is cleared before the
// tables are applied, so a default of 0 needs no entry.
struct ByteDefault {
    int32 offset;
    uint8 value;
};
struct Int16Default {
    int32 offset;
    int16 value;
};
struct Int32Default {
    int32 offset;
    int32 value;
};
// fieldSize counts the length byte and is what keeps a text out of its neighbour: the field at
// 22813 is 67 bytes wide and ends right where the int32 at 22880 begins.
struct TextDefault {
    int32 offset;
    int32 fieldSize;
    const char* text;
};
// A default that differs between mode 0 (Corvane) and mode 1 (Tarifex).
struct ModeDefault {
    int32 offset;
    int32 width;   // 1 or 4
    int32 mode0;
    int32 mode1;
};

constexpr ByteDefault kByteDefaults[] = {
    {3124, 1}, {3125, 1}, {3134, 1}, {3138, 1}, {3140, 1}, {3142, 1}, {3143, 1}, {3146, 1},
    {3147, 1}, {3148, 1}, {3153, 1}, {3154, 1}, {3160, 1}, {5918, 0x04}, {7180, 1}, {8889, 1},
    {8890, 1}, {8891, 1}, {9016, 1}, {9032, 1}, {9033, 1}, {9034, 1}, {9035, 1}, {9037, 1},
    {9039, 1}, {9044, 1}, {9045, 1}, {9052, 1}, {9053, 1}, {9055, 1}, {19302, 1}, {19305, 1},
    {19329, 1}, {19330, 1}, {19331, 1}, {19333, 1},
    // Mode flags A-D kept for mode 0 and for mode 1.
    {19877, 1}, {19878, 0}, {19879, 1}, {19880, 1}, {19881, 0}, {19882, 1}, {19883, 0}, {19884, 0},
    {19896, 1}, {19897, 1}, {19898, 1}, {19914, 1}, {19922, 1}, {19958, 1}, {19962, 1}, {19966, 1},
    {19967, 1}, {19969, 1}, {19970, 1}, {19971, 1}, {19972, 1}, {19973, 1}, {19974, 1}, {19975, 1},
    {19976, 1}, {19977, 1}, {19980, 1}, {19995, 1}, {19996, 1}, {20007, 1}, {20008, 1}, {20009, 1},
    {20010, 1}, {20011, 1}, {20013, 1}, {20275, 1}, {20965, 1}, {21276, 1}, {21277, 1}, {21278, 1},
    {22388, 1}, {22389, 1}, {22390, 1}, {22391, 1}, {22401, 1}, {22681, 1}, {24388, 1}, {24389, 1},
    {24390, 1}, {24402, 0x01}, {24403, 0x00}, {24404, 0x02}, {24405, 0x0D}, {24406, 10}, {24864, 1},
    {24865, 1}, {24894, 1}, {26444, '0'},
};

constexpr Int16Default kInt16Defaults[] = {
    {3126, 12}, {3130, 1}, {3136, 1}, {3158, 1}, {9018, 2}, {9040, 1}, {9042, 1}, {9050, 2},
    {19356, -1}, {19874, 1}, {19892, 1}, {19964, 1}, {19978, 1}, {19998, 2}, {20000, 2}, {20002, 2},
    {20004, 2}, {20014, 1}, {20286, 2}, {20288, 1}, {20296, 1}, {20554, 1}, {20814, 1}, {20820, 3},
    {20824, 1}, {20862, 1}, {20930, 1}, {22376, 1}, {22378, 1}, {24396, 1}, {24398, 1}, {24872, 1},
    {24874, 1}, {24876, 1}, {26460, 1},
};

constexpr Int32Default kInt32Defaults[] = {
    {6250, 2}, {8892, 1}, {9028, 5}, {19336, -1}, {19340, -1}, {19344, 100}, {19348, -1},
    {19352, -1}, {19916, 2}, {20816, 20}, {22392, 1}, {22396, 1}, {22416, 1}, {22676, 1},
    {22880, kBuiltInDriverFormatId}, {24392, 99}, {24412, 1}, {24880, 1}, {24884, 1}, {24888, 72},
    {26448, 1}, {26452, 1}, {26476, 1}, {26736, 1}, {27768, 4}, {28800, 1}, {29832, 1},
};

constexpr TextDefault kTextDefaults[] = {
    {5958, 32, "0"}, {9020, 4, "_"}, {9046, 4, "!"}, {19923, 34, "Document"}, {19981, 8, "ttxt"},
    {20276, 8, ".P"}, {22312, 64, ".eps"}, {22683, 64, "Copies"}, {22748, 64, "Job Name"},
    {22813, 67, "textrim"}, {24544, 32, "Untitled"},
};

// The first four rows must agree with the slots in kByteDefaults: mode 0 gives flags A-D as 1, 0,
// 1, 1, as at 19877-19880, and mode 1 gives 0, 1, 0, 0, as at 19881-19884.
constexpr ModeDefault kModeDefaults[] = {
    {kPrefsModeFlagA, 1, 1, 0}, {kPrefsModeFlagB, 1, 0, 1}, {kPrefsModeFlagC, 1, 1, 0},
    {kPrefsModeFlagD, 1, 1, 0}, {3150, 1, 1, 0}, {8881, 1, 1, 0}, {22380, 1, 1, 0},
    {22384, 4, 16777216, 0},   // 256.0 in 16.16 fixed point
};

// The translated texts of the six data-default entries, text then picture.
constexpr const char* kTextDefaultKeys[kPrefsDefaultEntryCount] = {
    "0x1B9E00kVXCVDefaultNoDataString",          "0x1B9E00kVXCVDefaultNoMatchString",
    "0x1B9E00kVXCVDefaultBadTagString",          "0x1B9E00kVXCVDefaultMissingArticleString",
    "0x1B9E00kVXCVDefaultEOFString",             "0x1B9E00kVXCVDefaultStackPadString",
};
// Only the fourth key differs from the text list (missing picture instead of missing article). The
// order must follow the entry order, since the index gives the offset.
constexpr const char* kPictureDefaultKeys[kPrefsDefaultEntryCount] = {
    "0x1B9E00kVXCVDefaultNoDataString",          "0x1B9E00kVXCVDefaultNoMatchString",
    "0x1B9E00kVXCVDefaultBadTagString",          "0x1B9E00kVXCVDefaultMissingPictureString",
    "0x1B9E00kVXCVDefaultEOFString",             "0x1B9E00kVXCVDefaultStackPadString",
};

struct FileExtensionDefault {
    int32 formatCode;
    const char* extension;
};
// Fills the first six of the ten slots; the other four keep format code 0 from the clearing. The
// longest extension here takes 6 of its 8 bytes with the length byte.
constexpr FileExtensionDefault kFileExtensionDefaults[] = {
    {1, ".indd"}, {2, ".eps"}, {3, ".pdf"}, {4, ".ps"}, {5, ".ppml"}, {7, ".vps"},
};

// Fields of the none text, by offset and width.
constexpr TextDefault kNoneTextFields[] = {{3162, 32, nullptr}, {3194, 40, nullptr}, {3234, 584, nullptr}};

// Bytes that the first form of the reset keeps.
struct ByteRange {
    int32 first;
    int32 last;
};
// Both ends are inclusive. The middle range covers kPrefsCopyFitAnswered (19904), so a reset
// during a run does not lose the probe's answer.
constexpr ByteRange kResetKeptBytes[] = {{19900, 19901}, {19903, 19906}, {19909, 19910}};

// The translation goes through a full Str255 first because its length is not known here; SetPStr
// then cuts it to the field.
void SetTranslatedPStr(int32 offset, const char* key, int32 fieldSize)
{
    Str255 text;
    GetTranslatedPStr(key, text);
    gAppPrefs.SetPStr(offset, text, fieldSize);
}

// Whether the bytes are a record this version of the engine wrote: the name
// is exactly "Vellanix" (no longer text that merely starts so) and the
// version is current.
bool IsCurrentRecord(const uint8* bytes)
{
    const size_t length = std::strlen(kAppPrefsSignature);
    // The length byte is compared first, so a longer name that begins with the same eight letters
    // fails before its text is looked at.
    if (bytes[kPrefsName] != length || std::memcmp(bytes + kPrefsName + 1, kAppPrefsSignature, length) != 0)
        return false;
    // A record marked by ResetPreferencesOnNextStart holds -1 here and so fails this test, even
    // though its name matches.
    int32 version;
    std::memcpy(&version, bytes + kPrefsVersion, sizeof(version));
    return version == kAppPrefsVersion;
}

void MakeFolder(IDFile& folder)
{
    FileUtils::CreateFolderIfNeeded(folder, true);
}

}  // namespace

// ---- appPrefsRec ---------------------------------------------------------------

int16 appPrefsRec::GetInt16(int32 offset) const
{
    // Copied byte by byte because an offset need not suit the type: the int32 at 6250 is not on a
    // multiple of four. The offset is not checked, so the caller must keep the whole value inside
    // the record.
    int16 v;
    std::memcpy(&v, bytes + offset, sizeof(v));
    return v;
}

void appPrefsRec::SetInt16(int32 offset, int16 value) { std::memcpy(bytes + offset, &value, sizeof(value)); }

int32 appPrefsRec::GetInt32(int32 offset) const
{
    int32 v;
    std::memcpy(&v, bytes + offset, sizeof(v));
    return v;
}

void appPrefsRec::SetInt32(int32 offset, int32 value) { std::memcpy(bytes + offset, &value, sizeof(value)); }

void appPrefsRec::SetPStr(int32 offset, ConstStringPtr text, int32 fieldSize)
{
    // A Pascal text takes at most 256 bytes, a length byte and 255 characters. The none text's
    // 584-byte field is therefore written in its first 256 bytes at most.
    PStrCopyMax(bytes + offset, text, fieldSize > 256 ? 256 : fieldSize);
}

void appPrefsRec::SetPStr(int32 offset, const char* text, int32 fieldSize)
{
    // The unsigned buffer selects the Pascal overload below, which does the cutting.
    Str255 p;
    CStrToPStr(p, text);
    SetPStr(offset, p, fieldSize);
}

appPrefsRec& GetAppPrefs() { return gAppPrefs; }

// ---- Defaults ----------------------------------------------------------------

void SetDefaultPreferences()
{
    // Must come first: it frees the unused table slots, and since SetPStr leaves the rest of a
    // field alone, it also removes what a longer earlier text would leave behind.
    std::memset(gAppPrefs.bytes, 0, sizeof(gAppPrefs.bytes));
    gAppPrefs.SetPStr(kPrefsName, kAppPrefsSignature, 32);
    gAppPrefs.SetInt32(kPrefsVersion, kAppPrefsVersion);

    // Each entry is a flag byte and a 256-byte text. For i = 5 the text entry starts at 40 + 5 *
    // 257 = 1325 and the picture entry at 2867, which ends at 3123, just before the first single
    // option at 3124.
    for (int32 i = 0; i < kPrefsDefaultEntryCount; ++i) {
        const int32 text = kPrefsTextDefaults + i * kPrefsDefaultEntrySize;
        const int32 picture = kPrefsPictureDefaults + i * kPrefsDefaultEntrySize;
        gAppPrefs.SetByte(text, 1);
        SetTranslatedPStr(text + 1, kTextDefaultKeys[i], 256);
        gAppPrefs.SetByte(picture, 1);
        SetTranslatedPStr(picture + 1, kPictureDefaultKeys[i], 256);
    }
    for (const TextDefault& f : kNoneTextFields)
        SetTranslatedPStr(f.offset, kNoneTextKey, f.fieldSize);

    for (const ByteDefault& d : kByteDefaults)
        gAppPrefs.SetByte(d.offset, d.value);
    for (const Int16Default& d : kInt16Defaults)
        gAppPrefs.SetInt16(d.offset, d.value);
    for (const Int32Default& d : kInt32Defaults)
        gAppPrefs.SetInt32(d.offset, d.value);
    for (const TextDefault& d : kTextDefaults)
        gAppPrefs.SetPStr(d.offset, d.text, d.fieldSize);

    // The mode is read at this moment, so it has to be set before defaults are made. A mode other
    // than kTarifexMode gets the mode 0 column.
    const bool tarifex = GetCurrentProductMode() == kTarifexMode;
    for (const ModeDefault& d : kModeDefaults) {
        const int32 value = tarifex ? d.mode1 : d.mode0;
        // The width decides the store: 16777216 cut to a byte would become 0, and a four-byte
        // store of a flag would overwrite the three bytes after it.
        if (d.width == 1)
            gAppPrefs.SetByte(d.offset, uint8(value));
        else
            gAppPrefs.SetInt32(d.offset, value);
    }

    // Code and extension fill 4 + 8 = 12 bytes, so the second entry starts at 8908.
    int32 at = kPrefsFileExtensions;
    for (const FileExtensionDefault& e : kFileExtensionDefaults) {
        gAppPrefs.SetInt32(at, e.formatCode);
        gAppPrefs.SetPStr(at + 4, e.extension, 8);
        at += kPrefsFileExtensionEntrySize;
    }

    // Format id 1000 is also the selected id stored at 22880, so a default record selects this
    // entry. The other nine entries stay free with id 0.
    gAppPrefs.SetInt32(kPrefsDriverTable + kDriverEntryFormatId, kBuiltInDriverFormatId);
    gAppPrefs.SetInt16(kPrefsDriverTable + kDriverEntryEnabled, 1);
    gAppPrefs.SetPStr(kPrefsDriverTable + kDriverEntryName, kBuiltInDriverDefaultName, 64);
}

// ---- The file ----------------------------------------------------------------

void GetPreferencesFilePath(char* path)
{
    if (!path)
        return;
    IDFile folder;
    GetBaseFolder(&folder);
    // The base folder is made before Config is added, and Config before the file name is added,
    // because from then on the object names the file and no longer a folder.
    MakeFolder(folder);
    FileUtils::AppendPath(&folder, PMString(kAppPrefsFolderName));
    MakeFolder(folder);
    FileUtils::AppendPath(&folder, PMString(kAppPrefsFileName));
    const std::string& p = folder.GetPath();
    // A path exactly as long as the buffer is refused too, as its closing zero needs one more
    // byte. The empty path left instead makes WritePreferences skip the file and report a failure.
    if (p.size() >= size_t(kPathBufferSize)) {
        path[0] = 0;
        return;
    }
    std::memcpy(path, p.c_str(), p.size() + 1);
}

int16 ReadPreferences()
{
    gWriteFailureSaid = false;
    char path[kPathBufferSize];
    GetPreferencesFilePath(path);

    // A file that is not taken is kept beside itself before the defaults
    // replace it, and that is said (in the log during module-driven runs).
    const SettingsFileRead read =
        ReadSettingsFile(path, gAppPrefs.bytes, kAppPrefsSize, IsCurrentRecord, TellOperator);
    if (read.state == SettingsFileState::Taken)
        return 0;
    // Only a record marked for reset is replaced without a warning.
    if (read.state == SettingsFileState::Damaged)
        CAlert::WarningAlert(PMString(kAppPrefsResetWarningKey));

    // Clears the whole record first, so nothing that the refused file may have left in the buffer
    // survives.
    SetDefaultPreferences();
    std::memset(gAppPrefs.bytes + kPrefsReservedTail, 0, kPrefsReservedTailSize);
    // Saved at once so that the next start finds a current record. If the write fails, the engine
    // still runs on the defaults in memory.
    WritePreferences();
    return 0;
}

int16 WritePreferences()
{
    char path[kPathBufferSize];
    GetPreferencesFilePath(path);
    bool written = false;
    int16 fd = -1;
    if (path[0] && FileCreate(path, kAnyFileCode, kAnyFileCode, nullptr, 0) == 0 &&
        FileOpen(path, 2, &fd, nullptr, 0) == 0) {
        // count goes in as the wanted size and is checked again afterwards, so a short write
        // counts as a failure. The file is closed either way.
        int32 count = kAppPrefsSize;
        written = FileWrite(fd, gAppPrefs.bytes, &count, nullptr, 0) == 0 && count == kAppPrefsSize;
        FileClose(fd);
    }
    if (written) {
        gWriteFailureSaid = false;
    } else if (!gWriteFailureSaid) {
        gWriteFailureSaid = true;
        PMString text(GetErrKey(kPrefsNotWrittenErr));
        // The text is translated before the path replaces its parameter, then marked as not
        // translatable so that the finished sentence is not looked up as a key.
        text.Translate();
        const PMString where = PMString::FromUTF8(path);
        ReplaceParams(text, &where);
        text.SetTranslatable(false);
        TellOperator(text);
    }
    return 0;
}

void ResetPreferencesToDefaults()
{
    // The whole record is copied because SetDefaultPreferences clears it in place. Each range is
    // then put back at its own offset; 19903-19906 gives 19906 - 19903 + 1 = 4 bytes.
    uint8 kept[kAppPrefsSize];
    std::memcpy(kept, gAppPrefs.bytes, sizeof(kept));
    SetDefaultPreferences();
    for (const ByteRange& r : kResetKeptBytes)
        std::memcpy(gAppPrefs.bytes + r.first, kept + r.first, size_t(r.last - r.first + 1));
    WritePreferences();
}

void ResetPreferencesOnNextStart()
{
    // Only the version changes, so this run keeps its settings. The mark stays in memory and goes
    // along with later saves, unless SetDefaultPreferences puts the current version back.
    gAppPrefs.SetInt32(kPrefsVersion, kAppPrefsResetVersion);
    WritePreferences();
}

void ResetDriverTable()
{
    uint8* table = gAppPrefs.bytes + kPrefsDriverTable;
    // Clears 84 * 10 = 840 bytes. The selected format id lies before the table and is not touched,
    // and saving is left to the caller.
    std::memset(table, 0, size_t(kPrefsDriverEntrySize) * kPrefsDriverEntryCount);
    gAppPrefs.SetInt32(kPrefsDriverTable + kDriverEntryFormatId, kBuiltInDriverFormatId);
    gAppPrefs.SetInt16(kPrefsDriverTable + kDriverEntryEnabled, 1);
    PMString name(kBuiltInDriverNameKey);
    name.Translate();
    // The limit here counts characters without the length byte, 63 for a 64-byte field.
    PMStringToPStr(name, gAppPrefs.PStr(kPrefsDriverTable + kDriverEntryName), 63);
}

// ---- VXCVAppPrefs --------------------------------------------------------------

namespace {

// The session workspace's database, or null when there is none.
IDataBase* WorkspaceDataBase()
{
    ISession* session = GetExecutionContextSession();
    if (!session)
        return nullptr;
    InterfacePtr<IWorkspace> workspace(session->QueryWorkspace());
    return workspace ? workspace->GetDataBase() : nullptr;
}

// Owns fBlob, a block from NewPtr, and hands out copies only. Setters do nothing without a
// workspace database, and call PreDirty before the first field changes so that the old state can
// still be recorded.
class VXCVAppPrefs : public CPMUnknown<IVXCVAppPrefs> {
public:
    explicit VXCVAppPrefs(IPMUnknown* boss) : CPMUnknown<IVXCVAppPrefs>(boss) {}
    ~VXCVAppPrefs() override
    {
        if (fBlob)
            DisposePtr(fBlob);
    }

    int16 GetValueA() const override { return fValueA; }
    void SetValueA(int16 value) override { SetValue(fValueA, value); }
    int16 GetValueB() const override { return fValueB; }
    void SetValueB(int16 value) override { SetValue(fValueB, value); }

    void SetPrefsData(Ptr block) override
    {
        if (!WorkspaceDataBase())
            return;
        PreDirty();
        if (fBlob)
            DisposePtr(fBlob);
        // Both fields say "no blob" before the new allocation, so a failure there leaves no
        // pointer to the disposed block.
        fBlob = nullptr;
        fSize = -1;
        // The size is taken from the block itself, so it must be a pointer block of the memory
        // manager. With no block, a zero-length one is allocated and fSize stays -1.
        const Size size = block ? GetPtrSize(block) : 0;
        fBlob = NewPtr(size);
        if (!fBlob)
            return;
        if (block) {
            std::memcpy(fBlob, block, size_t(size));
            fSize = int32(size);
        }
    }

    Ptr GetPrefsData() const override
    {
        // fSize tells the cases apart: -1 means no blob even if a zero-length block is held, while
        // 0 is an empty blob and is still copied.
        if (!fBlob || fSize == -1)
            return nullptr;
        Ptr copy = NewPtr(fSize);
        if (copy)
            std::memcpy(copy, fBlob, size_t(fSize));
        return copy;
    }

    // Serves both reading and writing, so the order of the transfers is the stored format: two
    // values, the size, then the bytes. Changing it would make stored workspaces unreadable.
    void ReadWrite(IPMStream* s, ImplementationID)
    {
        s->XferInt16(fValueA);
        s->XferInt16(fValueB);
        s->XferInt32(fSize);
        if (s->IsReading()) {
            if (fBlob)
                DisposePtr(fBlob);
            // A stored size of -1 becomes a zero-length block, so no bytes are transferred below
            // and fSize keeps its -1.
            fBlob = NewPtr(fSize > 0 ? fSize : 0);
            if (!fBlob) {
                // Cannot hold what the stream carries: keep no blob and stop
                // the stream rather than read the bytes as the next field.
                fSize = -1;
                s->SetStreamState(kStreamStateFailure);
                return;
            }
        }
        const int32 n = fBlob ? int32(GetPtrSize(fBlob)) : 0;
        if (n > 0)
            s->XferByte(reinterpret_cast<uchar*>(fBlob), n);
    }

private:
    void SetValue(int16& field, int16 value)
    {
        // Setting the value already held returns before PreDirty, so it does not mark the
        // workspace as changed.
        if (field == value || !WorkspaceDataBase())
            return;
        PreDirty();
        field = value;
    }

    int16 fValueA = 0;
    int16 fValueB = 1;
    int32 fSize = -1;
    Ptr fBlob = nullptr;
};
// The persistent form of the macro is needed for ReadWrite to be called.
CREATE_PERSIST_PMINTERFACE(VXCVAppPrefs, kVXCVAppPrefsImpl);

}  // namespace
