// What the plug-in builds is a bar code: each case is a frame with 2D
// settings, filled through request 1334, exported by the host to PDF,
// rasterised with pdftoppm and read by ZXingReader, which must give back the
// data, and the level the plug-in chose. One code per page, as ZXingReader
// reads one code per picture.
#include <gtest/gtest.h>

#include <regex>

#include "Symbol2DHost.h"
#include "platform/sdk/ITextModel.h"
#include "tests/support/ToolRunner.h"

namespace symbol2d_test {
namespace {

// One row describes a whole round trip: the settings and data go into a frame of the given size,
// and format, decoded and, where given, level are what the reader must report for that page. The
// test first fills one page per row, then exports the document once, then rasterises and reads
// page by page, so a row's index ties its frame to its page. Decoded is kept apart from data
// because some settings change the content, as with the hexadecimal row.
struct Case {
    std::string what;
    SYMX2DSettings settings;
    std::string data;
    const char* format;
    std::string decoded;
    PMRect frame;
    const char* level = nullptr;   // the error-correction level ZXingReader reports; null: not compared
    int columns = 0;               // PDF417 data columns of the font text; 0: not compared
};

// Takes a plain function pointer, so the lambdas in the table must not capture. Each row starts
// from the common defaults and changes just the field it is about.
SYMX2DSettings With(int32 symbology, void (*change)(SYMX2DSettings&))
{
    SYMX2DSettings s = Settings(symbology);
    change(s);
    return s;
}

std::vector<Case> Cases()
{
    const PMRect square(40, 40, 400, 400), wide(40, 40, 600, 320), narrow(40, 40, 300, 200);
    const std::string url = "https://example.com/ticket?id=4711&seat=12B";
    // The split literal in the byte mode row is needed: a hexadecimal escape runs on as long as
    // hexadecimal digits follow, and the e would be taken into \x9F. The largest row uses 2953
    // bytes, the most a QR code holds at level L in byte mode. The first two PDF417 rows differ in
    // data length and expect the automatic level to rise from 2 to 3.
    std::vector<Case> cases = {
        {"QR level L", With(0, [](SYMX2DSettings& s) { s.qrLevel = 1; }), url, "QRCode", url, square, "L"},
        {"QR level M", With(0, [](SYMX2DSettings& s) { s.qrLevel = 2; }), url, "QRCode", url, square, "M"},
        {"QR level Q", With(0, [](SYMX2DSettings& s) { s.qrLevel = 3; }), url, "QRCode", url, square, "Q"},
        {"QR level H", With(0, [](SYMX2DSettings& s) { s.qrLevel = 4; }), url, "QRCode", url, square, "H"},
        {"QR level 0 is Q", Settings(0), url, "QRCode", url, square, "Q"},
        {"QR level 7 is L", With(0, [](SYMX2DSettings& s) { s.qrLevel = 7; }), url, "QRCode", url, square, "L"},
        {"QR version 12", With(0, [](SYMX2DSettings& s) { s.qrVersion = 12; }), "HELLO", "QRCode", "HELLO", square},
        {"QR byte mode", With(0, [](SYMX2DSettings& s) { s.qrMode = 1; }), "Gr\xC3\xBC\xC3\x9F" "e", "QRCode",
         "Gr\xC3\xBC\xC3\x9F" "e", square},
        {"QR alphanumeric mode", With(0, [](SYMX2DSettings& s) { s.qrMode = 2; }), "AB-12 $%", "QRCode", "AB-12 $%",
         square},
        {"QR numeric mode", With(0, [](SYMX2DSettings& s) { s.qrMode = 3; }), "0123456789", "QRCode", "0123456789",
         square},
        {"QR line break escapes", With(0, [](SYMX2DSettings& s) { s.lineBreakEscapes = 1; }), "A\r\nB", "QRCode",
         "A\nB", square},
        {"QR largest", With(0, [](SYMX2DSettings& s) { s.qrLevel = 1; }), std::string(2953, 'z'), "QRCode",
         std::string(2953, 'z'), PMRect(40, 40, 1160, 1160)},
        {"Data Matrix automatic", Settings(1), "Data Matrix 2D", "DataMatrix", "Data Matrix 2D", square},
        {"Data Matrix 32 x 32", With(1, [](SYMX2DSettings& s) { s.dmSize = 10; }), "ABC", "DataMatrix", "ABC", square},
        {"Data Matrix 8 x 32", With(1, [](SYMX2DSettings& s) { s.dmSize = 26; }), "ABC", "DataMatrix", "ABC", wide},
        {"Data Matrix hexadecimal", With(1, [](SYMX2DSettings& s) { s.dmEncodation = 5; }), "48656c6C6F",
         "DataMatrix", "Hello", square},
        {"PDF417 automatic", Settings(2), url, "PDF417", url, wide, "2", 5},
        {"PDF417 automatic, 100 bytes", Settings(2), std::string(100, 'k'), "PDF417", std::string(100, 'k'), wide,
         "3", 8},
        {"PDF417 level 6", With(2, [](SYMX2DSettings& s) { s.pdfLevel = 6; }), "LEVEL SIX", "PDF417", "LEVEL SIX",
         wide, "6"},
        {"PDF417 6 columns", With(2, [](SYMX2DSettings& s) { s.pdfColumns = 6; }), url, "PDF417", url, wide, "2", 6},
        {"PDF417 12 rows", With(2, [](SYMX2DSettings& s) { s.pdfRows = 12; }), "rows", "PDF417", "rows", narrow},
        {"PDF417 truncated", With(2, [](SYMX2DSettings& s) { s.pdfTruncated = 1; }), "Truncated", "PDF417",
         "Truncated", wide},
        {"PDF417 text compaction", With(2, [](SYMX2DSettings& s) { s.pdfMode = 2; }), "Text Compaction",
         "PDF417", "Text Compaction", narrow},
        {"PDF417 byte compaction", With(2, [](SYMX2DSettings& s) { s.pdfMode = 1; }), "bytes\t\x01\x7F", "PDF417",
         "bytes\t\x01\x7F", narrow},
    };
    return cases;
}

using Symbol2DDecoding = Symbol2DHost;

TEST_F(Symbol2DDecoding, EveryCodeReadsBackFromTheExportedPage)
{
    // A missing tool fails the test instead of skipping it, so a pass means that the codes were
    // really read.
    ASSERT_TRUE(test_support::HaveTool("ZXingReader") && test_support::HaveTool("pdftoppm"));
    const std::vector<Case> cases = Cases();
    // The page side of 1200 leaves room for the largest frame, which ends at 1160, and for the 36
    // points cut out around it below.
    const UIDRef doc = NewDoc(int32(cases.size()), 1200, 1200);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const UIDRef frame = Frame(doc, int32(i), c.frame, u"old text");
        // The settings must be on the frame before Create, which passes the data and options but
        // no settings.
        SetSettings(frame, c.settings);
        ASSERT_EQ(Create(frame, c.data), 0) << c.what;
        if (c.columns > 0) {
            // Start, left indicator, the data columns, right indicator, stop.
            const std::u16string text = StoryText(frame);
            // Measures the first row, up to the first space. An index of 154 gives 136 / 17 = 8,
            // and less the start and the two indicators that is 5 data columns; the 18 is the stop
            // pattern. Text with no space gives -4, which matches no row.
            EXPECT_EQ((int(text.find(u' ')) - 18) / 17 - 3, c.columns) << c.what;
        }
    }
    const std::string pdf = (root / "codes.pdf").string();
    ASSERT_EQ(ExportPDF(doc, pdf), kSuccess);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        // The rows count from 0 and pdftoppm's pages from 1.
        const std::string n = std::to_string(i + 1);
        const std::string prefix = (root / ("page" + n)).string();
        // The frame and a quiet zone around it.
        const auto px = [](PMReal pt) { return std::to_string(int(double(pt) * 100 / 72)); };
        // The crop is in pixels at 100 dpi while frames are in points, hence 100 / 72: a frame 360
        // wide plus 36 on both sides is 432 points, or 600 pixels. A frame must start at least 36
        // points inside the page, or the offset turns negative. With -singlefile the picture is
        // named prefix.png without a page number, the name the reader is given next.
        ASSERT_EQ(test_support::RunToolCollecting({"pdftoppm", "-r", "100", "-gray", "-png", "-singlefile", "-f", n,
                                                   "-l", n, "-x", px(c.frame.left - 36), "-y", px(c.frame.top - 36),
                                                   "-W", px(c.frame.right - c.frame.left + 72), "-H",
                                                   px(c.frame.bottom - c.frame.top + 72), pdf, prefix})
                      .exitCode,
                  0);
        const test_support::ToolRun read =
            test_support::RunToolCollecting({"ZXingReader", "-format", c.format, prefix + ".png"});
        std::smatch format;
        // A code that cannot be read is recorded and the loop goes on, so one bad row does not
        // hide the results of those after it. The ASSERT checks around it end the whole test.
        if (!std::regex_search(read.out, format, std::regex("Format: +(\\S+)"))) {
            ADD_FAILURE() << read.out << read.err;
            continue;
        }
        EXPECT_EQ(format[1].str(), c.format);
        const size_t open = read.out.find("Text:");
        ASSERT_NE(open, std::string::npos);
        // The text ends at a quote followed by a line break, not at the next quote, so quotes or
        // line breaks within the data do not cut it short. For "HELLO" the two positions are 6
        // apart and 5 characters are taken.
        const size_t q1 = read.out.find('"', open), q2 = read.out.find("\"\n", q1 + 1);
        EXPECT_EQ(read.out.substr(q1 + 1, q2 - q1 - 1), c.decoded);
        if (c.level) {
            std::smatch level;
            ASSERT_TRUE(std::regex_search(read.out, level, std::regex("EC Level: +(\\S+)"))) << read.out;
            EXPECT_EQ(level[1].str(), c.level);
        }
    }
}

}  // namespace
}  // namespace symbol2d_test
