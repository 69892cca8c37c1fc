// The 2D plug-in's selection suites on selections set through the host: the
// frame suite answers for the selected frames and clears their tag data in
// one undo step; the suite is reported changed by a
// set-data command on a selected frame; the table suite gives the cell area
// and the text suite the focus, and selects ranges as the host records them.
#include <gtest/gtest.h>

#include <functional>

#include "Symbol2DHost.h"
#include "barcodes/symbol2d/Symbol2DSuites.h"
#include "platform/host/Selections.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ICommand.h"
#include "platform/sdk/ISelectionUtils.h"
#include "platform/sdk/Utils.h"

namespace symbol2d_test {
namespace {

namespace sel = host::selection;

class Symbol2DSuites : public Symbol2DHost {
protected:
    void SetUp() override
    {
        Symbol2DHost::SetUp();
        doc = NewDoc();
        db = doc.GetDataBase();
        for (int i = 0; i < 3; ++i)
            frames.push_back(Frame(doc, 0, PMRect(40 + 120 * i, 40, 140 + 120 * i, 140), u"0123456789").GetUID());
    }
    void TearDown() override
    {
        sel::Clear();
        host::CloseAllDocuments();
        Symbol2DHost::TearDown();
    }
    template <class I>
    InterfacePtr<I> Suite()
    {
        InterfacePtr<ISelectionManager> manager(Utils<ISelectionUtils>()->QueryActiveSelection());
        return InterfacePtr<I>(manager ? static_cast<I*>(manager->QueryInterface(PMIID(I::kDefaultIID))) : nullptr);
    }
    InterfacePtr<IPluginFrameTagData> Tag(UID item) { return InterfacePtr<IPluginFrameTagData>(db, item, kFrameTagDataIID); }
    std::string UndoName() { return CmdUtils::GetCommandProcessor()->GetUndoName(db).GetPlatformString(); }

    UIDRef doc;
    IDataBase* db = nullptr;
    std::vector<UID> frames;
};

TEST_F(Symbol2DSuites, TheFrameSuiteAnswersForTheSelectedFramesAndKeepsTheirSettings)
{
    // Nothing selected: nothing taggable, no frames.
    sel::SelectItems(db, {});
    InterfacePtr<ISYMXSuiteFrame> suite = Suite<ISYMXSuiteFrame>();
    ASSERT_TRUE(suite);
    EXPECT_EQ(suite->HasTaggableFrames(), 0);
    EXPECT_EQ(suite->CanTagFrames(), 0);
    UIDList got(db);
    EXPECT_EQ(suite->GetSelectedFrames(got, 1), 0);
    EXPECT_TRUE(got.IsEmpty());

    // A page and a spread carry no tag data: nothing to set, nothing changes.
    const UID page = host::PageUID(doc, 0), spread = host::Spreads(doc)[0];
    sel::SelectItems(db, {page, spread});
    suite = Suite<ISYMXSuiteFrame>();
    EXPECT_EQ(suite->HasTaggableFrames(), 0);
    const std::string undoBefore = UndoName();
    EXPECT_EQ(suite->ClearFrameTagData(PMString("Ticket")), 1);
    EXPECT_EQ(UndoName(), undoBefore);

    // Two frames under one name give it once; the frames come back as such.
    SetSettings(UIDRef(db, frames[0]), Settings(0));
    Tag(frames[0])->SetTagName(PMString("Code"));
    Tag(frames[1])->SetTagName(PMString("Code"));
    sel::SelectItems(db, {frames[0], page, frames[1]});
    suite = Suite<ISYMXSuiteFrame>();
    EXPECT_EQ(suite->HasTaggableFrames(), 1);
    EXPECT_EQ(suite->CanTagFrames(), 1);
    K2Vector<PMString> names;
    suite->GetFrameTagNames(names);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].GetUTF8String(), "Code");
    EXPECT_EQ(suite->GetSelectedFrames(got, 1), 0);
    EXPECT_TRUE(got.Contains(frames[0]) && got.Contains(frames[1]));

    // Clearing: one set-data command whose record holds only the name takes
    // the settings off both frames; one undo step puts them back, and the
    // suite was reported changed.
    const std::string blob = BlobOf(UIDRef(db, frames[0]));
    ASSERT_FALSE(blob.empty());
    Tag(frames[1])->SetString1(PMString("2D Bar Code"));
    EXPECT_EQ(suite->ClearFrameTagData(PMString("Ticket")), 0);
    EXPECT_EQ(BlobOf(UIDRef(db, frames[0])), "");
    EXPECT_EQ(Tag(frames[1])->GetString1().GetUTF8String(), "");
    EXPECT_EQ(Tag(frames[2])->GetString1().GetUTF8String(), "") << "not selected, not touched";
    EXPECT_TRUE(sel::LastNoticeData().Contains(IID_ISYMXSUITEFRAME));
    ASSERT_EQ(CmdUtils::GetCommandProcessor()->Undo(db), kSuccess);
    EXPECT_EQ(BlobOf(UIDRef(db, frames[0])), blob);
    EXPECT_EQ(Tag(frames[1])->GetString1().GetUTF8String(), "2D Bar Code");
}

