// The main plug-in in the host with the model plug-in and the busstubs
// receivers: whether page items carry links (request 548: frame link records
// and data-tagged text, in groups, stories, table cells, inline frames and
// path text, of the current product only, and other variable content), the
// control-frame record (request 1406), which masters count as linked (1407),
// the product mode that a request's code switches to before its handler
// runs, and the extraction-kind test asking the 2D bar-code receiver about
// text frames.
#include "tests/support/EngineHostFixture.h"

#include <cstring>

#include "common/ModelInterfaces.h"
#include "common/ModuleBus.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/tags/LinkRecords.h"
#include "platform/host/Documents.h"
#include "platform/sdk/AttributeBossList.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/IPathTextData.h"
#include "platform/sdk/ITextStrands.h"
#include "platform/sdk/ObjectModel.h"
#include "platform/sdk/TextAttrUtils.h"
#include "tests/plugins/BusStubs.h"

namespace {

using namespace engine_host_test;

using SetFrameLinkFn = int16 (*)(IDataBase*, UID, const dbLinkRec*);
using SetBlobItemFn = int16 (*)(IDataBase*, UID, int16, uint32, Ptr, int32, int16);
using EncodeFn = int16 (*)(const dbLinkRec*, Ptr*, int16);
using ModeFn = int16 (*)();
using SetModeFn = int16 (*)(int16, int16);
using SwitchFn = int16 (*)(int32);
using FitsFn = bool (*)(IDataBase*, UID, const extractionRec*, bool);

// Preloaded into the reply's result before each send, so a handler that wrote 0 can be told from
// one that returned without setting a result.
constexpr int32 kUntouched = 0x5A5A;

// Shared ground for the cases below: each test gets a started engine and one new document, puts
// link data into it through the engine's own functions, then asks about it through the module bus
// as another plug-in would.
class LinkQueriesHost : public EngineHost {
protected:
    // Order matters here: the plug-ins must be running before their symbols can be looked up, and
    // the document is created last. A failed ASSERT in SetUp makes gtest skip the test body, so
    // the tests use these pointers without checking them again.
    void SetUp() override
    {
        EngineHost::SetUp();
        Start({"slugtags.so", "busstubs.so"});
        // Three are expected because the main plug-in counts along with the two named in Start.
        ASSERT_EQ(host.PlugIns().size(), 3u) << "slugtags.so and busstubs.so are needed";
        // Looked up by mangled name, which encodes the parameter types. A changed signature in the
        // engine therefore needs both the string here and the matching alias above changed; the
        // compiler cannot check one against the other.
        setFrameLink = Engine<SetFrameLinkFn>("_Z18SetFrameLinkRecordP9IDataBasejPK9dbLinkRec");
        setBlobItem = Engine<SetBlobItemFn>("_Z11SetBlobItemP9IDataBasejsjPcis");
        mode = Engine<ModeFn>("_Z21GetCurrentProductModev");
        setMode = Engine<SetModeFn>("_Z14SetProductModess");
        encode = Engine<EncodeFn>("_Z16EncodeLinkRecordPK9dbLinkRecPPcs");
        ASSERT_TRUE(setFrameLink && setBlobItem && mode && setMode && encode);
        setAnswer = reinterpret_cast<BusStubsSetAnswerFn>(Symbol("busstubs.so", "BusStubsSetAnswer"));
        lastCall = reinterpret_cast<BusStubsLastCallFn>(Symbol("busstubs.so", "BusStubsLastCall"));
        resetStubs = reinterpret_cast<BusStubsResetFn>(Symbol("busstubs.so", "BusStubsReset"));
        ASSERT_TRUE(setAnswer && lastCall && resetStubs);
        resetStubs();
        setAnswer(kRulesModuleCode, 2001, {0, 0, ""});   // no item has a rule
        ASSERT_EQ(host::NewDocument(&doc), kSuccess);
        db = doc.db;
    }
    // gtest calls this even after a fatal failure in SetUp, so it may run with no document
    // created. Documents are closed before the base class takes the host down.
    void TearDown() override
    {
        host::CloseAllDocuments();
        EngineHost::TearDown();
    }

