// Text frames and story text on the host's composed text: clamped reading,
// the bounds of a range that runs into overset text, the overset answer with
// and without recomposing, and the frame that shows a character.
#include "engine/pages/TextFrames.h"

#include <vector>

#include "engine/pages/ThreadMarks.h"
#include "tests/support/DocumentOpsFixture.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IPathTextData.h"
#include "platform/sdk/IFontMgr.h"
#include "platform/sdk/ITextModel.h"

namespace {

using namespace docops_test;

class TextFrames : public DocumentOps {
protected:
    // The query hands over a reference that the returned InterfacePtr releases. It can be empty
    // for a frame without a story.
    InterfacePtr<ITextModel> Story(UID frame) { return InterfacePtr<ITextModel>(QueryFrameTextModel(db, frame)); }
    std::u16string Read(UID frame, int32 start, int32 length)
    {
        // The text starts out empty and the call's own answer is not looked at, so a frame without
        // text reads as an empty string.
        PMString text;
        GetFrameText(db, frame, text, start, length);
        return text.GetUTF16();
    }
    // A spline on the first page given text on its path; its path data.
    InterfacePtr<IPathTextData> TextOnPath(PMRect bounds, const std::u16string& text)
    {
        const UID spline = host::CreateGraphicFrame(doc, Page(0), bounds);
        // The text gets its own story and its own column item, separate from the spline. The path
        // data returned below leads to all three UIDs.
        InterfacePtr<ICommand> cmd(TextOnPathUtils::BuildNewTextOnPathCmd(UIDRef(db, spline), WideString(text)));
        EXPECT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
        return InterfacePtr<IPathTextData>(db, spline, IID_IPATHTEXTDATA);
    }
};

// The story is ten digits followed by the closing character at index 10, which must not appear in
// any result.
struct ClampCase {
    const char* name;
    int32 start, length;
    const char16_t* expected;
};

void PrintTo(const ClampCase& c, std::ostream* os) { *os << c.name; }

class FrameTextClamping : public TextFrames, public ::testing::WithParamInterface<ClampCase> {};

TEST_P(FrameTextClamping, ReadsTheClampedRange)
{
    const UID frame = TextFrame(0, PMRect(36, 36, 400, 200), u"0123456789");
    EXPECT_EQ(Read(frame, GetParam().start, GetParam().length), GetParam().expected);
}

// The end is worked out before the start is clamped: -4 + 6 = 2, so start -4 reads "01" and not
// six characters. A start on the closing character, at 10, falls back to the beginning and gives
// the whole text, not two characters. Length 0 means up to the end.
INSTANTIATE_TEST_SUITE_P(Cases, FrameTextClamping,
                         ::testing::Values(ClampCase{"WholeText", 0, 0, u"0123456789"},
                                           ClampCase{"FromThreeToTheEnd", 3, 100, u"3456789"},
                                           ClampCase{"Middle", 2, 3, u"234"},
                                           ClampCase{"NegativeStartReadsFromZero", -4, 6, u"01"},
                                           ClampCase{"StartOnTheClosingCharacter", 10, 2, u"0123456789"},
                                           ClampCase{"ZeroLengthReadsToTheEnd", 8, 0, u"89"}),
                         [](const ::testing::TestParamInfo<ClampCase>& info) { return std::string(info.param.name); });

// The story "a", U+1F600 (a surrogate pair at 1 and 2), "b"; the closing
// character at 4.
struct BetweenCase {
    const char* name;
    // Positions count UTF-16 units, and the end is exclusive. The pair takes two positions but is
    // one character.
    int32 from, to;
    const char16_t* expected;
};

void PrintTo(const BetweenCase& c, std::ostream* os) { *os << c.name; }

class TextBetween : public TextFrames, public ::testing::WithParamInterface<BetweenCase> {};

TEST_P(TextBetween, AppendsWholeCharacters)
{
    const UID frame = TextFrame(0, PMRect(36, 36, 400, 200), u"a\U0001F600b");
    InterfacePtr<ITextModel> story = Story(frame);
    ASSERT_TRUE(story);
    // Text already in the target must survive, since the function appends.
    WideString text(u"kept:");
    CollectTextBetween(TextIterator(story, GetParam().from), TextIterator(story, GetParam().to), text);
    EXPECT_EQ(text.GetUTF16(), u"kept:" + std::u16string(GetParam().expected));
}

// A range from 1 to 2 ends between the halves of the pair, and the pair is still taken whole.
// Empty and backward ranges add nothing. An end of 99 stops at the story's end, which here
// includes the closing character, U+0003.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextBetween,
    ::testing::Values(BetweenCase{"WholeText", 0, 4, u"a\U0001F600b"},
                      BetweenCase{"ThePairIsOneCharacter", 1, 3, u"\U0001F600"},
                      BetweenCase{"AnEndInsideThePairKeepsItWhole", 1, 2, u"\U0001F600"},
                      BetweenCase{"EmptyRange", 3, 3, u""},
                      BetweenCase{"BackwardsRange", 3, 1, u""},
                      BetweenCase{"AnEndPastTheStoryStopsAtIt", 3, 99, u"b\u0003"}),
    [](const ::testing::TestParamInfo<BetweenCase>& info) { return std::string(info.param.name); });

