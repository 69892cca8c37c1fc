// Text threads: the text-frame link command, which threads a frame after
// another so that one story runs through both, and the merge-stories command
// that moves a story's text to the end of another before such a link.
//
// A thread is the story's column list (ITextModel columns) in order; the
// story composes through it (TextComposer.cpp). Linking never loses text:
// what the target's story still holds is appended to the source's story, and
// that story goes when no column shows it any more.
#include <algorithm>

#include "ModelSupport.h"
#include "TextComposer.h"
#include "TextModelSupport.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/Command.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/ISubject.h"
#include "platform/sdk/ITextFrameColumn.h"
#include "platform/sdk/ITextModel.h"

namespace {

void Fail() { ErrorUtils::PMSetGlobalErrorCode(kFailure); }

void Announce(IDataBase* db, UID uid, ClassID change, void* by) { host::text::AnnounceTextChange(db, uid, change, by); }

// Appends the text of `from` (with its attributes and owned items) to the
// end of `to`, and empties `from`.
void MoveText(IDataBase* db, UID from, UID to)
{
    InterfacePtr<ITextModel> f(db, from, IID_ITEXTMODEL);
    InterfacePtr<ITextModel> t(db, to, IID_ITEXTMODEL);
    if (f && t && f->TotalLength() > 1)
        host::text::MoveStoryText(db, from, 0, f->TotalLength() - 1, to, t->TotalLength() - 1, 0);
}

class MergeStoriesCmd : public Command {
public:
    explicit MergeStoriesCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override
    {
        IDataBase* db = fItemList.GetDataBase();
        if (fItemList.Length() != 2 || fItemList.At(0) == fItemList.At(1))
            return Fail();
        InterfacePtr<ITextModel> target(db, fItemList.At(0), IID_ITEXTMODEL);
        InterfacePtr<ITextModel> source(db, fItemList.At(1), IID_ITEXTMODEL);
        if (!target || !source)
            return Fail();
        MoveText(db, fItemList.At(0), fItemList.At(1));
    }
    void DoNotify() override
    {
        IDataBase* db = fItemList.GetDataBase();
        for (UID s : fItemList)
            Announce(db, s, kMergeStoriesCmdBoss, this);
        Announce(db, db->GetRootUID(), kMergeStoriesCmdBoss, this);
    }
    PMString* CreateName() override { return new PMString("Merge Stories"); }
};
CREATE_PMINTERFACE(MergeStoriesCmd, kMergeStoriesCmdImpl);

class TextLinkCmd : public Command {
public:
    explicit TextLinkCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override
    {
        IDataBase* db = fItemList.GetDataBase();
        if (fItemList.Length() != 2 || fItemList.At(0) == fItemList.At(1))
            return Fail();
        const UID sourceCol = fItemList.At(0), targetCol = fItemList.At(1);
        InterfacePtr<ITextFrameColumn> sc(db, sourceCol, IID_ITEXTFRAMECOLUMN);
        InterfacePtr<ITextFrameColumn> tc(db, targetCol, IID_ITEXTFRAMECOLUMN);
        if (!sc || !tc)
            return Fail();
        const UID sourceStory = sc->GetStoryUID(), targetStory = tc->GetStoryUID();
        InterfacePtr<ITextModel> source(db, sourceStory, IID_ITEXTMODEL);
        if (!source || sourceStory == targetStory)
            return Fail();   // threading a story into itself would make a loop
        if (InterfacePtr<ITextModel> target{db, targetStory, IID_ITEXTMODEL}) {
            MoveText(db, targetStory, sourceStory);
            target->RemoveColumn(targetCol);
            if (target->GetColumnCount() == 0) {
                target.reset();
                host::model::DeleteStory(db, targetStory);
            }
        }
        int32 at = -1;
        for (int32 i = 0; i < source->GetColumnCount(); ++i)
            if (source->GetNthColumnUID(i) == sourceCol)
                at = i + 1;
        if (at < 0)
            return Fail();
        source->AddColumn(targetCol, at);
        tc->SetStoryUID(sourceStory);
    }
    void DoNotify() override
    {
        IDataBase* db = fItemList.GetDataBase();
        Announce(db, db->GetRootUID(), kTextLinkCmdBoss, this);
    }
    PMString* CreateName() override { return new PMString("Link Text Frames"); }
};
CREATE_PMINTERFACE(TextLinkCmd, kTextLinkCmdImpl);

}  // namespace

namespace host {
void DefineThreadClasses()
{
    hostsdk::DefineClass({kMergeStoriesCmdBoss, kInvalidClass, {{IID_ICOMMAND, kMergeStoriesCmdImpl}}});
    hostsdk::DefineClass({kTextLinkCmdBoss, kInvalidClass, {{IID_ICOMMAND, kTextLinkCmdImpl}}});
}
}  // namespace host
