// The documents API of scripts: a script makes a document, adds a page and a
// text frame, saves, closes, reopens and checks; revert and save-a-copy;
// errors on closed documents and bad values; a plug-in's property on page
// items and objects passed through a published method.
#include "ScriptingTestSupport.h"
#include "platform/host/Documents.h"
#include "tests/support/ToolRunner.h"

#include <sstream>

using namespace scripting_test;

namespace {

// Gives each test a probe host and a folder of its own. Documents outlive the script that opened
// them, which lets a test inspect them through the host after the run; TearDown therefore has to
// close them, or the next test would find them open.
class ScriptingDocuments : public testing::Test {
protected:
    void SetUp() override
    {
        // Arguments are cleared here and again in TearDown, so that a script does not see those of
        // an earlier run.
        host::ClearScriptArgs();
        probe = std::make_unique<ProbeHost>("documents");
        // A fatal failure here skips the test body, but TearDown still runs. It can use probe
        // because the pointer was set on the line before.
        ASSERT_TRUE(probe->started) << probe->error;
        // The folder is named after the running test, so tests that write the same file name, such
        // as out.pdf, do not meet.
        folder = FreshFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
        // The journal may be null. Where there is one it starts empty, because the plug-in test
        // compares its whole content.
        if (std::vector<std::string>* journal = Journal())
            journal->clear();
    }
    void TearDown() override
    {
        // Documents are closed while the probe host still exists; the host goes after them.
        host::CloseAllDocuments();
        probe.reset();
        host::ClearScriptArgs();
    }

    std::vector<std::string>* Journal() { return probe->Journal(); }

    // What a script of the fixture's folder writes; a failed run is a test failure.
    std::string Output(const std::string& name, const std::string& source)
    {
        // The check is not fatal, so the output is returned even after a failed run and the
        // caller's comparison then shows how far the script came.
        RunResult r = RunScript(WriteFile(folder / name, source));
        EXPECT_TRUE(r.ok) << r.error << "\n" << r.out;
        return r.out;
    }

    std::unique_ptr<ProbeHost> probe;
    fs::path folder;
};

}  // namespace

TEST_F(ScriptingDocuments, MakesSavesReopensAndChecksADocument)
{
    const fs::path out = folder / "made.vdpdoc";
    // The frame is created with one set of bounds and moved to [100, 50, 200, 250] before the
    // save, so the reopened file has to show the later values. The text has letters outside ASCII
    // to test the encoding on the way through script, file and output. The script then closes the
    // document and reads through the new object that app.open returns.
    const fs::path script = WriteFile(folder / "make.jsx", R"(
var doc = app.documents.add();
$.writeln(app.documents.length, doc.fullName === undefined, doc.pages.length);
var page2 = doc.pages.add();
$.writeln(doc.pages.length, page2.name, page2.parent === doc, doc.pages[1] === page2);
var f = page2.textFrames.add({geometricBounds: [72, 36, 144, 300], contents: 'Hello Grüße'});
$.writeln(JSON.stringify(f.geometricBounds), f.contents, f.parentPage === page2);
f.geometricBounds = [100, 50, 200, 250];
doc.save(app.scriptArgs.get('out'));
$.writeln(doc.fullName === app.scriptArgs.get('out'), doc.name, doc.modified);
doc.close();
$.writeln(app.documents.length, doc.isValid, f.isValid);

var again = app.open(app.scriptArgs.get('out'));
var items = again.allPageItems;
$.writeln(again.pages.length, items.length, items[0].contents, JSON.stringify(items[0].geometricBounds));
$.writeln(items[0].parentPage.name, again.pages[0].textFrames.length, again.pages[1].textFrames[0] === items[0]);
$.writeln(app.documents.itemByName('made.vdpdoc') === again, app.documents.item(0) === again);
)");
    // The path travels as the script argument "out", and the script saves to it, compares fullName
    // with it and opens it again.
    RunResult r = RunScript(script, {{"out", out.string()}});
    ASSERT_TRUE(r.ok) << r.error << "\n" << r.out;
    // fullName is undefined until the first save. After the close the old objects can still be
    // asked for isValid and answer false. The reopened document has 2 pages and 1 item, and that
    // item lies on the second page, so the first page counts 0 frames.
    EXPECT_EQ(r.out,
              "1 true 1\n"
              "2 2 true true\n"
              "[72,36,144,300] Hello Grüße true\n"
              "true made.vdpdoc false\n"
              "0 false false\n"
              "2 1 Hello Grüße [100,50,200,250]\n"
              "2 0 true\n"
              "true true\n");
    EXPECT_TRUE(fs::exists(out));
    // The document stays open after the script; the host sees what it made.
    const std::vector<UIDRef> docs = host::OpenDocuments();
    // This check is fatal because docs[0] is read next; the same holds for items below.
    ASSERT_EQ(docs.size(), 1u);
    const std::vector<UID> items = host::AllPageItems(docs[0]);
    ASSERT_EQ(items.size(), 1u);
    // The text is compared as UTF-16 in the host, which checks the stored characters apart from
    // the script's own output.
    EXPECT_EQ(host::FrameText(UIDRef(docs[0].db, items[0])), u"Hello Grüße");
}

