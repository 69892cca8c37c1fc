// The document file: save then open gives the same objects and the same
// file byte for byte, host data is readable JSON, plug-in data is opaque
// base64, hand-written files open, and broken files are refused with a reason.
#include <rapidjson/document.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "DocumentTestSupport.h"
#include "platform/host/HostCommands.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IGeometry.h"
#include "platform/sdk/ITextModel.h"

using namespace testdoc;

namespace {

// A document with one spread and its page, the pages layer and one content
// layer, written as a fixture would be: document 1, spread 2, pages layer 3,
// page 4, content layer 5 (holding item 7), document layer 6. The objects
// list is left open for the items.
const std::string kPageObjects = R"({"format": "vdphost-document", "version": 1, "root": 1, "objects": [
  {"uid": 1, "class": "0x110", "interfaces": [
    {"iid": "0x232", "impl": "0x321", "spreadList": {"spreads": [2]}},
    {"iid": "0x301", "impl": "0x324", "layerList": {"layers": [6]}}]},
  {"uid": 2, "class": "0x1401", "interfaces": [{"iid": "0x2C04", "impl": "0x327", "hierarchy": {"children": [3, 5]}}]},
  {"uid": 3, "class": "0x301", "interfaces": [{"iid": "0x2C04", "impl": "0x327", "hierarchy": {"parent": 2, "children": [4]}}]},
  {"uid": 4, "class": "0x501", "interfaces": [
    {"iid": "0x2C04", "impl": "0x327", "hierarchy": {"parent": 3}},
    {"iid": "0x238", "impl": "0x328", "geometry": {"right": 612, "bottom": 792}}]},
  {"uid": 5, "class": "0x301", "interfaces": [
    {"iid": "0x2C04", "impl": "0x327", "hierarchy": {"parent": 2, "children": [7]}},
    {"iid": "0x237", "impl": "0x32D", "spreadLayer": {"documentLayer": 6}}]},
  {"uid": 6, "class": "0x115", "interfaces": [{"iid": "0x236", "impl": "0x32C", "documentLayer": {"name": "Layer 1"}}]})";

std::string ReadAll(const IDFile& f)
{
    std::ifstream in(f.GetPath(), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteAll(const IDFile& f, const std::string& text)
{
    std::ofstream out(f.GetPath(), std::ios::binary);
    out << text;
}

// The interface entry of one object in a parsed file.
const rapidjson::Value* Entry(const rapidjson::Document& d, UID uid, uint32 iid)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%X", iid);
    for (const auto& obj : d["objects"].GetArray())
        if (obj["uid"].GetUint() == uid)
            for (const auto& e : obj["interfaces"].GetArray())
                if (std::string(e["iid"].GetString()) == hex)
                    return &e;
    return nullptr;
}

class DocumentFileTest : public DocumentTest {
protected:
    // A document with a text frame, a graphic frame, a group, a second page
    // and plug-in data on a frame and on the document's workspace.
    UIDRef RichDoc()
    {
        UIDRef doc = NewDoc(2);
        const UID p1 = host::PageUID(doc, 0);
        text = host::CreateTextFrame(doc, p1, PMRect(36, 36, 300, 200), u"Hello \u00e9t\u00e9 \U0001F600");
        graphic = host::CreateGraphicFrame(doc, p1, PMRect(36, 300, 300, 500), "/images/logo.pdf");
        const UID a = host::CreateGraphicFrame(doc, host::PageUID(doc, 1), PMRect(10, 10, 20, 20));
        const UID b = host::CreateGraphicFrame(doc, host::PageUID(doc, 1), PMRect(30, 30, 40.125, 40.1));
        group = host::GroupItems(doc, {a, b});
        SetTag(doc.db, graphic, std::string("tag\0with nul", 12));
        InterfacePtr<IDocument> d(doc, IID_IDOCUMENT);
        InterfacePtr<ITestTagData> prefs(d->GetDocWorkSpace(), IID_ITESTDOCPREFS);
        prefs->Set("document prefs");
        return doc;
    }
    UID text = 0, graphic = 0, group = 0;
};

}  // namespace

