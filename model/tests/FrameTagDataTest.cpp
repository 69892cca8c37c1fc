// Frame tag data on page items and the set-data command: the mode comes
// from the command's class, the link adornment follows the blob, every item
// owns its copy, failures change nothing, and the data survives saving,
// roll-back and damaged files.
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "tests/support/ModelHostFixture.h"
#include "platform/host/Database.h"
#include "platform/host/DocumentFile.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/ITextStrands.h"

using namespace model_test;

namespace {

const Bytes kLinkBlob = KeyedBlob({{"WZKp", {1, 2, 3}}});
const Bytes kPlainBlob = KeyedBlob({{"wzkI", {9}}});

ErrorCode SetData(const UIDList& items, ClassID cmdClass, const Bytes& blob, const char* owner = "Corvane",
                  int32 flags = 0)
{
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(cmdClass));
    InterfacePtr<IVXCVFrameTagData> data(cmd, IID_IVXCVFRAMETAGDATA);
    if (!cmd || !data)
        return -1;
    data->SetAll(PMString(owner), PMString(), PMString(), PMString(), &flags, BlockOf(blob));
    cmd->SetItemList(items);
    return CmdUtils::ProcessCommand(cmd);
}

class FrameTagData : public ModelHost {};

}  // namespace

TEST_F(FrameTagData, TheCommandClassChoosesInterfaceAndAdornment)
{
    struct Case {
        ClassID cmd;
        int16 mode;
        ClassID adornment, otherAdornment;
    } cases[] = {
        {kVXCVFrameTagSetDataCmdBoss, kModelModeCorvane, kVXCVLinkAdornmentBoss, kVXLinkAdornmentBoss},
        {kVXFrameTagSetDataCmdBoss, kModelModeTarifex, kVXLinkAdornmentBoss, kVXCVLinkAdornmentBoss},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const UIDRef doc = NewDoc();
        const UIDRef frame = NewFrame(doc);
        ASSERT_EQ(SetData(UIDList(frame), c.cmd, kLinkBlob, ModelOwnerName(c.mode), 5), kSuccess);
        auto tag = Tag(frame, c.mode);
        ASSERT_TRUE(tag);
        EXPECT_EQ(BytesOf(tag->GetBlobPtr()), kLinkBlob);
        EXPECT_EQ(tag->GetBlobSize(), int32(kLinkBlob.size()));
        EXPECT_EQ(tag->GetOwnerName().GetUTF8String(), ModelOwnerName(c.mode));
        EXPECT_EQ(*tag->GetFlags(), 5);
        // The other mode's record is a separate object and stays empty.
        auto other = Tag(frame, int16(1 - c.mode));
        EXPECT_EQ(other->GetBlobPtr(), nullptr);
        EXPECT_TRUE(HasAdornment(frame, c.adornment));
        EXPECT_FALSE(HasAdornment(frame, c.otherAdornment));
    }
}

TEST_F(FrameTagData, LinkAdornmentIsThereExactlyWhileTheBlobHoldsALinkRecord)
{
    const UIDRef doc = NewDoc();
    const UIDRef a = NewFrame(doc), b = NewFrame(doc);
    UIDList both(doc.db);
    both.Append(a.uid);
    both.Append(b.uid);

    ASSERT_EQ(SetData(UIDList(a), kVXCVFrameTagSetDataCmdBoss, kLinkBlob), kSuccess);
    // a already has the mark, b gets it: one adornment each.
    ASSERT_EQ(SetData(both, kVXCVFrameTagSetDataCmdBoss, kLinkBlob), kSuccess);
    EXPECT_TRUE(HasAdornment(a, kVXCVLinkAdornmentBoss));
    EXPECT_TRUE(HasAdornment(b, kVXCVLinkAdornmentBoss));
    EXPECT_EQ(AdornmentCount(a), 1);

    ASSERT_EQ(SetData(both, kVXCVFrameTagSetDataCmdBoss, kPlainBlob), kSuccess);
    EXPECT_FALSE(HasAdornment(a, kVXCVLinkAdornmentBoss));
    EXPECT_FALSE(HasAdornment(b, kVXCVLinkAdornmentBoss));
    // A damaged blob holds no link record either.
    Bytes damaged = kLinkBlob;
    damaged.pop_back();
    ASSERT_EQ(SetData(UIDList(a), kVXCVFrameTagSetDataCmdBoss, damaged), kSuccess);
    EXPECT_FALSE(HasAdornment(a, kVXCVLinkAdornmentBoss));
    EXPECT_EQ(BytesOf(Tag(a)->GetBlobPtr()), damaged);
}

