// The text-run merge of the main plug-in in the host, with the model plug-in
// and the test receivers (rules answered by busstubs): the pull story visitor
// carried by the document walker over tagged runs for one record of a
// delimited data file. After the merge every run holds the record's text and
// is still tagged with its link, read back through the data-tag manager, also
// after save and reopen. Tables of cases cover the field status against the
// no-data actions, deleted lines, prefix and suffix with platform and UTF-8
// data, locked links, import filter 1 against 0, bad tags in both product
// modes, rules that declare a tag bad and the rules' deferred styles; action
// frames kept only by the text pass of their own document.
#include "tests/support/DataSourceHost.h"

#include <cstring>

#include "common/ModelInterfaces.h"
#include "common/ModuleBus.h"
#include "engine/merge/DocumentWalkers.h"
#include "engine/merge/PullStory.h"
#include "engine/run/JobLinkLists.h"
#include "engine/run/MergeJobState.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/VXCVIDs.h"
#include "engine/tags/DataTagManager.h"
#include "engine/tags/AttributeRecords.h"
#include "engine/tags/LinkRecords.h"
#include "platform/host/Documents.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ITableModel.h"
#include "platform/sdk/ITextModel.h"
#include "tests/plugins/BusStubs.h"
#include "tests/support/Blocks.h"
#include "tests/support/PascalStrings.h"

