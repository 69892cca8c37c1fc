// Delimited data files read by the main plug-in in the host: the text
// qualifier rule (checked against Python's csv module where the two agree),
// data files in encodings the engine cannot split, index files whose header
// must not be trusted, qualifier detection asked for in either way, the modes
// of the files the engine creates, empty keys in the index build, line ends
// that are not the record delimiter, and blank lines.
#include <sys/stat.h>

#include "tests/support/DataSourceHost.h"
#include "tests/support/ToolRunner.h"

namespace {

using namespace engine_host_test;

using KeyHotWordFn = uint64 (*)(const uint8*, int32, bool);

constexpr int kFields = 4;

class DataFileRulesHost : public DataSourceHost {
protected:
    void StartWith(const std::string& definitions)
    {
        definition = StartWithDefinition(definitions, "Rows");
        ASSERT_NE(definition, nullptr);
        closeAll = Engine<calls::CloseAllDatabases>();
        ASSERT_NE(closeAll, nullptr);
    }

    // Opens the definition's source afresh: nothing stays open, and the
    // definition's own index path (when set) is the index to open.
    OpenedSource Open(const fs::path& data)
    {
        closeAll(0);
        return OpenSource(definition, false, data);
    }

    // Opens a new index over the data file.
    OpenedSource OpenNew(const fs::path& data)
    {
        definition->databasePath[0] = 0;
        return Open(data);
    }

    // Fields A to D of every record; an empty or missing field reads "".
    Rows ReadAll(databaseRec* database)
    {
        return ReadRows(database, [&](int32 record, const char* field) { return Field(database, record, field); });
    }

    std::string Field(databaseRec* database, int32 record, const char* fieldName, const std::string& key = "")
    {
        const FieldRead read = ReadField(database, FindExtraction(definition, fieldName), record, key);
        EXPECT_EQ(read.status, 0);
        if (read.fetchStatus == -2)
            return "<no match>";
        return read.fetchStatus == 0 ? read.text : std::string();
    }

    // The independent index reader's exit code on the data file and index
    // (0 they agree, 3 the data file must have no index).
    int CheckIndex(const std::string& index, const fs::path& data, const char* recordDelimiter)
    {
        const std::vector<std::string> argv = {
            "python3", std::string(VDP_SOURCE_DIR) + "/engine/datasources/tests/tools/check_index.py", index,
            data.string(), "--field-delimiter", ",", "--record-delimiter", recordDelimiter, "--qualifier", "\"",
            "--key-field", "0", "--offsets"};
        return test_support::WaitForTool(test_support::StartTool(argv));
    }

    // Whether the engine's message for the status says the text.
    bool Says(int16 status, const std::string& text)
    {
        *EngineStatus() = status;
        Tick(500);
        for (const AlertRecord& a : AlertLog::Records())
            if (a.text.find(text) != std::string::npos)
                return true;
        return false;
    }

    // Python's csv module on the data file, rows padded to four fields.
    Rows CsvRows(const fs::path& data)
    {
        const fs::path out = root / "oracle.txt";
        fs::remove(out);
        std::string script = std::string(VDP_SOURCE_DIR) + "/engine/tests/csv_oracle.py";
        const std::vector<std::string> argv = {"python3", script, data.string(), out.string()};
        EXPECT_EQ(test_support::WaitForTool(test_support::StartTool(argv)), 0);
        Rows rows;
        const std::string text = ReadFile(out);
        size_t at = 0;
        while (at <= text.size() && !text.empty()) {
            size_t end = text.find('\x1e', at);
            if (end == std::string::npos)
                end = text.size();
            std::vector<std::string> row;
            const std::string record = text.substr(at, end - at);
            size_t f = 0;
            for (;;) {
                const size_t g = record.find('\x1f', f);
                row.push_back(record.substr(f, g == std::string::npos ? std::string::npos : g - f));
                if (g == std::string::npos)
                    break;
                f = g + 1;
            }
            row.resize(kFields);
            rows.push_back(row);
            at = end + 1;
        }
        return rows;
    }

