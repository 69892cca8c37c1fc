// The host string: platform and UTF-8 forms, Pascal strings, number
// conversion, editing, comparison, translation and its persistent form.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/sdk/PMString.h"
#include "platform/sdk/StreamUtil.h"
#include "platform/sdk/StringTables.h"
#include "platform/sdk/WideString.h"

namespace {

TEST(PMString, PlatformBytesAreMacRoman)
{
    PMString s("caf\x8E \xA8\xCA");   // é, ®, no-break space
    EXPECT_EQ(s.GetUTF16(), u"café ®\u00A0");
    EXPECT_EQ(s.GetUTF8String(), "caf\xC3\xA9 \xC2\xAE\xC2\xA0");
    EXPECT_EQ(s.GetPlatformString(), "caf\x8E \xA8\xCA");
    EXPECT_EQ(s.ByteLength(), 10);
    EXPECT_EQ(s.CharCount(), 7);

    PMString u;
    u.SetUTF8String("\xE6\x97\xA5 \xE2\x82\xAC");   // 日 €: no Mac Roman form for the first
    EXPECT_EQ(u.GetPlatformString(), "? \xDB");

    PMString n(nullptr);
    EXPECT_TRUE(n.IsEmpty());
    PMString withZero("a\0b", 3);
    EXPECT_EQ(withZero.CharCount(), 3);
    EXPECT_EQ(withZero.GetPlatformString(), std::string("a\0b", 3));
}

TEST(PMString, GrabCStringFollowsChanges)
{
    PMString s("abc");
    const char* c = s.GrabCString();
    EXPECT_STREQ(c, "abc");
    EXPECT_EQ(s.GrabCString(), c);   // unchanged string: the same buffer
    s.Append("\x8A");
    EXPECT_STREQ(s.GrabCString(), "abc\x8A");
    s.Remove(0, 1);
    EXPECT_STREQ(s.GrabCString(), "bc\x8A");
    PMString copy(s);
    s.Clear();
    EXPECT_STREQ(s.GrabCString(), "");
    EXPECT_STREQ(copy.GrabCString(), "bc\x8A");
}

TEST(PMString, PascalStringsAreCutAt255OrTheCapacity)
{
    std::string long300(300, 'x');
    PMString s(long300.c_str());
    unsigned char buf[256];
    s.GetPString(buf);
    EXPECT_EQ(buf[0], 255);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf + 1), 255), std::string(255, 'x'));

    unsigned char small[10];
    std::memset(small, 0xEE, sizeof small);
    s.GetPString(small, 10);
    EXPECT_EQ(small[0], 9);

    const unsigned char p[] = {3, 'a', 0x8E, 'z', 'X'};
    PMString t;
    t.SetPString(p);
    EXPECT_EQ(t.GetUTF16(), u"aéz");
    t.SetPString(nullptr);
    EXPECT_TRUE(t.IsEmpty());
    PMString().GetPString(buf);
    EXPECT_EQ(buf[0], 0);
}

TEST(PMString, UTF8WithAstralCharacters)
{
    PMString s;
    s.SetFromUTF8("\xF0\x9F\x98\x80x", 5);
    EXPECT_EQ(s.CharCount(), 3);   // a surrogate pair and x
    EXPECT_EQ(s[0], char16_t(0xD83D));
    EXPECT_EQ(s.GetChar(1), char16_t(0xDE00));
    EXPECT_EQ(s.GetChar(3), 0);
    EXPECT_EQ(s.GetChar(-1), 0);
    EXPECT_EQ(s.GetUTF8String(), "\xF0\x9F\x98\x80x");
    EXPECT_EQ(s.ByteLength(), 5);
    EXPECT_EQ(s.GetPlatformString(), "?x");

    s.SetFromUTF8("abc\xE2\x82\xAC", 4);   // cut inside the euro sign
    EXPECT_EQ(s.GetUTF16(), u"abc\uFFFD");
}

