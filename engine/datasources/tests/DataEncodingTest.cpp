// Text-encoding detection: the classifier's rules, the whole-file reader,
// the check of a data file against its definition with its questions, and
// one source file in every encoding (fixtures/encodings, made with iconv by
// make-fixtures.sh) read back to the same field values.
#include "engine/datasources/DataEncoding.h"

#include <gtest/gtest.h>

#include "engine/datasources/DelimiterDetection.h"
#include "engine/datasources/tests/DelimiterDetectionTestSupport.h"
#include "engine/shell/Alerts.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/reports/PtrPool.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/TextEncoding.h"

namespace {

using namespace datasources_test;

// Each call starts from a detector that InitEncodingDetector has just filled, so no row inherits
// settings from another. The length goes in explicitly, so zero bytes inside the string count as
// data and do not end it.
int16 Classify(const std::string& bytes)
{
    encodingDetectorRec detector;
    InitEncodingDetector(&detector);
    return DetectTextEncoding(&detector, bytes.data(), int32(bytes.size()));
}

// The argument is a std::string on purpose: Repeat("A\0"s, 20) gives 40 bytes, while a plain
// literal would be cut at its first zero and give 20. An n of 0 gives an empty string.
std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// ---- Classifier -----------------------------------------------------------------

struct ClassCase {
    const char* name;
    // Held as a std::string because many rows contain zero bytes; its size, not a terminator, says
    // how long the sample is.
    std::string bytes;
    // The class is the finer result and the code the coarser: in the table both UTF-8 classes
    // share one code, and so do the four UTF-16 classes.
    int16 expectedClass;
    int16 expectedCode;
};

// A row names the one rule that should decide it, so rows whose bytes would satisfy a later rule
// too pin the order. FE FF EF BB BF, for example, is big-endian UTF-16 although a UTF-8 mark
// follows the first two bytes.
TEST(DetectTextEncoding, ClassifiesByTheFirstRuleThatApplies)
{
    using namespace std::string_literals;
    // The "UTF-8 mark then ASCII" literal is split in two because a hex escape takes every hex
    // digit after it: joined, \xBF would swallow the letters abc. A sequence cut off by the end is
    // no error: a lone C3 leaves the text ASCII, while E2 82, with one good continuation byte,
    // already makes it UTF-8. In "abc\0def" the zero is 1 of 3 odd bytes, about 33 percent, which
    // fits neither UTF-16 order, so the text is binary.
    const ClassCase cases[] = {
        {"empty buffer", "", kEncodingClassASCII, kEncodingCodeASCII},
        {"plain ASCII", "id,name\r\n1,x\r\n", kEncodingClassASCII, kEncodingCodeASCII},
        {"UTF-8 mark then ASCII", "\xEF\xBB\xBF" "abc", kEncodingClassUTF8BOM, kEncodingCodeUTF8},
        {"UTF-8 mark alone", "\xEF\xBB\xBF", kEncodingClassUTF8BOM, kEncodingCodeUTF8},
        {"UTF-16 LE mark", "\xFF\xFE", kEncodingClassUTF16LEBOM, kEncodingCodeUTF16},
        {"UTF-16 BE mark before anything else", "\xFE\xFF\xEF\xBB\xBF", kEncodingClassUTF16BEBOM,
         kEncodingCodeUTF16},
        {"two-byte sequence", "\xC3\xA9", kEncodingClassUTF8, kEncodingCodeUTF8},
        {"four-byte sequence", "a\xF0\x9F\x98\x80z", kEncodingClassUTF8, kEncodingCodeUTF8},
        {"lead byte cut off by the end", "abc\xC3", kEncodingClassASCII, kEncodingCodeASCII},
        {"three-byte sequence cut after one continuation", "ab\xE2\x82", kEncodingClassUTF8, kEncodingCodeUTF8},
        {"lead byte before ASCII", "\xC3\x41", kEncodingClass8Bit, kEncodingCode8Bit},
        {"overlong lead byte C0", "\xC0\x80", kEncodingClass8Bit, kEncodingCode8Bit},
        {"lead byte above F4", "\xF5\x80\x80\x80", kEncodingClass8Bit, kEncodingCode8Bit},
        {"stray continuation byte", "M\x9Fller", kEncodingClass8Bit, kEncodingCode8Bit},
        {"one zero byte in ASCII text", "abc\0def"s, kEncodingClassNone, kEncodingCodeBinary},
        {"A and zero with a line end", Repeat("A\0"s, 20) + "\n\0"s, kEncodingClassUTF16LE, kEncodingCodeUTF16},
        {"A and zero without a line end", Repeat("A\0"s, 20), kEncodingClassUTF16LE, kEncodingCodeUTF16},
        {"zero and A with a line end", Repeat("\0A"s, 20) + "\0\r"s, kEncodingClassUTF16BE, kEncodingCodeUTF16},
        {"zero and A without a line end", Repeat("\0A"s, 20), kEncodingClassUTF16BE, kEncodingCodeUTF16},
        // Both line-end orders: the line-end rule gives up; the zero shares
        // (odd 21 of 22 pairs, even 1 of 22) still say little-endian.
        {"both line-end orders", "\r\0"s + Repeat("B\0"s, 20) + "\0\n"s, kEncodingClassUTF16LE, kEncodingCodeUTF16},
        // Both orders and balanced zeros: nothing decides, zeros make it binary.
        {"both orders, balanced zeros", Repeat("\r\0\0\n"s, 10), kEncodingClassNone, kEncodingCodeBinary},
        // Zero shares just outside the thresholds: 6 of 10 odd bytes zero.
        {"zero shares too low for UTF-16", Repeat("A\0"s, 6) + Repeat("AB"s, 4), kEncodingClassNone,
         kEncodingCodeBinary},
        {"odd length, last byte zero", "ab\xFF\0\0"s, kEncodingClassNone, kEncodingCodeBinary},
    };
    // The row's bytes go through both entry points, the class from the detector and the code from
    // DetectFileEncoding, so the two cannot drift apart unnoticed. EXPECT lets the remaining rows
    // run after a mismatch.
    for (const ClassCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Classify(c.bytes), c.expectedClass);
        // Preset so that a call which leaves the output alone shows up as a mismatch.
        int16 code = 99;
        EXPECT_TRUE(DetectFileEncoding(c.bytes.data(), int32(c.bytes.size()), &code));
        EXPECT_EQ(code, c.expectedCode);
    }
}

