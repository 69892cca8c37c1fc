// Record lookup over an index laid out in memory from the index format: by
// number, by key and by search criteria, the fetch statuses with the default
// texts of the settings, field text with qualifiers and vertical tabs, key
// order, record counts, and indexes whose tables point astray.
#include "engine/datasources/tests/LookupTestSupport.h"

#include "engine/shell/TranslationTables.h"

using namespace lookup_test;

namespace {

// Checks the lookup calls against index tables whose bytes the tests know, so that the expected
// record numbers, keys and texts can be worked out by hand from the data literals. Apart from the
// field-text rules, a test sets up the fixture's definition, builds a MemoryIndex from it and then
// fetches through FetchField or calls the search, key and count functions directly. MemoryIndex
// copies the definition when it is constructed, so changes to the definition have to come first.
// The default texts differ by set and by reason, so a returned text shows which set and which
// reason were chosen.
class Lookup : public EngineFolder {
protected:
    // Column 1 Id (the key), 2 Name, 3 City, 4 Note.
    void SetUp() override
    {
        // The base set-up resets the settings to their defaults, so it has to run before the
        // default texts below are stored.
        EngineFolder::SetUp();
        definition.Fields({"Id", "Name", "City", "Note"});
        definition.Key("Id");
        SetDefaultText(0, kDefaultNoData, true, "<no data>");
        SetDefaultText(0, kDefaultNoMatch, true, "<no match>");
        SetDefaultText(0, kDefaultBadTag, true, "<bad tag>");
        SetDefaultText(1, kDefaultNoData, true, "[no picture data]");
        SetDefaultText(1, kDefaultNoMatch, true, "[no picture match]");
        SetDefaultText(1, kDefaultBadTag, true, "[bad picture tag]");
    }
    // Starts with four columns and Id as the key; a test with other data calls Fields and Key
    // again, which replace the earlier names.
    Definition definition;
};

// Records are numbered from 0 with the header line included, so Ann is 1, Bob 2, Cid 3 and Dee 4.
// The final line feed opens an empty record 5. Ann's line has a fourth field of length 0, while
// Cid's line stops after three fields; both lead to "no data" for Note, by different ways.
const char kPeople[] =
    "Id,Name,City,Note\n"
    "1,Ann,Berlin,\n"
    "2,Bob,Paris,likes tea\n"
    "3,Cid,Rome\n"
    "10,Dee,Oslo,x\n";

// One table covers both ways of naming a record. A record number of -1 means search by key;
// another value means take that record and ignore what the key buffer holds on entry.
TEST_F(Lookup, FieldsByNumberAndByKeyWithTheirFetchStatuses)
{
    MemoryIndex index(kPeople, definition.get(), ",", "\n");
    auto name = MakeExtraction("Name");
    auto city = MakeExtraction("city");   // field names ignore case
    auto note = MakeExtraction("Note");
    auto absent = MakeExtraction("Phone");
    struct Case {
        int32 recordNumber;
        const char* key;
        extractionRec* extraction;
        // 0 means field data was found, -1 a bad tag, -2 no matching record and -3 a record
        // without data for the field.
        int16 fetchStatus;
        const char* text;
        // The number as the call leaves it in the request: a successful key search replaces -1, a
        // failed one leaves it.
        int32 recordOut;
        const char* keyOut;
    };
    // Numbers and keys are easily confused here: key "10" belongs to record 4, and key "4" to no
    // record although record 4 exists. The "stale" row shows that a lookup by number overwrites
    // the buffer, while the row for record 6 shows the buffer staying empty when there is no
    // record.
    const Case cases[] = {
        {2, "", name.get(), 0, "Bob", 2, "2"},             // by number: the key buffer gets the record's key
        {0, "", name.get(), 0, "Name", 0, "Id"},           // the header row is record 0 like any other
        {4, "stale", city.get(), 0, "Oslo", 4, "10"},
        {-1, "3", city.get(), 0, "Rome", 3, "3"},          // by key: the number found replaces -1
        {-1, "10", name.get(), 0, "Dee", 4, "10"},
        {-1, "4", name.get(), -2, "<no match>", -1, "4"},
        {6, "", name.get(), -2, "<no match>", 6, ""},      // beyond the last record
        {5, "", name.get(), -3, "<no data>", 5, ""},       // the empty record after the last delimiter
        {1, "", note.get(), -3, "<no data>", 1, "1"},      // an empty field
        {3, "", note.get(), -3, "<no data>", 3, "3"},      // the record has no such field
        {2, "", absent.get(), -3, "<no data>", 2, "2"},    // the definition has no such field
        {2, "", nullptr, -1, "<bad tag>", 2, "2"},         // no extraction record
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.recordNumber) + " " + c.key);
        const Fetch f = FetchField(index.Database(), c.recordNumber, c.key, c.extraction);
        // A missing record or field is an ordinary outcome: it is reported through the fetch
        // status, and the function's own status stays 0.
        EXPECT_EQ(f.status, 0);
        EXPECT_EQ(f.fetchStatus, c.fetchStatus);
        EXPECT_EQ(f.text, c.text);
        EXPECT_EQ(f.recordNumber, c.recordOut);
        EXPECT_EQ(f.key, c.keyOut);
    }
}

