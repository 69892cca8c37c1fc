// A fresh folder per test, named after the test and removed afterwards, a
// private host folder layout inside it, and whole-file reads and writes.
// Shared by the tests' fixtures so that each need not build its own.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/BaseFolder.h"
#include "platform/sdk/HostFolders.h"

namespace test_support {

namespace fs = std::filesystem;

// prefix-pid-Suite.Test under the system's temporary folder, emptied. The
// prefix keeps the test programs that run side by side apart.
inline fs::path FreshTestFolder(const std::string& prefix)
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
        if (c == '/')
            c = '_';
    }
    fs::path root = fs::temp_directory_path() / (prefix + "-" + std::to_string(getpid()) + "-" + name);
    fs::remove_all(root);
    return root;
}

// An application package with its Plug-Ins folder beside it, a roaming and a
// temporary folder, all under root, given to the host as its folders.
inline void SetUpHostFolders(const fs::path& root)
{
    fs::create_directories(root / "Host.app");
    fs::create_directories(root / "Roaming");
    fs::create_directories(root / "Temp");
    HostFolders::Set((root / "Host.app").string(), (root / "Plug-Ins").string(), (root / "Roaming").string(),
                     (root / "Temp").string());
    SetUsePlugInsConfigFolder(0);
}

inline void TearDownHostFolders(const fs::path& root)
{
    HostFolders::Reset();
    std::error_code ec;
    fs::remove_all(root, ec);
}

inline void WriteFileBytes(const fs::path& p, const std::string& bytes)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The same, making the folders on the way first.
inline void WriteFileInFolders(const fs::path& p, const std::string& bytes)
{
    fs::create_directories(p.parent_path());
    WriteFileBytes(p, bytes);
}

inline std::string ReadFileBytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}   // namespace test_support
