// The PDF kit on files made by Ghostscript and read back by qpdf and poppler:
// import and page removal, page-by-page extraction with the document's
// attachments, text drawn in an embedded fontconfig font (also over the
// import file itself), page boxes, embedded files and the refusals.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/pdfkit/PDFKit.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestPDFs.h"
#include "tests/support/ToolRunner.h"

namespace {

namespace fs = std::filesystem;
using namespace test_support;

// Runs the kit's calls on a five-page source and then inspects the written files mostly through
// outside tools, so the kit is not judged by its own answers alone. The fixture gives a test its
// folder and removes it afterwards, which lets two tests count the files left there. The pages
// carry their original numbers as text, so the extracted text shows which pages survived and in
// what order. Success is not one value: pdfOpenImportFile and pdfImportPage answer 0,
// pdfImportPDFFile the number of pages, and the other calls that act on a document 1.
class PDFKitTest : public ::testing::Test {
protected:
    void SetUp() override { root = FreshTestFolder("pdfkit"); }
    void TearDown() override { RemoveFolder(root); }

    // Five pages; page 3 is 200 x 300.
    fs::path Five()
    {
        const fs::path p = root / "five.pdf";
        // EXPECT rather than ASSERT, because a fatal gtest assertion cannot be used in a function
        // that returns a value.
        EXPECT_TRUE(WriteTestPDF(p, {{612, 792}, {612, 792}, {200, 300}, {612, 792}, {612, 792}}));
        return p;
    }
    static std::string Squeezed(const std::string& text)
    {
        std::string out;
        // Drops line ends and the form feeds between pages and makes spaces visible, so "Page 3",
        // a form feed and "Page 1" become "Page_3Page_1" and one comparison checks both content
        // and order.
        for (char c : text)
            if (c != '\n' && c != '\f')
                out += c == ' ' ? '_' : c;
        return out;
    }
    fs::path root;
};

TEST_F(PDFKitTest, ImportedPagesAreDeletedFromTheLastAndWritten)
{
    const fs::path source = Five(), out = root / "kept.pdf";
    PDFKit* kit = pdfNewPDF();
    ASSERT_EQ(pdfCreateNewPDF(kit, nullptr), 1);
    ASSERT_EQ(pdfOpenImportFile(kit, source.c_str()), 0);
    EXPECT_EQ(pdfImportPDFFile(kit), 5);
    pdfCloseImportFile(kit);
    // Numbers close up after a deletion, hence the work from the back: 1 2 3 4 5 loses 4, then 2,
    // and leaves 1 3 5. Deleting 2 first would turn the old page 4 into page 3.
    EXPECT_EQ(pdfDeletePage(kit, 4), 1);
    EXPECT_EQ(pdfDeletePage(kit, 2), 1);
    EXPECT_EQ(pdfDeletePage(kit, 4), 0);   // only three are left
    EXPECT_EQ(pdfGetPageCount(kit), 3);
    EXPECT_EQ(pdfSetDocInfo(kit, kPDFInfoProducer, "Corvane Pro"), 1);
    ASSERT_EQ(pdfOpenOutputFile(kit, out.c_str()), 1);
    EXPECT_EQ(pdfCloseFile(kit), 1);
    // Closing ends the document but not the kit, which still has to be deleted.
    EXPECT_EQ(pdfHaveOpenDoc(kit), 0);
    pdfDeletePDF(kit);

    EXPECT_TRUE(PDFChecks(out));
    EXPECT_EQ(PDFPageCount(out), 3);
    EXPECT_EQ(Squeezed(PDFText(out)), "Page_1Page_3Page_5");
    EXPECT_EQ(PDFInfoField(out, "Producer"), "Corvane Pro");
    std::string sizes;
    RunTool({"pdfinfo", "-f", "1", "-l", "3", out.string()}, &sizes);
    // The 200 x 300 page was third in the source and is second now, so its size travelled with it.
    EXPECT_NE(sizes.find("Page    2 size:  200 x 300 pts"), std::string::npos) << sizes;
    // Nothing is left beside the file.
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 2);
}

