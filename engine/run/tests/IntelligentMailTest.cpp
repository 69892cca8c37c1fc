// The Intelligent Mail and POSTNET encoders: the standard's worked
// examples, the result codes, the character tables, and random codes
// checked against zint's bars (zint -b 85 and -b 40 --dump) as an oracle
// that shares nothing with the encoders.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>

#include "engine/run/BarcodeLinks.h"
#include "common/IntelligentMail.h"
#include "tests/support/ToolRunner.h"
#include "tests/support/ZintOracle.h"

namespace {

constexpr const char* kTracking = "01234567094987654321";

std::string Encode(const char* tracking, const char* routing, int32* result = nullptr)
{
    char out[kIMBarCount + 1];
    std::memset(out, '?', sizeof out);
    const int32 r = EncodeIntelligentMailBarcode(tracking, routing, out);
    if (result)
        *result = r;
    return r == kIMEncoded ? std::string(out) : std::string();
}

using test_support::ZintPostnetDigits;

std::string ZintLetters(const std::string& tracking, const std::string& routing)
{
    return test_support::ZintIntelligentMailLetters(tracking, routing);
}

TEST(IntelligentMail, TheStandardsWorkedExamplesAndTheSelfTestOnce)
{
    struct Case {
        const char* routing;
        const char* bars;
    } cases[] = {
        {"", "ATTFATTDTTADTAATTDTDTATTDAFDDFADFDFTFFFFFTATFAAAATDFFTDAADFTFDTDT"},
        {"01234", "DTTAFADDTTFTDTFTFDTDDADADAFADFATDDFTAAAFDTTADFAAATDFDTDFADDDTDFFT"},
        {"012345678", "ADFTTAFDTTTTFATTADTAAATFTFTATDAAAFDDADATATDTDTTDFDTDATADADTDFFTFA"},
        {"01234567891", "AADTFFDFTDADTAADAATFDTDDAAADDTDTTDAFADADDDTFFFDDTTTADFAAADFTDAADA"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Encode(kTracking, c.routing), c.bars) << c.routing;
    const int32 runs = IntelligentMailSelfTestRuns();
    EXPECT_GE(runs, 1);
    Encode(kTracking, "01234");
    EXPECT_EQ(IntelligentMailSelfTestRuns(), runs) << "a passed self-test is not run again";
}

TEST(IntelligentMail, ResultCodes)
{
    struct Case {
        const char* tracking;
        const char* routing;
        int32 result;
    } cases[] = {
        {"0123456709498765432", "", kIMTrackingLength},
        {"012345670949876543210", "", kIMTrackingLength},
        {"05234567094987654321", "", kIMTrackingSecondDigit},
        {"0123456709498765432A", "", kIMTrackingNotDigits},
        {"0523456709498765432A", "", kIMTrackingNotDigits},   // the digit test comes first
        {kTracking, "1234", kIMRoutingLength},
        {kTracking, "123456", kIMRoutingLength},
        {kTracking, "123456789012", kIMRoutingLength},
        {kTracking, "12a45", kIMRoutingNotDigits},
        {nullptr, "", kIMNoTracking},
        {kTracking, nullptr, kIMNoRouting},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.tracking ? c.tracking : "null") << " / " << (c.routing ? c.routing : "null"));
        int32 result = -1;
        EXPECT_EQ(Encode(c.tracking, c.routing, &result), "");
        EXPECT_EQ(result, c.result);
    }
    EXPECT_EQ(EncodeIntelligentMailBarcode(kTracking, "", nullptr), kIMNoOutput);
}

TEST(IntelligentMail, BothCharacterTablesAreCompleteWithTheirPalindromesLast)
{
    Encode(kTracking, "");
    struct Case {
        int32 n, size, palindromes;
    } cases[] = {{5, kIMTable5Size, 15}, {2, kIMTable2Size, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        const int32* table = IntelligentMailTable(c.n);
        ASSERT_NE(table, nullptr);
        std::set<int32> seen;
        auto reverse = [](int32 v) {
            int32 r = 0;
            for (int32 b = 0; b < 13; ++b)
                if (v & (1 << b))
                    r |= 1 << (12 - b);
            return r;
        };
        for (int32 i = 0; i < c.size; ++i) {
            EXPECT_EQ(__builtin_popcount(unsigned(table[i])), c.n) << i;
            EXPECT_TRUE(seen.insert(table[i]).second) << i;
            EXPECT_EQ(reverse(table[i]) == table[i], i >= c.size - c.palindromes) << i;
        }
        std::vector<int32> fresh(size_t(c.size));
        EXPECT_TRUE(InitIntelligentMailTable(fresh.data(), c.n, c.size));
        EXPECT_FALSE(InitIntelligentMailTable(fresh.data(), c.n, c.size - 1)) << "a short table is not complete";
    }
}

TEST(IntelligentMail, RandomCodesGiveZintsBarsAndPostnetGivesZintsDigits)
{
    std::mt19937 random(20240307);
    auto digits = [&](size_t n, int max = 9) {
        std::string s;
        for (size_t i = 0; i < n; ++i)
            s += char('0' + std::uniform_int_distribution<int>(0, max)(random));
        return s;
    };
    const size_t kRoutingLengths[] = {0, 5, 9, 11};
    for (int k = 0; k < 200; ++k) {
        const std::string tracking = digits(1) + digits(1, 4) + digits(18);
        const std::string routing = digits(kRoutingLengths[random() % 4]);
        SCOPED_TRACE(tracking + "-" + routing);
        EXPECT_EQ(Encode(tracking.c_str(), routing.c_str()), ZintLetters(tracking, routing));
        if (!routing.empty()) {
            Str255 s = {0};
            s[0] = uint8(routing.size());
            std::memcpy(s + 1, routing.data(), routing.size());
            ASSERT_EQ(EncodePostnetBarcode(s), 0);
            const std::string encoded(reinterpret_cast<const char*>(s + 1), s[0]);
            EXPECT_EQ(encoded, "/" + ZintPostnetDigits(routing) + "/");
        }
    }
}

}  // namespace
