// The graphic path of the frame merge inside the real main plug-in, with the
// model plug-in keeping page-item data and the busstubs receivers standing
// in for the group-picture plug-in: pictures and PDF pages found in the
// document's, the data file's and the search folders and placed into frames;
// missing and damaged assets by the extraction record's missing-asset
// action; the missing-file prompt's answers; group pictures, also placed
// by the real group-picture plug-in, seen on the exported page and given
// the record's key in every key they bring.
//
// The pictures are the files of engine/merge/tests/fixtures/ (see its README).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <list>
#include <string>
#include <vector>

#include "common/ModuleBus.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/merge/GraphicPlacement.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/VXCVIDs.h"
#include "engine/tags/DataTagManager.h"
#include "engine/tags/LinkRecords.h"
#include "layout/montage/MontageShell.h"
#include "platform/host/Documents.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/IAnchoredObject.h"
#include "platform/sdk/IDialogMgr.h"
#include "platform/sdk/IGeometry.h"
#include "platform/sdk/IGraphicStyle.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IOpenFileDialog.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ISwatches.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/TransformUtils.h"
#include "platform/sdk/Utils.h"
#include "tests/plugins/BusStubs.h"
#include "tests/support/DataSourceHost.h"
#include "tests/support/FixtureDocuments.h"
#include "tests/support/HostExport.h"
#include "tests/support/PascalStrings.h"
#include "tests/support/ToolRunner.h"

namespace {

using namespace engine_host_test;

using StepFn = int16 (*)(graphicPlacementRec&, int16);
using PlacedNameFn = int16 (*)(graphicPlacementRec&);
using AnswerFn = int16 (*)(graphicPlacementRec&, int16, const PMString&);
using FrameTextFn = void (*)(IDataBase*, UID, PMString&, int32, int32);
using SetPdfPageFn = int16 (*)(IDataBase*, UID, int32, const int32*, const int16*);
using SetFlagFn = void (*)(bool);
using SetByteFlagFn = void (*)(uint8);
using SetLogFn = int16 (*)(const char*);
using SetListFn = void (*)(UIDList*);
using WalkStateFn = int32* (*)();
using PrefsFn = uint8* (*)();
using RunListsFn = void (*)(IDataBase*);
using NoArgFn = void (*)();
using ListFn = UIDList* (*)();

constexpr size_t kPrefsMarkMissingAssets = 8889;
constexpr size_t kPrefsAssetFolders = 9056;

fs::path Fixture(const char* name)
{
    return fs::path(VDP_SOURCE_DIR) / "engine" / "merge" / "tests" / "fixtures" / name;
}

class GraphicPlacementHost : public DataSourceHost, public test_support::LayoutDocument {
protected:
    void SetUp() override
    {
        DataSourceHost::SetUp();
        definition = StartWithDefinition(RowsDefinitions(), "Rows", PlugIns());
        ASSERT_NE(definition, nullptr);
        locate = Engine<StepFn>("_Z16LocateFrameAssetR19graphicPlacementRecs");
        place = Engine<StepFn>("_Z17PlaceFrameGraphicR19graphicPlacementRecs");
        placedName = Engine<PlacedNameFn>("_Z17GetPlacedFileNameR19graphicPlacementRec");
        answer = Engine<AnswerFn>("_Z22ActOnMissingFileAnswerR19graphicPlacementRecsRK8PMString");
        frameText = Engine<FrameTextFn>("_Z12GetFrameTextP9IDataBasejR8PMStringii");
        setModuleDriven = Engine<SetFlagFn>("_Z18SetModuleDrivenRunb");
        setAlertsOn = Engine<SetByteFlagFn>("_Z17SetAlertsForcedOnh");
        setLog = Engine<SetLogFn>("_Z14SetLogFilePathPKc");
        setList = Engine<SetListFn>("_Z25SetPlacedGroupPictureListP7UIDList");
        prefs = Engine<PrefsFn>("_Z11GetAppPrefsv");
        ASSERT_TRUE(locate && place && placedName && answer && frameText && setModuleDriven && setAlertsOn &&
                    setLog && setList && prefs);

        // The document beside its picture, the data file beside its own, a
        // search folder of the settings and the definition's picture search.
        WriteFile(root / "job" / "badge.png", ReadFile(Fixture("badge.png")));
        ASSERT_TRUE(NewLayoutDocument());
        ASSERT_EQ(host::SaveDocumentAs(doc, IDFile((root / "job" / "card.indd").string())), kSuccess);
        const fs::path data = WriteDataFile("rows.csv", "1,x,y,z\n");
        WriteFile(root / "data" / "badge.jpg", ReadFile(Fixture("badge.jpg")));
        WriteFile(root / "search" / "sizes.pdf", ReadFile(Fixture("sizes.pdf")));
        WriteFile(root / "pictures" / "picked.png", ReadFile(Fixture("badge.png")));
        ASSERT_EQ(OpenSource(definition, false, data).status, 0);
        std::snprintf(reinterpret_cast<char*>(prefs() + kPrefsAssetFolders), 1024, "%s",
                      (root / "search").c_str());
        definition->pictureSearch.enable = 1;
        std::snprintf(definition->pictureSearch.searchPath, sizeof definition->pictureSearch.searchPath, "%s",
                      (root / "pictures").c_str());
        ASSERT_EQ(setLog((root / "run.log").c_str()), 0);

        std::memset(&picture, 0, sizeof picture);
        picture.type = 1;
        std::memcpy(picture.name, "\x07Picture", 8);
        hostsdk::ClearDialogRecords();
    }
    virtual std::vector<std::string> PlugIns() const { return {"slugtags.so", "busstubs.so"}; }
    void TearDown() override
    {
        hostsdk::ClearDialogAnswers();
        hostsdk::SetChooserFile(IDFile());
        if (setModuleDriven) {
            setModuleDriven(false);
            setAlertsOn(0);
            setList(nullptr);
            setLog(nullptr);
        }
        DataSourceHost::TearDown();
    }

