// What the plug-in encodes is a bar code: each case is encoded through
// request 1100, set in a frame in its bar-code font, exported by the host to
// PDF, rasterised with pdftoppm and read by ZXingReader, which must give back
// the data (with the check character the symbology shows) and the format.
// Bytes a symbology cannot carry must be refused, never dropped or drawn as
// something else.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "BarCodeHost.h"
#include "platform/host/Documents.h"
#include "platform/host/HostCommands.h"
#include "platform/sdk/IFontMgr.h"
#include "platform/sdk/ITextAttributes.h"
#include "platform/sdk/InterfacePtr.h"
#include "tests/support/HostExport.h"
#include "tests/support/ToolRunner.h"

namespace symbol1d_test {
namespace {

// Proves the encoders by a round trip: a table of cases is encoded, typeset, exported and scanned,
// and the bytes scanned are compared with those expected. ReadBack does the work for both tests,
// with one document holding a page per case, so a case's index fixes its page, its picture and its
// place in the results. It fills all the pages first, exports a single PDF, then rasterises and
// reads page by page. The data and the expected bytes are kept apart because a symbol may show
// more than it was given, such as a check digit.
struct Case {
    const char* what;
    const char* keyword;
    // A std::string made from a plain literal ends at the first zero byte, so data holding one
    // would need an explicit length.
    std::string data;
    // In these cases 1 asks for the check character and 0 leaves it out; EAN and UPC codes show
    // theirs even with 0.
    uint8 option;
    double ratio;
    // Must be the font whose letters the keyword's encoder writes, since the encoded text draws
    // the right bars in that font only.
    const char* font;
    // Also sets the frame's height, and is kept to 10 for the 255-character cases so that their
    // long line fits the page.
    double size;
    const char* format;     // as ZXingReader names it
    // What a scanner reports, not what was typed: full ASCII Code 39 gives "A+B" for "Ab", and an
    // add-on follows its number after a space.
    std::string decoded;
    uint8 convert = 0;      // the data is UTF-8 text
};

// The Code 39 check character of a text, by the published values.
char Code39Check(const std::string& s)
{
    static const std::string kChars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
    size_t sum = 0;
    // The text must hold only characters of kChars, as find returns npos for others and would
    // spoil the sum.
    for (char c : s)
        sum += kChars.find(c);
    // "ABC123" sums to 39, so the expected symbol reads "ABC123$". This is worked out apart from
    // the encoder, so the two check each other.
    return kChars[sum % 43];
}

constexpr const char* kBarSpace = "ZPX Bar Space";
constexpr const char* kRetail = "ZPX EAN UPC";

// Fixed cases come first, at ratio 2.0, then the newer two-width symbologies repeated at three
// ratios, as only their wide elements change with it.
std::vector<Case> Cases()
{
    // Expected check digits follow the public rules. EAN-8 "1234567" weighs 21+6+15+4+9+2+3 = 60,
    // so its digit is 0. UPC-E "0425261" stands for 04210000526, which weighs 3 x 13 + 7 = 46, so
    // its digit is 4.
    std::vector<Case> cases = {
        {"Code 128 digits", "_ZPX_BARCODE_CODE128_", "1234", 0, 2.0, kBarSpace, 24, "Code128", "1234"},
        {"Code 128 B to C", "_ZPX_BARCODE_CODE128_", "AB12345", 0, 2.0, kBarSpace, 24, "Code128", "AB12345"},
        {"Code 128 text", "_ZPX_BARCODE_CODE128_", "Hello, World 42!", 0, 2.0, kBarSpace, 24, "Code128",
         "Hello, World 42!"},
        {"Code 128 set A", "_ZPX_BARCODE_CODE128_", "\tAB", 0, 2.0, kBarSpace, 24, "Code128", "\tAB"},
        {"Code 128 longest", "_ZPX_BARCODE_CODE128_", std::string(255, 'K'), 0, 2.0, kBarSpace, 10, "Code128",
         std::string(255, 'K')},
        {"EAN-8", "_BARCODE_EAN8_", "1234567", 0, 2.0, kRetail, 30, "EAN-8", "12345670"},
        {"EAN-13", "_ZPX_BARCODE_EAN13_", "590123412345", 0, 2.0, kRetail, 30, "EAN-13", "5901234123457"},
        {"EAN-13 check 1", "_ZPX_BARCODE_EAN13_", "400638133393", 0, 2.0, kRetail, 30, "EAN-13", "4006381333931"},
        {"JAN-13", "_ZPX_BARCODE_JAN13_", "490123456789", 0, 2.0, kRetail, 30, "EAN-13", "4901234567894"},
        {"UPC-A", "_ZPX_BARCODE_UPCA_", "03600029145", 0, 2.0, kRetail, 30, "UPC-A", "036000291452"},
        {"UPC-A with 2-digit add-on", "_ZPX_BARCODE_UPCA_", "0360002914512", 0, 2.0, kRetail, 30, "UPC-A",
         "036000291452 12"},
        {"UPC-A with 5-digit add-on", "_ZPX_BARCODE_UPCA_", "0360002914552495", 0, 2.0, kRetail, 30, "UPC-A",
         "036000291452 52495"},
        {"UPC-E", "_ZPX_BARCODE_UPCE_", "0425261", 0, 2.0, kRetail, 30, "UPC-E", "04252614"},
        {"legacy EAN-13", "_BARCODE_EAN13_", "590123412345", 0, 2.0, "ZPX EAN UPC Legacy", 30, "EAN-13",
         "5901234123457"},
        {"legacy UPC-A", "_BARCODE_UPCA_", "03600029145", 0, 2.0, "ZPX EAN UPC Legacy", 30, "UPC-A", "036000291452"},
        {"legacy UPC-E", "_BARCODE_UPCE_", "0425261", 0, 2.0, "ZPX EAN UPC Legacy", 30, "UPC-E", "04252614"},
        {"legacy Code 39", "_BARCODE_CODE39_", "CODE 39", 0, 2.0, "ZPX Code 39 Legacy", 24, "Code39", "CODE 39"},
        {"legacy Code 39 full ASCII", "_BARCODE_CODE39ASCII_", "Ab", 0, 2.0, "ZPX Code 39 Legacy", 24, "Code39",
         "A+B"},
        {"legacy Code 128 A", "_BARCODE_CODE128A_", "AB 12", 0, 2.0, "ZPX Code 128 Legacy", 24, "Code128", "AB 12"},
        {"legacy Code 128 B", "_BARCODE_CODE128B_", "it's 7", 0, 2.0, "ZPX Code 128 Legacy", 24, "Code128",
         "it's 7"},
        {"legacy Code 128 C", "_BARCODE_CODE128C_", "0123456789", 0, 2.0, "ZPX Code 128 Legacy", 24, "Code128",
         "0123456789"},
        {"legacy Codabar", "_BARCODE_CODABAR_", "1234-5678", 0, 2.0, "ZPX Codabar Legacy", 24, "Codabar",
         "1234-5678"},
        {"legacy Interleaved 2 of 5", "_BARCODE_I2OF5_", "1234567", 0, 2.0, "ZPX I2of5 Legacy", 24, "ITF",
         "12345670"},
    };
    for (double ratio : {2.0, 2.5, 3.0}) {
        // to_string writes six decimals, "2.500000", and the first three characters are enough for
        // a label.
        const std::string r = std::to_string(ratio).substr(0, 3);
        // The names in this loop end in "at " because the failure messages put the ratio straight
        // after them.
        cases.push_back({"Code 39 at ", "_ZPX_BARCODE_CODE39_", "CODE-39 $/+%", 0, ratio, kBarSpace, 24, "Code39",
                         "CODE-39 $/+%"});
        cases.push_back({"Code 39 with check at ", "_ZPX_BARCODE_CODE39_", "ABC123", 1, ratio, kBarSpace, 24,
                         "Code39", std::string("ABC123") + Code39Check("ABC123")});
        // 255 characters is the most that EncodeCode39 accepts, so this tries the limit itself.
        cases.push_back({"Code 39 longest at ", "_ZPX_BARCODE_CODE39_", std::string(255, 'W'), 0, ratio, kBarSpace, 10,
                         "Code39", std::string(255, 'W')});
        cases.push_back({"Codabar at ", "_ZPX_BARCODE_CODABAR_", "40156-$:/.+", 0, ratio, kBarSpace, 24, "Codabar",
                         "40156-$:/.+"});
        // Ten digits are already even, so nothing is padded and the data reads back unchanged.
        cases.push_back({"Interleaved 2 of 5 at ", "_ZPX_BARCODE_I2OF5_", "1234567890", 0, ratio, kBarSpace, 24, "ITF",
                         "1234567890"});
        // Nine digits and the check digit make ten, again with no padding. The weighted sum 95
        // gives the final 5.
        cases.push_back({"Interleaved 2 of 5 with check at ", "_ZPX_BARCODE_I2OF5_", "123456789", 1, ratio, kBarSpace,
                         24, "ITF", "1234567895"});
    }
    return cases;
}

class Decoding : public BarCodeHost {
protected:
    // Returns one string per case, in the order of the cases.
    std::vector<std::string> ReadBack(const std::vector<Case>& cases);

