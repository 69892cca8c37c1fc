// PostScript font extraction: font files byte for byte and as Ghostscript
// reads them, fonts from real PostScript producers (pango-view on cairo;
// Ghostscript's ps2write and poppler's pdftops of a PDF that Ghostscript made
// with embedded Type 1 fonts), names that try to steer the output path,
// links in the output folder, missing end comments, source deletion, the
// work buffer's sizing under short memory, and the pattern search across
// reads.
#include "engine/requests/PostScriptFonts.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/FileLayer.h"
#include "engine/shell/Alerts.h"
#include "engine/shell/EngineStrings.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ToolRunner.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/StringTables.h"
#include "tests/support/FoundationTestFolders.h"

namespace {

namespace fs = std::filesystem;

using test_support::ReadFileBytes;
using test_support::WriteFileBytes;

using foundation_test::HaveTool;
using foundation_test::RunTool;

// A Type 3 font resource: one square glyph at 'A'.
std::string Type3Font(const std::string& name)
{
    return "%%BeginResource: font " + name +
           "\n"
           "8 dict begin\n"
           "/FontType 3 def\n"
           "/FontMatrix [0.001 0 0 0.001 0 0] def\n"
           "/FontBBox [0 0 1000 1000] def\n"
           "/Encoding 256 array def 0 1 255 {Encoding exch /.notdef put} for\n"
           "Encoding 65 /square put\n"
           "/CharProcs 2 dict def CharProcs begin\n"
           "/.notdef {} def\n"
           "/square {0 0 moveto 1000 0 lineto 1000 1000 lineto 0 1000 lineto closepath fill} def\n"
           "end\n"
           "/BuildGlyph {1000 0 0 0 1000 1000 setcachedevice exch /CharProcs get exch\n"
           "  2 copy known not {pop /.notdef} if get exec} bind def\n"
           "/BuildChar {1 index /Encoding get exch get 1 index /BuildGlyph get exec} bind def\n"
           "currentdict end\n"
           "/" +
           name + " exch definefont pop\n";
}

std::string Document(const std::vector<std::string>& resources, const std::vector<std::string>& fontsUsed)
{
    std::string ps = "%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%BeginProlog\n";
    for (const std::string& r : resources)
        ps += r + "%%EndResource\n";
    ps += "%%EndProlog\n%%Page: 1 1\n";
    int y = 700;
    for (const std::string& f : fontsUsed) {
        ps += "/" + f + " findfont 24 scalefont setfont 72 " + std::to_string(y) + " moveto (AAA) show\n";
        y -= 40;
    }
    ps += "showpage\n%%EOF\n";
    return ps;
}

class PostScriptFonts : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = test_support::FreshTestFolder("d2");
        fs::create_directories(root / "out");
        blocks = macmem::LiveBlocks();
    }
    void TearDown() override
    {
        DisposePostScriptFontList(&list);
        macmem::FailAllocations(0, 0);
        EXPECT_EQ(macmem::LiveBlocks(), blocks) << "no block is left behind";
        test_support::RemoveFolder(root);
    }

    std::string Path(const std::string& name) const { return (root / name).string(); }
    int16 Extract(const std::string& ps, const char* folder, bool deleteSource = false)
    {
        return ExtractPostScriptFonts(Path(ps).c_str(), folder, reinterpret_cast<ConstStr255Param>("\x05" "Fonts"),
                                      &list, deleteSource, &counter);
    }
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> v;
        for (const psFontRec* e = list; e != nullptr; e = e->next)
            v.push_back(std::to_string(e->status) + " " + e->fontName + " " + e->fileName);
        return v;
    }

    fs::path root;
    psFontRec* list = nullptr;
    int32 counter = 0;
    long blocks = 0;
};