// The steps build on each other: the texts are first read enabled, then switched off, and the last
// part relies on them still being off.
TEST_F(Lookup, DefaultTextsFollowTheSetAndTheirSwitches)
{
    MemoryIndex index(kPeople, definition.get(), ",", "\n");
    auto note = MakeExtraction("Note");
    auto name = MakeExtraction("Name");
    auto criteria = MakeCriteria(1, {});

    // The picture set.
    EXPECT_EQ(FetchField(index.Database(), 1, "", note.get(), nullptr, false, 1).text, "[no picture data]");
    // The data has records 0 to 5, so number 9 gives "no match" with no key involved.
    EXPECT_EQ(FetchField(index.Database(), 9, "", name.get(), nullptr, false, 1).text, "[no picture match]");
    EXPECT_EQ(FetchField(index.Database(), 1, "", nullptr, nullptr, false, 1).text, "[bad picture tag]");

    // A search criteria that was named but not found is a bad tag before any
    // lookup.
    Fetch f = FetchField(index.Database(), 2, "", name.get(), nullptr, true);
    // Record 2 has a name and the extraction is valid, so the -1 can come only from criteriaNamed
    // being set while the criteria pointer is null.
    EXPECT_EQ(f.fetchStatus, -1);
    EXPECT_EQ(f.text, "<bad tag>");

    // Disabled texts hand back nothing, but the status stands.
    SetDefaultText(0, kDefaultNoData, false, "<no data>");
    SetDefaultText(0, kDefaultNoMatch, false, "<no match>");
    SetDefaultText(0, kDefaultBadTag, false, "<bad tag>");
    // The int16 and null-pointer casts give the three tuples one type, which the braced list needs
    // in order to be deduced. They stand for an empty field, a record out of range and a missing
    // extraction record.
    for (const auto& [number, extraction, status] :
         {std::tuple{1, note.get(), int16(-3)}, std::tuple{9, name.get(), int16(-2)},
          std::tuple{1, static_cast<extractionRec*>(nullptr), int16(-1)}}) {
        f = FetchField(index.Database(), number, "", extraction);
        EXPECT_EQ(f.fetchStatus, status);
        // FetchField starts the block pointer at a non-null value, so false here proves that the
        // call itself set it to null.
        EXPECT_FALSE(f.haveBlock);
    }

    // The extraction record's own no-data text wins, enabled or not.
    note->nodata = 3;
    SetP(note->nodatastring, "n/a", sizeof(Str31));
    // The default no-data text is still disabled at this point, so "n/a" can have come only from
    // the extraction record.
    f = FetchField(index.Database(), 1, "", note.get());
    EXPECT_EQ(f.fetchStatus, -3);
    EXPECT_EQ(f.text, "n/a");
    // ... but not for a record that is not there.
    EXPECT_FALSE(FetchField(index.Database(), 9, "", note.get()).haveBlock);
}

// Conversion applies to the default texts and not to field data, so the same byte 0x8E is expected
// back in two forms depending on where it came from.
TEST_F(Lookup, DefaultTextsInUtf8WhenAsked)
{
    MemoryIndex index("Id,Name\n1,Caf\x8E\n", definition.get(), ",", "\n");
    // The literal is split because a hex escape takes in following hex digits, and the "c" of
    // "chec" is one.
    SetDefaultText(0, kDefaultNoMatch, true, "\x8E" "chec");   // platform e acute
    auto name = MakeExtraction("Name");
    // The data gives records 0 to 2, so number 7 always ends in the no-match text; the last
    // argument alone decides between C3 A9 and 8E.
    EXPECT_EQ(FetchField(index.Database(), 7, "", name.get(), nullptr, false, 0, true).text, "\xC3\xA9" "chec");
    EXPECT_EQ(FetchField(index.Database(), 7, "", name.get()).text, "\x8E" "chec");
    // Field data is handed back in the bytes of the data file.
    EXPECT_EQ(FetchField(index.Database(), 1, "", name.get(), nullptr, false, 0, true).text, "Caf\x8E");
}

