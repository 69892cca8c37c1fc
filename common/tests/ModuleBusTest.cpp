// The module bus without a host: the wire layout of the areas, module codes,
// every plug-in's routing table, the router's refusals, and how a sender
// reads the outcome of one request.
#include "common/ModuleBus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<uint32> Codes(const std::string& spaced)
{
    std::vector<uint32> out;
    std::istringstream in(spaced);
    std::string word;
    while (in >> word) {
        EXPECT_EQ(word.size(), 4u) << word;
        char code[5] = {word[0], word[1], word[2], word[3], 0};
        out.push_back(ModuleCode(code));
    }
    return out;
}

}  // namespace

TEST(ModuleBus, FieldsLandAtTheirWireOffsets)
{
    ModuleParams params{};
    params.SetArg(0, &params);
    params.SetArg(25, &params);
    params.Set<int32>(180, 5);
    const uint8* bytes = reinterpret_cast<const uint8*>(&params);
    void* p = nullptr;
    std::memcpy(&p, bytes + ModuleArgOffset(0), sizeof p);
    EXPECT_EQ(p, &params);
    std::memcpy(&p, bytes + 784, sizeof p);
    EXPECT_EQ(p, &params);
    EXPECT_EQ(params.Get<int32>(180), 5);
    EXPECT_EQ(bytes[180], 5);   // native (little-endian) order, as the receivers read it

    ModuleReply reply{};
    reply.SetResult(-6002);
    reply.senderCode = ModuleCode("WZK8");
    EXPECT_EQ(reply.Get<int32>(0), -6002);   // sign-extended into the int32
    EXPECT_EQ(reply.Get<uint32>(360), 0x575A4B38u);
}

TEST(ModuleBus, FourCharacterCodesPutTheFirstCharacterHighest)
{
    EXPECT_EQ(ModuleCode("WZKS"), 0x575A4B53u);
    EXPECT_EQ(ModuleCode("WzkM"), 0x577A6B4Du);
    EXPECT_NE(ModuleCode("WZKL"), ModuleCode("WzkL"));   // case matters: HTTP source vs Tarifex interface
}

TEST(ModuleBus, EveryCodeHasOneInterface)
{
    struct Case {
        const char* code;
        uint32 iid;
    } cases[] = {
        {"WZKS", 0x12D800}, {"WzkF", 0x178C06}, {"WZKf", 0x101E06}, {"WZKh", 0x10FD06}, {"WzkD", 0x183706},
        {"WzkL", 0x1B9B07}, {"WzkM", 0x1B9B08}, {"WZKw", 0xE6306},  {"Wzk6", 0x169B00}, {"WZKk", 0x122100},
        {"WZKE", 0x129A00}, {"WZKK", 0xF4B06},  {"WzkE", 0x11B806}, {"WzkH", 0x1A7300}, {"WZKl", 0xFA406},
        {"WZKj", 0x126B00}, {"WZKL", 0x1DB100}, {"WZKp", 0x14D100}, {"WzkG", 0x182900},
    };
    std::set<uint32> codes;
    for (const Case& c : cases) {
        char code[5] = {c.code[0], c.code[1], c.code[2], c.code[3], 0};
        EXPECT_EQ(ModuleInterfaceID(ModuleCode(code)).Get(), c.iid) << c.code;
        codes.insert(ModuleCode(code));
    }
    EXPECT_EQ(codes.size(), std::size(kModuleRoutes));
    EXPECT_EQ(ModuleInterfaceID(ModuleCode("WZK8")), kInvalidInterfaceID);   // a sender code, not a receiver
    EXPECT_EQ(ModuleInterfaceID(0), kInvalidInterfaceID);
}