namespace {

using namespace engine_host_test;
using test_support::NewBlock;
using test_support::SetP;

using PullCtorFn = void (*)(void*, int16, int32, const PMString&, int16*, int16*, int16*, int16*, ddfRec*,
                            databaseRec*, int16, ConstStringPtr, int16);
using WalkFn = int32 (*)(IDocument*, IFrameCallback*, IStoryCallback*, int32, int32, int32, int16, int16, int32*,
                         int32*, int16*, int16);
using EncodeFn = int16 (*)(const dbLinkRec*, Ptr*, int16);
using DecodeFn = int16 (*)(Ptr, int16, dbLinkRec*, int16);
using UpdateDefinitionFn = int16 (*)(ConstStringPtr, databaseRec*, ddfRec**, int16);
using AppPrefsFn = appPrefsRec& (*)();
using RunStateFn = engineRunState& (*)();
using MergeRunStateFn = mergeRunState& (*)();
using MergeJobFn = VXCVMergeJob& (*)();
using AppendEntryFn = int16 (*)(int32, int32, int16);
using ClearListsFn = void (*)();
using ModeFn = int16 (*)();
using SetModeFn = int16 (*)(int16, int16);

// Fields: Id (the key), Name, City, Note (empty for Bob) and Markup; the
// extraction records take them, Affixed the name between guillemets (Mac
// Roman bytes in the definitions file), Tagged the markup through the
// host's tagged-text filter (import filter 1).
std::string Definition(const std::string& name, int dataType)
{
    return "\"" + name + "\" recordDefinition;\r"
           "\t\"TARNELLDEF\" signature;\r"
           "\t\"Id\" keyField;\r"
           "\t1:\"Id\", 2:\"Name\", 3:\"City\", 4:\"Note\", 5:\"Markup\" fieldName;\r"
           "\t0 dataAccessMode;\r"
           "\t" + std::to_string(dataType) + " dataType;\r"
           "\t44 fieldDelimiter;\r"
           "\t10 recordDelimiter;\r"
           "\tFALSE \"\" textQualifier;\r"
           "\r"
           "\t\"Name\" extractionRecord;\r\t\t\"Name\" field;\r\r"
           "\t\"City\" extractionRecord;\r\t\t\"City\" field;\r\r"
           "\t\"Note\" extractionRecord;\r\t\t\"Note\" field;\r\r"
           "\t\"Markup\" extractionRecord;\r\t\t\"Markup\" field;\r\r"
           "\t\"Tagged\" extractionRecord;\r\t\t\"Markup\" field;\r\t\t1 importFilter;\r\r"
           "\t\"Affixed\" extractionRecord;\r\t\t\"Name\" field;\r"
           "\t\t\"\xC7\" prefix;\r\t\t\"\xC8\" suffix;\r\r";
}

// Record 1 Ann, 2 Bob (no note), 3 Zoe with a diaeresis: in Mac Roman for
// the "Roman" definition, in UTF-8 for "Utf".
std::string DataFile(bool utf8)
{
    const std::string zoe = utf8 ? "Zo\xC3\xAB" : "Zo\x91";
    return "Id,Name,City,Note,Markup\n"
           "7,Ann,Berlin,VIP,<ASCII-MAC><cs:20>Big\n"
           "8,Bob,Paris,,Plain <b>\n"
           "12," + zoe + ",Rome,Guest,x\n";
}

constexpr char16_t kZoe[] = u"Zo\u00EB";
// What decoding a damaged link blob answers.
constexpr int16 kDamagedLinkBlob = 95;

class PullStoryHost : public DataSourceHost {
protected:
    void SetUp() override
    {
        EngineHost::SetUp();
        ErrorUtils::PMResetGlobalErrorCode();
        WriteFile(DefinitionsFile(), Definition("Roman", 0) + Definition("Utf", 1));
        Start({"slugtags.so", "busstubs.so"});
        ASSERT_EQ(*EngineStatus(), 0);
        for (bool utf8 : {false, true}) {
            Source& s = sources[utf8];
            const fs::path file = WriteDataFile(utf8 ? "utf.csv" : "roman.csv", DataFile(utf8));
            const std::string name = utf8 ? "Utf" : "Roman";
            s.definition = FindDefinition(name);
            ASSERT_NE(s.definition, nullptr);
            ASSERT_EQ(SelectDefinition(name), 0);
            const OpenedSource opened = OpenSource(s.definition, false, file);
            ASSERT_EQ(opened.status, 0);
            ASSERT_NE(opened.database, nullptr);
            s.database = opened.database;
            s.utf8 = opened.encoding;
            auto update = Engine<UpdateDefinitionFn>("_Z30UpdateDefinitionFromDataSourcePKhP11databaseRecPP6ddfRecs");
            ASSERT_TRUE(update);
            ASSERT_EQ(update(test_support::P(name), s.database, &s.definition, 0), 0);
        }
        ASSERT_EQ(sources[true].utf8, 1);
        ASSERT_EQ(sources[false].utf8, 0);
        ASSERT_EQ(SelectDefinition("Roman"), 0);

        construct = Engine<PullCtorFn>("_ZN21VXCVPullStoryCallbackC1EsiRK8PMStringPsS3_S3_S3_P6ddfRecP11databaseRecsPKhs");
        walk = Engine<WalkFn>("_Z21WalkDocumentPageItemsP9IDocumentP14IFrameCallbackP14IStoryCallbackiiissPiS5_Pss");
        encode = Engine<EncodeFn>("_Z16EncodeLinkRecordPK9dbLinkRecPPcs");
        decode = Engine<DecodeFn>("_Z16DecodeLinkRecordPcsP9dbLinkRecs");
        prefs = Engine<AppPrefsFn>("_Z11GetAppPrefsv");
        runState = Engine<RunStateFn>("_Z17GetEngineRunStatev");
        mergeState = Engine<MergeRunStateFn>("_Z16GetMergeRunStatev");
        job = Engine<MergeJobFn>("_Z11GetMergeJobv");
        mode = Engine<ModeFn>("_Z21GetCurrentProductModev");
        setMode = Engine<SetModeFn>("_Z14SetProductModess");
        auto appendEntry = Engine<AppendEntryFn>("_Z18AppendJobLinkEntryiis");
        auto appendIndex = Engine<AppendEntryFn>("_Z23AppendJobLinkIndexEntryiis");
        clearLists = Engine<ClearListsFn>("_Z17ClearJobLinkListsv");
        setAnswer = reinterpret_cast<BusStubsSetAnswerFn>(Symbol("busstubs.so", "BusStubsSetAnswer"));
        lastCall = reinterpret_cast<BusStubsLastCallFn>(Symbol("busstubs.so", "BusStubsLastCall"));
        setDeferred = reinterpret_cast<BusStubsSetDeferredActionsFn>(Symbol("busstubs.so", "BusStubsSetDeferredActions"));
        auto reset = reinterpret_cast<BusStubsResetFn>(Symbol("busstubs.so", "BusStubsReset"));
        ASSERT_TRUE(construct && walk && encode && decode && prefs && runState && mergeState && job && mode &&
                    setMode && appendEntry && appendIndex && clearLists && setAnswer && lastCall && setDeferred &&
                    reset);
        reset();

        // A merge session of one page set with one page: the links of key 1
        // read the job's current record.
        clearLists();
        ASSERT_EQ(appendEntry(0, 0, 0), 0);
        ASSERT_EQ(appendIndex(0, 0, 0), 0);
        job().sequencing = 1;
        job().recordsPerPass = 1;
        job().sequenceBase = 0;
        job().currentRecord = 2;
        runState().mergeSessionOpen = 1;
        mergeState().sessionKind = kSessionKindMerge;
        // The no-data text of the default texts, so an empty field is seen.
        prefs().SetByte(kPrefsTextDefaults, 1);
        SetP(prefs().PStr(kPrefsTextDefaults + 1), "<none>");

        ISession* session = GetExecutionContextSession();
        ASSERT_TRUE(session);
        manager.reset(static_cast<IVXCVDataTagManager*>(session->QueryInterface(IID_IVXCVDATATAGMANAGER)));
        ASSERT_TRUE(manager);
        ASSERT_EQ(host::NewDocument(&doc), kSuccess);
    }
    void TearDown() override
    {
        if (runState)
            runState().mergeSessionOpen = 0;
        if (mergeState) {
            mergeState() = mergeRunState();
        }
        if (clearLists)
            clearLists();
        manager.reset();
        host::CloseAllDocuments();
        EngineHost::TearDown();
    }

    struct Source {
        ddfRec* definition = nullptr;
        databaseRec* database = nullptr;
        int16 utf8 = 0;
    };

    UID Frame(const std::u16string& text, int32 top = 36, int32 page = 0)
    {
        return host::CreateTextFrame(doc, host::PageUID(doc, page), PMRect(36, top, 500, top + 200), text);
    }
    UID StoryOf(UID frame) { return host::StoryOfFrame(UIDRef(doc.db, frame)); }
    InterfacePtr<ITextModel> Model(UID story) { return InterfacePtr<ITextModel>(doc.db, story, IID_ITEXTMODEL); }
    std::u16string Text(UID story) { return host::StoryText(UIDRef(doc.db, story)); }

