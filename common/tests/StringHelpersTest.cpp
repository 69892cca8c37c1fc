// Byte, Pascal-string, C-string and host-string helpers.
#include "common/StringHelpers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/mac/MacMemory.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/StringTables.h"

namespace {

using PStr = std::array<uint8, 256>;

// The text must be at most 255 bytes: the length byte cannot count more, and the array has room
// for just 255 after it. The zero-initialised array leaves zeros behind the text.
PStr P(const std::string& s)
{
    PStr p{};
    p[0] = uint8(s.size());
    std::memcpy(p.data() + 1, s.data(), s.size());
    return p;
}

// The length byte alone bounds the result, so embedded zeros are kept and sentinel bytes behind
// the text never show up in a comparison.
std::string S(ConstStringPtr p)
{
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

std::string S(const PStr& p)
{
    return S(p.data());
}

// A Pascal buffer whose bytes past the text are a sentinel, to catch writes
// beyond what a helper may touch.
PStr Sentinel()
{
    PStr p;
    // The length byte is filled too. Until a helper sets it, S() reads a length of 165, so a
    // helper that forgets the length fails the test as surely as one that writes too far.
    p.fill(0xA5);
    return p;
}

// Restores normal allocation however a test ends.
struct AllocationFailure {
    AllocationFailure(long skip, long count) { macmem::FailAllocations(skip, count); }
    // The failure setting outlives the call that made it, so tests put this object in an inner
    // block: blocks needed by the test are allocated before it, and checks and clean-up after it
    // run with normal allocation.
    ~AllocationFailure() { macmem::FailAllocations(0, 0); }
};

}   // namespace

// ---- Bytes and blocks -------------------------------------------------------

TEST(ByteHelpers, CopyBytesShiftsWithinOneBuffer)
{
    // Source and destination overlap by seven bytes, the destination lying lower. A copy that
    // always ran from the last byte to the first would overwrite source bytes before reading them.
    char towardsStart[] = "xxx0123456789";
    CopyBytes(towardsStart, towardsStart + 3, 10);
    EXPECT_EQ(std::string(towardsStart, 10), "0123456789");

    // The opposite overlap: a plain first-to-last copy would write '0' at index 3 before reading
    // that place, and end up with "0120120120120" instead.
    char towardsEnd[] = "0123456789xxx";
    CopyBytes(towardsEnd + 3, towardsEnd, 10);
    EXPECT_EQ(std::string(towardsEnd, 13), "0120123456789");
}

TEST(ByteHelpers, ArgumentOrderAndCounts)
{
    char src[] = "abcdef";
    char dst[] = "......";
    MoveBytes(src, dst, 4);   // source first
    EXPECT_STREQ(dst, "abcd..");
    MoveBytes(src, dst, 0);
    // The count is signed and a negative one copies nothing, just like 0. Passed on unchecked as a
    // size_t it would become a huge length.
    MoveBytes(src, dst, -5);
    EXPECT_STREQ(dst, "abcd..");

    CopyBytes(dst, "XY", 2);   // destination first
    EXPECT_STREQ(dst, "XYcd..");
    CopyBytes(dst, "ZZ", 0);
    EXPECT_STREQ(dst, "XYcd..");

    // 0x141 cut to eight bits is 0x41, which is 'A'.
    FillBytes(dst, 0x141, 3);   // the low byte only
    EXPECT_STREQ(dst, "AAAd..");
    FillBytes(dst, 'q', 0);
    ClearBytes(dst + 4, 2);
    // Compared as memory because the string now ends at index 4: a C-string comparison would stop
    // there and never look at the second cleared byte.
    EXPECT_EQ(std::memcmp(dst, "AAAd\0\0", 6), 0);
    ClearBytes(dst, 0);
    EXPECT_EQ(dst[0], 'A');
}

TEST(ByteHelpers, HandleCopiesLeaveHandlesUnlocked)
{
    Handle a = NewHandleClear(8);
    Handle b = NewHandleClear(8);
    ASSERT_TRUE(a && b);
    CopyBytesToHandle(a, "hello", 5);
    EXPECT_EQ(std::string(*a, 5), "hello");
    // Destination first, as in CopyBytes: b receives four bytes of a.
    CopyHandleBytes(b, a, 4);
    EXPECT_EQ(std::string(*b, 4), "hell");
    CopyBytesToHandle(a, "zzzzz", 0);
    EXPECT_EQ(std::string(*a, 5), "hello");

    // A locked handle cannot move; growing both far past their reserve
    // only works when every lock was released.
    SetHandleSize(a, 4096);
    EXPECT_EQ(MemError(), noErr);
    SetHandleSize(b, 4096);
    EXPECT_EQ(MemError(), noErr);
    // The handle is dereferenced afresh after the resize, since growing may have moved the block
    // and a pointer taken earlier would be stale.
    EXPECT_EQ(std::string(*a, 5), "hello");
    DisposeHandle(a);
    DisposeHandle(b);
}

// Padding needs a larger block, so the helper takes the addresses of both pointer and length and
// updates them together. Text that already has the wanted length or more is left as it is, never
// cut.
TEST(ByteHelpers, PadPtrData)
{
    struct Case {
        const char* data;
        int16 newLength;
        char fill;
        bool left;
        const char* expected;
    };
    const Case cases[] = {
        {"42", 5, '0', true, "00042"},
        {"42", 5, '0', false, "42000"},
        {"", 3, '*', true, "***"},
        {"42", 3, ' ', false, "42 "},
        {"abc", 3, '0', true, "abc"},    // not longer: unchanged
        {"abcd", 3, '0', true, "abcd"},  // shorter: unchanged
        {"abc", 0, '0', true, "abc"},
    };
    long live = macmem::LiveBlocks();
    for (const Case& c : cases) {
        int32 length = int32(std::strlen(c.data));
        // For the empty text this asks for a block of zero bytes, so the padding must also work
        // when there is nothing to copy.
        Ptr block = NewPtr(length);
        std::memcpy(block, c.data, size_t(length));
        PadPtrData(&block, &length, c.newLength, c.fill, c.left);
        EXPECT_EQ(std::string(block, size_t(length)), c.expected) << c.data << " to " << c.newLength;
        // The block is exactly as long as the padded text. No terminator is added, which is why
        // the text is read back with its length.
        EXPECT_EQ(GetPtrSize(block), Size(length));
        DisposePtr(block);
    }
    // Only the block the pointer ends up with is disposed of above, so an old block that was
    // replaced but not released would show here as one live block too many.
    EXPECT_EQ(macmem::LiveBlocks(), live);
}

// Running out of memory is not reported to the caller. The pointer, the length and the bytes must
// therefore still belong together afterwards, and an unchanged length is the sign that no padding
// took place.
TEST(ByteHelpers, PadPtrDataKeepsBlockWhenMemoryIsShort)
{
    int32 length = 2;
    Ptr block = NewPtr(length);
    std::memcpy(block, "42", 2);
    Ptr before = block;
    {
        AllocationFailure fail(0, 1);
        PadPtrData(&block, &length, 5, '0', true);
    }
    EXPECT_EQ(block, before);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(std::string(block, 2), "42");
    DisposePtr(block);
}

TEST(ByteHelpers, AvailableMemoryIsTheFixedFigure)
{
    // 8192000 is 8000 * 1024, a constant that does not follow the memory really in use.
    EXPECT_EQ(GetAvailableMemory(), 8192000);
}

// ---- Pascal strings ---------------------------------------------------------

TEST(PascalStrings, CopiesAndTheirLimits)
{
    PStr d = Sentinel();
    // The array returned by P() lives until the end of the full statement. Its data() may be
    // passed to a helper like this, but a pointer to it must not be kept for a later line.
    EXPECT_EQ(PStrCopy(d.data(), P("hello").data()), 5);
    EXPECT_EQ(S(d), "hello");
    // Length byte and five characters fill indexes 0 to 5, so index 6 proves that no terminator is
    // written after the text.
    EXPECT_EQ(d[6], 0xA5);

    struct Case {
        std::string source;
        int32 bufferSize;
        std::string expected;
    };
    // The buffer size includes the length byte: a size of 4 leaves room for three characters, and
    // a size of 1 only for the length of an empty string. Sizes above 256 gain nothing, as the
    // text ends at 255 characters.
    const Case cases[] = {
        {"abcdef", 4, "abc"},
        {"abc", 4, "abc"},
        {"abc", 1, ""},
        {"", 64, ""},
        {std::string(255, 'x'), 300, std::string(255, 'x')},
        {std::string(255, 'x'), 256, std::string(255, 'x')},
        {std::string(255, 'x'), 32, std::string(31, 'x')},
    };
    for (const Case& c : cases) {
        PStr out = Sentinel();
        PStrCopyMax(out.data(), P(c.source).data(), c.bufferSize);
        EXPECT_EQ(S(out), c.expected) << c.source.size() << " into " << c.bufferSize;
        // With a size of 256 or more there is no byte behind the buffer inside the array, and
        // indexing it would leave the array.
        if (c.bufferSize < 256) {
            EXPECT_EQ(out[size_t(c.bufferSize)], 0xA5) << "wrote past the buffer";
        }
    }
    PStr untouched = Sentinel();
    // A size of 0 has no room even for the length byte, so nothing at all may be written.
    PStrCopyMax(untouched.data(), P("abc").data(), 0);
    EXPECT_EQ(untouched[0], 0xA5);
}

TEST(PascalStrings, UpperAndStripLineEnds)
{
    PStr d{};
    // '{' directly follows 'z' in ASCII and so probes the upper edge of the letter range.
    PStrCopyUpper(d.data(), P("abz-AZ\xE9{").data());
    EXPECT_EQ(S(d), "ABZ-AZ\xE9{");   // ASCII only

    PStrCopyStripLineEnds(d.data(), P("\ra\nb\r\nc\n").data());
    EXPECT_EQ(S(d), "abc");
    // Source and destination are one buffer here, which works only as long as no byte is written
    // beyond the place that has been read.
    PStr same = P("x\ry\nz");
    PStrCopyStripLineEnds(same.data(), same.data());
    EXPECT_EQ(S(same), "xyz");
    // A null on either side makes the call do nothing; d still holds the earlier result below.
    PStrCopyStripLineEnds(nullptr, P("a").data());
    PStrCopyStripLineEnds(d.data(), nullptr);
    EXPECT_EQ(S(d), "abc");
}

TEST(PascalStrings, AppendCutsAt255)
{
    // 100 characters leave room for 155, so the cut falls exactly between the b's and the c's. One
    // byte too many or too few would change the result.
    PStr d = P(std::string(100, 'a'));
    std::string src = std::string(155, 'b') + std::string(45, 'c');
    PStrAppend(d.data(), P(src).data());
    EXPECT_EQ(S(d), std::string(100, 'a') + std::string(155, 'b'));

    PStr full = P(std::string(255, 'z'));
    PStrAppend(full.data(), P("more").data());
    EXPECT_EQ(full[0], 255);

    // Appending a string to itself needs the source length from before the append. Read after the
    // update it would be 4 instead of 2.
    PStr self = P("ab");
    PStrAppend(self.data(), self.data());
    EXPECT_EQ(S(self), "abab");

    PStr c = P("x");
    PStrAppendCStr(c.data(), std::string(300, 'y').c_str());
    EXPECT_EQ(S(c), "x" + std::string(254, 'y'));
    PStr e{};
    PStrAppendCStr(e.data(), std::string(300, 'y').c_str());
    EXPECT_EQ(S(e), std::string(255, 'y'));
    PStrAppendCStr(e.data(), nullptr);
    EXPECT_EQ(e[0], 255);
}

TEST(PascalStrings, CompareAsCStrings)
{
    struct Case {
        std::string a, b;
        int sign;
    };
    const Case cases[] = {
        {"abc", "abc", 0},   {"abc", "abd", -1},     {"abd", "abc", 1},
        {"ab", "abc", -1},   {"abc", "ab", 1},       {"", "", 0},
        {"\xE9", "a", 1},    // unsigned bytes
        {std::string("ab\0x", 4), "ab", 0},          // ends at the embedded zero
        {std::string("ab\0x", 4), std::string("ab\0y", 4), 0},
        {"ABC", "abc", -1},  // case matters
    };
    // Only the sign of a comparison is checked; its size is no part of what callers may rely on.
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const Case& c : cases) {
        EXPECT_EQ(sign(PStrCompare(P(c.a).data(), P(c.b).data())), c.sign) << c.a << " vs " << c.b;
        // The C string can hold the text only up to its first zero, so the same is done to the
        // expected side. Without a zero, find returns npos and substr takes the whole text.
        std::string cString = c.a.substr(0, c.a.find('\0'));
        EXPECT_EQ(sign(CStrComparePStr(cString.c_str(), P(c.b).data())), c.sign) << c.a << " vs " << c.b;
    }
    // Null compares like an empty string here: equal to empty and below any text.
    EXPECT_EQ(PStrCompare(nullptr, P("").data()), 0);
    EXPECT_LT(PStrCompare(nullptr, P("a").data()), 0);
    EXPECT_GT(PStrCompare(P("a").data(), nullptr), 0);
    EXPECT_EQ(CStrComparePStr(nullptr, nullptr), 0);
    // The C string counts up to 255 bytes.
    EXPECT_EQ(CStrComparePStr(std::string(300, 'q').c_str(), P(std::string(255, 'q')).data()), 0);
}

