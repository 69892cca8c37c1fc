// The frame and story visitor families of the main plug-in in the host,
// with the model plug-in and the test receivers: the mode filter over text
// and graphic frames, key lists by whole entries, the link parameters of a
// document scan, key changes and proofs of one page item, the optimisation
// of tagged runs, and the control frames of the walkers (error 334, request
// 588).
#include "tests/support/DataSourceHost.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "common/ModelInterfaces.h"
#include "common/ModuleBus.h"
#include "engine/merge/ChangeKeys.h"
#include "engine/merge/DocumentWalkers.h"
#include "engine/merge/FrameUpkeep.h"
#include "engine/merge/FrameVisitors.h"
#include "engine/merge/LinkParams.h"
#include "engine/merge/ProofVisitors.h"
#include "engine/pages/OversetList.h"
#include "engine/reports/LinkStatusList.h"
#include "engine/reports/OversetReport.h"
#include "engine/run/MergeJobState.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/VXCVIDs.h"
#include "engine/tags/DataTagManager.h"
#include "engine/tags/KeyedBlob.h"
#include "engine/tags/LinkRecords.h"
#include "platform/host/Documents.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ICommand.h"
#include "platform/sdk/IGraphicStyle.h"
#include "platform/sdk/ISwatches.h"
#include "platform/sdk/Utils.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ITextModel.h"
#include "tests/plugins/BusStubs.h"
#include "tests/support/Blocks.h"
#include "tests/support/PascalStrings.h"
#include "tests/support/ToolRunner.h"

namespace {

using namespace engine_host_test;
using test_support::NewBlock;
using test_support::SetP;

using WalkFn = int32 (*)(IDocument*, IFrameCallback*, IStoryCallback*, int32, int32, int32, int16, int16, int32*,
                         int32*, int16*, int16);
using EncodeFn = int16 (*)(const dbLinkRec*, Ptr*, int16);
using DecodeFn = int16 (*)(Ptr, int16, dbLinkRec*, int16);
using ModeFn = int16 (*)();
using SetModeFn = int16 (*)(int16, int16);
using AppPrefsFn = appPrefsRec& (*)();
using MergeRunStateFn = mergeRunState& (*)();
using LinkCountCtor = void (*)(void*, int16, int32*, const PMString&, int32, ConstStringPtr);
using KeysCtor = void (*)(void*, int16, const PMString&, int32, PMString*, const PMString&, int16);
using TextKeysCtor = void (*)(void*, int16, const PMString&, PMString*, const PMString&, int16);
using AppendKeyFn = void (*)(PMString&, const PMString&, const PMString&, int16);
using FrameParamsCtor = void (*)(void*, int16, int32*, int32*, const PMString&, int32, const frameParamOutputs&);
using CountPagesFn = uint16 (*)(int32*);
using ClearPagesFn = void (*)();
using ChangeKeysFn = int32 (*)(IHierarchy*, ConstStringPtr, int32, int32*);
using ProofItemFn = int32 (*)(IHierarchy*);
using ProofTextFn = PMString (*)(const dbLinkRec&);
using OptimizeStoryCtor = void (*)(void*, int16, int32, const PMString&);
using SetBlobFn = int16 (*)(IDataBase*, UID, uint32, Ptr, int32, int16);
using FindControlFn = int16 (*)(IDocument*, int16*, UIDRef*, UIDRef*);
using NamedBoxesFn = int32 (*)(IDocument*, UIDList*);

std::string Definitions()
{
    return "\"Defs\" recordDefinition;\r"
           "\t\"TARNELLDEF\" signature;\r"
           "\t\"Id\" keyField;\r"
           "\t1:\"Id\", 2:\"Name\" fieldName;\r"
           "\t0 dataAccessMode;\r\t0 dataType;\r\t44 fieldDelimiter;\r\t10 recordDelimiter;\r"
           "\tFALSE \"\" textQualifier;\r\r"
           "\t\"Name\" extractionRecord;\r\t\t\"Name\" field;\r\r"
           "\t\"Bar\" extractionRecord;\r\t\t\"Name\" field;\r\r"
           "\t\"XBar\" extractionRecord;\r\t\t\"Name\" field;\r\r"
           "\t\"Reader\" extractionRecord;\r\t\t\"Name\" field;\r\r"
           "\t\"Reader2\" extractionRecord;\r\t\t\"Name\" field;\r\r"
           "\t\"Fixed\" extractionRecord;\r\t\t\"Name\" field;\r\t\tlocked;\r\r";
}

class VisitorFamiliesHost : public DataSourceHost {
protected:
    void SetUp() override
    {
        EngineHost::SetUp();
        ErrorUtils::PMResetGlobalErrorCode();
        ASSERT_TRUE(StartWithDefinition(Definitions(), "Defs", {"slugtags.so", "busstubs.so"}));
        ASSERT_EQ(SelectDefinition("Defs"), 0);
        walk = Engine<WalkFn>("_Z21WalkDocumentPageItemsP9IDocumentP14IFrameCallbackP14IStoryCallbackiiissPiS5_Pss");
        encode = Engine<EncodeFn>("_Z16EncodeLinkRecordPK9dbLinkRecPPcs");
        decode = Engine<DecodeFn>("_Z16DecodeLinkRecordPcsP9dbLinkRecs");
        mode = Engine<ModeFn>("_Z21GetCurrentProductModev");
        setMode = Engine<SetModeFn>("_Z14SetProductModess");
        prefs = Engine<AppPrefsFn>("_Z11GetAppPrefsv");
        mergeState = Engine<MergeRunStateFn>("_Z16GetMergeRunStatev");
        ASSERT_TRUE(walk && encode && decode && mode && setMode && prefs && mergeState);
        ISession* session = GetExecutionContextSession();
        ASSERT_TRUE(session);
        manager.reset(static_cast<IVXCVDataTagManager*>(session->QueryInterface(IID_IVXCVDATATAGMANAGER)));
        ASSERT_TRUE(manager);
        ASSERT_EQ(host::NewDocument(&doc), kSuccess);
    }
    void TearDown() override
    {
        if (mergeState)
            mergeState() = mergeRunState();
        manager.reset();
        host::CloseAllDocuments();
        EngineHost::TearDown();
    }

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
    UID TextFrame(const std::u16string& text, int32 top = 36)
    {
        return host::CreateTextFrame(doc, host::PageUID(doc, 0), PMRect(36, top, 300, top + 60), text);
    }
    UID GraphicFrame(int32 top)
    {
        return host::CreateGraphicFrame(doc, host::PageUID(doc, 0), PMRect(320, top, 400, top + 60));
    }
    void LinkFrame(UID frame, const dbLinkRec& link)
    {
        Ptr blob = nullptr;
        ASSERT_EQ(encode(&link, &blob, 0), 0);
        tagDataRec info;
        Info(info);
        ASSERT_EQ(manager->SetFrameLinkBlob(doc.db, frame, info, blob), 0);
    }
    dbLinkRec FrameLink(UID frame)
    {
        dbLinkRec link = Link("", "");
        tagDataRec info;
        Info(info);
        Ptr blob = nullptr;
        manager->GetFrameLinkBlob(doc.db, frame, info, &blob);
        if (blob) {
            EXPECT_EQ(decode(blob, 1, &link, 0), 0);
        }
        return link;
    }
    UID StoryOf(UID frame) { return host::StoryOfFrame(UIDRef(doc.db, frame)); }
    InterfacePtr<ITextModel> Model(UID frame)
    {
        return InterfacePtr<ITextModel>(doc.db, StoryOf(frame), IID_ITEXTMODEL);
    }
    std::u16string Text(UID frame) { return host::StoryText(UIDRef(doc.db, StoryOf(frame))); }
    void TagWord(UID frame, const std::u16string& word, const dbLinkRec& link, size_t from = 0)
    {
        const int32 at = int32(Text(frame).find(word, from));
        ASSERT_GE(at, 0);
        Ptr blob = nullptr;
        ASSERT_EQ(encode(&link, &blob, 0), 0);
        tagDataRec info;
        Info(info);
        ASSERT_EQ(manager->ApplyDataTag(Model(frame), info, blob, at, int32(word.size())), 0);
    }
    // The key of the tag at the position ("" none).
    std::string KeyAt(UID frame, int32 position)
    {
        tagDataRec info;
        Info(info);
        int32 start = position, length = 0, s = -1, l = -1;
        Ptr blob = nullptr;
        manager->GetDataTagAt(Model(frame), info, &start, &length, &blob, &s, &l);
        if (!blob)
            return "";
        dbLinkRec link = Link("");
        EXPECT_EQ(decode(blob, 1, &link, 0), 0);
        return test_support::Text(link.key);
    }
    int32 Walk(IFrameCallback* frames, IStoryCallback* stories)
    {
        InterfacePtr<IDocument> document(host::QueryDocument(doc));
        return walk(document, frames, stories, 0, 0, kWalkAllPages, 1, 0, nullptr, nullptr, nullptr, 0);
    }
    InterfacePtr<IHierarchy> Hierarchy(UID item) { return InterfacePtr<IHierarchy>(doc.db, item, IID_IHIERARCHY); }

