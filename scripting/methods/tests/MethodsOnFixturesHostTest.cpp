// The remaining script methods on real fixtures, run as scripts in the real
// host with the real plug-ins: links on a story and the link walk, link data
// and look-ups over the sample data (Python's csv module as the oracle),
// record definitions through export and import, asset folders, the tags
// report read by jq, URLs fetched by libcurl from python3's http.server
// (by the test receiver and by the URL service plug-in), status posts of the
// job-queue plug-in, the outside label, SQL and HTTP modules, object names
// through save and reopen, alerts with queued answers, preferences across a
// restart, and the layout plug-ins.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/ModuleBus.h"
#include "platform/host/Documents.h"
#include "platform/host/HostCommands.h"
#include "platform/host/Selections.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ICommand.h"
#include "platform/sdk/IDocumentLayer.h"
#include "platform/sdk/ILayerList.h"
#include "platform/sdk/ILayerUtils.h"
#include "platform/sdk/IPageItemAdornmentList.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/ITextStrands.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/Utils.h"
#include "platform/sdk/WideString.h"
#include "tests/plugins/BusStubs.h"
#include "tests/plugins/RequestRecorder.h"
#include "scripting/methods/tests/ScriptCaseHost.h"
#include "tests/support/HostFixture.h"
#include "tests/support/PascalStrings.h"
#include "tests/support/ScriptRequests.h"
#include "tests/support/SourceFixtures.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ToolRunner.h"

namespace {

namespace fs = std::filesystem;

// The source tree's sample is read from here and copied by CopySample into the test's own folder,
// so scripts that open, link or save it work on the copy.
const fs::path kSampleFolder = fs::path(VDP_SOURCE_DIR) / "samples" / "merge";

using scriptcases::Case;
using scriptcases::Print;

// Gives the path as a JavaScript string literal between apostrophes. Nothing is escaped, so a path
// with an apostrophe or a backslash would end or change the literal, and the script would fail to
// parse or name another file.
std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }
// Builds the JSON form of an expected answer. A caller whose message holds quotes writes them
// already escaped, as the doubled-name test does, since the answers compared are the text that
// JSON.stringify prints.
std::string Json(const std::string& s) { return "\"" + s + "\""; }   // for texts without quotes or backslashes

// Shared ground of these tests. The base class gives the folder root, the in-process host, Start,
// RunCases and Outcome; this class adds the sample merge, script text that opens it, and a
// separate vdphost for calls that could block. A test prepares its files first and calls Start
// after them, because the definitions are read when the host starts.
class FixtureMethodsHost : public scriptcases::ScriptCaseHost {
protected:
    FixtureMethodsHost() : ScriptCaseHost("scriptlink-fixtures") {}

    // The sample merge's files in the test's folder and its definitions
    // where the engine reads them at start-up, with more text after them.
    fs::path CopySample(const std::string& moreDefinitions = "")
    {
        // The return value is the folder of the copies, where catalog.vdoc, the data files and the
        // pictures lie side by side. The asset look-up depends on that: it expects swatch-1.png to
        // be found in this same folder.
        const fs::path folder = root / "sample";
        // The copy is flat: a subfolder of the sample is passed over, and what is in it does not
        // reach the test.
        for (const auto& e : fs::directory_iterator(kSampleFolder))
            if (e.is_regular_file())
                test_support::WriteFileInFolders(folder / e.path().filename(),
                                                 test_support::ReadFileBytes(e.path()));
        // Definitions are appended after the sample's own in one file, so "Catalog" stays
        // available whatever a test adds. Because the engine reads this file at start-up, a call
        // made after Start would not change the definitions in use.
        test_support::WriteFileInFolders(
            root / "Application Data" / "Tarnell" / "Vellanix" / "Record Definitions",
            test_support::ReadFileBytes(kSampleFolder / "catalog-definitions.txt") + moreDefinitions);
        return folder;
    }

    // The sample's definition once more, under another name and with one
    // setting's text replaced.
    static std::string SampleDefinitionAs(const std::string& name, const std::string& from, const std::string& to)
    {
        // Works on a fresh copy of the text at each call, so several variants can be joined in one
        // file, as the doubled-name test does with three.
        std::string text = test_support::ReadFileBytes(kSampleFolder / "catalog-definitions.txt");
        // The 9 is the length of "Catalog" with its two quotes, 7 + 2. If the sample no longer
        // holds this text, find gives npos and replace throws std::out_of_range, so a changed
        // sample stops the test here instead of leaving an unrenamed definition.
        text.replace(text.find("\"Catalog\" recordDefinition"), 9, "\"" + name + "\"");
        // The first match alone is replaced. Passing the same text as from and to leaves the
        // setting as it is and so makes a plain renamed copy, but the text must still be present
        // or replace throws.
        text.replace(text.find(from), from.size(), to);
        return text;
    }

    // Opens the sample document and makes the sample data current.
    std::string SampleSession(const fs::path& sample)
    {
        // Returns script text and runs nothing itself. The order counts: the document is opened
        // and initialised, then tied to its definition by name, and the data file comes last
        // because it is read under the definition chosen. The variable doc stays for the code that
        // follows.
        return "var doc = app.open(" + Quoted(sample / "catalog.vdoc") +
               "); app.InitializeMerge(doc); app.UpdateDocumentSetup({pnam: 'Catalog', docu: doc}); "
               "app.SetDataFile(" + Quoted(sample / "catalog.csv") + ");\n";
    }

    // A folder of links to the named plug-ins, for a vdphost of its own.
    fs::path PlugInFolder(std::initializer_list<const char*> names)
    {
        // The folder holds links instead of copies, so the child loads the same built plug-ins as
        // the other tests. A second call in one test with a name already linked would throw, since
        // create_symlink does not replace an existing entry.
        const fs::path folder = root / "plug-ins";
        fs::create_directories(folder);
        for (const char* name : names)
            fs::create_symlink(fs::path(VDP_PLUGIN_DIR) / name, folder / name);
        return folder;
    }

    // `script` run by a vdphost child with a deadline, since a FIFO's open
    // would wait for its writer for good.
    test_support::ToolRun RunInChildHost(const fs::path& plugIns, const fs::path& script)
    {
        // Two deadlines are nested: vdphost gets 200 seconds of its own, and the timeout tool
        // kills it at 240 if that did not end it. KILL cannot be caught or ignored, so a host
        // stuck in a blocking open still goes away, and the non-zero exit code then fails the test
        // instead of hanging the run. The program is looked for in the bin folder beside the
        // plug-in folder.
        return test_support::RunToolCollecting(
            {"timeout", "-s", "KILL", "240", (fs::path(VDP_PLUGIN_DIR).parent_path() / "bin" / "vdphost").string(),
             "--base", root.string(), "--plugins", plugIns.string(), "--timeout", "200", "run", script.string()},
            test_support::ToolErrors::Collect, {{}, true});
    }
};

// ---- links ------------------------------------------------------------------

TEST_F(FixtureMethodsHost, LinksTagAStoryAndTheWalkVisitsEachOnce)
{
    // The definitions are needed although no sample document is opened here: the last case selects
    // "Catalog" for the new document and counts its variable links.
    CopySample();
    Start({"vdpcore.so", "slugtags.so"});
    UIDRef doc;
    ASSERT_EQ(host::NewDocument(&doc), kSuccess);
    const UID page = host::PageUID(doc, 0);
    // The ranges below are offsets into this text of 22 characters: Alpha is 0 to 5, beta 6 to 10,
    // gamma 11 to 16 and delta 17 to 22, with the end not included. A range of 17 to 40 therefore
    // runs past the story.
    const UID frame = host::CreateTextFrame(doc, page, PMRect(20, 20, 300, 200), u"Alpha beta gamma delta");
    // This second frame takes no text. It is f[1] in the scripts and carries the page-item link of
    // the last cases.
    host::CreateGraphicFrame(doc, page, PMRect(20, 220, 120, 320));
    (void)frame;
    // Relies on the order of creation: f[0] is the text frame, whose story is s, and f[1] the
    // graphic frame.
    const std::string items = "var f = app.documents[0].allPageItems; var s = f[0].texts[0];\n";
    // Each mode tags and walks its own links: the price methods first, then
    // the merge methods over the same text.
    struct Mode {
        // The names of the two methods of one mode, put into the script text, so that one list of
        // cases serves both modes.
        const char* add;
        const char* next;
    } modes[] = {{"AddTarifexTextVariableLink", "GetNextTarifexTextVariableLink"},
                 {"AddTextVariableLink", "GetNextTextVariableLink"}};
    // The second round runs over text that the first has already tagged at the same three ranges.
    // Its walk must again give three links and not six, which shows that a mode's walk passes over
    // the other mode's links.
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.add);
        // The object literal is left open on purpose; each case closes it with its own from and
        // to. Key and name are the same for each link, so the walk can tell them apart by their
        // text and place alone.
        const std::string add = std::string("app.") + m.add + "({in: s, SeKy: 'k', VrLN: 'Name', ";
        const std::string next = std::string("app.") + m.next;
        const std::string failed = std::string("error: Error: ") + m.add + " failed with error -1";
        // The cases build on one another. The first and the fifth make three links, and the
        // refused ranges between them must leave none, or the walk would list more. The walk reads
        // a link's text, start and end from r[13] to r[15] and goes on from that end: 0, then 5,
        // 10 and 22, where the answer turns to 1. The bound of 10 ends the loop even if the
        // position did not advance.
        RunCases({
            {"the first five characters", Print(add + "from: 0, to: 5})"), "[0]\n"},
            {"an empty range", add + "from: 6, to: 6});", failed},
            {"a range that ends before it starts", add + "from: 10, to: 6});", failed},
            {"a range past the story", add + "from: 17, to: 40});", failed},
            {"two more", Print("[" + add + "from: 6, to: 10}), " + add + "from: 17, to: 22})]"), "[[0],[0]]\n"},
            {"bounds of an unknown kind", Print(next + "({ZqOb: f[0], AgCo: 5})[0]"), "-6077\n"},
            {"backwards from the start", Print(next + "({ZqOb: f[0], AgBd: true})[0]"), "1\n"},
            {"the walk, each link once",
             "var seen = [], at = 0, r;\n"
             "while ((r = " + next + "({ZqOb: f[0], AgSp: at}))[0] == 0 && seen.length < 10) {\n"
             "  seen.push([r[13], r[14], r[15]]); at = r[15]; }\n" +
                 Print("[seen, r[0]]"),
             "[[[\"Alpha\",0,5],[\"beta\",6,10],[\"delta\",17,22]],1]\n"},
        }, items);
    }
    // The auxiliary keys go in as 'a1,b2' and come back as "a1, b2", so a caller that compares
    // them must expect the blank after the comma. Without a name or an index, GetVariableLinkInfo
    // answers with the number of variable links in its sixth element, 10 for "Catalog".
    RunCases({
        {"a page item's link joins its auxiliary keys",
         Print("[app.AddTarifexObjectVariableLink({ZqOb: f[1], SeKy: '7', VrLN: 'Picture', AuxK: 'a1,b2', "
               "PlNt: 'n1'}), app.GetTarifexObjectVariableLink(f[1])]"),
         "[[0],[0,\"Picture\",\"7\",\"\",\"\",\"\",\"n1\",\"\",\"\",\"a1, b2\",\"1\",0,false]]\n"},
        {"no name and no index: the count of variable links",
         "app.UpdateDocumentSetup({pnam: 'Catalog', docu: app.documents[0]});" +
             Print("app.GetVariableLinkInfo().slice(0, 6)"),
         "[0,\"\",0,0,1,10]\n"},
    }, items);
}

// ---- link data and look-ups ----------------------------------------------------

