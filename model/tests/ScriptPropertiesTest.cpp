// The script properties of the model plug-in as scripts see them: 'CVsd' and
// 'VXsd' on page items, 'CVvl' and 'VXvl' on text, 'KRta' on tables and
// cells; what puts store, what gets answer, what fails and changes nothing,
// and what survives saving and tagged text.
#include "tests/support/ModelHostFixture.h"
#include "tests/support/ToolRunner.h"
#include "platform/sdk/ITableModel.h"
#include "platform/sdk/ITextModel.h"

using namespace model_test;

namespace {

const std::string kPrelude =
    "var doc = app.documents[0];\n"
    "var f = doc.allPageItems[0];\n"
    "function show(v) { return v === undefined ? 'undefined' : v instanceof Array ? v.join(' ') : String(v); }\n"
    "function fails(fn) { try { fn(); return false; } catch (e) { return true; } }\n";

class ScriptProperties : public ModelHost {
protected:
    // A document with one frame; the script sees it as f.
    ScriptRun RunOn(const std::string& body) { return Run(kPrelude + body); }

    InterfacePtr<IVXCVDataTagTextAttr> TextTagAt(const UIDRef& story, int32 pos, ClassID cls)
    {
        InterfacePtr<ITextModel> m(story, IID_ITEXTMODEL);
        const TextAttribute* a = m ? m->GetAttributeAt(pos, cls) : nullptr;
        return InterfacePtr<IVXCVDataTagTextAttr>(
            a ? static_cast<IVXCVDataTagTextAttr*>(hostsdk::CreateAttribute(*a, IID_IVXCVDATATAGTEXTATTR)) : nullptr);
    }
};

}  // namespace

TEST_F(ScriptProperties, FrameSlugReadsAndWritesTheBlobAsHexText)
{
    const UIDRef doc = NewDoc();
    const UIDRef frame = NewFrame(doc);
    ScriptRun r = RunOn(
        "print(JSON.stringify(f.CVsd));\n"
        "f.CVsd = '000fa0'; print(f.CVsd);\n"
        "f.CVsd = '00 0F\\n\\tA0\\r\\n'; print(f.CVsd);\n"
        "print(fails(function () { f.CVsd = '0G'; }) + ' ' + f.CVsd);\n"
        "print(fails(function () { f.CVsd = 'ABC'; }) + ' ' + f.CVsd);\n"
        "print(JSON.stringify(f.VXsd));\n");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.out, "\"\"\n000FA0\n000FA0\ntrue 000FA0\ntrue 000FA0\n\"\"\n");
    auto tag = Tag(frame);
    EXPECT_EQ(BytesOf(tag->GetBlobPtr()), (Bytes{0x00, 0x0F, 0xA0}));
    EXPECT_EQ(tag->GetOwnerName().GetUTF8String(), "Corvane");
    EXPECT_EQ(tag->GetSecondText().GetUTF8String(), "Highlight");
    EXPECT_EQ(tag->GetThirdText().GetUTF8String(), "Green");
    EXPECT_EQ(tag->GetFourthText().GetUTF8String(), "Spare");
    EXPECT_EQ(*tag->GetFlags(), 0);
    EXPECT_EQ(AdornmentCount(frame), 0);
}

TEST_F(ScriptProperties, TarifexSlugLandsUnderItsOwnInterface)
{
    const UIDRef doc = NewDoc();
    const UIDRef frame = NewFrame(doc);
    const int32 flags = 9;
    Tag(frame, kModelModeTarifex)->SetAll(PMString("x"), PMString("y"), PMString(), PMString(), &flags, nullptr);
    const std::string link = Hex(KeyedBlob({{"WZKp", {1}}}));
    ScriptRun r = RunOn("f.VXsd = '" + link + "'; print(f.VXsd); print(JSON.stringify(f.CVsd));\n");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.out, link + "\n\"\"\n");
    auto tag = Tag(frame, kModelModeTarifex);
    EXPECT_EQ(tag->GetOwnerName().GetUTF8String(), "Tarifex");
    EXPECT_EQ(tag->GetSecondText().GetUTF8String(), "Highlight");
    EXPECT_EQ(*tag->GetFlags(), 0);
    EXPECT_TRUE(HasAdornment(frame, kVXLinkAdornmentBoss));
    EXPECT_FALSE(HasAdornment(frame, kVXCVLinkAdornmentBoss));
}

