// The kit's font text has the shape the 2D font draws, and the kit makes
// its own choices of version, size, level and columns. Whether the text is
// the right symbol is checked by decoding in the plug-in's host tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/barcode2d/Barcode2DKit.h"

namespace {

using namespace barcode2d;

std::vector<std::string> Lines(const std::string& text, const std::string& end)
{
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t e = text.find(end, at);
        if (e == std::string::npos) {
            lines.push_back("unterminated:" + text.substr(at));
            break;
        }
        lines.push_back(text.substr(at, e - at));
        at = e + end.size();
    }
    return lines;
}

bool OnlyOf(const std::string& s, const std::string& allowed)
{
    return !s.empty() && s.find_first_not_of(allowed) == std::string::npos;
}

TEST(Barcode2DKit, QRTextIsFourRowsALineAndTheLastLineHoldsTheBottomRow)
{
    QRCodeKit kit;
    kit.data = "HELLO";
    kit.level = 1;
    const std::vector<std::string> lines = Lines(FontEncodeQR(kit), "\n");
    EXPECT_EQ(kit.chosenVersion, 1);
    ASSERT_EQ(lines.size(), 6u);
    for (const std::string& l : lines)
        EXPECT_EQ(l.size(), 21u);
    EXPECT_TRUE(OnlyOf(lines[5], "HP")) << lines[5];
    // The finder pattern's top-left column: rows 0 to 3 dark, dark, dark, dark.
    EXPECT_EQ(lines[0][0], 'A');
    // Column 1 of rows 0-3: dark, light, light, light.
    EXPECT_EQ(lines[0][1], 'H');
}

TEST(Barcode2DKit, QRTakesTheSmallestVersionFromTheRequestedOneUp)
{
    struct Case {
        std::string data;
        int level, version, chosen;
    } cases[] = {
        {"HELLO", 1, 0, 1},
        {"HELLO", 1, 5, 5},
        {std::string(100, 'a'), 1, 1, 5},     // 100 bytes need version 5 at L
        {std::string(100, 'a'), 2, 1, 10},    // and version 10 at H
        {std::string(2953, 'a'), 1, 0, 40},
    };
    for (const Case& c : cases) {
        QRCodeKit kit;
        kit.data = c.data;
        kit.level = c.level;
        kit.version = c.version;
        EXPECT_FALSE(FontEncodeQR(kit).empty()) << c.data.size();
        EXPECT_EQ(kit.chosenVersion, c.chosen) << c.data.size() << " at " << c.level;
    }
    QRCodeKit tooLong;
    tooLong.data = std::string(2954, 'a');
    tooLong.level = 1;
    EXPECT_EQ(FontEncodeQR(tooLong), "");
    QRCodeKit badVersion;
    badVersion.data = "A";
    badVersion.version = 41;
    EXPECT_EQ(FontEncodeQR(badVersion), "");
}

TEST(Barcode2DKit, DataMatrixSizesFollowTheTableFromTheRequestedEntry)
{
    struct Case {
        std::string data;
        int size, chosen;
    } cases[] = {
        {"A", 0, 0},                     // 10 x 10
        {"A", 1, 1},                     // 12 x 12 as asked
        {std::string(40, 'x'), 1, 6},    // too much for 12 x 12: 22 x 22, the first from there that holds it
        {"A", 24, 24},                   // 8 x 18
        {std::string(20, 'x'), 24, 26},  // 8 x 18 and 8 x 32 too small: 12 x 26
        {"A", 99, 23},                   // beyond the table: 144 x 144
    };
    for (const Case& c : cases) {
        int chosen = -2;
        const std::string text = FontEncodeDataMatrix(c.data, 0, 3, c.size, &chosen);
        EXPECT_EQ(chosen, c.chosen) << c.data.size() << " from " << c.size;
        int rows = 0, columns = 0;
        DataMatrixSize(chosen, &rows, &columns);
        const std::vector<std::string> lines = Lines(text, "\r");
        ASSERT_EQ(lines.size(), size_t((rows + 3) / 4));
        EXPECT_EQ(lines[0].size(), size_t(columns));
        if (rows % 4 == 2) {
            EXPECT_TRUE(OnlyOf(lines.back(), "DHLP")) << lines.back();
        }
    }
    int chosen = 0;
    EXPECT_EQ(FontEncodeDataMatrix(std::string(1560, '\xC8'), 0, 0, 0, &chosen), "");
    EXPECT_EQ(chosen, -1);
    // Byte escapes become bytes before the encoding: the same symbol.
    EXPECT_EQ(FontEncodeDataMatrix("~d065~d066", 1, 0, 0), FontEncodeDataMatrix("AB", 0, 0, 0));
    EXPECT_NE(FontEncodeDataMatrix("~d065~d066", 0, 0, 0), FontEncodeDataMatrix("AB", 0, 0, 0));
}

