// Temporary folders and whole files for tests (see TempFolder.h).
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace test_support {

// Builds folder names from the process id and the running test, so that programs and tests side by
// side do not share a folder, and reads and writes files as raw bytes. Both Fresh functions delete
// what an earlier process with the same id left before making the folder.
std::string CurrentTestName()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Outside a running test, as in suite-wide set-up, there is no test info.
    if (!info)
        return "no-test";
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
        if (c == '/')
            c = '_';
    }
    return name;
}

fs::path FreshFolder(const std::string& name)
{
    const fs::path folder = fs::temp_directory_path() / (name + "-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

fs::path FreshTestFolder(const std::string& prefix)
{
    const fs::path folder = fs::temp_directory_path() / (prefix + "-" + std::to_string(getpid()) + "-" + CurrentTestName());
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

void RemoveFolder(const fs::path& folder)
{
    // With an error code, remove_all reports failure there instead of throwing, so clean-up goes
    // on.
    std::error_code ec;
    fs::remove_all(folder, ec);
}

void WriteFileBytes(const fs::path& p, const std::string& bytes)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

void WriteFileInFolders(const fs::path& p, const std::string& bytes)
{
    fs::create_directories(p.parent_path());
    WriteFileBytes(p, bytes);
}

std::string ReadFileBytes(const fs::path& p)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}   // namespace test_support