// What the engine's look-up answers, worked out by Python's csv module from
// the data file: records numbered from 1 (from the second with skipFirst),
// values compared without case, each value once with unique.
std::string LookupOracle(const fs::path& csvFile, const std::string& select, const std::string& text,
                         const std::string& result, bool skipFirst, bool unique)
{
    // The header row is itself record 1 unless it is skipped. Record 2 of the sample is Crimson
    // Chair in Lyon, so a search for LYON lists it with the number 2, and with skipFirst it would
    // be number 1. An empty search text matches each row. The compact separators and
    // ensure_ascii=False make the line equal to what JSON.stringify prints, and print adds the
    // newline the cases expect.
    static const char* const kOracle = R"(
import csv, json, sys
path, select, text, result, skip, unique = sys.argv[1:7]
rows = list(csv.reader(open(path, encoding="utf-8", newline="")))
head = rows[0]
found = []
for n, row in enumerate(rows[1:] if skip == "1" else rows, start=1):
    if text and row[head.index(select)].casefold() != text.casefold():
        continue
    value = row[head.index(result)]
    if unique == "1" and any(v.casefold() == value.casefold() for v, _ in found):
        continue
    found.append((value, n))
out = [0, len(found)]
for v, n in found:
    out += [v, n]
print(json.dumps(out, ensure_ascii=False, separators=(",", ":")))
)";
    std::string out;
    // EXPECT is used because the function returns a value, and gtest's ASSERT macros work in void
    // functions only. If python3 fails, the output stays short and the case that compares with it
    // fails as well.
    EXPECT_EQ(test_support::RunTool({"python3", "-c", kOracle, csvFile.string(), select, text, result,
                                     skipFirst ? "1" : "0", unique ? "1" : "0"},
                                    &out),
              0);
    return out;
}

TEST_F(FixtureMethodsHost, LinkDataLookupsAndKeyChangesReadTheSampleData)
{
    // The sample's definition once more, over a data file in the system's
    // single-byte encoding.
    const fs::path sample = CopySample(SampleDefinitionAs("Roman", "1 dataType", "0 dataType"));
    Start({"vdpcore.so", "slugtags.so"});
    // This file is chosen for its known size: the engine counts 37 records in it, the header line
    // included, so record numbers run from 1 to 37.
    const fs::path data = sample / "catalog-36.csv";
    // The same steps as SampleSession, written out because they name this data file and not
    // catalog.csv.
    const std::string session = "var doc = app.open(" + Quoted(sample / "catalog.vdoc") +
                                "); app.InitializeMerge(doc); app.UpdateDocumentSetup({pnam: 'Catalog', docu: doc}); "
                                "app.SetDataFile(" + Quoted(data) + ");\n";
    // Numbers 0 and 38 lie just outside the range 1 to 37 and answer -6042. The third element of a
    // data answer is the length in bytes, not characters: "Zürich" has six letters but counts 7,
    // as ü takes two bytes in UTF-8. Where a look-up finds something, the expected text comes from
    // LookupOracle, so no list of matches is kept here by hand.
    RunCases({
        {"the count of records", Print("app.SetDataFile(" + Quoted(data) + ")"), "[0,37]\n"},
        {"one record's data", Print("app.GetLinkData(2, 'Name')"), "[0,\"Crimson Chair\",13,\"\"]\n"},
        {"past the count", Print("app.GetLinkData(38, 'Name')"), "[-6042,\"\",0,\"\"]\n"},
        {"below 1", Print("app.GetLinkData(0, 'Name')"), "[-6042,\"\",0,\"\"]\n"},
        {"under its second name", Print("app.GetLinkDataItem(2, 'City')"), "[0,\"Lyon\",4,\"\"]\n"},
        {"no such extraction record", Print("app.GetLinkData(2, 'Colour')"), "[-6006,\"\",0,\"\"]\n"},
        {"in the price mode", Print("app.GetTarifexLinkData(5, 'Picture')"), "[0,\"swatch-1.png\",12,\"\"]\n"},
        {"the asset the data names", Print("app.GetLinkData({ZPli: 5, ZPln: 'Picture', ZPfs: true})"),
         "[0,\"swatch-1.png\",12," + Json((sample / "swatch-1.png").string()) + "]\n"},
        {"UTF-8 data as the file has it", Print("app.GetLinkData(3, 'City')"), "[0,\"Zürich\",7,\"\"]\n"},
        {"UTF-8 data under the second name", Print("app.GetLinkDataItem(3, 'City')"), "[0,\"Zürich\",7,\"\"]\n"},
        {"by key, a rule set without the rules plug-in",
         Print("app.GetTarifexLinkDataByKey({VXsk: '102', ZPln: 'City', ZPrl: 'Plain'})"),
         "[0,\"Zürich\",7,\"\"]\n"},
        {"by key, a search criteria the definition lacks",
         Print("app.GetTarifexLinkDataByKey({VXsk: '102', ZPln: 'City', VXsc: 'Nope'})"), "[-6029,\"\",0,\"\"]\n"},
        {"a city, other case", Print("app.LookupFieldValue({Vxsl: 'City', Vxst: 'LYON', Vxrl: 'Name'})"),
         LookupOracle(data, "City", "LYON", "Name", false, false)},
        {"the header left out", Print("app.LookupFieldValue({Vxsl: 'City', Vxst: 'porto', Vxrl: 'Price', pSFR: true})"),
         LookupOracle(data, "City", "porto", "Price", true, false)},
        {"case counts", Print("app.LookupFieldValue({Vxsl: 'City', Vxst: 'LYON', Vxrl: 'Name', Vxcs: true})"),
         "[0,0]\n"},
        {"no value record of that name", Print("app.LookupFieldValue({Vxsl: 'City', Vxst: 'Lyon', Vxrl: 'Ean'})"),
         "[-6074,0]\n"},
        {"every record, each picture once",
         Print("app.LookupFieldValue({Vxsl: 'City', Vxrl: 'Picture', pSFR: true, Vxuo: true})"),
         LookupOracle(data, "City", "", "Picture", true, true)},
    }, session);

    // Single-byte data reads as the system's characters: 0x9F is a u with
    // diaeresis there, 0xA5 a bullet.
    test_support::WriteFileInFolders(sample / "roman.csv",
                                     "Id,Name,City\n101,Bench \xA5 2,Z\x9Frich\nZ\x9F" "1,Stool,Gent\n");
    // The text arrives in the script as Unicode while the length still counts the file's bytes:
    // "Zürich" is 6 here against 7 in the UTF-8 file, and "Bench • 2" is 9. A key takes the
    // opposite way, so 'Zü1' has to match the bytes Z, 0x9F, 1. In the data above, that literal is
    // split before the 1 because a C++ hex escape takes in each hex digit that follows it. A key
    // the encoding cannot express answers like a key without a record.
    RunCases({
        {"a single-byte city", Print("app.GetLinkData(2, 'City')"), "[0,\"Zürich\",6,\"\"]\n"},
        {"a single-byte name", Print("app.GetLinkData(2, 'Name')"), "[0,\"Bench • 2\",9,\"\"]\n"},
        {"a key the system's characters hold",
         "app.UpdateTarifexDocumentSetup({pnam: 'Roman', docu: doc});" +
             Print("app.GetTarifexLinkDataByKey({VXsk: 'Zü1', ZPln: 'Name'})"),
         "[0,\"Stool\",5,\"\"]\n"},
        {"a key they cannot hold", Print("app.GetTarifexLinkDataByKey({VXsk: '日本', ZPln: 'Name'})"),
         "[-6042,\"\",0,\"\"]\n"},
    }, "var doc = app.open(" + Quoted(sample / "catalog.vdoc") +
           "); app.InitializeMerge(doc); app.UpdateDocumentSetup({pnam: 'Roman', docu: doc}); "
           "app.SetDataFile(" + Quoted(sample / "roman.csv") + ");\n");

    // A frame link and a text link on one text frame: both change.
    UIDRef doc;
    // The sample document opened by the scripts is still open, which makes this new one
    // app.documents[1].
    ASSERT_EQ(host::NewDocument(&doc), kSuccess);
    host::CreateTextFrame(doc, host::PageUID(doc, 0), PMRect(20, 20, 300, 200), u"Alpha beta");
    // One call changes the key of the frame's own link and of the link in its text, hence the 2 in
    // its answer. Both are then read back through different methods, as they are stored in
    // different places. The last case has no label plug-in loaded to take the request, and the
    // method turns the -1708 into a script error.
    RunCases({
        {"both links of the frame",
         "var f = app.documents[1].allPageItems[0];\n"
         "app.AddObjectVariableLink({ZqOb: f, SeKy: '101', VrLN: 'Name'});\n"
         "app.AddTextVariableLink({in: f.texts[0], from: 0, to: 5, SeKy: '101', VrLN: 'City'});\n" +
             Print("[app.ChangeItemSearchKey({AObj: f, SKey: '104'}), app.GetObjectVariableLink(f)[2], "
                   "app.GetNextTextVariableLink({ZqOb: f})[2]]"),
         "[[0,2],\"104\",\"104\"]\n"},
        {"the label module missing", "app.GetItemFieldData({ZqOb: app.documents[1].allPageItems[0]});",
         "error: Error: GetItemFieldData failed with error -1708"},
    });
}

// A data file whose lines end in CR LF, as spreadsheets write them, reads
// under the sample's definition (which reads by LF) as the same records as
// the sample: the CR is the line end's, never the last field's, as Python's
// csv module reads the file.
TEST_F(FixtureMethodsHost, LinesEndingInCrLfReadAsTheirRecords)
{
    // The plain sample definition is kept, which splits records at LF. With such a definition the
    // CR before the LF is the byte that could end up in the last field.
    const fs::path sample = CopySample();
    Start({"vdpcore.so", "slugtags.so"});
    std::string crlf;
    // Puts a CR before each LF and copies the other bytes as they are, so the records themselves
    // stay equal to the sample's.
    for (const char c : test_support::ReadFileBytes(sample / "catalog-36.csv"))
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    test_support::WriteFileInFolders(sample / "crlf.csv", crlf);
    // Opening with newline="" hands the CR LF pairs to the csv module untranslated, and it takes
    // them as line ends. rows[1:4] are records 2 to 4, r[7] is the last of the eight fields, and
    // its length is counted in UTF-8 bytes as the engine counts it. A CR left in the field would
    // show up both in the text and as a length one too high.
    static const char* const kOracle = R"(
import csv, json, sys
rows = list(csv.reader(open(sys.argv[1], encoding="utf-8", newline="")))
print(json.dumps([[0, len(rows)], [[0, r[7], len(r[7].encode()), ""] for r in rows[1:4]], [0, rows[-1][1]]],
                 ensure_ascii=False, separators=(",", ":")))
)";
    std::string expected;
    ASSERT_EQ(test_support::RunTool({"python3", "-c", kOracle, (sample / "crlf.csv").string()}, &expected), 0);
    // The three parts match the oracle's: the count with the header, the last field of three
    // records, and the name found under key 136, which is the last row's. The barcode column is
    // used because it stands last on the line, next to the CR.
    RunCases({{"the count, the last field of records 2 to 4, a key's record",
               Print("[app.SetDataFile(" + Quoted(sample / "crlf.csv") + "), [2, 3, 4].map(function (n) { "
                     "return app.GetLinkData(n, '_ZPX_BARCODE_EAN13_'); }), "
                     "app.GetTarifexLinkDataByKey({VXsk: '136', ZPln: 'Name'}).slice(0, 2)]"),
               expected}},
             "var doc = app.open(" + Quoted(sample / "catalog.vdoc") +
                 "); app.InitializeMerge(doc); app.UpdateDocumentSetup({pnam: 'Catalog', docu: doc});\n");
}

