// The replace-text command that plug-ins build through the SDK: insert,
// replace and delete within a story, ranges that reach the closing character
// or lie outside the story fail and leave the story as it was, abort of the
// sequence it joined puts the text back, and undo and redo of it.
#include "DocumentTestSupport.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/ICommandProcessor.h"
#include "platform/sdk/TextEditUtils.h"

using namespace testdoc;

namespace {

// Works on a one-frame document whose story reads "abcdef": the text fills 0 to 5 and the closing
// character stands at 6. Edits go in through Replace, and Text reads the story back.
class TextEditCmd : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        doc = NewDoc();
        const UID frame = host::CreateTextFrame(doc, host::PageUID(doc, 0), PMRect(0, 0, 200, 100), u"abcdef");
        story = UIDRef(doc.db, host::StoryOfFrame(UIDRef(doc.db, frame)));
        // A fatal failure here keeps the test body from running, so the tests may take story to be
        // valid.
        ASSERT_NE(story.uid, kInvalidUID);
    }
    // Answers the command's own error, or kFailure when none was built. The global error code is
    // cleared after each run, so that an edit meant to fail does not linger into the commands that
    // follow it.
    ErrorCode Replace(int32 start, int32 length, const char16_t* text)
    {
        InterfacePtr<ICommand> cmd(TextEditUtils::BuildReplaceTextCmd(story, start, length, WideString(text)));
        EXPECT_TRUE(cmd);
        const ErrorCode err = cmd ? CmdUtils::ProcessCommand(cmd) : kFailure;
        ErrorUtils::PMResetGlobalErrorCode();
        return err;
    }
    std::u16string Text() const { return host::StoryText(story); }

    UIDRef doc, story;
};

// name also ends the generated test's name, so it must be unique and free of blanks. For an edit
// that fails, expected is the untouched text.
struct EditCase {
    const char* name;
    int32 start, length;
    const char16_t* text;
    bool succeeds;
    const char16_t* expected;
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class TextEditCases : public TextEditCmd, public ::testing::WithParamInterface<EditCase> {};

TEST_P(TextEditCases, EditsTheRangeOrLeavesTheStory)
{
    const EditCase& c = GetParam();
    EXPECT_EQ(Replace(c.start, c.length, c.text) == kSuccess, c.succeeds);
    EXPECT_EQ(Text(), c.expected);
}

// The closing character at 6 sets the bounds: 5 with length 2 would end past it and take it in,
// start 7 lies after it, while 0 with length 6 stops just short of it and empties the story.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextEditCases,
    ::testing::Values(EditCase{"InsertAtStart", 0, 0, u"X", true, u"Xabcdef"},
                      EditCase{"InsertBeforeTheClosingCharacter", 6, 0, u"gh", true, u"abcdefgh"},
                      EditCase{"ReplaceMiddle", 1, 3, u"123456", true, u"a123456ef"},
                      EditCase{"DeleteAllText", 0, 6, u"", true, u""},
                      EditCase{"ReachingTheClosingCharacterFails", 5, 2, u"", false, u"abcdef"},
                      EditCase{"InsertAfterTheClosingCharacterFails", 7, 0, u"x", false, u"abcdef"},
                      EditCase{"NegativeStartFails", -1, 1, u"x", false, u"abcdef"},
                      EditCase{"NegativeLengthFails", 2, -1, u"x", false, u"abcdef"}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

TEST_F(TextEditCmd, NoStoryFailsAndAbortAndUndoPutTheTextBack)
{
    // A page is no story. The command is still built, so the error comes from processing it.
    InterfacePtr<ICommand> none(
        TextEditUtils::BuildReplaceTextCmd(UIDRef(doc.db, host::PageUID(doc, 0)), 0, 0, WideString(u"x")));
    ASSERT_TRUE(none);
    EXPECT_NE(CmdUtils::ProcessCommand(none), kSuccess);
    ErrorUtils::PMResetGlobalErrorCode();

    ICommandSequence* seq = CmdUtils::BeginCommandSequence();
    ASSERT_EQ(Replace(0, 3, u"xyz!"), kSuccess);
    EXPECT_EQ(Text(), u"xyz!def");
    CmdUtils::AbortCommandSequence(seq);
    ErrorUtils::PMResetGlobalErrorCode();
    EXPECT_EQ(Text(), u"abcdef");

    ASSERT_EQ(Replace(0, 6, u"new"), kSuccess);
    ICommandProcessor* processor = CmdUtils::GetCommandProcessor();
    ASSERT_EQ(processor->Undo(doc.db), kSuccess);
    EXPECT_EQ(Text(), u"abcdef");
    ASSERT_EQ(processor->Redo(doc.db), kSuccess);
    EXPECT_EQ(Text(), u"new");
}

}  // namespace
