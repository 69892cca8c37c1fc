// The group-picture plug-in (montagekit): its class table, the skeleton
// families it registers under its own IDs (start-up, the module 'WZKE',
// document preferences, frame tag data with its set-data command, the
// frame-slug script provider 'MTsd', the document responder), the data
// interfaces of its commands and page items, its strings and its script
// publishing table, handed to the host from GetPlugIn.
#include "common/Delay.h"
#include "common/DocWatchFamilies.h"
#include "common/FrameSlugScriptProvider.h"
#include "common/HexText.h"
#include "common/PluginFamilies.h"
#include "layout/montage/MontageIDs.h"
#include "layout/montage/MontageShell.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IK2ServiceProvider.h"
#include "platform/sdk/IPlugIn.h"
#include "platform/sdk/IPlaceImportProvider.h"
#include "platform/sdk/CErrorStringService.h"
#include "platform/sdk/ScriptPublishing.h"

namespace {

using namespace montage_ids;

// ---- Data interfaces: on the commands, and (persistent) on page items -------------

template <bool kPersistent>
class MontageFileDataImpl : public CPMUnknown<IMontageFileData> {
public:
    explicit MontageFileDataImpl(IPMUnknown* boss) : CPMUnknown<IMontageFileData>(boss) {}
    void Set(const IDFile& file) override
    {
        if (kPersistent && file.GetPath() == fFile.GetPath())
            return;
        if (kPersistent)
            PreDirty();
        fFile = file;
    }
    const IDFile& Get() const override { return fFile; }
    void ReadWrite(IPMStream* s, ImplementationID)
    {
        PMString path(fFile.GetPath().c_str());
        path.SetTranslatable(false);
        path.ReadWrite(s);
        if (!s->IsWriting())
            fFile = IDFile(path.GetUTF8String());
    }

private:
    IDFile fFile;
};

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
        fName.SetTranslatable(false);
    }
    const PMString& Get() const override { return fName; }
    void ReadWrite(IPMStream* s, ImplementationID) { fName.ReadWrite(s); }

private:
    PMString fName;
};

class MontageItemData : public CPMUnknown<IMontageItemData> {
public:
    explicit MontageItemData(IPMUnknown* boss) : CPMUnknown<IMontageItemData>(boss) {}
    void Set(const UIDRef& item) override { fItem = item; }
    UIDRef Get() const override { return fItem; }

private:
    UIDRef fItem;
};

class MontagePointData : public CPMUnknown<IMontagePointData> {
public:
    explicit MontagePointData(IPMUnknown* boss) : CPMUnknown<IMontagePointData>(boss) {}
    void Set(const PMPoint& point) override { fPoint = point; }
    PMPoint Get() const override { return fPoint; }

private:
    PMPoint fPoint{0, 0};
};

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

// ---- Skeleton families ---------------------------------------------------------------

struct FrameTagIDs {
    static PMIID FrameTagDataIID() { return kFrameTagDataIID; }
    static const char* NameKey() { return montage_keys::kFrameTagCommand; }
};

using MontageFrameTagSetDataCmd = PluginFrameTagSetDataCmd<FrameTagIDs>;
using MontageModule = PluginModule<&DispatchMontageMessage>;
using MontageStartupShutdown = PluginStartupShutdown<&StartMontagePlugIn, &StopMontagePlugIn>;

// 'MTsd': the frame tag data's blob (the keyed records 'WZKf' and 'WZKh'),
// stored back through the set-data command so that a put undoes.
struct MontageFrameSlug {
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
            if (block)
                DisposePtr(block);
            return kFailure;
        }
        PMString owner(kOwnerName);
        owner.SetTranslatable(false);
        data->SetAll(owner, PMString(), PMString(), PMString(), 0, block);
        cmd->SetItemList(UIDList(item));
        return CmdUtils::ProcessCommand(cmd);
    }
};
using MontageFrameSlugScriptProvider = PluginFrameSlugScriptProvider<MontageFrameSlug>;

// Each document follows its place gun from its making or opening until it
// closes.
struct MontageDocWatch {
    static std::vector<ServiceID> Signals()
    {
        return {kAfterNewDocSignalResponderService, kAfterOpenDocSignalResponderService,
                kBeforeCloseDocSignalResponderService};
    }
    static void Respond(ServiceID signal, const UIDRef& document, const IDFile&)
    {
        InterfacePtr<IObserver> observer(document, kPlaceObserverIID);
        if (!observer)
            return;
        if (signal == kBeforeCloseDocSignalResponderService)
            observer->AutoDetach();
        else
            observer->AutoAttach();
    }
};
using MontageDocResponderServiceProvider = PluginDocWatchServiceProvider<MontageDocWatch>;
using MontageDocResponder = PluginDocWatchResponder<MontageDocWatch>;

