// PostScript font extraction: font files byte for byte and as Ghostscript
// reads them, fonts from a real PostScript producer (pango-view on cairo),
// unsafe names, missing end comments, source deletion, the work buffer's
// sizing under short memory, and the pattern search across reads.
#include "engine/foundation/PostScriptFonts.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/FileLayer.h"
#include "engine/foundation/Alerts.h"
#include "engine/foundation/EngineStrings.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/StringTables.h"

namespace {

namespace fs = std::filesystem;

void WriteBytes(const fs::path& p, const std::string& bytes)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string ReadBytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a tool with an argument vector; answers its exit code (-1 when it
// could not run) and its standard output.
int RunTool(const std::vector<std::string>& args, std::string* output)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    std::string text;
    char chunk[4096];
    for (ssize_t n; (n = read(pipeFds[0], chunk, sizeof chunk)) > 0;)
        text.append(chunk, size_t(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (output != nullptr)
        *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveTool(const char* name)
{
    return RunTool({"sh", "-c", std::string("command -v ") + name + " >/dev/null"}, nullptr) == 0;
}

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
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root = fs::temp_directory_path() / ("d2-" + std::to_string(getpid()) + "-" + info->name());
        fs::remove_all(root);
        fs::create_directories(root / "out");
        blocks = macmem::LiveBlocks();
    }
    void TearDown() override
    {
        DisposePostScriptFontList(&list);
        macmem::FailAllocations(0, 0);
        EXPECT_EQ(macmem::LiveBlocks(), blocks) << "no block is left behind";
        fs::remove_all(root);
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
    WriteBytes(root / "job.ps", Document({fontA, fontB}, {"TestFontA", "TestFontB"}));
    WriteBytes(root / "out" / "TestFontB.pfa", "an older file of that name");

    // Entries go behind an entry the caller already holds.
    list = reinterpret_cast<psFontRec*>(NewPtrClear(sizeof(psFontRec)));
    counter = 5;
    const std::string out = Path("out");
    ASSERT_EQ(Extract("job.ps", out.c_str()), 0);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"0  ", "1 TestFontA TestFontA.pfa", "1 TestFontB TestFontB.pfa"}));
    EXPECT_EQ(counter, 7);
    // From the resource comment up to, not including, the end comment.
    EXPECT_EQ(ReadBytes(root / "out" / "TestFontA.pfa"), fontA);
    EXPECT_EQ(ReadBytes(root / "out" / "TestFontB.pfa"), fontB);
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
    const std::string font = ReadBytes(root / "DejaVuSans.pfa");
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

TEST_F(PostScriptFonts, NoFontsOrNoFileAddNothing)
{
    WriteBytes(root / "plain.ps", Document({"%%BeginResource: procset Helpers\n/x 1 def\n"}, {}));
    ASSERT_EQ(Extract("plain.ps", nullptr), 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(counter, 0);
    EXPECT_EQ(Extract("missing.ps", nullptr, true), 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "out"), fs::directory_iterator()), 0);
}

TEST_F(PostScriptFonts, DeleteSourceOnlyAfterSuccess)
{
    WriteBytes(root / "job.ps", Document({Type3Font("Kept")}, {"Kept"}));
    ASSERT_EQ(Extract("job.ps", nullptr, true), 0);
    EXPECT_FALSE(fs::exists(root / "job.ps"));
    EXPECT_TRUE(fs::exists(root / "Kept.pfa"));
}

// A resource without its end comment: the fonts before it are written, its
// entry is marked failed, the search stops, and a source to delete is kept.
TEST_F(PostScriptFonts, MissingEndCommentStopsWithTheEntryFailed)
{
    const std::string ps = "%!PS\n" + Type3Font("Whole") + "%%EndResource\n" + Type3Font("Cut") + "showpage\n";
    WriteBytes(root / "job.ps", ps);
    EXPECT_EQ(Extract("job.ps", nullptr, true), kFileEOFReached);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"1 Whole Whole.pfa", "3 Cut Cut.pfa"}));
    EXPECT_EQ(counter, 2);
    EXPECT_TRUE(fs::exists(root / "Whole.pfa"));
    EXPECT_FALSE(fs::exists(root / "Cut.pfa"));
    EXPECT_EQ(ReadBytes(root / "job.ps"), ps);
}

// Names from the file never reach outside the output folder, and a name too
// long for the entry is not written under a cut name.
TEST_F(PostScriptFonts, UnsafeNamesAreNotWritten)
{
    const std::string longName(70, 'L');
    WriteBytes(root / "job.ps", Document({Type3Font("../Escape"), Type3Font("sub/Name"), Type3Font(".."),
                                          "%%BeginResource: font \n", Type3Font(longName), Type3Font("Fine")},
                                         {}));
    const std::string out = Path("out");
    ASSERT_EQ(Extract("job.ps", out.c_str()), 0);
    const std::string cut(63, 'L');
    EXPECT_EQ(Entries(), (std::vector<std::string>{"3 ../Escape ../Escape.pfa", "3 sub/Name sub/Name.pfa", "3 .. ...pfa",
                                                   "3  .pfa", "3 " + cut + " " + cut + ".pfa", "1 Fine Fine.pfa"}));
    EXPECT_EQ(counter, 6);
    std::vector<std::string> written;
    for (const auto& e : fs::recursive_directory_iterator(root))
        written.push_back(fs::relative(e.path(), root).string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"job.ps", "out", "out/Fine.pfa"}));
}

// The work buffer is the memory figure less a quarter, halved while it cannot
// be had down to 200,000 bytes. A font larger than the smallest buffer
// is copied in pieces and its end comment found across reads.
TEST_F(PostScriptFonts, WorkBufferHalvesUntilItCanBeHad)
{
    std::string big = "%%BeginResource: font Big\n";
    while (big.size() < 1000000)
        big += "% 0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\n";
    WriteBytes(root / "job.ps", Document({big}, {}));

    // The output folder string first, then four buffer sizes fail: the fifth
    // (384,000 bytes, a quarter of the font) is had.
    macmem::FailAllocations(1, 4);
    ASSERT_EQ(Extract("job.ps", nullptr), 0);
    macmem::FailAllocations(0, 0);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"1 Big Big.pfa"}));
    EXPECT_EQ(ReadBytes(root / "Big.pfa"), big);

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
    size_t count = 0;
    const StringTableEntry* table = GetEngineStringTable(&count);
    StringTables::Register(table, count);
    ResetAlertState();
    SetModuleDrivenRun(true);
    ASSERT_EQ(SetLogFilePath(Path("run.log").c_str()), 0);
    WriteBytes(root / "job.ps", Document({Type3Font("TestFontA"), Type3Font("TestFontB")}, {}));
    const int16 result = Extract("job.ps", nullptr);
    ResetAlertState();
    ASSERT_EQ(result, 0);
    const std::string log = ReadBytes(root / "run.log");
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
            WriteBytes(root / "f", text);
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
