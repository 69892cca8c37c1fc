// The PDF tools through their script methods in the real host, on PDFs made
// by Ghostscript and qpdf and read back by qpdf, poppler and Python's json:
// embedded files and the producer rewrite, request 1298, text stamping,
// page boxes as JSON, template fields, imposition; and the imposition's
// planning (model, validation, page order, creep) through the plug-in's
// test entry points.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <climits>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/ModuleBus.h"
#include "platform/mac/MacMemory.h"
#include "tests/support/HostFixture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestPDFs.h"
#include "tests/support/ToolRunner.h"

namespace {

namespace fs = std::filesystem;
using namespace test_support;

using ModelProbeFn = int32 (*)(const char*, int32*, int32);
using PlanFn = int32 (*)(const char*, const int32*, double, int32, int32*, double*, int32);
using StyleFn = uint32 (*)(const char*);

int32 Route(uint32 code, int32 reserved, ModuleMessage* m)
{
    return RouteModuleMessage(kScriptlinkRoutingCodes, code, reserved, m);
}

std::string Tool(const std::vector<std::string>& args)
{
    std::string out;
    RunTool(args, &out);
    return out;
}

// Python as the reader of JSON texts: the script gets the text on stdin.
std::string Python(const std::string& script, const std::string& input)
{
    const fs::path in = fs::temp_directory_path() / ("pdftools-py-" + std::to_string(getpid()));
    WriteFileBytes(in, input);
    std::string out;
    RunTool({"python3", "-c", "import sys,json\nsys.stdin=open(sys.argv[1],encoding='utf-8')\n" + script,
             in.string()},
            &out, true);
    fs::remove(in);
    return out;
}

// A frame of the template JSON (top-down points).
std::string Frame(int seq, double left, double top, double right, double bottom, int rotation = 0,
                  const std::string& extra = "")
{
    std::ostringstream s;
    s << R"({"sequence":)" << seq << R"(,"top":)" << top << R"(,"left":)" << left << R"(,"bottom":)" << bottom
      << R"(,"right":)" << right << R"(,"rotation":)" << rotation << extra << "}";
    return s.str();
}

std::string Slug(const std::string& name, const std::string& content, double left, double top, double right,
                 double bottom, int rotation = 0, const std::string& extra = "")
{
    std::ostringstream s;
    s << R"({"slugName":")" << name << R"(","slugContent":")" << content << R"(","top":)" << top << R"(,"left":)"
      << left << R"(,"bottom":)" << bottom << R"(,"right":)" << right << R"(,"rotation":)" << rotation
      << R"(,"xpos":0,"ypos":0,"bboxTop":0,"bboxLeft":0,"bboxBottom":0,"bboxRight":0)" << extra << "}";
    return s.str();
}

// A one-page template (or pages copies of it) with these frames and slugs.
std::string TemplateJSON(const std::vector<std::string>& frames, const std::vector<std::string>& slugs = {},
                         int pages = 1, const std::string& rootExtra = "", double width = 842, double height = 595)
{
    std::ostringstream page;
    page << R"({"PageName":"Sheet","PageWidth":)" << width << R"(,"PageHeight":)" << height
         << R"(,"ImpositionFrameCount":)" << frames.size() << R"(,"ImpositionFrames":[)";
    for (size_t i = 0; i < frames.size(); ++i)
        page << (i ? "," : "") << frames[i];
    page << "]";
    if (!slugs.empty()) {
        page << R"(,"SlugFrameCount":)" << slugs.size() << R"(,"SlugFrames":[)";
        for (size_t i = 0; i < slugs.size(); ++i)
            page << (i ? "," : "") << slugs[i];
        page << "]";
    }
    page << "}";
    std::ostringstream s;
    s << R"({"JSONID":"t","Version":1,"TimeStamp":"now","PDFPreset":"p","Description":"d","PageCount":)" << pages
      << R"(,"ImposeType":0,"Duplex":0,"Reverse":0,"Sequencing":0,"Pad":0,"Rows":2,"Columns":3)" << rootExtra
      << R"(,"Pages":[)";
    for (int i = 0; i < pages; ++i)
        s << (i ? "," : "") << page.str();
    s << "]}";
    return s.str();
}

class PDFToolsHost : public HostFixture {
protected:
    PDFToolsHost() : HostFixture("pdftools") {}

    void SetUp() override
    {
        HostFixture::SetUp();
        ASSERT_TRUE(StartHost({"scriptlink.so"}));
    }

    std::string Run(const std::string& source)
    {
        const fs::path script = root / "case.jsx";
        WriteFileInFolders(script, "// case\n" + source + "\n");
        const ScriptRun r = RunScriptFile(script);
        return r.ok ? r.out : "error: " + r.error;
    }
    // One method call's result list as JSON.
    std::string Call(const std::string& call) { return Run("print(JSON.stringify(app." + call + "));"); }

    static std::string Q(const fs::path& p) { return "'" + p.string() + "'"; }

    fs::path Source(const std::string& name, const std::vector<std::pair<int, int>>& sizes, bool embedFonts = false)
    {
        const fs::path p = root / name;
        EXPECT_TRUE(WriteTestPDF(p, sizes, embedFonts));
        return p;
    }

    // A template PDF of pages sheets carrying the JSON as "ZPXIMPOSITION";
    // its own text is in an embedded face.
    fs::path Template(const std::string& name, const std::string& json, int pages = 1)
    {
        const fs::path p = root / name;
        EXPECT_TRUE(WriteTestPDF(p, std::vector<std::pair<int, int>>(size_t(pages), {842, 595}), true));
        const fs::path folder = root / (name + ".d");
        fs::create_directories(folder);
        WriteFileBytes(folder / "ZPXIMPOSITION", json);
        EXPECT_TRUE(AttachToPDF(p, folder / "ZPXIMPOSITION"));
        return p;
    }

