// Shared by the data-file tests: a private folder per test (with the
// engine's strings, settings and alert state reset), data files written
// there, the record splitter run over a whole text, and Python's csv module
// as an independent reader of the same files.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/datasources/DelimiterDetection.h"
#include "engine/datasources/RecordDefinitionsStore.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/MessageKeys.h"
#include "tests/support/FoundationTestFolders.h"
#include "tests/support/ToolRunner.h"
#include "platform/sdk/CAlert.h"
#include "tests/support/PascalStrings.h"

namespace datasources_test {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

inline const fs::path kEncodingFixtures = fs::path(VDP_SOURCE_DIR) / "engine/datasources/tests/fixtures/encodings";

using test_support::P;
using test_support::Text;

inline std::string MsgText(int32 n)
{
    Str255 s;
    GetMsgStr(s, n);
    return Text(s);
}

class DataFileTest : public foundation_test::FoundationFolders {
protected:
    void SetUp() override
    {
        FoundationFolders::SetUp();
        SetDefaultPreferences();
        InitEngineGlobals();
    }
    void TearDown() override
    {
        DisposeRecordDefinitions(0);
        DisposeEngineGlobals();
        SetDefaultPreferences();
        FoundationFolders::TearDown();
    }

    std::string Write(const std::string& name, const std::string& bytes)
    {
        const fs::path p = root / "data" / name;
        foundation_test::WriteFile(p, bytes);
        return p.string();
    }

    // The loaded set's default definition.
    ddfRec* LoadDefaultDefinition()
    {
        EXPECT_EQ(LoadRecordDefinitions(0, nullptr, 0), 0);
        ddfRec* def = nullptr;
        FindRecordDefinition(P(MsgText(kDefaultDefinitionNameMsg)), &def, 0);
        EXPECT_NE(def, nullptr);
        return def;
    }

    size_t Questions() const
    {
        size_t n = 0;
        for (const AlertRecord& r : AlertLog::Records())
            n += r.kind == AlertKind::Question;
        return n;
    }
    std::string LastQuestion() const
    {
        for (auto it = AlertLog::Records().rbegin(); it != AlertLog::Records().rend(); ++it) {
            if (it->kind == AlertKind::Question)
                return it->text;
        }
        return {};
    }
};

// Runs argv[0] (looked up on PATH) with the argument vector, no shell in
// between; its standard output is added to *out. Answers the exit code
// (see test_support::RunTool).
inline int RunProcess(const std::vector<std::string>& args, std::string* out)
{
    std::string output;
    const int code = test_support::RunTool(args, &output, true);
    if (out)
        out->append(output);
    return code;
}

inline bool HavePython()
{
    static const bool have = RunProcess({"python3", "-c", "import csv"}, nullptr) == 0;
    return have;
}

// Python's csv reading of the file in the codec, one row per record, each
// field as UTF-8; strict, so malformed quoting fails the read. An empty
// row (an empty line) reads as one empty field, as the splitter sees it.
inline bool PythonCsv(const std::string& path, const std::string& codec, char delimiter, char quote, Rows* rows)
{
    static const char* const kScript =
        "import csv, sys\n"
        "path, codec, delim, quote = sys.argv[1:5]\n"
        "with open(path, newline='', encoding=codec) as f:\n"
        "    for row in csv.reader(f, delimiter=delim, quotechar=quote, doublequote=True, strict=True):\n"
        "        sys.stdout.write(' '.join('x' + v.encode('utf-8').hex() for v in row) + '\\n')\n";
    std::string out;
    if (RunProcess({"python3", "-c", kScript, path, codec, std::string(1, delimiter), std::string(1, quote)},
                   &out) != 0)
        return false;
    rows->clear();
    size_t at = 0;
    while (at < out.size()) {
        const size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end - at);
        at = end == std::string::npos ? out.size() : end + 1;
        std::vector<std::string> row;
        size_t p = 0;
        while (p < line.size()) {
            size_t q = line.find(' ', p);
            if (q == std::string::npos)
                q = line.size();
            std::string value;
            for (size_t i = p + 1; i + 1 < q; i += 2)
                value.push_back(char(std::stoi(line.substr(i, 2), nullptr, 16)));
            row.push_back(value);
            p = q + 1;
        }
        if (row.empty())
            row.emplace_back();
        rows->push_back(row);
    }
    return true;
}

// Every record of the text, split with the layout, each field's text as
// CopyQualifiedField gives it. The empty record that follows a final record
// delimiter is left out (a CSV reader sees no record there).
inline Rows SplitAll(const delimitedLayoutRec& layout, const std::string& text)
{
    Rows rows;
    const auto* data = reinterpret_cast<const uint8*>(text.data());
    const int32 length = int32(text.size());
    std::vector<int32> lengths(kMaxRecordFields);
    int32 at = 0;
    bool previousEnded = false;
    for (;;) {
        recordSplitRec record;
        const int16 rc = SplitDelimitedRecord(&layout, data + at, length - at, lengths.data(), kMaxRecordFields,
                                              &record, 0);
        EXPECT_EQ(rc, 0);
        if (rc != 0)
            break;
        if (!record.ended && record.length == 0 && previousEnded)
            break;
        std::vector<std::string> row;
        int32 offset = at;
        for (int32 f = 0; f < record.fieldCount; ++f) {
            std::string value(size_t(lengths[f]), '\0');
            const int32 n = CopyQualifiedField(reinterpret_cast<uint8*>(value.data()), data + offset, lengths[f],
                                               layout.qualifier);
            value.resize(size_t(n));
            row.push_back(value);
            offset += lengths[f] + record.delimiterLength;
        }
        rows.push_back(row);
        at += record.length;
        previousEnded = record.ended;
        if (!record.ended)
            break;
    }
    return rows;
}

}   // namespace datasources_test
