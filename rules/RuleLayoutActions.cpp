// The actions of a matching rule on the layout (mode 0 only): the merged
// frame deleted, omitted from output or coloured; the merged page omitted;
// a parent page applied; layers shown, hidden or a frame moved to one; the
// page of a placed PDF changed; a script run on the link data; and the
// plug-in's alerts. Each answers an int16 status that the executor stores
// in the action; -1064, -1067 and -1068 (something named is missing) end
// the run with the undefined-item alert.
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/StringHelpers.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocumentLayer.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IImportFileCmdData.h"
#include "platform/sdk/ILayerUtils.h"
#include "platform/sdk/ILayerList.h"
#include "platform/sdk/IMasterSpread.h"
#include "platform/sdk/IMasterSpreadList.h"
#include "platform/sdk/IMasterSpreadUtils.h"
#include "platform/sdk/IPageItemUtils.h"
#include "platform/sdk/IPageList.h"
#include "platform/sdk/ISwatches.h"
#include "platform/sdk/IUIDData.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/SnpGraphicHelper.h"
#include "platform/sdk/Utils.h"
#include "rules/RulesEngine.h"
#include "rules/RulesIDs.h"

namespace {

IDataBase* gDocument = nullptr;
bool gFollowUpLayout = false;

constexpr int16 kMissing = 1;   // no document or host interface: recorded only

// The fill and stroke changes of one list of items, applied together: tints
// go through one attribute command, colours and weight through the SDK's
// graphic helper.
class KRLGraphicHelper {
public:
    explicit KRLGraphicHelper(const UIDList& items) : fItems(items), fSnp(items) {}
    virtual ~KRLGraphicHelper() = default;
    virtual UID FindSwatch(const PMString& name, IDataBase* db)
    {
        Utils<ISwatchUtils> utils;
        return utils ? utils->FindSwatch(db, name) : kInvalidUID;
    }
    void SetFillColor(UID swatch) { fSnp.SetFillColor(swatch); }
    void SetStrokeColor(UID swatch) { fSnp.SetStrokeColor(swatch); }
    void SetStrokeWeight(PMReal points) { fSnp.SetStrokeWeight(points); }
    void SetFillTint(PMReal percent) { Add(GraphicAttributeUtils::FillTint(percent)); }
    void SetStrokeTint(PMReal percent) { Add(GraphicAttributeUtils::StrokeTint(percent)); }
    int16 Apply()
    {
        if (fFailed)
            return kMissing;
        if (fCommand) {
            const ErrorCode rc = CmdUtils::ProcessCommand(fCommand);
            fCommand.reset();
            fData.reset();
            if (rc != kSuccess)
                return int16(rc);
        }
        return int16(fSnp.ApplyPending());
    }

private:
    void Add(const GraphicAttribute& attribute)
    {
        if (!fCommand) {
            fCommand.reset(GraphicAttributeUtils::CreateApplyCmd(fItems));
            fData.reset(fCommand ? static_cast<IGraphicAttrCmdData*>(fCommand->QueryInterface(IID_IGRAPHICATTRCMDDATA))
                                 : nullptr);
        }
        if (fData)
            fData->AddAttribute(attribute);
        else
            fFailed = true;
    }

    UIDList fItems;
    SnpGraphicHelper fSnp;
    InterfacePtr<ICommand> fCommand;
    InterfacePtr<IGraphicAttrCmdData> fData;
    bool fFailed = false;
};

int16 Run(ICommand* made)
{
    InterfacePtr<ICommand> cmd(made);
    if (!cmd)
        return kMissing;
    return int16(CmdUtils::ProcessCommand(cmd));
}

int16 RunOn(ClassID cls, const UIDList& items)
{
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(cls));
    if (!cmd)
        return kMissing;
    cmd->SetItemList(items);
    return int16(CmdUtils::ProcessCommand(cmd));
}

PMString Text(ConstStringPtr text)
{
    PMString s;
    s.SetPString(text);
    s.SetTranslatable(false);
    return s;
}

double Number(ConstStringPtr text)
{
    const std::string s(reinterpret_cast<const char*>(text + 1), text[0]);
    return std::strtod(s.c_str(), nullptr);
}