// One sample is classified twice with one detector, and only nullSuggestsBinary differs between
// the calls, so the change of result comes from that flag.
TEST(DetectTextEncoding, ZeroBytesPassTheUTF8TestWhenTheyDoNotSuggestBinary)
{
    using namespace std::string_literals;
    encodingDetectorRec detector;
    InitEncodingDetector(&detector);
    // These defaults are what the rows of the classifier table count on: 21 zeros in 22 pairs is
    // about 95 percent and passes 70, 1 in 22 is about 5 percent and stays under 10, and 6 in 10
    // misses 70.
    EXPECT_EQ(detector.nullSuggestsBinary, 1);
    EXPECT_EQ(detector.expectedZeroPercent, 70);
    EXPECT_EQ(detector.unexpectedZeroPercent, 10);
    // Five bytes with the zero at an even position: 1 of 2 pairs, 50 percent, is too few for
    // UTF-16, so only the binary rule and the UTF-8 rule compete for it. The s suffix keeps the
    // bytes after the zero.
    const std::string bytes = "ab\0\xC3\xA9"s;
    EXPECT_EQ(DetectTextEncoding(&detector, bytes.data(), int32(bytes.size())), kEncodingClassNone);
    detector.nullSuggestsBinary = 0;
    EXPECT_EQ(DetectTextEncoding(&detector, bytes.data(), int32(bytes.size())), kEncodingClassUTF8);
}

// ---- Whole-file reader ------------------------------------------------------------