TEST_F(PostScriptFonts, EachResourceBecomesAFontFile)
{
    const std::string fontA = Type3Font("TestFontA");
    const std::string fontB = Type3Font("TestFontB");
    WriteFileBytes(root / "job.ps", Document({fontA, fontB}, {"TestFontA", "TestFontB"}));
    WriteFileBytes(root / "out" / "TestFontB.pfa", "an older file of that name");

    // Entries go behind an entry the caller already holds.
    list = reinterpret_cast<psFontRec*>(NewPtrClear(sizeof(psFontRec)));
    counter = 5;
    const std::string out = Path("out");
    ASSERT_EQ(Extract("job.ps", out.c_str()), 0);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"0  ", "1 TestFontA TestFontA.pfa", "1 TestFontB TestFontB.pfa"}));
    EXPECT_EQ(counter, 7);
    // From the resource comment up to, not including, the end comment.
    EXPECT_EQ(ReadFileBytes(root / "out" / "TestFontA.pfa"), fontA);
    EXPECT_EQ(ReadFileBytes(root / "out" / "TestFontB.pfa"), fontB);
    EXPECT_TRUE(fs::exists(root / "job.ps"));

    if (!HaveTool("gs"))
        GTEST_SKIP() << "Ghostscript is not installed";
    // Ghostscript renders the job, and each extracted file alone defines its
    // font as a working Type 3 font.
    EXPECT_EQ(RunTool({"gs", "-q", "-dBATCH", "-dNOPAUSE", "-sDEVICE=nullpage", Path("job.ps")}, nullptr), 0);
    for (const char* name : {"TestFontA", "TestFontB"}) {
        std::string text;
        const std::string check = std::string("/") + name +
                                  " findfont dup /FontType get == 10 scalefont setfont (A) stringwidth pop ==";
        EXPECT_EQ(RunTool({"gs", "-q", "-dNODISPLAY", "-dBATCH", "-dNOPAUSE", (root / "out" / (std::string(name) + ".pfa")).string(),
                           "-c", check},
                          &text),
                  0);
        EXPECT_EQ(text, "3\n10.0\n") << name;
    }
}

// cairo's PostScript output (through pango-view) embeds a Type 42 font; the
// extracted file defines it for Ghostscript.
TEST_F(PostScriptFonts, FontFromCairoPostScriptLoadsInGhostscript)
{
    if (!HaveTool("pango-view") || !HaveTool("gs"))
        GTEST_SKIP() << "pango-view or Ghostscript is not installed";
    ASSERT_EQ(RunTool({"pango-view", "--no-display", "--font=DejaVu Sans 20", "--text=Merged text",
                       "--output=" + Path("cairo.ps")},
                      nullptr),
              0);
    ASSERT_EQ(Extract("cairo.ps", nullptr), 0);
    ASSERT_EQ(Entries(), (std::vector<std::string>{"1 DejaVuSans DejaVuSans.pfa"}));
    const std::string font = ReadFileBytes(root / "DejaVuSans.pfa");
    EXPECT_EQ(font.rfind("%%BeginResource: font DejaVuSans\n", 0), 0u);
    EXPECT_EQ(font.find("%%EndResource"), std::string::npos);

    // cairo names the font dictionary f-0-0 and gives it the real FontName.
    std::string text;
    EXPECT_EQ(RunTool({"gs", "-q", "-dNODISPLAY", "-dBATCH", "-dNOPAUSE", Path("DejaVuSans.pfa"), "-c",
                       "/f-0-0 findfont dup /FontType get == /FontName get =="},
                      &text),
              0);
    EXPECT_EQ(text, "42\n/DejaVuSans\n");
}

// The font resources of a PostScript file, as an independent count: every
// "%%BeginResource: font " line with the text up to its "%%EndResource".
std::vector<std::pair<std::string, std::string>> FontSections(const std::string& ps)
{
    std::vector<std::pair<std::string, std::string>> sections;
    const std::string begin = "%%BeginResource: font ";
    for (size_t at = ps.find(begin); at != std::string::npos; at = ps.find(begin, at + 1)) {
        const size_t nameEnd = ps.find_first_of("\r\n", at);
        const size_t end = ps.find("%%EndResource", at);
        if (nameEnd == std::string::npos || end == std::string::npos)
            break;
        sections.emplace_back(ps.substr(at + begin.size(), nameEnd - at - begin.size()), ps.substr(at, end - at));
    }
    return sections;
}