// Having nothing to look for differs from finding nothing: the fetch status is 0 and no default
// text is handed back, although the fixture has all of them enabled.
TEST_F(Lookup, NothingIsFetchedWithoutARecordToLookFor)
{
    MemoryIndex index(kPeople, definition.get(), ",", "\n");
    auto name = MakeExtraction("Name");
    Fetch f = FetchField(index.Database(), -1, "", name.get());   // by key without a key
    EXPECT_EQ(f.fetchStatus, 0);
    EXPECT_FALSE(f.haveBlock);
    // Value-initialised, so its index pointer is null.
    databaseRec empty{};   // no index, no connection
    f = FetchField(&empty, 1, "", name.get());
    EXPECT_EQ(f.fetchStatus, 0);
    EXPECT_FALSE(f.haveBlock);
    f = FetchField(nullptr, 1, "", name.get());
    EXPECT_EQ(f.status, 0);
    EXPECT_FALSE(f.haveBlock);

    // A status given is answered at once.
    fieldDataReq request{};
    request.recordNumber = 1;
    request.extraction = name.get();
    Ptr block = nullptr;
    int32 length = 0;
    int16 fetchStatus = 0;
    // The last argument is the status of earlier steps. A value other than 0 comes back unchanged
    // and the output pointer keeps its null, although record 1 and its Name field exist.
    EXPECT_EQ(ReadRecordFieldData(index.Database(), &request, false, &block, &length, &fetchStatus, 7), 7);
    EXPECT_EQ(block, nullptr);
}

// The data has no header line, so the records count from 0: key A-17 has records 0, 2 and 3, B-2
// has 1 and 17 has 4. Criteria choose within the records of the key that was found and do not look
// at other keys.
TEST_F(Lookup, SearchCriteriaPickAmongTheRecordsOfAKey)
{
    definition.Fields({"Sku", "Colour", "Size", "Price"});
    definition.Key("Sku");
    const char data[] =
        "A-17,red,S,10\n"
        "B-2,blue,M,11\n"
        "A-17,blue,S,12\n"
        "A-17,Blue,L,13\n"
        "17,green,L,14\n";
    MemoryIndex index(data, definition.get(), ",", "\n");
    auto price = MakeExtraction("Price");
    struct Case {
        const char* what;
        std::unique_ptr<searchCriteriaRec> criteria;
        const char* key;
        int16 fetchStatus;
        const char* text;
        int32 recordOut;
    };
    // With context 1 all the field searches must hold: record 2 is blue but of size S, so record 3
    // with price 13 is taken. With context 2 one is enough: record 0 fails both, and record 2 is
    // blue and gives 12; the M of record 1 does not count because its key is B-2. Without field
    // searches, context 0 accepts the first candidate and context 2 accepts none.
    Case cases[] = {
        {"and: the third record of the key", MakeCriteria(1, {{"colour", "blue"}, {"Size", "L"}}), "A-17", 0, "13", 3},
        {"or", MakeCriteria(2, {{"Size", "M"}, {"Colour", "blue"}}), "A-17", 0, "12", 2},
        {"no field search, context 0: the first", MakeCriteria(0, {}), "A-17", 0, "10", 0},
        {"no field search, context 2: none", MakeCriteria(2, {}), "A-17", -2, "<no match>", -1},
        {"a field the definition lacks", MakeCriteria(1, {{"Weight", "1"}}), "A-17", -2, "<no match>", -1},
        {"case-sensitive", MakeCriteria(1, {{"Colour", "Blue"}}), "A-17", 0, "13", 3},
        {"no candidate matches", MakeCriteria(1, {{"Colour", "red"}, {"Size", "L"}}), "A-17", -2, "<no match>", -1},
    };
    // Index 5 is the row named "case-sensitive", so a row inserted above it means changing this
    // number. Without the flag "Blue" would match the "blue" of record 2 and the price would be
    // 12, not 13.
    cases[5].criteria->caseSense = 1;
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Fetch f = FetchField(index.Database(), -1, c.key, price.get(), c.criteria.get());
        EXPECT_EQ(f.fetchStatus, c.fetchStatus);
        EXPECT_EQ(f.text, c.text);
        EXPECT_EQ(f.recordNumber, c.recordOut);
    }

    // Prefix and suffix make the key searched; searched by number the
    // criteria do not apply.
    auto prefixed = MakeCriteria(0, {});
    // The prefix is put before the key asked for: "A-" and "17" make "A-17", whose first record is
    // 0 with price 10.
    prefixed->usePrefix = 1;
    SetP(prefixed->prefix, "A-", sizeof(Str31));
    Fetch f = FetchField(index.Database(), -1, "17", price.get(), prefixed.get());
    EXPECT_EQ(f.text, "10");
    EXPECT_EQ(f.recordNumber, 0);
    // The prefix text stays in place and only its switch goes off, so the plain key "17" is
    // searched and record 4 with price 14 is found.
    prefixed->usePrefix = 0;
    EXPECT_EQ(FetchField(index.Database(), -1, "17", price.get(), prefixed.get()).text, "14");
    auto suffixed = MakeCriteria(0, {});
    // The suffix goes behind the key: "A" and "-17" make "A-17" again.
    suffixed->useSuffix = 1;
    SetP(suffixed->suffix, "-17", sizeof(Str31));
    EXPECT_EQ(FetchField(index.Database(), -1, "A", price.get(), suffixed.get()).text, "10");
    // Context 2 without field searches rejects every record in a key search, as the table above
    // shows; by number, record 2 still gives 12.
    auto never = MakeCriteria(2, {});
    EXPECT_EQ(FetchField(index.Database(), 2, "", price.get(), never.get()).text, "12");
}

