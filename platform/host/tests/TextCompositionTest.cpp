// Text composition and threads: lines of a story in its frames and columns,
// the same layout every time, overset that only grows with the point size,
// leading, tracking, scale and paragraph space, a thread of three frames,
// and links that undo.
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <tuple>

#include "DocumentTestSupport.h"
#include "VdphostRunner.h"
#include "platform/host/HostCommands.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/IApplication.h"
#include "platform/sdk/IComposeScanner.h"
#include "platform/sdk/IFontMgr.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/IFrameList.h"
#include "platform/sdk/IGraphicFrameData.h"
#include "platform/sdk/ITextAttributes.h"
#include "platform/sdk/ITextFrameColumn.h"
#include "platform/sdk/ITextFrameOptions.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ITextModelCmds.h"
#include "platform/sdk/ITextStrands.h"
#include "platform/sdk/ITextUtils.h"
#include "platform/sdk/TextAttrUtils.h"
#include "platform/sdk/Utils.h"

using namespace testdoc;

namespace {

// Lays out known text in frames of known size and checks the composed lines: where each starts,
// how many characters it spans, its position and its width. Text, frame and attribute changes go
// through commands or host functions, and the lines are then read back from the story's compose
// scanner, so each check also shows that the layout followed the change. Frame lists and frame
// columns answer which frame holds which part and where the composed text ends. The last test
// instead drives the host program and reads its PDF. This sample text has two paragraphs and is
// long enough to wrap in the frames used here.
const std::u16string kProse =
    u"The quick brown fox jumps over the lazy dog. Pack my box with five dozen liquor jugs. "
    u"How vexingly quick daft zebras jump!\rSphinx of black quartz, judge my vow. "
    u"Amazingly few discotheques provide jukeboxes.";

// Holds one document and its first page and gives short ways from a frame to its story, its column
// object and its lines. The helpers look everything up afresh on each call, so they stay right
// after links, undo and reopening as long as doc is current.
class TextCompositionTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        doc = NewDoc();
        page = host::PageUID(doc, 0);
    }
    UID Frame(const PMRect& r, const std::u16string& text = u"") { return host::CreateTextFrame(doc, page, r, text); }
    // Asks the frame each time, because linking and undo change which story a frame shows.
    UIDRef Story(UID frame) { return UIDRef(doc.db, host::StoryOfFrame(UIDRef(doc.db, frame))); }
    // Gives the text content object inside the frame. Links, column count, insets and vertical
    // justification are set on this UID and composed lines name it, so passing the frame's own UID
    // in those places would not work.
    UID Column(UID frame)
    {
        InterfacePtr<IGraphicFrameData> f(doc.db, frame, IID_IGRAPHICFRAMEDATA);
        return f ? f->GetTextContentUID() : kInvalidUID;
    }
    // Sets one real-number attribute over the whole story, closing character included, so that no
    // part keeps the old value and blurs a measurement.
    ErrorCode ApplyReal(const UIDRef& story, ClassID cls, PMReal v)
    {
        InterfacePtr<ITextAttrRealNumber> a(CreateObject2<ITextAttrRealNumber>(cls, IID_ITEXTATTRREALNUMBER));
        if (!a)
            return kFailure;
        a->SetRealNumber(v);
        AttributeBossList list;
        list.ApplyAttribute(a);
        InterfacePtr<ITextModel> m(story, IID_ITEXTMODEL);
        return host::cmds::ApplyTextAttributes(story, 0, m->TotalLength(), list);
    }
    // The order in the item list matters: the first column is the one the text comes from, the
    // second the one it flows on into.
    ErrorCode Link(UID from, UID to)
    {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kTextLinkCmdBoss));
        UIDList list(UIDRef(doc.db, Column(from)));
        list.Append(Column(to));
        cmd->SetItemList(list);
        return CmdUtils::ProcessCommand(cmd);
    }
    // Copies the lines out as values, so a result can still be compared after the text has changed
    // or the host has been stopped. A story without a scanner gives an empty list.
    std::vector<ComposedLine> Lines(const UIDRef& story)
    {
        InterfacePtr<IComposeScanner> s(story, IID_ICOMPOSESCANNER);
        std::vector<ComposedLine> out;
        for (int32 i = 0; s && i < s->GetLineCount(); ++i) {
            ComposedLine l;
            s->GetLine(i, &l);
            out.push_back(l);
        }
        return out;
    }
    // The index just past the last character that found room. It equals TotalLength when
    // everything fits, and -1 means that the story has no frame list.
    int32 LastComposed(const UIDRef& story)
    {
        InterfacePtr<IFrameList> fl(story, IID_IFRAMELIST);
        return fl ? fl->GetLastComposedIndex() : -1;
    }
    bool Overset(const UIDRef& story)
    {
        InterfacePtr<IFrameList> fl(story, IID_IFRAMELIST);
        return Utils<ITextUtils>()->IsOverset(fl);
    }

    UIDRef doc;
    UID page = kInvalidUID;
};