// Ghostscript makes a PDF with two embedded Type 1 fonts of its standard set
// (the fonts-urw-base35 faces it carries), which is then turned into
// PostScript by Ghostscript's ps2write and by poppler's pdftops. Every font
// section of either file becomes one .pfa file holding exactly that section,
// and each file alone defines its Type 1 font for Ghostscript again.
TEST_F(PostScriptFonts, Type1FontsFromGhostscriptPDFLoadAgain)
{
    if (!HaveTool("gs"))
        GTEST_SKIP() << "Ghostscript is not installed";
    WriteFileBytes(root / "page.ps",
               "%!PS\n"
               "/NimbusSans-Regular findfont 24 scalefont setfont 72 700 moveto (Merged text one) show\n"
               "/NimbusRoman-Bold findfont 20 scalefont setfont 72 650 moveto (Second font) show\n"
               "showpage\n");
    // Compatibility level 1.1 embeds the fonts as Type 1, not converted to CFF.
    ASSERT_EQ(RunTool({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite", "-dCompatibilityLevel=1.1",
                       "-sOutputFile=" + Path("job.pdf"), Path("page.ps")},
                      nullptr),
              0);
    if (HaveTool("pdffonts")) {
        std::string fonts;
        ASSERT_EQ(RunTool({"pdffonts", Path("job.pdf")}, &fonts), 0);
        EXPECT_NE(fonts.find("NimbusSans-Regular            Type 1 "), std::string::npos) << fonts;
        EXPECT_NE(fonts.find("NimbusRoman-Bold              Type 1 "), std::string::npos) << fonts;
    }

    struct Producer {
        const char* name;
        std::vector<std::string> command;
        size_t leastFonts;
    } producers[] = {
        // ps2write writes the PDF's font programs as its own "file" resources,
        // which are not font sections (none in Ghostscript 10); whatever font
        // sections a version writes are taken.
        {"ps2write", {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ps2write", "-sOutputFile=" + Path("ps2write.ps"), Path("job.pdf")}, 0},
        {"pdftops", {"pdftops", Path("job.pdf"), Path("pdftops.ps")}, 2},
    };
    for (const Producer& producer : producers) {
        SCOPED_TRACE(producer.name);
        if (!HaveTool(producer.command[0])) {
            ADD_FAILURE() << producer.command[0] << " is not installed";
            continue;
        }
        ASSERT_EQ(RunTool(producer.command, nullptr), 0);
        const std::string psName = std::string(producer.name) + ".ps";
        const auto sections = FontSections(ReadFileBytes(root / psName));
        ASSERT_GE(sections.size(), producer.leastFonts);

        const fs::path out = root / producer.name;
        fs::create_directories(out);
        DisposePostScriptFontList(&list);
        counter = 0;
        ASSERT_EQ(Extract(psName, out.string().c_str()), 0);
        std::vector<std::string> expected;
        for (const auto& [name, bytes] : sections)
            expected.push_back("1 " + name + " " + name + ".pfa");
        EXPECT_EQ(Entries(), expected);
        EXPECT_EQ(counter, int32(sections.size()));
        EXPECT_EQ(size_t(std::distance(fs::directory_iterator(out), fs::directory_iterator())), sections.size());

        for (const auto& [name, bytes] : sections) {
            const fs::path file = out / (name + ".pfa");
            EXPECT_EQ(ReadFileBytes(file), bytes) << name;
            // Defined by the file itself: a Type 1 font holding only the
            // glyphs of the page, not Ghostscript's own font of that name.
            std::string text;
            const std::string check = "/" + name + " findfont dup /FontType get == dup /FontName get == "
                                      "/CharStrings get length 40 lt ==";
            EXPECT_EQ(RunTool({"gs", "-q", "-dSAFER", "-dNODISPLAY", "-dBATCH", "-dNOPAUSE", file.string(), "-c", check},
                              &text),
                      0)
                << name;
            EXPECT_EQ(text, "1\n/" + name + "\ntrue\n") << name;
        }
    }
}

TEST_F(PostScriptFonts, NoFontsOrNoFileAddNothing)
{
    WriteFileBytes(root / "plain.ps", Document({"%%BeginResource: procset Helpers\n/x 1 def\n"}, {}));
    ASSERT_EQ(Extract("plain.ps", nullptr), 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(counter, 0);
    EXPECT_EQ(Extract("missing.ps", nullptr, true), 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "out"), fs::directory_iterator()), 0);
}

TEST_F(PostScriptFonts, DeleteSourceOnlyAfterSuccess)
{
    WriteFileBytes(root / "job.ps", Document({Type3Font("Kept")}, {"Kept"}));
    ASSERT_EQ(Extract("job.ps", nullptr, true), 0);
    EXPECT_FALSE(fs::exists(root / "job.ps"));
    EXPECT_TRUE(fs::exists(root / "Kept.pfa"));
}

// A resource without its end comment: the fonts before it are written, its
// entry is marked failed, the search stops, and a source to delete is kept.
TEST_F(PostScriptFonts, MissingEndCommentStopsWithTheEntryFailed)
{
    const std::string ps = "%!PS\n" + Type3Font("Whole") + "%%EndResource\n" + Type3Font("Cut") + "showpage\n";
    WriteFileBytes(root / "job.ps", ps);
    EXPECT_EQ(Extract("job.ps", nullptr, true), kFileEOFReached);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"1 Whole Whole.pfa", "3 Cut Cut.pfa"}));
    EXPECT_EQ(counter, 2);
    EXPECT_TRUE(fs::exists(root / "Whole.pfa"));
    EXPECT_FALSE(fs::exists(root / "Cut.pfa"));
    EXPECT_EQ(ReadFileBytes(root / "job.ps"), ps);
}

