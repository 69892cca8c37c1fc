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
    int pipeEnds[2];
    CheckResult result;
    if (pipe(pipeEnds) != 0)
        return result;
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], 1);
        dup2(pipeEnds[1], 2);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp("python3", argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    char buffer[4096];
    ssize_t got;
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        result.output.append(buffer, size_t(got));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

class IndexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name) {
            if (c == '/')
                c = '_';
        }
        root = fs::temp_directory_path() / ("i1-" + std::to_string(getpid()) + "-" + name);
        fs::remove_all(root);
        fs::create_directories(root / "Host.app");
        fs::create_directories(root / "Roaming");
        fs::create_directories(root / "Temp");
        fs::create_directories(root / "data");
        HostFolders::Set((root / "Host.app").string(), (root / "Plug-Ins").string(), (root / "Roaming").string(),
                         (root / "Temp").string());
        SetUsePlugInsConfigFolder(0);
        size_t count = 0;
        const StringTableEntry* table = GetEngineStringTable(&count);
        StringTables::Register(table, count);
        AlertLog::SetEchoToStderr(false);
        AlertLog::SetQuestionAnswer(1);
        AlertLog::Clear();
        CAlert::SetShowAlerts(1);
        ResetAlertState();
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
        HostFolders::Reset();
        std::error_code ec;
        fs::remove_all(root, ec);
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