TEST_F(DocumentFileTest, SaveThenOpenRoundTripsExactly)
{
    UIDRef doc = RichDoc();
    const std::string before = Serialized(doc);
    const IDFile first = FileIn("first.vdoc");
    ASSERT_EQ(host::SaveDocumentAs(doc, first), kSuccess);
    ASSERT_EQ(host::CloseDocument(doc), kSuccess);

    UIDRef again;
    std::string why;
    ASSERT_EQ(host::OpenDocument(first, &again, &why), kSuccess) << why;
    EXPECT_EQ(Serialized(again), before);
    // The live objects read their bytes back.
    EXPECT_EQ(host::FrameText(UIDRef(again.db, text)), u"Hello \u00e9t\u00e9 \U0001F600");
    EXPECT_EQ(host::FrameLinkPath(UIDRef(again.db, graphic)), "/images/logo.pdf");
    EXPECT_EQ(Tag(again.db, graphic), std::string("tag\0with nul", 12));
    EXPECT_TRUE(host::IsGroup(UIDRef(again.db, group)));
    EXPECT_EQ(host::ItemBounds(UIDRef(again.db, group)), PMRect(10, 10, 40.125, 40.1));
    EXPECT_EQ(host::PageCount(again), 2);
    EXPECT_FALSE(host::DocumentIsModified(again));

    const IDFile second = FileIn("second.vdoc");
    ASSERT_EQ(host::SaveACopy(again, second), kSuccess);
    EXPECT_EQ(ReadAll(second), ReadAll(first));
}

TEST_F(DocumentFileTest, HostDataIsReadableAndPluginDataOpaque)
{
    UIDRef doc = RichDoc();
    const IDFile f = FileIn("doc.vdoc");
    ASSERT_EQ(host::SaveDocumentAs(doc, f), kSuccess);
    rapidjson::Document d;
    d.Parse(ReadAll(f).c_str());
    ASSERT_FALSE(d.HasParseError());
    EXPECT_STREQ(d["format"].GetString(), "vdphost-document");

    const rapidjson::Value* geo = Entry(d, graphic, IID_IGEOMETRY.v);
    ASSERT_TRUE(geo && geo->HasMember("geometry"));
    EXPECT_EQ((*geo)["geometry"]["left"].GetDouble(), 36);
    EXPECT_EQ((*geo)["geometry"]["bottom"].GetDouble(), 500);

    const UID story = host::StoryOfFrame(UIDRef(doc.db, text));
    const rapidjson::Value* tm = Entry(d, story, IID_ITEXTMODEL.v);
    ASSERT_TRUE(tm && tm->HasMember("textModel"));
    EXPECT_STREQ((*tm)["textModel"]["text"].GetString(), "Hello \xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80");

    const rapidjson::Value* tag = Entry(d, graphic, IID_ITESTTAGDATA.v);
    ASSERT_TRUE(tag && tag->HasMember("bytes"));
    std::vector<uchar> bytes;
    ASSERT_TRUE(host::Base64Decode((*tag)["bytes"].GetString(), &bytes));
    const std::vector<uchar> expected = {0, 0, 0, 7, 0, 0, 0, 12, 't', 'a', 'g', 0, 'w', 'i', 't', 'h', ' ', 'n', 'u', 'l'};
    EXPECT_EQ(bytes, expected);
}

TEST_F(DocumentFileTest, ValuesJsonCannotCarryStayExactAsBytes)
{
    UIDRef doc = NewDoc();
    const UID frame = host::CreateTextFrame(doc, host::PageUID(doc, 0), PMRect(0, 0, 10, 10), u"x");
    // A lone surrogate has no UTF-8 form; an infinite bound no JSON number.
    const std::u16string lone = {u'a', char16_t(0xD800), u'b'};
    ASSERT_EQ(host::SetFrameText(UIDRef(doc.db, frame), lone), kSuccess);
    {
        InterfacePtr<IGeometry> g(doc.db, frame, IID_IGEOMETRY);
        g->SetBounds(PMRect(0, 0, INFINITY, 10));
    }
    const IDFile f = FileIn("odd.vdoc");
    ASSERT_EQ(host::SaveDocumentAs(doc, f), kSuccess);
    const std::string saved = Serialized(doc);
    ASSERT_EQ(host::CloseDocument(doc), kSuccess);
    UIDRef again;
    ASSERT_EQ(host::OpenDocument(f, &again), kSuccess);
    EXPECT_EQ(host::FrameText(UIDRef(again.db, frame)), lone);
    EXPECT_TRUE(std::isinf(host::ItemBounds(UIDRef(again.db, frame)).right));
    EXPECT_EQ(Serialized(again), saved);
}