    // Words of a page with their boxes: xMin, yMin, xMax, yMax (pdftotext -bbox).
    static std::vector<std::pair<std::string, std::array<double, 4>>> Boxes(const fs::path& pdf, int page)
    {
        const std::string html =
            Tool({"pdftotext", "-bbox", "-f", std::to_string(page), "-l", std::to_string(page), pdf.string(), "-"});
        std::vector<std::pair<std::string, std::array<double, 4>>> words;
        for (size_t at = html.find("<word"); at != std::string::npos; at = html.find("<word", at + 1)) {
            std::array<double, 4> box{};
            const char* keys[] = {"xMin=\"", "yMin=\"", "xMax=\"", "yMax=\""};
            for (int k = 0; k < 4; ++k)
                box[k] = std::stod(html.substr(html.find(keys[k], at) + 6));
            const size_t close = html.find('>', at), end = html.find("</word>", close);
            words.push_back({html.substr(close + 1, end - close - 1), box});
        }
        return words;
    }
    // The same, each word with its top-left corner.
    static std::vector<std::pair<std::string, std::pair<double, double>>> Words(const fs::path& pdf, int page)
    {
        std::vector<std::pair<std::string, std::pair<double, double>>> words;
        for (const auto& [word, box] : Boxes(pdf, page))
            words.push_back({word, {box[0], box[1]}});
        return words;
    }
    static std::pair<double, double> Where(const fs::path& pdf, int page, const std::string& word)
    {
        for (const auto& w : Words(pdf, page))
            if (w.first == word)
                return w.second;
        return {-1, -1};
    }
};

// ---- Embedded files and the producer ------------------------------------------------

TEST_F(PDFToolsHost, AnEmbeddedFileReplacesEveryFileOfItsNameAndReadsBack)
{
    const fs::path pdf = Source("data.pdf", {{300, 300}});
    WriteFileBytes(root / "old.json", "old");
    for (const char* key : {"a", "b", "c"})
        ASSERT_EQ(RunTool({"qpdf", pdf.string(), "--replace-input", "--add-attachment", (root / "old.json").string(),
                           std::string("--key=") + key, "--filename=data.json", "--"},
                          nullptr),
                  0);
    ASSERT_NE(Tool({"pdfdetach", "-list", pdf.string()}).find("3 embedded files"), std::string::npos);

    EXPECT_EQ(Call("SetPDFEmbeddedFileData(" + Q(pdf) + ", 'data.json', '{\"k\":\"\xC3\xA9\"}')"), "[0]\n");
    EXPECT_EQ(Tool({"pdfdetach", "-list", pdf.string()}), "1 embedded files\n1: data.json\n");
    ASSERT_EQ(RunTool({"pdfdetach", "-save", "1", "-o", (root / "out.json").string(), pdf.string()}, nullptr), 0);
    EXPECT_EQ(ReadFileBytes(root / "out.json"), "{\"k\":\"\xC3\xA9\"}");
    EXPECT_EQ(PDFInfoField(pdf, "Producer"), "ZPX Dizerir");
    EXPECT_TRUE(PDFChecks(pdf));
    EXPECT_FALSE(fs::exists(root / "data.pdf.tmp"));

    const std::string before = ReadFileBytes(pdf);
    EXPECT_EQ(Call("GetPDFEmbeddedFileData(" + Q(pdf) + ", 'data.json')"), "[0,\"{\\\"k\\\":\\\"\xC3\xA9\\\"}\"]\n");
    EXPECT_EQ(Call("GetPDFEmbeddedFileData(" + Q(pdf) + ", 'absent.json')"), "[-6413,\"\"]\n");
    EXPECT_EQ(Call("GetPDFEmbeddedFileData(" + Q(root / "none.pdf") + ", 'data.json')"), "[-6412,\"\"]\n");
    EXPECT_EQ(ReadFileBytes(pdf), before);   // reading writes nothing

    // Request 1298 hands another plug-in the same bytes.
    const std::string path = pdf.string();
    Ptr block = nullptr;
    int32 length = -1;
    ModuleRequest r(1298);
    r.SetArg(0, path.c_str());
    r.SetArg(1, "data.json");
    r.SetArg(2, &block);
    r.SetArg(3, &length);
    r.Send(&Route, kScriptingModuleCode);
    EXPECT_EQ(r.Status(), 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(block, size_t(length)), "{\"k\":\"\xC3\xA9\"}");
    DisposePtr(block);

    // With a destination the source stays as it was.
    const fs::path copy = root / "copy.pdf";
    EXPECT_EQ(Call("SetPDFEmbeddedFileData(" + Q(pdf) + ", 'more.txt', 'x', true, " + Q(copy) + ")"), "[0]\n");
    EXPECT_EQ(ReadFileBytes(pdf), before);
    EXPECT_EQ(Tool({"pdfdetach", "-list", copy.string()}), "2 embedded files\n1: data.json\n2: more.txt\n");
}

// A one-page PDF whose catalog has this XMP packet (none when empty), its
// cross-reference table rebuilt by qpdf.
fs::path PDFWithXMP(const fs::path& path, const std::string& xmp)
{
    std::string pdf = "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R";
    if (!xmp.empty())
        pdf += " /Metadata 4 0 R";
    pdf += " >> endobj\n2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
           "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj\n";
    if (!xmp.empty())
        pdf += "4 0 obj << /Type /Metadata /Subtype /XML /Length " + std::to_string(xmp.size()) + " >> stream\n" +
               xmp + "\nendstream endobj\n";
    pdf += "trailer << /Root 1 0 R >>\n%%EOF\n";
    const fs::path raw = path.string() + ".raw";
    WriteFileBytes(raw, pdf);
    RunTool({"qpdf", raw.string(), path.string()}, nullptr);
    return path;
}

std::string Packet(const std::string& producer, const std::string& tool, const std::string& title)
{
    return "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
           "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\">"
           "<pdf:Producer>" +
           producer + "</pdf:Producer><xmp:CreatorTool>" + tool + "</xmp:CreatorTool><dc:title>" + title +
           "</dc:title></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
}

// The document's XMP packet as qpdf decodes it.
std::string XMPOf(const fs::path& pdf)
{
    const std::string json = Tool({"qpdf", "--json=2", "--json-key=qpdf", "--json-stream-data=inline",
                                   "--decode-level=all", pdf.string()});
    return Python("import base64\nd=json.load(sys.stdin)['qpdf'][1]\n"
                  "root=d['trailer']['value']['/Root']\n"
                  "m=d['obj:'+root]['value'].get('/Metadata')\n"
                  "print(base64.b64decode(d['obj:'+m]['stream']['data']).decode() if m else '', end='')",
                  json);
}

TEST_F(PDFToolsHost, TheProducerRewriteChangesOnlyTheKitsNamesInProducerAndCreatorTool)
{
    struct Case {
        const char* what;
        std::string producer, tool, title;
        std::string wantProducer, wantTool;
    };
    const Case cases[] = {
        {"the name with its version", "LeafPDF 1.2.0.0307 (qpdf)", "LeafPDF", "Leaf", "TARNELL PDFDIZERIR (qpdf)",
         "TARNELL"},
        {"the name alone", "made by LeafPDF", "Leaf tool", "x", "made by TARNELL", "TRNL tool"},
        {"the short form", "Leaf 2", "none", "Leaf", "TRNL 2", "none"},
        {"none of them", "Ghostscript", "Writer", "LeafPDF title", "Ghostscript", "Writer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string packet = Packet(c.producer, c.tool, c.title);
        const fs::path in = PDFWithXMP(root / "xmp.pdf", packet), out = root / "xmp-out.pdf";
        ASSERT_EQ(Call("SetPDFEmbeddedFileData(" + Q(in) + ", 'a', 'b', false, " + Q(out) + ")"), "[0]\n");
        const std::string got = XMPOf(out);
        EXPECT_EQ(got.size(), packet.size());
        EXPECT_EQ(got, Packet(c.wantProducer, c.wantTool, c.title));
    }
    // Without metadata the new document's packet names the kit, rewritten.
    const fs::path bare = PDFWithXMP(root / "bare.pdf", ""), out = root / "bare-out.pdf";
    ASSERT_EQ(Call("SetPDFEmbeddedFileData(" + Q(bare) + ", 'a', 'b', false, " + Q(out) + ")"), "[0]\n");
    const std::string got = XMPOf(out);
    EXPECT_NE(got.find("<pdf:Producer>TARNELL PDFDIZERIR</pdf:Producer>"), std::string::npos) << got;
    EXPECT_NE(got.find("<xmp:CreatorTool>TARNELL</xmp:CreatorTool>"), std::string::npos) << got;
    EXPECT_EQ(PDFInfoField(out, "Producer"), "ZPX Dizerir");
}

// ---- Text stamping ------------------------------------------------------------------

TEST_F(PDFToolsHost, StampedTextLandsOnItsPageOnlyAndBadStampsAreRefused)
{
    const fs::path pdf = Source("stamp.pdf", {{612, 792}, {612, 792}, {612, 792}});
    const std::string stamp =
        R"({"version":1,"text":[{"page":2,"type":"text-single","value":"HELLO","fName":"NoSuchFace","fSize":24,)"
        R"("pos":{"x":100,"y":500}},{"page":3,"type":"ftext-single","value":"BOXED","rotation":90,"fName":"Helvetica","fSize":12}]})";
    EXPECT_EQ(Call("StampPDFText(" + Q(pdf) + ", '" + stamp + "')"), "[0]\n");
    EXPECT_TRUE(PDFChecks(pdf));
    EXPECT_EQ(PDFPageCount(pdf), 3);
    EXPECT_FALSE(fs::exists(root / "stamp.pdf.tmp"));
    EXPECT_NE(PDFText(pdf, 2).find("HELLO"), std::string::npos);
    EXPECT_EQ(PDFText(pdf, 1).find("HELLO"), std::string::npos);
    EXPECT_EQ(PDFText(pdf, 3).find("HELLO"), std::string::npos);
    // Turned by 90 degrees about the default box's lower-left corner (72, 72):
    // it reads upwards inside the box.
    const auto boxed = Where(pdf, 3, "BOXED");
    EXPECT_NEAR(boxed.first, 72, 2);
    EXPECT_GE(boxed.second, 792 - 144 - 1);
    // The unknown face falls back to Helvetica, drawn in its metric twin.
    const std::string fonts = Tool({"pdffonts", "-f", "2", "-l", "2", pdf.string()});
    EXPECT_NE(fonts.find("LiberationSans"), std::string::npos) << fonts;
    EXPECT_EQ(PDFInfoField(pdf, "Producer"), "ZPX Dizerir");
    // "HELLO" at x 100, baseline 500 from the bottom of a 792-point page.
    const auto at = Where(pdf, 2, "HELLO");
    EXPECT_NEAR(at.first, 100, 1.5);
    EXPECT_NEAR(at.second, 792 - 500 - 24, 6);

    struct Bad {
        const char* json;
        int status;
        bool written;
    };
    const Bad bad[] = {
        {"not json", -6634, false},
        {"[1,2]", -6634, false},                      // a root that is not an object
        {R"({"version":1,"text":5})", -6634, false},  // a "text" that is not an array
        {"{}", -6635, true},
        {R"({"version":1})", -6636, true},
        {R"({"version":2,"text":[{"page":1,"type":"text-single","value":"TWO"}]})", 0, true},
        {R"({"version":1,"text":[{"page":"1","type":7,"value":3,"pos":"x","bBox":[]}]})", 0, true},
        // Pages count from 1 to the page count: an item for no page refuses
        // the stamp, and the items before it are not drawn either.
        {R"({"version":1,"text":[{"page":0,"type":"text-single","value":"TWO"}]})", -6634, false},
        {R"({"version":1,"text":[{"page":-1,"type":"text-single","value":"TWO"}]})", -6634, false},
        {R"({"version":1,"text":[{"page":1,"type":"text-single","value":"TWO"},{"page":4,"type":"text-single"}]})",
         -6634, false},
        {R"({"version":1,"text":[{"page":-2147483648,"type":"text-single","value":"TWO"}]})", -6634, false},
    };
    const fs::path dest = root / "dest.pdf";
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.json);
        fs::copy_file(pdf, dest, fs::copy_options::overwrite_existing);
        WriteFileBytes(root / "marker", "");
        const std::string before = ReadFileBytes(dest);
        EXPECT_EQ(Call("StampPDFText(" + Q(pdf) + ", '" + b.json + "', 'title', 0, " + Q(dest) + ")"),
                  "[" + std::to_string(b.status) + "]\n");
        EXPECT_EQ(ReadFileBytes(dest) == before, !b.written);
        EXPECT_FALSE(fs::exists(root / "dest.pdf.tmp"));
        EXPECT_EQ(PDFPageCount(dest), 3);
        EXPECT_EQ(PDFText(dest, 1).find("TWO"), std::string::npos);
    }
    EXPECT_EQ(Call("StampPDFText(" + Q(root / "none.pdf") + ", '{}')"), "[-6633]\n");
}