// Two definitions that answer to one name, written so or made so by names
// cut at 31 characters: the name stands for neither, so the data file is
// refused with the name said, where a script reads it; a cut name is said
// when the definitions are read, and a long name finds no definition.
TEST_F(FixtureMethodsHost, ADoubledDefinitionNameIsSaidAndStandsForNeither)
{
    // Called for the sample's files; the definitions it writes are replaced below, before the host
    // starts.
    const fs::path sample = CopySample();
    const std::string europe = "Catalogue of the spring season 2026 Europe", asia = "Catalogue of the spring season 2026 Asia";
    // The first 31 characters are "Catalogue of the spring season " with the closing blank. The
    // year and the region fall away, so both long names become the same one.
    const std::string cut = europe.substr(0, 31);
    // Takes the place of the file that CopySample wrote. The added "Catalog" differs in its key
    // field, so picking one of the two in silence could give wrong records. The two long names
    // pass the same text as from and to, which changes their name and nothing else.
    test_support::WriteFileInFolders(root / "Application Data" / "Tarnell" / "Vellanix" / "Record Definitions",
                                     test_support::ReadFileBytes(kSampleFolder / "engine-definitions.txt") +
                                         SampleDefinitionAs("Catalog", "\"Id\" keyField", "\"Name\" keyField") +
                                         SampleDefinitionAs(europe, "\"Id\" keyField", "\"Id\" keyField") +
                                         SampleDefinitionAs(asia, "\"Id\" keyField", "\"Id\" keyField"));
    Start({"vdpcore.so", "slugtags.so"});
    // Looked for before any script runs, as the cut is reported while the definitions are read,
    // that is during Start.
    bool saidCut = false;
    for (const AlertRecord& a : AlertLog::Records())
        saidCut = saidCut || a.text.find("name is longer than 31 characters and was cut") != std::string::npos;
    EXPECT_TRUE(saidCut);
    // Leaves out the choice of a definition, which the cases make themselves through setup below.
    const std::string session = "var doc = app.open(" + Quoted(sample / "catalog.vdoc") + "); app.InitializeMerge(doc);\n";
    const std::string refused = ", so neither can stand for the name: give each a name of its own.";
    // Returns an expression without a semicolon, so that it can stand as an element of the array a
    // case prints.
    const auto setup = [&](const std::string& name) {
        return "app.UpdateDocumentSetup({pnam: '" + name + "', docu: doc})";
    };
    const std::string data = "app.SetDataFile(" + Quoted(sample / "catalog-36.csv") + ")";
    // Choosing a doubled name still answers 0; it is the data file, and then the merge session,
    // that are refused with -6002. The uncut names fail earlier, at the setup, because no
    // definition has them any more. The quotes inside the messages carry a backslash because the
    // answer is compared as JSON text.
    RunCases({
        {"a name written twice",
         Print("[" + setup("Catalog") + ", " + data + ", app.GetSessionError(0), app.StartMergeSession()]"),
         "[[0],[-6002,0],[0,3,0,\"\"," + Json("Two record definitions are named \\\"Catalog\\\"" + refused) +
             "],[-6002]]\n"},
        {"two long names cut alike",
         Print("[" + setup(asia) + ", " + setup(europe) + ", " + setup(cut) + ", " + data + ", app.GetSessionError(0)]"),
         "[[-6002],[-6002],[0],[-6002,0],[0,3,0,\"\"," +
             Json("Two record definitions are named \\\"" + cut +
                  "\\\" (as many characters as a name keeps: the name in the file may be longer, cut here)" + refused) +
             "]]\n"},
    }, session);
}

// A data file the engine refuses says why in the session's log, its error
// list and its logged errors (GetSessionError), beside the request's answer.
TEST_F(FixtureMethodsHost, ARefusedDataFileSaysWhyInTheLogAndTheSessionErrors)
{
    // The sample's definition once more, with its text in quotes.
    const fs::path sample =
        CopySample(SampleDefinitionAs("Quoted", "FALSE \"\" textQualifier", "TRUE \"\\\"\" textQualifier"));
    Start({"vdpcore.so", "slugtags.so"});
    // FF FE is the byte order mark of little-endian UTF-16. The loop then writes each ASCII
    // character as its own byte followed by a zero byte.
    std::string utf16 = "\xFF\xFE";
    for (const char c : std::string("Id,Name\n101,Chair\n"))
        utf16 += std::string{c, '\0'};
    std::string wide = "Id,Name\n";
    // 100,000 fields on one line, far beyond the 1,500 that the message names, so the limit is met
    // well before the line ends.
    for (int i = 0; i < 100000; ++i)
        wide += "x,";
    test_support::WriteFileInFolders(sample / "utf16.csv", utf16);
    // The quote opens on the file's second line, the one the message calls record 1. It is not
    // closed again, so the rest of the file belongs to that field.
    test_support::WriteFileInFolders(sample / "quote.csv", "Id,Name\n101,\"Chair\n102,Bench\n");
    test_support::WriteFileInFolders(sample / "wide.csv", wide + "\n");
    fs::create_directories(sample / "folder.csv");
    // The table ties a file to the number expected in the session's error list and to the exact
    // sentence expected both in the log and from GetSessionError.
    const struct {
        const char* file;
        const char* errorCode;   // in the session's error list
        std::string logged;      // the log's last line
    } cases[] = {
        {"utf16.csv", "206", "The data file " + (sample / "utf16.csv").string() +
                                 " is UTF-16 text; save it as UTF-8 or 8-bit text to use it."},
        {"quote.csv", "209", "A quoted field of the data file is not closed before the end of the file; it "
                             "begins in record 1."},
        {"wide.csv", "67", "A record of the data file has more than 1,500 fields."},
        {"folder.csv", "205", "The data file could not be opened. " + (sample / "folder.csv").string() +
                                  " is a folder, not a data file."},
        {"missing.csv", "205", "The data file could not be opened. " + (sample / "missing.csv").string() +
                                   " does not exist."},
        // A file whose every read fails (the system says its size is 0).
        {"/proc/self/mem", "211", "The data file could not be read: Input/output error (/proc/self/mem)."},
        {"/proc/self/status", "211", "The data file could not be read: its size reads 0, yet it holds bytes, as a "
                                     "file the system makes while it is read (/proc/self/status)."},
    };
    int n = 0;
    // The two /proc paths work with sample / c.file as well: joining a path with an absolute one
    // gives the absolute one, so sample drops out.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // A log of its own for each case, so the last line read below cannot come from the case
        // before.
        const fs::path log = root / ("log-" + std::to_string(n++) + ".txt");
        // The log is set before the data file is given, or the refusal would not be written to it.
        // The list at places 20 to 29 of the status must hold the number, and GetSessionError(1)
        // answering -6052 shows that the refusal was logged once and not twice.
        RunCases({{"the answer, the cause in the error list and its text as the session's logged error",
                   "app.SetLogFile(" + Quoted(log) + ");\n" +
                       Print("[app.SetDataFile(" + Quoted(sample / c.file) +
                             "), app.GetMergeSessionStatus().slice(20, 30).indexOf(" + c.errorCode +
                             ") >= 0, app.GetSessionError(0), app.GetSessionError(1)[0]]"),
                   "[[-6017,0],true,[0,3,0,\"\"," + Json(c.logged) + "],-6052]\n"}},
                 "var doc = app.open(" + Quoted(sample / "catalog.vdoc") +
                     "); app.InitializeMerge(doc); app.UpdateDocumentSetup({pnam: 'Quoted', docu: doc});\n");
        std::string text = test_support::ReadFileBytes(log);
        // Stops the case here if nothing was logged, since pop_back on an empty string is
        // undefined.
        ASSERT_FALSE(text.empty());
        text.pop_back();   // the last line's CR
        // Lines end in CR, so with the final CR removed the last line starts after the last CR
        // left. With a single line rfind gives npos, and npos + 1 is 0, which takes the whole
        // text.
        EXPECT_EQ(text.substr(text.rfind('\r') + 1), c.logged) << text;
    }
    // An empty file opens, with no records: said in the log all the same.
    test_support::WriteFileInFolders(sample / "empty.csv", "");
    const fs::path log = root / "log-empty.txt";
    // An empty file counts as opened: the answer is 0 with 0 records and not the -6017 of a
    // refusal. The log line is what tells the user why nothing will be merged.
    RunCases({{"no records", "app.SetLogFile(" + Quoted(log) + ");\n" +
                                 Print("app.SetDataFile(" + Quoted(sample / "empty.csv") + ")"),
               "[0,0]\n"}},
             "var doc = app.open(" + Quoted(sample / "catalog.vdoc") +
                 "); app.InitializeMerge(doc); app.UpdateDocumentSetup({pnam: 'Quoted', docu: doc});\n");
    EXPECT_NE(test_support::ReadFileBytes(log).find("The data file " + (sample / "empty.csv").string() +
                                                    " holds no records."),
              std::string::npos);
}

// The uses of each variable link in the sample document: a text record's
// tagged runs and text frames, any other record's other frames.
TEST_F(FixtureMethodsHost, VariableLinkUsesAreCountedInTheSample)
{
    const fs::path sample = CopySample();
    Start({"vdpcore.so", "slugtags.so"});
    // Builds one query by name; the sixth element of its answer is the count. The argument count
    // is script text, "true" or "false", and says whether the uses are to be counted; with "false"
    // the element stays 0.
    auto uses = [](const std::string& name, const char* count) {
        return Print("app.GetVariableLinkInfo({VrLN: '" + name + "', VrLU: " + count + ", docu: doc})[5]");
    };
    // The first case ties three numbers together: 10 link records, 11 uses summed over them, and
    // the 11 links that InitializeMerge reports. Name is used twice, which is why there is one
    // more use than there are records. A use counted under two records, or under none, would break
    // the sum.
    RunCases({
        {"every record's uses add up to the session's links",
         "var n = app.GetVariableLinkInfo()[5], sum = 0;\n"
         "for (var i = 0; i < n; ++i) sum += app.GetVariableLinkInfo({VrLI: i, VrLU: true, docu: doc})[5];\n" +
             Print("[n, sum, app.InitializeMerge(doc)[1]]"),
         "[10,11,11]\n"},
        {"Name: a text frame and a tagged run", uses("Name", "true"), "2\n"},
        {"City: a text frame", uses("City", "true"), "1\n"},
        {"Id: the text frame under the Code 128", uses("Id", "true"), "1\n"},
        {"Note: a tagged run", uses("Note", "true"), "1\n"},
        {"Price: a tagged run", uses("Price", "true"), "1\n"},
        {"Picture: a picture frame", uses("Picture", "true"), "1\n"},
        {"Sheet: a PDF frame", uses("Sheet", "true"), "1\n"},
        {"a bar code's text frame", uses("_ZPX_BARCODE_EAN13_", "true"), "1\n"},
        {"uses not asked for", uses("Name", "false"), "0\n"},
    }, SampleSession(sample));
}

// The label module's fields of page items: set by the test, or added by a
// script, and read back four at a time.
TEST_F(FixtureMethodsHost, LabelFieldsOfPageItemsAreReadAndAdded)
{
    Start({"labelmodule.so"});
    using SetPairsFn = void (*)(const void*, uint32_t, const char* const*, int32_t);
    // The cast checks nothing, so SetPairsFn has to match the function's real signature in the
    // plug-in; a change there must be made here too. A name that is not exported is caught by the
    // ASSERT that follows.
    auto setPairs = reinterpret_cast<SetPairsFn>(Symbol("labelmodule.so", "LabelModuleSetPairs"));
    ASSERT_NE(setPairs, nullptr);
    UIDRef doc;
    ASSERT_EQ(host::NewDocument(&doc), kSuccess);
    // This frame is f[0] in the scripts and gets fields directly from the test; the next one is
    // f[1] and starts with none.
    const UID labelled = host::CreateTextFrame(doc, host::PageUID(doc, 0), PMRect(20, 20, 300, 200), u"a");
    host::CreateTextFrame(doc, host::PageUID(doc, 0), PMRect(20, 220, 300, 400), u"b");
    // A flat list of name and value by turns, so its ten strings make the 5 pairs passed below.
    // The fifth pair is there to show that the answer stops after four texts.
    const char* const pairs[] = {"Name", "Ada", "City", "Gent", "Zip", "9000", "Country", "BE", "Extra", "x"};
    setPairs(doc.db, labelled, pairs, 5);
    // f[1] answers -1 while it has no field, and 0 with empty texts once a script has added one,
    // since an added field has no value yet. The last case reads f[0] again to show that the
    // refused calls on the way left its values alone.
    RunCases({
        {"the first four texts", Print("app.GetItemFieldData(f[0])"), "[0,\"Ada\",\"Gent\",\"9000\",\"BE\"]\n"},
        {"an item without fields", Print("app.GetItemFieldData(f[1])"), "[-1,\"\",\"\",\"\",\"\"]\n"},
        {"a field added twice, kept once",
         Print("[app.AddItemTextField({FTob: f[1], FTid: 'Size', FTft: 1}), "
               "app.AddItemTextField({FTob: f[1], FTid: 'Size', FTft: 2, FTfn: 'Mono', FTfs: 3}), "
               "app.GetItemFieldData(f[1])]"),
         "[[0],[0],[0,\"\",\"\",\"\",\"\"]]\n"},
        {"a field without a name", Print("app.AddItemTextField({FTob: f[0], FTid: '', FTft: 1})"), "[1]\n"},
        {"no item", Print("app.AddItemTextField({FTob: app, FTid: 'Size', FTft: 1})"), "[1]\n"},
        // The type and size go less one: the lowest int32 has no predecessor.
        {"a type of -2147483648", "app.AddItemTextField({FTob: f[1], FTid: 'Size', FTft: -2147483648});",
         "error: Error: AddItemTextField: a value has the wrong type (error 23554)"},
        {"a size of -2147483648", "app.AddItemTextField({FTob: f[1], FTid: 'Size', FTft: 1, FTfs: -2147483648});",
         "error: Error: AddItemTextField: a value has the wrong type (error 23554)"},
        {"the others unchanged", Print("app.GetItemFieldData(f[0])"), "[0,\"Ada\",\"Gent\",\"9000\",\"BE\"]\n"},
    }, "var f = app.documents[0].allPageItems;\n");
}

