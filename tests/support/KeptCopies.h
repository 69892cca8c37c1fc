// The copies the plug-ins keep of a settings file they could not use (see
// common/SettingsFile.h), as tests look for them: beside the file, named
// after it, and said in one alert that names the copy.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

// The kept copies of file, by name.
std::vector<std::filesystem::path> KeptCopies(const std::filesystem::path& file);

// The alert text that says file was replaced and kept as kept.
std::string KeptCopyNote(const std::filesystem::path& file, const std::filesystem::path& kept);

// The alert text that says something that is no file is in file's place.
std::string NotAFileNote(const std::filesystem::path& file);

// Expects one kept copy of file that holds bytes, and one alert that names
// it; removes the copy, so that the next case starts without one.
void ExpectKeptOnce(const std::filesystem::path& file, const std::string& bytes);

}   // namespace test_support