    UIDRef doc;
    InterfacePtr<IVXCVDataTagManager> manager;
    WalkFn walk = nullptr;
    EncodeFn encode = nullptr;
    DecodeFn decode = nullptr;
    ModeFn mode = nullptr;
    SetModeFn setMode = nullptr;
    AppPrefsFn prefs = nullptr;
    MergeRunStateFn mergeState = nullptr;
};

TEST_F(VisitorFamiliesHost, TheModeFilterVisitsTextFramesOtherItemsAllOrNone)
{
    for (int i = 0; i < 2; ++i)
        LinkFrame(TextFrame(u"t", 36 + 80 * i), Link("Name"));
    for (int i = 0; i < 3; ++i)
        LinkFrame(GraphicFrame(36 + 80 * i), Link(i == 0 ? "name" : "Name"));
    auto construct = Engine<LinkCountCtor>("_ZN31VXCVGetVxFrameLinkCountCallbackC1EsPiRK8PMStringiPKh");
    ASSERT_TRUE(construct);
    const test_support::P name("Name");
    struct Case {
        int32 mode;
        bool filtered;
        int32 count;
    } cases[] = {{0, false, 2}, {1, false, 3}, {2, false, 5}, {3, false, 0}, {2, true, 4}, {1, true, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " filtered " << c.filtered);
        int32 count = 0;
        alignas(VXCVGetVxFrameLinkCountCallback) unsigned char storage[sizeof(VXCVGetVxFrameLinkCountCallback)];
        construct(storage, 0, &count, PMString(""), c.mode, c.filtered ? name.bytes : nullptr);
        auto* visitor = reinterpret_cast<VXCVFrameCallback*>(storage);
        ASSERT_EQ(visitor->GetStatus(), 0);
        EXPECT_EQ(Walk(visitor, nullptr), 0);
        visitor->~VXCVFrameCallback();
        EXPECT_EQ(count, c.count);   // "name" is not "Name"
    }
}

TEST_F(VisitorFamiliesHost, KeyListsHoldEachKeyOnceByWholeEntries)
{
    auto append = Engine<AppendKeyFn>("_Z15AppendKeyToListR8PMStringRKS_S2_s");
    ASSERT_TRUE(append);
    struct Case {
        const char* list;
        const char* key;
        int16 duplicates;
        const char* expected;
    } cases[] = {
        {"123", "12", 0, "123,12"},   // 12 is inside 123 but no entry of its own
        {"12", "123", 0, "12,123"},
        {"7,12", "12", 0, "7,12"},
        {"7,12", "12", 1, "7,12,12"},
        {"", "5", 0, "5"},
        {"45,6", "5", 0, "45,6,5"},
    };
    for (const Case& c : cases) {
        PMString list(c.list);
        append(list, PMString(c.key), PMString(","), c.duplicates);
        EXPECT_EQ(list.GetUTF8String(), c.expected) << c.list << " + " << c.key;
    }

    // Frame keys and text keys into one list through a walk.
    LinkFrame(GraphicFrame(36), Link("Name", "12"));
    const UID text = TextFrame(u"one two");
    TagWord(text, u"one", Link("Name", "123"));
    TagWord(text, u"two", Link("Name", "12"));
    auto frameKeys = Engine<KeysCtor>("_ZN32VXCVCollectFrameLinkKeysCallbackC1EsRK8PMStringiPS0_S2_s");
    auto textKeys = Engine<TextKeysCtor>("_ZN31VXCVCollectTextLinkKeysCallbackC1EsRK8PMStringPS0_S2_s");
    ASSERT_TRUE(frameKeys && textKeys);
    PMString keys;
    alignas(VXCVCollectFrameLinkKeysCallback) unsigned char f[sizeof(VXCVCollectFrameLinkKeysCallback)];
    alignas(VXCVCollectTextLinkKeysCallback) unsigned char t[sizeof(VXCVCollectTextLinkKeysCallback)];
    frameKeys(f, 0, PMString(""), kFilterAllItems, &keys, PMString(","), 0);
    textKeys(t, 0, PMString(""), &keys, PMString(","), 0);
    auto* fv = reinterpret_cast<VXCVFrameCallback*>(f);
    auto* tv = reinterpret_cast<VXCVStoryCallback*>(t);
    ASSERT_EQ(fv->GetStatus(), 0);
    ASSERT_EQ(tv->GetStatus(), 0);
    EXPECT_EQ(Walk(fv, tv), 0);
    fv->~VXCVFrameCallback();
    tv->~VXCVStoryCallback();
    EXPECT_EQ(keys.GetUTF8String(), "123,12");
}

TEST_F(VisitorFamiliesHost, FrameLinkParametersCountKeysAndBarCodes)
{
    auto construct = Engine<FrameParamsCtor>(
        "_ZN28VXCVGetCvFrameParamsCallbackC1EsPiS0_RK8PMStringiRK17frameParamOutputs");
    auto countPages = Engine<CountPagesFn>("_Z18CountVariablePagesPi");
    auto clearPages = Engine<ClearPagesFn>("_Z22ClearVariablePageTablev");
    ASSERT_TRUE(construct && countPages && clearPages);
    ddfRec* defs = FindDefinition("Defs");
    SetP(FindExtraction(defs, "Bar")->dataFormat, "_BARCODE_QR");
    SetP(FindExtraction(defs, "XBar")->dataFormat, "xx_BARCODE_");
    struct Case {
        std::vector<std::pair<const char*, const char*>> links;   // extraction record, key
        int32 count, highest, pages;
        int16 barCode;
    } cases[] = {
        {{{"Name", "1"}, {"Name", "2"}, {"Name", "3"}}, 3, 3, 3, 0},
        {{{"Name", "ABC"}}, 1, 1, 0, 0},
        {{{"Bar", "1"}}, 1, 1, 1, 1},
        {{{"XBar", "1"}}, 1, 1, 1, 0},
        {{{"Missing", "5"}}, 1, 5, 1, 0},   // no extraction record: a link and a key all the same
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.links[0].first + std::string(" ") + c.links[0].second);
        host::CloseAllDocuments();
        ASSERT_EQ(host::NewDocument(&doc), kSuccess);
        for (size_t i = 0; i < c.links.size(); ++i)
            LinkFrame(GraphicFrame(36 + 80 * int32(i)), Link(c.links[i].first, c.links[i].second));
        clearPages();
        int32 count = 0, highest = 1;
        int16 barCode = 0;
        frameParamOutputs out;
        out.barCodeFlag = &barCode;
        alignas(VXCVGetCvFrameParamsCallback) unsigned char storage[sizeof(VXCVGetCvFrameParamsCallback)];
        construct(storage, 0, &count, &highest, PMString(""), kParamsOtherFrames, out);
        auto* visitor = reinterpret_cast<VXCVFrameCallback*>(storage);
        ASSERT_EQ(visitor->GetStatus(), 0);
        EXPECT_EQ(Walk(visitor, nullptr), 0);
        visitor->~VXCVFrameCallback();
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(highest, c.highest);
        int32 pages = -1;
        EXPECT_EQ(countPages(&pages), 0);   // consecutive
        EXPECT_EQ(pages, c.pages);
        EXPECT_EQ(barCode, c.barCode);
    }

