// Temporary folders for tests: a fresh folder per test, named after the test
// and removed afterwards, a private host folder layout inside it, and
// whole-file reads and writes. Every fixture of tests/support/ builds on it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace test_support {

namespace fs = std::filesystem;

// The running test as Suite.Test; the '/' of parameterised names becomes '_'.
std::string CurrentTestName();

// <temp>/<name>-<pid>, emptied and made.
fs::path FreshFolder(const std::string& name);

// <temp>/<prefix>-<pid>-<Suite.Test>, emptied and made. The prefix keeps the
// test programs that run side by side apart.
fs::path FreshTestFolder(const std::string& prefix);

// Removes a folder with everything in it; a missing folder is no error.
void RemoveFolder(const fs::path& folder);

// An application package with its Plug-Ins folder beside it, a roaming and a
// temporary folder, all under root, given to the host as its folders.
// (Links the common code: the Plug-Ins config folder is switched off.)
void SetUpHostFolders(const fs::path& root);
void TearDownHostFolders(const fs::path& root);

void WriteFileBytes(const fs::path& p, const std::string& bytes);
// The same, making the folders on the way first.
void WriteFileInFolders(const fs::path& p, const std::string& bytes);
std::string ReadFileBytes(const fs::path& p);

}   // namespace test_support
