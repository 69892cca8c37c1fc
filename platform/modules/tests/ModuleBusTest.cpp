// Requests through the real module bus of a started host: the joined-data
// module ('WZKp', request 1320) loaded as a plug-in, and the test receivers
// (tests/plugins/busstubs.cpp) answering the rules, copy-fit, 2D bar-code and
// group-picture requests of the merge in their plug-ins' wire formats.
#include <cstring>
#include <string>

#include "common/ModuleBus.h"
#include "platform/host/Documents.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/UIDRef.h"
#include "tests/support/HostFixture.h"

namespace {

using SetPartsFn = void (*)(const void*, uint32_t, int32_t, const char* const[3], const int32_t[3]);

// The module keys its data on the database address and the UID only.
IDataBase* const kDatabase = reinterpret_cast<IDataBase*>(uintptr_t(0x5000));

// The tests send numbered requests through the host's module bus and check both the memory handed
// back and what the receivers noted. SetUp starts the host with its two plug-ins and then looks up
// what they export. For the joined-data module, Set stores parts and Ask requests them, copying
// the reply into this struct. For the test receivers, Answer arranges the reply before Send, and
// Last shows what arrived. Delivery and outcome are separate: Send gives 0 even where the
// request's Status tells of a refusal.
struct Joined {
    int32 status = 0;
    std::string parts[3];
    bool nullParts[3] = {false, false, false};
};

class OutsideModules : public test_support::BusStubsHost {
protected:
    OutsideModules() : BusStubsHost("modules-bus") {}
    // The order matters: the symbols can be looked up only once StartHost has loaded the plug-ins.
    // googletest skips the test body after a fatal failure here, so the tests use setParts without
    // a null check.
    void SetUp() override
    {
        BusStubsHost::SetUp();
        ASSERT_TRUE(StartHost({"joineddatamodule.so", "busstubs.so"}));
        ASSERT_TRUE(FindStubs());
        setParts = reinterpret_cast<SetPartsFn>(Symbol("joineddatamodule.so", "JoinedDataModuleSetParts"));
        ASSERT_NE(setParts, nullptr);
    }
    static int32 Send(ModuleRequest& r, uint32 code) { return r.Send(kVdpcoreRoutingCodes, code); }

    Joined Ask(UID item, int32 record, IDataBase* db = kDatabase)
    {
        const UIDRef ref(db, item);
        // The blocks start as a non-null value that is never read through, and the lengths as -1.
        // A null block afterwards therefore proves that the module wrote it.
        Ptr blocks[3] = {Ptr(1), Ptr(1), Ptr(1)};   // the module clears them
        int32 lengths[3] = {-1, -1, -1};
        ModuleRequest r(1320, kModuleUnknownRequest);
        r.SetArg(0, &ref);
        r.SetArg(1, &record);
        for (int k = 0; k < 3; ++k) {
            // Arguments 2, 4 and 6 take the blocks, and 3, 5 and 7 their lengths. Part k = 1, for
            // example, uses arguments 4 and 5.
            r.SetArg(2 + 2 * k, &blocks[k]);
            r.SetArg(3 + 2 * k, &lengths[k]);
        }
        EXPECT_EQ(Send(r, kLinkDataModuleCode), 0);
        Joined j;
        j.status = r.Status();
        for (int k = 0; k < 3; ++k) {
            j.nullParts[k] = blocks[k] == nullptr;
            // Copying by length and not up to the first zero byte keeps a part such as a, zero, b
            // whole at three bytes.
            if (blocks[k] && lengths[k] > 0)
                j.parts[k].assign(blocks[k], size_t(lengths[k]));
        }
        return j;
    }
    void Set(UID item, int32 record, const char* a, const char* b, const char* c, const int32* lengths = nullptr)
    {
        const char* parts[3] = {a, b, c};
        setParts(kDatabase, item, record, parts, lengths);
    }