TEST_F(TextCompositionTest, LinesFillTheFrameInOrderAndAreTheSameEveryTime)
{
    // The rectangle is left, top, right, bottom, so the frame is 200 points wide and 500 high,
    // more than the text needs.
    const UID frame = Frame(PMRect(72, 72, 272, 572), kProse);
    const UIDRef story = Story(frame);
    const std::vector<ComposedLine> lines = Lines(story);
    ASSERT_GT(lines.size(), 4u);
    int32 next = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const ComposedLine& l = lines[i];
        // Each line starts where the one before ended, so no character is skipped or shown twice,
        // spaces and returns at the line ends included.
        EXPECT_EQ(l.textStart, next) << i;
        next = l.textStart + l.textSpan;
        EXPECT_EQ(l.column, Column(frame));
        // Line positions are in the same coordinates as the frame's bounds and do not start at 0
        // in the frame; without insets the lines begin at its left edge, 72.
        EXPECT_EQ(l.x, 72);
        EXPECT_LE(l.width, 200 + 1e-6);
        // y is the baseline, so the top of a line is y minus its ascent; even the first line must
        // not stick out above the frame.
        EXPECT_GE(l.y - l.ascent, 72 - 1e-6);
        if (i > 0) {
            EXPECT_GT(l.y, lines[i - 1].y);
        }
    }
    InterfacePtr<ITextModel> m(story, IID_ITEXTMODEL);
    EXPECT_EQ(next, m->TotalLength());   // the closing character in the last line
    EXPECT_FALSE(Overset(story));
    EXPECT_EQ(LastComposed(story), m->TotalLength());
    // Auto leading of 12-point text: 14.4 points between baselines.
    EXPECT_NEAR(lines[1].y - lines[0].y, 14.4, 1e-9);

    // A second document with the same frame composes to exactly the same lines.
    UIDRef other = NewDoc();
    const UID otherFrame = host::CreateTextFrame(other, host::PageUID(other, 0), PMRect(72, 72, 272, 572), kProse);
    const std::vector<ComposedLine> again = Lines(UIDRef(other.db, host::StoryOfFrame(UIDRef(other.db, otherFrame))));
    ASSERT_EQ(again.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(again[i].textStart, lines[i].textStart);
        EXPECT_EQ(again[i].textSpan, lines[i].textSpan);
        // Compared for exact equality on purpose: the same input has to give the same numbers, not
        // merely close ones.
        EXPECT_EQ(again[i].y, lines[i].y);
        EXPECT_EQ(again[i].width, lines[i].width);
    }
}

// Stopping the host frees its fonts and fontconfig: a host started again in
// the same process finds the same fonts and composes the same lines.
TEST_F(TextCompositionTest, HostStartedAgainComposesTheSameLines)
{
    const PMRect bounds(72, 72, 272, 572);
    const std::vector<ComposedLine> before = Lines(Story(Frame(bounds, kProse)));
    ASSERT_GT(before.size(), 4u);
    // Copied before the stop, so that the second start gets the very same settings.
    const HostConfig config = fHost.Config();
    fHost.Stop();
    std::string error;
    ASSERT_TRUE(fHost.Start(config, &error)) << error;
    // The stop ends the old document, so doc and page must be set again before Frame and Story can
    // be used.
    doc = NewDoc();
    page = host::PageUID(doc, 0);
    InterfacePtr<IApplication> app(GetExecutionContextSession()->QueryApplication());
    InterfacePtr<IFontMgr> fonts(app, IID_IFONTMGR);
    ASSERT_TRUE(fonts);
    // A font is asked for by family and style in one name, and the family alone comes back from
    // GetFamilyName.
    InterfacePtr<IPMFont> serif(fonts->QueryFont(PMString("Liberation Serif Bold")));
    ASSERT_TRUE(serif);
    EXPECT_EQ(serif->GetFamilyName(), PMString("Liberation Serif"));
    const std::vector<ComposedLine> after = Lines(Story(Frame(bounds, kProse)));
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].textStart, before[i].textStart) << i;
        EXPECT_EQ(after[i].textSpan, before[i].textSpan) << i;
        EXPECT_EQ(after[i].y, before[i].y) << i;
        EXPECT_EQ(after[i].width, before[i].width) << i;
    }
}

TEST_F(TextCompositionTest, SelectionShapesAndFrameOfIndex)
{
    const UID frame = Frame(PMRect(0, 0, 300, 40), kProse);
    const UIDRef story = Story(frame);
    InterfacePtr<IComposeScanner> s(story, IID_ICOMPOSESCANNER);
    ASSERT_TRUE(s);
    ComposedLine first;
    ASSERT_TRUE(s->GetLine(0, &first));
    std::vector<PMRect> shapes;
    // The range runs from 4 up to but not including 9. It lies on one line, so one rectangle is
    // expected, starting to the right of 0 because "The " stands before it.
    s->GetSelectionShapes(0, 4, 9, &shapes);   // "quick"
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_GT(shapes[0].left, 0);
    EXPECT_GT(shapes[0].Width(), 10);
    EXPECT_LT(shapes[0].right, first.width);
    // The vector still holds the rectangle from the call above, so finding it empty shows that the
    // call clears its output even when nothing matches.
    s->GetSelectionShapes(0, 5000, 6000, &shapes);
    EXPECT_TRUE(shapes.empty());

    EXPECT_TRUE(Overset(story));   // two lines fit in 40 points
    InterfacePtr<IFrameList> fl(story, IID_IFRAMELIST);
    // Neither answer below can be -2, so an index left untouched would show.
    int32 index = -2;
    InterfacePtr<ITextFrameColumn> col(fl->QueryFrameContaining(0, &index));
    ASSERT_TRUE(col);
    EXPECT_EQ(index, 0);
    // The last letter has no room in this frame: there is no column for it, the index is -1, and
    // the scanner likewise knows no line for it.
    InterfacePtr<ITextFrameColumn> none(fl->QueryFrameContaining(int32(kProse.size()) - 1, &index));
    EXPECT_FALSE(none);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(s->FindLineOfIndex(int32(kProse.size()) - 1), -1);
    EXPECT_EQ(s->FindLineOfIndex(0), 0);
}

