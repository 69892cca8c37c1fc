// Walks of the visitor families that change or check a whole document, in
// the host with the model plug-in and the test receivers: the frame tag
// helper of the frame suite, the reconciling of stored preflight clone
// lists with the document's frames, the unresolved-item flag of the link
// scan, and the document-changing walks as one undo step of their user's
// command sequence.
#include "tests/support/DataSourceHost.h"

#include <cstring>
#include <string>
#include <vector>

#include "common/ModelInterfaces.h"
#include "engine/merge/GraphicPlacement.h"
#include "engine/merge/LinkParams.h"
#include "engine/merge/VisitorBases.h"
#include "engine/shell/VXCVIDs.h"
#include "engine/tags/DataTagManager.h"
#include "engine/tags/LinkRecords.h"
#include "platform/host/Documents.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/ICommand.h"
#include "platform/sdk/ICommandProcessor.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ITextStrands.h"
#include "tests/support/PascalStrings.h"

namespace {

using namespace engine_host_test;
using test_support::SetP;

using EncodeFn = int16 (*)(const dbLinkRec*, Ptr*, int16);
using DecodeFn = int16 (*)(Ptr, int16, dbLinkRec*, int16);

// Both extraction records are declared alike over the Name field; SetUp makes the Picture one
// differ by changing its type once the definition is loaded. The lines end in \r, so new entries
// need the same ending.
std::string Definitions()
{
    return "\"Defs\" recordDefinition;\r"
           "\t\"TARNELLDEF\" signature;\r"
           "\t\"Id\" keyField;\r"
           "\t1:\"Id\", 2:\"Name\" fieldName;\r"
           "\t0 dataAccessMode;\r\t0 dataType;\r\t44 fieldDelimiter;\r\t10 recordDelimiter;\r"
           "\tFALSE \"\" textQualifier;\r\r"
           "\t\"Name\" extractionRecord;\r\t\t\"Name\" field;\r\r"
           "\t\"Picture\" extractionRecord;\r\t\t\"Name\" field;\r\r";
}

// Starts the host with one definition and one empty document for each test, and wraps the encode,
// store, read and decode steps so that tests can speak of links by their key alone. The void
// helpers use ASSERT, which leaves only the helper: a failure there is recorded, but the calling
// test runs on.
class VisitorWalksHost : public DataSourceHost {
protected:
    void SetUp() override
    {
        EngineHost::SetUp();
        ErrorUtils::PMResetGlobalErrorCode();
        ASSERT_TRUE(StartWithDefinition(Definitions(), "Defs", {"slugtags.so", "busstubs.so"}));
        ASSERT_EQ(SelectDefinition("Defs"), 0);
        // Set on the loaded definition, so it has to follow StartWithDefinition. It separates the
        // two records for the tests: a frame linked to Picture takes an asset, one linked to Name
        // does not.
        FindExtraction(FindDefinition("Defs"), "Picture")->type = 1;
        // The symbols carry the parameter types, so a changed signature makes the lookup miss,
        // which the assertion below reports. The cast to EncodeFn or DecodeFn is not checked by
        // the compiler; alias and symbol must be changed together.
        encode = Engine<EncodeFn>("_Z16EncodeLinkRecordPK9dbLinkRecPPcs");
        decode = Engine<DecodeFn>("_Z16DecodeLinkRecordPcsP9dbLinkRecs");
        ASSERT_TRUE(encode && decode);
        ISession* session = GetExecutionContextSession();
        ASSERT_TRUE(session);
        manager.reset(static_cast<IVXCVDataTagManager*>(session->QueryInterface(IID_IVXCVDATATAGMANAGER)));
        ASSERT_TRUE(manager);
        ASSERT_EQ(host::NewDocument(&doc), kSuccess);
        // The same four texts go into each manager call of the fixture, for writing and reading
        // alike.
        info[0] = PMString("Corvane");
        info[1] = PMString("Highlight");
        info[2] = PMString("Green");
        info[3] = PMString("Spare");
    }
    void TearDown() override
    {
        // The manager came from the session, so its reference is given up before the documents
        // close and the host goes down.
        manager.reset();
        host::CloseAllDocuments();
        EngineHost::TearDown();
    }

