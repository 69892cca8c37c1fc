// The linear bar-code plug-in's shell (see BarCodeModule.h).
#include "barcodes/symbol1d/BarCodeModule.h"

#include <cstring>
#include <string>

#include "barcodes/symbol1d/BarCodeEncoding.h"
#include "barcodes/symbol1d/BarCodeIDs.h"
#include "common/BaseFolder.h"
#include "common/FileLayer.h"
#include "common/HostApplication.h"
#include "common/ModuleBus.h"
#include "common/SettingsFile.h"
#include "common/StringHelpers.h"
#include "platform/mac/MacTypes.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/FileUtils.h"
#include "platform/sdk/IDFile.h"
#include "platform/sdk/IDialogMgr.h"

namespace {

using namespace barcode_request;

// Answers the plug-in's requests and keeps the two tables they depend on. A message carries an
// untyped record, and DispatchBarCodeMessage picks the handler that reads its fields and writes
// its answers at fixed offsets. The handlers share the type table, while the settings bytes serve
// the encoders through BarCodePrefs. StartBarCodePlugIn has to run before the first request,
// because it loads the settings and builds the table.
constexpr int32 kPathRoom = 1024;
constexpr int32 kDialogResource = 251;
constexpr int32 kModalDialog = 0;
constexpr const char* kSignature = "Bar Code Module";

// The constant form of a type, from which BuildBarCodeTypeTable makes the record. keyMiddle goes
// between the string key's prefix and "Key". The flags are merely passed on to request 1104.
struct TypeRow {
    int16 code;
    const char* keyword;
    const char* keyMiddle;
    int16 flag1, flag2, flag3;
};
// Rows 0 to 14: the older keyword family; 15 to 26 the newer one. Order
// decides between keywords where one begins another.
constexpr TypeRow kTypeRows[] = {
    {1, "_BARCODE_POSTNET_", "PostNetLegacy", 0, 0, 0},
    {2, "_BARCODE_USPS_IM_", "2", 0, 0, 0},
    {3, "_BARCODE_CODABAR_", "CodabarLegacy", 0, 0, 0},
    {4, "_BARCODE_CODE128A_", "Code128ALegacy", 0, 0, 0},
    {5, "_BARCODE_CODE128B_", "Code128BLegacy", 0, 0, 0},
    {6, "_BARCODE_CODE128C_", "Code128CLegacy", 0, 0, 0},
    {7, "_BARCODE_CODE39_", "Code39Legacy", 0, 0, 0},
    {8, "_BARCODE_CODE39ASCII_", "Code39ASCIILegacy", 0, 0, 0},
    {10, "_BARCODE_EAN13_", "EAN13Legacy", 0, 0, 0},
    {11, "_BARCODE_I2OF5_", "I2OF5Legacy", 0, 0, 0},
    {12, "_BARCODE_I2OF5TEXT_", "I2OF5TextLegacy", 0, 0, 0},
    {13, "_BARCODE_JAN13_", "JAN13Legacy", 0, 0, 0},
    {14, "_BARCODE_MSIPLESSEY_", "MSILegacy", 0, 0, 0},
    {15, "_BARCODE_UPCA_", "UPCALegacy", 0, 0, 0},
    {16, "_BARCODE_UPCE_", "UPCELegacy", 0, 0, 0},
    {20, "_ZPX_BARCODE_CODABAR_", "3", 0, 0, 1},
    {21, "_ZPX_BARCODE_CODE39_", "7", 1, 1, 1},
    {22, "_ZPX_BARCODE_CODE128_", "Code128", 0, 1, 0},
    {9, "_BARCODE_EAN8_", "23", 0, 1, 0},
    {23, "_ZPX_BARCODE_EAN13_", "9", 0, 1, 0},
    {25, "_ZPX_BARCODE_I2OF5_TEXT_", "11", 1, 1, 0},
    {24, "_ZPX_BARCODE_I2OF5_", "10", 1, 1, 1},
    {26, "_ZPX_BARCODE_JAN13_", "12", 0, 1, 0},
    {27, "_ZPX_BARCODE_MSI_", "13", 0, 1, 1},
    {28, "_ZPX_BARCODE_UPCA_", "14", 0, 1, 0},
    {29, "_ZPX_BARCODE_UPCE_", "15", 0, 1, 0},
    {30, "_ZPX_BARCODE_POSTNET_", "1", 0, 0, 0},
};

// kTypeRows fills 27 of the 30 rows; the rest keep code 0, which marks the end for lookups.
BarCodeTypeRecord gTable[kBarCodeTypeRows];
// Kept as raw bytes in the layout of the file, so it is read and written in one piece.
uint8 gPrefs[barcode_prefs::kSize];

// Copies the bytes instead of casting the pointer, so the offset need not be aligned for T. T must
// be a plain type that can be copied bytewise.
template <class T>
T At(const void* area, size_t offset)
{
    T value;
    std::memcpy(&value, static_cast<const uint8*>(area) + offset, sizeof value);
    return value;
}

// T decides how many bytes are written, so calls name it: a bare literal 1 would be an int and
// overwrite the bytes after a one-byte field.
template <class T>
void Put(void* area, size_t offset, T value)
{
    std::memcpy(static_cast<uint8*>(area) + offset, &value, sizeof value);
}

void SetDefaultPrefs()
{
    using namespace barcode_prefs;
    // Fields not set below, such as the Code 39 ones and the second MSI mode, thus default to 0.
    std::memset(gPrefs, 0, sizeof gPrefs);
    // Signature and version are what IsOwnRecord looks for; without them the saved defaults would
    // be rejected at the next start.
    CStrToPStr(gPrefs, kSignature);
    Put<int32>(gPrefs, 32, kVersion);
    CStrToPStr(gPrefs + 48, "Test Data");
    Put<uint8>(gPrefs, 306, 1);
    Put<uint8>(gPrefs, kI2of5Check, 1);
    Put<int16>(gPrefs, kMSIFirst, 1);
    Put<uint8>(gPrefs, kCodabarStart, 'A');
    Put<uint8>(gPrefs, kCodabarStop, 'D');
}

bool IsOwnRecord(const uint8* bytes)
{
    const size_t n = std::strlen(kSignature);
    // The first byte is a Pascal length, here 15, followed by the text. A record of another
    // version is refused as a whole, not converted.
    return bytes[0] == n && std::memcmp(bytes + 1, kSignature, n) == 0 &&
           At<int32>(bytes, 32) == barcode_prefs::kVersion;
}

// (base folder)/Config/ZPX Bar Code Module.prf, Config made when `make`.
std::string PrefsPath(bool make)
{
    IDFile folder;
    GetBaseFolder(&folder);
    FileUtils::AppendPath(&folder, PMString("Config"));
    // Must come before the file name is appended, while folder still names the directory.
    if (make)
        FileUtils::CreateFolderIfNeeded(folder, true);
    FileUtils::AppendPath(&folder, PMString("ZPX Bar Code Module.prf"));
    const std::string& p = folder.GetPath();
    // A path of 1024 characters or more becomes empty, which SaveBarCodePrefs takes as a reason
    // not to write.
    return p.size() < size_t(kPathRoom) ? p : std::string();
}

// The record holds the address of a caller's string, and it may be null, so handlers test it
// before use.
const PMString* PMStringAt(const void* record, size_t offset) { return At<const PMString*>(record, offset); }
PMString* MutablePMStringAt(void* record, size_t offset) { return At<PMString*>(record, offset); }

int32 EncodeRequest(uint8* record)
{
    // The field points to the caller's block pointer, so the encoder can put a new block in its
    // place.
    Ptr* data = At<Ptr*>(record, kData);
    if (!data)
        return kBarCodeRefused;
    int32 length = At<int32>(record, kLength);
    // A negative length, or a length without a block, is treated as empty data.
    if (length < 0 || (length > 0 && !*data))
        length = 0;
    Str255 keyword;
    // Copies the length byte and the text, at most 256 bytes, which a Str255 just holds.
    std::memcpy(keyword, record + kKeyword, size_t(record[kKeyword]) + 1);
    const int32 status =
        EncodeLinearBarCode(data, keyword, &length, record[kConvertFlag], At<int16*>(record, kResolved),
                            record[kOptionFlag], MutablePMStringAt(record, kHint), At<double>(record, kRatio));
    // Written back whatever the status, because a refusal also replaces the data, with its error
    // text.
    Put<int32>(record, kLength, length);
    return status;
}

void GetLegacyBarCodeKeyword(uint8* record)
{
    // Set first, so an index outside the older family answers with an empty keyword.
    record[kKeyword] = 0;
    const int16 index = At<int16>(record, kTypeIndex);
    if (index >= 0 && index <= 14 && gTable[index].code != 0)
        std::memcpy(record + kKeyword, gTable[index].keyword, size_t(gTable[index].keyword[0]) + 1);
}

void GetBarCodeTypeInfo(uint8* record)
{
    PMString* name = MutablePMStringAt(record, kData);
    if (name)
        name->Clear();
    const int16 index = At<int16>(record, kTypeIndex);
    // Index 0 to 14 stands for rows 15 to 29, the newer family: index 1 is row 16, Code 39, with
    // flags 1, 1, 1. Indexes 12 to 14 meet empty rows and return with the name cleared and the
    // flags untouched.
    if (index < 0 || index > 14 || gTable[index + 15].code == 0)
        return;
    const BarCodeTypeRecord& row = gTable[index + 15];
    if (name)
        *name = row.name;
    if (int16* f = At<int16*>(record, kResolved))
        *f = row.typeFlag1;
    if (int16* f = At<int16*>(record, kHint))
        *f = row.typeFlag2;
    if (int16* f = At<int16*>(record, kFlag3))
        *f = row.typeFlag3;
}

void FindBarCodeKeyword(uint8* record)
{
    PMString* out = MutablePMStringAt(record, kResolved);
    if (!out)
        return;
    // Cleared before the search, so text that matches no type gives an empty keyword.
    out->Clear();
    const PMString* text = PMStringAt(record, kData);
    if (!text)
        return;
    for (const BarCodeTypeRecord& row : gTable) {
        // The names were translated when the table was built, so the text must be the displayed
        // name, not its string key.
        if (row.name == *text) {
            out->SetPString(row.keyword);
            out->SetTranslatable(false);
            return;
        }
    }
}

int32 GetBarCodeTypeText(uint8* record)
{
    const PMString* keyword = PMStringAt(record, kData);
    Str255 wanted;
    wanted[0] = 0;
    if (keyword)
        PMStringToPStr(*keyword, wanted, 255);
    for (const BarCodeTypeRecord& row : gTable) {
        // The whole keyword must match here, unlike in FindBarCodeTypeCode, where text may follow
        // it. Without a match the answer is -1 and the output string is left as it was.
        if (row.keyword[0] == wanted[0] && std::memcmp(row.keyword + 1, wanted + 1, wanted[0]) == 0) {
            if (PMString* out = MutablePMStringAt(record, kResolved))
                *out = row.name;
            return 0;
        }
    }
    return -1;
}

void OpenBarCodeModuleDialog()
{
    if (IDialog* dialog = CreatePlugInDialog(barcode_ids::kPrefix, kDialogResource, kModalDialog))
        dialog->Open();
}

}  // namespace