    // Two links that read a 2D bar code, on frames that are none: the first
    // one visited names the output.
    const std::string keyword = Translated("0x1B9D00kVXCVKeywordLinksRead2DBarcodeDataKeywordStringKey");
    SetP(FindExtraction(defs, "Reader")->dataFunction, keyword);
    SetP(FindExtraction(defs, "Reader2")->dataFunction, keyword);
    host::CloseAllDocuments();
    ASSERT_EQ(host::NewDocument(&doc), kSuccess);
    LinkFrame(GraphicFrame(36), Link("Reader2"));
    LinkFrame(GraphicFrame(120), Link("Reader"));   // in front: visited first
    PMString reader;
    frameParamOutputs out;
    out.read2DBarcodeRecordName = &reader;
    int32 count = 0, highest = 1;
    alignas(VXCVGetCvFrameParamsCallback) unsigned char storage[sizeof(VXCVGetCvFrameParamsCallback)];
    construct(storage, 0, &count, &highest, PMString(""), kParamsOtherFrames, out);
    auto* visitor = reinterpret_cast<VXCVFrameCallback*>(storage);
    ASSERT_EQ(visitor->GetStatus(), 0);
    EXPECT_EQ(Walk(visitor, nullptr), 0);
    visitor->~VXCVFrameCallback();
    EXPECT_EQ(reader.GetUTF8String(), "Reader");
}

TEST_F(VisitorFamiliesHost, KeysChangeInTheRunsOfTheModeAndInFrameLinks)
{
    auto change = Engine<ChangeKeysFn>("_Z20ChangeKeysOfPageItemP10IHierarchyPKhiPi");
    ASSERT_TRUE(change);
    const UID text = TextFrame(u"alpha beta gamma");
    TagWord(text, u"alpha", Link("Name", "1"));
    TagWord(text, u"gamma", Link("Name", "2"));
    setMode(1, 1);
    TagWord(text, u"beta", Link("Name", "9"));   // another mode's run
    setMode(0, 1);
    const UID graphic = GraphicFrame(36);
    LinkFrame(graphic, Link("Name", "3"));
    const UID plain = GraphicFrame(120);

    const test_support::P key("42");
    int32 changed = 0;
    EXPECT_EQ(change(Hierarchy(text), key.bytes, 1, &changed), 0);
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(KeyAt(text, 0), "42");
    EXPECT_EQ(KeyAt(text, 11), "42");
    setMode(1, 1);
    EXPECT_EQ(KeyAt(text, 6), "9");
    setMode(0, 1);

    EXPECT_EQ(change(Hierarchy(graphic), key.bytes, 1, &changed), 0);
    EXPECT_EQ(changed, 3);
    EXPECT_EQ(test_support::Text(FrameLink(graphic).key), "42");
    EXPECT_EQ(test_support::Text(FrameLink(graphic).extractionRecord), "Name");
    // A frame without link, rules tag or object name stays as it was.
    EXPECT_EQ(change(Hierarchy(plain), key.bytes, 1, &changed), 0);
    EXPECT_EQ(changed, 3);
    EXPECT_EQ(FrameLink(plain).key[0], 0);
}

