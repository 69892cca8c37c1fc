// The copy-fitting plug-in (textrimkit): its shell's identity (start-up,
// idle task, the module 'WZKK', the frame-slug script provider 'TXsd', error
// strings), the copy-fit tag holder and its command, its strings and its
// script publishing table.
#include <cstring>

#include "common/Delay.h"
#include "common/HexText.h"
#include "common/PluginShell.h"
#include "layout/textrim/StoredRecord.h"
#include "layout/textrim/TextrimFacade.h"
#include "layout/textrim/TextrimIDs.h"
#include "layout/textrim/TextrimModule.h"
#include "layout/textrim/TextrimPrefsHolder.h"
#include "layout/textrim/TextrimSuites.h"
#include "layout/textrim/TextrimTags.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IClassIDData.h"
#include "platform/sdk/IPageItemAdornmentList.h"
#include "platform/sdk/ISubject.h"

// Describes the plug-in to the shell and carries copy-fit tags from scripts to page items.
// PutTextrimSlug takes a decoded block, loads it into the data holder of a tag command and
// processes that command. DoExecute copies the holder's state to the carrier of each listed item
// and then brings the tag adornments into line; DoNotify announces the change on the document. One
// holder template serves both as command data and as the stored state of page items. The identity
// structure at the end gathers the function pointers, strings and class definitions through which
// the shell reaches all this.
void AddTextrimTagAdornment(PlugInInfo& info);   // TextrimAdornment.cpp

namespace {

using namespace textrim_ids;

// ---- The tag holder --------------------------------------------------------------
// Page items keep the record in its stored (big-endian) order; the facade
// converts at its surface.
template <bool kPersistent>
class TextrimFrameTagDataImpl : public CPMUnknown<ITextrimFrameTagData> {
public:
    explicit TextrimFrameTagDataImpl(IPMUnknown* boss) : CPMUnknown<ITextrimFrameTagData>(boss) {}

    int16 SetTag(const textrimslug* tag) override
    {
        // PreDirty has to come before the slot changes, because the host notes the old state there
        // for undo. Command data is not persistent and skips it.
        if (kPersistent)
            PreDirty();
        return fSlot.Set(tag);
    }
    void CopyTagFrom(const ITextrimFrameTagData* other) override
    {
        if (kPersistent)
            PreDirty();
        // A missing source and a source without a tag both become null, which empties this holder.
        // That is how the command clears tags without a separate path.
        fSlot.CopyFrom(other && other->HasTag() ? other->GetTag() : nullptr);
    }
    int16 HasTag() const override { return fSlot.valid; }
    // Never null, even when no tag is held, so callers must ask HasTag first.
    const textrimslug* GetTag() const override { return &fSlot.record; }

    void ReadWrite(IPMStream* s, ImplementationID) { fSlot.ReadWrite(s); }

private:
    StoredRecord<textrimslug> fSlot;
};
using TextrimFrameTagData = TextrimFrameTagDataImpl<false>;
using TextrimFrameTagDataPersist = TextrimFrameTagDataImpl<true>;

// ---- The tag command ------------------------------------------------------------
// Sets (its data holds a record) or clears the tag of each item's carrier,
// and adds or removes the tag adornment where it must change. Undo needs no
// code: the host puts the noted states back.
class TextrimSetFrameTagDataCmd : public Command {
public:
    explicit TextrimSetFrameTagDataCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override
    {
        InterfacePtr<ITextrimFrameTagData> data(this, kFrameTagDataIID);
        if (!data)
            return ErrorUtils::PMSetGlobalErrorCode(kFailure);
        // Decides the direction for the whole list: one command either sets or clears, never a
        // mixture.
        const bool set = data->HasTag() != 0;
        IDataBase* db = fItemList.GetDataBase();
        UIDList adorn(db);
        for (UID item : fItemList) {
            // The tag may live on another item than the listed one. Items without a carrier or a
            // holder are skipped and do not fail the command.
            const UIDRef carrier = GetTextrimTagItem(UIDRef(db, item));
            if (!carrier.db)
                continue;
            InterfacePtr<ITextrimFrameTagData> holder(carrier.db, carrier.uid, kFrameTagDataIID);
            if (!holder)
                continue;
            holder->CopyTagFrom(data);
            InterfacePtr<IPageItemAdornmentList> adornments(carrier.db, carrier.uid, IID_IPAGEITEMADORNMENTLIST);
            // Collects only carriers whose adornment state differs from the wanted one: tagging an
            // item that is already adorned adds nothing. The adornments change only after the
            // loop, so a carrier reached through two items would still look unchanged the second
            // time; the Contains test keeps it from being listed twice.
            if (adornments && bool(adornments->HasAdornment(kTagAdornmentBoss)) != set && !adorn.Contains(carrier.uid))
                adorn.Append(carrier.uid);
        }
        // With no adornment to change, the command is complete once the tags are copied.
        if (adorn.IsEmpty())
            return;
        InterfacePtr<ICommand> cmd(
            CmdUtils::CreateCommand(set ? kAddPageItemAdornmentCmdBoss : kRemovePageItemAdornmentCmdBoss));
        InterfacePtr<IClassIDData> cls(cmd, IID_ICLASSIDDATA);
        if (!cmd || !cls)
            return ErrorUtils::PMSetGlobalErrorCode(kFailure);
        // Both the adornment class and the item list must be in place before the nested command is
        // processed.
        cls->Set(kTagAdornmentBoss);
        cmd->SetItemList(adorn);
        const ErrorCode err = CmdUtils::ProcessCommand(cmd);
        // DoExecute returns nothing, so the nested command's failure is passed on through the
        // global error code.
        if (err != kSuccess)
            ErrorUtils::PMSetGlobalErrorCode(err);
    }

