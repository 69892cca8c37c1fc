// Preflight clones inside the main plug-in loaded in the host: results stored
// with a document name the placements that records put into its picture
// frames; 616 makes one clone per placement used more than once, parked just
// left of the page at the frame's height, and 617 moves the clones over
// their frames.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/ModuleBus.h"
#include "engine/merge/GraphicPlacement.h"
#include "engine/reports/PreflightResults.h"
#include "engine/shell/AppPrefs.h"
#include "platform/host/Documents.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/IAnchoredObject.h"
#include "platform/sdk/IDFile.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/ILayerUtils.h"
#include "platform/sdk/ITextStrands.h"
#include "platform/sdk/IUIDData.h"
#include "platform/sdk/Utils.h"
#include "tests/support/DataSourceHost.h"
#include "tests/support/FixtureDocuments.h"
#include "tests/support/ScriptRequests.h"

namespace {

using namespace engine_host_test;
using test_support::ExpectRect;

using AssetTableFn = std::vector<PreflightAssetRecord>& (*)();
using ObjectListFn = std::vector<PreflightObjectRec>& (*)();
using SetLinkFn = int16 (*)(IDataBase*, UID, const dbLinkRec*);
using BoundsFn = bool (*)(IDataBase*, UID, PMRect*);
using StoreFn = int16 (*)(const UIDRef*, const PMString&);
using WriteResultsFn = void (*)(PMString&, int16, const PMString*);
using PrefsFn = appPrefsRec& (*)();

using test_support::SendAsScripting;

// The tests share one path: tag frames with a link record, store a JSON of preflight results with
// the document, send 616, then read the plug-in's own tables through assets() and objects() to
// find the clones. Requests go over the module bus, while set-up and inspection call plug-in
// functions directly by symbol. Both work on the same plug-in state, so a test must store its
// results before it sends 616, and read the tables after that.
class PreflightClonesHost : public DataSourceHost, public test_support::LayoutDocument {
protected:
    void SetUp() override
    {
        DataSourceHost::SetUp();
        ASSERT_NE(StartWithDefinition(RowsDefinitions(), "Rows", {"slugtags.so", "busstubs.so"}), nullptr);
        ASSERT_EQ(SelectDefinition("Rows"), 0);
        // The strings are mangled C++ names, so a change to a parameter list changes the string
        // too. The mangled name of a plain function leaves out its return type, so neither the
        // compiler nor the lookup notices when an alias above disagrees about what is returned.
        // Keep alias, string and engine declaration in step.
        assets = Engine<AssetTableFn>("_Z22GetPreflightAssetTablev");
        objects = Engine<ObjectListFn>("_Z22GetPreflightObjectListv");
        setLink = Engine<SetLinkFn>("_Z18SetFrameLinkRecordP9IDataBasejPK9dbLinkRec");
        bounds = Engine<BoundsFn>("_Z21GetItemBoundsInSpreadP9IDataBasejP6PMRect");
        store = Engine<StoreFn>("_Z27SetDocumentPreflightResultsPK6UIDRefRK8PMString");
        writeResults = Engine<WriteResultsFn>("_Z21WritePreflightResultsR8PMStringsPKS_");
        prefs = Engine<PrefsFn>("_Z11GetAppPrefsv");
        // A fatal failure in SetUp keeps the test body from running, so no test calls through a
        // null pointer when a symbol wasn't found.
        ASSERT_TRUE(assets && objects && setLink && bounds && store && writeResults && prefs);
        ASSERT_TRUE(NewLayoutDocument());
    }
    void TearDown() override
    {
        // The document goes first, while the host that the base class takes down is still running.
        host::CloseAllDocuments();
        DataSourceHost::TearDown();
    }

