// The selection suites of the engine, the 2D bar-code plug-in, copy fitting
// and group pictures loaded together in the real host: every plug-in that adds
// a selection extension to the same page-item or text selection hears the
// change notices of its own data, and every suite still answers.
#include <gtest/gtest.h>

#include <functional>

#include "barcodes/symbol2d/Symbol2DSuites.h"
#include "common/ModelInterfaces.h"
#include "common/PluginFamilies.h"
#include "engine/tags/suites/SuiteInterfaces.h"
#include "layout/montage/MontageShell.h"
#include "layout/textrim/TextrimSuites.h"
#include "layout/textrim/tests/TextrimTestRecords.h"
#include "platform/host/Documents.h"
#include "platform/host/Selections.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ISelectionUtils.h"
#include "platform/sdk/Utils.h"
#include "tests/support/HostFixture.h"

namespace {

namespace sel = host::selection;

// Checks that four plug-in families can share one selection in the running host without hearing or
// reporting each other's changes. The fixture loads the modules and makes one document with a
// single text frame; the tests select that frame or its text, change one kind of tag and read
// which suite the host's last notice names. The engine's and the 2D tag are set by commands on the
// frame, but the copy-fit tag goes through its suite, so a selection must exist before
// SetCopyFitTag is called.
constexpr PMIID kSymbol2DTagDataIID = 0x169B03;
constexpr ClassID kSymbol2DSetDataCmdBoss = 0x169B04;

class SuitesTogether : public test_support::HostFixture {
protected:
    SuitesTogether() : HostFixture("suites-together") {}
    void SetUp() override
    {
        HostFixture::SetUp();
        ASSERT_TRUE(StartHost({"vdpcore.so", "slugtags.so", "symbol2d.so", "textrimkit.so", "montagekit.so"}));
        ASSERT_EQ(host::NewDocument(&doc), kSuccess);
        db = doc.db;
        frame = host::CreateTextFrame(doc, host::PageUID(doc, 0), PMRect(0, 0, 100, 50), u"Alpha beta");
        story = host::StoryOfFrame(UIDRef(db, frame));
    }
    // The selection is cleared while its document is still open, so that it does not outlive the
    // items it refers to.
    void TearDown() override
    {
        sel::Clear();
        host::CloseAllDocuments();
        HostFixture::TearDown();
    }
    template <class I>
    InterfacePtr<I> Suite()
    {
        // The suite is asked of the selection active now, so the test has to select first. Without
        // a manager the result is a null pointer, which the callers assert on.
        InterfacePtr<ISelectionManager> manager(Utils<ISelectionUtils>()->QueryActiveSelection());
        return InterfacePtr<I>(manager ? static_cast<I*>(manager->QueryInterface(PMIID(I::kDefaultIID))) : nullptr);
    }
    // A failed ASSERT leaves only this helper, not the test that called it; the failure is
    // recorded and the caller runs on.
    void Process(ICommand* cmd)
    {
        ASSERT_TRUE(cmd);
        // The command names the frame in the text cases as well, so a text selection must find its
        // way from its story to this frame to notice the change.
        cmd->SetItemList(UIDList(UIDRef(db, frame)));
        ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
    }
    void SetEngineTag()
    {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kVXCVFrameTagSetDataCmdBoss));
        InterfacePtr<IVXCVFrameTagData> data(cmd, IID_IVXCVFRAMETAGDATA);
        ASSERT_TRUE(data);
        data->SetOwnerName(PMString("Corvane"));
        Process(cmd);
    }
    void SetSymbol2DTag()
    {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSymbol2DSetDataCmdBoss));
        InterfacePtr<IPluginFrameTagData> data(cmd, kSymbol2DTagDataIID);
        ASSERT_TRUE(data);
        data->SetString1(PMString("2D Bar Code"));
        Process(cmd);
    }
    void SetCopyFitTag()
    {
        InterfacePtr<ITextrimSuite> suite = Suite<ITextrimSuite>();
        ASSERT_TRUE(suite);
        // Zeroed first, so the padding and the fields not set here hold 0.
        textrimslug tag{};
        tag.version = 6;
        tag.settings = textrim_test::Defaults();
        tag.presetIndex = 2;
        ASSERT_EQ(suite->TagSelection(tag), 0);
    }

    UIDRef doc;
    IDataBase* db = nullptr;
    UID frame = kInvalidUID, story = kInvalidUID;
};

// Each plug-in's change, on the selected frame or the frame of the selected
// text, reports that plug-in's suite and no other.
TEST_F(SuitesTogether, EachPlugInsExtensionReportsItsOwnChange)
{
    struct Case {
        const char* what;
        bool text;   // a text selection in the frame rather than the frame
        std::function<void()> change;
        PMIID reported;
    } cases[] = {
        {"the engine's frame tag", false, [this] { SetEngineTag(); }, IID_IVXCVSUITEFRAME},
        {"the 2D frame tag", false, [this] { SetSymbol2DTag(); }, IID_ISYMXSUITEFRAME},
        {"the copy-fit tag", false, [this] { SetCopyFitTag(); }, PMIID(ITextrimSuite::kDefaultIID)},
        {"the engine's frame tag, text selected", true, [this] { SetEngineTag(); }, IID_IVXCVSUITEFRAME},
        {"the 2D frame tag, text selected", true, [this] { SetSymbol2DTag(); }, IID_ISYMXSUITEFRAME},
        {"the copy-fit tag, text selected", true, [this] { SetCopyFitTag(); },
         PMIID(ITextrimSuite::kDefaultIID)},
    };
    // The cases run on one frame without clearing its tags, so the text cases set a tag that is
    // already there, and the change must be reported all the same.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.text)
            sel::SelectText(db, story, 0, 5, frame);
        else
            sel::SelectItems(db, {frame});
        // Selecting has to leave the notice empty; otherwise an entry found after the change could
        // stem from the selection.
        ASSERT_TRUE(sel::LastNoticeData().entries.empty());
        c.change();
        // Exactly one entry is wanted: a second plug-in that took the change for its own would
        // make it two.
        ASSERT_EQ(sel::LastNoticeData().entries.size(), 1u);
        EXPECT_EQ(sel::LastNoticeData().entries[0].first, c.reported);
    }
}

// With all four loaded, each suite answers for the selected frame.
TEST_F(SuitesTogether, EverySuiteAnswersForTheSelection)
{
    sel::SelectItems(db, {frame});
    auto engine = Suite<IVXCVSuiteFrame>();
    auto symbol2d = Suite<ISYMXSuiteFrame>();
    auto textrim = Suite<ITextrimSuite>();
    auto montage = Suite<IMontageSuite>();
    ASSERT_TRUE(engine && symbol2d && textrim && montage);
    UIDList frames(db);
    EXPECT_EQ(engine->GetSelectedFrames(frames, 1), 0);
    EXPECT_EQ(frames.Length(), 1);
    EXPECT_TRUE(frames.Contains(frame));
    // A fresh list, so that the frame found by the engine's suite cannot stand in for the answer
    // of the 2D suite.
    frames = UIDList(db);
    EXPECT_EQ(symbol2d->GetSelectedFrames(frames, 1), 0);
    EXPECT_TRUE(frames.Contains(frame));
    EXPECT_EQ(textrim->CanTagSelection(), 1);
    EXPECT_EQ(textrim->IsSelectionTagged(), 0);
    EXPECT_TRUE(montage->CanSaveWithDialog());

    SetCopyFitTag();
    // The suite pointer fetched before the tagging gives the new answer, as the parts read the tag
    // on each call.
    EXPECT_EQ(textrim->IsSelectionTagged(), 1);
}

}  // namespace
