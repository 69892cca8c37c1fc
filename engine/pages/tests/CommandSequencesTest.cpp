// Named command sequences in the host: the name becomes the undo step's
// name, a sequence without its own undo step joins the previous one, and
// calls without a host or a sequence do nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/pages/CommandSequences.h"
#include "platform/host/Documents.h"
#include "platform/sdk/CmdUtils.h"
#include "tests/support/HostFixture.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a started host and a document with one text frame reading "first". That text is
// the state an undo has to bring back.
class CommandSequences : public test_support::HostFixture {
protected:
    CommandSequences() : HostFixture("l1-sequences") {}
    void SetUp() override
    {
        HostFixture::SetUp();
        // The host has to run before a document can be made, and the frame needs the document's
        // first page, so the order of these steps is fixed.
        ASSERT_TRUE(StartHost({}, {}));
        ASSERT_EQ(host::NewDocument(&doc), kSuccess);
        frame = host::CreateTextFrame(doc, host::PageUID(doc, 0), PMRect(0, 0, 100, 100), u"first");
        ASSERT_NE(frame, kInvalidUID);
    }
    PMString UndoName() { return CmdUtils::GetCommandProcessor()->GetUndoName(doc.db); }

    UIDRef doc;
    UID frame = kInvalidUID;
};

TEST_F(CommandSequences, NamedSequenceIsOneUndoStep)
{
    // The second argument 1 gives the sequence an undo step of its own; 0 makes it join the step
    // before.
    ICommandSequence* sequence = BeginNamedCommandSequence(PMString("Merge Records"), 1);
    ASSERT_TRUE(sequence);
    ASSERT_EQ(host::SetFrameText(UIDRef(doc.db, frame), u"second"), kSuccess);
    ASSERT_EQ(host::SetFrameText(UIDRef(doc.db, frame), u"third"), kSuccess);
    EndCommandSequenceIfAny(sequence);
    // The sequence object is still read after its end, so ending it must not destroy it at once.
    EXPECT_TRUE(sequence->IsFinished());
    EXPECT_EQ(UndoName(), PMString("Merge Records"));

    // A single undo goes from "third" back to "first", past "second", so both edits lie in one
    // step.
    ASSERT_EQ(CmdUtils::GetCommandProcessor()->Undo(doc.db), kSuccess);
    EXPECT_EQ(host::FrameText(UIDRef(doc.db, frame)), u"first");
}

TEST_F(CommandSequences, SequenceWithoutUndoJoinsThePreviousStep)
{
    ICommandSequence* first = BeginNamedCommandSequence(PMString("Merge Records"), 1);
    ASSERT_EQ(host::SetFrameText(UIDRef(doc.db, frame), u"second"), kSuccess);
    // The first sequence is ended before the next begins, so the two follow each other and are not
    // nested.
    EndCommandSequenceIfAny(first);

    ICommandSequence* joined = BeginNamedCommandSequence(PMString("Fix Up"), 0);
    ASSERT_TRUE(joined);
    // The joined sequence keeps its own name, but the undo step goes on showing the name of the
    // first.
    EXPECT_EQ(joined->GetName(), PMString("Fix Up"));
    ASSERT_EQ(host::SetFrameText(UIDRef(doc.db, frame), u"third"), kSuccess);
    EndCommandSequenceIfAny(joined);
    EXPECT_EQ(UndoName(), PMString("Merge Records"));

    // One undo takes back both sequences.
    ASSERT_EQ(CmdUtils::GetCommandProcessor()->Undo(doc.db), kSuccess);
    EXPECT_EQ(host::FrameText(UIDRef(doc.db, frame)), u"first");
}

TEST_F(CommandSequences, NoNamedItemsOnAServer)
{
    // A null sequence is accepted, so callers need not test what the begin call gave them.
    EndCommandSequenceIfAny(nullptr);
    // The answer is 1 for a real document and for an empty reference alike.
    EXPECT_EQ(SelectNamedDocumentItem(PMString("Build Document"), doc), 1);
    EXPECT_EQ(SelectNamedDocumentItem(PMString("Build Document"), UIDRef()), 1);
}

// A plain test without the fixture, so it starts no host; beginning a sequence then gives null,
// which the end call takes.
TEST(CommandSequencesAlone, NoSequenceWithoutAHost)
{
    EXPECT_EQ(BeginNamedCommandSequence(PMString("Merge Records"), 1), nullptr);
    EndCommandSequenceIfAny(nullptr);
}

}  // namespace