TEST_F(DocumentFileTest, HandWrittenFileOpensWithDefaults)
{
    // Only what a fixture needs: the document, one spread with its layers
    // and a page, and a frame whose hierarchy omits nothing it needs.
    const std::string fixture = kPageObjects + R"(,
  {"uid": 7, "class": "0x6201", "interfaces": [
    {"iid": "0x2C04", "impl": "0x327", "hierarchy": {"parent": 5}},
    {"iid": "0x238", "impl": "0x328", "geometry": {"left": 10, "top": 20, "right": 110, "bottom": 220}}]}
]})";
    const IDFile f = FileIn("fixture.vdoc");
    WriteAll(f, fixture);
    UIDRef doc;
    std::string why;
    ASSERT_EQ(host::OpenDocument(f, &doc, &why), kSuccess) << why;
    EXPECT_EQ(host::DocumentName(doc), PMString("fixture.vdoc"));
    ASSERT_EQ(host::PageCount(doc), 1);
    EXPECT_EQ(host::ItemsOnPage(doc, host::PageUID(doc, 0)), std::vector<UID>{7});
    EXPECT_EQ(host::ItemBounds(UIDRef(doc.db, 7)), PMRect(10, 20, 110, 220));
    EXPECT_TRUE(host::IsGraphicFrame(UIDRef(doc.db, 7)));
    // New objects get UIDs after the file's highest.
    const UID frame = host::CreateTextFrame(doc, host::PageUID(doc, 0), PMRect(0, 0, 5, 5), u"t");
    EXPECT_GT(frame, 7u);
}

TEST_F(DocumentFileTest, BrokenFilesAreRefusedWithAReason)
{
    struct Case {
        const char* name;
        std::string text;
        const char* reason;
    };
    const std::string good = R"({"format": "vdphost-document", "version": 1, "root": 1, "objects": [)";
    const Case cases[] = {
        {"not json", "{ nope", "not JSON"},
        {"other format", R"({"format": "x", "version": 1, "objects": []})", "not a document file"},
        {"other version", R"({"format": "vdphost-document", "version": 9, "objects": []})", "another version"},
        {"no root", good + R"({"uid": 2, "class": "0x110"}]})", "no root"},
        {"root not a document", good + R"({"uid": 1, "class": "0x1401"}]})", "not a document"},
        {"uid twice", good + R"({"uid": 1, "class": "0x110"}, {"uid": 1, "class": "0x110"}]})", "used twice"},
        {"bad field type",
         good + R"({"uid": 1, "class": "0x110", "interfaces": [{"iid": "0x232", "impl": "0x321", "spreadList": {"spreads": "x"}}]}]})",
         "spreads"},
        {"bad base64", good + R"({"uid": 1, "class": "0x110", "interfaces": [{"iid": "0x9", "impl": "0x9", "bytes": "@@"}]}]})",
         "base64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IDFile f = FileIn("broken.vdoc");
        WriteAll(f, c.text);
        UIDRef doc;
        std::string why;
        EXPECT_EQ(host::OpenDocument(f, &doc, &why), kFailure);
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        EXPECT_EQ(doc.db, nullptr);
    }
    EXPECT_TRUE(host::OpenDocuments().empty());
    UIDRef doc;
    EXPECT_EQ(host::OpenDocument(FileIn("missing.vdoc"), &doc), kFailure);
}

namespace {

// A page with a text frame: document 1, spread 2, pages layer 3, page 4,
// content layer 5, document layer 6, frame 7, its column 8 and story 9.
const std::string kSmallDoc = kPageObjects + R"(,
  {"uid": 7, "class": "0x6201", "interfaces": [
    {"iid": "0x2C04", "impl": "0x327", "hierarchy": {"parent": 5, "children": [8]}},
    {"iid": "0x238", "impl": "0x328", "geometry": {"left": 10, "top": 20, "right": 110, "bottom": 220}}]},
  {"uid": 8, "class": "0x263", "interfaces": [
    {"iid": "0x2C04", "impl": "0x327", "hierarchy": {"parent": 7}},
    {"iid": "0xCA12", "impl": "0x32F", "textColumn": {"story": 9}}]},
  {"uid": 9, "class": "0x130", "interfaces": [{"iid": "0x252", "impl": "0x330", "textModel": {"columns": [8]}}]}
]})";

