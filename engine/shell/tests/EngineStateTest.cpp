// The engine state helpers and the data-tag attribute factories against the
// host and the real model plug-in: the tracked document file, the target
// page, the settings answers, the narrowing of tagged ranges, the removal of
// a frame's data tags, and the attributes' texts, blobs and tag IDs.
#include "engine/shell/EngineState.h"

#include <gtest/gtest.h>

#include "engine/shell/AppPrefs.h"
#include "engine/tags/DataTagAttributes.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/ProductMode.h"
#include "tests/support/FoundationTestFolders.h"
#include "tests/support/ModelHostFixture.h"
#include "platform/sdk/AttributeBossList.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/IDFile.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/TextAttrUtils.h"

namespace {

using namespace tags_test;

// Drives the engine state functions and the tag factories on documents made in the model host. The
// trimming and removal tests share one path: TaggedStory makes a text frame and tags a range
// through a host command, the function under test changes the tags, and TagMap turns the result
// into a string to compare. The product mode, preferences, tracked file and target page are state
// outside the fixture, so SetUp and TearDown reset them around each test.
PMString Text(const char* s) { return PMString(s); }

// storyRef and taggedFrame are filled by TaggedStory and name the story and frame the running test
// works on.
class EngineStateTest : public ModelHost {
protected:
    void SetUp() override
    {
        ModelHost::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the set-up would carry on with a host that never came up.
        if (HasFatalFailure())
            return;
        foundation_test::RegisterEngineStrings();
        SetCurrentProductMode(kCorvaneMode);
        SetDefaultPreferences();
    }
    void TearDown() override
    {
        // The tracked file and target page would otherwise carry over into the next test; they are
        // cleared before the base class tears the host down.
        ClearTrackedDocumentFile();
        ClearTargetPage();
        ModelHost::TearDown();
    }

    // A text frame's story with the data tag of the current mode over a range.
    InterfacePtr<ITextModel> TaggedStory(const std::u16string& text, int32 start, int32 length)
    {
        const UID item = host::CreateTextFrame(doc, host::PageUID(doc, 0), PMRect(36, 300, 300, 400), text);
        // Has to be set before Apply runs, because Apply addresses the story through this member.
        storyRef = UIDRef(doc.db, host::StoryOfFrame(UIDRef(doc.db, item)));
        taggedFrame = item;
        InterfacePtr<ITextModel> model(storyRef, IID_ITEXTMODEL);
        Apply(start, length, Tag());
        return model;
    }

    AttributeBossList Tag()
    {
        AttributeBossList list;
        // The class made here depends on the mode passed in: kModelModeCorvane gives the
        // kVXCVDataTagTextAttrBoss that TagMap looks for.
        InterfacePtr<IVXCVDataTagTextAttr> attr(CreateDataTagTextAttr(
            Text("Corvane"), Text("Highlight"), Text("Green"), Text("Spare"), nullptr, kModelModeCorvane));
        list.ApplyAttribute(attr);
        return list;
    }

    void Apply(int32 start, int32 length, const AttributeBossList& list)
    {
        InterfacePtr<ICommand> command(TextAttrUtils::BuildApplyTextAttrCmd(storyRef, start, length, list));
        // A failed assertion leaves only this helper, not the calling test, which is why tests
        // check the TagMap before they go on.
        ASSERT_EQ(CmdUtils::ProcessCommand(command), kSuccess);
    }

    // "T" for each tagged character of the story, "." for the others.
    std::string TagMap(ITextModel* model)
    {
        std::string map;
        // TotalLength also counts the story's closing character, so the map is one longer than the
        // text: "abc" fully tagged gives "TTT.".
        for (int32 i = 0; i < model->TotalLength(); ++i)
            map += model->GetAttributeAt(i, kVXCVDataTagTextAttrBoss) ? 'T' : '.';
        return map;
    }