    // Sets the encoded bytes (as the host's platform text) in the page's frame.
    void SetBarCode(const UIDRef& doc, int32 pageIndex, const std::string& bytes, const char* font, double size)
    {
        const UID page = host::PageUID(doc, pageIndex);
        const PMRect b = host::PageBounds(doc, page);
        PMString text;
        // The encoded bytes are platform text, so PMString converts them, and the frame gets the
        // UTF-16 form.
        text.SetXString(bytes.data(), int32(bytes.size()));
        // The frame starts 20 points down and is 1.6 times the type size high: at 30 points it
        // ends at 68, well inside the 110-point page.
        const UID frame = host::CreateTextFrame(
            doc, page, PMRect(b.left + 36, b.top + 20, b.right - 36, b.top + 20 + size * 1.6), text.GetUTF16());
        // A failed ASSERT returns from this helper only, which must therefore stay void; ReadBack
        // carries on with the next case.
        ASSERT_NE(frame, kInvalidUID);
        InterfacePtr<IDocFontMgr> fonts(doc, IID_IDOCFONTMGR);
        ASSERT_TRUE(fonts);
        // The family has to be in the document before its UID can be looked up for the attribute
        // below.
        ASSERT_EQ(fonts->AddFontFamily(PMString(font)), kSuccess) << font;
        InterfacePtr<ITextAttrUID> family(CreateObject2<ITextAttrUID>(kTextAttrFontFamilyBoss, IID_ITEXTATTRUID));
        family->SetUIDData(fonts->GetFontFamilyUID(PMString(font)));
        InterfacePtr<ITextAttrRealNumber> points(
            CreateObject2<ITextAttrRealNumber>(kTextAttrPointSizeBoss, IID_ITEXTATTRREALNUMBER));
        points->SetRealNumber(size);
        AttributeBossList list;
        list.ApplyAttribute(family);
        list.ApplyAttribute(points);
        const UIDRef story(doc.GetDataBase(), host::StoryOfFrame(UIDRef(doc.GetDataBase(), frame)));
        // The range counts UTF-16 units from the start of the story, so each encoded character
        // gets the bar-code font. One left in another font would break the symbol.
        ASSERT_EQ(host::cmds::ApplyTextAttributes(story, 0, int32(text.GetUTF16().size()), list), kSuccess);
    }
};

// The bytes ZXingReader reads from each case's page ("" when it reads none).
std::vector<std::string> Decoding::ReadBack(const std::vector<Case>& cases)
{
    std::vector<std::string> read(cases.size());
    host::NewDocumentOptions options;
    // Wide enough to keep the longest codes on one line, since a wrapped symbol cannot be scanned.
    // At 300 dpi the page becomes 10000 pixels wide.
    options.pageWidth = 2400;
    options.pageHeight = 110;
    options.pageCount = int32(cases.size());
    UIDRef doc;
    // EXPECT is used throughout this method because ASSERT cannot stand in a function that returns
    // a value.
    EXPECT_EQ(host::NewDocument(&doc, options), kSuccess);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const Encoded e = Encode(c.keyword, c.data, c.option, c.ratio, c.convert);
        // A refusal shows up here with the error text that took the place of the data, before the
        // scan fails as well.
        EXPECT_EQ(e.status, 0) << c.what << c.ratio << ": " << e.text;
        SetBarCode(doc, int32(i), e.text, c.font, c.size);
    }
    const std::string pdf = (root / "codes.pdf").string();
    EXPECT_EQ(test_support::ExportDocumentPDF(doc, pdf), kSuccess);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.what) + std::to_string(c.ratio).substr(0, 3));
        // pdftoppm counts pages from 1, while the cases count from 0.
        const std::string n = std::to_string(i + 1);
        const std::string prefix = (root / ("page" + n)).string();
        // With -singlefile the picture is named prefix.png with no page number added, which is the
        // name the reader is given next.
        EXPECT_EQ(test_support::RunToolCollecting({"pdftoppm", "-r", "300", "-gray", "-png", "-singlefile", "-f", n,
                                                   "-l", n, pdf, prefix})
                      .exitCode,
                  0);
        // The reader looks only for the expected format, so a symbol of another kind counts as
        // unreadable.
        const test_support::ToolRun run =
            test_support::RunToolCollecting({"ZXingReader", "-format", c.format, "-norotate", prefix + ".png"});
        std::smatch format, bytes;
        // The hexadecimal Bytes line is used and not the text, so bytes from 128 up are compared
        // as they are, with no character set in between.
        if (!std::regex_search(run.out, format, std::regex("Format: +(\\S+)")) ||
            !std::regex_search(run.out, bytes, std::regex("Bytes: +([0-9A-F ]*)"))) {
            // The entry stays empty, and since each case expects some bytes, the caller's
            // comparison fails for it too.
            ADD_FAILURE() << run.out << run.err;
            continue;
        }
        EXPECT_EQ(format[1].str(), c.format);
        std::istringstream hex(bytes[1].str());
        // Each hexadecimal number becomes one byte: "43 61 66 E9" gives "Caf" and the byte E9. The
        // loop ends when no further number can be read.
        for (unsigned b; hex >> std::hex >> b;)
            read[i].push_back(char(b));
    }
    return read;
}