TEST_F(ScriptProperties, SpecialItemsOfTheSlugAddTheirAdornments)
{
    struct Case {
        std::vector<std::pair<std::string, Bytes>> items;
        std::vector<ClassID> adornments;
    } cases[] = {
        {{{"WZKp", {1}}, {"wzkG", {2}}}, {kVXCVLinkAdornmentBoss, kVXCVControlAdornmentBoss}},
        {{{"WZKq", {3}}}, {kVXCVChartAdornmentBoss, kVXCVChartAdornment2Boss}},
        {{{"wzkH", {}}}, {kVXCVMarkerAdornmentBoss}},
        {{{"wzkI", {4}}}, {}},
    };
    for (const Case& c : cases) {
        const UIDRef doc = NewDoc();
        const UIDRef frame = NewFrame(doc);
        ScriptRun r = RunOn("f.CVsd = '" + Hex(KeyedBlob(c.items)) + "';\n");
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(AdornmentCount(frame), int32(c.adornments.size()));
        for (ClassID a : c.adornments)
            EXPECT_TRUE(HasAdornment(frame, a)) << std::hex << a.v;
        host::CloseDocument(doc);
    }
}

TEST_F(ScriptProperties, TheSlugSurvivesSavingAndReopening)
{
    const UIDRef doc = NewDoc();
    NewFrame(doc);
    const std::string path = (root / "slug.vdoc").string();
    const std::string blob = Hex(KeyedBlob({{"WZKp", {0xDE, 0xAD, 0xBE, 0xEF}}, {"wzkI", {0x7F}}}));
    ScriptRun r = RunOn("f.CVsd = '" + blob + "'.toLowerCase();\n"
                        "doc.save('" + path + "'); doc.close();\n"
                        "var g = app.open('" + path + "').allPageItems[0];\n"
                        "print(g.CVsd);\n");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.out, blob + "\n");
}

TEST_F(ScriptProperties, TextTagsReadAndWriteTagIdAndBlob)
{
    const UIDRef doc = NewDoc();
    const UIDRef frame = NewFrame(doc, u"Hello tagged world");
    const UIDRef story(doc.db, host::StoryOfFrame(frame));
    ScriptRun r = RunOn(
        "var t = f.texts[0].characters.itemByRange(6, 11);\n"
        "print(show(t.CVvl));\n"
        "t.CVvl = ['1234', 'de ad']; print(show(t.CVvl));\n"
        "print(show(f.texts[0].characters.itemByRange(0, 4).CVvl));\n"
        "print(fails(function () { t.CVvl = ['1']; }) + ' ' + fails(function () { t.CVvl = ['1', '2', '3']; }));\n"
        "print(fails(function () { t.CVvl = 'DEAD'; }) + ' ' + fails(function () { t.CVvl = ['1', 'xy']; }));\n"
        "t.CVvl = ['7', '']; print(show(t.CVvl));\n"
        "f.texts[0].characters.itemByRange(13, 17).VXvl = ['5', '01'];\n");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.out, "undefined\n1234 DEAD\nundefined\ntrue true\ntrue true\n1234 DEAD\n");

    auto corvane = TextTagAt(story, 8, kVXCVDataTagTextAttrBoss);
    ASSERT_TRUE(corvane);
    EXPECT_EQ(*corvane->GetTagId(), 1234u);
    EXPECT_EQ(BytesOf(corvane->GetBlobPtr()), (Bytes{0xDE, 0xAD}));
    EXPECT_EQ(corvane->GetJoinedText().GetUTF8String(), "<Corvane_Highlight_Green_Spare>");
    EXPECT_FALSE(TextTagAt(story, 5, kVXCVDataTagTextAttrBoss));
    EXPECT_FALSE(TextTagAt(story, 12, kVXCVDataTagTextAttrBoss));
    auto tarifex = TextTagAt(story, 15, kVXDataTagTextAttrBoss);
    ASSERT_TRUE(tarifex);
    EXPECT_EQ(tarifex->GetOwnerName().GetUTF8String(), "Tarifex");
    EXPECT_EQ(*tarifex->GetTagId(), 5u);
    EXPECT_FALSE(TextTagAt(story, 15, kVXCVDataTagTextAttrBoss));
}