// Damage to the small document: each `from` (which it holds) becomes `to`.
struct Damage {
    const char* name;
    std::vector<std::pair<const char*, const char*>> edits;
    const char* fault;   // what the refusal says, after "damaged: "
};

const Damage kDamages[] = {
    {"child missing", {{R"("children": [7])", R"("children": [7, 40])"}}, "object 5: its child 40 does not exist"},
    {"own parent", {{R"("parent": 5, "children": [8])", R"("parent": 7, "children": [8])"}}, "object 7: it is its own parent"},
    {"own child", {{R"("parent": 7})", R"("parent": 7, "children": [8]})"}}, "object 8: it is its own child"},
    {"child of two parents", {{R"("children": [7])", R"("children": [7, 4])"}},
     "object 5: its child 4 names another parent (3)"},
    {"child not listed", {{R"("children": [7])", R"("children": [])"}}, "object 7: its parent 5 does not list it as a child"},
    {"own ancestor",
     {{R"("hierarchy": {"children": [3, 5]})", R"("hierarchy": {"parent": 8, "children": [3, 5]})"},
      {R"("parent": 7})", R"("parent": 7, "children": [2]})"}},
     "object 2: it is its own ancestor"},
    {"story of the wrong class", {{R"("story": 9)", R"("story": 7)"}}, "object 8: its story 7 is not a story"},
    {"story missing", {{R"("story": 9)", R"("story": 99)"}}, "object 8: its story 99 does not exist"},
    {"geometry of the wrong size",
     {{R"("geometry": {"left": 10, "top": 20, "right": 110, "bottom": 220})", R"("bytes": "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA")"}},
     "object 7: its geometry data does not fit its fields (24 bytes)"},
    {"spread list holds a page", {{R"("spreads": [2])", R"("spreads": [2, 4])"}},
     "object 1: its spread list holds 4, which is not a spread"},
    {"layer listed twice", {{R"("layers": [6])", R"("layers": [6, 6])"}}, "object 1: its layer list holds 6 twice"},
};

// Empty when the small document does not hold an edit's `from`.
std::string Damaged(const Damage& d)
{
    std::string text = kSmallDoc;
    for (const auto& [from, to] : d.edits) {
        const size_t at = text.find(from);
        if (at == std::string::npos)
            return {};
        text.replace(at, std::strlen(from), to);
    }
    return text;
}

class DamagedDocument : public DocumentTest, public ::testing::WithParamInterface<Damage> {};

}  // namespace

TEST_F(DocumentFileTest, TheSmallDocumentOpens)
{
    const IDFile f = FileIn("small.vdoc");
    WriteAll(f, kSmallDoc);
    UIDRef doc;
    std::string why;
    ASSERT_EQ(host::OpenDocument(f, &doc, &why), kSuccess) << why;
    EXPECT_EQ(host::ItemsOnPage(doc, host::PageUID(doc, 0)), std::vector<UID>{7});
    EXPECT_EQ(host::StoryOfFrame(UIDRef(doc.db, 7)), 9u);
}

// Opening would drop or zero what does not fit, and saving would write that
// loss back: the document is refused, naming the object and the fault.
TEST_P(DamagedDocument, IsRefusedNamingTheObject)
{
    const std::string text = Damaged(GetParam());
    ASSERT_FALSE(text.empty()) << "an edit does not fit the small document";
    const IDFile f = FileIn("damaged.vdoc");
    WriteAll(f, text);
    UIDRef doc;
    std::string why;
    EXPECT_EQ(host::OpenDocument(f, &doc, &why), kFailure);
    EXPECT_EQ(why, f.GetPath() + " is damaged: " + GetParam().fault);
    EXPECT_TRUE(host::OpenDocuments().empty());
    EXPECT_EQ(ReadAll(f), text);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedDocument, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& i) {
                             std::string n = i.param.name;
                             for (char& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return n;
                         });