// Every one of these makes text take more room: the composed part only
// shrinks as the value grows, and once overset the story stays overset.
TEST_F(TextCompositionTest, OversetGrowsMonotonicallyWithEveryMeasure)
{
    struct Case {
        const char* name;
        ClassID cls;
        // The range has to start at a value where the text fits and end at one where it does not;
        // the two checks after the loop make sure of it.
        PMReal from, to, step;
    };
    const Case cases[] = {
        {"point size", kTextAttrPointSizeBoss, 6, 40, 0.5},
        {"leading", kTextAttrLeadingBoss, 8, 60, 1},
        {"tracking (em)", kTextAttrTrackingBoss, -0.05, 0.8, 0.025},
        {"horizontal scale", kTextAttrXScaleBoss, 0.5, 3, 0.1},
        {"space before", kTextAttrSpaceBeforeBoss, 0, 200, 10},
        {"space after", kTextAttrSpaceAfterBoss, 0, 200, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UID frame = Frame(PMRect(0, 0, 180, 160), kProse);
        const UIDRef story = Story(frame);
        // Larger than any index in the text, so the first comparison cannot fail.
        int32 last = 1 << 30;
        bool wasOverset = false;
        bool sawFit = false, sawOverset = false;
        // The small margin keeps the last step, which rounding could otherwise push just past the
        // end. Tracking, for instance, goes from -0.05 to 0.8 by 0.025, which makes 35 values.
        for (PMReal v = c.from; v <= c.to + 1e-9; v += c.step) {
            ASSERT_EQ(ApplyReal(story, c.cls, v), kSuccess);
            const int32 composed = LastComposed(story);
            const bool overset = Overset(story);
            // Equal is allowed, since a small step need not push a whole line out of the frame.
            EXPECT_LE(composed, last) << v;
            EXPECT_FALSE(wasOverset && !overset) << v;
            last = composed;
            wasOverset = overset;
            (overset ? sawOverset : sawFit) = true;
        }
        EXPECT_TRUE(sawFit);
        EXPECT_TRUE(sawOverset);
    }
}

TEST_F(TextCompositionTest, ColumnsAndInsetsShapeTheLines)
{
    const UID frame = Frame(PMRect(0, 0, 412, 100), kProse);
    const UIDRef story = Story(frame);
    // The command carries its own options interface: the values are filled in there first and
    // reach the frame only when the command is processed.
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetTextFrameOptionsCmdBoss));
    InterfacePtr<ITextFrameOptions> data(cmd, IID_ITEXTFRAMEOPTIONS);
    ASSERT_TRUE(data);
    data->SetColumnCount(2);
    data->SetGutter(12);
    // The insets are left, top, right, bottom. Of the 412 points 4 + 4 go to the insets and 12 to
    // the gutter, which leaves 392, or 196 for each column.
    data->SetInsets(PMRect(4, 6, 4, 6));
    cmd->SetItemList(UIDList(UIDRef(doc.db, Column(frame))));
    ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);

    const std::vector<ComposedLine> lines = Lines(story);
    ASSERT_FALSE(lines.empty());
    bool second = false;
    for (const ComposedLine& l : lines) {
        // The second column starts after the left inset, the first column and the gutter: 4 + 196
        // + 12 = 212.
        EXPECT_EQ(l.x, l.columnIndex == 0 ? 4 : 4 + 196 + 12);
        EXPECT_LE(l.width, 196 + 1e-6);
        EXPECT_GE(l.y - l.ascent, 6 - 1e-6);
        // The frame is 100 high and the lower inset is 6, so descents must end at 94 or above.
        EXPECT_LE(l.y + l.descent, 94 + 1e-6);
        second |= l.columnIndex == 1;
    }
    // Without this the loop could pass on text that never left the first column.
    EXPECT_TRUE(second);
    EXPECT_EQ(lines.front().y - lines.front().ascent, 6);

    // Undo puts one column back; the composition follows.
    ASSERT_EQ(CmdUtils::GetCommandProcessor()->Undo(doc.db), kSuccess);
    for (const ComposedLine& l : Lines(story))
        EXPECT_EQ(l.columnIndex, 0);
}