TEST_F(TextFrames, IteratorStepsOverAPairAsOneCharacter)
{
    const UID frame = TextFrame(0, PMRect(36, 36, 400, 200), u"a\U0001F600b");
    InterfacePtr<ITextModel> story = Story(frame);
    ASSERT_TRUE(story);
    std::vector<uint32> seen;
    for (TextIterator it(story, 0), end(story, 4); it < end; ++it)
        seen.push_back((*it).GetValue());
    // Four units give three values, because the step over the pair advances by two. The closing
    // character at 4 is the end position and so is left out.
    EXPECT_EQ(seen, (std::vector<uint32>{'a', 0x1F600, 'b'}));
    // A lone surrogate is a character of its own.
    ASSERT_EQ(host::SetFrameText(UIDRef(db, frame), std::u16string(u"x") + char16_t(0xD83D) + u"y"), kSuccess);
    WideString text;
    CollectTextBetween(TextIterator(story, 0), TextIterator(story, 3), text);
    EXPECT_EQ(text.GetUTF16(), std::u16string(u"x") + char16_t(0xD83D) + u"y");
    WideString none;
    // A default-made iterator belongs to no story. A range starting from it is treated as empty.
    CollectTextBetween(TextIterator(), TextIterator(story, 3), none);
    EXPECT_TRUE(none.IsEmpty());
}

TEST_F(TextFrames, NonTextFramesAndStoriesGiveNothing)
{
    const UID graphic = host::CreateGraphicFrame(doc, Page(0), PMRect(36, 36, 100, 100));
    EXPECT_EQ(Read(graphic, 0, 0), u"");
    UIDRef column;
    EXPECT_EQ(GetTextModelOfFrame(db, graphic, 0, &column).uid, kInvalidUID);
    EXPECT_EQ(column.uid, kInvalidUID);
    PMRect bounds;
    EXPECT_EQ(GetTextRangeBounds(nullptr, 0, 1, &bounds), 1);
    // Without a story the call answers 1 and leaves the output alone, so the 7 must still be
    // there. Callers cannot rely on the flag after a failure.
    int16 overset = 7;
    EXPECT_EQ(RecomposeStory(nullptr, 1, &overset), 1);
    EXPECT_EQ(overset, 7);
}

TEST_F(TextFrames, FrameColumnStoryRoundTrip)
{
    const UID frame = TextFrame(0, PMRect(36, 36, 400, 200), u"Text");
    UIDRef column;
    // The third argument tells how to read the item: 0 for a text frame, 1 for a table cell. The
    // wrong choice for an item gives no story, as the last lookup with the frame shows.
    const UIDRef story = GetTextModelOfFrame(db, frame, 0, &column);
    ASSERT_NE(story.uid, kInvalidUID);
    EXPECT_EQ(story.uid, host::StoryOfFrame(UIDRef(db, frame)));
    UIDRef back;
    EXPECT_EQ(GetGraphicFrameOfColumn(db, column.uid, &back), 0);
    EXPECT_EQ(back.uid, frame);
    EXPECT_EQ(GetGraphicFrameOfColumn(db, frame, &back), 1);   // a frame is no column
    EXPECT_EQ(GetFirstFrameOfStory(Story(frame)).uid, frame);
    const UID table = host::CreateTable(UIDRef(db, frame), 2, 2);
    ASSERT_NE(table, kInvalidUID);
    const UID cell = host::CellsOfTable(UIDRef(db, table)).at(1);
    UIDRef cellColumn;
    EXPECT_EQ(GetTextModelOfFrame(db, cell, 1, &cellColumn).uid, host::CellStory(UIDRef(db, cell)));
    // A cell has no separate column item here; the cell itself is given back as its column.
    EXPECT_EQ(cellColumn.uid, cell);
    EXPECT_EQ(GetTextModelOfFrame(db, frame, 1, &cellColumn).uid, kInvalidUID);   // a frame is no cell
    WideString range;
    // The last two numbers are a start and an exclusive end, so 1 to 3 of "Text" is "ex".
    // GetFrameText takes a length in the same place.
    GetTextRangeString(Story(frame), 1, 3, range);
    EXPECT_EQ(range, WideString(u"ex"));
}

