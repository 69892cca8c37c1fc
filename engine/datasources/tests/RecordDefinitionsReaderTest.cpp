// Reading record-definitions texts: tokens, statements and value forms, the
// signature rule, failures that must leave no set, and the engine's file.
#include <algorithm>

#include "common/FileLayer.h"
#include "engine/datasources/RecordDefinitionsFormat.h"
#include "engine/datasources/tests/RecordDefinitionsTestSupport.h"

namespace rds_test {
namespace {

// Parses short definition texts from memory and checks the fields, status codes and damage notes
// that come out, then does the same through files on disk. kHead opens a definition "D" and signs
// it, so statements put after it have a definition to land in and the text is accepted. Sets that
// parse are held in the fixture's shared list; tests that parse in a loop empty that list between
// rounds, which ends the life of definitions found before. Failure tests look at the returned
// pointer, the list and sometimes the count of live blocks to see that nothing stays behind.
const std::string kHead = "\"D\" recordDefinition; SIG signature; ";

class RecordDefinitionsReaderTest : public RdsTest {
protected:
    // Parses kHead + body and answers the definition "D".
    ddfRec* Read(const std::string& body, int16 expectedStatus = 0)
    {
        rdsRec* set = nullptr;
        // A non-fatal check, because gtest's ASSERT macros return without a value and so do not
        // compile in a function that answers a pointer. A wrong status is recorded here and the
        // caller goes on.
        EXPECT_EQ(ParseText(kHead + body, &list, &set), expectedStatus);
        // After a failed parse set is still null and the answer is null, so callers check the
        // pointer before they read a field.
        return set ? Definition(set, "D") : nullptr;
    }
};

TEST_F(RecordDefinitionsReaderTest, TokensQuotesAndEscapes)
{
    // Each text is put after a statement that sets keyField to "old". A statement that changed
    // nothing would therefore show as "old", and the last case proves that an empty quoted value
    // does overwrite.
    struct Case {
        const char* text;    // the value of a keyField statement
        const char* value;   // keyField afterwards
    };
    // The texts are shown with C++ escapes on top of their own: "\"a\\nb\"" is the text "a\nb"
    // with a backslash and an n, and the backslash merely drops out, giving anb. In plain\,x the
    // comma still separates, so x is the last value and wins over the one before it.
    const Case cases[] = {
        {"\"Two Words\"", "Two Words"},
        {"Two Words", "Words"},            // two tokens: the first is an extra leading value
        {"Ab\rCd", "AbCd"},                // a line end does not end a token
        {"'single'", "single"},
        {"\"mixed'", "mixed"},             // either quote opens and either closes
        {"\"a\\\"b\"", "a\"b"},
        {"\"a\\\\b\"", "a\\b"},
        {"\"a\\nb\"", "anb"},
        {"\"a,b;c\td\"", "a,b;c\td"},
        {"plain\\,x", "x"},                // an escape does not protect a separator
        {"\"\"", ""},
    };
    for (const Case& c : cases) {
        ddfRec* d = Read(std::string("\"old\" keyField; ") + c.text + " keyField;");
        ASSERT_NE(d, nullptr) << c.text;
        EXPECT_EQ(S(d->keyField), c.value) << c.text;
        // Empties the shared list so that the next case starts without the set of this one; d is
        // dangling from here on.
        DisposeAllDefinitionSets(&list);
    }
}

TEST_F(RecordDefinitionsReaderTest, KeywordsIgnoreCaseButNotQuotes)
{
    rdsRec* set = nullptr;
    // Only "A" is signed and the text still parses with status 0, so one signature serves for the
    // whole text. For "C" the last word is quoted, which makes it a value and leaves the statement
    // without a keyword; hence two definitions are counted, not three.
    ASSERT_EQ(ParseText("\"A\" RECORDDEFINITION; s signature; \"B\" recorddefinition; \"C\" \"recordDefinition\";",
                        &list, &set),
              0);
    EXPECT_EQ(CountDefinitions(set), 2);
    EXPECT_EQ(Definition(set, "C"), nullptr);
}

TEST_F(RecordDefinitionsReaderTest, ValueForms)
{
    // One statement for each form a value can take. In 12:label the number before the colon
    // counts, x5 is no number and leaves its field alone, and -7 keeps its sign. A leading word
    // before a text is its flag: TRUE gives 1, no flag at all also gives 1, and another word such
    // as maybe gives 0 while the text "z" is still taken.
    ddfRec* d = Read("12:label lastUpdate; x5 dataType; -7 dataAccessMode; 9 fieldDelimiter; 3 osType; "
                     "13 10 recordDelimiter; TRUE \"x\" sqlPrologue; \"y\" sqlEpilogue; maybe \"z\" sqlRowCount; "
                     "\"q\" textQualifier; bogus useKeyfieldCase; useKeyfieldCase; ");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->lastUpdate, 12);
    EXPECT_EQ(d->dataType, 0);   // not a number: unchanged
    EXPECT_EQ(d->dataAccessMode, -7);
    EXPECT_EQ(d->fieldDelimiter, 0);
    EXPECT_EQ(d->recordDelimiter, 1);
    EXPECT_EQ(d->useSqlPrologue, 1);
    EXPECT_EQ(d->useSqlEpilogue, 1);   // flag absent
    EXPECT_EQ(d->useSqlRowCount, 0);   // true/other
    EXPECT_EQ(S(d->sqlRowCount), "z");
    EXPECT_EQ(S(d->textQualifier), "q");
    EXPECT_EQ(d->useTextQualifier, 1);
    EXPECT_EQ(d->useKeyfieldCase, 0);   // "bogus"; the bare statement needs a value