    static dbLinkRec Link(const char* extraction, const char* key = "1")
    {
        dbLinkRec link;
        std::memset(&link, 0, sizeof link);
        SetP(link.extractionRecord, extraction);
        SetP(link.key, key);
        return link;
    }
    void Info(tagDataRec& info)
    {
        info[0] = PMString(mode() == kModelModeCorvane ? "Corvane" : "Tarifex");
        info[1] = PMString("Highlight");
        info[2] = PMString("Green");
        info[3] = PMString("Spare");
    }
    // Tags the first occurrence of `word` in the story with the link.
    void Tag(UID story, const std::u16string& word, const dbLinkRec& link)
    {
        const int32 at = int32(Text(story).find(word));
        ASSERT_GE(at, 0);
        Ptr blob = nullptr;
        ASSERT_EQ(encode(&link, &blob, 0), 0);
        tagDataRec info;
        Info(info);
        ASSERT_EQ(manager->ApplyDataTag(Model(story), info, blob, at, int32(word.size())), 0);
    }
    void TagBytes(UID story, const std::u16string& word, const std::string& blob)
    {
        const int32 at = int32(Text(story).find(word));
        ASSERT_GE(at, 0);
        tagDataRec info;
        Info(info);
        ASSERT_EQ(manager->ApplyDataTag(Model(story), info, NewBlock(blob), at, int32(word.size())), 0);
    }

    // The tag at the position: its text and its link's extraction record
    // and key ("" when there is none).
    struct TagAt {
        std::u16string text;
        std::string extraction;
        std::string key;
    };
    TagAt ReadTag(UID story, int32 position)
    {
        tagDataRec info;
        Info(info);
        int32 start = position, length = 0, s = -1, l = -1;
        Ptr blob = nullptr;
        manager->GetDataTagAt(Model(story), info, &start, &length, &blob, &s, &l);
        if (!blob)
            return {};
        dbLinkRec link;
        std::memset(&link, 0, sizeof link);
        EXPECT_EQ(decode(blob, 1, &link, 0), 0);
        return {Text(story).substr(size_t(s), size_t(l)), test_support::Text(link.extractionRecord),
                test_support::Text(link.key)};
    }

    // Merges the current record into the whole document with a new visitor;
    // the walk's result.
    int32 Merge(bool utf8 = false, int16* stop = nullptr, int16* merged = nullptr)
    {
        alignas(VXCVPullStoryCallback) unsigned char storage[sizeof(VXCVPullStoryCallback)];
        const Source& s = sources[utf8];
        construct(storage, 0, 0, PMString("Merging"), merged, nullptr, nullptr, nullptr, s.definition, s.database,
                  0, nullptr, s.utf8);
        auto* visitor = reinterpret_cast<VXCVStoryCallback*>(storage);
        EXPECT_EQ(visitor->GetStatus(), 0);
        InterfacePtr<IDocument> document(host::QueryDocument(doc));
        const int32 result = walk(document, nullptr, visitor, 0, 0, kWalkDocumentPages, 1, 0, nullptr, nullptr,
                                  stop, 0);
        visitor->~VXCVStoryCallback();
        return result;
    }
    extractionRec* Extraction(const char* name, bool utf8 = false)
    {
        return FindExtraction(sources[utf8].definition, name);
    }

    Source sources[2];
    UIDRef doc;
    InterfacePtr<IVXCVDataTagManager> manager;
    PullCtorFn construct = nullptr;
    WalkFn walk = nullptr;
    EncodeFn encode = nullptr;
    DecodeFn decode = nullptr;
    AppPrefsFn prefs = nullptr;
    RunStateFn runState = nullptr;
    MergeRunStateFn mergeState = nullptr;
    MergeJobFn job = nullptr;
    ModeFn mode = nullptr;
    SetModeFn setMode = nullptr;
    ClearListsFn clearLists = nullptr;
    BusStubsSetAnswerFn setAnswer = nullptr;
    BusStubsLastCallFn lastCall = nullptr;
    BusStubsSetDeferredActionsFn setDeferred = nullptr;
};

TEST_F(PullStoryHost, RunsTakeTheRecordAndStayTaggedThroughSaveAndReopen)
{
    const UID story = StoryOf(Frame(u"Dear NAME from XY, note: N."));
    Tag(story, u"NAME", Link("Name"));
    Tag(story, u"XY", Link("City"));
    Tag(story, u"N.", Link("Note"));
    job().currentRecord = 1;
    int16 stop = 0, merged = 0;
    EXPECT_EQ(Merge(false, &stop, &merged), 0);
    EXPECT_EQ(stop, 0);
    EXPECT_EQ(merged, 1);
    // Each run grew or shrank in place and the walk went on behind it.
    EXPECT_EQ(Text(story), u"Dear Ann from Berlin, note: VIP");

    auto check = [&]() {
        const std::u16string text = Text(story);
        const TagAt name = ReadTag(story, int32(text.find(u"Ann")));
        EXPECT_EQ(name.text, u"Ann");
        EXPECT_EQ(name.extraction, "Name");
        EXPECT_EQ(name.key, "1");
        const TagAt city = ReadTag(story, int32(text.find(u"Berlin")));
        EXPECT_EQ(city.text, u"Berlin");
        EXPECT_EQ(city.extraction, "City");
        EXPECT_EQ(ReadTag(story, int32(text.find(u"VIP"))).text, u"VIP");
        EXPECT_EQ(ReadTag(story, 0).extraction, "");   // "Dear " stays untagged
    };
    check();
    const IDFile file((root / "merged.json").string());
    ASSERT_EQ(host::SaveDocumentAs(doc, file), kSuccess);
    ASSERT_EQ(host::CloseDocument(doc), kSuccess);
    ASSERT_EQ(host::OpenDocument(file, &doc), kSuccess);
    const std::vector<UID> items = host::AllPageItems(doc);
    ASSERT_EQ(items.size(), 1u);
    ASSERT_EQ(StoryOf(items[0]), story);
    check();

    // The next record goes into the same runs.
    job().currentRecord = 3;
    EXPECT_EQ(Merge(), 0);
    EXPECT_EQ(Text(story), u"Dear Zo\u00EB from Rome, note: Guest");
    EXPECT_EQ(ReadTag(story, 5).text, kZoe);
}

TEST_F(PullStoryHost, FieldStatusAgainstTheNoDataActions)
{
    struct Case {
        int16 nodata;
        int32 record;            // 1: the note is there; 2: it is empty
        std::u16string templ;
        std::u16string merged;
        std::u16string tagged;   // the text the note's tag covers after the merge ("" none)
        bool noDataText = true;  // the defaults' no-data text is on
    } cases[] = {
        {0, 1, u"[ NOTE ]", u"[ VIP ]", u"VIP"},
        {2, 1, u"[ NOTE ]", u"[ VIP ]", u"VIP"},
        {6, 1, u"[ NOTE ]", u"[ VIP ]", u"VIP"},
        {0, 2, u"[ NOTE ]", u"[ <none> ]", u"<none>"},   // the no-data text of the defaults
        {1, 2, u"[ NOTE ]", u"[ NOTE ]", u"NOTE"},       // the template stays
        {2, 2, u"[ NOTE ]", u"[  ]", u""},
        {3, 2, u"[ NOTE ]", u"[ n/a ]", u"n/a"},         // the extraction record's own text
        {4, 2, u"[NOTE ]", u"[]", u""},
        {4, 2, u"[ NOTE]", u"[ ]", u""},
        {5, 2, u"[ NOTE]", u"[]", u""},
        {5, 2, u"[NOTE ]", u"[ ]", u""},
        {6, 2, u"[ NOTE ]", u"[]", u""},
        // Without a no-data text an empty field leaves the template, but a
        // removal still removes.
        {0, 2, u"[ NOTE ]", u"[ NOTE ]", u"NOTE", false},
        {2, 2, u"[ NOTE ]", u"[  ]", u"", false},
    };
    extractionRec* note = Extraction("Note");
    ASSERT_NE(note, nullptr);
    SetP(note->nodatastring, "n/a");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "nodata " << c.nodata << " record " << c.record);
        host::CloseAllDocuments();
        ASSERT_EQ(host::NewDocument(&doc), kSuccess);
        const UID story = StoryOf(Frame(c.templ));
        Tag(story, u"NOTE", Link("Note"));
        note->nodata = c.nodata;
        prefs().SetByte(kPrefsTextDefaults, c.noDataText ? 1 : 0);
        job().currentRecord = c.record;
        EXPECT_EQ(Merge(), 0);
        EXPECT_EQ(Text(story), c.merged);
        const TagAt tag = ReadTag(story, 2);
        EXPECT_EQ(tag.text, c.tagged);
        if (!c.tagged.empty()) {
            EXPECT_EQ(tag.extraction, "Note");
        }
    }
}

