// A file chooser: CreateObject(kOpenFileDialogBoss, IID_IOPENFILEDIALOG).
// A server has nobody to choose: the chooser answers cancelled, unless a test
// configured the file it answers (hostsdk::SetChooserFile). Each use is
// recorded.
#pragma once

#include "HostIDs.h"
#include "IDFile.h"
#include "IPMUnknown.h"
#include "PMString.h"

class IOpenFileDialog : public IPMUnknown {
public:
    // True with *chosen set when a file was chosen; false (cancelled) with
    // *chosen emptied otherwise. `title` is what the chooser would show.
    virtual bool16 DoDialog(IDFile* chosen, const PMString& title) = 0;
};

namespace hostsdk {
// The file every chooser answers from now on; an empty file: cancelled again.
void SetChooserFile(const IDFile& file);
// How often a chooser was used since the host started.
int32 ChooserUseCount();
// The file name, folder and title the last save chooser offered (empty
// before one was shown).
PMString LastSaveChooserFilename();
IDFile LastSaveChooserFolder();
PMString LastSaveChooserTitle();
}