class ReadFileIntoPtrTest : public DataFileTest {};

TEST_F(ReadFileIntoPtrTest, ReadsTheWholeFileOrTheCountAsked)
{
    const std::string path = Write("data.txt", "0123456789");
    // A count of -1 reads to the end of the file, and a count beyond the end is cut to what is
    // there: 50 asked of 10 bytes gives 10.
    struct {
        int32 count;
        int32 expectedSize;
    } cases[] = {{-1, 10}, {4, 4}, {10, 10}, {50, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        // Taken anew in each round, so that a block left over is reported under the count that
        // leaked it.
        const long live = macmem::LiveBlocks();
        int32 size = -5;
        Ptr block = nullptr;
        ASSERT_EQ(ReadFileIntoPtr(path.c_str(), c.count, &size, &block, 0), 0);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(size, c.expectedSize);
        // Built from pointer and size, so the comparison does not depend on a zero after the last
        // byte read.
        EXPECT_EQ(std::string(block, size_t(size)), std::string("0123456789").substr(0, size_t(c.expectedSize)));
        // The caller owns the block and must free it with DisposePtr; the live count afterwards
        // shows that nothing else was left allocated.
        DisposePtr(block);
        EXPECT_EQ(macmem::LiveBlocks(), live);
    }
}

TEST_F(ReadFileIntoPtrTest, FailuresHandBackNoBlockAndAZeroSize)
{
    const std::string path = Write("data.txt", "0123456789");
    int32 size = -5;
    Ptr block = reinterpret_cast<Ptr>(this);

    // A status already set: nothing read, size still cleared.
    EXPECT_EQ(ReadFileIntoPtr(path.c_str(), -1, &size, &block, 23), 23);
    EXPECT_EQ(size, 0);

    // A count of 0 reads nothing.
    block = nullptr;
    // Success with a null block is a legal result, so callers have to look at the block or the
    // size and not only at the status.
    EXPECT_EQ(ReadFileIntoPtr(path.c_str(), 0, &size, &block, 0), 0);
    EXPECT_EQ(block, nullptr);

    // A missing file: 205, with the system's reason as message parameter.
    size = -5;
    // Nothing in this test writes that name, so the open fails with ENOENT, whose system text is
    // what the message parameter must hold.
    const std::string missing = (root / "data" / "missing.txt").string();
    EXPECT_EQ(ReadFileIntoPtr(missing.c_str(), -1, &size, &block, 0), kDataFileOpenErr);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(Text(GetMessageParamBuffer()), std::strerror(ENOENT));

    // No memory for the block: 30, the file closed, nothing leaked.
    const long live = macmem::LiveBlocks();
    // Lets no allocation through before failing, then fails one. The failure has to be switched
    // off again before anything else needs memory.
    macmem::FailAllocations(0, 1);
    EXPECT_EQ(ReadFileIntoPtr(path.c_str(), -1, &size, &block, 0), kReadFileNoMemoryErr);
    macmem::FailAllocations(0, 0);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(macmem::LiveBlocks(), live);
}

// ---- Check against the definition --------------------------------------------------

struct CheckCase {
    const char* name;
    std::string bytes;
    int16 dataType;
    int16 questionButton;     // answer to the question, when one is asked
    // Compared by text through MsgText, which tells the UTF-16 question from the one about data
    // that is not UTF-8.
    int32 expectedQuestion;   // message number, 0 for none
    // 1 lets the caller go on with the file and 0 means the user refused; it is 1 as well when no
    // question was needed.
    uint8 expectedAccepted;
    // Stays 0 when nothing had to be asked; the other values say which contradiction was found and
    // whether it was accepted.
    int16 expectedAnswer;
};

class CheckDataFileEncodingTest : public DataFileTest {};

TEST_F(CheckDataFileEncodingTest, AsksWhenTheDataContradictsTheDefinition)
{
    using namespace std::string_literals;
    // C3 A9 is a complete two-byte sequence, so this counts as UTF-8 and contradicts an 8-bit
    // definition.
    const std::string utf8 = "name\nCaf\xC3\xA9\n";
    // 8E is a continuation byte without a lead byte before it, which UTF-8 does not allow; in Mac
    // Roman it is the same accented letter as above.
    const std::string eightBit = "name\nCaf\x8E\n";
    // Three little-endian units without a mark. All three odd bytes are zero and the line end
    // reads 0A 00, so the class is found from the zeros alone.
    const std::string utf16 = "n\0a\0\n\0"s;
    const std::string binary = "ab\0cd"s;
    // Button 1 is yes and 2 is no; where no question is expected the button has no effect. Binary
    // data under UTF-8 gets the same question as 8-bit data, and a definition set to detect
    // accepts both UTF-8 and binary without asking.
    const CheckCase cases[] = {
        {"ASCII under 8-bit", "name\nx\n", kDataType8Bit, 1, 0, 1, 0},
        {"ASCII under UTF-8", "name\nx\n", kDataTypeUTF8, 1, 0, 1, 0},
        {"empty file", "", kDataTypeUTF8, 1, 0, 1, 0},
        {"UTF-8 under 8-bit, yes", utf8, kDataType8Bit, 1, kAskUTF8ForEightBitMsg, 1, kEncodingAnswerMismatch},
        {"UTF-8 under 8-bit, no", utf8, kDataType8Bit, 2, kAskUTF8ForEightBitMsg, 0,
         kEncodingAnswerRefusedMismatch},
        {"UTF-8 under UTF-8", utf8, kDataTypeUTF8, 1, 0, 1, 0},
        {"UTF-8 under detect", utf8, kDataTypeDetect, 1, 0, 1, 0},
        {"UTF-16, yes", utf16, kDataTypeUTF8, 1, kAskUTF16Msg, 1, kEncodingAnswerUTF16},
        {"UTF-16, no", utf16, kDataType8Bit, 2, kAskUTF16Msg, 0, kEncodingAnswerRefusedUTF16},
        {"8-bit under UTF-8, yes", eightBit, kDataTypeUTF8, 1, kAskNotUTF8Msg, 1, kEncodingAnswerMismatch},
        {"8-bit under UTF-8, no", eightBit, kDataTypeUTF8, 2, kAskNotUTF8Msg, 0, kEncodingAnswerRefusedMismatch},
        {"8-bit under 8-bit", eightBit, kDataType8Bit, 1, 0, 1, 0},
        {"binary under UTF-8, no", binary, kDataTypeUTF8, 2, kAskNotUTF8Msg, 0, kEncodingAnswerRefusedMismatch},
        {"binary under detect", binary, kDataTypeDetect, 1, 0, 1, 0},
    };
    ddfRec* def = LoadDefaultDefinition();
    ASSERT_NE(def, nullptr);
    // The check receives only a name and looks the definition up itself. Changing dataType on the
    // loaded record below works because the lookup arrives at that same record.
    const P name(Text(def->name));
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the question count would add up over the rows, and the expected 0 or 1
        // would hold only for the first ones.
        AlertLog::Clear();
        AlertLog::SetQuestionAnswer(c.questionButton);
        def->dataType = c.dataType;
        const std::string path = Write("data.txt", c.bytes);
        // Both outputs start at 7, a value no row expects, so a row passes only if the check
        // writes them.
        uint8 accepted = 7;
        int16 answer = 7;
        EXPECT_EQ(CheckDataFileEncoding(name, path.c_str(), &accepted, &answer, 0), 0);
        EXPECT_EQ(accepted, c.expectedAccepted);
        EXPECT_EQ(answer, c.expectedAnswer);
        EXPECT_EQ(Questions(), c.expectedQuestion ? 1u : 0u);
        if (c.expectedQuestion) {
            EXPECT_EQ(LastQuestion(), MsgText(c.expectedQuestion));
        }
    }
}

