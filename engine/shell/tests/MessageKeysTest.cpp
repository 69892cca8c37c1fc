// The numbered message and error keys and their lookups.
#include "engine/shell/MessageKeys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "engine/shell/EngineStrings.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/StringTables.h"
#include "tests/support/FoundationTestFolders.h"
#include "tests/support/PascalStrings.h"

namespace {

// Compares the message and error key tables with keys rebuilt from a prefix, a kind and a number,
// then looks texts up through those keys. The lookups read string tables that every test in the
// program shares. Tests that need the engine's texts therefore register them first, and the test
// that registers entries of its own registers the engine's again at its end.
const std::set<int32> kMsgKeyy = {65, 87, 88, 122, 158, 232};
const std::set<int32> kErrKeyy = {124, 234, 247, 328, 363};

std::string Expected(const char* kind, int32 n, const std::set<int32>& keyy)
{
    // count() is 0 or 1 on a set, so message 65 ends in "65Keyy" and message 66 in "66Key".
    return std::string("0x1B9B00kVXCV") + kind + std::to_string(n) + (keyy.count(n) ? "Keyy" : "Key");
}

using test_support::Text;

void RegisterEngineStrings()
{
    foundation_test::RegisterEngineStrings();
}

TEST(MessageKeys, EveryKeyFollowsTheNumberingWithItsKeyyExceptions)
{
    // Keys are numbered from 1, and the count itself is still a valid number.
    for (int32 n = 1; n <= kMessageKeyCount; ++n)
        ASSERT_EQ(GetMsgKey(n), Expected("MsgStr", n, kMsgKeyy)) << n;
    for (int32 n = 1; n <= kErrorKeyCount; ++n)
        ASSERT_EQ(GetErrKey(n), Expected("ErrStr", n, kErrKeyy)) << n;
    // Spelled out in full, so a mistake in Expected cannot hide a matching mistake in the table.
    EXPECT_EQ(std::string(GetMsgKey(65)), "0x1B9B00kVXCVMsgStr65Keyy");
    EXPECT_EQ(std::string(GetErrKey(124)), "0x1B9B00kVXCVErrStr124Keyy");
}

TEST(MessageKeys, NumbersOutsideTheTablesHaveNoKey)
{
    for (int32 n : {-1, 0, kMessageKeyCount + 1})
        EXPECT_EQ(GetMsgKey(n), nullptr) << n;
    for (int32 n : {-1, 0, kErrorKeyCount + 1})
        EXPECT_EQ(GetErrKey(n), nullptr) << n;
}

TEST(MessageKeys, LookupsEmptyTheOutputFirstAndStayEmptyOutsideTheTables)
{
    RegisterEngineStrings();
    struct Case {
        bool error;
        int32 number;
        bool filled;
    } cases[] = {
        {false, 0, false}, {false, 1, true}, {false, kMessageKeyCount, true}, {false, kMessageKeyCount + 1, false},
        {true, 0, false},  {true, 1, true},  {true, kErrorKeyCount, true},  {true, kErrorKeyCount + 1, false},
    };
    for (const Case& c : cases) {
        Str255 out;
        std::memset(out, 'x', sizeof out);
        // A length byte of 9 makes the output look filled, so the cases outside the tables pass
        // only if the lookup sets it to zero itself.
        out[0] = 9;
        if (c.error)
            GetErrStr(out, c.number);
        else
            GetMsgStr(out, c.number);
        EXPECT_EQ(out[0] != 0, c.filled) << (c.error ? "error " : "message ") << c.number;
    }
    GetMsgStr(nullptr, 1);   // a null output is allowed
    GetErrStr(nullptr, 1);
}

TEST(MessageKeys, LookupUsesTheKeyySpelling)
{
    // Both spellings get a text, so a lookup with the wrong one yields "wrong key" and not just an
    // empty string.
    const StringTableEntry entries[] = {
        {"0x1B9B00kVXCVMsgStr65Keyy", "page (right key)"},
        {"0x1B9B00kVXCVMsgStr65Key", "wrong key"},
        {"0x1B9B00kVXCVErrStr363Keyy", "http (right key)"},
        {"0x1B9B00kVXCVErrStr363Key", "wrong key"},
    };
    StringTables::Register(entries, 4);
    Str255 out;
    GetMsgStr(out, 65);
    EXPECT_EQ(Text(out), "page (right key)");
    GetErrStr(out, 363);
    EXPECT_EQ(Text(out), "http (right key)");
    RegisterEngineStrings();
}

TEST(MessageKeys, ErrorTextIsTheSettingsWarningFor201)
{
    RegisterEngineStrings();
    Str255 out;
    GetErrStr(out, 201);
    EXPECT_NE(Text(out).find("settings file"), std::string::npos) << Text(out);
}

}   // namespace
