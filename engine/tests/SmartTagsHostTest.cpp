// Smart tags by the real engine in the host: the parse table (codes, the
// region rule, either bracket, 13 separators and not 14, characters whose
// low byte is markup), the conversion of a story's tags into data tags in
// both product modes, the writer's magenta marks and their round trip with
// names that need escaping and with binary data, the questions a bad tag
// asks with Abort, and the converted text and its tag in the saved document
// file read by python3's json module.
#include "tests/support/DataSourceHost.h"

#include <cstring>

#include "common/ModelInterfaces.h"
#include "engine/run/SmartTags.h"
#include "engine/shell/VXCVIDs.h"
#include "engine/tags/DataTagManager.h"
#include "engine/tags/LinkRecords.h"
#include "platform/host/Documents.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/AttributeBossList.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ISwatches.h"
#include "platform/sdk/ITextAttributes.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/TextAttrUtils.h"
#include "platform/sdk/Utils.h"
#include "tests/support/PascalStrings.h"
#include "tests/support/ToolRunner.h"

namespace {

using namespace engine_host_test;
using test_support::Text;

using ParseFn = ParsedSmartTag* (*)(int32, const textchar*, int32*);
using DisposeFn = void (*)(ParsedSmartTag*);
using ConvertFn = int16 (*)(ITextModel*, int32);
using InsertFn = int32 (*)(ITextModel*, int32, int32, const dbLinkRec*, int32*, int32*);
using EncodeFn = int16 (*)(const dbLinkRec*, Ptr*, int16);
using DecodeFn = int16 (*)(Ptr, int16, dbLinkRec*, int16);
using SetModeFn = int16 (*)(int16, int16);
using ClassFn = ClassID (*)();

const std::string kDefinition =
    "\"Tags\" recordDefinition;\r\t\"TARNELLDEF\" signature;\r\t\"Id\" keyField;\r"
    "\t1:\"Id\", 2:\"Name\" fieldName;\r\t0 dataAccessMode;\r\t0 dataType;\r\t44 fieldDelimiter;\r"
    "\t10 recordDelimiter;\r\tFALSE \"\" textQualifier;\r\r"
    "\t\"ER1\" extractionRecord;\r\t\t\"Name\" field;\r\r";

// The part of one parsed tag a case checks.
struct Parsed {
    int32 code = -1;
    int32 tagStart = -1;
    std::u16string data;
    std::string key, extraction, third, style;
    int16 type = 0;
    std::string binary;
};

class SmartTagsHost : public DataSourceHost {
protected:
    void SetUp() override
    {
        EngineHost::SetUp();
        ErrorUtils::PMResetGlobalErrorCode();
        ASSERT_TRUE(StartWithDefinition(kDefinition, "Tags", {"slugtags.so"}));
        ASSERT_EQ(SelectDefinition("Tags"), 0);
        parse = Engine<ParseFn>("_Z14ParseSmartTagsiPKDsPi");
        dispose = Engine<DisposeFn>("_Z22DisposeParsedSmartTagsP14ParsedSmartTag");
        convert = Engine<ConvertFn>("_Z22ConvertSmartTagsInTextP10ITextModeli");
        insert = Engine<InsertFn>("_Z18InsertSmartTagTextP10ITextModeliiPK9dbLinkRecPiS4_");
        encode = Engine<EncodeFn>("_Z16EncodeLinkRecordPK9dbLinkRecPPcs");
        decode = Engine<DecodeFn>("_Z16DecodeLinkRecordPcsP9dbLinkRecs");
        setMode = Engine<SetModeFn>("_Z14SetProductModess");
        tagClass = Engine<ClassFn>("_Z21GetDataTagAttrClassIDv");
        ASSERT_TRUE(parse && dispose && convert && insert && encode && decode && setMode && tagClass);
        ISession* session = GetExecutionContextSession();
        ASSERT_TRUE(session);
        manager.reset(static_cast<IVXCVDataTagManager*>(session->QueryInterface(IID_IVXCVDATATAGMANAGER)));
        ASSERT_TRUE(manager);
        ASSERT_EQ(host::NewDocument(&doc), kSuccess);
        AlertLog::Clear();
    }
    void TearDown() override
    {
        if (setMode)
            setMode(0, 1);
        AlertLog::SetQuestionAnswer(1);
        manager.reset();
        host::CloseAllDocuments();
        EngineHost::TearDown();
    }