    void DoNotify() override
    {
        // An empty list has no database from which to find the root.
        if (fItemList.IsEmpty())
            return;
        IDataBase* db = fItemList.GetDataBase();
        // Sent once on the database's root item, not once for each changed item, so observers have
        // to attach there.
        if (InterfacePtr<ISubject> subject{db, db->GetRootUID(), IID_ISUBJECT})
            subject->ModelChange(kSetFrameTagDataCmdBoss, kFrameTagDataIID, this);
    }

    // Follows the data holder, so the same command is named as setting or clearing. The caller
    // receives a newly allocated string.
    PMString* CreateName() override
    {
        InterfacePtr<ITextrimFrameTagData> data(this, kFrameTagDataIID);
        auto* name = new PMString(data && data->HasTag() ? textrim_keys::kSetTag : textrim_keys::kClearTag);
        name->SetTranslatable(true);
        return name;
    }
};

// ---- 'TXsd' ----------------------------------------------------------------------
// The scripted page item's own record as 656 digits (stored byte order). A
// put must decode to exactly 328 bytes; anything else changes nothing.
bool GetTextrimSlug(const UIDRef& item, PMString* text)
{
    // Reads the item itself, not its carrier. An untagged item succeeds with empty text; false
    // means that the item has no holder at all.
    InterfacePtr<ITextrimFrameTagData> tag(item, kFrameTagDataIID);
    if (!tag)
        return false;
    *text = tag->HasTag() ? HexTextOf(reinterpret_cast<const char*>(tag->GetTag()), int32(sizeof(textrimslug)))
                          : PMString();
    return true;
}

// Takes over the block and frees it on success and failure alike, so the caller must not use it
// afterwards. A put can set a tag but not clear one, since an empty block fails the size test.
ErrorCode PutTextrimSlug(const UIDRef& item, Ptr block)
{
    InterfacePtr<ITextrimFrameTagData> tag(item, kFrameTagDataIID);
    const bool whole = block && GetPtrSize(block) == Size(sizeof(textrimslug));
    textrimslug record{};
    // Copied before the block is freed below; the record outlives it.
    if (whole)
        std::memcpy(&record, block, sizeof record);
    if (block)
        DisposePtr(block);
    if (!tag || !whole)
        return kFailure;
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetFrameTagDataCmdBoss));
    InterfacePtr<ITextrimFrameTagData> data(cmd, kFrameTagDataIID);
    if (!cmd || !data) {
        // Without the command the record goes straight into the item's own holder, so the carrier
        // lookup, the adornment and the notification do not take place.
        tag->SetTag(&record);
        return kSuccess;
    }
    // Must precede ProcessCommand, because DoExecute reads from this holder both the record and
    // whether to set or clear.
    data->SetTag(&record);
    cmd->SetItemList(UIDList(item));
    return CmdUtils::ProcessCommand(cmd);
}

