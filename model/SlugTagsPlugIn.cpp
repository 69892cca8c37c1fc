// The entry of the model plug-in (slugtags): its classes and the interfaces
// it adds to the host's page items and document workspaces, the script
// properties it publishes, and its strings. It offers no module interface,
// start-up service or idle task: the engine and scripts reach its objects
// through the object model alone. The implementations register themselves
// while the library loads.
#include "common/Delay.h"
#include "model/SlugTagsIDs.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IPlugIn.h"
#include "platform/sdk/ScriptPublishing.h"

namespace {

const StringTableEntry kStrings[] = {
    {kFrameTagSetDataCmdKey, "Set Frame Tag Data"},
    {kClearTableOverridesCmdKey, "Clear Table Overrides"},
    {kCorvaneTagNameKey, "Corvane Data Tag"},
    {kCorvaneTagNameAbbrKey, "CVDT"},
    {kTarifexTagNameKey, "Tarifex Data Tag"},
    {kTarifexTagNameAbbrKey, "VXDT"},
    {kDefaultTableAttrKey, "Table"},
    {kDefaultKeyAttrKey, "Key"},
    {kDefaultFieldAttrKey, "Field"},
    {kDefaultValueAttrKey, "Value"},
};

// Scripts name the properties by their four-character IDs.
const ScriptPublishing kPublishing{
    kVXCVFrameSlugScriptProviderBoss,
    {
        ScriptProperty(ScriptObjectKind::PageItem, kVXCVFrameSlugProperty, "CVsd", kVXCVFrameSlugScriptProviderBoss),
        ScriptProperty(ScriptObjectKind::PageItem, kVXFrameSlugProperty, "VXsd", kVXFrameSlugScriptProviderBoss),
        ScriptProperty(ScriptObjectKind::Text, kVXCVTextTagProperty, "CVvl", kVXCVTextTagScriptProviderBoss),
        ScriptProperty(ScriptObjectKind::Text, kVXTextTagProperty, "VXvl", kVXTextTagScriptProviderBoss),
        ScriptProperty(ScriptObjectKind::Table, kKRLTableTagProperty, "KRta", kKRLTableTagScriptProviderBoss),
        ScriptProperty(ScriptObjectKind::Cell, kKRLTableTagProperty, "KRta", kKRLTableTagScriptProviderBoss),
    }};

class SlugTagsPlugIn : public IPlugIn {
public:
    SlugTagsPlugIn()
    {
        fInfo.name = kSlugTagsPluginName;
        fInfo.prefix = kSlugTagsPluginPrefix;

        // Page items carry one tag record per mode; documents the preferences.
        fInfo.AddIn(kPageItemBoss, {{IID_IVXCVFRAMETAGDATA, kVXCVFrameTagDataPersistImpl},
                                    {IID_IVXCVFRAMETAGDATA_TARIFEX, kVXCVFrameTagDataPersistImpl}});
        fInfo.AddIn(kDocWorkspaceBoss, {{IID_IVXCVDOCPREFS, kVXCVDocPrefsImpl}});

        for (ClassID cmd : {kVXCVFrameTagSetDataCmdBoss, kVXFrameTagSetDataCmdBoss})
            fInfo.DefineClass(cmd, kInvalidClass,
                              {{IID_ICOMMAND, kVXCVFrameTagSetDataCmdImpl},
                               {IID_IVXCVFRAMETAGDATA, kVXCVFrameTagDataImpl}});
        for (ClassID attr : {kVXCVDataTagTextAttrBoss, kVXDataTagTextAttrBoss})
            fInfo.DefineClass(attr, kInvalidClass,
                              {{IID_IVXCVDATATAGTEXTATTR, kVXCVDataTagTextAttrImpl},
                               {IID_IATTRREPORT, kVXCVDataTagReportImpl},
                               {IID_IATTRIMPORTEXPORT, kVXCVAttrImportExportImpl}});
        fInfo.DefineClass(kKRLDataTagTableAttrBoss, kInvalidClass,
                          {{IID_IKRLDATATAGTABLEATTR, kKRLDataTagTableAttrImpl},
                           {IID_ITABLEATTRREPORT, kKRLDataTagTableReportImpl}});
        fInfo.DefineClass(kKRLClearTableOverridesCmdBoss, kInvalidClass,
                          {{IID_ICOMMAND, kKRLClearTableOverridesCmdImpl},
                           {IID_IKRLCLEARTABLEOVERRIDESCMDDATA, kKRLClearTableOverridesCmdDataImpl}});

        const std::pair<ClassID, ImplementationID> providers[] = {
            {kVXCVFrameSlugScriptProviderBoss, kVXCVFrameSlugScriptProviderImpl},
            {kVXFrameSlugScriptProviderBoss, kVXFrameSlugScriptProviderImpl},
            {kVXCVTextTagScriptProviderBoss, kVXCVTextTagScriptProviderImpl},
            {kVXTextTagScriptProviderBoss, kVXTextTagScriptProviderImpl},
            {kKRLTableTagScriptProviderBoss, kKRLTableTagScriptProviderImpl},
        };
        for (const auto& [cls, impl] : providers)
            fInfo.DefineClass(cls, kInvalidClass, {{IID_ISCRIPTPROVIDER, impl}});
        fInfo.scripting = &kPublishing;

        fInfo.AddStrings(kStrings, sizeof kStrings / sizeof kStrings[0]);
    }

    const PlugInInfo& GetInfo() const override { return fInfo; }

private:
    PlugInInfo fInfo;
};

}  // namespace

extern "C" IPlugIn* GetPlugIn()
{
    static SlugTagsPlugIn plugIn;
    return &plugIn;
}

VDP_EXPORT_DELAY()