    std::vector<Parsed> Parse(const std::u16string& text)
    {
        int32 error = -1;
        ParsedSmartTag* first = parse(int32(text.size()), text.data(), &error);
        EXPECT_EQ(error, 0);
        std::vector<Parsed> out;
        for (ParsedSmartTag* n = first; n; n = n->next) {
            Parsed p;
            p.code = n->code;
            p.tagStart = n->tagStart;
            p.data = text.substr(size_t(n->dataStart), size_t(n->dataLength));
            p.key = Text(n->link.key);
            p.extraction = Text(n->link.extractionRecord);
            p.third = Text(n->link.ruleName[0] ? n->link.ruleName : n->link.searchCriteria);
            p.style = Text(n->link.styleRecord);
            p.type = n->link.linkKind;
            if (n->binaryData)
                p.binary.assign(*n->binaryData, size_t(n->binaryLength));
            out.push_back(p);
        }
        dispose(first);
        return out;
    }

    UID NewStory(const std::u16string& text)
    {
        const UID frame = host::CreateTextFrame(doc, host::PageUID(doc, 0), PMRect(36, 36, 500, 300), text);
        return host::StoryOfFrame(UIDRef(doc.db, frame));
    }
    InterfacePtr<ITextModel> Model(UID story) { return InterfacePtr<ITextModel>(doc.db, story, IID_ITEXTMODEL); }
    std::u16string StoryText(UID story) { return host::StoryText(UIDRef(doc.db, story)); }
    int16 Convert(UID story) { return convert(Model(story), Model(story)->TotalLength() - 1); }

    // The tag at the position: its range, link (readStatus -1 when none)
    // and the link's auxiliary key (the link keeps no handle).
    struct TagAt {
        int32 start = -1, length = -1;
        dbLinkRec link{};
        std::string aux;
    };
    TagAt ReadTag(UID story, int32 position)
    {
        TagAt tag;
        tag.link.readStatus = -1;
        tagDataRec info;
        int32 start = position, length = 0;
        Ptr blob = nullptr;
        manager->GetDataTagAt(Model(story), info, &start, &length, &blob, &tag.start, &tag.length);
        tag.link.auxKeyData = NewHandle(0);
        if (blob) {
            EXPECT_EQ(decode(blob, 1, &tag.link, 0), 0);
        }
        tag.aux.assign(*tag.link.auxKeyData, size_t(GetHandleSize(tag.link.auxKeyData)));
        DisposeHandle(tag.link.auxKeyData);
        tag.link.auxKeyData = nullptr;
        return tag;
    }
    template <class I>
    InterfacePtr<I> At(UID story, int32 position, ClassID cls, PMIID iid)
    {
        const AttributeBossList all = Utils<ITextAttributeUtils>()->GatherAttributes(UIDRef(doc.db, story), position);
        return InterfacePtr<I>(static_cast<I*>(all.QueryByClassID(cls, iid)));
    }

