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
#include "engine/run/IntelligentMail.h"
#include "tests/support/ToolRunner.h"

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

// The rows of zint's dump as module bits: every other module is a bar.
std::vector<std::string> DumpRows(const std::string& out)
{
    std::vector<std::string> rows;
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos)
            end = out.size();
        std::string bits;
        const std::string line = out.substr(at, end - at);
        size_t p = 0;
        while (p < line.size()) {
            size_t q = line.find(' ', p);
            if (q == std::string::npos)
                q = line.size();
            const std::string hex = line.substr(p, q - p);
            for (char h : hex) {
                const int v = std::stoi(std::string(1, h), nullptr, 16);
                for (int b = 3; b >= 0; --b)
                    bits += ((v >> b) & 1) ? '1' : '0';
            }
            p = q + 1;
        }
        if (!bits.empty())
            rows.push_back(bits);
        at = end + 1;
    }
    return rows;
}

// zint's Intelligent Mail bars as letters: top row ascenders, bottom row
// descenders.
std::string ZintLetters(const std::string& tracking, const std::string& routing)
{
    const std::string data = routing.empty() ? tracking : tracking + "-" + routing;
    const test_support::ToolRun run = test_support::RunToolCollecting({"zint", "-b", "85", "--dump", "-d", data});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> rows = DumpRows(run.out);
    if (rows.size() != 3)
        return "bad dump: " + run.out;
    std::string letters;
    for (size_t bar = 0; bar < kIMBarCount; ++bar) {
        const bool ascender = rows[0][2 * bar] == '1';
        const bool descender = rows[2][2 * bar] == '1';
        letters += ascender && descender ? 'F' : ascender ? 'A' : descender ? 'D' : 'T';
    }
    return letters;
}

// zint's POSTNET bars read back as digits (weights 7, 4, 2, 1, 0; 11 is 0).
std::string ZintPostnetDigits(const std::string& digits)
{
    const test_support::ToolRun run = test_support::RunToolCollecting({"zint", "-b", "40", "--dump", "-d", digits});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> rows = DumpRows(run.out);
    if (rows.size() != 2)
        return "bad dump";
    std::string tall;
    for (size_t m = 0; m < rows[1].size(); m += 2)
        if (rows[1][m] == '1')
            tall += rows[0][m];
    // Frame bars at both ends.
    std::string out;
    static const int kWeights[5] = {7, 4, 2, 1, 0};
    for (size_t d = 1; d + 5 < tall.size(); d += 5) {
        int v = 0;
        for (int k = 0; k < 5; ++k)
            v += tall[d + size_t(k)] == '1' ? kWeights[k] : 0;
        out += char('0' + (v == 11 ? 0 : v));
    }
    return out;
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