// Names from the file never steer the output path: separators and a leading
// "." are replaced, ".." and the empty name are not written, a long name is
// cut, and a name that comes to the file of another font already written does
// not overwrite it.
TEST_F(PostScriptFonts, NamesFromTheFileNeverSteerTheOutputPath)
{
    const std::string longA = std::string(63, 'L') + "AAAAAAA";
    const std::string longB = std::string(63, 'L') + "BBBBBBB";
    const std::string cut(63, 'L');
    const std::vector<std::string> names = {"../Escape", "sub/Name", "..",  "",      ".hidden", ".",
                                            longA,       longB,      "a/b", "a_b",   "Fine"};
    std::vector<std::string> resources;
    for (const std::string& n : names)
        resources.push_back(n.empty() ? "%%BeginResource: font \n" : Type3Font(n));
    WriteFileBytes(root / "job.ps", Document(resources, {}));
    const std::string out = Path("out");
    ASSERT_EQ(Extract("job.ps", out.c_str()), 0);
    EXPECT_EQ(Entries(), (std::vector<std::string>{
                             "1 ../Escape _._Escape.pfa", "1 sub/Name sub_Name.pfa", "3 .. ", "3  ",
                             "1 .hidden _hidden.pfa", "1 . _.pfa", "1 " + cut + " " + cut + ".pfa",
                             "3 " + cut + " " + cut + ".pfa",   // a different font under the same cut name
                             "1 a/b a_b.pfa", "3 a_b a_b.pfa", "1 Fine Fine.pfa"}));
    EXPECT_EQ(counter, int32(names.size()));

    std::vector<std::string> written;
    for (const auto& e : fs::recursive_directory_iterator(root))
        written.push_back(fs::relative(e.path(), root).string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"job.ps", "out", "out/Fine.pfa", "out/" + cut + ".pfa",
                                                 "out/_._Escape.pfa", "out/_.pfa", "out/_hidden.pfa",
                                                 "out/a_b.pfa", "out/sub_Name.pfa"}));
    // The first of two fonts that meet in one file name keeps it.
    EXPECT_EQ(ReadFileBytes(root / "out" / (cut + ".pfa")), Type3Font(longA));
    EXPECT_EQ(ReadFileBytes(root / "out" / "a_b.pfa"), Type3Font("a/b"));
    EXPECT_EQ(ReadFileBytes(root / "out" / "_._Escape.pfa"), Type3Font("../Escape"));
}

// A link standing where a font file goes is replaced by the font file, never
// written through, whether it points at a file or at nothing yet.
TEST_F(PostScriptFonts, LinksInTheOutputFolderAreNeverFollowed)
{
    WriteFileBytes(root / "victim.txt", "precious");
    fs::create_symlink(root / "victim.txt", root / "out" / "Linked.pfa");
    fs::create_symlink(root / "planted.txt", root / "out" / "Dangling.pfa");
    WriteFileBytes(root / "job.ps", Document({Type3Font("Linked"), Type3Font("Dangling")}, {}));
    const std::string out = Path("out");
    ASSERT_EQ(Extract("job.ps", out.c_str()), 0);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"1 Linked Linked.pfa", "1 Dangling Dangling.pfa"}));
    EXPECT_EQ(ReadFileBytes(root / "victim.txt"), "precious");
    EXPECT_FALSE(fs::exists(root / "planted.txt"));
    for (const char* name : {"Linked", "Dangling"}) {
        const fs::path file = root / "out" / (std::string(name) + ".pfa");
        EXPECT_FALSE(fs::is_symlink(file)) << name;
        EXPECT_EQ(ReadFileBytes(file), Type3Font(name));
    }
}

