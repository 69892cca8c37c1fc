// Placing files into frames: what the import reads from PNG, JPEG, TIFF, PDF
// and EPS files (and that it refuses damaged ones), the page of a PDF, the
// place gun, the fitting operations, transformations and the pasteboard,
// link states, relink and update, clipping paths, lock, the PDF-place
// preferences, the save/open round trip and the roll-back of an abort.
#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>

#include "PlacementTestSupport.h"
#include "platform/host/HostCommands.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/IClipSettings.h"
#include "platform/sdk/IClippingUtils.h"
#include "platform/sdk/IFrameContentUtils.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IImageItem.h"
#include "platform/sdk/ILink.h"
#include "platform/sdk/ILinkData.h"
#include "platform/sdk/ILockPosition.h"
#include "platform/sdk/IPDFPlacePrefs.h"
#include "platform/sdk/IPathGeometry.h"
#include "platform/sdk/IPlaceGun.h"
#include "platform/sdk/IPlacedVectorItem.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ISpreadList.h"
#include "platform/sdk/ITransform.h"
#include "platform/sdk/IUIDData.h"
#include "platform/sdk/IWorkspace.h"
#include "platform/sdk/SDKLayoutHelper.h"
#include "platform/sdk/SnpGraphicHelper.h"
#include "platform/sdk/TransformUtils.h"
#include "platform/sdk/Utils.h"

using namespace testplace;

namespace {

// PNG stores a whole number of pixels per metre, so 72 ppi becomes 2835, which reads back as about
// 72.009 ppi. A picture 72 pixels wide then measures about 71.991 points, well inside this
// tolerance but not equal to 72.
constexpr double kTol = 0.02;   // points; image resolutions come as pixels per metre

void ExpectRectNear(const PMRect& got, const PMRect& want, double tol = kTol)
{
    EXPECT_NEAR(got.left, want.left, tol);
    EXPECT_NEAR(got.top, want.top, tol);
    EXPECT_NEAR(got.right, want.right, tol);
    EXPECT_NEAR(got.bottom, want.bottom, tol);
}

InterfacePtr<IPDFPlacePrefs> PDFPrefs()
{
    InterfacePtr<IWorkspace> ws(GetExecutionContextSession()->QueryWorkspace());
    return InterfacePtr<IPDFPlacePrefs>(ws, IID_IPDFPLACEPREFS);
}

// The first point starts the box and each later one joins as a rectangle of no size, so the
// default rectangle never stretches the result towards the origin. Only the points of the paths
// count. With no points at all the default rectangle comes back.
PMRect BoundsOfPaths(const PMPathList& paths)
{
    PMRect r;
    bool first = true;
    for (const PMPath& p : paths)
        for (const PMPoint& q : p.points) {
            r = first ? PMRect(q.x, q.y, q.x, q.y) : r.Union(PMRect(q.x, q.y, q.x, q.y));
            first = false;
        }
    return r;
}

InterfacePtr<IPlaceGun> Gun(const UIDRef& doc) { return InterfacePtr<IPlaceGun>(doc, IID_IPLACEGUN); }

// A PNG of 72 x 36 points at 144 ppi with a black rectangle at (18, 9, 54, 27)
// in page coordinates.
const std::string kPicture = PagePostScript(72, 36, 18, 9, 36, 18);

// Every test starts from a freshly rendered pic.png and three.pdf. The helpers each build one
// command, give it its target and return the result of processing it. They do not clear the global
// error code, so a test that provokes a failure resets it before it goes on.
class Placement : public PlacementTest {
protected:
    void SetUp() override
    {
        PlacementTest::SetUp();
        // A skip or a failed assertion in SetUp keeps the test body from running, so no test meets
        // a folder without its fixtures.
        if (!HaveGhostscript())
            GTEST_SKIP() << "Ghostscript is needed to make the fixtures";
        // At 144 ppi the 72 x 36 point page becomes 144 x 72 pixels. Pixel size and point size
        // thus differ, and a test that mixed them up would fail.
        ASSERT_TRUE(Render(kPicture, "png16m", 144, Path("pic.png")));
        // Three pages of different sizes.
        ASSERT_TRUE(Render(PagePostScript(200, 100, 0, 0, 10, 10) + PagePostScript(300, 150, 0, 0, 10, 10) +
                               PagePostScript(400, 250, 0, 0, 10, 10),
                           "pdfwrite", 72, Path("three.pdf")));
    }
    // The item may be the frame or its content, depending on what the test wants to name. The
    // command class alone selects the operation, so the same helper serves every fitting command
    // that needs no further data.
    ErrorCode Fit(ClassID cmdClass, UID item)
    {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(cmdClass));
        cmd->SetItemList(UIDList(UIDRef(doc.db, item)));
        return CmdUtils::ProcessCommand(cmd);
    }
    ErrorCode SetLocked(UID item, bool locked)
    {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetLockPositionCmdBoss));
        InterfacePtr<IBoolData> value(cmd, IID_IBOOLDATA);
        cmd->SetItemList(UIDList(UIDRef(doc.db, item)));
        value->Set(locked);
        return CmdUtils::ProcessCommand(cmd);
    }
    // Only the type and the inset vary between tests. The path that belongs to the settings is
    // stored separately with SetPaths, and the tests do that after this call.
    ErrorCode SetClip(UID graphic, int32 type, PMReal inset)
    {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetClipValuesCmdBoss));
        InterfacePtr<IClipSettingsCmdData> data(cmd, IID_ICLIPSETTINGSCMDDATA);
        data->SetTarget(doc.db, graphic);
        data->Set(type, 0, 25, inset, 0, 0, 1, 0, 0);
        return CmdUtils::ProcessCommand(cmd);
    }
    // The command carries the new outline in a path geometry of its own, which is filled before
    // processing. It works on a placed graphic as well as on a frame, with the points in the inner
    // coordinates of that item.
    ErrorCode SetPaths(UID graphic, const PMPathList& paths)
    {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetPathGeometryCmdBoss));
        InterfacePtr<IPathGeometry> newPaths(cmd, IID_IPATHGEOMETRY);
        newPaths->SetPaths(paths);
        cmd->SetItemList(UIDList(UIDRef(doc.db, graphic)));
        return CmdUtils::ProcessCommand(cmd);
    }
    // Traces the graphic's image (threshold 25, 72 ppi).
    PMPathList Trace(UID graphic, bool insideEdges = false)
    {
        // The trace goes into the path geometry of a set-path command object that is never
        // processed. It serves as scratch space only, so tracing stores no path on the graphic; a
        // test that wants one there passes the result to SetPaths.
        InterfacePtr<IClipPathGenerator> gen(
            static_cast<IClipPathGenerator*>(CreateObject(kClipPathGeneratorBoss, IID_ICLIPPATHGENERATOR)));
        InterfacePtr<IPathGeometry> out(
            static_cast<IPathGeometry*>(CreateObject(kSetPathGeometryCmdBoss, IID_IPATHGEOMETRY)));
        // ASSERT_TRUE cannot be used here, because googletest's fatal assertions return without a
        // value and this method returns a list. The expectation records the failure and the test
        // below it leaves early.
        EXPECT_TRUE(gen && out);
        if (!gen || !out)
            return {};
        EXPECT_EQ(gen->CreatePathFromImage(out, 25, 0, UIDRef(doc.db, graphic), 0, 72, 0, insideEdges), kSuccess);
        return out->GetPaths();
    }
};