// A FIFO or a device given as a data file or as definitions to import is
// refused at once: vdphost (a child with a deadline, since a FIFO's open
// would wait for its writer for good) answers every call, and a data file
// after them still opens.
TEST_F(FixtureMethodsHost, WhatIsNotARegularFileIsRefusedAsDataOrDefinitions)
{
    const fs::path sample = CopySample();
    const fs::path fifo = root / "pipe.csv";
    // Nothing ever opens this pipe for writing, so a plain blocking open for reading would not
    // return.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The child loads what is in this folder, so scriptlink.so, which the in-process tests do not
    // name, has to be listed.
    const fs::path plugIns = PlugInFolder({"vdpcore.so", "slugtags.so", "scriptlink.so"});
    const fs::path script = root / "refused.jsx";
    // The stream is a temporary: it is closed at the end of this statement, so the script is
    // complete on disk before the child starts. The refusals are compared as non-zero only, while
    // the last call must give the full answer [0,37], which shows that the host still works after
    // them.
    std::ofstream(script) << "var doc = app.open(" + Quoted(sample / "catalog.vdoc") +
                                 "); app.InitializeMerge(doc); app.UpdateDocumentSetup({pnam: 'Catalog', docu: doc});\n"
                                 "print(JSON.stringify([app.SetDataFile(" + Quoted(fifo) + ")[0] != 0,\n"
                                 "  app.SetDataFile('/dev/zero')[0] != 0, app.ImportRecordDefinitionsFile(" +
                                 Quoted(fifo) + ")[0] != 0,\n  app.SetDataFile(" +
                                 Quoted(sample / "catalog-36.csv") + ")]));\n";
    // A host that hung would be killed and give a non-zero exit code with no output; its error
    // text is added to the message for that case.
    const test_support::ToolRun run = RunInChildHost(plugIns, script);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "[true,true,true,[0,37]]\n") << run.err;
}

// An archive that is not a regular file is refused at once, as a broken
// archive is: a FIFO (whose open would wait for its writer), /dev/zero
// (which reads without end) and a folder. A zip written by Python's zipfile
// still unpacks after them.
TEST_F(FixtureMethodsHost, AnArchiveThatIsNotARegularFileIsRefusedAtOnce)
{
    // The folder's name ends in .zip on purpose: the refusal has to come from what is at the path,
    // not from its name.
    const fs::path fifo = root / "pipe.zip", folder = root / "folder.zip", into = root / "into";
    const fs::path zip = root / "real.zip";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(folder);
    // The engine plug-ins are left out; unpacking an archive works with the scripting plug-in
    // alone.
    const fs::path plugIns = PlugInFolder({"scriptlink.so"});
    // The archive has a folder entry of its own, top/, before the file in it. That top folder is
    // what UnzipFile returns as its path.
    ASSERT_EQ(test_support::RunTool({"python3", "-c",
                                     "import sys, zipfile\n"
                                     "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                     "    z.writestr('top/', '')\n    z.writestr('top/a.txt', 'alpha')\n",
                                     zip.string()},
                                    nullptr),
              0);
    const fs::path script = root / "unzip.jsx";
    // The helper keeps the returned path and reduces the error to whether there was one, as the
    // number may differ between a pipe, a device and a folder. The real archive is unpacked last
    // and its answer compared in full.
    std::ofstream(script) << "function unzip(p) { var r = app.UnzipFile(p, " + Quoted(into) +
                                 "); return [r[0], r[1] != 0]; }\n"
                                 "print(JSON.stringify([unzip(" + Quoted(fifo) + "), unzip('/dev/zero'), unzip(" +
                                 Quoted(folder) + "), app.UnzipFile(" + Quoted(zip) + ", " + Quoted(into) + ")]));\n";
    const test_support::ToolRun run = RunInChildHost(plugIns, script);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // A refusal gives an empty path. Success gives the path of the unpacked top folder with a
    // slash at its end and the error 0.
    EXPECT_EQ(run.out, "[[\"\",true],[\"\",true],[\"\",true],[\"" + (into / "top").string() + "/\",0]]\n")
        << run.err;
    EXPECT_EQ(test_support::ReadFileBytes(into / "top" / "a.txt"), "alpha");
}

// A log the run could never write is refused with the reason, and what is
// at its path stays as it was: a pipe, a folder, a device, a path through
// a missing folder or through a file. A plain path after them is taken.
TEST_F(FixtureMethodsHost, ALogFileThatCannotBeKeptIsRefused)
{
    const fs::path fifo = root / "pipe.log", folder = root / "folder.log", device = root / "full.log",
                   plain = root / "plain.txt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The folder is given content, so the check at the end would notice if it had been removed and
    // made anew.
    fs::create_directories(folder / "inside");
    test_support::WriteFileInFolders(plain, "kept");
    // The device of /dev/full, made here so that nothing outside the test is touched.
    const bool haveDevice = mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
    const fs::path plugIns = PlugInFolder({"vdpcore.so", "slugtags.so", "scriptlink.so"});
    // The two cases where a file cannot be made differ in the system's reason: under root /
    // "missing" no folder exists, whereas plain is a file used as if it were a folder.
    std::vector<std::pair<fs::path, const char*>> cases = {
        {fifo, "it is not a plain file"},
        {folder, "it is a folder"},
        {root / "missing" / "run.log", "the file cannot be created (No such file or directory)"},
        {plain / "run.log", "the file cannot be created (Not a directory)"},
    };
    // Making a device node needs a privilege that an ordinary user lacks. mknod then fails, and
    // the case is left out instead of failing the test.
    if (haveDevice)
        cases.push_back({device, "it is not a plain file"});
    // The script's calls and the expected answers grow side by side, so the device case, when
    // present, adds to both. Each part ends in a comma because the accepted path is appended last.
    std::string calls, expected;
    for (const auto& [path, why] : cases) {
        calls += "app.SetLogFile(" + Quoted(path) + "), ";
        expected += "[-6008],";
    }
    const fs::path script = root / "logs.jsx";
    std::ofstream(script) << "print(JSON.stringify([" + calls + "app.SetLogFile(" + Quoted(root / "run.log") +
                                 ")]));\n";
    const test_support::ToolRun run = RunInChildHost(plugIns, script);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The good path comes after the refusals in the same run, so its [0] also shows that a refused
    // log does not block a later one.
    EXPECT_EQ(run.out, "[" + expected + "[0]]\n") << run.err;
    // The script sees -6008 for each of them; the reason in words goes to the host's error output,
    // which is why it is searched there.
    for (const auto& [path, why] : cases)
        EXPECT_NE(run.err.find("The log file \"" + path.string() + "\" cannot be used: " + why + "."),
                  std::string::npos)
            << run.err;
    // The refusals must leave no trace: the pipe is still a pipe, the folder keeps its content and
    // the plain file its text.
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
    EXPECT_TRUE(fs::is_directory(folder / "inside"));
    EXPECT_EQ(test_support::ReadFileBytes(plain), "kept");
    if (haveDevice) {
        EXPECT_EQ(fs::status(device).type(), fs::file_type::character);
    }
}

// ---- record definitions -----------------------------------------------------

// A second definition, of file type 3 (fields split at ";").
const char* const kSemicolonDefinition =
    "\r\"Semi\" recordDefinition;\r\t\"TARNELLDEF\" signature;\r\t\"Id\" keyField;\r"
    "\t1:\"Id\", 2:\"Name\", 3:\"City\" fieldName;\r\t3 fileType;\r";

TEST_F(FixtureMethodsHost, RecordDefinitionsRoundTripThroughTheirFile)
{
    CopySample(kSemicolonDefinition);
    Start({"vdpcore.so", "slugtags.so"});
    // The definitions are exported, imported from that file and exported again. Equal files mean
    // that reading and writing lose nothing between them.
    const fs::path once = root / "export" / "once.txt", twice = root / "export" / "twice.txt";
    fs::create_directories(once.parent_path());
    // The first case selects "Catalog", and the ones after it ask about its fields. A name is
    // handed back as it was asked, 'cITY', with the number of the field it matched. 65544 is 65536
    // + 8, so cut to 16 bits it would become 8 and wrongly answer "Ean".
    RunCases({
        {"select Catalog", "app.SwitchToCorvaneMode(); var d = app.documents.add(); "
                           "print(JSON.stringify(app.UpdateDocumentSetup({pnam: 'Catalog', docu: d})));",
         "[0]\n"},
        {"a field name in other case", Print("app.GetFieldInfo({DgFm: 'cITY'})"), "[0,\"cITY\",3]\n"},
        {"a field by number", Print("app.GetFieldInfo({DgFn: 8})"), "[0,\"Ean\",8]\n"},
        {"field 0", Print("app.GetFieldInfo({DgFn: 0})"), "[-6048,\"\",0]\n"},
        {"field 8 beyond int16, not taken modulo 65,536", Print("app.GetFieldInfo({DgFn: 65544})"),
         "[-6048,\"\",0]\n"},
        {"past every field", Print("app.GetFieldInfo({DgFn: 9})"), "[-6048,\"\",0]\n"},
        {"no such field", Print("app.GetFieldInfo({DgFm: 'Colour'})"), "[-6049,\"\",0]\n"},
        {"no rules plug-in", Print("[app.GetRuleInfo({DgRI: 0}), app.GetTarifexRuleInfo({RlNm: 'x'})]"),
         "[[-6050,\"\",-1,-1],[-6050,\"\",-1,-1]]\n"},
        {"export", Print("app.ExportRecordDefinitionsFile(" + Quoted(once) + ")"), "[0]\n"},
        {"import it", Print("app.ImportRecordDefinitionsFile(" + Quoted(once) + ")"), "[0]\n"},
        {"export again", Print("app.ExportRecordDefinitionsFile(" + Quoted(twice) + ")"), "[0]\n"},
    });
    // A path beyond the 1,023-byte field is refused, not cut to a file in
    // the folder before it.
    fs::path deep = root / "deep";
    // A step adds a slash and a name of at most 201 characters, below the usual 255 for one file
    // name. At a length of 950, for example, it adds the slash and 51 characters, which makes
    // 1,002. The loop thus ends at 1,000 or just above, still short enough for the folders to be
    // made.
    while (deep.string().size() < 1000)
        deep /= std::string(std::min<size_t>(200, 1000 - deep.string().size()) + 1, 'd');
    fs::create_directories(deep);
    // The slash, 100 letters and ".txt" add 105, which takes the path past 1,023 bytes. The limit
    // falls inside the file's name, so a path that was cut would name a file in deep.
    const std::string far = Quoted(deep / (std::string(100, 'f') + ".txt"));
    RunCases({{"a path too long",
               Print("[app.ExportRecordDefinitionsFile(" + far + ")[0] != 0, app.ImportRecordDefinitionsFile(" + far +
                     ")[0] != 0]"),
               "[true,true]\n"}});
    // Would fail if the export had written to a shortened path.
    EXPECT_TRUE(fs::is_empty(deep));
    const std::string first = test_support::ReadFileBytes(once);
    // The file holds the definitions that were read and not just the selected one: "Semi" was
    // never chosen in this test.
    EXPECT_NE(first.find("\"Semi\" recordDefinition;"), std::string::npos);
    EXPECT_EQ(test_support::ReadFileBytes(twice), first);
}

TEST_F(FixtureMethodsHost, ADefinitionTellsItsFileTypeAndDelimiter)
{
    CopySample(kSemicolonDefinition);
    Start({"vdpcore.so", "slugtags.so"});
    // Asks once before the cases. An answer of -1708 means that the request is not handled, and
    // the test is then skipped instead of reported as a failure.
    if (Outcome(Print("app.GetRecordDefinitionInfo()[0]")) == "-1708\n")
        GTEST_SKIP() << "this engine does not answer the record-definition request (593)";
    // The definition's text gives a file type and no delimiter, so the ";" in the answer has been
    // derived from that type.
    RunCases({
        {"file type 3", Print("app.GetRecordDefinitionInfo({DDFN: 'Semi'}).slice(0, 8)"),
         "[0,\"Semi\",2,1,\"Id\",true,4,\";\"]\n"},
        {"no such definition", Print("app.GetRecordDefinitionInfo({DDFN: 'None'})[0]"), "1\n"},
    });
}