    UIDRef storyRef;
    UID taggedFrame = kInvalidUID;
};

TEST_F(EngineStateTest, TheTrackedFileIsRecognisedUntilCleared)
{
    const IDFile file((root / "own.json").string());
    // Tracking goes by file, so the document needs one on disk; the second document is never saved
    // and must not match.
    ASSERT_EQ(host::SaveDocumentAs(doc, file), kSuccess);
    UIDRef other;
    ASSERT_EQ(host::NewDocument(&other), kSuccess);

    EXPECT_FALSE(IsTrackedDocument(doc.db, doc.uid));
    SetTrackedDocumentFile(file);
    EXPECT_TRUE(IsTrackedDocument(doc.db, doc.uid));
    EXPECT_FALSE(IsTrackedDocument(other.db, other.uid));
    EXPECT_FALSE(IsTrackedDocument(nullptr, doc.uid));
    ClearTrackedDocumentFile();
    EXPECT_FALSE(IsTrackedDocument(doc.db, doc.uid));
}

TEST_F(EngineStateTest, TheTargetPage)
{
    UIDRef three;
    host::NewDocumentOptions options;
    options.pageCount = 3;
    ASSERT_EQ(host::NewDocument(&three, options), kSuccess);
    UIDRef d, p;

    // Page numbers count from 1 while PageUID takes an index from 0, so page 2 is index 1.
    SetTargetPage(2, three.db, three.uid);
    GetTargetPage(&d, &p);
    EXPECT_EQ(d, three);
    EXPECT_EQ(p, UIDRef(three.db, host::PageUID(three, 1)));

    // 0 and 4 lie just outside the pages 1 to 3. The document is still remembered, but the page
    // comes back as an empty reference.
    for (int32 page : {0, 4}) {
        SetTargetPage(page, three.db, three.uid);
        GetTargetPage(&d, &p);
        EXPECT_EQ(d, three) << page;
        EXPECT_EQ(p.db, nullptr) << page;
        EXPECT_EQ(p.uid, kInvalidUID) << page;
    }
    ClearTargetPage();
    GetTargetPage(&d, &p);
    EXPECT_EQ(d, UIDRef());
}

TEST_F(EngineStateTest, OutputFormatCodes)
{
    // Indexes 3 to 7 give the index less one, 2 gives 7, and 0, 1 and 8 give 0.
    const int32 expected[] = {0, 0, 7, 2, 3, 4, 5, 6, 0};
    for (int32 index = 0; index <= 8; ++index) {
        GetAppPrefs().SetInt32(kPrefsSelectedFormatIndex, index);
        EXPECT_EQ(GetOutputFormatCode(), expected[index]) << index;
    }
}

TEST_F(EngineStateTest, DefaultFillTexts)
{
    appPrefsRec& prefs = GetAppPrefs();
    // The texts stored at 41, 1069 and 1326 count as fill texts, the one at 298 does not, and the
    // comparison heeds case.
    prefs.SetPStr(41, "none here", 256);
    prefs.SetPStr(1069, "the end", 256);
    prefs.SetPStr(1326, "padding", 256);
    prefs.SetPStr(298, "no match", 256);
    EXPECT_TRUE(IsDefaultFillText(Text("none here")));
    EXPECT_TRUE(IsDefaultFillText(Text("the end")));
    EXPECT_TRUE(IsDefaultFillText(Text("padding")));
    EXPECT_FALSE(IsDefaultFillText(Text("no match")));
    EXPECT_FALSE(IsDefaultFillText(Text("The End")));
}

TEST_F(EngineStateTest, TrimmingATaggedRangeKeepsTheTagOnItsInnerText)
{
    // The tag covers characters 1 to 5: tab, return, A, B, return.
    InterfacePtr<ITextModel> model = TaggedStory(u"x\t\rAB\ry", 1, 5);
    ASSERT_EQ(TagMap(model), ".TTTTT..");
    int32 start = 1, length = 5;
    PMString scratch;
    // Start and length are updated in place and the return value counts the characters trimmed:
    // two in front and one behind make 3, so start goes from 1 to 3 and length from 5 to 2.
    EXPECT_EQ(TrimTextRangeBreaks(model, &start, &length, 0, &scratch, Tag()), 3);
    EXPECT_EQ(start, 3);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(TagMap(model), "...TT...");
    EXPECT_TRUE(scratch.IsEmpty());
    // Only the tag shrinks; the breaks themselves stay in the text.
    EXPECT_EQ(host::FrameText(UIDRef(doc.db, taggedFrame)), u"x\t\rAB\ry");
}

TEST_F(EngineStateTest, ARangeOfBreaksOnlyLosesItsTag)
{
    InterfacePtr<ITextModel> model = TaggedStory(u"a\r\tb", 1, 2);
    int32 start = 1, length = 2;
    PMString scratch;
    // Both characters are breaks, so the length falls to 0 and no tag remains, not even on an
    // empty rest.
    EXPECT_EQ(TrimTextRangeBreaks(model, &start, &length, 0, &scratch, Tag()), 2);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(TagMap(model), ".....");
}

TEST_F(EngineStateTest, ARangeWithoutBreaksIsLeftAlone)
{
    InterfacePtr<ITextModel> model = TaggedStory(u"abc", 0, 3);
    int32 start = 0, length = 3;
    PMString scratch;
    // 0 means nothing was trimmed, and start, length and tag stay as they were.
    EXPECT_EQ(TrimTextRangeBreaks(model, &start, &length, 0, &scratch, Tag()), 0);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(TagMap(model), "TTT.");
}

TEST_F(EngineStateTest, AFramesDataTagsAreRemoved)
{
    InterfacePtr<ITextModel> model = TaggedStory(u"tagged", 0, 6);
    ASSERT_EQ(TagMap(model), "TTTTTT.");
    // Tags of the other mode stay.
    SetCurrentProductMode(kTarifexMode);
    // The current mode selects which class of tag is removed. The story carries the Corvane class,
    // so this call must leave it alone and the one after the switch back must clear it.
    RemoveDataTagsFromFrameText(doc.db, taggedFrame);
    EXPECT_EQ(TagMap(model), "TTTTTT.");
    SetCurrentProductMode(kCorvaneMode);
    RemoveDataTagsFromFrameText(doc.db, taggedFrame);
    EXPECT_EQ(TagMap(model), ".......");
}

// ---- Data-tag attribute factories --------------------------------------------------

using DataTagAttributesTest = EngineStateTest;

TEST_F(DataTagAttributesTest, AttributesCarryTheirTextsBlobAndADistinctTagId)
{
    Ptr blob = NewBlock("link");
    InterfacePtr<IVXCVDataTagTextAttr> first(
        CreateDataTagTextAttr(Text("Tarifex"), Text("2"), Text("3"), Text("4"), blob, kModelModeTarifex));
    ASSERT_TRUE(first);
    EXPECT_EQ(hostsdk::GetClass(first), kVXDataTagTextAttrBoss);
    EXPECT_EQ(first->GetOwnerName(), Text("Tarifex"));
    EXPECT_EQ(first->GetSecondText(), Text("2"));
    EXPECT_EQ(first->GetThirdText(), Text("3"));
    EXPECT_EQ(first->GetFourthText(), Text("4"));
    // The very same pointer comes back, so the attribute holds the caller's block and not a copy.
    EXPECT_EQ(first->GetBlobPtr(), blob);

    // The clock stands still: the IDs still differ, one after the other.
    InterfacePtr<IVXCVDataTagTextAttr> second(
        CreateDataTagTextAttr(Text("Corvane"), Text(""), Text(""), Text(""), nullptr, kModelModeCorvane));
    InterfacePtr<IVXCVDataTagTextAttr> third(
        CreateDataTagTextAttr(Text("Corvane"), Text(""), Text(""), Text(""), nullptr, kModelModeCorvane));
    ASSERT_TRUE(second && third);
    EXPECT_EQ(hostsdk::GetClass(second), kVXCVDataTagTextAttrBoss);
    // All three pairs are compared, so the IDs must differ between the two attribute classes as
    // well as within one.
    EXPECT_NE(*first->GetTagId(), *second->GetTagId());
    EXPECT_NE(*second->GetTagId(), *third->GetTagId());
    EXPECT_NE(*first->GetTagId(), *third->GetTagId());

    InterfacePtr<IKRLDataTagTableAttr> table(
        CreateTableTagAttr(Text("Corvane"), Text("Highlight"), Text("Green"), Text("Spare"), NewBlock("t")));
    ASSERT_TRUE(table);
    EXPECT_EQ(hostsdk::GetClass(table), kKRLDataTagTableAttrBoss);
    EXPECT_EQ(Bytes(table->GetBlobPtr(), 1), "t");
    EXPECT_NE(*table->GetTagId(), 0u);
}

TEST_F(DataTagAttributesTest, AnotherModeMakesNothingAndTheBlobIsDisposedOf)
{
    // 2 is neither of the two model modes, so no attribute is made. The block is created inside
    // the call and the test keeps no pointer to it, which leaves its disposal to the factory.
    EXPECT_EQ(CreateDataTagTextAttr(Text("Corvane"), Text(""), Text(""), Text(""), NewBlock("b"), 2), nullptr);
}

TEST_F(DataTagAttributesTest, StandardTexts)
{
    PMString texts[4] = {Text("Mine"), Text("a"), Text("b"), Text("c")};
    // With a mode that is neither of the two, the first text stays as the caller set it, while the
    // other three are replaced in any case.
    InitDataTagInfo(texts, 5);
    EXPECT_EQ(texts[0], Text("Mine"));
    EXPECT_EQ(texts[1], Text("Highlight"));
    EXPECT_EQ(texts[2], Text("Green"));
    EXPECT_EQ(texts[3], Text("Spare"));
    InitDataTagInfo(texts, kModelModeTarifex);
    EXPECT_EQ(texts[0], Text("Tarifex"));
    InitDataTagInfo(texts, kModelModeCorvane);
    EXPECT_EQ(texts[0], Text("Corvane"));
}

TEST_F(DataTagAttributesTest, TheFrameOfAStory)
{
    InterfacePtr<ITextModel> model(doc.db, host::StoryOfFrame(UIDRef(doc.db, frame)), IID_ITEXTMODEL);
    // Goes from the frame to its story and back, and must arrive at the same frame; a null model
    // gives an empty reference.
    EXPECT_EQ(GetStoryFrameRef(model), UIDRef(doc.db, frame));
    EXPECT_EQ(GetStoryFrameRef(nullptr), UIDRef());
}

}  // namespace
