// Commands and command sequences: a failed or aborted sequence leaves the
// document exactly as it was (created and deleted objects included), nested
// sequences, undo and redo, interceptors, and observers told by DoNotify.
#include "DocumentTestSupport.h"
#include "platform/host/HostCommands.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IApplication.h"
#include "platform/sdk/ICommandInterceptor.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IObserver.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/ISpreadList.h"
#include "platform/sdk/ISubject.h"

using namespace testdoc;

namespace {

class CommandsTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        doc = NewDoc();
        page = host::PageUID(doc, 0);
        frame = host::CreateTextFrame(doc, page, PMRect(0, 0, 100, 100), u"keep me");
        other = host::CreateGraphicFrame(doc, page, PMRect(200, 200, 300, 300), "/a.pdf");
        SetTag(doc.db, other, "tagged");
    }
    // A little of everything: text, link, plug-in data, a new frame, a group,
    // a deletion and a new page.
    void ChangeEverything()
    {
        ASSERT_EQ(host::SetFrameText(UIDRef(doc.db, frame), u"changed"), kSuccess);
        ASSERT_EQ(host::SetFrameLinkPath(UIDRef(doc.db, other), "/b.pdf"), kSuccess);
        SetTag(doc.db, other, "retagged");
        const UID made = host::CreateTextFrame(doc, page, PMRect(5, 5, 6, 6), u"new");
        ASSERT_NE(made, kInvalidUID);
        ASSERT_NE(host::GroupItems(doc, {made, other}), kInvalidUID);
        ASSERT_EQ(host::DeleteItem(UIDRef(doc.db, frame)), kSuccess);
        ASSERT_NE(host::AddPage(doc), kInvalidUID);
    }
    InterfacePtr<ICommand> TestCommand(ClassID cls = kTestCmdBoss)
    {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(cls));
        EXPECT_TRUE(cmd);
        if (cmd)
            cmd->SetItemList(UIDList(doc));
        return cmd;
    }
    ICommandProcessor* Processor() { return CmdUtils::GetCommandProcessor(); }

    UIDRef doc;
    UID page = 0, frame = 0, other = 0;
};

TEST_F(CommandsTest, FailedOrAbortedSequenceLeavesTheDocumentExactly)
{
    enum class End { Abort, ErrorAtEnd, FailingCommand };
    for (End how : {End::Abort, End::ErrorAtEnd, End::FailingCommand}) {
        SCOPED_TRACE(int(how));
        const std::string before = Serialized(doc);
        const bool modified = host::DocumentIsModified(doc);
        ICommandSequence* seq = CmdUtils::BeginCommandSequence();
        ASSERT_TRUE(seq);
        seq->SetName("Everything");
        ChangeEverything();
        EXPECT_NE(Serialized(doc), before);
        ErrorCode err = kSuccess;
        if (how == End::Abort) {
            err = CmdUtils::AbortCommandSequence(seq);
            EXPECT_EQ(err, kSuccess);
        } else {
            if (how == End::ErrorAtEnd) {
                ErrorUtils::PMSetGlobalErrorCode(kFailure);
            } else {
                CmdControl().fail = true;
                EXPECT_EQ(CmdUtils::ProcessCommand(TestCommand()), kFailure);
                CmdControl().fail = false;
            }
            EXPECT_EQ(CmdUtils::EndCommandSequence(seq), kFailure);
            ErrorUtils::PMResetGlobalErrorCode();
        }
        EXPECT_EQ(Serialized(doc), before);
        EXPECT_EQ(host::DocumentIsModified(doc), modified);
        // The live objects hold the old states too, not just the store.
        EXPECT_EQ(host::FrameText(UIDRef(doc.db, frame)), u"keep me");
        EXPECT_EQ(Tag(doc.db, other), "tagged");
        EXPECT_EQ(host::PageCount(doc), 1);
        // No undo step was made of it.
        EXPECT_EQ(Processor()->GetUndoName(doc.db), PMString("New Frame"));
    }
}

TEST_F(CommandsTest, FailingCommandIsRolledBackAndNotNotified)
{
    const std::string before = Serialized(doc);
    CmdControl().set = "written before failing";
    CmdControl().fail = true;
    InterfacePtr<ICommand> cmd = TestCommand();
    EXPECT_EQ(CmdUtils::ProcessCommand(cmd), kFailure);
    EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kFailure);
    EXPECT_EQ(cmd->GetCommandState(), ICommand::kFailed);
    EXPECT_EQ(CmdControl().runs, 1);
    EXPECT_EQ(CmdControl().notifies, 0);
    EXPECT_EQ(Serialized(doc), before);
    ErrorUtils::PMResetGlobalErrorCode();

    // A host command refuses what it cannot do the same way.
    EXPECT_EQ(host::DeleteItem(UIDRef(doc.db, 9999)), kFailure);
    EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kFailure);
    EXPECT_EQ(Serialized(doc), before);
}