TEST_F(CheckDataFileEncodingTest, ModuleDrivenRunsTakeThePositiveAnswerUnlessAlertsAreOn)
{
    using namespace std::string_literals;
    ddfRec* def = LoadDefaultDefinition();
    ASSERT_NE(def, nullptr);
    const P name(Text(def->name));
    const std::string path = Write("data.txt", "n\0a\0\n\0"s);
    // The prepared answer is no, so the acceptance expected first can only come from the
    // module-driven default and not from a dialog.
    AlertLog::SetQuestionAnswer(2);
    SetModuleDrivenRun(true);

    uint8 accepted = 0;
    int16 answer = 0;
    EXPECT_EQ(CheckDataFileEncoding(name, path.c_str(), &accepted, &answer, 0), 0);
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(answer, kEncodingAnswerUTF16);
    EXPECT_EQ(Questions(), 0u);

    // With alerts forced on the question is really asked even in a module-driven run, and the
    // prepared no takes effect. The count then goes from 0 to 1, as the log is not cleared between
    // the two calls.
    SetAlertsForcedOn(1);
    EXPECT_EQ(CheckDataFileEncoding(name, path.c_str(), &accepted, &answer, 0), 0);
    EXPECT_EQ(accepted, 0);
    EXPECT_EQ(answer, kEncodingAnswerRefusedUTF16);
    EXPECT_EQ(Questions(), 1u);
    // Turned off again so that the mode does not outlast the test.
    SetModuleDrivenRun(false);
}

