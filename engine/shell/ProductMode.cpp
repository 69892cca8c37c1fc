// Switching the product mode with the settings that follow it (see
// ProductMode.h). The settings record holds the live mode flags A to D, one
// saved copy per mode and the mode last saved; the settings are written
// before the new mode becomes current.
#include "engine/shell/ProductMode.h"

#include "common/ModelInterfaces.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/requests/RequestWrappers.h"

namespace {

constexpr int32 kLiveModeFlags[4] = {kPrefsModeFlagA, kPrefsModeFlagB, kPrefsModeFlagC, kPrefsModeFlagD};

void SaveLiveFlags(appPrefsRec& prefs, int32 slot)
{
    for (int32 i = 0; i < 4; ++i)
        prefs.SetByte(slot + i, prefs.GetByte(kLiveModeFlags[i]));
}

void LoadLiveFlags(appPrefsRec& prefs, int32 slot)
{
    for (int32 i = 0; i < 4; ++i)
        prefs.SetByte(kLiveModeFlags[i], prefs.GetByte(slot + i));
}

}  // namespace

const char* GetProductName()
{
    return GetCurrentProductMode() == kTarifexMode ? "Tarifex" : "Corvane";
}

ClassID GetDataTagAttrClassID()
{
    return GetCurrentProductMode() == kTarifexMode ? kVXDataTagTextAttrBoss : kVXCVDataTagTextAttrBoss;
}

int16 SetProductMode(int16 mode, int16 onlyWhenChanged)
{
    if (onlyWhenChanged && mode == GetCurrentProductMode())
        return 0;

    appPrefsRec& prefs = GetAppPrefs();
    const int16 previous = prefs.GetInt16(kPrefsModeLastSaved);
    prefs.SetInt16(kPrefsModeLastSaved, mode);
    if (mode == kTarifexMode && previous != kTarifexMode) {
        if (previous == kCorvaneMode)
            SaveLiveFlags(prefs, kPrefsModeSlot0);
        LoadLiveFlags(prefs, kPrefsModeSlot1);
    } else if (mode == kCorvaneMode && previous != kCorvaneMode) {
        if (previous == kTarifexMode)
            SaveLiveFlags(prefs, kPrefsModeSlot1);
        LoadLiveFlags(prefs, kPrefsModeSlot0);
    }

    WritePreferences();
    SetCurrentProductMode(mode);
    SendRulesModeChanged();
    return 0;
}