    // Places a frame 264 wide and 60 high on the first page; top 36 gives 36 to 96. Some tests
    // reuse a top, so frames can overlap, which is harmless because items are asked about by UID
    // and not by position.
    UID TextFrame(PMReal top, const std::u16string& text)
    {
        return host::CreateTextFrame(doc, host::PageUID(doc, 0), PMRect(36, top, 300, top + 60), text);
    }
    // SetFrameLinkRecord takes no mode argument, so the record belongs to whichever product mode
    // is current. The mode is switched for the write and put back, so that a link made for the
    // other product does not change the mode the later requests run in.
    void LinkFrame(UID frame, int16 productMode)
    {
        dbLinkRec link{};
        link.key[0] = 1;
        link.key[1] = '7';
        const int16 was = mode();
        setMode(productMode, 1);
        ASSERT_EQ(setFrameLink(db, frame, &link), 0);
        setMode(was, 1);
    }
    // Tags [start, start + length) of a story with the mode-0 data-tag class,
    // the given owner and a link record.
    void TagText(UID story, int32 start, int32 length, const char* owner)
    {
        // The attribute is built in memory first and touches no text until the command below
        // applies it.
        InterfacePtr<IVXCVDataTagTextAttr> tag(
            static_cast<IVXCVDataTagTextAttr*>(CreateObject(kVXCVDataTagTextAttrBoss, IID_IVXCVDATATAGTEXTATTR)));
        ASSERT_TRUE(tag);
        tag->SetOwnerName(PMString(owner));
        dbLinkRec link{};
        link.key[0] = 1;
        link.key[1] = '7';
        // Filled in by EncodeLinkRecord with the stored form of the record, which is what the
        // attribute carries.
        Ptr blob = nullptr;
        ASSERT_EQ(encode(&link, &blob, 0), 0);
        tag->SetBlob(blob);
        AttributeBossList list;
        list.ApplyAttribute(tag);
        // The range counts characters from the start of the story: start 5 and length 4 on "Dear
        // Name," cover "Name" and leave the comma untagged.
        InterfacePtr<ICommand> apply(TextAttrUtils::BuildApplyTextAttrCmd(UIDRef(db, story), start, length, list));
        ASSERT_EQ(CmdUtils::ProcessCommand(apply), kSuccess);
    }
    UID StoryOf(UID frame) { return host::StoryOfFrame(UIDRef(db, frame)); }

    // Sends a request to the main plug-in on the given interface.
    int32 Send(int32 code, std::vector<const void*> args, uint32 module = kCorvaneModuleCode)
    {
        ModuleRequest request(code);
        request.Reply().result = kUntouched;
        // Position in the list is the argument number, so {&ref, &flag} sends the item as argument
        // 0 and the flag as argument 1. A nullptr entry passes a null argument, while a shorter
        // list leaves the later arguments unset; the tests use both.
        for (size_t k = 0; k < args.size(); ++k)
            request.SetArg(int32(k), args[k]);
        // Three outcomes are kept apart: the value of the send itself is checked here, the
        // handler's status is returned, and the reply's result goes into the member for the caller
        // to check.
        EXPECT_EQ(request.Send(kScriptlinkRoutingCodes, module), 0);
        result = request.Reply().result;
        return request.Status();
    }
    // Asks request 548 about one item. The flag starts at 7, which is neither answer, so an
    // expected 0 proves that the handler wrote it.
    uint8 HasLinks(UID item)
    {
        const UIDRef ref(db, item);
        uint8 flag = 7;   // cleared first
        EXPECT_EQ(Send(548, {&ref, &flag}), 0);
        EXPECT_EQ(result, 0);
        return flag;
    }