    // One item of a merge session whose data names `name`.
    graphicPlacementRec Item(UID uid, const std::string& name, int16 dataIsUTF8 = 1)
    {
        graphicPlacementRec g;
        g.item = UIDRef(db, uid);
        g.stop = &stop;
        g.itemCount = &itemCount;
        g.definition = definition;
        g.extraction = &picture;
        names.push_back(name);
        g.data = names.back().data();
        g.dataLength = int32(names.back().size());
        g.dataIsUTF8 = dataIsUTF8;
        g.sessionOpen = 1;
        g.placeData = 1;
        g.sessionKind = kSessionMerge;
        g.picturePromptFlag = &picturePrompt;
        g.articlePromptFlag = &articlePrompt;
        return g;
    }
    int16 Merge(graphicPlacementRec& g)
    {
        const int16 status = locate(g, 0);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(place(g, status), 0);
        return g.placementResult;
    }
    // A merge run over the module bus, with or without alerts.
    void ModuleDriven(bool alerts)
    {
        setModuleDriven(true);
        setAlertsOn(alerts ? 1 : 0);
    }

    std::string ShownFile(UID uid)
    {
        graphicPlacementRec g;
        g.item = UIDRef(db, uid);
        placedName(g);
        return g.placedFileName.GetUTF8String();
    }
    std::string Text(UID uid)
    {
        PMString text;
        frameText(db, uid, text, 0, 0);
        return text.GetUTF8String();
    }
    UID TextFrame(const char* text)
    {
        const UID uid = NewTextFrame(PMRect(200, 0, 400, 100));
        EXPECT_EQ(host::SetFrameText(UIDRef(db, uid), std::u16string(text, text + std::strlen(text))), kSuccess);
        return uid;
    }
    bool Exists(UID uid) { return db->IsValidUID(uid); }
    size_t PromptsShown()
    {
        size_t n = 0;
        for (const DialogRecord& d : hostsdk::DialogRecords())
            n += d.resourceID == 306 ? size_t(d.openCount) : 0;
        return n;
    }

    StepFn locate = nullptr;
    StepFn place = nullptr;
    PlacedNameFn placedName = nullptr;
    AnswerFn answer = nullptr;
    FrameTextFn frameText = nullptr;
    SetFlagFn setModuleDriven = nullptr;
    SetByteFlagFn setAlertsOn = nullptr;
    SetLogFn setLog = nullptr;
    SetListFn setList = nullptr;
    PrefsFn prefs = nullptr;

