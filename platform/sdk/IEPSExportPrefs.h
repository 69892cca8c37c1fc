// The EPS export preferences of the session workspace (IID_IEPSEXPORTPREFS),
// changed with kSetEPSExportPrefsCmdBoss, whose data (IID_IEPSEXPORTPREFSCMDDATA)
// is the same interface: the command copies it into the workspace's.
//
// Four numbered settings are kept for the callers (the host's cairo output
// embeds every font it draws as one "%%BeginResource: font" block whatever
// they say) and a page range: "+N" exports the document's page N (1-based,
// in page-list order), "" leaves the choice to the print set-up providers.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "PMString.h"

class IEPSExportPrefs : public IPMUnknown {
public:
    enum Setting : int32 { kFontEmbedding = 0, kColorSpace = 1, kImageData = 2, kDataFormat = 3, kSettingCount = 4 };
    virtual int32 GetSetting(int32 which) const = 0;
    virtual void SetSetting(int32 which, int32 value) = 0;
    virtual PMString GetPageRange() const = 0;
    virtual void SetPageRange(const PMString& range) = 0;
    virtual void CopyFrom(const IEPSExportPrefs* other) = 0;
};