// Centre and bottom move the lines of each column down by half or all of the
// height they leave free, inside the insets; the breaks stay. The setting is
// saved, a document written before it opens as top, and a value that is none
// of the three fails and changes nothing.
TEST_F(TextCompositionTest, VerticalJustificationPlacesTheLinesInTheColumnsHeight)
{
    const UID frame = Frame(PMRect(0, 0, 200, 200), u"First line\rSecond line");
    const UIDRef story = Story(frame);
    const UID column = Column(frame);
    // Runs the command with any integer, valid or not, and hands back its result, so the same
    // helper also serves the case that must be refused.
    auto justify = [&](int32 value) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetFrameVerticalJustificationCmdBoss));
        InterfacePtr<IIntData> data(cmd, IID_IINTDATA);
        if (!cmd || !data)
            return kFailure;
        data->Set(value);
        cmd->SetItemList(UIDList(UIDRef(doc.db, column)));
        return CmdUtils::ProcessCommand(cmd);
    };
    // Reads doc at the time of the call, so it also works after doc is set to the reopened
    // document. The column's UID stays the same through saving.
    auto current = [&] {
        InterfacePtr<ITextFrameOptions> o(doc.db, column, IID_ITEXTFRAMEOPTIONS);
        return o ? o->GetVerticalJustification() : -1;
    };
    {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetTextFrameOptionsCmdBoss));
        InterfacePtr<ITextFrameOptions> data(cmd, IID_ITEXTFRAMEOPTIONS);
        // Top inset 10 and bottom inset 20 differ, so centring in the full frame instead of inside
        // the insets would give other positions.
        data->SetInsets(PMRect(5, 10, 5, 20));
        cmd->SetItemList(UIDList(UIDRef(doc.db, column)));
        ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
    }
    ASSERT_EQ(current(), ITextFrameOptions::kTopAlign);
    const std::vector<ComposedLine> top = Lines(story);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_NEAR(top[0].y - top[0].ascent, 10, 1e-6);
    // The text area ends at 200 - 20 = 180. What lies between there and the bottom of the second
    // line is the height that bottom alignment moves the lines by, and centring moves them by half
    // of it.
    const PMReal room = 180 - (top[1].y + top[1].descent);
    ASSERT_GT(room, 100);

    // Top comes last, so the lines also have to move back after having been shifted.
    const struct {
        int32 value;
        PMReal shift;
    } cases[] = {{ITextFrameOptions::kCenterAlign, room / 2},
                 {ITextFrameOptions::kBottomAlign, room},
                 {ITextFrameOptions::kTopAlign, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_EQ(justify(c.value), kSuccess);
        EXPECT_EQ(current(), c.value);
        const std::vector<ComposedLine> lines = Lines(story);
        ASSERT_EQ(lines.size(), top.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            // Only y may change: the same breaks and the same x as with top alignment.
            EXPECT_EQ(lines[i].textStart, top[i].textStart);
            EXPECT_EQ(lines[i].x, top[i].x);
            EXPECT_NEAR(lines[i].y, top[i].y + c.shift, 1e-6);
        }
    }

    ASSERT_EQ(justify(ITextFrameOptions::kBottomAlign), kSuccess);
    // 3 is outside the known values. The command has to fail and leave the bottom setting that was
    // just made.
    ASSERT_NE(justify(3), kSuccess);
    // Clears the error of the refused command before the undo and the commands that follow.
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    EXPECT_EQ(current(), ITextFrameOptions::kBottomAlign);
    ASSERT_EQ(CmdUtils::GetCommandProcessor()->Undo(doc.db), kSuccess);
    EXPECT_EQ(current(), ITextFrameOptions::kTopAlign) << "the undo goes back past the failed command";
    ASSERT_EQ(justify(ITextFrameOptions::kBottomAlign), kSuccess);

    // Saved and opened again; then the same file without the field.
    const IDFile file = FileIn("justified.vdoc");
    ASSERT_EQ(host::SaveDocumentAs(doc, file), kSuccess);
    ASSERT_EQ(host::CloseDocument(doc), kSuccess);
    ASSERT_EQ(host::OpenDocument(file, &doc), kSuccess);
    EXPECT_EQ(current(), ITextFrameOptions::kBottomAlign);
    // The story keeps its UID in the file, so it can be found again through the new database; the
    // lines must be shifted by the same room as before saving.
    EXPECT_NEAR(Lines(UIDRef(doc.db, story.uid))[0].y, top[0].y + room, 1e-6);
    ASSERT_EQ(host::CloseDocument(doc), kSuccess);

    std::string json;
    {
        std::ifstream in(file.GetPath(), std::ios::binary);
        json.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Takes out the comma in front together with the key and its number, so the rest is still
    // well-formed JSON.
    const std::string older = std::regex_replace(json, std::regex(R"(,\s*"verticalJustification"\s*:\s*\d+)"), "");
    // If the pattern matched nothing, the file would be unchanged and the checks on the missing
    // field would prove nothing.
    ASSERT_NE(older, json);
    ASSERT_EQ(older.find("verticalJustification"), std::string::npos);
    {
        // The stream is closed at the end of the block, so all the text is on disk before the
        // document is opened.
        std::ofstream out(file.GetPath(), std::ios::binary | std::ios::trunc);
        out << older;
    }
    ASSERT_EQ(host::OpenDocument(file, &doc), kSuccess);
    EXPECT_EQ(current(), ITextFrameOptions::kTopAlign);
    EXPECT_NEAR(Lines(UIDRef(doc.db, story.uid))[0].y, top[0].y, 1e-6);
}

TEST_F(TextCompositionTest, RecomposesWhenTextOrFrameChanges)
{
    const UID frame = Frame(PMRect(0, 0, 200, 200), u"short");
    const UIDRef story = Story(frame);
    ASSERT_EQ(Lines(story).size(), 1u);
    // Positions 0 to 5 are the whole word "short", so the story now holds just the sample text.
    ASSERT_EQ(host::ReplaceStoryText(story, 0, 5, kProse), kSuccess);
    const size_t many = Lines(story).size();
    EXPECT_GT(many, 3u);
    ASSERT_EQ(host::cmds::SetBounds(UIDList(UIDRef(doc.db, frame)), PMRect(0, 0, 400, 200)), kSuccess);
    // Twice the width with the same text must give fewer lines, which shows that a change of
    // bounds alone, without an edit, starts a new layout.
    EXPECT_LT(Lines(story).size(), many);

    // An empty story has one empty line holding the closing character.
    const UIDRef empty = Story(Frame(PMRect(0, 300, 100, 400)));
    const std::vector<ComposedLine> lines = Lines(empty);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].textSpan, 1);
    EXPECT_FALSE(Overset(empty));

    InterfacePtr<IFrameList> fl(story, IID_IFRAMELIST);
    // The command asks for layout through index 10 only; on a story already composed it still has
    // to be created and succeed.
    InterfacePtr<ICommand> re(Utils<ITextUtils>()->QueryRecomposeThruTextIndexCmd(fl, 10));
    ASSERT_TRUE(re);
    EXPECT_EQ(re->GetName(), PMString("RecomposeThruTextIndex"));
    EXPECT_EQ(CmdUtils::ProcessCommand(re), kSuccess);
}

