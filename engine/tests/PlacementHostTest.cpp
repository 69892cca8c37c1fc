// Placing files into frames by the real engine in the host, with the model
// plug-in keeping page-item data and the busstubs receivers standing in for
// the group-picture plug-in: a PDF page placed into a locked, clipped frame,
// reuse marks of a run with reuse analysis, asset verification in one
// scratch document, and group pictures placed through the module bus.
//
// The engine's calls are reached through the plug-in's exported symbols.
#include "tests/support/EngineHostFixture.h"
#include "tests/support/FixtureDocuments.h"

#include "common/ModuleBus.h"
#include "engine/pages/ItemGeometry.h"
#include "engine/pages/ReusableItems.h"
#include "engine/tags/LinkRecords.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/IApplication.h"
#include "platform/sdk/IClipSettings.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocumentList.h"
#include "platform/sdk/IGeometry.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/ILockPosition.h"
#include "platform/sdk/IPDFPlacePrefs.h"
#include "platform/sdk/IPathGeometry.h"
#include "platform/sdk/IPlaceGun.h"
#include "platform/sdk/IPlacedVectorItem.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/ISpreadList.h"
#include "platform/sdk/IWorkspace.h"
#include "platform/sdk/SDKLayoutHelper.h"
#include "tests/plugins/BusStubs.h"

namespace {

using namespace engine_host_test;

using PlaceFileFn = int16 (*)(IDataBase*, const IDFile&, const UID*, const UID*, const UIDList&, uint32, int16, int16,
                              int16, int16, int16, int32, int32, int16, int16, int16);
using SetLockedFn = void (*)(IDataBase*, UID, bool16);
using SetClippingPathFn = int32 (*)(const UIDRef&, IDataBase*, UID, int32, int16, PMReal, PMReal, PMReal, bool16,
                                    int32);
using ReadClipFn = bool (*)(IDataBase*, UID, contentClipSettings*);
using RegisterPictureFn = void (*)(IDataBase*, UID, const PMString&, int32);
using GetReuseInfoFn = int16 (*)(IDataBase*, UID, uint32*, int16*);
using SetRunFn = void (*)(const reuseRunSettings&);
using SetGeometryFn = void (*)(const runGeometrySettings&);
using ClearFn = void (*)();
using VerifyFn = int16 (*)(const IDFile&);
using RefFn = UIDRef (*)();
using PlaceMontageFn = int16 (*)(IDataBase*, UID, int16, const IDFile&, const PMString&, int16, int16,
                                 ConstStr255Param, int32*, const dbLinkRec*, UID*);
using SetListFn = void (*)(UIDList*);

// Index of one byte in the block that GetAppPrefs returns, which a test below sets to 0 or 1. It
// has to match the layout of that block in vdpcore.so; if fields move there, the test would change
// some other setting.
constexpr size_t kPrefsRewriteGroupPictureKeysOffset = 19330;

fs::path Fixture(const char* name) { return test_support::PagesFixture(name); }

class PlacementHost : public EngineHost, public test_support::LayoutDocument {
protected:
    void SetUp() override
    {
        EngineHost::SetUp();
        Start({"slugtags.so", "busstubs.so"});
        // The mangled names spell out the parameter types, so a changed signature in the engine
        // needs a new name here and a new alias above. The return type is not part of such a name
        // and has to be kept in step by hand.
        place = Engine<PlaceFileFn>("_Z16PlaceFileInFrameP9IDataBaseRK6IDFilePKjS5_RK7UIDListjsssssiisss");
        setLocked = Engine<SetLockedFn>("_Z14SetFrameLockedP9IDataBasejs");
        setClip = Engine<SetClippingPathFn>("_Z15SetClippingPathRK6UIDRefP9IDataBasejisdddsi");
        readClip = Engine<ReadClipFn>("_Z23ReadContentClipSettingsP9IDataBasejP19contentClipSettings");
        ASSERT_TRUE(place && setLocked && setClip && readClip);
        ASSERT_TRUE(NewLayoutDocument());
    }
    void TearDown() override
    {
        // Closes the scratch document a test may have left open, before the host is shut down. The
        // function is looked up again and checked, because TearDown also runs when SetUp stopped
        // early.
        if (auto close = Engine<ClearFn>("_Z23CloseAssetCheckDocumentv"))
            close();
        EngineHost::TearDown();
    }

