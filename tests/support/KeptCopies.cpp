// Kept copies of settings files (see KeptCopies.h).
#include "tests/support/KeptCopies.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/sdk/CAlert.h"
#include "tests/support/TempFolder.h"

namespace test_support {

std::vector<fs::path> KeptCopies(const fs::path& file)
{
    std::vector<fs::path> kept;
    // For a file "Vellanix.prf" the prefix is "Vellanix.prf.unreadable-"; a name counts only when
    // it begins with it, so the settings file itself is not listed.
    const std::string prefix = file.filename().string() + ".unreadable-";
    std::error_code ec;
    // With ec given, a folder that cannot be opened yields an empty list instead of an exception.
    for (const fs::directory_entry& e : fs::directory_iterator(file.parent_path(), ec))
        if (e.path().filename().string().rfind(prefix, 0) == 0)
            kept.push_back(e.path());
    // Directory iteration has no defined order; sorting makes the result repeatable.
    std::sort(kept.begin(), kept.end());
    return kept;
}

// ExpectKeptOnce compares this text with the alert for equality, so its wording must match the
// plug-ins' message to the letter.
std::string KeptCopyNote(const fs::path& file, const fs::path& kept)
{
    return "The settings file \"" + file.string() + "\" could not be used and is replaced by the defaults; it is kept as \"" +
           kept.string() + "\".";
}

std::string NotAFileNote(const fs::path& file)
{
    return "The settings file \"" + file.string() +
           "\" is not a file and cannot be used; the defaults are used and it is left as it is.";
}

void ExpectKeptOnce(const fs::path& file, const std::string& bytes)
{
    const std::vector<fs::path> kept = KeptCopies(file);
    // The fatal check leaves the function before kept[0] is read from an empty list.
    ASSERT_EQ(kept.size(), 1u) << "one copy of " << file;
    EXPECT_EQ(ReadFileBytes(kept[0]), bytes);
    const std::string note = KeptCopyNote(file, kept[0]);
    const auto& records = AlertLog::Records();
    EXPECT_EQ(std::count_if(records.begin(), records.end(), [&](const AlertRecord& a) { return a.text == note; }), 1)
        << note;
    fs::remove(kept[0]);
}

}   // namespace test_support