// The search has to compare in the order used for sorting, or it would turn the wrong way and miss
// keys that are present. The underscore tests this: 0x5F lies after the upper-case letters but
// before the lower-case ones, so folding to lower case would put A_B before AB, and folding to
// upper case puts it after abc.
TEST_F(Lookup, KeysCompareAsTheIndexWasSorted)
{
    definition.Fields({"Code", "Text"});
    definition.Key("Code");
    const char data[] = "abc,lower\nABC,upper\nA_B,under\nAB,plain\nb,bee\n";
    auto text = MakeExtraction("Text");
    {
        // Set before the index is built, because it decides both how MemoryIndex sorts and what it
        // copies for the lookup.
        definition->useKeyfieldCase = 0;
        MemoryIndex index(data, definition.get(), ",", "\n");
        // One key entry holds abc and ABC, in data order.
        EXPECT_EQ(FetchField(index.Database(), -1, "ABC", text.get()).text, "lower");
        // Both spellings reach the same key entry, and its first record is the "abc" line, so
        // "upper" is not reachable by key here.
        EXPECT_EQ(FetchField(index.Database(), -1, "abc", text.get()).text, "lower");
        EXPECT_EQ(FetchField(index.Database(), -1, "a_b", text.get()).text, "under");
        EXPECT_EQ(FetchField(index.Database(), -1, "ab", text.get()).text, "plain");
        std::vector<std::string> keys;
        bool found = true;
        // Walks the key table by position until a number past the end clears found. Six records
        // give five keys, since abc and ABC share one, stored in the spelling of the first record.
        for (int32 n = 0; found; ++n) {
            Str255 key = {0};
            GetRecordKey(index.Database(), n, key, &found, 0);
            if (found)
                keys.push_back(S(key));
        }
        // The empty record after the last line delimiter has the empty key.
        EXPECT_EQ(keys, (std::vector<std::string>{"", "AB", "abc", "A_B", "b"}));
    }
    {
        // Now abc and ABC are separate keys, and "aBc" equals neither.
        definition->useKeyfieldCase = 1;
        MemoryIndex index(data, definition.get(), ",", "\n");
        EXPECT_EQ(FetchField(index.Database(), -1, "ABC", text.get()).text, "upper");
        EXPECT_EQ(FetchField(index.Database(), -1, "abc", text.get()).text, "lower");
        EXPECT_EQ(FetchField(index.Database(), -1, "aBc", text.get()).fetchStatus, -2);
        EXPECT_EQ(FetchField(index.Database(), -1, "b", text.get()).text, "bee");
    }
}

// A search that goes wrong at one position could pass with a handful of keys; here 500 keys in
// scattered order are each looked up once, then some that are absent.
TEST_F(Lookup, EveryKeyOfALargerIndexIsFound)
{
    definition.Fields({"Id", "Value"});
    definition.Key("Id");
    std::string data;
    // 7919 leaves 919 when divided by 1000, which shares no factor with 1000, so the 500 keys are
    // distinct: K0, K919, K838 and so on. The key order therefore differs from the data order, and
    // a key's position cannot pass for its record number.
    for (int i = 0; i < 500; ++i)
        data += "K" + std::to_string((i * 7919) % 1000) + ",v" + std::to_string(i) + "\n";
    // Removing the last line feed avoids a final empty record, whose empty key would make the ""
    // search below succeed.
    data.pop_back();
    MemoryIndex index(data, definition.get(), ",", "\n");
    for (int i = 0; i < 500; ++i) {
        int32 number = -1;
        bool found = false;
        ASSERT_EQ(FindRecord(index.Database(), P("K" + std::to_string((i * 7919) % 1000)), nullptr, &number, &found, 0), 0);
        ASSERT_TRUE(found) << i;
        EXPECT_EQ(number, i);
    }
    // The misses fall on different sides: "", "J5" and "K" sort before the first key, "L0" after
    // the last, and "K1000" among the existing ones.
    for (const char* missing : {"K", "K1000", "J5", "L0", ""}) {
        // The outputs start at the opposite of the expected values, so the call must write both.
        int32 number = 0;
        bool found = true;
        FindRecord(index.Database(), P(missing), nullptr, &number, &found, 0);
        EXPECT_FALSE(found) << missing;
        EXPECT_EQ(number, -1);
    }
}