    // Places a file into one frame, with fixed values for the arguments these tests do not vary.
    // pdfPage counts from 1. The result is the engine's own code: 0 when placed, 1001 or 1002 in
    // the failures tested below.
    int16 Place(const fs::path& file, UID target, int32 pdfPage = 1, int32 crop = 0, int16 transparent = 1,
                int16 fitting = 0, int16 h = 0, int16 v = 0)
    {
        const UID none = kInvalidUID;
        return place(db, IDFile(file.string()), &target, &none, UIDList(db), 0, 1, 0, 0, fitting, 0, pdfPage, crop,
                     transparent, h, v);
    }
    // An item without the lock interface counts as not locked.
    bool Locked(UID item)
    {
        InterfacePtr<ILockPosition> lock(db, item, IID_ILOCKPOSITION);
        return lock && lock->IsLocked();
    }
    InterfacePtr<IPDFPlacePrefs> Prefs() { return PlacePrefs(); }

    PlaceFileFn place = nullptr;
    SetLockedFn setLocked = nullptr;
    SetClippingPathFn setClip = nullptr;
    ReadClipFn readClip = nullptr;
};

// ---- A PDF page into a locked, clipped frame -------------------------------------------

TEST_F(PlacementHost, PageThreeIntoALockedClippedFrame)
{
    ASSERT_EQ(Place(Fixture("disc.png"), frame), 0);
    // The clip is set on the picture inside the frame but read back through the frame, so there
    // has to be a picture before the PDF is placed.
    ASSERT_EQ(setClip(doc, db, Child(frame), IClipSettings::kDetectEdges, 0, 100, 1.5, 2.0, 0, 0), 0);
    contentClipSettings before;
    ASSERT_TRUE(readClip(db, frame, &before));
    // Locked after the picture and its clip are in, so the placement of the PDF is the first to
    // meet the lock.
    setLocked(db, frame, 1);
    Prefs()->SetPageNumber(2);
    // The preferences get a crop and a background that differ from the arguments passed below
    // (crop box, transparent 1). Finding these values again afterwards shows that the placement
    // put them back.
    Prefs()->SetCrop(kPDFCropBoundingBoxAllLayers);
    Prefs()->SetTransparentBackground(0);

    ASSERT_EQ(Place(Fixture("three-pages.pdf"), frame, 3, 4 /* crop box */, 1, 0, 2, 2), 0);

    EXPECT_TRUE(Locked(frame));
    // One child means the PDF took the place of the old picture and was not added beside it.
    ASSERT_EQ(ChildCount(frame), 1);
    InterfacePtr<IPDFAttributes> pdf(db, Child(frame), IID_IPDFATTRIBUTES);
    ASSERT_TRUE(pdf);
    // The attributes count pages from 0, so page 3 is stored as 2.
    EXPECT_EQ(pdf->GetPageNumber() + 1, 3);
    contentClipSettings after;
    // The picture that carried these settings has been replaced, so equal values mean that they
    // were carried over to the PDF.
    ASSERT_TRUE(readClip(db, frame, &after));
    EXPECT_EQ(after.clippingType, before.clippingType);
    EXPECT_DOUBLE_EQ(after.threshold, before.threshold);
    EXPECT_DOUBLE_EQ(after.inset, before.inset);
    EXPECT_EQ(after.invert, before.invert);
    EXPECT_EQ(after.useHighResImage, before.useHighResImage);
    EXPECT_EQ(after.restrictToFrame, before.restrictToFrame);
    EXPECT_EQ(Prefs()->GetPageNumber(), 2);
    EXPECT_EQ(Prefs()->GetCrop(), kPDFCropBoundingBoxAllLayers);
    EXPECT_EQ(Prefs()->GetTransparentBackground(), 0);
    // Page 3 is 400 x 200 points, centred on the 144-point frame.
    const PMRect r = InFrame(Child(frame), frame);
    // Centring gives (144 - 400) / 2 = -128 for the left edge and (144 - 200) / 2 = -28 for the
    // top. The page keeps its full size and extends beyond the frame on all sides.
    EXPECT_NEAR(r.left, -128, 1e-6);
    EXPECT_NEAR(r.top, -28, 1e-6);
    EXPECT_NEAR(r.Width(), 400, 1e-6);

    // The file has three pages, so page 5 gives 1002. The lock and the preferences must be
    // restored on this way out as well.
    EXPECT_EQ(Place(Fixture("three-pages.pdf"), frame, 5), 1002);
    EXPECT_TRUE(Locked(frame));
    EXPECT_EQ(Prefs()->GetPageNumber(), 2);
    EXPECT_EQ(Prefs()->GetCrop(), kPDFCropBoundingBoxAllLayers);
}

TEST_F(PlacementHost, AFailedPlacementKeepsTheFrameAndClearsTheGun)
{
    ASSERT_EQ(Place(Fixture("disc.png"), frame), 0);
    const UID old = Child(frame);
    setLocked(db, frame, 1);
    const fs::path cut = root / "cut.jpg";
    // Keeps the first 1200 bytes of a good JPEG, so the file exists and begins correctly but its
    // picture data breaks off.
    WriteFile(cut, ReadFile(Fixture("disc.jpg")).substr(0, 1200));
    EXPECT_EQ(Place(cut, frame, 2), 1001);
    // The same UID as before: the old picture was kept, not removed and placed again.
    EXPECT_EQ(Child(frame), old);
    EXPECT_TRUE(Locked(frame));
    // The place gun holds what has been loaded for placing. A failed placement has to empty it, or
    // the broken file would still be waiting there.
    InterfacePtr<IPlaceGun> gun(db, db->GetRootUID(), IID_IPLACEGUN);
    EXPECT_EQ(gun->GetItemCount(), 0);
    // The failure is reported by the return value alone. The global error code is reset, so a
    // later command does not start with an old error pending.
    EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
}

// ---- Reuse marks ------------------------------------------------------------------

class ReuseMarks : public PlacementHost {
protected:
    void SetUp() override
    {
        PlacementHost::SetUp();
        registerPicture = Engine<RegisterPictureFn>("_Z23RegisterReusablePictureP9IDataBasejRK8PMStringi");
        getMark = Engine<GetReuseInfoFn>("_Z16GetItemReuseInfoP9IDataBasejPjPs");
        setRun = Engine<SetRunFn>("_Z19SetReuseRunSettingsRK16reuseRunSettings");
        clear = Engine<ClearFn>("_Z18ClearReusableItemsv");
        setGeometry = Engine<SetGeometryFn>("_Z22SetRunGeometrySettingsRK19runGeometrySettings");
        ASSERT_TRUE(registerPicture && getMark && setRun && clear && setGeometry);
    }
    void TearDown() override
    {
        // The registry and both settings are kept by the engine and not by the fixture, so they
        // are reset for the next test. The pointers are checked because SetUp may have stopped
        // before it found them.
        if (clear)
            clear();
        if (setRun)
            setRun(reuseRunSettings());
        if (setGeometry)
            setGeometry(runGeometrySettings());
        PlacementHost::TearDown();
    }
    // Places the file into a new frame and registers it as the merge does.
    UID PlaceAndRegister(int32 pageIndex, const PMRect& onPage, const fs::path& file, int32 pdfPage = 1)
    {
        const UID f = NewFrame(pageIndex, onPage);
        EXPECT_EQ(Place(file, f, pdfPage), 0);
        // The PDF page is registered together with the path, so two pages of one file can be told
        // apart.
        registerPicture(db, f, PMString::FromUTF8(file.string()), pdfPage);
        return f;
    }
    // Expects the item to carry a mark and returns its entry number, with 1 for the placement that
    // opened the entry and 0 for one that reuses it. The 99s would show outputs left unwritten.
    std::pair<uint32, int16> Mark(UID f)
    {
        uint32 index = 99;
        int16 first = 99;
        EXPECT_EQ(getMark(db, f, &index, &first), 1);
        return {index, first};
    }

