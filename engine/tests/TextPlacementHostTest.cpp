// Text placement by the real engine in the host, through the host's import
// providers: the engine's styled text placed into a template and kept
// through save and reopen, every import kind with text outside Mac Roman,
// the tagged-text header built from the formatting at the position, a tag
// the reader does not know, the blanks the space tidying takes, styles by
// name, and the import settings put back after an import.
#include "tests/support/EngineHostFixture.h"

#include <cstring>

#include "common/ModelInterfaces.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/merge/VisitorInterfaces.h"
#include "engine/reports/AssetRegistry.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/VXCVIDs.h"
#include "engine/tags/DataTagManager.h"
#include "engine/tags/LinkRecords.h"
#include "platform/host/Documents.h"
#include "platform/sdk/AttributeBossList.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IFontMgr.h"
#include "platform/sdk/IImportProvider.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/IStyles.h"
#include "platform/sdk/ISwatches.h"
#include "platform/sdk/ITextAttributes.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ITextStrands.h"
#include "platform/sdk/IWorkspace.h"
#include "platform/sdk/TextAttrUtils.h"
#include "platform/sdk/Utils.h"

namespace {

using namespace engine_host_test;

using PlaceFn = int32 (*)(ITextModel*, int32*, int32, const PMString&, int16, int16, int16*, int32*, int32, int32*,
                          int32);
using NormalizeFn = void (*)(PMString&, ITextModel*, int32, int32*);
using FindFilterFn = int32 (*)(const char*);
using FilterIndexFn = int32 (*)();
using StyleByNameFn = int32 (*)(ITextModel*, int32, int32, const PMString&);
using ExtendFn = void (*)(ITextModel*, int32*, int32*, int32, uint8, uint8, int32*);
using ReplaceFn = int32 (*)(ITextModel*, int32, int32, const PMString&, int16);
using WalkFn = int32 (*)(IDocument*, IStoryCallback*);
using EncodeFn = int16 (*)(const dbLinkRec*, Ptr*, int16);
using ReadArticleFn = int16 (*)(const PMString&, IDataBase*, int16, uint8, ddfRec*, extractionRec*, int16*,
                                assetStatusRec*, uint32*, int16*, PMString&, void*);
using AppPrefsFn = appPrefsRec& (*)();

constexpr const char* kFilterErrorKey = "0x1B9D00kVXCVErrorHostTagsFilterCannotImportKey";

class TextPlacementHost : public EngineHost {
protected:
    void SetUp() override
    {
        EngineHost::SetUp();
        Start({"slugtags.so"});
        place = Engine<PlaceFn>("_Z15PlaceTextByKindP10ITextModelPiiRK8PMStringssPsS1_iS1_i");
        normalize = Engine<NormalizeFn>("_Z19NormalizeTaggedTextR8PMStringP10ITextModeliPi");
        ASSERT_TRUE(place && normalize);
        ASSERT_EQ(host::NewDocument(&doc), kSuccess);
        frame = host::CreateTextFrame(doc, host::PageUID(doc, 0), PMRect(36, 36, 500, 300), u"Template text");
        story = host::StoryOfFrame(UIDRef(doc.db, frame));
        AlertLog::Clear();
    }
    void TearDown() override
    {
        host::CloseAllDocuments();
        EngineHost::TearDown();
    }