TEST_F(ScriptingDocuments, RevertsAndSavesACopy)
{
    const fs::path original = folder / "original.vdpdoc";
    const fs::path copy = folder / "copy.vdpdoc";
    // The script gives bare file names, and the test expects the files in the script's folder. The
    // copy is made while 'second' is still unsaved, so it holds 'second' while the original on
    // disk holds 'first'. After the revert the script fetches the item afresh through allPageItems
    // instead of using f.
    const fs::path script = WriteFile(folder / "revert.jsx", R"(
var doc = app.documents.add();
var f = doc.pages[0].textFrames.add({contents: 'first'});
doc.save('original.vdpdoc');
f.contents = 'second';
doc.saveACopy('copy.vdpdoc');
$.writeln(doc.modified, doc.name);
doc.revert();
$.writeln(doc.allPageItems[0].contents, doc.modified);
var c = app.open('copy.vdpdoc');
$.writeln(c.allPageItems[0].contents, app.documents.length);
)");
    RunResult r = RunScript(script);
    ASSERT_TRUE(r.ok) << r.error << "\n" << r.out;
    // Saving a copy leaves the document modified and under its own name; the revert brings back
    // 'first' and clears the modified state. The last 2 counts the original and the opened copy.
    EXPECT_EQ(r.out, "true original.vdpdoc\nfirst false\nsecond 2\n");
    EXPECT_TRUE(fs::exists(original));
    EXPECT_TRUE(fs::exists(copy));
}

// exportFile("PDF", path) writes every page through the host's PDF export;
// qpdf, pdftotext and pdffonts read the file.
TEST_F(ScriptingDocuments, ExportsThePagesToPDF)
{
    // The two pages carry different words, so the extracted text shows both that a page was
    // written and in which order.
    const fs::path script = WriteFile(folder / "export.jsx", R"(
var doc = app.documents.add();
doc.pages[0].textFrames.add({geometricBounds: [36, 36, 80, 300], contents: 'Alpha page'});
var second = doc.pages.add();
second.textFrames.add({geometricBounds: [36, 36, 80, 300], contents: 'Bravo page'});
doc.exportFile('PDF', 'out.pdf');
$.writeln('done');
)");
    RunResult r = RunScript(script);
    ASSERT_TRUE(r.ok) << r.error << "\n" << r.out;
    const std::string pdf = (folder / "out.pdf").string();
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_EQ(test_support::RunToolCollecting({"qpdf", "--check", pdf}).exitCode, 0);
    const std::string text = test_support::RunToolCollecting({"pdftotext", pdf, "-"}).out;
    EXPECT_NE(text.find("Alpha page"), std::string::npos) << text;
    // The order check below needs this one: a missing "Bravo page" gives npos, the largest size_t,
    // and the comparison would still hold.
    EXPECT_NE(text.find("Bravo page"), std::string::npos) << text;
    EXPECT_LT(text.find("Alpha page"), text.find("Bravo page")) << "pages in order";
    // pdffonts: a header of two lines, then one font a line, "yes" under emb.
    const std::string fonts = test_support::RunToolCollecting({"pdffonts", pdf}).out;
    std::istringstream lines(fonts);
    std::string line;
    int count = 0;
    // n counts the header lines too, so font rows start at n = 2.
    for (int n = 0; std::getline(lines, line); ++n)
        if (n >= 2 && !line.empty()) {
            ++count;
            EXPECT_NE(line.find(" yes "), std::string::npos) << line;
        }
    // Without a font row the loop above would check nothing and pass, so at least one row is
    // required.
    EXPECT_GT(count, 0) << fonts;
}