TEST(PMString, GetAsNumber)
{
    struct Case {
        const char* text;
        int32 value;
        bool ok;
    } cases[] = {
        {"42", 42, true},       {"  -17", -17, true},        {"+5", 5, true},
        {" 7 ", 7, true},       {"\t8", 8, true},            {"12abc", 12, false},
        {"abc", 0, false},      {"", 0, false},              {"-", 0, false},
        {"1 2", 1, false},      {"2147483647", 2147483647, true},
        {"-2147483648", INT32_MIN, true},                    {"2147483648", INT32_MAX, false},
        {"-99999999999999", INT32_MIN, false},               {"007", 7, true},
    };
    for (const Case& c : cases) {
        int32 err = -1;
        EXPECT_EQ(PMString(c.text).GetAsNumber(&err), c.value) << c.text;
        EXPECT_EQ(err == kSuccess, c.ok) << c.text;
    }
    EXPECT_EQ(PMString("9").GetAsNumber(), 9);
}

TEST(PMString, AsNumber)
{
    PMString s("old");
    s.AsNumber(-2147483647 - 1);
    EXPECT_EQ(s.GetUTF8String(), "-2147483648");

    struct Case {
        double value;
        int32 precision;
        bool point, zeros;
        const char* text;
    } cases[] = {
        {612.0, -1, false, false, "612"},     {0.0, -1, false, false, "0"},
        {-0.0, -1, false, false, "0"},        {0.1, -1, false, false, "0.1"},
        {-2.5, -1, false, false, "-2.5"},     {1e21, -1, false, false, "1000000000000000000000"},
        {1.0 / 3, 2, false, false, "0.33"},   {2.5, 3, false, false, "2.5"},
        {2.5, 3, false, true, "2.500"},       {2.0, 0, true, false, "2."},
        {0.125, -1, false, false, "0.125"},   {2.675, 1, false, false, "2.7"},
    };
    for (const Case& c : cases) {
        s.AsNumber(c.value, c.precision, c.point, c.zeros);
        EXPECT_EQ(s.GetUTF8String(), c.text) << c.value << " precision " << c.precision;
    }
    s.AppendNumber(-3);
    EXPECT_EQ(s.GetUTF8String(), "2.7-3");
}

TEST(PMString, EditingClampsToTheString)
{
    PMString s("hello world");
    EXPECT_EQ(s.IndexOfString(PMString("o")), 4);
    EXPECT_EQ(s.IndexOfString(PMString("o"), 5), 7);
    EXPECT_EQ(s.IndexOfString(PMString("o"), 8), -1);
    EXPECT_EQ(s.IndexOfString(PMString("x")), -1);
    EXPECT_EQ(s.IndexOfString(PMString(""), 11), 11);
    EXPECT_EQ(s.IndexOfString(PMString(""), 12), -1);
    EXPECT_TRUE(s.Contains(PMString("lo w")));

    s.Remove(5, 100);
    EXPECT_EQ(s.GetUTF8String(), "hello");
    s.Remove(-2, 3);   // only the part inside the string
    EXPECT_EQ(s.GetUTF8String(), "ello");
    s.Remove(10, 1);
    s.Remove(1, -4);
    EXPECT_EQ(s.GetUTF8String(), "ello");
    s.Insert(PMString("H"), -3);
    s.Insert(PMString("!"), 99);
    s.Insert(PMString("-"), 2);
    EXPECT_EQ(s.GetUTF8String(), "He-llo!");
    EXPECT_EQ(s.Substring(3).GetUTF8String(), "llo!");
    EXPECT_EQ(s.Substring(3, 2).GetUTF8String(), "ll");
    EXPECT_TRUE(s.Substring(7).IsEmpty());
    s.Append(u'\u00E9');
    s.Append(PMString::FromUTF8("\xE2\x82\xAC"));
    EXPECT_EQ(s.GetUTF16(), u"He-llo!é€");
}