TEST_F(Symbol2DSuites, OnlyAChangeToASelectedFramesTagDataIsReported)
{
    sel::SelectItems(db, {frames[0]});
    auto setOwner = [&](UID item) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(0x169B04));
        InterfacePtr<IPluginFrameTagData> data(cmd, kFrameTagDataIID);
        ASSERT_TRUE(cmd && data);
        data->SetString1(PMString("2D Bar Code"));
        cmd->SetItemList(UIDList(UIDRef(db, item)));
        ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
    };
    setOwner(frames[2]);
    EXPECT_FALSE(sel::LastNoticeData().Contains(IID_ISYMXSUITEFRAME));
    setOwner(frames[0]);
    EXPECT_TRUE(sel::LastNoticeData().Contains(IID_ISYMXSUITEFRAME));
}

// 1333 without a frame works on the selection: the one selected frame, or
// the frame that shows the start of the selected text; anything else
// removes nothing.
TEST_F(Symbol2DSuites, RemovingWithoutAFrameTakesTheBarCodeOffTheOneSelectedFrame)
{
    const UID story0 = host::StoryOfFrame(UIDRef(db, frames[0]));
    const UID story1 = host::StoryOfFrame(UIDRef(db, frames[1]));
    const UID page = host::PageUID(doc, 0);
    const struct {
        const char* what;
        std::function<void()> select;
        bool withParams;
        int removed;   // the frame index, -1: none
    } cases[] = {
        {"the frame", [&] { sel::SelectItems(db, {frames[1]}); }, true, 1},
        {"the frame, no parameter area", [&] { sel::SelectItems(db, {frames[1]}); }, false, 1},
        {"text of a frame", [&] { sel::SelectText(db, story0, 2, 3); }, true, 0},
        {"text with its frame", [&] { sel::SelectText(db, story1, 0, 0, frames[1]); }, true, 1},
        {"two frames", [&] { sel::SelectItems(db, {frames[0], frames[2]}); }, true, -1},
        {"a page", [&] { sel::SelectItems(db, {page}); }, true, -1},
        {"nothing", [&] { sel::Clear(); }, true, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (UID f : frames)
            SetSettings(UIDRef(db, f), Settings(0));
        c.select();
        EXPECT_EQ(Send(1333, {}, c.withParams), 0);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(BlobOf(UIDRef(db, frames[i])) == Blob({}), i == c.removed) << "frame " << i;
    }
}

TEST_F(Symbol2DSuites, TheTextAndTableSuitesReadAndSetTheHostsSelection)
{
    const UID story = host::StoryOfFrame(UIDRef(db, frames[0]));
    // Without a text focus the outputs stay as they were.
    sel::SelectItems(db, {frames[0]});
    InterfacePtr<ISYMXSuiteText> text = Suite<ISYMXSuiteText>();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->HasTextFocus(), 0);
    int32 start = -7, end = -7;
    UIDRef storyRef(db, frames[1]);
    EXPECT_EQ(text->GetTextSelection(start, end, storyRef), 0);
    EXPECT_EQ(start, -7);
    EXPECT_EQ(end, -7);
    EXPECT_EQ(storyRef.GetUID(), frames[1]);

    sel::SelectText(db, story, 3, 4, frames[0]);
    text = Suite<ISYMXSuiteText>();
    EXPECT_EQ(text->HasTextFocus(), 1);
    EXPECT_EQ(text->GetTextSelection(start, end, storyRef), 0);
    EXPECT_EQ(start, 3);
    EXPECT_EQ(end, 7);
    EXPECT_EQ(storyRef.GetUID(), story);
    struct Range {
        int32 start, length;
        int16 flag;
        int32 selectedStart, selectedLength;
    } ranges[] = {{-5, 10, 1, 0, 5}, {7, 0, 0, 7, 0}, {-3, 0, 1, 0, 0}, {6, -4, 1, 6, 0}};
    for (const Range& r : ranges) {
        SCOPED_TRACE(std::to_string(r.start) + "," + std::to_string(r.length));
        EXPECT_EQ(text->SelectTextRange(r.start, r.length, r.flag), 0);
        EXPECT_EQ(sel::Current().start, r.selectedStart);
        EXPECT_EQ(sel::Current().length, r.selectedLength);
    }

    // The table suite: always applicable, the selected cell area.
    const UID table = host::CreateTable(UIDRef(db, frames[2]), 3, 4);
    GridArea area{1, 1, 3, 3};
    sel::SelectCells(db, table, area);
    InterfacePtr<ISYMXSuiteTable> cells = Suite<ISYMXSuiteTable>();
    ASSERT_TRUE(cells);
    EXPECT_EQ(cells->CanApply(), 1);
    GridArea got;
    EXPECT_EQ(cells->GetSelectedCells(got), 0);
    EXPECT_EQ(got.topRow, 1);
    EXPECT_EQ(got.leftCol, 1);
    EXPECT_EQ(got.bottomRow, 3);
    EXPECT_EQ(got.rightCol, 3);
}

}  // namespace
}  // namespace symbol2d_test