// exportFile("EPS", path) writes the first page as EPS, exportFile
// ("PostScript", path) every page through the print; Ghostscript reads both
// and pdftotext reads the PostScript's pages after ps2pdf.
TEST_F(ScriptingDocuments, ExportsEPSAndPostScript)
{
    const fs::path script = WriteFile(folder / "export.jsx", R"(
var doc = app.documents.add();
doc.pages[0].textFrames.add({geometricBounds: [36, 36, 80, 300], contents: 'Alpha page'});
var second = doc.pages.add();
second.textFrames.add({geometricBounds: [36, 36, 80, 300], contents: 'Bravo page'});
doc.exportFile('EPS', 'out.eps');
doc.exportFile('PostScript', 'out.ps');
$.writeln('done');
)");
    RunResult r = RunScript(script);
    ASSERT_TRUE(r.ok) << r.error << "\n" << r.out;
    const std::string eps = (folder / "out.eps").string(), ps = (folder / "out.ps").string();
    ASSERT_TRUE(fs::exists(eps) && fs::exists(ps));
    // rfind with position 0 can match only at the start of the text, so a result of 0 means that
    // the file begins with this header.
    EXPECT_EQ(test_support::ReadFileBytes(eps).rfind("%!PS-Adobe-3.0 EPSF-3.0", 0), 0u);
    for (const std::string& file : {eps, ps}) {
        // The bbox device draws nothing and reports the painted area of each page on standard
        // error, which is why err is read here and not out.
        const std::string boxes = test_support::RunToolCollecting(
            {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=bbox", file}).err;
        size_t pages = 0;
        // Each page adds one such line. The "%%HiResBoundingBox:" line that comes with it does not
        // contain the searched text, so it is not counted twice. Going on from at + 1 steps past
        // the match just found.
        for (size_t at = boxes.find("%%BoundingBox:"); at != std::string::npos; at = boxes.find("%%BoundingBox:", at + 1))
            ++pages;
        // EPS holds the first page alone, so 1 is expected there and 2 for the PostScript of both
        // pages.
        EXPECT_EQ(pages, file == eps ? 1u : 2u) << file << boxes;
    }
    const std::string pdf = (folder / "out.pdf").string();
    // pdftotext needs a PDF, so the PostScript is converted first; a failed conversion ends the
    // test before the text is read.
    ASSERT_EQ(test_support::RunToolCollecting({"ps2pdf", ps, pdf}).exitCode, 0);
    const std::string text = test_support::RunToolCollecting({"pdftotext", pdf, "-"}).out;
    EXPECT_LT(text.find("Alpha page"), text.find("Bravo page")) << text;
    EXPECT_NE(text.find("Bravo page"), std::string::npos) << text;
}

TEST_F(ScriptingDocuments, ReportsMisuseWithTheScriptLine)
{
    struct Case {
        const char* name;
        const char* source;   // the failing statement is on line 3
        const char* message;
    } cases[] = {
        {"closed document", "var d = app.documents.add();\nd.close();\nd.pages;", "the document of the object has been closed"},
        {"closed item", "var d = app.documents.add(); var f = d.pages[0].textFrames.add();\nd.close();\nf.contents = 'x';",
         "the document of the object has been closed"},
        {"removed item", "var f = app.documents.add().pages[0].textFrames.add();\nf.remove();\nf.contents;",
         "the object no longer exists"},
        {"missing file", "\n\napp.open('nothing-here.vdpdoc');", "cannot open " },
        {"untitled save", "var d = app.documents.add();\n\nd.save();", "cannot save Untitled"},
        {"export format", "var d = app.documents.add();\n\nd.exportFile('TIFF', 'x.tif');",
         "exportFile cannot write the format \"TIFF\""},
        {"bad bounds", "var p = app.documents.add().pages[0];\n\np.textFrames.add({geometricBounds: [10, 10, 5]});",
         "geometricBounds needs [top, left, bottom, right]"},
        {"unknown property", "var p = app.documents.add().pages[0];\n\np.textFrames.add({colour: 'red'});",
         "textFrames.add: no property 'colour' to set"},
        {"contents not text", "var p = app.documents.add().pages[0];\n\np.textFrames.add({geometricBounds: [0, 0, 9, 9], contents: 5});",
         "contents needs a text"},
        {"wrong this", "var d = app.documents.add();\nvar page = d.pages[0];\nd.save.call(page);", "save belongs to a document"},
        {"wrong this of a property",
         "var d = app.documents.add();\nvar name = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(d), 'name');\n"
         "name.get.call(d.pages[0]);",
         "name belongs to a document"},
        {"text of a closed document",
         "var d = app.documents.add(); var t = d.pages[0].textFrames.add({contents: 'abc'}).texts[0];\nd.close();\n"
         "t.length;",
         "the document of the object has been closed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same file is overwritten for each case, so a case needs no name that is fit for a
        // file.
        const fs::path script = WriteFile(folder / "misuse.jsx", c.source);
        RunResult r = RunScript(script);
        EXPECT_FALSE(r.ok);
        // The error has to begin with the script's full path and ":3: ", so a message that names
        // another line fails even when its wording is right.
        EXPECT_EQ(r.error.rfind(script.string() + ":3: ", 0), 0u) << r.error;
        EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
        // A statement that fails leaves nothing behind.
        for (const UIDRef& doc : host::OpenDocuments())
            EXPECT_TRUE(host::AllPageItems(doc).empty());
        // The scripts that fail leave their documents open. Closing them here keeps the item check
        // of the next case to its own document. In "contents not text" the bounds are valid and
        // only the contents are refused, yet the page must end without a frame.
        host::CloseAllDocuments();
    }
}

TEST_F(ScriptingDocuments, PlugInsReachPageItemsAndDocuments)
{
    // Writing null clears the note, after which it reads as undefined again. echoValues sends a
    // frame, a document and the application through the plug-in, and === shows that the script
    // gets back the same objects and not new ones for the same target. The last lines test that
    // documents lack the property and that a number is refused.
    const fs::path script = WriteFile(folder / "probe.jsx", R"(
var doc = app.documents.add();
var f = doc.pages[0].textFrames.add({contents: 'x'});
$.writeln(f.probeNote === undefined);
f.probeNote = 'note one';
$.writeln(f.probeNote, f.id);
f.probeNote = null;
$.writeln(f.probeNote === undefined);
var r = app.echoValues(true, 1, 'a', [f, doc, app]);
$.writeln(r[3][0] === f, r[3][1] === doc, r[3][2] === app);
$.writeln('probeNote' in doc ? 'note on documents' : 'no note on documents');
try { f.probeNote = 5; } catch (e) { $.writeln(e.name, e.message); }
)");
    RunResult r = RunScript(script);
    ASSERT_TRUE(r.ok) << r.error << "\n" << r.out;
    const std::vector<UIDRef> docs = host::OpenDocuments();
    ASSERT_EQ(docs.size(), 1u);
    const std::vector<UID> items = host::AllPageItems(docs[0]);
    ASSERT_EQ(items.size(), 1u);
    // The script prints f.id, so the expected output is built from the UID that the host reports
    // for the item.
    const std::string uid = std::to_string(items[0]);
    EXPECT_EQ(r.out, "true\nnote one " + uid +
                         "\ntrue\ntrue true true\nno note on documents\n"
                         "TypeError the property 'probeNote' needs a text\n");
    // The expected journal has six entries: get, put, get, clear and get for the note, then the
    // echo. Neither the "in" test on the document nor the refused value 5 appears, so both are
    // settled before the provider is called.
    std::vector<std::string>* journal = Journal();
    ASSERT_NE(journal, nullptr);
    // The provider saw the frame's own database and UID.
    EXPECT_EQ(*journal, (std::vector<std::string>{"get uid=" + uid, "put uid=" + uid + " note one", "get uid=" + uid,
                                                  "clear uid=" + uid, "get uid=" + uid, "echo on application"}));
}

// A collection is one array per owner that follows the document: one held
// across pages and frames added, removed, moved off the page and undone
// answers item(i) and length as the document is now once read again through
// its owner or its methods, and scripts cannot change it.
TEST_F(ScriptingDocuments, CollectionsFollowAddsRemovesMovesAndUndos)
{
    // The frame b is moved to [-60, -300, -20, -100], wholly above and left of the page, so the
    // page's lists drop to 0. The undos then run backwards: the first returns b, the second
    // returns a ahead of b with its contents, and the next two take away the third and second
    // pages, which leaves pages.length at 1 and second invalid. Objects held in the script keep
    // their identity throughout. At the end push throws a TypeError, while the writes to length
    // and to pages[0] have no effect and raise no error.
    EXPECT_EQ(Output("follow.jsx", R"(
var doc = app.documents.add();
var pages = doc.pages;
var first = pages.item(0);
var frames = first.textFrames;
var a = frames.add({geometricBounds: [36, 36, 80, 300], contents: 'a'});
var b = first.textFrames.add({geometricBounds: [100, 36, 140, 300], contents: 'b'});
$.writeln(pages === doc.pages, frames === first.textFrames, frames.length, frames.item(0) === a, frames[1] === b,
          first.pageItems.length);
var second = pages.add();
$.writeln(pages.length, pages[1] === second, doc.pages.item(1) === second);
var held = doc.pages;
doc.pages.add();
$.writeln(held.item(2).name, held.length, held.item(3));
a.remove();
$.writeln(frames.item(0) === b, frames.length, first.textFrames[0] === b, first.pageItems.length);
b.geometricBounds = [-60, -300, -20, -100];
$.writeln(frames.item(0), first.textFrames.length, first.pageItems.length);
$.writeln(doc.probeUndo(), frames.item(0) === b, frames.length);
$.writeln(doc.probeUndo(), frames.item(0) === a, frames.item(1) === b, frames.length, a.contents);
$.writeln(doc.probeUndo(), doc.probeUndo(), pages.item(1), pages.length, second.isValid, doc.pages[0] === first);
try { pages.push(first); } catch (e) { $.writeln(e.name); }
pages.length = 0;
pages[0] = null;
$.writeln(pages.length, pages[0] === first, Array.isArray(pages), JSON.stringify(doc.pages.map(function (p) { return p.name; })));
)"),
              "true true 2 true true 2\n"
              "2 true true\n"
              "3 3 undefined\n"
              "true 1 true 1\n"
              "undefined 0 0\n"
              "true true 1\n"
              "true true true 2 a\n"
              "true true undefined 1 false true\n"
              "TypeError\n"
              "1 true true [\"1\"]\n");
}

// app.documents and each document's collections across documents: a closed
// document leaves app.documents, and a new one (perhaps at the closed one's
// address) gets collections of its own.
TEST_F(ScriptingDocuments, CollectionsStayApartAcrossDocuments)
{
    // After d1 closes, d2 moves up to index 0 of docs. The arrays held from d1 keep their last
    // content, so oldFrames.length is still 1, but the page in old is no longer valid and
    // old.add() throws. d3 must start with 1 page and 0 frames; if collections were found by the
    // document's address alone, d3 could be given those of d1.
    EXPECT_EQ(Output("across.jsx", R"(
var docs = app.documents;
var d1 = app.documents.add();
var d2 = docs.add();
$.writeln(docs.length, docs.item(0) === d1, docs.item(1) === d2, app.documents === docs);
d2.pages.add();
d1.pages[0].textFrames.add({contents: 'one'});
$.writeln(d1.pages.length, d2.pages.length, d1.pages === d2.pages, d1.pages[0].textFrames.length,
          d2.pages[0].textFrames.length);
var old = d1.pages;
var oldFrames = d1.pages[0].textFrames;
d1.close();
$.writeln(docs.item(0) === d2, docs.length, old.item(0).isValid, oldFrames.length);
try { old.add(); } catch (e) { $.writeln(e.message); }
var d3 = docs.add();
$.writeln(docs.length, docs.item(1) === d3, d3.pages === old, d3.pages.length, d3.pages.item(0).textFrames.length,
          d3.pages[0] === old[0]);
)"),
              "2 true true true\n"
              "1 2 false 1 0\n"
              "true 1 false 1\n"
              "the document of the object has been closed\n"
              "2 true false 1 0 false\n");
}

// The text collections: a text's characters, a frame's texts and tables, a
// table's cells, each kept and each following its owner's changes.
TEST_F(ScriptingDocuments, TextCollectionsFollowTheirOwners)
{
    // itemByRange includes both ends, so 1 to 2 of 'abc' gives 'bc'. Setting the contents replaces
    // the text object: f.texts[0] is no longer t, though the frame still has one text, now of 6
    // characters. Two rows by two columns make 4 cells, so item(3) is the last one, and its
    // contents are read back through the cell's own texts collection.
    EXPECT_EQ(Output("texts.jsx", R"(
var f = app.documents.add().pages[0].textFrames.add({contents: 'abc'});
var t = f.texts[0];
var chars = t.characters;
$.writeln(chars.length, chars.item(2).contents, chars === t.characters, f.texts === f.texts, chars.itemByRange(1, 2).contents);
f.contents = 'abcdef';
$.writeln(f.texts[0].characters.length, f.texts[0] === t, f.texts.length);
var tables = f.tables;
var tb = tables.add({bodyRowCount: 2, columnCount: 2});
$.writeln(tables.length, tables.item(0) === tb, tb.cells.length, tb.cells === tb.cells);
tb.cells.item(3).contents = 'last';
$.writeln(tb.cells.item(3).texts[0].contents, tb.cells[3].texts.length);
)"),
              "3 c true true bc\n"
              "6 false 1\n"
              "1 true 4 true\n"
              "last 1\n");
}