    // Both fields are filled as counted strings: byte 0 holds the length 1 and byte 1 the single
    // character. The braces zero the rest of the record. A failed ASSERT leaves only this helper,
    // so the calling test runs on with the failure recorded.
    void Tag(UID item)
    {
        dbLinkRec link{};
        link.key[0] = 1;
        link.key[1] = '1';
        link.extractionRecord[0] = 1;
        link.extractionRecord[1] = 'A';
        ASSERT_EQ(setLink(db, item, &link), 0);
    }
    // A 40-point frame anchored at the start of `story`.
    UID NewAnchoredFrame(const UIDRef& story)
    {
        // The new frame is read from the second entry of the command's item list, not the first. A
        // failed command yields kInvalidUID, because ASSERT macros can't be used in a function
        // that returns a value; callers assert on the result instead.
        InterfacePtr<ICommand> anchor(OwnedItemUtils::BuildNewOwnedFrameCmd(story, 0, PMRect(0, 0, 40, 40), 1, 0,
                                                                            WideString(std::u16string())));
        if (CmdUtils::ProcessCommand(anchor) != kSuccess)
            return kInvalidUID;
        return anchor->GetItemList()->At(1);
    }
    // Spread coordinates give pages, frames, clones and placed pictures one common system, so
    // their rectangles can be compared directly whatever their parents are. A failed lookup is
    // recorded but doesn't stop the test.
    PMRect SpreadBounds(UID item)
    {
        PMRect r;
        EXPECT_TRUE(bounds(db, item, &r));
        return r;
    }
    // Empty stored results of records 1 to 10 with these assets and objects
    // ("assets":[...],"objects":[...]).
    std::string ResultsWith(const std::string& lists)
    {
        // The plug-in writes the empty results itself and only the two empty lists are swapped
        // out, so the rest of the JSON follows the writer's current format. The search is literal:
        // if the writer put a space between the lists, nothing would match, the failure would be
        // recorded and the unchanged JSON returned.
        PMString written;
        const PMString range("1-10");
        writeResults(written, 1, &range);
        std::string json = written.GetUTF8String();
        const std::string none = R"("assets":[],"objects":[])";
        const size_t at = json.find(none);
        EXPECT_NE(at, std::string::npos) << json;
        return at == std::string::npos ? json : json.replace(at, none.size(), lists);
    }
    // Stored results in which `item` places the picture at `path` for two
    // records, on page 1, uncropped: one clone to make.
    std::string ResultsOfOneSharedPicture(const std::string& path, UID item)
    {
        // The path is pasted in without escaping, so it must hold no quote or backslash. The index
        // 0 refers to the position in the assets list, and a use count of 2 is the smallest that
        // calls for a clone, since a placement used once is served by the frame itself.
        return ResultsWith(
            R"("assets":[{"path":")" + path + R"(","data":"disc.png","status":"OK","fileType":0}],)" +
            R"("objects":[{"uid":)" + std::to_string(item) +
            R"(,"cloneList":[{"index":0,"page":0,"cropTo":0,"transparentBackground":false,"useCount":2}]}])");
    }
    int16 Send(int32 code, std::vector<const void*> args)
    {
        // The vector's order gives the argument numbers, so {&doc, &stopped} becomes arguments 0
        // and 1. The arguments are addresses, and some are outputs the plug-in writes through, so
        // they must point at variables that outlive the call. Delivery is checked here; the
        // request's own answer is cut to int16 and returned, which keeps -1 as -1.
        ModuleRequest request(code);
        for (size_t k = 0; k < args.size(); ++k)
            request.SetArg(int32(k), args[k]);
        EXPECT_EQ(request.Send(&SendAsScripting, kCorvaneModuleCode), 0);
        return int16(request.ReplyResult());
    }

