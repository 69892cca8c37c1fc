// Base64 decoding against the coreutils base64 tool: for a table of
// generated texts, well-formed ones of every length from empty to thousands
// of characters and malformed ones of each kind, the decoder gives exactly
// the tool's bytes when the tool accepts the text and no result when it
// refuses it.
#include "engine/shell/Base64.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/support/FoundationTestFolders.h"
#include "tests/support/ToolRunner.h"

namespace {

using namespace foundation_test;

// Our decoder's answer: the bytes, or "no result".
struct Decoded {
    bool ok = false;
    std::string bytes;
};

Decoded Decode(const std::string& text)
{
    Decoded d;
    int32 length = -1;
    char* result = Base64Decode(text.data(), int32(text.size()), &length);
    if (!result) {
        EXPECT_EQ(length, 0);
        return d;
    }
    d.ok = true;
    d.bytes.assign(result, size_t(length));
    EXPECT_EQ(result[length], 0) << "the result is NUL-terminated";
    std::free(result);
    return d;
}

class Base64 : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveTool("base64"))
            GTEST_SKIP() << "the base64 tool is not installed";
        dir = test_support::FreshTestFolder("f9-base64");
    }
    void TearDown() override
    {
        test_support::RemoveFolder(dir);
    }

    // What `base64 -d FILE` makes of the text.
    Decoded Tool(const std::string& text)
    {
        const fs::path input = dir / "input";
        WriteFile(input, text);
        Decoded d;
        d.ok = RunTool({"base64", "-d", input.string()}, &d.bytes) == 0;
        return d;
    }
    std::string ToolEncode(const std::string& bytes)
    {
        const fs::path input = dir / "plain";
        WriteFile(input, bytes);
        std::string text;
        EXPECT_EQ(RunTool({"base64", "-w", "0", input.string()}, &text), 0);
        return text;
    }

    void ExpectAsTool(const std::string& text, const std::string& what)
    {
        const Decoded tool = Tool(text);
        const Decoded ours = Decode(text);
        EXPECT_EQ(ours.ok, tool.ok) << what << ": \"" << text.substr(0, 80) << "\"";
        if (ours.ok && tool.ok) {
            EXPECT_EQ(ours.bytes, tool.bytes) << what << ": \"" << text.substr(0, 80) << "\"";
        }
    }

    fs::path dir;
};

TEST_F(Base64, WellFormedTextOfAnyLengthDecodesAsTheToolDoes)
{
    std::mt19937 random(20240611);
    std::vector<size_t> sizes;
    for (size_t n = 0; n <= 110; ++n)   // around the old 99-byte limit
        sizes.push_back(n);
    for (size_t n : {255u, 256u, 257u, 1000u, 4095u, 4096u, 4097u})
        sizes.push_back(n);
    for (size_t n : sizes) {
        std::string bytes(n, '\0');
        for (char& b : bytes)
            b = char(random() & 0xFF);   // zero bytes included
        ExpectAsTool(ToolEncode(bytes), std::to_string(n) + " bytes");
        EXPECT_EQ(Decode(ToolEncode(bytes)).bytes, bytes);
    }
}

TEST_F(Base64, MalformedTextGivesNoResultWhereTheToolRefusesIt)
{
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"three bytes", "QUJD"},
        {"one byte", "QQ=="},
        {"two bytes", "QUI="},
        {"padded groups one after another", "QQ==QUI=QUJD"},
        {"leftover bits that are not zero", "QR=="},
        {"leftover bits of a two-byte group", "QUK="},
        {"every alphabet character", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"},
        {"one character", "Q"},
        {"two characters", "QQ"},
        {"three characters", "QUI"},
        {"a group and two characters", "QUJDRA"},
        {"padding cut short", "QQ="},
        {"padding at the start of a group", "=QQ="},
        {"padding in second place", "Q==="},
        {"padding followed by a character", "QQ=A"},
        {"a group of padding", "QUJD===="},
        {"padding in the middle of a long text", std::string(200, 'A') + "Q=AA" + std::string(200, 'A')},
        {"a blank", "QU JD"},
        {"a minus", "QUJ-"},
        {"an underscore (URL alphabet)", "QUJ_"},
        {"a NUL byte", std::string("QU\0D", 4)},
        {"a byte above 127", "QU\xC3\xA9"},
        {"a carriage return", "QUJD\r\n"},
        {"a character far past the old limit", std::string(400, 'B') + "*AAA"},
    };
    for (const Case& c : cases)
        ExpectAsTool(c.text, c.what);
}

TEST(Base64Decode, ExamplesAndArgumentsTheToolNeverSees)
{
    EXPECT_EQ(Decode("QUJD").bytes, "ABC");
    EXPECT_EQ(Decode("QQ==").bytes, "A");
    const Decoded empty = Decode("");
    EXPECT_TRUE(empty.ok);
    EXPECT_EQ(empty.bytes, "");

    // Line breaks, which the tool skips, are outside the alphabet here: the
    // keyword links hand over one unbroken text.
    EXPECT_FALSE(Decode("QUJD\nQUJD").ok);

    int32 length = 7;
    EXPECT_EQ(Base64Decode(nullptr, 4, &length), nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(Base64Decode("QUJD", -4, &length), nullptr);
    char* block = Base64Decode("QUJD", 4);   // the length is optional
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(block, "ABC");
    std::free(block);
}

}   // namespace