TEST_F(VisitorFamiliesHost, ProofsShowTheChevronTextsAndTheKeyWhenItIsNotOne)
{
    auto proofText = Engine<ProofTextFn>("_Z17MakeLinkProofTextRK9dbLinkRec");
    auto proofItem = Engine<ProofItemFn>("_Z13ProofPageItemP10IHierarchy");
    ASSERT_TRUE(proofText && proofItem);
    struct Case {
        const char* key;
        int16 showKeys;
        const char* proof;
    } cases[] = {{"1", 0, "\xC2\xABName\xC2\xBB"}, {"7", 0, "\xC2\xABName(7)\xC2\xBB"},
                 {"1", 1, "\xC2\xABName(1)\xC2\xBB"}};
    for (const Case& c : cases) {
        mergeState().proofShowsKeys = c.showKeys;
        EXPECT_EQ(proofText(Link("Name", c.key)).GetUTF8String(), c.proof) << c.key;
    }
    mergeState().proofShowsKeys = 0;

    const UID text = TextFrame(u"Dear NAME, hi");
    TagWord(text, u"NAME", Link("Name", "7"));
    const UID graphic = GraphicFrame(36);
    LinkFrame(graphic, Link("Name"));
    EXPECT_EQ(proofItem(Hierarchy(text)), 0);
    EXPECT_EQ(Text(text), u"Dear \u00ABName(7)\u00BB, hi");
    EXPECT_EQ(KeyAt(text, 5), "7");   // the proof keeps the run's tag
    EXPECT_EQ(proofItem(Hierarchy(graphic)), 0);
    EXPECT_EQ(test_support::Text(FrameLink(graphic).key), "1");
}

TEST_F(VisitorFamiliesHost, OptimisingKeepsTheFirstCharacterOfEachRunWithItsTag)
{
    auto construct = Engine<OptimizeStoryCtor>("_ZN25VXCVOptimizeStoryCallbackC1EsiRK8PMString");
    ASSERT_TRUE(construct);
    const UID text = TextFrame(u"ab HELLO cd X ef LOCK gh");
    TagWord(text, u"HELLO", Link("Name"));
    TagWord(text, u"X", Link("Name"));
    TagWord(text, u"LOCK", Link("Fixed"));   // its extraction record is locked
    alignas(VXCVOptimizeStoryCallback) unsigned char storage[sizeof(VXCVOptimizeStoryCallback)];
    construct(storage, 0, 0, PMString(""));
    auto* visitor = reinterpret_cast<VXCVStoryCallback*>(storage);
    ASSERT_EQ(visitor->GetStatus(), 0);
    EXPECT_EQ(Walk(nullptr, visitor), 0);
    visitor->~VXCVStoryCallback();
    EXPECT_EQ(Text(text), u"ab H cd X ef LOCK gh");
    EXPECT_EQ(KeyAt(text, 3), "1");
    EXPECT_EQ(KeyAt(text, 4), "");   // the space after it is untagged
}

TEST_F(VisitorFamiliesHost, ControlFramesOfOneKindTwiceGiveError334)
{
    auto setBlob = Engine<SetBlobFn>("_Z15SetPageItemBlobP9IDataBasejjPcis");
    auto find = Engine<FindControlFn>("_Z16FindControlFrameP9IDocumentPsP6UIDRefS3_");
    auto named = Engine<NamedBoxesFn>("_Z23HandleCollectNamedBoxesP9IDocumentP7UIDList");
    ASSERT_TRUE(setBlob && find && named);
    auto mark = [&](UID item, int32 kind) {
        Ptr data = NewPtr(sizeof kind);
        std::memcpy(data, &kind, sizeof kind);
        ASSERT_EQ(setBlob(doc.db, item, kBlobControlFrame, data, int32(sizeof kind), 0), 1);
    };
    const UID first = GraphicFrame(36), second = GraphicFrame(120), third = GraphicFrame(200);
    mark(first, 0);
    mark(second, 1);
    prefs().SetByte(kPrefsNamedBoxesEnabled, 1);
    InterfacePtr<IDocument> document(host::QueryDocument(doc));
    int16 cancel = 0;
    UIDRef kind0, kind1;
    EXPECT_EQ(find(document, &cancel, &kind0, &kind1), 1);
    EXPECT_EQ(cancel, 0);
    EXPECT_EQ(kind0.uid, first);
    EXPECT_EQ(kind1.uid, second);
    UIDList boxes(doc.db);
    EXPECT_EQ(named(document, &boxes), 0);
    EXPECT_EQ(boxes.Length(), 2);
    EXPECT_EQ(named(document, nullptr), -1);

    mark(third, 0);
    AlertLog::Clear();
    EXPECT_EQ(find(document, &cancel, &kind0, &kind1), 0);
    EXPECT_EQ(cancel, 1);
    ASSERT_EQ(AlertsOf(AlertKind::Error), 1u);

    prefs().SetByte(kPrefsNamedBoxesEnabled, 0);
    EXPECT_EQ(find(document, &cancel, nullptr, nullptr), 0);
    EXPECT_EQ(cancel, 0);
}