// A folder in the way cannot be replaced: the entry fails and the loop stops
// with the create error.
TEST_F(PostScriptFonts, FolderWhereTheFontFileGoesStopsTheExtraction)
{
    fs::create_directories(root / "out" / "Blocked.pfa");
    WriteFileBytes(root / "job.ps", Document({Type3Font("Blocked"), Type3Font("Later")}, {}));
    const std::string out = Path("out");
    EXPECT_EQ(Extract("job.ps", out.c_str(), true), kFileCreateErr);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"3 Blocked Blocked.pfa"}));
    EXPECT_TRUE(fs::is_directory(root / "out" / "Blocked.pfa"));
    EXPECT_TRUE(fs::exists(root / "job.ps")) << "kept after a failure";
}

// The work buffer is the memory figure less a quarter, halved while it cannot
// be had down to 200,000 bytes. A font larger than the smallest buffer
// is copied in pieces and its end comment found across reads.
TEST_F(PostScriptFonts, WorkBufferHalvesUntilItCanBeHad)
{
    std::string big = "%%BeginResource: font Big\n";
    while (big.size() < 1000000)
        big += "% 0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\n";
    WriteFileBytes(root / "job.ps", Document({big}, {}));

    // The output folder string first, then four buffer sizes fail: the fifth
    // (384,000 bytes, a quarter of the font) is had.
    macmem::FailAllocations(1, 4);
    ASSERT_EQ(Extract("job.ps", nullptr), 0);
    macmem::FailAllocations(0, 0);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"1 Big Big.pfa"}));
    EXPECT_EQ(ReadFileBytes(root / "Big.pfa"), big);

    // One more failure leaves no size to try: nothing is found or written.
    DisposePostScriptFontList(&list);
    fs::remove(root / "Big.pfa");
    macmem::FailAllocations(1, 5);
    EXPECT_EQ(Extract("job.ps", nullptr), -1);
    macmem::FailAllocations(0, 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_FALSE(fs::exists(root / "Big.pfa"));
}

// In a module-driven run progress goes to the run's log: the caller's title
// with the text naming each font, and 100 % at the end.
TEST_F(PostScriptFonts, ProgressNamesEachFontInTheRunLog)
{
    foundation_test::RegisterEngineStrings();
    ResetAlertState();
    SetModuleDrivenRun(true);
    ASSERT_EQ(SetLogFilePath(Path("run.log").c_str()), 0);
    WriteFileBytes(root / "job.ps", Document({Type3Font("TestFontA"), Type3Font("TestFontB")}, {}));
    const int16 result = Extract("job.ps", nullptr);
    ResetAlertState();
    ASSERT_EQ(result, 0);
    const std::string log = ReadFileBytes(root / "run.log");
    EXPECT_NE(log.find("Fonts Extracting font TestFontA"), std::string::npos) << log;
    EXPECT_NE(log.find("Fonts Extracting font TestFontB"), std::string::npos) << log;
    EXPECT_NE(log.find("Fonts 100 %"), std::string::npos) << log;
}

// ---- FindPStrInFile ---------------------------------------------------------------

TEST_F(PostScriptFonts, PatternIsFoundWhereverReadsSplitIt)
{
    const ConstStr255Param pattern = reinterpret_cast<ConstStr255Param>("\x0D%%EndResource");
    const std::string needle = "%%EndResource";
    std::vector<uint8> buffer(64);
    for (int32 bufferSize : {14, 15, 20, 32, 64}) {
        for (size_t at : {size_t(0), size_t(1), size_t(10), size_t(19), size_t(30), size_t(45), size_t(100)}) {
            std::string text(at, '%');   // partial look-alikes before the match
            text += needle + "tail %%End";
            WriteFileBytes(root / "f", text);
            int16 fd = -1;
            ASSERT_EQ(FileOpen(Path("f").c_str(), 1, &fd, nullptr, 0), 0);
            EXPECT_EQ(FindPStrInFile(fd, pattern, buffer.data(), bufferSize), int32(at))
                << "match at " << at << ", buffer " << bufferSize;
            // From a position past the match, only a later one counts.
            ASSERT_EQ(FileSetPos(fd, 0, int32(at) + 1, nullptr, 0), 0);
            EXPECT_EQ(FindPStrInFile(fd, pattern, buffer.data(), bufferSize), -1);
            FileClose(fd);
        }
    }
    int16 fd = -1;
    ASSERT_EQ(FileOpen(Path("f").c_str(), 1, &fd, nullptr, 0), 0);
    EXPECT_EQ(FindPStrInFile(fd, pattern, buffer.data(), 13), -1) << "a buffer not longer than the pattern";
    EXPECT_EQ(FindPStrInFile(fd, reinterpret_cast<ConstStr255Param>("\x00"), buffer.data(), 64), -1);
    FileClose(fd);
}

}   // namespace