TEST_F(Placement, ImportReadsImageSizesAndResolutionsFromTheFiles)
{
    struct Case {
        const char* device;
        const char* name;
        int dpi;
        const char* format;
        int32 width, height;   // pixels of a 72 x 36 point page
    };
    // The pixel sizes follow from points x dpi / 72: at 96 dpi the page gives 96 x 48, at 36 dpi
    // it gives 36 x 18. The order of the rows matters, because the checks after the loop find two
    // of the imports again by their row number.
    const Case cases[] = {
        {"png16m", "a.png", 144, "png", 144, 72},
        {"pngalpha", "alpha.png", 72, "png", 72, 36},
        {"jpeg", "a.jpg", 144, "jpeg", 144, 72},
        {"jpeggray", "gray.jpg", 36, "jpeg", 36, 18},
        {"tiff24nc", "a.tif", 96, "tiff", 96, 48},
        {"tiffg4", "bits.tif", 144, "tiff", 144, 72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Render(kPicture, c.device, c.dpi, Path(c.name)));
        UID item = kInvalidUID;
        ASSERT_EQ(Import(Path(c.name), &item), kSuccess);
        EXPECT_EQ(doc.db->GetClass(item), kImageItemBoss);
        InterfacePtr<IImageItem> image(doc.db, item, IID_IIMAGEITEM);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->GetFormat(), c.format);
        EXPECT_EQ(image->GetPixelWidth(), c.width);
        EXPECT_EQ(image->GetPixelHeight(), c.height);
        // The tolerance covers the rounding to whole pixels per metre: a 72 ppi PNG reads back as
        // about 72.009.
        EXPECT_NEAR(image->GetResolutionX(), c.dpi, 0.05);
        // At its resolution the image is the page it was rendered from.
        ExpectRectNear(InnerBounds(item), PMRect(0, 0, 72, 36));
        // Imported items wait in the place gun, outside the layout.
        EXPECT_EQ(Gun(doc)->GetNthItemUID(Gun(doc)->GetItemCount() - 1), item);
        // An item in the place gun has no parent yet. It joins the hierarchy only when it is
        // placed into a frame.
        InterfacePtr<IHierarchy> h(doc.db, item, IID_IHIERARCHY);
        EXPECT_EQ(h->GetParentUID(), kInvalidUID);
    }
    int32 value = 0;
    // The gun keeps the imports in order, one for each row of the table, so index 5 is bits.tif
    // and index 1 further down is alpha.png. A new row must go at the end, or these numbers must
    // move with it.
    InterfacePtr<IImageAttributes> attrs(doc.db, Gun(doc)->GetNthItemUID(5), IID_IIMAGEATTRIBUTES);
    ASSERT_TRUE(attrs && attrs->GetTag(kImageAttrOneBit, &value));
    EXPECT_EQ(value, 1);   // the G4 fax image
    InterfacePtr<IImageItem> alpha(doc.db, Gun(doc)->GetNthItemUID(1), IID_IIMAGEITEM);
    EXPECT_TRUE(alpha->HasAlpha());
}

TEST_F(Placement, DamagedMissingOrForeignFilesFailTheImportAndChangeNothing)
{
    // The JPEG and the TIFF are imported whole at the end of the test. That shows their cut copies
    // fail because of the cut and not because of the way they were rendered.
    ASSERT_TRUE(Render(kPicture, "jpeg", 144, Path("whole.jpg")));
    ASSERT_TRUE(Render(kPicture, "tiff24nc", 72, Path("whole.tif")));
    const std::string jpeg = ReadFile(Path("whole.jpg"));
    const std::string png = ReadFile(Path("pic.png"));
    const std::string tiff = ReadFile(Path("whole.tif"));
    const std::string pdf = ReadFile(Path("three.pdf"));
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each cut file keeps a genuine beginning, so its type can still be recognised and the damage
    // has to be found by reading further. The EPS has a proper header line but no bounding box,
    // and the text file is of no graphic kind at all.
    const Case cases[] = {
        {"truncated.jpg", jpeg.substr(0, jpeg.size() * 2 / 3)},
        {"headonly.jpg", jpeg.substr(0, 200)},
        {"truncated.png", png.substr(0, png.size() / 2)},
        {"truncated.tif", tiff.substr(0, tiff.size() / 2)},
        {"truncated.pdf", pdf.substr(0, 64)},
        {"noboundingbox.eps", "%!PS-Adobe-3.0 EPSF-3.0\n0 0 moveto\n"},
        {"notes.txt", "just some text\n"},
        {"empty.png", ""},
    };
    // The serialized document is the measure for "nothing changed". Comparing it whole also
    // catches leftovers that no single query would show, such as a stray item or link.
    const std::string before = Serialized(doc);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Path(c.name), c.bytes);
        UID item = kInvalidUID;
        EXPECT_EQ(Import(Path(c.name), &item), kImportFailedError);
        EXPECT_EQ(item, kInvalidUID);
        EXPECT_EQ(Serialized(doc), before);
        // The failed import leaves the global error code set. Clearing it keeps the error of one
        // case from reaching the next.
        ErrorUtils::PMResetGlobalErrorCode();
    }
    UID item = kInvalidUID;
    EXPECT_EQ(Import(Path("not-there.png"), &item), kImportFailedError);
    ErrorUtils::PMResetGlobalErrorCode();
    EXPECT_FALSE(Gun(doc)->IsLoaded());
    // The whole files import.
    EXPECT_EQ(Import(Path("whole.jpg"), &item), kSuccess);
    EXPECT_EQ(Import(Path("whole.tif"), &item), kSuccess);
}