    UIDRef doc;
    InterfacePtr<IVXCVDataTagManager> manager;
    ParseFn parse = nullptr;
    DisposeFn dispose = nullptr;
    ConvertFn convert = nullptr;
    InsertFn insert = nullptr;
    EncodeFn encode = nullptr;
    DecodeFn decode = nullptr;
    SetModeFn setMode = nullptr;
    ClassFn tagClass = nullptr;
};

TEST_F(SmartTagsHost, TheParseTable)
{
    const std::u16string key65(65, u'k'), er32(32, u'e');
    struct Case {
        std::u16string text;
        int32 code;
        std::u16string data;
        std::string key, extraction;
    } cases[] = {
        {u"<!$K1; ER1; RL1; SR1; : >DATA<!!>", 0, u"DATA", "K1", "ER1"},
        {u"<!$K1;ER1: some text >", 0, u"some text ", "K1", "ER1"},
        {u"[!$K1;ER1:]x[!!]", 0, u"x", "K1", "ER1"},
        {u"<!$K1;ER1:>x<!!]", 0, u"x", "K1", "ER1"},
        {u"<!$K%3B1;ER1:>x<!!>", 0, u"x", "K;1", "ER1"},
        {u"<!$K%3b1%;ER1:>x<!!>", 0, u"x", "K;1", "ER1"},   // a last "%" of a name is dropped
        {u"<!$K:1;ER1: x>", 0, u"x", "K:1", "ER1"},
        {u"<!$K1;ER1:>x<<!!>", 0, u"x<", "K1", "ER1"},
        {u"<!$K;E;;;;;;;;;;;;:>x<!!>", 0, u"x", "K", "E"},     // 13 separators
        {u"<!$K%ZZ;ER1:>x<!!>", 27, u"x", "", ""},
        {u"<!$K1;E%R1:>x<!!>", 27, u"x", "", ""},
        {u"<!$" + key65 + u";ER1:>x<!!>", 4, u"x", "", ""},
        {u"<!$K1;" + er32 + u":>x<!!>", 4, u"x", "", ""},
        {u"<!$K1;ER1>x<!!>", 14, u"", "", ""},
        {u"<!$K1 : >x<!!>", 15, u"", "", ""},
        {u"<!$K;E;;;;;;;;;;;;;:>x<!!>", 15, u"", "", ""},   // 14 separators
        {u"<!$K;E;;;;;;;;;;>x<!!>", 15, u"", "", ""},       // 11, no colon
        {u"<!$K1;ER1: a: b>x<!!>", 3, u"", "", ""},
        {u"<!$K1;ER1:>x", 2, u"", "", ""},
        {u"<!$K1;ER1 x", 1, u"", "", ""},
        {u"<!$K1;<!!>ER1:>x", 1, u"", "", ""},
        {u"<!$;ER1:>x<!!>", 5, u"x", "", "ER1"},
        {u"<!$K;E;;;;;;1;:>x<!!>", 5, u"x", "K", "E"},         // type 1 without binary data
        {u"<!$K;E;;;;;;2;0A0:>x<!!>", 20, u"x", "K", "E"},
        {u"<!$K;E;;;;;;2;0G:>x<!!>", 20, u"x", "K", "E"},
        {u"<!$K;E;;;;;;0;;1;a;b:>x<!!>", 5, u"x", "K", "E"},   // kind 2 lacks its third name
        // Characters whose low byte is markup are text: U+013C ("<" low),
        // U+013B (";"), U+013E (">").
        {u"<!$K\u013B1;ER1:>\u013C!$x\u013E<!!>", 0, u"\u013C!$x\u013E", "", "ER1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(PMString::FromUTF16(c.text).GetUTF8String());
        const std::vector<Parsed> tags = Parse(c.text);
        ASSERT_EQ(tags.size(), 1u);
        EXPECT_EQ(tags[0].code, c.code);
        EXPECT_EQ(tags[0].tagStart, 0);
        if (c.code == 0 || c.code == 5 || c.code == 20 || c.code == 4 || c.code == 27) {
            EXPECT_EQ(tags[0].data, c.data);
        }
        if (c.code == 0 || c.code == 5 || c.code == 20) {
            if (!c.key.empty()) {
                EXPECT_EQ(tags[0].key, c.key);
            }
            EXPECT_EQ(tags[0].extraction, c.extraction);
        }
    }
}

TEST_F(SmartTagsHost, RegionsPositionsBinaryDataAndTheThirdFieldByMode)
{
    // The first tag's region ends at the second opening: no closing in it.
    std::vector<Parsed> tags = Parse(u"<!$A;E:>x <!$B;F:>y<!!> z<!!>");
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0].code, 2);
    EXPECT_EQ(tags[1].code, 0);
    EXPECT_EQ(tags[1].tagStart, 10);
    EXPECT_EQ(tags[1].data, u"y");

    tags = Parse(u"<<!$K1;ER1:>x<!!>");
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0].tagStart, 1);

    tags = Parse(u"<!$K;E;;;;;;2;0A0b:>x<!!>");
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0].code, 0);
    EXPECT_EQ(tags[0].type, 2);
    EXPECT_EQ(tags[0].binary, std::string("\x0A\x0B"));

    for (int16 mode : {0, 1}) {
        ASSERT_EQ(setMode(mode, 1), 0);
        int32 error = 0;
        const std::u16string text = u"<!$K1; ER1; RL1; SR1; : >DATA<!!>";
        ParsedSmartTag* tag = parse(int32(text.size()), text.data(), &error);
        ASSERT_TRUE(tag);
        EXPECT_EQ(Text(mode == 1 ? tag->link.searchCriteria : tag->link.ruleName), "RL1") << mode;
        EXPECT_EQ(Text(mode == 1 ? tag->link.ruleName : tag->link.searchCriteria), "") << mode;
        EXPECT_EQ(Text(tag->link.styleRecord), "SR1");
        EXPECT_EQ(tag->link.reserved, 6);
        dispose(tag);
    }
}

