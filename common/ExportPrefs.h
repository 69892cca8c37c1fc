// The session workspace's EPS and PDF export preferences, read whole and
// set through the host's commands, for plug-ins that export with settings of
// their own and give the user's back afterwards.
#pragma once

#include "platform/sdk/IEPSExportPrefs.h"
#include "platform/sdk/IPDFExportCmdData.h"
#include "platform/sdk/PMString.h"

struct SavedExportPrefs {
    bool saved = false;
    int32 eps[IEPSExportPrefs::kAllSettingCount] = {};
    PMReal epsBleeds[IEPSExportPrefs::kBleedAmount + 1] = {};
    PMString epsRange;
    PMReal pdfBleeds[4] = {};
    int32 pdf[IPDFExportPrefs::kOptionCount] = {};
};

// What the workspace holds now (saved set).
SavedExportPrefs ReadExportPrefs();
// The EPS preferences command with every setting, the bleeds and the range.
void SetEPSExportPrefs(const int32* settings, const PMReal* bleeds, const PMString& range);
// The PDF preferences command: the bleeds and the options from `firstOption`
// on; the others stay as the workspace has them.
void SetPDFExportPrefs(const PMReal* bleeds, const int32* options, int32 firstOption = 0);
// Both commands with what was read; nothing when it was not.
void WriteExportPrefs(const SavedExportPrefs& prefs);

// What a plug-in's EPS exports of page items as objects ask for, one page at
// a time. The bleeds are given first to fourth: top, left, bottom, right.
struct ObjectEPSPrefs {
    int32 opi = 1;                 // 1 to 3
    int16 epsOption1 = 0, epsOption2 = 0;
    int32 colorMode = 29;
    PMReal bleeds[4] = {0, 0, 0, 0};
    UID flattenerStyle = kInvalidUID;
    int32 pageIndex = 0;           // the page list's index; the range names it 1-based
};
// The EPS preferences command with those values; the kept settings (font
// embedding and the like) are taken from `kept`. No bleed when all four are
// below 1e-8; else the first of at least that (first, third, second, fourth)
// is the bleed amount.
void SetObjectEPSExportPrefs(const ObjectEPSPrefs& prefs, const SavedExportPrefs& kept);