TEST_F(CommandsTest, NestedSequences)
{
    ICommandSequence* outer = CmdUtils::BeginCommandSequence();
    ASSERT_EQ(host::SetFrameText(UIDRef(doc.db, frame), u"outer"), kSuccess);
    const std::string afterOuterChange = Serialized(doc);

    // An inner sequence that aborts leaves what the outer one did.
    ICommandSequence* inner = CmdUtils::BeginCommandSequence();
    ASSERT_EQ(host::SetFrameText(UIDRef(doc.db, frame), u"inner"), kSuccess);
    host::CreateGraphicFrame(doc, page, PMRect(1, 1, 2, 2));
    CmdUtils::AbortCommandSequence(inner);
    EXPECT_EQ(Serialized(doc), afterOuterChange);
    EXPECT_EQ(Processor()->GetSequenceDepth(), 1);

    // An inner one that ends well hands its changes to the outer one.
    inner = CmdUtils::BeginCommandSequence();
    const UID kept = host::CreateGraphicFrame(doc, page, PMRect(3, 3, 4, 4));
    EXPECT_EQ(CmdUtils::EndCommandSequence(inner), kSuccess);
    EXPECT_TRUE(doc.db->IsValidUID(kept));

    outer->SetName("Outer");
    EXPECT_EQ(CmdUtils::EndCommandSequence(outer), kSuccess);
    EXPECT_EQ(Processor()->GetUndoName(doc.db), PMString("Outer"));
    EXPECT_EQ(host::FrameText(UIDRef(doc.db, frame)), u"outer");

    // One undo step takes back the whole outer sequence, inner part included.
    ASSERT_EQ(Processor()->Undo(doc.db), kSuccess);
    EXPECT_EQ(host::FrameText(UIDRef(doc.db, frame)), u"keep me");
    EXPECT_FALSE(doc.db->IsValidUID(kept));

    // Ending a finished sequence again is ignored.
    EXPECT_EQ(CmdUtils::EndCommandSequence(outer), kSuccess);
    EXPECT_EQ(Processor()->GetSequenceDepth(), 0);
}

TEST_F(CommandsTest, UndoAndRedoOfSequences)
{
    const std::string start = Serialized(doc);
    ICommandSequence* seq = CmdUtils::BeginCommandSequence();
    seq->SetName("Everything");
    ChangeEverything();
    ASSERT_EQ(CmdUtils::EndCommandSequence(seq), kSuccess);
    const std::string changed = Serialized(doc);

    EXPECT_TRUE(Processor()->CanUndo(doc.db));
    EXPECT_EQ(Processor()->GetUndoName(doc.db), PMString("Everything"));
    ASSERT_EQ(Processor()->Undo(doc.db), kSuccess);
    EXPECT_EQ(Serialized(doc), start);
    EXPECT_EQ(Tag(doc.db, other), "tagged");
    ASSERT_EQ(Processor()->Redo(doc.db), kSuccess);
    EXPECT_EQ(Serialized(doc), changed);
    EXPECT_EQ(host::FrameText(UIDRef(doc.db, frame)), u"");   // deleted: no text frame any more
    ASSERT_EQ(Processor()->Undo(doc.db), kSuccess);
    EXPECT_EQ(Serialized(doc), start);

    // The earlier steps (each a command of its own) are still there.
    EXPECT_EQ(Processor()->GetUndoName(doc.db), PMString("New Frame"));
    // A new change drops what could be redone.
    host::CreateGraphicFrame(doc, page, PMRect(1, 1, 2, 2));
    EXPECT_FALSE(Processor()->CanRedo(doc.db));

    // No undo while a sequence runs.
    seq = CmdUtils::BeginCommandSequence();
    EXPECT_EQ(Processor()->Undo(doc.db), kFailure);
    CmdUtils::EndCommandSequence(seq);
}