// Converted in either mode the data stays under one tag of the product;
// written back the marks are magenta and 1 point and parse to the same link,
// also for a key that needs escaping and for binary data.
TEST_F(SmartTagsHost, ConvertedTagsWriteBackToTheSameLink)
{
    struct Case {
        int16 mode;
        std::u16string header;
        std::string key;
        std::string binary;
    } cases[] = {
        {0, u"<!$K1; ER1; RL1; SR1; : >", "K1", ""},
        {1, u"<!$K1; ER1; RL1; SR1; : >", "K1", ""},
        {0, u"<!$A%3BB%3A%25; ER1; RL1; SR1; : >", "A;B:%", ""},
        {0, u"<!$K1; ER1; RL1; SR1; ; ; ; 2; 0A0B; : >", "K1", "\x0A\x0B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + " mode " + std::to_string(c.mode));
        ASSERT_EQ(setMode(c.mode, 1), 0);
        const UID story = NewStory(u"Dear " + c.header + u" DATA<!!> end");
        EXPECT_EQ(Convert(story), 0);
        EXPECT_EQ(StoryText(story), u"Dear DATA end");
        TagAt tag = ReadTag(story, 5);
        EXPECT_EQ(tag.start, 5);
        EXPECT_EQ(tag.length, 4);
        EXPECT_EQ(Text(tag.link.key), c.key);
        EXPECT_EQ(Text(tag.link.extractionRecord), "ER1");
        EXPECT_EQ(Text(c.mode == 1 ? tag.link.searchCriteria : tag.link.ruleName), "RL1");
        EXPECT_EQ(Text(tag.link.styleRecord), "SR1");
        EXPECT_EQ(tag.aux, c.binary);
        EXPECT_EQ(ReadTag(story, 0).start, -1) << "the text before stays untagged";

        tag.link.auxKeyData = NewHandle(Size(tag.aux.size()));
        if (!tag.aux.empty())
            std::memcpy(*tag.link.auxKeyData, tag.aux.data(), tag.aux.size());
        int32 headerLength = 0, closingLength = 0;
        EXPECT_EQ(insert(Model(story), 5, 4, &tag.link, &headerLength, &closingLength), 0);
        const std::u16string written = StoryText(story);
        EXPECT_EQ(closingLength, 4);
        EXPECT_EQ(written.substr(5 + size_t(headerLength) + 4, 4), u"<!!>");
        const UID swatch = Utils<ISwatchUtils>()->FindSwatch(doc.db, PMString("C=0 M=100 Y=0 K=0"));
        ASSERT_NE(swatch, kInvalidUID);
        InterfacePtr<ISwatch> magenta(doc.db, swatch, IID_ISWATCH);
        ASSERT_TRUE(magenta);
        EXPECT_EQ(magenta->GetSpace(), ISwatch::kProcessCMYK);
        EXPECT_EQ(magenta->GetComponent(1), 1.0);
        EXPECT_EQ(magenta->GetComponent(0) + magenta->GetComponent(2) + magenta->GetComponent(3), 0.0);
        for (int32 at : {5, 5 + headerLength - 1, 5 + headerLength + 4, 5 + headerLength + 7}) {
            auto colour = At<ITextAttrUID>(story, at, kTextAttrColorBoss, IID_ITEXTATTRUID);
            auto size = At<ITextAttrRealNumber>(story, at, kTextAttrPointSizeBoss, IID_ITEXTATTRREALNUMBER);
            ASSERT_TRUE(colour && size) << at;
            EXPECT_EQ(colour->GetUIDData(), swatch) << at;
            EXPECT_EQ(size->GetRealNumber(), 1.0) << at;
        }
        auto dataSize = At<ITextAttrRealNumber>(story, 5 + headerLength, kTextAttrPointSizeBoss,
                                                IID_ITEXTATTRREALNUMBER);
        EXPECT_TRUE(!dataSize || dataSize->GetRealNumber() != 1.0) << "the data keeps its size";

        const std::vector<Parsed> again = Parse(written);
        ASSERT_EQ(again.size(), 1u);
        EXPECT_EQ(again[0].code, 0);
        EXPECT_EQ(again[0].key, c.key);
        EXPECT_EQ(again[0].extraction, "ER1");
        EXPECT_EQ(again[0].third, "RL1");
        EXPECT_EQ(again[0].style, "SR1");
        EXPECT_EQ(again[0].binary, c.binary);
        EXPECT_EQ(again[0].data, u"DATA");
        DisposeHandle(tag.link.auxKeyData);
    }
    EXPECT_TRUE(AlertLog::Records().empty());
}

// Bad tags ask, last first; Abort at the last tag's question leaves every tag
// as typed, Continue leaves the bad one and converts the good one.
TEST_F(SmartTagsHost, BadTagsAskAndAbortLeavesTheTextAlone)
{
    const std::u16string text = u"<!$A;E:>a<!!> <!$K%ZZ;E:>b<!!>";
    for (int16 answer : {2, 1}) {
        SCOPED_TRACE(answer);
        AlertLog::Clear();
        AlertLog::SetQuestionAnswer(answer);
        const UID story = NewStory(text);
        EXPECT_EQ(Convert(story), 0);
        ASSERT_EQ(AlertLog::Records().size(), 1u);
        EXPECT_NE(AlertLog::Records()[0].text.find("27"), std::string::npos) << AlertLog::Records()[0].text;
        EXPECT_EQ(StoryText(story), answer == 2 ? text : u"a <!$K%ZZ;E:>b<!!>");
        EXPECT_EQ(ReadTag(story, 0).start, answer == 2 ? -1 : 0);
    }
}

// After save and reopen the converted text and its tag are in the document
// file: the run over "DATA" carries the data-tag attribute whose bytes hold
// the link.
TEST_F(SmartTagsHost, TheSavedFileHoldsTheTextAndTheTag)
{
    const UID story = NewStory(u"Dear <!$K1; ER1; RL1; SR1; : >DATA<!!> end");
    ASSERT_EQ(Convert(story), 0);
    const fs::path file = root / "tags.vdoc";
    ASSERT_EQ(host::SaveDocumentAs(doc, IDFile(file.string())), kSuccess);
    host::CloseAllDocuments();
    ASSERT_EQ(host::OpenDocument(IDFile(file.string()), &doc), kSuccess);
    EXPECT_EQ(ReadTag(story, 6).start, 5);
    EXPECT_EQ(Text(ReadTag(story, 6).link.key), "K1");

    constexpr const char* kTaggedRuns = R"(import json,sys,base64
doc=json.load(open(sys.argv[1],encoding='utf-8'))
cls=int(sys.argv[2])
for o in doc['objects']:
    for i in o['interfaces']:
        t=i.get('textModel')
        if not t: continue
        at=0
        for r in t['runs']:
            for a in r['attributes']:
                if a['class']==cls:
                    d=base64.b64decode(a['data'])
                    print(t['text'][at:at+r['length']], b'K1' in d, b'ER1' in d, b'RL1' in d)
            at+=r['length']
)";
    std::string out;
    ASSERT_TRUE(test_support::HaveTool("python3"));
    ASSERT_EQ(test_support::RunTool({"python3", "-c", kTaggedRuns, file.string(), std::to_string(tagClass().Get())}, &out),
              0);
    EXPECT_EQ(out, "DATA True True True\n");
}

