// The host stand-in started in the test's process with no plug-ins, a fresh
// document and an empty graphic frame on its first page, for the engine's
// placing, clipping and geometry helpers linked into the test. The fixture
// files are those of engine/pages/tests/fixtures/ (see its README); tests
// that change a file work on a copy in the test's own folder.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/sdk/CmdUtils.h"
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
#include "tests/support/FixtureDocuments.h"
#include "tests/support/HostFixture.h"

namespace placement_test {

namespace fs = std::filesystem;

inline fs::path Fixture(const char* name) { return test_support::PagesFixture(name); }

class PlacementHost : public test_support::HostFixture, public test_support::LayoutDocument {
protected:
    PlacementHost() : HostFixture("g2-place") {}
    void SetUp() override;

    // A copy of a fixture in the test's folder.
    IDFile Copy(const char* fixture, const std::string& as);
    IDFile FixtureFile(const char* name) { return IDFile(Fixture(name).string()); }
    // The first `keep` bytes of a fixture.
    IDFile Truncated(const char* fixture, size_t keep, const std::string& as);

    const fs::path& base = root;
};

using test_support::ExpectRect;

}  // namespace placement_test