    InterfacePtr<ITextModel> Model() { return InterfacePtr<ITextModel>(doc.db, story, IID_ITEXTMODEL); }
    std::u16string Text() { return host::StoryText(UIDRef(doc.db, story)); }
    static ErrorCode Run(ICommand* made)
    {
        InterfacePtr<ICommand> cmd(made);
        const ErrorCode err = cmd ? CmdUtils::ProcessCommand(cmd) : kFailure;
        ErrorUtils::PMResetGlobalErrorCode();
        return err;
    }
    template <class I, class Set>
    InterfacePtr<I> Attr(ClassID cls, PMIID iid, Set set)
    {
        InterfacePtr<I> a(static_cast<I*>(CreateObject(cls, iid)));
        set(a.get());
        return a;
    }
    UID NewStyle(ClassID strand, const char* name, const AttributeBossList& attrs = {})
    {
        InterfacePtr<ICommand> cmd(TextStyleUtils::BuildNewStyleCmd(doc.db, strand, PMString(name), kInvalidUID, attrs));
        EXPECT_EQ(cmd ? CmdUtils::ProcessCommand(cmd) : kFailure, kSuccess);
        return TextStyleUtils::NewStyleUID(cmd);
    }
    UID NewSwatch(const char* name)
    {
        EXPECT_EQ(Run(Utils<ISwatchUtils>()->QueryNewProcessCMYKSwatchCmd(doc.db, PMString(name), 0, 1, 1, 0)), kSuccess);
        return Utils<ISwatchUtils>()->FindSwatch(doc.db, PMString(name));
    }
    void ApplyChar(int32 start, int32 length, IPMUnknown* attr, ClassID strand = kCharAttrStrandBoss)
    {
        AttributeBossList list;
        list.ApplyAttribute(attr);
        ASSERT_EQ(Run(TextAttrUtils::BuildApplyTextAttrCmd(UIDRef(doc.db, story), start, length, list, {}, strand)),
                  kSuccess);
    }
    // The attribute of a class in force at a position (styles included).
    template <class I>
    InterfacePtr<I> At(int32 position, ClassID cls, PMIID iid)
    {
        const AttributeBossList all = Utils<ITextAttributeUtils>()->GatherAttributes(UIDRef(doc.db, story), position);
        return InterfacePtr<I>(static_cast<I*>(all.QueryByClassID(cls, iid)));
    }
    PMString FontStyleAt(int32 position)
    {
        auto s = At<ITextAttrString>(position, kTextAttrFontStyleBoss, IID_ITEXTATTRSTRING);
        return s ? s->GetString() : PMString("(none)");
    }
    size_t FilterErrors() const
    {
        const std::string text = Translated(kFilterErrorKey);
        size_t n = 0;
        for (const AlertRecord& r : AlertLog::Records())
            n += r.text == text;
        return n;
    }
    struct Placed {
        int32 result, placedLength, kindUsed;
        int16 placed;
    };
    // Places the text over the story's whole text.
    Placed PlaceAll(const PMString& text, int32 kind, int16 utf8 = 1)
    {
        InterfacePtr<ITextModel> m = Model();
        int32 start = 0, placedLength = -1, kindUsed = -9;
        int16 placed = -1;
        const int32 r = place(m, &start, m->TotalLength() - 1, text, utf8, 1, &placed, &placedLength, kind, &kindUsed, 1);
        return Placed{r, placedLength, kindUsed, placed};
    }