int16 Colour(const UIDRef& item, ConstStringPtr name, bool fill)
{
    if (!item.db)
        return kMissing;
    KRLGraphicHelper helper{UIDList(item)};
    const UID swatch = helper.FindSwatch(Text(name), item.db);
    if (swatch == kInvalidUID)
        return -1064;
    fill ? helper.SetFillColor(swatch) : helper.SetStrokeColor(swatch);
    return helper.Apply();
}

int16 Shade(const UIDRef& item, ConstStringPtr text, int16 kind)
{
    if (!item.db)
        return kMissing;
    KRLGraphicHelper helper{UIDList(item)};
    const PMReal value = Number(text);
    if (kind == kRuleActionSetFrameShade)
        helper.SetFillTint(value);
    else if (kind == kRuleActionSetStrokeShade)
        helper.SetStrokeTint(value);
    else
        helper.SetStrokeWeight(value);
    return helper.Apply();
}

InterfacePtr<ILayerList> Layers(IDataBase* db)
{
    return InterfacePtr<ILayerList>(db, db ? db->GetRootUID() : kInvalidUID, IID_ILAYERLIST);
}

UID FindLayer(IDataBase* db, ConstStringPtr name)
{
    InterfacePtr<ILayerList> layers = Layers(db);
    for (int32 i = 0; layers && i < layers->GetCount(); ++i)
        if (InterfacePtr<IDocumentLayer> l{db, layers->GetNthLayerUID(i), IID_IDOCUMENTLAYER};
            l && l->GetName() == Text(name))
            return layers->GetNthLayerUID(i);
    return kInvalidUID;
}

int16 ShowLayers(IDataBase* db, const UIDList& layers, bool show)
{
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kShowHideLayerCmdBoss));
    InterfacePtr<IBoolData> data(cmd, IID_IBOOLDATA);
    if (!cmd || !data)
        return kMissing;
    data->Set(show);
    cmd->SetItemList(layers);
    return int16(CmdUtils::ProcessCommand(cmd));
}

int16 SetRuleLayerVisibility(IDataBase* db, ConstStringPtr name, bool show)
{
    if (name[0] == 0)
        return 0;
    InterfacePtr<ILayerList> layers = Layers(db);
    if (!db || !layers)
        return kMissing;
    const UID layer = FindLayer(db, name);
    if (layer == kInvalidUID)
        return -1068;
    return ShowLayers(db, UIDList(UIDRef(db, layer)), show);
}

int16 SetAllRuleLayersVisibility(IDataBase* db, bool show)
{
    InterfacePtr<ILayerList> layers = Layers(db);
    if (!db || !layers)
        return kMissing;
    Utils<ILayerUtils> utils;
    int16 last = 0;
    for (int32 i = 0; i < layers->GetCount(); ++i) {
        const UIDRef layer(db, layers->GetNthLayerUID(i));
        if (utils && !utils->IsUserLayer(layer))
            continue;
        last = ShowLayers(db, UIDList(layer), show);
    }
    return last;
}

int16 MoveRuleFrameToLayer(IDataBase* document, const UIDRef& item, ConstStringPtr name)
{
    if (name[0] == 0)
        return 0;
    IDataBase* db = item.db ? item.db : document;
    const UID layer = FindLayer(db, name);
    if (layer == kInvalidUID)
        return kMissing;
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kMoveToLayerCmdBoss));
    InterfacePtr<IUIDData> data(cmd, IID_IUIDDATA);
    if (!cmd || !data)
        return kMissing;
    data->Set(UIDRef(db, layer));
    cmd->SetItemList(UIDList(item));
    return int16(CmdUtils::ProcessCommand(cmd));
}

// The parent spread whose name without its prefix ("B" of "B-Parent" ...
// the name is cut after its first '-') is the action's name.
UID FindParent(IDataBase* db, const std::string& name)
{
    InterfacePtr<IMasterSpreadList> list(db, db->GetRootUID(), IID_IMASTERSPREADLIST);
    for (int32 i = 0; list && i < list->GetMasterSpreadCount(); ++i) {
        const UID spread = list->GetNthMasterSpreadUID(i);
        InterfacePtr<IMasterSpread> ms(db, spread, IID_IMASTERSPREAD);
        if (!ms)
            continue;
        std::string full = ms->GetName().GetUTF8String();
        const size_t dash = full.find('-');
        if (dash != std::string::npos)
            full.resize(dash);
        if (full == name)
            return spread;
    }
    return kInvalidUID;
}