TEST_F(CheckDataFileEncodingTest, ReadsOnlyTheProbeCountOfTheSettings)
{
    ddfRec* def = LoadDefaultDefinition();
    ASSERT_NE(def, nullptr);
    def->dataType = kDataType8Bit;
    const P name(Text(def->name));
    // The only bytes beyond ASCII are at offsets 8 and 9, behind the five bytes of the first
    // probe, so the probe length alone decides whether the contradiction is noticed.
    const std::string path = Write("data.txt", "name\nCaf\xC3\xA9\n");
    int16 answer = 0;

    GetAppPrefs().SetInt32(kPrefsEncodingProbeBytes, 5);   // "name\n": ASCII
    EXPECT_EQ(CheckDataFileEncoding(name, path.c_str(), nullptr, &answer, 0), 0);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(Questions(), 0u);

    // -1 means the whole file, the same meaning it has as a count for ReadFileIntoPtr. The
    // accented letter is now seen and the question comes.
    GetAppPrefs().SetInt32(kPrefsEncodingProbeBytes, -1);
    EXPECT_EQ(CheckDataFileEncoding(name, path.c_str(), nullptr, &answer, 0), 0);
    EXPECT_EQ(answer, kEncodingAnswerMismatch);
    EXPECT_EQ(Questions(), 1u);
}

TEST_F(CheckDataFileEncodingTest, NamesPathsAndFailures)
{
    ddfRec* def = LoadDefaultDefinition();
    ASSERT_NE(def, nullptr);
    def->dataType = kDataType8Bit;
    // UTF-8 text under an 8-bit definition: a call that really checked it would raise a question,
    // so the silence below proves that the check was left out.
    const std::string utf8 = Write("data.txt", "Caf\xC3\xA9");
    uint8 accepted = 7;
    int16 answer = 7;

    // Status threaded, empty name and missing path check nothing.
    EXPECT_EQ(CheckDataFileEncoding(P(Text(def->name)), utf8.c_str(), &accepted, &answer, 23), 23);
    EXPECT_EQ(CheckDataFileEncoding(P(""), utf8.c_str(), &accepted, &answer, 0), 0);
    EXPECT_EQ(CheckDataFileEncoding(P(Text(def->name)), nullptr, &accepted, &answer, 0), 0);
    // The outputs keep their old values when nothing is checked, unlike the size of
    // ReadFileIntoPtr, which is cleared even then. Callers must initialise both before the call.
    EXPECT_EQ(accepted, 7);
    EXPECT_EQ(answer, 7);

    // A name no definition has: no declared type to contradict.
    EXPECT_EQ(CheckDataFileEncoding(P("No such definition"), utf8.c_str(), &accepted, &answer, 0), 0);
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(answer, 0);
    // Counts over all the calls above, so none of them asked.
    EXPECT_EQ(Questions(), 0u);

    // A data file that cannot be opened.
    const std::string missing = (root / "data" / "missing.txt").string();
    // The status of the failed open is passed on to the caller; it is the same one ReadFileIntoPtr
    // gives for a missing file.
    EXPECT_EQ(CheckDataFileEncoding(P(Text(def->name)), missing.c_str(), &accepted, &answer, 0), kDataFileOpenErr);
}

