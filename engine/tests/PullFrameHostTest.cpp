// The frame merge inside the real main plug-in: VXCVPullFrameCallback carried
// over a document by the page-item walker for one record of a delimited data
// file, in a merge session, with the model plug-in keeping the link records
// and the busstubs receivers standing in for the rules and group-picture
// plug-ins. Field status against every no-data action, prefix and suffix in
// both data encodings, locked links, import filters, bad tags in both
// product modes, the link rules, deferred rule actions, group pictures and
// the walker's stop flag.
#include <cstring>
#include <memory>
#include <string>

#include "common/ModuleBus.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/fetch/RuleStep.h"
#include "engine/merge/PullFrame.h"
#include "engine/merge/RuleActions.h"
#include "engine/requests/RequestWrappers.h"
#include "engine/run/MergeJobState.h"
#include "engine/run/RecordSequence.h"
#include "engine/shell/EngineGlobals.h"
#include "platform/host/Documents.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/ITextModel.h"
#include "tests/plugins/BusStubs.h"
#include "tests/support/DataSourceHost.h"
#include "tests/support/FixtureDocuments.h"

namespace {

using namespace engine_host_test;

using CtorFn = void (*)(void*, int16, int32, const PMString&, int32, int16*, int16*, int16*, int16*, ddfRec*,
                        databaseRec*, int16, ConstStringPtr, int16);
using WalkFn = int32 (*)(IDocument*, IFrameCallback*, IStoryCallback*, int32, int32, int32, int16, int16, int32*,
                         int32*, int16*, int16);
using SetFrameLinkFn = int16 (*)(IDataBase*, UID, const dbLinkRec*);
using SetProductModeFn = int16 (*)(int16, int16);
using PrefsFn = uint8* (*)();
using RunStateFn = mergeRunState& (*)();
using EngineRunFn = engineRunState& (*)();
using JobFn = VXCVMergeJob& (*)();
using StatusFn = int16 (*)(int16);
using EntryFn = int16 (*)(int32, int32, int16);
using SetListFn = void (*)(UIDList*);
using DeferredFn = void (*)(ITextModel*, int32, int32, const uint8*, int32, ConstStr255Param, int16*);
using SetPartsFn = void (*)(const void*, uint32_t, int32_t, const char* const[3], const int32_t[3]);
using DecodeFn = void (*)(const uint8*, const uint8*, std::vector<uint32>&);

constexpr size_t kPrefsTextDefaults = 40;
constexpr size_t kPrefsPictureDefaults = 1582;
constexpr size_t kPrefsEntrySize = 257;
constexpr size_t kPrefsEvaluateRules = 19302;
constexpr size_t kPrefsTrimDataSpaces = 19896;
constexpr size_t kPrefs2DBarCodes = 19911;
constexpr int32 kPictureBadTagEntry = 2;

void SetP(uint8* out, const std::string& text)
{
    out[0] = uint8(text.size());
    std::memcpy(out + 1, text.data(), text.size());
}

// A visitor made by the plug-in's constructor in storage of the test's,
// destroyed through its virtual destructor.
class PullVisitor {
public:
    PullVisitor(CtorFn ctor, int32 passMode, ddfRec* definition, databaseRec* database, int16 utf8)
    {
        ctor(storage, 0, 0, PMString("0x1B9B00kVXCVProcessingDocumentFramesMessageStringKey"), passMode, &mergedOut,
             &picturePrompt, &articlePrompt, nullptr, definition, database, 0, nullptr, utf8);
    }
    ~PullVisitor() { Get()->~VXCVPullFrameCallback(); }
    VXCVPullFrameCallback* Get() { return reinterpret_cast<VXCVPullFrameCallback*>(storage); }