// The page list and its index, the items of a page and the spread layers'
// children are kept between calls: after an abort, an undo and a redo they
// must agree with a fresh walk of the spreads and with the items made.
TEST_F(CommandsTest, PageAndItemListsFollowAbortUndoAndRedo)
{
    auto walk = [&] {
        std::vector<UID> pages;
        for (UID s : host::Spreads(doc)) {
            InterfacePtr<ISpread> spread(doc.db, s, IID_ISPREAD);
            for (int32 i = 0; spread && i < spread->GetNumPages(); ++i)
                pages.push_back(spread->GetNthPageUID(i));
        }
        return pages;
    };
    auto agrees = [&](const std::vector<UID>& expected) {
        SCOPED_TRACE(testing::Message() << expected.size() << " pages");
        EXPECT_EQ(walk(), expected);
        ASSERT_EQ(host::PageCount(doc), int32(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(host::PageUID(doc, int32(i)), expected[i]);
            EXPECT_EQ(host::PageIndex(doc, expected[i]), int32(i));
            EXPECT_EQ(host::PageName(doc, expected[i]), PMString(std::to_string(i + 1).c_str()));
        }
        EXPECT_EQ(host::PageUID(doc, int32(expected.size())), kInvalidUID);
        InterfacePtr<ISpreadList> spreads(doc, IID_ISPREADLIST);
        const std::vector<UID> all = host::Spreads(doc);
        for (size_t i = 0; i < all.size(); ++i)
            EXPECT_EQ(spreads->GetSpreadIndex(all[i]), int32(i));
    };
    const std::vector<UID> one{page};
    const std::vector<UID> items{frame, other};
    agrees(one);

    // Aborted: pages and frames made inside go, the lists with them.
    ICommandSequence* seq = CmdUtils::BeginCommandSequence();
    const UID p2 = host::AddPage(doc), p3 = host::AddPage(doc);
    const UID onP2 = host::CreateTextFrame(doc, p2, host::PageBounds(doc, p2), u"x");
    ASSERT_NE(host::CreateTextFrame(doc, page, PMRect(1, 1, 9, 9), u"y"), kInvalidUID);
    agrees({page, p2, p3});
    EXPECT_EQ(host::ItemsOnPage(doc, p2), std::vector<UID>{onP2});
    EXPECT_EQ(host::ItemsOnPage(doc, page).size(), 3u);
    CmdUtils::AbortCommandSequence(seq);
    agrees(one);
    EXPECT_EQ(host::PageIndex(doc, p2), -1);
    EXPECT_EQ(host::ItemsOnPage(doc, page), items);

    // A failing command after a page was added in its sequence.
    seq = CmdUtils::BeginCommandSequence();
    const UID failed = host::AddPage(doc);
    agrees({page, failed});
    CmdControl().fail = true;
    EXPECT_EQ(CmdUtils::ProcessCommand(TestCommand()), kFailure);
    CmdControl().fail = false;
    EXPECT_EQ(CmdUtils::EndCommandSequence(seq), kFailure);
    ErrorUtils::PMResetGlobalErrorCode();
    agrees(one);

    // Each add its own undo step; undo and redo walk them back and forth.
    const UID a = host::AddPage(doc);
    const UID onA = host::CreateTextFrame(doc, a, host::PageBounds(doc, a), u"a");
    const UID b = host::AddPage(doc);
    const UID onPage = host::CreateTextFrame(doc, page, PMRect(2, 2, 8, 8), u"z");
    agrees({page, a, b});
    EXPECT_EQ(host::ItemsOnPage(doc, page), (std::vector<UID>{frame, other, onPage}));
    ASSERT_EQ(Processor()->Undo(doc.db), kSuccess);   // the frame on page 1
    EXPECT_EQ(host::ItemsOnPage(doc, page), items);
    ASSERT_EQ(Processor()->Undo(doc.db), kSuccess);   // page b
    agrees({page, a});
    EXPECT_EQ(host::PageIndex(doc, b), -1);
    ASSERT_EQ(Processor()->Undo(doc.db), kSuccess);   // the frame on a
    EXPECT_TRUE(host::ItemsOnPage(doc, a).empty());
    ASSERT_EQ(Processor()->Undo(doc.db), kSuccess);   // page a
    agrees(one);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(Processor()->Redo(doc.db), kSuccess);
    agrees({page, a, b});
    EXPECT_EQ(host::ItemsOnPage(doc, a), std::vector<UID>{onA});
    EXPECT_EQ(host::ItemsOnPage(doc, page), (std::vector<UID>{frame, other, onPage}));
    // New objects after all that get fresh UIDs, and land where they belong.
    const UID c = host::AddPage(doc);
    EXPECT_GT(c, onPage);
    agrees({page, a, b, c});
    EXPECT_EQ(host::ItemsOnPage(doc, page), (std::vector<UID>{frame, other, onPage}));
}

// A job that rolls every record back must not keep every record's objects:
// what an abort or undo removes is freed unless someone still holds it.
TEST_F(CommandsTest, RolledBackObjectsAreFreedUnlessHeld)
{
    const int32 before = LiveTagData();
    for (int round = 0; round < 20; ++round) {
        ICommandSequence* seq = CmdUtils::BeginCommandSequence();
        for (int i = 0; i < 5; ++i)
            ASSERT_NE(host::CreateTextFrame(doc, page, PMRect(i, i, i + 9, i + 9), u"record"), kInvalidUID);
        ASSERT_EQ(host::DeleteItem(UIDRef(doc.db, other)), kSuccess);
        CmdUtils::AbortCommandSequence(seq);
        // Only the deleted frame comes back, as a new instance on first use.
        ASSERT_EQ(Tag(doc.db, other), "tagged");
        ASSERT_EQ(LiveTagData(), before);
    }

    // Held across the abort: still answers, and goes with its last reference.
    ICommandSequence* seq = CmdUtils::BeginCommandSequence();
    const UID made = host::CreateTextFrame(doc, page, PMRect(1, 1, 9, 9), u"held");
    InterfacePtr<ITestTagData> held(QueryTag(doc.db, made));
    ASSERT_TRUE(held);
    held->Set("kept");
    CmdUtils::AbortCommandSequence(seq);
    EXPECT_FALSE(doc.db->IsValidUID(made));
    EXPECT_EQ(held->Get(), "kept");
    EXPECT_EQ(LiveTagData(), before + 1);
    held.reset();
    // Freed when states are next put back in the document.
    seq = CmdUtils::BeginCommandSequence();
    SetTag(doc.db, other, "changed");
    CmdUtils::AbortCommandSequence(seq);
    EXPECT_EQ(LiveTagData(), before);

    // Undo frees what it takes away; redo makes it again from its state.
    const UID redone = host::CreateTextFrame(doc, page, PMRect(2, 2, 8, 8), u"undo me");
    SetTag(doc.db, redone, "again");
    ASSERT_EQ(LiveTagData(), before + 1);
    ASSERT_EQ(Processor()->Undo(doc.db), kSuccess);
    EXPECT_FALSE(doc.db->IsValidUID(redone));
    EXPECT_EQ(LiveTagData(), before);
    ASSERT_EQ(Processor()->Redo(doc.db), kSuccess);
    EXPECT_EQ(Tag(doc.db, redone), "again");
    EXPECT_EQ(LiveTagData(), before + 1);
}

// A job ends many sequences per record: the processor's record of them
// keeps the newest, not one entry for every sequence the job ended.
TEST_F(CommandsTest, SequenceRecordsKeepTheNewestOnly)
{
    hostsdk::ClearSequenceRecords();
    for (int i = 0; i < 3000; ++i) {
        ICommandSequence* seq = CmdUtils::BeginCommandSequence();
        seq->SetName(PMString(std::to_string(i).c_str()));
        CmdUtils::AbortCommandSequence(seq);
    }
    const std::vector<SequenceRecord> kept = hostsdk::SequenceRecords();
    ASSERT_EQ(kept.size(), 1000u);
    EXPECT_EQ(kept.front().name, PMString("2000"));
    EXPECT_EQ(kept.back().name, PMString("2999"));
    EXPECT_TRUE(kept.back().rolledBack);
}

TEST_F(CommandsTest, AutoUndoSequenceJoinsThePreviousStep)
{
    ASSERT_EQ(host::SetFrameText(UIDRef(doc.db, frame), u"one"), kSuccess);
    ICommandSequence* seq = CmdUtils::BeginCommandSequence();
    seq->SetUndoability(ICommand::kAutoUndo);
    ASSERT_EQ(host::SetFrameText(UIDRef(doc.db, frame), u"two"), kSuccess);
    CmdUtils::EndCommandSequence(seq);
    ASSERT_EQ(Processor()->Undo(doc.db), kSuccess);
    EXPECT_EQ(host::FrameText(UIDRef(doc.db, frame)), u"keep me");
}

// Stops the command class 44813, as a plug-in's interceptor does.
class StopOneClass : public CPMUnknown<ICommandInterceptor> {
public:
    explicit StopOneClass(IPMUnknown* boss) : CPMUnknown<ICommandInterceptor>(boss) {}
    InterceptResult InterceptProcessCommand(ICommand* c) override { return Decide(c, "process"); }
    InterceptResult InterceptScheduleCommand(ICommand* c) override { return Decide(c, "schedule"); }
    InterceptResult InterceptExecuteDynamic(ICommand* c) override { return Decide(c, "dynamic"); }
    InterceptResult InterceptExecuteImmediate(ICommand* c) override { return Decide(c, "immediate"); }
    void InstallSelf() override
    {
        if (!fInstalled)
            CmdUtils::GetCommandProcessor()->InstallInterceptor(this);
        fInstalled = true;
    }
    void DeinstallSelf() override
    {
        if (fInstalled)
            CmdUtils::GetCommandProcessor()->RemoveInterceptor(this);
        fInstalled = false;
    }
    static std::vector<std::string>& Seen()
    {
        static std::vector<std::string> seen;
        return seen;
    }

private:
    InterceptResult Decide(ICommand* c, const char* entry)
    {
        Seen().push_back(std::string(entry) + ":" + std::to_string(hostsdk::GetClass(c).v));
        return hostsdk::GetClass(c) == kCommandClass44813 ? kCmdStopped : kCmdNotHandled;
    }
    bool fInstalled = false;
};
constexpr ImplementationID kStopOneClassImpl = 0x1B9E10;
CREATE_PMINTERFACE(StopOneClass, kStopOneClassImpl);
constexpr ClassID kInterceptorBoss = 0x1B9E11;

TEST_F(CommandsTest, InterceptorStopsOneCommandClass)
{
    hostsdk::DefineClass({kInterceptorBoss, kInvalidClass, {{IID_ICOMMANDINTERCEPTOR, kStopOneClassImpl}}});
    InterfacePtr<ICommandInterceptor> icpt(
        static_cast<ICommandInterceptor*>(hostsdk::CreateObject(kInterceptorBoss, IID_ICOMMANDINTERCEPTOR)));
    ASSERT_TRUE(icpt);
    icpt->InstallSelf();
    icpt->InstallSelf();
    EXPECT_TRUE(Processor()->IsInterceptorInstalled(icpt));
    StopOneClass::Seen().clear();

    CmdControl().set = "stopped";
    InterfacePtr<ICommand> stopped = TestCommand(kCommandClass44813);
    EXPECT_EQ(CmdUtils::ProcessCommand(stopped), kCancel);
    EXPECT_EQ(CmdUtils::ScheduleCommand(TestCommand(kCommandClass44813)), kCancel);
    EXPECT_EQ(CmdControl().runs, 0);
    EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);

    // Other classes run, each seen once on its way in and once before its work.
    EXPECT_EQ(CmdUtils::ProcessCommand(TestCommand()), kSuccess);
    EXPECT_EQ(CmdControl().runs, 1);
    const std::string cls = std::to_string(kTestCmdBoss.v), stop = std::to_string(kCommandClass44813.v);
    EXPECT_EQ(StopOneClass::Seen(), (std::vector<std::string>{"process:" + stop, "schedule:" + stop,
                                                               "process:" + cls, "immediate:" + cls}));

    icpt->DeinstallSelf();
    icpt->DeinstallSelf();
    EXPECT_FALSE(Processor()->IsInterceptorInstalled(icpt));
    EXPECT_EQ(CmdUtils::ProcessCommand(stopped), kSuccess);
    EXPECT_EQ(CmdControl().runs, 2);
}