    struct Delimiter {
        const char* statement;
        int16 kind;
    };
    // Each statement follows "5 fileType;". The third row has no fieldDelimiter statement and
    // still ends at 3, the number of its own fileType. With two values, as in "9 x" or "9 9", the
    // field ends at 5, unlike the single 9 in the text above, which gave 0.
    const Delimiter delimiters[] = {{"44 fieldDelimiter;", 1}, {"59 fieldDelimiter;", 5}, {"3 fileType;", 3},
                                    {"9 x fieldDelimiter;", 5}, {"9 9 fieldDelimiter;", 5}};
    for (const Delimiter& c : delimiters) {
        // Frees the set of the round before, and in the first round the one that d points into, so
        // d must not be read after this loop has begun.
        DisposeAllDefinitionSets(&list);
        ddfRec* e = Read(std::string("5 fileType; ") + c.statement);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->fieldDelimiter, c.kind) << c.statement;
    }
    // Together with the pair 13 10 above, which gave 1, these rows cover the kinds 0 to 3. The
    // order within a pair matters: 13 10 is kind 1 but 10 13 is kind 3.
    const Delimiter records[] = {{"13 recordDelimiter;", 0}, {"10 recordDelimiter;", 2}, {"10 13 recordDelimiter;", 3}};
    for (const Delimiter& c : records) {
        DisposeAllDefinitionSets(&list);
        ddfRec* e = Read(std::string("3 osType; ") + c.statement);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->recordDelimiter, c.kind) << c.statement;
    }
}

TEST_F(RecordDefinitionsReaderTest, ValuesAreTakenFromTheLastOneBackwards)
{
    // Read from the keyword backwards, the second statement gives "b1" to bsrSet with flag TRUE,
    // then "b2" to bsrSet2 with flag FALSE, and the word extra is left over without effect. The
    // first statement has one pair only, so transTable2 stays empty.
    ddfRec* d = Read("TRUE \"one\" transTable; extra FALSE \"b2\" TRUE \"b1\" bsrSet; ");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(S(d->transTable), "one");
    EXPECT_EQ(d->useTransTable, 1);
    EXPECT_EQ(S(d->transTable2), "");
    EXPECT_EQ(S(d->bsrSet), "b1");
    EXPECT_EQ(d->useBsrSet, 1);
    EXPECT_EQ(S(d->bsrSet2), "b2");
    EXPECT_EQ(d->useBsrSet2, 0);
}