// Qualifiers are removed on reading and not in the index, whose field lengths count them; fetches,
// keys and criteria must all arrive at the same unqualified text.
TEST_F(Lookup, QualifiedFieldsLoseTheirQualifiers)
{
    definition.Fields({"Id", "Text"});
    definition.Key("Id");
    // Set before the index is built, since splitting the records depends on it: without it the
    // comma in "x, y" would end the field.
    definition.Qualifier("\"");
    const char data[] =
        "\"1\",\"a\"\"b\"\n"          // a, quote, b
        "\"2\",\"\"\n"                // only two quotes: no data
        "3,\"x, y\"\n"                // the delimiter inside qualifiers is text
        "4,plain\n"
        "\"5\"\"\",\"q\"\n";           // the key 5" (the doubled qualifier counts once)
    MemoryIndex index(data, definition.get(), ",", "\n");
    auto text = MakeExtraction("Text");
    EXPECT_EQ(FetchField(index.Database(), 0, "", text.get()).text, "a\"b");
    const Fetch empty = FetchField(index.Database(), 1, "", text.get());
    // The stored field is two bytes long, but nothing is left once the quotes are gone, so it
    // counts as having no data.
    EXPECT_EQ(empty.fetchStatus, -3);
    EXPECT_EQ(empty.text, "<no data>");
    EXPECT_EQ(FetchField(index.Database(), -1, "3", text.get()).text, "x, y");
    EXPECT_EQ(FetchField(index.Database(), -1, "4", text.get()).text, "plain");
    EXPECT_EQ(FetchField(index.Database(), -1, "5\"", text.get()).text, "q");
    EXPECT_EQ(FetchField(index.Database(), 4, "", text.get()).key, "5\"");

    // Search criteria compare the text inside the qualifiers.
    auto criteria = MakeCriteria(1, {{"Text", "A\"B"}});
    // A"B matches the stored "a""b" because the field is unqualified first and then compared
    // without regard to case.
    EXPECT_EQ(FetchField(index.Database(), -1, "1", text.get(), criteria.get()).text, "a\"b");
}

// Exercises the two text routines on raw bytes, without an index, so that a wrong byte can be told
// from a wrong lookup.
TEST_F(Lookup, FieldTextRules)
{
    struct Copy {
        std::string field;
        bool qualifier;
        // The vertical-tab setting as typed, a backslash and a letter; an empty one makes the loop
        // pass false for the vertical-tab flag.
        const char* vt;
        std::string text;
    };
    const Copy copies[] = {
        {"\"a\"\"b\"", true, "", "a\"b"},
        {"\"\"", true, "", ""},
        // An unquoted field keeps every qualifier as text.
        {"a\"\"b", true, "", "a\"\"b"},
        {"a\"b", true, "", "a\"b"},
        // Inside a quoted field a lone qualifier that does not close it is
        // text (a CSV reader would end the quotes there).
        {"\"The \"Best\" Shop\"", true, "", "The \"Best\" Shop"},
        {"\"a\"b", false, "", "\"a\"b"},
        {"x\vy", false, "\\n", "x\ry"},          // "\n" makes byte 11 a CR ...
        {"x\vy", false, "\\r", "x\ny"},          // ... and "\r" an LF
        {"x\vy", false, "\\t", "x\vy"},
        {"\"x\v\"", true, "\\n", "x\r"},
    };
    const P quote("\"");
    for (const Copy& c : copies) {
        SCOPED_TRACE(c.field);
        std::vector<uint8> out(c.field.size() + 1);
        const int32 n = CopyFieldText(out.data(), reinterpret_cast<const uint8*>(c.field.data()), c.qualifier, quote,
                                      c.vt[0] != 0, P(c.vt), int32(c.field.size()));
        // The returned count sets the length of the text, and the buffer is compared up to there.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data()), size_t(n)), c.text);
    }
    // Without the flag the setting is not looked at.
    uint8 out[4];
    EXPECT_EQ(CopyFieldText(out, reinterpret_cast<const uint8*>("\v"), false, nullptr, false, P("\\n"), 1), 1);
    // Byte 11 is the vertical tab itself, copied unchanged although "\n" was passed as the
    // setting.
    EXPECT_EQ(out[0], 11);
    // A qualifier of two characters is no qualifier.
    EXPECT_EQ(CopyFieldText(out, reinterpret_cast<const uint8*>("''a"), true, P("''"), false, nullptr, 3), 3);

    struct Compare {
        std::string field;
        std::string text;
        bool caseSensitive;
        int16 order;
    };
    // The result is exactly -1, 0 or 1, and a shorter text sorts before a longer one that begins
    // with it. "[" and "{", like C9 and E9, lie 0x20 apart just as "A" and "a" do; expecting -1
    // for them shows that ignoring case folds the letters a to z and not every such pair.
    const Compare compares[] = {
        {"Berlin", "berlin", false, 0}, {"Berlin", "berlin", true, -1}, {"abc", "abd", false, -1},
        {"abd", "abc", false, 1},       {"ab", "abc", false, -1},       {"abc", "ab", false, 1},
        {"", "", false, 0},             {"", "a", false, -1},           {"\"a\"\"b\"", "a\"b", false, 0},
        {"\"\"", "", false, 0},         {"[", "{", false, -1},          {"\xC9", "\xE9", false, -1},
    };
    for (const Compare& c : compares) {
        SCOPED_TRACE(c.field + " / " + c.text);
        EXPECT_EQ(CompareFieldText(c.caseSensitive, reinterpret_cast<const uint8*>(c.field.data()), int32(c.field.size()),
                                   reinterpret_cast<const uint8*>(c.text.data()), int32(c.text.size()), true, quote),
                  c.order);
    }
}

