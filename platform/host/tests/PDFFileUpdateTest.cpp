// The PDF file update that finishes every exported PDF, on files of every
// form it may meet: as Ghostscript writes them (one plain table), with
// object streams, linearized (an update section), and a page tree of two
// levels whose table has two sections and CR LF line ends, its objects in
// number order, the catalog among the pages, the pages against their order.
// qpdf and poppler read the results.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/PDFFileUpdate.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestPDFs.h"
#include "tests/support/ToolRunner.h"

namespace {

namespace fs = std::filesystem;
using host::pdf::DictionaryText;
using host::pdf::FileUpdate;

// Three pages "Page 1" to "Page 3" under a tree of two levels: the catalog,
// the root with an inner node (pages 1 and 2) and page 3; the table in two
// sections, its entries ending in CR LF. The objects lie in the file in
// `order` (object numbers), by default in number order.
std::string TwoLevelTree(std::vector<size_t> order = {})
{
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [ 3 0 R 6 0 R ] /Count 3 >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [ 4 0 R 5 0 R ] /Count 2 >>",
        "<< /Type /Page /Parent 3 0 R /MediaBox [ 0 0 200 200 ] /Contents 7 0 R /Resources 10 0 R >>",
        "<< /Type /Page /Parent 3 0 R /MediaBox [ 0 0 200 200 ] /Contents 8 0 R /Resources 10 0 R >>",
        "<< /Type /Page % the last\n /Parent 2 0 R /MediaBox [ 0 0 200 200 ] /Contents 9 0 R /Resources 10 0 R >>",
        "", "", "",
        "<< /Font << /F1 11 0 R >> >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> at(objects.size());
    for (size_t k = 0; k < objects.size(); ++k) {
        const size_t i = k < order.size() ? order[k] - 1 : k;
        at[i] = pdf.size();
        pdf += std::to_string(i + 1) + " 0 obj\n";
        if (i >= 6 && i <= 8) {
            const std::string content = "BT /F1 12 Tf 20 20 Td (Page " + std::to_string(i - 5) + ") Tj ET";
            pdf += "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
        } else {
            pdf += objects[i];
        }
        pdf += "\nendobj\n";
    }
    const size_t table = pdf.size();
    char entry[32];
    pdf += "xref\r\n0 6\r\n0000000000 65535 f\r\n";
    for (size_t i = 0; i < at.size(); ++i) {
        if (i == 5)
            pdf += "6 6\r\n";
        std::snprintf(entry, sizeof entry, "%010zu 00000 n\r\n", at[i]);
        pdf += entry;
    }
    return pdf + "trailer\r\n<< /Size 12 /Root 1 0 R >>\r\nstartxref\r\n" + std::to_string(table) + "\r\n%%EOF\r\n";
}

// A classic file of the objects, numbered from 1, the first the catalog.
std::string FileOfObjects(const std::vector<std::string>& objects)
{
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> at;
    for (size_t i = 0; i < objects.size(); ++i) {
        at.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t table = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    char entry[32];
    for (size_t offset : at) {
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(table) + "\n%%EOF\n";
    return pdf;
}

std::string Tool(const std::vector<std::string>& args)
{
    const test_support::ToolRun run = test_support::RunToolCollecting(args);
    EXPECT_EQ(run.exitCode, 0) << args[0] << ": " << run.err;
    return run.out;
}

// Each page's /Mark in page order, what the catalog's /Extra holds, and
// whether every object of `before` but the pages and the catalog is
// unchanged in `after` (read by qpdf; "-" when `before` is not given).
const char* const kReport = R"(
import json, sys
def objects(path):
    doc = json.load(open(path))
    return {k: v.get('value', v) for k, v in doc['qpdf'][1].items()}
after = objects(sys.argv[1])
def get(ref): return after['obj:' + ref] if isinstance(ref, str) and ref.endswith(' R') else ref
catalog = get(after['trailer']['/Root'])
def pages(ref):
    node = get(ref)
    return [p for k in node['/Kids'] for p in pages(k)] if node['/Type'] == '/Pages' else [ref]
listed = pages(catalog['/Pages'])
print('marks', [get(p).get('/Mark') for p in listed], 'extra', get(catalog['/Extra']))
if len(sys.argv) > 2:
    before = objects(sys.argv[2])
    changed = set(listed) | {after['trailer']['/Root']}
    same = all(after.get(k) == v for k, v in before.items()
               if k.startswith('obj:') and k[4:] not in changed)
    print('others unchanged', same)
)";

TEST(PDFFileUpdate, PagesAndCatalogTakeTheirKeysWhateverTheFileForm)
{
    const fs::path folder = test_support::FreshTestFolder("pdf-update");
    const fs::path written = folder / "gs.pdf";
    ASSERT_TRUE(test_support::WriteTestPDF(written, 3));
    // Past the reader's window of the file many times over: objects and
    // table entries across its edges.
    ASSERT_TRUE(test_support::WriteTestPDF(folder / "many.pdf", 700));
    ASSERT_GT(fs::file_size(folder / "many.pdf"), 4u << 16);
    test_support::WriteFileBytes(folder / "tree.pdf", TwoLevelTree());
    // The catalog between the pages; the pages against their order.
    test_support::WriteFileBytes(folder / "middle.pdf", TwoLevelTree({2, 3, 4, 1, 5, 6, 7, 8, 9, 10, 11}));
    test_support::WriteFileBytes(folder / "reversed.pdf", TwoLevelTree({6, 5, 2, 3, 4, 1, 7, 8, 9, 10, 11}));
    Tool({"qpdf", "--object-streams=generate", written.string(), (folder / "streams.pdf").string()});
    Tool({"qpdf", "--linearize", written.string(), (folder / "linear.pdf").string()});
    test_support::WriteFileBytes(folder / "report.py", kReport);
    struct Case {
        const char* file;
        bool plain;   // read as it is, not written again first
        size_t pages = 3;
    } cases[] = {{"gs.pdf", true},       {"tree.pdf", true},     {"middle.pdf", true}, {"reversed.pdf", true},
                 {"streams.pdf", false}, {"linear.pdf", false}, {"many.pdf", true, 700}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path in = folder / c.file, out = folder / (std::string("out-") + c.file);
        const std::string text = test_support::PDFText(in);
        ASSERT_NE(text.find("Page 3"), std::string::npos) << text;
        Tool({"qpdf", "--json", "--json-key=qpdf", in.string(), (folder / "before.json").string()});
        FileUpdate file;
        std::string why;
        ASSERT_TRUE(file.Open(in.string(), &why)) << why;
        ASSERT_EQ(file.PageCount(), c.pages);
        FileUpdate::Edits edits;
        edits.page = [](size_t index, DictionaryText& page) { page.Set("/Mark", std::to_string(index)); };
        edits.catalog = [&](DictionaryText& catalog) {
            catalog.Set("/Extra", host::pdf::ReferenceText(file.FirstNewObject() + 1));
        };
        edits.newObjects = 2;
        edits.object = [&](int32_t n, const FileUpdate::Put& put) {
            put(n == file.FirstNewObject() ? std::string("(unused)") : "<< /Made " + std::to_string(n) + " >>");
        };
        ASSERT_TRUE(file.Write(out.string(), edits, &why)) << why;

        EXPECT_TRUE(test_support::PDFChecks(out));
        EXPECT_EQ(test_support::PDFText(out), text);
        Tool({"qpdf", "--json", "--json-key=qpdf", out.string(), (folder / "after.json").string()});
        std::vector<std::string> report = {"python3", (folder / "report.py").string(), (folder / "after.json").string()};
        if (c.plain)
            report.push_back((folder / "before.json").string());
        std::string marks;
        for (size_t k = 0; k < c.pages; ++k)
            marks += (k ? ", " : "") + std::to_string(k);
        EXPECT_EQ(Tool(report), "marks [" + marks + "] extra {'/Made': " + std::to_string(file.FirstNewObject() + 1) +
                                    "}\n" + (c.plain ? "others unchanged True\n" : ""));
    }
    test_support::RemoveFolder(folder);
}

// Dictionaries longer than the reader takes in at once (a page tree root of
// 2,500 kids, a page of a long array), values it leaves to the tokenizer (a
// name with a # escape, a number of an odd form, a comment at a line's end)
// and ones across the edges of its window of the file: every page is found
// and keeps each value as it was (read by qpdf).
TEST(PDFFileUpdate, LongAndUnusualDictionariesAreReadWhole)
{
    constexpr size_t kPages = 2500;
    std::string widths;
    for (int i = 0; i < 4000; ++i)
        widths += std::to_string(i % 1000) + (i % 3 ? " " : ".5 ");
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                        "<< /Length 0 >>\nstream\n\nendstream"};
    std::string kids;
    for (size_t i = 0; i < kPages; ++i) {
        kids += std::to_string(4 + i) + " 0 R ";
        std::string extra = " /Index " + std::to_string(i);
        if (i == 0)
            extra += " /Widths [ " + widths + "]";
        else if (i == 1)
            extra += " /A#20B (x#y) /Odd [ -.5 ]";
        else if (i == 2)
            extra += " % a comment\n /Next (\\) % not one)";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 100 100 ] /Contents 3 0 R" + extra + " >>");
    }
    objects[1] = "<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(kPages) + " >>";
    const std::string pdf = FileOfObjects(objects);
    const fs::path folder = test_support::FreshTestFolder("pdf-long");
    const fs::path in = folder / "in.pdf", out = folder / "out.pdf";
    test_support::WriteFileBytes(in, pdf);
    FileUpdate file;
    std::string why;
    ASSERT_TRUE(file.Open(in.string(), &why)) << why;
    ASSERT_EQ(file.PageCount(), kPages);
    FileUpdate::Edits edits;
    edits.page = [](size_t index, DictionaryText& page) { page.Set("/Mark", std::to_string(index)); };
    ASSERT_TRUE(file.Write(out.string(), edits, &why)) << why;
    EXPECT_TRUE(test_support::PDFChecks(out));
    // Each page as qpdf reads it, before and after, but for /Mark, which
    // is to be its place.
    test_support::WriteFileBytes(folder / "pages.py", R"(
import json, sys
def pages(path):
    objects = json.load(open(path))['qpdf'][1]
    get = lambda ref: objects['obj:' + ref]['value']
    return [get(k) for k in get(get(json.load(open(path))['qpdf'][1]['trailer']['value']['/Root'])['/Pages'])['/Kids']]
before, after = pages(sys.argv[1]), pages(sys.argv[2])
print(len(after), all(a.pop('/Mark') == i for i, a in enumerate(after)), before == after, after[1].get('/A B'),
      after[2].get('/Next'))
)");
    Tool({"qpdf", "--json", "--json-key=qpdf", in.string(), (folder / "before.json").string()});
    Tool({"qpdf", "--json", "--json-key=qpdf", out.string(), (folder / "after.json").string()});
    EXPECT_EQ(Tool({"python3", (folder / "pages.py").string(), (folder / "before.json").string(),
                    (folder / "after.json").string()}),
              "2500 True True u:x#y u:) % not one\n");
    test_support::RemoveFolder(folder);
}