TEST_F(VisitorFamiliesHost, TheLinkReportHasALinePerFrameLinkAndPerRun)
{
    using FrameCtor = void (*)(void*, int16, int32, const PMString&, int32);
    using TextCtor = void (*)(void*, int16, int32, const PMString&);
    using ItemAtFn = const linkStatusItem* (*)(int32);
    using FreeFn = void (*)();
    auto frameCtor = Engine<FrameCtor>("_ZN26VXCVVarLnkRptFrameCallbackC1EsiRK8PMStringi");
    auto textCtor = Engine<TextCtor>("_ZN25VXCVVarLnkRptTextCallbackC1EsiRK8PMString");
    auto itemAt = Engine<ItemAtFn>("_Z19GetLinkStatusItemAti");
    auto freeList = Engine<FreeFn>("_Z18FreeLinkStatusListv");
    ASSERT_TRUE(frameCtor && textCtor && itemAt && freeList);
    host::AddPage(doc);
    const UID text = TextFrame(u"Dear NAME and OTHER");
    TagWord(text, u"NAME", Link("Name", "1"));
    TagWord(text, u"OTHER", Link("Nowhere", "2"));   // no such extraction record: a bad tag
    const UID graphic = host::CreateGraphicFrame(doc, host::PageUID(doc, 1), PMRect(36, 36, 100, 100));
    LinkFrame(graphic, Link("Name", "3"));
    freeList();
    alignas(VXCVVarLnkRptFrameCallback) unsigned char f[sizeof(VXCVVarLnkRptFrameCallback)];
    alignas(VXCVVarLnkRptTextCallback) unsigned char t[sizeof(VXCVVarLnkRptTextCallback)];
    frameCtor(f, 0, 0, PMString(""), kFilterAllItems);
    textCtor(t, 0, 0, PMString(""));
    auto* fv = reinterpret_cast<VXCVFrameCallback*>(f);
    auto* tv = reinterpret_cast<VXCVStoryCallback*>(t);
    ASSERT_EQ(fv->GetStatus(), 0);
    ASSERT_EQ(tv->GetStatus(), 0);
    EXPECT_EQ(Walk(fv, tv), 0);
    fv->~VXCVFrameCallback();
    tv->~VXCVStoryCallback();
    struct Line {
        UID item;
        int32 start, length;
        const char* page;
        const char* extraction;
        int16 status;
    };
    const std::vector<Line> expected = {
        {text, 5, 4, "1", "Name", 0}, {text, 14, 5, "1", "Nowhere", -1}, {graphic, -1, -1, "2", "Name", 0}};
    std::vector<Line> got;
    for (int32 i = 0; const linkStatusItem* item = itemAt(i); ++i)
        got.push_back({item->item.uid, item->storyRef, item->textRef, "", "", item->status});
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const linkStatusItem* item = itemAt(int32(i));
        // The walk meets the second page's frame and the first page's story in
        // spread order; compare by item and start.
        auto it = std::find_if(expected.begin(), expected.end(), [&](const Line& l) {
            return l.item == item->item.uid && l.start == item->storyRef;
        });
        ASSERT_NE(it, expected.end());
        EXPECT_EQ(item->textRef, it->length);
        EXPECT_EQ(item->pageName.GetUTF8String(), it->page);
        EXPECT_EQ(item->extractionName.GetUTF8String(), it->extraction);
        EXPECT_EQ(item->status, it->status);
        EXPECT_EQ(item->isFrameLink, it->start < 0 ? 1 : 0);
    }
    freeList();
    EXPECT_EQ(itemAt(0), nullptr);
}

// A PDF page that uses two fonts without embedding them: DejaVuSans, which
// the system has, and one that no system has.
std::string TwoFontPdf()
{
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> >>",
        "",
        "<< /Type /Font /Subtype /Type1 /BaseFont /DejaVuSans >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /NoSuchFontAnywhere >>",
    };
    const std::string content = "BT /F1 12 Tf 10 100 Td (One) Tj /F2 12 Tf (Two) Tj ET";
    objects[3] = "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

TEST_F(VisitorFamiliesHost, TheResourceCheckNotesMissingFilesFontsAndOversetStories)
{
    using CheckFn = int16 (*)(const UIDRef*, uint8, uint8, int16);
    using ListFn = std::vector<resourceNoteRec>* (*)(int32);
    using FlagFn = uint8& (*)();
    auto check = Engine<CheckFn>("_Z22CheckDocumentResourcesPK6UIDRefhhs");
    auto list = Engine<ListFn>("_Z20GetResourceCheckListi");
    auto pageChars = Engine<FlagFn>("_Z23GetPageNumberCharsFoundv");
    ASSERT_TRUE(check && list && pageChars);
    const fs::path pdf = root / "two fonts.pdf";
    WriteFile(pdf, TwoFontPdf());
    const fs::path eps = root / "fonts.eps";
    WriteFile(eps, "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n"
                   "%%DocumentNeededResources: font DejaVuSans\n%%+ font NoSuchEpsFont\n%%EndComments\n");
    // pdffonts, an independent reader, names the two fonts as the check does.
    const test_support::ToolRun fonts = test_support::RunToolCollecting({"pdffonts", pdf.string()});
    ASSERT_EQ(fonts.exitCode, 0) << fonts.err;
    ASSERT_NE(fonts.out.find("DejaVuSans"), std::string::npos);
    ASSERT_NE(fonts.out.find("NoSuchFontAnywhere"), std::string::npos);

    host::AddPage(doc);
    const fs::path gone = root / "gone.png";
    WriteFile(gone, "x");
    host::CreateGraphicFrame(doc, host::PageUID(doc, 1), PMRect(36, 36, 100, 100), gone.string());
    fs::remove(gone);
    const UID linked = host::CreateGraphicFrame(doc, host::PageUID(doc, 0), PMRect(36, 300, 100, 360), gone.string());
    LinkFrame(linked, Link("Name"));   // a linked frame's file is the merge's
    host::CreateGraphicFrame(doc, host::PageUID(doc, 0), PMRect(120, 300, 200, 360), pdf.string());
    host::CreateGraphicFrame(doc, host::PageUID(doc, 0), PMRect(220, 300, 300, 360), eps.string());
    std::u16string longText;
    for (int i = 0; i < 200; ++i)
        longText += u"overset words ";
    TextFrame(longText, 400);                          // overset, no links: one note
    const UID linkedText = TextFrame(longText, 500);   // overset, but its frame has a link
    LinkFrame(linkedText, Link("Name"));
    const UID numbered = TextFrame(u"Page \u0018", 600);

    for (int32 n : {1, 2, 3})
        list(n)->clear();
    EXPECT_EQ(check(&doc, 0, 1, 0), 0);
    const std::vector<resourceNoteRec>& files = *list(1);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].text1.GetUTF8String(), gone.string());
    EXPECT_EQ(files[0].text2.GetUTF8String(), "2");
    EXPECT_EQ(files[0].value2, 2);   // missing
    ASSERT_EQ(list(2)->size(), 1u);
    EXPECT_EQ((*list(2))[0].text2.GetUTF8String(), "1");
    std::vector<std::string> missing;
    for (const resourceNoteRec& note : *list(3))
        missing.push_back(note.text1.GetUTF8String());
    std::sort(missing.begin(), missing.end());   // in the walk's order
    EXPECT_EQ(missing, (std::vector<std::string>{"NoSuchEpsFont", "NoSuchFontAnywhere"}));
    EXPECT_EQ(pageChars(), 1);

    // Without the page-number check the flag stays clear.
    host::DeleteItem(UIDRef(doc.db, numbered));
    EXPECT_EQ(check(&doc, 0, 0, 0), 0);
    EXPECT_EQ(pageChars(), 0);
}

