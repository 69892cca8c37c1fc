// A private host folder layout for one test: an application package, its
// Plug-Ins folder beside it, a roaming folder and a temporary folder under a
// fresh directory that is removed afterwards. Also registers the engine's
// string table and starts every test with an empty alert log and the alert
// state reset.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/BaseFolder.h"
#include "engine/foundation/Alerts.h"
#include "engine/foundation/EngineStrings.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/HostFolders.h"
#include "platform/sdk/StringTables.h"

namespace foundation_test {

namespace fs = std::filesystem;

inline void RegisterEngineStrings()
{
    size_t count = 0;
    const StringTableEntry* table = GetEngineStringTable(&count);
    StringTables::Register(table, count);
}

inline void WriteFile(const fs::path& p, const std::string& bytes)
{
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FoundationFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name) {
            if (c == '/')
                c = '_';
        }
        root = fs::temp_directory_path() / ("e2-" + std::to_string(getpid()) + "-" + name);
        fs::remove_all(root);
        fs::create_directories(root / "Host.app");
        fs::create_directories(root / "Roaming");
        fs::create_directories(root / "Temp");
        HostFolders::Set((root / "Host.app").string(), (root / "Plug-Ins").string(), (root / "Roaming").string(),
                         (root / "Temp").string());
        SetUsePlugInsConfigFolder(0);
        RegisterEngineStrings();
        AlertLog::SetEchoToStderr(false);
        AlertLog::SetQuestionAnswer(1);
        AlertLog::Clear();
        CAlert::SetShowAlerts(1);
        ResetAlertState();
    }

    void TearDown() override
    {
        ResetAlertState();
        SetUsePlugInsConfigFolder(0);
        AlertLog::Clear();
        HostFolders::Reset();
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    fs::path PlugInsMakerFolder() const { return root / "Plug-Ins" / "Tarnell"; }
    fs::path RoamingMakerFolder() const { return root / "Roaming" / "Tarnell"; }

    fs::path root;
};

}   // namespace foundation_test