TEST_F(PDFKitTest, PagesAreCopiedIntoFilesOfTheirOwnWithTheAttachments)
{
    const fs::path source = Five();
    WriteFileBytes(root / "note.txt", "attached bytes");
    // The attachment must be in the source before the kit opens it, since both extracted files are
    // expected to carry it.
    ASSERT_TRUE(AttachToPDF(source, root / "note.txt"));

    PDFKit* kit = pdfNewPDF();
    ASSERT_EQ(pdfCreateNewPDF(kit, nullptr), 1);
    ASSERT_EQ(pdfOpenImportFile(kit, source.c_str()), 0);
    const std::vector<std::pair<std::string, std::vector<int>>> files = {{"a.pdf", {3, 1}}, {"b.pdf", {5}}};
    for (const auto& [name, pages] : files) {
        // The import file is opened once and stays usable while one output document follows
        // another. A path given here makes pdfOpenOutputFile unnecessary before pdfCloseFile.
        ASSERT_EQ(pdfCreateNewPDF(kit, (root / name).c_str()), 1);
        EXPECT_EQ(pdfImportCatalogObjects(kit), 1);
        // The pages come in the order asked for, not that of the source: 3 before 1 in a.pdf. An
        // imported page goes onto the page just appended, so append, import and end belong
        // together.
        for (int page : pages) {
            ASSERT_EQ(pdfAppend(kit), 1);
            ASSERT_EQ(pdfImportPage(kit, page), 0);
            ASSERT_EQ(pdfEndPage(kit), 1);
        }
        EXPECT_EQ(pdfCloseFile(kit), 1);
    }
    EXPECT_EQ(pdfImportPage(kit, 1), -1);   // no page appended
    pdfDeletePDF(kit);

    EXPECT_EQ(Squeezed(PDFText(root / "a.pdf")), "Page_3Page_1");
    EXPECT_EQ(Squeezed(PDFText(root / "b.pdf")), "Page_5");
    for (const char* name : {"a.pdf", "b.pdf"}) {
        EXPECT_TRUE(PDFChecks(root / name));
        EXPECT_NE(PDFAttachments(root / name).find("note.txt"), std::string::npos) << name;
    }

    // The attachment read back through the kit.
    kit = pdfNewPDF();
    ASSERT_EQ(pdfCreateNewPDF(kit, nullptr), 1);
    ASSERT_EQ(pdfOpenImportFile(kit, (root / "b.pdf").c_str()), 0);
    ASSERT_EQ(pdfImportCatalogObjects(kit), 1);
    ASSERT_EQ(pdfGetEmbeddedFileCount(kit), 1);
    std::string name, data;
    ASSERT_EQ(pdfGetEmbeddedFileName(kit, 0, &name), 1);
    EXPECT_EQ(name, "note.txt");
    EXPECT_EQ(pdfGetEmbeddedFile(kit, "note.txt", &data), 1);
    EXPECT_EQ(data, "attached bytes");
    EXPECT_EQ(pdfGetEmbeddedFile(kit, "other.txt", &data), 0);
    PDFRect box;
    EXPECT_EQ(pdfGetPageBox(kit, 1, kPDFMediaBox, &box), 0);   // no pages imported
    pdfDeletePDF(kit);
}

