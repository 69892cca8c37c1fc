// The private host folder layout of TempFolder.h. Apart from TempFolder.cpp
// because it calls the common code, which the platform's tests do not link.
#include "common/BaseFolder.h"
#include "platform/sdk/HostFolders.h"
#include "tests/support/TempFolder.h"

namespace test_support {

void SetUpHostFolders(const fs::path& root)
{
    fs::create_directories(root / "Host.app");
    fs::create_directories(root / "Roaming");
    fs::create_directories(root / "Temp");
    HostFolders::Set((root / "Host.app").string(), (root / "Plug-Ins").string(), (root / "Roaming").string(),
                     (root / "Temp").string());
    SetUsePlugInsConfigFolder(0);
}

void TearDownHostFolders(const fs::path& root)
{
    SetUsePlugInsConfigFolder(0);
    HostFolders::Reset();
    RemoveFolder(root);
}

}   // namespace test_support
