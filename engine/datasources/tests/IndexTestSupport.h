// Shared set-up of the index tests: a private base folder (so that the
// "Index Files" folder is the test's own), default settings restored after
// each test, definitions built in a few lines, index creation and building in
// one call, and the independent index checker (tools/check_index.py) run as
// a child with an argument vector.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/BaseFolder.h"
#include "common/StringHelpers.h"
#include "engine/datasources/IndexBuilder.h"
#include "engine/datasources/IndexFile.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/shell/Alerts.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineStrings.h"
#include "engine/reports/PtrPool.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/HostFolders.h"
#include "platform/sdk/StringTables.h"
#include "tests/support/FoundationTestFolders.h"
#include "tests/support/ToolRunner.h"

namespace index_test {

namespace fs = std::filesystem;

inline void WriteBytes(const fs::path& p, const std::string& bytes)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string ReadBytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void SetPStr(unsigned char* out, const std::string& text)
{
    out[0] = uint8(text.size());
    std::memcpy(out + 1, text.data(), text.size());
}

struct Definition {
    std::unique_ptr<ddfRec> d{new ddfRec};

    // Fields named f1..fN; the key is field keyNumber (1-based).
    Definition(const std::string& name, int fields, int keyNumber)
    {
        SetDefinitionDefaults(d.get());
        SetPStr(d->name, name);
        for (int f = 1; f <= fields; ++f) {
            Str255 field;
            SetPStr(field, "f" + std::to_string(f));
            InsertFieldNameEntry(d->fieldNames, int16(f), field);
        }
        SetPStr(d->keyField, "f" + std::to_string(keyNumber));
        d->fieldDelimiter = 1;   // comma
        d->recordDelimiter = 2;  // LF
        d->useKeyfieldCase = 1;
        d->useTextQualifier = 1;
        SetPStr(d->textQualifier, "\"");
    }
    ddfRec* operator->() { return d.get(); }
    ddfRec* get() { return d.get(); }
};

struct CheckResult {
    int exitCode = -1;
    std::string output;
};

// Runs tools/check_index.py with the arguments; its output is collected.
inline CheckResult RunChecker(const std::vector<std::string>& arguments)
{
    std::vector<std::string> args = {"python3", std::string(VDP_SOURCE_DIR) +
                                                    "/engine/datasources/tests/tools/check_index.py"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    const test_support::ToolRun run = test_support::RunToolCollecting(args, test_support::ToolErrors::WithOutput);
    return CheckResult{run.exitCode, run.out};
}

class IndexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = test_support::FreshTestFolder("i1");
        test_support::SetUpHostFolders(root);
        fs::create_directories(root / "data");
        foundation_test::ResetEngineAlerts();
        SetDefaultPreferences();
        // Named after the definition unless a test asks otherwise.
        GetAppPrefs().SetByte(kPrefsModeFlagA, 0);
        SetIndexBuildLimits(nullptr);
    }
    void TearDown() override
    {
        SetIndexBuildLimits(nullptr);
        SetDefaultPreferences();
        PtrPoolDisposeAll(&pool);
        ResetAlertState();
        AlertLog::Clear();
        test_support::TearDownHostFolders(root);
    }

    std::string DataFile(const std::string& name, const std::string& bytes)
    {
        const fs::path p = root / "data" / name;
        WriteBytes(p, bytes);
        return p.string();
    }

    // A placeholder index file for the data file (index creation with a
    // given data file), its path into indexPath.
    int16 CreateIndex(Definition& d, const std::string& dataPath, char* indexPath)
    {
        indexPath[0] = 0;
        uint8 cancelled = 1;
        int16 answer = 0;
        return CreateIndexFile(&pool, d->name, indexPath, nullptr, false, &cancelled, &answer, 0, dataPath.c_str());
    }

    // Creates and builds the index of the data file; its path into indexPath.
    int16 CreateAndBuild(Definition& d, const std::string& dataPath, char* indexPath)
    {
        int16 status = CreateIndex(d, dataPath, indexPath);
        int16 answer = 0;
        status = BuildIndex(d.get(), indexPath, false, false, false, &answer, nullptr, status);
        return status;
    }

    fs::path IndexFolder() const { return root / "Roaming" / "Tarnell" / "Vellanix" / "Index Files"; }

    ptrPoolPage* pool = nullptr;
    fs::path root;
};

}   // namespace index_test
