// The placing host of the engine's page tests (see PlacementTestSupport.h).
#include "tests/support/PlacementTestSupport.h"

namespace placement_test {

fs::path Fixture(const char* name)
{
    return fs::path(VDP_SOURCE_DIR) / "engine" / "pages" / "tests" / "fixtures" / name;
}

void PlacementHost::SetUp()
{
    HostFixture::SetUp();
    fs::create_directories(root / "files");
    ASSERT_TRUE(StartHost({}, {}));
    doc = layout.CreateDocument(0, 612, 792, 2, 1, 0);
    ASSERT_NE(doc.db, nullptr);
    db = doc.db;
    frame = NewFrame(0, PMRect(0, 0, 144, 144));
    ASSERT_NE(frame, kInvalidUID);
}

UIDRef PlacementHost::Spread(int32 index)
{
    InterfacePtr<ISpreadList> spreads(doc, IID_ISPREADLIST);
    return UIDRef(db, spreads->GetNthSpreadUID(index));
}

UIDRef PlacementHost::Page(int32 pageIndex)
{
    InterfacePtr<ISpread> spread(Spread(pageIndex), IID_ISPREAD);
    return UIDRef(db, spread->GetNthPageUID(0));
}

UID PlacementHost::NewFrame(int32 pageIndex, const PMRect& onPage)
{
    const UIDRef layer = layout.GetActiveSpreadLayerRef(Spread(pageIndex));
    return layout.CreateRectangleFrame(layer, layout.PageToSpread(Page(pageIndex), onPage)).uid;
}

UID PlacementHost::NewTextFrame(const PMRect& onPage)
{
    const UIDRef layer = layout.GetActiveSpreadLayerRef(Spread(0));
    return layout.CreateTextFrame(layer, layout.PageToSpread(Page(0), onPage)).uid;
}

IDFile PlacementHost::Copy(const char* fixture, const std::string& as)
{
    const fs::path to = root / "files" / as;
    fs::copy_file(Fixture(fixture), to, fs::copy_options::overwrite_existing);
    return IDFile(to.string());
}

IDFile PlacementHost::Truncated(const char* fixture, size_t keep, const std::string& as)
{
    const fs::path to = root / "files" / as;
    test_support::WriteFileBytes(to, test_support::ReadFileBytes(Fixture(fixture)).substr(0, keep));
    return IDFile(to.string());
}

int32 PlacementHost::ChildCount(UID item)
{
    InterfacePtr<IHierarchy> h(db, item, IID_IHIERARCHY);
    return h ? h->GetChildCount() : -1;
}

UID PlacementHost::Child(UID item, int32 index)
{
    InterfacePtr<IHierarchy> h(db, item, IID_IHIERARCHY);
    return h ? h->GetChildUID(index) : kInvalidUID;
}

PMRect PlacementHost::Bounds(UID item)
{
    InterfacePtr<IGeometry> g(db, item, IID_IGEOMETRY);
    return g ? g->GetBounds() : PMRect();
}

PMRect PlacementHost::InFrame(UID item, UID frameUID)
{
    PMRect r = Bounds(item);
    const PMRect f = Bounds(frameUID);
    r.MoveRel(-f.left, -f.top);
    return r;
}

int32 PlacementHost::PlaceGunCount()
{
    InterfacePtr<IPlaceGun> gun(db, db->GetRootUID(), IID_IPLACEGUN);
    return gun ? gun->GetItemCount() : -1;
}

InterfacePtr<IPDFPlacePrefs> PlacementHost::PlacePrefs()
{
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

}  // namespace placement_test