    int16 mergedOut = 0;
    int16 picturePrompt = 1;
    int16 articlePrompt = 1;

private:
    alignas(VXCVPullFrameCallback) unsigned char storage[sizeof(VXCVPullFrameCallback)];
};

class PullFrameHost : public DataSourceHost, public test_support::LayoutDocument {
protected:
    void SetUp() override
    {
        DataSourceHost::SetUp();
        definition = StartWithDefinition(RowsDefinitions(), "Rows", {"slugtags.so", "busstubs.so", "joineddatamodule.so"});
        ASSERT_NE(definition, nullptr);
        definition->dataType = 2;   // the data file's encoding is detected
        ctor = Engine<CtorFn>("_ZN21VXCVPullFrameCallbackC1EsiRK8PMStringiPsS3_S3_S3_P6ddfRecP11databaseRecsPKhs");
        walk = Engine<WalkFn>("_Z21WalkDocumentPageItemsP9IDocumentP14IFrameCallbackP14IStoryCallbackiiissPiS5_Pss");
        setFrameLink = Engine<SetFrameLinkFn>("_Z18SetFrameLinkRecordP9IDataBasejPK9dbLinkRec");
        setProductMode = Engine<SetProductModeFn>("_Z14SetProductModess");
        prefs = Engine<PrefsFn>("_Z11GetAppPrefsv");
        runState = Engine<RunStateFn>("_Z16GetMergeRunStatev");
        engineRun = Engine<EngineRunFn>("_Z17GetEngineRunStatev");
        job = Engine<JobFn>("_Z11GetMergeJobv");
        setList = Engine<SetListFn>("_Z25SetPlacedGroupPictureListP7UIDList");
        auto alloc = Engine<StatusFn>("_Z17AllocJobLinkListss");
        auto entry = Engine<EntryFn>("_Z18AppendJobLinkEntryiis");
        auto index = Engine<EntryFn>("_Z23AppendJobLinkIndexEntryiis");
        ASSERT_TRUE(ctor && walk && setFrameLink && setProductMode && prefs && runState && engineRun && job &&
                    setList && alloc && entry && index);
        setAnswer = reinterpret_cast<BusStubsSetAnswerFn>(Symbol("busstubs.so", "BusStubsSetAnswer"));
        lastCall = reinterpret_cast<BusStubsLastCallFn>(Symbol("busstubs.so", "BusStubsLastCall"));
        auto reset = reinterpret_cast<BusStubsResetFn>(Symbol("busstubs.so", "BusStubsReset"));
        ASSERT_TRUE(setAnswer && lastCall && reset);
        reset();

        ASSERT_TRUE(NewLayoutDocument());
        document = InterfacePtr<IDocument>(doc, IID_IDOCUMENT);
        ASSERT_TRUE(document);

        // A merge session on record 0: one page set of the two pages, links
        // of sequence number 1.
        engineRun().mergeSessionOpen = 1;
        runState().sessionKind = kSessionKindMerge;
        job().currentRecord = 0;
        ASSERT_EQ(alloc(0), 0);
        ASSERT_EQ(entry(0, 1, 0), 0);
        ASSERT_EQ(index(0, 0, 0), 0);
        ASSERT_EQ(index(0, 1, 0), 0);
        for (const char* name : {"A", "B", "C", "D"}) {
            extractionRec* e = FindExtraction(definition, name);
            ASSERT_NE(e, nullptr) << name;
            field[name[0] - 'A'] = e;
        }
    }
    void TearDown() override
    {
        if (engineRun) {
            engineRun().mergeSessionOpen = 0;
            runState() = mergeRunState();
            setList(nullptr);
            setProductMode(kCorvaneMode, 1);
        }
        document = InterfacePtr<IDocument>();
        DataSourceHost::TearDown();
    }

