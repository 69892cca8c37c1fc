// Tables in stories, attribute overrides, character attributes removed from
// a range, and page-item adornments: what the document model keeps, what a
// deletion takes with it, and what undo and saving give back.
#include "DocumentTestSupport.h"
#include "platform/host/HostCommands.h"
#include "platform/sdk/IPageItemAdornmentList.h"
#include "platform/sdk/ITableModel.h"
#include "platform/sdk/ITextModel.h"

using namespace testdoc;

namespace {

// Each test builds a fresh document, adds a text or graphic frame to its first page, changes it
// through the host functions or the text model, and reads the result back through interfaces found
// by UID. The fixture adds no state to its base, so the tests depend only on what they create.
// UIDs taken before a deletion or a save are used again after the undo or the reopening, so the
// objects must come back under the same UIDs.
class TablesAndAdornments : public DocumentTest {};

}  // namespace

TEST_F(TablesAndAdornments, ATableGoesWithTheFrameOfItsStoryAndComesBackWithUndo)
{
    UIDRef doc = NewDoc();
    const UIDRef frame(doc.db, host::CreateTextFrame(doc, host::PageUID(doc, 0), PMRect(0, 0, 99, 99), u"text"));
    const UID table = host::CreateTable(frame, 2, 2);
    ASSERT_NE(table, kInvalidUID);
    const std::vector<UID> cells = host::CellsOfTable(UIDRef(doc.db, table));
    ASSERT_EQ(cells.size(), 4u);
    // A cell's text lives in a story of its own, so it is written and later read by this UID and
    // not through the frame's story.
    const UIDRef cellStory(doc.db, host::CellStory(UIDRef(doc.db, cells[3])));
    ASSERT_EQ(host::ReplaceStoryText(cellStory, 0, 0, u"in a cell"), kSuccess);
    EXPECT_EQ(host::TableOfCell(UIDRef(doc.db, cells[3])), table);
    EXPECT_EQ(host::TablesOfStory(UIDRef(doc.db, host::StoryOfFrame(frame))), std::vector<UID>{table});

    ASSERT_EQ(host::DeleteItem(frame), kSuccess);
    EXPECT_FALSE(doc.db->IsValidUID(table));
    EXPECT_FALSE(doc.db->IsValidUID(cells[0]));
    EXPECT_FALSE(doc.db->IsValidUID(cellStory.uid));
    ASSERT_TRUE(static_cast<host::Database*>(doc.db)->Undo());
    // The reference was taken before the deletion, so the undo has to restore the story under its
    // old UID as well as its text.
    EXPECT_EQ(host::StoryText(cellStory), u"in a cell");

    // Bad sizes fail and leave nothing behind.
    const uint32 next = static_cast<host::Database*>(doc.db)->GetNextUID();
    EXPECT_EQ(host::CreateTable(frame, 0, 3), kInvalidUID);
    // An unchanged next UID shows that the refused table used up none, not even for an object
    // dropped again.
    EXPECT_EQ(static_cast<host::Database*>(doc.db)->GetNextUID(), next);
}

TEST_F(TablesAndAdornments, RemovingAnAttributeClassSplitsAndJoinsRuns)
{
    UIDRef doc = NewDoc();
    const UIDRef frame(doc.db, host::CreateTextFrame(doc, host::PageUID(doc, 0), PMRect(0, 0, 99, 99), u"abcdefgh"));
    InterfacePtr<ITextModel> m(doc.db, host::StoryOfFrame(frame), IID_ITEXTMODEL);
    const TextAttribute bold{0x1B02, {1}}, size{0x1B03, {12}};
    m->ApplyAttribute(0, 8, bold);
    m->ApplyAttribute(2, 4, size);
    // Bold goes from positions 0 to 3 and stays from 4 on. The size at 3 must survive, because
    // removal goes by attribute class.
    m->RemoveAttribute(0, 4, ClassID(0x1B02));
    EXPECT_EQ(m->GetAttributeAt(1, 0x1B02), nullptr);
    EXPECT_NE(m->GetAttributeAt(4, 0x1B02), nullptr);
    EXPECT_NE(m->GetAttributeAt(3, 0x1B03), nullptr);
    // A length of 100 runs past the eight letters and must still work. With both classes gone
    // every run is alike, so they have to join into one.
    m->RemoveAttribute(0, 100, ClassID(0x1B02));
    m->RemoveAttribute(0, 100, ClassID(0x1B03));
    EXPECT_EQ(m->GetRunCount(), 1);
}

TEST_F(TablesAndAdornments, AdornmentsAreHeldOnceAndSurviveSaving)
{
    UIDRef doc = NewDoc();
    const UID frame = host::CreateGraphicFrame(doc, host::PageUID(doc, 0), PMRect(0, 0, 9, 9));
    const UIDList item(UIDRef(doc.db, frame));
    ASSERT_EQ(host::cmds::SetAdornment(item, 0xE2C07, true), kSuccess);
    ASSERT_EQ(host::cmds::SetAdornment(item, 0xE2C07, true), kSuccess);
    ASSERT_EQ(host::cmds::SetAdornment(item, 0xE2C18, true), kSuccess);
    EXPECT_EQ(host::cmds::SetAdornment(UIDList(doc.db), 0xE2C18, true), kFailure);
    {
        InterfacePtr<IPageItemAdornmentList> list(doc.db, frame, IID_IPAGEITEMADORNMENTLIST);
        ASSERT_TRUE(list);
        EXPECT_EQ(list->GetAdornmentCount(), 2);
        EXPECT_TRUE(list->HasAdornment(0xE2C07, kAdornmentAllFlags));
        // The flags are part of the question: the adornment just found with kAdornmentAllFlags is
        // not found with 0x0002.
        EXPECT_FALSE(list->HasAdornment(0xE2C07, 0x0002));
    }
    ASSERT_EQ(host::cmds::SetAdornment(item, 0xE2C07, false), kSuccess);

    const std::string before = Serialized(doc);
    const IDFile file = FileIn("adorned.vdoc");
    ASSERT_EQ(host::SaveDocumentAs(doc, file), kSuccess);
    ASSERT_EQ(host::CloseDocument(doc), kSuccess);
    UIDRef again;
    ASSERT_EQ(host::OpenDocument(file, &again), kSuccess);
    EXPECT_EQ(Serialized(again), before);
    InterfacePtr<IPageItemAdornmentList> list(again.db, frame, IID_IPAGEITEMADORNMENTLIST);
    EXPECT_EQ(list->GetAdornmentCount(), 1);
    EXPECT_EQ(list->GetNthAdornment(0), ClassID(0xE2C18));
}