TEST_F(VisitorFamiliesHost, NamedObjectsThreadMarksLinkChecksAndTagFrames)
{
    using NamedCtor = void (*)(void*, int16, ConstStringPtr, UIDList*, const PMString&);
    using ThreadCtor = void (*)(void*, UIDList*, int16, int16, const PMString&);
    using CheckFrameCtor = void (*)(void*, int16, int32, const PMString&, int16*);
    using ListCtor = void (*)(void*, int16, UIDList*, const PMString&);
    using SetBlobFn = int16 (*)(IDataBase*, UID, uint32, Ptr, int32, int16);
    using GetBlobFn = int16 (*)(IDataBase*, UID, uint32, Ptr*, int32*, int16);
    using TagFrameFn = bool (*)(IDataBase*, UID);
    auto named = Engine<NamedCtor>("_ZN23VXCVNamedObjectCallbackC1EsPKhP7UIDListRK8PMString");
    auto threads = Engine<ThreadCtor>("_ZN30VXCVThreadedTextFramesCallbackC1EP7UIDListssRK8PMString");
    auto checkFrames = Engine<CheckFrameCtor>("_ZN30VXCVCheckForFrameLinksCallbackC1EsiRK8PMStringPs");
    auto frameList = Engine<ListCtor>("_ZN27VXCVCreateFrameListCallbackC1EsP7UIDListRK8PMString");
    auto setBlob = Engine<SetBlobFn>("_Z15SetPageItemBlobP9IDataBasejjPcis");
    auto getBlob = Engine<GetBlobFn>("_Z15GetPageItemBlobP9IDataBasejjPPcPis");
    auto isTagFrame = Engine<TagFrameFn>("_Z10IsTagFrameP9IDataBasej");
    ASSERT_TRUE(named && threads && checkFrames && frameList && setBlob && getBlob && isTagFrame);
    auto put = [&](UID item, uint32 tag, const std::string& bytes) {
        ASSERT_EQ(setBlob(doc.db, item, tag, NewBlock(bytes), int32(bytes.size()), 0), 1);
    };
    auto walkWith = [&](auto construct, auto&&... args) {
        alignas(16) unsigned char storage[4096];
        construct(storage, args...);
        auto* visitor = reinterpret_cast<VXCVFrameCallback*>(storage);
        EXPECT_EQ(visitor->GetStatus(), 0);
        EXPECT_EQ(Walk(visitor, nullptr), 0);
        visitor->~VXCVFrameCallback();
    };
    static_assert(sizeof(VXCVNamedObjectCallback) <= 4096 && sizeof(VXCVThreadedTextFramesCallback) <= 4096 &&
                  sizeof(VXCVCheckForFrameLinksCallback) <= 4096 && sizeof(VXCVCreateFrameListCallback) <= 4096);

    // Object names: version 1 "Logo" is found as LOGO; version 3 and a record
    // shorter than its name are not.
    const UID logo = GraphicFrame(36), old = GraphicFrame(120), cut = GraphicFrame(200);
    put(logo, kBlobObjectName, std::string("\0\0\0\1\4Logo", 9));
    put(old, kBlobObjectName, std::string("\0\0\0\3\4Logo", 9));
    put(cut, kBlobObjectName, std::string("\0\0\0\1\4Lo", 7));
    UIDList found(doc.db);
    const test_support::P wanted("LOGO");
    walkWith(named, int16(0), ConstStringPtr(wanted.bytes), &found, PMString(""));
    ASSERT_EQ(found.Length(), 1);
    EXPECT_EQ(found[0], logo);

    // Thread marks: removed from every marked frame, nothing collected.
    const UID marked = TextFrame(u"m", 300);
    put(marked, kBlobThreadMark, "mark");
    UIDList collected(doc.db);
    walkWith(threads, &collected, int16(0), int16(0), PMString(""));
    EXPECT_EQ(collected.Length(), 1);
    walkWith(threads, static_cast<UIDList*>(nullptr), int16(1), int16(0), PMString(""));
    Ptr data = nullptr;
    int32 length = 0;
    getBlob(doc.db, marked, kBlobThreadMark, &data, &length, 0);
    EXPECT_EQ(data, nullptr);

    // The links flag: left as set over items without links, raised for good by one.
    int16 flag = 0;
    walkWith(checkFrames, int16(0), int32(0), PMString(""), &flag);
    EXPECT_EQ(flag, 0);
    LinkFrame(old, Link("Name"));
    walkWith(checkFrames, int16(0), int32(0), PMString(""), &flag);
    EXPECT_EQ(flag, 1);

    // A tag frame: magenta, 10-point, non-printing stroke and the marker text.
    InterfacePtr<ICommand> swatch(Utils<ISwatchUtils>()->QueryNewProcessCMYKSwatchCmd(
        doc.db, PMString("C=0 M=100 Y=0 K=0"), 0, 1, 0, 0));
    ASSERT_TRUE(swatch);
    ASSERT_EQ(CmdUtils::ProcessCommand(swatch), kSuccess);
    const UID magenta = Utils<ISwatchUtils>()->FindSwatch(doc.db, PMString("C=0 M=100 Y=0 K=0"));
    struct Case {
        std::u16string text;
        PMReal weight;
        int16 nonprinting;
        bool tagFrame;
    } cases[] = {
        {u"_ZPXTAGGEDTEXT_ <BT>x</BT>", 10, 1, true},
        {u"plain <BT>x</BT>", 10, 1, false},
        {u"_ZPXTAGGEDTEXT_", 1, 1, false},
        {u"_ZPXTAGGEDTEXT_", 10, 0, false},
    };
    UIDList standard(doc.db);
    std::vector<UID> tagFrames;
    for (const Case& c : cases) {
        const UID frame = TextFrame(c.text, 400);
        InterfacePtr<IGraphicStyle> style(doc.db, frame, IID_IGRAPHICSTYLE);
        ASSERT_TRUE(style);
        style->Apply(GraphicAttributeUtils::StrokeColor(magenta));
        style->Apply(GraphicAttributeUtils::StrokeWeight(c.weight));
        style->SetNonPrinting(c.nonprinting);
        EXPECT_EQ(isTagFrame(doc.db, frame), c.tagFrame);
        if (c.tagFrame)
            tagFrames.push_back(frame);
    }
    walkWith(frameList, int16(0), &standard, PMString(""));
    EXPECT_EQ(int32(host::AllPageItems(doc).size()), standard.Length() + int32(tagFrames.size()));
    for (UID t : tagFrames)
        EXPECT_FALSE(standard.Contains(t));
}

