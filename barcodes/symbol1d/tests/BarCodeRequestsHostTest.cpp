// The linear bar-code plug-in's shell and encoders through its requests:
// the settings file, the type lookups, keyword resolution and data
// preparation, the published vectors of every symbology, the refusals with
// their texts and hints, and Intelligent Mail and POSTNET against zint.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "BarCodeHost.h"
#include "platform/sdk/CAlert.h"
#include "tests/support/KeptCopies.h"
#include "tests/support/ZintOracle.h"

namespace symbol1d_test {
namespace {

// Binary mode keeps the bytes as stored, so sizes and offsets can be checked directly. A file that
// can't be opened gives an empty string, which then fails the caller's size or content check.
std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The value is taken in the machine's own byte order. The caller must make sure that four bytes
// exist from the offset on, as nothing is checked here.
int32 Int32At(const std::string& b, size_t at)
{
    int32 v;
    // Copying the bytes avoids reading an int32 through a pointer that may not be aligned for one.
    std::memcpy(&v, b.data() + at, sizeof v);
    return v;
}

// Counts what the log holds at the moment, so a test that wants the warnings of one start clears
// the log before that start.
int Warnings()
{
    int n = 0;
    for (const AlertRecord& a : AlertLog::Records())
        n += a.kind == AlertKind::Warning;
    return n;
}

using Requests = BarCodeHost;

// The fixture has already started the plug-in when the body runs, so the settings file is there to
// read. The rest of the test works in rounds: stop the host, write a file of its own, start again
// and see what became of it.
TEST_F(Requests, StartUpWritesTheSettingsFileWithItsDefaultsAndReplacesAnotherVersionOrAShortFile)
{
    const std::string b = ReadAll(PrefsFile(root));
    // An assertion and not an expectation, because the lines below index the string up to byte 320
    // and a shorter file would be read past its end.
    ASSERT_EQ(b.size(), 324u);
    // A length byte comes before the text: 15 for "Bar Code Module". It stands in a literal of its
    // own because B is a hexadecimal digit, and "\x0fB" would be read as one escape.
    EXPECT_EQ(b.substr(0, 16), std::string("\x0f") + "Bar Code Module");
    EXPECT_EQ(Int32At(b, 32), 5);
    EXPECT_EQ(b.substr(48, 10), std::string("\x09") + "Test Data");
    EXPECT_EQ(uint8(b[306]), 1);
    // A two-byte field put together low byte first. The shift binds tighter than the bitwise or,
    // so only the second byte moves up.
    EXPECT_EQ(int16(uint8(b[308]) | uint8(b[309]) << 8), 0) << "Code 39: no check character";
    EXPECT_EQ(uint8(b[310]), 0) << "Code 39: '#'";
    EXPECT_EQ(uint8(b[312]), 1) << "Interleaved 2 of 5 check digit on";
    EXPECT_EQ(uint8(b[314]), 1) << "MSI: modulo 10";
    EXPECT_EQ(uint8(b[316]), 0) << "then none";
    EXPECT_EQ(b[318], 'A');
    EXPECT_EQ(b[320], 'D');
    EXPECT_EQ(Warnings(), 0);

    // Three ways for a file to be unacceptable: the wrong version, too few bytes (200 of 324) and
    // too many (324 + 64 = 388). The version 4 case also sets byte 310, so a start that only
    // corrected the version number would leave a file that differs from the defaults.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"version 4", [&] { std::string v = b; v[32] = 4; v[310] = 1; return v; }()},
        {"a short file of this module", b.substr(0, 200)},
        {"a file of this module padded with zeros", b + std::string(64, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The settings are read at start, so the host has to be down while the file is replaced.
        // Clearing the log here keeps the warnings of earlier rounds out of the count.
        host.Stop();
        AlertLog::Clear();
        std::ofstream(PrefsFile(root), std::ios::binary | std::ios::trunc) << c.bytes;
        ASSERT_TRUE(StartHost({"symbol1d.so"}));
        EXPECT_EQ(Warnings(), 2) << "the reset alert, and where the file is kept";
        test_support::ExpectKeptOnce(PrefsFile(root), c.bytes);
        // The comparison covers the whole file: the reset has to bring back the defaults byte for
        // byte, whatever the rejected file held.
        EXPECT_EQ(ReadAll(PrefsFile(root)), b);
    }

    // A file with other options is kept, and the legacy Code 39 reads them.
    std::string starred = b;
    starred[310] = 1;
    host.Stop();
    AlertLog::Clear();
    std::ofstream(PrefsFile(root), std::ios::binary | std::ios::trunc) << starred;
    ASSERT_TRUE(StartHost({"symbol1d.so"}));
    EXPECT_EQ(Warnings(), 0);
    EXPECT_EQ(ReadAll(PrefsFile(root)), starred);
    // The stars prove that byte 310 was read and not merely preserved. With the default 0 the same
    // encoder frames its text in '#', as in "#A!B#" among the vectors further down.
    EXPECT_EQ(Encode("_BARCODE_CODE39_", "AB").text, "*AB*");
}

// An installation with a Config folder beside the plug-ins keeps the
// settings there: its options are read and nothing goes to the roaming folder.
TEST_F(Requests, SettingsInThePlugInsConfigFolderAreTheOnesUsed)
{
    // The file from the fixture's start serves as a template, so the copy differs from a valid
    // default file in one byte only.
    std::string starred = ReadAll(PrefsFile(root));
    starred[310] = 1;   // Code 39 with its start and stop stars
    host.Stop();
    // Removed while the host is down. Otherwise the last check could not tell a file written by
    // the second start from the one left by the first.
    fs::remove(PrefsFile(root));
    const fs::path shared = root / "Plug-Ins" / "Tarnell" / "Config" / "ZPX Bar Code Module.prf";
    // An output stream does not create folders, so without this the write below would fail without
    // a word and the start would find no settings here.
    fs::create_directories(shared.parent_path());
    std::ofstream(shared, std::ios::binary) << starred;
    ASSERT_TRUE(StartHost({"symbol1d.so"}));
    EXPECT_EQ(Encode("_BARCODE_CODE39_", "AB").text, "*AB*");
    EXPECT_EQ(ReadAll(shared), starred);
    EXPECT_FALSE(fs::exists(PrefsFile(root)));
}

// Each lookup is given outputs that already hold something, which separates an answer written as
// empty from an output that was not touched. The requests differ in just that respect when nothing
// matches.
TEST_F(Requests, TheTypeLookupsAnswerFromTheTable)
{
    // Index 14 is the row just before the empty row 15, and -1 lies below the table. The last two
    // both answer with an empty keyword and status 0, so a caller can't learn from the status that
    // there was no row.
    struct KeywordCase {
        int16 index;
        const char* keyword;
    } keywords[] = {{0, "_BARCODE_POSTNET_"}, {14, "_BARCODE_UPCE_"}, {15, ""}, {-1, ""}};
    for (const KeywordCase& c : keywords) {
        Record r;
        r.PutPascal(904, "stale");
        r.Put<int16>(20, c.index);
        EXPECT_EQ(Send(1101, &r), 0);
        EXPECT_EQ(r.Pascal(904), c.keyword) << c.index;
    }

    Record info;
    // The name and the three flags are returned through pointers stored in the record, so these
    // variables must outlive the calls. The 7 is a value the row does not give, which makes a
    // written 0 visible.
    PMString name("stale");
    int16 flags[3] = {7, 7, 7};
    info.Put<int16>(20, 3);
    info.Put<PMString*>(584, &name);
    // The flag pointers lie eight bytes apart, at 592, 600 and 608, straight after the name
    // pointer at 584.
    for (int k = 0; k < 3; ++k)
        info.Put<int16*>(592 + 8 * size_t(k), &flags[k]);
    EXPECT_EQ(Send(1104, &info), 0);
    EXPECT_EQ(name.GetUTF8String(), "EAN-8");
    EXPECT_EQ(flags[0], 0);
    EXPECT_EQ(flags[1], 1);
    EXPECT_EQ(flags[2], 0);
    // The record is used again with only the index changed; its pointers still stand. The first
    // flag is set back to 7 because the call for row 3 left 0 in it.
    info.Put<int16>(20, 15);
    flags[0] = 7;
    EXPECT_EQ(Send(1104, &info), 0);
    EXPECT_TRUE(name.IsEmpty());
    EXPECT_EQ(flags[0], 7) << "no row: the flags are not written";

    struct TextCase {
        const char* keyword;
        int32 status;
        const char* text;
    } texts[] = {
        {"_ZPX_BARCODE_CODE128_", 0, "Code 128"},
        {"_ZPX_BARCODE_CODE128_X", -1, "unchanged"},   // exact match, unlike 1100
        {"_BARCODE_USPS_IM_", 0, "USPS Intelligent Mail"},
        {"", 0, ""},   // the first empty row
    };
    // The keyword goes in at 584 and the text comes out at 592. A miss gives -1 and leaves the
    // text alone, whereas the empty keyword finds a row whose text is empty, hence status 0 and an
    // emptied text.
    for (const TextCase& c : texts) {
        Record r;
        PMString keyword(c.keyword), text("unchanged");
        r.Put<PMString*>(584, &keyword);
        r.Put<PMString*>(592, &text);
        EXPECT_EQ(Send(1106, &r), c.status) << c.keyword;
        EXPECT_EQ(text.GetUTF8String(), c.text) << c.keyword;
    }

    // The opposite direction has the opposite rule for a miss: status 0 and a cleared keyword,
    // where 1106 gives -1 and leaves its output as it was. Callers of 1105 have to test the
    // keyword, not the status.
    Record reverse;
    PMString display("EAN-8"), keyword("stale");
    reverse.Put<PMString*>(584, &display);
    reverse.Put<PMString*>(592, &keyword);
    EXPECT_EQ(Send(1105, &reverse), 0);
    EXPECT_EQ(keyword.GetUTF8String(), "_BARCODE_EAN8_");
    display = PMString("No Such Type");
    EXPECT_EQ(Send(1105, &reverse), 0);
    EXPECT_TRUE(keyword.IsEmpty());

    // Field 100 carries a value through two requests that should leave the record alone, one that
    // is accepted and one that is not known and gives -1018.
    Record untouched;
    untouched.Put<int32>(100, 42);
    EXPECT_EQ(Send(1103, &untouched), 0);
    EXPECT_EQ(Send(999, &untouched), -1018);
    EXPECT_EQ(untouched.Get<int32>(100), 42);
    EXPECT_EQ(Send(1102, nullptr), 0) << "a server shows no dialog";
}

TEST_F(Requests, KeywordsResolveByTheFirstMatchingRowAndTheDataIsConvertedAndTrimmed)
{
    // A null text means that the case checks only status and resolution. The row order matters
    // because "_ZPX_BARCODE_I2OF5_" is itself a prefix of "_ZPX_BARCODE_I2OF5_TEXT_": with the
    // shorter keyword first, the text variant could not be reached. An unknown keyword is no
    // error: the data comes back trimmed, or unchanged if it is all spaces.
    struct Case {
        const char* keyword;
        const char* data;
        int32 status;
        const char* text;
        int16 resolved;
    } cases[] = {
        {"_ZPX_BARCODE_I2OF5_TEXT_", "12", 0, "12", 1},          // row 20 before row 21
        {"_ZPX_BARCODE_I2OF5_", "12", 0, "AAEBAAFEA", 1},
        {"_BARCODE_CODE39ASCII_", "a", 0, "#+A#", 1},
        {"_BARCODE_CODE39_", "a", -1, "***Bad Code 39***", 1},
        {"_BARCODE_UPCA_MORE", "03600029145", 0, nullptr, 1},    // a prefix is enough
        {"_NOT_A_BARCODE_", "  12  ", 0, "12", 0},
        {"_NOT_A_BARCODE_", "    ", 0, "    ", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        const Encoded e = Encode(c.keyword, c.data);
        EXPECT_EQ(e.status, c.status);
        if (c.text) {
            EXPECT_EQ(e.text, c.text);
        }
        EXPECT_EQ(e.resolved, c.resolved);
    }

    // UTF-8: C3 A9 is one byte E9; unconverted, C3 is a function byte. A
    // sequence cut off by the end stands for itself: in converted text, the
    // character Ã.
    EXPECT_EQ(Encode("_ZPX_BARCODE_CODE128_", "1\xC3\xA9", 0, 2.0, 1).text, Encode("_ZPX_BARCODE_CODE128_", "1\xE9").text);
    // The control for the line above: without the conversion flag, the last argument, the same
    // bytes have to give another symbol.
    EXPECT_NE(Encode("_ZPX_BARCODE_CODE128_", "1\xC3\xA9").text, Encode("_ZPX_BARCODE_CODE128_", "1\xE9").text);
    // C3 83 is the UTF-8 form of U+00C3, so the right side yields byte C3 after conversion. The
    // lone C3 on the left must end up as the same byte.
    EXPECT_EQ(Encode("_ZPX_BARCODE_CODE128_", "1\xC3", 0, 2.0, 1).text,
              Encode("_ZPX_BARCODE_CODE128_", "1\xC3\x83", 0, 2.0, 1).text);
    // Converted digits pack two to a symbol in set C, as unconverted ones
    // (zint writes the same symbols for 100001).
    for (const char* digits : {"1234", "100001", "A12345", "12345B"}) {
        SCOPED_TRACE(digits);
        EXPECT_EQ(Encode("_ZPX_BARCODE_CODE128_", digits, 0, 2.0, 1).text, Encode("_ZPX_BARCODE_CODE128_", digits).text);
    }
    // Five groups of three letters and a stop of four: start C, 10, 00, 01 and the check. The
    // check is 105 + 1 * 10 + 2 * 0 + 3 * 1 = 118, and 118 modulo 103 is 15. A fixed string is
    // needed as well, since the loop above would also pass if both forms were wrong alike.
    EXPECT_EQ(Encode("_ZPX_BARCODE_CODE128_", "100001", 0, 2.0, 1).text, "EBJFCBEFFFEFAJFGIAH");
}

TEST_F(Requests, EveryEncoderWritesItsFontsLettersForThePublishedVectors)
{
    // "123" has an odd count and is padded to 0123, giving the pairs 01 and 23. Each value is
    // drawn as the character 32 above it, so 33 and 55. The check is 105 + 1 * 1 + 2 * 23 = 152,
    // modulo 103 is 49, drawn as 81. 137 and 138 are start and stop.
    const std::string c128c = {char(137), char(33), char(55), char(81), char(138)};
    struct Case {
        const char* what;
        const char* keyword;
        std::string data;
        // With 1 the newer encoders that take it append a check digit. For Interleaved 2 of 5,
        // "12" gives 3 * 2 + 1 = 7 and so the digit 3; 123 is odd and gets a leading zero, hence
        // "0123".
        uint8 option;
        // Matters only where the font letters depend on the width of wide bars: MSI draws the same
        // "1" differently at 2.0 and 3.0, and 1.5 comes out as 2.0.
        double ratio;
        std::string text;
    } cases[] = {
        // Newer family.
        {"EAN-13 check 1", "_ZPX_BARCODE_EAN13_", "400638133393", 0, 2.0, "Y(0A63IB*NNNTNL("},
        {"EAN-13 check 7", "_ZPX_BARCODE_EAN13_", "590123412345", 0, 2.0, "u(9AB23E*LMNOPR("},
        {"EAN-13 supplied check dropped", "_ZPX_BARCODE_EAN13_", "5901234123450", 0, 2.0, "u(9AB23E*LMNOPR("},
        {"JAN-13 as EAN-13", "_ZPX_BARCODE_JAN13_", "590123412345", 0, 2.0, "u(9AB23E*LMNOPR("},
        {"EAN-8 check 0", "_BARCODE_EAN8_", "1234567", 0, 2.0, "(1234*PQRK("},
        {"EAN-8 supplied check", "_BARCODE_EAN8_", "12345670", 0, 2.0, "(1234*PQRK("},
        {"EAN-8 empty", "_BARCODE_EAN8_", "", 0, 2.0, "(0000*KKKK("},
        {"UPC-A check 2", "_ZPX_BARCODE_UPCA_", "03600029145", 0, 2.0, "U(a36000*MTLOPm(W"},
        {"UPC-A add-on 12", "_ZPX_BARCODE_UPCA_", "0360002914512", 0, 2.0, "U(a36000*MTLOPm(W+#!$"},
        {"UPC-A 14 digits", "_ZPX_BARCODE_UPCA_", "03600029145212", 0, 2.0, "U(a36000*MTLOPm(W+#!$"},
        {"UPC-E from 7", "_ZPX_BARCODE_UPCE_", "0425261", 0, 2.0, "U(E2FC61)Y"},
        {"UPC-E from 11", "_ZPX_BARCODE_UPCE_", "04210000526", 0, 2.0, "U(E2FC61)Y"},
        {"UPC-E without a short form", "_ZPX_BARCODE_UPCE_", "01234567890", 0, 2.0, "U(a12345*QRSTKp(u"},
        {"Code 128 set C", "_ZPX_BARCODE_CODE128_", "1234", 0, 2.0, "EBJAFJCAGBBMGIAH"},
        {"Code 39 A at 3.0", "_ZPX_BARCODE_CODE39_", "A", 0, 3.0, "CAIIAIACAICAIIA"},
        {"I2of5 12 at 2.0", "_ZPX_BARCODE_I2OF5_", "12", 0, 2.0, "AAEBAAFEA"},
        {"I2of5 text with check", "_ZPX_BARCODE_I2OF5_TEXT_", "12", 1, 2.0, "0123"},
        {"MSI 1 at 3.0", "_ZPX_BARCODE_MSI_", "1", 0, 3.0, "ICCCICC"},
        {"MSI 1 at 1.5 is 2.0", "_ZPX_BARCODE_MSI_", "1", 0, 1.5, "EBBBEBB"},
        {"POSTNET 0", "_ZPX_BARCODE_POSTNET_", "0", 0, 2.0, "nmjon"},
        {"POSTNET 0 with check", "_ZPX_BARCODE_POSTNET_", "0", 1, 2.0, "nmjomjon"},
        {"POSTNET letters only", "_ZPX_BARCODE_POSTNET_", "AB", 0, 2.0, "nn"},
        // Older family.
        {"POSTNET", "_BARCODE_POSTNET_", "12345", 0, 2.0, "/123455/"},
        {"POSTNET ZIP+4", "_BARCODE_POSTNET_", "12345-6789", 0, 2.0, "/1234567895/"},
        {"Code 39", "_BARCODE_CODE39_", "A B", 0, 2.0, "#A!B#"},
        {"Code 128 C of 123", "_BARCODE_CODE128C_", "123", 0, 2.0, c128c},
        {"EAN-13", "_BARCODE_EAN13_", "400638133393", 0, 2.0,
         std::string(1, char(142)) + "<!k'$sl=dddjdb<"},
        {"I2of5 with its check digit", "_BARCODE_I2OF5_", "1234", 0, 2.0, "<BACCBBDAACBACBC>"},
        {"I2of5 text", "_BARCODE_I2OF5TEXT_", "1234", 0, 2.0, "1234"},
        {"MSI", "_BARCODE_MSIPLESSEY_", "1234", 0, 2.0, "<12344>"},
        {"Codabar", "_BARCODE_CODABAR_", "12-34", 0, 2.0, "A12-34D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Encoded e = Encode(c.keyword, c.data, c.option, c.ratio);
        // A refused case puts its refusal text into the result, so printing it shows the cause
        // next to the status.
        EXPECT_EQ(e.status, 0) << e.text;
        EXPECT_EQ(e.text, c.text);
    }
    // Code 128: "AB12345" draws 1 in set B (value 17), then CODE C (99) and
    // the pairs 23 and 45: eight symbols with start and check.
    const std::string mixed = Encode("_ZPX_BARCODE_CODE128_", "AB12345").text;
    // Counted out: start B, A, B, 1, CODE C, 23, 45 and the check, at three letters each, then the
    // stop of four, 28 letters in all.
    EXPECT_EQ(mixed.size(), 8u * 3 + 4);
    EXPECT_EQ(mixed.substr(0, 3), "EBD") << "start B";
    // Offset 9 skips start, A and B. The six letters are the odd digit 1 in set B and the change
    // to set C, which shows that the single digit is drawn before the switch and the rest stays
    // even.
    EXPECT_EQ(mixed.substr(9, 6), "BJEAIM");
}

// Both outputs count here, because the families differ: the newer encoders set or clear the hint,
// while the older ones and both POSTNETs leave it as it was, which shows as "stale".
TEST_F(Requests, RefusalsLeaveTheirTextAndHint)
{
    struct Case {
        const char* what;
        const char* keyword;
        std::string data;
        // In the newer family -6300 is a wrong length, -6301 a character that is not allowed,
        // -6302 a bad value in the tracking digits and 1000 empty data. The older encoders use
        // small negative numbers of their own; UPC-E, for one, has -2 for the number system and -3
        // for the length.
        int32 status;
        const char* text;
        const char* hint;
    } cases[] = {
        {"Codabar too short", "_ZPX_BARCODE_CODABAR_", "123", -6300, "** Barcode Length Error **",
         "The data must be from 4 to 255 characters long."},
        {"Code 39 lower case", "_ZPX_BARCODE_CODE39_", "abc", -6301, "** Barcode Data Error **",
         "The data may hold digits, capital letters, spaces and the characters - . $ / + % only."},
        {"Code 39 empty", "_ZPX_BARCODE_CODE39_", "", 1000, "** Barcode Process Error **", ""},
        {"Code 128 too long", "_ZPX_BARCODE_CODE128_", std::string(256, 'A'), -6300, "** Barcode Length Error **",
         "The data must be at most 255 characters long."},
        {"EAN-13 too long", "_ZPX_BARCODE_EAN13_", "59012341234578", -6300, "** Barcode Length Error **",
         "The data must be at most 12 digits long, or 13 digits with the check digit."},
        {"UPC-A count", "_ZPX_BARCODE_UPCA_", "123", -6300, "** Barcode Length Error **",
         "The data must be 11, 13 or 16 digits long, or 12, 14 or 17 digits with the check digit."},
        {"UPC-E letters", "_ZPX_BARCODE_UPCE_", "04252A1", -6301, "** Barcode Data Error **",
         "The data may hold digits only."},
        {"POSTNET 256 bytes", "_ZPX_BARCODE_POSTNET_", std::string(256, '1'), -1, "***Bad Zip Code***", "stale"},
        {"POSTNET empty", "_ZPX_BARCODE_POSTNET_", "", 1000, "***Bad Zip Code***", "stale"},
        {"IM 19 digits", "_BARCODE_USPS_IM_", std::string(19, '0'), -6300, "** Barcode Length Error **",
         "The data must be from 20 to 31 characters long."},
        {"IM 23 digits", "_BARCODE_USPS_IM_", "01234567094987654321012", -6300, "** Barcode Length Error **",
         "The Routing String is an invalid length. Must be 0, 5, 9, or 11 characters in length and contain all "
         "digits."},
        {"IM second digit 5", "_BARCODE_USPS_IM_", "05234567094987654321", -6302, "** Barcode Process Error **",
         "The Tracking String contains invalid data. Must contain a value from 0 to 4 in second data position."},
        {"legacy POSTNET 4 digits", "_BARCODE_POSTNET_", "1234", -1, "***Bad Zip Code***", "stale"},
        {"legacy Code 128 A lower case", "_BARCODE_CODE128A_", "a", -1, "***Bad Code 128 A***", "stale"},
        {"legacy UPC-E first digit", "_BARCODE_UPCE_", "1234567", -2, "***Bad UPC-E***", "stale"},
        {"legacy UPC-E length", "_BARCODE_UPCE_", "012345", -3, "***Bad UPC-E***", "stale"},
        {"legacy MSI too long", "_BARCODE_MSIPLESSEY_", std::string(251, '1'), -1,
         "***Bad MSI Plessey Bar Code, Data Too Long***", "stale"},
        {"legacy JAN-13", "_BARCODE_JAN13_", "12345", -1, "***Bad JAN-13***", "stale"},
        // A result past 255 bytes is refused, not cut before its stop.
        {"legacy Code 39 of 255", "_BARCODE_CODE39_", std::string(255, 'A'), -1, "***Bad Code 39***", "stale"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Encoded e = Encode(c.keyword, c.data);
        EXPECT_EQ(e.status, c.status);
        EXPECT_EQ(e.text, c.text);
        EXPECT_EQ(e.hint, c.hint);
    }

    // MSI modulo 11 with a remainder of 1 has no check digit: 10 has the
    // weighted sum 2 * 0 + 3 * 1 = 3; 1 gives 2, 5 gives 10, 6 gives 12.
    {
        // The check digit scheme comes from the settings file, so the change needs a stop, a
        // rewrite and a new start. Later encodings in this test run with the changed setting, but
        // none of them is MSI.
        host.Stop();
        std::string b = ReadAll(PrefsFile(root));
        // The default 1 stands for modulo 10. Byte 316 keeps its 0, so no second digit follows the
        // first.
        b[314] = 2;
        std::ofstream(PrefsFile(root), std::ios::binary | std::ios::trunc) << b;
        ASSERT_TRUE(StartHost({"symbol1d.so"}));
        // The digit is 11 less the remainder. For 6 the sum 12 leaves 1, and 11 - 1 = 10 does not
        // fit in one digit, hence the refusal.
        EXPECT_EQ(Encode("_BARCODE_MSIPLESSEY_", "6").status, -4);
        EXPECT_EQ(Encode("_BARCODE_MSIPLESSEY_", "6").text, "***Invalid MSI Plessey Mod 11 Data***");
        // The sum 3 leaves 3, and 11 - 3 = 8 is appended to 10.
        EXPECT_EQ(Encode("_BARCODE_MSIPLESSEY_", "10").text, "<108>");
    }

    // The longest accepted inputs encode whole.
    const Encoded longest = Encode("_ZPX_BARCODE_CODE128_", std::string(255, 'A'));
    EXPECT_EQ(longest.status, 0);
    // 255 characters with start and check make 257 symbols of three letters, then the stop of
    // four.
    EXPECT_EQ(longest.text.size(), 3u * 257 + 4);
    EXPECT_EQ(longest.text.substr(longest.text.size() - 4), "GIAH");
    // Five letters a character, with a start and a stop character around the 255. The older Code
    // 39 refuses the same count because its framed result of 257 bytes is past its limit of 255.
    EXPECT_EQ(Encode("_ZPX_BARCODE_CODE39_", std::string(255, 'Z')).text.size(), 5u * 257);
}

// A character with no byte (converted from UTF-8), or bytes a symbology has
// no symbol for, refuse the data with the encoder's own status and text;
// nothing is left out of a symbol that then reads as other data.
TEST_F(Requests, WhatASymbologyCannotCarryIsRefusedNotDropped)
{
    const std::string euro = "\xE2\x82\xAC";
    constexpr const char* kData = "** Barcode Data Error **";
    struct Case {
        const char* keyword;
        std::string digits;   // accepted alone; the euro sign comes first
        // EAN-8 and Intelligent Mail answer with the newer family's status and text although their
        // keywords lack the ZPX prefix.
        int32 status;
        const char* text;
    } converted[] = {
        {"_BARCODE_USPS_IM_", "01234567094987654321", -6301, kData},
        {"_BARCODE_CODABAR_", "1234", -1, "***Bad Codabar***"},
        {"_BARCODE_CODE128A_", "12", -1, "***Bad Code 128 A***"},
        {"_BARCODE_CODE128B_", "12", -1, "***Bad Code 128 B***"},
        {"_BARCODE_CODE128C_", "12", -1, "***Bad Code 128 C***"},
        {"_BARCODE_CODE39_", "12", -1, "***Bad Code 39***"},
        {"_BARCODE_CODE39ASCII_", "12", -1, "***Bad Code 39***"},
        {"_BARCODE_EAN8_", "1234567", -6301, kData},
        {"_BARCODE_EAN13_", "590123412345", -1, "***Bad EAN-13***"},
        {"_BARCODE_I2OF5_", "12", -1, "***Bad Int. 2 of 5***"},
        {"_BARCODE_I2OF5TEXT_", "12", -1, "***Bad Int. 2 of 5***"},
        {"_BARCODE_JAN13_", "590123412345", -1, "***Bad JAN-13***"},
        {"_BARCODE_MSIPLESSEY_", "12", -1, "***Bad MSI Plessey***"},
        {"_BARCODE_UPCA_", "03600029145", -1, "***Bad UPC-A***"},
        {"_BARCODE_UPCE_", "0425261", -2, "***Bad UPC-E***"},
        {"_ZPX_BARCODE_CODABAR_", "1234", -6301, kData},
        {"_ZPX_BARCODE_CODE39_", "12", -6301, kData},
        {"_ZPX_BARCODE_CODE128_", "12", -6301, kData},
        {"_ZPX_BARCODE_EAN13_", "590123412345", -6301, kData},
        {"_ZPX_BARCODE_I2OF5_TEXT_", "12", -6301, kData},
        {"_ZPX_BARCODE_I2OF5_", "12", -6301, kData},
        {"_ZPX_BARCODE_JAN13_", "590123412345", -6301, kData},
        {"_ZPX_BARCODE_MSI_", "12", -6301, kData},
        {"_ZPX_BARCODE_UPCA_", "03600029145", -6301, kData},
        {"_ZPX_BARCODE_UPCE_", "0425261", -6301, kData},
    };
    for (const Case& c : converted) {
        SCOPED_TRACE(c.keyword);
        // Shows first that the digits alone are accepted, so the refusal below can only come from
        // the euro sign and not from a wrong digit count.
        ASSERT_EQ(Encode(c.keyword, c.digits, 0, 2.0, 1).status, 0);
        // If the sign were dropped, exactly the accepted digits would remain and the status would
        // be 0, which is the failure this loop is there to catch.
        const Encoded e = Encode(c.keyword, euro + c.digits, 0, 2.0, 1);
        EXPECT_EQ(e.status, c.status);
        EXPECT_EQ(e.text, c.text);
    }

    struct Bytes {
        const char* what;
        const char* keyword;
        // These bytes go in unconverted, so C8 and C6 reach Code 128 as FNC4 and SHIFT. In the
        // "twice" case the literal is split before B, which would otherwise be taken as a third
        // hexadecimal digit. The tab case begins in set A, and its SHIFT leads to set B, which has
        // no tab.
        std::string data;
        int32 status;
        const char* text;
        const char* hint;   // the older family leaves it alone
    } bytes[] = {
        {"FNC4 at the end", "_ZPX_BARCODE_CODE128_", "A\xC8", -6301, kData, ""},
        {"FNC4 before a high byte", "_ZPX_BARCODE_CODE128_", "A\xC8\xE9", -6301, kData, ""},
        {"FNC4 twice", "_ZPX_BARCODE_CODE128_", "A\xC8\xC8" "B", -6301, kData, ""},
        {"an escape past 255", "_ZPX_BARCODE_CODE128_", "A~300", -6301, kData, ""},
        {"SHIFT at the end", "_ZPX_BARCODE_CODE128_", "ab\xC6", -6301, kData, ""},
        {"SHIFT to a set without the character", "_ZPX_BARCODE_CODE128_", "\t\xC6\t", -6301, kData, ""},
        {"UPC-E number system 2", "_ZPX_BARCODE_UPCE_", "2425261", -6301, kData, ""},
        {"UPC-E number system 9 of 11 digits", "_ZPX_BARCODE_UPCE_", "94210000526", -6301, kData, ""},
        {"legacy Code 128 A tab", "_BARCODE_CODE128A_", "A\tB", -1, "***Bad Code 128 A***", "stale"},
        {"legacy Code 128 A control", "_BARCODE_CODE128A_", "\x01", -1, "***Bad Code 128 A***", "stale"},
        {"legacy Code 39 full ASCII of byte 128", "_BARCODE_CODE39ASCII_", "A\x80", -1, "***Bad Code 39***", "stale"},
    };
    for (const Bytes& c : bytes) {
        SCOPED_TRACE(c.what);
        const Encoded e = Encode(c.keyword, c.data);
        EXPECT_EQ(e.status, c.status);
        EXPECT_EQ(e.text, c.text);
        EXPECT_EQ(e.hint, c.hint);
    }
}

// Fixed examples come first, then random data compared with zint. The examples hold even if both
// encoders should share a mistake, and the random rounds reach digit combinations the four
// examples do not.
TEST_F(Requests, IntelligentMailGivesTheStandardsExamplesAndZintsBarsAndPostnetZintsBars)
{
    // Twenty digits, the shortest data accepted. With the routing codes of 0, 5, 9 and 11 digits
    // the totals are 20, 25, 29 and 31.
    const std::string tracking = "01234567094987654321";
    struct Example {
        const char* routing;
        const char* bars;
    } examples[] = {
        {"", "ATTFATTDTTADTAATTDTDTATTDAFDDFADFDFTFFFFFTATFAAAATDFFTDAADFTFDTDT"},
        {"01234", "DTTAFADDTTFTDTFTFDTDDADADAFADFATDDFTAAAFDTTADFAAATDFDTDFADDDTDFFT"},
        {"012345678", "ADFTTAFDTTTTFATTADTAAATFTFTATDAAAFDDADATATDTDTTDFDTDATADADTDFFTFA"},
        {"01234567891", "AADTFFDFTDADTAADAATFDTDDAAADDTDTTDAFADADDDTFFFDDTTTADFAAADFTDAADA"},
    };
    for (const Example& x : examples) {
        const Encoded e = Encode("_BARCODE_USPS_IM_", tracking + x.routing);
        EXPECT_EQ(e.status, 0);
        EXPECT_EQ(e.text, x.bars) << x.routing;
    }

    // A fixed seed makes a failing round come back on the next run with the same standard library.
    std::mt19937 random(1100);
    // The upper limit holds for each digit of the call, so a narrower range for one position needs
    // a call of its own. A count of 0 gives an empty string, used for data without routing.
    auto digits = [&](size_t n, int max = 9) {
        std::string s;
        for (size_t i = 0; i < n; ++i)
            s += char('0' + std::uniform_int_distribution<int>(0, max)(random));
        return s;
    };
    const size_t kRoutingLengths[] = {0, 5, 9, 11};
    for (int k = 0; k < 200; ++k) {
        // The second tracking digit has to stay within 0 to 4, or the encoder refuses the data
        // with -6302.
        const std::string t = digits(1) + digits(1, 4) + digits(18);
        const std::string routing = digits(kRoutingLengths[random() % 4]);
        SCOPED_TRACE(t + "-" + routing);
        EXPECT_EQ(Encode("_BARCODE_USPS_IM_", t + routing).text, test_support::ZintIntelligentMailLetters(t, routing));
        // POSTNET is compared in every fourth round only, 50 of the 200.
        if (k % 4 != 0)
            continue;
        // The new POSTNET's letters read as tall and short bars, with the
        // check digit zint always adds.
        const std::string zip = digits(std::vector<size_t>{5, 9, 11}[size_t(k / 4) % 3]);
        std::string bars;
        // Option 1 turns the check digit on to match zint. Four of the letters stand for two bars
        // and two for one: "nmjon", the code for a single 0 without check, reads T TT SS S T, five
        // bars for the digit between two tall frame bars.
        for (char letter : Encode("_ZPX_BARCODE_POSTNET_", zip, 1).text) {
            switch (letter) {
            case 'j': bars += "SS"; break;
            case 'k': bars += "ST"; break;
            case 'l': bars += "TS"; break;
            case 'm': bars += "TT"; break;
            case 'n': bars += "T"; break;
            case 'o': bars += "S"; break;
            // An unexpected letter, such as one from a refusal text, leaves a mark that makes the
            // comparison fail instead of vanishing from the bars.
            default: bars += "?"; break;
            }
        }
        EXPECT_EQ(bars, test_support::ZintPostnetBars(zip)) << zip;
    }
}

}  // namespace
}  // namespace symbol1d_test