// ---- One source in every encoding ------------------------------------------------

struct EncodedFixture {
    const char* file;
    // Decides how DecodeByClass reads the bytes and, in the byte-splitting test, whether the
    // fixture takes part at all.
    int16 expectedClass;
    // The codec Python opens the file with. The utf-8-sig and utf-16 codecs consume a byte-order
    // mark; the files without a mark need the byte order spelled out, because utf-16 alone would
    // fall back to the host's order.
    const char* pythonCodec;
};

const EncodedFixture kEncodedFixtures[] = {
    {"macroman.csv", kEncodingClass8Bit, "mac_roman"},
    {"utf8.csv", kEncodingClassUTF8, "utf-8"},
    {"utf8-bom.csv", kEncodingClassUTF8BOM, "utf-8-sig"},
    {"utf16le.csv", kEncodingClassUTF16LE, "utf-16-le"},
    {"utf16le-bom.csv", kEncodingClassUTF16LEBOM, "utf-16"},
    {"utf16be.csv", kEncodingClassUTF16BE, "utf-16-be"},
    {"utf16be-bom.csv", kEncodingClassUTF16BEBOM, "utf-16"},
};

// The text of the bytes as UTF-8, by the class found, through the host's
// conversions; byte-order marks dropped.
std::string DecodeByClass(const std::string& bytes, int16 cls)
{
    // Joins byte pairs from skip onwards, where skip is the length of the mark. The loop condition
    // needs a full pair, so an odd last byte is dropped and never read past.
    auto utf16 = [&](size_t skip, bool littleEndian) {
        std::u16string units;
        for (size_t i = skip; i + 1 < bytes.size(); i += 2) {
            // The casts matter where char is signed: E9 would widen to a negative number and spoil
            // the high half. With them the little-endian pair E9 00 becomes 00E9.
            const uint8 a = uint8(bytes[i]), b = uint8(bytes[i + 1]);
            units.push_back(char16_t(littleEndian ? (b << 8 | a) : (a << 8 | b)));
        }
        return TextEncoding::UTF16ToUTF8(units);
    };
    switch (cls) {
    case kEncodingClass8Bit:
        return TextEncoding::UTF16ToUTF8(TextEncoding::MacRomanToUTF16(bytes.data(), bytes.size()));
    case kEncodingClassUTF8BOM:
        // The UTF-8 mark is three bytes long, EF BB BF; the UTF-16 marks below are two.
        return bytes.substr(3);
    case kEncodingClassUTF16LEBOM:
        return utf16(2, true);
    case kEncodingClassUTF16LE:
        return utf16(0, true);
    case kEncodingClassUTF16BEBOM:
        return utf16(2, false);
    case kEncodingClassUTF16BE:
        return utf16(0, false);
    // UTF-8 without a mark and ASCII are already in the form wanted.
    default:
        return bytes;
    }
}