TEST_F(TextFrames, OversetRangeAnswers1WithTheComposedBounds)
{
    std::u16string text;
    for (int i = 0; i < 60; ++i)
        text += u"overset words ";
    // Only 44 points high, far too little for the 60 x 14 = 840 characters put into it.
    const PMRect frameBounds(36, 36, 236, 80);
    const UID frame = TextFrame(0, frameBounds, text);
    InterfacePtr<ITextModel> story = Story(frame);
    ASSERT_TRUE(story);

    int16 overset = -1;
    // The return value reports only whether the call worked; whether the text is overset comes
    // through the flag. Both ways of calling, without and with recomposing, must agree.
    EXPECT_EQ(RecomposeStory(story, 0, &overset), 0);
    EXPECT_EQ(overset, 1);
    overset = -1;
    EXPECT_EQ(RecomposeStory(story, 1, &overset), 0);
    EXPECT_EQ(overset, 1);

    PMRect first;
    EXPECT_EQ(GetTextRangeBounds(story, 0, 5, &first), 0);
    EXPECT_LT(first.left, first.right);
    EXPECT_GE(first.top, frameBounds.top - 1);

    PMRect all;
    // An answer of 1 does not mean that the bounds are useless: they cover the part that was
    // composed. The range stops before the closing character.
    EXPECT_EQ(GetTextRangeBounds(story, 0, story->TotalLength() - 1, &all), 1);
    EXPECT_NEAR(all.left, first.left, 1e-6);
    EXPECT_NEAR(all.top, first.top, 1e-6);
    EXPECT_LE(all.bottom, frameBounds.bottom + 1);   // only the composed part
    EXPECT_GT(all.bottom, first.bottom);

    PMRect none;
    // The last characters are not composed at all, so nothing widens the rectangle and it keeps
    // its inside-out starting values, left greater than right. A caller has to test for that
    // before using the numbers.
    EXPECT_EQ(GetTextRangeBounds(story, story->TotalLength() - 3, story->TotalLength() - 1, &none), 1);
    EXPECT_EQ(none.left, 1000000);
    EXPECT_EQ(none.right, -1000000);

    PMString read;
    GetTextAndBounds(story, read, 0, 5, &none);
    EXPECT_EQ(read.GetUTF16(), u"overs");
    EXPECT_NEAR(none.left, first.left, 1e-6);
}

TEST_F(TextFrames, FittingTextIsNotOverset)
{
    const UID frame = TextFrame(0, PMRect(36, 36, 400, 200), u"Short");
    int16 overset = -1;
    EXPECT_EQ(RecomposeStory(Story(frame), 1, &overset), 0);
    EXPECT_EQ(overset, 0);
}

