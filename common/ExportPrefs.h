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