TEST(ModuleBus, RoutingTablesKnowTheirPlugInsCodes)
{
    struct Case {
        const char* router;
        ModuleRoutingTable table;
        const char* codes;
    } cases[] = {
        {"vdpcore", kVdpcoreRoutingCodes,
         "WZKE WZKK WZKL WZKS WZKf WZKh WZKj WZKk WZKl WZKp WZKw Wzk6 WzkD WzkE WzkF WzkG"},
        {"scriptlink", kScriptlinkRoutingCodes, "WZKE WZKK WZKL WZKS WZKf WZKj WZKk WZKl WzkF WzkG WzkH WzkL WzkM"},
        {"drivers", kDriverRoutingCodes, "WZKS WZKl WZKw WzkE WzkH WzkM"},
        {"rulebook", kRulebookRoutingCodes, "WZKS WZKl WZKw WzkL WzkM"},
        {"symbol2d", kSymbol2DRoutingCodes, "WZKS WZKl WZKw WzkL WzkM"},
        {"queuelink", kQueuelinkRoutingCodes, "WZKE WZKK WZKS WZKj WZKk WZKl Wzk6 WzkH WzkL WzkM"},
        {"leanjob", kLeanjobRoutingCodes, "WZKl Wzk6 WzkE WzkM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.router);
        const std::vector<uint32> expected = Codes(c.codes);
        const std::set<uint32> want(expected.begin(), expected.end());
        const std::set<uint32> have(c.table.begin(), c.table.end());
        EXPECT_EQ(have.size(), c.table.size()) << "a code is listed twice";
        EXPECT_EQ(have, want);
        for (uint32 code : c.table)
            EXPECT_NE(ModuleInterfaceID(code), kInvalidInterfaceID);
    }
}

TEST(ModuleBus, RouterRefusesWithoutTouchingTheMessage)
{
    // No host runs here, so there is no session; a code outside the table is
    // refused before that matters.
    for (uint32 code : {kRulesModuleCode, kCorvaneModuleCode, ModuleCode("XXXX")}) {
        ModuleMessage m{-2, 401, nullptr, nullptr};
        EXPECT_EQ(RouteModuleMessage(kVdpcoreRoutingCodes, code, 0, &m), -1);
        EXPECT_EQ(m.status, -2);
        EXPECT_EQ(m.requestCode, 401);
    }
}

namespace {

// A router that stands in for a receiver: answers what the case says.
struct FakeOutcome {
    int32 routed;
    int32 status;
    int32 result;
};
FakeOutcome gFake;
ModuleMessage* gSeen = nullptr;

int32 FakeRouter(uint32, int32, ModuleMessage* m)
{
    gSeen = m;
    if (gFake.routed != 0)
        return gFake.routed;
    m->status = gFake.status;
    if (m->reply)
        static_cast<ModuleReply*>(m->reply)->result = gFake.result;
    return 0;
}

}  // namespace

TEST(ModuleBus, RequestStartsZeroedAndPreset)
{
    ModuleRequest request(401, kModuleProbeStatusPreset);
    EXPECT_EQ(request.Message().status, -2);
    EXPECT_EQ(request.Message().requestCode, 401);
    EXPECT_EQ(request.Message().reply, &request.Reply());
    EXPECT_EQ(request.Message().params, &request.Params());
    const uint8* reply = reinterpret_cast<const uint8*>(&request.Reply());
    const uint8* params = reinterpret_cast<const uint8*>(&request.Params());
    EXPECT_EQ(std::count(reply, reply + sizeof(ModuleReply), 0), long(sizeof(ModuleReply)));
    EXPECT_EQ(std::count(params, params + sizeof(ModuleParams), 0), long(sizeof(ModuleParams)));
    EXPECT_EQ(ModuleRequest(306).Message().status, -1);
}

TEST(ModuleBus, SenderReadsTheOutcome)
{
    struct Case {
        const char* what;
        FakeOutcome outcome;
        int16 replyResult;
        int16 statusResult;
        bool answered;
    } cases[] = {
        {"not routed", {-1, 0, 0}, -1, -1, false},
        {"no receiver took it", {0, -1, 0}, -1708, -1, false},
        {"unknown to the receiver", {0, -1018, 0}, -1708, -1018, false},
        {"taken, failed", {0, 0, -6002}, -6002, 0, true},
        {"taken, succeeded", {0, 0, 0}, 0, 0, true},
        {"receiver's own status", {0, 29446, 0}, -1708, 29446, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gFake = c.outcome;
        ModuleRequest request(1204);
        EXPECT_EQ(request.Send(&FakeRouter, kCorvaneModuleCode), c.outcome.routed);
        EXPECT_EQ(gSeen, &request.Message());
        EXPECT_EQ(request.ReplyResult(), c.replyResult);
        EXPECT_EQ(request.StatusResult(), c.statusResult);
        EXPECT_EQ(request.Answered(), c.answered);
    }
}