// A story comes back to an earlier state (a job rolls every record back):
// its lines are that state's again, and never those of another story with
// the same text in a frame of another width.
TEST_F(TextCompositionTest, AStoryBackInAnEarlierStateHasThatStatesLines)
{
    // Both stories start with the same text and differ only in frame width, 150 against 300, so
    // lines given to the wrong story would show as different spans.
    const UIDRef narrow = Story(Frame(PMRect(0, 0, 150, 400), u"short"));
    const UIDRef wide = Story(Frame(PMRect(200, 0, 500, 400), u"short"));
    ASSERT_EQ(Lines(narrow).size(), 1u);
    // Character counts are enough to compare breaks; where the lines stand on the page plays no
    // part here.
    auto spans = [&](const UIDRef& story) {
        std::vector<int32> out;
        for (const ComposedLine& l : Lines(story))
            out.push_back(l.textSpan);
        return out;
    };
    std::vector<int32> narrowProse, wideProse;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Opened before the changes so that aborting it takes back both replacements at once.
        ICommandSequence* seq = CmdUtils::BeginCommandSequence();
        for (const UIDRef& story : {narrow, wide})
            ASSERT_EQ(host::ReplaceStoryText(story, 0, 5, kProse), kSuccess);
        // The first round records what each story looks like with the long text. Later rounds
        // bring back the same state and must get the same lines, even though the short text was
        // composed in between.
        if (round == 0) {
            narrowProse = spans(narrow);
            wideProse = spans(wide);
            EXPECT_GT(narrowProse.size(), wideProse.size());
        } else {
            EXPECT_EQ(spans(narrow), narrowProse);
            EXPECT_EQ(spans(wide), wideProse);
        }
        CmdUtils::AbortCommandSequence(seq);
        // "short" plus the closing character makes 6.
        EXPECT_EQ(spans(narrow), std::vector<int32>{6});
        EXPECT_EQ(spans(wide), std::vector<int32>{6});
    }
}

// Stories compose alike when all their inputs are alike, wherever they are
// (a job's every record has new stories with the template's text): a story
// takes the lines of another only when its text, attributes, inline items,
// frame bounds and frame settings are the same, and its lines then name its
// own columns.
TEST_F(TextCompositionTest, AStoryHasTheLinesOfAnotherOnlyWhenAllItsInputsAreTheSame)
{
    const PMRect box(0, 0, 200, 120);   // overset
    const std::u16string text = kProse + u"\r" + kProse;
    auto options = [&](UID frame, int32 columns, const PMRect& insets) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetTextFrameOptionsCmdBoss));
        InterfacePtr<ITextFrameOptions> data(cmd, IID_ITEXTFRAMEOPTIONS);
        data->SetColumnCount(columns);
        data->SetGutter(12);
        data->SetInsets(insets);
        cmd->SetItemList(UIDList(UIDRef(doc.db, Column(frame))));
        return CmdUtils::ProcessCommand(cmd);
    };
    auto centre = [&](UID frame) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetFrameVerticalJustificationCmdBoss));
        InterfacePtr<IIntData> data(cmd, IID_IINTDATA);
        data->Set(ITextFrameOptions::kCenterAlign);
        cmd->SetItemList(UIDList(UIDRef(doc.db, Column(frame))));
        return CmdUtils::ProcessCommand(cmd);
    };
    InterfacePtr<IDocFontMgr> fonts(doc.db, doc.uid, IID_IDOCFONTMGR);
    ASSERT_EQ(fonts->AddFontFamily(PMString("Liberation Serif")), kSuccess);
    const UID serif = fonts->GetFontFamilyUID(PMString("Liberation Serif"));
    // Changes only the first 20 characters, so even a font difference in part of the text has to
    // count as a different input.
    auto family = [&](UID frame) {
        InterfacePtr<ITextAttrUID> a(CreateObject2<ITextAttrUID>(kTextAttrFontFamilyBoss, IID_ITEXTATTRUID));
        a->SetUIDData(serif);
        AttributeBossList list;
        list.ApplyAttribute(a);
        return host::cmds::ApplyTextAttributes(Story(frame), 0, 20, list);
    };
    // Returns a change with the width fixed in it, so that two cases can place the same kind of
    // inline frame at the same index and differ in width alone, 40 against 80.
    auto inlineFrame = [&](PMReal width) {
        return [this, width](UID frame) {
            InterfacePtr<ICommand> cmd(
                OwnedItemUtils::BuildNewOwnedFrameCmd(Story(frame), 5, PMRect(0, 0, width, 10), 0, 0, WideString()));
            return CmdUtils::ProcessCommand(cmd);
        };
    };
    const struct {
        const char* what;
        PMRect bounds;
        // Empty for the cases where the bounds alone make the difference, or where nothing does.
        std::function<ErrorCode(UID)> change;
    } cases[] = {
        {"the first", box, nullptr},
        {"narrower", PMRect(0, 0, 150, 120), nullptr},
        {"elsewhere on the spread", PMRect(100, 50, 300, 170), nullptr},
        {"insets", box, [&](UID f) { return options(f, 1, PMRect(4, 6, 4, 6)); }},
        {"two columns", box, [&](UID f) { return options(f, 2, PMRect(0, 0, 0, 0)); }},
        {"centred", box, centre},
        {"a larger size", box, [&](UID f) { return ApplyReal(Story(f), kTextAttrPointSizeBoss, 14); }},
        {"more leading", box, [&](UID f) { return ApplyReal(Story(f), kTextAttrLeadingBoss, 20); }},
        {"another font", box, family},
        {"an inline frame", box, inlineFrame(40)},
        {"a wider inline frame", box, inlineFrame(80)},
    };
    using Shape = std::vector<std::tuple<int32, int32, int32, PMReal, PMReal, PMReal>>;
    // Leaves out the column UID, which differs from frame to frame, and keeps everything that has
    // to be equal when two stories are laid out alike.
    auto shape = [&](const std::vector<ComposedLine>& lines) {
        Shape s;
        for (const ComposedLine& l : lines)
            s.emplace_back(l.textStart, l.textSpan, l.columnIndex, l.x, l.y, l.width);
        return s;
    };
    std::vector<Shape> shapes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const UID frame = Frame(c.bounds, text);
        if (c.change)
            ASSERT_EQ(c.change(frame), kSuccess);
        const std::vector<ComposedLine> lines = Lines(Story(frame));
        ASSERT_GT(lines.size(), 4u);
        // The UID is checked apart from the shape: lines taken over from an equal story must still
        // name this frame's column.
        for (const ComposedLine& l : lines)
            EXPECT_EQ(l.column, Column(frame));
        shapes.push_back(shape(lines));
        // Compares with every earlier case, so each change must give a layout of its own and not
        // only one that differs from the first. The case that is merely moved differs in x and y.
        for (size_t i = 0; i + 1 < shapes.size(); ++i)
            EXPECT_NE(shapes.back(), shapes[i]) << "as " << cases[i].what;
    }

    // The same text and frame as the first: the same lines, in its own frame.
    const UID again = Frame(box, text);
    const UIDRef story = Story(again);
    EXPECT_EQ(shape(Lines(story)), shapes.front());
    InterfacePtr<IFrameList> frames(story, IID_IFRAMELIST);
    int32 index = -1;
    InterfacePtr<ITextFrameColumn> holder(frames->QueryFrameContaining(10, &index));
    ASSERT_TRUE(holder);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(::GetUID(holder), Column(again));
    // One frame starting at index 0 holds exactly the characters that were composed, so its span
    // equals the end index.
    EXPECT_EQ(holder->TextSpan(), LastComposed(story));
    // The end index itself is already outside the frame, since it is one past the last character
    // placed.
    EXPECT_FALSE(frames->QueryFrameContaining(LastComposed(story), &index));   // overset
    EXPECT_EQ(index, -1);

    // Two threads of two frames alike: each frame of the second holds what
    // the same frame of the first holds.
    std::vector<UID> threads[2];
    for (auto& thread : threads) {
        // Both frames of a thread are 150 by 60, and the second has no text of its own, so what it
        // shows must have flowed over from the first.
        thread = {Frame(PMRect(0, 400, 150, 460), text), Frame(PMRect(200, 400, 350, 460))};
        ASSERT_EQ(Link(thread[0], thread[1]), kSuccess);
        // Reads the first thread's lines before the second thread is built, so the second is
        // composed when an equal one already exists.
        ASSERT_FALSE(Lines(Story(thread[0])).empty());
    }
    for (size_t i = 0; i < 2; ++i) {
        InterfacePtr<ITextFrameColumn> first(doc.db, Column(threads[0][i]), IID_ITEXTFRAMECOLUMN);
        InterfacePtr<ITextFrameColumn> second(doc.db, Column(threads[1][i]), IID_ITEXTFRAMECOLUMN);
        EXPECT_GT(first->TextSpan(), 0) << i;
        // Start and span are both compared, since equal spans alone would not show that the second
        // frame begins at the right character.
        EXPECT_EQ(second->TextStart(), first->TextStart()) << i;
        EXPECT_EQ(second->TextSpan(), first->TextSpan()) << i;
    }
    for (const ComposedLine& l : Lines(Story(threads[1][0])))
        EXPECT_TRUE(l.column == Column(threads[1][0]) || l.column == Column(threads[1][1]));
}