TEST_F(CommandsTest, ScheduledCommandRunsWhenTheOutermostSequenceEnds)
{
    ICommandSequence* seq = CmdUtils::BeginCommandSequence();
    EXPECT_EQ(CmdUtils::ScheduleCommand(TestCommand()), kSuccess);
    EXPECT_EQ(CmdControl().runs, 0);
    CmdUtils::EndCommandSequence(seq);
    EXPECT_EQ(CmdControl().runs, 1);
}

class RecordingObserver : public CObserver {
public:
    explicit RecordingObserver(IPMUnknown* boss) : CObserver(boss, 0x1B9C00) {}
    void Update(ClassID change, ISubject* subject, PMIID protocol, void* changedBy) override
    {
        Log().push_back({change, protocol, changedBy != nullptr});
        if (fDetachOnUpdate)
            subject->DetachObserver(this, protocol, GetAttachIID());
    }
    struct Entry {
        ClassID change;
        PMIID protocol;
        bool hasChanger;
        friend bool operator==(const Entry& a, const Entry& b)
        {
            return a.change == b.change && a.protocol == b.protocol && a.hasChanger == b.hasChanger;
        }
    };
    static std::vector<Entry>& Log()
    {
        static std::vector<Entry> log;
        return log;
    }
    bool fDetachOnUpdate = false;
};
constexpr ImplementationID kRecordingObserverImpl = 0x1B9C04;
CREATE_PMINTERFACE(RecordingObserver, kRecordingObserverImpl);
constexpr ClassID kObserverBoss = 0x1B9C11;