TEST_F(PullStoryHost, RemovedRunsDeleteTheirLines)
{
    struct Case {
        int16 deleteline;
        bool trimBreaks;
        std::u16string templ;
        std::u16string merged;
    } cases[] = {
        // deleteline 1: the line goes only when nothing but blanks is left.
        {1, false, u"One\rNOTE\rThree", u"One\rThree"},
        {1, false, u"One\r NOTE \rThree", u"One\rThree"},
        {1, false, u"One\rTel: NOTE\rThree", u"One\rTel: \rThree"},
        {0, false, u"One\rNOTE\rThree", u"One\r\rThree"},
        // deleteline 2: the line goes whatever it still holds; two removed
        // runs of one line delete it once.
        {2, false, u"One\rTel: NOTE\rThree", u"One\rThree"},
        {2, false, u"One\rNOTE and NOTE\rThree", u"One\rThree"},
        // The story's last line: with trimmed breaks the break before it goes
        // too, but not when two stand there.
        {1, true, u"One\rNOTE", u"One"},
        {1, false, u"One\rNOTE", u"One\r"},
        {1, true, u"One\r\rNOTE", u"One\r\r"},
    };
    extractionRec* note = Extraction("Note");
    ASSERT_NE(note, nullptr);
    note->nodata = 2;
    job().currentRecord = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "deleteline " << c.deleteline << " trim " << c.trimBreaks);
        host::CloseAllDocuments();
        ASSERT_EQ(host::NewDocument(&doc), kSuccess);
        const UID story = StoryOf(Frame(c.templ));
        const std::u16string text = c.templ;
        // Tag each NOTE of the template with a link of its own.
        for (size_t at = text.find(u"NOTE"); at != std::u16string::npos; at = text.find(u"NOTE", at + 4)) {
            Ptr blob = nullptr;
            const dbLinkRec link = Link("Note");
            ASSERT_EQ(encode(&link, &blob, 0), 0);
            tagDataRec info;
            Info(info);
            ASSERT_EQ(manager->ApplyDataTag(Model(story), info, blob, int32(at), 4), 0);
        }
        note->deleteline = c.deleteline;
        prefs().SetByte(kPrefsTrimTagRanges, c.trimBreaks ? 1 : 0);
        EXPECT_EQ(Merge(), 0);
        EXPECT_EQ(Text(story), c.merged);
    }
}