// A document made after another was closed (its database may take the old
// one's place) composes its own text, not what the closed one's held.
TEST_F(TextCompositionTest, ADocumentMadeAfterAClosedOneComposesItsOwnText)
{
    size_t lines[2] = {0, 0};
    const std::u16string texts[2] = {u"short words", u"short words in a frame too narrow for them all"};
    for (int i = 0; i < 2; ++i) {
        // Made and closed within each round, so the second document is created only after the
        // first is gone.
        const UIDRef d = NewDoc();
        const UID f = host::CreateTextFrame(d, host::PageUID(d, 0), PMRect(0, 0, 80, 400), texts[i]);
        lines[i] = Lines(UIDRef(d.db, host::StoryOfFrame(UIDRef(d.db, f)))).size();
        ASSERT_EQ(host::CloseDocument(d), kSuccess);
    }
    // The short text fits on one line of 80 points and the long one needs several, so lines left
    // over from the first document would give the wrong count.
    EXPECT_EQ(lines[0], 1u);
    EXPECT_GT(lines[1], 2u);
}

TEST_F(TextCompositionTest, ThreadOfThreeFrames)
{
    const UID a = Frame(PMRect(0, 0, 150, 50), kProse + u"\r" + kProse);
    const UID b = Frame(PMRect(200, 0, 350, 50), u"lost?");
    const UID c = Frame(PMRect(400, 0, 550, 50));
    const UIDRef story = Story(a);
    // Taken before the links, because afterwards frame b gives the thread's story.
    const UID bStory = host::StoryOfFrame(UIDRef(doc.db, b));
    ASSERT_TRUE(Overset(story));

    ASSERT_EQ(Link(a, b), kSuccess);
    ASSERT_EQ(Link(b, c), kSuccess);
    EXPECT_FALSE(doc.db->IsValidUID(bStory));   // its text joined the thread's story
    // All three frames now lead to one and the same story, the one that frame a had.
    EXPECT_EQ(Story(b), story);
    EXPECT_EQ(Story(c), story);
    InterfacePtr<IFrameList> fl(story, IID_IFRAMELIST);
    ASSERT_EQ(fl->GetFrameCount(), 3);
    EXPECT_EQ(fl->GetNthFrameUID(1), Column(b));
    const std::u16string text = host::StoryText(story);
    // The text of the linked frame goes to the end of the thread's story, after all that was
    // there.
    EXPECT_EQ(text.substr(text.size() - 5), u"lost?");

    // The frames hold consecutive parts of the story.
    int32 next = 0;
    // Walks the frames in thread order: each must begin at the character after the last one of the
    // frame before.
    for (UID f : {a, b, c}) {
        InterfacePtr<ITextFrameColumn> col(doc.db, Column(f), IID_ITEXTFRAMECOLUMN);
        EXPECT_EQ(col->TextStart(), next);
        EXPECT_GT(col->TextSpan(), 0);
        next = col->TextStart() + col->TextSpan();
    }
    EXPECT_EQ(next, LastComposed(story));
    EXPECT_TRUE(Overset(story));   // three small frames do not hold it all
    int32 index = -1;
    // The last character that was placed has to be in the third frame, which has index 2.
    InterfacePtr<ITextFrameColumn> holder(fl->QueryFrameContaining(next - 1, &index));
    EXPECT_EQ(index, 2);

    // Linking a frame into its own story would loop; the undo of both links
    // gives the frames back their own stories.
    EXPECT_NE(Link(c, a), kSuccess);
    // The refused link left no step to undo, so the first undo takes back the link from b to c and
    // the second the one from a to b.
    ASSERT_EQ(CmdUtils::GetCommandProcessor()->Undo(doc.db), kSuccess);
    ASSERT_EQ(CmdUtils::GetCommandProcessor()->Undo(doc.db), kSuccess);
    EXPECT_EQ(host::FrameText(UIDRef(doc.db, b)), u"lost?");
    // fl was fetched before the undo and must now show only the first frame again.
    EXPECT_EQ(fl->GetFrameCount(), 1);
}

