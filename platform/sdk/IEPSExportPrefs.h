// The EPS export preferences of the session workspace (IID_IEPSEXPORTPREFS),
// changed with kSetEPSExportPrefsCmdBoss, whose data (IID_IEPSEXPORTPREFSCMDDATA)
// is the same interface: the command copies it into the workspace's.
//
// Four numbered settings are kept for the callers (the host's cairo output
// embeds every font it draws as one "%%BeginResource: font" block whatever
// they say) and a page range: "+N" exports the document's page N (1-based,
// in page-list order), "" leaves the choice to the print set-up providers.
//
// The object settings after them are what an output driver sets for each
// page it exports as objects, passed as the host's enumeration values; of
// them the export itself reads the bleed kind (kBleedOn: the page grows by
// the four bleeds, in points) and keeps the others for whoever asks.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "PMString.h"

class IEPSExportPrefs : public IPMUnknown {
public:
    enum Setting : int32 { kFontEmbedding = 0, kColorSpace = 1, kImageData = 2, kDataFormat = 3, kSettingCount = 4 };
    enum ObjectSetting : int32 {
        kPageOption = 4,      // 4: the page range below
        kPostScriptLevel = 5,
        kColorMode = 6,
        kBleedKind = 7,       // kBleedOn or kBleedOff
        kOmitOption = 8,
        kOPIEPS = 9,
        kOPIPDF = 10,
        kOPIBitmap = 11,
        kPreview = 12,
        kDataEncoding = 13,
        kFlattenerStyle = 14, // the UID of a flattener style of the workspace's list (0: none)
        kAllSettingCount = 15
    };
    static constexpr int32 kBleedOn = 30;
    static constexpr int32 kBleedOff = 31;
    enum BleedSide : int32 { kBleedTop = 0, kBleedBottom = 1, kBleedInside = 2, kBleedOutside = 3, kBleedAmount = 4 };
    // Any setting of both enumerations; 0 for one it does not know.
    virtual int32 GetSetting(int32 which) const = 0;
    virtual void SetSetting(int32 which, int32 value) = 0;
    virtual PMString GetPageRange() const = 0;
    virtual void SetPageRange(const PMString& range) = 0;
    // The four bleeds and the amount that goes with kBleedOn, in points.
    virtual PMReal GetBleed(int32 side) const = 0;
    virtual void SetBleed(int32 side, PMReal points) = 0;
    virtual void CopyFrom(const IEPSExportPrefs* other) = 0;
};