TEST(Barcode2DKit, PDF417LinesHoldThreeRowsAndTheChoicesFollowTheDataLength)
{
    PDF417Kit kit;
    kit.data = std::string(100, 'k');
    const std::string text = FontEncodePDF417(kit);
    EXPECT_EQ(kit.chosenLevel, 3);
    EXPECT_EQ(kit.chosenColumns, 8);
    const std::vector<std::string> lines = Lines(text, " \r\n");
    ASSERT_EQ(lines.size(), size_t((kit.chosenRows + 2) / 3));
    for (const std::string& l : lines) {
        // Start, left indicator, 8 data columns, right indicator, stop.
        EXPECT_EQ(l.size(), size_t(17 * 11 + 18));
        EXPECT_TRUE(OnlyOf(l, "01234567"));
    }

    struct Case {
        int rows;
        bool truncated;
        size_t lines, width;
        const char* lastLine;
    } cases[] = {
        {4, false, 2, 17 * 6 + 18, "40"},   // 3 columns: the fourth row alone, top digits only
        {6, false, 2, 17 * 6 + 18, nullptr},
        {4, true, 2, 17 * 5 + 2, "40"},     // no right indicator; a one-module stop and a light module
    };
    for (const Case& c : cases) {
        PDF417Kit k;
        k.data = "Hello";
        k.rows = c.rows;
        k.truncated = c.truncated;
        const std::vector<std::string> ls = Lines(FontEncodePDF417(k), " \r\n");
        ASSERT_EQ(ls.size(), c.lines) << c.rows;
        EXPECT_EQ(ls[0].size(), c.width);
        EXPECT_EQ(ls[0][0], '7') << "the start pattern's first bar";
        if (c.lastLine) {
            EXPECT_TRUE(OnlyOf(ls.back(), c.lastLine)) << ls.back();
        }
        if (c.truncated) {
            EXPECT_EQ(ls[0].substr(ls[0].size() - 2), "70");
        }
    }
    EXPECT_EQ(AutomaticPDF417Level(79), 2);
    EXPECT_EQ(AutomaticPDF417Level(601), 5);
    EXPECT_EQ(AutomaticPDF417Columns(39), 3);
    EXPECT_EQ(AutomaticPDF417Columns(800), 25);
    PDF417Kit empty;
    EXPECT_EQ(FontEncodePDF417(empty), "");
}

}  // namespace

// The kit remembers what it made; asked again, in any order, each request
// gets its own symbol and choices back, never a neighbour's.
TEST(Barcode2DKit, RepeatedRequestsGetTheirOwnSymbols)
{
    struct Answer {
        std::string text;
        int chosen[3];
    };
    auto qr = [](int level, int version, bool tildes) {
        QRCodeKit kit;
        kit.data = "~d065BC";
        kit.level = level;
        kit.version = version;
        kit.tildes = tildes;
        Answer a{FontEncodeQR(kit), {kit.chosenVersion, 0, 0}};
        return a;
    };
    auto dataMatrix = [](int size) {
        Answer a{"", {0, 0, 0}};
        a.text = FontEncodeDataMatrix("~d065BC", 1, 0, size, &a.chosen[0]);
        return a;
    };
    auto pdf417 = [](bool truncated, int columns) {
        PDF417Kit kit;
        kit.data = "~065BC";
        kit.tildes = true;
        kit.truncated = truncated;
        kit.columns = columns;
        Answer a{FontEncodePDF417(kit), {kit.chosenLevel, kit.chosenColumns, kit.chosenRows}};
        return a;
    };
    const std::vector<std::function<Answer()>> requests = {
        [&] { return qr(1, 0, true); },     [&] { return qr(2, 0, true); },  [&] { return qr(1, 3, true); },
        [&] { return qr(1, 0, false); },    [&] { return dataMatrix(0); },   [&] { return dataMatrix(5); },
        [&] { return pdf417(false, 0); },   [&] { return pdf417(true, 0); }, [&] { return pdf417(false, 4); },
    };
    std::vector<Answer> first;
    for (const auto& r : requests)
        first.push_back(r());
    for (size_t i = 0; i < first.size(); ++i)
        for (size_t j = i + 1; j < first.size(); ++j)
            EXPECT_TRUE(first[i].text != first[j].text || first[i].chosen[0] != first[j].chosen[0] ||
                        first[i].chosen[1] != first[j].chosen[1])
                << "requests " << i << " and " << j;
    for (size_t k = requests.size(); k-- > 0;) {
        const Answer again = requests[k]();
        EXPECT_EQ(again.text, first[k].text) << "request " << k;
        EXPECT_TRUE(std::equal(again.chosen, again.chosen + 3, first[k].chosen)) << "request " << k;
    }
}