// The plain holder is for command data, the persistent one for page items; they differ only in the
// template flag.
CREATE_PMINTERFACE(TextrimFrameTagData, kFrameTagDataImpl);
CREATE_PERSIST_PMINTERFACE(TextrimFrameTagDataPersist, kFrameTagDataPersistImpl);
CREATE_PMINTERFACE(TextrimSetFrameTagDataCmd, kSetFrameTagDataCmdImpl);

// Every copy-fit sequence is one "Copy Fit" undo step.
constexpr StringTableEntry kStrings[] = {
    {textrim_keys::kPresetBaseName, "Copy Fit Setting"},
    {textrim_keys::kPrefsReset,
     "The copy fitting module's settings file was made by another version. The default settings are used."},
    {textrim_keys::kIdleTask, "Copy Fitting Idle Task"},
    {textrim_keys::kFitStory, "Copy Fit"},
    {textrim_keys::kFitFrames, "Copy Fit"},
    {textrim_keys::kFitPages, "Copy Fit"},
    {textrim_keys::kFitSpreads, "Copy Fit"},
    {textrim_keys::kFitLayers, "Copy Fit"},
    {textrim_keys::kFitDocument, "Copy Fit"},
    {textrim_keys::kFitTagged, "Copy Fit"},
    {textrim_keys::kUndoName, "Copy Fit"},
    {textrim_keys::kProgressTitle, "Copy Fitting"},
    {textrim_keys::kSetPrefs, "Set Copy Fit Preferences"},
    {textrim_keys::kSetTag, "Set Copy Fit Tag"},
    {textrim_keys::kClearTag, "Clear Copy Fit Tag"},
    {"0xf4b00kErrorTable21100_1002240", "The selection holds no text to copy fit."},
    {"0xf4b00kErrorTable21100_1002241", "Copy fitting was cancelled."},
    {"0xf4b00kErrorTable21100_1002242", "No text was copy fitted."},
    {"0xf4b00kErrorTable21100_1002243", "The copy fit settings have no active step."},
    {"0xf4b00kErrorTable21100_1002244", "A copy fit step reached its limit."},
    {"0xf4b00kErrorTable21100_1002248", "Copy fitting cannot change automatic leading."},
    {"0xf4b00kErrorTable21100_1002250", "The text does not fit its frames."},
};

const ScriptPublishing kPublishing{
    kFrameSlugScriptProviderBoss,
    {ScriptProperty(ScriptObjectKind::PageItem, kFrameSlugProperty, "TXsd", kFrameSlugScriptProviderBoss)}};

void DefineTextrimClasses(PlugInInfo& info)
{
    // The command answers the same interface ID as page items, so DoExecute can copy from one
    // holder to the other. The command is a new class, while AddIn extends the host's page item
    // class.
    info.DefineClass(kSetFrameTagDataCmdBoss, kInvalidClass,
                     {{IID_ICOMMAND, kSetFrameTagDataCmdImpl}, {kFrameTagDataIID, kFrameTagDataImpl}});
    info.AddIn(kPageItemBoss, {{kFrameTagDataIID, kFrameTagDataPersistImpl}});
    AddTextrimFacade(info);
    AddTextrimSuites(info);
    AddTextrimPrefsHolders(info);
    AddTextrimTagAdornment(info);
}

// Error-string keys are built from the prefix, the table number 21100 and the status in decimal:
// 0xF4B0A is 1002250. A new status needs a row in kStrings under such a key.
constexpr PluginShellIdentity kTextrimShell{
    .plugInName = kPlugInName,
    .prefix = kPrefix,
    .startUp = {kStartupShutdownBoss, kStartupShutdownImpl, &StartTextrimPlugIn, &StopTextrimPlugIn},
    .module = {kModuleIID, kModuleImpl, &DispatchTextrimMessage},
    .idleTask = {kIdleTaskIID, kIdleTaskImpl, &RunTextrimIdleStep, &TextrimIdleTaskName},
    .frameSlug = {.boss = kFrameSlugScriptProviderBoss,
                  .impl = kFrameSlugScriptProviderImpl,
                  .property = kFrameSlugProperty,
                  .get = &GetTextrimSlug,
                  .put = &PutTextrimSlug},
    .errorStrings = {kErrorStringServiceBoss, kErrorStringServiceImpl, kErrorStringProviderImpl, kErrorStringTable},
    .strings = kStrings,
    .scripting = &kPublishing,
    .defineOwnClasses = &DefineTextrimClasses,
};

}  // namespace

VDP_PLUGIN_SHELL(kTextrimShell)

VDP_EXPORT_DELAY()