TEST_F(CommandsTest, ObserversHearCommandsAndDocumentListChanges)
{
    hostsdk::DefineClass({kObserverBoss, kInvalidClass, {{0x1B9C00, kRecordingObserverImpl}}});
    RecordingObserver::Log().clear();
    InterfacePtr<IObserver> obs(static_cast<IObserver*>(hostsdk::CreateObject(kObserverBoss, 0x1B9C00)));
    ASSERT_TRUE(obs);

    InterfacePtr<ISubject> docSubject(doc, IID_ISUBJECT);
    ASSERT_TRUE(docSubject);
    docSubject->AttachObserver(obs, IID_IHIERARCHY, 0x1B9C00);
    docSubject->AttachObserver(obs, IID_IHIERARCHY, 0x1B9C00);   // once only
    host::CreateGraphicFrame(doc, page, PMRect(1, 1, 2, 2));
    host::SetFrameText(UIDRef(doc.db, frame), u"not this protocol");
    CmdControl().fail = true;
    CmdUtils::ProcessCommand(TestCommand());   // failed: no DoNotify
    ErrorUtils::PMResetGlobalErrorCode();
    EXPECT_EQ(RecordingObserver::Log(), (std::vector<RecordingObserver::Entry>{{kNewFrameCmdBoss, IID_IHIERARCHY, true}}));

    // The session's document list: attach to the application's subject.
    RecordingObserver::Log().clear();
    InterfacePtr<IApplication> app(GetExecutionContextSession()->QueryApplication());
    InterfacePtr<ISubject> listSubject(app, IID_ISUBJECT);
    ASSERT_TRUE(listSubject);
    listSubject->AttachObserver(obs, IID_IDOCUMENTLIST, 0x1B9C00);
    UIDRef second = NewDoc();
    host::CloseDocument(second);
    EXPECT_EQ(RecordingObserver::Log(),
              (std::vector<RecordingObserver::Entry>{{kDocumentAddedChange, IID_IDOCUMENTLIST, true},
                                                     {kDocumentRemovedChange, IID_IDOCUMENTLIST, true}}));

    // An observer that goes away leaves its subjects.
    obs.reset();
    RecordingObserver::Log().clear();
    UIDRef third = NewDoc();
    host::CreateGraphicFrame(doc, page, PMRect(1, 1, 2, 2));
    EXPECT_TRUE(RecordingObserver::Log().empty());
    host::CloseDocument(third);
}