TEST_F(RecordDefinitionsReaderTest, FieldNameEntries)
{
    // An entry is a column, a colon and a name, and the commas between entries are optional. Only
    // the first colon divides, so "Time:Of:Day" stays whole; the unquoted number in 4:65 is a
    // character code and gives "A". The entries with column x and with an empty name are dropped,
    // which leaves six of eight.
    ddfRec* d = Read("3:\"Zip\", 1:\"Name\", 2:'City' 4:65 x:\"Bad\" 5:\"\" 6:\"Time:Of:Day\" 7:Bare fieldName;");
    ASSERT_NE(d, nullptr);
    struct Entry {
        int16 column;
        const char* name;
    };
    // The expected order is by name and not by column or by place in the text: column 4 comes
    // first because its name is "A".
    const Entry expected[] = {{4, "A"}, {7, "Bare"}, {2, "City"}, {1, "Name"}, {6, "Time:Of:Day"}, {3, "Zip"}};
    // Fatal on purpose: with fewer entries than expected the loop below would read past the end of
    // the stored names.
    ASSERT_EQ(CountFieldNames(d->fieldNames), int32(std::size(expected)));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(d->fieldNames[i].column, expected[i].column);
        EXPECT_EQ(S(d->fieldNames[i].name), expected[i].name);
    }
}

TEST_F(RecordDefinitionsReaderTest, BlocksAndTheirTarget)
{
    // A statement goes to the block opened last. Once "S" searchCriteria is open, "After" keyField
    // no longer reaches the definition, so keyField stays "Before". Field searches and price
    // blocks stop at three; a fourth opener is ignored and the third stays the target, which is
    // why "s3" lands in fieldSearch[2] and cents in slots[2].
    ddfRec* d = Read("\"Before\" keyField; "
                     "\"S\" searchCriteria; \"After\" keyField; \"p\" prefix; or context; false caseSense; "
                     "\"f1\" fieldSearch; \"s1\" string; enable; \"f2\" fieldSearch; \"f3\" fieldSearch; "
                     "\"f4\" fieldSearch; \"s3\" string; "
                     "\"E\" extractionRecord; \"long prefix\" prefix; 0 type; TRUE xpressTags; true resetStyles; "
                     "\"St\" styleRecord; checkPrice; price; dollars format; deleteRadix; "
                     "price; false deleteRadix; TRUE superior; currency; \"EUR\" string; insAfter; "
                     "price; price; cents format; "
                     "pictureSearch; ");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(S(d->keyField), "Before");
    const searchCriteriaRec* s = d->searchCriteria[0];
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(S(s->prefix), "p");
    EXPECT_EQ(s->usePrefix, 1);
    EXPECT_EQ(s->context, 2);
    EXPECT_EQ(s->caseSense, 1);   // presence, whatever the value
    EXPECT_EQ(S(s->fieldSearch[0].string), "s1");
    EXPECT_EQ(s->fieldSearch[0].enable, 1);
    EXPECT_EQ(S(s->fieldSearch[2].field), "f3");
    EXPECT_EQ(S(s->fieldSearch[2].string), "s3");   // the fourth field search changed nothing

    const extractionRec* e = d->extractionRecords[0];
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(S(e->prefix), "long prefix");
    // Expected because "0 type" stands before xpressTags. The same two flags after "1 type" leave
    // importFilter and resetStyles at 0, as ExtractionValueRules shows.
    EXPECT_EQ(e->importFilter, 4);
    EXPECT_EQ(e->resetStyles, 1);
    EXPECT_EQ(e->articleImportFilter, 4);

    const styleRec* st = d->styleRecords[0];
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->checkPrice, 1);
    EXPECT_EQ(st->slots[0].priceFormat.format, 1);
    // The keyword says the opposite of the field: a bare deleteRadix turns useRadix off, while
    // "false deleteRadix" in the second price block leaves it at 1.
    EXPECT_EQ(st->slots[0].priceFormat.useRadix, 0);
    EXPECT_EQ(st->slots[1].priceFormat.useRadix, 1);
    // Currency blocks are counted apart from price blocks. This one is opened while the second
    // price is the target, yet it is the first currency and fills slot 0.
    EXPECT_EQ(S(st->slots[0].currency.string), "EUR");
    EXPECT_EQ(st->slots[0].currency.insAfter, 1);
    // "superior" in a price block changes nothing.
    EXPECT_EQ(st->slots[0].currency.superior + st->slots[1].currency.superior, 0);
    // The fourth "price" opened nothing: the third block stayed the target.
    EXPECT_EQ(st->slots[2].priceFormat.format, 2);
    for (const priceSlotRec& slot : st->slots)
        EXPECT_EQ(slot.currency.sizeSymbolValue1, 65536);
    // The text opens a pictureSearch block but gives no enable statement in it, so opening the
    // block alone must not switch the search on.
    EXPECT_EQ(d->pictureSearch.enable, 0);
}

