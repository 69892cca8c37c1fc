// Page-item and link-record requests of the main plug-in in the host, on a
// real document: object names kept with an item, the reusable-item entry of
// an item without one, the record key of a group's links, and link records
// written onto an item and read back.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/ModuleBus.h"
#include "platform/host/Documents.h"
#include "platform/mac/MacMemory.h"
#include "tests/support/DataSourceHost.h"
#include "tests/support/FixtureDocuments.h"

namespace {

using namespace engine_host_test;

using SetBlobFn = int16 (*)(IDataBase*, UID, int16, uint32, Ptr, int32, int16);

int32 SendAsScripting(uint32 code, int32 reserved, ModuleMessage* message)
{
    return RouteModuleMessage(kScriptlinkRoutingCodes, code, reserved, message);
}

std::vector<uint8> Pascal(const std::string& text)
{
    std::vector<uint8> p(256, 0);
    p[0] = uint8(text.size());
    std::memcpy(p.data() + 1, text.data(), text.size());
    return p;
}

std::string Text(const uint8* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

class PageItemRequestsHost : public DataSourceHost, public test_support::LayoutDocument {
protected:
    void SetUp() override
    {
        DataSourceHost::SetUp();
        ASSERT_NE(StartWithDefinition(RowsDefinitions(), "Rows", {"slugtags.so", "busstubs.so"}), nullptr);
        ASSERT_EQ(SelectDefinition("Rows"), 0);
        ASSERT_TRUE(NewLayoutDocument());
        item = UIDRef(db, frame);
    }
    void TearDown() override
    {
        host::CloseAllDocuments();
        DataSourceHost::TearDown();
    }
    int16 Send(int32 code, std::vector<const void*> args, uint32 module = kCorvaneModuleCode)
    {
        ModuleRequest request(code);
        for (size_t k = 0; k < args.size(); ++k)
            request.SetArg(int32(k), args[k]);
        EXPECT_EQ(request.Send(&SendAsScripting, module), 0);
        return int16(request.ReplyResult());
    }

    UIDRef item;
};

TEST_F(PageItemRequestsHost, ObjectNamesRoundTripAndOtherVersionsReadEmpty)
{
    std::vector<uint8> name = Pascal("Headline box"), out = Pascal("stale");
    EXPECT_EQ(Send(1218, {&item, name.data()}), 0);
    EXPECT_EQ(Send(1219, {&item, out.data()}), 0);
    EXPECT_EQ(Text(out.data()), "Headline box");

    // A record of version 2, as another plug-in may write it.
    auto setBlob = Engine<SetBlobFn>("_Z11SetBlobItemP9IDataBasejsjPcis");
    ASSERT_TRUE(setBlob);
    Ptr record = NewPtrClear(260);
    record[3] = 2;
    std::memcpy(record + 4, name.data(), name[0] + 1u);
    ASSERT_NE(setBlob(db, frame, 1, 0x777A6B4A /* wzkJ */, record, 260, 0), 0);
    EXPECT_EQ(Send(1219, {&item, out.data()}), 0);
    EXPECT_EQ(Text(out.data()), "");

    // An empty name removes the record.
    EXPECT_EQ(Send(1218, {&item, name.data()}), 0);
    const std::vector<uint8> none = Pascal("");
    EXPECT_EQ(Send(1218, {&item, none.data()}), 0);
    out = Pascal("stale");
    EXPECT_EQ(Send(1219, {&item, out.data()}), 0);
    EXPECT_EQ(Text(out.data()), "");
    EXPECT_EQ(Send(1219, {&item}), 1) << "no buffer";
}

TEST_F(PageItemRequestsHost, AnItemWithoutReuseMarkAnswersMinusOneAndWritesNothing)
{
    char* name = reinterpret_cast<char*>(0x1);
    int32 option = 77;
    int16 flag = 77;
    EXPECT_EQ(Send(575, {&item, &name, &option, nullptr, nullptr, nullptr, nullptr, nullptr, &flag}), -1);
    EXPECT_EQ(name, reinterpret_cast<char*>(0x1));
    EXPECT_EQ(option, 77);
    EXPECT_EQ(flag, 77);
}

TEST_F(PageItemRequestsHost, ItemLinksRoundTripWithTheirFieldsAndAuxiliaryKeys)
{
    const std::vector<uint8> key = Pascal("K-7"), field = Pascal("B"), style = Pascal("Bold"), rule = Pascal("R1"),
                             criteria = Pascal("ByKey"), note = Pascal("first note");
    const uint8 locked = 1, associate = 0;
    EXPECT_EQ(Send(1270, {&item, key.data(), field.data(), style.data(), rule.data(), &locked}), 0);

    std::vector<std::vector<uint8>> outs(9, Pascal("stale"));
    std::vector<uint8> pageName = Pascal("x");
    char* keys = nullptr;
    int32 page = -9;
    uint8 lockedOut = 9;
    const auto read = [&](int32 code) {
        return Send(code, {&item, outs[1].data(), outs[2].data(), outs[3].data(), outs[4].data(), outs[5].data(),
                           outs[6].data(), outs[7].data(), outs[8].data(), &keys, pageName.data(), &page, &lockedOut},
                    code == 591 ? kTarifexModuleCode : kCorvaneModuleCode);
    };
    EXPECT_EQ(read(598), 0);
    EXPECT_EQ(Text(outs[1].data()), "B");
    EXPECT_EQ(Text(outs[2].data()), "K-7");
    EXPECT_EQ(Text(outs[3].data()), "R1");
    EXPECT_EQ(Text(outs[5].data()), "Bold");
    EXPECT_EQ(lockedOut, 1);
    EXPECT_EQ(page, 0);
    EXPECT_EQ(keys, nullptr) << "no auxiliary keys";

    // The price product's link: search criteria, note and two auxiliary
    // keys, read back trimmed and joined (once more after a second round).
    for (const char* aux : {" k1 , k2", "k1, k2"}) {
        SCOPED_TRACE(aux);
        EXPECT_EQ(Send(1244, {&item, key.data(), field.data(), criteria.data(), style.data(), rule.data(), &locked,
                              &associate, note.data(), aux},
                       kTarifexModuleCode),
                  0);
        EXPECT_EQ(read(591), 0);
        EXPECT_EQ(Text(outs[4].data()), "ByKey");
        EXPECT_EQ(Text(outs[6].data()), "first note");
        ASSERT_NE(keys, nullptr);
        EXPECT_STREQ(keys, "k1, k2");
        std::free(keys);
        keys = nullptr;
    }
    const std::string tooLong(70, 'k');
    EXPECT_EQ(Send(1244, {&item, key.data(), field.data(), criteria.data(), style.data(), rule.data(), &locked,
                          &associate, note.data(), tooLong.c_str()},
                   kTarifexModuleCode),
              -1)
        << "a key the split refuses";

    // An item without a link: 1, every output cleared, the page name "0".
    const UID plain = NewFrame(1, PMRect(0, 0, 50, 50));
    item = UIDRef(db, plain);
    EXPECT_EQ(read(591), 1);
    EXPECT_EQ(Text(outs[2].data()), "");
    EXPECT_EQ(Text(pageName.data()), "0");
}

TEST_F(PageItemRequestsHost, ARecordNumberBecomesTheKeyOfEveryLinkOfTheItem)
{
    const std::vector<uint8> key = Pascal("old"), field = Pascal("A"), none = Pascal("");
    const uint8 locked = 0;
    ASSERT_EQ(Send(1270, {&item, key.data(), field.data(), none.data(), none.data(), &locked}), 0);
    const int32 record = 42;
    EXPECT_EQ(Send(1216, {&item, &record}), 0);
    std::vector<uint8> readKey = Pascal("");
    EXPECT_EQ(Send(598, {&item, nullptr, readKey.data()}), 0);
    EXPECT_EQ(Text(readKey.data()), "42");
    int16 number = -1;
    EXPECT_EQ(Send(1278, {&item, &number}), 0);
    EXPECT_EQ(number, 0) << "extraction record A is the definition's first";
    EXPECT_EQ(Send(1216, {&item}), 1);
}

}  // namespace