    RegisterPictureFn registerPicture = nullptr;
    GetReuseInfoFn getMark = nullptr;
    SetRunFn setRun = nullptr;
    ClearFn clear = nullptr;
    SetGeometryFn setGeometry = nullptr;
};

TEST_F(ReuseMarks, SecondPlacementWithEqualGeometryReusesTheFirst)
{
    reuseRunSettings run;
    run.reuseAnalysis = 1;
    run.matchingMode = 0;
    run.templatePageCount = 1;
    setRun(run);
    // The first two share file, PDF page and rectangle on different document pages, so the second
    // reuses entry 0. The third shows another PDF page at another place and opens entry 1.
    const UID first = PlaceAndRegister(0, PMRect(20, 20, 164, 164), Fixture("three-pages.pdf"), 2);
    const UID second = PlaceAndRegister(1, PMRect(20, 20, 164, 164), Fixture("three-pages.pdf"), 2);
    const UID otherPage = PlaceAndRegister(1, PMRect(300, 20, 444, 164), Fixture("three-pages.pdf"), 3);
    EXPECT_EQ(Mark(first), std::make_pair(0u, int16(1)));
    EXPECT_EQ(Mark(second), std::make_pair(0u, int16(0)));
    EXPECT_EQ(Mark(otherPage), std::make_pair(1u, int16(1)));
}

TEST_F(ReuseMarks, SizeMatchingFindsTheSameSizeElsewhere)
{
    reuseRunSettings run;
    run.reuseAnalysis = 1;
    run.matchingMode = 1;
    setRun(run);
    // The driver's media box: the page with 9 points of bleed on each side.
    runGeometrySettings box;
    // The sizes are in points, shifted left by 16 bits. 630 is 612 + 2 * 9 and 810 is 792 + 2 * 9.
    box.mediaBoxWidth = 630 << 16;
    box.mediaBoxHeight = 810 << 16;
    setGeometry(box);
    // The first two frames are both 144 x 144 points at different places and share entry 0. The
    // third is 180 - 20 = 160 wide, so the same file gets entry 1.
    const UID first = PlaceAndRegister(0, PMRect(20, 20, 164, 164), Fixture("disc.png"));
    const UID elsewhere = PlaceAndRegister(0, PMRect(300, 400, 444, 544), Fixture("disc.png"));
    const UID larger = PlaceAndRegister(1, PMRect(20, 20, 180, 164), Fixture("disc.png"));
    EXPECT_EQ(Mark(first), std::make_pair(0u, int16(1)));
    EXPECT_EQ(Mark(elsewhere), std::make_pair(0u, int16(0)));
    EXPECT_EQ(Mark(larger), std::make_pair(1u, int16(1)));
}

TEST_F(ReuseMarks, WithoutReuseAnalysisNothingIsMarked)
{
    setRun(reuseRunSettings());
    const UID f = PlaceAndRegister(0, PMRect(20, 20, 164, 164), Fixture("disc.png"));
    // With the default settings the call answers 0 for no mark, and the 5 must still be there
    // afterwards.
    uint32 index = 5;
    int16 first = 5;
    EXPECT_EQ(getMark(db, f, &index, &first), 0);
    EXPECT_EQ(index, 5u);
}

// ---- Asset verification -------------------------------------------------------------

class AssetVerification : public PlacementHost {
protected:
    void SetUp() override
    {
        PlacementHost::SetUp();
        verify = Engine<VerifyFn>("_Z15VerifyAssetFileRK6IDFile");
        close = Engine<ClearFn>("_Z23CloseAssetCheckDocumentv");
        scratch = Engine<RefFn>("_Z21GetAssetCheckDocumentv");
        ASSERT_TRUE(verify && close && scratch);
    }
    int32 OpenDocuments()
    {
        InterfacePtr<IApplication> app(GetExecutionContextSession()->QueryApplication());
        InterfacePtr<IDocumentList> list(app.get(), IID_IDOCUMENTLIST);
        return list->GetDocCount();
    }

