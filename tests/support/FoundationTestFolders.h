// A private host folder layout for one test: an application package, its
// Plug-Ins folder beside it, a roaming folder and a temporary folder under a
// fresh directory that is removed afterwards. Also registers the engine's
// string table and starts every test with an empty alert log and the alert
// state reset.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/BaseFolder.h"
#include "engine/shell/Alerts.h"
#include "engine/shell/EngineStrings.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/HostFolders.h"
#include "platform/sdk/StringTables.h"
#include "tests/support/TempFolder.h"

namespace foundation_test {

namespace fs = std::filesystem;

inline void RegisterEngineStrings()
{
    size_t count = 0;
    const StringTableEntry* table = GetEngineStringTable(&count);
    StringTables::Register(table, count);
}

inline void WriteFile(const fs::path& p, const std::string& bytes) { test_support::WriteFileInFolders(p, bytes); }

inline std::string ReadFile(const fs::path& p) { return test_support::ReadFileBytes(p); }

class FoundationFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = test_support::FreshTestFolder("e2");
        test_support::SetUpHostFolders(root);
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
        test_support::TearDownHostFolders(root);
    }

    fs::path PlugInsMakerFolder() const { return root / "Plug-Ins" / "Tarnell"; }
    fs::path RoamingMakerFolder() const { return root / "Roaming" / "Tarnell"; }

    fs::path root;
};

}   // namespace foundation_test
