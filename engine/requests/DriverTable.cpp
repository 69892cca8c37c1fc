// The output-driver table in the settings record, the probe answer and the
// registration requests (see DriverTable.h).
#include "engine/requests/DriverTable.h"

#include <cstring>

#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/PluginDialogs.h"

namespace {

constexpr int32 kDriverNameRoom = 64;   // length byte and 63 characters
constexpr const char* kVIPPDatabaseName = "Xerox VIPP (Database Mode)";
constexpr const char* kPrintStreamerName = "Xeikon PrintStreamer";

int32 EntryOffset(int32 index) { return kPrefsDriverTable + index * kPrefsDriverEntrySize; }

int32 EntryFormat(int32 index) { return GetAppPrefs().GetInt32(EntryOffset(index) + kDriverEntryFormatId); }

template <class T>
T RecordValue(const uint8* record, size_t offset)
{
    T value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

// The values every kind of entry keeps from the record, the rest zeroed so
// that a replaced entry carries nothing of the one before.
void ClearEntryWithValues(int32 index, int32 format, const uint8* record)
{
    appPrefsRec& prefs = GetAppPrefs();
    const int32 at = EntryOffset(index);
    std::memset(prefs.bytes + at, 0, kPrefsDriverEntrySize);
    prefs.SetInt32(at + kDriverEntryFormatId, format);
    prefs.SetInt32(at + kDriverEntryValue, RecordValue<int32>(record, kRegistrationValue));
    prefs.SetInt16(at + kDriverEntryKind, RecordValue<int16>(record, kRegistrationKind));
    prefs.SetInt16(at + kDriverEntryEnabled, RecordValue<int16>(record, kRegistrationEnabled));
    prefs.SetInt16(at + kDriverEntryOption, RecordValue<int16>(record, kRegistrationOption));
}

// An entry that only names a format: no driver behind it (module code 0).
void FillNamedFormat(int32 index, int32 format, const uint8* record, const char* name)
{
    ClearEntryWithValues(index, format, record);
    GetAppPrefs().SetPStr(EntryOffset(index) + kDriverEntryName, name, kDriverNameRoom);
}

void FillDriver(int32 index, int32 format, const uint8* record, bool addMenuEntry)
{
    ClearEntryWithValues(index, format, record);
    appPrefsRec& prefs = GetAppPrefs();
    const int32 at = EntryOffset(index);
    prefs.SetInt32(at + kDriverEntryModuleCode, RecordValue<int32>(record, kRegistrationModuleCode));
    prefs.SetPStr(at + kDriverEntryName, record + kRegistrationName, kDriverNameRoom);
    if (addMenuEntry && GetCurrentProductMode() == kCorvaneMode)
        AddDriverMenuEntry(format);
}

bool AnyEntryHasFormat(int32 format)
{
    for (int32 i = 0; i < kPrefsDriverEntryCount; ++i)
        if (EntryFormat(i) == format)
            return true;
    return false;
}

}  // namespace

void RegisterOutputDriver(const uint8* record)
{
    const int32 format = RecordValue<int32>(record, kRegistrationFormatId);
    int32 index = -1;
    for (int32 i = 0; i < kPrefsDriverEntryCount && index < 0; ++i)
        if (EntryFormat(i) == 0 || format == kFormatOptimizedPS)
            index = i;

    if (index >= 0) {
        switch (format) {
        case kFormatOutsideVIPPDriver:
            FillDriver(index, format, record, false);
            if (!AnyEntryHasFormat(kFormatVIPPDatabase) && index + 1 < kPrefsDriverEntryCount)
                FillNamedFormat(index + 1, kFormatVIPPDatabase, record, kVIPPDatabaseName);
            break;
        case kFormatOutsideStreamer:
            FillNamedFormat(index, kFormatPrintStreamer, record, kPrintStreamerName);
            break;
        case kFormatOutsideVIPP:
            if (AnyEntryHasFormat(kFormatVIPPDatabase))
                GetAppPrefs().SetInt32(EntryOffset(index) + kDriverEntryFormatId, format);
            else
                FillNamedFormat(index, kFormatVIPPDatabase, record, kVIPPDatabaseName);
            break;
        default:
            FillDriver(index, format, record, true);
            break;
        }
    }
    WritePreferences();
}

uint32 FindDriverModuleCode(int32 formatId)
{
    const appPrefsRec& prefs = GetAppPrefs();
    for (int32 i = 0; i < kPrefsDriverEntryCount; ++i) {
        const uint32 code = uint32(prefs.GetInt32(EntryOffset(i) + kDriverEntryModuleCode));
        if (EntryFormat(i) == formatId && code != 0)
            return code;
    }
    return 0;
}

bool IsOutputFormatRegistered(int32 formatId) { return AnyEntryHasFormat(formatId); }

// ---- Request handlers ----------------------------------------------------------

std::optional<int16> HandleProbeModule(EngineRequest& request)
{
    if (request.params) {
        request.params->Set<int32>(kProbeVersionMajor, kEngineVersionMajor);
        request.params->Set<int32>(kProbeVersionMinor, kEngineVersionMinor);
    }
    return std::nullopt;
}

std::optional<int16> HandleRegisterDriverRequest(EngineRequest& request)
{
    RegisterOutputDriver(request.reply.Bytes(0));
    return std::nullopt;
}