    ddfRec* definition = nullptr;
    extractionRec picture;
    std::list<std::string> names;   // the data of the items (stable addresses)
    int16 stop = 0;
    int32 itemCount = 0;
    int16 picturePrompt = 1;
    int16 articlePrompt = 1;
};

TEST_F(GraphicPlacementHost, PicturesAreFoundInEveryFolderAndPlaced)
{
    struct Case {
        std::string name;
        fs::path expected;
    } cases[] = {
        {"badge.png", root / "job" / "badge.png"},          // beside the document
        {"badge.jpg", root / "data" / "badge.jpg"},         // beside the data file
        {"sizes.pdf", root / "search" / "sizes.pdf"},       // a search folder of the settings
        {"picked.png", root / "pictures" / "picked.png"},   // the definition's picture search
        {(root / "pictures" / "picked.png").string(), root / "pictures" / "picked.png"},   // a full path
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UID target = NewFrame(0, PMRect(0, 200, 144, 344));
        graphicPlacementRec g = Item(target, c.name);
        EXPECT_EQ(Merge(g), kGraphicPlaced);
        EXPECT_EQ(g.assetFound, 1);
        EXPECT_EQ(ShownFile(target), c.expected.string());
        EXPECT_EQ(ChildCount(target), 1);
    }
    EXPECT_EQ(stop, 0);
    EXPECT_EQ(PromptsShown(), 0u);
}

// A full path that fills the 1,023 bytes of the buffers is placed; a name one
// step longer is missing, never cut back to the file that path names.
TEST_F(GraphicPlacementHost, ANamePastTheBuffersIsMissingNeverCutToAFile)
{
    std::string deep = (root / "deep").string();
    size_t left = 1023 - deep.size() - std::strlen("/badge.png");
    while (left > 250) {
        deep += "/" + std::string(200, 'd');
        left -= 201;
    }
    deep += "/" + std::string(left - 1, 'e') + "/badge.png";
    ASSERT_EQ(deep.size(), 1023u);
    WriteFile(deep, ReadFile(Fixture("badge.png")));
    ModuleDriven(false);
    struct Case {
        const char* what;
        std::string name;
        int16 result;
    } cases[] = {
        {"the full path at the limit", deep, kGraphicPlaced},
        {"the same path and more", deep + ".old", kGraphicMissing},
        {"a bare name past the limit", std::string(1100, 'n') + ".png", kGraphicMissing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const UID target = NewFrame(0, PMRect(0, 200, 144, 344));
        graphicPlacementRec g = Item(target, c.name);
        EXPECT_EQ(Merge(g), c.result);
        EXPECT_EQ(g.assetFound, c.result == kGraphicPlaced ? 1 : 0);
        EXPECT_EQ(ChildCount(target), c.result == kGraphicPlaced ? 1 : 0);
    }
    EXPECT_EQ(PromptsShown(), 0u);
}

TEST_F(GraphicPlacementHost, ThePageTheRulesChoseBeatsTheStoredPage)
{
    auto setPage = Engine<SetPdfPageFn>("_Z22SetPlacedPDFPageNumberP9IDataBasejiPKiPKs");
    ASSERT_TRUE(setPage);
    struct Case {
        int32 rulesPage;
        double width;   // of the placed page: 100, 150 or 200 points
    } cases[] = {{-1, 150}, {3, 200}, {1, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rulesPage);
        const UID target = NewFrame(1, PMRect(0, 0, 300, 300));
        ASSERT_EQ(setPage(db, target, 2, nullptr, nullptr), 0);
        graphicPlacementRec g = Item(target, "sizes.pdf");
        g.pdfPage = c.rulesPage;
        ASSERT_EQ(Merge(g), kGraphicPlaced);
        EXPECT_EQ(g.pdfPage, c.rulesPage == -1 ? 2 : c.rulesPage);
        const PMRect placed = Bounds(Child(target));
        EXPECT_NEAR(double(placed.Right() - placed.Left()), c.width, 1e-6);
    }
}

// Module-driven without alerts: no prompt and no replacement file; the
// missing-asset action and the marking setting decide what the frame shows.
TEST_F(GraphicPlacementHost, AMissingPictureInAModuleDrivenRunIsNeverPrompted)
{
    ModuleDriven(false);
    std::snprintf(picture.missingassetstring, sizeof picture.missingassetstring, "%s", "badge.png");
    struct Case {
        int16 action;
        uint8 mark;
        bool deleted;
        const char* text;
    } cases[] = {
        {0, 1, false, "<MISSING!> gone.png"},
        {3, 1, false, "<MISSING!> gone.png"},   // the replacement is not tried
        {1, 1, false, "old text"},
        {2, 1, true, ""},
        {0, 0, false, "old text"},              // not marked without the setting
        {2, 0, false, "old text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "missingasset " << c.action << " mark " << int(c.mark));
        picture.missingasset = c.action;
        prefs()[kPrefsMarkMissingAssets] = c.mark;
        const UID target = TextFrame("old text");
        graphicPlacementRec g = Item(target, "gone.png");
        EXPECT_EQ(Merge(g), kGraphicMissing);
        EXPECT_EQ(Exists(target), !c.deleted);
        if (!c.deleted) {
            EXPECT_EQ(Text(target), c.text);
        }
    }
    EXPECT_EQ(PromptsShown(), 0u);
    EXPECT_EQ(stop, 0);
    // The missing name is logged once, with the folders searched.
    const std::string log = ReadFile(root / "run.log");
    EXPECT_EQ(log.find("\"gone.png\""), log.rfind("\"gone.png\"")) << log;
    for (const char* folder : {"job", "data", "pictures", "search"})
        EXPECT_NE(log.find((root / folder).string()), std::string::npos) << folder << ": " << log;
}

TEST_F(GraphicPlacementHost, ADamagedFileIsMarkedOrReplaced)
{
    const fs::path cut = root / "job" / "cut.jpg";
    WriteFile(cut, ReadFile(Fixture("badge.jpg")).substr(0, 400));
    ModuleDriven(false);

    picture.missingasset = 0;
    const UID text = TextFrame("old text");
    graphicPlacementRec marked = Item(text, "cut.jpg");
    EXPECT_EQ(Merge(marked), kGraphicDamaged);
    EXPECT_EQ(Text(text), "<DAMAGED!> " + cut.string());

    // A module-driven run is not prompted for a damaged file; the
    // replacement stands in.
    picture.missingasset = 3;
    std::snprintf(picture.missingassetstring, sizeof picture.missingassetstring, "%s", "badge.png");
    const UID frameUID = NewFrame(0, PMRect(0, 200, 144, 344));
    graphicPlacementRec replaced = Item(frameUID, "cut.jpg");
    EXPECT_EQ(Merge(replaced), kGraphicPlaced);
    EXPECT_EQ(ShownFile(frameUID), (root / "job" / "badge.png").string());
    EXPECT_EQ(PromptsShown(), 0u);
}

// Names read from data follow its encoding: the same file is found and the
// same mark written from UTF-8 data and from Mac Roman data.
TEST_F(GraphicPlacementHost, NamesFollowTheDataEncoding)
{
    WriteFile(root / "job" / "caf\xC3\xA9.png", ReadFile(Fixture("badge.png")));
    ModuleDriven(false);
    struct Case {
        int16 utf8;
        const char* found;
        const char* missing;
    } cases[] = {{1, "caf\xC3\xA9.png", "g\xC3\xA2teau.png"}, {0, "caf\x8E.png", "g\x89teau.png"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        const UID target = NewFrame(0, PMRect(0, 200, 144, 344));
        graphicPlacementRec found = Item(target, c.found, c.utf8);
        EXPECT_EQ(Merge(found), kGraphicPlaced);
        EXPECT_EQ(ShownFile(target), (root / "job" / "caf\xC3\xA9.png").string());

        const UID text = TextFrame("old");
        graphicPlacementRec missing = Item(text, c.missing, c.utf8);
        EXPECT_EQ(Merge(missing), kGraphicMissing);
        EXPECT_EQ(Text(text), "<MISSING!> g\xC3\xA2teau.png");
    }
}

// On this host the prompt finds no one to answer, which counts as Continue.
TEST_F(GraphicPlacementHost, AnInteractiveRunAsksForAMissingPicture)
{
    picture.missingasset = 3;
    std::snprintf(picture.missingassetstring, sizeof picture.missingassetstring, "%s", "badge.png");
    const UID target = NewFrame(0, PMRect(0, 200, 144, 344));
    graphicPlacementRec g = Item(target, "gone.png");
    EXPECT_EQ(Merge(g), kGraphicPlaced);
    EXPECT_EQ(PromptsShown(), 1u);
    EXPECT_EQ(ShownFile(target), (root / "job" / "badge.png").string());

    // Without the prompt flag of pictures the replacement is used unasked.
    picturePrompt = 0;
    graphicPlacementRec unasked = Item(NewFrame(0, PMRect(0, 200, 144, 344)), "gone.png");
    EXPECT_EQ(Merge(unasked), kGraphicPlaced);
    EXPECT_EQ(PromptsShown(), 1u);
}

TEST_F(GraphicPlacementHost, EachAnswerOfTheMissingFilePrompt)
{
    picture.missingasset = 3;
    std::snprintf(picture.missingassetstring, sizeof picture.missingassetstring, "%s", "badge.png");
    const fs::path chosen = root / "chosen" / "other.png";
    WriteFile(chosen, ReadFile(Fixture("badge.png")));
    struct Case {
        int16 answer;
        int16 result;
        int16 stop;
        int16 picturePrompt;
        const char* shown;   // relative to root; empty: the frame as it was
    } cases[] = {
        {0, kGraphicPlaced, 0, 1, "job/badge.png"},       // Continue: the replacement
        {1, kGraphicPlaced, 1, 1, ""},                    // Abort: the walk stops
        {2, kGraphicPlaced, 0, 0, "job/badge.png"},       // No Prompt, then as Continue
        {3, kGraphicPlaced, 0, 1, "chosen/other.png"},    // Choose File
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        stop = 0;
        picturePrompt = 1;
        articlePrompt = 1;
        const UID target = NewFrame(0, PMRect(0, 200, 144, 344));
        graphicPlacementRec g = Item(target, "lost" + std::to_string(c.answer) + ".png");
        ASSERT_EQ(locate(g, 0), 0);
        ASSERT_EQ(placedName(g), 1);
        EXPECT_EQ(answer(g, c.answer, PMString::FromUTF8(chosen.string())), c.result);
        EXPECT_EQ(stop, c.stop);
        EXPECT_EQ(picturePrompt, c.picturePrompt);
        EXPECT_EQ(articlePrompt, 1) << "missing articles are still asked for";
        EXPECT_EQ(ShownFile(target), *c.shown ? (root / c.shown).string() : std::string());
    }

    // The chosen file stands in for the missing name: the next frame naming
    // it receives the file without a prompt.
    const UID next = NewFrame(0, PMRect(0, 200, 144, 344));
    graphicPlacementRec again = Item(next, "lost3.png");
    EXPECT_EQ(Merge(again), kGraphicPlaced);
    EXPECT_EQ(ShownFile(next), chosen.string());
    EXPECT_EQ(PromptsShown(), 0u);
}

// A no-data field whose no-data string names a file places that file; an
// empty one leaves a graphic frame as it was.
TEST_F(GraphicPlacementHost, TheNoDataStringCanNameAPicture)
{
    picture.nodata = 3;
    const UID target = NewFrame(0, PMRect(0, 200, 144, 344));
    graphicPlacementRec named = Item(target, "badge.png");
    named.fieldStatus = -3;
    EXPECT_EQ(Merge(named), kGraphicPlaced);
    EXPECT_EQ(ShownFile(target), (root / "job" / "badge.png").string());

    graphicPlacementRec empty = Item(target, "");
    empty.fieldStatus = -3;
    EXPECT_EQ(Merge(empty), kGraphicPlaced);
    EXPECT_EQ(ShownFile(target), (root / "job" / "badge.png").string());
}

TEST_F(GraphicPlacementHost, GroupPicturesAreSteppedOverAndAFailureStopsTheWalk)
{
    auto lastCall = reinterpret_cast<BusStubsLastCallFn>(Symbol("busstubs.so", "BusStubsLastCall"));
    auto setAnswer = reinterpret_cast<BusStubsSetAnswerFn>(Symbol("busstubs.so", "BusStubsSetAnswer"));
    auto walkState = Engine<WalkStateFn>("_Z15GetWalkRunStatev");
    ASSERT_TRUE(lastCall && setAnswer && walkState);
    WriteFile(root / "job" / "group.mt", "group");
    ModuleDriven(false);
    UIDList placed(db);
    setList(&placed);
    extractionRec group = picture;
    group.type = kExtractionTypeGroupPicture;
    group.pictureBoxAction = 2;
    group.importPosition = 1;

    const UID target = NewFrame(0, PMRect(0, 200, 144, 344));
    graphicPlacementRec g = Item(target, "group.mt");
    g.extraction = &group;
    std::memcpy(g.linkName, "\x03K42", 4);
    itemCount = 5;
    walkState()[0] = 0;
    EXPECT_EQ(Merge(g), kGraphicPlaced);
    const BusStubCall& call = *lastCall(kMontageModuleCode);
    EXPECT_EQ(call.requestCode, 56);
    EXPECT_EQ(std::string(call.text), (root / "job" / "group.mt").string());
    EXPECT_EQ(call.numbers[1], 2);
    EXPECT_EQ(call.numbers[3], 1);
    EXPECT_EQ(placed.Length(), 1);
    EXPECT_EQ(itemCount, 6);
    EXPECT_EQ(walkState()[0], 1) << "the walk steps over the inserted item";
    EXPECT_EQ(stop, 0);

    setAnswer(kMontageModuleCode, 56, BusStubAnswer{-43, 0, nullptr});
    graphicPlacementRec failed = Item(target, "group.mt");
    failed.extraction = &group;
    EXPECT_EQ(Merge(failed), kGraphicGroupFailed);
    EXPECT_EQ(stop, 1);
    EXPECT_EQ(placed.Length(), 1);
    EXPECT_NE(ReadFile(root / "run.log").find("group.mt"), std::string::npos);
}

// A placement that keeps the frame's kind does not put the item on the
// run's list of changed kinds; a run without that list places all the same.
TEST_F(GraphicPlacementHost, APlacementThatKeepsTheKindIsNotListed)
{
    auto makeLists = Engine<RunListsFn>("_Z18CreateRunItemListsP9IDataBase");
    auto dropLists = Engine<NoArgFn>("_Z19DisposeRunItemListsv");
    auto changed = Engine<ListFn>("_Z22GetChangedKindItemListv");
    ASSERT_TRUE(makeLists && dropLists && changed);
    ModuleDriven(false);
    picture.missingasset = 1;
    for (bool lists : {true, false}) {
        SCOPED_TRACE(lists);
        if (lists)
            makeLists(db);
        const UID frameUID = NewFrame(0, PMRect(0, 200, 144, 344));
        graphicPlacementRec placed = Item(frameUID, "badge.png");
        EXPECT_EQ(Merge(placed), kGraphicPlaced);
        // A text frame refuses the picture and stays a text frame.
        const UID text = TextFrame("old text");
        graphicPlacementRec refused = Item(text, "badge.png");
        EXPECT_EQ(Merge(refused), kGraphicDamaged);
        EXPECT_EQ(Text(text), "old text");
        if (lists) {
            ASSERT_NE(changed(), nullptr);
            EXPECT_EQ(changed()->Length(), 0);
        }
        dropLists();
    }
}

// No-data actions 2, 4, 5 and 6 delete an anchored frame; 4, 5 and 6 also
// take the untagged blank after, before or on both sides of its anchor.
TEST_F(GraphicPlacementHost, AnAnchoredFrameGoesWithTheBlanksItsActionNames)
{
    struct Case {
        int16 action;
        const char16_t* before;
        const char16_t* after;
        const char* left;
    } cases[] = {
        {2, u"L ", u" R", "L  R"},
        {4, u"L ", u" R", "L R"},
        {4, u"L ", u"R", "L R"},    // no blank after: nothing more goes
        {5, u"L ", u" R", "L R"},
        {5, u"L", u" R", "L R"},    // no blank before
        {6, u"L ", u" R", "LR"},
    };
    Utils<IAnchoredObjectUtils> anchors;
    ASSERT_TRUE(anchors);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "nodata " << c.action << " '" << c.left << "'");
        picture.nodata = c.action;
        const UID text = NewTextFrame(PMRect(200, 0, 400, 100));
        const std::u16string before(c.before);
        ASSERT_EQ(host::SetFrameText(UIDRef(db, text), before + u"\uFFFC" + c.after), kSuccess);
        const UIDRef story(db, host::StoryOfFrame(UIDRef(db, text)));
        const UID anchored = NewFrame(0, PMRect(0, 0, 40, 20));
        InterfacePtr<ICommand> inlineCmd(anchors->QueryPlaceInlineCmd(story, int32(before.size()), anchored));
        ASSERT_TRUE(inlineCmd);
        ASSERT_EQ(CmdUtils::ProcessCommand(inlineCmd), kSuccess);

        graphicPlacementRec g = Item(anchored, "");
        g.fieldStatus = -3;
        EXPECT_EQ(Merge(g), kGraphicPlaced);
        EXPECT_FALSE(Exists(anchored));
        EXPECT_EQ(Text(text), c.left);
    }
}

// The prompt's buttons as the host's dialog answers them, through the whole
// placement: Choose File takes the chooser's file and registers it under the
// missing name, so the next frame naming it is not asked.
TEST_F(GraphicPlacementHost, TheMissingFilePromptActsOnTheButtonPressed)
{
    picture.missingasset = 3;
    std::snprintf(picture.missingassetstring, sizeof picture.missingassetstring, "%s", "badge.png");
    const fs::path chosen = root / "chosen" / "other.png";
    WriteFile(chosen, ReadFile(Fixture("badge.png")));
    struct Case {
        int32 button;       // 1-based, as the dialog answers
        bool chooserFile;   // the chooser answers a file (else cancelled)
        int16 stop;
        int16 picturePrompt;
        const char* shown;   // relative to root; empty: the frame as it was
    } cases[] = {
        {1, false, 0, 1, "job/badge.png"},      // Continue: the replacement
        {2, false, 1, 1, ""},                   // Abort: the walk stops
        {3, false, 0, 0, "job/badge.png"},      // No Prompt, then as Continue
        {4, true, 0, 1, "chosen/other.png"},    // Choose File
        {4, false, 0, 1, "job/badge.png"},      // the chooser cancelled: as Continue
    };
    int32 chooserUses = hostsdk::ChooserUseCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "button " << c.button << " chooser " << c.chooserFile);
        stop = 0;
        picturePrompt = 1;
        hostsdk::ClearDialogRecords();
        hostsdk::SetDialogAnswer(kVXCVPluginPrefix, 306, c.button);
        hostsdk::SetChooserFile(c.chooserFile ? IDFile(chosen.string()) : IDFile());
        const UID target = NewFrame(0, PMRect(0, 200, 144, 344));
        const std::string missing = "lost" + std::to_string(c.button) + (c.chooserFile ? "c" : "") + ".png";
        graphicPlacementRec g = Item(target, missing);
        EXPECT_EQ(Merge(g), kGraphicPlaced);
        EXPECT_EQ(PromptsShown(), 1u);
        EXPECT_EQ(hostsdk::ChooserUseCount() - chooserUses, c.button == 4 ? 1 : 0);
        chooserUses = hostsdk::ChooserUseCount();
        EXPECT_EQ(stop, c.stop);
        EXPECT_EQ(picturePrompt, c.picturePrompt);
        EXPECT_EQ(articlePrompt, 1);
        EXPECT_EQ(ShownFile(target), *c.shown ? (root / c.shown).string() : std::string());
        EXPECT_EQ(Text(target), "");
    }