TEST_F(VisitorFamiliesHost, AMissingPlacedFileOfAnUnlinkedFrameIsRelinked)
{
    using RelinkCtor = void (*)(void*, int16, int32, const PMString&);
    auto construct = Engine<RelinkCtor>("_ZN30VXCVUpdtLnkdFilesFrameCallbackC1EsiRK8PMString");
    ASSERT_TRUE(construct);
    const fs::path assets = root / "assets";
    const std::string png =
        ReadFile(fs::path(VDP_SOURCE_DIR) / "engine" / "merge" / "tests" / "fixtures" / "badge.png");
    WriteFile(assets / "logo.png", png);
    std::snprintf(reinterpret_cast<char*>(prefs().PStr(kPrefsAssetFolders)), kPrefsAssetFolderSize, "%s",
                  assets.c_str());
    const fs::path gone = root / "old" / "logo.png";
    WriteFile(gone, png);
    const UID unlinked = host::CreateGraphicFrame(doc, host::PageUID(doc, 0), PMRect(36, 36, 100, 100), gone.string());
    const UID linked = host::CreateGraphicFrame(doc, host::PageUID(doc, 0), PMRect(136, 36, 200, 100), gone.string());
    LinkFrame(linked, Link("Name"));
    fs::remove(gone);
    alignas(VXCVUpdtLnkdFilesFrameCallback) unsigned char storage[sizeof(VXCVUpdtLnkdFilesFrameCallback)];
    construct(storage, 0, 0, PMString(""));
    auto* visitor = reinterpret_cast<VXCVFrameCallback*>(storage);
    ASSERT_EQ(visitor->GetStatus(), 0);
    EXPECT_EQ(Walk(visitor, nullptr), 0);
    visitor->~VXCVFrameCallback();
    EXPECT_EQ(host::FrameLinkPath(UIDRef(doc.db, unlinked)), (assets / "logo.png").string());
    EXPECT_EQ(host::FrameLinkPath(UIDRef(doc.db, linked)), gone.string());   // the merge's to place
}

TEST_F(VisitorFamiliesHost, ATagFrameWithinTwoPointsOfAFrameBecomesItsLink)
{
    using ConvertCtor = void (*)(void*, int16, UIDList*, const PMString&);
    using ListCtor = void (*)(void*, int16, UIDList*, const PMString&);
    auto convert = Engine<ConvertCtor>("_ZN35VXCVConvertFrameTagsToLinksCallbackC1EsP7UIDListRK8PMString");
    auto frameList = Engine<ListCtor>("_ZN27VXCVCreateFrameListCallbackC1EsP7UIDListRK8PMString");
    ASSERT_TRUE(convert && frameList);
    InterfacePtr<ICommand> swatch(Utils<ISwatchUtils>()->QueryNewProcessCMYKSwatchCmd(
        doc.db, PMString("C=0 M=100 Y=0 K=0"), 0, 1, 0, 0));
    ASSERT_TRUE(swatch);
    ASSERT_EQ(CmdUtils::ProcessCommand(swatch), kSuccess);
    const UID magenta = Utils<ISwatchUtils>()->FindSwatch(doc.db, PMString("C=0 M=100 Y=0 K=0"));
    auto tagFrame = [&](const PMRect& bounds, const char* key) {
        const UID frame = host::CreateTextFrame(doc, host::PageUID(doc, 0), bounds, u"_ZPXTAGGEDTEXT_<BT>NAME</BT>");
        InterfacePtr<IGraphicStyle> style(doc.db, frame, IID_IGRAPHICSTYLE);
        style->Apply(GraphicAttributeUtils::StrokeColor(magenta));
        style->Apply(GraphicAttributeUtils::StrokeWeight(10));
        style->SetNonPrinting(1);
        TagWord(frame, u"NAME", Link("Name", key));
        return frame;
    };
    const UID near = GraphicFrame(36);     // (320, 36) - (400, 96)
    const UID far = GraphicFrame(200);     // (320, 200) - (400, 260)
    const UID nearTag = tagFrame(PMRect(321.5, 37.5, 401.5, 97.5), "5");
    const UID farTag = tagFrame(PMRect(322, 202, 402, 262), "6");
    UIDList standard(doc.db);
    auto walkWith = [&](auto construct, UIDList* list) {
        alignas(16) unsigned char storage[4096];
        static_assert(sizeof(VXCVConvertFrameTagsToLinksCallback) <= 4096);
        construct(storage, 0, list, PMString(""));
        auto* visitor = reinterpret_cast<VXCVFrameCallback*>(storage);
        EXPECT_EQ(visitor->GetStatus(), 0);
        EXPECT_EQ(Walk(visitor, nullptr), 0);
        visitor->~VXCVFrameCallback();
    };
    walkWith(frameList, &standard);
    ASSERT_EQ(standard.Length(), 2);
    AlertLog::Clear();
    walkWith(convert, &standard);
    EXPECT_EQ(test_support::Text(FrameLink(near).key), "5");
    EXPECT_EQ(test_support::Text(FrameLink(near).extractionRecord), "Name");
    EXPECT_EQ(FrameLink(far).extractionRecord[0], 0);
    EXPECT_FALSE(doc.db->IsValidUID(nearTag));
    EXPECT_TRUE(doc.db->IsValidUID(farTag));
    ASSERT_EQ(AlertsOf(AlertKind::Error), 1u);
    EXPECT_EQ(AlertLog::Records().back().text,
              "This document contains 1 ZPX Tag frame(s) with no corresponding standard frame.");
}