// Text far larger than any face can be made (100,000 points) is stamped as
// text of that size: pdftotext finds it where it stands, a thousand times
// as wide and as tall as at 100 points. Stamped again and again it keeps
// nothing (the sanitizer build checks).
TEST_F(PDFToolsHost, TextOfAHundredThousandPointsIsStampedAtThatSize)
{
    const fs::path source = Source("plain.pdf", {{612, 792}});
    const auto stamp = [&](const fs::path& out, int size, int x, int y) {
        const std::string json = R"({"version":1,"text":[{"page":1,"type":"text-single","value":"H",)"
                                 R"("fName":"DejaVu Sans","fSize":)" + std::to_string(size) +
                                 R"(,"pos":{"x":)" + std::to_string(x) + R"(,"y":)" + std::to_string(y) + "}}]}";
        EXPECT_EQ(Call("StampPDFText(" + Q(source) + ", '" + json + "', '', 0, " + Q(out) + ")"), "[0]\n");
        EXPECT_TRUE(PDFChecks(out));
        for (const auto& [word, box] : Boxes(out, 1))
            if (word == "H")
                return box;
        return std::array<double, 4>{};
    };
    const std::array<double, 4> small = stamp(root / "small.pdf", 100, 100, 300);
    ASSERT_GT(small[2] - small[0], 50);
    // The H's left stem covers the page; its origin and baseline are on it.
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        const std::array<double, 4> large = stamp(root / "large.pdf", 100000, -20000, 100);
        EXPECT_NEAR(large[0], -20000, 2);
        EXPECT_NEAR(large[2] - large[0], 1000 * (small[2] - small[0]), 0.001 * 1000 * (small[2] - small[0]));
        EXPECT_NEAR(large[3] - large[1], 1000 * (small[3] - small[1]), 0.001 * 1000 * (small[3] - small[1]));
    }
}

// Four pages, "Page k" on each in a standard (unembedded) font, and a
// document-part tree as the PDF export writes one: the root node over one
// leaf per record, record 1 on pages 1 and 2 (/Start and /End), records 2
// and 3 on pages 3 and 4, each leaf with its /DPM and each page's /DPart
// naming its leaf. Written by hand, its cross-reference table rebuilt by qpdf.
fs::path PDFWithDocumentParts(const fs::path& path)
{
    // Objects: 1 catalog, 2 pages, 3 part root, 4 root node, 5-7 leaves,
    // 8 font, 9-12 pages, 13-16 their contents.
    std::string pdf = "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R /DPartRoot 3 0 R >> endobj\n"
                      "2 0 obj << /Type /Pages /Kids [9 0 R 10 0 R 11 0 R 12 0 R] /Count 4 >> endobj\n"
                      "3 0 obj << /Type /DPartRoot /DPartRootNode 4 0 R /NodeNameList [/Root /Record] >> endobj\n"
                      "4 0 obj << /Type /DPart /Parent 3 0 R /DParts [[5 0 R 6 0 R 7 0 R]] >> endobj\n"
                      "5 0 obj << /Type /DPart /Parent 4 0 R /Start 9 0 R /End 10 0 R /DPM << /Record 1 >> >> endobj\n"
                      "6 0 obj << /Type /DPart /Parent 4 0 R /Start 11 0 R /DPM << /Record 2 >> >> endobj\n"
                      "7 0 obj << /Type /DPart /Parent 4 0 R /Start 12 0 R /DPM << /Record 3 >> >> endobj\n"
                      "8 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n";
    const int leafOf[] = {5, 5, 6, 7};
    for (int k = 0; k < 4; ++k) {
        const std::string content = "BT /F1 14 Tf 36 36 Td (Page " + std::to_string(k + 1) + ") Tj ET";
        pdf += std::to_string(9 + k) + " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources "
               "<< /Font << /F1 8 0 R >> >> /Contents " + std::to_string(13 + k) + " 0 R /DPart " +
               std::to_string(leafOf[k]) + " 0 R >> endobj\n" + std::to_string(13 + k) + " 0 obj << /Length " +
               std::to_string(content.size()) + " >> stream\n" + content + "\nendstream endobj\n";
    }
    pdf += "trailer << /Root 1 0 R >>\n%%EOF\n";
    const fs::path raw = path.string() + ".raw";
    WriteFileBytes(raw, pdf);
    RunTool({"qpdf", raw.string(), path.string()}, nullptr);
    return path;
}

