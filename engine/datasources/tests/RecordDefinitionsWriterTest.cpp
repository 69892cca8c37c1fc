// Writing record definitions: statement lines, value pieces, field names and
// hexadecimal blocks, the order of a definition, credentials, failures, and
// texts that read back to what was written.
#include <fcntl.h>

#include <random>

#include <algorithm>

#include "common/FileLayer.h"
#include "engine/datasources/RecordDefinitionsFormat.h"
#include "engine/datasources/tests/RecordDefinitionsTestSupport.h"

namespace rds_test {
namespace {

// Writes through a handle only.
struct Out {
    // Starts from an empty handle and disposes it at scope end, so each write that is checked on
    // its own needs a fresh Out. Pass it by reference: a copy would hold the same handle.
    Out() : handle(NewHandle(0)) {}
    ~Out() { DisposeHandle(handle); }
    std::string Text() const { return TextOf(handle); }
    Handle handle;
};

class RecordDefinitionsWriterTest : public RdsTest {
protected:
    // Puts one definition with the given name into a new set "W" on the fixture's list. Pass
    // setOut when the test needs the set itself, as for pooled strings or for writing the whole
    // set.
    ddfRec* NewDefinition(const std::string& name, rdsRec** setOut = nullptr)
    {
        rdsRec* set = nullptr;
        EXPECT_EQ(NewDefinitionSet(P("W"), &list, &set, 0), 0);
        ddfRec* d = nullptr;
        EXPECT_EQ(NewRecordDefinition(set, P(name), &d, 0), 0);
        if (setOut)
            *setOut = set;
        return d;
    }
    // Scratch space that the block writers take as an argument. Tests that call
    // WriteRecordDefinition don't pass one.
    rdsValueBuffer buffer{};
};

TEST_F(RecordDefinitionsWriterTest, StatementLines)
{
    struct Case {
        const char* value;
        const char* keyword;
        int16 indent;
        int16 extra;
        const char* line;
    };
    // Indent counts leading TABs and extra counts further CRs after the line's own. An empty
    // keyword drops the semicolon too, a null or empty value leaves no blank before the keyword,
    // and negative counts act as zero: indent -3 with extra -1 gives just "kw;" and one CR.
    const Case cases[] = {
        {"v", "kw", 1, 0, "\tv kw;\r"},
        {"v", "kw", 0, 1, "v kw;\r\r"},
        {nullptr, "kw", 2, 0, "\t\tkw;\r"},
        {"v", "", 1, 0, "\tv\r"},
        {nullptr, nullptr, 0, 0, "\r"},
        {"", "kw", -3, -1, "kw;\r"},
    };
    for (const Case& c : cases) {
        Out out;
        Str255 value;
        if (c.value)
            CStrToPStr(value, c.value);
        // The same case goes through once as a Pascal string and once as a C string, and both must
        // give the same line. A null value is passed on as null, so the unfilled Str255 is not
        // read.
        EXPECT_EQ(WriteDefinitionStatement(c.value ? value : nullptr, c.keyword, c.indent, c.extra, 0, out.handle, 0,
                                           kValuePascalForm),
                  0);
        EXPECT_EQ(out.Text(), c.line);
        Out cForm;
        EXPECT_EQ(WriteDefinitionStatement(c.value, c.keyword, c.indent, c.extra, 0, cForm.handle, 0, kValueCForm), 0);
        EXPECT_EQ(cForm.Text(), c.line);
    }
    Out out;
    // The argument after the handle is the status so far. A nonzero one comes straight back and
    // nothing is written, which lets a chain of statements run on after a failure without adding
    // output.
    EXPECT_EQ(WriteDefinitionStatement("v", "kw", 1, 0, 0, out.handle, 55, kValueCForm), 55);
    EXPECT_EQ(out.Text(), "");
}

TEST_F(RecordDefinitionsWriterTest, ValuesAreEscapedAndQuotedWhenTheyHoldASeparator)
{
    struct Case {
        const char* text;
        int16 force;
        const char* written;
    };
    // Two separate rules meet here. Quotes, apostrophes and backslashes get a backslash whether or
    // not the value is quoted, so it's becomes it\'s without quotes. A blank, TAB, comma or
    // semicolon brings the surrounding quotes, and force brings them for a text that needs none,
    // even an empty one.
    const Case cases[] = {
        {"A\"B", 1, "\"A\\\"B\""},
        {"\\", 1, "\"\\\\\""},
        {"it's", 0, "it\\'s"},
        {"/plain/path", 0, "/plain/path"},
        {"/path with blank ", 0, "\"/path with blank \""},
        {"tab\there", 0, "\"tab\there\""},
        {"a,b", 0, "\"a,b\""},
        {"a;b", 0, "\"a;b\""},
        {"", 1, "\"\""},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        // The old content shows that a second argument of 1 replaces what the buffer holds, even
        // when the new value is empty and leaves nothing.
        char destination[64] = "old";
        EXPECT_EQ(WriteDefinitionValue(destination, 1, c.force, c.text, sizeof destination, 0), 0);
        EXPECT_STREQ(destination, c.written) << c.text;
    }
    char destination[8] = "ab";
    // With 0 as the second argument the value is appended: "ab" and "cd" give "abcd".
    EXPECT_EQ(WriteDefinitionValue(destination, 0, 0, "cd", sizeof destination, 0), 0);
    EXPECT_STREQ(destination, "abcd");
    // Escapes and quotes count against the room: the value is refused whole.
    EXPECT_EQ(WriteDefinitionValue(destination, 1, 1, "\"\"\"", 8, 0), kRdsLineTooLong);
    // Three quotes need 6 bytes escaped, 2 for the surrounding quotes and 1 for the terminator: 9
    // against a room of 8. The earlier text must survive the refusal.
    EXPECT_STREQ(destination, "abcd");
    // This is the exact fit: 4 bytes of escaped quotes, 2 surrounding quotes and the terminator
    // make 7.
    EXPECT_EQ(WriteDefinitionValue(destination, 1, 1, "\"\"", 7, 0), 0);
}

TEST_F(RecordDefinitionsWriterTest, FieldNameLists)
{
    fieldNameEntry table[kMaxFieldNames] = {};
    table[0].column = 1;
    CStrToPStr(table[0].name, "Name");
    table[1].column = 2;
    CStrToPStr(table[1].name, "City");
    Out out;
    EXPECT_EQ(WriteFieldNames(table, &buffer, 1, 0, out.handle, 0), 0);
    // Each piece is the column, a colon and the quoted name. Pieces are joined by a comma and a
    // blank, and the keyword follows the last one.
    EXPECT_EQ(out.Text(), "\t1:\"Name\", 2:\"City\" fieldName;\r");

    fieldNameEntry unnamedFirst[kMaxFieldNames] = {};
    // The first entry is empty and ends the list, so the name in the second entry is not reached.
    // With no pieces the whole statement is left out, keyword included.
    CStrToPStr(unnamedFirst[1].name, "Late");
    Out none;
    EXPECT_EQ(WriteFieldNames(unnamedFirst, &buffer, 1, 0, none.handle, 0), 0);
    EXPECT_EQ(none.Text(), "");

    // Twelve pieces of 11 or 12 characters: lines break before 80.
    fieldNameEntry many[kMaxFieldNames] = {};
    // The first nine pieces take 10 characters, or 12 with their comma and blank. Six of them make
    // 72, and a seventh would make 84, so at most six fit on the first line.
    for (int i = 0; i < 12; ++i) {
        many[i].column = int16(i + 1);
        CStrToPStr(many[i].name, ("Field" + std::to_string(i)).c_str());
    }
    Out wide;
    EXPECT_EQ(WriteFieldNames(many, &buffer, 1, 0, wide.handle, 0), 0);
    const std::string text = wide.Text();
    size_t start = 0;
    int lines = 0;
    while (start < text.size()) {
        size_t end = text.find('\r', start);
        // Continuation lines are indented as well, so one leading character is cut from each line.
        // The CR at end is left out too.
        std::string line = text.substr(start + 1, end - start - 1);   // after the TAB
        bool last = end + 1 == text.size();
        if (!last) {
            // The limit is checked on all lines but the last, because the keyword is added after
            // the breaks are chosen. Here the last line holds at least 75 characters of pieces and
            // 11 of " fieldName;", which is 86.
            EXPECT_LE(line.size(), 80u);
            EXPECT_EQ(line.substr(line.size() - 2), ", ");
        } else {
            EXPECT_EQ(line.substr(line.size() - 11), " fieldName;");
        }
        start = end + 1;
        ++lines;
    }
    // Pins the break itself: without it, a writer that put one piece on each line would pass the
    // checks above.
    EXPECT_EQ(lines, 2);
}

TEST_F(RecordDefinitionsWriterTest, HexBlocks)
{
    // One byte more than the 40 that fill a line of 80 digits, so the last byte lands on a second
    // line. The values wrap at 256: byte 40 is 280 - 256 = 24, written as 18.
    Ptr block = NewPtr(41);
    for (int i = 0; i < 41; ++i)
        block[i] = char(i * 7);
    Out out;
    EXPECT_EQ(WriteHexData(block, &buffer, 1, 0, out.handle, "ruleSetData", 0), 0);
    const std::string text = out.Text();
    // The quotes stand on lines of their own, so each row of digits starts after a CR and a TAB.
    std::string expected = "\t\"\r\t";
    static const char digits[] = "0123456789ABCDEF";
    for (int i = 0; i < 41; ++i) {
        if (i == 40)
            expected += "\r\t";
        // The cast to an unsigned byte matters: with a signed char, values from 128 up would shift
        // to a negative index into digits.
        uint8 b = uint8(i * 7);
        expected += digits[b >> 4];
        expected += digits[b & 15];
    }
    expected += "\r\t\" ruleSetData;\r";
    EXPECT_EQ(text, expected);
    DisposePtr(block);

    // An empty block and a null pointer are different things. The empty block still writes its
    // quotes and keyword, so it can be told from a missing one, which writes nothing.
    Ptr empty = NewPtr(0);
    Out zero;
    EXPECT_EQ(WriteHexData(empty, &buffer, 1, 0, zero.handle, "ruleSetData2", 0), 0);
    EXPECT_EQ(zero.Text(), "\t\"\r\t\" ruleSetData2;\r");
    DisposePtr(empty);
    Out missing;
    EXPECT_EQ(WriteHexData(nullptr, &buffer, 1, 0, missing.handle, "ruleSetData2", 0), 0);
    EXPECT_EQ(missing.Text(), "");
}

TEST_F(RecordDefinitionsWriterTest, NewDefinitionWritesTheseLines)
{
    ddfRec* d = NewDefinition("N");
    Out out;
    EXPECT_EQ(WriteRecordDefinition(d, 0, out.handle, kWriteCredentials, 0), 0);
    // The full default text, so a new field or a changed default has to be added here in its
    // place. Unset plain texts such as the key field write no line, while the texts with a flag in
    // front are written even when FALSE and empty. The comma delimiter is quoted because a comma
    // is a separator.
    const std::string expected =
        "\"N\" recordDefinition;\r\r"
        "\tsignature;\r"
        "\t\"URL\" httpDataSourceName;\r"
        "\t0 lastUpdate;\r"
        "\tTRUE useKeyfieldCase;\r"
        "\tFALSE \"\" sqlPrologue;\r\tFALSE \"\" sqlEpilogue;\r\tFALSE \"\" sqlRowCount;\r"
        "\tFALSE \"\" reqPrologue;\r\tFALSE \"\" reqEpilogue;\r\tFALSE \"\" reqRowCount;\r"
        "\t0 dataAccessMode;\r\t0 dataType;\r\t0 fileType;\r"
        "\t\",\" fDelimiter;\r"
        "\tTRUE \"\\\"\" textQualifier;\r"
        "\tFALSE autoDetectTextQualifier;\r"
        "\tFALSE \"\" vtTranslation;\r"
        "\tFALSE \"\" FALSE \"\" transTable;\r"
        "\tFALSE \"\" FALSE \"\" bsrSet;\r"
        "\tFALSE \"\" ruleSet;\r"
        "\t\"\r\t\" ruleSetData2;\r"
        "\t0 osType;\r"
        "\tpictureSearch;\r\t\tFALSE enable;\r\t\tFALSE subDirs;\r"
        "\r\r";
    EXPECT_EQ(out.Text(), expected);
}

TEST_F(RecordDefinitionsWriterTest, BlockConditions)
{
    // The prefix flag is set with an empty text and still writes its line, while the suffix has a
    // text but no flag and writes none. A context of 3 gives the keyword without a value.
    searchCriteriaRec s{};
    CStrToPStr(s.name, "S");
    s.context = 3;
    s.usePrefix = 1;
    CStrToPStr(s.suffix, "unused");
    CStrToPStr(s.fieldSearch[0].field, "A");
    CStrToPStr(s.fieldSearch[0].string, "x");
    CStrToPStr(s.fieldSearch[1].field, "B");   // empty search text: still an item
    // Enable is a bare keyword written just for items that have it set, so "A" gets no such line
    // and "B" does.
    s.fieldSearch[1].enable = 1;
    Out out;
    EXPECT_EQ(WriteSearchCriteria(&s, &buffer, 1, 0, out.handle, 0), 0);
    EXPECT_EQ(out.Text(), "\t\"S\" searchCriteria;\r"
                          "\t\t\"\" prefix;\r"
                          "\t\tcontext;\r"
                          "\t\tFALSE \"\" sqlFragment;\r"
                          "\t\tFALSE \"\" reqFragment;\r"
                          "\t\t\"A\" fieldSearch;\r\t\t\t\"x\" string;\r"
                          "\t\t\"B\" fieldSearch;\r\t\t\t\"\" string;\r\t\t\tenable;\r"
                          "\r");

    searchCriteriaRec unused{};
    CStrToPStr(unused.fieldSearch[1].field, "Late");   // after a free item: unreachable
    Out items;
    EXPECT_EQ(WriteSearchCriteria(&unused, &buffer, 1, 0, items.handle, 0), 0);
    // Items are written up to the first one without a field name. The empty item 0 therefore hides
    // "Late" in item 1.
    EXPECT_EQ(items.Text().find("fieldSearch"), std::string::npos);

    priceFormatRec price{};
    // As with the context above, a format of -1 leaves the keyword standing without a value.
    price.format = -1;
    Out priceOut;
    EXPECT_EQ(WritePriceFormat(&price, &buffer, 2, 0, priceOut.handle, 0), 0);
    EXPECT_NE(priceOut.Text().find("\t\t\tformat;\r\t\t\tFALSE FALSE underline;\r"), std::string::npos);

    struct Filter {
        int16 importFilter;
        const char* lines;
    };
    // The xpressTags flag is worked out from the import filter and has no field set here: 4 writes
    // TRUE and 3 writes FALSE.
    for (const Filter& f : {Filter{4, "TRUE xpressTags;\r\t\t4 importFilter;"}, Filter{3, "FALSE xpressTags;\r\t\t3 importFilter;"}}) {
        extractionRec e{};
        e.importFilter = f.importFilter;
        CStrToPStr(e.dataFunctionArg, "has blank");
        CStrToPStr(e.dataFunction, "fn");
        Out ex;
        EXPECT_EQ(WriteExtractionRecord(&e, &buffer, 1, 0, ex.handle, 0), 0);
        EXPECT_NE(ex.Text().find(f.lines), std::string::npos);
        // The argument comes first, then the two parameters and the function name. The argument is
        // quoted for its blank, so the reader can still split the four values.
        EXPECT_NE(ex.Text().find("\t\t\"has blank\" 0 0 \"fn\" dataFunction;\r"), std::string::npos);
    }
}

TEST_F(RecordDefinitionsWriterTest, CredentialsOnlyWhenAskedFor)
{
    ddfRec* d = NewDefinition("C");
    CStrToPStr(d->odbcDataSourceName, "crm");
    CStrToPStr(d->odbcUserId, "dbuser");
    CStrToPStr(d->odbcPassword, "dbpass");
    CStrToPStr(d->httpUserId, "webuser");
    CStrToPStr(d->httpPassword, "webpass");
    Out full;
    Out exported;
    // One definition is written twice and differs in nothing but the credentials argument, so a
    // text missing from the second output was left out because of it.
    EXPECT_EQ(WriteRecordDefinition(d, 0, full.handle, kWriteCredentials, 0), 0);
    EXPECT_EQ(WriteRecordDefinition(d, 0, exported.handle, kOmitCredentials, 0), 0);
    // The search covers the whole output, so a credential that turned up under another keyword
    // would be caught as well.
    for (const char* secret : {"dbuser", "dbpass", "webuser", "webpass"}) {
        EXPECT_NE(full.Text().find(secret), std::string::npos) << secret;
        EXPECT_EQ(exported.Text().find(secret), std::string::npos) << secret;
    }
    // Source names are not treated as credentials and stay in both outputs. "URL" was not set by
    // this test: it is what a new definition starts with.
    for (const char* kept : {"\"crm\" odbcDataSourceName;", "\"URL\" httpDataSourceName;"})
        EXPECT_NE(exported.Text().find(kept), std::string::npos);
}

TEST_F(RecordDefinitionsWriterTest, FileAndHandleGetTheSameBytes)
{
    rdsRec* set = nullptr;
    ASSERT_EQ(ParseText(ReadAll(FixturePath("AllKeywords.txt")), &list, &set), 0);
    // The process id keeps test runs that share the temporary folder from using the same file.
    const fs::path path = fs::temp_directory_path() / ("r1-both-" + std::to_string(getpid()));
    ASSERT_EQ(FileCreate(path.c_str(), 0, 0, nullptr, 0), 0);
    int16 fd = -1;
    ASSERT_EQ(FileOpen(path.c_str(), 0, &fd, nullptr, 0), 0);
    Out out;
    // One call feeds both targets, the descriptor and the handle, so the comparison below covers
    // the same pass through the writer.
    EXPECT_EQ(WriteRecordDefinition(Definition(set, "Customers"), fd, out.handle, kWriteCredentials, 0), 0);
    FileClose(fd);
    EXPECT_EQ(ReadAll(path), out.Text());
    // Two empty outputs would also be equal, so the size makes sure that a real definition was
    // written.
    EXPECT_GT(out.Text().size(), 1000u);
    fs::remove(path);
}

TEST_F(RecordDefinitionsWriterTest, FailuresStopAfterTheLastCompleteLine)
{
    rdsRec* set = nullptr;
    ASSERT_EQ(ParseText(ReadAll(FixturePath("AllKeywords.txt")), &list, &set), 0);
    const ddfRec* d = Definition(set, "Customers");
    Out whole;
    // The undisturbed output is the reference that each cut-off output must be a prefix of.
    ASSERT_EQ(WriteRecordDefinition(d, 0, whole.handle, kWriteCredentials, 0), 0);

    // The handle cannot grow at the n-th line: 135, and the output is the
    // lines before it.
    for (long skip : {0L, 5L, 40L, 90L}) {
        // The handle is made before failures are switched on, so the failures hit the writing and
        // not the set-up.
        Out out;
        macmem::FailAllocations(skip, -1);
        int16 status = WriteRecordDefinition(d, 0, out.handle, kWriteCredentials, 0);
        // Failures are switched off before anything else happens, since the next round has to
        // create its own handle.
        macmem::FailAllocations(0, 0);
        EXPECT_EQ(status, kRdsNoMemoryForHandle);
        const std::string text = out.Text();
        // The output has to be a prefix of the whole and end at a CR, so no half line is left
        // behind. An empty text is allowed because the first line itself can fail.
        EXPECT_EQ(whole.Text().compare(0, text.size(), text), 0);
        EXPECT_TRUE(text.empty() || text.back() == '\r');
    }

    // A descriptor that cannot be written: 47, and the handle still gets the
    // line that failed before the chain stops.
    const fs::path path = fs::temp_directory_path() / ("r1-ro-" + std::to_string(getpid()));
    // The file has to exist before it is opened. The 1 passed to FileOpen below asks for reading
    // only, where the earlier test passed 0 to write.
    WriteAll(path, "");
    int16 fd = -1;
    ASSERT_EQ(FileOpen(path.c_str(), 1, &fd, nullptr, 0), 0);
    Out out;
    EXPECT_EQ(WriteRecordDefinition(d, fd, out.handle, kWriteCredentials, 0), kRdsWriteFailed);
    FileClose(fd);
    // Just the first statement reaches the handle. Its failure becomes the status handed to the
    // following statements, and they then write nothing.
    EXPECT_EQ(out.Text(), "\"Customers\" recordDefinition;\r\r");
    fs::remove(path);
}

TEST_F(RecordDefinitionsWriterTest, LinesThatWouldNotFitFailTheWrite)
{
    rdsRec* set = nullptr;
    ddfRec* d = NewDefinition("Long", &set);
    // 1,023 quotes escape to 2,046 bytes: with TAB and keyword the line
    // would pass 2,048 bytes.
    std::memset(d->databasePath, '"', 1023);
    Out out;
    // The refusal comes from the path's line, so the two statements before it are already in the
    // handle and stay there.
    EXPECT_EQ(WriteRecordDefinition(d, 0, out.handle, kWriteCredentials, 0), kRdsLineTooLong);
    EXPECT_EQ(out.Text(), "\"Long\" recordDefinition;\r\r\tsignature;\r");
    // The path is cleared because it would stop the next write at the same line.
    std::memset(d->databasePath, 0, sizeof d->databasePath);

    // Two quoted texts of 255 escaped characters: a value past 255 bytes is
    // written whole and reads back.
    ASSERT_EQ(SetPooledPString(set, &d->signature, P("s"), 0), 0);
    // These are Pascal strings: byte 0 holds the length and the text starts at byte 1, so 255 is
    // the longest possible. The apostrophes double to 510 bytes when escaped, more than a Pascal
    // string could carry.
    d->transTable[0] = d->transTable2[0] = 255;
    std::memset(d->transTable + 1, '\'', 255);
    std::memset(d->transTable2 + 1, 'x', 255);
    Out wide;
    EXPECT_EQ(WriteRecordDefinition(d, 0, wide.handle, kWriteCredentials, 0), 0);
    rdsRec* back = nullptr;
    ASSERT_EQ(ParseText(wide.Text(), &list, &back), 0);
    ddfRec* read = Definition(back, "Long");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(S(read->transTable), std::string(255, '\''));
    EXPECT_EQ(S(read->transTable2), std::string(255, 'x'));
}

// ---- Round trips --------------------------------------------------------------------

TEST_F(RecordDefinitionsWriterTest, ExportReadsBackByteForByte)
{
    rdsRec* first = nullptr;
    ASSERT_EQ(ParseText(ReadAll(FixturePath("AllKeywords.txt")), &list, &first), 0);
    // The first export is the reference, not the fixture, whose layout need not be the writer's
    // own. Reading the export and writing it again must change nothing.
    const std::string exported = WriteSet(first);
    rdsRec* second = nullptr;
    ASSERT_EQ(ParseText(exported, &list, &second), 0);
    EXPECT_EQ(WriteSet(second), exported);

    // And the default file reads back to itself.
    const std::string golden = ReadAll(FixturePath("DefaultRecordDefinitions.txt"));
    rdsRec* def = nullptr;
    ASSERT_EQ(ParseText(golden, &list, &def), 0);
    // This file is compared with its own bytes, so it has to be kept in exactly the form the
    // writer produces, spacing and statement order included.
    EXPECT_EQ(WriteSet(def), golden);
}

TEST_F(RecordDefinitionsWriterTest, EveryKeywordReadsItsField)
{
    rdsRec* first = nullptr;
    ASSERT_EQ(ParseText(ReadAll(FixturePath("AllKeywords.txt")), &list, &first), 0);
    rdsRec* set = nullptr;
    // The fields below are checked on the second reading. A keyword that the writer drops or the
    // reader stores in the wrong field shows up as a wrong value here.
    ASSERT_EQ(ParseText(WriteSet(first), &list, &set), 0);   // checked after a round trip

    ddfRec* c = Definition(set, "Customers");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(S(c->signature), "TARNELLDEF 2");
    EXPECT_EQ(c->lastUpdate, 1234567);
    EXPECT_STREQ(c->databasePath, "/data/index/Customers");
    EXPECT_STREQ(c->databaseFullPath, "/data/Customer List.txt");
    EXPECT_EQ(S(c->odbcDataSourceName), "crm");
    EXPECT_EQ(S(c->odbcUserId), "db user");
    EXPECT_EQ(S(c->odbcPassword), "s3cret \"quoted\" pass");
    EXPECT_EQ(CountFieldNames(c->fieldNames), 9);
    EXPECT_EQ(S(c->fieldNames[0].name), "A");
    // Column numbers are independent of the place in the table: the first entry stands for column
    // 8.
    EXPECT_EQ(c->fieldNames[0].column, 8);
    // The entry is looked for at any place in the table. Its name holds a colon and a blank, the
    // characters that also divide the pieces of the list, so it must come back whole.
    bool sawNotes = false;
    for (int i = 0; i < 9; ++i)
        sawNotes = sawNotes || (S(c->fieldNames[i].name) == "Notes: Long" && c->fieldNames[i].column == 9);
    EXPECT_TRUE(sawNotes);
    EXPECT_EQ(S(c->keyField), "Name");
    EXPECT_EQ(c->useKeyfieldCase, 0);
    EXPECT_EQ(c->fieldDelimiter, 0);
    EXPECT_EQ(S(c->fDelimiter), ";");
    EXPECT_EQ(c->recordDelimiter, 1);
    EXPECT_EQ(c->useSqlPrologue, 1);
    EXPECT_EQ(S(c->sqlPrologue), "SET NAMES 'utf8'");
    EXPECT_EQ(c->useSqlEpilogue, 1);
    EXPECT_EQ(c->useSqlRowCount, 0);
    EXPECT_EQ(c->dataAccessMode, 1);
    EXPECT_EQ(c->dataType, 2);
    EXPECT_EQ(c->useTextQualifier, 0);
    EXPECT_EQ(S(c->textQualifier), "'");
    EXPECT_EQ(c->autoDetectTextQualifier, 1);
    EXPECT_EQ(c->vtTranslation, 0);
    EXPECT_EQ(S(c->vtTranslationString), "\\");
    EXPECT_EQ(S(c->transTable), "Table One");
    EXPECT_EQ(S(c->transTable2), "Table Two");
    EXPECT_EQ(c->useTransTable2, 1);
    EXPECT_EQ(S(c->bsrSet2), "bsr two");
    EXPECT_EQ(c->useBsrSet2, 0);
    EXPECT_EQ(c->useRuleSet, 1);
    EXPECT_EQ(S(c->ruleSet), "Rules A");
    ASSERT_NE(c->ruleSetData, nullptr);
    EXPECT_EQ(GetPtrSize(c->ruleSetData), 41);
    // Byte 40 is the first one past a full line of 40, so it proves that the digits of the second
    // line are joined to the same block.
    EXPECT_EQ(uint8(c->ruleSetData[40]), 0x28);
    // The length is given explicitly because the first byte is zero and would end a C string at
    // once.
    EXPECT_EQ(std::string(c->ruleSetData2, size_t(GetPtrSize(c->ruleSetData2))), std::string("\x00\xFF\x10\xAB", 4));
    EXPECT_EQ(c->pictureSearch.enable, 1);
    EXPECT_EQ(c->pictureSearch.subDirs, 1);
    EXPECT_STREQ(c->pictureSearch.searchPath, "/pictures/Customer Photos");

    searchCriteriaRec* s = nullptr;
    FindSearchCriteria(c, P("by city"), &s, nullptr, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(S(s->prefix), "pre");
    EXPECT_EQ(S(s->suffix), "suf");
    EXPECT_EQ(s->context, 2);
    EXPECT_EQ(s->caseSense, 1);
    EXPECT_EQ(S(s->sqlFragment), "WHERE city = ?");
    EXPECT_EQ(s->useReqFragment, 0);
    EXPECT_EQ(S(s->fieldSearch[1].field), "Zip Code");
    EXPECT_EQ(S(s->fieldSearch[1].string), "10115");
    EXPECT_EQ(s->fieldSearch[0].enable, 1);
    EXPECT_EQ(s->fieldSearch[1].enable, 0);

    extractionRec* e = nullptr;
    FindExtractionRecord(c, P("Photo"), &e, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->colorAttr[0], 65535);
    EXPECT_EQ(e->colorAttr[2], 32768);
    EXPECT_EQ(e->useColorAttr, 1);
    // Five flags of 1 add up to 5, so one check covers them all. A failure tells the sum but not
    // which flag is wrong.
    EXPECT_EQ(e->locked + e->mailMerge + e->ignoreLink + e->associateMe + e->shared, 5);
    EXPECT_EQ(e->nodata, 3);
    EXPECT_EQ(e->deleteline, 2);
    EXPECT_EQ(S(e->nodatastring), "n/a");
    EXPECT_EQ(e->missingasset, 1);
    EXPECT_STREQ(e->missingassetstring, "/pictures/missing photo.png");
    EXPECT_EQ(S(e->notes), "Photo of the customer, if any");
    EXPECT_EQ(e->pdfExportType, 5);
    EXPECT_EQ(e->type, 1);
    // The three parameters are packed into one number as digits: 1, 2 and 3 give 100 + 20 + 3 =
    // 123, so swapped parameters would fail too.
    EXPECT_EQ(e->magicKeyParams[0] * 100 + e->magicKeyParams[1] * 10 + e->magicKeyParams[2], 123);
    EXPECT_EQ(S(e->magicKey), "key text");
    EXPECT_EQ(S(e->prefix), "<<");
    EXPECT_EQ(S(e->suffix), ">>");
    EXPECT_EQ(e->importFilter, 7);
    EXPECT_EQ(e->articleImportFilter, 4);
    EXPECT_EQ(e->isafile, 1);
    EXPECT_EQ(S(e->dataFunction), "pad");
    EXPECT_EQ(e->dataFunctionParams[0], 3);
    EXPECT_EQ(e->dataFunctionParams[1], 4);
    EXPECT_EQ(S(e->dataFunctionArg), "fill text");
    EXPECT_EQ(S(e->dataFormat), "_BARCODE_QR");
    EXPECT_EQ(e->useDataFormat, 1);
    EXPECT_EQ(e->dataFormatParam, 12);
    // Packed the same way: position 2, horizontal 1 and vertical 2 give 212.
    EXPECT_EQ(e->picturePosition * 100 + e->hAlign * 10 + e->vAlign, 212);
    EXPECT_EQ(S(e->field), "Photo");
    EXPECT_EQ(S(e->sqlFragment), "photo_col");
    EXPECT_EQ(e->pictureBoxAction, 3);
    EXPECT_EQ(e->addPicBoxToGroup, 1);
    EXPECT_EQ(e->importPosition, 2);
    FindExtractionRecord(c, P("Name"), &e, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->importFilter, 4);
    EXPECT_EQ(e->resetStyles, 1);
    EXPECT_EQ(S(e->dataFunctionArg), "x,y");

    ddfRec* o = Definition(set, "Orders");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->dataAccessMode, 2);
    // The semicolon and comma are part of the password and must not end the value or split it.
    EXPECT_EQ(S(o->httpPassword), "web;pass,word");
    EXPECT_EQ(o->useReqPrologue, 1);
    EXPECT_EQ(o->useReqRowCount, 1);
    EXPECT_EQ(o->recordDelimiter, 2);
    EXPECT_EQ(o->fieldDelimiter, 1);
    FindSearchCriteria(o, P("By Customer"), &s, nullptr, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->context, 1);
    EXPECT_EQ(S(s->fieldSearch[0].field), "Customer");
    EXPECT_EQ(s->fieldSearch[0].enable, 1);
    styleRec* st = nullptr;
    FindStyleRecord(o, P("Price"), &st, 0);
    ASSERT_NE(st, nullptr);
    const priceFormatRec& p0 = st->slots[0].priceFormat;
    EXPECT_EQ(p0.format, 3);
    EXPECT_EQ(p0.underline, 1);
    EXPECT_EQ(p0.useRadix, 3);
    EXPECT_EQ(p0.specialCents, 1);
    // These values need more than 16 bits between them: -32768 just fits a signed 16-bit number
    // and 65536 does not. Negative amounts must keep their sign.
    EXPECT_EQ(p0.specialCentsValue1, -32768);
    EXPECT_EQ(p0.specialCentsValue2, 65536);
    EXPECT_EQ(p0.kernCents, 1);
    EXPECT_EQ(p0.kernCentsAmount, -25);
    EXPECT_EQ(S(p0.xpressTagString), "<i>");
    const currencyRec& c0 = st->slots[0].currency;
    EXPECT_EQ(c0.enable + c0.insAfter + c0.superior + c0.sizeSymbol + c0.kernSymbol, 5);
    EXPECT_EQ(S(c0.string), "EUR");
    EXPECT_EQ(c0.sizeSymbolValue1, 52428);
    EXPECT_EQ(c0.kernSymbolAmount, 10);
    // The slots of one style are read separately, and the different values in slots 0, 1 and 2
    // show that none overwrites another.
    EXPECT_EQ(st->slots[1].priceFormat.format, 2);
    EXPECT_EQ(st->slots[1].priceFormat.useRadix, 0);
    EXPECT_EQ(S(st->slots[1].currency.string), "$");
    EXPECT_EQ(st->slots[2].priceFormat.useRadix, 1);
}

TEST_F(RecordDefinitionsWriterTest, SavedTextsNeverChangeAValue)
{
    rdsRec* set = nullptr;
    ddfRec* d = NewDefinition("Round", &set);
    // A TAB, a semicolon and a comma would each end or split an unquoted value, so this text
    // survives because it is quoted.
    ASSERT_EQ(SetPooledPString(set, &d->signature, P("sig\twith;separators,"), 0), 0);
    std::strcpy(d->databasePath, "a,b;c\td");
    // The value is k followed by a backslash, a quote and an apostrophe, the three characters that
    // are escaped.
    CStrToPStr(d->keyField, "k\\\"'");
    extractionRec* e = nullptr;
    ASSERT_EQ(NewExtractionRecord(set, &e, 0), 0);
    CStrToPStr(e->name, "E");
    CStrToPStr(e->dataFunctionArg, "");   // left out, it would read back as "0"
    InsertExtractionRecord(d, e);
    extractionRec* f = nullptr;
    ASSERT_EQ(NewExtractionRecord(set, &f, 0), 0);
    CStrToPStr(f->name, "F");
    CStrToPStr(f->dataFunctionArg, "a;b");
    InsertExtractionRecord(d, f);

    rdsRec* back = nullptr;
    ASSERT_EQ(ParseText(WriteSet(set), &list, &back), 0);
    ddfRec* r = Definition(back, "Round");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(S(r->signature), "sig\twith;separators,");
    EXPECT_STREQ(r->databasePath, "a,b;c\td");
    EXPECT_EQ(S(r->keyField), "k\\\"'");
    // The count is asserted before the records are indexed. E was inserted first and must come
    // back first.
    ASSERT_EQ(CountExtractionRecords(r), 2);
    EXPECT_EQ(S(r->extractionRecords[0]->dataFunctionArg), "");
    EXPECT_EQ(S(r->extractionRecords[1]->dataFunctionArg), "a;b");
}

TEST_F(RecordDefinitionsWriterTest, DamagedTextsReadSafelyAndSaveStably)
{
    // Seeded damage to a full text: every result is a known status and no
    // set, or a set whose export reads back to the same export.
    const std::string original = ReadAll(FixturePath("AllKeywords.txt"));
    // Mostly characters that mean something to the reader: quotes, escapes, separators and line
    // ends, with a zero byte and 0xFF added. The array has no terminator, so its sizeof is the
    // number of choices.
    const char interesting[] = {'"', '\'', '\\', ';', ' ', '\t', '\r', '\n', ',', ':', '\0', 'a', '0', '\xFF'};
    // The fixed seed gives the same damage on every run, so the round number in a failure message
    // is enough to find the text again.
    std::mt19937 random(20240531);
    const int16 allowed[] = {0, kRdsNoSignature, kRdsBadHexDigit, kRdsOddHexDigits};
    int stable = 0;
    for (int round = 0; round < 400; ++round) {
        std::string text = original;
        const int edits = 1 + int(random() % 4);
        for (int k = 0; k < edits; ++k) {
            // The position is below the current size, as erase and insert need. Four edits remove
            // at most 32 bytes, so a fixture longer than that cannot shrink to zero and break the
            // modulo.
            size_t at = random() % text.size();
            switch (random() % 3) {
            case 0:
                text[at] = interesting[random() % sizeof interesting];
                break;
            case 1:
                text.erase(at, 1 + random() % 8);
                break;
            default:
                text.insert(at, 1, interesting[random() % sizeof interesting]);
                break;
            }
        }
        // Every tenth round, 40 of the 400, is also cut at a random place, which can leave a
        // definition, a quoted text or a hexadecimal block open.
        if (round % 10 == 0)
            text.resize(random() % text.size());
        rdsRec* set = nullptr;
        int16 status = ParseText(text, &list, &set);
        ASSERT_NE(std::find(std::begin(allowed), std::end(allowed), status), std::end(allowed)) << status;
        if (status != 0) {
            // A refused text must hand back no set, so there is nothing to dispose before the next
            // round.
            EXPECT_EQ(set, nullptr);
            continue;
        }
        const std::string exported = WriteSet(set);
        rdsRec* again = nullptr;
        ASSERT_EQ(ParseText(exported, &list, &again), 0) << "round " << round;
        // The damaged text itself is not compared, since the reader may drop parts of it. What
        // counts is that one export settles the content and a second one changes nothing.
        EXPECT_EQ(WriteSet(again), exported) << "round " << round;
        // Whatever the damage read, what is written of it reads cleanly.
        EXPECT_EQ(again->damage, 0) << "round " << round;
        // Both sets of the round are on the list and are released together, so they don't pile up
        // over the rounds.
        DisposeAllDefinitionSets(&list);
        ++stable;
    }
    // Refused rounds skip the export checks. This makes sure that enough texts were accepted for
    // the test to mean something.
    EXPECT_GT(stable, 100);
}

}   // namespace
}   // namespace rds_test