TEST_F(TextFrames, TextOnAPathIsShownByItsPath)
{
    InterfacePtr<IPathTextData> path =
        TextOnPath(PMRect(36, 300, 96, 320), u"Along the path runs more text than it holds");
    ASSERT_TRUE(path);
    // Two different items: the spline is what the page shows, the other is the column that carries
    // the text. Looking up a frame must lead from the column to the spline.
    const UID spline = path->GetSplineUID(), top = path->GetTOPFrameUID();
    InterfacePtr<ITextModel> story(db, path->GetStoryUID(), IID_ITEXTMODEL);
    ASSERT_TRUE(story);

    UIDRef back;
    EXPECT_EQ(GetGraphicFrameOfColumn(db, top, &back), 0);
    EXPECT_EQ(back, UIDRef(db, spline));
    EXPECT_EQ(GetFirstFrameOfStory(story), UIDRef(db, spline));
    UIDRef frame;
    GetFrameOfTextIndex(story, 0, &frame);
    EXPECT_EQ(frame, UIDRef(db, spline));
    // The path holds only the start: the end is overset, in no frame.
    UIDRef untouched(db, UID(4242));
    // The last real character; the closing character follows it. The path is only 60 points wide,
    // so this character is shown nowhere and the output keeps its marker value.
    GetFrameOfTextIndex(story, story->TotalLength() - 2, &untouched);
    EXPECT_EQ(untouched.uid, UID(4242));
}

TEST_F(TextFrames, TheStoryOfAFrameOrOfAColumn)
{
    const UID frame = TextFrame(0, PMRect(36, 36, 400, 200), u"Text");
    const UIDRef expected(db, host::StoryOfFrame(UIDRef(db, frame)));
    UIDRef column;
    GetTextModelOfFrame(db, frame, 0, &column);
    InterfacePtr<IPathTextData> path = TextOnPath(PMRect(36, 300, 96, 320), u"path");
    ASSERT_TRUE(path);
    const UID graphic = host::CreateGraphicFrame(doc, Page(0), PMRect(36, 400, 100, 450));

    // Each item is paired with the story it should lead to. An empty reference means that the call
    // must answer false.
    struct Case {
        const char* what;
        UID item;
        UIDRef story;
    } cases[] = {
        {"a text frame", frame, expected},
        {"its column", column.uid, expected},
        {"a text-on-path column", path->GetTOPFrameUID(), UIDRef(db, path->GetStoryUID())},
        {"a graphic frame", graphic, UIDRef()},
        {"no item", kInvalidUID, UIDRef()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The marker shows that the output is written on failure too: a graphic frame or an
        // invalid item must set it to no story. GetFrameOfTextIndex behaves differently and leaves
        // its output untouched.
        UIDRef story(db, UID(4242));
        EXPECT_EQ(GetFrameStoryRef(db, c.item, &story), c.story.uid != kInvalidUID);
        EXPECT_EQ(story.uid, c.story.uid);
    }
    EXPECT_FALSE(GetFrameStoryRef(db, frame, nullptr));
}

TEST_F(TextFrames, FrameOfTextIndexFollowsTheThread)
{
    std::u16string text;
    for (int i = 0; i < 40; ++i)
        text += u"threaded words ";
    // The 40 x 15 = 600 characters do not fit into 44 points of height, so the story has to run on
    // into the much taller second frame.
    const UID first = TextFrame(0, PMRect(36, 36, 236, 80), text);
    const UID second = TextFrame(1, PMRect(36, 36, 236, 700));
    ASSERT_EQ(LinkTextFrames(db, first, second), kSuccess);
    InterfacePtr<ITextModel> story = Story(first);
    UIDRef frame;
    GetFrameOfTextIndex(story, 0, &frame);
    EXPECT_EQ(frame.uid, first);
    GetFrameOfTextIndex(story, story->TotalLength() - 2, &frame);
    EXPECT_EQ(frame.uid, second);
    UIDRef untouched(db, UID(4242));
    // An index past the end of the story belongs to no frame, and the output is left as it was.
    GetFrameOfTextIndex(story, story->TotalLength() + 10, &untouched);
    EXPECT_EQ(untouched.uid, UID(4242));
}

}  // namespace