TEST_F(PDFKitTest, TextIsDrawnInAnEmbeddedFontOverTheImportFileItself)
{
    const fs::path source = Five();
    PDFKit* kit = pdfNewPDF();
    ASSERT_EQ(pdfCreateNewPDF(kit, nullptr), 1);
    ASSERT_EQ(pdfOpenImportFile(kit, source.c_str()), 0);
    ASSERT_EQ(pdfImportPDFFile(kit), 5);
    PDFRect box;
    ASSERT_EQ(pdfGetPageBox(kit, 3, kPDFMediaBox, &box), 1);
    EXPECT_EQ(box.right, 200);
    EXPECT_EQ(box.top, 300);
    ASSERT_EQ(pdfGetPageBox(kit, 3, kPDFTrimBox, &box), 1);   // falls back to the media box
    EXPECT_EQ(box.top, 300);

    // With five pages, 6 is the next free number and 7 would leave a gap.
    EXPECT_EQ(pdfEditPage(kit, 7), 0);   // 6 would append a page
    ASSERT_EQ(pdfEditPage(kit, 2), 1);
    EXPECT_EQ(pdfSetFont(kit, "No Such Family Anywhere", 0, 20), 0);
    // The weight sits above the style bits, from bit 20 up: 700 with the italic flag must select
    // the bold italic face, which the pdffonts check below confirms. The family is given in lower
    // case, so matching has to ignore case.
    ASSERT_EQ(pdfSetFont(kit, "dejavu serif", kPDFStyleItalic | (700u << 20), 20), 1);
    EXPECT_EQ(pdfWriteText(kit, 100, 400, "Stamped line"), 1);
    EXPECT_EQ(pdfSetFont(kit, "No Such Family Anywhere", 0, 20), 0);   // the serif stays
    EXPECT_EQ(pdfSetTextRect(kit, 300, 100, 200, 100), 1);
    EXPECT_EQ(pdfWriteFText(kit, kPDFAlignRight, "Boxed words"), 1);
    EXPECT_EQ(pdfEndPage(kit), 1);
    // The output path is that of the import file, still open in the kit; the pages must survive
    // being written over their own source.
    ASSERT_EQ(pdfOpenOutputFile(kit, source.c_str()), 1);
    EXPECT_EQ(pdfCloseFile(kit), 1);
    pdfDeletePDF(kit);

    EXPECT_TRUE(PDFChecks(source));
    EXPECT_EQ(PDFPageCount(source), 5);
    const std::string page2 = PDFText(source, 2);
    EXPECT_NE(page2.find("Page 2"), std::string::npos) << page2;
    EXPECT_NE(page2.find("Stamped line"), std::string::npos) << page2;
    EXPECT_NE(page2.find("Boxed words"), std::string::npos) << page2;
    // The neighbouring page must not have received the text meant for page 2.
    EXPECT_EQ(PDFText(source, 1).find("Stamped"), std::string::npos);
    std::string fonts;
    ASSERT_EQ(RunTool({"pdffonts", "-f", "2", "-l", "2", source.string()}, &fonts), 0);
    EXPECT_NE(fonts.find("DejaVuSerif-BoldItalic"), std::string::npos) << fonts;
    // Every font of the drawn text is embedded ("emb" column yes).
    size_t lines = 0;
    for (size_t at = fonts.find("DejaVu"); at != std::string::npos; at = fonts.find("DejaVu", at + 1)) {
        const std::string line = fonts.substr(at, fonts.find('\n', at) - at);
        EXPECT_NE(line.find(" yes "), std::string::npos) << line;
        ++lines;
    }
    // Without a match the loop would check nothing and pass, so at least one font line is
    // required.
    EXPECT_GE(lines, 1u);
}

TEST_F(PDFKitTest, WhatCannotBeDoneIsRefused)
{
    const fs::path source = Five();
    PDFKit* kit = pdfNewPDF();
    EXPECT_EQ(pdfCreateNewPDF(kit, (root / "missing" / "x.pdf").c_str()), 0);
    EXPECT_EQ(pdfCreateNewPDF(kit, root.c_str()), 0);   // a folder
    // Neither failed creation may leave a half-open document behind.
    EXPECT_EQ(pdfHaveOpenDoc(kit), 0);
    EXPECT_LT(pdfOpenImportFile(kit, (root / "none.pdf").c_str()), 0);
    WriteFileBytes(root / "bad.pdf", "not a pdf at all");
    EXPECT_LT(pdfOpenImportFile(kit, (root / "bad.pdf").c_str()), 0);
    EXPECT_EQ(pdfCloseFile(kit), 0);   // no document

    ASSERT_EQ(pdfCreateNewPDF(kit, nullptr), 1);
    // The refused close keeps the document open: the append further down still succeeds on it.
    EXPECT_EQ(pdfCloseFile(kit), 0);   // no output file
    EXPECT_EQ(pdfWriteText(kit, 1, 1, "no page"), 0);
    ASSERT_EQ(pdfOpenImportFile(kit, source.c_str()), 0);
    ASSERT_EQ(pdfAppend(kit), 1);
    // Import page numbers run from 1 to 5 here, so 6 and 0 are the nearest values outside on
    // either side.
    EXPECT_EQ(pdfImportPage(kit, 6), -1);
    EXPECT_EQ(pdfImportPage(kit, 0), -1);
    pdfDeletePDF(kit);   // an unwritten document goes with its temporary file
    // Only five.pdf and bad.pdf remain.
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 2);
    // Deleting a null kit must do nothing.
    pdfDeletePDF(nullptr);
}

}  // namespace