TEST_F(RecordDefinitionsReaderTest, StatementsOutsideTheirBlockChangeNothing)
{
    rdsRec* set = nullptr;
    // The first two statements come before any definition and must not be handed to "D" later. "x"
    // keyField stands inside a price block, so it does not reach "D" either. In "D2" the repeated
    // pictureSearch keeps the enable already set, and the one after "S2" searchCriteria does not
    // leave that block, so subDirs finds no target.
    ASSERT_EQ(ParseText("\"K\" keyField; \"S\" searchCriteria; \"D\" recordDefinition; sig signature; "
                        "\"p\" prefix; \"St\" styleRecord; price; \"x\" keyField; "
                        "\"D2\" recordDefinition; \"p\" prefix; pictureSearch; enable; pictureSearch; "
                        "\"S2\" searchCriteria; pictureSearch; TRUE subDirs;",
                        &list, &set),
              0);
    ddfRec* d = Definition(set, "D");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(S(d->keyField), "");
    EXPECT_EQ(CountSearchCriteria(d), 0);
    ddfRec* d2 = Definition(set, "D2");
    ASSERT_NE(d2, nullptr);
    EXPECT_EQ(d2->pictureSearch.enable, 1);
    EXPECT_EQ(d2->pictureSearch.subDirs, 0);
    EXPECT_EQ(CountSearchCriteria(d2), 1);
}