    PlaceFn place = nullptr;
    NormalizeFn normalize = nullptr;
    UIDRef doc;
    UID frame = kInvalidUID, story = kInvalidUID;
};

TEST_F(TextPlacementHost, ProvidersAreFoundByFormatNameAndRTFFallsBackToPlainText)
{
    auto find = Engine<FindFilterFn>("_Z16FindImportFilterPKc");
    auto tagged = Engine<FilterIndexFn>("_Z25GetTaggedTextImportFilterv");
    auto plain = Engine<FilterIndexFn>("_Z19GetTextImportFilterv");
    auto rtf = Engine<FilterIndexFn>("_Z18GetRTFImportFilterv");
    ASSERT_TRUE(find && tagged && plain && rtf);
    EXPECT_EQ(find("Tagged Text"), 0);
    EXPECT_EQ(find("Text Import Filter"), 1);
    EXPECT_EQ(find("RTF Import Filter"), 1);   // no RTF provider: the last plain-text one
    EXPECT_EQ(find("Nothing of that name"), 1);
    // Looked up once at the engine's start-up.
    EXPECT_EQ(tagged(), 0);
    EXPECT_EQ(plain(), 1);
    EXPECT_EQ(rtf(), 1);
}

// The engine's styled text in a template: the paragraph style from the
// data, bold from the data, the template's size, font, colour and tracking.
TEST_F(TextPlacementHost, StyledTextTakesItsStyleAndBoldAndKeepsTheTemplatesFormattingThroughSaveAndReopen)
{
    InterfacePtr<IDocFontMgr> fonts(doc.db, doc.uid, IID_IDOCFONTMGR);
    ASSERT_EQ(fonts->AddFontFamily(PMString("Liberation Serif")), kSuccess);
    AttributeBossList head;
    head.ApplyAttribute(Attr<ITextAttrRealNumber>(kTextAttrSpaceBeforeBoss, IID_ITEXTATTRREALNUMBER,
                                                  [](ITextAttrRealNumber* a) { a->SetRealNumber(6); }));
    const UID headStyle = NewStyle(kParaAttrStrandBoss, "Head", head);
    const UID swatch = NewSwatch("Brand=Red");
    ApplyChar(0, 13, Attr<ITextAttrRealNumber>(kTextAttrPointSizeBoss, IID_ITEXTATTRREALNUMBER,
                                               [](ITextAttrRealNumber* a) { a->SetRealNumber(14); }));
    ApplyChar(0, 13, Attr<ITextAttrRealNumber>(kTextAttrTrackingBoss, IID_ITEXTATTRREALNUMBER,
                                               [](ITextAttrRealNumber* a) { a->SetRealNumber(50); }));
    ApplyChar(0, 13, Attr<ITextAttrUID>(kTextAttrColorBoss, IID_ITEXTATTRUID, [&](ITextAttrUID* a) { a->SetUIDData(swatch); }));
    const UID family = fonts->GetFontFamilyUID(PMString("Liberation Serif"));
    ApplyChar(0, 13, Attr<ITextAttrUID>(kTextAttrFontFamilyBoss, IID_ITEXTATTRUID, [&](ITextAttrUID* a) { a->SetUIDData(family); }));

    const Placed p = PlaceAll(PMString("@Head:Hello <B>World<P>!"), 3);
    ASSERT_EQ(p.result, 0);
    EXPECT_EQ(p.placed, 1);
    EXPECT_EQ(p.placedLength, 12);
    EXPECT_EQ(FilterErrors(), 0u);

    const IDFile file((root / "styled.vdoc").string());
    ASSERT_EQ(host::SaveDocumentAs(doc, file), kSuccess);
    host::CloseAllDocuments();
    ASSERT_EQ(host::OpenDocument(file, &doc), kSuccess);

    EXPECT_EQ(Text(), u"Hello World!");
    EXPECT_EQ(TextStyleUtils::GetStyleNameAt(UIDRef(doc.db, story), 0, kParaAttrStrandBoss), PMString("Head"));
    InterfacePtr<IAttributeStrand> paras(static_cast<IAttributeStrand*>(Model()->QueryStrand(kParaAttrStrandBoss, IID_IATTRIBUTESTRAND)));
    EXPECT_EQ(paras->GetStyleUID(0, nullptr), headStyle);
    for (int32 i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(FontStyleAt(i) == PMString("Bold"), i >= 6 && i < 11);
        EXPECT_EQ(At<ITextAttrRealNumber>(i, kTextAttrPointSizeBoss, IID_ITEXTATTRREALNUMBER)->GetRealNumber(), 14);
        EXPECT_EQ(At<ITextAttrRealNumber>(i, kTextAttrTrackingBoss, IID_ITEXTATTRREALNUMBER)->GetRealNumber(), 50);
        EXPECT_EQ(At<ITextAttrRealNumber>(i, kTextAttrSpaceBeforeBoss, IID_ITEXTATTRREALNUMBER)->GetRealNumber(), 6);
        EXPECT_EQ(At<ITextAttrUID>(i, kTextAttrColorBoss, IID_ITEXTATTRUID)->GetUIDData(), swatch);
        EXPECT_EQ(At<ITextAttrUID>(i, kTextAttrFontFamilyBoss, IID_ITEXTATTRUID)->GetUIDData(), family);
    }
}

// Every kind delivers the characters whole, never the end-of-story
// character, and only 0 and 2 show the tags filter's error, once.
TEST_F(TextPlacementHost, EveryKindPlacesTextOutsideMacRomanWhole)
{
    const PMString data = PMString::FromUTF8("\xC5\x81\xC3\xB3" "d\xC5\xBA \xE2\x80\x94 5 \xE2\x82\xAC");   // Łódź — 5 €
    const std::u16string expected = data.GetUTF16();
    struct Case {
        int32 kind, kindUsed;
        size_t filterErrors;
    } cases[] = {{0, 0, 1}, {1, 1, 0}, {2, 2, 1}, {3, 3, 0}, {4, 2, 0}, {7, 7, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_EQ(host::SetFrameText(UIDRef(doc.db, frame), u"old text"), kSuccess);
        AlertLog::Clear();
        const Placed p = PlaceAll(data, c.kind);
        EXPECT_EQ(p.result, 0);
        EXPECT_EQ(p.placed, 1);
        EXPECT_EQ(p.placedLength, int32(expected.size()));
        EXPECT_EQ(p.kindUsed, c.kindUsed);
        EXPECT_EQ(Text(), expected);
        EXPECT_EQ(Model()->TotalLength(), int32(expected.size()) + 1);
        EXPECT_EQ(Model()->GetText(Model()->TotalLength() - 1, 1), std::u16string(1, ITextModel::kEndOfStory));
        EXPECT_EQ(FilterErrors(), c.filterErrors);
    }
}

// Tagged text whose header already has its line end gets none at index 11;
// the one appended at its end is gone after the import.
TEST_F(TextPlacementHost, TaggedTextKeepsItsHeaderLineEndAndLosesTheAppendedOne)
{
    struct Case {
        const char* data;
        const char16_t* text;
        int32 boldFrom, boldTo;
    } cases[] = {
        {"<ASCII-MAC>\r\n<ct:Bold>Hi<ct:> there", u"Hi there", 0, 2},
        {"<ASCII-MAC>\n<ct:Bold>Hi<ct:>\nthere", u"Hi\rthere", 0, 2},
        {"<ASCII-WIN><cs:9>Dr<0x00FC>ck \\<x\\>", u"Dr\u00FCck <x>", -1, -1},
        {"No header <ct:Bold>here", u"No header here", 10, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        const Placed p = PlaceAll(PMString(c.data), 1);
        ASSERT_EQ(p.result, 0);
        EXPECT_EQ(Text(), std::u16string(c.text));
        EXPECT_EQ(p.placedLength, int32(std::u16string(c.text).size()));
        for (int32 i = 0; i < int32(std::u16string(c.text).size()); ++i)
            EXPECT_EQ(FontStyleAt(i) == PMString("Bold"), i >= c.boldFrom && i < c.boldTo) << i;
    }
}

TEST_F(TextPlacementHost, HeaderIsBuiltFromTheFormattingAtThePosition)
{
    const UID swatch = NewSwatch("A=B");
    NewStyle(kCharAttrStrandBoss, "Em");
    ASSERT_EQ(Run(TextStyleUtils::BuildApplyStyleByNameCmd(UIDRef(doc.db, story), 0, 4, PMString("Em"), kCharAttrStrandBoss)),
              kSuccess);
    ApplyChar(0, 4, Attr<ITextAttrUID>(kTextAttrColorBoss, IID_ITEXTATTRUID, [&](ITextAttrUID* a) { a->SetUIDData(swatch); }));
    ApplyChar(0, 4, Attr<ITextAttrRealNumber>(kTextAttrPointSizeBoss, IID_ITEXTATTRREALNUMBER,
                                              [](ITextAttrRealNumber* a) { a->SetRealNumber(10.5); }));
    ApplyChar(0, 4, Attr<ITextAttrString>(kTextAttrFontStyleBoss, IID_ITEXTATTRSTRING,
                                          [](ITextAttrString* a) { a->SetString(PMString("Italic")); }));
    ApplyChar(0, 0, Attr<ITextAttrInt>(kTextAttrAlignmentBoss, IID_ITEXTATTRALIGN,
                                       [](ITextAttrInt* a) { a->SetInt(TextAttrValues::kCenter); }),
              kParaAttrStrandBoss);

    struct Case {
        const char* in;
        const char* out;
        int32 appended;
    } cases[] = {
        {"<ASCII-MAC>\r\nHi", "<ASCII-MAC>\r\nHi\r\n", 1},
        {"x<ASCII-MAC>Hi\rthere", "x<ASCII-MAC\r>Hi\rthere\r", 1},
        {"<UNICODE-MAC>\nHi", "<UNICODE-MAC>\nHi", 0},
        {"<pstyle:Head>Hi",
         "<ASCII-MAC>\n<vsn:5><fset:Roman><ctable:=<Black:COLOR:CMYK:Process:0,0,0,1>>\n<cstyle:Em><ct:Italic>"
         "<cc:A\\=B><cs:10.5><pta:Center><pstyle:Head>Hi\n",
         1},
        {"Hi",
         "<ASCII-MAC>\n<vsn:5><fset:Roman><ctable:=<Black:COLOR:CMYK:Process:0,0,0,1>>\n"
         "<pstyle:NormalParagraphStyle><cstyle:Em><ct:Italic><cc:A\\=B><cs:10.5><pta:Center>Hi\n",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        PMString text(c.in);
        int32 appended = -1;
        normalize(text, Model(), 1, &appended);
        EXPECT_EQ(text.GetUTF8String(), c.out);
        EXPECT_EQ(appended, c.appended);
    }
    // What was built imports back to the same formatting.
    const Placed p = PlaceAll(PMString("Hi"), 1);
    ASSERT_EQ(p.result, 0);
    EXPECT_EQ(Text(), u"Hi");
    EXPECT_EQ(FontStyleAt(1), PMString("Italic"));
    EXPECT_EQ(At<ITextAttrUID>(1, kTextAttrColorBoss, IID_ITEXTATTRUID)->GetUIDData(), swatch);
    EXPECT_EQ(At<ITextAttrInt>(1, kTextAttrAlignmentBoss, IID_ITEXTATTRALIGN)->GetInt(), int32(TextAttrValues::kCenter));
    EXPECT_EQ(TextStyleUtils::GetStyleNameAt(UIDRef(doc.db, story), 1, kCharAttrStrandBoss), PMString("Em"));
}

// An unknown tag, style or swatch is said and nothing is placed.
TEST_F(TextPlacementHost, WhatTheTaggedTextReaderDoesNotKnowIsReportedNotGuessed)
{
    for (const char* data : {"<ASCII-MAC>\n<zz:1>Hi", "<ASCII-MAC>\n<pstyle:Missing>Hi", "<ASCII-MAC>\n<cc:Nope>Hi",
                             "<ASCII-MAC>\n<cs:big>Hi", "<ASCII-MAC>\n<pta:Sideways>Hi"}) {
        SCOPED_TRACE(data);
        ASSERT_EQ(host::SetFrameText(UIDRef(doc.db, frame), u"old text"), kSuccess);
        AlertLog::Clear();
        const Placed p = PlaceAll(PMString(data), 1);
        EXPECT_NE(p.result, 0);
        EXPECT_EQ(p.placed, 0);
        EXPECT_EQ(Text(), u"old text");
        ASSERT_EQ(AlertLog::Records().size(), 1u);
        const std::string tag = std::string(data).substr(12, std::string(data).find('>', 12) - 11);
        EXPECT_NE(AlertLog::Records()[0].text.find(tag), std::string::npos) << AlertLog::Records()[0].text;
    }
}

TEST_F(TextPlacementHost, StylesByNameAreLookedUpFirst)
{
    auto para = Engine<StyleByNameFn>("_Z25ApplyParagraphStyleByNameP10ITextModeliiRK8PMString");
    auto chars = Engine<StyleByNameFn>("_Z25ApplyCharacterStyleByNameP10ITextModeliiRK8PMString");
    ASSERT_TRUE(para && chars);
    const UID body = NewStyle(kParaAttrStrandBoss, "Body");
    const UID em = NewStyle(kCharAttrStrandBoss, "Em");
    EXPECT_EQ(para(Model(), 0, 3, PMString("Missing")), 1);
    EXPECT_EQ(chars(Model(), 0, 3, PMString("Body")), 1);   // a paragraph style is no character style
    InterfacePtr<IAttributeStrand> p(static_cast<IAttributeStrand*>(Model()->QueryStrand(kParaAttrStrandBoss, IID_IATTRIBUTESTRAND)));
    InterfacePtr<IAttributeStrand> c(static_cast<IAttributeStrand*>(Model()->QueryStrand(kCharAttrStrandBoss, IID_IATTRIBUTESTRAND)));
    EXPECT_NE(p->GetStyleUID(0, nullptr), body);
    EXPECT_EQ(para(Model(), 2, 3, PMString("Body")), 0);
    EXPECT_EQ(chars(Model(), 9, 100, PMString("Em")), 0);   // the range stops before the closing character
    EXPECT_EQ(p->GetStyleUID(0, nullptr), body);
    EXPECT_NE(c->GetStyleUID(8, nullptr), em);
    EXPECT_EQ(c->GetStyleUID(9, nullptr), em);
    EXPECT_EQ(c->GetStyleUID(12, nullptr), em);
}

// The import settings an import sets are put back afterwards; with the
// session's typographer's quotes on, the engine's import still keeps the
// data's straight quotes.
TEST_F(TextPlacementHost, ImportSettingsArePutBackAroundAFilterImport)
{
    ISession* session = GetExecutionContextSession();
    InterfacePtr<IWorkspace> ws(session->QueryWorkspace());
    InterfacePtr<ITextImportPrefs> prefs(ws, IID_ITEXTIMPORTPREFS);
    ASSERT_TRUE(prefs);
    prefs->SetValue(ITextImportPrefs::kTypographersQuotes, 1);
    prefs->SetValue(ITextImportPrefs::kAdjustSpacing, 0);
    const Placed p = PlaceAll(PMString("say \"hi\""), 2);
    ASSERT_EQ(p.result, 0);
    EXPECT_EQ(Text(), u"say \"hi\"");
    EXPECT_EQ(prefs->GetValue(ITextImportPrefs::kTypographersQuotes), 1);
    EXPECT_EQ(prefs->GetValue(ITextImportPrefs::kAdjustSpacing), 0);
    // Kind 4 leaves the settings as they are, so the plain-text provider curls them.
    EXPECT_EQ(PlaceAll(PMString("say \"hi\""), 4).result, 0);
    EXPECT_EQ(Text(), u"say \u201Chi\u201D");
}

// Replacing with the editing preference suspended puts it back on; a range
// that reaches the story's end keeps the end-of-story character.
TEST_F(TextPlacementHost, ReplaceSuspendsTheEditingPreferenceAndKeepsTheStoryEnd)
{
    auto replace = Engine<ReplaceFn>("_Z16ReplaceTextRangeP10ITextModeliiRK8PMStrings");
    ASSERT_TRUE(replace);
    InterfacePtr<IDocument> d(doc, IID_IDOCUMENT);
    InterfacePtr<ITextEditPrefs> prefs(d->GetDocWorkSpace(), IID_ITEXTEDITPREFS);
    ASSERT_TRUE(prefs);
    EXPECT_EQ(prefs->GetSmartSpacing(), 1);
    EXPECT_EQ(replace(Model(), 9, Model()->TotalLength() - 9, PMString("words"), 1), 0);
    EXPECT_EQ(Text(), u"Template words");
    EXPECT_EQ(prefs->GetSmartSpacing(), 1);
}

// Article names are opened as given: a name outside Mac Roman is found in
// the definition's search folder; a preflight only lists the file; a name
// that resolves to nothing answers 1 without a prompt when prompts are off.
TEST_F(TextPlacementHost, ArticleFilesAreFoundByTheirNameAsGiven)
{
    auto read = Engine<ReadArticleFn>(
        "_Z15ReadArticleFileRK8PMStringP9IDataBaseshP6ddfRecP13extractionRecPsP14assetStatusRecPjS8_RS_Pv");
    auto prefs = Engine<AppPrefsFn>("_Z11GetAppPrefsv");
    ASSERT_TRUE(read && prefs);
    prefs().SetByte(kPrefsMergeTextOption, 0);   // no missing-file prompt
    const fs::path articles = root / "articles";
    WriteFile(articles / "\xC5\x81\xC3\xB3" "d\xC5\xBA.txt", "Gr\xC3\xBC\xC3\x9F" "e aus \xC5\x81\xC3\xB3" "d\xC5\xBA");
    auto definition = std::make_unique<ddfRec>();
    definition->pictureSearch.enable = 1;
    std::strcpy(definition->pictureSearch.searchPath, articles.c_str());
    extractionRec record{};
    std::memcpy(record.name, "\x07" "Article", 8);
    struct Case {
        const char* name;
        uint8 preflight;
        int16 answer;
        const char* text;
    } cases[] = {
        {"\xC5\x81\xC3\xB3" "d\xC5\xBA.txt", 0, 0, "Gr\xC3\xBC\xC3\x9F" "e aus \xC5\x81\xC3\xB3" "d\xC5\xBA"},
        {"\xC5\x81\xC3\xB3" "d\xC5\xBA.txt", 1, 0, ""},
        {"Lodz.txt", 0, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int16 prompt = 1, stop = 0;
        assetStatusRec asset{};
        uint32 index = 0;
        PMString text("stale");
        EXPECT_EQ(read(PMString::FromUTF8(c.name), doc.db, 1, c.preflight, definition.get(), &record, &prompt, &asset,
                       &index, &stop, text, nullptr),
                  c.answer);
        EXPECT_EQ(text.GetUTF8String(), c.text);
        EXPECT_EQ(stop, 0);
    }
}

class SpaceTidying : public TextPlacementHost {
protected:
    void SetUp() override
    {
        TextPlacementHost::SetUp();
        ASSERT_EQ(host::SetFrameText(UIDRef(doc.db, frame), u"a b c d"), kSuccess);
        extend = Engine<ExtendFn>("_Z27ExtendRangeOverTaggedSpacesP10ITextModelPiS1_ihhS1_");
        auto encode = Engine<EncodeFn>("_Z16EncodeLinkRecordPK9dbLinkRecPPcs");
        ASSERT_TRUE(extend && encode);
        InterfacePtr<IVXCVDataTagManager> manager(static_cast<IVXCVDataTagManager*>(
            GetExecutionContextSession()->QueryInterface(IID_IVXCVDATATAGMANAGER)));
        ASSERT_TRUE(manager);
        // The blank at 3 belongs to a data tag ("b ").
        dbLinkRec link{};
        std::memcpy(link.key, "\x02K1", 3);
        Ptr blob = nullptr;
        ASSERT_EQ(encode(&link, &blob, 0), 0);
        tagDataRec info;
        info[0] = PMString("Corvane");
        info[1] = PMString("Highlight");
        info[2] = PMString("Green");
        info[3] = PMString("Spare");
        ASSERT_EQ(manager->ApplyDataTag(Model(), info, blob, 2, 2), 0);
    }
    ExtendFn extend = nullptr;
};

TEST_F(SpaceTidying, TaggedBlanksAreNeverTaken)
{
    struct Case {
        int32 start, length;
        uint8 before, after;
        int32 runEndsThread;
        int32 start2, length2, counter2;
    } cases[] = {
        {4, 1, 1, 1, 0, 4, 2, 9},    // "c": the tagged blank before stays, the one after goes
        {2, 1, 1, 1, 0, 1, 2, 10},   // "b": the blank before goes, the tagged one after stays
        {6, 1, 1, 1, 0, 5, 2, 10},   // "d": the story's end is no blank
        {4, 1, 0, 1, 1, 4, 1, 10},   // the run ends its thread: nothing after
        {4, 1, 0, 0, 0, 4, 1, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        int32 start = c.start, length = c.length, counter = 10;
        extend(Model(), &start, &length, c.runEndsThread, c.before, c.after, &counter);
        EXPECT_EQ(start, c.start2);
        EXPECT_EQ(length, c.length2);
        EXPECT_EQ(counter, c.counter2);
    }
}

// The walk stops at the first story whose visitor answers non-zero.
TEST_F(TextPlacementHost, StoryWalkEndsAtTheFirstNonZeroAnswer)
{
    auto walk = Engine<WalkFn>("_Z19WalkDocumentStoriesP9IDocumentP14IStoryCallback");
    ASSERT_TRUE(walk);
    host::CreateTextFrame(doc, host::PageUID(doc, 0), PMRect(36, 320, 500, 400), u"second");
    struct Visitor : IStoryCallback {
        int32 answer = 0;
        std::vector<int32> lengths;
        int32 ProcessStory(ITextModel*, int32* start, int32* length, IDataBase*, UID, int16*) override
        {
            lengths.push_back(*start + *length);
            return answer;
        }
    } v;
    InterfacePtr<IDocument> d(doc, IID_IDOCUMENT);
    EXPECT_EQ(walk(d, &v), 0);
    EXPECT_EQ(v.lengths, (std::vector<int32>{14, 7}));
    v.lengths.clear();
    v.answer = 3;
    EXPECT_EQ(walk(d, &v), 3);
    EXPECT_EQ(v.lengths, (std::vector<int32>{14}));
}

}  // namespace