// ---- asset folders, the tags report and fonts ------------------------------------

TEST_F(FixtureMethodsHost, AssetFoldersFillTenSlotsOnce)
{
    Start({"vdpcore.so", "slugtags.so"});
    std::string folders = "[";
    // Eleven folders, numbered 0 to 10, are one more than the slots take. The script gets them as
    // an array literal.
    for (int i = 0; i < 11; ++i) {
        fs::create_directories(root / "assets" / std::to_string(i));
        folders += std::string(i ? "," : "") + Quoted(root / "assets" / std::to_string(i));
    }
    folders += "]";
    test_support::WriteFileInFolders(root / "assets" / "plain.txt", "x");
    const std::string one = Quoted(root / "assets" / "0");
    // The cases share the list of folders. Adding folder 0 twice leaves one entry with the second
    // call's options, so f[1] to f[9] fill the remaining nine slots and f[10] is refused with
    // -6027. The sixth element of GetAssetFolders is the number held: 1, then 10, then 0 after the
    // clearing and a refused file.
    RunCases({
        {"a folder twice, the second's options",
         Print("[app.ClearAssetFolders(), app.AddAssetFolder(" + one + "), app.AddAssetFolder({Mdpt: " + one +
               ", SbFr: true}), app.GetAssetFolders()]"),
         "[[0],[0],[0],[0,false,false,false,true,1,\"" + (root / "assets" / "0").string() + "\"]]\n"},
        {"ten, then an eleventh",
         "var f = " + folders + "; var r = [];\n"
         "for (var i = 1; i < 11; ++i) r.push(app.AddAssetFolder(f[i])[0]);\n" +
             Print("[r, app.GetAssetFolders()[5]]"),
         "[[0,0,0,0,0,0,0,0,0,-6027],10]\n"},
        {"a plain file", Print("[app.ClearAssetFolders(), app.AddAssetFolder(" + Quoted(root / "assets" / "plain.txt") +
                               "), app.GetAssetFolders()[5]]"),
         "[[0],[-6025],0]\n"},
        {"a folder that is not there", Print("app.AddAssetFolder(" + Quoted(root / "none") + ")"), "[-6025]\n"},
        {"a path too long", Print("app.AddAssetFolder('/' + new Array(1030).join('a'))"), "[-37]\n"},
    });
}

TEST_F(FixtureMethodsHost, TheTagsReportIsJSONAndMissingFontsAreListed)
{
    if (!test_support::HaveTool("jq"))
        GTEST_SKIP() << "jq is not installed";
    const fs::path sample = CopySample();
    Start({"vdpcore.so", "slugtags.so", "busstubs.so"});
    const fs::path report = root / "report.json";
    const std::string open = "var doc = app.open(" + Quoted(sample / "catalog.vdoc") +
                             "); app.UpdateDocumentSetup({pnam: 'Catalog', docu: doc});\n";
    // Run directly and not through RunCases, because the report's text is not compared with a
    // fixed answer but passed on to jq. The status is printed on a line of its own, so it can be
    // split off from the report.
    const test_support::ScriptRun r = [&] {
        test_support::WriteFileInFolders(root / "report.jsx",
                                         open + "var r = app.GetDocumentTagsReport({docu: doc, jbdy: -2});\n"
                                                "print(r[0]); print(r[1]);\n");
        return test_support::RunScriptFile(root / "report.jsx");
    }();
    ASSERT_TRUE(r.ok) << r.error;
    // Checked with ASSERT because the next step drops these two characters and takes the rest as
    // the report.
    ASSERT_EQ(r.out.substr(0, 2), "0\n") << r.out;
    test_support::WriteFileInFolders(report, r.out.substr(2));
    // With -e, jq's exit code follows its last result, so a report that is valid JSON but not an
    // object fails just as text that does not parse.
    const test_support::ToolRun jq =
        test_support::RunToolCollecting({"jq", "-e", "type == \"object\"", report.string()});
    EXPECT_EQ(jq.exitCode, 0) << jq.err << r.out;

    // A font that this machine does not have comes back with state -1.
    UIDRef doc;
    // The script has left the sample open as app.documents[0], so this document is
    // app.documents[1] in the query below.
    ASSERT_EQ(host::NewDocument(&doc), kSuccess);
    const UID frame = host::CreateTextFrame(doc, host::PageUID(doc, 0), PMRect(20, 20, 300, 200));
    // The imported text names a font that is meant to be found on no machine, which puts it into
    // the document without installing anything.
    test_support::WriteFileInFolders(root / "font.txt", "<ANSI-MAC>\r<cf:Nowhere Grotesk>Text");
    ASSERT_EQ(host::ImportTaggedText(UIDRef(doc.db, host::StoryOfFrame(UIDRef(doc.db, frame))),
                                     IDFile((root / "font.txt").string())),
              kSuccess);
    // The answer is a status, a count n and then three elements per font, so font i starts at 2 +
    // 3 * i. The script picks out the one entry it looks for, as the document may use other fonts
    // too.
    EXPECT_EQ(Outcome("var all = app.GetFontsUsed({docu: app.documents[1]}); var n = all[1], m = [];\n"
                      "for (var i = 0; i < n; ++i)\n"
                      "  if (all[2 + 3 * i].indexOf('Nowhere') == 0) m = all.slice(2 + 3 * i, 5 + 3 * i);\n" +
                      Print("[all[0], m]")),
              "[0,[\"Nowhere Grotesk\",-1,1]]\n");
    EXPECT_EQ(Outcome(Print("app.GetFontsUsed({docu: 'no such document'}).slice(0, 2)")), "[-1,0]\n");
}

// ---- URLs -------------------------------------------------------------------------

bool Listening(int port)
{
    // Tries a real connection over loopback and closes it at once, whichever way it went; a
    // refused connection means that the server is not yet ready.
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool up = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return up;
}

int FreePort()
{
    // The port in the address stays 0, which asks the system to pick a free one, and getsockname
    // reads which it was. The socket is closed before the return so that the server can bind the
    // same port. The result is -1 if either call fails.
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = -1;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(s);
    return port;
}

// python3's http.server over a folder on a loopback port, its request log
// in a file, two addresses that redirect to a file: and an ftp: URL, and
// posts logged with their bodies (answered 204 at /values, else 404).
class LocalServer {
public:
    // Starts the server as a child process and returns its base address with a slash at the end,
    // so that callers append a bare file name. One object runs one server, since a second call
    // would overwrite the pid that the destructor needs.
    std::string Start(const fs::path& folder, const fs::path& log)
    {
        // The log is opened line by line (buffering=1), so the tests can read it while the server
        // still runs. The redirects sit in send_head, which the base class uses for GET and HEAD
        // alike. do_POST reads just as many bytes as Content-Length gives, because the connection
        // may stay open and reading to the end would wait.
        static const char* const kServer = R"(
import functools, http.server, sys
port, folder, log = int(sys.argv[1]), sys.argv[2], open(sys.argv[3], "w", buffering=1)
class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, format, *args):
        log.write((format % args) + "\n")
    def send_head(self):
        if self.path in ("/elsewhere", "/to-ftp"):
            self.send_response(302)
            self.send_header("Location", "file:///etc/hostname" if self.path == "/elsewhere" else "ftp://127.0.0.1:1/x")
            self.end_headers()
            return None
        return super().send_head()
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        log.write("POST " + self.path + " " + body.decode("utf-8") + "\n")
        self.send_response(204 if self.path == "/values" else 404)
        self.end_headers()
http.server.ThreadingHTTPServer(("127.0.0.1", port), functools.partial(Handler, directory=folder)).serve_forever()
)";
        port = FreePort();
        pid = test_support::StartTool({"python3", "-c", kServer, std::to_string(port), folder.string(), log.string()});
        // Waits for up to 200 times 25 ms, 5 seconds in all, since Python needs a moment before it
        // accepts connections. A request sent earlier would be refused and look like a fault of
        // the plug-in.
        for (int i = 0; i < 200 && !Listening(port); ++i)
            usleep(25 * 1000);
        EXPECT_TRUE(Listening(port)) << "http.server did not start";
        return "http://127.0.0.1:" + std::to_string(port) + "/";
    }
    ~LocalServer()
    {
        // The check matters: kill with a pid of -1 signals each process the user may signal, and
        // -1 is the value when Start was not called. The wait afterwards collects the child, so
        // none is left over when the test ends.
        if (pid > 0) {
            kill(pid, SIGTERM);
            test_support::WaitForTool(pid);
        }
    }

private:
    int port = -1;
    pid_t pid = -1;
};

// The same calls through the test receiver's real transfers and through the
// URL service plug-in: both answer in the request's status.
class URLMethodsHost : public FixtureMethodsHost {
protected:
    // Holds the calls and the checks for both tests; the flag chooses the plug-in that carries out
    // the transfers.
    void FetchFromALocalServer(bool servicePlugIn);
};

TEST_F(URLMethodsHost, URLsAreFetchedFromALocalServerOverHttpOnly) { FetchFromALocalServer(false); }
TEST_F(URLMethodsHost, TheURLServicePlugInAnswersTheSameCalls) { FetchFromALocalServer(true); }

void URLMethodsHost::FetchFromALocalServer(bool servicePlugIn)
{
    if (!test_support::HaveTool("python3"))
        GTEST_SKIP() << "python3 is not installed";
    test_support::WriteFileInFolders(root / "site" / "hello world.txt", "hello there");
    // The log lies beside the site folder and not in it, so the server does not offer it as a
    // file.
    const fs::path log = root / "server.log";
    LocalServer server;
    const std::string base = server.Start(root / "site", log);
    // Just one of the two plug-ins is loaded, so it is clear which one answered. The test receiver
    // has to be switched to real transfers first, through a function looked up by its name.
    if (servicePlugIn) {
        Start({"adminhub.so"});
    } else {
        Start({"busstubs.so"});
        auto real =
            reinterpret_cast<BusStubsSetRealURLTransfersFn>(Symbol("busstubs.so", "BusStubsSetRealURLTransfers"));
        ASSERT_NE(real, nullptr);
        real(1);
    }
    // headOnly must not come into being, while whole is first the target of a refused redirect and
    // then of a download that succeeds.
    const fs::path headOnly = root / "got" / "head.txt", whole = root / "got" / "whole.txt";
    fs::create_directories(headOnly.parent_path());
    // A page that is missing, a redirect to a file: address and a file: address given directly
    // share the answer -6080. For the ftp redirect the third element is libcurl's own code, 1, its
    // unsupported protocol. With pTim: -1 the server is asked and its 200 comes back, but nothing
    // is saved.
    RunCases({
        {"a name with a blank", Print("app.HttpGetText('" + base + "hello world.txt')"), "[0,\"hello there\",0]\n"},
        {"a missing file", Print("app.HttpGetText('" + base + "none.txt')[0]"), "-6080\n"},
        {"a redirect to a file: address", Print("app.HttpGetText('" + base + "elsewhere')[0]"), "-6080\n"},
        {"a file: address", Print("app.HttpGetText('file:///etc/hostname')"), "[-6080,\"\",0]\n"},
        {"a redirect to ftp is not followed: libcurl's unsupported protocol",
         Print("app.HttpDownloadFile({pURL: '" + base + "to-ftp', Mdpt: " + Quoted(whole) + ", pTim: 0}).slice(0, 3)"),
         "[-6080,0,1]\n"},
        {"only the time", Print("app.HttpDownloadFile({pURL: '" + base + "hello world.txt', Mdpt: " +
                                Quoted(headOnly) + ", pTim: -1}).slice(2, 5)"),
         "[0,\"\",200]\n"},
        {"the whole file", Print("app.HttpDownloadFile({pURL: '" + base + "hello world.txt', Mdpt: " +
                                 Quoted(whole) + ", pTim: 0})[0]"),
         "0\n"},
        {"a local path too long", Print("app.HttpDownloadFile({pURL: '" + base + "hello world.txt', Mdpt: '/' + "
                                        "new Array(1100).join('p'), pTim: 0})[0]"),
         "-37\n"},
        {"an unknown module", Print("app.SendMessageToModule('ZZZZ', 'hi')"), "[-1708,\"\"]\n"},
    });
    // Asking for the time alone must leave no file, not even an empty one.
    EXPECT_FALSE(fs::exists(headOnly));
    EXPECT_EQ(test_support::ReadFileBytes(whole), "hello there");
    const std::string requests = test_support::ReadFileBytes(log);
    // The server's view completes the picture: the blank reached it as %20, and the 302 shows that
    // the redirect was really served, so its refusal came afterwards on the client's side.
    EXPECT_NE(requests.find("\"GET /hello%20world.txt HTTP/1.1\" 200"), std::string::npos) << requests;
    EXPECT_NE(requests.find("\"GET /elsewhere HTTP/1.1\" 302"), std::string::npos) << requests;
}

