// A fresh folder per test for the data-source tests, removed afterwards, and
// small file helpers.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/TempFolder.h"

namespace datasources_test {

namespace fs = std::filesystem;

inline void WriteBytes(const fs::path& p, const std::string& bytes) { test_support::WriteFileBytes(p, bytes); }

inline std::string ReadBytes(const fs::path& p) { return test_support::ReadFileBytes(p); }

class TestFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = test_support::FreshTestFolder("d2");
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    std::string Path(const std::string& name) const { return (root / name).string(); }

    fs::path root;
};

}   // namespace datasources_test