TEST(PMString, Comparison)
{
    PMString a("abc"), b("ABC"), c("abd"), d("ab");
    EXPECT_EQ(a.Compare(true, a), 0);
    EXPECT_NE(a.Compare(true, b), 0);
    EXPECT_EQ(a.Compare(false, b), 0);
    EXPECT_LT(a.Compare(false, c), 0);
    EXPECT_GT(a.Compare(false, d), 0);
    EXPECT_LT(d.Compare(true, a), 0);
    EXPECT_TRUE(PMString("\x80").IsEqual(PMString("\x8A"), false));   // Ä and ä
    EXPECT_FALSE(PMString("\x80").IsEqual(PMString("\x8A")));
    EXPECT_TRUE(a == PMString::FromUTF8("abc"));
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(b < a);
    EXPECT_TRUE(a <= a && a >= a && c > a);
}

class Translation : public ::testing::Test {
protected:
    void TearDown() override { StringTables::Clear(); }
};

TEST_F(Translation, KeysAreLookedUpOnce)
{
    const StringTableEntry first[] = {{"kHelloKey", "Hello"}, {"kByeKey", "Bye"}, {"kLoopKey", "kHelloKey"}};
    const StringTableEntry later[] = {{"kByeKey", "Au revoir \xE2\x82\xAC"}};
    StringTables::Register(first, 3);
    StringTables::Register(later, 1);

    EXPECT_STREQ(StringTables::Lookup("kHelloKey"), "Hello");
    EXPECT_EQ(StringTables::Lookup("kNone"), nullptr);
    EXPECT_EQ(StringTables::Lookup(nullptr), nullptr);

    PMString bye("kByeKey");
    EXPECT_TRUE(bye.IsTranslatable());
    bye.Translate();
    EXPECT_EQ(bye.GetUTF16(), u"Au revoir €");   // the later registration wins
    EXPECT_TRUE(bye.IsTranslated());

    PMString loop("kLoopKey");
    loop.Translate();
    loop.Translate();   // the text is not a key again
    EXPECT_EQ(loop.GetUTF8String(), "kHelloKey");

    PMString unknown("kNoSuchKey");
    unknown.Translate();
    EXPECT_EQ(unknown.GetUTF8String(), "kNoSuchKey");

    PMString fixed("kHelloKey");
    fixed.SetTranslatable(false);
    fixed.Translate();
    EXPECT_EQ(fixed.GetUTF8String(), "kHelloKey");

    PMString marked("kHelloKey");
    marked.SetTranslated();
    marked.Translate();
    EXPECT_EQ(marked.GetUTF8String(), "kHelloKey");

    // Setting new text makes it a key again.
    bye.SetCString("kHelloKey");
    bye.Translate();
    EXPECT_EQ(bye.GetUTF8String(), "Hello");
}

// Translations are kept between calls; a table that changes afterwards (a
// plug-in registering, the tables cleared) is seen by the next call.
TEST_F(Translation, ALaterTableIsSeen)
{
    const StringTableEntry first[] = {{"kHelloKey", "Hello"}};
    const StringTableEntry later[] = {{"kHelloKey", "Hallo"}, {"kNewKey", "New"}};
    auto translated = [](const char* key) {
        PMString s(key);
        s.Translate();
        return s.GetUTF8String();
    };
    StringTables::Register(first, 1);
    EXPECT_EQ(translated("kHelloKey"), "Hello");
    EXPECT_EQ(translated("kNewKey"), "kNewKey");
    StringTables::Register(later, 2);
    EXPECT_EQ(translated("kHelloKey"), "Hallo");
    EXPECT_EQ(translated("kNewKey"), "New");
    StringTables::Clear();
    EXPECT_EQ(translated("kHelloKey"), "kHelloKey");
}