    static dbLinkRec Link(const char* extraction, const char* key = "1")
    {
        dbLinkRec link;
        // The record is cleared as raw bytes, so whatever a test leaves unset is encoded as zero
        // and not as stack leftovers.
        std::memset(&link, 0, sizeof link);
        SetP(link.extractionRecord, extraction);
        SetP(link.key, key);
        return link;
    }
    UID TextFrame(const std::u16string& text, int32 top = 36)
    {
        // Text frames span 36 to 300 across and graphic frames 320 to 400, so the two kinds never
        // overlap. Within one kind the height is 60, so tops must lie at least that far apart: 36
        // and 120 leave a gap of 24.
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
        ASSERT_EQ(manager->SetFrameLinkBlob(doc.db, frame, info, blob), 0);
    }
    // Reads the link back through the manager and decodes it, so a comparison covers what is
    // stored with the frame. "" means no link, but a link with an empty key would look the same;
    // tests therefore use keys that are not empty.
    std::string FrameKey(UID frame)
    {
        Ptr blob = nullptr;
        manager->GetFrameLinkBlob(doc.db, frame, info, &blob);
        if (!blob)
            return "";
        dbLinkRec link = Link("", "");
        EXPECT_EQ(decode(blob, 1, &link, 0), 0);
        return test_support::Text(link.key);
    }
    UID StoryOf(UID frame) { return host::StoryOfFrame(UIDRef(doc.db, frame)); }
    InterfacePtr<ITextModel> Model(UID frame)
    {
        return InterfacePtr<ITextModel>(doc.db, StoryOf(frame), IID_ITEXTMODEL);
    }
    std::u16string Text(UID frame) { return host::StoryText(UIDRef(doc.db, StoryOf(frame))); }
    void TagWord(UID frame, const std::u16string& word, const dbLinkRec& link)
    {
        // Takes the first occurrence of the word. A word that is missing gives npos, which becomes
        // -1 in an int32 and stops at the assertion before anything is tagged.
        const int32 at = int32(Text(frame).find(word));
        ASSERT_GE(at, 0);
        Ptr blob = nullptr;
        ASSERT_EQ(encode(&link, &blob, 0), 0);
        ASSERT_EQ(manager->ApplyDataTag(Model(frame), info, blob, at, int32(word.size())), 0);
    }
    // The key of the data tag at the position ("" none).
    std::string KeyAt(UID frame, int32 position)
    {
        int32 start = position, length = 0, s = -1, l = -1;
        Ptr blob = nullptr;
        manager->GetDataTagAt(Model(frame), info, &start, &length, &blob, &s, &l);
        if (!blob)
            return "";
        dbLinkRec link = Link("");
        EXPECT_EQ(decode(blob, 1, &link, 0), 0);
        return test_support::Text(link.key);
    }
    InterfacePtr<IVXCVFrameTagData> Tag(UID item)
    {
        return InterfacePtr<IVXCVFrameTagData>(doc.db, item, IID_IVXCVFRAMETAGDATA);
    }
    bool Undo() { return CmdUtils::GetCommandProcessor()->Undo(doc.db) == kSuccess; }