    // The chosen file answers for the missing name from now on; a name the
    // chooser was cancelled for is asked again.
    hostsdk::ClearDialogRecords();
    hostsdk::SetDialogAnswer(kVXCVPluginPrefix, 306, 1);
    const UID next = NewFrame(0, PMRect(0, 200, 144, 344));
    graphicPlacementRec again = Item(next, "lost4c.png");
    EXPECT_EQ(Merge(again), kGraphicPlaced);
    EXPECT_EQ(ShownFile(next), chosen.string());
    EXPECT_EQ(PromptsShown(), 0u);
    graphicPlacementRec cancelled = Item(NewFrame(0, PMRect(0, 200, 144, 344)), "lost4.png");
    EXPECT_EQ(Merge(cancelled), kGraphicPlaced);
    EXPECT_EQ(PromptsShown(), 1u);

    // A prompt without Choose File takes no answer from a fourth button.
    hostsdk::SetDialogAnswer(kVXCVPluginPrefix, 306, 4);
    const fs::path cut = root / "job" / "cut.jpg";
    WriteFile(cut, ReadFile(Fixture("badge.jpg")).substr(0, 400));
    const UID damaged = NewFrame(0, PMRect(0, 200, 144, 344));
    graphicPlacementRec broken = Item(damaged, "cut.jpg");
    EXPECT_EQ(Merge(broken), kGraphicPlaced);
    EXPECT_EQ(ShownFile(damaged), (root / "job" / "badge.png").string()) << "the replacement, not the chosen file";
    EXPECT_EQ(hostsdk::ChooserUseCount(), chooserUses);
}