TEST_F(Decoding, EverySymbologyReadsBackFromTheExportedPage)
{
    // A missing tool fails the test and does not skip it, so a pass means that the symbols really
    // were scanned.
    ASSERT_TRUE(test_support::HaveTool("ZXingReader") && test_support::HaveTool("pdftoppm"));
    const std::vector<Case> cases = Cases();
    const std::vector<std::string> read = ReadBack(cases);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(read[i], cases[i].decoded) << cases[i].what << cases[i].ratio;
}

// Bytes beyond a symbology's plain characters: each reads back as what the
// data meant (a byte from 128 up as itself, FNC4 and SHIFT applied to the
// character after them, the add-on beside its number).
TEST_F(Decoding, SpecialBytesReadBackAsTheyWereMeant)
{
    ASSERT_TRUE(test_support::HaveTool("ZXingReader") && test_support::HaveTool("pdftoppm"));
    constexpr const char* k128 = "_ZPX_BARCODE_CODE128_";
    constexpr const char* kLegacy128 = "ZPX Code 128 Legacy";
    constexpr const char* kLegacyRetail = "ZPX EAN UPC Legacy";
    using namespace std::string_literals;
    // Literals are split after some escapes because a hexadecimal escape takes in all the hex
    // digits after it: "\x7F" "B" must not become one number. FNC4, byte C8, adds 128 to the next
    // character, so 'A' (41) reads back as C1. The escape ~198 is the decimal form of C6, the
    // SHIFT byte. With convert set, the UTF-8 pair C3 A9 is encoded as the single byte E9; without
    // it, each UTF-8 byte is read back as itself.
    const std::vector<Case> cases = {
        {"Code 128 of UTF-8 text", k128, "Caf\xC3\xA9", 0, 2.0, kBarSpace, 24, "Code128", "Caf\xE9", 1},
        {"Code 128 of UTF-8 bytes", k128, "EUR \xE2\x82\xAC" "5", 0, 2.0, kBarSpace, 24, "Code128",
         "EUR \xE2\x82\xAC" "5"},
        // Converted text is characters only: Ä and È are letters, not FNC3
        // and FNC4, and an escape still writes a function byte.
        {"Code 128 of UTF-8 letters on function bytes", k128, "\xC3\x84pfel \xC3\x88", 0, 2.0, kBarSpace, 24,
         "Code128", "\xC4pfel \xC8", 1},
        {"Code 128 of UTF-8 text with a SHIFT escape", k128, "\xC3\x89t~198\tz", 0, 2.0, kBarSpace, 24, "Code128",
         "\xC9t\tz", 1},
        {"Code 128 DEL", k128, "A\x7F" "B", 0, 2.0, kBarSpace, 24, "Code128", "A\x7F" "B"},
        {"Code 128 high bytes of both sets", k128, "\x80\x9F x\xFF\xE0", 0, 2.0, kBarSpace, 24, "Code128",
         "\x80\x9F x\xFF\xE0"},
        {"Code 128 FNC4 in set A", k128, "\tA\xC8\x01" "B", 0, 2.0, kBarSpace, 24, "Code128", "\tA\x81" "B"},
        {"Code 128 FNC4 after set C", k128, "1234\xC8" "A", 0, 2.0, kBarSpace, 24, "Code128", "1234\xC1"},
        {"Code 128 SHIFT in set B", k128, "ab\xC6\tcd", 0, 2.0, kBarSpace, 24, "Code128", "ab\tcd"},
        {"Code 128 SHIFT in set A", k128, "\tb\xC6\x01" "c", 0, 2.0, kBarSpace, 24, "Code128", "\tb\x01" "c"},
        {"legacy Code 128 B DEL", "_BARCODE_CODE128B_", "a\x7F" "b", 0, 2.0, kLegacy128, 24, "Code128",
         "a\x7F" "b"},
        {"UPC-E number system 1", "_ZPX_BARCODE_UPCE_", "1425261", 0, 2.0, kRetail, 30, "UPC-E", "14252611"},
        {"legacy UPC-A with add-on", "_BARCODE_UPCA_", "0360002914512", 0, 2.0, kLegacyRetail, 30, "UPC-A",
         "036000291452 12"},
        {"legacy EAN-13 with add-on", "_BARCODE_EAN13_", "59012341234552495", 0, 2.0, kLegacyRetail, 30,
         "EAN-13", "5901234123457 52495"},
    };
    const std::vector<std::string> read = ReadBack(cases);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(read[i], cases[i].decoded) << cases[i].what;
}

}  // namespace
}  // namespace symbol1d_test