CREATE_PMINTERFACE(MontageModule, kModuleImpl);
CREATE_PMINTERFACE(MontageStartupShutdown, kStartupShutdownImpl);
CREATE_PERSIST_PMINTERFACE(PluginDocPrefs, kDocPrefsImpl);
CREATE_PMINTERFACE(PluginFrameTagData, kFrameTagDataImpl);
CREATE_PERSIST_PMINTERFACE(PluginFrameTagDataPersist, kFrameTagDataPersistImpl);
CREATE_PMINTERFACE(MontageFrameTagSetDataCmd, kFrameTagSetDataCmdImpl);
CREATE_PMINTERFACE(MontageFrameSlugScriptProvider, kFrameSlugScriptProviderImpl);
CREATE_PMINTERFACE(MontageDocResponderServiceProvider, kDocResponderServiceProviderImpl);
CREATE_PMINTERFACE(MontageDocResponder, kDocResponderImpl);
CREATE_PMINTERFACE(MontageFileData, kFileDataImpl);
CREATE_PERSIST_PMINTERFACE(MontageFileDataPersist, kFileDataPersistImpl);
CREATE_PMINTERFACE(MontageNameData, kNameDataImpl);
CREATE_PERSIST_PMINTERFACE(MontageNameDataPersist, kNameDataPersistImpl);
CREATE_PMINTERFACE(MontageItemData, kItemDataImpl);
CREATE_PMINTERFACE(MontagePointData, kPointDataImpl);
CREATE_PMINTERFACE(MontageIntData, kMontageIntDataImpl);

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

const ScriptPublishing kPublishing{
    kFrameSlugScriptProviderBoss,
    {ScriptProperty(ScriptObjectKind::PageItem, kFrameSlugProperty, "MTsd", kFrameSlugScriptProviderBoss)}};

class MontagePlugIn : public IPlugIn {
public:
    MontagePlugIn()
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
        fInfo.DefineClass(kImportCmdBoss, kInvalidClass,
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
        fInfo.DefineClass(kSaveCmdBoss, kInvalidClass,
                          {{IID_ICOMMAND, kSaveCmdImpl}, {kFileDataIID, kFileDataImpl}, {kNameDataIID, kNameDataImpl}});
        fInfo.DefineClass(kImportProviderBoss, kInvalidClass,
                          {{IID_IK2SERVICEPROVIDER, kImportServiceProviderImpl},
                           {IID_IPLACEIMPORTPROVIDER, kImportProviderImpl}});
        fInfo.DefineClass(kErrorStringServiceBoss, kInvalidClass,
                          {{IID_IK2SERVICEPROVIDER, kErrorStringProviderImpl},
                           {IID_IERRORSTRINGSERVICE, kErrorStringServiceImpl}});
        fInfo.DefineClass(kImportCleanupCmdBoss, kInvalidClass,
                          {{IID_ICOMMAND, kImportCleanupCmdImpl}, {kFileDataIID, kFileDataImpl}});
        fInfo.DefineClass(kDocResponderBoss, kInvalidClass,
                          {{IID_IK2SERVICEPROVIDER, kDocResponderServiceProviderImpl},
                           {IID_IRESPONDER, kDocResponderImpl}});
        fInfo.AddIn(kDocBoss, {{kPlaceObserverIID, kPlaceObserverImpl}});
        AddMontageSuites(fInfo);
        fInfo.AddIn(kSessionBoss, {{kModuleIID, kModuleImpl}});
        fInfo.AddIn(kUtilsBoss, {{kUtilsIID, kUtilsImpl}});
        // The workspace notes the frame a Place is aimed at and the file it reads.
        fInfo.AddIn(kDocWorkspaceBoss,
                    {{kDocPrefsIID, kDocPrefsImpl}, {kItemDataIID, kItemDataImpl}, {kFileDataIID, kFileDataImpl}});
        fInfo.AddIn(kPageItemBoss, {{kFrameTagDataIID, kFrameTagDataPersistImpl},
                                    {kFileDataIID, kFileDataPersistImpl},
                                    {kNameDataIID, kNameDataPersistImpl}});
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
    static MontagePlugIn plugIn;
    return &plugIn;
}

VDP_EXPORT_DELAY()
