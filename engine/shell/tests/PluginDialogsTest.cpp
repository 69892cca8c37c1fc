// The plug-in shell's dialogs, driver menu entries and page count against the
// host's dialog manager, menu manager and documents, and what each does when
// there is no host to ask.
#include "engine/shell/PluginDialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/shell/EngineGlobals.h"
#include "platform/host/HostCommands.h"
#include "platform/sdk/IApplication.h"
#include "platform/sdk/IDialogMgr.h"
#include "platform/sdk/IDocFileHandler.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IMenuManager.h"
#include "platform/sdk/ISession.h"
#include "tests/support/HostFixture.h"

namespace fs = std::filesystem;

namespace {

// Calls the shell's dialog, menu and page functions against a running host and reads the effect
// back from the host's own records. The fixture starts the host and empties those records before
// each test, so a size or a last record refers to calls the test made. The final test does not use
// the fixture and expects a refusal from the same kind of calls.
constexpr uint32 kVIEW = 0x56494557;   // "VIEW"

class PluginDialogs : public test_support::HostFixture {
protected:
    PluginDialogs() : HostFixture("e3b-dialogs") {}
    void SetUp() override
    {
        HostFixture::SetUp();
        // A failed assertion here makes gtest skip the test body, so no test runs against a host
        // that did not start.
        ASSERT_TRUE(StartHost({}, {}));   // no plug-ins: the host's own managers only
        // Cleared after the start, so records left by the start or by an earlier test are not
        // counted.
        hostsdk::ClearDialogRecords();
        hostsdk::ClearMenuEntries();
    }
    void TearDown() override
    {
        // The preview window is set outside the fixture object, so it is reset here, while the
        // host fixture is still up.
        SetPreviewWindow(nullptr);
        HostFixture::TearDown();
    }
};

}  // namespace

TEST_F(PluginDialogs, OpenDialogCreatesFromThePlugInsViewResource)
{
    // The 3 is passed through to the dialog manager and comes back as the record's option.
    EXPECT_TRUE(OpenDialog(305, kModalDialogKind, 3));
    const std::vector<DialogRecord> records = hostsdk::DialogRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].resourceID, 305);
    EXPECT_EQ(records[0].plugin, PluginID(0x1B9B00));
    EXPECT_EQ(records[0].resourceType, kVIEW);
    EXPECT_EQ(records[0].kind, kModalDialogKind);
    EXPECT_EQ(records[0].option, 3);
    // One open shows that OpenDialog both creates and opens; CreateDialogAt leaves this count at
    // 0.
    EXPECT_EQ(records[0].openCount, 1);

    // A resource the dialog manager cannot use: nothing is created.
    EXPECT_FALSE(OpenDialog(0, kModalDialogKind, 0));
    // Still the one record from the successful call: resource 0 added none.
    EXPECT_EQ(hostsdk::DialogRecords().size(), 1u);
}