// Splits UTF-8 text with the layout that detection finds in it.
Rows SplitWithDetectedLayout(const std::string& text)
{
    const auto* data = reinterpret_cast<const uint8*>(text.data());
    delimiterStatsRec stats;
    InitDelimiterStats(&stats, int32(text.size()));
    CountDelimiters(&stats, data, int32(text.size()), false);
    auto def = std::make_unique<ddfRec>();
    // Asks ChooseDelimiters to find the record delimiter from the statistics instead of taking one
    // from the definition.
    def->recordDelimiter = kRecordDelimiterDetect;
    ptrPoolPage* pool = nullptr;
    ddfRec* detected = nullptr;
    // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
    // function that returns Rows.
    EXPECT_EQ(ChooseDelimiters(&pool, def.get(), &stats, &detected, 0), 0);
    Str255 field, record;
    EXPECT_EQ(GetDelimiterStrings(detected, field, nullptr, 0), 0);
    GetRecordDelimiterString(detected->recordDelimiter, record);
    // A Pascal string built by hand: the length 1, then the qualifier character. field has the
    // same form, so its delimiter character is field[1] and not field[0].
    const uint8 quote[2] = {1, uint8(DetectTextQualifier(data, int32(text.size()), field[1]))};
    delimitedLayoutRec layout;
    SetDelimitedLayout(&layout, field, quote, record);
    // The detected definition came through this pool, so its delimiters are copied into field and
    // record beforehand, and detected is not used afterwards.
    PtrPoolDisposeAll(&pool);
    return SplitAll(layout, text);
}

class EncodedFixtures : public DataFileTest {};

TEST_F(EncodedFixtures, EveryEncodingReadsToTheSameFields)
{
    const std::string source = foundation_test::ReadFile(kEncodingFixtures / "source.csv");
    ASSERT_FALSE(source.empty());
    const Rows expected = SplitWithDetectedLayout(source);
    // The header is row 0 and counts as one of the six, so rows 2 and 4 carry the ids 2 and 4.
    // Between them they cover a comma, quotes and a line end inside a value, and letters beyond
    // ASCII.
    ASSERT_EQ(expected.size(), 6u);
    EXPECT_EQ(expected[2], (std::vector<std::string>{"2", "Dupont, Jean", "Paris", "he said \"hi\" there"}));
    EXPECT_EQ(expected[4], (std::vector<std::string>{"4", "Café €5", "two\nlines", "Fußgänger"}));

    const bool python = HavePython();
    for (const EncodedFixture& f : kEncodedFixtures) {
        SCOPED_TRACE(f.file);
        const fs::path path = kEncodingFixtures / f.file;
        const std::string bytes = foundation_test::ReadFile(path);
        ASSERT_FALSE(bytes.empty());
        const int16 cls = Classify(bytes);
        // Has to stop here: decoding by a wrong class would only produce follow-up failures.
        ASSERT_EQ(cls, f.expectedClass);
        const std::string text = DecodeByClass(bytes, cls);
        EXPECT_EQ(text, source);
        EXPECT_EQ(SplitWithDetectedLayout(text), expected);
        if (python) {
            Rows oracle;
            // Python reads the fixture file itself with its own codec and csv reader, so this
            // result depends on neither the classifier nor DecodeByClass nor the splitter.
            ASSERT_TRUE(PythonCsv(path.string(), f.pythonCodec, ',', '"', &oracle));
            EXPECT_EQ(oracle, expected);
        }
    }
    // Comes last because GTEST_SKIP leaves the test: the comparisons with the source have already
    // run by then, and a failure among them still counts.
    if (!python)
        GTEST_SKIP() << "python3 is missing: the csv comparison did not run";
}