    // These stay null until SetUp resolves them. The two table getters return references to the
    // plug-in's own vectors, not copies, so what a test holds changes when results are stored
    // again.
    AssetTableFn assets = nullptr;
    ObjectListFn objects = nullptr;
    SetLinkFn setLink = nullptr;
    BoundsFn bounds = nullptr;
    StoreFn store = nullptr;
    WriteResultsFn writeResults = nullptr;
    PrefsFn prefs = nullptr;
};

TEST_F(PreflightClonesHost, SharedPlacementsAreClonedBesideThePageAndMovedOverTheirFrames)
{
    const fs::path picture = test_support::PagesFixture("disc.png");
    // This frame is 144 by 144 points (216 - 72 and 444 - 300). The sharing case below relies on
    // it having the same geometry as the fixture's first frame; another size here would give asset
    // 0 two placements in both cases.
    const UID second = NewFrame(1, PMRect(72, 300, 216, 444));
    ASSERT_NE(second, kInvalidUID);
    Tag(frame);
    Tag(second);

    // Asset 0 is used by three records in the first frame and two in the
    // second; asset 1 by one record; asset 2 is missing.
    PMString empty;
    const PMString range("1-10");
    writeResults(empty, 1, &range);
    std::string json = empty.GetUTF8String();
    const std::string lists = R"("assets":[],"objects":[])";
    const size_t at = json.find(lists);
    // This has to be fatal: std::string::replace throws when the position is npos.
    ASSERT_NE(at, std::string::npos) << json;
    const auto entry = [](int index, int uses) {
        return R"({"index":)" + std::to_string(index) + R"(,"page":0,"cropTo":0,"transparentBackground":true,)" +
               R"("useCount":)" + std::to_string(uses) + "}";
    };
    const std::string path = picture.string();
    // Assets 0 and 1 have the same path but different data names, and they remain separate rows of
    // the table. Asset 2 carries a use count of 4, so it is its missing status and not a low count
    // that keeps it from getting a placement.
    json.replace(at, lists.size(),
                 R"("assets":[{"path":")" + path + R"(","data":"disc.png","status":"OK","fileType":0},)" +
                     R"({"path":")" + path + R"(","data":"again.png","status":"OK","fileType":0},)" +
                     R"({"path":"","data":"gone.png","status":"Missing","fileType":0}],)" + R"("objects":[{"uid":)" +
                     std::to_string(frame) + R"(,"cloneList":[)" + entry(0, 3) + "," + entry(1, 1) + "," +
                     entry(2, 4) + R"(]},{"uid":)" + std::to_string(second) + R"(,"cloneList":[)" + entry(0, 2) +
                     "]}]");

    // Without sharing, asset 0 gets two placements of one clone each, with use counts 3 and 2.
    // With sharing, it gets one placement holding two clones, one for each frame, and the use
    // counts add up to 3 + 2 = 5.
    struct Case {
        const char* what;
        uint8 share;
        size_t placements;   // of asset 0
        size_t clonesOfFirst;
    } cases[] = {
        {"each frame its own clone", 0, 2, 1},
        {"frames of one geometry share", 1, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The preference is set before the results are stored and 616 runs, so that both steps see
        // it. The second pass stores the same JSON in the same document; the table sizes checked
        // below also show that storing replaces the earlier entries and doesn't append to them.
        prefs().SetByte(kPrefsSharePreflightClones, c.share);
        ASSERT_EQ(store(&doc, PMString::FromUTF8(json)), 0);
        bool stopped = false;
        EXPECT_EQ(Send(616, {&doc, &stopped}), 0);
        EXPECT_FALSE(stopped);

        const std::vector<PreflightAssetRecord>& table = assets();
        ASSERT_EQ(table.size(), 3u);
        ASSERT_EQ(table[0].objects.size(), c.placements);
        ASSERT_EQ(table[0].objects[0].clones.size(), c.clonesOfFirst);
        EXPECT_EQ(table[0].objects[0].useCount, c.share ? 5 : 3);
        ASSERT_EQ(table[1].objects.size(), 1u);
        EXPECT_EQ(table[1].objects[0].clones[0].cloneUID, 0u) << "one use: the frame serves";
        EXPECT_TRUE(table[2].objects.empty()) << "a missing asset is skipped";

        // Clone 0 holds the picture and lies left of the first page, at the
        // frame's height and size.
        const UID clone = UID(table[0].objects[0].clones[0].cloneUID);
        ASSERT_NE(clone, kInvalidUID);
        InterfacePtr<IHierarchy> cloneTree(db, clone, IID_IHIERARCHY);
        ASSERT_TRUE(cloneTree);
        EXPECT_EQ(cloneTree->GetChildCount(), 1) << "the placed picture";
        // The parked clone's right edge touches the page's left edge, so a frame 144 points wide
        // has its clone between page.left - 144 and page.left. The frame's rectangle is taken
        // before 617 runs and serves again below as the place the clone must reach.
        const PMRect page = SpreadBounds(Page(0).uid);
        const PMRect framed = SpreadBounds(frame);
        const PMRect parked = SpreadBounds(clone);
        ExpectRect(parked, PMRect(page.left - framed.Width(), framed.top, page.left, framed.bottom));
        // The objects table points back into the assets table: objectIndex picks the placement
        // within the asset and cloneIndex the clone within that placement. For the second frame
        // this gives (1, 0) without sharing, a placement of its own, and (0, 1) with sharing, the
        // second clone of the first frame's placement.
        const std::vector<PreflightObjectRec>& list = objects();
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0].clones[0].objectIndex, 0);
        EXPECT_EQ(list[0].clones[0].cloneIndex, 0);
        EXPECT_EQ(list[0].clones[2].objectIndex, -1) << "missing: left alone";
        EXPECT_EQ(list[1].clones[0].objectIndex, c.share ? 0 : 1);
        EXPECT_EQ(list[1].clones[0].cloneIndex, c.share ? 1 : 0);

        // 617 puts every clone over its frame; the page-rule outs only for mode 3.
        int16 noRules = 7, parentRules = 7;
        // The outputs start at 7, a value 617 doesn't write in this test, so an untouched output
        // can be told from one set to 0 or 1. The mode is passed by address like the other
        // arguments.
        const int32 other = 0, three = 3;
        EXPECT_EQ(Send(617, {&doc, &noRules, &other, &parentRules}), 0);
        EXPECT_EQ(noRules, 7);
        EXPECT_EQ(parentRules, 7);
        ExpectRect(SpreadBounds(clone), framed);
        // The second frame's clone is reached through the back-references checked above, so this
        // also proves that they lead to the clone lying over that frame.
        const PreflightObjectEntry& secondPlacement = table[0].objects[c.share ? 0 : 1];
        const UID secondClone = UID(secondPlacement.clones[size_t(list[1].clones[0].cloneIndex)].cloneUID);
        ExpectRect(SpreadBounds(secondClone), SpreadBounds(second));
        EXPECT_EQ(Send(617, {&doc, &noRules, &three, &parentRules}), 0);
        EXPECT_EQ(noRules, 1);
        EXPECT_EQ(parentRules, 0);
    }
    // A default UIDRef names no document, and both requests answer -1 to it, even with their other
    // arguments left unset.
    const UIDRef none;
    EXPECT_EQ(Send(616, {&none}), -1);
    EXPECT_EQ(Send(617, {&none}), -1);
}