// Both changes are made when a field is fetched, so the index still holds the original lengths:
// "xx" is stored with length 2 and yet ends with no data.
TEST_F(Lookup, VerticalTabsAndTheTranslationTableApplyToFieldData)
{
    definition.Fields({"Id", "Text"});
    definition.Key("Id");
    definition->vtTranslation = 1;
    // The setting holds a backslash and an n as two characters, and the fetch turns the vertical
    // tab into a CR for it.
    SetP(definition->vtTranslationString, "\\n", sizeof(Str31));
    MemoryIndex index("1,one\vtwo\n2,xx\n3,axb\n", definition.get(), ",", "\n");
    auto text = MakeExtraction("Text");
    EXPECT_EQ(FetchField(index.Database(), 0, "", text.get()).text, "one\rtwo");

    // Table 1 deletes "x": a field of deleted bytes only has no data.
    char tablePath[kPathBufferSize];
    GetTransTablePath("Drop x.txt", tablePath, nullptr);
    WriteBytes(tablePath, "$78\n");
    // The fetches below are given no table; loading it is what puts it in effect, so the test
    // stops here if the load fails.
    ASSERT_EQ(LoadTransTable1(P("Drop x.txt")), 0);
    const Fetch f = FetchField(index.Database(), 1, "", text.get());
    EXPECT_EQ(f.fetchStatus, -3);
    EXPECT_EQ(f.text, "<no data>");
    EXPECT_EQ(FetchField(index.Database(), 2, "", text.get()).text, "ab");
    LoadTransTable1(nullptr);
}

// The flag asks for the count without the empty records at the end of the data.
TEST_F(Lookup, RecordCounts)
{
    MemoryIndex index(kPeople, definition.get(), ",", "\n");
    int32 count = -1;
    // The data file ends with its record delimiter: one more, empty record.
    EXPECT_EQ(GetRecordCount(index.Database(), false, &count, 0), 0);
    EXPECT_EQ(count, 6);
    EXPECT_EQ(GetRecordCount(index.Database(), true, &count, 0), 0);
    EXPECT_EQ(count, 5);

    // Five line feeds make six records, the last three of them empty, so the counts are 6 and 3.
    MemoryIndex trailing("Id,Name\n1,a\n2,b\n\n\n", definition.get(), ",", "\n");
    EXPECT_EQ(GetRecordCount(trailing.Database(), false, &count, 0), 0);
    EXPECT_EQ(count, 6);
    EXPECT_EQ(GetRecordCount(trailing.Database(), true, &count, 0), 0);
    EXPECT_EQ(count, 3);

    // Three records, all empty: leaving out the trailing ones has to stop at 0.
    MemoryIndex blank("\n\n", definition.get(), ",", "\n");
    EXPECT_EQ(GetRecordCount(blank.Database(), true, &count, 0), 0);
    EXPECT_EQ(count, 0);

    // Without a record-offset table there is no record by number.
    MemoryIndex noOffsets(kPeople, definition.get(), ",", "\n", false);
    // MemoryIndex still stores 6 in recordCount here, so a result of 0 shows that this count
    // depends on the record-offset table.
    EXPECT_EQ(GetRecordCount(noOffsets.Database(), true, &count, 0), 0);
    EXPECT_EQ(count, 0);
    auto name = MakeExtraction("Name");
    // Record 5 is the empty one and would give -3 with the table present; -2 says that it could
    // not be reached.
    EXPECT_EQ(FetchField(noOffsets.Database(), 5, "", name.get()).fetchStatus, -2);
    // A key search goes from the key tables to the record entries, so it works without record
    // offsets.
    EXPECT_EQ(FetchField(noOffsets.Database(), -1, "2", name.get()).text, "Bob");

    databaseRec none{};
    EXPECT_EQ(GetRecordCount(&none, false, &count, 0), 0);
    EXPECT_EQ(count, 0);
}