// Zero means equal and -1 means different. There is no third result, so these functions cannot be
// used for sorting.
TEST(PascalStrings, EqualityIgnoringCase)
{
    struct Case {
        std::string a, b;
        int16 expected;
    };
    // '[' is 0x5B and '{' is 0x7B, the same distance of 0x20 that lies between 'A' and 'a'.
    // Folding case by masking that bit for every byte would wrongly make them equal.
    const Case cases[] = {
        {"abc", "ABC", 0},  {"abc", "abcd", -1}, {"", "", 0},
        {"a[c", "A{C", -1}, // '[' and '{' are not letters
        {"\xE9", "\xC9", -1},   // accented letters compared exactly
        {"M\x8E", "m\x8E", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PStrEqualNoCase(P(c.a).data(), P(c.b).data()), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(CStrEqualPStrNoCase(c.a.c_str(), P(c.b).data()), c.expected) << c.a << " vs " << c.b;
    }
    // Unlike in PStrCompare, null is not taken for an empty string: it equals nothing, not even
    // "".
    EXPECT_EQ(CStrEqualPStrNoCase(nullptr, P("").data()), -1);
    EXPECT_EQ(CStrEqualPStrNoCase("", nullptr), -1);
}

TEST(PascalStrings, CompareText)
{
    struct Case {
        bool caseSensitive;
        std::string a, b;
        int16 expected;
    };
    // The result is exactly 1, 0 or -1. Where one text starts with the other, the longer one is
    // greater; bytes compare unsigned, so 0xE9 comes after 'a'.
    const Case cases[] = {
        {true, "abc", "ab", 1},   {true, "ab", "abc", -1},  {false, "ABC", "abc", 0},
        {true, "ABC", "abc", -1}, {true, "", "", 0},        {true, "b", "abc", 1},
        {false, "\xE9", "a", 1},  {false, "Zeta", "alpha", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareText(c.caseSensitive, c.a.data(), int32(c.a.size()), c.b.data(), int32(c.b.size())),
                  c.expected)
            << c.a << " vs " << c.b;
    // A null text gives 0, the same as equality, even with a length of 3. Callers who must tell
    // the two apart have to check the pointer first.
    EXPECT_EQ(CompareText(true, nullptr, 3, "abc", 3), 0);
}

TEST(PascalStrings, TrimCutAndTags)
{
    struct Case {
        // Each operation edits the Pascal string in place, so one table can drive all three of
        // them.
        void (*op)(StringPtr);
        std::string in, out;
    };
    // Trimming takes blanks, control characters and 0xCA, the Mac Roman no-break space, off both
    // ends only; the blank inside "a b" stays. A tag goes when four bytes stand between its
    // brackets, while "<abc>" with three stays. In "x<ab<1234>cd>y" removing "<1234>" leaves
    // "x<abcd>y", whose new tag goes as well; in "<a<bcde>bc>" the remainder "<abc>" is too short
    // and is kept.
    const Case cases[] = {
        {PStrTrimBlanks, " \t\xCA a b \xCA\r\n", "a b"},
        {PStrTrimBlanks, std::string("  \xCA\xCA \x01 ", 7), ""},
        {PStrTrimBlanks, "plain", "plain"},
        {PStrTrimBlanks, "\xCB", "\xCB"},
        {PStrCutAtLineEnd, "first\rsecond", "first"},
        {PStrCutAtLineEnd, "first\nsecond\r", "first"},
        {PStrCutAtLineEnd, "\rx", ""},
        {PStrCutAtLineEnd, "none", "none"},
        {PStrRemoveShortTags, "a<abcd>b<x>", "ab<x>"},
        {PStrRemoveShortTags, "<<abcd>efg>", "<efg>"},
        {PStrRemoveShortTags, "x<ab<1234>cd>y", "xy"},   // a removal joins a new tag
        {PStrRemoveShortTags, "<a<bcde>bc>", "<abc>"},
        {PStrRemoveShortTags, "<abcd>", ""},
        {PStrRemoveShortTags, "<abc>", "<abc>"},
        {PStrRemoveShortTags, "<abcd", "<abcd"},
        {PStrRemoveShortTags, "<1234><5678>", ""},
    };
    for (const Case& c : cases) {
        PStr s = P(c.in);
        c.op(s.data());
        EXPECT_EQ(S(s), c.out) << "from " << c.in;
    }
}

TEST(PascalStrings, CStringConversions)
{
    std::string long300(300, 'L');
    PStr d = Sentinel();
    CStrToPStr(d.data(), long300.c_str());
    EXPECT_EQ(S(d), std::string(255, 'L'));
    PStr u = Sentinel();
    CStrToPStrUnbounded(u.data(), long300.c_str());   // stays inside the buffer
    EXPECT_EQ(S(u), std::string(255, 'L'));
    CStrToPStrUnbounded(u.data(), "09:05");
    EXPECT_EQ(S(u), "09:05");

    // A null source leaves the destination alone instead of emptying it.
    PStr keep = P("keep");
    CStrToPStr(keep.data(), nullptr);
    EXPECT_EQ(S(keep), "keep");

    char c[260];
    // No zero is in the buffer beforehand, so the string comparison below can succeed only if the
    // conversion wrote the terminator itself.
    std::memset(c, 0x5A, sizeof c);
    PStrToCStr(c, P("abc").data());
    EXPECT_STREQ(c, "abc");
    PStrToCStr(c, nullptr);
    EXPECT_STREQ(c, "abc");
}

TEST(PascalStrings, PStrToNewCStr)
{
    long live = macmem::LiveBlocks();
    Ptr out = nullptr;
    EXPECT_EQ(PStrToNewCStr(P("text").data(), &out, 0), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out, "text");
    // Four characters and the terminator.
    EXPECT_EQ(GetPtrSize(out), 5);
    DisposePtr(out);

    out = nullptr;
    // An empty string still yields a block of its own, holding just the terminator; null is kept
    // for failure.
    EXPECT_EQ(CopyPStrToNewCStr(P("").data(), &out, 0), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out, "");
    DisposePtr(out);

    // The address of a local serves as a recognisable non-null pointer. It is only compared, never
    // read through or disposed of.
    Ptr untouched = reinterpret_cast<Ptr>(&live);
    // The last argument is an error from an earlier step. When it is not 0 it is handed back and
    // the output pointer stays as it was, so calls can be chained without a check in between.
    EXPECT_EQ(PStrToNewCStr(P("text").data(), &untouched, 7), 7);
    EXPECT_EQ(untouched, reinterpret_cast<Ptr>(&live));

    {
        AllocationFailure fail(0, 1);
        out = reinterpret_cast<Ptr>(&live);
        // A failed allocation still returns 0. Only the null pointer tells, so callers have to
        // test the pointer and not just the result.
        EXPECT_EQ(PStrToNewCStr(P("text").data(), &out, 0), 0);
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(macmem::LiveBlocks(), live);
}

TEST(PascalStrings, NumberTexts)
{
    // The smallest int32 is written as a subtraction because 2147483648 does not fit an int and
    // the minus sign would be applied only afterwards.
    const std::pair<int32, std::string> texts[] = {
        {0, "0"}, {-42, "-42"}, {2147483647, "2147483647"}, {int32(-2147483647 - 1), "-2147483648"}};
    for (const auto& [n, text] : texts) {
        PStr d{};
        NumToPStr(n, d.data());
        EXPECT_EQ(S(d), text);
    }

    // Leading blanks and either sign are accepted, and reading stops at the first byte that is no
    // digit: "12ab" gives 12.
    const std::pair<std::string, int32> numbers[] = {{"42", 42}, {"  -7", -7}, {"+15", 15}, {"12ab", 12}};
    for (const auto& [text, n] : numbers) {
        int32 value = 99;
        PStrToNum(P(text).data(), &value);
        EXPECT_EQ(value, n) << text;
    }
}

// The result is 0 on success, otherwise the position of a bad byte counted from 1 without the
// sign. In "4x2y" both 'x' (2) and 'y' (4) are bad and 4 is returned. More than 32 digits give 32;
// the sign does not count towards that limit, so a minus with 32 zeros still passes.
TEST(PascalStrings, ParseSignedDecimal)
{
    struct Case {
        std::string text;
        int16 result;
        int32 value;   // expected when result is 0
    };
    const Case cases[] = {
        {"-42", 0, -42},
        {"+42", 0, 42},
        {"0012", 0, 12},
        {"4x2", 2, 0},
        {"4x2y", 4, 0},   // the rightmost bad byte
        {"-4x2", 2, 0},   // counted after the sign
        {"", 0, 0},
        {"-", 0, 0},
        {"12345678", 0, 12345678},
        {std::string(33, '1'), 32, 0},
        {"-" + std::string(32, '0') + "", 0, 0},
        {"+" + std::string(33, '0'), 32, 0},
    };
    for (const Case& c : cases) {
        // 777 is expected from no case, so finding it afterwards proves that a failed parse left
        // the value alone.
        int32 value = 777;
        int16 r = ParseSignedDecimal(c.text.data(), int32(c.text.size()), &value);
        EXPECT_EQ(r, c.result) << c.text;
        EXPECT_EQ(value, r == 0 ? c.value : 777) << c.text << ": value written only on success";
    }
}

TEST(CStrings, RemoveAndReplaceCharacters)
{
    // Arrays rather than literals, because both helpers write into the string they are given.
    char s[] = "a,b,,c,";
    CStrRemoveChar(',', s);
    EXPECT_STREQ(s, "abc");
    char t[] = "a b  c";
    // The string stands between the old and the new character, an order that is easy to mix up.
    CStrReplaceChar(' ', t, '_');
    EXPECT_STREQ(t, "a_b__c");
    CStrRemoveChar('x', nullptr);
    CStrReplaceChar('x', nullptr, 'y');
}

// ---- Host strings -----------------------------------------------------------

TEST(HostStringHelpers, PascalToHostAndBack)
{
    PMString s;
    PMStringFromPStr(s, P("caf\x8E").data(), false);   // Mac Roman e-acute
    EXPECT_EQ(s.GetUTF8String(), "caf\xC3\xA9");
    EXPECT_FALSE(s.IsTranslatable());
    PMStringFromPStr(s, P("x").data(), true);
    EXPECT_TRUE(s.IsTranslatable());

    PStr out = Sentinel();
    // The limit of 4 counts converted characters without the length byte, unlike the buffer size
    // of PStrCopyMax. "café" is five bytes in UTF-8 but four in Mac Roman, so it fits, and index 5
    // stays untouched.
    PMStringToPStr(PMString::FromUTF8("caf\xC3\xA9 au lait"), out.data(), 4);
    EXPECT_EQ(S(out), "caf\x8E");
    EXPECT_EQ(out[5], 0xA5);
    PMStringToPStr(PMString::FromUTF8(std::string(300, 'w')), out.data(), 255);
    EXPECT_EQ(out[0], 255);
    // Even with a limit of 0 the length byte is written, so the buffer must have at least one
    // byte.
    PMStringToPStr(PMString::FromUTF8("abc"), out.data(), 0);
    EXPECT_EQ(out[0], 0);
}

TEST(HostStringHelpers, TranslatedKey)
{
    const StringTableEntry table[] = {{"helperTestKey", "Translated \xC3\xA9"}};
    StringTables::Register(table, 1);
    PStr out{};
    GetTranslatedPStr("helperTestKey", out.data());
    EXPECT_EQ(S(out), "Translated \x8E");
    // A key without an entry comes back as its own text, so the output is filled in either case.
    GetTranslatedPStr("helperUnknownKey", out.data());
    EXPECT_EQ(S(out), "helperUnknownKey");
}

TEST(HostStringHelpers, ReplaceAllNeverSearchesReplacedText)
{
    struct Case {
        std::string text, search, replacement, expected;
    };
    // Replacing 'a' by "aa" would never end if the search went over its own output. Turning "aa"
    // into "a" in "aaaa" would shrink on to "a"; a single pass stops at "aa". An empty search text
    // changes nothing.
    const Case cases[] = {
        {"a b c", " ", "%20", "a%20b%20c"},
        {"aaa", "a", "aa", "aaaaaa"},
        {"abab", "ab", "", ""},
        {"xyz", "q", "r", "xyz"},
        {"xyz", "", "r", "xyz"},
        {"aaaa", "aa", "a", "aa"},
    };
    for (const Case& c : cases) {
        PMString s = PMString::FromUTF8(c.text);
        PMStringReplaceAll(s, PMString::FromUTF8(c.search), PMString::FromUTF8(c.replacement));
        EXPECT_EQ(s.GetUTF8String(), c.expected) << c.text;
    }
}

TEST(HostStringHelpers, TrimBreaks)
{
    struct Case {
        std::string text;
        int16 mode;
        std::string expected;
        int32 removed;
    };
    // Mode 0 trims the start, 1 the end and 2 both; mode 3 removes breaks everywhere and blanks
    // too, and 4 does nothing. The return value counts what was removed: in mode 2 the first text
    // loses three characters in front and one behind, which makes 4.
    const Case cases[] = {
        {"\t\r\nabc\r", 2, "abc", 4},
        {"a b\tc", 3, "abc", 2},
        {"\t\r\nabc\r", 0, "abc\r", 3},
        {"\t\r\nabc\r", 1, "\t\r\nabc", 1},
        {"\t\r\n", 2, "", 3},
        {"\t\r\n", 0, "", 3},
        {" x ", 0, " x ", 0},   // blanks are no breaks
        {"\tx", 4, "\tx", 0},
        {"\x01 a\x7F", 3, "a\x7F", 2},
    };
    for (const Case& c : cases) {
        PMString s = PMString::FromUTF8(c.text);
        EXPECT_EQ(PMStringTrimBreaks(s, c.mode), c.removed) << "mode " << c.mode;
        EXPECT_EQ(s.GetUTF8String(), c.expected) << "mode " << c.mode;
    }
}

TEST(HostStringHelpers, FormatNumberGrouped)
{
    const std::pair<int32, std::string> cases[] = {
        {0, "0"},         {999, "999"},           {1000, "1,000"},           {123456, "123,456"},
        {1234567, "1,234,567"}, {10000000, "10,000,000"}, {2147483647, "2,147,483,647"},
    };
    for (const auto& [n, text] : cases) {
        // The old text shows that the result replaces the string instead of being appended to it.
        PMString out("stale");
        FormatNumberGrouped(out, n, ',');
        EXPECT_EQ(out.GetUTF8String(), text);
    }
    PMString dots;
    FormatNumberGrouped(dots, 1234567, '.');
    EXPECT_EQ(dots.GetUTF8String(), "1.234.567");
}

TEST(HostStringHelpers, ConvertPtrToUTF8)
{
    long live = macmem::LiveBlocks();
    int32 length = 5;
    Ptr block = NewPtr(length);
    std::memcpy(block, "caf\x8E!", 5);
    // The Mac Roman byte 0x8E grows to the two bytes C3 A9, so five bytes become six and the block
    // has to be replaced by a larger one.
    ConvertPtrToUTF8(&block, &length);
    EXPECT_EQ(length, 6);
    EXPECT_EQ(std::string(block, size_t(length)), "caf\xC3\xA9!");
    EXPECT_EQ(GetPtrSize(block), 6);

    Ptr before = block;
    {
        AllocationFailure fail(0, -1);
        ConvertPtrToUTF8(&block, &length);
    }
    // When no memory is left, the old block and its length stay valid together, and the caller
    // still owns the block.
    EXPECT_EQ(block, before);
    EXPECT_EQ(length, 6);
    DisposePtr(block);
    EXPECT_EQ(macmem::LiveBlocks(), live);
}

TEST(HostStringHelpers, ConvertPtrFromUTF8StaysInsideItsBlock)
{
    struct Case {
        std::string utf8;
        std::string expected;
    };
    // Some literals are split because a hex escape swallows every hex digit that follows: "\xAC2"
    // would be one escape, not a byte and a '2'. A broken sequence is dropped without the
    // character behind it, so C3 followed by 'A' keeps the 'A'. Decoded carelessly, the overlong
    // C1 81 would come out as 'A'.
    const Case cases[] = {
        {"A\xC3\xA9Z", "A\x8EZ"},              // e-acute as its platform byte
        {"1\xE2\x82\xAC" "2", "12"},          // euro sign: above 255, dropped
        {"x\xF0\x9F\x98\x80y", "xy"},         // 4-byte sequence dropped
        {"ab\xC3", "ab"},                     // truncated at the end of the block
        {"ab\xE2\x82", "ab"},
        {"ab\xF0\x9F\x98", "ab"},
        // 16 bytes: the block has no spare room behind the cut sequence.
        {std::string(13, 'a') + "\xF0\x9F\x98", std::string(13, 'a')},
        {"\xC3" "A", "A"},                    // lead without continuation
        {"\x80\xBF" "k", "k"},                // stray continuation bytes
        {"\xC1\x81\xE0\x80\x81" "o", "o"},    // overlong forms are no characters
        {"\xFF\xFE" "ok", "ok"},
        {"", ""},
        {std::string("n\0l", 3), std::string("n\0l", 3)},
    };
    long live = macmem::LiveBlocks();
    for (const Case& c : cases) {
        // An exact-size block: any read past it leaves the block.
        int32 length = int32(c.utf8.size());
        Ptr block = NewPtr(length);
        std::memcpy(block, c.utf8.data(), c.utf8.size());
        ConvertPtrFromUTF8(&block, &length);
        EXPECT_EQ(std::string(block, size_t(length)), c.expected);
        // The block shrinks along with the text: it has exactly the new length.
        EXPECT_EQ(GetPtrSize(block), Size(length));
        DisposePtr(block);
    }
    EXPECT_EQ(macmem::LiveBlocks(), live);

    int32 length = 3;
    Ptr block = NewPtr(length);
    std::memcpy(block, "abc", 3);
    Ptr before = block;
    {
        AllocationFailure fail(0, -1);
        ConvertPtrFromUTF8(&block, &length);
    }
    EXPECT_EQ(block, before);
    EXPECT_EQ(length, 3);
    DisposePtr(block);
}

TEST(HostStringHelpers, DecodeUTF8ToCodePointsIsStrict)
{
    constexpr uint32 R = 0xFFFD;
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<uint32> expected;
    };
    // A sequence that is cut short, overlong, a surrogate or too high gives one replacement for
    // all its bytes, while a byte that cannot start a sequence gives one of its own. F4 90 80 80
    // has the form of a four-byte sequence but means 0x110000, so it yields one R; F5 is no lead,
    // so F5 80 80 80 yields four. After E2 82 the 'A' is no continuation and is decoded as itself.
    const Case cases[] = {
        {"empty", "", {}},
        {"one of each length", "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", {0x41, 0xE9, 0x20AC, 0x1F600}},
        {"the highest code point", "\xF4\x8F\xBF\xBF", {0x10FFFF}},
        {"a real replacement character", "\xEF\xBF\xBD", {R}},
        {"a zero byte", std::string("a\0b", 3), {0x61, 0, 0x62}},
        {"overlong, two bytes", "\xC0\xAF" "x", {R, R, 0x78}},   // C0 is no lead; AF is stray
        {"overlong, three bytes", "\xE0\x80\xAF" "x", {R, 0x78}},
        {"overlong, four bytes", "\xF0\x80\x80\xAF" "x", {R, 0x78}},
        {"high surrogate", "\xED\xA0\x80" "x", {R, 0x78}},
        {"low surrogate", "\xED\xBF\xBF", {R}},
        {"above U+10FFFF", "\xF4\x90\x80\x80", {R}},
        {"lead F5: no lead, then three stray bytes", "\xF5\x80\x80\x80", {R, R, R, R}},
        {"five-byte form", "\xF8\x88\x80\x80\x80", {R, R, R, R, R}},
        {"stray continuation bytes", "a\x80\xBF" "b", {0x61, R, R, 0x62}},
        {"FE and FF", "\xFE\xFF", {R, R}},
        {"cut by a character", "\xE2\x82" "A\xC3" "B", {R, 0x41, R, 0x42}},
        {"cut by the end, two bytes", "a\xC3", {0x61, R}},
        {"cut by the end, three bytes", "a\xE2\x82", {0x61, R}},
        {"cut by the end, four bytes", "a\xF0\x9F\x98", {0x61, R}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An exact-size heap copy: a read past the end leaves the allocation
        // (the sanitizer build catches it).
        auto bytes = std::make_unique<uint8[]>(c.bytes.size());
        std::memcpy(bytes.get(), c.bytes.data(), c.bytes.size());
        std::vector<uint32> out;
        // The end pointer lies one past the last byte, so the empty case passes two equal
        // pointers.
        DecodeUTF8ToCodePoints(bytes.get(), bytes.get() + c.bytes.size(), out);
        EXPECT_EQ(out, c.expected);
    }
    // The code points are appended.
    const uint8 euro[] = {0xE2, 0x82, 0xAC};
    std::vector<uint32> out{7};
    DecodeUTF8ToCodePoints(euro, euro + 3, out);
    EXPECT_EQ(out, (std::vector<uint32>{7, 0x20AC}));
}
