// The entry of the model plug-in (slugtags): its shell's identity with its
// classes and the interfaces it adds to the host's page items and document
// workspaces, the script properties it publishes, and its strings. It offers
// no module interface, start-up service or idle task: the engine and scripts
// reach its objects through the object model alone. The implementations
// register themselves while the library loads.
#include "common/Delay.h"
#include "common/PluginShell.h"
#include "model/SlugTagsIDs.h"
#include "platform/sdk/HostIDs.h"

namespace {

constexpr StringTableEntry kStrings[] = {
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

// Page items carry one tag record per mode; documents the preferences.
void DefineSlugTagsClasses(PlugInInfo& info)
{
    info.AddIn(kPageItemBoss, {{IID_IVXCVFRAMETAGDATA, kVXCVFrameTagDataPersistImpl},
                               {IID_IVXCVFRAMETAGDATA_TARIFEX, kVXCVFrameTagDataPersistImpl}});
    info.AddIn(kDocWorkspaceBoss, {{IID_IVXCVDOCPREFS, kVXCVDocPrefsImpl}});

    for (ClassID cmd : {kVXCVFrameTagSetDataCmdBoss, kVXFrameTagSetDataCmdBoss})
        info.DefineClass(cmd, kInvalidClass,
                         {{IID_ICOMMAND, kVXCVFrameTagSetDataCmdImpl}, {IID_IVXCVFRAMETAGDATA, kVXCVFrameTagDataImpl}});
    for (ClassID attr : {kVXCVDataTagTextAttrBoss, kVXDataTagTextAttrBoss})
        info.DefineClass(attr, kInvalidClass,
                         {{IID_IVXCVDATATAGTEXTATTR, kVXCVDataTagTextAttrImpl},
                          {IID_IATTRREPORT, kVXCVDataTagReportImpl},
                          {IID_IATTRIMPORTEXPORT, kVXCVAttrImportExportImpl}});
    info.DefineClass(kKRLDataTagTableAttrBoss, kInvalidClass,
                     {{IID_IKRLDATATAGTABLEATTR, kKRLDataTagTableAttrImpl},
                      {IID_ITABLEATTRREPORT, kKRLDataTagTableReportImpl}});
    info.DefineClass(kKRLClearTableOverridesCmdBoss, kInvalidClass,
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
        info.DefineClass(cls, kInvalidClass, {{IID_ISCRIPTPROVIDER, impl}});
}

// None of the shell's families: only the names, the own classes, the
// scripting table and the strings.
constexpr PluginShellIdentity kSlugTagsShell{
    .plugInName = kSlugTagsPluginName,
    .prefix = kSlugTagsPluginPrefix,
    .strings = kStrings,
    .scripting = &kPublishing,
    .defineOwnClasses = &DefineSlugTagsClasses,
};

}  // namespace

VDP_PLUGIN_SHELL(kSlugTagsShell)

VDP_EXPORT_DELAY()