TEST_F(Lookup, FieldNumbersAndKeysOfTheIndex)
{
    EXPECT_EQ(GetFieldNumber(definition.get(), P("CITY")), 3);
    EXPECT_EQ(GetFieldNumber(definition.get(), P("Id")), 1);
    EXPECT_EQ(GetFieldNumber(definition.get(), P("Phone")), -1);
    // Unused entries of the field list have empty names, so an empty name must not be taken for a
    // match with one of them.
    EXPECT_EQ(GetFieldNumber(definition.get(), P("")), -1);
    Definition noFields;
    noFields.Fields({});
    EXPECT_EQ(GetFieldNumber(noFields.get(), P("Id")), -1);

    MemoryIndex index(kPeople, definition.get(), ",", "\n");
    Str255 key = {0};
    bool found = false;
    GetRecordKey(index.Database(), 0, key, &found, 0);
    EXPECT_TRUE(found);
    EXPECT_EQ(S(key), "");   // the empty last record's key sorts first
    // The keys sort as text: "", "1", "10", "2", "3", "Id". Positions 0 to 5 are valid, and 6 and
    // -1 lie just outside on either side.
    GetRecordKey(index.Database(), 5, key, &found, 0);
    EXPECT_TRUE(found);
    EXPECT_EQ(S(key), "Id");
    GetRecordKey(index.Database(), 6, key, &found, 0);
    EXPECT_FALSE(found);
    GetRecordKey(index.Database(), -1, key, &found, 0);
    EXPECT_FALSE(found);

    // An index without keys finds nothing.
    MemoryIndex empty("", definition.get(), ",", "\n");
    // Empty data still gives one record with an empty key, which the search below would find.
    // Clearing the vector does not change the cache record, so its length and end are set to 0 as
    // well.
    empty.KeyTable().clear();
    empty.get()->keyTable.length = empty.get()->keyTable.end = 0;
    int32 number = 0;
    FindRecord(empty.Database(), P(""), nullptr, &number, &found, 0);
    EXPECT_FALSE(found);
}

