// The plug-in's settings file, the settings record on frames, the font text
// it places, its EPS files (read back by Ghostscript), its other requests and
// 'SYsd' from a script.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "Symbol2DHost.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IStyles.h"
#include "platform/sdk/ITextFrameOptions.h"
#include "platform/sdk/AttributeBossList.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ICommand.h"
#include "platform/sdk/ObjectModel.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/ITextAttributes.h"
#include "platform/sdk/TextAttrUtils.h"
#include "platform/sdk/Utils.h"
#include "platform/sdk/IPageItemAdornmentList.h"
#include "tests/support/KeptCopies.h"
#include "tests/support/ToolRunner.h"

namespace symbol2d_test {
namespace {

// The class the tests look for in a frame's adornment list. A write-back of the settings must put
// it there, and request 1333 must take it away.
constexpr ClassID kAdornment = 0x169B0D;

// Counts warnings only, so alerts of another kind don't enter the sum. It covers the records since
// the last AlertLog::Clear, so a test that wants the count of one start clears the log first.
int Warnings()
{
    int n = 0;
    for (const AlertRecord& a : AlertLog::Records())
        n += a.kind == AlertKind::Warning;
    return n;
}

// Reads a number in the machine's own byte order. Copying the bytes allows an offset that isn't
// aligned for T. Nothing checks that at + sizeof(T) lies inside b, so the caller has to assert the
// size first.
template <class T>
T At(const std::string& b, size_t at)
{
    T v;
    std::memcpy(&v, b.data() + at, sizeof v);
    return v;
}

using Symbol2DRequests = Symbol2DHost;

// Start-up is the operation under test. The fixture has already started the plug-in, so the body
// first checks the file that start left, then stops the host, plants another file and starts again
// for each case.
TEST_F(Symbol2DRequests, StartUpWritesTheSettingsFileAndReplacesAnotherVersionOrAShortFile)
{
    const std::string b = ReadAll(PrefsFile());
    // An ASSERT, because the checks below index to fixed offsets up to the end of these 13,480
    // bytes and would read outside a shorter string.
    ASSERT_EQ(b.size(), 13480u);
    // The name is stored with its length in front: byte 0 holds 11 and the 11 characters of the
    // name follow.
    EXPECT_EQ(uint8(b[0]), 11);
    EXPECT_EQ(b.substr(1, 11), "2D Bar Code");
    // The file's version. The first case below changes its lowest byte from 10 to 9 and expects
    // the whole file to be replaced.
    EXPECT_EQ(At<int32>(b, 32), 10);
    EXPECT_EQ(At<int16>(b, 48), 1);
    EXPECT_EQ(At<int32>(b, 3124), 300);
    EXPECT_EQ(At<int32>(b, 3128), 65);
    EXPECT_EQ(uint8(b[3134]), 1);
    // The settings record starts at offset 3136, so the second number is the field's place within
    // it: size mode at 4, point size at 16, frame position at 10320.
    EXPECT_EQ(At<int32>(b, 3136 + 4), 5) << "size mode";
    EXPECT_EQ(At<int32>(b, 3136 + 16), 8) << "point size";
    EXPECT_EQ(At<int32>(b, 3136 + 10320), 4) << "frame position";
    // The last 16 bytes, 13464 to 13479. The literal holds NULs, so its length is given; without
    // it the string would end at the first one.
    EXPECT_EQ(b.substr(13464), std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x00\x00\xEF\x01\x00\x00\xC5\x01", 16));
    EXPECT_EQ(Warnings(), 0);

    // Differs from the default file in one byte, so a file that was kept can be told from one that
    // was written anew with the defaults.
    std::string other = b;
    other[100] = 'x';   // a field no operation reads: kept as it is
    struct Case {
        const char* what;
        std::string bytes;
        int warnings;
        std::string after;
    } cases[] = {
        // The reset alert, and the one that says where the file is kept.
        {"version 9", [&] { std::string v = b; v[32] = 9; return v; }(), 2, b},
        {"a short file of this module", b.substr(0, 13479), 2, b},
        {"a valid file padded with zeros", other + std::string(512, '\0'), 2, b},
        {"a valid file", other, 0, other},
    };
    // The padded case is the valid file plus 512 bytes, 13,992 in all. It must come back as b,
    // without the 'x' at 100, so a file that is too long is replaced just as a short one is.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The order matters: the host has to be down while the file is swapped, and the log is
        // cleared before the start so that Warnings() counts that start's alerts alone.
        host.Stop();
        AlertLog::Clear();
        // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
        // before the host starts.
        std::ofstream(PrefsFile(), std::ios::binary | std::ios::trunc) << c.bytes;
        ASSERT_TRUE(StartHost({"symbol2d.so"}));
        EXPECT_EQ(Warnings(), c.warnings);
        // A file that is replaced must leave its old bytes behind in a copy. A valid file must
        // leave none, which the next check covers.
        if (c.warnings > 0)
            test_support::ExpectKeptOnce(PrefsFile(), c.bytes);
        EXPECT_TRUE(test_support::KeptCopies(PrefsFile()).empty());
        EXPECT_EQ(ReadAll(PrefsFile()), c.after);
    }
}

// Covers a record's whole life on one frame: stored, rewritten by 1330, queried, read from
// versions 2 and 3 and from a cut item, then removed by 1333. The steps share the frame and the
// answer variables, so each step sets the record it needs and resets the answers it compares.
TEST_F(Symbol2DRequests, TheSettingsRecordIsReadFieldByFieldAndStoredBackWhole)
{
    const UIDRef doc = NewDoc();
    const UIDRef frame = Frame(doc, 0, PMRect(20, 20, 200, 200));
    SYMX2DSettings s{};
    // Each field gets its own value, counting up from 0x01020300, so two swapped fields or a
    // skipped one change the stored bytes. The four bytes of a value differ as well, which shows a
    // wrong byte order.
    int32* numbers[] = {&s.symbology, &s.sizeMode, &s.width, &s.height, &s.pointSize, &s.qrFormat, &s.qrLevel,
                        &s.qrVersion, &s.microQrVersion, &s.qrMode, &s.dmEncodation, &s.dmColumns, &s.dmRows,
                        &s.dmSize, &s.pdfMode, &s.pdfLevel, &s.pdfTruncated, &s.pdfRows, &s.pdfColumns,
                        &s.framePosition, &s.lineBreakEscapes};
    int32 v = 0x01020300;
    for (int32* n : numbers)
        *n = v++;
    // Set back to 0, a symbology that exists (QR), after the loop gave it a number that stands for
    // none.
    s.symbology = 0;
    s.usesTildes = 0x0102;
    std::strcpy(s.data, "Caf\xC3\xA9 data");
    std::strcpy(s.qrCommands, "/A 1");
    std::strcpy(s.dmCommands, "/B 2");
    std::strcpy(s.commandString, "/C 3");
    const std::string other = "other plug-in's item";
    // An item under another key shares the frame's data. It has to survive every rewrite of the
    // plug-in's own item, byte for byte and in its place.
    SetBlob(frame, Blob({{"WZKs", other}, {"WZKk", Stored(s)}}));

    // 1330 with write-back stores the record again, with the new data; two
    // writes leave one item.
    uint8 no = 0, yes = 1, has = 9, mode5 = 9;
    int32 version = 0, length = 5;
    IDFile eps("/untouched");
    // The first flag asks for an EPS file, the second for writing the record back. After them come
    // the data and its length, and then the places for the answers: record found, file, stored
    // version, size mode 5.
    for (int write = 0; write < 2; ++write)
        ASSERT_EQ(Send(1330, {&frame, &no, &yes, "Hello", &length, &has, &eps, &version, &mode5}), 0);
    EXPECT_EQ(has, 1);
    // The loop above gave the size mode 0x01020301, which isn't 5.
    EXPECT_EQ(mode5, 0);
    EXPECT_EQ(version, 4);
    EXPECT_EQ(eps.GetPath(), "/untouched");
    std::strcpy(s.data, "Hello");
    EXPECT_EQ(BlobOf(frame), Blob({{"WZKs", other}, {"WZKk", Stored(s)}})) << "one item each, every field as it was";
    InterfacePtr<IPluginFrameTagData> tag(frame, kFrameTagDataIID);
    EXPECT_EQ(tag->GetString1().GetUTF8String(), "2D Bar Code") << "the owner name of the frame's data";
    // Kept for the rest of the test and asked again around request 1333 below, so it reports the
    // frame's state at the time of each question.
    InterfacePtr<IPageItemAdornmentList> adornments(frame, IID_IPAGEITEMADORNMENTLIST);
    ASSERT_TRUE(adornments);
    EXPECT_TRUE(adornments->HasAdornment(kAdornment));

    // The query form answers the stored version and whether the size mode
    // is 5, and leaves the record as it is.
    struct Head {
        uint32 version;
        int32 sizeMode;
        uint8 mode5;
    };
    // Version and size mode vary independently: version 4 appears with mode 5 and with mode 3, so
    // the flag can't have been derived from the version.
    for (const Head h : {Head{2, 5, 1}, Head{3, 4, 0}, Head{4, 5, 1}, Head{4, 3, 0}}) {
        SYMX2DSettings q = Settings(0);
        q.sizeMode = h.sizeMode;
        SetBlob(frame, Blob({{"WZKk", Stored(q, h.version)}}));
        const std::string before = BlobOf(frame);
        has = 9, mode5 = 9, version = 0;
        ASSERT_EQ(Send(1330, {&frame, &no, &no, "x", &length, &has, nullptr, &version, &mode5}), 0);
        EXPECT_EQ(has, 1);
        EXPECT_EQ(uint32(version), h.version);
        EXPECT_EQ(mode5, h.mode5) << "size mode " << h.sizeMode;
        EXPECT_EQ(BlobOf(frame), before);
    }

    // A version-2 record holds platform text; version 3 has no line-break field.
    SYMX2DSettings old = Settings(0);
    std::strcpy(old.data, "Caf\x8E");   // Mac Roman
    // Planted in a version 2 record, where this field doesn't count. The rewritten record must
    // hold 0 here and not 3.
    old.lineBreakEscapes = 3;
    SetBlob(frame, Blob({{"WZKk", Stored(old, 2)}}));
    PMString text;
    // Byte 0x8E is é in Mac Roman and must come out as the UTF-8 pair C3 A9, so the text is
    // converted by the record's version.
    ASSERT_EQ(Send(1338, {&frame, &text}), 0);
    EXPECT_EQ(text.GetUTF8String(), "Caf\xC3\xA9");
    length = 0;
    ASSERT_EQ(Send(1330, {&frame, &no, &yes, nullptr, &length, &has, nullptr, &version, &mode5}), 0);
    // The answer is the version the record had when it was read, although the same call has just
    // stored it as version 4.
    EXPECT_EQ(version, 2);
    const std::string rewritten = BlobOf(frame);
    // The frame holds a single item, whose record starts at byte 16 of the data. From there the
    // version is at 0, the data text at 24 and the line-break setting at 10328. These numbers are
    // stored high byte first.
    EXPECT_EQ(BE32At(rewritten, 16), 4u) << "written as version 4";
    EXPECT_EQ(BE32At(rewritten, 16 + 10328), 0u) << "version 2 had no line-break setting";
    EXPECT_EQ(rewritten[16 + 24], 0) << "no data given: the data text is empty";
    // Version 3 holds UTF-8, and still no line-break setting whatever its
    // last four bytes hold.
    SYMX2DSettings third = Settings(0);
    std::strcpy(third.data, "Caf\xC3\xA9");
    third.lineBreakEscapes = 3;
    SetBlob(frame, Blob({{"WZKk", Stored(third, 3)}}));
    // The same two bytes C3 A9 must pass unchanged this time. Treating them as Mac Roman, as for
    // version 2, would give two other characters.
    ASSERT_EQ(Send(1338, {&frame, &text}), 0);
    EXPECT_EQ(text.GetUTF8String(), "Caf\xC3\xA9");
    ASSERT_EQ(Send(1330, {&frame, &no, &yes, nullptr, &length, &has, nullptr, &version, &mode5}), 0);
    EXPECT_EQ(version, 3);
    EXPECT_EQ(BE32At(BlobOf(frame), 16 + 10328), 0u) << "version 3 had no line-break setting";

    // A short item reads the fields it holds; the rest read as 0.
    std::string shortItem = Stored(old, 4).substr(0, 26);   // the data field cut after two bytes
    // The data text starts at 24, so 26 bytes leave "Ca". The cut also drops the 0x8E byte, which
    // isn't valid UTF-8 in a version 4 record.
    SetBlob(frame, Blob({{"WZKk", shortItem}}));
    ASSERT_EQ(Send(1338, {&frame, &text}), 0);
    EXPECT_EQ(text.GetUTF8String(), "Ca");

    // A frame without a record. Reading its text answers -1, while 1330 answers 0 and reports "no
    // record" through the flag, so a caller must look at the flag as well as the status.
    const UIDRef bare = Frame(doc, 0, PMRect(300, 20, 400, 100));
    EXPECT_EQ(Send(1338, {&bare, &text}), -1);
    EXPECT_EQ(Send(1338, {&frame, nullptr}), -1);
    has = 7;
    EXPECT_EQ(Send(1330, {&bare, &yes, &yes, "x", &length, &has, &eps, &version, &mode5}), 0);
    EXPECT_EQ(has, 0);
    // Both flags were set, yet no record was created: the write-back renews a record and doesn't
    // start one.
    EXPECT_EQ(BlobOf(bare), "");
    // Numbers just outside the requests used here, 1330 to 1338, answer -1018, which keeps an
    // unknown request apart from the -1 of a known one that failed.
    EXPECT_EQ(Send(1339, {}), -1018);
    EXPECT_EQ(Send(1329, {}), -1018);

    // 1333 takes the record and the adornment away and leaves the other items.
    SetSettings(frame, s);
    ASSERT_EQ(Send(1330, {&frame, &no, &yes, "x", &length, &has, nullptr, &version, &mode5}), 0);
    // Asserted first, so that the check after 1333 proves a removal and not an adornment that was
    // missing anyway.
    ASSERT_TRUE(adornments->HasAdornment(kAdornment));
    ASSERT_EQ(Send(1333, {&frame}), 0);
    EXPECT_FALSE(adornments->HasAdornment(kAdornment));
    EXPECT_EQ(Send(1338, {&frame, &text}), -1);
}

// The point size in effect at the start of the frame's story.
PMReal PointSize(const UIDRef& frame)
{
    Utils<ITextAttributeUtils> utils;
    const AttributeBossList list = utils->GatherAttributes(UIDRef(frame.GetDataBase(), host::StoryOfFrame(frame)), 0);
    InterfacePtr<ITextAttrRealNumber> points(
        static_cast<ITextAttrRealNumber*>(list.QueryByClassID(kTextAttrPointSizeBoss, IID_ITEXTATTRREALNUMBER)));
    // No text has a size of -1, so a missing attribute fails the caller's comparison instead of
    // being read through a null pointer.
    return points ? points->GetRealNumber() : PMReal(-1);
}

// The paragraph alignment in effect at the start of the frame's story; -1
// when none is.
int32 Alignment(const UIDRef& frame)
{
    Utils<ITextAttributeUtils> utils;
    const AttributeBossList list = utils->GatherAttributes(UIDRef(frame.GetDataBase(), host::StoryOfFrame(frame)), 0);
    InterfacePtr<ITextAttrInt> align(
        static_cast<ITextAttrInt*>(list.QueryByClassID(kTextAttrAlignmentBoss, IID_ITEXTATTRALIGN)));
    // 0 is a real answer, left, so a missing attribute needs a value outside the alignments.
    return align ? align->GetInt() : -1;
}

// The size from the frame: a line's characters across the width (a letter is
// a quarter em, a PDF417 digit 0.112 em) or the lines down the height,
// whichever gives the smaller size, cut down to two decimals.
TEST_F(Symbol2DRequests, TheSizeFromTheFrameFillsItsWidthOrItsHeight)
{
    using ComputeFn = PMReal (*)(PMReal, PMReal, const std::u16string&, int32);
    // The function is looked up by its mangled name, which spells out its parameters: two doubles,
    // a const std::u16string& and an int. A change to that signature changes the name, so both the
    // string and ComputeFn must follow it.
    const auto compute = reinterpret_cast<ComputeFn>(Symbol(
        "symbol2d.so", "_Z22Compute2DSizeFromFrameddRKNSt7__cxx1112basic_stringIDsSt11char_traitsIDsESaIDsEEEi"));
    ASSERT_TRUE(compute);
    // Six lines of 21 letters with five line breaks between them, the shape of a version 1 QR
    // code: a line of text covers four rows of modules, so 21 rows need six lines.
    std::u16string qr(21, u'A');
    for (int i = 0; i < 5; ++i)
        qr += u'\n' + std::u16string(21, i == 4 ? u'H' : u'A');
    // For 105 x 120 the width gives 105 / 21 x 4 = 20 and the height 120 / 6 = 20. At 60 high the
    // height gives 10 and wins. For PDF417, 78.4 / (70 x 0.112) = 10. In the fourth case 19.0476
    // must become 19.04; rounding to the nearest would give 19.05.
    const struct {
        const char* what;
        PMReal w, h;
        std::u16string text;
        int32 symbology;
        double size;
    } cases[] = {
        {"six QR lines of 21 in 105 x 120", 105, 120, qr, 0, 20.0},
        {"one PDF417 line of 70 in 78.4 x 50", 78.4, 50, std::u16string(70, u'7'), 2, 10.0},
        {"the height is the limit", 105, 60, qr, 0, 10.0},
        {"100 / 21 x 4 is cut to 19.04", 100, 300, qr, 0, 19.04},
        {"Data Matrix letters are a quarter em too", 50, 100, std::u16string(10, u'P'), 1, 20.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(double(compute(c.w, c.h, c.text, c.symbology)), c.size, 1e-9) << c.what;

    // Built in a real frame, the text gets that size: a truncated PDF417 of
    // two columns has lines of 70 digits and a space.
    const UIDRef doc = NewDoc();
    SYMX2DSettings pdf = Settings(2);
    pdf.pdfTruncated = 1;
    pdf.pdfColumns = 2;
    // The width is 99.52 - 20 = 79.52. A line is 70 digits and a space, each 0.112 em wide: 71 x
    // 0.112 = 7.952 em, which fills 79.52 points at a size of 10.
    const UIDRef frame = Frame(doc, 0, PMRect(20, 20, 99.52, 420), u"abc");
    SetSettings(frame, pdf);
    // The settings have to be on the frame before this call, which gets only the frame and the
    // data from the test.
    ASSERT_EQ(Create(frame, "PDF417 sized"), 0);
    const std::u16string text = StoryText(frame);
    ASSERT_EQ(text.find(u'\n'), 71u) << "70 digits and the line's space";
    // Checks the space at the end of each line that is followed by a break. The last line has no
    // break after it, so text.back() covers it.
    for (size_t end = text.find(u'\n'); end != std::u16string::npos; end = text.find(u'\n', end + 1))
        EXPECT_EQ(text[end - 1], u' ');
    EXPECT_EQ(text.back(), u' ') << "no line break after the last line";
    // Runs the same text through the function directly, so a wrong size in the frame can be told
    // apart from a wrong calculation.
    EXPECT_NEAR(double(compute(79.52, 400, text, 2)), 10.0, 1e-9);
    EXPECT_NEAR(double(PointSize(frame)), 10.0, 1e-9);
}

// Size 5 keeps the width of the code the frame held, and takes the size
// from the frame when there is none to match; size 4 always takes it from
// the frame. Point size and leading agree in every case.
TEST_F(Symbol2DRequests, SizeModeFiveMatchesThePreviousCodeElseTakesTheFrame)
{
    const UIDRef doc = NewDoc();
    // The second text has 29 characters, more than version 1 holds at level L and few enough for
    // version 2, so the two codes differ in width.
    const std::string v1 = "HELLO", v2 = "HELLO WORLD HELLO WORLD HELLO";   // 21 and 25 modules at level L
    // The steps depend on each other. Each one replaces the code that the step before left in the
    // same frame, and with size mode 5 that older code decides the size, so reordering them
    // changes the expected values.
    struct Step {
        const char* what;
        int32 sizeMode;
        std::string data;
        size_t perLine;
        double size;
    };
    // 105 x 62: version 1 is held by the height, 62 / 6 cut to 10.33.
    const Step steps[] = {
        {"the frame's text has no line to match", 5, v1, 21, 10.33},
        {"version 2 keeps the width of version 1", 5, v2, 25, 10.33 * 21 / 25},
        {"size 4 takes the frame: 62 / 7 cut to 8.85", 4, v2, 25, 8.85},
        {"version 1 at the width of version 2 is too high: the frame's size", 5, v1, 21, 10.33},
    };
    // The frame is 105 x 62. Step 2 gets 10.33 x 21 / 25 = 8.6772, and seven lines of that take
    // 60.7, which fits. In step 4 a match would give 8.85 x 25 / 21 = 10.54, and six lines of that
    // take 63.2, more than 62, so the frame's own 10.33 is used.
    const UIDRef frame = Frame(doc, 0, PMRect(20, 20, 125, 82), u"abc");
    Utils<ITextAttributeUtils> utils;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        SYMX2DSettings s = Settings(0);
        s.qrLevel = 1;
        s.sizeMode = step.sizeMode;
        SetSettings(frame, s);
        ASSERT_EQ(Create(frame, step.data), 0);
        // The first line break shows the code's width in modules, 21 or 25, and so confirms that
        // the data gave the version the step counts on.
        ASSERT_EQ(StoryText(frame).find(u'\n'), step.perLine);
        const AttributeBossList list =
            utils->GatherAttributes(UIDRef(doc.GetDataBase(), host::StoryOfFrame(frame)), 0);
        // Leading must equal the point size: a line is one em high and holds four rows of modules,
        // so any other leading would leave gaps between the lines or make them overlap.
        for (ClassID cls : {kTextAttrPointSizeBoss, kTextAttrLeadingBoss}) {
            InterfacePtr<ITextAttrRealNumber> value(
                static_cast<ITextAttrRealNumber*>(list.QueryByClassID(cls, IID_ITEXTATTRREALNUMBER)));
            ASSERT_TRUE(value);
            EXPECT_NEAR(double(value->GetRealNumber()), step.size, 1e-6);
        }
    }
}

// Every outcome of placing the code as text, each in a new frame. Success answers 0. Failure
// answers 1 and leaves a readable mark in the frame instead of the code, so the tests compare the
// text as well as the status.
TEST_F(Symbol2DRequests, FontTextFillsTheFrameAndFailuresShowTheirMark)
{
    const UIDRef doc = NewDoc();
    struct Case {
        const char* what;
        SYMX2DSettings settings;
        std::string data;
        uint8 encode;
        int32 answer;
        std::u16string text;   // empty: not compared
        PMReal size;           // 0: not compared
    };
    SYMX2DSettings qr = Settings(0);
    qr.qrLevel = 1;
    SYMX2DSettings fixed = Settings(0);
    fixed.sizeMode = 6;
    // The point size is a 16.16 fixed-point number: 786432 / 65536 = 12.
    fixed.pointSize = 786432;   // 12 points
    SYMX2DSettings hex = Settings(1);
    // With this encodation the data is read as hexadecimal digits, and the case below gives three,
    // which don't make whole bytes.
    hex.dmEncodation = 5;
    SYMX2DSettings unknown = Settings(3);
    // 3,000 bytes are more than the largest QR code or PDF417 symbol can hold. With encode 0 the
    // data is placed as plain text: CR LF becomes a single line break, and the settings' fixed
    // size still applies.
    const Case cases[] = {
        {"QR version 1 in 105 x 120", qr, "HELLO", 1, 0, u"", 20},
        {"empty data", qr, "", 1, 1, u" ***No ASCII Data***", 8},
        {"too long for QR", qr, std::string(3000, 'a'), 1, 1, u" ***Bad QR Code***", 8},
        {"odd hexadecimal", hex, "0a1", 1, 1, u" ***Bad Data Matrix***", 0},
        {"too long for PDF417", Settings(2), std::string(3000, 'a'), 1, 1, u" ***Bad PDF417***", 8},
        {"no such symbology", unknown, "data", 1, 1, u" ***Bad 2D Bar Code***", 8},
        {"no encoding", fixed, "A\r\nB", 0, 0, u"A\nB", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const UIDRef frame = Frame(doc, 0, PMRect(20, 20, 125, 140), u"abc");
        SetSettings(frame, c.settings);
        EXPECT_EQ(Create(frame, c.data, c.encode), c.answer);
        const std::u16string text = StoryText(frame);
        if (!c.text.empty()) {
            EXPECT_EQ(text, c.text);
        }
        // Picks out the successful QR case by the first letter of its description. No other
        // description may start with a capital Q, and this one has to keep it.
        if (c.what[0] == 'Q') {
            // Six lines of 21 letters; the last holds the bottom row only.
            ASSERT_EQ(text.size(), size_t(6 * 21 + 5));
            // Each full line takes 22 places with its break, so the last one starts at 5 x 22 =
            // 110. With only one of its four rows in use, two letters are possible there, H and P.
            EXPECT_EQ(text.substr(5 * 22).find_first_not_of(u"HP"), std::u16string::npos);
        }
        if (c.size > 0) {
            Utils<ITextAttributeUtils> utils;
            const AttributeBossList list =
                utils->GatherAttributes(UIDRef(doc.GetDataBase(), host::StoryOfFrame(frame)), 0);
            InterfacePtr<ITextAttrRealNumber> points(static_cast<ITextAttrRealNumber*>(
                list.QueryByClassID(kTextAttrPointSizeBoss, IID_ITEXTATTRREALNUMBER)));
            ASSERT_TRUE(points);
            EXPECT_NEAR(double(points->GetRealNumber()), double(c.size), 1e-6);
        }
    }

    // The first character's formatting passes to the bar code: with size
    // mode 2 (keep the size) a story of 30 points then 10 shows it at 30.
    {
        const UIDRef frame = Frame(doc, 0, PMRect(20, 200, 300, 480), u"abc");
        const UIDRef story(doc.GetDataBase(), host::StoryOfFrame(frame));
        // The first character gets 30 points and the text after it 10, so the two candidates for
        // the size to keep are clearly different.
        for (auto [at, points] : {std::pair{0, 30.0}, {1, 10.0}}) {
            InterfacePtr<ITextAttrRealNumber> size(
                CreateObject2<ITextAttrRealNumber>(kTextAttrPointSizeBoss, IID_ITEXTATTRREALNUMBER));
            size->SetRealNumber(points);
            AttributeBossList list;
            list.ApplyAttribute(size);
            InterfacePtr<ICommand> apply(TextAttrUtils::BuildApplyTextAttrCmd(story, at, at == 0 ? 1 : 2, list));
            ASSERT_EQ(CmdUtils::ProcessCommand(apply), kSuccess);
        }
        SYMX2DSettings keep = Settings(0);
        keep.sizeMode = 2;
        SetSettings(frame, keep);
        ASSERT_EQ(Create(frame, "HELLO"), 0);
        Utils<ITextAttributeUtils> utils;
        // Checking the first and the last character shows that one size and one leading run
        // through the whole code, and that no 10-point stretch is left at its end.
        const int32 last = int32(StoryText(frame).size()) - 1;
        for (int32 at : {0, last}) {
            const AttributeBossList list = utils->GatherAttributes(story, at);
            for (ClassID cls : {kTextAttrPointSizeBoss, kTextAttrLeadingBoss}) {
                InterfacePtr<ITextAttrRealNumber> value(
                    static_cast<ITextAttrRealNumber*>(list.QueryByClassID(cls, IID_ITEXTATTRREALNUMBER)));
                ASSERT_TRUE(value) << at;
                EXPECT_NEAR(double(value->GetRealNumber()), 30.0, 1e-9) << at;
            }
        }
    }

    // Stored with the store flag: at most 4,095 bytes.
    const UIDRef frame = Frame(doc, 0, PMRect(20, 200, 300, 480));
    SetSettings(frame, Settings(2));
    // Encode is 0 and the store flag 1. The text that is too long is cut for storing and not
    // refused, so the answer is still 0.
    EXPECT_EQ(Create(frame, std::string(5000, '7'), 0, 1), 0);
    PMString text;
    ASSERT_EQ(Send(1338, {&frame, &text}), 0);
    EXPECT_EQ(text.GetUTF8String(), std::string(4095, '7'));
}

// The vertical justification belongs to the frame's first child in the hierarchy, not to the frame
// itself, so commands that change it have to be given this UID.
UID ColumnOfFrame(const UIDRef& frame)
{
    InterfacePtr<IHierarchy> h(frame, IID_IHIERARCHY);
    return h && h->GetChildCount() > 0 ? h->GetChildUID(0) : kInvalidUID;
}

// The frame's vertical justification; -1 without a column.
int32 VerticalJustification(const UIDRef& frame)
{
    InterfacePtr<ITextFrameOptions> o(frame.GetDataBase(), ColumnOfFrame(frame), IID_ITEXTFRAMEOPTIONS);
    return o ? o->GetVerticalJustification() : -1;
}

// The box of a grey page's dark pixels, as pdftoppm renders it.
struct Ink {
    // -1 means that no dark pixel was found. Left and top are the first dark positions, right and
    // bottom lie one past the last, so right - left is the width in pixels.
    int left = -1, top = -1, right = -1, bottom = -1;
};
// Reads a binary grey map: the magic, width, height and maximum as text, then a byte per pixel. A
// wrong format or too few pixels gives the empty Ink, which the caller sees as left == -1.
Ink InkOf(const std::string& pgm)
{
    std::istringstream in(pgm);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    // Exactly one whitespace byte separates the header from the pixels. Skipping more could
    // swallow pixels whose values happen to look like whitespace.
    in.get();
    Ink ink;
    if (magic != "P5" || max != 255)
        return ink;
    const std::string pixels(std::istreambuf_iterator<char>(in), {});
    if (pixels.size() < size_t(w) * size_t(h))
        return ink;
    // Rows are read from the top, so the first dark one settles the top and each later one moves
    // the bottom down. Left and right need comparing, since a lower row may reach further out.
    // Pixels of 128 and lighter, such as faint edges from smoothing, don't count.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (uint8(pixels[size_t(y) * size_t(w) + size_t(x)]) < 128) {
                if (ink.left < 0 || x < ink.left)
                    ink.left = x;
                if (ink.top < 0)
                    ink.top = y;
                ink.right = std::max(ink.right, x + 1);
                ink.bottom = y + 1;
            }
    return ink;
}

// The row of the 3 x 3 grid gives the frame's vertical justification, the
// column the paragraph alignment; 9 leaves the frame's own (here bottom and
// right) and a position off the grid centres both. The exported page shows
// it: the code's ink, rendered at 72 dpi, starts at the frame's top, middle
// or bottom and left, centre or right.
TEST_F(Symbol2DRequests, TheFramePositionPlacesTheCodeInTheFrame)
{
    ASSERT_TRUE(test_support::HaveTool("pdftoppm"));
    // Inside the grid, row and column are position / 3 and position % 3: 5 gives row 1, column 2.
    // Position 9 expects 2 and 2 because every frame is first set to bottom and right.
    const struct {
        int32 position;
        int32 row;      // 0 top, 1 centre, 2 bottom
        int32 column;   // 0 left, 1 centre, 2 right
    } cases[] = {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {3, 1, 0}, {4, 1, 1}, {5, 1, 2},
                 {6, 2, 0}, {7, 2, 1}, {8, 2, 2}, {9, 2, 2}, {12, 1, 1}, {-1, 1, 1}};
    const size_t n = std::size(cases);
    // One page per case, so that a single export shows them all and case i is found on page i + 1.
    const UIDRef doc = NewDoc(int32(n), 300, 300);
    const PMRect box(50, 50, 250, 250);
    for (size_t i = 0; i < n; ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.position);
        const UIDRef frame = Frame(doc, int32(i), box, u"abc");
        InterfacePtr<ITextAttrInt> right(CreateObject2<ITextAttrInt>(kTextAttrAlignmentBoss, IID_ITEXTATTRALIGN));
        ASSERT_TRUE(right);
        // Right and bottom are set on every frame beforehand. Position 9 can then be seen to keep
        // them, and the other positions to replace them where they differ.
        right->SetInt(2);
        AttributeBossList list;
        list.ApplyAttribute(right);
        InterfacePtr<ICommand> apply(TextAttrUtils::BuildApplyTextAttrCmd(
            UIDRef(doc.GetDataBase(), host::StoryOfFrame(frame)), 0, 3, list, {}, kParaAttrStrandBoss));
        ASSERT_EQ(CmdUtils::ProcessCommand(apply), kSuccess);
        InterfacePtr<ICommand> bottom(CmdUtils::CreateCommand(kSetFrameVerticalJustificationCmdBoss));
        InterfacePtr<IIntData> value(bottom, IID_IINTDATA);
        ASSERT_TRUE(value);
        value->Set(ITextFrameOptions::kBottomAlign);
        bottom->SetItemList(UIDList(UIDRef(doc.GetDataBase(), ColumnOfFrame(frame))));
        ASSERT_EQ(CmdUtils::ProcessCommand(bottom), kSuccess);
        // Confirms the starting state. Without it, a command that had no effect would only show up
        // later as a wrong answer for position 9.
        ASSERT_EQ(Alignment(frame), 2);

        // Version 1 at 10 points: six lines of 21 letters, 52.5 x 60 points.
        SYMX2DSettings s = Settings(0);
        s.qrLevel = 1;
        s.sizeMode = 6;
        s.pointSize = 10 << 16;
        s.framePosition = c.position;
        SetSettings(frame, s);
        ASSERT_EQ(Create(frame, "HELLO"), 0);
        const std::u16string text = StoryText(frame);
        ASSERT_EQ(std::count(text.begin(), text.end(), u'\n'), 5);
        EXPECT_EQ(VerticalJustification(frame), c.row);
        EXPECT_EQ(Alignment(frame), c.column);
    }

    const std::string pdf = (root / "positions.pdf").string();
    ASSERT_EQ(ExportPDF(doc, pdf), kSuccess);
    for (size_t i = 0; i < n; ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.position);
        const std::string page = std::to_string(i + 1);
        const std::string prefix = (root / ("position" + page)).string();
        // At 72 dpi a pixel is a point, so the ink can be compared with page coordinates directly.
        // The -singlefile option keeps pdftoppm from adding a page number to the name, which is
        // why the result is prefix + ".pgm".
        ASSERT_EQ(test_support::RunToolCollecting(
                      {"pdftoppm", "-r", "72", "-gray", "-singlefile", "-f", page, "-l", page, pdf, prefix})
                      .exitCode,
                  0);
        const Ink ink = InkOf(ReadAll(prefix + ".pgm"));
        ASSERT_GE(ink.left, 0) << "no code on the page";
        // 21 letters of a quarter em at 10 points make 52.5.
        EXPECT_NEAR(ink.right - ink.left, 52.5, 1.5);
        // The free width is 200 - 52.5 = 147.5, so the ink starts 0, 73.75 or 147.5 points from
        // the frame's left edge.
        EXPECT_NEAR(ink.left - 50, c.column * (200 - 52.5) / 2, 1.5);
        // The free height is 200 - 60 = 140, giving 0, 70 or 140. The top edge is measured because
        // the last line holds one row of modules: the ink ends 7.5 points above the end of the
        // text, so its bottom edge doesn't show where the text ends.
        EXPECT_NEAR(ink.top - 50, c.row * (200 - 60) / 2.0, 1.5);
    }
}

// The new text loses its paragraph style and, as font text, its tracking,
// kerning (0x1B13) and the paragraph attribute 0x1B1F: they read back 0.
// Placed as plain text it keeps the three.
TEST_F(Symbol2DRequests, TheCodeTakesTheRootParagraphStyleAndNoSpacing)
{
    const UIDRef doc = NewDoc();
    IDataBase* db = doc.GetDataBase();
    AttributeBossList big;
    InterfacePtr<ITextAttrRealNumber> size(
        CreateObject2<ITextAttrRealNumber>(kTextAttrPointSizeBoss, IID_ITEXTATTRREALNUMBER));
    size->SetRealNumber(20);
    big.ApplyAttribute(size);
    InterfacePtr<ICommand> style(TextStyleUtils::BuildNewStyleCmd(db, kParaAttrStrandBoss, PMString("Caption"),
                                                                   kInvalidUID, big));
    ASSERT_EQ(CmdUtils::ProcessCommand(style), kSuccess);

    // Each value is set to something other than 0, so reading back 0 shows that the attribute was
    // cleared. The strand tells the command whether it applies to characters or to paragraphs.
    const struct Value {
        ClassID cls;
        PMIID iid;
        ClassID strand;
        PMReal set;
    } values[] = {{kTextAttrTrackingBoss, IID_ITEXTATTRREALNUMBER, kCharAttrStrandBoss, 0.05},
                  {kTextAttrKerningBoss, IID_ITEXTATTRREALNUMBER, kCharAttrStrandBoss, 100},
                  {kTextAttrParagraphRealBoss, IID_ITEXTATTRPARAGRAPHREAL, kParaAttrStrandBoss, 7.5}};
    for (const uint8 encode : {uint8(1), uint8(0)}) {
        SCOPED_TRACE(int(encode));
        const UIDRef frame = Frame(doc, 0, PMRect(20, 20, 300, 300), u"abc");
        const UIDRef story(db, host::StoryOfFrame(frame));
        InterfacePtr<ICommand> apply(
            TextStyleUtils::BuildApplyStyleByNameCmd(story, 0, 3, PMString("Caption"), kParaAttrStrandBoss));
        ASSERT_EQ(CmdUtils::ProcessCommand(apply), kSuccess);
        for (const Value& v : values) {
            InterfacePtr<ITextAttrRealNumber> a(CreateObject2<ITextAttrRealNumber>(v.cls, v.iid));
            ASSERT_TRUE(a);
            a->SetRealNumber(v.set);
            AttributeBossList list;
            list.ApplyAttribute(a);
            InterfacePtr<ICommand> cmd(TextAttrUtils::BuildApplyTextAttrCmd(story, 0, 3, list, {}, v.strand));
            ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
        }
        // Makes sure the style was really in place, so that finding the root style afterwards is a
        // change made by the call.
        ASSERT_EQ(TextStyleUtils::GetStyleNameAt(story, 0, kParaAttrStrandBoss).GetUTF8String(), "Caption");

        SetSettings(frame, Settings(0));
        ASSERT_EQ(Create(frame, "HELLO", encode), 0);
        const int32 last = int32(StoryText(frame).size()) - 1;
        // With more than one character the two places checked below are different ones.
        ASSERT_GT(last, 0);
        Utils<ITextAttributeUtils> utils;
        for (const int32 at : {0, last}) {
            // The root style is expected in both rounds. Encoding makes a difference to the three
            // attributes only, as the check further down shows.
            EXPECT_EQ(TextStyleUtils::GetStyleNameAt(story, at, kParaAttrStrandBoss).GetUTF8String(),
                      TextStyleUtils::kRootParaStyleName)
                << at;
            const AttributeBossList list = utils->GatherAttributes(story, at);
            for (const Value& v : values) {
                InterfacePtr<ITextAttrRealNumber> a(
                    static_cast<ITextAttrRealNumber*>(list.QueryByClassID(v.cls, v.iid)));
                ASSERT_TRUE(a) << std::hex << v.cls.v << " at " << std::dec << at;
                EXPECT_NEAR(double(a->GetRealNumber()), encode ? 0.0 : double(v.set), 1e-9)
                    << std::hex << v.cls.v << " at " << std::dec << at;
            }
        }
    }
}

// The EPS file is checked in two ways: by its text, for the exact escapes and box, and by running
// it in Ghostscript, for what a PostScript reader gets out of it. Limits, failure and the emptying
// of the folder follow, all on one frame.
TEST_F(Symbol2DRequests, EPSFilesCarryTheCommandStringsGhostscriptReadsBack)
{
    ASSERT_TRUE(test_support::HaveTool("gs"));
    const UIDRef doc = NewDoc();
    const UIDRef frame = Frame(doc, 0, PMRect(20, 20, 120, 80));   // 100 x 60
    SYMX2DSettings s = Settings(0);
    s.sizeMode = 0;
    s.qrLevel = 4;
    SetSettings(frame, s);
    const std::string stored = BlobOf(frame);

    // The query form writes nothing and changes nothing.
    uint8 no = 0, yes = 1, has = 0, mode5 = 0;
    int32 version = 0;
    // With both flags off the data, the length and the file may be null.
    ASSERT_EQ(Send(1330, {&frame, &no, &no, nullptr, nullptr, &has, nullptr, &version, &mode5}), 0);
    EXPECT_EQ(has, 1);
    EXPECT_EQ(BlobOf(frame), stored);

    // Parentheses and the backslash have a meaning inside a PostScript string, and 0xE9 is outside
    // ASCII. In the file they must be escaped, the last as octal: 351 is 3 x 64 + 5 x 8 + 1 = 233
    // = 0xE9.
    const std::string data = "(A)\\B \xE9";
    int32 length = int32(data.size());
    IDFile eps;
    ASSERT_EQ(Send(1330, {&frame, &yes, &no, data.c_str(), &length, &has, &eps, &version, &mode5}), 0);
    EXPECT_EQ(BlobOf(frame), stored) << "the size found for the file is not stored";
    const fs::path file(eps.GetPath());
    EXPECT_EQ(file.parent_path(), TempFiles());
    EXPECT_TRUE(std::regex_match(file.filename().string(), std::regex("QR[0-9]+[0-9a-f]+\\.eps")));
    const std::string text = ReadAll(file);
    // The code is square, so the 100 x 60 frame gives a box of 60 x 60. A search from the end
    // limited to position 0 tests whether the text starts with these lines.
    EXPECT_EQ(text.rfind("%%CropBox: 0.000000 0.000000 60 60\r%%BoundingBox: 0 0 60 60\r", 0), 0u) << text;
    EXPECT_NE(text.find("(/Height 40)\r"), std::string::npos);
    EXPECT_NE(text.find("(\\(A\\)\\\\B \\351)\r]\r"), std::string::npos);

    // Ghostscript runs the file and prints the strings.
    const fs::path show = root / "show.ps";
    // Runs the EPS file, then prints each entry of its Strings array on a line of its own. The
    // stream is closed at the end of the statement, before Ghostscript opens the script.
    std::ofstream(show) << "(" << file.string() << ") run chartbotParams /Strings get { = } forall\n";
    // The -dNOSAFER option is needed because the script opens the EPS file by its path, which
    // Ghostscript's safer mode refuses unless the path is permitted.
    const test_support::ToolRun gs =
        test_support::RunToolCollecting({"gs", "-q", "-dNODISPLAY", "-dNOSAFER", "-dBATCH", "-dNOPAUSE", show.string()});
    ASSERT_EQ(gs.exitCode, 0) << gs.err;
    const std::string expected = "/Barcode QRCode\n/Format Full\n/CorrectionLevel H\n/Height 40\n/EndOfCommands\n" +
                                 data + "\n";
    ASSERT_GE(gs.out.size(), expected.size());
    // Only the end is compared, since a header string is printed before these lines. The size
    // check above keeps the subtraction from going below 0.
    EXPECT_EQ(gs.out.substr(gs.out.size() - expected.size()), expected);
    EXPECT_EQ(gs.out.rfind("//", 0), 0u) << "the header string comes first";

    // The data string carries every byte, a NUL too.
    const std::string nul("A\0B", 3);
    length = int32(nul.size());
    ASSERT_EQ(Send(1330, {&frame, &yes, &no, nul.data(), &length, &has, &eps, &version, &mode5}), 0);
    std::ofstream(show, std::ios::trunc) << "(" << eps.GetPath() << ") run chartbotParams /Strings get { = } forall\n";
    const test_support::ToolRun gsNul =
        test_support::RunToolCollecting({"gs", "-q", "-dNODISPLAY", "-dNOSAFER", "-dBATCH", "-dNOPAUSE", show.string()});
    ASSERT_EQ(gsNul.exitCode, 0) << gsNul.err;
    // The last 19 characters are 15 for the command line with its break, 3 for the data and 1 for
    // the final break.
    EXPECT_EQ(gsNul.out.substr(gsNul.out.size() - 19), "/EndOfCommands\n" + nul + "\n");

    // Line ends in the data reach the reader as they were: Ghostscript
    // prints the data string's bytes one by one.
    for (const std::string lineEnds : {"A\rB", "A\r\nB", "A\nB\r"}) {
        SCOPED_TRACE(testing::PrintToString(lineEnds));
        length = int32(lineEnds.size());
        ASSERT_EQ(Send(1330, {&frame, &yes, &no, lineEnds.data(), &length, &has, &eps, &version, &mode5}), 0);
        std::ofstream(show, std::ios::trunc)
            << "(" << eps.GetPath() << ") run chartbotParams /Strings get dup length 1 sub get { = } forall\n";
        const test_support::ToolRun bytes = test_support::RunToolCollecting(
            {"gs", "-q", "-dNODISPLAY", "-dNOSAFER", "-dBATCH", "-dNOPAUSE", show.string()});
        ASSERT_EQ(bytes.exitCode, 0) << bytes.err;
        std::string want;
        for (const char c : lineEnds)
            want += std::to_string(int(uint8(c))) + "\n";
        EXPECT_EQ(bytes.out, want);
    }

    // Strings of up to 255 characters, and up to 50 of them, are written
    // whole; one more refuses the file with an error and writes nothing.
    // With the size and no version a QR file holds seven strings besides the
    // commands.
    const auto commands = [](int n) {
        // Each "/c" becomes a string of its own, so n commands add n strings: 43 + 7 makes the 50
        // that are allowed, 44 + 7 makes 51.
        std::string c;
        for (int i = 0; i < n; ++i)
            c += "/c";
        return c;
    };
    const struct {
        const char* what;
        std::string commands, data;
        bool written;
    } limits[] = {
        {"a command of 255", "/" + std::string(254, 'x'), "data", true},
        {"a command of 256", "/" + std::string(255, 'x'), "data", false},
        {"data of 255", "", std::string(255, 'd'), true},
        {"data of 256", "", std::string(256, 'd'), false},
        {"50 strings", commands(43), "data", true},
        {"51 strings", commands(44), "data", false},
    };
    for (const auto& c : limits) {
        SCOPED_TRACE(c.what);
        // Empties the folder before each case, so that finding it empty after a refusal shows that
        // this request left nothing behind, not even part of a file.
        ASSERT_EQ(Send(1331, {}), 0);
        // The field is cleared first because the copy adds no end mark, and what is left of a
        // longer command from the case before would otherwise follow the new one.
        std::memset(s.qrCommands, 0, sizeof s.qrCommands);
        std::memcpy(s.qrCommands, c.commands.data(), c.commands.size());
        SetSettings(frame, s);
        IDFile made("/untouched");
        int32 size = int32(c.data.size());
        const int32 answer = Send(1330, {&frame, &yes, &no, c.data.c_str(), &size, &has, &made, &version, &mode5});
        if (c.written) {
            EXPECT_EQ(answer, 0);
            EXPECT_NE(ReadAll(made.GetPath()).find("(" + c.data + ")\r]\r"), std::string::npos) << "the data whole";
        } else {
            EXPECT_NE(answer, 0);
            EXPECT_EQ(made.GetPath(), "/untouched");
            EXPECT_TRUE(fs::is_empty(TempFiles()));
        }
    }

    // A file that cannot be made answers its error, so the merge places none.
    int32 four = 4;
    std::memset(s.qrCommands, 0, sizeof s.qrCommands);
    SetSettings(frame, s);
    // With an ordinary file in the folder's place nothing can be created inside it, which forces
    // the write to fail whatever rights the test runs with.
    fs::remove_all(TempFiles());
    std::ofstream(TempFiles()) << "a file where the folder belongs";
    IDFile unmade("/untouched");
    EXPECT_NE(Send(1330, {&frame, &yes, &no, "data", &four, &has, &unmade, &version, &mode5}), 0);
    EXPECT_EQ(unmade.GetPath(), "/untouched");
    // The next request has to succeed with no folder there at all, so it also shows that the
    // folder is made when needed.
    fs::remove(TempFiles());

    // 1331 empties the folder.
    ASSERT_EQ(Send(1330, {&frame, &yes, &no, "data", &four, &has, &unmade, &version, &mode5}), 0);
    EXPECT_FALSE(fs::is_empty(TempFiles()));
    ASSERT_EQ(Send(1331, {}), 0);
    // The folder itself must remain; only its contents go.
    EXPECT_TRUE(fs::is_directory(TempFiles()));
    EXPECT_TRUE(fs::is_empty(TempFiles()));
}

// 1337 runs the template editor of the options folder (the maker's Plug-Ins
// folder, then Options/VDP) through the scripting plug-in, with the script
// arguments "templateSource" = "2D" and "templateData" = the text, empty
// without one; a missing or failing script answers the scripting plug-in's
// status and says so in one error alert.
TEST_F(Symbol2DRequests, TheTemplateEditorRunsThroughTheScriptingPlugInWithItsArguments)
{
    // The fixture's host runs without the scripting plug-in, so it is restarted here with both
    // libraries loaded.
    host.Stop();
    ASSERT_TRUE(StartHost({"symbol2d.so", "scriptlink.so"}));
    const fs::path editor = root / "Plug-Ins" / "Tarnell" / "Options" / "VDP" / "ZPX 2D Template Editor.jsxbin";
    const char* echo = "print(app.scriptArgs.get('templateSource') + '|' + app.scriptArgs.get('templateData'));";
    const PMString data("the template");
    // The failing script's exact status isn't fixed, so -2 stands for "neither success nor not
    // found". Without data the script still gets "templateData", as empty text, and prints nothing
    // after the bar.
    const struct {
        const char* what;
        const char* script;   // null: none there
        const PMString* data;
        int32 status;         // -2: any other than 0 and 29446
        const char* out;
        const char* alert;    // null: none
    } cases[] = {
        {"no script", nullptr, &data, 29446, "", "The script \"ZPX 2D Template Editor.jsxbin\" was not found."},
        {"template data", echo, &data, 0, "2D|the template\n", nullptr},
        {"no template data", echo, nullptr, 0, "2D|\n", nullptr},
        {"a failing script", "throw new Error('broken');", &data, -2, "",
         "The script \"ZPX 2D Template Editor.jsxbin\" failed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without a script, so the first one finds none and the others run the
        // one they write themselves.
        fs::remove(editor);
        if (c.script)
            test_support::WriteFileInFolders(editor, c.script);
        AlertLog::Clear();
        ::testing::internal::CaptureStdout();
        const int32 status = Send(1337, {c.data});
        const std::string out = ::testing::internal::GetCapturedStdout();
        if (c.status == -2) {
            EXPECT_NE(status, 0);
            EXPECT_NE(status, 29446);
        } else {
            EXPECT_EQ(status, c.status);
        }
        EXPECT_EQ(out, c.out);
        const std::vector<AlertRecord> alerts = AlertLog::Records();
        // Asserted before alerts[0] is read. It also limits a failure to a single alert and a
        // success to none.
        ASSERT_EQ(alerts.size(), c.alert ? 1u : 0u);
        if (c.alert) {
            EXPECT_EQ(alerts[0].kind, AlertKind::Error);
            EXPECT_EQ(alerts[0].text, c.alert);
        }
    }
}

// Three smaller areas: the font status of 1336 with and without a document, 1337 when the
// scripting plug-in isn't loaded, and the frame data as the script property 'SYsd'.
TEST_F(Symbol2DRequests, FontStatusTemplateEditorAndTheSlugProperty)
{
    uint16 font = 1, documentFont = 1;
    ASSERT_EQ(Send(1336, {nullptr, &font, &documentFont}), 0);
    EXPECT_EQ(font, 0) << "the project's 2D font";
    EXPECT_EQ(documentFont, 59451) << "no document: no copy beside it";
    {
        // A saved document with the font's copy beside it: 9,999 bytes is a
        // damaged copy, 10,000 a sound one.
        const UIDRef fontDoc = NewDoc();
        const fs::path folder = root / "font-doc";
        fs::create_directories(folder / "Document Fonts");
        ASSERT_EQ(host::SaveDocumentAs(fontDoc, IDFile((folder / "doc.vdoc").string())), kSuccess);
        InterfacePtr<IDocument> document(fontDoc.GetDataBase(), fontDoc.GetDataBase()->GetRootUID(), IID_IDOCUMENT);
        ASSERT_TRUE(document);
        // The copies hold nothing but the letter x, so it is the size that decides here: 9,999
        // bytes answer 59450 and 10,000 answer 0. No copy at all answered 59451 above.
        for (auto [size, word] : {std::pair{9999, 59450}, {10000, 0}}) {
            std::ofstream(folder / "Document Fonts" / "ZPXBarCode2D-Regular.otf", std::ios::binary)
                << std::string(size_t(size), 'x');
            documentFont = 1;
            ASSERT_EQ(Send(1336, {document.get(), &font, &documentFont}), 0);
            EXPECT_EQ(documentFont, word) << size << " bytes";
        }
        // The test's own reference to the document is released before the document is closed.
        document.reset();
        ASSERT_EQ(host::CloseDocument(fontDoc), kSuccess);
    }
    EXPECT_EQ(Send(1337, {nullptr}), -1) << "no scripting plug-in";

    // 'SYsd': hex text; a put with settings adds the adornment; bad text is refused.
    const UIDRef doc = NewDoc();
    const UIDRef frame = Frame(doc, 0, PMRect(20, 20, 120, 120));
    const fs::path file = root / "slug.vdoc";
    ASSERT_EQ(host::SaveDocumentAs(doc, IDFile(file.string())), kSuccess);
    std::string hex;
    // Writes the frame data as two hexadecimal digits per byte, high half first, the form in which
    // the property takes it.
    for (unsigned char c : Blob({{"WZKk", Stored(Settings(0))}})) {
        static const char d[] = "0123456789abcdef";
        hex += d[c >> 4];
        hex += d[c & 15];
    }
    const fs::path script = root / "sysd.jsx";
    test_support::WriteFileInFolders(
        script, "var f = app.documents[0].allPageItems[0];\n"
                "print('[' + f.SYsd + ']');\n"
                "f.SYsd = '0a 1B\\r\\n';\n"
                "print(f.SYsd);\n"
                "var bad = false; try { f.SYsd = '12G4'; } catch (e) { bad = true; } print(bad + ' ' + f.SYsd);\n"
                "var odd = false; try { f.SYsd = '0A1'; } catch (e) { odd = true; } print(odd + ' ' + f.SYsd);\n"
                "f.SYsd = '" + hex + "';\n"
                "print(f.SYsd.length);\n");
    const test_support::ScriptRun run = test_support::RunScriptFile(script);
    ASSERT_TRUE(run.ok) << run.error;
    // The property starts empty. Spaces and line ends are dropped and letters come back in
    // capitals: '0a 1B' with a line end reads 0A1B. A digit outside hexadecimal and an odd number
    // of digits both throw and leave the old value. The full record then keeps its length.
    EXPECT_EQ(run.out, "[]\n0A1B\ntrue 0A1B\ntrue 0A1B\n" + std::to_string(hex.size()) + "\n");
    InterfacePtr<IPageItemAdornmentList> adornments(frame, IID_IPAGEITEMADORNMENTLIST);
    ASSERT_TRUE(adornments);
    // The script's last assignment was the one that carried a settings record, and no request was
    // sent for this frame, so the adornment came from setting the property.
    EXPECT_TRUE(adornments->HasAdornment(kAdornment));
}

}  // namespace
}  // namespace symbol2d_test
