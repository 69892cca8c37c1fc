// The base-folder rule every plug-in compiles in: the maker's folder beside
// the plug-ins when it holds a Config folder, else the roaming folder's.
#include "common/BaseFolder.h"

#include <gtest/gtest.h>

#include "engine/shell/Folders.h"
#include "tests/support/FoundationTestFolders.h"

namespace {

using namespace foundation_test;

// Lays out folder trees on disk and checks which folder the base-folder functions then answer.
// DetectPlugInsConfigFolder looks at the disk and the queries go by what it found, so every case
// arranges its files first, then detects, then asks.
class BaseFolder : public FoundationFolders {};

TEST_F(BaseFolder, FollowsTheConfigFolderBesideThePlugIns)
{
    for (bool withConfig : {false, true}) {
        SCOPED_TRACE(withConfig ? "with Config" : "without Config");
        std::error_code ec;
        // Clears what an earlier pass left, and the error_code overload reports a failure in ec
        // instead of throwing.
        fs::remove_all(root / "Plug-Ins", ec);
        if (withConfig)
            fs::create_directories(PlugInsMakerFolder() / "Config");
        DetectPlugInsConfigFolder();
        EXPECT_EQ(GetUsePlugInsConfigFolder(), withConfig ? 1 : 0);

        IDFile base, maker, options;
        GetBaseFolder(&base);
        GetPlugInsMakerFolder(&maker);
        GetCommonOptionsFolder(&options);
        EXPECT_EQ(base.GetPath(), (withConfig ? PlugInsMakerFolder() : RoamingMakerFolder()).string());
        // Only the base folder switches between the passes; the maker and options folders stay
        // beside the plug-ins either way.
        EXPECT_EQ(maker.GetPath(), PlugInsMakerFolder().string());
        EXPECT_EQ(options.GetPath(), (PlugInsMakerFolder() / "Options" / "Common").string());
        EXPECT_FALSE(fs::exists(RoamingMakerFolder()));   // nothing is created
    }
}

TEST_F(BaseFolder, AConfigFileIsNoConfigFolder)
{
    // The name exists but is a plain file, so a mere existence check would wrongly answer 1.
    WriteFile(PlugInsMakerFolder() / "Config", "not a folder");
    DetectPlugInsConfigFolder();
    EXPECT_EQ(GetUsePlugInsConfigFolder(), 0);
}

}   // namespace