// Every damage is written into a fresh, well-formed index, and the lookups must answer "no match"
// instead of following the bad value. The tables are small, 48 bytes of key table and 248 of
// record entries, so 1 << 30 and 1 << 20 lie far outside.
TEST_F(Lookup, TablesPointingAstrayFindNothing)
{
    auto name = MakeExtraction("Name");
    // Overwrites four bytes in place. The cache records point into these vectors, so the change is
    // seen at once, but a table must not grow here.
    auto put = [](std::vector<uint8>& table, size_t offset, int32 value) {
        std::memcpy(table.data() + offset, &value, 4);
    };
    struct Damage {
        const char* what;
        // A plain function pointer takes only lambdas without captures, which is why put is handed
        // over as an argument.
        void (*apply)(MemoryIndex&, decltype(put)&);
        // False where the damaged table is used by lookups by number and not by key.
        bool byKeyToo;
    };
    const Damage damages[] = {
        {"key entry beyond its table", [](MemoryIndex& m, decltype(put)& p) {
             // A key table entry is eight bytes, offset and then size; this replaces the offset.
             for (size_t k = 0; k < m.KeyTable().size(); k += 8)
                 p(m.KeyTable(), k, 1 << 30);
         }, true},
        {"record range beyond the record entries", [](MemoryIndex& m, decltype(put)& p) {
             for (size_t k = 0; k < m.KeyTable().size(); k += 8) {
                 int32 at;
                 // The entry's offset leads to the key entry, whose first four bytes say where the
                 // key's record entries start.
                 std::memcpy(&at, m.KeyTable().data() + k, 4);
                 p(m.KeyEntries(), size_t(at), 1 << 30);
             }
         }, true},
        {"entry length 0", [](MemoryIndex& m, decltype(put)& p) {
             // Clears the whole table, lengths included. With length 0, stepping to the next entry
             // would never move on.
             for (size_t k = 0; k < m.RecordEntries().size(); k += 4)
                 p(m.RecordEntries(), k, 0);
         }, true},
        {"record bytes beyond the data file", [](MemoryIndex& m, decltype(put)& p) {
             size_t at = 0;
             while (at < m.RecordEntries().size()) {
                 int32 length;
                 std::memcpy(&length, m.RecordEntries().data() + at, 4);
                 // Offset 8 in a record entry is the record's position in the data; the length at
                 // offset 0 leads on to the next entry.
                 p(m.RecordEntries(), at + 8, 1 << 30);
                 at += size_t(length);
             }
         }, true},
        {"record number beyond the record-offset table's keys", [](MemoryIndex& m, decltype(put)& p) {
             // The first half of each pair is the key's position, and 1000 is far above the six
             // keys there are.
             for (size_t k = 0; k < m.RecordOffsets().size(); k += 8)
                 p(m.RecordOffsets(), k, 1000);
         }, false},
        {"field count beyond the entry", [](MemoryIndex& m, decltype(put)& p) {
             size_t at = 0;
             while (at < m.RecordEntries().size()) {
                 int32 length;
                 std::memcpy(&length, m.RecordEntries().data() + at, 4);
                 // Offset 20 is the field count; the entry's own length stays right, so the two
                 // contradict each other.
                 p(m.RecordEntries(), at + 20, 1 << 20);
                 at += size_t(length);
             }
         }, true},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        MemoryIndex index(kPeople, definition.get(), ",", "\n");
        d.apply(index, put);
        for (int32 n = 0; n < 6; ++n) {
            const Fetch f = FetchField(index.Database(), n, "", name.get());
            EXPECT_EQ(f.status, 0);
            // This includes record 5, which gives -3 in an undamaged index.
            EXPECT_EQ(f.fetchStatus, -2) << n;
        }
        EXPECT_EQ(FetchField(index.Database(), -1, "2", name.get()).fetchStatus, d.byKeyToo ? -2 : 0);
        int32 count = -1;
        EXPECT_EQ(GetRecordCount(index.Database(), true, &count, 0), 0);
        EXPECT_EQ(count, 0);
    }
}

// Here the record is found and one field length is wrong, so the answer is "no data" for that
// field, not "no match".
TEST_F(Lookup, FieldLengthsBeyondTheRecordGiveNoData)
{
    MemoryIndex index(kPeople, definition.get(), ",", "\n");
    // The Name field of every record claims more bytes than the record has.
    std::vector<uint8>& entries = index.RecordEntries();
    for (size_t at = 0; at < entries.size();) {
        int32 length;
        int32 fields;
        std::memcpy(&length, entries.data() + at, 4);
        std::memcpy(&fields, entries.data() + at + 20, 4);
        // The second field's length is at offset 32, after 28 fixed bytes and the first length.
        // The empty record has one field and its entry ends at 32; without this test the write
        // would hit the length of the entry behind it.
        if (fields > 1) {
            const int32 huge = 1 << 20;
            std::memcpy(entries.data() + at + 32, &huge, 4);
        }
        at += size_t(length);
    }
    auto name = MakeExtraction("Name");
    auto id = MakeExtraction("Id");
    EXPECT_EQ(FetchField(index.Database(), 2, "", name.get()).fetchStatus, -3);
    // Id is column 1 and lies before the damaged field, so it is still read correctly.
    EXPECT_EQ(FetchField(index.Database(), 2, "", id.get()).text, "2");
}

// Running out of memory is reported as status 33 by the function itself, unlike a missing record
// or field.
TEST_F(Lookup, NoMemoryForTheResult)
{
    MemoryIndex index(kPeople, definition.get(), ",", "\n");
    auto name = MakeExtraction("Name");
    for (int32 number : {2, 9}) {   // field data, then a default text
        macmem::FailAllocations(0, -1);
        const Fetch f = FetchField(index.Database(), number, "", name.get());
        // Failing is switched off before the checks, so that it covers the fetch and nothing else.
        macmem::FailAllocations(0, 0);
        EXPECT_EQ(f.status, 33);
        EXPECT_FALSE(f.haveBlock);
    }
    Ptr block = nullptr;
    int32 length = 0;
    macmem::FailAllocations(0, -1);
    EXPECT_EQ(NewPtrFromPString(P("text"), false, &block, &length, 0), 33);
    macmem::FailAllocations(0, 0);
    EXPECT_EQ(block, nullptr);
}

}  // namespace