    // Opens the source over a data file of these bytes; the data's encoding.
    int16 OpenData(const std::string& bytes)
    {
        const OpenedSource opened = OpenSource(definition, false, WriteDataFile("rows.csv", bytes));
        EXPECT_EQ(opened.status, 0);
        database = opened.database;
        return opened.encoding;
    }
    // A text frame on page 1 reading `text`, linked to the extraction record.
    UID LinkedFrame(const char* extractionName, const char* text = "Old text", uint8 lockedLink = 0,
                    const char* rule = "")
    {
        const UID uid = NewTextFrame(PMRect(200, 0, 400, 100));
        EXPECT_EQ(host::SetFrameText(UIDRef(db, uid), std::u16string(text, text + std::strlen(text))), kSuccess);
        Link(uid, extractionName, lockedLink, rule);
        return uid;
    }
    void Link(UID uid, const char* extractionName, uint8 lockedLink = 0, const char* rule = "")
    {
        dbLinkRec link;
        std::memset(&link, 0, sizeof link);
        SetP(link.key, "1");
        SetP(link.extractionRecord, extractionName);
        SetP(link.ruleName, rule);
        link.locked = lockedLink;
        EXPECT_EQ(setFrameLink(db, uid, &link), 0);
    }
    // One walk of the document with a new visitor; its result.
    int32 Merge(int16 utf8, int16* stopFlag, int32 passMode = kPullAllItems)
    {
        PullVisitor visitor(ctor, passMode, definition, database, utf8);
        EXPECT_EQ(visitor.Get()->GetStatus(), 0);
        int32 count = 0;
        return walk(document, visitor.Get(), nullptr, 0, 0, 0, 1, 0, &count, nullptr, stopFlag, 0);
    }
    // One item merged by a new visitor.
    void MergeItem(int16 utf8, UID uid, int16* stopFlag)
    {
        PullVisitor visitor(ctor, kPullAllItems, definition, database, utf8);
        ASSERT_EQ(visitor.Get()->GetStatus(), 0);
        UIDRef item(db, uid);
        visitor.Get()->ProcessItem(item, stopFlag);
    }
    std::string Text(UID uid) { return Utf8(host::FrameText(UIDRef(db, uid))); }
    static std::string Utf8(const std::u16string& s) { return PMString::FromUTF16(s).GetUTF8String(); }
    bool Exists(UID uid) { return db->IsValidUID(uid); }
    void Remove(UID uid)
    {
        if (Exists(uid))
            host::DeleteItem(UIDRef(db, uid));
    }

    CtorFn ctor = nullptr;
    WalkFn walk = nullptr;
    SetFrameLinkFn setFrameLink = nullptr;
    SetProductModeFn setProductMode = nullptr;
    PrefsFn prefs = nullptr;
    RunStateFn runState = nullptr;
    EngineRunFn engineRun = nullptr;
    JobFn job = nullptr;
    SetListFn setList = nullptr;
    BusStubsSetAnswerFn setAnswer = nullptr;
    BusStubsLastCallFn lastCall = nullptr;

    ddfRec* definition = nullptr;
    databaseRec* database = nullptr;
    extractionRec* field[4] = {};
    InterfacePtr<IDocument> document;
};

// Field B holds data, C is empty and D only blanks; every no-data action
// against data, an empty field and a field of blanks (trimmed).
TEST_F(PullFrameHost, FieldStatusAgainstEveryNoDataAction)
{
    const int16 utf8 = OpenData("K1,Bee,,   \n");
    prefs()[kPrefsTrimDataSpaces] = 1;
    // No default texts stand in for the empty fields.
    prefs()[kPrefsTextDefaults] = 0;
    prefs()[kPrefsPictureDefaults] = 0;
    enum Outcome { kPlaced, kEmptied, kKept, kDeleted, kNoDataString };
    struct Case {
        const char* extraction;
        int16 nodata;
        Outcome outcome;
    } cases[] = {
        {"B", 0, kPlaced}, {"B", 1, kPlaced}, {"B", 2, kPlaced}, {"B", 3, kPlaced},
        {"B", 4, kPlaced}, {"B", 5, kPlaced}, {"B", 6, kPlaced},
        {"C", 0, kEmptied}, {"C", 1, kKept}, {"C", 2, kDeleted}, {"C", 3, kNoDataString},
        {"C", 4, kDeleted}, {"C", 5, kDeleted}, {"C", 6, kDeleted},
        {"D", 0, kEmptied}, {"D", 1, kKept}, {"D", 2, kDeleted}, {"D", 3, kNoDataString},
        {"D", 4, kDeleted}, {"D", 5, kDeleted}, {"D", 6, kDeleted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.extraction) + " nodata " + std::to_string(c.nodata));
        extractionRec* e = field[c.extraction[0] - 'A'];
        e->nodata = c.nodata;
        SetP(e->nodatastring, "n/a");
        const UID uid = LinkedFrame(c.extraction);
        int16 stop = 0;
        EXPECT_EQ(Merge(utf8, &stop), 0);
        EXPECT_EQ(stop, 0);
        switch (c.outcome) {
        case kPlaced:
            EXPECT_EQ(Text(uid), "Bee");
            break;
        case kEmptied:
            EXPECT_EQ(Text(uid), "");
            break;
        case kKept:
            EXPECT_EQ(Text(uid), "Old text");
            break;
        case kDeleted:
            EXPECT_FALSE(Exists(uid));
            break;
        case kNoDataString:
            EXPECT_EQ(Text(uid), "n/a");
            break;
        }
        Remove(uid);
    }
}