TEST(PMString, PersistentFormRoundTrips)
{
    PMString in;
    in.SetFromUTF16(std::u16string(u"a\0\U0001F600é", 5));
    auto* w = MemoryStream::NewWriter();
    in.ReadWrite(w);
    PMString().ReadWrite(w);
    const std::vector<uchar> bytes = w->GetData();
    w->Release();
    // int32 count then UTF-16 units, big-endian.
    ASSERT_EQ(bytes.size(), 4u + 10u + 4u);
    EXPECT_EQ(std::vector<uchar>(bytes.begin(), bytes.begin() + 6), (std::vector<uchar>{0, 0, 0, 5, 0, 'a'}));

    auto* r = MemoryStream::NewReader(bytes);
    PMString out("junk"), empty("junk");
    out.ReadWrite(r);
    empty.ReadWrite(r);
    EXPECT_EQ(r->GetStreamState(), kStreamStateGood);
    r->Release();
    EXPECT_EQ(out, in);
    EXPECT_TRUE(empty.IsEmpty());

    // A count running past the data reads what is there and flags the stream.
    const uchar truncated[] = {0, 0, 0x7F, 0xFF, 0, 'x'};
    IPMStream* t = StreamUtil::CreatePointerStreamRead(truncated, sizeof truncated);
    PMString cut;
    cut.ReadWrite(t);
    EXPECT_EQ(t->GetStreamState(), kStreamStateEOF);
    EXPECT_EQ(cut.GetUTF8String(), "x");
    t->Release();
}

TEST(PMString, PersistentFormOfLongTextsInBothByteOrdersAndCutAnywhere)
{
    std::u16string text;
    for (int i = 0; i < 3000; ++i)
        text.push_back(char16_t(0x20 + (i * 7919) % 0xD000));
    for (const bool little : {false, true}) {
        for (const size_t length : {size_t(0), size_t(1), size_t(1024), size_t(1025), size_t(3000)}) {
            SCOPED_TRACE(std::to_string(length) + (little ? " little-endian" : " big-endian"));
            PMString in;
            in.SetFromUTF16(text.substr(0, length));
            auto* w = MemoryStream::NewWriter();
            w->SetSwapping(little);
            in.ReadWrite(w);
            const std::vector<uchar> bytes = w->GetData();
            w->Release();
            ASSERT_EQ(bytes.size(), 4 + 2 * length);
            if (length > 0) {
                const uint16 first = uint16(text[0]);
                EXPECT_EQ(bytes[4], little ? uchar(first) : uchar(first >> 8));
            }
            // Whole, then cut inside the last unit and after a piece: the
            // units that are whole stay.
            for (const size_t keep : {bytes.size(), bytes.size() - (length > 0 ? 1 : 0), std::min(bytes.size(), size_t(4 + 2 * 1024 + 1))}) {
                auto* r = MemoryStream::NewReader(std::vector<uchar>(bytes.begin(), bytes.begin() + long(keep)));
                r->SetSwapping(little);
                PMString out("junk");
                out.ReadWrite(r);
                const size_t whole = (keep - 4) / 2;
                EXPECT_EQ(out.GetUTF16(), text.substr(0, whole)) << keep;
                EXPECT_EQ(r->GetStreamState(), whole == length ? kStreamStateGood : kStreamStateEOF) << keep;
                r->Release();
            }
        }
    }
}

TEST(WideString, ConvertsToAndFromPMString)
{
    WideString w;
    w.SetCString("ab\x8E\0zz", 4);   // exactly four single-byte characters
    EXPECT_EQ(w.GetUTF16(), std::u16string(u"abé\0", 4));
    w.SetCString("caf\x8E");
    EXPECT_EQ(w.Length(), 4);
    PMString p(w);
    EXPECT_EQ(p.GetUTF8String(), "caf\xC3\xA9");
    EXPECT_EQ(WideString(p), w);
    EXPECT_EQ(w.GetPMString(), p);
    w.SetUTF8String("\xF0\x9F\x98\x80");
    EXPECT_EQ(w.Length(), 2);
    EXPECT_EQ(w.GetUTF8String(), "\xF0\x9F\x98\x80");
    EXPECT_EQ(w[5], 0);
}

}  // namespace