    calls::CloseAllDatabases::Fn closeAll = nullptr;
    ddfRec* definition = nullptr;
};

// The qualifier opens a quoted field only at a field's start; inside one a
// doubled qualifier is one and the field ends at a qualifier followed by a
// delimiter or the record end.
TEST_F(DataFileRulesHost, QualifierRuleSplitsAsCsvWhereTheyAgree)
{
    StartWith(RowsDefinitions());
    struct Case {
        const char* name;
        std::string data;
        Rows expected;   // empty: Python's csv module decides
    };
    const Case cases[] = {
        {"plain", "a,b,c\nd,e,f", {}},
        {"delimiter inside quotes", "\"a,b\",c\nx,y", {}},
        {"doubled qualifier", "\"x\"\"y\",z\n\"\"\"\",q", {}},
        {"empty quoted field", "\"\",x\ny,\"\"", {}},
        // One inch mark in an unquoted field once swallowed every later record.
        {"inch mark", "6,5\" floppy,a\n7,3.5\" disk,b\n8,tape,c", {}},
        {"quotes inside an unquoted field", "The \"Best\" Shop,1\nx,2", {}},
        {"record end inside quotes", "\"multi\nline\",2\nlast,3", {}},
        {"doubled before the closing one", "\"a\"\"\",b\n\"\"\"b\",c", {}},
        {"space before a qualifier", " \"a\",b\nc,d", {}},
        {"quoted last field without record end", "a,\"b\"", {}},
        // Here the rule differs from csv on purpose: a qualifier inside a
        // quoted field that is followed by neither a qualifier nor a
        // delimiter nor the record end is text (csv ends the quotes there and
        // drops it), so the field still ends where its closing qualifier is.
        {"text after an inner qualifier", "\"ab\"cd\",e\nf,g", {{"ab\"cd", "e", "", ""}, {"f", "g", "", ""}}},
        {"quoted field with inner quotes",
         "\"The \"Best\" Shop\",x\n\"6,5\" floppy\",y",
         {{"The \"Best\" Shop", "x", "", ""}, {"6,5\" floppy", "y", "", ""}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path data = WriteDataFile("rows" + std::to_string(n++) + ".csv", c.data);
        const OpenedSource o = OpenNew(data);
        ASSERT_EQ(o.status, 0);
        ASSERT_NE(o.database, nullptr);
        const Rows expected = c.expected.empty() ? CsvRows(data) : c.expected;
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(ReadAll(o.database), expected);
    }
    // Keys follow the same rule: an unquoted key keeps its quotes.
    const fs::path data = WriteDataFile("keys.csv", "The \"Best\" Shop,1\n\"5\"\"\",2\n6,5\" floppy");
    const OpenedSource o = OpenNew(data);
    ASSERT_EQ(o.status, 0);
    EXPECT_EQ(Field(o.database, -1, "B", "The \"Best\" Shop"), "1");
    EXPECT_EQ(Field(o.database, -1, "B", "5\""), "2");
    EXPECT_EQ(Field(o.database, -1, "B", "6"), "5\" floppy");
}

TEST_F(DataFileRulesHost, QuotedFieldOpenAtTheEndIsReportedWithItsRecord)
{
    StartWith(RowsDefinitions());
    // The qualifier after "open" is followed by text, so it does not close.
    const fs::path data = WriteDataFile("open.csv", "x,y\nz,w\na,\"open\"ed\nb,c\nd,e");
    const OpenedSource o = OpenNew(data);
    EXPECT_EQ(o.status, 209);
    EXPECT_EQ(o.database, nullptr);
    // The message names the record the quoted field begins in.
    EXPECT_TRUE(Says(o.status, "begins in record 2"));
}

// Data the engine would split as the wrong bytes is refused with its own
// status, whatever the definition declares; what it can read is read.
TEST_F(DataFileRulesHost, EncodingsAreReadOrRefused)
{
    StartWith(RowsDefinitions());
    auto utf16 = [](const std::string& ascii, bool bigEndian, bool mark) {
        std::string out = mark ? (bigEndian ? std::string("\xFE\xFF") : std::string("\xFF\xFE")) : std::string();
        for (char c : ascii)
            out += bigEndian ? std::string(1, '\0') + c : std::string(1, c) + '\0';
        return out;
    };
    struct Case {
        const char* name;
        std::string data;
        int16 dataType;
        int16 status;
        int16 encoding;
        std::string first;   // field B of record 0
    };
    const Case cases[] = {
        {"UTF-16 LE with mark", utf16("1,Ann\n2,Bob", false, true), 0, 206, 0, ""},
        {"UTF-16 LE without mark", utf16("1,Ann\n2,Bob", false, false), 1, 206, 0, ""},
        {"UTF-16 BE with mark", utf16("1,Ann\n2,Bob", true, true), 2, 206, 0, ""},
        {"UTF-16 BE without mark", utf16("1,Ann\n2,Bob", true, false), 0, 206, 0, ""},
        {"UTF-8 declared 8-bit", "1,Zo\xC3\xAB\n2,K\xC3\xB6ln", 0, 207, 0, ""},
        {"UTF-8 with mark declared 8-bit", "\xEF\xBB\xBF" "1,Zo\xC3\xAB", 0, 207, 0, ""},
        {"UTF-8 declared UTF-8", "1,Zo\xC3\xAB\n2,K\xC3\xB6ln", 1, 0, 1, "Zo\xC3\xAB"},
        {"UTF-8 detected", "1,Zo\xC3\xAB\n2,K\xC3\xB6ln", 2, 0, 1, "Zo\xC3\xAB"},
        {"8-bit declared 8-bit", "1,Zo\x91\n2,K\x9Aln", 0, 0, 0, "Zo\x91"},
        {"8-bit detected", "1,Zo\x91\n2,K\x9Aln", 2, 0, 0, "Zo\x91"},
        {"ASCII after a UTF-8 mark, 8-bit", "\xEF\xBB\xBF" "1,Ann", 0, 0, 0, "Ann"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path data = WriteDataFile("enc" + std::to_string(n++) + ".csv", c.data);
        definition->dataType = c.dataType;
        const OpenedSource o = OpenNew(data);
        EXPECT_EQ(o.status, c.status);
        if (c.status != 0) {
            EXPECT_EQ(o.database, nullptr);
            continue;
        }
        ASSERT_NE(o.database, nullptr);
        EXPECT_EQ(o.encoding, c.encoding);
        EXPECT_EQ(Field(o.database, 0, "B"), c.first);
    }
}

// The index names its data file in its header; the definition's own data
// file wins, and an index of an older split rule is rebuilt.
TEST_F(DataFileRulesHost, IndexHeaderIsNotTrusted)
{
    StartWith(RowsDefinitions());
    const fs::path people = WriteDataFile("people.csv", "1,Ann\n2,Bob");
    const fs::path other = WriteDataFile("other.csv", "1,Xena\n2,Yves");

    // Built over other.csv, then the definition names people.csv: the index
    // is another file's and is rebuilt over the named one.
    std::snprintf(definition->databaseFullPath, sizeof definition->databaseFullPath, "%s", other.c_str());
    OpenedSource o = OpenNew(other);
    ASSERT_EQ(o.status, 0);
    const std::string indexPath = o.database->indexPath;
    EXPECT_EQ(Field(o.database, 0, "B"), "Xena");
    std::snprintf(definition->databasePath, sizeof definition->databasePath, "%s", indexPath.c_str());
    std::snprintf(definition->databaseFullPath, sizeof definition->databaseFullPath, "%s", people.c_str());
    o = Open(fs::path());
    ASSERT_EQ(o.status, 0);
    EXPECT_EQ(Field(o.database, 0, "B"), "Ann");
    EXPECT_EQ(ReadFile(indexPath).substr(256, people.string().size() + 1), people.string() + '\0');

    // A damaged header (no terminated path, no tag) is rebuilt from the
    // definition's data file.
    std::string bytes = ReadFile(indexPath);
    std::fill(bytes.begin(), bytes.begin() + 1280, '\xFF');
    WriteFile(indexPath, bytes);
    o = Open(fs::path());
    ASSERT_EQ(o.status, 0);
    EXPECT_EQ(Field(o.database, 1, "B"), "Bob");

    // An index of an older split rule (stamp 1: no CR LF line end under LF)
    // is stale.
    bytes = ReadFile(indexPath);
    ASSERT_EQ(uint8(bytes[1286]), 2);
    bytes[1286] = 1;
    WriteFile(indexPath, bytes);
    struct stat before;
    ASSERT_EQ(stat(indexPath.c_str(), &before), 0);
    o = Open(fs::path());
    ASSERT_EQ(o.status, 0);
    EXPECT_EQ(uint8(ReadFile(indexPath)[1286]), 2);
    struct stat after;
    ASSERT_EQ(stat(indexPath.c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino);

    // A damaged header with no data file named anywhere leaves no index:
    // the open fails with its status instead of answering 0.
    definition->databaseFullPath[0] = 0;
    bytes = ReadFile(indexPath);
    std::fill(bytes.begin(), bytes.begin() + 1280, '\xFF');
    WriteFile(indexPath, bytes);
    o = Open(fs::path());
    EXPECT_EQ(o.status, 366);
    EXPECT_EQ(o.database, nullptr);
}

// Qualifier detection asked for by the flag or by "Auto-Detect" written as
// the qualifier: fields lose their detected qualifiers and a second open
// finds the index current.
TEST_F(DataFileRulesHost, DetectedQualifierKeepsTheIndexCurrent)
{
    const char* const ways[] = {
        "\tTRUE \"Auto-Detect\" textQualifier;\r",
        "\tTRUE \"\" textQualifier;\r\tTRUE autoDetectTextQualifier;\r",
    };
    for (const char* way : ways) {
        SCOPED_TRACE(way);
        host.Stop();
        fs::remove_all(root / "Application Data");
        StartWith(RowsDefinitions(way));
        const fs::path data = WriteDataFile("quoted.csv", "1,\"Ann, Jr.\"\n2,\"Bob\"\n3,Cid");
        OpenedSource o = OpenNew(data);
        ASSERT_EQ(o.status, 0);
        ASSERT_NE(o.database, nullptr);
        EXPECT_EQ(Field(o.database, 0, "B"), "Ann, Jr.");
        EXPECT_EQ(Field(o.database, -1, "B", "2"), "Bob");
        const std::string indexPath = o.database->indexPath;
        struct stat first;
        ASSERT_EQ(stat(indexPath.c_str(), &first), 0);

        std::snprintf(definition->databasePath, sizeof definition->databasePath, "%s", indexPath.c_str());
        o = Open(fs::path());
        ASSERT_EQ(o.status, 0);
        EXPECT_EQ(Field(o.database, 2, "B"), "Cid");
        struct stat second;
        ASSERT_EQ(stat(indexPath.c_str(), &second), 0);
        EXPECT_EQ(first.st_ino, second.st_ino) << "the index was rebuilt";
    }
}

TEST_F(DataFileRulesHost, CreatedFilesAreNotExecutableAndCredentialsOwnerOnly)
{
    const mode_t oldMask = umask(022);
    // No definitions file: the engine makes one.
    Start();
    auto mode = [](const fs::path& p) {
        struct stat st;
        return stat(p.c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };
    EXPECT_EQ(mode(PrefsFile()), 0644);
    EXPECT_EQ(mode(DefinitionsFile()), 0600);
    host.Stop();

    // Written again through its save file, it is owner-only whatever mode
    // the old file had; an index file is readable by all.
    fs::permissions(DefinitionsFile(), fs::perms(0644));
    StartWith(RowsDefinitions());
    using StatusFn = int16 (*)(int16);
    auto reset = Engine<StatusFn>("_Z22ResetRecordDefinitionss");
    auto save = Engine<StatusFn>("_Z21SaveRecordDefinitionss");
    ASSERT_TRUE(reset && save);
    const fs::path data = WriteDataFile("rows.csv", "1,a");
    const OpenedSource o = OpenNew(data);
    ASSERT_EQ(o.status, 0);
    EXPECT_EQ(mode(o.database->indexPath), 0644);
    closeAll(0);
    ASSERT_EQ(reset(0), 0);
    ASSERT_EQ(save(0), 0);
    EXPECT_EQ(mode(DefinitionsFile()), 0600);
    umask(oldMask);
}

// Empty keys and keys that begin with a zero byte sort first, before every
// other key, and are found by record number; the index agrees with the
// independent reader.
TEST_F(DataFileRulesHost, EmptyAndZeroLeadingKeysIndexSoundly)
{
    StartWith(RowsDefinitions("\tFALSE \"\" textQualifier;\r"));
    auto hotWord = Engine<KeyHotWordFn>("_Z10KeyHotWordPKhib");
    ASSERT_NE(hotWord, nullptr);
    const uint8 zeroLed[] = {0, 'a'};
    const uint8 b[] = {'b'};
    EXPECT_EQ(hotWord(nullptr, 0, false), 0u);
    EXPECT_EQ(hotWord(zeroLed, 2, true), 0u);
    EXPECT_EQ(hotWord(b, 1, false), uint64('B') << 56);

    const char keys[] = "b,1\n,2\n\0a,3\n,4\nA,5";
    const fs::path data = WriteDataFile("keys.csv", std::string(keys, sizeof keys - 1));
    const OpenedSource o = OpenNew(data);
    ASSERT_EQ(o.status, 0);
    EXPECT_EQ(Field(o.database, 1, "B"), "2");
    EXPECT_EQ(Field(o.database, 3, "B"), "4");
    EXPECT_EQ(Field(o.database, -1, "B", "b"), "1");

    const std::string script = std::string(VDP_SOURCE_DIR) + "/engine/datasources/tests/tools/check_index.py";
    const std::vector<std::string> argv = {"python3", script, o.database->indexPath, data.string(),
                                           "--field-delimiter", ",", "--record-delimiter", "\\n",
                                           "--key-field", "0", "--offsets"};
    EXPECT_EQ(test_support::WaitForTool(test_support::StartTool(argv)), 0);
}

// Line ends: a file is split on one record delimiter, the definition's or
// the one detected in it; a CR or LF outside quoted fields that is not that
// delimiter would join lines or leave a stray byte in a field, so such a
// file is refused with the record it is in. Read by LF, a line may end in
// CR LF (the CR is no field's), but all lines alike. The independent reader
// agrees on every file: the same records, or the same refusal.
TEST_F(DataFileRulesHost, EveryLineEndEndsARecordOrTheFileIsRefused)
{
    StartWith(RowsDefinitions());
    struct Case {
        const char* name;
        const char* data;
        int16 kind;   // recordDelimiter: 0 CR, 1 CRLF, 2 LF, 3 detect
        const char* used;   // the delimiter the oracle splits with
        int16 status;
        int32 records;
        const char* refusedIn;   // what the message names
    };
    const Case cases[] = {
        {"LF under LF", "a,1\nb,2\nc,3", 2, "\\n", 0, 3, ""},
        {"CR detected", "a,1\rb,2\rc,3", 3, "\\r", 0, 3, ""},
        {"CRLF detected", "a,1\r\nb,2\r\nc,3\r\n", 3, "\\r\\n", 0, 4, ""},
        {"line ends inside quotes", "\"a\rb\",1\n\"c\r\nd\",2", 2, "\\n", 0, 2, ""},
        {"CR only under LF", "a,1\rb,2\rc,3\rd,4\re,5", 2, "\\n", 208, 0, "record 0 holds a CR line end"},
        {"CRLF and LF mixed, detected", "a,1\r\nb,2\nc,3\r\nd,4\r\ne,5\n", 3, "\\r\\n", 208, 0, "holds a LF line end"},
        {"LF and CRLF mixed, detected", "a,1\nb,2\r\nc,3\nd,4\ne,5\r\n", 3, "\\n", 208, 0, "record 1 holds a "},
        {"CRLF under LF", "a,1\r\nb,2\r\n", 2, "\\n", 0, 3, ""},
        {"CRLF under LF, quoted fields", "\"a\",\"1\"\r\n\"b\",\"2\"\r\n\"c\r\nd\",3", 2, "\\n", 0, 3, ""},
        {"CRLF under LF, a blank line", "a,1\r\nb,2\r\n\r\nc,3", 2, "\\n", 0, 4, ""},
        {"CRLF then LF under LF", "a,1\r\nb,2\r\nc,3\nd,4", 2, "\\n", 208, 0,
         "record 2 holds a LF line end, record 0 a CRLF one"},
        {"LF then CRLF under LF", "a,1\nb,2\r\n", 2, "\\n", 208, 0, "record 1 holds a CRLF line end, record 0 a LF one"},
        {"a lone CR before CRLF under LF", "a,1\rx\r\nb,2\r\n", 2, "\\n", 208, 0, "record 0 holds a CR line end"},
        {"CRLF under CR", "a,1\r\nb,2", 0, "\\r", 208, 0, "record 1 holds a "},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path data = WriteDataFile("ends" + std::to_string(n++) + ".csv", c.data);
        definition->recordDelimiter = c.kind;
        AlertLog::Clear();
        const OpenedSource o = OpenNew(data);
        ASSERT_EQ(o.status, c.status);
        EXPECT_EQ(CheckIndex(o.database ? o.database->indexPath : data.string() + ".none", data, c.used),
                  c.status == 0 ? 0 : 3);
        if (c.status == 0) {
            ASSERT_NE(o.database, nullptr);
            const Rows rows = ReadAll(o.database);
            ASSERT_EQ(int32(rows.size()), c.records);
            EXPECT_EQ(rows[1][1], "2");
            continue;
        }
        EXPECT_EQ(o.database, nullptr);
        EXPECT_TRUE(Says(o.status, c.refusedIn)) << c.refusedIn;
    }
}

// A blank line is a record: an empty one, numbered where it stands, so the
// records after it keep their numbers in the file; the record count leaves
// out only the empty records at the end.
TEST_F(DataFileRulesHost, ABlankLineIsAnEmptyRecordInItsPlace)
{
    StartWith(RowsDefinitions());
    const fs::path data = WriteDataFile("blank.csv", "a,1\n\nb,2\nc,3\n\n\n");
    const OpenedSource o = OpenNew(data);
    ASSERT_EQ(o.status, 0);
    ASSERT_NE(o.database, nullptr);
    const Rows rows = ReadAll(o.database);
    const Rows expected = {{"a", "1", "", ""}, {"", "", "", ""}, {"b", "2", "", ""}, {"c", "3", "", ""},
                           {"", "", "", ""},   {"", "", "", ""}, {"", "", "", ""}};
    EXPECT_EQ(rows, expected);
    auto recordCount = Engine<calls::GetRecordCount>();
    ASSERT_NE(recordCount, nullptr);
    int32 count = 0;
    ASSERT_EQ(recordCount(o.database, true, &count, 0), 0);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(CheckIndex(o.database->indexPath, data, "\\n"), 0);
}

}  // namespace
