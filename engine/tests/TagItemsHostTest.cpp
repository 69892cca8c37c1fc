// Requests 582 (tag the page items of a list with a link) and 583 (clear
// their links) sent over the module bus to the main plug-in loaded in the
// host. Both act through the frame suite of the active selection, which a
// server host does not have: with a list they answer 0 and leave the frames
// as they were; without one they answer -1, and without a reply area the
// message comes back with status -1.
#include <cstring>
#include <string>

#include "common/ModelInterfaces.h"
#include "common/ModuleBus.h"
#include "tests/support/EngineHostFixture.h"
#include "tests/support/ScriptRequests.h"
#include "platform/host/Documents.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/InterfacePtr.h"

using namespace engine_host_test;

namespace {

using test_support::SendAsScripting;

std::string BE32(uint32 v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

class TagItems : public EngineHost {
protected:
    void SetUp() override
    {
        EngineHost::SetUp();
        Start({"slugtags.so"});
        ASSERT_EQ(host::NewDocument(&doc), kSuccess);
        plain = host::CreateGraphicFrame(doc, host::PageUID(doc, 0), PMRect(36, 36, 200, 200));
        tagged = host::CreateGraphicFrame(doc, host::PageUID(doc, 0), PMRect(236, 36, 400, 200));
        // A frame that already carries a keyed blob (its bytes stand for a link).
        const std::string items = BE32(12) + "WZKp" + "link";
        const std::string blob = BE32(uint32(8 + items.size())) + BE32(1) + items;
        Ptr block = NewPtr(Size(blob.size()));
        std::memcpy(block, blob.data(), blob.size());
        InterfacePtr<IVXCVFrameTagData> data(doc.db, tagged, FrameTagDataIID(kModelModeCorvane));
        ASSERT_TRUE(data);
        data->SetBlob(block);
        before[0] = Blob(plain);
        before[1] = Blob(tagged);
        ASSERT_EQ(before[1].size(), 20u);
    }
    void TearDown() override
    {
        host::CloseAllDocuments();
        EngineHost::TearDown();
    }

    std::string Blob(UID item)
    {
        InterfacePtr<IVXCVFrameTagData> data(doc.db, item, FrameTagDataIID(kModelModeCorvane));
        const Ptr block = data ? data->GetBlobPtr() : nullptr;
        return block ? std::string(block, size_t(data->GetBlobSize())) : std::string();
    }

    UIDRef doc;
    UID plain = kInvalidUID;
    UID tagged = kInvalidUID;
    std::string before[2];
};

TEST_F(TagItems, WithoutASelectionBothAnswerZeroAndChangeNothing)
{
    UIDList frames(doc.db);
    frames.Append(plain);
    frames.Append(tagged);
    const uint8 extraction[] = "\x05" "Photo";
    const uint8 style[] = "\x04" "Bold";
    const uint8 empty[] = "";
    const uint8 locked = 1;
    const int32 record = 7;

    struct Case {
        const char* title;
        int32 code;
        const UIDList* list;
        const uint8* extraction;
        int16 result;
    } cases[] = {
        {"582 with every argument", 582, &frames, extraction, 0},
        {"582 with an empty extraction name", 582, &frames, empty, 0},
        {"582 without an extraction name", 582, &frames, nullptr, 0},
        {"582 without a list", 582, nullptr, extraction, -1},
        {"583 with a list", 583, &frames, nullptr, 0},
        {"583 without a list", 583, nullptr, nullptr, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ModuleRequest request(c.code);
        request.Reply().Set<int32>(0, 55);   // the handler's answer replaces it
        request.SetArg(0, c.list);
        if (c.code == 582) {
            request.SetArg(1, c.extraction);
            request.SetArg(2, style);
            request.SetArg(4, &locked);
            request.SetArg(5, &record);
        }
        EXPECT_EQ(request.Send(&SendAsScripting, kCorvaneModuleCode), 0);
        EXPECT_EQ(request.Status(), 0);
        EXPECT_EQ(request.ReplyResult(), c.result);
        EXPECT_EQ(Blob(plain), before[0]);
        EXPECT_EQ(Blob(tagged), before[1]);
    }
    EXPECT_EQ(*EngineStatus(), 0);
}

TEST_F(TagItems, WithoutAReplyAreaTheMessageIsRefused)
{
    UIDList frames(doc.db);
    frames.Append(tagged);
    for (const int32 code : {582, 583}) {
        SCOPED_TRACE(code);
        ModuleRequest request(code);
        request.SetArg(0, &frames);
        request.WithoutReply();
        EXPECT_EQ(request.Send(&SendAsScripting, kCorvaneModuleCode), 0);
        EXPECT_EQ(request.Status(), -1);

        // Without a parameter area the list is missing.
        ModuleRequest bare(code);
        bare.WithoutParams();
        EXPECT_EQ(bare.Send(&SendAsScripting, kCorvaneModuleCode), 0);
        EXPECT_EQ(bare.ReplyResult(), -1);
    }
    EXPECT_EQ(Blob(tagged), before[1]);
}

}  // namespace