    VerifyFn verify = nullptr;
    ClearFn close = nullptr;
    RefFn scratch = nullptr;
};

TEST_F(AssetVerification, ManyAssetsInOneScratchDocument)
{
    // The layout document is already open, so the counts below are taken relative to this number.
    const int32 before = OpenDocuments();
    // -43 is the platform's code for a file not found. Such a file must not cause a scratch
    // document to be opened.
    EXPECT_EQ(verify(IDFile((root / "missing.png").string())), -43);
    EXPECT_EQ(scratch().db, nullptr);
    EXPECT_EQ(OpenDocuments(), before);

    const fs::path cut = root / "damaged.jpg";
    WriteFile(cut, ReadFile(Fixture("disc.jpg")).substr(0, 2000));
    EXPECT_EQ(verify(IDFile(Fixture("disc.png").string())), 0);
    // Remembered to show that the later checks, including the one that fails, go on in this same
    // document.
    const UIDRef first = scratch();
    ASSERT_NE(first.db, nullptr);
    EXPECT_EQ(verify(IDFile(Fixture("disc.jpg").string())), 0);
    // The damaged file is checked in the middle of the run, so the two good files after it show
    // that a failure does not spoil the scratch document.
    EXPECT_EQ(verify(IDFile(cut.string())), 1001);
    EXPECT_EQ(verify(IDFile(Fixture("three-pages.pdf").string())), 0);
    EXPECT_EQ(verify(IDFile(Fixture("disc.png").string())), 0);
    EXPECT_EQ(scratch(), first);
    EXPECT_EQ(OpenDocuments(), before + 1);

    close();
    EXPECT_EQ(scratch().db, nullptr);
    EXPECT_EQ(OpenDocuments(), before);
    // Closing again with no scratch document open must change nothing; the layout document in
    // particular has to stay.
    close();
    EXPECT_EQ(OpenDocuments(), before);
    // A check after closing opens a scratch document once more. TearDown closes this one.
    EXPECT_EQ(verify(IDFile(Fixture("disc.jpg").string())), 0);
    EXPECT_EQ(OpenDocuments(), before + 1);
}

// ---- Group pictures -------------------------------------------------------------------

class GroupPictures : public PlacementHost {
protected:
    void SetUp() override
    {
        PlacementHost::SetUp();
        placeMontage = Engine<PlaceMontageFn>(
            "_Z21PlaceMontageViaModuleP9IDataBasejsRK6IDFileRK8PMStringssPKhPiPK9dbLinkRecPj");
        setList = Engine<SetListFn>("_Z25SetPlacedGroupPictureListP7UIDList");
        lastCall = reinterpret_cast<BusStubsLastCallFn>(Symbol("busstubs.so", "BusStubsLastCall"));
        setAnswer = reinterpret_cast<BusStubsSetAnswerFn>(Symbol("busstubs.so", "BusStubsSetAnswer"));
        ASSERT_TRUE(placeMontage && setList && lastCall && setAnswer);
        std::memset(&link, 0, sizeof link);
        // Three different values, so that the test can see each arrive in its own place in the
        // request.
        link.groupPictureValues[0] = 3;
        link.groupPictureValues[1] = 1;
        link.groupPictureValues[2] = 7;
    }
    void TearDown() override
    {
        // The engine was given the address of a list that is local to the test and no longer
        // exists at this point, so the pointer is taken back.
        if (setList)
            setList(nullptr);
        PlacementHost::TearDown();
    }

