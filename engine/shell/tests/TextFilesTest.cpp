// Whole text files read into host strings, in each encoding the detector
// tells apart, and the files that give nothing.
#include "engine/shell/TextFiles.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/FoundationTestFolders.h"

namespace {

using namespace foundation_test;

// UTF-16 bytes of the text in either byte order, with or without a mark.
std::string UTF16Bytes(const std::u16string& text, bool bigEndian, bool mark)
{
    std::string bytes;
    std::u16string units = text;
    // Inserted as a code unit, so the loop gives the mark the same byte order as the text: FE FF
    // or FF FE.
    if (mark)
        units.insert(units.begin(), u'\xFEFF');
    for (char16_t u : units) {
        // U+00E9 splits into 00 and E9, written as 00 E9 in big-endian order and E9 00 in
        // little-endian. Characters beyond 16 bits are already two units and need no special care.
        const char high = char(u >> 8), low = char(u & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

class TextFiles : public FoundationFolders {
protected:
    std::string Read(const fs::path& p)
    {
        // Starts with content, so a read that leaves the output untouched cannot pass for an empty
        // result.
        PMString out("left over");
        ReadTextFile(out, IDFile(p.string()));
        return out.GetUTF8String();
    }
};

TEST_F(TextFiles, EachEncodingGivesTheFilesText)
{
    // The accented letter, the dash and the emoji take two, three and four bytes in UTF-8, and the
    // emoji a surrogate pair in UTF-16. The line ends are what the cases without a mark are
    // recognised by.
    const std::u16string text = u"Caf\u00E9 \u2013 \U0001F600\r\nZeile 2\r\n";
    const std::string utf8 = "Caf\xC3\xA9 \xE2\x80\x93 \xF0\x9F\x98\x80\r\nZeile 2\r\n";
    struct Case {
        const char* what;
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"UTF-8 with a mark", "\xEF\xBB\xBF" + utf8, utf8},
        {"UTF-8", utf8, utf8},
        {"ASCII", "Name;City\rBaker;Leeds\r", "Name;City\rBaker;Leeds\r"},
        {"8-bit platform text", "Caf\x8E \xD0 na\x95ve\r", "Caf\xC3\xA9 \xE2\x80\x93 na\xC3\xAFve\r"},
        {"UTF-16 little-endian with a mark", UTF16Bytes(text, false, true), utf8},
        {"UTF-16 big-endian with a mark", UTF16Bytes(text, true, true), utf8},
        {"UTF-16 little-endian told by its line ends", UTF16Bytes(text, false, false), utf8},
        {"UTF-16 big-endian told by its line ends", UTF16Bytes(text, true, false), utf8},
    };
    for (const Case& c : cases) {
        WriteFile(root / "text.txt", c.bytes);
        EXPECT_EQ(Read(root / "text.txt"), c.expected) << c.what;
    }
}

TEST_F(TextFiles, LongFileIsReadWhole)
{
    std::string bytes;
    // Line lengths grow with the digits of i, which shifts the two-byte characters against any
    // fixed block size; a character cut at a block edge would show.
    for (int i = 0; bytes.size() < 300000; ++i)
        bytes += "line " + std::to_string(i) + " \xC3\xA9\n";
    WriteFile(root / "long.txt", bytes);
    EXPECT_EQ(Read(root / "long.txt"), bytes);
}

TEST_F(TextFiles, EmptyMissingOrUnreadableFilesGiveTheEmptyString)
{
    WriteFile(root / "empty.txt", "");
    // A folder with a text file's name exists but has no content to read.
    fs::create_directories(root / "folder.txt");
    for (const fs::path& p : {root / "empty.txt", root / "missing.txt", root / "folder.txt"})
        EXPECT_EQ(Read(p), "") << p;
    PMString out("left over");
    // An IDFile without a path must empty the output as well.
    ReadTextFile(out, IDFile());
    EXPECT_TRUE(out.IsEmpty());
}

}   // namespace