// The document build's conversion walks every story: typed tags become
// links, and a link loses the tabs and line breaks at its ends (they stay in
// the text, untagged).
TEST_F(SmartTagsHost, TheDocumentConversionConvertsAndTrimsEveryStory)
{
    using DocumentFn = int32 (*)(const UIDRef&);
    auto convertDocument = Engine<DocumentFn>("_Z24ConvertDocumentSmartTagsRK6UIDRef");
    ASSERT_TRUE(convertDocument);
    const UID first = NewStory(u"<!$7; ER1: >DATA\t<!!>");
    const UID second = host::StoryOfFrame(UIDRef(
        doc.db, host::CreateTextFrame(doc, host::PageUID(doc, 0), PMRect(36, 400, 500, 500), u"a [!$8;ER1: b ] c")));
    EXPECT_EQ(convertDocument(doc), 0);
    EXPECT_EQ(StoryText(first), u"DATA\t");
    TagAt tag = ReadTag(first, 0);
    EXPECT_EQ(tag.start, 0);
    EXPECT_EQ(tag.length, 4);
    EXPECT_EQ(Text(tag.link.key), "7");
    EXPECT_EQ(StoryText(second), u"a b  c");
    tag = ReadTag(second, 2);
    EXPECT_EQ(tag.start, 2);
    EXPECT_EQ(tag.length, 2);
}

}  // namespace