TEST_F(RecordDefinitionsReaderTest, ExtractionValueRules)
{
    // The order in which numbers are stored differs by keyword. magicKey keeps them as written: 9
    // x 8 gives 9, 0, 8, with 0 for the word that is no number. dataFunction counts back from the
    // function name: for "arg" 4 x "fn2" the x becomes parameter 0 with value 0, the 4 becomes
    // parameter 1 and "arg" the argument.
    ddfRec* d = Read("\"E\" extractionRecord; 1 type; true resetStyles; TRUE xpressTags; maybe isafile; "
                     "true isafile; maybe isafile; 1 2 TRUE useColorAttr; 70000 2 3 FALSE useColorAttr; "
                     "9 x 8 \"mk\" magicKey; \"fn\" dataFunction; \"F\" dataFormat; "
                     "\"E2\" extractionRecord; \"arg\" 4 x \"fn2\" dataFunction; 5 FALSE \"F2\" dataFormat; ");
    ASSERT_NE(d, nullptr);
    const extractionRec* e = nullptr;
    // The look-up writes through a pointer to a non-const record, while the checks only read; the
    // cast bridges the two.
    FindExtractionRecord(d, P("E"), const_cast<extractionRec**>(&e), 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->resetStyles, 0);   // applied only to text
    EXPECT_EQ(e->importFilter, 0);
    EXPECT_EQ(e->isafile, 1);       // true/false: "maybe" leaves it
    // The field holds 16 bits, so a larger number keeps its low half: 70000 - 65536 = 4464. It is
    // cut, not refused.
    EXPECT_EQ(e->colorAttr[0], uint16(70000 & 0xFFFF));
    EXPECT_EQ(e->colorAttr[1], 2);
    EXPECT_EQ(e->colorAttr[2], 3);
    EXPECT_EQ(e->useColorAttr, 0);
    EXPECT_EQ(e->magicKeyParams[0], 9);
    EXPECT_EQ(e->magicKeyParams[1], 0);   // not a number
    EXPECT_EQ(e->magicKeyParams[2], 8);
    EXPECT_EQ(S(e->magicKey), "mk");
    // No argument was given for "fn", and the stored text is then "0" and not an empty string.
    EXPECT_EQ(S(e->dataFunctionArg), "0");
    EXPECT_EQ(e->useDataFormat, 1);
    EXPECT_EQ(e->dataFormatParam, 0);
    FindExtractionRecord(d, P("E2"), const_cast<extractionRec**>(&e), 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(S(e->dataFunctionArg), "arg");
    EXPECT_EQ(e->dataFunctionParams[0], 0);
    EXPECT_EQ(e->dataFunctionParams[1], 4);
    EXPECT_EQ(e->useDataFormat, 0);
    EXPECT_EQ(e->dataFormatParam, 5);
}

TEST_F(RecordDefinitionsReaderTest, RuleLibraries)
{
    // Hexadecimal digits may be of either case and blanks between them do not count, so the text
    // gives three bytes. With no ruleSetData2 statement that field gets the same bytes.
    ddfRec* d = Read("\"0A0b 0C\" ruleSetData;");
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(GetPtrSize(d->ruleSetData2), 3);
    EXPECT_EQ(std::string(d->ruleSetData2, 3), "\x0A\x0B\x0C");
    // The second library must be a block of its own. With one shared block, freeing or replacing
    // either would leave the other field dangling.
    EXPECT_NE(d->ruleSetData, d->ruleSetData2);
    EXPECT_EQ(std::string(d->ruleSetData, 3), "\x0A\x0B\x0C");

    DisposeAllDefinitionSets(&list);
    // The other way round: ruleSetData2 has its own data before ruleSetData is read, so the later
    // statement must not copy over it. The sizes 1 and 2 show that the fields stay apart.
    d = Read("\"FF\" ruleSetData2; \"0102\" ruleSetData;");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(std::string(d->ruleSetData2, size_t(GetPtrSize(d->ruleSetData2))), "\xFF");
    EXPECT_EQ(GetPtrSize(d->ruleSetData), 2);
}

TEST_F(RecordDefinitionsReaderTest, FailuresLeaveNoSet)
{
    struct Case {
        std::string text;
        int16 status;
    };
    // A signature counts only with a value and inside a definition, as the second and third texts
    // show. In the last one 9000 blanks push it beyond the first 8192 bytes, and it is then
    // treated as absent. The two hexadecimal errors come in a signed text, so damaged rule data
    // alone rejects everything.
    const Case cases[] = {
        {"\"D\" recordDefinition; \"K\" keyField;", kRdsNoSignature},
        {"\"D\" recordDefinition; signature;", kRdsNoSignature},
        {"SIG signature; \"D\" recordDefinition;", kRdsNoSignature},   // before any definition
        {kHead + "\"12g4\" ruleSetData;", kRdsBadHexDigit},
        {kHead + "\"123\" ruleSetData2;", kRdsOddHexDigits},
        {"\"D\" recordDefinition; " + std::string(9000, ' ') + "SIG signature;", kRdsNoSignature},
    };
    for (const Case& c : cases) {
        // A marker that is not null and is never dereferenced. It proves that the parser itself
        // clears the caller's pointer on failure.
        rdsRec* set = reinterpret_cast<rdsRec*>(1);
        EXPECT_EQ(ParseText(c.text, &list, &set), c.status) << c.text.substr(0, 60);
        EXPECT_EQ(set, nullptr);
        EXPECT_EQ(list, nullptr);
    }
}

// Damage is what no text the writer makes holds; the set notes it.
TEST_F(RecordDefinitionsReaderTest, DamagedTextsAreReadAsFarAsTheyGo)
{
    constexpr uint16 kSwallowed = kRdsDamageSwallowedStatement;
    constexpr uint16 kOpen = kRdsDamageOpenQuote;
    constexpr uint16 kCut = kRdsDamageCutStatement;
    struct Case {
        const char* name;
        std::string text;
        const char* key;   // keyField of D afterwards
        uint16 damage;
    };
    // A missing quote shifts the pairing of those after it. In the two-quotes case the text from
    // "L to the quote before M becomes one value, the count comes out even, and only the swallowed
    // statement is noted. That note is expected where a line end follows a quoted ';'; the same
    // loss on one line shows just as an open quote and a cut statement, and "a;b" as no damage at
    // all.
    const Case cases[] = {
        {"cut in a statement", kHead + "\"K\" keyField; \"L\" key", "K", kCut},
        {"cut after a backslash", kHead + "\"K\" keyField; \\", "K", kCut},
        {"a quote never closed, on one line", kHead + "\"K\" keyField; \"L keyField; \"M\" keyField;", "K",
         kOpen | kCut},
        {"a quote never closed, over lines", kHead + "\"K\" keyField;\r\"L keyField;\r\"M\" keyField;\r", "K",
         kSwallowed | kOpen | kCut},
        {"two quotes missing", kHead + "\"K\" keyField;\r\"L fDelimiter;\r\"M fDelimiter;\r", "K", kSwallowed},
        {"unknown words and empty statements", kHead + "\"K\" keyField; x y z unknownWord; ;; ; \"N\" keyField;",
         "N", 0},
        {"an over-long value", kHead + "\"" + std::string(600, 'k') + "\" keyField;", nullptr, 0},
        // What the writer does write is no damage.
        {"a quoted ';'", kHead + "\"a;b\" keyField;\r", "a;b", 0},
        {"hexadecimal data over lines", kHead + "\"K\" keyField;\r\t\"\r\t0A0B\r\t0C\r\t\" ruleSetData2;\r\r\r",
         "K", 0},
        {"line ends and blanks after the last statement", kHead + "\"K\" keyField;\r\n \t\r", "K", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rdsRec* set = nullptr;
        ASSERT_EQ(ParseText(c.text, &list, &set), 0);
        ddfRec* d = Definition(set, "D");
        ASSERT_NE(d, nullptr);
        // A null key marks the over-long case, whose expected value is computed: of 600 letters 31
        // remain, and the cut is not counted as damage.
        if (c.key)
            EXPECT_EQ(S(d->keyField), c.key);
        else
            EXPECT_EQ(S(d->keyField), std::string(31, 'k'));
        EXPECT_EQ(set->damage, c.damage);
        DisposeAllDefinitionSets(&list);
    }
}

TEST_F(RecordDefinitionsReaderTest, OverLongValuesAreCutToTheirField)
{
    const std::string quote = "\\\"";
    rdsRec* set = nullptr;
    // Each value is longer than its field and must be cut without spilling into the next one. For
    // sqlPrologue 256 characters stand between the quotes, but the escaped quote counts as one, so
    // 255 remain and fit exactly.
    ASSERT_EQ(ParseText("\"" + std::string(300, 'n') + "\" recordDefinition; s signature; \"" +
                            std::string(5000, 'p') + "\" databasePath; \"" + std::string(253, 'a') + quote +
                            "b\" sqlPrologue; \"" + std::string(2000, 'x') + "\" odbcPassword;",
                        &list, &set),
              0);
    ddfRec* d = nullptr;
    // Fetched by position, because the stored name is cut to 31 characters and no longer equals
    // the one in the text.
    GetDefinitionInList(set->definitions, 0, &d, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(S(d->name), std::string(31, 'n'));
    EXPECT_EQ(std::string(d->databasePath), std::string(1023, 'p'));
    EXPECT_EQ(S(d->odbcPassword), std::string(255, 'x'));
    // A quoted value of full length keeps its end instead of its quote.
    EXPECT_EQ(S(d->sqlPrologue), std::string(253, 'a') + "\"b");
}

TEST_F(RecordDefinitionsReaderTest, ChunkBordersAreInvisible)
{
    // Statements that straddle byte 8192 read as if the text were one piece.
    for (int pad = 8150; pad < 8200; pad += 7) {
        // The blanks fill up to offset pad, so the keyField statement starts exactly there. With
        // pad 8178 byte 8192 falls inside the quoted name, with 8171 inside the keyword, and with
        // 8150 in the hexadecimal data. That data is 20000 digits long and also crosses the next
        // two multiples of 8192.
        std::string text = kHead + std::string(size_t(pad - kHead.size()), ' ') +
                           "\"Key Field Name\" keyField; \"" + std::string(20000, 'A') + "\" ruleSetData2;";
        rdsRec* set = nullptr;
        ASSERT_EQ(ParseText(text, &list, &set), 0);
        ddfRec* d = Definition(set, "D");
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(S(d->keyField), "Key Field Name") << pad;
        EXPECT_EQ(GetPtrSize(d->ruleSetData2), 10000);
        DisposeAllDefinitionSets(&list);
    }
}

TEST_F(RecordDefinitionsReaderTest, ZeroBytesOfTheTextAreNoQuotes)
{
    // The zero byte is appended by itself, since building a string from a plain literal would stop
    // at it.
    std::string text = "\"a";
    text += '\0';
    text += "b\" keyField; \"x\"y\"z\" fDelimiter;";
    ddfRec* d = Read(text);
    ASSERT_NE(d, nullptr);
    // Compared with an explicit length, so that the byte after the zero is checked too.
    EXPECT_EQ(S(d->keyField), std::string("a\0b", 3));
    // Four quote markers: the bytes as they stand, markers as zero bytes.
    EXPECT_EQ(S(d->fDelimiter), std::string("\0x\0y\0z\0", 7));
}

TEST_F(RecordDefinitionsReaderTest, EveryFailedAllocationLeavesNoSetAndNoBlock)
{
    const std::string text = ReadAll(FixturePath("AllKeywords.txt"));
    ASSERT_FALSE(text.empty());
    int failures = 0;
    // Makes the first allocation fail, then the second, and so on, one in each run. The loop ends
    // with the first run that needs no more than skip allocations and so succeeds.
    for (long skip = 0;; ++skip) {
        // Made before failures are switched on, so that the counted allocations are those of the
        // parser alone.
        Handle h = HandleOf(text);
        macmem::FailAllocations(skip, 1);
        rdsRec* set = nullptr;
        int16 status = ParseDefinitionSet(P("Test"), 0, h, &list, &set, 0, 0);
        macmem::FailAllocations(0, 0);
        DisposeHandle(h);
        if (status == 0) {
            ASSERT_NE(set, nullptr);
            break;
        }
        ++failures;
        EXPECT_EQ(set, nullptr);
        EXPECT_EQ(list, nullptr);
        const int16 allowed[] = {38, 40, 41, 42, 43, 44, 98, 313, 317, 318};
        EXPECT_NE(std::find(std::begin(allowed), std::end(allowed), status), std::end(allowed)) << status;
        // Checked with the text handle already gone and failures switched off, so a difference can
        // only come from blocks the parser left behind.
        EXPECT_EQ(macmem::LiveBlocks(), liveAtStart) << "after failing block " << skip;
    }
    // Guards the test itself: if the injected failures did not take effect, the first run would
    // succeed and the loop would have proved nothing.
    EXPECT_GT(failures, 20);
}

// ---- The engine's file --------------------------------------------------------------

class RecordDefinitionsFileTest : public RdsFolderTest {};

TEST_F(RecordDefinitionsFileTest, MissingFileIsCreatedAndHoldsTheDefaultDefinition)
{
    rdsRec* set = nullptr;
    ASSERT_EQ(ReadDefinitionsFile(0, &list, &set, 0), 0);
    ASSERT_NE(set, nullptr);
    EXPECT_TRUE(fs::exists(DefinitionsFile()));
    // The default definition exists in memory only. The file stays empty until a save, which is
    // why dirty is expected to be 1.
    EXPECT_EQ(fs::file_size(DefinitionsFile()), 0u);
    // It will hold user names and passwords: its owner's alone from the start.
    EXPECT_EQ(fs::status(DefinitionsFile()).permissions() & fs::perms::mask, fs::perms(0600));
    EXPECT_EQ(CountDefinitions(set), 1);
    EXPECT_NE(Definition(set, "Default"), nullptr);
    EXPECT_EQ(set->dirty, 1);
    EXPECT_EQ(std::string(set->path), DefinitionsFile().string());
    EXPECT_EQ(S(set->name), "Record Definitions");
}

TEST_F(RecordDefinitionsFileTest, DefaultFileMatchesTheGoldenCopy)
{
    rdsRec* set = nullptr;
    ASSERT_EQ(ReadDefinitionsFile(0, &list, &set, 0), 0);
    // What a save writes into the file: each definition through a descriptor.
    const fs::path out = root / "written";
    ASSERT_EQ(FileCreate(out.c_str(), 0, 0, nullptr, 0), 0);
    int16 fd = -1;
    ASSERT_EQ(FileOpen(out.c_str(), 0, &fd, nullptr, 0), 0);
    // The null argument stands where a handle could go, so the text takes the descriptor path. The
    // default definition is the only one in the set, hence the first node is enough.
    EXPECT_EQ(WriteRecordDefinition(set->definitions->definition, fd, nullptr, kWriteCredentials, 0), 0);
    FileClose(fd);
    EXPECT_EQ(ReadAll(out), ReadAll(FixturePath("DefaultRecordDefinitions.txt")));
}

TEST_F(RecordDefinitionsFileTest, ExistingFileIsReadAndResetEmptiesIt)
{
    WriteAll(DefinitionsFile(), ReadAll(FixturePath("AllKeywords.txt")));
    rdsRec* set = nullptr;
    ASSERT_EQ(ReadDefinitionsFile(0, &list, &set, 0), 0);
    EXPECT_EQ(CountDefinitions(set), 3);   // two of the file and the default one
    ddfRec* customers = Definition(set, "Customers");
    ASSERT_NE(customers, nullptr);
    // The engine's own file keeps its data file paths; the import of the same text further down
    // must empty them.
    EXPECT_STREQ(customers->databasePath, "/data/index/Customers");
    EXPECT_EQ(set->damage, 0);
    DisposeAllDefinitionSets(&list);

    // The first argument asks for a reset: the file's contents are thrown away and only the
    // default definition is left.
    ASSERT_EQ(ReadDefinitionsFile(1, &list, &set, 0), 0);
    EXPECT_EQ(CountDefinitions(set), 1);
    EXPECT_EQ(fs::file_size(DefinitionsFile()), 0u);
}

TEST_F(RecordDefinitionsFileTest, UnreadableFileGivesNoSet)
{
    WriteAll(DefinitionsFile(), "\"D\" recordDefinition; \"K\" keyField;");
    rdsRec* set = nullptr;
    // A rejected file is reported and not replaced by a set with just the default definition, so a
    // caller cannot mistake it for an empty file.
    EXPECT_EQ(ReadDefinitionsFile(0, &list, &set, 0), kRdsNoSignature);
    EXPECT_EQ(set, nullptr);
    EXPECT_EQ(list, nullptr);
}

TEST_F(RecordDefinitionsFileTest, ImportLeavesDataFilePathsOut)
{
    const fs::path file = root / "Exported Definitions.txt";
    WriteAll(file, ReadAll(FixturePath("AllKeywords.txt")));
    rdsRec* set = nullptr;
    int16 cancelled = 1;
    ASSERT_EQ(ImportDefinitionsFile(&list, &set, file.c_str(), &cancelled, 0), 0);
    EXPECT_EQ(cancelled, 0);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(S(set->name), "Exported Definitions.txt");
    EXPECT_EQ(std::string(set->path), file.string());
    ddfRec* customers = Definition(set, "Customers");
    ASSERT_NE(customers, nullptr);
    EXPECT_STREQ(customers->databasePath, "");
    EXPECT_STREQ(customers->databaseFullPath, "");
    // Reading a file for import adds no default definition, unlike ReadDefinitionsFile. Whoever
    // takes the set over has to see to it.
    EXPECT_EQ(Definition(set, "Default"), nullptr);

    set = reinterpret_cast<rdsRec*>(1);
    // No path means that the user chose no file. That is status 0 with cancelled set, whereas a
    // path that leads nowhere is an error.
    EXPECT_EQ(ImportDefinitionsFile(&list, &set, nullptr, &cancelled, 0), 0);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(set, nullptr);
    EXPECT_EQ(ImportDefinitionsFile(&list, &set, (root / "missing").c_str(), &cancelled, 0), kRdsCannotOpenFile);
}

TEST_F(RecordDefinitionsFileTest, DefaultDefinitionAndItsParts)
{
    rdsRec* set = nullptr;
    // "A" is written last but comes first in the set, which is kept in order of name. The checks
    // on the parts below depend on it.
    ASSERT_EQ(ParseText("\"Default\" recordDefinition; s signature; \"B\" recordDefinition; "
                        "\"A\" recordDefinition; \"x\" searchCriteria;",
                        &list, &set),
              0);
    EXPECT_EQ(EnsureDefaultDefinition(set, 0), 0);
    EXPECT_EQ(set->dirty, 0);   // it was there
    EXPECT_EQ(CountDefinitions(set), 3);

    ddfRec* a = Definition(set, "A");
    // Gives the definition a path, so that its being empty after the next call is visible as a
    // change.
    std::strcpy(a->databasePath, "/p");
    ASSERT_EQ(EnsureDefaultDefinitionParts(set, 1, 0), 0);
    // The parts go to the definition that lacked them: the first one.
    EXPECT_EQ(CountSearchCriteria(a), 1);   // it had one
    ASSERT_EQ(CountExtractionRecords(a), 1);
    EXPECT_EQ(S(a->extractionRecords[0]->name), "Default Extraction");
    ASSERT_EQ(CountStyleRecords(a), 1);
    EXPECT_EQ(S(a->styleRecords[0]->name), "Default Style");
    EXPECT_EQ(a->styleRecords[0]->checkPrice, 1);
    EXPECT_STREQ(a->databasePath, "");
    EXPECT_EQ(set->dirty, 1);
    EXPECT_EQ(CountExtractionRecords(Definition(set, "B")), 0);
    // Even the definition called "Default" gets no parts: the place in the set decides, not the
    // name.
    EXPECT_EQ(CountExtractionRecords(Definition(set, "Default")), 0);
}

}   // namespace
}   // namespace rds_test
