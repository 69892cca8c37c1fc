// The tag display commands in the host with the model plug-in: each value set
// and undone, the highlight and chart bits independent of each other, and the
// broadcasts on the document workspace with their change IDs and protocols.
#include <utility>
#include <vector>

#include "common/ModelInterfaces.h"
#include "engine/tags/TagDisplayCmds.h"
#include "platform/host/Documents.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IImportFileCmdData.h"
#include "platform/sdk/IObserver.h"
#include "platform/sdk/ISubject.h"
#include "platform/sdk/IUIDData.h"
#include "tests/support/EngineHostFixture.h"

using namespace engine_host_test;

namespace {

// Told of every change of its protocols; lives on the test's stack.
class Recorder : public IObserver {
public:
    IPMUnknown* QueryInterface(PMIID) const override { return nullptr; }
    void AddRef() const override {}
    void Release() const override {}
    void Update(ClassID change, ISubject*, PMIID protocol, void*) override { seen.push_back({change, protocol}); }
    void AutoAttach() override {}
    void AutoDetach() override {}
    void SetAttachIID(PMIID) override {}
    PMIID GetAttachIID() const override { return IID_IOBSERVER; }
    void Enable(bool16) override {}
    bool16 IsEnabled() const override { return true; }
    std::vector<std::pair<ClassID, PMIID>> seen;
};

class TagDisplayCmds : public EngineHost {
protected:
    void SetUp() override
    {
        EngineHost::SetUp();
        Start({"slugtags.so"});
        ASSERT_EQ(host::NewDocument(&doc), kSuccess);
        InterfacePtr<IDocument> d(doc.db, doc.uid, IID_IDOCUMENT);
        workspace = d->GetDocWorkSpace();
        subject = InterfacePtr<ISubject>(workspace, IID_ISUBJECT);
        ASSERT_TRUE(subject);
        for (PMIID p : {PMIID(IID_IVXCVDOCPREFS), PMIID(580)})
            subject->AttachObserver(&recorder, p, IID_IOBSERVER);
    }
    void TearDown() override
    {
        for (PMIID p : {PMIID(IID_IVXCVDOCPREFS), PMIID(580)})
            subject->DetachObserver(&recorder, p, IID_IOBSERVER);
        subject = InterfacePtr<ISubject>();
        host::CloseAllDocuments();
        EngineHost::TearDown();
    }
    ErrorCode Run(ClassID cls, int16 value)
    {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(cls));
        InterfacePtr<IBoolData> data(cmd, IID_IBOOLDATA);
        InterfacePtr<IUIDData> target(cmd, IID_IUIDDATA);
        if (!cmd || !data || !target)
            return kFailure;
        data->Set(value);
        target->Set(workspace);
        return CmdUtils::ProcessCommand(cmd);
    }
    InterfacePtr<IVXCVDocPrefs> Prefs() { return InterfacePtr<IVXCVDocPrefs>(workspace, IID_IVXCVDOCPREFS); }

    UIDRef doc, workspace;
    InterfacePtr<ISubject> subject;
    Recorder recorder;
};

TEST_F(TagDisplayCmds, EachValueIsSetUndoneAndBroadcast)
{
    struct Case {
        ClassID cmd;
        int16 (*read)(IVXCVDocPrefs*);
        std::vector<std::pair<ClassID, PMIID>> broadcasts;
    } cases[] = {
        {kVXCVSetTagDisplayedCmdBoss, [](IVXCVDocPrefs* p) { return p->GetTagsDisplayed(); },
         {{kVXCVTagDisplayedChange, IID_IVXCVDOCPREFS}}},
        {kVXCVSetTagHilitedCmdBoss, [](IVXCVDocPrefs* p) { return p->GetTagsHilited(); },
         {{kVXCVTagHilitedChange, IID_IVXCVDOCPREFS}, {kVXCVTagHilitedChange, 580}}},
        {kVXCVSetHeronChartTagsDisplayedCmdBoss,
         [](IVXCVDocPrefs* p) { return p->GetHeronChartTagsDisplayed(); },
         {{kVXCVChartTagsDisplayedChange, IID_IVXCVDOCPREFS}, {kVXCVChartTagsDisplayedChange, 580}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cmd.v);
        recorder.seen.clear();
        const int16 before = c.read(Prefs());
        const int16 value = before ? 0 : 1;
        ASSERT_EQ(Run(c.cmd, value), kSuccess);
        EXPECT_EQ(c.read(Prefs()), value);
        EXPECT_EQ(recorder.seen, c.broadcasts);
        ASSERT_EQ(CmdUtils::GetCommandProcessor()->Undo(doc.db), kSuccess);
        EXPECT_EQ(c.read(Prefs()), before);
    }
}

TEST_F(TagDisplayCmds, HighlightAndChartBitsAreIndependent)
{
    ASSERT_EQ(Run(kVXCVSetTagHilitedCmdBoss, 1), kSuccess);
    ASSERT_EQ(Run(kVXCVSetHeronChartTagsDisplayedCmdBoss, 1), kSuccess);
    EXPECT_EQ(Prefs()->GetTagsHilited(), 1);
    ASSERT_EQ(Run(kVXCVSetTagHilitedCmdBoss, 0), kSuccess);
    EXPECT_EQ(Prefs()->GetTagsHilited(), 0);
    EXPECT_EQ(Prefs()->GetHeronChartTagsDisplayed(), 1);
    // The value it already has: nothing changes, the change is still told.
    recorder.seen.clear();
    ASSERT_EQ(Run(kVXCVSetTagHilitedCmdBoss, 0), kSuccess);
    EXPECT_EQ(recorder.seen.size(), 2u);
    EXPECT_EQ(Prefs()->GetHeronChartTagsDisplayed(), 1);
}

}  // namespace
