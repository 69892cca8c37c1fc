// The host stand-in started in the test's process with a fresh document and
// an empty graphic frame on its first page, for the engine's placing,
// clipping and geometry helpers linked into the test. The fixture files are
// those of fixtures/ (see its README); tests that change a file work on a
// copy in the test's own folder.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/host/Host.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/IClipSettings.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IGeometry.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IPDFPlacePrefs.h"
#include "platform/sdk/IPlaceGun.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/ISpreadList.h"
#include "platform/sdk/IWorkspace.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/SDKLayoutHelper.h"

namespace placement_test {

namespace fs = std::filesystem;

inline fs::path Fixture(const char* name)
{
    return fs::path(VDP_SOURCE_DIR) / "engine" / "pages" / "tests" / "fixtures" / name;
}

class PlacementHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        base = fs::temp_directory_path() / ("g2-place-" + std::to_string(getpid()) + "-" + name);
        fs::remove_all(base);
        fs::create_directories(base / "files");
        fs::create_directories(base / "no-plug-ins");
        HostConfig config;
        config.base = base.string();
        config.pluginFolders = {(base / "no-plug-ins").string()};
        config.virtualClock = true;
        std::string error;
        ASSERT_TRUE(host.Start(config, &error)) << error;
        doc = layout.CreateDocument(0, 612, 792, 2, 1, 0);
        ASSERT_NE(doc.db, nullptr);
        db = doc.db;
        frame = NewFrame(0, PMRect(0, 0, 144, 144));
        ASSERT_NE(frame, kInvalidUID);
    }

    void TearDown() override
    {
        host.Stop();
        std::error_code ec;
        fs::remove_all(base, ec);
    }

    UIDRef Spread(int32 index)
    {
        InterfacePtr<ISpreadList> spreads(doc, IID_ISPREADLIST);
        return UIDRef(db, spreads->GetNthSpreadUID(index));
    }
    UIDRef Page(int32 pageIndex)
    {
        InterfacePtr<ISpread> spread(Spread(pageIndex), IID_ISPREAD);
        return UIDRef(db, spread->GetNthPageUID(0));
    }
    // A graphic frame on the page (one page per spread), bounds in the page's
    // coordinates.
    UID NewFrame(int32 pageIndex, const PMRect& onPage)
    {
        const UIDRef layer = layout.GetActiveSpreadLayerRef(Spread(pageIndex));
        return layout.CreateRectangleFrame(layer, layout.PageToSpread(Page(pageIndex), onPage)).uid;
    }
    UID NewTextFrame(const PMRect& onPage)
    {
        const UIDRef layer = layout.GetActiveSpreadLayerRef(Spread(0));
        return layout.CreateTextFrame(layer, layout.PageToSpread(Page(0), onPage)).uid;
    }

    // A copy of a fixture in the test's folder.
    IDFile Copy(const char* fixture, const std::string& as)
    {
        const fs::path to = base / "files" / as;
        fs::copy_file(Fixture(fixture), to, fs::copy_options::overwrite_existing);
        return IDFile(to.string());
    }
    IDFile FixtureFile(const char* name) { return IDFile(Fixture(name).string()); }
    // The first `keep` bytes of a fixture.
    IDFile Truncated(const char* fixture, size_t keep, const std::string& as)
    {
        std::ifstream in(Fixture(fixture), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const fs::path to = base / "files" / as;
        std::ofstream(to, std::ios::binary) << bytes.substr(0, keep);
        return IDFile(to.string());
    }

    int32 ChildCount(UID item)
    {
        InterfacePtr<IHierarchy> h(db, item, IID_IHIERARCHY);
        return h ? h->GetChildCount() : -1;
    }
    UID Child(UID item, int32 index = 0)
    {
        InterfacePtr<IHierarchy> h(db, item, IID_IHIERARCHY);
        return h ? h->GetChildUID(index) : kInvalidUID;
    }
    PMRect Bounds(UID item)
    {
        InterfacePtr<IGeometry> g(db, item, IID_IGEOMETRY);
        return g ? g->GetBounds() : PMRect();
    }
    // The item's bounds relative to the frame's top-left corner.
    PMRect InFrame(UID item, UID frameUID)
    {
        PMRect r = Bounds(item);
        const PMRect f = Bounds(frameUID);
        r.MoveRel(-f.left, -f.top);
        return r;
    }
    int32 PlaceGunCount()
    {
        InterfacePtr<IPlaceGun> gun(db, db->GetRootUID(), IID_IPLACEGUN);
        return gun ? gun->GetItemCount() : -1;
    }
    InterfacePtr<IPDFPlacePrefs> PlacePrefs()
    {
        InterfacePtr<IWorkspace> workspace(GetExecutionContextSession()->QueryWorkspace());
        return InterfacePtr<IPDFPlacePrefs>(workspace.get(), IID_IPDFPLACEPREFS);
    }

    fs::path base;
    Host host;
    SDKLayoutHelper layout;
    UIDRef doc;
    IDataBase* db = nullptr;
    UID frame = kInvalidUID;
};

inline void ExpectRect(const PMRect& got, const PMRect& want, double tolerance = 1e-6)
{
    EXPECT_NEAR(got.left, want.left, tolerance);
    EXPECT_NEAR(got.top, want.top, tolerance);
    EXPECT_NEAR(got.right, want.right, tolerance);
    EXPECT_NEAR(got.bottom, want.bottom, tolerance);
}

}  // namespace placement_test