TEST_F(FrameTagData, AnInlineOrAnchoredFrameMarksTheFrameOfItsStory)
{
    const UIDRef doc = NewDoc();
    const UIDRef outer = NewFrame(doc, u"Text with frames in it");
    const UIDRef story(doc.db, host::StoryOfFrame(outer));
    struct Case {
        const char* what;
        bool16 anchored, textFrame;
    } cases[] = {{"inline text frame", 0, 1}, {"anchored graphic frame", 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InterfacePtr<ICommand> cmd(OwnedItemUtils::BuildNewOwnedFrameCmd(story, 4, PMRect(0, 0, 40, 20), c.anchored,
                                                                         c.textFrame, WideString(u"in")));
        ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
        const UIDRef owned(doc.db, cmd->GetItemList()->At(1));
        ASSERT_EQ(SetData(UIDList(owned), kVXCVFrameTagSetDataCmdBoss, kLinkBlob), kSuccess);
        EXPECT_EQ(BytesOf(Tag(owned)->GetBlobPtr()), kLinkBlob);
        EXPECT_TRUE(HasAdornment(outer, kVXCVLinkAdornmentBoss));
        EXPECT_FALSE(HasAdornment(owned, kVXCVLinkAdornmentBoss));
        ASSERT_EQ(SetData(UIDList(owned), kVXCVFrameTagSetDataCmdBoss, kPlainBlob), kSuccess);
        EXPECT_FALSE(HasAdornment(outer, kVXCVLinkAdornmentBoss));
    }
}

TEST_F(FrameTagData, EveryItemOwnsItsCopyOfTheBlob)
{
    const UIDRef doc = NewDoc();
    const UIDRef a = NewFrame(doc), b = NewFrame(doc);
    UIDList both(doc.db);
    both.Append(a.uid);
    both.Append(b.uid);
    ASSERT_EQ(SetData(both, kVXCVFrameTagSetDataCmdBoss, kPlainBlob), kSuccess);
    EXPECT_NE(Tag(a)->GetBlobPtr(), Tag(b)->GetBlobPtr());
    Tag(a)->SetBlob(BlockOf({7}));
    EXPECT_EQ(BytesOf(Tag(b)->GetBlobPtr()), kPlainBlob);
}

TEST_F(FrameTagData, FailuresChangeNothing)
{
    const UIDRef doc = NewDoc();
    const UIDRef frame = NewFrame(doc);
    ASSERT_EQ(SetData(UIDList(frame), kVXCVFrameTagSetDataCmdBoss, kLinkBlob), kSuccess);

    // No items: error 1.
    ErrorUtils::PMResetGlobalErrorCode();
    EXPECT_EQ(SetData(UIDList(doc.db), kVXCVFrameTagSetDataCmdBoss, kPlainBlob), kFailure);

    // No memory for an item's copy: the command fails and is rolled back.
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kVXCVFrameTagSetDataCmdBoss));
    InterfacePtr<IVXCVFrameTagData> data(cmd, IID_IVXCVFRAMETAGDATA);
    data->SetBlob(BlockOf(kPlainBlob));
    cmd->SetItemList(UIDList(frame));
    macmem::FailAllocations(0, -1);
    const ErrorCode rc = CmdUtils::ProcessCommand(cmd);
    macmem::FailAllocations(0, 0);
    EXPECT_EQ(rc, kOutOfMemoryError);
    EXPECT_EQ(BytesOf(Tag(frame)->GetBlobPtr()), kLinkBlob);
    EXPECT_TRUE(HasAdornment(frame, kVXCVLinkAdornmentBoss));
}