TEST_F(CommandsTest, ObserverMayDetachWhileBeingTold)
{
    hostsdk::DefineClass({kObserverBoss, kInvalidClass, {{0x1B9C00, kRecordingObserverImpl}}});
    RecordingObserver::Log().clear();
    InterfacePtr<IObserver> a(static_cast<IObserver*>(hostsdk::CreateObject(kObserverBoss, 0x1B9C00)));
    InterfacePtr<IObserver> b(static_cast<IObserver*>(hostsdk::CreateObject(kObserverBoss, 0x1B9C00)));
    static_cast<RecordingObserver*>(a.get())->fDetachOnUpdate = true;
    InterfacePtr<ISubject> s(doc, IID_ISUBJECT);
    s->AttachObserver(a, IID_IHIERARCHY, 0x1B9C00);
    s->AttachObserver(b, IID_IHIERARCHY, 0x1B9C00);
    host::CreateGraphicFrame(doc, page, PMRect(1, 1, 2, 2));
    host::CreateGraphicFrame(doc, page, PMRect(1, 1, 2, 2));
    EXPECT_EQ(RecordingObserver::Log().size(), 3u);   // a once, b twice
    EXPECT_FALSE(s->IsAttached(a, IID_IHIERARCHY, 0x1B9C00));
    EXPECT_TRUE(s->IsAttached(b, IID_IHIERARCHY, 0x1B9C00));
}

}  // namespace