// A frame that shares another's placement gets its clone right above it in
// the stacking order, on the frame's layer, wherever the copy was made.
TEST_F(PreflightClonesHost, ASharedClonesCopyLiesDirectlyAboveItsFrame)
{
    const std::string path = test_support::PagesFixture("disc.png").string();
    InterfacePtr<ICommand> newLayer(Utils<ILayerUtils>()->QueryNewLayerCmd(doc, PMString("Top")));
    ASSERT_EQ(CmdUtils::ProcessCommand(newLayer), kSuccess);
    const UID topLayer = newLayer->GetItemList()->At(0);
    prefs().SetByte(kPrefsSharePreflightClones, 1);
    PMString written;
    const PMString range("1-10");
    writeResults(written, 1, &range);
    const std::string empty = written.GetUTF8String();

    // The passes share one document, so the frames and clones of the first are still there in the
    // second. Fresh frames and newly stored results keep the checks on the current pass.
    for (const bool otherLayer : {false, true}) {
        SCOPED_TRACE(otherLayer ? "the second frame on another layer" : "one layer");
        // The first and second frames are both 144 by 144, so they share a placement. The one
        // between them is neither tagged nor named in the results; it separates the two in the
        // stacking order, so a copy left just above the first frame would fail the index check.
        const UID first = NewFrame(0, PMRect(0, 0, 144, 144));
        const UID between = NewFrame(0, PMRect(300, 0, 400, 100));
        const UID second = NewFrame(0, PMRect(0, 300, 144, 444));
        ASSERT_NE(second, kInvalidUID);
        // With the second frame on another layer, its parent differs from the first frame's, and
        // the copy has to end up under the second one's parent.
        if (otherLayer) {
            InterfacePtr<ICommand> move(CmdUtils::CreateCommand(kMoveToLayerCmdBoss));
            InterfacePtr<IUIDData> layer(move, IID_IUIDDATA);
            layer->Set(UIDRef(db, topLayer));
            move->SetItemList(UIDList(UIDRef(db, second)));
            ASSERT_EQ(CmdUtils::ProcessCommand(move), kSuccess);
        }
        Tag(first);
        Tag(second);
        std::string json = empty;
        const std::string lists = R"("assets":[],"objects":[])";
        const size_t at = json.find(lists);
        ASSERT_NE(at, std::string::npos) << json;
        const std::string entry = R"({"index":0,"page":0,"cropTo":0,"transparentBackground":false,"useCount":2})";
        json.replace(at, lists.size(),
                     R"("assets":[{"path":")" + path + R"(","data":"disc.png","status":"OK","fileType":0}],)" +
                         R"("objects":[{"uid":)" + std::to_string(first) + R"(,"cloneList":[)" + entry +
                         R"(]},{"uid":)" + std::to_string(second) + R"(,"cloneList":[)" + entry + "]}]");
        ASSERT_EQ(store(&doc, PMString::FromUTF8(json)), 0);
        bool stopped = false;
        ASSERT_EQ(Send(616, {&doc, &stopped}), 0);

        const PreflightObjectEntry& placement = assets().at(0).objects.at(0);
        ASSERT_EQ(placement.clones.size(), 2u);
        // Entry 1 is the clone belonging to the second frame; entry 0 belongs to the first.
        const UID copy = UID(placement.clones[1].cloneUID);
        InterfacePtr<IHierarchy> frameTree(db, second, IID_IHIERARCHY);
        InterfacePtr<IHierarchy> copyTree(db, copy, IID_IHIERARCHY);
        ASSERT_TRUE(frameTree && copyTree);
        ASSERT_EQ(copyTree->GetParentUID(), frameTree->GetParentUID()) << "on the frame's layer";
        InterfacePtr<IHierarchy> siblings(frameTree->QueryParent());
        // A higher child index lies further up in the stacking order, so the index plus one means
        // directly above, with nothing in between.
        EXPECT_EQ(siblings->GetChildIndex(copy), siblings->GetChildIndex(second) + 1);
        if (!otherLayer) {
            InterfacePtr<IHierarchy> layer(db, frameTree->GetParentUID(), IID_IHIERARCHY);
            EXPECT_LT(layer->GetChildIndex(first), layer->GetChildIndex(between));
            EXPECT_LT(layer->GetChildIndex(between), layer->GetChildIndex(second));
        }
    }
}