TEST_F(Placement, PlacesThePDFPageThePreferencesAskFor)
{
    // The fixture is checked first: the three pages were joined into one PostScript program and
    // must have come out as one PDF of three pages. Otherwise the page numbers below would mean
    // nothing.
    ASSERT_EQ(RunProgram({"pdfinfo", Path("three.pdf")}, Path("info.txt")), 0);
    EXPECT_NE(ReadFile(Path("info.txt")).find("Pages:           3\n"), std::string::npos);
    struct Case {
        int32 asked;
        int32 placed;   // 0-based
        PMRect inner;
    };
    // The preference counts from 1 and the placed item from 0, so asking for 3 stores 2. Asking
    // for 5 of 3 pages also stores 2. The pages differ in size, so the inner bounds prove which
    // one was really read.
    const Case cases[] = {
        {3, 2, PMRect(0, 0, 400, 250)},
        {1, 0, PMRect(0, 0, 200, 100)},
        {5, 2, PMRect(0, 0, 400, 250)},   // beyond the last page: the last
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        // The page is not an argument of the import. It is read from the workspace preferences, so
        // it has to be set before the file is placed.
        PDFPrefs()->SetPageNumber(c.asked);
        const UID target = NewGraphicFrame(PMRect(50, 60, 250, 160));
        UID placed = kInvalidUID;
        ASSERT_EQ(PlaceInto(target, Path("three.pdf"), &placed), kSuccess);
        EXPECT_EQ(doc.db->GetClass(placed), kPlacedPDFItemBoss);
        InterfacePtr<IPDFAttributes> pdf(doc.db, placed, IID_IPDFATTRIBUTES);
        ASSERT_TRUE(pdf);
        EXPECT_EQ(pdf->GetPageNumber(), c.placed);
        EXPECT_EQ(pdf->GetPageCount(), 3);
        EXPECT_EQ(pdf->GetCrop(), kPDFCropCrop);
        EXPECT_EQ(InnerBounds(placed), c.inner);
        // In the frame, at its top-left corner, at its own size.
        EXPECT_EQ(Content(target), placed);
        // Placing neither scales the page nor cuts its bounds to the frame. The third page, 400 x
        // 250 points in a frame of 200 x 100, reaches from (50, 60) to (450, 310).
        EXPECT_EQ(Bounds(placed), PMRect(50, 60, 50 + c.inner.right, 60 + c.inner.bottom));
        EXPECT_FALSE(Gun(doc)->IsLoaded());
    }
}

TEST_F(Placement, ReadsTheBoundingBoxOfAnEPSFile)
{
    // "(atend)" in the header puts the real box off to the trailer, so a reader that stops at the
    // first BoundingBox line finds no numbers.
    WriteFile(Path("late.eps"), "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: (atend)\n0 0 moveto\n%%Trailer\n"
                                "%%BoundingBox: 10 20 110 70\n%%EOF\n");
    UID item = kInvalidUID;
    ASSERT_EQ(Import(Path("late.eps"), &item), kSuccess);
    EXPECT_EQ(doc.db->GetClass(item), kEPSItemBoss);
    InterfacePtr<IPlacedVectorItem> eps(doc.db, item, IID_IPLACEDVECTORITEM);
    // The source box keeps the file's own coordinates, while the inner bounds are moved to start
    // at zero: 110 - 10 = 100 wide and 70 - 20 = 50 high.
    EXPECT_EQ(eps->GetSourceBox(), PMRect(10, 20, 110, 70));
    EXPECT_EQ(InnerBounds(item), PMRect(0, 0, 100, 50));
}