    UIDRef doc;
    tagDataRec info;
    InterfacePtr<IVXCVDataTagManager> manager;
    EncodeFn encode = nullptr;
    DecodeFn decode = nullptr;
};

// The helper's operations through the plug-in's exported members; the
// helper is stateless, so any object stands in for `this`.
struct FrameTagHelperCalls {
    using HasFn = int16 (*)(const void*, const UIDList&);
    using CollectFn = int32 (*)(const void*, const UIDList&, K2Vector<PMString>&);
    using KeepFn = void (*)(const void*, UIDList&);
    using ApplyFn = int32 (*)(const void*, const UIDList&, const PMString&);
    // Each pointer takes the object as an explicit first argument, because the platform's calling
    // convention passes `this` of a member function that way.
    HasFn has;
    CollectFn collect;
    KeepFn keep;
    ApplyFn apply;
};

TEST_F(VisitorWalksHost, TheFrameTagHelperFindsTaggedItemsAndAppliesInOneUndoStepKeepingEachItemsData)
{
    const FrameTagHelperCalls helper{
        Engine<FrameTagHelperCalls::HasFn>("_ZNK18VXCVFrameTagHelper15HasFrameTagDataERK7UIDList"),
        Engine<FrameTagHelperCalls::CollectFn>(
            "_ZNK18VXCVFrameTagHelper15CollectTagNamesERK7UIDListR8K2VectorI8PMStringE"),
        Engine<FrameTagHelperCalls::KeepFn>("_ZNK18VXCVFrameTagHelper15KeepTaggedItemsER7UIDList"),
        Engine<FrameTagHelperCalls::ApplyFn>("_ZNK18VXCVFrameTagHelper17ApplyFrameTagDataERK7UIDListRK8PMString")};
    ASSERT_TRUE(helper.has && helper.collect && helper.keep && helper.apply);
    // Only the address of this int is passed as the object. That holds as long as the helper has
    // no data members and no virtual calls; with either, the calls below would read a foreign int.
    const int self = 0;
    // Page items carry frame tag data; a page, a story and a spread do not.
    const UID a = GraphicFrame(36), b = GraphicFrame(120), c = TextFrame(u"c", 200), d = GraphicFrame(300);
    const UID page = host::PageUID(doc, 0), story = StoryOf(c), spread = host::Spreads(doc)[0];
    auto list = [&](std::initializer_list<UID> uids) {
        UIDList l(doc.db);
        for (UID u : uids)
            l.Append(u);
        return l;
    };
    // One item with tag data is enough for 1, wherever it stands: last in the third case, first in
    // the fourth.
    struct HasCase {
        UIDList items;
        int16 expected;
    } hasCases[] = {
        {list({}), 0}, {list({page, story, spread}), 0}, {list({page, story, a}), 1}, {list({b, page}), 1}};
    for (const HasCase& h : hasCases)
        EXPECT_EQ(helper.has(&self, h.items), h.expected) << h.items.Length() << " items";

    // The list is changed in place and keeps its order: a, page, b, story becomes a, b.
    UIDList kept = list({a, page, b, story});
    helper.keep(&self, kept);
    EXPECT_EQ(std::vector<UID>(kept.begin(), kept.end()), (std::vector<UID>{a, b}));

    // Names as the items hold them (the model keeps a tag name with the
    // item, not in the document).
    for (auto [item, name] : {std::pair{a, "A"}, {b, "B"}, {c, "A"}, {d, "C"}})
        Tag(item)->SetTagName(PMString(name));
    // The list starts with B to show that names are added to what is there and not repeated: a
    // adds A, b and c bring names already present, d adds C. The expected 5 equals the length of
    // the list passed in, page included, and not the three names.
    K2Vector<PMString> names{PMString("B")};
    EXPECT_EQ(helper.collect(&self, list({a, b, page, c, d}), names), 5);
    std::vector<std::string> got;
    for (const PMString& n : names)
        got.push_back(n.GetUTF8String());
    EXPECT_EQ(got, (std::vector<std::string>{"B", "A", "C"}));

    // Applying keeps each item's own link and texts, and is one undo step:
    // undoing it leaves the link applied before, the next undo takes that.
    LinkFrame(a, Link("Name", "5"));
    // Written straight to the item and not as an undo step. If it made one, the second undo below
    // would take this text back instead of the link on a.
    Tag(b)->SetFourthText(PMString("own fourth"));
    EXPECT_EQ(helper.apply(&self, list({a, b, d}), PMString("Price")), 0);
    EXPECT_EQ(FrameKey(a), "5");
    EXPECT_EQ(Tag(b)->GetFourthText().GetUTF8String(), "own fourth");
    ASSERT_TRUE(Undo());
    EXPECT_EQ(FrameKey(a), "5");
    ASSERT_TRUE(Undo());
    EXPECT_EQ(FrameKey(a), "");

    // An empty list makes no command: the last undo step stays the last.
    const PMString before = CmdUtils::GetCommandProcessor()->GetUndoName(doc.db);
    // The answer 1 sets an empty list apart from an applied one, which gives 0.
    EXPECT_EQ(helper.apply(&self, list({}), PMString("X")), 1);
    EXPECT_EQ(CmdUtils::GetCommandProcessor()->GetUndoName(doc.db), before);
}

// The stale entries are dropped as long as there are no more than six and each asset frame has its
// entry; otherwise the list stays as it was and the answer is 1.
TEST_F(VisitorWalksHost, SixStaleCloneListsAreReconciledAndSevenAreNot)
{
    using ReconcileFn = int32 (*)(const UIDRef*, int16*);
    using ObjectsFn = std::vector<PreflightObjectRec>& (*)();
    auto reconcile = Engine<ReconcileFn>("_Z25ReconcilePreflightObjectsPK6UIDRefPs");
    auto objects = Engine<ObjectsFn>("_Z22GetPreflightObjectListv");
    ASSERT_TRUE(reconcile && objects);
    // Two frames take an asset; a text link and an unlinked frame take none.
    const UID picture = GraphicFrame(36), second = GraphicFrame(120);
    LinkFrame(picture, Link("Picture"));
    LinkFrame(second, Link("Picture", "2"));
    // These two must not be asked for in the list: no case gives them an entry, so if they
    // counted, even the first case would answer 1.
    LinkFrame(TextFrame(u"text", 200), Link("Name"));
    GraphicFrame(300);
    // Worked through: six stale and two live entries make eight, of which two are left and changed
    // is 1. Seven and two make nine, and all nine stay with changed 0. With only the first picture
    // listed, its one entry stays and the answer is 1.
    struct Case {
        const char* title;
        int32 stale;
        bool secondListed;
        int32 answer;
        size_t left;
        int16 changed;
    } cases[] = {
        {"nothing stale", 0, true, 0, 2, 0},
        {"six stale lists go", 6, true, 0, 2, 1},
        {"seven stay", 7, true, 1, 9, 0},
        {"a frame without its list", 0, false, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // A reference to the plug-in's own list, so what is filled in here is what reconcile works
        // on. It outlives a case, hence the clear at the start of each and after the last.
        std::vector<PreflightObjectRec>& list = objects();
        list.clear();
        // The numbers from 90000 up stand for items the document does not have. They go in ahead
        // of the live entries, so a removal has to bring the picture's entry to the front, as
        // checked below.
        for (int32 i = 0; i < c.stale; ++i)
            list.push_back(PreflightObjectRec{int32(90000 + i), 0, {}});
        list.push_back(PreflightObjectRec{int32(picture), 0, {}});
        if (c.secondListed)
            list.push_back(PreflightObjectRec{int32(second), 0, {}});
        int16 changed = 0;
        EXPECT_EQ(reconcile(&doc, &changed), c.answer);
        EXPECT_EQ(list.size(), c.left);
        EXPECT_EQ(changed, c.changed);
        if (c.answer == 0) {
            EXPECT_EQ(list.front().uid, int32(picture));
        }
    }
    objects().clear();
    // Null for both arguments is answered with 1 and must not be followed.
    EXPECT_EQ(reconcile(nullptr, nullptr), 1);
}

TEST_F(VisitorWalksHost, AnItemAnchoredInOversetTextIsUnresolved)
{
    using FrameParamsCtor = void (*)(void*, int16, int32*, int32*, const PMString&, int32, const frameParamOutputs&);
    using WalkFn = int32 (*)(IDocument*, IFrameCallback*, IStoryCallback*, int32, int32, int32, int16, int16, int32*,
                             int32*, int16*, int16);
    auto construct = Engine<FrameParamsCtor>(
        "_ZN28VXCVGetCvFrameParamsCallbackC1EsPiS0_RK8PMStringiRK17frameParamOutputs");
    auto walk = Engine<WalkFn>("_Z21WalkDocumentPageItemsP9IDocumentP14IFrameCallbackP14IStoryCallbackiiissPiS5_Pss");
    ASSERT_TRUE(construct && walk);
    // About 2,800 characters, far more than a frame 264 by 60 shows, so the end of the story is
    // overset while its first word is visible.
    std::u16string longText = u"start ";
    for (int i = 0; i < 200; ++i)
        longText += u"overset words ";
    struct Case {
        const char* title;
        bool atEnd;
        int16 unresolved;
    } cases[] = {{"anchored where the text shows", false, 0}, {"anchored in the overset text", true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Each case gets a fresh document, so the walk meets one linked frame only and the count
        // of links stays 1.
        host::CloseAllDocuments();
        ASSERT_EQ(host::NewDocument(&doc), kSuccess);
        const UID frame = TextFrame(longText);
        const UIDRef story(doc.db, StoryOf(frame));
        // Position 2 lies within the word "start"; the other is the last position of the story,
        // well past the text that shows.
        const int32 at = c.atEnd ? Model(frame)->TotalLength() - 1 : 2;
        InterfacePtr<ICommand> anchor(
            OwnedItemUtils::BuildNewOwnedFrameCmd(story, at, PMRect(0, 0, 20, 20), 1, 0, WideString()));
        ASSERT_TRUE(anchor);
        ASSERT_EQ(CmdUtils::ProcessCommand(anchor), kSuccess);
        // The command lists two items for the new anchored object, and the link goes on the
        // second. The length is checked first because At(1) relies on it.
        const UIDList* created = anchor->GetItemList();
        ASSERT_TRUE(created && created->Length() == 2);
        LinkFrame(created->At(1), Link("Picture"));
        int32 links = 0, highest = 1;
        int16 unresolved = 0;
        frameParamOutputs out;
        // The visitor reports through pointers to these locals, so they have to outlive it.
        out.unresolvedItemFlag = &unresolved;
        // The constructor is reached by its symbol and not by new, so the test supplies the
        // memory: raw bytes with the size and alignment of the class. These come from the header,
        // which must match the plug-in's build.
        alignas(VXCVGetCvFrameParamsCallback) unsigned char storage[sizeof(VXCVGetCvFrameParamsCallback)];
        construct(storage, 0, &links, &highest, PMString(""), kParamsOtherFrames, out);
        // The cast keeps the address as it is, so it relies on the base lying at the start of the
        // object.
        auto* visitor = reinterpret_cast<VXCVFrameCallback*>(storage);
        ASSERT_EQ(visitor->GetStatus(), 0);
        InterfacePtr<IDocument> document(host::QueryDocument(doc));
        EXPECT_EQ(walk(document, visitor, nullptr, 0, 0, 2, 1, 0, nullptr, nullptr, nullptr, 0), 0);
        // Nothing else ends the life of an object built in raw bytes, so the destructor is called
        // by hand, after the walk and before the storage goes out of scope.
        visitor->~VXCVFrameCallback();
        EXPECT_EQ(links, 1);
        EXPECT_EQ(unresolved, c.unresolved);
    }
}

// The same document serves all three walks: each case ends with an undo that must bring back the
// first snapshot, and that is the state the next one starts from.
TEST_F(VisitorWalksHost, EachDocumentChangingWalkIsOneUndoStepOfItsUsersSequence)
{
    using ItemFn = int32 (*)(IHierarchy*);
    using KeysFn = int32 (*)(IHierarchy*, ConstStringPtr, int32, int32*);
    using DocumentFn = void (*)(IDataBase*, UID);
    auto proof = Engine<ItemFn>("_Z13ProofPageItemP10IHierarchy");
    auto changeKeys = Engine<KeysFn>("_Z20ChangeKeysOfPageItemP10IHierarchyPKhiPi");
    auto optimise = Engine<DocumentFn>("_Z16OptimizeDocumentP9IDataBasej");
    ASSERT_TRUE(proof && changeKeys && optimise);
    const UID text = TextFrame(u"Dear Reader, welcome");
    // The word starts at position 5 and is six characters long; the snapshot reads its key at that
    // position.
    TagWord(text, u"Reader", Link("Name", "7"));
    const UID graphic = GraphicFrame(200);
    LinkFrame(graphic, Link("Picture", "3"));
    const UID linkedText = TextFrame(u"Frame text", 300);
    LinkFrame(linkedText, Link("Name", "4"));
    const test_support::P key("42");

    // Holds both texts and the three link keys, at first 7, 3 and 4, so a walk shows up whether it
    // alters wording or links. The defaulted comparison covers each member, including any added
    // later.
    struct Snapshot {
        std::u16string text, linkedText;
        std::string runKey, graphicKey, textFrameKey;
        bool operator==(const Snapshot&) const = default;
    };
    auto snapshot = [&] {
        return Snapshot{Text(text), Text(linkedText), KeyAt(text, 5), FrameKey(graphic), FrameKey(linkedText)};
    };
    const Snapshot before = snapshot();
    struct Case {
        const char* title;
        std::function<void()> walk;
    } cases[] = {
        {"proofs",
         [&] {
             for (UID item : {text, graphic, linkedText})
                 proof(InterfacePtr<IHierarchy>(doc.db, item, IID_IHIERARCHY));
         }},
        {"key changes",
         [&] {
             int32 changed = 0;
             for (UID item : {text, graphic, linkedText})
                 changeKeys(InterfacePtr<IHierarchy>(doc.db, item, IID_IHIERARCHY), key.bytes, 1, &changed);
             // One for each item: the tagged word in the first text, the graphic frame and the
             // linked text frame.
             EXPECT_EQ(changed, 3);
         }},
        {"optimisation", [&] { optimise(doc.db, doc.uid); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // The walk runs inside a sequence opened here, as its user would do it. Proofs and key
        // changes are called once per item, so the single undo below restores everything only if
        // the changes of all three calls joined this sequence.
        ICommandSequence* sequence = CmdUtils::BeginCommandSequence();
        ASSERT_TRUE(sequence);
        c.walk();
        ASSERT_EQ(CmdUtils::EndCommandSequence(sequence), kSuccess);
        // Without this check a walk that did nothing would pass unnoticed, since the comparison
        // after the undo could hold without any change.
        EXPECT_FALSE(snapshot() == before) << "the walk changed the document";
        ASSERT_TRUE(Undo());
        EXPECT_TRUE(snapshot() == before);
    }
}

}  // namespace
