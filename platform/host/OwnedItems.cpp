// Inline and anchored items: the holder (kInlineBoss) that stands for an
// item at a U+FFFC character of a story, and the command that anchors a new
// frame there.
//
//   story --owned items (index, holder)--> holder --first child--> frame -> ...
//
// The holder is in no spread: its frame lies in text, and the story's text
// model owns it (the anchor character's deletion deletes it, the story's
// deletion deletes it, moving the character moves it).
#include "HostCommands.h"
#include "ModelSupport.h"
#include "TextModelSupport.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/Command.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/ISubject.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ITextStrands.h"

namespace {

using host::FieldIO;

// Fields names each member for the field codec registered below, so a member added here needs its
// own line there to be carried along.
struct HolderState {
    UID story = kInvalidUID;
    bool anchored = false;
    void Fields(FieldIO& io)
    {
        io.Ref("story", story);
        io.Bool("anchored", anchored);
    }
};

// The holder keeps its story and the anchored flag as its own state. Its text index and its frame
// are looked up when asked for, in the story's owned item list and in the hierarchy.
class OwnedItemHolderImpl : public host::PersistentImpl<IOwnedItemHolder, HolderState> {
public:
    using PersistentImpl::PersistentImpl;
    UID GetStoryUID() const override { return fState.story; }
    // Editing text moves the index, so it is not stored: the story's owned items are searched for
    // this holder's UID. Gives -1 when the story has no text model or does not list the holder.
    int32 GetTextIndex() const override
    {
        InterfacePtr<ITextModel> m(DB(), fState.story, IID_ITEXTMODEL);
        for (int32 i = 0; m && i < m->GetOwnedItemCount(); ++i)
            if (m->GetNthOwnedItem(i).holder == Self())
                return m->GetNthOwnedItem(i).index;
        return -1;
    }
    bool16 IsAnchored() const override { return fState.anchored; }
    UID GetItemUID() const override
    {
        InterfacePtr<IHierarchy> h(this, IID_IHIERARCHY);
        return h ? h->GetChildUID(0) : kInvalidUID;
    }
    // Sets both fields together. Equal values return without PreDirty, so binding again to the
    // same story does not mark the object as changed; PreDirty comes while fState still holds the
    // old values.
    void Bind(UID story, bool anchored)
    {
        HolderState s{story, anchored};
        if (s.story != fState.story || s.anchored != fState.anchored) {
            PreDirty();
            fState = s;
        }
    }
};
CREATE_PERSIST_PMINTERFACE(OwnedItemHolderImpl, kOwnedItemHolderImpl);
host::FieldCodecRegistration gHolderCodec(kOwnedItemHolderImpl, host::MakeFieldCodec<HolderState>("ownedItemHolder"));

void Fail() { ErrorUtils::PMSetGlobalErrorCode(kFailure); }

// The fields are filled by BuildNewOwnedFrameCmd before the command runs. DoExecute returns
// nothing, so a failed step is told through the global error code.
class NewOwnedFrameCmd : public Command {
public:
    explicit NewOwnedFrameCmd(IPMUnknown* boss) : Command(boss) {}
    UIDRef story;
    int32 position = 0;
    PMRect bounds;
    bool anchored = false, textFrame = true;
    std::u16string text;

protected:
    void DoExecute() override
    {
        IDataBase* db = story.db;
        InterfacePtr<ITextModel> m(story, IID_ITEXTMODEL);
        // Checked before anything is changed. The last position allowed is TotalLength() - 1: in a
        // story of length 5, positions 0 to 4 pass and 5 fails.
        if (!m || position < 0 || position > m->TotalLength() - 1 || bounds.Width() <= 0 || bounds.Height() <= 0)
            return Fail();
        // The character goes in first, since AddOwnedItem ties the holder to the same position.
        m->Insert(position, std::u16string(1, host::text::kOwnedItemChar));
        const UID holder = db->NewUID(kInlineBoss);
        InterfacePtr<IOwnedItemHolder> h(db, holder, IID_IOWNEDITEMHOLDER);
        if (!h || !m->AddOwnedItem(position, holder))
            return Fail();
        // The cast relies on DefineOwnedItemClasses giving kInlineBoss this implementation of the
        // interface.
        static_cast<OwnedItemHolderImpl*>(h.get())->Bind(story.uid, anchored);
        // The holder is passed as the parent, so GetItemUID finds the frame as its first child.
        const UID frame = host::model::NewFrame(db, holder, bounds,
                                                textFrame ? host::model::FrameKind::Text : host::model::FrameKind::Graphic,
                                                text, "");
        if (frame == kInvalidUID)
            return Fail();
        // Set after the last step that can fail, so a failed run leaves fItemList as it was.
        UIDList list(UIDRef(db, holder));
        list.Append(frame);
        fItemList = list;
    }
    void DoNotify() override
    {
        // Observers of the story and of the database's root are both told; an object without
        // ISubject is passed over.
        for (UID uid : {story.uid, story.db->GetRootUID()})
            if (InterfacePtr<ISubject> s{story.db, uid, IID_ISUBJECT})
                s->Change(kNewOwnedFrameCmdBoss, IID_ITEXTMODEL, this);
    }
    PMString* CreateName() override { return new PMString(anchored ? "Anchored Frame" : "Inline Frame"); }
};
CREATE_PMINTERFACE(NewOwnedFrameCmd, kNewOwnedFrameCmdImpl);

}  // namespace

namespace host::text {
// Changes the story and keeps the anchored flag. A UID without this holder implementation is left
// alone.
void SetHolderStory(IDataBase* db, UID holder, UID story)
{
    InterfacePtr<IOwnedItemHolder> h(db, holder, IID_IOWNEDITEMHOLDER);
    if (auto* impl = dynamic_cast<OwnedItemHolderImpl*>(h.get()))
        impl->Bind(story, impl->IsAnchored());
}
void SetHolderAnchored(IDataBase* db, UID holder, bool anchored)
{
    InterfacePtr<IOwnedItemHolder> h(db, holder, IID_IOWNEDITEMHOLDER);
    if (auto* impl = dynamic_cast<OwnedItemHolderImpl*>(h.get()))
        impl->Bind(impl->GetStoryUID(), anchored);
}
}  // namespace host::text

// Gives the caller the reference to a command that is filled in but not yet run, or nullptr when
// the created object is not of the expected class.
ICommand* OwnedItemUtils::BuildNewOwnedFrameCmd(const UIDRef& story, int32 position, const PMRect& bounds,
                                                bool16 anchored, bool16 textFrame, const WideString& text)
{
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewOwnedFrameCmdBoss));
    auto* c = dynamic_cast<NewOwnedFrameCmd*>(cmd.get());
    if (!c)
        return nullptr;
    c->story = story;
    c->position = position;
    c->bounds = bounds;
    c->anchored = anchored != 0;
    c->textFrame = textFrame != 0;
    c->text = text.GetUTF16();
    return cmd.forget();
}

namespace host {
// Ties the class ids to the implementations above; a holder or command can be created by its id
// after this has run.
void DefineOwnedItemClasses()
{
    using hostsdk::DefineClass;
    DefineClass({kInlineBoss, kInvalidClass,
                 {{IID_IHIERARCHY, kHierarchyImpl},
                  {IID_IGEOMETRY, kGeometryImpl},
                  {IID_IOWNEDITEMHOLDER, kOwnedItemHolderImpl}}});
    DefineClass({kNewOwnedFrameCmdBoss, kInvalidClass, {{IID_ICOMMAND, kNewOwnedFrameCmdImpl}}});
}
}  // namespace host