TEST_F(PluginDialogs, CreateDialogAtMovesOnlyTheGivenCoordinates)
{
    // Where the host places a dialog it is not told about.
    IDialog* placed = CreateDialogAt(306, kModalDialogKind, 0, -1, -1);
    ASSERT_NE(placed, nullptr);
    // The reference for each coordinate passed as -1. It works because the host places every new
    // dialog of this resource at the same spot.
    const PMPoint home = placed->GetPosition();

    // A coordinate of -1 means "leave it where the host put it": (-1, 200) must give (home.x,
    // 200). Zero is a real coordinate, so (0, 0) moves the dialog to the corner.
    struct Case {
        PMReal x, y;
        PMPoint expected;
    } cases[] = {
        {-1, -1, home},
        {-1, 200, PMPoint(home.x, 200)},
        {50, -1, PMPoint(50, home.y)},
        {10, 20, PMPoint(10, 20)},
        {0, 0, PMPoint(0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        IDialog* dialog = CreateDialogAt(306, kModalDialogKind, 0, c.x, c.y);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->GetPosition(), c.expected);
        // The last record belongs to the dialog created in this pass of the loop.
        EXPECT_EQ(hostsdk::DialogRecords().back().openCount, 0) << "created, not opened";
    }
}

TEST_F(PluginDialogs, OpenDialogAtMovesThenOpens)
{
    // With x at -1 the host's own x stays, so only y is compared below.
    EXPECT_TRUE(OpenDialogAt(306, kModalDialogKind, 0, -1, 200, 0));
    const DialogRecord r = hostsdk::DialogRecords().back();
    EXPECT_EQ(r.resourceID, 306);
    EXPECT_EQ(r.position.y, 200);
    EXPECT_EQ(r.openCount, 1);
    EXPECT_FALSE(OpenDialogAt(0, kModalDialogKind, 0, 10, 10, 0));
}

TEST_F(PluginDialogs, DriverMenuEntriesByOutputFormat)
{
    // The positions give the menu order 11011, 11007, 11001, 11003, which is not the order of the
    // format numbers.
    struct Case {
        int32 format;
        uint32 action;
        PMReal position;
    } cases[] = {
        {11001, 0x1B9D32, 10},
        {11003, 0x1B9D33, 11},
        {11007, 0x1B9D31, 9},
        {11011, 0x1B9D30, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // Emptied for each case, so the single entry expected below is the one for this format.
        hostsdk::ClearMenuEntries();
        AddDriverMenuEntry(c.format);
        const std::vector<MenuEntryRecord> entries = hostsdk::MenuEntries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].menuPath, "0x1B9B00kVXCVInternalPopupMenuNameKey");
        EXPECT_EQ(entries[0].action, ActionID(c.action));
        EXPECT_EQ(entries[0].position, c.position);
        EXPECT_FALSE(entries[0].dynamic);
        EXPECT_EQ(entries[0].flags, 0u);
    }
    hostsdk::ClearMenuEntries();
    // 11010 lies next to 11011, and 11005 between 11003 and 11007, so a match on a range of
    // formats would show up here.
    for (int32 other : {11010, 1000, 11005, 0})
        AddDriverMenuEntry(other);
    EXPECT_TRUE(hostsdk::MenuEntries().empty());
}

TEST_F(PluginDialogs, PageCountOfADocument)
{
    EXPECT_EQ(GetPageCount(nullptr), -1);
    InterfacePtr<IApplication> app(GetExecutionContextSession()->QueryApplication());
    InterfacePtr<IDocFileHandler> files(app.get(), IID_IDOCFILEHANDLER);
    ASSERT_TRUE(files);
    UIDRef docRef;
    ASSERT_EQ(files->NewDocument(&docRef), kSuccess);
    InterfacePtr<IDocument> doc(docRef, IID_IDOCUMENT);
    ASSERT_TRUE(doc);
    // The host decides how many pages a new document has, so the test relies on the difference and
    // not on a fixed number.
    const int32 before = GetPageCount(doc);
    EXPECT_GE(before, 1);
    UID page = kInvalidUID;
    ASSERT_EQ(host::cmds::NewPage(docRef.GetDataBase(), &page), kSuccess);
    ASSERT_EQ(host::cmds::NewPage(docRef.GetDataBase(), &page), kSuccess);
    EXPECT_EQ(GetPageCount(doc), before + 2);
    files->Close(docRef);
}

// Without a host there is no session to reach the managers through.
TEST(PluginDialogsAlone, NothingWithoutAHost)
{
    // 305 opens when a host is running, so the refusal comes from the missing session and not from
    // the resource.
    EXPECT_FALSE(OpenDialog(305, kModalDialogKind, 0));
    EXPECT_EQ(CreateDialogAt(305, kModalDialogKind, 0, 10, 10), nullptr);
    EXPECT_FALSE(OpenDialogAt(305, kModalDialogKind, 0, -1, -1, 0));
    // Nothing is returned to compare; the call passes by coming back. 11007 is a format that does
    // add an entry when there is a host.
    AddDriverMenuEntry(11007);
    EXPECT_EQ(GetPageCount(nullptr), -1);
}
