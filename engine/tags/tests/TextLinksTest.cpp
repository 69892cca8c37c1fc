// Text links without a data-tag manager on the session (the model plug-in
// alone, so a tagged run is there but nobody to read it): no link, the record
// left as it was but for its read status, and a pending status answered
// before anything is looked at. The manager's own behaviour is tested with
// the main plug-in loaded (engine/tests/DataTagManagerHostTest.cpp).
#include <gtest/gtest.h>

#include "engine/tags/DataTagAttributes.h"
#include "engine/tags/DataTagManager.h"
#include "engine/tags/LinkRecords.h"
#include "tests/support/ModelHostFixture.h"
#include "platform/sdk/AttributeBossList.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/TextAttrUtils.h"

namespace {

using namespace tags_test;

class TextLinksWithoutManager : public ModelHost {
protected:
    void SetUp() override
    {
        ModelHost::SetUp();
        story = host::StoryOfFrame(UIDRef(doc.db, frame));
        // "Hello" tagged whole with a link of the current product.
        dbLinkRec link{};
        Ptr blob = nullptr;
        ASSERT_EQ(EncodeLinkRecord(&link, &blob, 0), 0);
        InterfacePtr<IVXCVDataTagTextAttr> tag(CreateDataTagTextAttr(PMString("Corvane"), PMString("Highlight"),
                                                                     PMString("Green"), PMString("Spare"), blob,
                                                                     kModelModeCorvane));
        ASSERT_TRUE(tag);
        AttributeBossList list;
        list.ApplyAttribute(tag);
        InterfacePtr<ICommand> apply(TextAttrUtils::BuildApplyTextAttrCmd(UIDRef(doc.db, story), 0, 5, list));
        ASSERT_EQ(CmdUtils::ProcessCommand(apply), kSuccess);
        model = InterfacePtr<ITextModel>(doc.db, story, IID_ITEXTMODEL);
        ASSERT_TRUE(model);
        std::memcpy(record.key, "\x03old", 4);
        record.readStatus = 7;
    }
    void TearDown() override
    {
        model.reset();
        ModelHost::TearDown();
    }

    UID story = kInvalidUID;
    InterfacePtr<ITextModel> model;
    dbLinkRec record{};
    int32 start = 5, length = 5;
};

TEST_F(TextLinksWithoutManager, NoManagerMeansNoLink)
{
    EXPECT_EQ(InterfacePtr<IVXCVDataTagManager>(QueryDataTagManager()), nullptr);

    EXPECT_EQ(GetTextLinkAt(model, 0, 0, &record, &start, &length, 0), 0);
    EXPECT_EQ(record.readStatus, -1);
    EXPECT_EQ(record.key[0], 3) << "the record is left as it was";
    EXPECT_EQ(start, -1);
    EXPECT_EQ(length, -1);

    for (auto find : {&GetTextLinkAfter, &GetTextLinkBefore}) {
        record.readStatus = 7;
        start = length = 5;
        EXPECT_EQ(find(model, 0, 0, &record, &start, &length), -1);
        EXPECT_EQ(record.readStatus, -1);
        EXPECT_EQ(start, -1);
        EXPECT_EQ(length, -1);
    }
    EXPECT_EQ(GetTextLinkAt(model, 0, 0, nullptr, nullptr, nullptr, 0), 0);
    EXPECT_EQ(GetTextLinkAfter(model, 0, 0, nullptr, nullptr, nullptr), -1);
}

TEST_F(TextLinksWithoutManager, APendingStatusIsAnsweredFirst)
{
    EXPECT_EQ(GetTextLinkAt(model, 0, 0, &record, &start, &length, 129), 129);
    EXPECT_EQ(record.readStatus, 7);
    EXPECT_EQ(start, 5);
}

}  // namespace
