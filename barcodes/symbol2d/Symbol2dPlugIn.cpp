// The 2D bar-code plug-in (symbol2d): its shell's identity (start-up,
// settings, document preferences, frame tag data with its set-data command,
// the frame-slug script provider 'SYsd', the module 'Wzk6'), its selection
// suites, its strings and its script publishing table.
#include "barcodes/symbol2d/Symbol2DIDs.h"
#include "barcodes/symbol2d/Symbol2DShell.h"
#include "barcodes/symbol2d/Symbol2DSuites.h"
#include "common/Delay.h"
#include "common/KeyedBlob.h"
#include "common/PluginShell.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IClassIDData.h"

namespace {

using namespace symbol2d_ids;

// A blob that holds settings gets the 2D bar-code adornment.
void AdornSettingsFrame(const UIDRef& item, const IPluginFrameTagData& data)
{
    // The two null outputs ask only whether the item is there. A blob without settings leaves the
    // frame's adornments as they are.
    if (!FindBlobItem(data.GetData(), k2DSettingsItem, nullptr, nullptr))
        return;
    InterfacePtr<ICommand> adorn(CmdUtils::CreateCommand(kAddPageItemAdornmentCmdBoss));
    InterfacePtr<IClassIDData> cls(adorn, IID_ICLASSIDDATA);
    // The command and its class ID data are both needed: the data names the adornment to add, the
    // item list names the frame. Both must be set before the command is processed.
    if (adorn && cls) {
        cls->Set(kAdornmentBoss);
        adorn->SetItemList(UIDList(item));
        CmdUtils::ProcessCommand(adorn);
    }
}

// 'SYsd': the frame tag data's blob, stored back through the set-data
// command.
ErrorCode PutSymbol2DSlug(const UIDRef& item, Ptr block)
{
    // AdornSettingsFrame goes along as a callback, taking the item and its tag data, so the
    // adornment depends on what the blob holds and not on the script that supplied it.
    return PutFrameTagBlob(kFrameTagDataIID, kFrameTagSetDataCmdBoss, kOwnerName, item, block, &AdornSettingsFrame);
}

// Each key is paired with its English text. Where a text contains ^0, that mark keeps the place of
// the data or script name being reported, so a reworded text must keep it.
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

// Names the same boss and property as the frameSlug entry of the shell below; the two must stay in
// step for the published property to reach its provider. It can be plain const although the shell
// is constexpr, because the shell holds only its address, and the address of a static object is a
// constant.
const ScriptPublishing kPublishing{
    kFrameSlugScriptProviderBoss,
    {ScriptProperty(ScriptObjectKind::PageItem, kFrameSlugProperty, "SYsd", kFrameSlugScriptProviderBoss)}};

// Designated initialisers must follow the order in which the members are declared. The frameTag
// IDs are also those PutSymbol2DSlug writes through and those the frame suite's traits name, so a
// changed ID has to change in all of these places. The command name in frameTag is a key that
// kStrings has to define.
constexpr PluginShellIdentity kSymbol2DShell{
    .plugInName = kPlugInName,
    .prefix = kPrefix,
    .startUp = {kStartupShutdownBoss, kStartupShutdownImpl, &Start2DBarCodePlugIn, &Stop2DBarCodePlugIn},
    .module = {kModuleIID, kModuleImpl, &Dispatch2DBarCodeMessage},
    .appPrefs = {kAppPrefsIID, kAppPrefsImpl},
    .docPrefs = {kDocPrefsIID, kDocPrefsImpl},
    .frameTag = {kFrameTagDataIID, kFrameTagDataImpl, kFrameTagDataPersistImpl, kFrameTagSetDataCmdBoss,
                 kFrameTagSetDataCmdImpl, symbol2d_keys::kFrameTagCmd},
    .frameSlug = {.boss = kFrameSlugScriptProviderBoss,
                  .impl = kFrameSlugScriptProviderImpl,
                  .property = kFrameSlugProperty,
                  .put = &PutSymbol2DSlug},
    .strings = kStrings,
    .scripting = &kPublishing,
    .defineOwnClasses = &Add2DSelectionSuites,
};

}  // namespace

// The definitions above have internal linkage; the identity and the functions it points to leave
// this source through the macro.
VDP_PLUGIN_SHELL(kSymbol2DShell)

VDP_EXPORT_DELAY()