TEST_F(PullStoryHost, AStoryLeftByAnErrorDeletesNoLinesOfTheNext)
{
    // The first page's story is walked first: its removed run notes its
    // line, then a damaged tag ends its walk before the story's finish. The
    // second page's story carries no tags and must keep every line.
    ASSERT_NE(host::AddPage(doc), kInvalidUID);
    const UID front = StoryOf(Frame(u"Keep\rNOTE\rBAD"));
    const UID back = StoryOf(Frame(u"B1\rB2\rB3", 36, 1));
    extractionRec* note = Extraction("Note");
    ASSERT_NE(note, nullptr);
    note->nodata = 2;
    note->deleteline = 2;
    Tag(front, u"NOTE", Link("Note"));
    TagBytes(front, u"BAD", "not a link record");
    job().currentRecord = 2;
    int16 stop = 0;
    Merge(false, &stop);
    EXPECT_EQ(*EngineStatus(), kDamagedLinkBlob);
    *EngineStatus() = 0;
    EXPECT_EQ(Text(front), u"Keep\r\rBAD");
    EXPECT_EQ(Text(back), u"B1\rB2\rB3");
}

TEST_F(PullStoryHost, AffixesOnlyWithDataJoinedInTheDataEncoding)
{
    struct Case {
        bool utf8;
        int32 record;
        const char* extraction;
        std::u16string merged;
    } cases[] = {
        {false, 1, "Affixed", u"\u00ABAnn\u00BB"},
        {false, 3, "Affixed", u"\u00ABZo\u00EB\u00BB"},
        {true, 3, "Affixed", u"\u00ABZo\u00EB\u00BB"},
        {true, 1, "Name", u"Ann"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "utf8 " << c.utf8 << " record " << c.record);
        host::CloseAllDocuments();
        ASSERT_EQ(host::NewDocument(&doc), kSuccess);
        const UID story = StoryOf(Frame(u"<NAME>"));
        Tag(story, u"NAME", Link(c.extraction));
        job().currentRecord = c.record;
        EXPECT_EQ(Merge(c.utf8), 0);
        EXPECT_EQ(Text(story), u"<" + c.merged + u">");
        EXPECT_EQ(ReadTag(story, 1).text, c.merged);
    }
    // No data: the no-data text comes without prefix and suffix.
    for (bool utf8 : {false, true}) {
        extractionRec* affixed = Extraction("Affixed", utf8);
        ASSERT_NE(affixed, nullptr);
        SetP(affixed->field, "Note");
        host::CloseAllDocuments();
        ASSERT_EQ(host::NewDocument(&doc), kSuccess);
        const UID story = StoryOf(Frame(u"<NAME>"));
        Tag(story, u"NAME", Link("Affixed"));
        job().currentRecord = 2;
        EXPECT_EQ(Merge(utf8), 0);
        EXPECT_EQ(Text(story), u"<<none>>");
    }
}

TEST_F(PullStoryHost, LockedLinksKeepTheirTextButAreStillEvaluated)
{
    prefs().SetByte(kPrefsEvaluateRules, 1);
    setAnswer(kRulesModuleCode, 2005, {0, 0, nullptr});
    struct Case {
        bool linkLocked;
        bool recordLocked;
        std::u16string merged;
    } cases[] = {
        {false, false, u"Ann"},
        {true, false, u"NAME"},
        {false, true, u"NAME"},
    };
    extractionRec* name = Extraction("Name");
    ASSERT_NE(name, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.linkLocked << c.recordLocked);
        host::CloseAllDocuments();
        ASSERT_EQ(host::NewDocument(&doc), kSuccess);
        const UID story = StoryOf(Frame(u"NAME"));
        dbLinkRec link = Link("Name");
        link.locked = c.linkLocked ? 1 : 0;
        SetP(link.ruleName, "Keep");
        Tag(story, u"NAME", link);
        name->locked = c.recordLocked ? 1 : 0;
        job().currentRecord = 1;
        const int32 before = lastCall(kRulesModuleCode)->count;
        int16 merged = 0;
        EXPECT_EQ(Merge(false, nullptr, &merged), 0);
        EXPECT_EQ(Text(story), c.merged);
        EXPECT_EQ(ReadTag(story, 0).extraction, "Name");
        // The field was fetched and its rules run all the same.
        EXPECT_EQ(lastCall(kRulesModuleCode)->count, before + 1);
        EXPECT_STREQ(lastCall(kRulesModuleCode)->text2, "Ann");
        EXPECT_EQ(merged, 1);
    }
    name->locked = 0;

    // Without an open session nothing changes.
    runState().mergeSessionOpen = 0;
    host::CloseAllDocuments();
    ASSERT_EQ(host::NewDocument(&doc), kSuccess);
    const UID story = StoryOf(Frame(u"NAME"));
    Tag(story, u"NAME", Link("Name"));
    EXPECT_EQ(Merge(), 0);
    EXPECT_EQ(Text(story), u"NAME");
}

TEST_F(PullStoryHost, TaggedTextFilterAgainstDirectPlacement)
{
    struct Case {
        const char* extraction;
        std::u16string merged;
    } cases[] = {
        // Through the host's tagged-text filter: the markup is read and no
        // paragraph end of the import is left behind.
        {"Tagged", u"Big"},
        // Placed directly: every character of the field.
        {"Markup", u"<ASCII-MAC><cs:20>Big"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extraction);
        host::CloseAllDocuments();
        ASSERT_EQ(host::NewDocument(&doc), kSuccess);
        const UID story = StoryOf(Frame(u"(MARK) after"));
        Tag(story, u"MARK", Link(c.extraction));
        job().currentRecord = 1;
        EXPECT_EQ(Merge(), 0);
        EXPECT_EQ(Text(story), u"(" + c.merged + u") after");
        const TagAt tag = ReadTag(story, 1);
        EXPECT_EQ(tag.text, c.merged);
        EXPECT_EQ(tag.extraction, c.extraction);
    }
}