int16 ApplyRuleParentPage(int32 pageNumber, ConstStringPtr text, bool resize)
{
    IDataBase* db = gDocument;
    if (!db)
        return kMissing;
    const UID page = PageOfDocument(db, pageNumber - 1);
    if (page == kInvalidUID)
        return kMissing;
    const std::string name(reinterpret_cast<const char*>(text + 1), text[0]);
    const bool none = name == "[None]";
    UID parent = kInvalidUID;
    if (!none) {
        parent = FindParent(db, name);
        if (parent == kInvalidUID)
            return -1067;
    }
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kApplyParentPageCmdBoss));
    InterfacePtr<IApplyMasterCmdData> data(cmd, IID_IAPPLYMASTERCMDDATA);
    if (!cmd || !data)
        return kMissing;
    data->Set(UIDRef(db, parent), none || !resize ? 1 : 0);
    cmd->SetItemList(UIDList(UIDRef(db, page)));
    const int16 rc = int16(CmdUtils::ProcessCommand(cmd));
    if (rc != 0 || none || !gFollowUpLayout)
        return rc;
    // The engine keeps which master spreads carry links: asked about the
    // page's new parent, it says whether the page needs its follow-up layout.
    int32 uid = int32(parent);
    uint8 flag = 1;
    ModuleRequest request(1407);
    request.SetArg(0, &uid);
    request.SetArg(1, &flag);
    request.SetSenderCode(kScriptingModuleCode);
    request.Send(SendModuleMessage, kCorvaneModuleCode);
    if (!flag)
        return rc;
    Utils<IPageItemUtils> utils;
    return utils ? Run(utils->QueryPageLayoutCmd(UIDRef(db, page))) : kMissing;
}

int16 OmitRulePage(int32 pageNumber)
{
    UIDRef document(gDocument, gDocument ? gDocument->GetRootUID() : kInvalidUID);
    ModuleRequest request(541);
    request.Params().Set<uint8>(0, 1);
    request.Params().Set<int32>(100, pageNumber - 1);
    request.SetArg(0, &document);
    request.Send(SendModuleMessage, kCorvaneModuleCode);
    return int16(request.Status());
}

int16 SetRulePDFPage(const UIDRef& item, ConstStringPtr text)
{
    UIDRef ref = item;
    int32 page = int32(Number(text));
    ModuleRequest request(1279, kModuleUnknownRequest);
    request.SetArg(0, &ref);
    request.SetArg(1, &page);
    request.Send(SendModuleMessage, kCorvaneModuleCode);
    return request.Status() == 0 ? 0 : kRulesNoLinkData;
}

int16 LaunchRuleScript(ConstStringPtr path, Ptr* linkData, int32* linkLength)
{
    const bool withData = linkData && *linkData && linkLength;
    int16 failure = 0;
    if (withData) {
        ModuleRequest args(1224);
        args.SetArg(0, linkData);
        args.SetArg(1, linkLength);
        args.SetSenderCode(kScriptingModuleCode);
        args.Send(SendModuleMessage, kScriptingModuleCode);
        if (args.Status() != 0)
            failure = int16(args.Status());
    }
    if (failure == 0) {
        Str255 name;
        PStrCopy(name, path);
        ModuleRequest run(1201);
        run.SetArg(0, name);
        run.Send(SendModuleMessage, kScriptingModuleCode);
        if (run.Status() != 0)
            failure = int16(run.Status());
    }
    if (failure != 0) {
        PMString message(rules_keys::kLaunchScriptError);
        message.Translate();
        message.Append(Text(path));
        message.Append("' (");
        message.AppendNumber(failure);
        message.Append(")");
        ShowRuleErrorAlert(message);
        return failure;
    }
    if (!withData)
        return 0;
    Ptr result = nullptr;
    int32 resultLength = 0;
    ModuleRequest fetch(1227);
    fetch.SetArg(0, &result);
    fetch.SetArg(1, &resultLength);
    fetch.Send(SendModuleMessage, kScriptingModuleCode);
    if (fetch.Status() != 0) {
        if (result)
            DisposePtr(result);
        return int16(fetch.Status());
    }
    ReleaseLinkData(*linkData);
    *linkData = result ? result : NewPtr(0);
    *linkLength = result ? resultLength : 0;
    return 0;
}