TEST_F(VisitorFamiliesHost, ARulesTagIsRewrittenOnlyWhereOneWasRead)
{
    using ReadTagFn = int16 (*)(IDataBase*, UID, uint8*, void*);
    auto change = Engine<ChangeKeysFn>("_Z20ChangeKeysOfPageItemP10IHierarchyPKhiPi");
    auto readTag = Engine<ReadTagFn>("_Z19RequestItemRulesTagP9IDataBasejPhPv");
    auto setAnswer = reinterpret_cast<BusStubsSetAnswerFn>(Symbol("busstubs.so", "BusStubsSetAnswer"));
    auto reset = reinterpret_cast<BusStubsResetFn>(Symbol("busstubs.so", "BusStubsReset"));
    ASSERT_TRUE(change && readTag && setAnswer && reset);
    reset();
    const UID ruled = GraphicFrame(36), plain = GraphicFrame(120);
    LinkFrame(ruled, Link("Name"));
    LinkFrame(plain, Link("Name"));
    // Only the first frame has a rule.
    const std::string rules = std::to_string(ruled) + "=";
    setAnswer(kRulesModuleCode, 2001, BusStubAnswer{0, 0, rules.c_str()});
    const test_support::P key("42");
    int32 changed = 0;
    for (UID frame : {ruled, plain})
        EXPECT_EQ(change(Hierarchy(frame), key.bytes, 1, &changed), 0);
    EXPECT_EQ(changed, 2);
    uint8 tag[588] = {};
    ASSERT_EQ(readTag(doc.db, ruled, tag, nullptr), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(tag + 262), tag[261]), "42");
    std::memset(tag, 0, sizeof tag);
    EXPECT_NE(readTag(doc.db, plain, tag, nullptr), 0) << "no tag was given to a frame without one";
    reset();
}

TEST_F(VisitorFamiliesHost, AFirstNamedBoxOffThePagesIsLoggedInAModuleDrivenRun)
{
    using SetFn = int16 (*)(IDataBase*, UID, uint32, Ptr, int32, int16);
    using DrivenFn = void (*)(bool);
    auto setBlob = Engine<SetFn>("_Z15SetPageItemBlobP9IDataBasejjPcis");
    auto find = Engine<FindControlFn>("_Z16FindControlFrameP9IDocumentPsP6UIDRefS3_");
    auto driven = Engine<DrivenFn>("_Z18SetModuleDrivenRunb");
    ASSERT_TRUE(setBlob && find && driven);
    // On the pasteboard, left of the page.
    const UID off = host::CreateGraphicFrame(doc, host::PageUID(doc, 0), PMRect(-300, 36, -200, 100));
    int32 kind = 0;
    Ptr data = NewPtr(sizeof kind);
    std::memcpy(data, &kind, sizeof kind);
    ASSERT_EQ(setBlob(doc.db, off, kBlobControlFrame, data, int32(sizeof kind), 0), 1);
    prefs().SetByte(kPrefsNamedBoxesEnabled, 1);
    InterfacePtr<IDocument> document(host::QueryDocument(doc));
    for (const bool moduleDriven : {true, false}) {
        SCOPED_TRACE(moduleDriven);
        driven(moduleDriven);
        AlertLog::Clear();
        AlertLog::SetQuestionAnswer(2);   // Abort, when asked
        int16 cancel = 0;
        EXPECT_EQ(find(document, &cancel, nullptr, nullptr), 0);
        EXPECT_EQ(AlertsOf(AlertKind::Question), moduleDriven ? 0u : 1u);
        EXPECT_EQ(cancel, moduleDriven ? 0 : 1);
    }
    driven(false);
    AlertLog::SetQuestionAnswer(1);
}

TEST_F(VisitorFamiliesHost, TheOversetReportListsFramesWhoseTextDoesNotFit)
{
    using ReportCtor = void (*)(void*, int16, int32, const PMString&, int32);
    using EntryFn = const oversetTextRec* (*)(int32);
    using ClearFn = void (*)();
    auto construct = Engine<ReportCtor>("_ZN30VXCVOversetTxtRptFrameCallbackC1EsiRK8PMStringi");
    auto entry = Engine<EntryFn>("_Z19GetOversetTextEntryi");
    auto clear = Engine<ClearFn>("_Z20ClearOversetTextListv");
    ASSERT_TRUE(construct && entry && clear);
    host::AddPage(doc);
    host::AddPage(doc);
    std::u16string longText;
    for (int i = 0; i < 200; ++i)
        longText += u"overset words ";
    TextFrame(u"fits");
    const UID third = host::CreateTextFrame(doc, host::PageUID(doc, 2), PMRect(36, 36, 300, 96), longText);
    const UID linked = host::CreateTextFrame(doc, host::PageUID(doc, 1), PMRect(36, 36, 300, 96), longText);
    TagWord(linked, u"words", Link("Name"));
    auto setAnswer = reinterpret_cast<BusStubsSetAnswerFn>(Symbol("busstubs.so", "BusStubsSetAnswer"));
    ASSERT_TRUE(setAnswer);
    setAnswer(kRulesModuleCode, 2001, {0, 0, ""});   // no frame has a rule
    clear();
    alignas(VXCVOversetTxtRptFrameCallback) unsigned char storage[sizeof(VXCVOversetTxtRptFrameCallback)];
    construct(storage, 0, 0, PMString(""), kFilterTextFrames);
    auto* visitor = reinterpret_cast<VXCVFrameCallback*>(storage);
    ASSERT_EQ(visitor->GetStatus(), 0);
    EXPECT_EQ(Walk(visitor, nullptr), 0);
    visitor->~VXCVFrameCallback();
    std::map<UID, const oversetTextRec*> entries;
    for (int32 i = 0; const oversetTextRec* e = entry(i); ++i)
        entries[e->uid] = e;
    ASSERT_EQ(entries.size(), 2u);
    ASSERT_TRUE(entries.count(third) && entries.count(linked));
    EXPECT_EQ(entries[third]->page, 3);
    EXPECT_EQ(entries[third]->linked, 0);
    EXPECT_EQ(entries[third]->text.CharCount(), 72);
    EXPECT_EQ(entries[linked]->page, 2);
    EXPECT_EQ(entries[linked]->linked, 1);
    clear();
}

}  // namespace