    PlaceMontageFn placeMontage = nullptr;
    SetListFn setList = nullptr;
    BusStubsLastCallFn lastCall = nullptr;
    BusStubsSetAnswerFn setAnswer = nullptr;
    dbLinkRec link;
};

TEST_F(GroupPictures, ByFileAndByPath)
{
    UIDList placed(db);
    setList(&placed);
    // Written out as a Pascal string: the length 3, then "K42".
    const Str255 key = {3, 'K', '4', '2'};
    int32 added = 9;
    UID out = kInvalidUID;
    const IDFile file((root / "group.vgp").string());
    ASSERT_EQ(placeMontage(db, frame, 1, file, PMString(), 0, 0, key, &added, &link, &out), 0);
    const BusStubCall& byFile = *lastCall(kMontageModuleCode);
    EXPECT_EQ(byFile.requestCode, 56);
    // The status the request carries on arrival, before the receiver has answered it.
    EXPECT_EQ(byFile.statusOnEntry, -1018);
    EXPECT_EQ(std::string(byFile.text), file.GetPath());
    // The numbers are the frame's UID, followed by the three values SetUp put into the link
    // record.
    EXPECT_EQ(byFile.numbers[0], int32(frame));
    EXPECT_EQ(byFile.numbers[1], 3);
    EXPECT_EQ(byFile.numbers[2], 1);
    EXPECT_EQ(byFile.numbers[3], 7);
    EXPECT_EQ(std::string(byFile.text2), "document 1 point 0 inline 0");
    EXPECT_EQ(added, 1);
    EXPECT_EQ(out, frame);
    EXPECT_EQ(placed.Length(), 1);

    // With an empty file and a path the request sent is 57, not 56, and the text is the path as
    // given. The last output may be null. The list grows to 2 although both calls name the same
    // frame.
    ASSERT_EQ(placeMontage(db, frame, 2, IDFile(), PMString("/groups/one.vgp"), 0, 0, key, &added, &link, nullptr), 0);
    EXPECT_EQ(lastCall(kMontageModuleCode)->requestCode, 57);
    EXPECT_EQ(std::string(lastCall(kMontageModuleCode)->text), "/groups/one.vgp");
    EXPECT_EQ(placed.Length(), 2);
}

TEST_F(GroupPictures, TheReceiversRefusalIsReturned)
{
    UIDList placed(db);
    setList(&placed);
    // The stub is told to answer 56 with -43. That code has to come back unchanged, with the count
    // set to 0 and neither the output UID nor the list touched.
    setAnswer(kMontageModuleCode, 56, BusStubAnswer{-43, 0, nullptr});
    int32 added = 9;
    UID out = kInvalidUID;
    EXPECT_EQ(placeMontage(db, frame, 1, IDFile("/nowhere.vgp"), PMString(), 0, 0, nullptr, &added, &link, &out), -43);
    EXPECT_EQ(added, 0);
    EXPECT_EQ(out, kInvalidUID);
    EXPECT_EQ(placed.Length(), 0);
    // Nothing answers without a database.
    EXPECT_EQ(placeMontage(nullptr, frame, 1, IDFile("/x.vgp"), PMString(), 0, 0, nullptr, &added, &link, &out), 0);
}


TEST_F(GroupPictures, LinkKeysFollowTheRewritingSetting)
{
    using SetLinkFn = int16 (*)(IDataBase*, UID, const dbLinkRec*);
    using GetLinkFn = int16 (*)(IDataBase*, UID, dbLinkRec*);
    auto setLink = Engine<SetLinkFn>("_Z18SetFrameLinkRecordP9IDataBasejPK9dbLinkRec");
    auto getLink = Engine<GetLinkFn>("_Z18GetFrameLinkRecordP9IDataBasejP9dbLinkRec");
    // The preferences are exported by vdpcore.so and not by the plug-in whose functions are looked
    // up above. The pointer leads to the live block, so a write through it takes effect at once.
    auto prefs = reinterpret_cast<uint8* (*)()>(Symbol("vdpcore.so", "_Z11GetAppPrefsv"));
    ASSERT_TRUE(setLink && getLink && prefs);
    dbLinkRec stored;
    std::memset(&stored, 0, sizeof stored);
    const uint8 oldKey[] = {3, 'O', 'L', 'D'};
    // Copies the length byte and the three letters; the rest of the record stays zero from the
    // memset.
    std::memcpy(stored.key, oldKey, sizeof oldKey);
    const uint8 extraction[] = {3, 'P', 'i', 'c'};
    std::memcpy(stored.extractionRecord, extraction, sizeof extraction);
    ASSERT_EQ(setLink(db, frame, &stored), 0);
    // Reads the record from the document anew on each call, so it shows what the last placement
    // left there.
    auto key = [&] {
        dbLinkRec read;
        std::memset(&read, 0, sizeof read);
        EXPECT_EQ(getLink(db, frame, &read), 0);
        return std::string(reinterpret_cast<char*>(read.key + 1), read.key[0]);
    };

    const Str255 recordKey = {3, 'K', '4', '2'};
    int32 added = 0;
    prefs()[kPrefsRewriteGroupPictureKeysOffset] = 0;
    ASSERT_EQ(placeMontage(db, frame, 1, IDFile("/g.vgp"), PMString(), 0, 0, recordKey, &added, &link, nullptr), 0);
    EXPECT_EQ(key(), "OLD");
    // The two placements are alike except for this byte: with 0 the frame's link keeps "OLD", with
    // 1 it takes the key of the record, "K42".
    prefs()[kPrefsRewriteGroupPictureKeysOffset] = 1;
    ASSERT_EQ(placeMontage(db, frame, 1, IDFile("/g.vgp"), PMString(), 0, 0, recordKey, &added, &link, nullptr), 0);
    EXPECT_EQ(key(), "K42");
}

}  // namespace
