// The group-picture plug-in (montagekit): its shell's identity (start-up, the
// module 'WZKE', document preferences, frame tag data with its set-data
// command, the frame-slug script provider 'MTsd', error strings, the
// document responder), the data interfaces of its commands and page items,
// its strings and its script publishing table.
#include "common/Delay.h"
#include "common/PluginShell.h"
#include "layout/montage/MontageIDs.h"
#include "layout/montage/MontageShell.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IPlaceImportProvider.h"

namespace {

using namespace montage_ids;

// ---- Data interfaces: on the commands, and (persistent) on page items -------------

template <bool kPersistent>
class MontageFileDataImpl : public CPMUnknown<IMontageFileData> {
public:
    explicit MontageFileDataImpl(IPMUnknown* boss) : CPMUnknown<IMontageFileData>(boss) {}
    // In the persistent form an equal path returns early, so the page item is not marked as
    // changed for nothing. In the command form both tests are constant false and the file is
    // simply stored.
    void Set(const IDFile& file) override
    {
        if (kPersistent && file.GetPath() == fFile.GetPath())
            return;
        // PreDirty has to come before the assignment, so that the database can keep the old state
        // for undo.
        if (kPersistent)
            PreDirty();
        fFile = file;
    }
    const IDFile& Get() const override { return fFile; }
    // One function serves both directions, as the stream decides whether the string is written or
    // filled. The path is the whole record, so a change to what passes through here changes the
    // data kept in documents.
    void ReadWrite(IPMStream* s, ImplementationID)
    {
        PMString path(fFile.GetPath().c_str());
        // A path is literal text and must not be looked up as a string key.
        path.SetTranslatable(false);
        path.ReadWrite(s);
        // Only reading rebuilds the file. It assigns the field directly instead of going through
        // Set, so loading an item does not dirty it.
        if (!s->IsWriting())
            fFile = IDFile(path.GetUTF8String());
    }

private:
    IDFile fFile;
};

// Works as the file data does: the persistent form skips equal names and calls PreDirty ahead of a
// change, the other form just stores.
template <bool kPersistent>
class MontageNameDataImpl : public CPMUnknown<IMontageNameData> {
public:
    explicit MontageNameDataImpl(IPMUnknown* boss) : CPMUnknown<IMontageNameData>(boss) {}
    void Set(const PMString& name) override
    {
        if (kPersistent && name == fName)
            return;
        if (kPersistent)
            PreDirty();
        fName = name;
        // The assignment may bring along the caller's translatable mark; it is cleared because a
        // name is literal text.
        fName.SetTranslatable(false);
    }
    const PMString& Get() const override { return fName; }
    void ReadWrite(IPMStream* s, ImplementationID) { fName.ReadWrite(s); }

private:
    PMString fName;
};

// Kept in memory only. On the document workspace it holds the noted frame, which the place
// observer reads once and then resets to an empty reference.
class MontageItemData : public CPMUnknown<IMontageItemData> {
public:
    explicit MontageItemData(IPMUnknown* boss) : CPMUnknown<IMontageItemData>(boss) {}
    void Set(const UIDRef& item) override { fItem = item; }
    UIDRef Get() const override { return fItem; }

private:
    UIDRef fItem;
};

// Starts at 0, 0, which is also a possible real point, so the value alone does not tell whether
// one was set. The import command has a separate integer under kHasPointDataIID.
class MontagePointData : public CPMUnknown<IMontagePointData> {
public:
    explicit MontagePointData(IPMUnknown* boss) : CPMUnknown<IMontagePointData>(boss) {}
    void Set(const PMPoint& point) override { fPoint = point; }
    PMPoint Get() const override { return fPoint; }

private:
    PMPoint fPoint{0, 0};
};

// One class stands behind several interface IDs of the import command, each with its own instance.
// The start value 0 differs from what the import provider passes for arrangement (-1) and text
// offset (-2), so a 0 left here is not the same request.
class MontageIntData : public CPMUnknown<IMontageIntData> {
public:
    explicit MontageIntData(IPMUnknown* boss) : CPMUnknown<IMontageIntData>(boss) {}
    void Set(int32 value) override { fValue = value; }
    int32 Get() const override { return fValue; }

private:
    int32 fValue = 0;
};

using MontageFileData = MontageFileDataImpl<false>;
using MontageFileDataPersist = MontageFileDataImpl<true>;
using MontageNameData = MontageNameDataImpl<false>;
using MontageNameDataPersist = MontageNameDataImpl<true>;

// Each document follows its place gun from its making or opening until it
// closes.
std::vector<ServiceID> MontageDocSignals()
{
    // RespondToDocSignal treats every signal other than the closing one as a reason to attach, so
    // a signal added here attaches the observer unless that function is changed too.
    return {kAfterNewDocSignalResponderService, kAfterOpenDocSignalResponderService,
            kBeforeCloseDocSignalResponderService};
}

void RespondToDocSignal(ServiceID signal, const UIDRef& document, const IDFile&)
{
    InterfacePtr<IObserver> observer(document, kPlaceObserverIID);
    if (!observer)
        return;
    // Attaching may be asked for more than once, as WatchPlacedMontage does it too; AutoAttach and
    // AutoDetach check the present state first, so repeats do no harm.
    if (signal == kBeforeCloseDocSignalResponderService)
        observer->AutoDetach();
    else
        observer->AutoAttach();
}

CREATE_PMINTERFACE(MontageFileData, kFileDataImpl);
// The persistent macro ties in the class's ReadWrite, which the plain one does not use. The two
// forms need separate implementation IDs, since commands take one and page items the other.
CREATE_PERSIST_PMINTERFACE(MontageFileDataPersist, kFileDataPersistImpl);
CREATE_PMINTERFACE(MontageNameData, kNameDataImpl);
CREATE_PERSIST_PMINTERFACE(MontageNameDataPersist, kNameDataPersistImpl);
CREATE_PMINTERFACE(MontageItemData, kItemDataImpl);
CREATE_PMINTERFACE(MontagePointData, kPointDataImpl);
CREATE_PMINTERFACE(MontageIntData, kMontageIntDataImpl);

// Not all of these are mere labels: the kExtension text decides which file extensions the import
// provider accepts. In the error keys the last number is 0x129a00 (1219072) plus 0, 1 and 3.
constexpr StringTableEntry kStrings[] = {
    {montage_keys::kExtension, "mt"},
    {montage_keys::kMasterPrefix, "G"},
    {montage_keys::kSaveCommand, "Save Group Picture"},
    {montage_keys::kImportCommand, "Place Group Picture"},
    {montage_keys::kFrameTagCommand, "Set Group Picture Data"},
    {montage_keys::kFormatName, "Group picture"},
    {montage_keys::kCleanupCommand, "Place Group Picture"},
    {montage_keys::kImportDialogTitle, "Place Group Picture"},
    {"0x129a00kErrorTable650_1219072", "The document has no group-picture master of that name."},
    {"0x129a00kErrorTable650_1219073", "The group picture holds no items to place."},
    {"0x129a00kErrorTable650_1219075", "A document cannot take itself as a group picture."},
    {montage_keys::kPrefsReset,
     "The group picture module's settings file was made by another version. The default settings are used."},
};

// The provider boss and the property ID are named again in the shell's frameSlug entry below, and
// both places have to agree for scripts to reach the property.
const ScriptPublishing kPublishing{
    kFrameSlugScriptProviderBoss,
    {ScriptProperty(ScriptObjectKind::PageItem, kFrameSlugProperty, "MTsd", kFrameSlugScriptProviderBoss)}};

// DefineClass makes the plug-in's own bosses, while AddIn extends bosses that exist already. A
// query finds only what is listed here: without kFileDataIID on the cleanup command, for example,
// the observer would give up before scheduling it.
void DefineMontageClasses(PlugInInfo& info)
{
    info.DefineClass(kImportCmdBoss, kInvalidClass,
                     {{IID_ICOMMAND, kImportCmdImpl},
                      {kFileDataIID, kFileDataImpl},
                      {kNameDataIID, kNameDataImpl},
                      {kItemDataIID, kItemDataImpl},
                      {kPointDataIID, kPointDataImpl},
                      {kHasPointDataIID, kMontageIntDataImpl},
                      {kArrangeDataIID, kMontageIntDataImpl},
                      {kFrameActionDataIID, kMontageIntDataImpl},
                      {kGroupWithFrameDataIID, kMontageIntDataImpl},
                      {kTextOffsetDataIID, kMontageIntDataImpl},
                      {kTextLengthDataIID, kMontageIntDataImpl},
                      {kPageDataIID, kMontageIntDataImpl}});
    info.DefineClass(kSaveCmdBoss, kInvalidClass,
                     {{IID_ICOMMAND, kSaveCmdImpl}, {kFileDataIID, kFileDataImpl}, {kNameDataIID, kNameDataImpl}});
    info.DefineClass(kImportProviderBoss, kInvalidClass,
                     {{IID_IK2SERVICEPROVIDER, kImportServiceProviderImpl},
                      {IID_IPLACEIMPORTPROVIDER, kImportProviderImpl}});
    // Carries only the file as data; the placed item and the target frame travel in the command's
    // item list.
    info.DefineClass(kImportCleanupCmdBoss, kInvalidClass,
                     {{IID_ICOMMAND, kImportCleanupCmdImpl}, {kFileDataIID, kFileDataImpl}});
    // WatchPlacedMontage casts whatever answers kPlaceObserverIID to MontagePlaceObserver, so no
    // other implementation may be bound to this ID.
    info.AddIn(kDocBoss, {{kPlaceObserverIID, kPlaceObserverImpl}});
    AddMontageSuites(info);
    info.AddIn(kUtilsBoss, {{kUtilsIID, kUtilsImpl}});
    // The workspace notes the frame a Place is aimed at and the file it reads.
    info.AddIn(kDocWorkspaceBoss, {{kItemDataIID, kItemDataImpl}, {kFileDataIID, kFileDataImpl}});
    // These use the persistent forms, so file and name are saved with the page items. Existing
    // documents depend on the implementation IDs and on the order of data in ReadWrite.
    info.AddIn(kPageItemBoss, {{kFileDataIID, kFileDataPersistImpl}, {kNameDataIID, kNameDataPersistImpl}});
}

// 'MTsd' is the frame tag data's blob (the keyed records 'WZKf' and 'WZKh').
constexpr PluginShellIdentity kMontageShell{
    .plugInName = kPlugInName,
    .prefix = kPrefix,
    .startUp = {kStartupShutdownBoss, kStartupShutdownImpl, &StartMontagePlugIn, &StopMontagePlugIn},
    .module = {kModuleIID, kModuleImpl, &DispatchMontageMessage},
    .docPrefs = {kDocPrefsIID, kDocPrefsImpl},
    .frameTag = {kFrameTagDataIID, kFrameTagDataImpl, kFrameTagDataPersistImpl, kFrameTagSetDataCmdBoss,
                 kFrameTagSetDataCmdImpl, montage_keys::kFrameTagCommand},
    .frameSlug = {kFrameSlugScriptProviderBoss, kFrameSlugScriptProviderImpl, kFrameSlugProperty, kOwnerName},
    .errorStrings = {kErrorStringServiceBoss, kErrorStringServiceImpl, kErrorStringProviderImpl, kErrorStringTable},
    .docWatch = {.responderBoss = kDocResponderBoss,
                 .providerImpl = kDocResponderServiceProviderImpl,
                 .responderImpl = kDocResponderImpl,
                 .signals = &MontageDocSignals,
                 .respond = &RespondToDocSignal},
    .strings = kStrings,
    .scripting = &kPublishing,
    .defineOwnClasses = &DefineMontageClasses,
};

}  // namespace

VDP_PLUGIN_SHELL(kMontageShell)

VDP_EXPORT_DELAY()