// The document-part tree as qpdf's JSON shows it: each leaf as "first-last
// pages:record", then for each page the index of its /DPart among the
// leaves ("-" when it names none).
std::string DocumentParts(const fs::path& pdf)
{
    return Python("d=json.load(sys.stdin)['qpdf'][1]\n"
                  "v=lambda r: d['obj:'+r]['value'] if isinstance(r,str) and r.endswith(' R') else r\n"
                  "pages=[]\n"
                  "def walk(r):\n"
                  "  n=v(r)\n"
                  "  if n.get('/Type')=='/Pages':\n"
                  "    for k in n['/Kids']: walk(k)\n"
                  "  else: pages.append(r)\n"
                  "cat=v(d['trailer']['value']['/Root'])\n"
                  "walk(cat['/Pages'])\n"
                  "leaves=[]\n"
                  "def node(r):\n"
                  "  n=v(r)\n"
                  "  if '/DParts' in n:\n"
                  "    for a in n['/DParts']:\n"
                  "      for k in a: node(k)\n"
                  "  else: leaves.append(r)\n"
                  "if '/DPartRoot' in cat: node(v(cat['/DPartRoot'])['/DPartRootNode'])\n"
                  "num=lambda r: str(pages.index(r)+1) if r in pages else 'none'\n"
                  "out=[num(v(l).get('/Start'))+'-'+num(v(l).get('/End',v(l).get('/Start')))+':'+"
                  "str(v(v(l).get('/DPM',{})).get('/Record')) for l in leaves]\n"
                  "own=[str(leaves.index(v(p).get('/DPart'))) if v(p).get('/DPart') in leaves else '-' for p in pages]\n"
                  "print(' '.join(out)+' | '+' '.join(own),end='')",
                  Tool({"qpdf", "--json=2", "--json-key=qpdf", pdf.string()}));
}

// Stamping (with no items, or one on every page) and embedding a file copy
// the document-part tree whole, every leaf on its pages and every page on
// its leaf (qpdf --json), and keep the file's size: the stamps of all pages
// embed their face once.
TEST_F(PDFToolsHost, StampingAndEmbeddingKeepTheDocumentPartTreeAndTheSize)
{
    const fs::path source = PDFWithDocumentParts(root / "parts.pdf");
    const std::string tree = "1-2:1 3-3:2 4-4:3 | 0 0 1 2";
    ASSERT_EQ(DocumentParts(source), tree);
    std::string everyPage = R"({"version":1,"text":[)";
    for (int page = 1; page <= 4; ++page)
        everyPage += std::string(page > 1 ? "," : "") + R"({"page":)" + std::to_string(page) +
                     R"(,"type":"text-single","value":"STAMP)" + std::to_string(page) +
                     R"(","fName":"DejaVu Sans","fSize":12,"pos":{"x":300,"y":300}})";
    everyPage += "]}";
    const std::string firstPage = R"({"version":1,"text":[{"page":1,"type":"text-single","value":"STAMP1",)"
                                  R"("fName":"DejaVu Sans","fSize":12,"pos":{"x":300,"y":300}}]})";
    struct Case {
        std::string name, call;
        int fonts;   // embedded faces
    } cases[] = {
        {"none.pdf", "StampPDFText(" + Q(source) + R"(, '{"version":1,"text":[]}', '', 0, )", 0},
        {"first.pdf", "StampPDFText(" + Q(source) + ", '" + firstPage + "', '', 0, ", 1},
        {"every.pdf", "StampPDFText(" + Q(source) + ", '" + everyPage + "', '', 0, ", 1},
        {"embedded.pdf", "SetPDFEmbeddedFileData(" + Q(source) + ", 'note.txt', 'note', false, ", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = root / c.name;
        ASSERT_EQ(Call(c.call + Q(out) + ")"), "[0]\n");
        EXPECT_TRUE(PDFChecks(out));
        EXPECT_EQ(DocumentParts(out), tree);
        const std::string fonts = Tool({"pdffonts", out.string()});
        EXPECT_EQ(std::count(fonts.begin(), fonts.end(), '\n') - 2 - 1, c.fonts) << fonts;   // Helvetica too
    }
    EXPECT_NE(PDFText(root / "every.pdf", 4).find("STAMP4"), std::string::npos);
    // Four pages' stamps cost little more than one page's.
    EXPECT_LT(fs::file_size(root / "every.pdf"), fs::file_size(root / "first.pdf") + 4 * 1024);
    EXPECT_LT(fs::file_size(root / "none.pdf"), fs::file_size(source) + 2 * 1024);
}

TEST_F(PDFToolsHost, StyleWordsCombineOneValuePerRow)
{
    auto style = reinterpret_cast<StyleFn>(Symbol("scriptlink.so", "ZPXStampStyle"));
    ASSERT_NE(style, nullptr);
    const std::pair<const char*, uint32> cases[] = {
        {"Bold Italic", 0x1 | (700u << 20)}, {"ExtraBold", 800u << 20},  {"semicondensed", 0x400},
        {"medium bold", (500u << 20) | (700u << 20)}, {"", 0},           {"UltraBlack Underline", 0x4 | (1000u << 20)},
    };
    for (const auto& [words, value] : cases)
        EXPECT_EQ(style(words), value) << words;
}

// ---- Page information ---------------------------------------------------------------

TEST_F(PDFToolsHost, PageInfoGivesTheDisplayedBoxesAsCompactJSON)
{
    const fs::path pdf = Source("info.pdf", {{612, 792}, {400, 600}, {300, 200}});
    ASSERT_EQ(RunTool({"qpdf", pdf.string(), "--replace-input", "--rotate=+90:2", "--"}, nullptr), 0);
    const std::string all = Call("GetPDFPageInfo(" + Q(pdf) + ", 0)");
    ASSERT_EQ(all.substr(0, 4), "[0,\"") << all;
    // Python reads the text and checks its shape and order.
    const std::string shape = Python(
        "from collections import OrderedDict as O\n"
        "r=json.load(sys.stdin)\nt=r[1]\nd=json.loads(t,object_pairs_hook=O)\n"
        "print(' ' in t, list(d.keys()), d['pageCount'], [p['page'] for p in d['pageInfo']])\n"
        "for p in d['pageInfo']:\n"
        "  for k,v in p.items():\n"
        "    if k!='page': print(p['page'],k,list(v.keys()),[v[x] for x in ('left','bottom','right','top')])\n",
        all);
    EXPECT_NE(shape.find("False ['version', 'pageCount', 'pageInfo'] 3 [1, 2, 3]"), std::string::npos) << shape;
    // Every box equals pdfinfo's, turned by the page's rotation.
    for (int page = 1; page <= 3; ++page) {
        const std::string boxes = Tool({"pdfinfo", "-box", "-f", std::to_string(page), "-l", std::to_string(page),
                                        pdf.string()});
        const size_t m = boxes.find("MediaBox:");
        std::istringstream mb(boxes.substr(m + 9));
        double l, b, r, t;
        mb >> l >> b >> r >> t;
        const double W = r - l, H = t - b;
        std::ostringstream want;
        if (page == 2)   // 90: bottom, W - right, top, W - left
            want << page << " mediaBox ['left', 'right', 'bottom', 'top'] [" << b << ".0, " << W - r << ".0, " << t
                 << ".0, " << W - l << ".0]";
        else
            want << page << " mediaBox ['left', 'right', 'bottom', 'top'] [" << l << ".0, " << b << ".0, " << r
                 << ".0, " << t << ".0]";
        (void)H;
        EXPECT_NE(shape.find(want.str()), std::string::npos) << want.str() << "\n" << shape;
    }
    const std::string five = Call("GetPDFPageInfo(" + Q(pdf) + ", 5)");
    EXPECT_NE(five.find(R"(\"pageCount\":3,\"pageInfo\":[{\"page\":5}]})"), std::string::npos) << five;
    const std::string first = Call("GetPDFPageInfo(" + Q(pdf) + ")");
    EXPECT_NE(first.find(R"(\"pageInfo\":[{\"page\":1,)"), std::string::npos) << first;
    EXPECT_EQ(first.find(R"(\"page\":2)"), std::string::npos) << first;
    EXPECT_EQ(Call("GetPDFPageInfo(" + Q(root / "none.pdf") + ")"), "[-6461,\"\"]\n");
    EXPECT_EQ(Call("GetPDFPageInfo('/" + std::string(2100, 'x') + ".pdf')"), "[-6461,\"\"]\n");
}

