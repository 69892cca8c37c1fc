// The USPS Intelligent Mail encoder (see IntelligentMail.h).
#include "common/IntelligentMail.h"

#include <cstring>

namespace {

using uint128 = unsigned __int128;

int32 gTable5[kIMTable5Size];
int32 gTable2[kIMTable2Size];
bool gTable5Ready = false;
bool gTable2Ready = false;
bool gSelfTestPassed = false;
int32 gSelfTestRuns = 0;

// For each bar: the character and bit of its descender, then of its
// ascender (characters A to J as 0 to 9, bit 0 the lowest).
struct barMapping {
    uint8 descenderChar, descenderBit, ascenderChar, ascenderBit;
};
constexpr barMapping kBars[kIMBarCount] = {
    {7, 2, 4, 3}, {1, 10, 0, 0}, {9, 12, 2, 8}, {5, 5, 6, 11}, {8, 9, 3, 1}, {0, 1, 5, 12},
    {2, 5, 1, 8}, {4, 4, 9, 11}, {6, 3, 8, 10}, {3, 9, 7, 6}, {5, 11, 1, 4}, {8, 5, 2, 12},
    {9, 10, 0, 2}, {7, 1, 6, 7}, {3, 6, 4, 9}, {0, 3, 8, 6}, {6, 4, 2, 7}, {1, 1, 9, 9},
    {7, 10, 5, 2}, {4, 0, 3, 8}, {6, 2, 0, 4}, {8, 11, 1, 0}, {9, 8, 3, 12}, {2, 6, 7, 7},
    {5, 1, 4, 10}, {1, 12, 6, 9}, {7, 3, 8, 0}, {5, 8, 9, 7}, {4, 6, 2, 10}, {3, 4, 0, 5},
    {8, 4, 5, 7}, {7, 11, 1, 9}, {6, 0, 9, 6}, {0, 6, 4, 8}, {2, 1, 3, 2}, {5, 9, 8, 12},
    {4, 11, 6, 1}, {9, 5, 7, 4}, {3, 3, 1, 2}, {0, 7, 2, 0}, {1, 3, 4, 1}, {6, 10, 3, 5},
    {8, 7, 9, 4}, {2, 11, 5, 6}, {0, 8, 7, 12}, {4, 2, 8, 1}, {5, 10, 3, 0}, {9, 3, 0, 9},
    {6, 5, 2, 4}, {7, 8, 1, 7}, {5, 0, 4, 5}, {2, 3, 0, 10}, {6, 12, 9, 2}, {3, 11, 1, 6},
    {8, 8, 7, 9}, {5, 4, 0, 11}, {1, 5, 2, 2}, {9, 1, 4, 12}, {8, 3, 6, 6}, {7, 0, 3, 7},
    {4, 7, 7, 5}, {0, 12, 1, 11}, {2, 9, 9, 0}, {6, 8, 5, 3}, {3, 10, 8, 2},
};

// The worked examples of the standard: one tracking code with each routing
// length, and the bars it publishes for them.
struct selfTestCase {
    const char* routing;
    const char* bars;
};
constexpr const char* kSelfTestTracking = "01234567094987654321";
constexpr selfTestCase kSelfTest[] = {
    {"", "ATTFATTDTTADTAATTDTDTATTDAFDDFADFDFTFFFFFTATFAAAATDFFTDAADFTFDTDT"},
    {"01234", "DTTAFADDTTFTDTFTFDTDDADADAFADFATDDFTAAAFDTTADFAAATDFDTDFADDDTDFFT"},
    {"012345678", "ADFTTAFDTTTTFATTADTAAATFTFTATDAAAFDDADATATDTDTTDFDTDATADADTDFFTFA"},
    {"01234567891", "AADTFFDFTDADTAADAATFDTDDAAADDTDTTDAFADADDDTFFFDDTTTADFAAADFTDAADA"},
};

bool AllDigits(const char* s, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    return true;
}

uint128 Digits(const char* s, size_t n)
{
    uint128 v = 0;
    for (size_t i = 0; i < n; ++i)
        v = v * 10 + uint128(s[i] - '0');
    return v;
}

// The 11-bit frame check sequence of the 102 bits (13 bytes, the top two
// bits of the first unused), generator 0xF35.
int32 FrameCheckSequence(const uint8 bytes[13])
{
    constexpr int32 kGenerator = 0x0F35;
    int32 fcs = 0x07FF;
    auto step = [&](int32 data, int32 bits) {
        for (int32 b = 0; b < bits; ++b) {
            fcs = ((fcs ^ data) & 0x400) ? ((fcs << 1) ^ kGenerator) : (fcs << 1);
            fcs &= 0x7FF;
            data <<= 1;
        }
    };
    step(int32(bytes[0]) << 5, 6);
    for (int32 i = 1; i < 13; ++i)
        step(int32(bytes[i]) << 3, 8);
    return fcs;
}

bool SelfTest()
{
    ++gSelfTestRuns;
    char out[kIMBarCount + 1];
    for (const selfTestCase& c : kSelfTest) {
        if (EncodeIntelligentMailBarcodeCore(kSelfTestTracking, c.routing, out) != kIMEncoded ||
            std::strcmp(out, c.bars) != 0)
            return false;
    }
    return true;
}

}  // namespace