TEST_F(PullStoryHost, BadTagsStopTheWalkInCorvaneModeAndAreFlaggedInTarifexMode)
{
    struct Case {
        int16 productMode;
        bool byRule;         // the rules declare the link bad (-1014); else its record is missing
        bool nullStop;       // the walk has no stop flag
    } cases[] = {
        {kCorvaneMode, false, false},
        {kCorvaneMode, true, false},
        {kCorvaneMode, false, true},
        {kTarifexMode, false, false},
        {kTarifexMode, true, false},
    };
    const std::string badTagText = Translated("0x1B9B00kVXCVErrStr196Key");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.productMode << " rule " << c.byRule << " null stop "
                                        << c.nullStop);
        setMode(c.productMode, 1);
        ASSERT_EQ(mode(), c.productMode);
        host::CloseAllDocuments();
        ASSERT_EQ(host::NewDocument(&doc), kSuccess);
        mergeState().badLinkFound = 0;
        job().jobErrorCode = 0;
        prefs().SetByte(kPrefsEvaluateRules, c.byRule ? 1 : 0);
        setAnswer(kRulesModuleCode, 2005, {c.byRule ? -1014 : 0, 0, nullptr});
        // Walked from the front: BAD first, then NAME.
        const UID later = StoryOf(Frame(u"NAME", 300));
        const UID first = StoryOf(Frame(u"BAD"));
        dbLinkRec bad = Link(c.byRule ? "City" : "Missing");
        SetP(bad.ruleName, "Check");
        Tag(first, u"BAD", bad);
        Tag(later, u"NAME", Link("Name"));
        job().currentRecord = 1;
        AlertLog::Clear();
        int16 stop = 0;
        EXPECT_EQ(Merge(false, c.nullStop ? nullptr : &stop), 0);
        size_t shown = 0;
        for (const AlertRecord& a : AlertLog::Records())
            shown += a.text == badTagText ? 1 : 0;
        if (c.productMode == kCorvaneMode) {
            EXPECT_EQ(shown, 1u);
            EXPECT_EQ(job().jobErrorCode, kBadTagJobError);
            EXPECT_EQ(mergeState().badLinkFound, 0);
            if (!c.nullStop) {
                EXPECT_EQ(stop, 1);
                EXPECT_EQ(Text(later), u"NAME");   // the walk ended
            }
        } else {
            EXPECT_EQ(shown, 0u);
            EXPECT_EQ(job().jobErrorCode, 0);
            EXPECT_EQ(mergeState().badLinkFound, 1);
            EXPECT_EQ(stop, 0);
            EXPECT_EQ(Text(later), u"Ann");
        }
        // The bad link keeps its tag.
        EXPECT_EQ(ReadTag(first, 0).key, "1");
    }
    setMode(kCorvaneMode, 1);
}

TEST_F(PullStoryHost, AFailingRuleStopsTheWalkAfterItsRun)
{
    prefs().SetByte(kPrefsEvaluateRules, 1);
    setAnswer(kRulesModuleCode, 2005, {-1, 0, nullptr});   // a failing rule stops the walk
    const UID story = StoryOf(Frame(u"NAME"));
    dbLinkRec link = Link("Name");
    SetP(link.ruleName, "Broken");
    Tag(story, u"NAME", link);
    job().currentRecord = 1;
    int16 stop = 0;
    EXPECT_EQ(Merge(false, &stop), 0);
    EXPECT_EQ(stop, 1);
    EXPECT_EQ(Text(story), u"Ann");
}

TEST_F(PullStoryHost, DeferredRuleStylesApplyToTheMergedText)
{
    prefs().SetByte(kPrefsEvaluateRules, 1);
    setAnswer(kRulesModuleCode, 2005, {0, 0, "Annabel"});
    setDeferred("11:Emphasis;12:not deferred;33:upper");
    const UID story = StoryOf(Frame(u"Hi NAME!"));
    dbLinkRec link = Link("Name");
    SetP(link.ruleName, "Styled");
    Tag(story, u"NAME", link);
    job().currentRecord = 1;
    const int32 before = lastCall(kRulesModuleCode)->count;
    EXPECT_EQ(Merge(), 0);
    EXPECT_EQ(Text(story), u"Hi Annabel!");
    // The evaluation, then the character style and the change of case over
    // the merged text; kind 12 is none of the deferred kinds.
    const BusStubCall* call = lastCall(kRulesModuleCode);
    EXPECT_EQ(call->count, before + 3);
    EXPECT_EQ(call->requestCode, 2037);
    EXPECT_STREQ(call->text, "upper");
    EXPECT_STREQ(call->text2, "Styled");
    EXPECT_EQ(call->numbers[0], 3);
    EXPECT_EQ(call->numbers[1], 3 + 7);
    EXPECT_EQ(call->numbers[2], 1);
    EXPECT_EQ(call->numbers[3], 1);
    EXPECT_EQ(ReadTag(story, 3).text, u"Annabel");

    // A deferred request that fails stops the walk after the run (a missing
    // rules plug-in, -1018, is no failure).
    setAnswer(kRulesModuleCode, 2037, {-1, 0, nullptr});
    setDeferred("33:upper");
    host::CloseAllDocuments();
    ASSERT_EQ(host::NewDocument(&doc), kSuccess);
    const UID again = StoryOf(Frame(u"NAME"));
    Tag(again, u"NAME", link);
    int16 stop = 0;
    EXPECT_EQ(Merge(false, &stop), 0);
    EXPECT_EQ(stop, 1);
    EXPECT_EQ(Text(again), u"Annabel");
}

}  // namespace