const BarCodeTypeRecord* BarCodeTypeTable() { return gTable; }

void BuildBarCodeTypeTable()
{
    // Emptying every row first lets the table be built again without leftovers.
    for (BarCodeTypeRecord& row : gTable)
        row = BarCodeTypeRecord{};
    int32 i = 0;
    // Keeps the order of kTypeRows, on which the row indexes of requests 1101 and 1104 rest. It
    // also puts "_ZPX_BARCODE_I2OF5_TEXT_" before "_ZPX_BARCODE_I2OF5_", which would otherwise
    // catch its keywords.
    for (const TypeRow& t : kTypeRows) {
        BarCodeTypeRecord& row = gTable[i++];
        row.code = t.code;
        CStrToPStr(row.keyword, t.keyword);
        row.name = PMString((std::string(barcode_keys::kTypeItemPrefix) + t.keyMiddle + "Key").c_str());
        row.name.Translate();
        row.typeFlag1 = t.flag1;
        row.typeFlag2 = t.flag2;
        row.typeFlag3 = t.flag3;
    }
}

const uint8* BarCodePrefs() { return gPrefs; }

void LoadBarCodePrefs()
{
    const std::string path = PrefsPath(true);
    // Only a whole record counts; anything else that was read is another's.
    const SettingsFileRead read = ReadSettingsFile(path.c_str(), gPrefs, int32(sizeof gPrefs), IsOwnRecord);
    if (read.state == SettingsFileState::Taken)
        return;
    // An absent file is normal at a first start and raises no alert; a file that was there but not
    // accepted does, since its settings are replaced.
    if (read.state != SettingsFileState::Absent) {
        PMString text(barcode_keys::kPrefsReset);
        text.Translate();
        CAlert::WarningAlert(text);
    }
    // Refills the whole buffer, which was the target of the read, and saves it so that the next
    // start finds a valid record.
    SetDefaultPrefs();
    SaveBarCodePrefs();
}

