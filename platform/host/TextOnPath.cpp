// Text on a path: the path-text data of a spline and of its text-on-path
// frame, the command that gives a spline text on its path, and the length
// of the path the text composes along (TextComposer.cpp).
//
//   spline --path-text data--> text-on-path frame (kTOPFrameBoss) --column of--> story
//          <--path-text data--
//
// The frame is not a hierarchy child of the spline, so that the spline's
// content (its first child) stays what it was; deleting or duplicating the
// spline takes the frame and story along (HostModel.cpp, PageItemEditing.cpp).
#include <cmath>

#include "ModelSupport.h"
#include "TextModelSupport.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/Command.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IPathGeometry.h"
#include "platform/sdk/IPathTextData.h"
#include "platform/sdk/ISubject.h"
#include "platform/sdk/ITextFrameColumn.h"
#include "platform/sdk/ITextModel.h"

namespace {

using host::FieldIO;

// The one field is read from both ends: in the spline's object it names the text-on-path frame, in
// the frame's object the spline. On a spline, kInvalidUID means that it has no text on its path
// yet.
struct PathTextState {
    UID other = kInvalidUID;
    void Fields(FieldIO& io) { io.Ref("other", other); }
};

class PathTextDataImpl : public host::PersistentImpl<IPathTextData, PathTextState> {
public:
    using PersistentImpl::PersistentImpl;
    // The object's own class decides which end it is, so both questions can be put to either end:
    // one answer is its own UID, the other the stored one.
    UID GetTOPFrameUID() const override { return OnFrame() ? Self() : fState.other; }
    UID GetSplineUID() const override { return OnFrame() ? fState.other : Self(); }
    UID GetStoryUID() const override
    {
        // The story is not kept here but read from the frame's column, so there is no second
        // record to hold in step. Without a column the answer is kInvalidUID.
        InterfacePtr<ITextFrameColumn> c(DB(), GetTOPFrameUID(), IID_ITEXTFRAMECOLUMN);
        return c ? c->GetStoryUID() : kInvalidUID;
    }
    // Writes this end only. Whoever links a spline and a frame must call it on both objects.
    void SetOther(UID other) override { Set(fState.other, other); }

private:
    bool OnFrame() const { return DB() && DB()->GetClass(Self()) == kTOPFrameBoss; }
};
CREATE_PERSIST_PMINTERFACE(PathTextDataImpl, kPathTextDataImpl);
host::FieldCodecRegistration gPathTextCodec(kPathTextDataImpl, host::MakeFieldCodec<PathTextState>("pathText"));

void Fail() { ErrorUtils::PMSetGlobalErrorCode(kFailure); }

class NewTextOnPathCmd : public Command {
public:
    explicit NewTextOnPathCmd(IPMUnknown* boss) : Command(boss) {}
    UIDRef spline;
    std::u16string text;

protected:
    void DoExecute() override
    {
        IDataBase* db = spline.db;
        InterfacePtr<IPathTextData> data(spline, IID_IPATHTEXTDATA);
        // All of this is tested before any UID is made, so a refused spline leaves nothing behind.
        // A spline that already has a frame is refused because SetOther would replace its only
        // link to that frame.
        if (!db || db->GetClass(spline.uid) != kSplineItemBoss || !data || data->GetTOPFrameUID() != kInvalidUID)
            return Fail();
        const UID frame = db->NewUID(kTOPFrameBoss);
        const UID story = db->NewUID(kTextStoryBoss);
        InterfacePtr<IPathTextData> frameData(db, frame, IID_IPATHTEXTDATA);
        InterfacePtr<ITextFrameColumn> column(db, frame, IID_ITEXTFRAMECOLUMN);
        InterfacePtr<ITextModel> m(db, story, IID_ITEXTMODEL);
        if (!frameData || !column || !m)
            return Fail();
        data->SetOther(frame);
        frameData->SetOther(spline.uid);
        // The column names its story and the story lists its column. Both are needed: GetStoryUID
        // reads the first, while DeleteStoryCmd relies on the second to refuse a story that is
        // still shown.
        column->SetStoryUID(story);
        m->AddColumn(frame);
        if (!text.empty())
            m->Insert(0, text);
        // After the command the item list holds the spline, the frame and the story, in that
        // order.
        UIDList list(spline);
        list.Append(frame);
        list.Append(story);
        fItemList = list;
    }
    void DoNotify() override
    {
        if (InterfacePtr<ISubject> s{spline.db, spline.db->GetRootUID(), IID_ISUBJECT})
            s->Change(kNewTextOnPathCmdBoss, IID_IPATHTEXTDATA, this);
    }
    PMString* CreateName() override { return new PMString("Text on Path"); }
};
CREATE_PMINTERFACE(NewTextOnPathCmd, kNewTextOnPathCmdImpl);

}  // namespace

// Only builds the command. The spline is tested when it is processed, so a null here means that
// the command object itself could not be made.
ICommand* TextOnPathUtils::BuildNewTextOnPathCmd(const UIDRef& spline, const WideString& text)
{
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewTextOnPathCmdBoss));
    auto* c = dynamic_cast<NewTextOnPathCmd*>(cmd.get());
    if (!c)
        return nullptr;
    c->spline = spline;
    c->text = text.GetUTF16();
    return cmd.forget();
}

namespace host::text {
// Adds up the straight distances between neighbouring points. Points (0,0), (3,0) and (3,4) give 3
// + 4 = 7 for an open path, and 3 + 4 + 5 = 12 for a closed one.
PMReal PathLength(IDataBase* db, UID spline)
{
    InterfacePtr<IPathGeometry> g(db, spline, IID_IPATHGEOMETRY);
    if (!g || g->GetNumPaths() == 0)
        return 0;
    const PMPath& p = g->GetNthPath(0);
    PMReal length = 0;
    // The last turn, with i equal to the number of points, is the closing segment, where the
    // modulo leads back to point 0. It is left out for an open path, and also for fewer than three
    // points, where it would count the same segment twice.
    for (size_t i = 1; i <= p.points.size(); ++i) {
        if (i == p.points.size() && (!p.closed || p.points.size() < 3))
            break;
        const PMPoint& a = p.points[i - 1];
        const PMPoint& b = p.points[i % p.points.size()];
        length += std::hypot(b.X() - a.X(), b.Y() - a.Y());
    }
    return length;
}
}  // namespace host::text

namespace host {
void DefineTextOnPathClasses()
{
    using hostsdk::DefineClass;
    // The frame and the spline carry the same path-text implementation, which tells them apart by
    // class in OnFrame.
    DefineClass({kTOPFrameBoss, kInvalidClass,
                 {{IID_ITEXTFRAMECOLUMN, kTextFrameColumnImpl}, {IID_IPATHTEXTDATA, kPathTextDataImpl}}});
    DefineClass({kSplineItemBoss, kInvalidClass, {{IID_IPATHTEXTDATA, kPathTextDataImpl}}, true});
    DefineClass({kNewTextOnPathCmdBoss, kInvalidClass, {{IID_ICOMMAND, kNewTextOnPathCmdImpl}}});
}
}  // namespace host