namespace {

using namespace docops_test;

// Unnamed namespaces of one source file are the same namespace, so this test joins the TextFrames
// suite declared further up.
TEST_F(TextFrames, DefaultFontGoesOnTheRangeAndIntoTheDocument)
{
    const UID frame = TextFrame(0, PMRect(36, 36, 400, 200), u"Some text here");
    InterfacePtr<ITextModel> story = Story(frame);
    ASSERT_TRUE(story);
    // Positions 5 to 9, with the end excluded, are the word "text". The answer is 1 here and also
    // for a null story below, so the attributes and the document's font list are what show the
    // effect.
    EXPECT_EQ(ApplyDefaultFontToText(story, 5, 9), 1);
    // The first and the last character of the range. Positions 4 and 9, the spaces on either side,
    // must stay without a font attribute of their own.
    for (int32 at : {5, 8}) {
        const TextAttribute* family = story->GetAttributeAt(at, kTextAttrFontFamilyBoss);
        const TextAttribute* style = story->GetAttributeAt(at, kTextAttrFontStyleBoss);
        EXPECT_NE(family, nullptr) << at;
        EXPECT_NE(style, nullptr) << at;
    }
    EXPECT_EQ(story->GetAttributeAt(4, kTextAttrFontFamilyBoss), nullptr);
    EXPECT_EQ(story->GetAttributeAt(9, kTextAttrFontFamilyBoss), nullptr);
    InterfacePtr<IDocFontMgr> fonts(db, db->GetRootUID(), IID_IDOCFONTMGR);
    ASSERT_TRUE(fonts);
    EXPECT_TRUE(fonts->HasFontFamily(PMString("DejaVu Sans")));
    EXPECT_EQ(ApplyDefaultFontToText(nullptr, 0, 1), 1);
}

}  // namespace

namespace {

using namespace docops_test;

struct SetTextCase {
    const char* name;
    const char16_t* before;
    const char16_t* after;
};

void PrintTo(const SetTextCase& c, std::ostream* os) { *os << c.name; }

class FrameTextSetting : public TextFrames, public ::testing::WithParamInterface<SetTextCase> {};

TEST_P(FrameTextSetting, ReplacesTheWholeStory)
{
    const UID frame = TextFrame(0, PMRect(36, 36, 400, 200), GetParam().before);
    // The whole story is exchanged, whatever the lengths. The old texts of 0, 1, 2 and 5
    // characters cover the short stories, where little or nothing can be kept while replacing.
    EXPECT_EQ(SetFrameText(db, frame, PMString(WideString(GetParam().after))), kSuccess);
    EXPECT_EQ(host::FrameText(UIDRef(db, frame)), GetParam().after);
    InterfacePtr<ITextModel> story = Story(frame);
    ASSERT_TRUE(story);
    // The closing character stays in place, so "new text" with 8 characters gives a length of 9
    // and an empty text gives 1.
    EXPECT_EQ(story->TotalLength(), int32(std::u16string(GetParam().after).size()) + 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameTextSetting,
                         ::testing::Values(SetTextCase{"FiveCharacters", u"Hello", u"new text"},
                                           SetTextCase{"EmptyStory", u"", u"inserted"},
                                           SetTextCase{"OneCharacter", u"x", u"yz"},
                                           SetTextCase{"TwoCharacters", u"ab", u"c"},
                                           SetTextCase{"ToEmpty", u"Hello", u""}),
                         [](const ::testing::TestParamInfo<SetTextCase>& info) { return std::string(info.param.name); });

TEST_F(TextFrames, NewTextTakesTheFirstCharactersFormatting)
{
    const UID frame = TextFrame(0, PMRect(36, 36, 400, 200), u"Hello");
    InterfacePtr<ITextModel> story = Story(frame);
    ASSERT_TRUE(story);
    // Only the "H" gets the font. The new text is longer than the old one, and both its first and
    // its last character, at 8, must carry the attribute.
    ApplyDefaultFontToText(story, 0, 1);
    ASSERT_EQ(SetFrameText(db, frame, PMString(WideString(u"formatted"))), kSuccess);
    EXPECT_EQ(host::FrameText(UIDRef(db, frame)), u"formatted");
    for (int32 at : {0, 8})
        EXPECT_NE(story->GetAttributeAt(at, kTextAttrFontFamilyBoss), nullptr) << at;
}

TEST_F(TextFrames, SettingTextWithoutAStoryDoesNothing)
{
    const UID graphic = host::CreateGraphicFrame(doc, Page(0), PMRect(36, 36, 100, 100));
    // Neither a graphic frame nor a UID that names no item counts as an error. Success therefore
    // does not prove that text was set, and the global error code must stay clear for later
    // commands.
    EXPECT_EQ(SetFrameText(db, graphic, PMString(WideString(u"x"))), kSuccess);
    EXPECT_EQ(SetFrameText(db, UID(987654), PMString(WideString(u"x"))), kSuccess);
    EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
}

}  // namespace