// Alerts that show while alerts are switched off: on for the alert, then
// back as they were.
class AlertsOn {
public:
    AlertsOn() : fWas(CAlert::GetShowAlerts()) { CAlert::SetShowAlerts(1); }
    ~AlertsOn() { CAlert::SetShowAlerts(fWas); }

private:
    bool16 fWas;
};

}  // namespace

IDataBase* GetRememberedDocument() { return gDocument; }

namespace {
// The document the layer actions change: the last 2007's, else the merged
// item's own.
IDataBase* LayoutDocument(const UIDRef& item) { return gDocument ? gDocument : item.db; }
}  // namespace

void RememberDocument(IDataBase* db, bool followUpLayout)
{
    gDocument = db;
    gFollowUpLayout = followUpLayout;
}

int16 ShowRuleAlert(const PMString& text)
{
    AlertsOn on;
    PMString ok(rules_keys::kOKButton);
    ok.Translate();
    PMString message = text;
    message.SetTranslatable(false);
    CAlert::ModalAlert(message, ok, PMString(), PMString(), 1, 0);
    return 0;
}

void ShowRuleErrorAlert(const PMString& text)
{
    AlertsOn on;
    PMString message = text;
    message.SetTranslatable(false);
    CAlert::ErrorAlert(message);
}

int16 RunLayoutAction(VXCVRuleAction& action, ConstStringPtr text, Ptr* linkData, int32* linkLength,
                      const RuleContext& context)
{
    const UIDRef item = context.Item();
    switch (action.kind) {
    case kRuleActionShowAlert:
        return ShowRuleAlert(Text(text));
    case kRuleActionDeleteFrame:
        return item.db ? RunOn(kDeleteItemsCmdBoss, UIDList(item)) : kMissing;
    case kRuleActionOmitFrame: {
        Utils<IPageItemUtils> utils;
        InterfacePtr<ICommand> cmd(utils && item.db ? utils->QueryNonPrintingCmd(UIDList(item), 1) : nullptr);
        return cmd ? int16(CmdUtils::ProcessCommand(cmd)) : 0;
    }
    case kRuleActionSetFrameColor:
        return Colour(item, text, true);
    case kRuleActionSetStrokeColor:
        return Colour(item, text, false);
    case kRuleActionSetFrameShade:
    case kRuleActionSetStrokeShade:
    case kRuleActionSetStrokeWidth:
        return Shade(item, text, action.kind);
    case kRuleActionOmitPage:
        return OmitRulePage(context.Page());
    case kRuleActionLaunchScript:
        return LaunchRuleScript(text, linkData, linkLength);
    case kRuleActionApplyParentPage:
    case kRuleActionApplyResizeParentPage:
        return ApplyRuleParentPage(context.Page(), text, action.kind == kRuleActionApplyResizeParentPage);
    case kRuleActionHideLayer:
    case kRuleActionShowLayer:
        return SetRuleLayerVisibility(LayoutDocument(item), text, action.kind == kRuleActionShowLayer);
    case kRuleActionHideAllLayers:
    case kRuleActionShowAllLayers:
        return SetAllRuleLayersVisibility(LayoutDocument(item), action.kind == kRuleActionShowAllLayers) != 0 ? kRulesNoLinkData
                                                                                                   : 0;
    case kRuleActionMoveFrameToLayer:
        return MoveRuleFrameToLayer(LayoutDocument(item), item, text) != 0 ? kRulesNoLinkData : 0;
    case kRuleActionSetPDFImportPage:
        return SetRulePDFPage(item, text);
    default:
        return kRulesUnknownAction;
    }
}