// Clone-list entries stored with a document that name no asset of its table
// are skipped; the entry that does stays, and 616 and 617 work on.
TEST_F(PreflightClonesHost, StoredCloneEntriesNamingNoAssetAreSkipped)
{
    const std::string path = test_support::PagesFixture("disc.png").string();
    Tag(frame);
    // The index is passed as text so that it can also be a fraction or a quoted string in the
    // JSON.
    const auto entry = [](const char* index) {
        return std::string(R"({"index":)") + index +
               R"(,"page":0,"cropTo":0,"transparentBackground":false,"useCount":2})";
    };
    std::string clones;
    // The one asset has index 0, so 1 is just past the end. 4294967296 is 2 to the 32nd and would
    // become 0 if cut to 32 bits, and 0.5 would become 0 if truncated; both would then wrongly
    // name the asset. The quoted "0" has the wrong type. The valid entry comes last, so it must
    // survive the five skipped before it.
    for (const char* index : {"1", "-1", "4294967296", "0.5", "\"0\"", "0"})
        clones += (clones.empty() ? "" : ",") + entry(index);
    const std::string json =
        ResultsWith(R"("assets":[{"path":")" + path + R"(","data":"disc.png","status":"OK","fileType":0}],)" +
                    R"("objects":[{"uid":)" + std::to_string(frame) + R"(,"cloneList":[)" + clones + "]}]");
    ASSERT_EQ(store(&doc, PMString::FromUTF8(json)), 0);
    bool stopped = false;
    EXPECT_EQ(Send(616, {&doc, &stopped}), 0);
    const std::vector<PreflightObjectRec>& list = objects();
    ASSERT_EQ(list.size(), 1u);
    ASSERT_EQ(list[0].clones.size(), 1u);
    EXPECT_EQ(list[0].clones[0].index, 0);
    ASSERT_EQ(assets().size(), 1u);
    ASSERT_EQ(assets()[0].objects.size(), 1u);
    EXPECT_NE(assets()[0].objects[0].clones.at(0).cloneUID, 0u) << "two uses: a clone";
    int16 noRules = 7, parentRules = 7;
    const int32 mode = 0;
    EXPECT_EQ(Send(617, {&doc, &noRules, &mode, &parentRules}), 0);
}

}  // namespace

