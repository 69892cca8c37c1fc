/*
 * Checks three helpers of the data source queries: trimming spaces from a data block, turning a
 * binary pair list into Pascal strings in a handle, and reading a definition's picture search
 * settings. The pair lists are built byte by byte, so that whole and damaged entries can be fed to
 * the same call. Results are compared by their full size because they may contain zero bytes. The
 * trimming test changes the shared preferences, so it sets them up itself before it relies on
 * them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/shell/AppPrefs.h"
#include "engine/fetch/DataSourceQueries.h"
#include "platform/mac/MacMemory.h"
#include "tests/support/Blocks.h"

namespace {

using test_support::NewBlock;

TEST(TrimDataSpaces, FollowsTheSetting)
{
    SetDefaultPreferences();
    // Only spaces at the two ends go; an inner space and a leading tab must survive.
    struct Case {
        bool on;
        std::string in, out;
    } cases[] = {
        {true, "   ab  ", "ab"}, {false, "   ab  ", "   ab  "}, {true, "    ", ""},
        {true, "a b", "a b"},    {true, "\tab", "\tab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        GetAppPrefs().SetByte(kPrefsTrimDataSpaces, c.on ? 1 : 0);
        Ptr block = NewBlock(c.in);
        int32 length = int32(c.in.size());
        TrimDataSpaces(block, &length);
        EXPECT_EQ(std::string(block, size_t(length)), c.out);
        // The block itself must shrink along with the length, down to 0 for a text of spaces only.
        EXPECT_EQ(GetPtrSize(block), Size(c.out.size()));
        DisposePtr(block);
    }
}

// Builds a list with a 16-byte header holding headerValue at offset 4, followed by the entries. An
// entry is an int32 length and two zero-terminated strings, and the length counts its own 4 bytes:
// "k1" and "value" give 4 + 3 + 6 = 13. A damagedLength other than 0 is written in place of the
// true length, while the bytes stay whole.
std::string PairList(int32 headerValue, const std::vector<std::pair<std::string, std::string>>& pairs,
                     int32 damagedLength = 0)
{
    std::string list(16, '\0');
    std::memcpy(&list[4], &headerValue, 4);
    for (const auto& [a, b] : pairs) {
        int32 n = int32(4 + a.size() + 1 + b.size() + 1);
        if (damagedLength)
            n = damagedLength;
        std::string entry(4, '\0');
        std::memcpy(&entry[0], &n, 4);
        entry += a + '\0' + b + '\0';
        list += entry;
    }
    return list;
}

// Takes the length from the handle, since an empty Pascal string puts a zero byte into the text.
std::string HandleText(Handle h) { return std::string(*h, size_t(GetHandleSize(h))); }

TEST(AppendPairsToHandle, SecondStringFirstAsPascalStrings)
{
    Handle handle = nullptr;
    const std::string list = PairList(1, {{"k1", "value"}, {"k2", ""}});
    AppendPairsToHandle(reinterpret_cast<const uint8*>(list.data()), int32(list.size()), &handle);
    ASSERT_NE(handle, nullptr);
    // The size is given because the literal holds a zero byte, the empty second string of k2: 6 +
    // 3 + 1 + 3 = 13 bytes.
    EXPECT_EQ(HandleText(handle), std::string("\x05value\x02k1\x00\x02k2", 13));
    DisposeHandle(handle);

    // Only the header: the handle is created empty. A header value other
    // than 1, or an entry running past the block, adds nothing.
    struct Case {
        // The third list claims 4000 bytes for its entry, far beyond the end of the block.
        std::string list;
    } nothing[] = {{PairList(1, {})}, {PairList(2, {{"a", "b"}})}, {PairList(1, {{"a", "b"}}, 4000)}};
    for (const Case& c : nothing) {
        handle = nullptr;
        AppendPairsToHandle(reinterpret_cast<const uint8*>(c.list.data()), int32(c.list.size()), &handle);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(GetHandleSize(handle), 0);
        DisposeHandle(handle);
    }
    AppendPairsToHandle(nullptr, 16, &handle);   // nothing, no crash
}

// A damaged entry ends the walk: the pairs before it stay, nothing of it
// or after it is read.
TEST(AppendPairsToHandle, DamagedEntryEndsTheList)
{
    const std::string good = PairList(1, {{"k1", "v1"}});
    // Puts the given entry between the good pair and a whole k3 pair, whose own header substr(16)
    // cuts off. If the walk went on past the damage, k3 could turn up in the result.
    auto withEntry = [&](int32 length, const std::string& bytes) {
        std::string list = good;
        std::string entry(4, '\0');
        std::memcpy(&entry[0], &length, 4);
        return list + entry + bytes + PairList(1, {{"k3", "v3"}}).substr(16);
    };
    // The stated length decides, not the bytes that follow. Length 8 leaves 4 bytes after the
    // length field, "a", its terminator and "bc", so the second string has no end inside the entry
    // although a zero comes later. Length 7 leaves just "abc", without the first terminator.
    struct Case {
        const char* what;
        std::string list;
    } cases[] = {
        {"entry shorter than its two terminators", withEntry(5, std::string("\0", 1))},
        {"entry length 0", withEntry(0, std::string())},
        {"negative entry length", withEntry(-8, std::string("ab\0cd\0", 6))},
        {"second string not ended inside the entry", withEntry(8, std::string("a\0bcdefg\0", 9))},
        {"first string not ended inside the entry", withEntry(7, std::string("abc\0d\0", 6))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Handle handle = nullptr;
        AppendPairsToHandle(reinterpret_cast<const uint8*>(c.list.data()), int32(c.list.size()), &handle);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(HandleText(handle), std::string("\x02v1\x02k1", 6));
        DisposeHandle(handle);
    }
    // The least entry, two empty strings, is whole and read.
    std::string least = good;
    // 4 bytes of length plus two terminators. The pair adds two zero bytes to the 6 of the good
    // pair, hence 8 below.
    const int32 six = 6;
    least.append(reinterpret_cast<const char*>(&six), 4);
    least.append(2, '\0');
    Handle handle = nullptr;
    AppendPairsToHandle(reinterpret_cast<const uint8*>(least.data()), int32(least.size()), &handle);
    EXPECT_EQ(HandleText(handle), std::string("\x02v1\x02k1\x00\x00", 8));
    DisposeHandle(handle);
}

TEST(GetPictureSearchSettings, CopiesTheDefinitionsSettings)
{
    auto definition = std::make_unique<ddfRec>();
    // Fields not set below read as zero.
    std::memset(definition.get(), 0, sizeof(ddfRec));
    definition->pictureSearch.enable = 1;
    definition->pictureSearch.subDirs = 1;
    std::strcpy(definition->pictureSearch.searchPath, "/pictures");
    Ptr path = nullptr;
    uint8 sub = 0, enabled = 0;
    EXPECT_EQ(GetPictureSearchSettings(definition.get(), &path, &sub, &enabled, 0), 0);
    ASSERT_NE(path, nullptr);
    EXPECT_STREQ(path, "/pictures");
    EXPECT_EQ(sub, 1);
    EXPECT_EQ(enabled, 1);
    // The path comes back as a block the caller must dispose, and the next call overwrites the
    // pointer, so it is released first.
    DisposePtr(path);
    // No definition is not an error: the answer is 0, with a null path and the search off.
    EXPECT_EQ(GetPictureSearchSettings(nullptr, &path, &sub, &enabled, 0), 0);
    EXPECT_EQ(path, nullptr);
    EXPECT_EQ(enabled, 0);
    // A status other than 0 on entry comes straight back.
    EXPECT_EQ(GetPictureSearchSettings(definition.get(), &path, &sub, &enabled, 9), 9);
}

}  // namespace