TEST_F(FrameTagData, AbortAndUndoPutTheItemBack)
{
    const UIDRef doc = NewDoc();
    const UIDRef frame = NewFrame(doc);
    ICommandSequence* seq = CmdUtils::BeginCommandSequence();
    ASSERT_EQ(SetData(UIDList(frame), kVXCVFrameTagSetDataCmdBoss, kLinkBlob), kSuccess);
    EXPECT_TRUE(HasAdornment(frame, kVXCVLinkAdornmentBoss));
    CmdUtils::AbortCommandSequence(seq);
    EXPECT_EQ(Tag(frame)->GetBlobPtr(), nullptr);
    EXPECT_FALSE(HasAdornment(frame, kVXCVLinkAdornmentBoss));

    ASSERT_EQ(SetData(UIDList(frame), kVXCVFrameTagSetDataCmdBoss, kLinkBlob), kSuccess);
    auto* db = static_cast<host::Database*>(doc.db);
    ASSERT_TRUE(db->Undo());
    EXPECT_EQ(Tag(frame)->GetBlobPtr(), nullptr);
    EXPECT_FALSE(HasAdornment(frame, kVXCVLinkAdornmentBoss));
    ASSERT_TRUE(db->Redo());
    EXPECT_EQ(BytesOf(Tag(frame)->GetBlobPtr()), kLinkBlob);
    EXPECT_TRUE(HasAdornment(frame, kVXCVLinkAdornmentBoss));
}

TEST_F(FrameTagData, SurvivesSavingAndReopening)
{
    UIDRef doc = NewDoc();
    const UIDRef frame = NewFrame(doc);
    ASSERT_EQ(SetData(UIDList(frame), kVXFrameTagSetDataCmdBoss, kLinkBlob, "Tarifex", 0x1234), kSuccess);
    const UID uid = frame.uid;
    doc = Reopen(doc);
    const UIDRef again(doc.db, uid);
    auto tag = Tag(again, kModelModeTarifex);
    ASSERT_TRUE(tag);
    EXPECT_EQ(BytesOf(tag->GetBlobPtr()), kLinkBlob);
    EXPECT_EQ(tag->GetOwnerName().GetUTF8String(), "Tarifex");
    EXPECT_EQ(*tag->GetFlags(), 0x1234);
    EXPECT_TRUE(HasAdornment(again, kVXLinkAdornmentBoss));
}

// Lengths in a document's tag record are checked before they are used: a
// record that claims more blob bytes than it holds opens without a blob.
TEST_F(FrameTagData, ADamagedRecordInAFileOpensWithoutItsBlob)
{
    UIDRef doc = NewDoc();
    const UIDRef frame = NewFrame(doc);
    ASSERT_EQ(SetData(UIDList(frame), kVXCVFrameTagSetDataCmdBoss, kPlainBlob), kSuccess);
    const IDFile file((root / "damaged.vdoc").string());
    ASSERT_EQ(host::SaveDocumentAs(doc, file), kSuccess);
    ASSERT_EQ(host::CloseDocument(doc), kSuccess);

    struct Case {
        const char* name;
        int32 claimed;
    } cases[] = {{"past the end", 1 << 30}, {"negative", -5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document d;
        d.Parse(ReadFile(file.GetPath()).c_str());
        ASSERT_FALSE(d.HasParseError());
        bool patched = false;
        for (auto& obj : d["objects"].GetArray())
            if (obj["uid"].GetUint() == frame.uid)
                for (auto& e : obj["interfaces"].GetArray())
                    if (std::string(e["iid"].GetString()) == "0xC3B00") {
                        // flags, four empty texts, then the length.
                        Bytes bytes(4 + 16, 0);
                        PutBE32(bytes, uint32(c.claimed));
                        bytes.insert(bytes.end(), {1, 2, 3});
                        e["bytes"].SetString(host::Base64Encode(bytes).c_str(), d.GetAllocator());
                        patched = true;
                    }
        ASSERT_TRUE(patched);
        rapidjson::StringBuffer sb;
        rapidjson::Writer<rapidjson::StringBuffer> w(sb);
        d.Accept(w);
        const IDFile bad((root / "bad.vdoc").string());
        WriteFile(bad.GetPath(), sb.GetString());
        UIDRef opened;
        std::string why;
        ASSERT_EQ(host::OpenDocument(bad, &opened, &why), kSuccess) << why;
        auto tag = Tag(UIDRef(opened.db, frame.uid));
        ASSERT_TRUE(tag);
        EXPECT_EQ(tag->GetBlobPtr(), nullptr);
        EXPECT_EQ(tag->GetBlobSize(), 0);
        host::CloseDocument(opened);
    }
}