TEST_F(EncodedFixtures, EightBitAndUTF8FilesSplitAsBytesThenDecode)
{
    // The index works on the file's bytes: the ASCII delimiters of 8-bit and
    // UTF-8 files split them as they stand, and each field decodes alone.
    const Rows expected = SplitWithDetectedLayout(foundation_test::ReadFile(kEncodingFixtures / "source.csv"));
    for (const EncodedFixture& f : kEncodedFixtures) {
        // Leans on the numeric order of the class constants: whatever is above kEncodingClassUTF8
        // is left out. Renumbering them would silently change which fixtures run here.
        if (f.expectedClass > kEncodingClassUTF8)
            continue;
        SCOPED_TRACE(f.file);
        const std::string path = (kEncodingFixtures / f.file).string();
        ptrPoolPage* pool = nullptr;
        delimiterStatsRec* stats = nullptr;
        int16 utf8 = -1;
        Str255 qualifier;
        ASSERT_EQ(AnalyzeDataFile(&pool, path.c_str(), &stats, &utf8, qualifier, P(","), 0), 0);
        EXPECT_EQ(utf8, f.expectedClass == kEncodingClass8Bit ? 0 : 1);
        EXPECT_EQ(Text(qualifier), "\"");
        // Six records read with commas: the line end inside a quoted value
        // is not one.
        EXPECT_EQ(stats->matchers[kMatcherLF].ended[kMatcherComma], 6);
        // The last use of stats is above this line; it was handed out together with the pool and
        // must not be read after it.
        PtrPoolDisposeAll(&pool);

        std::string bytes = foundation_test::ReadFile(path);
        // The mark would otherwise become part of the first header field, which would then differ
        // from the expected one by three bytes.
        if (f.expectedClass == kEncodingClassUTF8BOM)
            bytes = bytes.substr(3);
        delimitedLayoutRec layout;
        SetDelimitedLayout(&layout, P(","), P("\""), P("\n"));
        // Splitting before decoding works because Mac Roman keeps ASCII below 80 hex and UTF-8
        // builds its longer sequences only from bytes of 80 hex and up, so a comma byte is really
        // a comma. UTF-16 gives no such guarantee.
        Rows rows = SplitAll(layout, bytes);
        for (auto& row : rows) {
            for (auto& value : row) {
                if (f.expectedClass == kEncodingClass8Bit)
                    value = TextEncoding::UTF16ToUTF8(TextEncoding::MacRomanToUTF16(value.data(), value.size()));
            }
        }
        EXPECT_EQ(rows, expected);
    }
}

TEST_F(EncodedFixtures, FixturesCheckAsTheirEncodingsAndBinaryIsBinary)
{
    ddfRec* def = LoadDefaultDefinition();
    ASSERT_NE(def, nullptr);
    // UTF-8 is declared for all the fixtures, so only the two UTF-8 files may pass without a
    // question.
    def->dataType = kDataTypeUTF8;
    const P name(Text(def->name));
    AlertLog::SetQuestionAnswer(1);
    const struct {
        const char* file;
        int16 expectedAnswer;
        int32 expectedQuestion;
    } cases[] = {
        {"macroman.csv", kEncodingAnswerMismatch, kAskNotUTF8Msg},
        {"utf8.csv", 0, 0},
        {"utf8-bom.csv", 0, 0},
        {"utf16le.csv", kEncodingAnswerUTF16, kAskUTF16Msg},
        {"utf16le-bom.csv", kEncodingAnswerUTF16, kAskUTF16Msg},
        {"utf16be.csv", kEncodingAnswerUTF16, kAskUTF16Msg},
        {"utf16be-bom.csv", kEncodingAnswerUTF16, kAskUTF16Msg},
        {"binary.bin", kEncodingAnswerMismatch, kAskNotUTF8Msg},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        AlertLog::Clear();
        const std::string path = (kEncodingFixtures / c.file).string();
        int16 answer = 99;
        EXPECT_EQ(CheckDataFileEncoding(name, path.c_str(), nullptr, &answer, 0), 0);
        EXPECT_EQ(answer, c.expectedAnswer);
        EXPECT_EQ(Questions(), c.expectedQuestion ? 1u : 0u);
        if (c.expectedQuestion) {
            EXPECT_EQ(LastQuestion(), MsgText(c.expectedQuestion));
        }
    }
    // The answers above cannot tell binary from 8-bit data, since both give the mismatch answer;
    // the code can.
    int16 code = 0;
    const std::string binary = foundation_test::ReadFile(kEncodingFixtures / "binary.bin");
    DetectFileEncoding(binary.data(), int32(binary.size()), &code);
    EXPECT_EQ(code, kEncodingCodeBinary);
}

}   // namespace