// With 2D bar codes on, the 2D bar-code plug-in is asked for every frame;
// a frame it holds settings for names the EPS file it made of the data
// (none in a preflight run), and that file is placed. Without an answer, or
// with the setting off, the data names the picture as before.
TEST_F(GraphicPlacementHost, A2DBarCodeFramePlacesTheEPSFileMadeOfItsData)
{
    auto setAnswer = reinterpret_cast<BusStubsSetAnswerFn>(Symbol("busstubs.so", "BusStubsSetAnswer"));
    auto lastCall = reinterpret_cast<BusStubsLastCallFn>(Symbol("busstubs.so", "BusStubsLastCall"));
    auto reset = reinterpret_cast<BusStubsResetFn>(Symbol("busstubs.so", "BusStubsReset"));
    using EngineRunFn = engineRunState& (*)();
    auto engineRun = Engine<EngineRunFn>("_Z17GetEngineRunStatev");
    ASSERT_TRUE(setAnswer && lastCall && reset && engineRun);
    constexpr size_t kPrefs2DBarCodes = 19911;
    const fs::path eps = root / "made" / "code.png";
    WriteFile(eps, ReadFile(Fixture("badge.png")));
    struct Case {
        uint8 setting;
        int32 holds;       // the plug-in's answer: 1 settings for the frame
        int32 command;
        bool asked;
        int32 makeFile, documentFlag;
        bool placesEps;
    } cases[] = {
        {1, 1, 0x10001, true, 1, 1, true},
        {1, 1, 0x20006, true, 0, 0, false},   // a preflight makes no file
        {1, 0, 0x10001, true, 1, 1, false},
        {0, 1, 0x10001, false, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.setting) + " " + std::to_string(c.holds) + " " + std::to_string(c.command));
        reset();
        setAnswer(kBarcode2DModuleCode, 1330, BusStubAnswer{0, c.holds, eps.c_str()});
        prefs()[kPrefs2DBarCodes] = c.setting;
        engineRun().mergeCommand = c.command;
        const UID target = NewFrame(0, PMRect(0, 200, 144, 344));
        graphicPlacementRec g = Item(target, "badge.png");
        EXPECT_EQ(Merge(g), kGraphicPlaced);
        const BusStubCall* call = lastCall(kBarcode2DModuleCode);
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(call->count, c.asked ? 1 : 0);
        if (c.asked) {
            EXPECT_EQ(call->requestCode, 1330);
            EXPECT_EQ(call->numbers[0], int32(target));
            EXPECT_EQ(call->numbers[1], c.makeFile);
            EXPECT_EQ(call->numbers[2], c.documentFlag);
            EXPECT_EQ(call->numbers[3], 9);
            EXPECT_STREQ(call->text, "badge.png");
        }
        EXPECT_EQ(g.is2DBarCodeEps, c.setting && c.holds ? 1 : 0);
        EXPECT_EQ(ShownFile(target), c.placesEps ? eps.string() : (root / "job" / "badge.png").string());
    }
    prefs()[kPrefs2DBarCodes] = 0;
    engineRun().mergeCommand = 0;
}