// Prefix and suffix: only onto data of status 0; platform-encoded texts
// converted for UTF-8 data and joined byte for byte to platform data.
TEST_F(PullFrameHost, PrefixAndSuffixJoinDataOfStatusZeroInItsEncoding)
{
    struct Case {
        const char* file;
        int16 encoding;
    } files[] = {
        {"K1,Zo\xC3\xAB,,\n", 1},   // UTF-8
        {"K1,Zo\x91,,\n", 0},       // Mac Roman
    };
    for (const Case& f : files) {
        SCOPED_TRACE(f.encoding);
        const int16 utf8 = OpenData(f.file);
        ASSERT_EQ(utf8, f.encoding);
        for (extractionRec* e : {field[1], field[2]}) {
            e->usePrefix = 1;
            e->useSuffix = 1;
            SetP(e->prefix, "\xC7");   // « in Mac Roman
            SetP(e->suffix, "\xC8");   // »
            e->nodata = 0;
        }
        const UID data = LinkedFrame("B");
        const UID empty = LinkedFrame("C");
        int16 stop = 0;
        EXPECT_EQ(Merge(utf8, &stop), 0);
        EXPECT_EQ(Text(data), "\xC2\xAB" "Zo\xC3\xAB" "\xC2\xBB");
        EXPECT_EQ(Text(empty), PText(std::string(reinterpret_cast<const char*>(prefs()), kPrefsSize),
                                     kPrefsPictureDefaults + 1))
            << "the no-data text, without prefix or suffix";
        Remove(data);
        Remove(empty);
    }
}

TEST_F(PullFrameHost, LockedLinksAndLockedExtractionRecordsKeepTheirFrames)
{
    const int16 utf8 = OpenData("K1,Bee,Sea,Dee\n");
    field[2]->locked = 1;
    const UID lockedLink = LinkedFrame("B", "Old text", 1);
    const UID lockedRecord = LinkedFrame("C");
    const UID open = LinkedFrame("D");
    int16 stop = 0;
    EXPECT_EQ(Merge(utf8, &stop), 0);
    EXPECT_EQ(Text(lockedLink), "Old text");
    EXPECT_EQ(Text(lockedRecord), "Old text");
    EXPECT_EQ(Text(open), "Dee");
}

// Host tagged text (filter 1) and no filter place the same characters: the
// paragraph end tagged text needs is gone, and no character of the data goes
// with it.
TEST_F(PullFrameHost, TaggedTextFilterLeavesNoParagraphEndAndKeepsEveryCharacter)
{
    const int16 utf8 = OpenData("K1,Bee,Sea,\n");
    field[1]->importFilter = 1;
    field[2]->importFilter = 0;
    const UID tagged = LinkedFrame("B");
    const UID plain = LinkedFrame("C");
    int16 stop = 0;
    EXPECT_EQ(Merge(utf8, &stop), 0);
    EXPECT_EQ(Text(tagged), "Bee");
    EXPECT_EQ(Text(plain), "Sea");
}