TEST_F(TextCompositionTest, MergeStoriesMovesTextWithItsAttributes)
{
    const UID a = Frame(PMRect(0, 0, 100, 100), u"one");
    const UID b = Frame(PMRect(200, 0, 300, 100), u"two");
    // Set before the merge and only on the second story, so that it can be told apart afterwards.
    ASSERT_EQ(ApplyReal(Story(b), kTextAttrPointSizeBoss, 20), kSuccess);
    // The first story is the source and the second the target; the text arrives at the target's
    // end and the source is left empty.
    InterfacePtr<ICommand> cmd(Utils<ITextUtils>()->QueryMergeStoriesCmd(Story(b), Story(a), 0));
    ASSERT_TRUE(cmd);
    ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
    EXPECT_EQ(host::StoryText(Story(a)), u"onetwo");
    EXPECT_EQ(host::StoryText(Story(b)), u"");
    InterfacePtr<ITextModel> m(Story(a), IID_ITEXTMODEL);
    // In "onetwo" index 1 belongs to the text that was there and index 4 to the text that came in.
    // Only the latter has the size, so attributes move with their characters and do not spread.
    EXPECT_EQ(m->GetAttributeAt(1, kTextAttrPointSizeBoss), nullptr);
    EXPECT_NE(m->GetAttributeAt(4, kTextAttrPointSizeBoss), nullptr);
    // A page is not a story, so no command is made at all.
    EXPECT_FALSE(Utils<ITextUtils>()->QueryMergeStoriesCmd(Story(a), UIDRef(doc.db, page), 0));
}

TEST_F(TextCompositionTest, FontsComeFromFontconfigAndChangeTheLayout)
{
    InterfacePtr<IApplication> app(GetExecutionContextSession()->QueryApplication());
    InterfacePtr<IFontMgr> fonts(app, IID_IFONTMGR);
    ASSERT_TRUE(fonts);
    InterfacePtr<IPMFont> def(fonts->QueryFont(fonts->GetDefaultFontName()));
    ASSERT_TRUE(def);
    EXPECT_EQ(def->GetFamilyName(), Utils<ITextUtils>()->GetDefaultFontFamily());
    EXPECT_EQ(def->GetStyleName(), PMString("Regular"));
    // Written in lower case on purpose: the lookup ignores case, but the font reports its family
    // with the proper capitals.
    InterfacePtr<IPMFont> serif(fonts->QueryFont(PMString("liberation serif Bold")));
    ASSERT_TRUE(serif);
    EXPECT_EQ(serif->GetFamilyName(), PMString("Liberation Serif"));
    EXPECT_EQ(serif->GetStyleName(), PMString("Bold"));
    EXPECT_FALSE(InterfacePtr<IPMFont>(fonts->QueryFont(PMString("No Such Family"))));

    const UID frame = Frame(PMRect(0, 0, 1000, 100), u"Hamburgefonstiv");
    const UIDRef story = Story(frame);
    const PMReal sans = Lines(story).at(0).width;
    // The font attribute names the document's font family object.
    InterfacePtr<IDocFontMgr> used(doc.db, doc.uid, IID_IDOCFONTMGR);
    ASSERT_TRUE(used);
    EXPECT_EQ(used->AddFontFamily(PMString("Liberation Serif")), kSuccess);
    // Adding a family that is already there succeeds without a second entry, so callers need not
    // check first.
    EXPECT_EQ(used->AddFontFamily(PMString("Liberation Serif")), kSuccess);
    EXPECT_EQ(used->GetFontFamilyCount(), 1);
    // An unknown name gives kInvalidUID; asking does not add the family.
    EXPECT_EQ(used->GetFontFamilyUID(PMString("No Such Family")), kInvalidUID);
    const UID serifFamily = used->GetFontFamilyUID(PMString("Liberation Serif"));
    InterfacePtr<IFontFamily> familyObject(doc.db, serifFamily, IID_IFONTFAMILY);
    ASSERT_TRUE(familyObject);
    EXPECT_EQ(familyObject->GetFamilyName(), PMString("Liberation Serif"));
    InterfacePtr<ITextAttrUID> family(CreateObject2<ITextAttrUID>(kTextAttrFontFamilyBoss, IID_ITEXTATTRUID));
    family->SetUIDData(serifFamily);
    AttributeBossList list;
    list.ApplyAttribute(family);
    // 15 is the length of the word, so every letter changes font.
    ASSERT_EQ(host::cmds::ApplyTextAttributes(story, 0, 15, list), kSuccess);
    EXPECT_LT(Lines(story).at(0).width, sans);   // the serif face sets narrower
    EXPECT_NE(used->AddFontFamily(PMString("")), kSuccess);
}

}  // namespace