// ---- Templates and imposition -------------------------------------------------------

// The field names of a PDF's form and each field's rectangle and /MK /R.
std::string Fields(const fs::path& pdf)
{
    const std::string json = Tool({"qpdf", "--json=2", "--json-key=acroform", "--json-key=qpdf", pdf.string()});
    return Python("d=json.load(sys.stdin)\no=d['qpdf'][1]\n"
                  "for f in d['acroform']['fields']:\n"
                  "  a=o['obj:'+f['object']]['value']\n"
                  "  r=[round(x) for x in a['/Rect']]\n"
                  "  print(f['fullname'], r, a.get('/MK',{}).get('/R'))\n",
                  json);
}

TEST_F(PDFToolsHost, TemplateFieldsAreMadeOncePerNameAndRemoved)
{
    const std::string json = TemplateJSON(
        {Frame(1, 0, 0, 421, 595, 0, R"(,"previewName":"P1","previewContent":"PREVIEW ONE")"),
         Frame(2, 10, 20, 110, 70, 90, R"(,"previewName":"P2","previewContent":"PREVIEW TWO")"), Frame(3, 0, 0, 1, 1)},
        {Slug("slug1", "SLUGTEXT", 20, 560, 300, 590)});
    const fs::path t = Template("fields.pdf", json);
    for (int run = 0; run < 2; ++run)
        EXPECT_EQ(Call("ManagePDFImpositionTemplateFile(" + Q(t) + ", 1, 1)"), "[0]\n");
    EXPECT_TRUE(PDFChecks(t));
    EXPECT_FALSE(fs::exists(root / "fields.pdf.tmp"));
    // Each name once; the 90-degree frame (left 10, top 20, right 110,
    // bottom 70 from the top of 595) covers that area, turned.
    EXPECT_EQ(Fields(t), "P1 [0, 0, 421, 595] 0\nP2 [10, 525, 110, 575] 90\nslug1 [20, 5, 300, 35] 0\n");
    EXPECT_NE(PDFText(t, 1).find("SLUGTEXT"), std::string::npos);
    EXPECT_EQ(PDFInfoField(t, "Producer"), "ZPX Dizerir");

    EXPECT_EQ(Call("ManagePDFImpositionTemplateFile(" + Q(t) + ", 1, 0)"), "[0]\n");
    EXPECT_EQ(Fields(t), "P1 [0, 0, 421, 595] 0\nP2 [10, 525, 110, 575] 90\n");
    EXPECT_EQ(Call("ManagePDFImpositionTemplateFile(" + Q(t) + ")"), "[0]\n");
    EXPECT_EQ(Fields(t), "");
    EXPECT_EQ(Call("ManagePDFImpositionTemplateFile(" + Q(root / "none.pdf") + ", 1, 1)"), "[-6630]\n");
}

TEST_F(PDFToolsHost, ImposingPlacesSourcePagesIntoFramesUnderTheOverlay)
{
    const std::string json = TemplateJSON(
        {Frame(2, 421, 0, 842, 595, 0, R"(,"previewName":"P2","previewContent":"PREVIEW TWO")"),
         Frame(1, 0, 0, 421, 595, 0, R"(,"previewName":"P1","previewContent":"PREVIEW ONE")")},
        {Slug("slug1", "SLUGTEXT", 300, 20, 600, 50)});
    const fs::path t = Template("sheet.pdf", json);
    ASSERT_EQ(Call("ManagePDFImpositionTemplateFile(" + Q(t) + ", 1, 1)"), "[0]\n");
    ASSERT_NE(PDFText(t, 1).find("PREVIEW"), std::string::npos);
    const fs::path source = Source("five.pdf", std::vector<std::pair<int, int>>(5, {400, 500}));
    const fs::path out = root / "imposed.pdf";

    EXPECT_EQ(Call("ImposePDFFile(" + Q(t) + ", " + Q(source) + ", " + Q(out) + ")"), "[0,5,3]\n");
    EXPECT_TRUE(PDFChecks(out));
    EXPECT_FALSE(fs::exists(root / "imposed.pdf.tmp"));
    EXPECT_EQ(PDFPageCount(out), 3);
    for (int page = 1; page <= 3; ++page) {
        const std::string info = Tool({"pdfinfo", "-f", std::to_string(page), "-l", std::to_string(page),
                                       out.string()});
        EXPECT_NE(info.find("842 x 595 pts"), std::string::npos) << info;
    }
    const std::string third = Tool({"pdftotext", "-layout", "-f", "3", "-l", "3", out.string(), "-"});
    EXPECT_NE(third.find("Page 5"), std::string::npos) << third;
    EXPECT_NE(third.find("SLUGTEXT"), std::string::npos) << third;
    EXPECT_EQ(third.find("PREVIEW"), std::string::npos) << third;
    EXPECT_EQ(PDFInfoField(out, "Producer"), "ZPX Dizerir");
    // Sequence 1 takes the odd pages; each page is centred in its frame:
    // 400 x 500 in 421 x 595 leaves 10.5 and 47.5 on either side.
    const auto alone = Where(source, 1, "1");
    const auto first = Where(out, 1, "1"), second = Where(out, 1, "2");
    EXPECT_NEAR(first.first, alone.first + 10.5, 0.6);
    EXPECT_NEAR(first.second, alone.second + 47.5, 0.6);
    EXPECT_NEAR(second.first, alone.first + 421 + 10.5, 0.6);
    EXPECT_NEAR(Where(out, 3, "5").first, alone.first + 10.5, 0.6);
    EXPECT_EQ(Where(out, 3, "6").first, -1);   // the last frame stays empty

    // Document parts: one record of one page per sheet.
    const fs::path parts = root / "parts.pdf";
    EXPECT_EQ(Call("ImposePDFFile({tpdf: " + Q(t) + ", spdf: " + Q(source) + ", dpdf: " + Q(parts) + ", idpt: 1})"),
              "[0,5,3]\n");
    EXPECT_TRUE(PDFChecks(parts));
    const std::string tree = Python(
        "d=json.load(sys.stdin)['qpdf'][1]\nv=lambda r:d['obj:'+r]['value']\n"
        "root=v(v(d['trailer']['value']['/Root'])['/DPartRoot'])\nnode=v(root['/DPartRootNode'])\n"
        "pages=[p for p in d if p.startswith('obj:') and d[p].get('value',{}).get('/Type')=='/Page']\n"
        "print(root['/NodeNameList'], [[v(leaf)['/Start'] != None for leaf in v(r)['/DParts'][0]] "
        "for r in node['/DParts'][0]])\n",
        Tool({"qpdf", "--json=2", "--json-key=qpdf", parts.string()}));
    EXPECT_EQ(tree, "['/Root', '/Record', '/Page'] [[True], [True], [True]]\n");
    // idpt 2 on a source without a tree writes none.
    EXPECT_EQ(Call("ImposePDFFile({tpdf: " + Q(t) + ", spdf: " + Q(source) + ", dpdf: " + Q(parts) + ", idpt: 2})"),
              "[0,5,3]\n");
    EXPECT_EQ(Tool({"qpdf", "--show-object=trailer", parts.string()}).find("DPart"), std::string::npos);
}

