// Helpers of the open-data-source and lookup tests: a private base folder
// with the engine's texts, default settings and the data engine started; a
// record definition built in code; and an index made in memory straight from
// the index format (independent of the index builder), so that lookups are
// tested against the format itself.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/BaseFolder.h"
#include "common/StringHelpers.h"
#include "engine/datasources/DataEngine.h"
#include "engine/datasources/DataSources.h"
#include "engine/datasources/IndexFile.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/datasources/RecordLookup.h"
#include "engine/shell/Alerts.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineStrings.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/HostFolders.h"
#include "platform/sdk/StringTables.h"
#include "tests/support/FoundationTestFolders.h"

namespace lookup_test {

namespace fs = std::filesystem;

// A Pascal string held by value.
struct P {
    // The length has to fit the leading byte, so text beyond 255 bytes is cut.
    explicit P(const std::string& s)
    {
        const size_t n = std::min<size_t>(s.size(), 255);
        text[0] = uint8(n);
        std::memcpy(text + 1, s.data(), n);
    }
    // The pointer leads into this object. A temporary P in an argument list lives until the whole
    // call expression ends, so the pointer must not be kept beyond that.
    operator ConstStringPtr() const { return text; }
    operator StringPtr() { return text; }
    Str255 text = {0};
};

// Null and an empty Pascal string both read as "".
inline std::string S(ConstStringPtr p) { return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : ""; }

// capacity is the size of the whole buffer with its length byte, so sizeof(Str31), 32, leaves room
// for 31 characters; longer text is cut.
inline void SetP(StringPtr out, const std::string& s, size_t capacity = 256)
{
    const size_t n = std::min(s.size(), capacity - 1);
    out[0] = uint8(n);
    std::memcpy(out + 1, s.data(), n);
}

// Makes the parent folders first, so a test can write into a folder that does not exist yet.
inline void WriteBytes(const fs::path& p, const std::string& bytes)
{
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string ReadBytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A definition of a delimited file, owned by the test.
struct Definition {
    // The defaults are filled in first and then overridden, so that the tests depend on the values
    // set here: comma, LF and no text qualifier.
    Definition()
    {
        SetDefinitionDefaults(d.get());
        SetP(d->name, "Customers", sizeof(Str31));
        d->fieldDelimiter = 1;   // comma
        d->recordDelimiter = 2;  // LF
        d->dataType = 0;
        d->useTextQualifier = 0;
        d->autoDetectTextQualifier = 0;
        d->textQualifier[0] = 0;
    }
    // Field names in column order (column 1 first).
    void Fields(const std::vector<std::string>& names)
    {
        // Clearing the list lets a test replace the names, and leaves an empty name behind the
        // last one, which marks the end for readers of the list.
        std::memset(d->fieldNames, 0, sizeof(d->fieldNames));
        for (size_t i = 0; i < names.size(); ++i)
            InsertFieldNameEntry(d->fieldNames, int16(i + 1), P(names[i]));
    }
    // Names the key field by text; MemoryIndex looks up its column without regard to case.
    void Key(const std::string& field) { SetP(d->keyField, field, sizeof(Str31)); }
    void Qualifier(const std::string& q)
    {
        d->useTextQualifier = 1;
        SetP(d->textQualifier, q, sizeof(Str31));
    }
    ddfRec* operator->() { return d.get(); }
    ddfRec* get() { return d.get(); }

    std::unique_ptr<ddfRec> d = std::make_unique<ddfRec>();
};

// An open index made in memory from data bytes, laid out byte for byte as an
// index file holds it. Records are split on the field and record delimiters
// (outside qualifiers); keys are the key column's text without qualifiers,
// at most 64 bytes, ordered on upper-cased copies unless case-sensitive,
// ties in data order.
class MemoryIndex {
public:
    // Works in two passes: Split cuts the data into records with their field lengths and keys,
    // then Lay sorts them and writes the four tables.
    MemoryIndex(const std::string& data, const ddfRec* definition, const std::string& fieldDelimiter,
                const std::string& recordDelimiter, bool withRecordOffsets = true)
        : fData(data)
    {
        std::memset(fIndex.get(), 0, sizeof(dbIndexRec));
        // The definition is copied into the index and into its header, so later changes to the
        // caller's definition do not reach this index.
        std::memcpy(&fIndex->definition, definition, sizeof(ddfRec));
        std::memcpy(&fIndex->header.definition, definition, sizeof(ddfRec));
        SetP(fIndex->header.versionTag, kIndexVersionTag);
        // A qualifier of any length other than one character counts as none, which is kept as 0.
        const uint8 qualifier =
            definition->useTextQualifier && definition->textQualifier[0] == 1 ? definition->textQualifier[1] : 0;
        // Stays -1 if no field name equals the key field. Columns count from 1, so then no bytes
        // are collected and all keys are empty.
        int32 keyColumn = -1;
        for (const fieldNameEntry& e : definition->fieldNames) {
            if (e.name[0] == 0)
                break;
            if (PStrEqualNoCase(e.name, definition->keyField) == 0) {
                keyColumn = e.column;
                break;
            }
        }
        Split(fieldDelimiter, recordDelimiter, qualifier, keyColumn);
        Lay(definition->useKeyfieldCase != 0, withRecordOffsets);
    }

    dbIndexRec* get() { return fIndex.get(); }
    // The result points to a member, so it is valid while this MemoryIndex lives.
    databaseRec* Database()
    {
        fDatabase.index = fIndex.get();
        return &fDatabase;
    }
    // Raw tables, for tests that damage them.
    std::vector<uint8>& KeyTable() { return fKeyTable; }
    std::vector<uint8>& KeyEntries() { return fKeyEntries; }
    std::vector<uint8>& RecordEntries() { return fRecordEntries; }
    std::vector<uint8>& RecordOffsets() { return fRecordOffsets; }

private:
    struct Record {
        int32 offset = 0;
        // Includes the record delimiter that ends it: "2,b" and a line feed have length 4.
        int32 length = 0;
        int32 number = 0;
        // 1 once the record holds a byte that is not a delimiter, so an empty record keeps 0.
        int32 flags = 0;
        // Stays 0 in a record with a single field, where no field delimiter was met.
        int32 delimiterLength = 0;
        // Lengths in bytes as they stand in the data, qualifiers counted and delimiters not.
        std::vector<int32> fields;
        std::string key;
    };

    // Appends the four bytes in the machine's own order, the way the tests read them back with
    // memcpy.
    static void Put(std::vector<uint8>& v, int32 value)
    {
        const uint8* b = reinterpret_cast<const uint8*>(&value);
        v.insert(v.end(), b, b + 4);
    }
    // An empty delimiter never matches; a match of length 0 would add fields or records without
    // moving forward.
    bool At(size_t pos, const std::string& s) const { return !s.empty() && fData.compare(pos, s.size(), s) == 0; }

    // Goes through the data once. For "1,a" and a line feed it makes record 0 with field lengths 1
    // and 1 and length 4, then record 1 at offset 4 with one field of length 0.
    void Split(const std::string& fd, const std::string& rd, uint8 qualifier, int32 keyColumn)
    {
        size_t pos = 0;
        int32 number = 0;
        while (true) {
            Record r;
            r.offset = int32(pos);
            r.number = number++;
            r.fields.push_back(0);
            bool inQualifier = false;
            std::string keyRaw;
            bool ended = false;
            while (pos < fData.size()) {
                // A doubled qualifier flips the state twice and so leaves it as it was. The
                // qualifier test comes first, and delimiters count only outside qualifiers.
                if (qualifier && uint8(fData[pos]) == qualifier) {
                    inQualifier = !inQualifier;
                    r.fields.back()++;
                    r.flags = 1;
                    // The number of fields begun is also the current column, counted from 1 like
                    // keyColumn.
                    if (int32(r.fields.size()) == keyColumn)
                        keyRaw += fData[pos];
                    ++pos;
                } else if (!inQualifier && At(pos, rd)) {
                    pos += rd.size();
                    ended = true;
                    break;
                } else if (!inQualifier && At(pos, fd)) {
                    pos += fd.size();
                    r.delimiterLength = int32(fd.size());
                    r.fields.push_back(0);
                } else {
                    r.fields.back()++;
                    r.flags = 1;
                    if (int32(r.fields.size()) == keyColumn)
                        keyRaw += fData[pos];
                    ++pos;
                }
            }
            r.length = int32(pos) - r.offset;
            // The key without qualifiers, as a field's text reads.
            std::string key;
            size_t k = 0;
            if (qualifier && !keyRaw.empty() && uint8(keyRaw[0]) == qualifier)
                k = 1;
            int counter = 0;
            // The opening qualifier has been skipped; of the others, the first of a pair is
            // dropped and the second kept. From "5""" the 5 is taken, the next quote dropped, the
            // one after it kept and the closing one dropped, which leaves 5".
            for (; k < keyRaw.size(); ++k) {
                if (qualifier && uint8(keyRaw[k]) == qualifier) {
                    if (counter == 0) {
                        counter = 1;
                        continue;
                    }
                    counter = 0;
                } else {
                    counter = 0;
                }
                key += keyRaw[k];
            }
            r.key = key.substr(0, 64);
            fRecords.push_back(r);
            // The loop ends when a record runs to the end of the data without a delimiter. Data
            // that ends with a delimiter therefore gets one more, empty record, and empty data
            // gets exactly one.
            if (!ended)
                break;
        }
    }

    // Changes the bytes a to z and no others, whatever the locale, so accented letters keep their
    // own place in the order.
    static std::string Upper(std::string s)
    {
        for (char& c : s)
            if (c >= 'a' && c <= 'z')
                c = char(c - 32);
        return s;
    }

    // Groups the sorted records by key and writes one key entry for each group, with the group's
    // record entries side by side.
    void Lay(bool caseSensitive, bool withRecordOffsets)
    {
        std::vector<Record*> order;
        for (Record& r : fRecords)
            order.push_back(&r);
        // The stable sort keeps records with equal keys in data order, which makes the first
        // record of a key the earliest one in the data.
        std::stable_sort(order.begin(), order.end(), [&](const Record* a, const Record* b) {
            return caseSensitive ? a->key < b->key : Upper(a->key) < Upper(b->key);
        });
        std::vector<std::pair<int32, int32>> offsets(fRecords.size());   // key index, offset in key
        size_t i = 0;
        int32 keyIndex = 0;
        while (i < order.size()) {
            const std::string key = order[i]->key;
            const int32 start = int32(fRecordEntries.size());
            size_t j = i;
            for (; j < order.size() && (caseSensitive ? order[j]->key == key : Upper(order[j]->key) == Upper(key)); ++j) {
                Record& r = *order[j];
                // Stored under the record number: the key's position and the distance from the
                // start of that key's entries. If two records of two fields share key 2, they get
                // 2, 0 and 2, 36.
                offsets[size_t(r.number)] = {keyIndex, int32(fRecordEntries.size()) - start};
                // Seven 4-byte values come before the field lengths, hence 28; a record of four
                // fields takes 44 bytes.
                Put(fRecordEntries, int32(28 + 4 * r.fields.size()));
                Put(fRecordEntries, r.flags);
                Put(fRecordEntries, r.offset);
                Put(fRecordEntries, r.length);
                Put(fRecordEntries, r.number);
                Put(fRecordEntries, int32(r.fields.size()));
                Put(fRecordEntries, r.delimiterLength);
                for (int32 f : r.fields)
                    Put(fRecordEntries, f);
            }
            Put(fKeyTable, int32(fKeyEntries.size()));
            // The size covers the two 4-byte values, the length byte and the text: 9 plus 2, or
            // 11, for key "10". The key was cut to 64 bytes, so its length fits one byte.
            Put(fKeyTable, int32(key.size() + 9));
            Put(fKeyEntries, start);
            Put(fKeyEntries, int32(fRecordEntries.size()) - start);
            fKeyEntries.push_back(uint8(key.size()));
            fKeyEntries.insert(fKeyEntries.end(), key.begin(), key.end());
            ++keyIndex;
            i = j;
        }
        if (withRecordOffsets) {
            // Written in record number order, so the entry of record n starts at byte 8 * n.
            for (const auto& [k, o] : offsets) {
                Put(fRecordOffsets, k);
                Put(fRecordOffsets, o);
            }
        }
        // Attached only now that the tables are complete, since growing a vector can move its
        // bytes away from the stored pointer.
        Attach(fIndex->keyTable, fKeyTable);
        Attach(fIndex->keyEntries, fKeyEntries);
        Attach(fIndex->recordEntries, fRecordEntries);
        Attach(fIndex->recordOffsets, fRecordOffsets);
        // There is no file behind the descriptor; the buffer and its window span all the data, so
        // reads can be met from memory.
        fIndex->dataFile.descriptor = -1;
        fIndex->dataFile.buffer = reinterpret_cast<uint8*>(fData.data());
        fIndex->dataFile.length = int32(fData.size());
        fIndex->dataFile.windowStart = 0;
        fIndex->dataFile.windowEnd = int32(fData.size());
        fIndex->hasDataFile = 1;
        fIndex->sound = 1;
        fIndex->recordCount = int32(fRecords.size());
    }

    static void Attach(indexTableCacheRec& cache, std::vector<uint8>& table)
    {
        // data() of an empty vector may be null; reserving a byte gives the cache a buffer even
        // when its length is 0.
        if (table.empty())
            table.reserve(1);
        cache.buffer = table.data();
        cache.length = int32(table.size());
        cache.bufferSize = int32(table.size());
        cache.first = 0;
        cache.end = int32(table.size());
    }

    // The index's data buffer points into this string, so it must not change or move once Lay has
    // run.
    std::string fData;
    std::vector<Record> fRecords;
    std::vector<uint8> fKeyTable, fKeyEntries, fRecordEntries, fRecordOffsets;
    std::unique_ptr<dbIndexRec> fIndex = std::make_unique<dbIndexRec>();
    databaseRec fDatabase{};
};

// A private base folder (Roaming/Tarnell under a fresh directory), the
// engine's texts, default settings and the data engine started; every
// Memory Manager block taken by the test must be given back.
class EngineFolder : public ::testing::Test {
protected:
    // The live blocks are counted before the data engine starts, so its own blocks are part of the
    // leak check in TearDown.
    void SetUp() override
    {
        root = test_support::FreshTestFolder("l1");
        test_support::SetUpHostFolders(root);
        fs::create_directories(root / "data");
        foundation_test::RegisterEngineStrings();
        SetDefaultPreferences();
        ResetAlertState();
        macmem::FailAllocations(0, 0);
        liveAtStart = macmem::LiveBlocks();
        ASSERT_EQ(DataEngineInit(0), 0);
    }
    void TearDown() override
    {
        // Allocation failures are switched off first, in case a test stopped while they were on.
        // The engine and the alerts then give back their blocks before the count is compared.
        macmem::FailAllocations(0, 0);
        DataEngineDispose(0);
        ResetAlertState();   // gives back the run log's path
        EXPECT_EQ(*GetOpenDatabaseList(), nullptr);
        EXPECT_EQ(macmem::LiveBlocks(), liveAtStart) << "Memory Manager blocks leaked";
        SetDefaultPreferences();
        test_support::TearDownHostFolders(root);
    }

    fs::path IndexFolder() const { return root / "Roaming" / "Tarnell" / "Vellanix" / "Index Files"; }
    fs::path DataFile(const std::string& name) const { return root / "data" / name; }

    std::vector<std::string> IndexFiles() const
    {
        std::vector<std::string> names;
        // With an error code a missing folder gives an empty list instead of an exception.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(IndexFolder(), ec))
            names.push_back(e.path().filename().string());
        // Directory order is unspecified, so the names are sorted to make comparisons repeatable.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path root;
    long liveAtStart = 0;
};

// One field fetch; the text handed back (empty for none).
struct Fetch {
    int16 status = 0;
    int16 fetchStatus = 0;
    bool haveBlock = false;
    std::string text;
    int32 recordNumber = 0;
    std::string key;
};

// Fills in a request, makes the call and copies out all it changed, so that a test can compare
// plain values. The caller never holds the returned block.
inline Fetch FetchField(databaseRec* database, int32 recordNumber, const std::string& key, extractionRec* extraction,
                        searchCriteriaRec* criteria = nullptr, bool criteriaNamed = false, int16 textSet = 0,
                        bool utf8 = false)
{
    Str255 keyBuffer = {0};
    SetP(keyBuffer, key, kKeyBufferSize);
    fieldDataReq request{};
    request.recordNumber = recordNumber;
    request.key = keyBuffer;
    request.extraction = extraction;
    // Passing criteria also marks them as named; criteriaNamed by itself stands for criteria that
    // were named but not found.
    request.criteriaNamed = criteriaNamed || criteria != nullptr;
    request.searchCriteria = criteria;
    request.textSet = textSet;
    Fetch f;
    // The outputs start with values the call should not leave behind, so one that was not written
    // shows up in the checks.
    Ptr block = reinterpret_cast<Ptr>(1);
    int32 length = -1;
    int16 fetchStatus = 99;
    f.status = ReadRecordFieldData(database, &request, utf8, &block, &length, &fetchStatus, 0);
    f.fetchStatus = fetchStatus;
    f.haveBlock = block != nullptr;
    if (block) {
        f.text.assign(block, size_t(length));
        // The block belongs to the caller; keeping it would fail the leak check in TearDown.
        DisposePtr(block);
    } else {
        EXPECT_EQ(length, 0);
    }
    // Read after the call, because a key search writes the number into the request and a lookup by
    // number writes the key into the buffer.
    f.recordNumber = request.recordNumber;
    f.key = S(keyBuffer);
    return f;
}

// An extraction record of the field.
inline std::unique_ptr<extractionRec> MakeExtraction(const std::string& field)
{
    auto e = std::make_unique<extractionRec>();
    SetP(e->field, field, sizeof(Str31));
    return e;
}

// A search criteria with up to three enabled field searches.
inline std::unique_ptr<searchCriteriaRec> MakeCriteria(int16 context,
                                                       const std::vector<std::pair<std::string, std::string>>& searches)
{
    auto c = std::make_unique<searchCriteriaRec>();
    c->context = context;
    // The record is used with three search slots; further pairs are dropped without a message.
    for (size_t i = 0; i < searches.size() && i < 3; ++i) {
        c->fieldSearch[i].enable = 1;
        SetP(c->fieldSearch[i].field, searches[i].first, sizeof(Str31));
        SetP(c->fieldSearch[i].string, searches[i].second, sizeof(Str31));
    }
    return c;
}

// Sets a default text of the settings (set 0 text, 1 picture).
inline void SetDefaultText(int16 set, int32 which, bool enabled, const std::string& text)
{
    // An entry is a switch byte followed by the text as a Pascal string, which is why the text
    // goes to entry + 1.
    const int32 entry = (set == 1 ? kPrefsPictureDefaults : kPrefsTextDefaults) + which * kPrefsDefaultEntrySize;
    GetAppPrefs().SetByte(entry, enabled ? 1 : 0);
    GetAppPrefs().SetPStr(entry + 1, text.c_str(), 256);
}

}  // namespace lookup_test