void SaveBarCodePrefs()
{
    const std::string path = PrefsPath(true);
    int16 fd = -1;
    // Any failure ends the save without a message; the settings in memory stay in use.
    if (path.empty() || FileCreate(path.c_str(), kAnyFileCode, kAnyFileCode, nullptr, 0) != 0 ||
        FileOpen(path.c_str(), 2, &fd, nullptr, 0) != 0)
        return;
    int32 count = barcode_prefs::kSize;
    FileWrite(fd, gPrefs, &count, nullptr, 0);
    FileClose(fd);
}

int32 DispatchBarCodeMessage(ModuleMessage* m)
{
    if (!m)
        return kModuleUnknownRequest;
    uint8* record = static_cast<uint8*>(m->reply);
    int32 status = 0;
    switch (m->requestCode) {
    // Requests 1100 and 1106 report a missing record as a failure; 1101, 1104 and 1105 then do
    // nothing and return 0.
    case 1100: status = record ? EncodeRequest(record) : kBarCodeRefused; break;
    case 1101:
        if (record)
            GetLegacyBarCodeKeyword(record);
        break;
    case 1102: OpenBarCodeModuleDialog(); break;
    // Accepted without any work, so it returns 0 and not kModuleUnknownRequest.
    case 1103: break;
    case 1104:
        if (record)
            GetBarCodeTypeInfo(record);
        break;
    case 1105:
        if (record)
            FindBarCodeKeyword(record);
        break;
    case 1106: status = record ? GetBarCodeTypeText(record) : -1; break;
    default: status = kModuleUnknownRequest; break;
    }
    // The status goes into the message as well as back to the caller, so both ways of reading it
    // agree.
    m->status = status;
    return status;
}

void StartBarCodePlugIn()
{
    DetectPlugInsConfigFolder();
    LoadBarCodePrefs();
    // LoadBarCodePrefs saves only after setting defaults; this call also writes back a record that
    // was accepted.
    SaveBarCodePrefs();
    BuildBarCodeTypeTable();
}

// The table and the settings are static arrays, so there is nothing to free here.
void StopBarCodePlugIn() {}
