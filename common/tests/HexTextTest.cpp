// Hexadecimal text to bytes.
#include <gtest/gtest.h>

#include <string>

#include "common/HexText.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/PMString.h"

namespace {

TEST(HexTextTest, DecodesDigitsAndSkipsWhiteSpace)
{
    struct Case {
        const char* text;
        std::string bytes;
    };
    const Case cases[] = {
        {"00ff10AB", std::string("\x00\xff\x10\xab", 4)},
        {" 0 1\t02\r\n0a ", std::string("\x01\x02\x0a", 3)},
        {"", ""},
        {"  \t", ""},
    };
    for (const Case& c : cases) {
        Ptr block = reinterpret_cast<Ptr>(1);
        ASSERT_EQ(HexTextToPtr(PMString(c.text), &block), 0) << c.text;
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(std::string(block, size_t(GetPtrSize(block))), c.bytes) << c.text;
        DisposePtr(block);
    }
}

TEST(HexTextTest, RefusesWhatIsNotWholeBytesOfDigits)
{
    const long live = macmem::LiveBlocks();
    for (const char* text : {"0g", "12-34", "abc", "1"}) {
        Ptr block = reinterpret_cast<Ptr>(1);
        EXPECT_EQ(HexTextToPtr(PMString(text), &block), 1) << text;
        EXPECT_EQ(block, nullptr) << text;
    }
    EXPECT_EQ(HexTextToPtr(PMString("00"), nullptr), 1);
    macmem::FailAllocations(0, 1);
    Ptr block = reinterpret_cast<Ptr>(1);
    EXPECT_EQ(HexTextToPtr(PMString("0011"), &block), 1);
    macmem::FailAllocations(0, 0);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(macmem::LiveBlocks(), live);
}

}   // namespace
