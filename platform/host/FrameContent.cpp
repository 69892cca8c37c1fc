// What a frame holds: its kind (IFrameType on spline items), the command
// that converts frames into text frames, and whether a text frame's text
// needs composing (ITextFrameComposeState on column items). The
// place-into-frame command refuses text frames, so conversion is the one
// change of kind.
//
// A frame's kind is not stored: it is read from its content (a column item
// makes a text frame, anything else a graphic frame), so that save, open,
// undo and abort give it back with the hierarchy and nothing can disagree.
#include "GraphicsModel.h"
#include "ModelSupport.h"
#include "PlacementSupport.h"
#include "TextComposer.h"

#include "platform/sdk/Command.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IFrameType.h"
#include "platform/sdk/IGeometry.h"
#include "platform/sdk/IGraphicFrameData.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/ITextFrameColumn.h"
#include "platform/sdk/ITextFrameComposeState.h"
#include "platform/sdk/ITextModel.h"

namespace {

using host::place::Announce;
using host::place::Fail;

class FrameTypeImpl : public CPMUnknown<IFrameType> {
public:
    explicit FrameTypeImpl(IPMUnknown* boss) : CPMUnknown<IFrameType>(boss) {}
    FrameKind GetFrameKind() const override
    {
        InterfacePtr<IGraphicFrameData> f(this, IID_IGRAPHICFRAMEDATA);
        return f && f->IsTextFrame() ? kTextFrame : kGraphicFrame;
    }
    bool16 HoldsGraphicContent() const override
    {
        InterfacePtr<IGraphicFrameData> f(this, IID_IGRAPHICFRAMEDATA);
        IDataBase* db = hostsdk::GetDataBase(this);
        return f && db && f->HasContent() && host::place::IsPlacedGraphicClass(db->GetClass(f->GetContentUID()));
    }
};
CREATE_PMINTERFACE(FrameTypeImpl, kFrameTypeImpl);

class TextFrameComposeStateImpl : public CPMUnknown<ITextFrameComposeState> {
public:
    explicit TextFrameComposeStateImpl(IPMUnknown* boss) : CPMUnknown<ITextFrameComposeState>(boss) {}
    bool16 NeedsComposing() const override
    {
        InterfacePtr<ITextFrameColumn> column(this, IID_ITEXTFRAMECOLUMN);
        const UID story = column ? column->GetStoryUID() : kInvalidUID;
        return story != kInvalidUID && !host::text::IsComposed(hostsdk::GetDataBase(this), story);
    }
};
CREATE_PMINTERFACE(TextFrameComposeStateImpl, kTextFrameComposeStateImpl);

// Item list: frames. Graphic frames lose their content and take an empty
// text column of their own bounds with a new story; text frames stay as they
// are. Anything that is not a frame, and a locked frame, fails the command.
class ConvertToTextFrameCmd : public Command {
public:
    explicit ConvertToTextFrameCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override
    {
        IDataBase* db = fItemList.GetDataBase();
        if (!db || fItemList.IsEmpty())
            return Fail();
        for (UID frame : fItemList)
            if (!InterfacePtr<IFrameType>(db, frame, IID_IFRAMETYPE) || host::place::IsLocked(db, frame))
                return Fail();
        for (UID frame : fItemList)
            if (!host::place::MakeTextFrame(db, frame))
                return Fail();
    }
    void DoNotify() override
    {
        IDataBase* db = fItemList.GetDataBase();
        Announce(db, db->GetRootUID(), kConvertToTextFrameCmdBoss, IID_IHIERARCHY, this);
    }
    PMString* CreateName() override { return new PMString("Convert to Text Frame"); }
};
CREATE_PMINTERFACE(ConvertToTextFrameCmd, kConvertToTextFrameCmdImpl);

}  // namespace

namespace host::place {

bool MakeTextFrame(IDataBase* db, UID frame)
{
    InterfacePtr<IGraphicFrameData> f(db, frame, IID_IGRAPHICFRAMEDATA);
    InterfacePtr<IHierarchy> h(db, frame, IID_IHIERARCHY);
    InterfacePtr<IGeometry> g(db, frame, IID_IGEOMETRY);
    if (!f || !h || !g)
        return false;
    if (f->IsTextFrame())
        return true;
    while (h->GetChildCount() > 0)
        model::DeleteItemTree(db, h->GetChildUID(h->GetChildCount() - 1));
    const UID column = db->NewUID(kMultiColumnItemBoss);
    const UID story = db->NewUID(kTextStoryBoss);
    InterfacePtr<IGeometry> cg(db, column, IID_IGEOMETRY);
    InterfacePtr<ITextFrameColumn> c(db, column, IID_ITEXTFRAMECOLUMN);
    InterfacePtr<ITextModel> m(db, story, IID_ITEXTMODEL);
    if (!cg || !c || !m)
        return false;
    h->AddChild(column);
    cg->SetBounds(g->GetBounds());
    c->SetStoryUID(story);
    m->AddColumn(column);
    return true;
}

bool IsLaidOut(IDataBase* db, UID item)
{
    InterfacePtr<IHierarchy> h(db, item, IID_IHIERARCHY);
    if (!h)
        return false;
    if (h->GetSpreadUID() != kInvalidUID)
        return true;
    for (UID up = h->GetParentUID(); up != kInvalidUID && db->IsValidUID(up);) {
        if (db->GetClass(up) == kInlineBoss)
            return true;
        InterfacePtr<IHierarchy> p(db, up, IID_IHIERARCHY);
        up = p ? p->GetParentUID() : kInvalidUID;
    }
    return false;
}

}  // namespace host::place

namespace host {

void DefineFrameContentClasses()
{
    using hostsdk::DefineClass;
    DefineClass({kSplineItemBoss, kInvalidClass, {{IID_IFRAMETYPE, kFrameTypeImpl}}, true});
    DefineClass({kMultiColumnItemBoss, kInvalidClass,
                 {{IID_ITEXTFRAMECOMPOSESTATE, kTextFrameComposeStateImpl}},
                 true});
    DefineClass({kConvertToTextFrameCmdBoss, kInvalidClass, {{IID_ICOMMAND, kConvertToTextFrameCmdImpl}}});
}

}  // namespace host