TEST_F(Placement, FittingOperationsScaleAndMoveTheContent)
{
    // The picture is 72 x 36 points, the frame 200 x 120 at (100, 100).
    struct Case {
        const char* name;
        ClassID cmd;
        PMRect content;
        PMRect frame;
    };
    // The two scales are 200 / 72 = 2.78 and 120 / 36 = 3.33. Proportional fitting takes the
    // smaller, giving 200 x 100; filling takes the larger, giving 240 x 120, which runs past the
    // right edge. Both stay at the frame's top-left corner. Centring leaves (200 - 72) / 2 = 64
    // and (120 - 36) / 2 = 42 points around the picture.
    const Case cases[] = {
        {"content to frame", kFitContentToFrameCmdBoss, PMRect(100, 100, 300, 220), PMRect(100, 100, 300, 220)},
        {"proportionally", kFitContentPropCmdBoss, PMRect(100, 100, 300, 200), PMRect(100, 100, 300, 220)},
        {"fill proportionally", kFillFramePropCmdBoss, PMRect(100, 100, 340, 220), PMRect(100, 100, 300, 220)},
        {"centre", kCenterContentInFrameCmdBoss, PMRect(164, 142, 236, 178), PMRect(100, 100, 300, 220)},
        {"frame to content", kFitFrameToContentCmdBoss, PMRect(100, 100, 172, 136), PMRect(100, 100, 172, 136)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UID f = NewGraphicFrame(PMRect(100, 100, 300, 220));
        UID placed = kInvalidUID;
        ASSERT_EQ(PlaceInto(f, Path("pic.png"), &placed), kSuccess);
        // The frame and its content both name the pair.
        ASSERT_EQ(Fit(c.cmd, c.cmd == kCenterContentInFrameCmdBoss ? placed : f), kSuccess);
        ExpectRectNear(Bounds(placed), c.content);
        ExpectRectNear(Bounds(f), c.frame);
        ExpectRectNear(InnerBounds(placed), PMRect(0, 0, 72, 36));   // scaling is the matrix's
    }
    // The utility runs the same commands.
    const UID f = NewGraphicFrame(PMRect(100, 100, 300, 220));
    UID placed = kInvalidUID;
    ASSERT_EQ(PlaceInto(f, Path("pic.png"), &placed), kSuccess);
    ASSERT_EQ(Utils<IFrameContentUtils>()->FitContentProp(UIDList(UIDRef(doc.db, f))), kSuccess);
    InterfacePtr<ITransform> t(doc.db, placed, IID_ITRANSFORM);
    // Both scales must be the one of the width, 200 / 72. Unequal values would mean that the
    // picture was stretched.
    EXPECT_NEAR(t->GetItemScaleX(), 200.0 / 72, 1e-3);
    EXPECT_NEAR(t->GetItemScaleY(), 200.0 / 72, 1e-3);
    // Position: the top-left corner at the frame's plus an offset.
    InterfacePtr<ICommand> pos(CmdUtils::CreateCommand(kPositionContentCmdBoss));
    InterfacePtr<IPositionContentCmdData> data(pos, IID_IPOSITIONCONTENTCMDDATA);
    ASSERT_TRUE(pos && data);
    // After the proportional fit the picture is 200 x 100, and centring moves it down to (100,
    // 110). The position command must then give (105, 107), which shows that it sets the offset
    // from the frame's corner; adding to the present place would give (105, 117).
    ASSERT_EQ(Fit(kCenterContentInFrameCmdBoss, f), kSuccess);
    data->Set(0, PMPoint(5, 7));
    pos->SetItemList(UIDList(UIDRef(doc.db, f)));
    ASSERT_EQ(CmdUtils::ProcessCommand(pos), kSuccess);
    ExpectRectNear(Bounds(placed), PMRect(105, 107, 305, 207));
    // A locked frame is not fitted to its content.
    ASSERT_EQ(SetLocked(f, true), kSuccess);
    EXPECT_NE(Fit(kFitFrameToContentCmdBoss, f), kSuccess);
    ErrorUtils::PMResetGlobalErrorCode();
    EXPECT_EQ(Bounds(f), PMRect(100, 100, 300, 220));
}

TEST_F(Placement, TransformationsReportRotationAndScaleAndCanBeReset)
{
    UID placed = kInvalidUID;
    ASSERT_EQ(PlaceInto(frame, Path("pic.png"), &placed), kSuccess);
    const UIDList items(UIDRef(doc.db, placed));
    Utils<ITransformUtils> utils;
    // The picture lies at (100, 100) while its inner bounds start at zero, so its matrix holds a
    // translation. The comparison with the identity still finds no difference, because this kind
    // of transform leaves the position out.
    EXPECT_FALSE(utils->TransformDiffers(items, ITransformUtils::kItemTransform, PMMatrix()));
    // Scaled by two the picture is 144 x 72, and the quarter turn makes it 72 wide and 144 high.
    // With its top-left corner kept at (100, 100) the bounds end at (172, 244).
    ASSERT_EQ(utils->SetTransform(items, ITransformUtils::kItemTransform,
                                  PMMatrix::Rotation(90) * PMMatrix::Scaling(2, 2)),
              kSuccess);
    InterfacePtr<ITransform> t(doc.db, placed, IID_ITRANSFORM);
    EXPECT_NEAR(t->GetItemRotationAngle(), 90, 1e-9);
    EXPECT_NEAR(t->GetItemScaleX(), 2, 1e-9);
    EXPECT_NEAR(t->GetItemSkewAngle(), 0, 1e-9);
    // Turned a quarter about its top-left corner, which stays.
    ExpectRectNear(Bounds(placed), PMRect(100, 100, 172, 244));
    EXPECT_TRUE(utils->TransformDiffers(items, ITransformUtils::kItemTransform, PMMatrix()));
    // Setting the identity takes back the rotation and the scale but not the position, so the
    // picture returns to its first bounds and not to the origin.
    ASSERT_EQ(utils->SetTransform(items, ITransformUtils::kItemTransform, PMMatrix()), kSuccess);
    EXPECT_FALSE(utils->TransformDiffers(items, ITransformUtils::kItemTransform, PMMatrix()));
    ExpectRectNear(Bounds(placed), PMRect(100, 100, 172, 136));
    // The frame stays in spread coordinates.
    EXPECT_TRUE(InnerToSpreadMatrix(UIDRef(doc.db, frame)).IsIdentity());
}

TEST_F(Placement, SpreadsLieOnThePasteboardAndItemsMapOntoTheirPage)
{
    // The new page comes onto a spread of its own, which is why the second spread is asked for
    // below.
    ASSERT_NE(host::AddPage(doc), kInvalidUID);
    const UID page2 = host::PageUID(doc, 1);
    InterfacePtr<ISpreadList> spreads(doc, IID_ISPREADLIST);
    const UIDRef spread2(doc.db, spreads->GetNthSpreadUID(1));
    // The second spread lies below the first: pasteboards of 792 + 2 x 72.
    EXPECT_TRUE(InnerToPasteboardMatrix(spread2).Equals(PMMatrix::Translation(0, 936)));
    EXPECT_EQ(InnerToPasteboardMatrix(UIDRef(doc.db, spreads->GetNthSpreadUID(0))), PMMatrix());
    // A page's inner coordinates start at its top-left corner.
    EXPECT_EQ(host::PageBounds(doc, page2), PMRect(0, 0, 612, 792));
    const UID item = host::CreateGraphicFrame(doc, page2, PMRect(10, 20, 110, 70));
    // Invert works in place and returns whether it succeeded, so toPage leads from the pasteboard
    // to the page only after the assertion.
    PMMatrix toPage = InnerToPasteboardMatrix(UIDRef(doc.db, page2));
    ASSERT_TRUE(toPage.Invert());
    // In a product the left matrix applies first: from the item to the pasteboard, then from there
    // to the page. Turning the factors round would give a different mapping.
    const PMMatrix m = InnerToPasteboardMatrix(UIDRef(doc.db, item)) * toPage;
    EXPECT_EQ(m.TransformRect(InnerBounds(item)), PMRect(10, 20, 110, 70));
    // On the pasteboard the same item lies one spread lower: 20 + 936 = 956 and 70 + 936 = 1006.
    EXPECT_EQ(InnerToPasteboardMatrix(UIDRef(doc.db, item)).TransformRect(InnerBounds(item)), PMRect(10, 956, 110, 1006));
    SDKLayoutHelper helper;
    EXPECT_EQ(helper.PageToSpread(UIDRef(doc.db, page2), PMRect(0, 0, 144, 144)), PMRect(0, 0, 144, 144));
}

TEST_F(Placement, LinksAreNormalOutOfDateOrMissingAndUpdateOrRelink)
{
    // The test overwrites and removes the linked file, so it works on a copy and leaves pic.png as
    // it was.
    const std::string file = Path("linked.png");
    std::filesystem::copy_file(Path("pic.png"), file);
    UID placed = kInvalidUID;
    ASSERT_EQ(PlaceInto(frame, file, &placed), kSuccess);
    // Fitting gives the content a scale other than 1. Without it, the later check that an update
    // keeps the scale would prove little.
    ASSERT_EQ(Fit(kFitContentPropCmdBoss, frame), kSuccess);
    InterfacePtr<ILinkManager> manager(doc, IID_ILINKMANAGER);
    UIDList links(doc.db);
    manager->QueryLinksByObjectUID(placed, &links);
    ASSERT_EQ(links.Length(), 1);
    UIDList none(doc.db);
    // The link belongs to the placed graphic, not to the frame around it, so asking for the
    // frame's links finds none.
    manager->QueryLinksByObjectUID(frame, &none);
    EXPECT_EQ(none.Length(), 0);
    const UIDRef link = links.GetRef(0);
    InterfacePtr<ILink> l(link, IID_ILINK);
    InterfacePtr<ILinkResource> res(doc.db, l->GetResource(), IID_ILINKRESOURCE);
    ASSERT_TRUE(l && res);
    EXPECT_TRUE(l->IsUpToDate());
    EXPECT_FALSE(res->IsMissing());
    EXPECT_EQ(res->GetState(), ILinkResource::kAvailable);
    EXPECT_EQ(res->GetLongName().GetUTF8String(), file);
    EXPECT_EQ(res->GetShortName().GetUTF8String(), "linked.png");
    EXPECT_EQ(res->GetURI(), URIUtils::FileToURI(IDFile(file)));
    Utils<ILinkUtils> utils;
    EXPECT_FALSE(utils->CanUpdateLink(link));

    // Out of date: the file changes (half the resolution: twice the size).
    const PMRect before = Bounds(placed);
    ASSERT_TRUE(Render(kPicture, "png16m", 72, file));
    // The access time is left alone and the modification time is set to 1000 seconds after the
    // epoch. The rewrite could otherwise fall so close to the import that the file's time did not
    // visibly change.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    EXPECT_FALSE(l->IsUpToDate());
    EXPECT_TRUE(utils->CanUpdateLink(link));
    // The update keeps the graphic and returns its UID, so references to the item stay valid.
    // Relinking below does the same, even to a picture of another format.
    EXPECT_EQ(utils->UpdateLink(link), placed);
    EXPECT_TRUE(l->IsUpToDate());
    InterfacePtr<IImageItem> image(doc.db, placed, IID_IIMAGEITEM);
    EXPECT_EQ(image->GetPixelWidth(), 72);
    // Same place and scale, so the same bounds for the same page size.
    ExpectRectNear(Bounds(placed), before);

    // Missing.
    std::filesystem::remove(file);
    // The resource looks at the disk when asked: the state changes as soon as the file is gone,
    // without any command. A missing file cannot be updated from, only relinked.
    EXPECT_TRUE(res->IsMissing());
    EXPECT_EQ(res->GetState(), ILinkResource::kMissing);
    EXPECT_FALSE(l->IsUpToDate());
    EXPECT_FALSE(utils->CanUpdateLink(link));

    // Relinked to another picture; not to a PDF (another kind of graphic).
    ASSERT_TRUE(Render(kPicture, "jpeg", 144, Path("other.jpg")));
    const URI jpeg = URIUtils::FileToURI(IDFile(Path("other.jpg")));
    EXPECT_FALSE(utils->CanRelinkLink(link, URIUtils::FileToURI(IDFile(Path("three.pdf")))));
    ASSERT_TRUE(utils->CanRelinkLink(link, jpeg));
    EXPECT_EQ(utils->RelinkLink(link, jpeg), placed);
    EXPECT_EQ(res->GetLongName().GetUTF8String(), Path("other.jpg"));
    EXPECT_EQ(image->GetFormat(), "jpeg");
    EXPECT_TRUE(l->IsUpToDate());
    UIDList all(doc.db);
    manager->GetLinks(&all);
    // Relinking changes the existing link, so the document still holds one and not an old one
    // beside a new one.
    EXPECT_EQ(all.Length(), 1);
}

TEST_F(Placement, ClippingPathsAreTracedOffsetAndStored)
{
    UID placed = kInvalidUID;
    ASSERT_EQ(PlaceInto(frame, Path("pic.png"), &placed), kSuccess);
    // The trace comes in the graphic's inner coordinates, in points and not in pixels: the black
    // rectangle of the fixture gives its four corners, with no repeated closing point.
    const PMPathList traced = Trace(placed);
    ASSERT_EQ(traced.size(), 1u);
    EXPECT_EQ(traced[0].points.size(), 4u);
    EXPECT_EQ(BoundsOfPaths(traced), PMRect(18, 9, 54, 27));

    InterfacePtr<IPathGeometry> scratch(
        static_cast<IPathGeometry*>(CreateObject(kSetPathGeometryCmdBoss, IID_IPATHGEOMETRY)));
    scratch->SetPaths(traced);
    // A negative distance shrinks the path on every side: 18 + 2, 9 + 2, 54 - 2 and 27 - 2 make
    // (20, 11, 52, 25).
    ASSERT_EQ(Utils<IClippingUtils>()->OffsetPaths(scratch, -2), kSuccess);   // an inset of 2
    EXPECT_EQ(scratch->GetPathBoundingBox(), PMRect(20, 11, 52, 25));

    ASSERT_EQ(SetClip(placed, IClipSettings::kDetectEdges, 2), kSuccess);
    ASSERT_EQ(SetPaths(placed, scratch->GetPaths()), kSuccess);
    InterfacePtr<IClipSettings> clip(doc.db, placed, IID_ICLIPSETTINGS);
    InterfacePtr<IPathGeometry> paths(doc.db, placed, IID_IPATHGEOMETRY);
    EXPECT_EQ(clip->GetClipType(), IClipSettings::kDetectEdges);
    EXPECT_EQ(clip->GetInset(), 2);
    EXPECT_TRUE(clip->GetUseHighResImage());
    EXPECT_EQ(paths->GetPathBoundingBox(), PMRect(20, 11, 52, 25));
    // A frame's outline is its rectangle: the paths' bounding box; its
    // content keeps its place.
    InterfacePtr<IPathGeometry> outline(doc.db, frame, IID_IPATHGEOMETRY);
    EXPECT_EQ(outline->GetPathBoundingBox(), PMRect(100, 100, 300, 220));
    InterfacePtr<IGeometry> content(doc.db, placed, IID_IGEOMETRY);
    const PMRect contentBefore = content->GetBounds();
    PMPath moved;
    // This is the frame's rectangle moved 100 points to the left at the same size. The outline
    // follows, while the content must stay where it lies on the spread.
    moved.points = {{0, 100}, {200, 100}, {200, 220}, {0, 220}};
    ASSERT_EQ(SetPaths(frame, {moved}), kSuccess);
    EXPECT_EQ(outline->GetPathBoundingBox(), PMRect(0, 100, 200, 220));
    EXPECT_EQ(content->GetBounds(), contentBefore);
    // Clipping type 0 takes the path away.
    ASSERT_EQ(SetClip(placed, IClipSettings::kNone, 0), kSuccess);
    EXPECT_EQ(paths->GetNumPaths(), 0);

    // The preparation gives a graphic without a path its bounds.
    InterfacePtr<ICommand> prepare(Utils<IClippingUtils>()->CreatePrepareClippingCmd(UIDRef(doc.db, placed)));
    // The clipping type was just set to none, so the graphic has no path at this point. That is
    // the case in which the preparation must supply one.
    ASSERT_TRUE(prepare);
    ASSERT_EQ(CmdUtils::ProcessCommand(prepare), kSuccess);
    EXPECT_EQ(paths->GetPathBoundingBox(), InnerBounds(placed));
}

TEST_F(Placement, TracingFindsHolesOnlyWhenAskedAndPagesGiveTheirBounds)
{
    // A black ring: 36 x 36 with a 12 x 12 hole.
    ASSERT_TRUE(Render("<< /PageSize [72 72] >> setpagedevice 1 setgray 0 0 72 72 rectfill 0 setgray 18 18 36 36 "
                       "rectfill 1 setgray 30 30 12 12 rectfill showpage\n",
                       "png16m", 72, Path("ring.png")));
    UID placed = kInvalidUID;
    ASSERT_EQ(PlaceInto(frame, Path("ring.png"), &placed), kSuccess);
    EXPECT_EQ(Trace(placed, false).size(), 1u);
    // With inside edges asked for, the outer outline comes first and the hole second, so both[1]
    // is the 12 x 12 square from 30 to 42.
    const PMPathList both = Trace(placed, true);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(BoundsOfPaths({both[1]}), PMRect(30, 30, 42, 42));
    UID pdf = kInvalidUID;
    ASSERT_EQ(PlaceInto(NewGraphicFrame(PMRect(0, 0, 10, 10)), Path("three.pdf"), &pdf), kSuccess);
    // A PDF page is not traced along its drawing; the path is the rectangle of the whole page. It
    // is compared in inner coordinates, so the small frame around it has no influence.
    EXPECT_EQ(BoundsOfPaths(Trace(pdf)), InnerBounds(pdf));
}

TEST_F(Placement, LockedFramesRefusePlacingAndThePlaceGunClears)
{
    ASSERT_EQ(SetLocked(frame, true), kSuccess);
    InterfacePtr<ILockPosition> lock(doc.db, frame, IID_ILOCKPOSITION);
    EXPECT_TRUE(lock->IsLocked());
    UID placed = kInvalidUID;
    EXPECT_NE(PlaceInto(frame, Path("pic.png"), &placed), kSuccess);
    ErrorUtils::PMResetGlobalErrorCode();
    EXPECT_EQ(Content(frame), kInvalidUID);
    // Importing and placing are separate steps. The import had succeeded before the lock refused
    // the second step, so the item stays in the gun and not in the frame.
    ASSERT_EQ(Gun(doc)->GetItemCount(), 1);
    const UID waiting = Gun(doc)->GetFirstPlaceGunItemUID();
    // Clearing drops what the gun holds.
    InterfacePtr<ICommand> clear(CmdUtils::CreateCommand(kClearPlaceGunCmdBoss));
    InterfacePtr<IUIDData> data(clear, IID_IUIDDATA);
    ASSERT_TRUE(clear && data);
    data->Set(doc);
    ASSERT_EQ(CmdUtils::ProcessCommand(clear), kSuccess);
    EXPECT_FALSE(Gun(doc)->IsLoaded());
    // Clearing deletes the waiting item from the database. Merely emptying the gun's list would
    // leave an item that nothing refers to.
    EXPECT_FALSE(doc.db->IsValidUID(waiting));
    ASSERT_EQ(SetLocked(frame, false), kSuccess);
    // The same call succeeds once the frame is unlocked, which shows that the lock was what
    // stopped it before.
    EXPECT_EQ(PlaceInto(frame, Path("pic.png"), &placed), kSuccess);
}

TEST_F(Placement, PDFPlacePreferencesLiveOnTheWorkspace)
{
    InterfacePtr<IPDFPlacePrefs> prefs = PDFPrefs();
    ASSERT_TRUE(prefs);
    EXPECT_EQ(prefs->GetPageNumber(), 1);
    EXPECT_EQ(prefs->GetCrop(), kPDFCropCrop);
    EXPECT_TRUE(prefs->GetTransparentBackground());
    prefs->SetCrop(kPDFCropMedia);
    prefs->SetCrop(8);   // not a crop: ignored
    // Pages count from 1, so after setting 0 the number must still read 1.
    prefs->SetPageNumber(0);
    prefs->SetTransparentBackground(0);
    EXPECT_EQ(prefs->GetCrop(), kPDFCropMedia);
    EXPECT_EQ(prefs->GetPageNumber(), 1);
    UID placed = kInvalidUID;
    ASSERT_EQ(PlaceInto(frame, Path("three.pdf"), &placed), kSuccess);
    InterfacePtr<IPDFAttributes> pdf(doc.db, placed, IID_IPDFATTRIBUTES);
    // The placed item carries the crop and the background that were set when it was placed.
    EXPECT_EQ(pdf->GetCrop(), kPDFCropMedia);
    EXPECT_FALSE(pdf->GetTransparentBackground());
}

TEST_F(Placement, SaveAndOpenRoundTripEveryPlacementExactly)
{
    PDFPrefs()->SetPageNumber(3);
    UID pdf = kInvalidUID, pic = kInvalidUID, waiting = kInvalidUID;
    ASSERT_EQ(PlaceInto(frame, Path("three.pdf"), &pdf), kSuccess);
    ASSERT_EQ(Fit(kFitContentPropCmdBoss, frame), kSuccess);
    const UID second = NewGraphicFrame(PMRect(10, 400, 110, 500));
    ASSERT_EQ(PlaceInto(second, Path("pic.png"), &pic), kSuccess);
    // Unequal scales together with a rotation fill the whole matrix, so an entry lost or swapped
    // in the file would show up after opening.
    ASSERT_EQ(Utils<ITransformUtils>()->SetTransform(UIDList(UIDRef(doc.db, pic)), ITransformUtils::kItemTransform,
                                                     PMMatrix::Rotation(30) * PMMatrix::Scaling(1.5, 0.75)),
              kSuccess);
    ASSERT_EQ(SetClip(pic, IClipSettings::kDetectEdges, 1.5), kSuccess);
    ASSERT_EQ(SetPaths(pic, Trace(pic)), kSuccess);
    // The lock comes after the picture is in the frame, because a locked frame refuses placing.
    ASSERT_EQ(SetLocked(second, true), kSuccess);
    ASSERT_EQ(Import(Path("pic.png"), &waiting), kSuccess);
    // Everything to compare is copied out now, since the database behind doc is gone once the
    // document is closed.
    const PMMatrix picMatrix = InnerToParentMatrix(UIDRef(doc.db, pic));
    const PMRect pdfBounds = Bounds(pdf), picBounds = Bounds(pic);
    const PMPathList picPaths = InterfacePtr<IPathGeometry>(doc.db, pic, IID_IPATHGEOMETRY)->GetPaths();

    ASSERT_EQ(host::SaveDocumentAs(doc, FileIn("placed.vdpdoc")), kSuccess);
    ASSERT_EQ(host::CloseDocument(doc), kSuccess);
    UIDRef again;
    ASSERT_EQ(host::OpenDocument(FileIn("placed.vdpdoc"), &again), kSuccess);
    // The helpers read doc, so it must point to the reopened database before they are used. The
    // UIDs need no translation, because they survive saving and opening.
    doc = again;
    EXPECT_EQ(doc.db->GetClass(pdf), kPlacedPDFItemBoss);
    EXPECT_EQ(InterfacePtr<IPDFAttributes>(doc.db, pdf, IID_IPDFATTRIBUTES)->GetPageNumber(), 2);
    EXPECT_EQ(InterfacePtr<ILinkData>(doc.db, pdf, IID_ILINKDATA)->GetPath(), Path("three.pdf"));
    // The comparisons from here on are exact and without tolerance: numbers must come back from
    // the file as the same values.
    EXPECT_EQ(Bounds(pdf), pdfBounds);
    EXPECT_EQ(Bounds(pic), picBounds);
    EXPECT_EQ(InnerToParentMatrix(UIDRef(doc.db, pic)), picMatrix);
    EXPECT_EQ(InterfacePtr<IPathGeometry>(doc.db, pic, IID_IPATHGEOMETRY)->GetPaths(), picPaths);
    EXPECT_EQ(InterfacePtr<IClipSettings>(doc.db, pic, IID_ICLIPSETTINGS)->GetInset(), 1.5);
    EXPECT_TRUE(InterfacePtr<ILockPosition>(doc.db, second, IID_ILOCKPOSITION)->IsLocked());
    EXPECT_EQ(Gun(doc)->GetFirstPlaceGunItemUID(), waiting);
    EXPECT_TRUE(InterfacePtr<ILink>(doc.db, pic, IID_ILINK)->IsUpToDate());
    // Host state is written as readable fields.
    const std::string text = ReadFile(FileIn("placed.vdpdoc").GetPath());
    for (const char* field : {"\"placedContent\"", "\"transform\"", "\"clipSettings\"", "\"paths\"", "\"placeGun\"", "\"lock\""})
        EXPECT_NE(text.find(field), std::string::npos) << field;
    // Saving again writes the same bytes.
    ASSERT_EQ(host::SaveACopy(doc, FileIn("copy.vdpdoc")), kSuccess);
    // Equal bytes mean that opening lost nothing that is written and that the order of the output
    // does not depend on the session.
    EXPECT_EQ(ReadFile(FileIn("copy.vdpdoc").GetPath()), ReadFile(FileIn("placed.vdpdoc").GetPath()));
}

TEST_F(Placement, AnAbortedSequenceTakesEveryPlacingStepBack)
{
    UID first = kInvalidUID;
    ASSERT_EQ(PlaceInto(frame, Path("pic.png"), &first), kSuccess);
    const std::string before = Serialized(doc);
    ICommandSequence* seq = CmdUtils::BeginCommandSequence();
    ASSERT_TRUE(seq);
    UIDList children(doc.db);
    children.Append(first);
    // The picture is deleted first so that the frame is empty for the PDF. The roll-back must
    // therefore bring back a deleted item as well as remove new ones.
    ASSERT_EQ(host::cmds::DeleteItems(children), kSuccess);
    UID placed = kInvalidUID;
    ASSERT_EQ(PlaceInto(frame, Path("three.pdf"), &placed), kSuccess);
    ASSERT_EQ(Fit(kFillFramePropCmdBoss, frame), kSuccess);
    ASSERT_EQ(SetClip(placed, IClipSettings::kDetectEdges, 1), kSuccess);
    ASSERT_EQ(SetLocked(frame, true), kSuccess);
    UID waiting = kInvalidUID;
    ASSERT_EQ(Import(Path("pic.png"), &waiting), kSuccess);
    // Without this check the test would also pass if the steps had changed nothing and there was
    // nothing to take back.
    ASSERT_NE(Serialized(doc), before);
    CmdUtils::AbortCommandSequence(seq);
    ErrorUtils::PMResetGlobalErrorCode();
    EXPECT_EQ(Serialized(doc), before);
    // The deleted picture returns under its old UID, so references taken before the sequence are
    // valid again.
    EXPECT_EQ(Content(frame), first);
    EXPECT_FALSE(Gun(doc)->IsLoaded());
}

TEST_F(Placement, LayoutHelperMakesDocumentsAndPlacesFilesIntoNewFrames)
{
    SDKLayoutHelper helper;
    const UIDRef made = helper.CreateDocument(2, 612, 792, 1, 1, 0);
    ASSERT_TRUE(host::IsOpenDocument(made));
    InterfacePtr<ISpreadList> spreads(made, IID_ISPREADLIST);
    const UIDRef spread(made.db, spreads->GetNthSpreadUID(0));
    const UIDRef layer = helper.GetActiveSpreadLayerRef(spread);
    ASSERT_NE(layer.uid, kInvalidUID);
    const PMRect bounds = helper.PageToSpread(UIDRef(made.db, host::PageUID(made, 0)), PMRect(0, 0, 144, 144));
    const UIDRef empty = helper.CreateRectangleFrame(layer, bounds);
    ASSERT_NE(empty.uid, kInvalidUID);
    EXPECT_TRUE(host::IsGraphicFrame(empty));
    const UIDRef placedFrame = helper.PlaceFileInFrame(IDFile(Path("pic.png")), layer, PMRect(200, 200, 300, 300));
    ASSERT_NE(placedFrame.uid, kInvalidUID);
    InterfacePtr<IHierarchy> h(placedFrame, IID_IHIERARCHY);
    const UIDRef content(made.db, h->GetChildUID(0));
    EXPECT_EQ(made.db->GetClass(content.uid), kImageItemBoss);
    // The search goes from the content to the frame that holds it. A frame yields itself, and a
    // layer, which lies in no frame, yields an invalid reference.
    EXPECT_EQ(SnpGraphicHelper::GetGraphicFrame(content), placedFrame);
    EXPECT_EQ(SnpGraphicHelper::GetGraphicFrame(placedFrame), placedFrame);
    EXPECT_EQ(SnpGraphicHelper::GetGraphicFrame(layer).uid, kInvalidUID);
    // A file that cannot be placed leaves no frame behind.
    WriteFile(Path("bad.jpg"), "\xFF\xD8\xFF");
    // The helper makes the frame as well as placing the file, so a failed import must also take
    // the frame back. The serialized document shows whether it did.
    const std::string before = host::SerializeDocument(*static_cast<host::Database*>(made.db));
    EXPECT_EQ(helper.PlaceFileInFrame(IDFile(Path("bad.jpg")), layer, PMRect(0, 0, 9, 9)).uid, kInvalidUID);
    ErrorUtils::PMResetGlobalErrorCode();
    EXPECT_EQ(host::SerializeDocument(*static_cast<host::Database*>(made.db)), before);
    EXPECT_EQ(helper.CloseDocument(made, 0, 0, 0, 1), kSuccess);
    EXPECT_FALSE(host::IsOpenDocument(made));
    // A second close must report an error, since the document is no longer open.
    EXPECT_NE(helper.CloseDocument(made, 0, 0, 0, 1), kSuccess);
}

TEST(PlacementURI, FilesAndURIsConvertBothWays)
{
    const IDFile file("/tmp/a folder/Grüße #1.png");
    const URI uri = URIUtils::FileToURI(file);
    // Each byte of the UTF-8 name outside the plain characters is escaped by itself, so ü becomes
    // %C3%BC and ß becomes %C3%9F. The # must be escaped too, or it would begin a fragment, while
    // the slashes stay.
    EXPECT_EQ(uri.GetURI(), "file:///tmp/a%20folder/Gr%C3%BC%C3%9Fe%20%231.png");
    IDFile back;
    ASSERT_TRUE(URIUtils::URIToFile(uri, &back));
    EXPECT_EQ(back, file);
    // Refused are another scheme, a URI without an absolute path, an escape cut short and an
    // escaped zero byte, which would end the path early in C calls.
    for (const char* bad : {"http://x/y.png", "file://relative", "file:///a%2", "file:///a%00b", ""})
        EXPECT_FALSE(URIUtils::URIToFile(URI(bad), &back)) << bad;
}

TEST(PlacementMatrix, ComposesInvertsAndDecomposes)
{
    // The scaling applies first, then the rotation, then the translation. Only in this order do
    // the parts read back as 2, 3, 30 and no skew; unequal scales applied after a rotation would
    // shear.
    const PMMatrix m = PMMatrix::Scaling(2, 3) * PMMatrix::Rotation(30) * PMMatrix::Translation(5, -7);
    EXPECT_NEAR(m.GetXScale(), 2, 1e-12);
    EXPECT_NEAR(m.GetYScale(), 3, 1e-12);
    EXPECT_NEAR(m.GetRotationAngle(), 30, 1e-12);
    EXPECT_NEAR(m.GetSkewAngle(), 0, 1e-12);
    const PMPoint p = m.Transform({4, 9});
    const PMPoint back = m.Inverse().Transform(p);
    EXPECT_NEAR(back.x, 4, 1e-12);
    EXPECT_NEAR(back.y, 9, 1e-12);
    // The y scale is zero, so the determinant is 1 x 0 - 0 x 0 = 0 and there is no inverse. Invert
    // reports this by returning false.
    PMMatrix flat(1, 0, 0, 0, 0, 0);
    EXPECT_FALSE(flat.Invert());
    EXPECT_EQ(PMMatrix::Translation(1, 2).TransformRect(PMRect(0, 0, 3, 4)), PMRect(1, 2, 4, 6));
}

}  // namespace