// A name of the link that the definition lacks: error 196, job error -6029
// and the end of the walk in product mode 0; the run's bad-link flag in
// product mode 1. The rules' -1014 is a bad tag too.
TEST_F(PullFrameHost, BadTagsByProductMode)
{
    const int16 utf8 = OpenData("K1,Bee,Sea,Dee\n");
    prefs()[kPrefsEvaluateRules] = 1;
    setAnswer(kRulesModuleCode, 2005, BusStubAnswer{kRuleNotDefined, 0, nullptr});
    struct Case {
        int16 productMode;
        bool byRule;
    } cases[] = {{kCorvaneMode, false}, {kCorvaneMode, true}, {kTarifexMode, false}, {kTarifexMode, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.productMode) + (c.byRule ? " rule" : " name"));
        setProductMode(c.productMode, 1);
        job().jobErrorCode = 0;
        runState().badLinkFound = 0;
        const size_t errors = AlertsOf(AlertKind::Error);
        const UID bad = c.byRule ? LinkedFrame("B", "Old text", 0, "Checked") : LinkedFrame("Nowhere");
        int16 stop = 0;
        Merge(utf8, &stop);
        if (!c.byRule) {
            EXPECT_EQ(Text(bad), PText(std::string(reinterpret_cast<const char*>(prefs()), kPrefsSize),
                                       kPrefsPictureDefaults + kPictureBadTagEntry * kPrefsEntrySize + 1))
                << "the picture set's bad-tag text";
        }
        if (c.productMode == kCorvaneMode) {
            EXPECT_EQ(AlertsOf(AlertKind::Error), errors + 1);
            EXPECT_EQ(job().jobErrorCode, kJobErrorBadTag);
            EXPECT_EQ(stop & 1, 1);
            EXPECT_EQ(runState().badLinkFound, 0);
        } else {
            EXPECT_EQ(AlertsOf(AlertKind::Error), errors);
            EXPECT_EQ(job().jobErrorCode, 0);
            EXPECT_EQ(stop, 0);
            EXPECT_EQ(runState().badLinkFound, 1);
        }
        Remove(bad);
    }
}

// A bad tag sets bit 0 of the walker's int16 and leaves its other bits; a
// walk without a stop flag writes none.
TEST_F(PullFrameHost, TheStopFlagIsAnInt16WithBitZeroOred)
{
    const int16 utf8 = OpenData("K1,Bee,Sea,Dee\n");
    const UID bad = LinkedFrame("Nowhere");
    PullVisitor visitor(ctor, kPullAllItems, definition, database, utf8);
    ASSERT_EQ(visitor.Get()->GetStatus(), 0);
    int16 stop = 0x0202;
    UIDRef item(db, bad);
    visitor.Get()->ProcessItem(item, &stop);
    EXPECT_EQ(stop, 0x0203);

    job().jobErrorCode = 0;
    EXPECT_EQ(Merge(utf8, nullptr), 0);
    EXPECT_EQ(job().jobErrorCode, kJobErrorBadTag);
}

// The stop flag set by a bad tag in product mode 0 ends the walk: the frame
// after it keeps its text.
TEST_F(PullFrameHost, ABadTagEndsTheWalkInProductModeZero)
{
    const int16 utf8 = OpenData("K1,Bee,Sea,Dee\n");
    // The walk visits a layer's items from the front: the frame made last first.
    const UID after = LinkedFrame("B");
    const UID bad = LinkedFrame("Nowhere");
    const UID before = LinkedFrame("C");
    int16 stop = 0;
    Merge(utf8, &stop);
    EXPECT_EQ(stop & 1, 1);
    EXPECT_EQ(Text(before), "Sea");
    EXPECT_NE(Text(bad), "Old text");
    EXPECT_EQ(Text(after), "Old text");
}