TEST_F(DocumentFileTest, RevertRefusesADamagedFileAndKeepsTheDocument)
{
    const IDFile f = FileIn("small.vdoc");
    WriteAll(f, kSmallDoc);
    UIDRef doc;
    ASSERT_EQ(host::OpenDocument(f, &doc), kSuccess);
    WriteAll(f, Damaged(kDamages[0]));
    std::string why;
    EXPECT_EQ(host::RevertDocument(doc, &why), kFailure);
    EXPECT_NE(why.find("object 5: its child 40 does not exist"), std::string::npos) << why;
    EXPECT_EQ(host::ItemsOnPage(doc, host::PageUID(doc, 0)), std::vector<UID>{7});
}

TEST_F(DocumentFileTest, WhatIsNotADocumentSaysWhatItIs)
{
    const std::string deep(150000, '[');
    const struct {
        const char* name;
        std::string text;   // written to the file; none: the path is a folder
        const char* said;
    } cases[] = {
        {"folder", "", " is a folder, not a document"},
        {"deeply nested", deep, " is not a document file: it nests deeper than 64 levels"},
        {"deeply nested object", std::string(R"({"format": "vdphost-document", "version": 1, "x": )") + deep,
         " is not a document file: it nests deeper than 64 levels"},
        {"text", "Dear reader,\n", " is not a document file: it is not JSON"},
        {"other JSON", R"({"name": "a settings file"})", " is not a document file"},
        {"UID at the top of the range",
         R"({"format": "vdphost-document", "version": 1, "root": 1, "objects": [{"uid": 1, "class": "0x110"},
            {"uid": 4294967295, "class": "0x6201"}]})",
         ": object 4294967295: the UID is at the top of the range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const IDFile f = FileIn(std::string("not-a-document-") + c.name);
        if (c.text.empty())
            std::filesystem::create_directories(f.GetPath());
        else
            WriteAll(f, c.text);
        UIDRef doc;
        std::string why;
        EXPECT_EQ(host::OpenDocument(f, &doc, &why), kFailure);
        EXPECT_EQ(why.rfind(f.GetPath() + c.said, 0), 0u) << why;
    }
    std::string why;
    UIDRef doc;
    EXPECT_EQ(host::OpenDocument(FileIn("missing.vdoc"), &doc, &why), kFailure);
    EXPECT_EQ(why, FileIn("missing.vdoc").GetPath() + " does not exist");
}

TEST_F(DocumentFileTest, DataOfAnAbsentPluginSurvivesSaving)
{
    // An interface no loaded plug-in provides, and a class none defines.
    const std::string text = R"({"format": "vdphost-document", "version": 1, "root": 1, "objects": [
      {"uid": 1, "class": "0x110", "interfaces": [{"iid": "0xABC00", "impl": "0xABC01", "bytes": "AQIDBA=="}]},
      {"uid": 2, "class": "0xABC10", "interfaces": [{"iid": "0xABC00", "impl": "0xABC01", "bytes": "BQY="}]}]})";
    const IDFile f = FileIn("foreign.vdoc");
    WriteAll(f, text);
    UIDRef doc;
    std::string why;
    ASSERT_EQ(host::OpenDocument(f, &doc, &why), kSuccess) << why;
    ASSERT_EQ(host::SaveDocument(doc), kSuccess);
    rapidjson::Document d;
    d.Parse(ReadAll(f).c_str());
    const rapidjson::Value* e1 = Entry(d, 1, 0xABC00);
    const rapidjson::Value* e2 = Entry(d, 2, 0xABC00);
    ASSERT_TRUE(e1 && e2);
    EXPECT_STREQ((*e1)["bytes"].GetString(), "AQIDBA==");
    EXPECT_STREQ((*e2)["bytes"].GetString(), "BQY=");
}