    UIDRef doc;
    // Taken from doc and usable until TearDown closes the document.
    IDataBase* db = nullptr;
    // The reply's result from the latest Send; each Send overwrites it, so check it before sending
    // again.
    int32 result = 0;
    SetFrameLinkFn setFrameLink = nullptr;
    SetBlobItemFn setBlobItem = nullptr;
    ModeFn mode = nullptr;
    SetModeFn setMode = nullptr;
    EncodeFn encode = nullptr;
    BusStubsSetAnswerFn setAnswer = nullptr;
    BusStubsLastCallFn lastCall = nullptr;
    BusStubsResetFn resetStubs = nullptr;
};

// All items are built before the first question, so the plain frame and the plain group are asked
// about while links exist elsewhere in the same document. A search that strayed outside the given
// item would fail them.
TEST_F(LinkQueriesHost, FrameAndTextLinksAnywhereInTheTreeAreSeen)
{
    const UID plain = TextFrame(36, u"no links here");
    const UID linked = TextFrame(120, u"linked frame");
    LinkFrame(linked, kCorvaneMode);
    const UID tagged = TextFrame(200, u"Dear Name,");
    TagText(StoryOf(tagged), 5, 4, "Corvane");
    // The text has 14 characters, so index 13 is the final "d". A walk over the runs that stopped
    // one character early would miss it.
    const UID lastOnly = TextFrame(280, u"tag on the end");
    TagText(StoryOf(lastOnly), 13, 1, "Corvane");
    const UID otherProduct = TextFrame(360, u"priced text");
    TagText(StoryOf(otherProduct), 0, 6, "Tarifex");
    const UID otherMode = TextFrame(440, u"linked in the other mode");
    LinkFrame(otherMode, kTarifexMode);
    const UID withTable = TextFrame(520, u"a table");
    const UID table = host::CreateTable(UIDRef(db, withTable), 2, 2);
    ASSERT_NE(table, kInvalidUID);
    // Index 3 is the last cell of the 2 by 2 table, so the search has to get past three cells
    // without tags. The question is later put to the frame holding the table, not to the table or
    // the cell.
    const UID cellStory = host::CellStory(UIDRef(db, host::CellsOfTable(UIDRef(db, table)).at(3)));
    ASSERT_EQ(host::ReplaceStoryText(UIDRef(db, cellStory), 0, 0, u"cell"), kSuccess);
    TagText(cellStory, 0, 4, "Corvane");
    const UID inner = TextFrame(600, u"inner");
    LinkFrame(inner, kCorvaneMode);
    // The linked frame sits two levels below outerGroup, and only the outer group is asked about.
    const UID innerGroup = host::GroupItems(doc, {inner, TextFrame(680, u"beside")});
    const UID outerGroup = host::GroupItems(doc, {innerGroup, TextFrame(760, u"outer")});
    const UID plainGroup = host::GroupItems(doc, {TextFrame(36, u"x"), TextFrame(120, u"y")});
    const UID secondTagged = TextFrame(440, u"tagged second");
    TagText(StoryOf(secondTagged), 0, 6, "Corvane");
    // The first member has no link, so the search must go on to the second instead of settling on
    // the first answer.
    const UID textSecond = host::GroupItems(doc, {TextFrame(200, u"first"), secondTagged});
    ASSERT_NE(outerGroup, kInvalidUID);
    ASSERT_NE(plainGroup, kInvalidUID);
    ASSERT_NE(textSecond, kInvalidUID);
    // A linked frame inline in a frame's text, tagged text on a spline's
    // path, and a frame marked as variable content.
    const UID holdsInline = TextFrame(840, u"an inline frame");
    // Index 3 puts the inline frame after "an " in the story.
    InterfacePtr<ICommand> place(OwnedItemUtils::BuildNewOwnedFrameCmd(UIDRef(db, StoryOf(holdsInline)), 3,
                                                                       PMRect(0, 0, 40, 12), 0, 0, WideString(u"")));
    ASSERT_EQ(CmdUtils::ProcessCommand(place), kSuccess);
    // Entry 1 of the command's item list is the new inline frame; the link goes on it and not on
    // the frame that holds the text.
    LinkFrame(place->GetItemList()->At(1), kCorvaneMode);
    const UID spline = host::CreateGraphicFrame(doc, host::PageUID(doc, 0), PMRect(320, 36, 400, 60));
    InterfacePtr<ICommand> path(TextOnPathUtils::BuildNewTextOnPathCmd(UIDRef(db, spline), WideString(u"Path")));
    ASSERT_EQ(CmdUtils::ProcessCommand(path), kSuccess);
    // TagText needs a story, which this command lists at entry 2. The four characters are the
    // whole of "Path".
    TagText(path->GetItemList()->At(2), 0, 4, "Corvane");
    const UID marked = TextFrame(920, u"variable");
    Ptr marker = NewPtr(1);
    marker[0] = 1;
    // SetBlobItem reports success as 1, unlike SetFrameLinkRecord and EncodeLinkRecord, which
    // report it as 0.
    ASSERT_EQ(setBlobItem(db, marked, 1, FourCC("wzkH"), marker, 1, kCorvaneMode), 1);

    struct Case {
        const char* what;
        UID item;
        uint8 flag;
    } cases[] = {
        {"a frame without links", plain, 0},
        {"a frame link", linked, 1},
        {"a tagged run", tagged, 1},
        {"a run that is only the last character", lastOnly, 1},
        {"a tag of the other product", otherProduct, 0},
        {"a frame link of the other mode", otherMode, 0},
        {"a tagged table cell", withTable, 1},
        {"a link two groups down", outerGroup, 1},
        {"a group without links", plainGroup, 0},
        {"a group whose second member has a text link", textSecond, 1},
        {"a linked frame inline in the text", holdsInline, 1},
        {"a tagged run on a path", spline, 1},
        {"a frame marked as variable content", marked, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(HasLinks(c.item), c.flag);
    }

    // Without its flag the request does nothing.
    const UIDRef ref(db, linked);
    // With no argument 1 the handler has nowhere to answer. The result still holds the preset
    // value, which shows that it left the reply alone.
    EXPECT_EQ(Send(548, {&ref}), 0);
    EXPECT_EQ(result, kUntouched);
    // A missing item has none.
    uint8 flag = 7;
    // The flag goes from 7 to 0 although the item is null, so a caller can read it without
    // checking the item first.
    EXPECT_EQ(Send(548, {nullptr, &flag}), 0);
    EXPECT_EQ(flag, 0);
}

// A frame's own link record: a clean one answers yes whatever else the
// frame carries; a damaged one still answers yes, with the reader's error
// shown when the link was read, and none when the frame's variable content
// answered first.
TEST_F(LinkQueriesHost, AFramesOwnLinkAnswersWithTheStatusTheWalkLeaves)
{
    auto mark = [&](UID frame) {
        Ptr marker = NewPtr(1);
        marker[0] = 1;
        ASSERT_EQ(setBlobItem(db, frame, 1, FourCC("wzkH"), marker, 1, kCorvaneMode), 1);
    };
    // Writes the record directly with SetBlobItem, because LinkFrame would encode a well-formed
    // one.
    auto damage = [&](UID frame) {
        // A header that promises more items than the record holds.
        Ptr bad = NewPtrClear(12);
        bad[3] = 40;
        ASSERT_EQ(setBlobItem(db, frame, 1, FourCC("WZKp"), bad, 12, kCorvaneMode), 1);
    };
    const UID clean = TextFrame(36, u"linked");
    LinkFrame(clean, kCorvaneMode);
    const UID cleanMarked = TextFrame(120, u"linked and variable");
    LinkFrame(cleanMarked, kCorvaneMode);
    mark(cleanMarked);
    const UID damaged = TextFrame(200, u"damaged link");
    damage(damaged);
    const UID damagedMarked = TextFrame(280, u"damaged link, variable");
    damage(damagedMarked);
    mark(damagedMarked);
    struct Case {
        const char* what;
        UID item;
        size_t errors;
    } cases[] = {
        {"a clean link", clean, 0},
        {"a clean link on variable content", cleanMarked, 0},
        {"a damaged link", damaged, 1},
        {"a damaged link on variable content", damagedMarked, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Alerts pile up in the log, so without this the one error from "a damaged link" would
        // also be counted in the next case, which expects none.
        AlertLog::Clear();
        EXPECT_EQ(HasLinks(c.item), 1);
        size_t errors = 0;
        for (const AlertRecord& a : AlertLog::Records())
            errors += a.kind == AlertKind::Error;
        EXPECT_EQ(errors, c.errors);
        // The engine's status must be 0 afterwards even in the case that showed an error, so a
        // damaged link does not leave a failure behind for later work.
        EXPECT_EQ(*EngineStatus(), 0);
    }
}

TEST_F(LinkQueriesHost, ControlFrameRecordGivesItsKind)
{
    const UID control = TextFrame(36, u"copies");
    const int32 kindStored = 2;
    Ptr record = NewPtr(8);
    std::memset(record, 0, 8);
    // The kind occupies the first four bytes of the eight-byte record, in the machine's own byte
    // order; the rest stays zero.
    std::memcpy(record, &kindStored, sizeof kindStored);
    ASSERT_EQ(setBlobItem(db, control, 1, FourCC("wzkG"), record, 8, kCorvaneMode), 1);
    // Carries a frame link but no control record, to show that request 1406 does not take a link
    // for a control frame.
    const UID linkedOnly = TextFrame(120, u"linked, no control frame");
    LinkFrame(linkedOnly, kCorvaneMode);

    const UIDRef controlRef(db, control), otherRef(db, linkedOnly);
    uint8 isControl = 7;
    int32 kind = -1;
    EXPECT_EQ(Send(1406, {&controlRef, &isControl, &kind}), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(isControl, 1);
    EXPECT_EQ(kind, 2);

    isControl = 7;
    kind = -1;
    EXPECT_EQ(Send(1406, {&otherRef, &isControl, &kind}), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(isControl, 0);
    // The kind is left as the caller set it when the frame is no control frame, so it means
    // something only when the flag is 1.
    EXPECT_EQ(kind, -1);

    // The kind is optional; the flag is cleared even without an item.
    isControl = 7;
    EXPECT_EQ(Send(1406, {&controlRef, &isControl}), 0);
    EXPECT_EQ(isControl, 1);
    isControl = 7;
    EXPECT_EQ(Send(1406, {nullptr, &isControl}), 0);
    EXPECT_EQ(isControl, 0);
    EXPECT_EQ(result, 0);
}

// The master a build finds linked (asked by request 1407): one whose only
// variable content is tagged text or a control frame.
TEST_F(LinkQueriesHost, MasterWithTaggedTextOrAControlFrameIsLinked)
{
    using CollectFn = int16 (*)(IDocument*);
    using ClearFn = void (*)();
    auto collect = Engine<CollectFn>("_Z26CollectLinkedMasterSpreadsP9IDocument");
    auto clear = Engine<ClearFn>("_Z24ClearLinkedMasterSpreadsv");
    ASSERT_TRUE(collect && clear);
    UID master = host::MasterSpreads(doc).front();
    InterfacePtr<ISpread> spread(db, master, IID_ISPREAD);
    ASSERT_TRUE(spread);
    InterfacePtr<IDocument> document(host::QueryDocument(doc));
    struct Case {
        const char* what;
        bool tagged, control;
        uint8 flag;
    } cases[] = {
        {"a frame without links", false, false, 0},
        {"a tagged run", true, false, 1},
        {"a control frame", false, true, 1},
    };
    // Each pass adds one frame to the same master and deletes it at the end, so every case starts
    // from a master without the previous case's content.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const UID frame = host::CreateTextFrame(doc, spread->GetNthPageUID(0), PMRect(36, 36, 300, 96), u"Dear Name,");
        if (c.tagged)
            TagText(StoryOf(frame), 5, 4, "Corvane");
        if (c.control) {
            Ptr record = NewPtr(8);
            // The record is all zeros, so its kind is 0 and the master still counts as linked:
            // having the record is enough.
            std::memset(record, 0, 8);
            ASSERT_EQ(setBlobItem(db, frame, 1, FourCC("wzkG"), record, 8, kCorvaneMode), 1);
        }
        // The masters are collected after the frame is prepared and before request 1407 asks; the
        // clear below keeps one case's finding from answering the next.
        ASSERT_EQ(collect(document), 0);
        uint8 flag = 7;
        // Argument 0 is the address of a bare UID here, not of a UIDRef as in requests 548 and
        // 1406.
        EXPECT_EQ(Send(1407, {&master, &flag}), 0);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(flag, c.flag);
        clear();
        host::DeleteItem(UIDRef(db, frame));
    }
}

TEST_F(LinkQueriesHost, RequestCodeChoosesTheProductMode)
{
    auto switchMode = Engine<SwitchFn>("_Z20SwitchModeForMessagei");
    ASSERT_TRUE(switchMode);
    // Where from and to differ, the code forces its product's mode. Where they match, the row
    // shows just that the code does not force the other one: 548 and 59 stay in Tarifex mode, 1214
    // and 1262 in Corvane mode.
    struct Case {
        int32 code;
        int16 from, to;
    } cases[] = {
        {506, kTarifexMode, kCorvaneMode},  {1203, kTarifexMode, kCorvaneMode}, {1213, kTarifexMode, kCorvaneMode},
        {1294, kTarifexMode, kCorvaneMode}, {550, kCorvaneMode, kTarifexMode},  {1233, kCorvaneMode, kTarifexMode},
        {1273, kCorvaneMode, kTarifexMode}, {548, kTarifexMode, kTarifexMode},  {1214, kCorvaneMode, kCorvaneMode},
        {1262, kCorvaneMode, kCorvaneMode}, {59, kTarifexMode, kTarifexMode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        setMode(c.from, 0);
        EXPECT_EQ(switchMode(c.code), 0);
        EXPECT_EQ(mode(), c.to);
    }

    // Through the dispatcher: the mode follows the code, not the interface,
    // and the rules plug-in hears of the change once.
    setMode(kTarifexMode, 0);
    // Reset after setMode, so that the count below covers just what the dispatched request causes.
    resetStubs();
    const uint8 on = 0;
    // Code 1213 is sent on the Tarifex interface on purpose: the mode still becomes Corvane.
    EXPECT_EQ(Send(1213, {&on}, kTarifexModuleCode), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(mode(), kCorvaneMode);
    EXPECT_EQ(lastCall(kRulesModuleCode)->requestCode, 2031);
    EXPECT_EQ(lastCall(kRulesModuleCode)->count, 1);
    EXPECT_EQ(Send(1213, {&on}, kTarifexModuleCode), 0);
    // The count runs on from the reset, so a second notice would make it 2.
    EXPECT_EQ(lastCall(kRulesModuleCode)->count, 1) << "no switch when the mode is current";
    // A code of neither product leaves the mode alone.
    setMode(kTarifexMode, 0);
    const UIDRef item(db, TextFrame(36, u"x"));
    uint8 flag = 0;
    // The reverse check: the Corvane interface is used while the mode is Tarifex, and the mode
    // stays.
    EXPECT_EQ(Send(548, {&item, &flag}, kCorvaneModuleCode), 0);
    EXPECT_EQ(mode(), kTarifexMode);
}

TEST_F(LinkQueriesHost, TextFrameThatThe2DPlugInHoldsTakesAnyKindAsText)
{
    auto fits = Engine<FitsFn>("_Z22ItemFitsExtractionKindP9IDataBasejPK13extractionRecb");
    ASSERT_TRUE(fits);
    const UID frame = TextFrame(36, u"2D data");
    const UID graphic = host::CreateGraphicFrame(doc, host::PageUID(doc, 0), PMRect(36, 200, 136, 300));
    extractionRec group{};
    group.type = 2;
    // No 2D tag: kind 2 stays a graphic; the 2D plug-in's frame takes it as text.
    EXPECT_FALSE(fits(db, frame, &group, true));
    // Confirms that the receiver was really asked, and about this frame's UID, so the refusal
    // above was not reached without consulting it.
    EXPECT_EQ(lastCall(kBarcode2DModuleCode)->requestCode, 1330);
    EXPECT_EQ(lastCall(kBarcode2DModuleCode)->numbers[0], int32(frame));
    // From here the receiver says yes to request 1330. The next call repeats the earlier
    // arguments, so the changed outcome comes from this answer alone.
    setAnswer(kBarcode2DModuleCode, 1330, {0, 1, nullptr});
    EXPECT_TRUE(fits(db, frame, &group, true));
    // A null record is accepted too, so the kind is not needed once the receiver claims the frame.
    EXPECT_TRUE(fits(db, frame, nullptr, true));
    // The receiver would still say yes, but the item holds no text, and that decides.
    EXPECT_FALSE(fits(db, graphic, &group, true)) << "a frame for graphics is never text";
}

}  // namespace