bool InitIntelligentMailTable(int32* table, int32 n, int32 size)
{
    if (!table || size <= 0)
        return false;
    int32 front = 0;
    int32 back = size - 1;
    for (int32 v = 0; v < 8192; ++v) {
        if (__builtin_popcount(unsigned(v)) != n)
            continue;
        int32 r = 0;
        for (int32 bit = 0; bit < 13; ++bit)
            if (v & (1 << bit))
                r |= 1 << (12 - bit);
        if (v < r) {
            if (front + 1 > back)
                return false;
            table[front++] = v;
            table[front++] = r;
        } else if (v == r) {
            if (back < front)
                return false;
            table[back--] = v;
        }
    }
    return front == back + 1;
}

int32 EncodeIntelligentMailBarcodeCore(const char* tracking, const char* routing, char* out)
{
    if (!tracking)
        return kIMNoTracking;
    if (!routing)
        return kIMNoRouting;
    if (!out)
        return kIMNoOutput;
    const size_t routingLength = strnlen(routing, 12);
    if (routingLength >= 12)
        return kIMRoutingLength;

    // Step 1: the routing code offset by its length's range, then the
    // tracking digits (the second one in base 5).
    uint128 value = 0;
    switch (routingLength) {
    case 0:
        break;
    case 5:
        value = Digits(routing, 5) + 1;
        break;
    case 9:
        value = Digits(routing, 9) + 100000 + 1;
        break;
    case 11:
        value = Digits(routing, 11) + 1000000000 + 100000 + 1;
        break;
    default:
        return kIMBinaryConversionFailed;
    }
    if (strnlen(tracking, 21) != 20 || !AllDigits(tracking, 20))
        return kIMBinaryConversionFailed;
    value = value * 10 + uint128(tracking[0] - '0');
    value = value * 5 + uint128(tracking[1] - '0');
    for (int32 i = 2; i < 20; ++i)
        value = value * 10 + uint128(tracking[i] - '0');
    if (value >> 102)
        return kIMBinaryConversionFailed;

    // Step 2: the frame check sequence over the 13 big-endian bytes.
    uint8 bytes[13];
    for (int32 i = 12; i >= 0; --i)
        bytes[12 - i] = uint8(value >> (8 * i));
    const int32 fcs = FrameCheckSequence(bytes);

    // Steps 3 and 4: ten codewords.
    int32 codewords[10];
    codewords[9] = int32(value % 636);
    value /= 636;
    for (int32 i = 8; i >= 1; --i) {
        codewords[i] = int32(value % 1365);
        value /= 1365;
    }
    if (value > 658)
        return kIMCodewordConversionFailed;
    codewords[0] = int32(value);
    codewords[9] *= 2;
    if (fcs & 0x400)
        codewords[0] += 659;

    // Step 5: characters, inverted by the other ten check bits.
    if (!gTable5Ready)
        gTable5Ready = InitIntelligentMailTable(gTable5, 5, kIMTable5Size);
    if (!gTable2Ready)
        gTable2Ready = InitIntelligentMailTable(gTable2, 2, kIMTable2Size);
    if (!gTable5Ready || !gTable2Ready)
        return kIMTableFailed;
    int32 characters[10];
    for (int32 i = 0; i < 10; ++i) {
        const int32 cw = codewords[i];
        if (cw < 0 || cw >= kIMTable5Size + kIMTable2Size)
            return kIMCharacterRange;
        characters[i] = cw < kIMTable5Size ? gTable5[cw] : gTable2[cw - kIMTable5Size];
        if (fcs & (1 << i))
            characters[i] = ~characters[i] & 0x1FFF;
    }

    // Step 6: bars.
    for (int32 b = 0; b < kIMBarCount; ++b) {
        const barMapping& m = kBars[b];
        const bool descender = (characters[m.descenderChar] >> m.descenderBit) & 1;
        const bool ascender = (characters[m.ascenderChar] >> m.ascenderBit) & 1;
        out[b] = ascender && descender ? 'F' : ascender ? 'A' : descender ? 'D' : 'T';
    }
    out[kIMBarCount] = 0;
    return kIMEncoded;
}

int32 EncodeIntelligentMailBarcode(const char* tracking, const char* routing, char* out)
{
    if (!gSelfTestPassed) {
        if (!SelfTest())
            return kIMSelfTestFailed;
        gSelfTestPassed = true;
    }
    if (!tracking)
        return kIMNoTracking;
    if (!routing)
        return kIMNoRouting;
    if (!out)
        return kIMNoOutput;
    const size_t trackingLength = strnlen(tracking, 21);
    if (trackingLength != 20)
        return kIMTrackingLength;
    if (!AllDigits(tracking, 20))
        return kIMTrackingNotDigits;
    if (tracking[1] > '4')
        return kIMTrackingSecondDigit;
    const size_t routingLength = strnlen(routing, 12);
    if (routingLength != 0 && routingLength != 5 && routingLength != 9 && routingLength != 11)
        return kIMRoutingLength;
    if (!AllDigits(routing, routingLength))
        return kIMRoutingNotDigits;
    return EncodeIntelligentMailBarcodeCore(tracking, routing, out);
}

int32 IntelligentMailSelfTestRuns() { return gSelfTestRuns; }

const int32* IntelligentMailTable(int32 n)
{
    if (n == 5)
        return gTable5Ready ? gTable5 : nullptr;
    if (n == 2)
        return gTable2Ready ? gTable2 : nullptr;
    return nullptr;
}