    SetPartsFn setParts = nullptr;
};

TEST_F(OutsideModules, JoinedDataAnswersTheItemsThreePartsForTheRecord)
{
    // Length 3 takes in the zero byte inside the first part, where measuring it as a C string
    // would stop after one character. The two parts given -1 come back as their whole C strings.
    const int32 withZero[3] = {3, -1, -1};
    Set(42, 3, "a\0b", "middle", "", withZero);
    Set(42, -1, "any", "", "record");
    Joined j = Ask(42, 3);
    EXPECT_EQ(j.status, 0);
    EXPECT_EQ(j.parts[0], std::string("a\0b", 3));
    EXPECT_EQ(j.parts[1], "middle");
    // The parts stored for record -1 have "record" in third place, yet null is expected here. The
    // fallback works on a record's whole set of parts and does not fill single empty ones.
    EXPECT_TRUE(j.nullParts[2]);   // an empty part is no block
    // A record without parts of its own takes those of every record.
    j = Ask(42, 7);
    EXPECT_EQ(j.status, 0);
    EXPECT_EQ(j.parts[0] + "|" + j.parts[1] + "|" + j.parts[2], "any||record");
    // Another item, or the same UID in another database: no joined data.
    EXPECT_EQ(Ask(43, 3).status, 1);
    EXPECT_EQ(Ask(42, 3, reinterpret_cast<IDataBase*>(uintptr_t(0x6000))).status, 1);
    // The blocks are cleared as well when there is no joined data, so a caller does not keep the
    // pointer it passed in.
    EXPECT_TRUE(Ask(43, 3).nullParts[0]);
    // Forgetting the every-record parts leaves record 3's.
    Set(42, -1, nullptr, nullptr, nullptr);
    EXPECT_EQ(Ask(42, 7).status, 1);
    EXPECT_EQ(Ask(42, 3).parts[1], "middle");
}

TEST_F(OutsideModules, JoinedDataRefusesOtherRequestsAndMissingArguments)
{
    // Record 3 of the item has data, so the refusals below come from the request number or the
    // absent arguments and not from a lack of parts.
    Set(42, 3, "x", "y", "z");
    ModuleRequest other(1321, kModuleUnknownRequest);
    EXPECT_EQ(Send(other, kLinkDataModuleCode), 0);
    EXPECT_EQ(other.Status(), kModuleUnknownRequest);
    const UIDRef ref(kDatabase, 42);
    int32 record = 3;
    Ptr block = nullptr;
    int32 length = 0;
    ModuleRequest partial(1320, kModuleUnknownRequest);
    partial.SetArg(0, &ref);
    partial.SetArg(1, &record);
    partial.SetArg(2, &block);
    partial.SetArg(3, &length);   // parts 2 and 3 have no outs
    EXPECT_EQ(Send(partial, kLinkDataModuleCode), 0);
    EXPECT_EQ(partial.Status(), kModuleUnknownRequest);
    EXPECT_EQ(block, nullptr);
}

// Rules: 2006 fills the match list from the answer; the deferred actions
// hand their range, record, action text and rule name.
TEST_F(OutsideModules, RulesReceiverAnswersFrameRulesAndDeferredActions)
{
    // The receiver reads raw memory, so the offsets are the contract: the record number lies at
    // byte 0 of the request and the item's UID at byte 24.
    uint8 request[1608] = {0};
    const int32 record = 12, uid = 77;
    std::memcpy(request, &record, 4);
    std::memcpy(request + 24, &uid, 4);
    // A 2-byte count is followed by room for 33 entries of 2054 bytes, 67784 bytes in all. The
    // buffer is static to keep it off the stack. An entry holds its kind in the first two bytes
    // and its text from byte 4, so the second entry starts at 2056 and its text at 2060.
    static uint8 matches[2 + 33 * 2054];
    std::memset(matches, 0, sizeof matches);
    int16 preflight = 1;
    uint8 args[208] = {0};
    // This stores the pointer itself in the argument record, not the bytes it points to: p is a
    // parameter of the lambda, and its own address is what memcpy reads.
    auto put = [&](size_t at, const void* p) { std::memcpy(args + at, &p, sizeof p); };
    put(136, request);
    put(144, matches);
    put(160, &preflight);
    // The answer text lists two matches split by a semicolon, each a kind, a colon and a text. It
    // must come back as 30 with "3" and 11 with "Bold".
    Answer(kRulesModuleCode, 2006, 0, 0, "30:3;11:Bold");
    ModuleRequest apply(2006, kModuleUnknownRequest);
    apply.UseRecord(args);
    EXPECT_EQ(Send(apply, kRulesModuleCode), 0);
    EXPECT_EQ(apply.Status(), 0);
    EXPECT_EQ(Last(kRulesModuleCode).numbers[0], uid);
    EXPECT_EQ(Last(kRulesModuleCode).numbers[1], record);
    EXPECT_EQ(Last(kRulesModuleCode).numbers[2], 1);
    int16 count = 0, kind = 0;
    std::memcpy(&count, matches, 2);
    ASSERT_EQ(count, 2);
    std::memcpy(&kind, matches + 2, 2);
    EXPECT_EQ(kind, 30);
    EXPECT_STREQ(reinterpret_cast<const char*>(matches + 2 + 4), "3");
    std::memcpy(&kind, matches + 2 + 2054, 2);
    EXPECT_EQ(kind, 11);
    EXPECT_STREQ(reinterpret_cast<const char*>(matches + 2 + 2054 + 4), "Bold");

    // The three codes share one argument layout. Only 2037 is answered with -5, which shows that a
    // negative status reaches the sender unchanged.
    for (int32 code : {2022, 2023, 2037}) {
        SCOPED_TRACE(code);
        uint8 deferred[208] = {0};
        const char* action = "Headline";
        // A Pascal string: the first byte is the length, 5. The hex escape ends before the P
        // because P is not a hex digit.
        const uint8 rule[] = "\x05Price";
        const int32 start = 4, end = 9, rec = 3;
        const void* model = reinterpret_cast<const void*>(uintptr_t(0x7000));
        // Unlike put above, this copies the n bytes found at p, so a pointer field needs the
        // address of a pointer variable.
        auto set = [&](size_t at, const void* p, size_t n) { std::memcpy(deferred + at, p, n); };
        set(112, &model, 8);
        set(120, &start, 4);
        set(124, &end, 4);
        set(36, &rec, 4);
        set(80, &action, 8);
        // An array has no pointer variable whose address could be passed, so one is made for the
        // rule name.
        const uint8* rulePtr = rule;
        set(64, &rulePtr, 8);
        Answer(kRulesModuleCode, code, code == 2037 ? -5 : 0);
        ModuleRequest r(code, kModuleUnknownRequest);
        r.UseRecord(deferred);
        EXPECT_EQ(Send(r, kRulesModuleCode), 0);
        EXPECT_EQ(r.Status(), code == 2037 ? -5 : 0);
        const BusStubCall& call = Last(kRulesModuleCode);
        EXPECT_EQ(call.requestCode, code);
        EXPECT_EQ(call.numbers[0], start);
        EXPECT_EQ(call.numbers[1], end);
        EXPECT_EQ(call.numbers[2], rec);
        EXPECT_EQ(call.numbers[3], 1);
        EXPECT_STREQ(call.text, "Headline");
        EXPECT_STREQ(call.text2, "Price");
    }
}

TEST_F(OutsideModules, CopyFitAnd2DBarCodeReceiversAnswerTheirRecords)
{
    for (int32 code : {913, 900}) {
        SCOPED_TRACE(code);
        // The record is zeroed anew for each code, so the 1 or 2 read from its first two bytes can
        // only come from the receiver. That result is separate from the status, which is 0 both
        // times.
        uint8 record[360] = {0};
        const void* db = kDatabase;
        const int32 uid = 55;
        std::memcpy(record + 344, &db, 8);
        std::memcpy(record + 352, &uid, 4);
        Answer(kTextrimModuleCode, code, 0, code == 900 ? 2 : 1);
        ModuleRequest r(code);
        r.UseRecord(record);
        r.WithoutParams();
        EXPECT_EQ(Send(r, kTextrimModuleCode), 0);
        EXPECT_EQ(r.Status(), 0);
        int16 result = 0;
        std::memcpy(&result, record, 2);
        EXPECT_EQ(result, code == 900 ? 2 : 1);
        EXPECT_EQ(Last(kTextrimModuleCode).numbers[0], uid);
        EXPECT_EQ(Last(kTextrimModuleCode).numbers[1], 1);
    }

    const UIDRef frame(kDatabase, 66);
    const char data[] = "QR data";
    // The length counts the seven characters of the data without the ending zero.
    const int32 length = 7;
    const uint8 flag1 = 1, flag2 = 0;
    Answer(kBarcode2DModuleCode, 1334, 0, 9);
    ModuleRequest r(1334);
    r.SetSenderCode(kEngineSenderCode);
    r.SetArg(0, &frame);
    r.SetArg(1, data);
    r.SetArg(2, &length);
    r.SetArg(3, &flag1);
    r.SetArg(4, &flag2);
    EXPECT_EQ(Send(r, kBarcode2DModuleCode), 0);
    // This answer comes back as the reply's result, not through the record as for 913 and 900.
    EXPECT_EQ(r.ReplyResult(), 9);
    const BusStubCall& call = Last(kBarcode2DModuleCode);
    EXPECT_EQ(call.requestCode, 1334);
    EXPECT_EQ(call.numbers[0], 66);
    EXPECT_EQ(call.numbers[1], 1);
    EXPECT_EQ(call.numbers[2], 0);
    EXPECT_EQ(call.numbers[3], 7);
    EXPECT_STREQ(call.text, "QR data");
    EXPECT_STREQ(call.text2, "sender 575a4b38");
}

// 58 tells which items are placed group pictures; 59 deletes one with the
// host's delete command, which undo takes back.
TEST_F(OutsideModules, GroupPictureReceiverTellsAndDeletesPlacedGroups)
{
    UIDRef doc;
    ASSERT_EQ(host::NewDocument(&doc), kSuccess);
    const UID page = host::PageUID(doc, 0);
    // The two frames lie side by side without overlapping, so deleting one has no bearing on the
    // other's place.
    const UID group = host::CreateGraphicFrame(doc, page, PMRect(10, 10, 50, 50));
    const UID plain = host::CreateGraphicFrame(doc, page, PMRect(60, 10, 90, 50));
    Answer(kMontageModuleCode, 58, 0, 0, (std::to_string(group) + ",999").c_str());
    for (UID item : {group, plain}) {
        const UIDRef ref(doc.db, item);
        // Starting at 7, which is neither expected answer, proves that the receiver writes both
        // flags for the plain frame too and does not merely leave them at 0.
        uint8 placed = 7, ofFrame = 7;
        ModuleRequest r(58, kModuleUnknownRequest);
        r.SetArg(0, &ref);
        r.SetArg(1, &placed);
        r.SetArg(2, &ofFrame);
        EXPECT_EQ(Send(r, kMontageModuleCode), 0);
        EXPECT_EQ(r.Status(), 0);
        EXPECT_EQ(placed, item == group ? 1 : 0);
        EXPECT_EQ(ofFrame, item == group ? 1 : 0);
    }
    const UIDRef ref(doc.db, group);
    ModuleRequest del(59, kModuleUnknownRequest);
    del.SetArg(0, &ref);
    EXPECT_EQ(Send(del, kMontageModuleCode), 0);
    EXPECT_EQ(del.Status(), 0);
    EXPECT_FALSE(doc.db->IsValidUID(group));
    EXPECT_TRUE(doc.db->IsValidUID(plain));
    // A refusal deletes nothing.
    Answer(kMontageModuleCode, 59, -3);
    const UIDRef plainRef(doc.db, plain);
    ModuleRequest refused(59, kModuleUnknownRequest);
    refused.SetArg(0, &plainRef);
    EXPECT_EQ(Send(refused, kMontageModuleCode), 0);
    EXPECT_EQ(refused.Status(), -3);
    EXPECT_TRUE(doc.db->IsValidUID(plain));
}

}  // namespace