// The fields' values are drawn in embedded subsets, one per face for the
// whole file however many fields and sheets show it, where the fields stand.
TEST_F(PDFToolsHost, FieldTextIsSetInEmbeddedSubsetsWhereTheFieldsStand)
{
    const std::string json = TemplateJSON(
        {Frame(1, 0, 0, 421, 595, 0, R"(,"previewName":"P1","previewContent":"PREVIEW ONE")"),
         Frame(2, 421, 0, 842, 595, 0, R"(,"previewName":"P2","previewContent":"PREVIEW TWO")")},
        {Slug("slug1", "SLUGTEXT", 300, 20, 600, 50),
         Slug("slug2", "SERIFSLUG", 100, 540, 700, 580, 0, R"(,"font":"DejaVu Serif","alignment":"right")"),
         Slug("slug3", "LOSTFACE", 20, 300, 200, 330, 0, R"(,"font":"No Such Face Anywhere")")});
    const fs::path t = Template("embedded.pdf", json);
    const auto bare = fs::file_size(t);
    ASSERT_EQ(Call("ManagePDFImpositionTemplateFile(" + Q(t) + ", 1, 1)"), "[0]\n");
    EXPECT_TRUE(PDFChecks(t));
    const std::string fonts = PDFFonts(t);
    EXPECT_EQ(fonts.find(" no\n"), std::string::npos) << fonts;
    // The template's own Helvetica, the fields' Helvetica (and the unknown
    // face's stand-in) in its metric twin, and the serif slug's face.
    EXPECT_EQ(std::count(fonts.begin(), fonts.end(), '\n'), 3) << fonts;
    EXPECT_NE(fonts.find("+LiberationSans yes"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("+DejaVuSerif yes"), std::string::npos) << fonts;
    EXPECT_LT(fs::file_size(t), bare + 40 * 1024);   // subsets, not whole faces
    // A slug wraps from its top-left corner inside a 2-point margin, or
    // from the right; a single-line preview is centred in its frame.
    const auto slug = Where(t, 1, "SLUGTEXT");
    EXPECT_NEAR(slug.first, 302, 1.5);
    EXPECT_NEAR(slug.second, 22, 3);
    EXPECT_NEAR(Where(t, 1, "LOSTFACE").first, 22, 1.5);
    const auto serif = Words(t, 1);
    double serifRight = -1;
    for (const auto& w : serif)
        if (w.first == "SERIFSLUG")
            serifRight = w.second.first;
    EXPECT_GT(serifRight, 600);
    EXPECT_LT(serifRight, 698);
    const auto preview = Where(t, 1, "PREVIEW");
    EXPECT_NEAR(preview.first, 421.0 / 2 - 3, 2);
    EXPECT_NEAR(preview.second, 595.0 / 2, 2);

    const fs::path source = Source("embedded-source.pdf", std::vector<std::pair<int, int>>(5, {400, 500}), true);
    const fs::path out = root / "embedded-imposed.pdf";
    ASSERT_EQ(Call("ImposePDFFile(" + Q(t) + ", " + Q(source) + ", " + Q(out) + ")"), "[0,5,3]\n");
    EXPECT_TRUE(PDFChecks(out));
    const std::string imposed = PDFFonts(out);
    EXPECT_EQ(imposed.find(" no\n"), std::string::npos) << imposed;
    EXPECT_EQ(std::count(imposed.begin(), imposed.end(), '\n'), 4) << imposed;   // and the source's Helvetica
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        const auto at = Where(out, page, "SLUGTEXT");
        EXPECT_NEAR(at.first, 302, 1.5);
        EXPECT_NEAR(at.second, 22, 3);
        EXPECT_EQ(Where(out, page, "PREVIEW").first, -1);
    }
}