TEST(PDFFileUpdate, DictionaryTextKeepsEveryValueAsWritten)
{
    struct Case {
        const char* text;
        const char* key;
        const char* value;
        int32_t reference;
    } cases[] = {
        {"<< /Parent 12 0 R /Kids [ 3 0 R 4 0 R ] >>", "/Parent", "12 0 R", 12},
        {"<</Kids[3 0 R 4 0 R]/Count 2>>", "/Kids", "[ 3 0 R 4 0 R ]", 0},
        {"<< /T (a \\) >> b) /N 1 /Ty#70e /Page >>", "/Type", "/Page", 0},
        {"<< /G << /S /Transparency % a comment\n >> /I true >>", "/G", "<< /S /Transparency >>", 0},
        {"<< /W 5 /H 6 >>", "/W", "5", 0},
        {"<< /N 5% five\n/H <41 42> /D -3 /D 4 >>", "/D", "4", 0},
        {"<< /S (a(b)c) /E [ ] >>", "/S", "(a(b)c)", 0},
        {"<< /R 7 0 R% seven\n>>", "/R", "7 0 R", 7},
        {"<< /F [ -.5 0.25 true null /a-b ] >>", "/F", "[ -.5 0.25 true null /a-b ]", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DictionaryText d;
        ASSERT_TRUE(d.Parse(c.text));
        EXPECT_EQ(d.Get(c.key), c.value);
        EXPECT_EQ(d.Reference(c.key), c.reference);
    }
    DictionaryText d;
    ASSERT_TRUE(d.Parse("<< /A (x) /B 2 0 R >>"));
    d.Set("/B", "3 0 R");
    d.Set("/C", "[ 1 2 ]");
    EXPECT_EQ(d.Text(), "<< /A (x) /B 3 0 R /C [ 1 2 ] >>");
    for (const char* bad : {"[ 1 2 ]", "<< /A >>", "<< /A 1", "<< 1 2 >>"})
        EXPECT_FALSE(DictionaryText().Parse(bad)) << bad;
}

// What each page's resources paint, read from the file: graphics states
// (direct or not) with an alpha, soft mask or blend mode, images with a soft
// mask, and forms, tiling patterns and Type 3 fonts whose own resources do;
// a resource that cannot be read counts as transparent (the group stays).
TEST(PDFFileUpdate, PagesThatPaintWithTransparencyAreToldFromOpaqueOnes)
{
    auto stream = [](const std::string& dict) { return dict + "\nstream\nq Q\nendstream"; };
    // Objects 3 to 16, shared by the pages.
    const std::vector<std::string> shared = {
        "<< /Type /ExtGState /ca 0.5 >>",                                                   // 3
        stream("<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /SMask 5 0 R /Length 4 >>"),   // 4
        stream("<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /Length 4 >>"),         // 5
        stream("<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /Length 4 >>"),         // 6
        stream("<< /Type /XObject /Subtype /Form /Resources << /ExtGState << /g 3 0 R >> >> /Length 4 >>"),   // 7
        stream("<< /Type /XObject /Subtype /Form /Group << /S /Transparency >> /Resources << /XObject << /i 6 0 R "
               ">> >> /Length 4 >>"),                                                          // 8
        stream("<< /PatternType 1 /PaintType 1 /Resources << /ExtGState << /g 3 0 R >> >> /Length 4 >>"),   // 9
        "<< /XObject << /f 8 0 R >> /ExtGState << /a0 << /CA 1 /ca 1 >> >> >>",              // 10
        stream("<< /Length 4 >>"),                                                            // 11
        "<< /Type /Font /Subtype /Type3 /Resources << /XObject << /m 4 0 R >> >> >>",        // 12
        stream("<< /Type /XObject /Subtype /Image /SMaskInData 1 /Length 4 >>"),             // 13
        "<< /Type /ExtGState /BM /Multiply >>",                                              // 14
        "<< /XObject << /i 4 0 R >> >>",                                                     // 15
        "<< /XObject << /i 6 0 R >> >>",                                                     // 16
    };
    struct Case {
        const char* resources;   // null: the page has none
        bool transparent;
    } cases[] = {
        {"<< /ExtGState << /a0 << /CA 1 /ca 1 >> >> >>", false},   // as cairo writes an opaque page
        {"<< /ExtGState << /a0 << /CA 1 /ca 0.5 >> >> >>", true},
        {"<< /ExtGState << /a0 << /CA .25 >> >> >>", true},
        {"<< /ExtGState << /a0 << /SMask /None /BM /Normal >> >> >>", false},
        {"<< /ExtGState << /a0 << /SMask << /S /Luminosity /G 8 0 R >> >> >> >>", true},
        {"<< /ExtGState << /a0 << /BM [ /Compatible ] >> >> >>", false},
        {"<< /ExtGState << /a0 14 0 R >> >>", true},
        {"<< /ExtGState << /a0 3 0 R >> >>", true},
        {"<< /XObject << /i 6 0 R >> >>", false},
        {"<< /XObject << /i 4 0 R >> >>", true},
        {"<< /XObject << /i 13 0 R >> >>", true},
        {"<< /XObject << /f 7 0 R >> >>", true},
        {"<< /XObject << /f 8 0 R >> >>", false},   // a group of opaque content
        {"10 0 R", false},
        {"<< /Pattern << /p 9 0 R >> >>", true},
        {"<< /Font << /t 12 0 R >> >>", true},
        {"<< /ExtGState << /a0 99 0 R >> >>", true},
        // Resources objects of the same entries as a page before, and not.
        {"15 0 R", true},
        {"16 0 R", false},
        {"15 0 R", true},
        {"<< /XObject << /i 6 0 R >> >>", false},
        {nullptr, true},
    };
    const size_t pages = std::size(cases), firstPage = 3 + shared.size();
    std::string kids;
    for (size_t i = 0; i < pages; ++i)
        kids += std::to_string(firstPage + i) + " 0 R ";
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                        "<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(pages) + " >>"};
    objects.insert(objects.end(), shared.begin(), shared.end());
    for (const Case& c : cases)
        objects.push_back(std::string("<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 100 100 ] /Contents 11 0 R ") +
                          (c.resources ? std::string("/Resources ") + c.resources : "") +
                          " /Group << /S /Transparency /CS /DeviceRGB >> >>");
    const std::string pdf = FileOfObjects(objects);
    const fs::path folder = test_support::FreshTestFolder("pdf-transparency");
    test_support::WriteFileBytes(folder / "in.pdf", pdf);
    FileUpdate file;
    std::string why;
    ASSERT_TRUE(file.Open((folder / "in.pdf").string(), &why)) << why;
    ASSERT_EQ(file.PageCount(), pages);
    std::vector<bool> found(pages);
    FileUpdate::Edits edits;
    edits.page = [&](size_t index, DictionaryText& page) { found[index] = file.PaintsWithTransparency(page); };
    ASSERT_TRUE(file.Write((folder / "out.pdf").string(), edits, &why)) << why;
    for (size_t i = 0; i < pages; ++i)
        EXPECT_EQ(found[i], cases[i].transparent) << (cases[i].resources ? cases[i].resources : "no resources");
    test_support::RemoveFolder(folder);
}

}  // namespace
