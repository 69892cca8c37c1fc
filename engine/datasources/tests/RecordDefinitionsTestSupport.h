// Helpers of the record-definitions tests: the engine's texts registered, a
// private base folder per test, texts parsed from and written to strings,
// and a guard that checks every Memory Manager block is given back.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "common/BaseFolder.h"
#include "common/StringHelpers.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/datasources/RecordDefinitionsReader.h"
#include "engine/datasources/RecordDefinitionsWriter.h"
#include "engine/shell/EngineStrings.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/HostFolders.h"
#include "platform/sdk/StringTables.h"
#include "tests/support/TempFolder.h"
#include "tests/support/FoundationTestFolders.h"
#include "tests/support/PascalStrings.h"

namespace rds_test {

namespace fs = std::filesystem;

inline std::string FixturePath(const std::string& name)
{
    return std::string(VDP_SOURCE_DIR) + "/engine/datasources/tests/fixtures/record-definitions/" + name;
}

inline std::string ReadAll(const fs::path& p) { return test_support::ReadFileBytes(p); }

inline void WriteAll(const fs::path& p, const std::string& bytes) { test_support::WriteFileInFolders(p, bytes); }

using test_support::P;
inline std::string S(ConstStringPtr p) { return test_support::Text(p); }

inline Handle HandleOf(const std::string& text)
{
    Handle h = NewHandle(Size(text.size()));
    if (h != nullptr && !text.empty())
        std::memcpy(*h, text.data(), text.size());
    return h;
}

inline std::string TextOf(Handle h) { return h ? std::string(*h, size_t(GetHandleSize(h))) : std::string(); }

// Parses text into a new set named "Test" of *list.
inline int16 ParseText(const std::string& text, rdsRec** list, rdsRec** out)
{
    Handle h = HandleOf(text);
    int16 status = ParseDefinitionSet(P("Test"), 0, h, list, out, 0, 0);
    DisposeHandle(h);
    return status;
}

// Every definition of the set in list order, as the writer gives it.
inline std::string WriteSet(const rdsRec* set, int16 credentials = kWriteCredentials, int16* statusOut = nullptr)
{
    Handle h = NewHandle(0);
    int16 status = 0;
    if (set->definitions != nullptr) {
        const ddfNode* node = set->definitions;
        do {
            status = WriteRecordDefinition(node->definition, 0, h, credentials, status);
            node = node->next;
        } while (node != set->definitions);
    }
    std::string text = TextOf(h);
    DisposeHandle(h);
    if (statusOut)
        *statusOut = status;
    return text;
}

inline int32 CountDefinitions(const rdsRec* set)
{
    if (set == nullptr || set->definitions == nullptr)
        return 0;
    int32 n = 0;
    const ddfNode* node = set->definitions;
    do {
        ++n;
        node = node->next;
    } while (node != set->definitions);
    return n;
}

inline ddfRec* Definition(rdsRec* set, const std::string& name)
{
    ddfRec* d = nullptr;
    FindDefinitionInList(set ? set->definitions : nullptr, P(name), &d, 0);
    return d;
}

// Registers the engine's texts (message 18 names the default definition) and
// checks that a test gives back every block it took.
class RdsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        foundation_test::RegisterEngineStrings();
        macmem::FailAllocations(0, 0);
        liveAtStart = macmem::LiveBlocks();
    }
    void TearDown() override
    {
        macmem::FailAllocations(0, 0);
        DisposeAllDefinitionSets(&list);
        EXPECT_EQ(macmem::LiveBlocks(), liveAtStart) << "Memory Manager blocks leaked";
    }

    rdsRec* list = nullptr;
    long liveAtStart = 0;
};

// RdsTest with a private host folder layout: the base folder is
// Roaming/Tarnell under a fresh directory.
class RdsFolderTest : public RdsTest {
protected:
    void SetUp() override
    {
        root = test_support::FreshTestFolder("r1");
        test_support::SetUpHostFolders(root);
        RdsTest::SetUp();
    }
    void TearDown() override
    {
        RdsTest::TearDown();
        test_support::TearDownHostFolders(root);
    }

    fs::path DefinitionsFile() const { return root / "Roaming" / "Tarnell" / "Vellanix" / "Record Definitions"; }

    fs::path root;
};

}   // namespace rds_test