// A table cell's text composes in its share of the frame's grid: it breaks
// at the cell's width and oversets past the cell's height, and it follows
// the frame when the frame changes.
TEST_F(TextCompositionTest, TableCellsComposeInTheirOwnWidthAndHeight)
{
    const UID frame = Frame(PMRect(0, 0, 200, 100), u"T");
    // Two rows and two columns in a 200 by 100 frame make cells of 100 by 50.
    const UID table = host::CreateTable(UIDRef(doc.db, frame), 2, 2);
    ASSERT_NE(table, kInvalidUID);
    const std::vector<UID> cells = host::CellsOfTable(UIDRef(doc.db, table));
    ASSERT_EQ(cells.size(), 4u);
    // Puts text at the start of the cell's own story and returns that story, since overset and
    // lines are asked of it and not of the frame's story.
    auto fill = [&](UID cell, const std::u16string& text) {
        const UIDRef story(doc.db, host::CellStory(UIDRef(doc.db, cell)));
        InterfacePtr<ITextModelCmds> cmds(story, IID_ITEXTMODELCMDS);
        InterfacePtr<ICommand> cmd(cmds->InsertCmd(0, WideString(text)));
        EXPECT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
        return story;
    };
    const UIDRef word = fill(cells[0], u"Word");
    const UIDRef prose = fill(cells[1], u"Alpha beta gamma delta epsilon zeta eta theta iota kappa");
    // A cell without text must not count as overset although it still has its closing character.
    const UIDRef empty(doc.db, host::CellStory(UIDRef(doc.db, cells[3])));
    EXPECT_FALSE(Overset(word));
    EXPECT_FALSE(Overset(empty));
    EXPECT_TRUE(Overset(prose)) << "a 100 x 50 pt cell holds three lines";
    const std::vector<ComposedLine> lines = Lines(prose);
    // At 14.4 points a line, three lines take about 43 of the 50 points and a fourth would need
    // about 58.
    ASSERT_EQ(lines.size(), 3u);
    for (const ComposedLine& l : lines)
        EXPECT_LE(l.width, 100.0 + 1e-6);

    // Twice the frame: each cell twice as wide and high, and the text fits.
    ASSERT_EQ(host::cmds::SetBounds(UIDList(UIDRef(doc.db, frame)), PMRect(0, 0, 400, 200)), kSuccess);
    EXPECT_FALSE(Overset(prose));
    EXPECT_LT(Lines(prose).size(), lines.size());
}

// One paragraph of 1 MB, as one long data field gives it, composes in time
// that grows with its length: vdphost lays it into a frame and exports the
// page well inside a deadline that a composer quadratic in the paragraph
// overruns many times over. The frame shows the lines that the first 2,000
// letters of the same words show, composed on their own.
TEST(LongParagraph, OneMegabyteComposesIntoItsFrameAsItsFirstWordsDo)
{
    namespace fs = std::filesystem;
    // The process number in the name keeps test runs at the same time apart, and the folder is
    // removed first in case an ended run left one behind.
    const fs::path folder = fs::temp_directory_path() / ("vdp-long-paragraph-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "no-plugins");
    const fs::path script = folder / "long.jsx";
    // The words repeat in a fixed order, so the text for a smaller size is the start of the text
    // for a larger one. n counts each word with its space, and the loop ends once the wanted size
    // is reached.
    std::ofstream(script) << "var words = ['alpha', 'beta', 'gamma', 'delta', 'epsilon', 'zeta'], parts = [], n = 0;\n"
                             "var size = Number(app.scriptArgs.get('size'));\n"
                             "for (var i = 0; n < size; ++i) { parts.push(words[i % 6]); n += words[i % 6].length + 1; }\n"
                             "var doc = app.documents.add();\n"
                             "doc.pages[0].textFrames.add({geometricBounds: [36, 36, 136, 236], contents: parts.join(' ')});\n"
                             "doc.exportFile('PDF', app.scriptArgs.get('out'));\n";
    // Runs the script for one size, exports the page to a PDF of that name and returns the text
    // found in it, so what is compared is what the page really shows.
    auto shown = [&](int size) {
        const fs::path pdf = folder / (std::to_string(size) + ".pdf");
        // The program may take 200 seconds by its own limit; the outer timeout kills it after 240
        // should that limit not end it.
        const vdphost_test::ProgramResult r = vdphost_test::RunProgram(
            {"timeout", "-s", "KILL", "240", vdphost_test::VdphostPath(), "--base", (folder / "base").string(),
             "--plugins", (folder / "no-plugins").string(), "--timeout", "200", "run", script.string(),
             "size=" + std::to_string(size), "out=" + pdf.string()});
        EXPECT_EQ(r.exitCode, 0) << size << ": " << r.err;
        std::string text;
        EXPECT_EQ(test_support::RunTool({"pdftotext", "-layout", pdf.string(), "-"}, &text), 0);
        return text;
    };
    const std::string few = shown(2000);
    // rfind from position 0 tests for a prefix. It makes sure that the reference has text, since
    // two empty pages would also be equal.
    EXPECT_EQ(few.rfind("alpha beta gamma", 0), 0u) << few;
    // 1 << 20 is 1,048,576. The pages can be equal only because 2,000 letters already overfill the
    // small frame, so all the further text is overset.
    EXPECT_EQ(shown(1 << 20), few);
    fs::remove_all(folder);
}