namespace {

TEST_F(PullStoryHost, TrimmedBreaksStayUntaggedAroundTheMergedWord)
{
    struct Case {
        bool trimBreaks;
        bool smartTagsConverted;
        std::u16string merged;
        std::u16string tagged;   // what the tag covers after the merge, from the run's start
    } cases[] = {
        {true, false, u"<\tAnn\r>", u"Ann"},
        // Not while the run converted the document's smart tags, nor with the
        // preference off: the whole run takes the data.
        {true, true, u"<Ann>", u"Ann"},
        {false, false, u"<Ann>", u"Ann"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "trim " << c.trimBreaks << " converted " << c.smartTagsConverted);
        host::CloseAllDocuments();
        ASSERT_EQ(host::NewDocument(&doc), kSuccess);
        const UID story = StoryOf(Frame(u"<\tNAME\r>"));
        Tag(story, u"\tNAME\r", Link("Name"));
        prefs().SetByte(kPrefsTrimTagRanges, c.trimBreaks ? 1 : 0);
        mergeState().smartTagsConverted = c.smartTagsConverted ? 1 : 0;
        job().currentRecord = 1;
        EXPECT_EQ(Merge(), 0);
        EXPECT_EQ(Text(story), c.merged);
        const int32 at = int32(Text(story).find(u"Ann"));
        EXPECT_EQ(ReadTag(story, at).text, c.tagged);
        EXPECT_EQ(ReadTag(story, 1).text, c.trimBreaks && !c.smartTagsConverted ? u"" : u"Ann");
    }

    // A run of nothing but tabs and breaks loses its tag and is not merged.
    host::CloseAllDocuments();
    ASSERT_EQ(host::NewDocument(&doc), kSuccess);
    const UID story = StoryOf(Frame(u"a\t\rb"));
    Tag(story, u"\t\r", Link("Name"));
    prefs().SetByte(kPrefsTrimTagRanges, 1);
    mergeState().smartTagsConverted = 0;
    EXPECT_EQ(Merge(), 0);
    EXPECT_EQ(Text(story), u"a\t\rb");
    EXPECT_EQ(ReadTag(story, 1).text, u"");
}

}  // namespace

