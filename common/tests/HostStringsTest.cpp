// PMString <-> UTF-8 conversions.
#include "common/HostStrings.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "platform/sdk/PMString.h"

namespace {

const std::string kAccented = "Z\xC3\xBCrich \xE2\x82\xAC \xF0\x9F\x98\x80";   // 2-, 3- and 4-byte characters

}   // namespace

TEST(HostStrings, RoundTripsKeepTheText)
{
    PMString s;
    UTF8ToPMString(kAccented.c_str(), s);
    EXPECT_EQ(GetUTF8Length(s), int32(kAccented.size()));

    std::string back = "old content";
    PMStringToStdString(s, back);
    EXPECT_EQ(back, kAccented);

    PMString t;
    StdStringToPMString(kAccented, t);
    EXPECT_EQ(t, s);

    std::array<uint8, 256> p{};
    EXPECT_EQ(PMStringToUTF8PString(s, p.data(), 256), 0);
    PMString u;
    UTF8PStringToPMString(u, p.data());
    EXPECT_EQ(u, s);
}

TEST(HostStrings, EmptyStrings)
{
    PMString empty;
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    PMStringToUTF8Buffer(empty, buffer, sizeof buffer);
    EXPECT_EQ(buffer[0], 0);

    std::array<uint8, 256> p;
    p.fill(7);
    EXPECT_EQ(PMStringToUTF8PString(empty, p.data(), 256), 0);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(GetUTF8Length(empty), 0);

    PMString s("not empty");
    UTF8ToPMString(nullptr, s);
    EXPECT_TRUE(s.IsEmpty());
    s = PMString("not empty");
    StdStringToPMString("", s);
    EXPECT_TRUE(s.IsEmpty());
}

TEST(HostStrings, BufferKeepsRoomForItsTerminator)
{
    struct Case {
        size_t textBytes;
        size_t kept;
    };
    const Case cases[] = {{1023, 1023}, {1024, 1023}, {1500, 1023}, {10, 10}};
    for (const Case& c : cases) {
        std::string path = "/" + std::string(c.textBytes - 1, 'p');
        PMString s;
        StdStringToPMString(path, s);
        std::string buffer(1030, '#');
        PMStringToUTF8Buffer(s, buffer.data(), 1024);
        EXPECT_EQ(std::strlen(buffer.c_str()), c.kept) << c.textBytes;
        EXPECT_EQ(buffer[1024], '#') << "wrote past the buffer";
        EXPECT_EQ(std::string(buffer.c_str()), path.substr(0, c.kept));
    }
    char one[1] = {'x'};
    PMStringToUTF8Buffer(PMString("abc"), one, 1);
    EXPECT_EQ(one[0], 0);
}

TEST(HostStrings, PascalFormIsCutAtAByte)
{
    std::array<uint8, 300> p;

    PMString long300;
    StdStringToPMString(std::string(300, 'k'), long300);
    p.fill(0xEE);
    EXPECT_EQ(PMStringToUTF8PString(long300, p.data(), 256), -1);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[256], 0xEE);

    // 254 ASCII bytes then a two-byte character: the cut splits it.
    PMString split;
    StdStringToPMString(std::string(254, 'a') + "\xC3\xA9", split);
    EXPECT_EQ(PMStringToUTF8PString(split, p.data(), 256), -1);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[255], 0xC3);

    PMString exact;
    StdStringToPMString(std::string(31, 'e'), exact);
    EXPECT_EQ(PMStringToUTF8PString(exact, p.data(), 32), 0);
    EXPECT_EQ(p[0], 31);
    p.fill(0xEE);
    EXPECT_EQ(PMStringToUTF8PString(exact, p.data(), 31), -1);
    EXPECT_EQ(p[0], 30);
    EXPECT_EQ(p[31], 0xEE);
}