TEST_F(ScriptProperties, MixedTextAnswersNadaAndNothingRemovesTheTag)
{
    const UIDRef doc = NewDoc();
    const UIDRef frame = NewFrame(doc, u"abcdefgh");
    const UIDRef story(doc.db, host::StoryOfFrame(frame));
    ScriptRun r = RunOn(
        "var nada = ('n'.charCodeAt(0) << 24) + ('a'.charCodeAt(0) << 16) + ('d'.charCodeAt(0) << 8) + 'a'.charCodeAt(0);\n"
        "var all = f.texts[0];\n"
        "all.characters.itemByRange(0, 3).CVvl = ['1', '01'];\n"
        "print(all.CVvl === nada);\n"
        "all.characters.itemByRange(4, 7).CVvl = ['2', '02'];\n"
        "print(all.CVvl === nada);\n"
        "all.CVvl = ['3', '03']; print(show(all.CVvl));\n"
        "all.CVvl = null; print(show(all.CVvl));\n");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.out, "true\ntrue\n3 03\nundefined\n");
    InterfacePtr<ITextModel> m(story, IID_ITEXTMODEL);
    EXPECT_EQ(m->GetRunCount(), 1);
}

TEST_F(ScriptProperties, TableAndCellTags)
{
    const UIDRef doc = NewDoc();
    const UIDRef frame = NewFrame(doc, u"with a table");
    const UID table = host::CreateTable(frame, 2, 3);
    ASSERT_NE(table, kInvalidUID);
    ScriptRun r = RunOn(
        "var t = f.tables[0];\n"
        "print(t.bodyRowCount + 'x' + t.columnCount + ' ' + t.cells.length + ' ' + show(t.KRta));\n"
        "t.KRta = ['99', '0a0b']; print(show(t.KRta));\n"
        "t.cells[4].KRta = ['100', 'ff']; print(show(t.cells[4].KRta) + ' ' + show(t.cells[3].KRta));\n"
        "t.KRta = null; print(show(t.KRta));\n"
        "print(fails(function () { t.KRta = ['1']; }) + ' ' + show(t.KRta));\n"
        "t.KRta = ['5', '']; print(show(t.KRta));\n"
        "t.cells[0].contents = 'cell'; t.cells[0].texts[0].CVvl = ['6', '06'];\n"
        "print(t.cells[0].contents + ' ' + show(t.cells[0].texts[0].CVvl));\n");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.out, "2x3 6 undefined\n99 0A0B\n100 FF undefined\n99 0A0B\ntrue 99 0A0B\n99 0A0B\ncell 6 06\n");
    InterfacePtr<ITableAttrModifier> overrides(doc.db, table, IID_ITABLEATTRMODIFIER);
    ASSERT_EQ(overrides->CountOverrides(), 1);
    InterfacePtr<IKRLDataTagTableAttr> tag(static_cast<IKRLDataTagTableAttr*>(
        hostsdk::CreateAttribute(overrides->GetNthOverride(0), IID_IKRLDATATAGTABLEATTR)));
    ASSERT_TRUE(tag);
    EXPECT_EQ(overrides->GetNthOverride(0).cls, kKRLDataTagTableAttrBoss);
    EXPECT_EQ(tag->GetOwnerName().GetUTF8String(), "Corvane");
    EXPECT_EQ(tag->GetFourthText().GetUTF8String(), "Spare");
}

TEST_F(ScriptProperties, TagsSurviveSavingAndTaggedText)
{
    const UIDRef doc = NewDoc();
    NewFrame(doc, u"caf\u00e9 \u2603 <x> tagged");
    const std::string path = (root / "tags.vdoc").string();
    for (const char* encoding : {"MAC", "UTF-16"}) {
        SCOPED_TRACE(encoding);
        const std::string tagged = (root / (std::string("tags-") + encoding + ".txt")).string();
        ScriptRun r = Run(
            "var doc = app.documents[0]; var f = doc.allPageItems[0];\n"
            "f.texts[0].characters.itemByRange(0, 3).CVvl = ['11', 'c0ffee'];\n"
            "f.texts[0].characters.itemByRange(11, 16).VXvl = ['12', '0102'];\n"
            "f.tables.add({bodyRowCount: 1, columnCount: 1}).KRta = ['13', 'aa'];\n"
            "doc.save('" + path + "'); doc.close();\n"
            "doc = app.open('" + path + "'); f = doc.allPageItems[0];\n"
            "var c = f.texts[0].characters;\n"
            "print(c.itemByRange(0, 3).CVvl.join(' ') + '|' + c.itemByRange(11, 16).VXvl.join(' ') + '|' +\n"
            "      f.tables[f.tables.length - 1].KRta.join(' '));\n"
            "f.exportTaggedText('" + tagged + "', '" + encoding + "');\n"
            "var g = doc.pages[0].textFrames.add(); g.importTaggedText('" + tagged + "');\n"
            "var d = g.texts[0].characters;\n"
            "print(g.contents === f.contents);\n"
            "print(d.itemByRange(0, 3).CVvl.join(' ') + '|' + d.itemByRange(11, 16).VXvl.join(' ') + '|' +\n"
            "      d.itemByRange(4, 10).CVvl + d.itemByRange(4, 10).VXvl);\n"
            "g.remove();\n");
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.out, "11 C0FFEE|12 0102|13 AA\ntrue\n11 C0FFEE|12 0102|undefinedundefined\n");
    }
    // The platform form keeps what Mac Roman cannot carry as a character escape.
    const std::string mac = ReadFile(root / "tags-MAC.txt");
    EXPECT_EQ(mac.rfind("<vdpTagged:MAC><pa:0xC3900kVXCV_M_DataTagBossTagNameKey:Corvane\\_Highlight\\_Green\\_Spare\\_11\\_C0FFEE>caf\x8E", 0), 0u) << mac;
    EXPECT_NE(mac.find("<0x2603> \\<x\\> "), std::string::npos) << mac;
}