// The job-queue plug-in takes a script's status post to the address given,
// hands the server's reply back, and answers -1708 when its post failed.
TEST_F(FixtureMethodsHost, TheJobQueuePlugInPostsAScriptsStatus)
{
    if (!test_support::HaveTool("python3"))
        GTEST_SKIP() << "python3 is not installed";
    const fs::path log = root / "server.log";
    LocalServer server;
    const std::string base = server.Start(root, log);
    Start({"queuelink.so"});
    // The call is left open within the address; each case adds the rest of it and closes the
    // string. The text posted is JSON, put between apostrophes so that its quotes need no
    // escaping.
    const std::string post = "app.PostQueueStatus('{\"statusCode\":\"2\"}', '";
    // The server answers 204 without a body at /values, hence the empty reply text. Its 404
    // elsewhere and an address that is not http both come back as -1708, so a script cannot tell
    // the two apart by the number.
    RunCases({
        {"taken", Print(post + base + "values')"), "[0,\"\"]\n"},
        {"refused by the server", Print(post + base + "other')[0]"), "-1708\n"},
        {"not a web address", Print(post + "ftp://127.0.0.1:1/x')[0]"), "-1708\n"},
        {"the queue's base folder", Print("app.GetQueueLinkText()"), "[0,\"/Volumes/JobQueue/\"]\n"},
        {"the watcher started and stopped, then the link",
         Print("[app.StartHotFolderWatcher(), app.StopHotFolderWatcher(), app.StopQueueLink()]"),
         "[[0],[0],[0]]\n"},
    });
    // The refused post must appear in the log too: its -1708 came from the server's answer and not
    // from a request that was never sent.
    const std::string posts = test_support::ReadFileBytes(log);
    EXPECT_NE(posts.find("POST /values {\"statusCode\":\"2\"}"), std::string::npos) << posts;
    EXPECT_NE(posts.find("POST /other "), std::string::npos) << posts;
    EXPECT_EQ(posts.find("POST /x"), std::string::npos) << posts;
}

// The outside SQL and HTTP modules take a name and a value for their source:
// the SQL module stores it in the SQLite file (read back by Python's sqlite3
// module), the HTTP module posts it as JSON.
TEST_F(FixtureMethodsHost, OutsideDataModulesTakeANamedValueForTheirSource)
{
    if (!test_support::HaveTool("python3"))
        GTEST_SKIP() << "python3 is not installed";
    const fs::path db = root / "values.sqlite";
    // Opening and closing the connection leaves an empty database file. The module is therefore
    // given an existing file without a table, and the rows read back later show that it made
    // vdp_values itself.
    ASSERT_EQ(test_support::RunTool({"python3", "-c", "import sqlite3, sys; sqlite3.connect(sys.argv[1]).close()",
                                     db.string()},
                                    nullptr),
              0);
    const fs::path log = root / "server.log";
    LocalServer server;
    const std::string base = server.Start(root, log);
    Start({"sqlmodule.so", "httpmodule.so"});
    // If the value were pasted into the statement, its apostrophe would end the string and the
    // rest would drop the table. Read back unchanged, it was stored as plain data. Its case quotes
    // it with double quotes because of that apostrophe.
    const std::string tricky = "x'); DROP TABLE vdp_values; --";
    // The second call gives the same name with another value and must replace the first, not add a
    // row. The failures keep apart what went wrong: a missing name, a missing database, a server
    // that does not accept the post, and an address of the wrong kind each have their own number.
    RunCases({
        {"a value", Print("app.RunSqlModuleRequest('colour', 'blue', " + Quoted(db) + ")"), "[0]\n"},
        {"replaced", Print("app.RunSqlModuleRequest({pnam: 'colour', Xatv: 'red', p_ds: " + Quoted(db) + "})"),
         "[0]\n"},
        {"a value that looks like SQL",
         Print("app.RunSqlModuleRequest(\"size\", \"" + tricky + "\", " + Quoted(db) + ")"),
         "[0]\n"},
        {"no name", Print("app.RunSqlModuleRequest('', 'x', " + Quoted(db) + ")"), "[-9009]\n"},
        {"no such database", Print("app.RunSqlModuleRequest('a', 'b', " + Quoted(root / "none.sqlite") + ")"),
         "[-9003]\n"},
        {"posted", Print("app.RunHttpModuleRequest('colour', 'bl\"ue', '" + base + "values')"), "[0]\n"},
        {"posted where nothing takes it", Print("app.RunHttpModuleRequest('colour', 'x', '" + base + "other')"),
         "[-10012]\n"},
        {"not a web address", Print("app.RunHttpModuleRequest('colour', 'x', 'ftp://127.0.0.1/values')"),
         "[-10003]\n"},
    });
    // SQLite by default creates a database file that is missing, so this shows that the module
    // refused the path without leaving an empty file behind.
    EXPECT_FALSE(fs::exists(root / "none.sqlite"));
    std::string rows;
    EXPECT_EQ(test_support::RunTool({"python3", "-c",
                                     "import json, sqlite3, sys\n"
                                     "c = sqlite3.connect(sys.argv[1])\n"
                                     "rows = c.execute('SELECT name, value FROM vdp_values ORDER BY name')\n"
                                     "print(json.dumps(rows.fetchall()))",
                                     db.string()},
                                    &rows),
              0);
    // One row per name: "colour" holds the later value red. The blanks after the commas are the
    // default style of json.dumps, unlike the compact answers that the scripts print.
    EXPECT_EQ(rows, "[[\"colour\", \"red\"], [\"size\", \"" + tricky + "\"]]\n");
    const std::string posts = test_support::ReadFileBytes(log);
    // The quote inside the value arrives escaped, so the body is still valid JSON.
    EXPECT_NE(posts.find("POST /values {\"name\":\"colour\",\"value\":\"bl\\\"ue\"}"), std::string::npos) << posts;
}

// A definition over an outside source: its access mode and source name, and
// one extraction record per fragment (name, fragment).
std::string OutsideDefinition(const std::string& name, const std::string& source,
                              const std::vector<std::pair<std::string, std::string>>& fragments)
{
    // The source decides the kind: text that starts with "http" is taken as a web address and
    // anything else as a database file. The absolute paths used here start with a slash and cannot
    // be mistaken.
    const bool sql = source.rfind("http", 0) != 0;
    // Lines end in CR, as in the other definition texts of these tests. The access mode and the
    // name of the source setting must go together: 1 with odbcDataSourceName, 2 with
    // httpDataSourceName.
    std::string text = "\r\"" + name + "\" recordDefinition;\r\t\"TARNELLDEF\" signature;\r\t\"Id\" keyField;\r"
                       "\t1:\"Id\", 2:\"Name\" fieldName;\r\t" + std::string(sql ? "1" : "2") + " dataAccessMode;\r\t\"" +
                       source + "\" " + (sql ? "odbcDataSourceName" : "httpDataSourceName") + ";\r";
    // A fragment is put between double quotes without escaping, so it must not contain any. The
    // <SEARCH_KEY> in it stays as it is and is filled in at look-up time.
    for (const auto& [record, fragment] : fragments)
        text += "\t\"" + record + "\" extractionRecord;\r\t\t\"" + fragment + "\" " +
                (sql ? "sqlFragment" : "reqFragment") + ";\r";
    return text;
}

// Fields by key from the outside SQL and HTTP modules, as a script asks for
// them: a key outside ASCII reaches either source as UTF-8 (bound as text,
// percent-encoded in the URL), and a source that fails (a server error, an
// answer larger than the module takes, a statement the database cannot
// run) is the source's error, not the no-match of a key no record has.
TEST_F(FixtureMethodsHost, OutsideSourcesTakeUTF8KeysAndFailAsErrors)
{
    const fs::path db = root / "people.sqlite";
    // The database is made by a child process, and its end is awaited before anything opens the
    // file.
    ASSERT_EQ(WaitFor(Spawn({"makedb", db.string()})), 0);
    const fs::path journal = root / "journal.txt";
    FixtureServer server;
    const std::string base = server.Start(root / "port", journal, "reader", "unused");
    // Both definitions use the record names Name, Place and Broken, so one list of cases serves
    // both. The SQL failure comes from abs of the lowest 64-bit integer, which has no positive
    // counterpart and makes SQLite report an overflow. It is written as -9223372036854775807 - 1
    // because the digits of 9223372036854775808 alone do not fit a 64-bit integer.
    CopySample(OutsideDefinition("Web", base, {{"Name", "people/<SEARCH_KEY>/name"}, {"Place", "places/<SEARCH_KEY>"},
                                               {"Broken", "broken"}, {"Huge", "huge"}}) +
               OutsideDefinition("Sql", db.string(),
                                 {{"Name", "SELECT name FROM people WHERE id = <SEARCH_KEY>"},
                                  {"Place", "SELECT name FROM places WHERE id = <SEARCH_KEY>"},
                                  {"Broken", "SELECT abs(-9223372036854775807 - 1) WHERE <SEARCH_KEY> IS NOT NULL"}}));
    Start({"vdpcore.so", "slugtags.so", "httpmodule.so", "sqlmodule.so"});
    const auto byKey = [](const char* key, const char* record) {
        return Print(std::string("app.GetTarifexLinkDataByKey({VXsk: '") + key + "', ZPln: '" + record + "'})");
    };
    for (const char* definition : {"Web", "Sql"}) {
        SCOPED_TRACE(definition);
        const bool web = definition == std::string("Web");
        // A key without a record answers -6042, while a failing source gives its own number, 368
        // for HTTP and 285 for SQL. A script can thus tell "not there" from "could not ask".
        // Lengths count UTF-8 bytes: "Zürich HB" has nine characters and gives 10.
        std::vector<Case> cases = {
            {"a key", byKey("7", "Name"), "[0,\"Ann\",3,\"\"]\n"},
            {"a key no record has", byKey("99", "Name"), "[-6042,\"\",0,\"\"]\n"},
            {"a key outside ASCII", byKey("日本", "Place"), "[0,\"Tokyo\",5,\"\"]\n"},
            {"a key outside ASCII the 8-bit encoding holds", byKey("Zürich", "Place"), "[0,\"Zürich HB\",10,\"\"]\n"},
            {"the source failed", byKey("7", "Broken"), web ? "[368,\"\",0,\"\"]\n" : "[285,\"\",0,\"\"]\n"},
        };
        // Only the HTTP definition has a "Huge" record. An answer beyond what the module takes has
        // to end as the same error as a failing server, not as a shortened value.
        if (web)
            cases.push_back({"an answer of 2 GB", byKey("7", "Huge"), "[368,\"\",0,\"\"]\n"});
        RunCases(cases, std::string("var d = app.documents.add(); app.UpdateDocumentSetup({pnam: '") + definition +
                            "', docu: d});\n");
    }
    // The journal shows the keys as they were sent: ü as its two UTF-8 bytes C3 BC, and 日本 as two
    // groups of three. An 8-bit encoding would have given a single byte for ü.
    const std::string lines = test_support::ReadFileBytes(journal);
    EXPECT_NE(lines.find("GET /places/%E6%97%A5%E6%9C%AC "), std::string::npos) << lines;
    EXPECT_NE(lines.find("GET /places/Z%C3%BCrich "), std::string::npos) << lines;
    server.Stop();
}

// ---- documents and object names ------------------------------------------------

