// The 2D bar-code plug-in (symbol2d): its class table, the skeleton families
// it registers under its own IDs (start-up, settings, document preferences,
// frame tag data with its set-data command, the frame-slug script provider
// 'SYsd', the module 'Wzk6'), its selection suites, its strings and its script publishing table,
// handed to the host from GetPlugIn.
#include "barcodes/symbol2d/Symbol2DIDs.h"
#include "barcodes/symbol2d/Symbol2DShell.h"
#include "barcodes/symbol2d/Symbol2DSuites.h"
#include "common/Delay.h"
#include "common/FrameSlugScriptProvider.h"
#include "common/HexText.h"
#include "common/KeyedBlob.h"
#include "common/PluginFamilies.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IClassIDData.h"
#include "platform/sdk/IK2ServiceProvider.h"
#include "platform/sdk/IPlugIn.h"
#include "platform/sdk/ScriptPublishing.h"

namespace {

using namespace symbol2d_ids;

struct FrameTagIDs {
    static PMIID FrameTagDataIID() { return kFrameTagDataIID; }
    static const char* NameKey() { return symbol2d_keys::kFrameTagCmd; }
};

using SYMXFrameTagSetDataCmd = PluginFrameTagSetDataCmd<FrameTagIDs>;
using SYMXModule = PluginModule<&Dispatch2DBarCodeMessage>;
using SYMXStartupShutdown = PluginStartupShutdown<&Start2DBarCodePlugIn, &Stop2DBarCodePlugIn>;

// 'SYsd': the frame tag data's blob, stored back through the set-data
// command; a blob that holds settings gets the 2D bar-code adornment.
struct Symbol2DFrameSlug {
    static constexpr ScriptID kProperty = kFrameSlugProperty;
    static bool GetSlug(const UIDRef& item, PMString* text)
    {
        InterfacePtr<IPluginFrameTagData> tag(item, kFrameTagDataIID);
        if (!tag)
            return false;
        *text = HexTextOf(tag->GetData(), tag->GetDataSize());
        return true;
    }
    static ErrorCode PutSlug(const UIDRef& item, Ptr block)
    {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kFrameTagSetDataCmdBoss));
        InterfacePtr<IPluginFrameTagData> data(cmd, kFrameTagDataIID);
        if (!cmd || !data || !InterfacePtr<IPluginFrameTagData>(item, kFrameTagDataIID)) {
            DisposePtr(block);
            return kFailure;
        }
        PMString owner(kOwnerName);
        owner.SetTranslatable(false);
        data->SetAll(owner, PMString(), PMString(), PMString(), 0, block);
        cmd->SetItemList(UIDList(item));
        const ErrorCode result = CmdUtils::ProcessCommand(cmd);
        if (FindBlobItem(data->GetData(), k2DSettingsItem, nullptr, nullptr)) {
            InterfacePtr<ICommand> adorn(CmdUtils::CreateCommand(kAddPageItemAdornmentCmdBoss));
            InterfacePtr<IClassIDData> cls(adorn, IID_ICLASSIDDATA);
            if (adorn && cls) {
                cls->Set(kAdornmentBoss);
                adorn->SetItemList(UIDList(item));
                CmdUtils::ProcessCommand(adorn);
            }
        }
        return result;
    }
};
using SYMXFrameSlugScriptProvider = PluginFrameSlugScriptProvider<Symbol2DFrameSlug>;

CREATE_PMINTERFACE(SYMXModule, kModuleImpl);
CREATE_PMINTERFACE(SYMXStartupShutdown, kStartupShutdownImpl);
CREATE_PERSIST_PMINTERFACE(PluginAppPrefs, kAppPrefsImpl);
CREATE_PERSIST_PMINTERFACE(PluginDocPrefs, kDocPrefsImpl);
CREATE_PMINTERFACE(PluginFrameTagData, kFrameTagDataImpl);
CREATE_PERSIST_PMINTERFACE(PluginFrameTagDataPersist, kFrameTagDataPersistImpl);
CREATE_PMINTERFACE(SYMXFrameTagSetDataCmd, kFrameTagSetDataCmdImpl);
CREATE_PMINTERFACE(SYMXFrameSlugScriptProvider, kFrameSlugScriptProviderImpl);

constexpr StringTableEntry kStrings[] = {
    {symbol2d_keys::kFrameTagCmd, "Set 2D Bar Code Frame Tag"},
    {symbol2d_keys::kPrefsReset,
     "The 2D bar code module's settings file was made by another version. The default settings are used."},
    {symbol2d_keys::kEncodingError, "The data \"^0\" cannot be encoded as a 2D bar code."},
    {symbol2d_keys::kCantGetSizeToMatch,
     "The size of the previous bar code cannot be matched; the size is taken from the frame."},
    {symbol2d_keys::kCreateEditSequence, "Create 2D Bar Code"},
    {symbol2d_keys::kRemoveSequence, "Remove 2D Bar Code"},
    {symbol2d_keys::kOddHex, "The hexadecimal data \"^0\" has an odd number of characters."},
    {symbol2d_keys::kBadHex, "The hexadecimal data \"^0\" holds a character that is not a hexadecimal digit."},
    {symbol2d_keys::kScriptNotFound, "The script \"^0\" was not found."},
    {symbol2d_keys::kScriptError, "The script \"^0\" failed."},
    {symbol2d_keys::kEPSRefused,
     "The 2D bar code's EPS file was not written: a command or the data is longer than 255 characters, or there are "
     "more than 50 of them."},
};

const ScriptPublishing kPublishing{
    kFrameSlugScriptProviderBoss,
    {ScriptProperty(ScriptObjectKind::PageItem, kFrameSlugProperty, "SYsd", kFrameSlugScriptProviderBoss)}};

class Symbol2dPlugIn : public IPlugIn {
public:
    Symbol2dPlugIn()
    {
        fInfo.name = kPlugInName;
        fInfo.prefix = kPrefix;
        fInfo.DefineClass(kStartupShutdownBoss, kInvalidClass,
                          {{IID_IK2SERVICEPROVIDER, kStartupShutdownProviderImpl},
                           {IID_ISTARTUPSHUTDOWN, kStartupShutdownImpl}});
        fInfo.DefineClass(kFrameTagSetDataCmdBoss, kInvalidClass,
                          {{IID_ICOMMAND, kFrameTagSetDataCmdImpl}, {kFrameTagDataIID, kFrameTagDataImpl}});
        fInfo.DefineClass(kFrameSlugScriptProviderBoss, kInvalidClass,
                          {{IID_ISCRIPTPROVIDER, kFrameSlugScriptProviderImpl}});
        fInfo.AddIn(kSessionBoss, {{kModuleIID, kModuleImpl}});
        fInfo.AddIn(kWorkspaceBoss, {{kAppPrefsIID, kAppPrefsImpl}});
        fInfo.AddIn(kDocWorkspaceBoss, {{kDocPrefsIID, kDocPrefsImpl}});
        fInfo.AddIn(kPageItemBoss, {{kFrameTagDataIID, kFrameTagDataPersistImpl}});
        Add2DSelectionSuites(fInfo);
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
    static Symbol2dPlugIn plugIn;
    return &plugIn;
}

VDP_EXPORT_DELAY()
