// Requests 587 (is the item a pass-through image) and 1279 (the page of a
// placed PDF) sent over the module bus to the main plug-in loaded in the
// host: the answers follow the item's keyed blob in the model plug-in's
// frame data, the place options are written byte for byte with the engine's
// default preferences, and they are still there after the document is saved,
// closed and opened again.
#include <string>
#include <vector>

#include "common/ModelInterfaces.h"
#include "common/ModuleBus.h"
#include "tests/support/Blocks.h"
#include "tests/support/EngineHostFixture.h"
#include "tests/support/ScriptRequests.h"
#include "platform/host/Documents.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/IPageItemAdornmentList.h"
#include "platform/sdk/InterfacePtr.h"

using namespace engine_host_test;

namespace {

using test_support::SendAsScripting;

uint32 BE32At(const std::string& b, size_t at)
{
    return uint32(uchar(b[at])) << 24 | uint32(uchar(b[at + 1])) << 16 | uint32(uchar(b[at + 2])) << 8 |
           uint32(uchar(b[at + 3]));
}

std::string Int32Bytes(int32 v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); }

const std::string kPage3 =
    R"({"pdfImportOptions":{"version":"2","pageNumber":3,"cropTo":0,"transparentBackground":true}})";

class ItemRecordsHost : public EngineHost {
protected:
    void SetUp() override
    {
        EngineHost::SetUp();
        Start({"slugtags.so"});
        ASSERT_EQ(host::NewDocument(&doc), kSuccess);
        frame = host::CreateGraphicFrame(doc, host::PageUID(doc, 0), PMRect(36, 36, 236, 236), "/assets/a.pdf");
        ASSERT_NE(frame, kInvalidUID);
    }
    void TearDown() override
    {
        host::CloseAllDocuments();
        EngineHost::TearDown();
    }

    InterfacePtr<IVXCVFrameTagData> TagData(UID item)
    {
        return InterfacePtr<IVXCVFrameTagData>(doc.db, item, FrameTagDataIID(kModelModeCorvane));
    }

    // The Corvane items of the item's keyed blob, read without the engine.
    std::vector<std::pair<std::string, std::string>> Items(UID item)
    {
        std::vector<std::pair<std::string, std::string>> items;
        InterfacePtr<IVXCVFrameTagData> data = TagData(item);
        Ptr copy = data ? data->CopyBlob() : nullptr;
        const std::string blob = test_support::BlockBytes(copy);
        if (copy)
            DisposePtr(copy);
        for (size_t at = 8; at + 8 <= blob.size();) {
            const uint32 length = BE32At(blob, at);
            items.emplace_back(blob.substr(at + 4, 4), blob.substr(at + 8, length));
            at += 8 + length;
        }
        return items;
    }
    std::string Item(UID item, const char* tag)
    {
        for (const auto& [t, data] : Items(item))
            if (t == tag)
                return data;
        return "<absent>";
    }
    void SetItems(UID item, const std::string& items)
    {
        const std::string blob = test_support::KeyedBlobOf(items);
        TagData(item)->SetBlob(test_support::NewBlockWith(blob.data(), blob.size()));
    }

    // Request 587; the status, the answer in `answer`.
    int32 AskPassThrough(const UIDRef* item, int16* answerOut)
    {
        ModuleRequest request(587);
        request.SetArg(0, item);
        request.SetArg(1, answerOut);
        request.Reply().result = 0x5A5A;
        EXPECT_EQ(request.Send(&SendAsScripting, kCorvaneModuleCode), 0);
        result = request.Reply().result;
        return request.Status();
    }
    int32 SetPage(const UIDRef* item, const int32* page, const int32* crop = nullptr,
                  const int16* transparent = nullptr)
    {
        ModuleRequest request(1279);
        request.SetArg(0, item);
        request.SetArg(1, page);
        request.SetArg(2, crop);
        request.SetArg(3, transparent);
        EXPECT_EQ(request.Send(&SendAsScripting, kCorvaneModuleCode), 0);
        result = request.Reply().result;
        return request.Status();
    }

    UIDRef doc;
    UID frame = kInvalidUID;
    int32 result = 0;
};

}  // namespace

TEST_F(ItemRecordsHost, PassThroughRequestAnswersTheMark)
{
    const UIDRef item(doc.db, frame);
    int16 answer = 7;
    EXPECT_EQ(AskPassThrough(&item, &answer), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(answer, 0);

    SetItems(frame, test_support::KeyedBlobItem("wzkL", std::string(4, '\0')));
    EXPECT_EQ(AskPassThrough(&item, &answer), 0);
    EXPECT_EQ(answer, 1);

    answer = 7;
    EXPECT_EQ(AskPassThrough(nullptr, &answer), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(answer, 0);
    // Without its answer the request does nothing.
    EXPECT_EQ(AskPassThrough(&item, nullptr), 0);
    EXPECT_EQ(result, 0x5A5A);
}

TEST_F(ItemRecordsHost, PlacedPdfPageRequestWritesTheOptionsThatReopen)
{
    SetItems(frame, test_support::KeyedBlobItem("WZKp", "link") + test_support::KeyedBlobItem("wzkM", Int32Bytes(8)));
    const UIDRef item(doc.db, frame);
    const int32 page = 3;
    EXPECT_EQ(SetPage(&item, &page), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Item(frame, "wzkQ"), kPage3);
    EXPECT_EQ(Item(frame, "wzkM"), Int32Bytes(3));
    EXPECT_EQ(Item(frame, "WZKp"), "link");

    const UID other = host::CreateGraphicFrame(doc, host::PageUID(doc, 0), PMRect(300, 36, 400, 100), "/b.pdf");
    const UIDRef otherItem(doc.db, other);
    const int32 crop = 2, page5 = 5;
    const int16 opaque = 0;
    EXPECT_EQ(SetPage(&otherItem, &page5, &crop, &opaque), 0);
    EXPECT_EQ(Item(other, "wzkQ"),
              R"({"pdfImportOptions":{"version":"2","pageNumber":5,"cropTo":2,"transparentBackground":false}})");
    EXPECT_EQ(Item(other, "wzkM"), "<absent>");
    // Without a page nothing is written, and the request is still taken.
    const UID untouched = host::CreateGraphicFrame(doc, host::PageUID(doc, 0), PMRect(500, 36, 600, 100));
    const UIDRef untouchedItem(doc.db, untouched);
    EXPECT_EQ(SetPage(&untouchedItem, nullptr), 0);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(Items(untouched).empty());

    const std::vector<std::pair<std::string, std::string>> before = Items(frame);
    const IDFile file((root / "placed.vdoc").string());
    ASSERT_EQ(host::SaveDocumentAs(doc, file), kSuccess);
    ASSERT_EQ(host::CloseDocument(doc), kSuccess);
    ASSERT_EQ(host::OpenDocument(file, &doc), kSuccess);
    EXPECT_EQ(Items(frame), before);
    InterfacePtr<IPageItemAdornmentList> marks(doc.db, frame, IID_IPAGEITEMADORNMENTLIST);
    ASSERT_TRUE(marks);
    EXPECT_TRUE(marks->HasAdornment(0x1B9E18));
}