TEST_F(FixtureMethodsHost, ObjectNamesLastThroughSaveAndReopen)
{
    Start({"vdpcore.so", "slugtags.so"});
    UIDRef doc;
    ASSERT_EQ(host::NewDocument(&doc, host::NewDocumentOptions{612, 792, 2, 1}), kSuccess);
    host::CreateTextFrame(doc, host::PageUID(doc, 0), PMRect(20, 20, 300, 200), u"on one");
    host::CreateTextFrame(doc, host::PageUID(doc, 1), PMRect(20, 20, 300, 200), u"on two");
    const fs::path path = root / "named.vdoc";
    // Saved once before the names are given, so that the document has a path and the script's
    // save() further down can write to it.
    ASSERT_EQ(host::SaveDocumentAs(doc, IDFile(path.string())), kSuccess);
    const std::string items = "var f = app.documents[0].allPageItems;\n";
    // The names differ in case only, 'Box' on page 1 and 'box' on page 2, which the searches after
    // reopening depend on. new Array(301).join('n') makes 300 letters, of which 255 are kept. The
    // second item is then named 'box' again, since that cut name would otherwise be what gets
    // saved.
    RunCases({
        {"name both", Print("[app.AssignObjectName({to: f[0], ZPnn: 'Box', ZPdt: 'abc', ZPsa: true, ZPic: 7}), "
                            "app.AssignObjectName({to: f[1], ZPnn: 'box', ZPts: 9})]"),
         "[[0],[0]]\n"},
        {"a 300-byte name keeps 255", "var n = new Array(301).join('n'); app.AssignObjectName({to: f[1], ZPnn: n});" +
                                          Print("app.GetObjectName(f[1])[1].length"),
         "255\n"},
        {"the second named again", Print("app.AssignObjectName({to: f[1], ZPnn: 'box'})"), "[0]\n"},
        {"save and close", "app.documents[0].save(); app.documents[0].close();", ""},
    }, items);
    // The document must really be closed, or the names could be read back from memory and not from
    // the file.
    ASSERT_TRUE(host::OpenDocuments().empty());
    const std::string reopen = "var d = app.open(" + Quoted(path) + ");\n";
    // 'BOX' matches both items, and without a page the one on page 1 is given; onPg: 2 reaches the
    // other. A search without a document finds nothing even though one is open. Removing a name
    // shows up in both directions: the item has none any more, and the search no longer finds it.
    // The pages 3 and 0 lie on either side of the document's two.
    RunCases({
        {"read back", Print("app.GetObjectName(d.allPageItems[0])"), "[0,\"Box\",\"abc\",true,7]\n"},
        {"without a document", Print("app.FindNamedObject('BOX')"), "[1,null]\n"},
        {"found in other case", "var r = app.FindNamedObject({ZPnm: 'BOX', in: d});" + Print("[r[0], r[1].contents]"),
         "[0,\"on one\"]\n"},
        {"on page 2 only", "var r = app.FindNamedObject({ZPnm: 'BOX', in: d, onPg: 2});" +
                               Print("[r[0], r[1].contents]"),
         "[0,\"on two\"]\n"},
        {"an empty name removes it",
         Print("[app.AssignObjectName({to: d.allPageItems[1], ZPnn: ''}), app.GetObjectName(d.allPageItems[1]), "
               "app.FindNamedObject({ZPnm: 'box', in: d, onPg: 2})]"),
         "[[0],[-1,\"\",\"\",false,0],[1,null]]\n"},
        {"past the last page", Print("app.OverrideMasterPageItems({docu: d, Pgnb: 3})"), "[1]\n"},
        {"before the first page", Print("app.OverrideMasterPageItems({docu: d, Pgnb: 0})"), "[1]\n"},
    }, reopen);
}

// Names given over the bus as the engine gives them (request 1259), found
// by script: on master pages, in text (inline and anchored), on a locked
// layer, but not on a hidden layer or on a pasteboard, a master's included.
TEST_F(FixtureMethodsHost, NamedObjectsAreFoundOnMastersAndInTextButNotOnHiddenLayers)
{
    Start({"vdpcore.so", "slugtags.so"});
    UIDRef doc;
    ASSERT_EQ(host::NewDocument(&doc, host::NewDocumentOptions{612, 792, 2, 1}), kSuccess);
    IDataBase* db = doc.db;
    // Makes a layer through the host's own command and returns its UID, the first item of the
    // finished command. Visibility and lock are set in the command's data before it is processed.
    auto layer = [&](const char* name, bool visible, bool locked) {
        InterfacePtr<ICommand> cmd(Utils<ILayerUtils>()->QueryNewLayerCmd(doc, PMString(name)));
        InterfacePtr<INewLayerCmdData> data(cmd, IID_INEWLAYERCMDDATA);
        data->Set(doc, PMString(name), visible, locked);
        EXPECT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
        return cmd->GetItemList()->At(0);
    };
    // Read before the two layers below are added, so the index refers to the layers a new document
    // starts with.
    const UID front = InterfacePtr<ILayerList>(db, doc.uid, IID_ILAYERLIST)->GetNthLayerUID(1);
    const UID hidden = layer("Hidden", false, false), locked = layer("Locked", true, true);
    // Makes a text frame if text is given and a graphic frame if it is empty. The frame goes into
    // the spread's own part of the layer, so the document layer's UID is first translated through
    // GetSpreadLayerUID.
    auto frame = [&](UID spread, UID onLayer, const PMRect& bounds, const std::u16string& text = u"") {
        InterfacePtr<ISpread> s(db, spread, IID_ISPREAD);
        UID uid = kInvalidUID;
        EXPECT_EQ(host::cmds::NewFrame(db, s->GetSpreadLayerUID(onLayer), bounds,
                                       text.empty() ? host::model::FrameKind::Graphic : host::model::FrameKind::Text,
                                       text, "", &uid),
                  kSuccess);
        return uid;
    };
    // Puts a frame into the story at the character position at, either inline or anchored. The new
    // frame is the second item of the finished command, not the first.
    auto owned = [&](UID story, int32 at, bool anchored) {
        InterfacePtr<ICommand> cmd(OwnedItemUtils::BuildNewOwnedFrameCmd(UIDRef(db, story), at, PMRect(0, 0, 40, 12),
                                                                         anchored, !anchored, WideString(u"in")));
        EXPECT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
        return cmd->GetItemList()->At(1);
    };
    // Despite its name, page1 is the UID of the first spread, and master that of the first master
    // spread; the frame helper expects spreads.
    const UID page1 = host::Spreads(doc)[0], master = host::MasterSpreads(doc)[0];
    const UID text = frame(page1, front, PMRect(36, 36, 300, 100), u"ab");
    const UID story = host::StoryOfFrame(UIDRef(db, text));
    const UID inl = owned(story, 1, false), anchored = owned(story, 2, true);
    const UID onMaster = frame(master, front, PMRect(36, 36, 100, 100));
    // The pages are 612 wide, so a frame from 700 to 800 lies beside the page, on the master's
    // pasteboard. The grouped frames below start at 700 or beyond for the same reason.
    const UID masterBoard = frame(master, front, PMRect(700, 36, 800, 100));
    const UID onHidden = frame(page1, hidden, PMRect(36, 600, 100, 650));
    const UID onLocked = frame(page1, locked, PMRect(200, 600, 300, 650));
    const UID group = host::GroupItems(doc, {frame(page1, front, PMRect(700, 100, 750, 150)),
                                             frame(page1, front, PMRect(760, 100, 800, 150))});
    const std::pair<UID, const char*> names[] = {
        {inl, "Inline"},       {anchored, "Anchored"}, {onMaster, "Master"}, {masterBoard, "Master Board"},
        {onHidden, "Hidden"},  {onLocked, "Locked"},   {group, "Group"},
    };
    // The request gets the addresses of ref and p, so both must live until Send has returned; as
    // locals of the loop body they do. The names are Pascal strings, with the length in the first
    // byte.
    for (const auto& [uid, name] : names) {
        UIDRef ref(db, uid);
        Str255 p;
        test_support::SetP(p, name);
        ModuleRequest r(1259);
        r.SetArg(0, &ref);
        r.SetArg(1, p);
        r.Send(&test_support::SendAsScripting, kScriptingModuleCode);
        ASSERT_EQ(r.Status(), 0) << name;
    }

    struct Find {
        const char* name;
        int32 page;
        UID want;
    };
    // Page 0 searches without a page. The master's object is found for page 2 as well, while the
    // inline one belongs to text on page 1 and is not found on page 2. The hidden, master
    // pasteboard and group entries expect no result, although these objects were named just like
    // the others.
    const Find finds[] = {
        {"master", 0, onMaster},     {"MASTER", 2, onMaster},        {"inline", 0, inl},
        {"inline", 1, inl},          {"inline", 2, kInvalidUID},     {"anchored", 1, anchored},
        {"hidden", 0, kInvalidUID},  {"locked", 1, onLocked},        {"master board", 0, kInvalidUID},
        {"group", 0, kInvalidUID},
    };
    for (const Find& f : finds) {
        SCOPED_TRACE(std::string(f.name) + " on " + std::to_string(f.page));
        // The item found is compared by its id, which is the UID as a number. Two objects with
        // similar names could not be taken for one another.
        const std::string want = f.want == kInvalidUID ? "[1,null]\n" : "[0," + std::to_string(f.want) + "]\n";
        EXPECT_EQ(Outcome("var r = app.FindNamedObject({ZPnm: '" + std::string(f.name) +
                          "', in: app.documents[0], onPg: " + std::to_string(f.page) + "});" +
                          Print("[r[0], r[1] ? r[1].id : null]")),
                  want);
    }
    // The objects on the locked layer can be named and found, and the layer must still be locked
    // when that is done.
    EXPECT_TRUE(InterfacePtr<IDocumentLayer>(db, locked, IID_IDOCUMENTLAYER)->IsLocked()) << "locked again";

    // A name written by script redraws its item: the name adornments and
    // the document's views.
    host::selection::ClearInvalidations();
    // The recorded redraws were cleared just before, so those checked below come from this call.
    // The script looks the text frame up by its id, since its place among the page items is not
    // fixed here.
    EXPECT_EQ(Outcome("var f = app.documents[0].allPageItems, t;"
                      "for (var i = 0; i < f.length; i++) if (f[i].id == " + std::to_string(text) + ") t = f[i];" +
                      Print("app.AssignObjectName({to: t, ZPnn: 'Text'})")),
              "[0]\n");
    InterfacePtr<IPageItemAdornmentList> adornments(db, text, IID_IPAGEITEMADORNMENTLIST);
    ASSERT_TRUE(adornments);
    EXPECT_TRUE(adornments->HasAdornment(0x12D80D));
    EXPECT_TRUE(adornments->HasAdornment(0x12D80E));
    const auto& redraws = host::selection::Invalidations();
    // At least one redraw must concern this document's views; others may be recorded beside it.
    EXPECT_TRUE(std::any_of(redraws.begin(), redraws.end(), [&](const auto& i) { return i.views == db; }));
}

TEST_F(FixtureMethodsHost, OpenDocumentTellsTheEngineBeforeAndAfter)
{
    // Set before Start, because that is what loads the recorder.
    setenv("VDP_RECORDER_CODES", "WzkM", 1);
    Start({"requestrecorder.so", "busstubs.so"});
    auto reset = reinterpret_cast<RecorderResetFn>(Symbol("requestrecorder.so", "RecorderReset"));
    auto journal = reinterpret_cast<RecorderJournalFn>(Symbol("requestrecorder.so", "RecorderJournal"));
    auto runs = reinterpret_cast<BusStubsCommandRunsFn>(Symbol("busstubs.so", "BusStubsCommandRuns"));
    ASSERT_TRUE(reset && journal && runs);
    UIDRef doc;
    ASSERT_EQ(host::NewDocument(&doc), kSuccess);
    const fs::path path = root / "docs" / "one.vdoc";
    fs::create_directories(path.parent_path());
    // Saved and closed, so that the scripts below open the document from its file.
    ASSERT_EQ(host::SaveDocumentAs(doc, IDFile(path.string())), kSuccess);
    ASSERT_EQ(host::CloseDocument(doc), kSuccess);
    test_support::WriteFileInFolders(root / "docs" / "plain.txt", "not a document");

    // One call to test: the script text, what it prints and the uiLevel the host must have been
    // given. A level of -1 means that it is not checked, as for the file that is no document.
    struct Open {
        const char* what;
        std::string source, outcome;
        int32 uiLevel;
    };
    // The order matters: the third case first closes the document that the first one opened. It
    // also shows that blocking the intercepted commands does not stop OpenDocument itself.
    const Open opens[] = {
        {"no window", "var d = app.OpenDocument({Mdpt: " + Quoted(path) + ", psiw: false}); print(d.name);",
         "one.vdoc\n", 2},
        {"no document", Print("app.OpenDocument(" + Quoted(root / "docs" / "plain.txt") + ")"), "null\n", -1},
        {"while commands are blocked",
         "app.documents[0].close(); app.BlockInterceptedCommands(); var d = app.OpenDocument(" + Quoted(path) +
             "); app.AllowInterceptedCommands(); print(d.name);",
         "one.vdoc\n", 0},
    };
    for (const Open& o : opens) {
        SCOPED_TRACE(o.what);
        // Empties the journal, so the two codes found below belong to this call alone.
        reset();
        EXPECT_EQ(Outcome(o.source), o.outcome);
        const std::string sent = journal();
        // Request 614 must come before 615. Both are expected even when the file turns out to be
        // no document, so whatever 614 began is matched by a 615 in the failing case too.
        const size_t before = sent.find("614 "), after = sent.find("615 ");
        EXPECT_NE(before, std::string::npos) << sent;
        EXPECT_NE(after, std::string::npos) << sent;
        EXPECT_LT(before, after) << sent;
        if (o.uiLevel >= 0) {
            EXPECT_EQ(host::LastOpenDocumentOptions().uiLevel, o.uiLevel);
            EXPECT_FALSE(host::LastOpenDocumentOptions().openWindow && o.uiLevel == 2);
        }
    }
    // The interceptor's three classes are cancelled between the two methods.
    EXPECT_EQ(Outcome(Print("app.BlockInterceptedCommands()")), "[0]\n");
    // While the block is on, the three classes named below must end with kCancel without having
    // run, and the other counted classes must run exactly once. Comparing the count before and
    // after avoids depending on runs from earlier in the test.
    for (uint32 cls : kBusStubsCountedCommands) {
        const int32 before = runs(cls);
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(ClassID(cls)));
        ASSERT_TRUE(cmd) << cls;
        const bool stopped = cls == 354 || cls == 44813 || cls == 132625;
        EXPECT_EQ(CmdUtils::ProcessCommand(cmd) == kCancel, stopped) << cls;
        EXPECT_EQ(runs(cls) - before, stopped ? 0 : 1) << cls;
        // Clears the error that a cancelled command may leave behind, so it does not carry over to
        // the next command of the loop.
        ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    }
    // The second call has no block left to lift and still answers 0, so a script may call it
    // without knowing the state. The command of class 354 then runs again.
    EXPECT_EQ(Outcome(Print("[app.AllowInterceptedCommands(), app.AllowInterceptedCommands()]")), "[[0],[0]]\n");
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(ClassID(354)));
    EXPECT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
}