// The sample script, run by the host program with an argument vector.
TEST_F(ScriptProperties, SampleScriptRunsInVdphost)
{
    const fs::path plugins = root / "plugins";
    fs::create_directories(plugins);
    fs::create_symlink(fs::path(VDP_PLUGIN_DIR) / "slugtags.so", plugins / "slugtags.so");
    const fs::path out = root / "out";
    fs::create_directories(out);
    const std::string vdphost = (fs::path(VDP_PLUGIN_DIR).parent_path() / "bin" / "vdphost").string();
    const std::string script = (fs::path(VDP_SOURCE_DIR) / "samples" / "tags-roundtrip.jsx").string();
    const std::vector<std::string> argv = {vdphost, "--base", (root / "vdphost-base").string(), "--plugins",
                                           plugins.string(), "--timeout", "5", "run", script, "OUT=" + out.string()};
    const test_support::ToolRun run = test_support::RunToolCollecting(argv);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string slug = Hex(KeyedBlob({{"WZKp", {0, 1, 2, 3}}}));
    EXPECT_EQ(run.out, "slug same: true\n"
                       "slug: " + slug + "\n"
                       "text tag: 1234 DEAD\n"
                       "untagged: undefined\n"
                       "table tag: 77 0A0B0C\n"
                       "cell tag: 78 0D\n"
                       "cell text tag: 79 BEEF\n"
                       "imported: Dear customer, your total is due.\n"
                       "imported tag: 1234 DEAD\n");
    EXPECT_TRUE(fs::exists(out / "tags.vdoc"));
}

// Every kind of tag data in one document: saving what was opened gives the
// same file byte for byte.
TEST_F(ScriptProperties, ADocumentWithTagsSavesAgainByteForByte)
{
    const long blocks = macmem::LiveBlocks();
    UIDRef doc = NewDoc();
    NewFrame(doc, u"tagged text");
    ScriptRun r = RunOn("f.CVsd = '" + Hex(KeyedBlob({{"WZKp", {1, 2}}, {"wzkG", {3}}})) + "';\n"
                        "f.texts[0].characters.itemByRange(0, 5).CVvl = ['1', '0102'];\n"
                        "var t = f.tables.add({bodyRowCount: 1, columnCount: 2});\n"
                        "t.KRta = ['2', '03']; t.cells[1].KRta = ['3', '04'];\n");
    ASSERT_TRUE(r.ok) << r.error;
    Ptr blob = BlockOf({9, 8, 7});
    Prefs(doc)->SetDocBlob(blob);
    DisposePtr(blob);
    const IDFile first((root / "first.vdoc").string()), second((root / "second.vdoc").string());
    ASSERT_EQ(host::SaveDocumentAs(doc, first), kSuccess);
    ASSERT_EQ(host::CloseDocument(doc), kSuccess);
    UIDRef again;
    ASSERT_EQ(host::OpenDocument(first, &again), kSuccess);
    ASSERT_EQ(host::SaveACopy(again, second), kSuccess);
    EXPECT_EQ(ReadFile(second.GetPath()), ReadFile(first.GetPath()));
    Ptr back = Prefs(again)->GetDocBlob();
    EXPECT_EQ(BytesOf(back), (Bytes{9, 8, 7}));
    DisposePtr(back);
    // Every block the tags held went with the document.
    host::CloseAllDocuments();
    EXPECT_EQ(macmem::LiveBlocks(), blocks);
}