// The link's rules replace the data, or empty it (no data: the extraction
// record's no-data string for action 3); without a session or with rules
// off nothing is asked.
TEST_F(PullFrameHost, LinkRulesReplaceOrEmptyTheData)
{
    const int16 utf8 = OpenData("K1,Bee,Sea,Dee\n");
    prefs()[kPrefsEvaluateRules] = 1;
    field[1]->nodata = 3;
    SetP(field[1]->nodatastring, "none");
    struct Case {
        const char* answer;
        const char* expected;
    } cases[] = {{"Ruled", "Ruled"}, {"", "none"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        setAnswer(kRulesModuleCode, 2005, BusStubAnswer{0, 0, c.answer});
        const UID uid = LinkedFrame("B", "Old text", 0, "Checked");
        int16 stop = 0;
        // The frame alone: the items walked after it would send their own
        // rules (2006) after the link's.
        MergeItem(utf8, uid, &stop);
        EXPECT_EQ(stop, 0);
        EXPECT_EQ(Text(uid), c.expected);
        const BusStubCall& call = *lastCall(kRulesModuleCode);
        EXPECT_EQ(call.requestCode, 2005);
        EXPECT_EQ(std::string(call.text), "Checked");
        EXPECT_EQ(std::string(call.text2), "Bee");
        EXPECT_EQ(call.numbers[1], 1) << "the record number counts from 1";
        Remove(uid);
    }
    // Another error of the rules stops the walk.
    setAnswer(kRulesModuleCode, 2005, BusStubAnswer{-5, 0, nullptr});
    const UID failed = LinkedFrame("B", "Old text", 0, "Checked");
    int16 stop = 0;
    Merge(utf8, &stop);
    EXPECT_EQ(stop & 1, 1);
    EXPECT_EQ(Text(failed), "Bee") << "the item itself is still merged";
}

// Deferred actions of the rules after the text is placed: kinds 11, 10 and
// 33 in order, other kinds skipped.
TEST_F(PullFrameHost, DeferredRuleActionsGoToTheRulesInOrder)
{
    auto apply = Engine<DeferredFn>("_Z22ApplyDeferredTextRulesP10ITextModeliiPKhiS2_Ps");
    ASSERT_TRUE(apply);
    const UID uid = NewTextFrame(PMRect(200, 0, 400, 100));
    ASSERT_EQ(host::SetFrameText(UIDRef(db, uid), u"Placed"), kSuccess);
    InterfacePtr<ITextModel> model(UIDRef(db, host::StoryOfFrame(UIDRef(db, uid))), IID_ITEXTMODEL);
    ASSERT_TRUE(model);

    std::vector<uint8> list(size_t(kRuleActionListSize), 0);
    auto put = [&](int index, int16 kind, const char* text) {
        uint8* entry = list.data() + 2 + size_t(index) * kRuleActionEntrySize;
        std::memcpy(entry, &kind, sizeof kind);
        std::strcpy(reinterpret_cast<char*>(entry + 4), text);
    };
    const int16 count = 3;
    std::memcpy(list.data(), &count, sizeof count);
    put(0, kRuleActionCharStyle, "Bold");
    put(1, 99, "skipped");
    put(2, kRuleActionChangeCase, "upper");
    const int32 before = lastCall(kRulesModuleCode)->count;
    int16 stop = 0;
    apply(model, 0, 6, list.data(), 0, reinterpret_cast<ConstStr255Param>("\x07" "Checked"), &stop);
    EXPECT_EQ(lastCall(kRulesModuleCode)->count, before + 2);
    EXPECT_EQ(lastCall(kRulesModuleCode)->requestCode, 2037);
    EXPECT_EQ(stop, 0) << "no rules plug-in to take them is no failure";
}

// A group picture placed into a frame: the frame joins the run's placed
// items and the walk goes on. A failed import: 1000, the walk ends, job
// error -1006.
TEST_F(PullFrameHost, GroupPicturesArePlacedAndAFailureEndsTheWalk)
{
    WriteFile(root / "data" / "group.mt", "group");
    const int16 utf8 = OpenData("K1,group.mt,Sea,\n");
    extractionRec* group = field[1];
    group->type = kExtractionTypeGroupPicture;
    UIDList placed(db);
    setList(&placed);

    // Visited after the group picture (the walk goes from the front).
    const UID behind = LinkedFrame("C");
    const UID target = NewFrame(0, PMRect(0, 200, 144, 344));
    Link(target, "B");
    int16 stop = 0;
    EXPECT_EQ(Merge(utf8, &stop), 0);
    EXPECT_EQ(stop, 0);
    EXPECT_EQ(lastCall(kMontageModuleCode)->requestCode, 56);
    EXPECT_TRUE(placed.Contains(target));
    EXPECT_EQ(Text(behind), "Sea");

    ASSERT_EQ(host::SetFrameText(UIDRef(db, behind), u"Old text"), kSuccess);
    placed.Clear();
    job().jobErrorCode = 0;
    setAnswer(kMontageModuleCode, 56, BusStubAnswer{-43, 0, nullptr});
    Merge(utf8, &stop);
    EXPECT_EQ(stop & 1, 1);
    EXPECT_EQ(job().jobErrorCode, -1006);
    EXPECT_EQ(Text(behind), "Old text") << "the walk ended at the group picture";
}

// The merge decodes UTF-8 data through the one strict decoder.
TEST_F(PullFrameHost, Utf8DecodingNeverReadsPastTheEnd)
{
    auto decode = Engine<DecodeFn>("_Z22DecodeUTF8ToCodePointsPKhS0_RSt6vectorIjSaIjEE");
    ASSERT_TRUE(decode);
    struct Case {
        std::string bytes;
        std::vector<uint32> points;
    } cases[] = {
        {"A\xC3\xAB", {0x41, 0xEB}},
        {"\xE2\x82\xAC", {0x20AC}},
        {"\xF0\x9F\x98\x80", {0x1F600}},
        {"\x80\xFF", {0xFFFD, 0xFFFD}},    // stray bytes are replacements
        {"x\xE2\x82", {0x78, 0xFFFD}},     // cut short by the end
    };
    for (const Case& c : cases) {
        std::vector<uint32> out;
        const auto* p = reinterpret_cast<const uint8*>(c.bytes.data());
        decode(p, p + c.bytes.size(), out);
        EXPECT_EQ(out, c.points) << c.bytes;
    }
}

// Joined data: the link-data module's three parts, joined, are the field's
// data; an item the module has no parts for has no data.
TEST_F(PullFrameHost, JoinedDataIsTheModulesThreePartsJoined)
{
    auto setParts = reinterpret_cast<SetPartsFn>(Symbol("joineddatamodule.so", "JoinedDataModuleSetParts"));
    ASSERT_TRUE(setParts);
    const int16 utf8 = OpenData("K1,Bee,,   \n");
    extractionRec* joined = field[1];
    joined->type = 4;
    joined->nodata = 3;
    SetP(joined->nodatastring, "n/a");
    struct Case {
        const char* parts[3];
        int32 record;   // -1: every record
        const char* text;
    } cases[] = {
        {{"Jo", "in", "ed"}, -1, "Joined"},
        {{"Left", nullptr, "Right"}, -1, "LeftRight"},   // an empty part
        {{"For ", "record", " 0"}, 0, "For record 0"},
        {{"Other", "", ""}, 7, "n/a"},                  // parts of another record only
        {{nullptr, nullptr, nullptr}, -1, "n/a"},       // none at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const UID uid = LinkedFrame("B");
        if (c.parts[0] || c.parts[1] || c.parts[2])
            setParts(db, uid, c.record, c.parts, nullptr);
        int16 stop = 0;
        EXPECT_EQ(Merge(utf8, &stop), 0);
        EXPECT_EQ(Text(uid), c.text);
        Remove(uid);
    }
}

// A 2D bar-code text frame gets its data through request 1334, interactive
// only in the document-building merge commands.
TEST_F(PullFrameHost, A2DBarCodeFrameIsHandedToTheBarCodePlugIn)
{
    const int16 utf8 = OpenData("K1,Bee,,   \n");
    prefs()[kPrefs2DBarCodes] = 1;
    setAnswer(kBarcode2DModuleCode, 1330, BusStubAnswer{0, 3, nullptr});   // settings and the 2D byte
    struct Case {
        int32 command;
        int32 interactive;
    } cases[] = {{0x10001, 1}, {0x20001, 1}, {0x20006, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        engineRun().mergeCommand = c.command;
        const UID uid = LinkedFrame("B");
        int16 stop = 0;
        EXPECT_EQ(Merge(utf8, &stop), 0);
        const BusStubCall* call = lastCall(kBarcode2DModuleCode);
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(call->requestCode, 1334);
        EXPECT_EQ(call->numbers[0], int32(uid));
        EXPECT_EQ(call->numbers[1], 1);
        EXPECT_EQ(call->numbers[2], c.interactive);
        EXPECT_EQ(call->numbers[3], 3);
        EXPECT_EQ(std::string(call->text), "Bee");
        EXPECT_EQ(std::string(call->text2), "sender 575a4b38") << "the engine's sender code";
        EXPECT_EQ(stop, 0);
        Remove(uid);
    }
}

// A frame each of no matching record, no data and a bad tag raises the
// session's counters 1, 2 and 3 by one each; data raises none.
TEST_F(PullFrameHost, MergeCountersCountNoMatchNoDataAndBadTags)
{
    using CounterFn = int32 (*)(int32);
    auto counter = Engine<CounterFn>("_Z15GetMergeCounteri");
    ASSERT_TRUE(counter);
    constexpr size_t kPrefsKeepNoMatchStatus = 19305;
    const int16 utf8 = OpenData("K1,Bee,,   \n");
    prefs()[kPrefsKeepNoMatchStatus] = 1;
    setProductMode(kTarifexMode, 1);   // a bad tag does not end the walk
    field[2]->nodata = 0;
    struct Case {
        const char* extraction;
        const char* key;
        int32 raised;   // 0: none
    } cases[] = {{"B", "1", 0}, {"B", "99", 1}, {"C", "1", 2}, {"Nowhere", "1", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.extraction) + " key " + c.key);
        const UID uid = LinkedFrame(c.extraction);
        dbLinkRec link;
        std::memset(&link, 0, sizeof link);
        SetP(link.key, c.key);
        SetP(link.extractionRecord, c.extraction);
        ASSERT_EQ(setFrameLink(db, uid, &link), 0);
        const int32 before[3] = {counter(1), counter(2), counter(3)};
        int16 stop = 0;
        Merge(utf8, &stop);
        for (int32 n = 1; n <= 3; ++n)
            EXPECT_EQ(counter(n) - before[n - 1], n == c.raised ? 1 : 0) << "counter " << n;
        Remove(uid);
    }
}

// With rules on in a merge, each item's own rules are read (2001) and
// applied (2006) for its record; a failure of the rules shows the rule error
// and sets the stop flag. A frame without a rule, a missing rules plug-in or
// a line-length test (rule context 3) sends no 2006.
TEST_F(PullFrameHost, TheItemsOwnRulesAreAppliedBeforeItMerges)
{
    const int16 utf8 = OpenData("K1,Bee,Sea,Dee\n");
    prefs()[kPrefsEvaluateRules] = 1;
    auto ranges = Engine<recordRangeSettings& (*)()>("_Z22GetRecordRangeSettingsv");
    ASSERT_TRUE(ranges);
    struct Case {
        bool tagged;            // the frame has a rule (2001)
        int32 applyStatus;      // 2006's answer
        int32 sessionKind;
        int16 ruleContext;
        bool applied;
        bool stopped;
    } cases[] = {
        {true, 0, kSessionKindMerge, 2, true, false},
        {true, 1, kSessionKindMerge, 2, true, false},
        {true, kModuleUnknownRequest, kSessionKindMerge, 2, true, false},
        {true, -1013, kSessionKindMerge, 2, true, true},
        {false, -1013, kSessionKindMerge, 2, false, false},
        {true, -1013, kSessionKindLineTest, 3, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.applyStatus) + " kind " + std::to_string(c.sessionKind) +
                     (c.tagged ? "" : " untagged"));
        ranges().ruleContext = c.ruleContext;
        auto reset = reinterpret_cast<BusStubsResetFn>(Symbol("busstubs.so", "BusStubsReset"));
        reset();
        const UID uid = LinkedFrame("B");
        const std::string tags = c.tagged ? std::to_string(uid) + "=" : "0=";
        setAnswer(kRulesModuleCode, 2001, BusStubAnswer{0, 0, tags.c_str()});
        setAnswer(kRulesModuleCode, 2006, BusStubAnswer{c.applyStatus, 0, nullptr});
        runState().sessionKind = c.sessionKind;
        const size_t errors = AlertsOf(AlertKind::Error);
        int16 stop = 0;
        MergeItem(utf8, uid, &stop);
        const BusStubCall* call = lastCall(kRulesModuleCode);
        if (c.applied) {
            ASSERT_NE(call, nullptr);
            EXPECT_EQ(call->requestCode, 2006);
            EXPECT_EQ(call->numbers[0], int32(uid));
            EXPECT_EQ(call->numbers[1], 1) << "the record of the page's first sequence";
            EXPECT_EQ(call->numbers[2], 0) << "no preflight";
        } else if (call) {
            EXPECT_NE(call->requestCode, 2006);
        }
        EXPECT_EQ(stop & 1, c.stopped ? 1 : 0);
        EXPECT_EQ(AlertsOf(AlertKind::Error), errors + (c.stopped ? 1 : 0));
        Remove(uid);
    }
    runState().sessionKind = kSessionKindMerge;
    ranges().ruleContext = 0;
}

}  // namespace