TEST(Base64, EncodesAndRejects)
{
    const struct {
        std::vector<uchar> bytes;
        const char* text;
    } table[] = {{{}, ""}, {{'f'}, "Zg=="}, {{'f', 'o'}, "Zm8="}, {{'f', 'o', 'o'}, "Zm9v"}, {{0xFF, 0x00, 0xFE, 0x01}, "/wD+AQ=="}};
    for (const auto& row : table) {
        EXPECT_EQ(host::Base64Encode(row.bytes), row.text);
        std::vector<uchar> back;
        EXPECT_TRUE(host::Base64Decode(row.text, &back));
        EXPECT_EQ(back, row.bytes);
    }
    std::vector<uchar> out;
    for (const char* bad : {"Zg=", "Z===", "Zg==Zg==", "Zm9*", "=Zm9"})
        EXPECT_FALSE(host::Base64Decode(bad, &out)) << bad;
}

TEST_F(DocumentFileTest, SavingKeepsTheFilesModeAndOwner)
{
    for (const mode_t mode : {0600, 0640, 0664, 0755}) {
        SCOPED_TRACE(mode);
        const IDFile f = FileIn("mode-" + std::to_string(mode) + ".vdoc");
        UIDRef doc = NewDoc();
        ASSERT_EQ(host::SaveDocumentAs(doc, f), kSuccess);
        ASSERT_EQ(chmod(f.GetPath().c_str(), mode), 0);
        // Only root can hand a file to someone else; then the save must keep that owner.
        const bool root = geteuid() == 0;
        if (root) {
            ASSERT_EQ(chown(f.GetPath().c_str(), 65534, 65534), 0);
        }
        host::CreateGraphicFrame(doc, host::PageUID(doc, 0), PMRect(10, 10, 20, 20));
        std::string why;
        ASSERT_EQ(host::SaveDocument(doc, &why), kSuccess) << why;
        struct stat st;
        ASSERT_EQ(stat(f.GetPath().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        if (root) {
            EXPECT_EQ(st.st_uid, 65534u);
            EXPECT_EQ(st.st_gid, 65534u);
        }
        EXPECT_FALSE(std::filesystem::exists(f.GetPath() + ".saving"));
    }
}

TEST_F(DocumentFileTest, AReadOnlyDocumentIsNotReplaced)
{
    const IDFile f = FileIn("read-only.vdoc");
    UIDRef doc = NewDoc();
    ASSERT_EQ(host::SaveDocumentAs(doc, f), kSuccess);
    const std::string before = ReadAll(f);
    ASSERT_EQ(chmod(f.GetPath().c_str(), 0444), 0);
    host::CreateGraphicFrame(doc, host::PageUID(doc, 0), PMRect(10, 10, 20, 20));
    std::string why;
    EXPECT_EQ(host::SaveDocument(doc, &why), kFailure);
    EXPECT_EQ(why, "cannot write " + f.GetPath() + ": it is read-only");
    EXPECT_EQ(ReadAll(f), before);
    struct stat st;
    ASSERT_EQ(stat(f.GetPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

TEST_F(DocumentFileTest, ALeftoverSavingFileIsRemovedAtTheNextSaveOrOpen)
{
    // Half a document, as a killed save leaves it; or a link by that name,
    // which the next save must not write through.
    for (const bool open : {false, true})
        for (const bool link : {false, true}) {
            const std::string name = std::string(open ? "open" : "save") + (link ? "-link" : "");
            SCOPED_TRACE(name);
            const IDFile f = FileIn("leftover-" + name + ".vdoc");
            UIDRef doc = NewDoc();
            ASSERT_EQ(host::SaveDocumentAs(doc, f), kSuccess);
            const std::string temp = f.GetPath() + ".saving";
            const IDFile elsewhere = FileIn("elsewhere-" + name);
            WriteAll(elsewhere, "someone else's");
            if (link)
                ASSERT_EQ(symlink(elsewhere.GetPath().c_str(), temp.c_str()), 0);
            else
                WriteAll(IDFile(temp), ReadAll(f).substr(0, 40));
            std::string why;
            if (open) {
                ASSERT_EQ(host::CloseDocument(doc), kSuccess);
                ASSERT_EQ(host::OpenDocument(f, &doc, &why), kSuccess) << why;
            } else {
                ASSERT_EQ(host::SaveDocument(doc, &why), kSuccess) << why;
            }
            std::error_code ec;
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temp, ec)));
            EXPECT_EQ(ReadAll(elsewhere), "someone else's");
            EXPECT_FALSE(std::filesystem::is_symlink(f.GetPath()));
        }
}