TEST_F(PDFToolsHost, ImpositionRefusalsComeBeforeAnySheet)
{
    const fs::path source = Source("src.pdf", {{400, 500}, {400, 500}});
    const std::string good = TemplateJSON({Frame(1, 0, 0, 421, 595)});
    const fs::path out = root / "out.pdf";
    struct Case {
        const char* what;
        std::string json;
        std::string extra;
        int status;
        int sourcePages;   // counted once the source is open
    };
    const Case cases[] = {
        {"trailing text", good + " x", "", -6441, 0},
        {"no imposition frame", TemplateJSON({}), "", -6655, 2},
        {"stacked with no rows", TemplateJSON({Frame(1, 0, 0, 421, 595)}, {}, 1, ""), ", styp: 2, rows: -1", -6656, 2},
        {"a wrong kind", TemplateJSON({R"({"sequence":"1","top":0,"left":0,"bottom":1,"right":1,"rotation":0})"}), "",
         -6611, 0},
        {"not an object", "[1]", "", -6600, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path t = Template("t.pdf", c.json);
        EXPECT_EQ(Call("ImposePDFFile({tpdf: " + Q(t) + ", spdf: " + Q(source) + ", dpdf: " + Q(out) + c.extra +
                       "})"),
                  "[" + std::to_string(c.status) + "," + std::to_string(c.sourcePages) + ",0]\n");
        EXPECT_FALSE(fs::exists(out));
        fs::remove(t);
        fs::remove_all(root / "t.pdf.d");
    }
    const fs::path t = Template("t.pdf", good);
    const std::string before = ReadFileBytes(source);
    EXPECT_EQ(Call("ImposePDFFile(" + Q(t) + ", " + Q(source) + ", " + Q(source) + ")"), "[-6657,0,0]\n");
    EXPECT_EQ(Call("ImposePDFFile(" + Q(t) + ", " + Q(source) + ", " + Q(t) + ")"), "[-6657,0,0]\n");
    EXPECT_EQ(ReadFileBytes(source), before);
    EXPECT_EQ(Call("ImposePDFFile(" + Q(t) + ", " + Q(root / "none.pdf") + ", " + Q(out) + ")"), "[-6501,0,0]\n");
    EXPECT_EQ(Call("ImposePDFFile(" + Q(root / "none.pdf") + ", " + Q(source) + ", " + Q(out) + ")"),
              "[-6432,0,0]\n");
}

// ---- Hostile input -------------------------------------------------------------------

// What no PDF tool can read is refused at once with the tool's cannot-open
// status: a FIFO (whose open would wait for a writer), a device that reads
// without end and a folder. JSON nested a million levels deep, as a stamp
// or as a template's attachment (put there by qpdf), is a parse error, not a
// stack overflow; nested as deep but well formed it is read. vdphost runs
// the script as a child with a deadline, so that a hang or a crash fails
// the test instead of stopping it.
TEST_F(PDFToolsHost, WhatIsNoPDFOrJSONBeyondAnyDepthIsRefusedWithoutAHangOrACrash)
{
    const fs::path good = Source("good.pdf", {{612, 792}, {612, 792}});
    const fs::path t = Template("t.pdf", TemplateJSON({Frame(1, 0, 0, 421, 595), Frame(2, 421, 0, 842, 595)}));
    const fs::path deepTemplate = Template("deep.pdf", std::string(1000000, '['));
    const fs::path fifo = root / "pipe.pdf", folder = root / "folder.pdf", plugIns = root / "plug-ins";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(folder);
    fs::create_directories(plugIns);
    fs::create_symlink(fs::path(VDP_PLUGIN_DIR) / "scriptlink.so", plugIns / "scriptlink.so");
    const std::string out = Q(root / "out.pdf"), deepOut = Q(root / "deep-out.pdf");
    std::string script = "function show(list) { print(JSON.stringify(list)); }\n";
    for (const std::string unreadable : {Q(fifo), Q("/dev/zero"), Q(folder)})
        script += "show([app.StampPDFText(" + unreadable + ", '{}'), app.GetPDFPageInfo(" + unreadable +
                  "), app.GetPDFEmbeddedFileData(" + unreadable + ", 'x'), app.ImposePDFFile(" + unreadable + ", " +
                  Q(good) + ", " + out + "), app.ImposePDFFile(" + Q(t) + ", " + unreadable + ", " + out +
                  "), app.ManagePDFImpositionTemplateFile(" + unreadable + ", 1, 1)]);\n";
    script += "var open = new Array(1000001).join('['), closed = new Array(1000001).join(']');\n"
              "show([app.StampPDFText(" + Q(good) + ", open, '', 0, " + out + "), app.StampPDFText(" + Q(good) +
              ", '{\"version\":1,\"text\":' + open, '', 0, " + out + "), app.ImposePDFFile(" + Q(deepTemplate) +
              ", " + Q(good) + ", " + out + "), app.ManagePDFImpositionTemplateFile(" + Q(deepTemplate) +
              ", 1, 1)]);\n"
              "show(app.StampPDFText(" + Q(good) + ", '{\"version\":1,\"text\":[' + open + closed + ']}', '', 0, " +
              deepOut + "));\n";
    const fs::path file = root / "hostile.jsx";
    WriteFileBytes(file, script);
    const ToolRun run = RunToolCollecting(
        {"timeout", "-s", "KILL", "240", (fs::path(VDP_PLUGIN_DIR).parent_path() / "bin" / "vdphost").string(), "--base",
         (root / "child-base").string(), "--plugins", plugIns.string(), "--timeout", "200", "run", file.string()},
        ToolErrors::Collect, {{}, true});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string unreadable = "[[-6633],[-6461,\"\"],[-6412,\"\"],[-6432,0,0],[-6501,0,0],[-6630]]\n";
    EXPECT_EQ(run.out, unreadable + unreadable + unreadable + "[[-6634],[-6634],[-6441,0,0],[-6441]]\n[0]\n")
        << run.err;
    EXPECT_FALSE(fs::exists(root / "out.pdf"));
    // The deep but well-formed stamp's one item is no object: nothing drawn,
    // the copy saved whole.
    EXPECT_TRUE(PDFChecks(root / "deep-out.pdf"));
    EXPECT_EQ(PDFPageCount(root / "deep-out.pdf"), 2);
}

// ---- Planning: validation, model, page order, creep ----------------------------------

TEST_F(PDFToolsHost, TemplateChecksFailInTheirOrder)
{
    auto probe = reinterpret_cast<ModelProbeFn>(Symbol("scriptlink.so", "ZPXImpositionModelProbe"));
    ASSERT_NE(probe, nullptr);
    const std::string frame = Frame(1, 0, 0, 10, 10);
    const std::string slug = Slug("s", "c", 0, 0, 1, 1);
    auto without = [](std::string json, const std::string& member) {
        const size_t at = json.find("\"" + member + "\":");
        size_t end = json.find_first_of(",}", at);
        if (json[json.find(':', at) + 1] == '[') {
            int depth = 0;
            for (end = json.find(':', at) + 1;; ++end) {
                depth += json[end] == '[' ? 1 : json[end] == ']' ? -1 : 0;
                if (depth == 0)
                    break;
            }
            ++end;
        }
        if (json[end] == ',')
            return json.erase(at, end - at + 1);
        return json.erase(at - 1, end - at + 1);   // the last member: its comma goes
    };
    const std::string good = TemplateJSON({frame}, {slug});
    struct Case {
        const char* what;
        std::string json;
        int status;
    };
    const Case cases[] = {
        {"complete", good, 0},
        {"empty root", "{}", -6600},
        {"JSONID and Pages missing", without(without(good, "JSONID"), "Pages"), -6600},
        {"Version a string", std::string(good).replace(good.find("\"Version\":1"), 11, "\"Version\":\"1\""), -6621},
        {"Pages missing", without(good, "Pages"), -6605},
        {"PageCount 2 for one page", TemplateJSON({frame}, {slug}, 1, "").replace(good.find("\"PageCount\":1"), 13,
                                                                                 "\"PageCount\":2"),
         -6619},
        {"frame count 1, no frames",
         std::string(TemplateJSON({})).replace(TemplateJSON({}).find("\"ImpositionFrameCount\":0"), 24,
                                               "\"ImpositionFrameCount\":1"),
         -6620},
        {"frame without rotation", TemplateJSON({without(frame, "rotation")}), -6616},
        {"only SlugFrames", without(good, "SlugFrameCount"), -6639},
        {"only SlugFrameCount", without(good, "SlugFrames"), -6640},
        {"slug without bboxRight", TemplateJSON({frame}, {without(slug, "bboxRight")}), -6653},
        {"trailing text", good + " }", -6441},
        {"Pages an object", std::string(good).substr(0, good.find("\"Pages\":")) + "\"Pages\":{}}", -6605},
    };
    for (const Case& c : cases) {
        int32 out[64];
        EXPECT_EQ(probe(c.json.c_str(), out, 64), c.status) << c.what << "\n" << c.json;
    }
}

TEST_F(PDFToolsHost, FramesAreHeldInSequenceOrderAndTheArrayGrows)
{
    auto probe = reinterpret_cast<ModelProbeFn>(Symbol("scriptlink.so", "ZPXImpositionModelProbe"));
    ASSERT_NE(probe, nullptr);
    auto named = [](int seq, int n) { return Frame(seq, 0, 0, 1, 1, 0, ",\"previewName\":\"" + std::to_string(n) + "\""); };
    int32 out[64];
    ASSERT_EQ(probe(TemplateJSON({named(3, 1), named(1, 2), named(2, 3), named(1, 4)}).c_str(), out, 64), 0);
    EXPECT_EQ(std::vector<int32>(out, out + 10), (std::vector<int32>{8, 4, 1, 2, 1, 4, 2, 3, 3, 1}));
    for (const auto& [count, capacity] : std::vector<std::pair<int, int32>>{{1, 8}, {8, 8}, {9, 12}, {13, 18}}) {
        std::vector<std::string> frames;
        for (int i = 0; i < count; ++i)
            frames.push_back(named(i + 1, i));
        ASSERT_EQ(probe(TemplateJSON(frames).c_str(), out, 64), 0);
        EXPECT_EQ(out[0], capacity) << count;
    }
}

TEST_F(PDFToolsHost, PageOrdersFillTheFramesOfEverySheet)
{
    auto plan = reinterpret_cast<PlanFn>(Symbol("scriptlink.so", "ZPXImpositionPlan"));
    ASSERT_NE(plan, nullptr);
    auto frames = [](int n) {
        std::vector<std::string> f;
        for (int i = 1; i <= n; ++i)
            f.push_back(Frame(i, 0, 0, 10, 10));
        return f;
    };
    // params: type, duplex, rows, columns, reverse, sequencing, pad, per set, booklet pad position
    struct Case {
        const char* what;
        std::string json;
        std::vector<int32> params;
        int32 pages;
        std::vector<int32> want;   // per output page, per frame; -1 empty
    };
    const std::string two = TemplateJSON(frames(2)), six = TemplateJSON(frames(6));
    const std::string duplex2 = TemplateJSON(frames(2), {}, 2), duplex1x2 = TemplateJSON(frames(2), {}, 2);
    const Case cases[] = {
        {"sequential", two, {0, 0, 0, 0, 0, 0, 0, 0, 0}, 5, {0, 1, 2, 3, 4, -1}},
        {"stacked by rows, pad 0", six, {2, 0, 2, 3, 0, 1, 0, 0, 0}, 9, {0, 1, 2, 6, 7, 8, 3, 4, 5, -1, -1, -1}},
        {"stacked by columns", six, {2, 0, 2, 3, 0, 0, 0, 0, 0}, 9, {0, 1, 4, 5, 8, -1, 2, 3, 6, 7, -1, -1}},
        {"stacked, pad 1", six, {2, 0, 2, 3, 0, 1, 1, 0, 0}, 9, {0, 1, 2, 5, 6, 7, 3, 4, -1, 8, -1, -1}},
        {"stacked, reverse", six, {2, 0, 2, 3, 1, 1, 0, 0, 0}, 12, {5, 4, 3, 11, 10, 9, 2, 1, 0, 8, 7, 6}},
        {"stacked, two sides", duplex1x2, {2, 1, 1, 2, 0, 1, 0, 0, 0}, 5, {0, 2, 1, 3, 4, -1, -1, -1}},
        {"two sides", duplex2, {0, 1, 0, 0, 0, 0, 0, 0, 0}, 5, {0, 2, 1, 3, 4, -1, -1, -1}},
        {"cut and stack, ceil(n / sides)", two, {1, 0, 0, 0, 0, 0, 0, 0, 0}, 5, {0, 3, 1, 4, 2, -1}},
        {"step and repeat", two, {3, 0, 0, 0, 0, 0, 0, 0, 0}, 2, {0, 0, 1, 1}},
        {"sets of 3 start new sheets", two, {0, 0, 0, 0, 0, 0, 0, 3, 0}, 7, {0, 1, 2, -1, 3, 4, 5, -1, 6, -1}},
        {"booklet of 8", TemplateJSON(frames(4)), {5, 0, 0, 0, 0, 0, 0, 0, 0}, 8, {0, 1, 6, 7, 2, 3, 4, 5}},
        {"booklet of 6, pad at the end", TemplateJSON(frames(4)), {5, 0, 0, 0, 0, 0, 0, 0, 3}, 6,
         {0, 1, -1, -1, 2, 3, 4, 5}},
        {"booklet of 6, pad after the first", TemplateJSON(frames(4)), {5, 0, 0, 0, 0, 0, 0, 0, 0}, 6,
         {0, -1, 4, 5, -1, 1, 2, 3}},
        {"booklet of 6, pad before the last", TemplateJSON(frames(4)), {5, 0, 0, 0, 0, 0, 0, 0, 1}, 6,
         {0, 1, -1, 5, 2, 3, 4, -1}},
        {"booklet of 6, pad at the start", TemplateJSON(frames(4)), {5, 0, 0, 0, 0, 0, 0, 0, 2}, 6,
         {-1, -1, 4, 5, 0, 1, 2, 3}},
        // Padded to a multiple of 4 and of 2, so no page is placed twice.
        {"booklet of 6 on 2-page sheets", two, {5, 0, 0, 0, 0, 0, 0, 0, 0}, 6, {0, -1, 4, 5, -1, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        int32 pages[64];
        double creeps[64];
        const int32 n = plan(c.json.c_str(), c.params.data(), 0, c.pages, pages, creeps, 64);
        ASSERT_GE(n, 0) << c.what;
        EXPECT_EQ(std::vector<int32>(pages, pages + n), c.want) << c.what;
    }
    // Creep: a booklet of 3 sheets from a 2-page template moves them 4, 2, 0.
    int32 pages[64];
    double creeps[64];
    const std::vector<int32> booklet{5, 1, 0, 0, 0, 0, 0, 0, 0};
    const int32 n = plan(duplex2.c_str(), booklet.data(), 4, 12, pages, creeps, 64);
    ASSERT_EQ(n, 12);
    EXPECT_EQ(std::vector<double>(creeps, creeps + 6), (std::vector<double>{4, 4, 2, 2, 0, 0}));
    // One sheet has nothing to spread creep over.
    ASSERT_EQ(plan(duplex2.c_str(), booklet.data(), 4, 4, pages, creeps, 64), 4);
    EXPECT_EQ(std::vector<double>(creeps, creeps + 2), (std::vector<double>{0, 0}));
    const std::vector<int32> stacked{2, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(plan(TemplateJSON(frames(2), {}, 1, "").replace(two.find("\"Rows\":2"), 8, "\"Rows\":0").c_str(),
                   stacked.data(), 0, 4, pages, creeps, 64),
              -6656);
}

// Sequences at the ends of int32: under step and repeat every frame still
// takes its side's page, under cut and stack a frame whose slot lies beyond
// every stack takes none, and sequences too far apart for the sheet's counts
// refuse the template before any sheet.
TEST_F(PDFToolsHost, SequencesAtTheEndsOfInt32ChooseInRangeOrRefuseTheTemplate)
{
    auto plan = reinterpret_cast<PlanFn>(Symbol("scriptlink.so", "ZPXImpositionPlan"));
    ASSERT_NE(plan, nullptr);
    const std::string lowest = TemplateJSON({Frame(INT32_MIN, 0, 0, 10, 10), Frame(1, 0, 0, 10, 10)});
    const std::string highest = TemplateJSON({Frame(INT32_MAX - 1, 0, 0, 10, 10), Frame(INT32_MAX, 0, 0, 10, 10)});
    int32 pages[64];
    double creeps[64];
    const std::vector<int32> stepAndRepeat{3, 0, 0, 0, 0, 0, 0, 0, 0}, sequential{0, 0, 0, 0, 0, 0, 0, 0, 0},
        cutAndStack{1, 0, 0, 0, 0, 0, 0, 0, 0};
    int32 n = plan(lowest.c_str(), stepAndRepeat.data(), 0, 2, pages, creeps, 64);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(std::vector<int32>(pages, pages + n), (std::vector<int32>{0, 0, 1, 1}));
    EXPECT_EQ(plan(lowest.c_str(), sequential.data(), 0, 2, pages, creeps, 64), -6655);
    EXPECT_EQ(plan(lowest.c_str(), cutAndStack.data(), 0, 2, pages, creeps, 64), -6655);
    n = plan(highest.c_str(), cutAndStack.data(), 0, 4, pages, creeps, 64);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::vector<int32>(pages, pages + std::min(n, 64)), std::vector<int32>(size_t(std::min(n, 64)), -1));
}

}  // namespace

