// Page-item graphics of the host: the graphic style every page item carries
// (fill and stroke swatches, tints and stroke weight, non-printing), the
// command that applies graphic attributes over a list of items, the
// non-printing and page follow-up layout commands, moving items to another
// layer, and the command classes that plug-ins reach by their numbers
// (delete 3842, layer show/hide 776, apply parent page 5133) over the
// host's own implementations.
#include "ModelSupport.h"
#include "TextComposer.h"
#include "platform/host/Documents.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/Command.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IGraphicStyle.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IImportFileCmdData.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/ISpreadLayer.h"
#include "platform/sdk/ISubject.h"
#include "platform/sdk/ISwatches.h"
#include "platform/sdk/IUIDData.h"
#include "platform/sdk/SnpGraphicHelper.h"

namespace {

using host::FieldIO;

void Fail() { ErrorUtils::PMSetGlobalErrorCode(kFailure); }

void Announce(IDataBase* db, ClassID change, PMIID protocol, void* by)
{
    if (!db)
        return;
    if (InterfacePtr<ISubject> s{db, db->GetRootUID(), IID_ISUBJECT})
        s->Change(change, protocol, by);
}

struct GraphicStyleState {
    UID fillSwatch = kInvalidUID;
    PMReal fillTint = 100;
    UID strokeSwatch = kInvalidUID;
    PMReal strokeTint = 100;
    PMReal strokeWeight = 1;
    bool nonPrinting = false;
    void Fields(FieldIO& io)
    {
        io.Ref("fillSwatch", fillSwatch);
        io.Real("fillTint", fillTint);
        io.Ref("strokeSwatch", strokeSwatch);
        io.Real("strokeTint", strokeTint);
        io.Real("strokeWeight", strokeWeight);
        io.Bool("nonPrinting", nonPrinting);
    }
};

class GraphicStyleImpl : public host::PersistentImpl<IGraphicStyle, GraphicStyleState> {
public:
    using PersistentImpl::PersistentImpl;
    UID GetFillSwatch() const override { return fState.fillSwatch; }
    PMReal GetFillTint() const override { return fState.fillTint; }
    UID GetStrokeSwatch() const override { return fState.strokeSwatch; }
    PMReal GetStrokeTint() const override { return fState.strokeTint; }
    PMReal GetStrokeWeight() const override { return fState.strokeWeight; }
    bool16 IsNonPrinting() const override { return fState.nonPrinting; }
    void Apply(const GraphicAttribute& a) override
    {
        const auto clampTint = [](PMReal v) { return v < 0 ? PMReal(0) : v > 100 ? PMReal(100) : v; };
        switch (a.kind) {
        case GraphicAttribute::kFillColor: Set(fState.fillSwatch, a.swatch); break;
        case GraphicAttribute::kFillTint: Set(fState.fillTint, clampTint(a.value)); break;
        case GraphicAttribute::kStrokeColor: Set(fState.strokeSwatch, a.swatch); break;
        case GraphicAttribute::kStrokeTint: Set(fState.strokeTint, clampTint(a.value)); break;
        case GraphicAttribute::kStrokeWeight: Set(fState.strokeWeight, a.value < 0 ? PMReal(0) : a.value); break;
        default: break;
        }
    }
    void SetNonPrinting(bool16 v) override { Set(fState.nonPrinting, bool(v)); }
};
CREATE_PERSIST_PMINTERFACE(GraphicStyleImpl, kGraphicStyleImpl);
host::StateCopyRegistration<GraphicStyleImpl> gGraphicStyleCopy(kGraphicStyleImpl);
host::FieldCodecRegistration gGraphicStyleCodec(kGraphicStyleImpl,
                                                host::MakeFieldCodec<GraphicStyleState>("graphicStyle"));

class GraphicAttrCmdDataImpl : public CPMUnknown<IGraphicAttrCmdData> {
public:
    explicit GraphicAttrCmdDataImpl(IPMUnknown* boss) : CPMUnknown<IGraphicAttrCmdData>(boss) {}
    void AddAttribute(const GraphicAttribute& a) override { fAttributes.push_back(a); }
    const std::vector<GraphicAttribute>& GetAttributes() const override { return fAttributes; }

private:
    std::vector<GraphicAttribute> fAttributes;
};
CREATE_PMINTERFACE(GraphicAttrCmdDataImpl, kGraphicAttrCmdDataImpl);

bool IsSwatchOf(IDataBase* db, UID swatch)
{
    return swatch == kInvalidUID || InterfacePtr<ISwatch>(db, swatch, IID_ISWATCH);
}

class ApplyGraphicAttrCmd : public Command {
public:
    explicit ApplyGraphicAttrCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override
    {
        IDataBase* db = fItemList.GetDataBase();
        InterfacePtr<IGraphicAttrCmdData> data(this, IID_IGRAPHICATTRCMDDATA);
        if (!data || fItemList.IsEmpty() || data->GetAttributes().empty())
            return Fail();
        for (const GraphicAttribute& a : data->GetAttributes())
            if ((a.kind == GraphicAttribute::kFillColor || a.kind == GraphicAttribute::kStrokeColor) &&
                !IsSwatchOf(db, a.swatch))
                return Fail();
        for (UID uid : fItemList) {
            InterfacePtr<IGraphicStyle> style(db, uid, IID_IGRAPHICSTYLE);
            if (!style)
                return Fail();
            for (const GraphicAttribute& a : data->GetAttributes())
                style->Apply(a);
        }
    }
    void DoNotify() override { Announce(fItemList.GetDataBase(), kApplyGraphicAttrCmdBoss, IID_IGRAPHICSTYLE, this); }
    PMString* CreateName() override { return new PMString("Apply Graphic Attributes"); }
};
CREATE_PMINTERFACE(ApplyGraphicAttrCmd, kApplyGraphicAttrCmdImpl);

class SetNonPrintingCmd : public Command {
public:
    explicit SetNonPrintingCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override
    {
        IDataBase* db = fItemList.GetDataBase();
        InterfacePtr<IBoolData> data(this, IID_IBOOLDATA);
        if (!data || fItemList.IsEmpty())
            return Fail();
        for (UID uid : fItemList) {
            InterfacePtr<IGraphicStyle> style(db, uid, IID_IGRAPHICSTYLE);
            if (!style)
                return Fail();
            style->SetNonPrinting(data->Get());
        }
    }
    void DoNotify() override { Announce(fItemList.GetDataBase(), kSetNonPrintingCmdBoss, IID_IGRAPHICSTYLE, this); }
    PMString* CreateName() override { return new PMString("Nonprinting"); }
};
CREATE_PMINTERFACE(SetNonPrintingCmd, kSetNonPrintingCmdImpl);

// The follow-up of a page whose parent page changed: the text of the items
// on the page composed again against their new surroundings.
class PageLayoutCmd : public Command {
public:
    explicit PageLayoutCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override
    {
        IDataBase* db = fItemList.GetDataBase();
        if (fItemList.IsEmpty() || db->GetClass(fItemList[0]) != kPageBoss)
            return Fail();
        InterfacePtr<IHierarchy> page(db, fItemList[0], IID_IHIERARCHY);
        InterfacePtr<ISpread> spread(db, page ? page->GetSpreadUID() : kInvalidUID, IID_ISPREAD);
        if (!spread)
            return Fail();
        UIDList items(db);
        spread->GetItemsOnPage(spread->GetPageIndex(fItemList[0]), &items);
        for (UID item : items) {
            const UID story = host::StoryOfFrame(UIDRef(db, item));
            if (story != kInvalidUID)
                host::text::Compose(db, story);
        }
    }
    PMString* CreateName() override { return new PMString("Page Layout"); }
};
CREATE_PMINTERFACE(PageLayoutCmd, kPageLayoutCmdImpl);

// Each item, with what it holds, onto its spread's layer of the document
// layer, on top.
class MoveToLayerCmd : public Command {
public:
    explicit MoveToLayerCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override
    {
        IDataBase* db = fItemList.GetDataBase();
        InterfacePtr<IUIDData> data(this, IID_IUIDDATA);
        if (!data || fItemList.IsEmpty() || data->GetRef().db != db ||
            db->GetClass(data->GetRef().uid) != kDocumentLayerBoss)
            return Fail();
        for (UID uid : fItemList) {
            InterfacePtr<IHierarchy> item(db, uid, IID_IHIERARCHY);
            InterfacePtr<ISpread> spread(db, item ? item->GetSpreadUID() : kInvalidUID, IID_ISPREAD);
            if (!item || !spread)
                return Fail();
            const UID target = spread->GetSpreadLayerUID(data->GetRef().uid);
            InterfacePtr<IHierarchy> layer(db, target, IID_IHIERARCHY);
            InterfacePtr<IHierarchy> parent(item->QueryParent());
            if (!layer || !parent)
                return Fail();
            if (hostsdk::GetUID(parent.get()) == target)
                continue;
            parent->RemoveChild(uid);
            layer->AddChild(uid);
            item->SetParentUID(target);
        }
    }
    void DoNotify() override { Announce(fItemList.GetDataBase(), kMoveToLayerCmdBoss, IID_IHIERARCHY, this); }
    PMString* CreateName() override { return new PMString("Move to Layer"); }
};
CREATE_PMINTERFACE(MoveToLayerCmd, kMoveToLayerCmdImpl);

}  // namespace

