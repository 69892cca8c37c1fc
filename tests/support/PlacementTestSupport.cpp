// The placing host of the engine's page tests (see PlacementTestSupport.h).
#include "tests/support/PlacementTestSupport.h"

namespace placement_test {

// Starts a host without plug-ins and a new layout document for each test, and hands tests private
// copies of fixtures under root/files, the folder SetUp makes before either copying method can
// write there.
void PlacementHost::SetUp()
{
    HostFixture::SetUp();
    fs::create_directories(root / "files");
    ASSERT_TRUE(StartHost({}, {}));
    ASSERT_TRUE(NewLayoutDocument());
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
    // A keep beyond the fixture's size copies the whole file.
    test_support::WriteFileBytes(to, test_support::ReadFileBytes(Fixture(fixture)).substr(0, keep));
    return IDFile(to.string());
}

}  // namespace placement_test
