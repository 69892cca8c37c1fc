// Request 589 sent over the module bus to the main plug-in loaded in the
// host: of a list of page items it answers the control frames of one kind on
// a range of pages (0-based page indexes), through the model plug-in's frame
// data that holds their control-frame records.
#include <cstring>
#include <string>
#include <vector>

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

// Runs request 589 against a two-page document and checks which page items come back for a given
// kind and page range. SetUp starts the host with a plug-in and makes the document; Frame and
// MarkControl then prepare the items, and Send passes the lists and numbers over the module bus.
// Each Send returns the status and leaves the reply's result in a fixture field, so the test
// checks that field before sending again.
std::string BE32(uint32 v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

class FilterItemsByRange : public EngineHost {
protected:
    void SetUp() override
    {
        EngineHost::SetUp();
        Start({"slugtags.so"});
        host::NewDocumentOptions options;
        options.pageCount = 2;
        ASSERT_EQ(host::NewDocument(&doc, options), kSuccess);
    }
    void TearDown() override
    {
        host::CloseAllDocuments();
        EngineHost::TearDown();
    }

    UID Frame(int32 page, const PMRect& bounds) { return host::CreateTextFrame(doc, host::PageUID(doc, page), bounds); }

    // A keyed blob with the control-frame record (its kind in host order).
    void MarkControl(UID item, int32 kind)
    {
        std::string record(sizeof(kind), '\0');
        std::memcpy(record.data(), &kind, sizeof(kind));
        // The item is a big-endian length, a four-character key and the record. With a 4-byte kind
        // the length is 4 and the item takes 12 bytes, so the blob below holds 12, then 1, then
        // the item: 20 bytes in all.
        const std::string items = BE32(uint32(record.size())) + "wzkG" + record;
        const std::string blob = BE32(uint32(items.size())) + BE32(1) + items;
        Ptr block = NewPtr(Size(blob.size()));
        std::memcpy(block, blob.data(), blob.size());
        InterfacePtr<IVXCVFrameTagData> data(doc.db, item, FrameTagDataIID(kModelModeCorvane));
        // A failed ASSERT returns from this helper only; the test body carries on with the frame
        // unmarked.
        ASSERT_TRUE(data);
        data->SetBlob(block);
    }

    // The request's status; the reply's result in `result`.
    int32 Send(const UIDList* in, int32 kind, int32 first, int32 last, UIDList* out)
    {
        ModuleRequest request(589);
        request.SetArg(0, in);
        request.SetArg(1, out);
        request.Params().Set<int32>(100, kind);
        request.Params().Set<int32>(104, first);
        request.Params().Set<int32>(108, last);
        EXPECT_EQ(request.Send(&SendAsScripting, kCorvaneModuleCode), 0);
        result = request.Reply().Result();
        return request.Status();
    }

    UIDRef doc;
    int16 result = 0;
};

TEST_F(FilterItemsByRange, FirstAndLastZeroKeepTheFirstPagesControlFrames)
{
    const UID first0 = Frame(0, PMRect(36, 36, 200, 100));
    const UID first1 = Frame(0, PMRect(36, 200, 200, 260));
    const UID plain = Frame(0, PMRect(36, 300, 200, 360));
    // Carries the same kind as first0 but starts at x = 700, and no case below expects it: a
    // matching kind is not enough to be kept.
    const UID pasteboard0 = Frame(0, PMRect(700, 36, 800, 100));
    const UID second0 = Frame(1, PMRect(36, 36, 200, 100));
    MarkControl(first0, 0);
    MarkControl(first1, 1);
    MarkControl(pasteboard0, 0);
    MarkControl(second0, 0);
    UIDList in(doc.db);
    // The order is deliberately neither page order nor creation order. The third case expects
    // second0 before first0, which shows that the answer follows the input list.
    for (UID uid : {second0, plain, first1, pasteboard0, first0})
        in.Append(uid);

    // The range 1 to 5 runs past the last page index, 1, and still keeps second0. Kind 2 is on no
    // frame, so an empty list with result 0 is the right answer there.
    struct Case {
        int32 kind, first, last;
        std::vector<UID> kept;
    } cases[] = {
        {0, 0, 0, {first0}},
        {1, 0, 0, {first1}},
        {0, 0, 1, {second0, first0}},
        {0, 1, 5, {second0}},
        {2, 0, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", pages " << c.first << " to " << c.last);
        UIDList out(doc.db);
        out.Append(plain);   // emptied first
        EXPECT_EQ(Send(&in, c.kind, c.first, c.last, &out), 0);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(std::vector<UID>(out.begin(), out.end()), c.kept);
    }

    // A missing input or output list still gives status 0; only the result, -1, reports it.
    UIDList out(doc.db);
    EXPECT_EQ(Send(nullptr, 0, 0, 0, &out), 0);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(Send(&in, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(result, -1);
}

}  // namespace
