// Fixture documents (see FixtureDocuments.h).
#include "tests/support/FixtureDocuments.h"

#include "platform/sdk/IGeometry.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IPlaceGun.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/ISpreadList.h"
#include "platform/sdk/IWorkspace.h"

namespace test_support {

std::filesystem::path PagesFixture(const char* name)
{
    return std::filesystem::path(VDP_SOURCE_DIR) / "engine" / "pages" / "tests" / "fixtures" / name;
}

::testing::AssertionResult HostDocument::NewHostDocument(int32 pages)
{
    host::NewDocumentOptions options;
    options.pageCount = pages;
    std::string why;
    if (host::NewDocument(&doc, options, &why) != kSuccess)
        return ::testing::AssertionFailure() << "no new document: " << why;
    // db and document are both derived from doc, so they are filled only once the host has made
    // it; a failed call returns above and leaves them as they were.
    db = doc.db;
    document = InterfacePtr<IDocument>(host::QueryDocument(doc));
    if (!document)
        return ::testing::AssertionFailure() << "the new document has no IDocument";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult LayoutDocument::NewLayoutDocument()
{
    // The page size is in points, 72 to the inch: 612 / 72 = 8.5 and 792 / 72 = 11 inches.
    doc = layout.CreateDocument(0, 612, 792, 2, 1, 0);
    db = doc.db;
    if (!db)
        return ::testing::AssertionFailure() << "the layout helper made no document";
    // NewFrame reaches the page through doc and db, so both must be set before this call.
    frame = NewFrame(0, PMRect(0, 0, 144, 144));
    if (frame == kInvalidUID)
        return ::testing::AssertionFailure() << "no frame on the first page";
    return ::testing::AssertionSuccess();
}

UIDRef LayoutDocument::Spread(int32 index)
{
    InterfacePtr<ISpreadList> spreads(doc, IID_ISPREADLIST);
    return UIDRef(db, spreads->GetNthSpreadUID(index));
}

// The page index serves as the spread index, and page 0 of that spread is taken. This holds only
// while the document has one page per spread: index 1 means the sole page of the second spread.
UIDRef LayoutDocument::Page(int32 pageIndex)
{
    InterfacePtr<ISpread> spread(Spread(pageIndex), IID_ISPREAD);
    return UIDRef(db, spread->GetNthPageUID(0));
}

UID LayoutDocument::NewFrame(int32 pageIndex, const PMRect& onPage)
{
    // The frame is created in spread coordinates, so the page's bounds are converted first; layer
    // and page must come from the same spread for the frame to land where asked.
    const UIDRef layer = layout.GetActiveSpreadLayerRef(Spread(pageIndex));
    return layout.CreateRectangleFrame(layer, layout.PageToSpread(Page(pageIndex), onPage)).uid;
}

UID LayoutDocument::NewTextFrame(const PMRect& onPage)
{
    const UIDRef layer = layout.GetActiveSpreadLayerRef(Spread(0));
    return layout.CreateTextFrame(layer, layout.PageToSpread(Page(0), onPage)).uid;
}

// Returns -1 for an item without a hierarchy, which keeps it apart from an item that has one but
// holds no children (0).
int32 LayoutDocument::ChildCount(UID item)
{
    InterfacePtr<IHierarchy> h(db, item, IID_IHIERARCHY);
    return h ? h->GetChildCount() : -1;
}

UID LayoutDocument::Child(UID item, int32 index)
{
    InterfacePtr<IHierarchy> h(db, item, IID_IHIERARCHY);
    // The range is checked before the child is asked for: with two children, index 2 or -1 gives
    // kInvalidUID.
    return h && index >= 0 && index < h->GetChildCount() ? h->GetChildUID(index) : kInvalidUID;
}

PMRect LayoutDocument::Bounds(UID item)
{
    InterfacePtr<IGeometry> g(db, item, IID_IGEOMETRY);
    return g ? g->GetBounds() : PMRect();
}

PMRect LayoutDocument::InFrame(UID item, UID frameUID)
{
    PMRect r = Bounds(item);
    const PMRect f = Bounds(frameUID);
    // Moves the item by the negated frame corner and keeps its size: an item at left 100, top 50
    // in a frame at left 80, top 40 comes out at left 20, top 10.
    r.MoveRel(-f.left, -f.top);
    return r;
}

int32 LayoutDocument::PlaceGunCount()
{
    InterfacePtr<IPlaceGun> gun(db, db->GetRootUID(), IID_IPLACEGUN);
    return gun ? gun->GetItemCount() : -1;
}

InterfacePtr<IPDFPlacePrefs> LayoutDocument::PlacePrefs()
{
    // These settings belong to the session's workspace, not to doc, so a change made through them
    // is not confined to this document.
    InterfacePtr<IWorkspace> workspace(GetExecutionContextSession()->QueryWorkspace());
    return InterfacePtr<IPDFPlacePrefs>(workspace.get(), IID_IPDFPLACEPREFS);
}

void ExpectRect(const PMRect& got, const PMRect& want, double tolerance)
{
    EXPECT_NEAR(got.left, want.left, tolerance);
    EXPECT_NEAR(got.top, want.top, tolerance);
    EXPECT_NEAR(got.right, want.right, tolerance);
    EXPECT_NEAR(got.bottom, want.bottom, tolerance);
}

}   // namespace test_support
