// For the engine's unit tests, which link the engine's objects: a private
// host folder layout for one test (an application package, its Plug-Ins
// folder beside it, a roaming folder and a temporary folder under a fresh
// directory that is removed afterwards), the engine's string table, and the
// alert state reset. Links the engine: only tests that link its objects
// may use what this header declares.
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

void RegisterEngineStrings();

// The engine's strings registered, alerts recorded and shown, questions
// answering the first button, and the engine's alert state reset.
void ResetEngineAlerts();

inline void WriteFile(const fs::path& p, const std::string& bytes) { test_support::WriteFileInFolders(p, bytes); }

inline std::string ReadFile(const fs::path& p) { return test_support::ReadFileBytes(p); }

class FoundationFolders : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    fs::path PlugInsMakerFolder() const { return root / "Plug-Ins" / "Tarnell"; }
    fs::path RoamingMakerFolder() const { return root / "Roaming" / "Tarnell"; }

    fs::path root;
};

}   // namespace foundation_test