namespace {

using CheckCloneFn = bool (*)(UIDRef*, const IDFile&, int32, int32, int16, int32*);
using ReplaceAnchoredFn = int16 (*)(const UIDRef&, const UIDRef&);

// The merge asks for the frame's clone by file and PDF options: only the
// entry's own swaps it in (the clone's outline over the frame, the frame
// parked beside the page). An anchored frame hands its anchor and settings
// to the clone and is deleted.
TEST_F(PreflightClonesHost, TheMergeSwapsAClonesInOnlyForItsFileAndOptions)
{
    auto check = Engine<CheckCloneFn>("_Z19CheckPreflightCloneP6UIDRefRK6IDFileiisPi");
    auto replace = Engine<ReplaceAnchoredFn>("_Z28ReplaceAnchoredItemWithCloneRK6UIDRefS1_");
    ASSERT_TRUE(check && replace);
    const std::string path = test_support::PagesFixture("disc.png").string();
    Tag(frame);
    const std::string json = ResultsOfOneSharedPicture(path, frame);
    ASSERT_EQ(store(&doc, PMString::FromUTF8(json)), 0);
    bool stopped = false;
    ASSERT_EQ(Send(616, {&doc, &stopped}), 0);
    const UID clone = UID(assets().at(0).objects.at(0).clones.at(0).cloneUID);
    ASSERT_NE(clone, kInvalidUID);
    const PMRect framed = SpreadBounds(frame);

    // Each miss differs from the stored entry in exactly one value, so a comparison left out of
    // the check would make its case fail.
    struct Case {
        const char* what;
        std::string file;
        int32 page, cropTo;
        int16 transparent;
    } misses[] = {{"another file", path + ".x", 0, 0, 0},
                  {"another page", path, 1, 0, 0},
                  {"another crop", path, 0, 1, 0},
                  {"another background", path, 0, 0, 1}};
    for (const Case& c : misses) {
        SCOPED_TRACE(c.what);
        UIDRef item(db, frame);
        // A miss must set the output to 0 and leave the reference on the frame; starting at 7
        // shows that the 0 was written.
        int32 value = 7;
        EXPECT_FALSE(check(&item, IDFile(c.file), c.page, c.cropTo, c.transparent, &value));
        EXPECT_EQ(item.uid, frame);
        EXPECT_EQ(value, 0);
    }
    ExpectRect(SpreadBounds(frame), framed);
    // The reference is both input and output: it names the frame going in and the clone coming
    // out. 617 hasn't run here, so the swap itself brings the clone from its parked place, and the
    // frame takes that place. The last argument may be null.
    UIDRef item(db, frame);
    ASSERT_TRUE(check(&item, IDFile(path), 0, 0, 0, nullptr));
    EXPECT_EQ(item.uid, clone) << "the reference moves to the clone";
    ExpectRect(SpreadBounds(clone), framed);
    const PMRect page = SpreadBounds(Page(0).uid);
    ExpectRect(SpreadBounds(frame), PMRect(page.left - framed.Width(), framed.top, page.left, framed.bottom));
    InterfacePtr<IHierarchy> cloneTree(db, clone, IID_IHIERARCHY);
    ASSERT_TRUE(cloneTree && cloneTree->GetChildCount() == 1);
    EXPECT_TRUE(SpreadBounds(cloneTree->GetChildUID(0)).Intersects(framed)) << "the clone's picture, over the frame";

    // The anchored case.
    const UIDRef story(db, host::StoryOfFrame(UIDRef(db, NewTextFrame(PMRect(300, 300, 500, 400)))));
    const UID anchored = NewAnchoredFrame(story);
    ASSERT_NE(anchored, kInvalidUID);
    // The position and the offset of 12 are set explicitly, so the comparison at the end can show
    // that these settings reached the clone.
    AnchoredObjectSettings settings;
    settings.position = AnchoredObjectSettings::kAnchored;
    settings.xOffset = 12;
    InterfacePtr<ICommand> set(
        Utils<IAnchoredObjectUtils>()->QuerySetSettingsCmd(UIDList(UIDRef(db, anchored)), settings));
    ASSERT_EQ(CmdUtils::ProcessCommand(set), kSuccess);
    const UID loose = NewFrame(1, PMRect(0, 0, 40, 40));
    // The first argument is the anchored item to replace and the second the item that takes over.
    // Reversed, the call answers 1 and leaves both items usable for the proper call that follows,
    // which answers 0.
    EXPECT_EQ(replace(UIDRef(db, loose), UIDRef(db, anchored)), 1) << "not anchored";
    EXPECT_EQ(replace(UIDRef(db, anchored), UIDRef(db, loose)), 0);
    EXPECT_FALSE(db->IsValidUID(anchored)) << "the frame is deleted";
    int32 at = -1;
    ASSERT_TRUE(Utils<IAnchoredObjectUtils>()->GetAnchor(UIDRef(db, loose), nullptr, &at));
    EXPECT_EQ(at, 0);
    const std::u16string anchors = host::StoryText(story);
    // U+FFFC is the character that stands for an anchored object in the text. Exactly one means
    // the anchor was handed over: two would mean a second one was inserted, none that it was lost
    // with the deleted frame.
    EXPECT_EQ(std::count(anchors.begin(), anchors.end(), u'\uFFFC'), 1);
    AnchoredObjectSettings copied;
    ASSERT_TRUE(Utils<IAnchoredObjectUtils>()->GetSettings(UIDRef(db, loose), &copied));
    EXPECT_EQ(copied, settings);
}

// An anchored picture frame that two records use is cloned as any frame is,
// without a clone error: a free copy holding the picture waits whole left of
// the page (so it shows on no page), 617 leaves it there, and the merge's
// swap hands it the frame's anchor, as a record without data hands it to
// the copy of the frame's first look.
TEST_F(PreflightClonesHost, AnAnchoredFrameUsedTwiceIsClonedWithoutAnError)
{
    auto check = Engine<CheckCloneFn>("_Z19CheckPreflightCloneP6UIDRefRK6IDFileiisPi");
    auto errors = Engine<const int32* (*)()>("_Z19GetSessionErrorListv");
    auto clearErrors = Engine<void (*)()>("_Z18ClearSessionErrorsv");
    auto restore = Engine<int16 (*)(const UIDRef&)>("_Z21RestorePreflightCloneRK6UIDRef");
    ASSERT_TRUE(check && errors && clearErrors && restore);
    const std::string path = test_support::PagesFixture("disc.png").string();
    const UIDRef story(db, host::StoryOfFrame(UIDRef(db, NewTextFrame(PMRect(300, 300, 500, 400)))));
    const UID anchored = NewAnchoredFrame(story);
    ASSERT_NE(anchored, kInvalidUID);
    Tag(anchored);
    const std::string json = ResultsOfOneSharedPicture(path, anchored);
    ASSERT_EQ(store(&doc, PMString::FromUTF8(json)), 0);
    // Clearing comes after the set-up, so the search of the ten list entries for 5 below reflects
    // what 616 reported.
    clearErrors();
    bool stopped = false;
    ASSERT_EQ(Send(616, {&doc, &stopped}), 0);
    EXPECT_FALSE(stopped);
    EXPECT_EQ(std::count(errors(), errors() + 10, 5), 0) << "a clone error";

    const UID clone = UID(assets().at(0).objects.at(0).clones.at(0).cloneUID);
    ASSERT_NE(clone, kInvalidUID);
    // This copy is kept in the object's record, apart from the picture clone in the asset's
    // placement. The restore step below uses this one, the merge's swap the other.
    EXPECT_NE(objects().at(0).cloneUid, 0) << "the copy of its first look";
    InterfacePtr<IHierarchy> cloneTree(db, clone, IID_IHIERARCHY);
    ASSERT_TRUE(cloneTree && cloneTree->GetChildCount() == 1) << "the placed picture";
    const PMRect page = SpreadBounds(Page(0).uid);
    EXPECT_LE(SpreadBounds(clone).right, page.left) << "parked";
    EXPECT_LT(SpreadBounds(cloneTree->GetChildUID(0)).left, page.left) << "its picture with it";

    // 617 leaves it parked: the text sets its place.
    int16 noRules = 7, parentRules = 7;
    const int32 mode = 0;
    EXPECT_EQ(Send(617, {&doc, &noRules, &mode, &parentRules}), 0);
    EXPECT_LE(SpreadBounds(clone).right, page.left);

    // A record without data shows the first look: its copy takes the anchor.
    {
        // Restoring deletes the anchored frame, which the swap below still needs. The sequence is
        // therefore aborted after the checks, which brings the frame back, as the last assertion
        // confirms.
        ICommandSequence* sequence = CmdUtils::BeginCommandSequence();
        const UID firstLook = UID(uint32(objects().at(0).cloneUid));
        // Here 1 means that the copy was put in, unlike the replace function in the test above,
        // where 0 is success.
        EXPECT_EQ(restore(UIDRef(db, anchored)), 1);
        int32 at = -1;
        EXPECT_FALSE(db->IsValidUID(anchored));
        ASSERT_TRUE(Utils<IAnchoredObjectUtils>()->GetAnchor(UIDRef(db, firstLook), nullptr, &at));
        EXPECT_EQ(at, 0);
        CmdUtils::AbortCommandSequence(sequence);
        ASSERT_TRUE(db->IsValidUID(anchored));
    }

    // Unlike a free frame, which is parked beside the page after the swap, an anchored one is
    // deleted, and the clone is then anchored at the same text position, 0.
    UIDRef item(db, anchored);
    ASSERT_TRUE(check(&item, IDFile(path), 0, 0, 0, nullptr));
    EXPECT_EQ(item.uid, clone);
    EXPECT_FALSE(db->IsValidUID(anchored)) << "the frame gave its anchor away";
    int32 at = -1;
    ASSERT_TRUE(Utils<IAnchoredObjectUtils>()->GetAnchor(UIDRef(db, clone), nullptr, &at));
    EXPECT_EQ(at, 0);
}

}  // namespace