// ---- scripts and alerts ----------------------------------------------------------

TEST_F(FixtureMethodsHost, RunScriptLooksInScriptsFirstAndAlertsTakeQueuedAnswers)
{
    Start({});
    // The same file name in both folders gives different values, so the answer tells which folder
    // was searched first. A script's result is the value of its last expression.
    test_support::WriteFileInFolders(root / "Scripts" / "Tarnell" / "both.jsx", "['plain'];\n");
    test_support::WriteFileInFolders(root / "Scripts" / "Scripts Panel" / "Tarnell" / "both.jsx", "['panel'];\n");
    test_support::WriteFileInFolders(root / "Scripts" / "Scripts Panel" / "Tarnell" / "panel.jsx", "[42, 'x'];\n");
    // Queued answers are used up in order. The two here serve the first two questions, 2 and then
    // 1, and the third question gets the configured answer.
    AlertLog::QueueQuestionAnswers({2, 1});
    RunCases({
        {"found in both folders", Print("app.RunScript('both.jsx')"), "\"plain\"\n"},
        {"found in the panel folder", Print("app.RunScript('panel.jsx')"), "[42,\"x\"]\n"},
        {"found nowhere", "app.RunScript('none.jsx');",
         "error: Error: RunScript: The script file was not found. (error 29446)"},
        {"the first queued answer", Print("app.ShowAlert('Go on?', 'Yes', 'No')"), "[0,2]\n"},
        {"the second", Print("app.ShowAlert({p_ms: 'Really?', p_b1: 'Yes', p_b2: 'No'})"), "[0,1]\n"},
        {"then the configured one", Print("app.ShowAlert('Once more?', 'Yes', 'No')"), "[0,1]\n"},
    });
    std::vector<std::string> asked;
    // The log also holds alerts of other kinds, so the questions are picked out before they are
    // compared.
    for (const AlertRecord& a : AlertLog::Records())
        if (a.kind == AlertKind::Question)
            asked.push_back(a.text + " " + std::to_string(a.answer));
    EXPECT_EQ(asked, (std::vector<std::string>{"Go on? 2", "Really? 1", "Once more? 1"}));
}

// ---- preferences across a restart ------------------------------------------------

TEST_F(FixtureMethodsHost, PreferencesHoldAcrossARestartUntilResetForTheNextStart)
{
    Start({"vdpcore.so", "slugtags.so"});
    // Both are script texts, not answers; they are run again after each restart so that the same
    // question is asked each time.
    const std::string errors = Print("app.PrefsGetErrorParams()");
    const std::string output = Print("app.PrefsGetOutputParams({p_ft: 5})");
    // The values of a fresh start are kept, because after the reset the engine must give exactly
    // these again.
    const std::string freshErrors = Outcome(errors), freshOutput = Outcome(output);
    EXPECT_EQ(freshErrors, "[0,true,true,true,true,\"!\",true]\n");
    RunCases({
        {"set", Print("[app.PrefsSetErrorParams({psjo: false, pbjc: '?'}), "
                      "app.PrefsSetOutputParams({p_ft: 5, p_fe: '.pp', p_ws: 40})]"),
         "[[0],[0]]\n"},
    });
    host::CloseAllDocuments();
    // The host is stopped and started over the same root folder, so whatever survives must have
    // come from files in it.
    host.Stop();
    Start({"vdpcore.so", "slugtags.so"});
    // The three refused calls stand between the check of the kept values and the check "not yet",
    // so a refusal that changed the error settings would be noticed. DeleteWorkFiles answers 0 at
    // once, yet the running session keeps its values; the reset takes effect at the next start.
    RunCases({
        {"kept", errors, "[0,true,false,true,true,\"?\",true]\n"},
        {"the extension and pages kept", Print("app.PrefsGetOutputParams({p_ft: 5}).slice(0, 6)"),
         "[0,5,\".pp\",true,\"_\",40]\n"},
        {"a bad choice changes nothing", Print("app.DeleteTarifexWorkFiles({p_pr: 3})"), "[-6041]\n"},
        {"a format with no entry", Print("app.PrefsSetOutputParams({p_ft: 6, p_fe: '.x'})"), "[-6036]\n"},
        {"a separator too long", Print("app.PrefsSetOutputParams({prct: 'abcd'})"), "[-6031]\n"},
        {"reset at the next start", Print("app.DeleteWorkFiles({p_pr: 2})"), "[0]\n"},
        {"not yet", errors, "[0,true,false,true,true,\"?\",true]\n"},
    });
    host.Stop();
    Start({"vdpcore.so", "slugtags.so"});
    RunCases({
        {"the defaults", errors, freshErrors},
        {"the default extension and pages", output, freshOutput},
    });
}

// ---- layout plug-ins --------------------------------------------------------------

TEST_F(FixtureMethodsHost, AGroupPictureComesFromThePageAsked)
{
    Start({"vdpcore.so", "slugtags.so", "montagekit.so"});
    UIDRef source;
    ASSERT_EQ(host::NewDocument(&source, host::NewDocumentOptions{612, 792, 3, 1}), kSuccess);
    // Gives each page a text of its own, "from page 1" to "from page 3", as adding p to the
    // character '1' gives the digit. The text found later tells which page was placed.
    for (int32 p = 0; p < 3; ++p)
        host::CreateTextFrame(source, host::PageUID(source, p), PMRect(10, 10, 200, 60),
                              u"from page " + std::u16string(1, char16_t(u'1' + p)));
    const fs::path file = root / "pictures.vdoc";
    ASSERT_EQ(host::SaveDocumentAs(source, IDFile(file.string())), kSuccess);
    // Closed so that no document is open at all, which the first case needs for its error.
    ASSERT_EQ(host::CloseDocument(source), kSuccess);
    RunCases({{"no document", "app.PlaceMontage({from: " + Quoted(file) + "});",
               "error: Error: PlaceMontage failed with error 1"}});

    UIDRef doc;
    ASSERT_EQ(host::NewDocument(&doc), kSuccess);
    host::CreateGraphicFrame(doc, host::PageUID(doc, 0), PMRect(100, 100, 400, 400));
    // Joins the texts of the document's text frames, each closed by a semicolon. Copying the
    // characters to bytes one by one is enough because the texts are plain ASCII.
    const auto texts = [&] {
        std::string all;
        for (UID item : host::AllPageItems(doc))
            if (host::IsTextFrame(UIDRef(doc.db, item))) {
                const std::u16string t = host::FrameText(UIDRef(doc.db, item));
                all += std::string(t.begin(), t.end()) + ";";
            }
        return all;
    };
    RunCases({{"page 3", "var r = app.PlaceMontage({on: app.documents[0].allPageItems[0], from: " + Quoted(file) +
                             ", page: 3});" + Print("[r[0], r[1] != null]"),
               "[0,true]\n"}});
    EXPECT_EQ(texts(), "from page 3;");
    RunCases({{"page 1 in place of it", Print("app.PlaceMontage({on: app.documents[0].allPageItems[0], from: " +
                                              Quoted(file) + ", page: 1})[0]"),
               "0\n"}});
    // Only page 1 is left, so the second call replaced the first picture and did not add to it.
    EXPECT_EQ(texts(), "from page 1;");

    // No frame named: a server has no front document, so the first open one
    // takes the picture, not the one opened last.
    UIDRef later;
    // Opened after doc and left empty, so a choice of the newest document would show: the picture
    // would turn up here.
    ASSERT_EQ(host::NewDocument(&later), kSuccess);
    RunCases({{"no frame", "var r = app.PlaceMontage({from: " + Quoted(file) + ", page: 2});" +
                               Print("[r[0], r[1] != null]"),
               "[0,true]\n"}});
    EXPECT_EQ(texts(), "from page 1;from page 2;");
    EXPECT_TRUE(host::AllPageItems(later).empty());
}

TEST_F(FixtureMethodsHost, CopyFittingOfTaggedFramesOnlyLeavesTheOthers)
{
    // The copy-fitting plug-in's statuses, handed through whole: its "does not
    // fit" and "nothing fitted" codes.
    constexpr int32 kDoesNotFit = 0xF4B0A, kNothingFitted = 0xF4B02;
    Start({"vdpcore.so", "slugtags.so", "textrimkit.so"});
    UIDRef doc;
    ASSERT_EQ(host::NewDocument(&doc), kSuccess);
    // Far too much text for its frame, and no copy-fitting tag.
    host::CreateTextFrame(doc, host::PageUID(doc, 0), PMRect(0, 60, 20, 70), std::u16string(400, u'w') + u" end");
    // The frame is 20 by 10 points for some 400 letters, so no fitting can succeed and the
    // plug-in's own status must come through unchanged. With tagged frames only, the same frame is
    // passed over and the status is the other one. The constants are written in hex but appear in
    // decimal in the answer.
    RunCases({
        {"every frame with a preset: it does not fit",
         Print("app.TextrimDocument({in: app.documents[0], UsSt: 1})"),
         "[" + std::to_string(kDoesNotFit) + ",1,0,0]\n"},
        {"tagged frames only: none is", Print("app.TextrimDocument({in: app.documents[0], TgOy: true})"),
         "[" + std::to_string(kNothingFitted) + ",0,0,0]\n"},
    });
}

TEST_F(FixtureMethodsHost, LabelLayoutChangesOnlyTheValuesGiven)
{
    Start({"vdpcore.so", "slugtags.so"});
    UIDRef doc;
    ASSERT_EQ(host::NewDocument(&doc), kSuccess);
    // The call is left open for the five values, which each case gives in full.
    const std::string set = "app.SetLabelLayoutParams({docu: app.documents[0], shwd: false, ";
    // The value -2 stands for "leave as it is", for the two true or false settings too. The cases
    // build on each other: the 3 columns set first are still there in the second and third
    // answers, and the feed of 2 stays when the rows become 4.
    RunCases({
        {"the columns alone", Print(set + "cols: 3, rows: -2, feed: -2, pend: -2, revo: -2})"),
         "[0,0,3,1,1,true,false]\n"},
        {"the feed", Print(set + "cols: -2, rows: -2, feed: 2, pend: -2, revo: -2})"), "[0,0,3,1,2,true,false]\n"},
        {"the ends given as -2 stay", Print(set + "cols: -2, rows: 4, feed: -2, pend: -2, revo: true})"),
         "[0,0,3,4,2,true,true]\n"},
    });
}

}  // namespace
