// The group-picture plug-in's settings file and start-up (see MontageShell.h).
//
// The settings are one record of 324 bytes, written whole in the machine's
// order. A file is taken only when all 324 bytes were read, the signature is
// "Montage" and the version 8; anything else read from it is replaced by
// the defaults after one warning (a missing or empty file without one).
#include "layout/montage/MontageShell.h"

#include <cstring>
#include <memory>
#include <string>

#include "common/BaseFolder.h"
#include "common/FileLayer.h"
#include "common/HostApplication.h"
#include "common/SettingsFile.h"
#include "common/StringHelpers.h"
#include "platform/sdk/FileUtils.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IPageList.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/ISpreadList.h"
#include "platform/sdk/InterfacePtr.h"

namespace {

using namespace montage_prefs;

constexpr const char* kSignature = "Montage";

// The whole record in memory. Its bytes go to disk as they are, so moving a field or changing its
// width changes the file format, and files of the same kVersion would be read wrongly.
uint8 gPrefs[kSize];

// Copying bytes instead of casting the pointer avoids alignment and aliasing trouble at any
// offset. The caller must keep offset + sizeof(T) within kSize.
template <class T>
void Put(size_t offset, T value)
{
    std::memcpy(gPrefs + offset, &value, sizeof value);
}

template <class T>
T At(const uint8* area, size_t offset)
{
    T value;
    std::memcpy(&value, area + offset, sizeof value);
    return value;
}

// Clears the record first, so a field not set below is 0: placeImportEnabled and
// defaultGroupWithFrame start false, defaultFrameAction and defaultArrangement start at 0.
// GetMontagePrefs reads by the same offsets, so the two must change together.
void SetDefaultPrefs()
{
    std::memset(gPrefs, 0, sizeof gPrefs);
    CStrToPStr(gPrefs, kSignature);
    Put<int32>(32, kVersion);
    CStrToPStr(gPrefs + 48, "Test Data");
    Put<uint8>(304, 1);
    Put<uint8>(307, 1);    // replacePlacedMontage
    Put<uint8>(313, 1);    // copyDocumentInfo
    Put<uint8>(320, 1);    // followFrameRotation
    Put<uint8>(321, 1);    // includeLockedItems
    Put<uint8>(322, 1);    // includeHiddenItems
    Put<uint8>(323, 1);    // flattenMasterItems
}

// The signature is a Pascal string: a length byte of 7, then the seven letters in bytes 1 to 7; no
// terminating zero is compared. The version is an int32 at offset 32.
bool IsOwnRecord(const uint8* bytes)
{
    const size_t n = std::strlen(kSignature);
    return bytes[0] == n && std::memcmp(bytes + 1, kSignature, n) == 0 && At<int32>(bytes, 32) == kVersion;
}

// Creates both folder levels on the way, the base folder before Config, since the inner one needs
// its parent. The file itself is not created here.
std::string PrefsPath()
{
    IDFile folder;
    GetBaseFolder(&folder);
    FileUtils::CreateFolderIfNeeded(folder, true);
    FileUtils::AppendPath(&folder, PMString("Config"));
    FileUtils::CreateFolderIfNeeded(folder, true);
    FileUtils::AppendPath(&folder, PMString("ZPX Montage.prf"));
    return folder.GetPath();
}

void ShowWarningKey(const char* key)
{
    PMString text(key);
    text.Translate();
    ShowAlertEvenWhenOff(text, 2);
}

}  // namespace

MontagePrefs GetMontagePrefs()
{
    MontagePrefs p{};
    p.placeImportEnabled = gPrefs[306] != 0;
    p.replacePlacedMontage = gPrefs[307] != 0;
    p.defaultFrameAction = At<int16>(gPrefs, 308);
    p.defaultGroupWithFrame = gPrefs[312] != 0;
    p.copyDocumentInfo = gPrefs[313] != 0;
    p.defaultArrangement = At<int32>(gPrefs, 316);
    p.followFrameRotation = gPrefs[320] != 0;
    p.includeLockedItems = gPrefs[321] != 0;
    p.includeHiddenItems = gPrefs[322] != 0;
    p.flattenMasterItems = gPrefs[323] != 0;
    return p;
}

int32 ReadMontagePrefs()
{
    const std::string path = PrefsPath();
    // Only a whole record counts: a short file would leave fields undefined.
    const SettingsFileRead read = ReadSettingsFile(path.c_str(), gPrefs, kSize, IsOwnRecord);
    if (read.state == SettingsFileState::Taken)
        return 0;
    if (read.state != SettingsFileState::Absent)
        ShowWarningKey(montage_keys::kPrefsReset);
    // The defaults are written out at once, so that the next start can find a valid record and
    // need not warn again.
    SetDefaultPrefs();
    WriteMontagePrefs();
    return 0;
}

int32 WriteMontagePrefs()
{
    WriteWholeFile(PrefsPath().c_str(), gPrefs, kSize);
    return 0;
}

void StartMontagePlugIn()
{
    // PrefsPath asks GetBaseFolder on each call, so the folder settings are made before the first
    // read.
    SetUsePlugInsConfigFolder(0);
    DetectPlugInsConfigFolder();
    ReadMontagePrefs();
    WriteMontagePrefs();
}

void StopMontagePlugIn() {}

bool FindPageInSpreads(const UIDRef& document, int32 pageIndex, int32* spreadIndex, int32* pageInSpread)
{
    // Only *spreadIndex gets a failure value; *pageInSpread stays as it was, so it may be read
    // only after true. Either pointer may be null.
    if (spreadIndex)
        *spreadIndex = -1;
    InterfacePtr<IPageList> pages(document, IID_IPAGELIST);
    InterfacePtr<ISpreadList> spreads(document, IID_ISPREADLIST);
    if (!pages || !spreads)
        return false;
    const UID wanted = pages->GetNthPageUID(pageIndex);
    if (wanted == kInvalidUID)
        return false;
    // Page UIDs are compared; no page counts are added up. With spreads of 1, 2 and 2 pages,
    // pageIndex 3 is the fourth page and is found at s = 2, p = 0. A spread without ISpread is
    // skipped but still counted in s.
    for (int32 s = 0; s < spreads->GetSpreadCount(); ++s) {
        InterfacePtr<ISpread> spread(document.GetDataBase(), spreads->GetNthSpreadUID(s), IID_ISPREAD);
        for (int32 p = 0; spread && p < spread->GetNumPages(); ++p)
            if (spread->GetNthPageUID(p) == wanted) {
                if (spreadIndex)
                    *spreadIndex = s;
                if (pageInSpread)
                    *pageInSpread = p;
                return true;
            }
    }
    return false;
}