namespace {

using CounterFn = int32 (*)(int32);

// One run each of no matching record, no data and a bad tag raises the
// session's counters 1, 2 and 3 by one each; data raises none.
TEST_F(PullStoryHost, MergeCountersCountNoMatchNoDataAndBadTags)
{
    auto counter = Engine<CounterFn>("_Z15GetMergeCounteri");
    ASSERT_TRUE(counter);
    setMode(kTarifexMode, 1);   // a bad tag does not end the walk
    prefs().SetByte(kPrefsKeepNoMatchStatus, 1);
    extractionRec* note = Extraction("Note");
    ASSERT_NE(note, nullptr);
    note->nodata = 0;
    struct Case {
        const char* extraction;
        const char* key;
        int32 record;
        int32 raised;   // 0: none
    } cases[] = {
        {"Note", "1", 1, 0}, {"Note", "99", 1, 1}, {"Note", "1", 2, 2}, {"Missing", "1", 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.extraction << " key " << c.key << " record " << c.record);
        host::CloseAllDocuments();
        ASSERT_EQ(host::NewDocument(&doc), kSuccess);
        Tag(StoryOf(Frame(u"[ NOTE ]")), u"NOTE", Link(c.extraction, c.key));
        job().currentRecord = c.record;
        const int32 before[3] = {counter(1), counter(2), counter(3)};
        EXPECT_EQ(Merge(), 0);
        for (int32 n = 1; n <= 3; ++n)
            EXPECT_EQ(counter(n) - before[n - 1], n == c.raised ? 1 : 0) << "counter " << n;
    }
    setMode(kCorvaneMode, 1);
}

TEST_F(PullStoryHost, AMergedRecordThatLeavesCellsOrActionFramesEmptyRemovesRowsAndOmitsPages)
{
    using TableCodecFn = int16 (*)(IPMUnknown*, attrRuleRec*);
    using FrameCodecFn = int16 (*)(IDataBase*, UID, attrRuleRec*);
    using RunFn = int32 (*)(IDocument*);
    using IndexEntryFn = VXCVJobLinkIndexEntry* (*)(int32);
    auto encodeTable = Engine<TableCodecFn>("_Z21EncodeVarTableAttrRecP10IPMUnknownP11attrRuleRec");
    auto encodeFrame = Engine<FrameCodecFn>("_Z24EncodeActionFrameAttrRecP9IDataBasejP11attrRuleRec");
    auto run = Engine<RunFn>("_Z15RunActionFramesP9IDocument");
    auto indexEntry = Engine<IndexEntryFn>("_Z20GetJobLinkIndexEntryi");
    ASSERT_TRUE(encodeTable && encodeFrame && run && indexEntry);
    extractionRec* note = Extraction("Note");
    ASSERT_NE(note, nullptr);
    note->nodata = 2;   // an empty field removes the run's text
    attrRuleRec blankRule;
    blankRule.criteria.push_back({1, PMString(""), 0});
    blankRule.actions.push_back({4, PMString(""), 0});

    // Rows 1 and 3 keep their text; row 2 holds only the note.
    const UID holder = Frame(u"T");
    const UID tableUID = host::CreateTable(UIDRef(doc.db, holder), 3, 1);
    const std::vector<UID> cells = host::CellsOfTable(UIDRef(doc.db, tableUID));
    ASSERT_EQ(cells.size(), 3u);
    const std::u16string texts[] = {u"one", u"NOTE", u"three"};
    for (size_t i = 0; i < 3; ++i)
        ASSERT_EQ(host::ReplaceStoryText(UIDRef(doc.db, host::CellStory(UIDRef(doc.db, cells[i]))), 0, 0, texts[i]),
                  kSuccess);
    Tag(host::CellStory(UIDRef(doc.db, cells[1])), u"NOTE", Link("Note"));
    {
        InterfacePtr<ITableModel> table(doc.db, tableUID, IID_ITABLEMODEL);
        ASSERT_EQ(encodeTable(table, &blankRule), 0);
    }
    // An action frame whose only text is the note, on the first page.
    const UID action = Frame(u"NOTE\r", 300);
    Tag(StoryOf(action), u"NOTE", Link("Note"));
    attrRuleRec omitRule;
    omitRule.criteria.push_back({1, PMString(""), 0});
    omitRule.actions.push_back({1, PMString(""), 0});
    ASSERT_EQ(encodeFrame(doc.db, action, &omitRule), 0);

    job().currentRecord = 2;   // Bob has no note
    // As the text pass of a document with action frames walks: the stories
    // that hold them first, then the others.
    job().textPassesLeft = 2;
    EXPECT_EQ(Merge(), 0);
    job().textPassesLeft = 1;
    EXPECT_EQ(Merge(), 0);
    job().textPassesLeft = 0;
    const std::vector<UID> left = host::CellsOfTable(UIDRef(doc.db, tableUID));
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(host::StoryText(UIDRef(doc.db, host::CellStory(UIDRef(doc.db, left[0])))), u"one");
    EXPECT_EQ(host::StoryText(UIDRef(doc.db, host::CellStory(UIDRef(doc.db, left[1])))), u"three");
    EXPECT_EQ(Text(StoryOf(action)), u"\r");

    ASSERT_TRUE(indexEntry(0));
    EXPECT_EQ(indexEntry(0)->omittedFlags, 0);
    InterfacePtr<IDocument> document(host::QueryDocument(doc));
    EXPECT_EQ(run(document), 0);
    EXPECT_EQ(indexEntry(0)->omittedFlags, 1);
}

// A merge outside a document's text pass (here the selection merge of an
// action frame whose record empties it) keeps no action frame, so the next
// document's text pass acts on its own frames alone: it omits none of its
// pages while the first document stays open, and still omits its own page
// after the first document was closed.
TEST_F(PullStoryHost, AMergeOutsideTheTextPassLeavesNoActionFramesToTheNextDocument)
{
    using MergeItemFn = int32 (*)(IHierarchy*);
    using TextPassFn = void (*)(IDocument*, int16*, StringPtr, bool, int16*);
    using ScanFn = int32 (*)(IDataBase*, UID);
    using FrameCodecFn = int16 (*)(IDataBase*, UID, attrRuleRec*);
    using IndexEntryFn = VXCVJobLinkIndexEntry* (*)(int32);
    auto mergeItem = Engine<MergeItemFn>("_Z17MergeIntoPageItemP10IHierarchy");
    auto textPass = Engine<TextPassFn>("_Z13MergeTextPassP9IDocumentPsPhbS1_");
    auto scan = Engine<ScanFn>("_Z17ScanDocumentLinksP9IDataBasej");
    auto encodeFrame = Engine<FrameCodecFn>("_Z24EncodeActionFrameAttrRecP9IDataBasejP11attrRuleRec");
    auto indexEntry = Engine<IndexEntryFn>("_Z20GetJobLinkIndexEntryi");
    ASSERT_TRUE(mergeItem && textPass && scan && encodeFrame && indexEntry);
    extractionRec* note = Extraction("Note");
    ASSERT_NE(note, nullptr);
    note->nodata = 2;   // Bob's empty note leaves the frame blank
    job().currentRecord = 2;
    job().recordDefinition = sources[false].definition;
    job().database = sources[false].database;
    attrRuleRec omitWhenBlank;
    omitWhenBlank.criteria.push_back({1, PMString(""), 0});
    omitWhenBlank.actions.push_back({1, PMString(""), 0});
    const auto actionFrame = [&] {
        const UID frame = Frame(u"NOTE\r");
        Tag(StoryOf(frame), u"NOTE", Link("Note"));
        EXPECT_EQ(encodeFrame(doc.db, frame, &omitWhenBlank), 0);
        return frame;
    };

    const struct Case {
        const char* name;
        bool closeFirst;
        bool secondHasActionFrame;
        int16 omitted;
    } cases[] = {
        {"the first document stays open", false, false, 0},
        {"the first document was closed", true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::CloseAllDocuments();
        ASSERT_EQ(host::NewDocument(&doc), kSuccess);
        Frame(u"spare", 400);   // the first document's frame is an item the second never has
        const UID first = actionFrame();
        InterfacePtr<IHierarchy> item(doc.db, first, IID_IHIERARCHY);
        ASSERT_EQ(mergeItem(item), 0);
        ASSERT_EQ(Text(StoryOf(first)), u"\r");
        if (c.closeFirst)
            ASSERT_EQ(host::CloseDocument(doc), kSuccess);

        ASSERT_EQ(host::NewDocument(&doc), kSuccess);
        if (c.secondHasActionFrame)
            actionFrame();
        else
            Tag(StoryOf(Frame(u"NAME")), u"NAME", Link("Name"));
        ASSERT_EQ(scan(doc.db, doc.uid), 0);
        ASSERT_TRUE(indexEntry(0));
        indexEntry(0)->omittedFlags = 0;
        InterfacePtr<IDocument> document(host::QueryDocument(doc));
        int16 error = 0, cancel = 0;
        textPass(document, &error, nullptr, false, &cancel);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(indexEntry(0)->omittedFlags, c.omitted);
    }
    job().recordDefinition = nullptr;
    job().database = nullptr;
}

}  // namespace