ICommand* GraphicAttributeUtils::CreateApplyCmd(const UIDList& items)
{
    if (items.IsEmpty())
        return nullptr;
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kApplyGraphicAttrCmdBoss));
    if (!cmd)
        return nullptr;
    cmd->SetItemList(items);
    return cmd.forget();
}

ErrorCode SnpGraphicHelper::ApplyPending()
{
    if (fPending.empty())
        return kSuccess;
    InterfacePtr<ICommand> cmd(GraphicAttributeUtils::CreateApplyCmd(fItems));
    InterfacePtr<IGraphicAttrCmdData> data(cmd, IID_IGRAPHICATTRCMDDATA);
    if (!cmd || !data)
        return kFailure;
    for (const GraphicAttribute& a : fPending)
        data->AddAttribute(a);
    fPending.clear();
    return CmdUtils::ProcessCommand(cmd);
}

namespace host {
void DefineGraphicStyleClasses()
{
    using hostsdk::DefineClass;
    DefineClass({kPageItemBoss, kInvalidClass, {{IID_IGRAPHICSTYLE, kGraphicStyleImpl}}, true});
    DefineClass({kApplyGraphicAttrCmdBoss, kInvalidClass,
                 {{IID_ICOMMAND, kApplyGraphicAttrCmdImpl}, {IID_IGRAPHICATTRCMDDATA, kGraphicAttrCmdDataImpl}}});
    DefineClass({kSetNonPrintingCmdBoss, kInvalidClass,
                 {{IID_ICOMMAND, kSetNonPrintingCmdImpl}, {IID_IBOOLDATA, kBoolDataImpl}}});
    DefineClass({kPageLayoutCmdBoss, kInvalidClass, {{IID_ICOMMAND, kPageLayoutCmdImpl}}});
    DefineClass({kMoveToLayerCmdBoss, kInvalidClass, {{IID_ICOMMAND, kMoveToLayerCmdImpl}, {IID_IUIDDATA, kUIDDataImpl}}});
    // The numbers plug-ins hard-code, over the host's implementations.
    DefineClass({kDeleteItemsCmdBoss, kInvalidClass, {{IID_ICOMMAND, kDeleteCmdImpl}}});
    DefineClass({kShowHideLayerCmdBoss, kInvalidClass, {{IID_ICOMMAND, kLayerStateCmdImpl}, {IID_IBOOLDATA, kBoolDataImpl}}});
    DefineClass({kApplyParentPageCmdBoss, kInvalidClass,
                 {{IID_ICOMMAND, kApplyMasterSpreadCmdImpl}, {IID_IAPPLYMASTERCMDDATA, kApplyMasterCmdDataImpl}}});
}
}  // namespace host