// The same merge with the real group-picture plug-in answering 'WZKE'.
class GroupPictureMergeHost : public GraphicPlacementHost {
protected:
    void SetUp() override
    {
        setenv(kBusStubsWithoutVariable, "WZKE", 1);
        GraphicPlacementHost::SetUp();
        unsetenv(kBusStubsWithoutVariable);
    }
    std::vector<std::string> PlugIns() const override { return {"montagekit.so", "slugtags.so", "busstubs.so"}; }
};

// A black box saved as a group-picture file, merged into a frame: the
// exported page shows it at the frame's corner, and nothing of it outside.
TEST_F(GroupPictureMergeHost, TheExportedPageShowsTheMergedPictureWhereTheFrameWas)
{
    ASSERT_TRUE(test_support::HaveTool("pdftoppm"));
    UIDRef source;
    ASSERT_EQ(host::NewDocument(&source, host::NewDocumentOptions{}), kSuccess);
    const UID sourcePage = host::PageUID(source, 0);
    const PMRect sb = host::PageBounds(source, sourcePage);
    const UIDRef box(source.GetDataBase(), host::CreateGraphicFrame(source, sourcePage,
                                                                    PMRect(sb.left, sb.top, sb.left + 100, sb.top + 60)));
    InterfacePtr<ICommand> fill(GraphicAttributeUtils::CreateApplyCmd(UIDList(box)));
    InterfacePtr<IGraphicAttrCmdData> data(fill, IID_IGRAPHICATTRCMDDATA);
    ASSERT_TRUE(data);
    data->AddAttribute(GraphicAttributeUtils::FillColor(
        Utils<ISwatchUtils>()->FindSwatch(source.GetDataBase(), PMString("Black"))));
    ASSERT_EQ(CmdUtils::ProcessCommand(fill), kSuccess);
    UIDList items(box);
    const IDFile file((root / "job" / "black.mt").string());
    ASSERT_EQ(Utils<IMontageUtils>()->SaveMontageFile(&items, &file), kSuccess);
    host::CloseDocument(source);

    ModuleDriven(false);
    UIDList placed(db);
    setList(&placed);
    extractionRec group = picture;
    group.type = kExtractionTypeGroupPicture;
    const UID target = NewFrame(0, PMRect(200, 300, 400, 500));
    graphicPlacementRec g = Item(target, "black.mt");
    g.extraction = &group;
    ASSERT_EQ(Merge(g), kGraphicPlaced);
    ASSERT_EQ(placed.Length(), 1);
    EXPECT_EQ(placed[0], target) << "the engine lists the frame";
    const UID made = Utils<IMontageUtils>()->GetPlacedMontageUID(UIDRef(db, target));
    ASSERT_TRUE(db->IsValidUID(made)) << "the frame remembers its picture";
    const auto onPasteboard = [&](UID item) {
        InterfacePtr<IGeometry> geometry(db, item, IID_IGEOMETRY);
        return InnerToPasteboardMatrix(UIDRef(db, item)).TransformRect(geometry->GetPathBoundingBox());
    };
    const PMRect frameBounds = onPasteboard(target);
    PMRect expected(0, 0, 100, 60);
    expected.MoveRel(frameBounds.left, frameBounds.top);
    test_support::ExpectRect(onPasteboard(made), expected);

    const fs::path pdf = root / "merged.pdf";
    ASSERT_EQ(test_support::ExportDocumentPDF(doc, pdf.string(), {0}), kSuccess);
    ASSERT_EQ(test_support::RunTool({"pdftoppm", "-r", "72", "-f", "1", "-l", "1", pdf.string(), (root / "p").string()},
                                    nullptr),
              0);
    std::ifstream in(root / "p-1.ppm", std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxval = 0;
    in >> magic >> width >> height >> maxval;
    in.get();
    std::string px(size_t(width) * size_t(height) * 3, '\0');
    in.read(px.data(), std::streamsize(px.size()));
    ASSERT_TRUE(magic == "P6" && in);
    // At 72 dpi a pixel is a point of the page.
    const auto dark = [&](int x, int y) {
        const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
        return int(uint8(px[i])) + uint8(px[i + 1]) + uint8(px[i + 2]) < 60;
    };
    struct Probe {
        int x, y;
        bool dark;
    } probes[] = {
        {205, 305, true}, {295, 355, true}, {250, 330, true},    // the picture at the frame's corner
        {305, 330, false}, {250, 365, false},                     // the frame's rest
        {195, 330, false}, {250, 295, false}, {500, 600, false},  // outside the frame
    };
    for (const Probe& p : probes)
        EXPECT_EQ(dark(p.x, p.y), p.dark) << p.x << "," << p.y;
}

// The same with the real rules and scripting plug-ins keeping rules tags and
// sequence names, so that every key a group picture brings is kept for real.
class GroupPictureKeysHost : public GraphicPlacementHost {
protected:
    void SetUp() override
    {
        setenv(kBusStubsWithoutVariable, "WZKE,WZKw,WZKS", 1);
        GraphicPlacementHost::SetUp();
        unsetenv(kBusStubsWithoutVariable);
    }
    std::vector<std::string> PlugIns() const override
    {
        return {"montagekit.so", "rulebook.so", "scriptlink.so", "slugtags.so", "busstubs.so"};
    }
};

// A group picture merged for a record takes the record's key in every key
// its file brought: its frame's link, rules tag and sequence name and its
// text's link. With key rewriting off they all stay as saved.
TEST_F(GroupPictureKeysHost, EveryKeyOfAPlacedGroupPictureTakesTheRecordsKey)
{
    using SetLinkFn = int16 (*)(IDataBase*, UID, const dbLinkRec*);
    using GetLinkFn = int16 (*)(IDataBase*, UID, dbLinkRec*);
    using EncodeFn = int16 (*)(const dbLinkRec*, Ptr*, int16);
    using TextLinkFn = int16 (*)(ITextModel*, int32, int32, dbLinkRec*, int32*, int32*, int16);
    using GetRulesTagFn = int16 (*)(IDataBase*, UID, uint8*, void*);
    using SetRulesTagFn = int16 (*)(IDataBase*, UID, const uint8*);
    using GetNameFn = int16 (*)(IDataBase*, UID, StringPtr, char**, uint8*, int32*, int32*, int32*);
    using SetNameFn = int16 (*)(IDataBase*, UID, ConstStr255Param, const char*, uint8, int32, int32, int32);
    auto setLink = Engine<SetLinkFn>("_Z18SetFrameLinkRecordP9IDataBasejPK9dbLinkRec");
    auto getLink = Engine<GetLinkFn>("_Z18GetFrameLinkRecordP9IDataBasejP9dbLinkRec");
    auto encode = Engine<EncodeFn>("_Z16EncodeLinkRecordPK9dbLinkRecPPcs");
    auto textLink = Engine<TextLinkFn>("_Z13GetTextLinkAtP10ITextModeliiP9dbLinkRecPiS3_s");
    auto getRulesTag = Engine<GetRulesTagFn>("_Z19RequestItemRulesTagP9IDataBasejPhPv");
    auto setRulesTag = Engine<SetRulesTagFn>("_Z22RequestSetItemRulesTagP9IDataBasejPKh");
    auto getName = Engine<GetNameFn>("_Z23RequestObjectNameRecordP9IDataBasejPhPPcS1_PiS4_S4_");
    auto setName = Engine<SetNameFn>("_Z20SendObjectNameRecordP9IDataBasejPKhPKchiii");
    ASSERT_TRUE(setLink && getLink && encode && textLink && getRulesTag && setRulesTag && getName && setName);
    constexpr size_t kRulesTagSetName = 5, kRulesTagKey = 261;

    // The file: a text frame whose word is tagged, and a graphic frame with a
    // link, a rules tag and a sequence name, all of key OLD.
    UIDRef source;
    ASSERT_EQ(host::NewDocument(&source, host::NewDocumentOptions{}), kSuccess);
    IDataBase* sdb = source.GetDataBase();
    const UID sourcePage = host::PageUID(source, 0);
    const PMRect sb = host::PageBounds(source, sourcePage);
    const UID text = host::CreateTextFrame(source, sourcePage, PMRect(sb.left, sb.top, sb.left + 200, sb.top + 40),
                                           u"Dear NAME");
    const UID box =
        host::CreateGraphicFrame(source, sourcePage, PMRect(sb.left, sb.top + 60, sb.left + 100, sb.top + 120));
    dbLinkRec link;
    std::memset(&link, 0, sizeof link);
    std::memcpy(link.key, "\x03OLD", 4);
    std::memcpy(link.extractionRecord, "\x04Name", 5);
    ASSERT_EQ(setLink(sdb, box, &link), 0);
    Ptr blob = nullptr;
    ASSERT_EQ(encode(&link, &blob, 0), 0);
    InterfacePtr<IVXCVDataTagManager> manager(static_cast<IVXCVDataTagManager*>(
        GetExecutionContextSession()->QueryInterface(IID_IVXCVDATATAGMANAGER)));
    ASSERT_TRUE(manager);
    tagDataRec info;
    info[0] = PMString("Corvane");
    info[1] = PMString("Highlight");
    info[2] = PMString("Green");
    info[3] = PMString("Spare");
    {
        InterfacePtr<ITextModel> model(sdb, host::StoryOfFrame(UIDRef(sdb, text)), IID_ITEXTMODEL);
        ASSERT_EQ(manager->ApplyDataTag(model, info, blob, 5, 4), 0);
    }
    uint8 rulesTag[588] = {};
    std::memcpy(rulesTag + kRulesTagSetName, "\x05Rules", 6);
    std::memcpy(rulesTag + kRulesTagKey, "\x03OLD", 4);
    ASSERT_EQ(setRulesTag(sdb, box, rulesTag), 0);
    ASSERT_EQ(setName(sdb, box, reinterpret_cast<const uint8*>("\x07SEQ-OLD"), "a note", 0, 0, 18, 0), 0);
    UIDList items(sdb);
    items.Append(text);
    items.Append(box);
    const IDFile file((root / "job" / "keys.mt").string());
    ASSERT_EQ(Utils<IMontageUtils>()->SaveMontageFile(&items, &file), kSuccess);
    host::CloseDocument(source);

    ModuleDriven(false);
    extractionRec group = picture;
    group.type = kExtractionTypeGroupPicture;
    for (const bool rewrite : {true, false}) {
        SCOPED_TRACE(rewrite ? "rewriting" : "not rewriting");
        prefs()[kPrefsRewriteGroupPictureKeys] = rewrite ? 1 : 0;
        const UID target = NewFrame(0, PMRect(200, rewrite ? 100 : 400, 400, rewrite ? 300 : 600));
        graphicPlacementRec g = Item(target, "keys.mt");
        g.extraction = &group;
        std::memcpy(g.linkName, "\x03K42", 4);
        ASSERT_EQ(Merge(g), kGraphicPlaced);
        const UIDRef placed(db, Utils<IMontageUtils>()->GetPlacedMontageUID(UIDRef(db, target)));
        ASSERT_TRUE(host::IsGroup(placed));
        UID copiedText = kInvalidUID, copiedBox = kInvalidUID;
        InterfacePtr<IHierarchy> members(placed, IID_IHIERARCHY);
        ASSERT_TRUE(members);
        for (int32 i = 0; i < members->GetChildCount(); ++i) {
            const UID child = members->GetChildUID(i);
            (host::StoryOfFrame(UIDRef(db, child)) != kInvalidUID ? copiedText : copiedBox) = child;
        }
        ASSERT_NE(copiedText, kInvalidUID);
        ASSERT_NE(copiedBox, kInvalidUID);

        const std::string key = rewrite ? "K42" : "OLD";
        dbLinkRec read;
        std::memset(&read, 0, sizeof read);
        ASSERT_EQ(getLink(db, copiedBox, &read), 0);
        EXPECT_EQ(test_support::Text(read.key), key) << "the frame's link";
        std::memset(&read, 0, sizeof read);
        InterfacePtr<ITextModel> model(db, host::StoryOfFrame(UIDRef(db, copiedText)), IID_ITEXTMODEL);
        ASSERT_EQ(textLink(model, 5, 0, &read, nullptr, nullptr, 0), 0);
        EXPECT_EQ(test_support::Text(read.key), key) << "the text's link";
        uint8 tag[588] = {};
        ASSERT_EQ(getRulesTag(db, copiedBox, tag, nullptr), 0);
        EXPECT_EQ(test_support::Text(tag + kRulesTagKey), key) << "the rules tag";
        EXPECT_EQ(test_support::Text(tag + kRulesTagSetName), "Rules");
        Str255 name = {0};
        ASSERT_EQ(getName(db, copiedBox, name, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(test_support::Text(name), "SEQ-" + key) << "the sequence name";
    }
    prefs()[kPrefsRewriteGroupPictureKeys] = 1;
}

}  // namespace
