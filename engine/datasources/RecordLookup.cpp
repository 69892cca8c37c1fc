// Record lookup and field data over an open index: bisection of the key
// table, the walk over a key's record entries with the search criteria, the
// cut of one field out of a record, and the default texts of the settings.
// The link-data fetch calls ReadRecordFieldData once per tagged item and
// record, so this path allocates nothing but its result.
//
// Every table access goes through a bounded view: an entry, offset or length
// that points outside its table or outside the data file makes the record
// (or key) count as absent, never a read beyond the buffer.
#include "engine/datasources/RecordLookup.h"

#include <cstring>
#include <string>

#include "common/StringHelpers.h"
#include "engine/datasources/DataSources.h"
#include "engine/datasources/IndexFile.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/datasources/SqlHttpSources.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/TextTrimming.h"
#include "engine/shell/TranslationTables.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/PMString.h"

namespace {

// Goes through memcpy because the tables are raw bytes and an entry may start at an unaligned
// address, where a cast to int32* would be undefined. The value is taken in the machine's byte
// order. The caller must already hold a bounded view covering offset + 4 bytes, since nothing is
// checked here.
int32 EntryInt32(const uint8* entry, int32 offset)
{
    int32 v;
    std::memcpy(&v, entry + offset, 4);
    return v;
}

// The key entry of key-table entry k: its record-entry range and its key
// (a Pascal string inside the table, good until the table is read again).
bool ReadKeyEntry(const dbIndexRec* index, int32 k, int32* first, int32* length, ConstStringPtr* key)
{
    // k is widened to int64 before the multiplication, so a large index cannot wrap round to an
    // offset that would pass the bounds check.
    const uint8* tableEntry =
        k >= 0 ? IndexTableBytes(index, index->keyTable, int64(k) * kKeyTableEntrySize, kKeyTableEntrySize) : nullptr;
    if (!tableEntry)
        return false;
    // The stored offset is read as unsigned: a value with the top bit set becomes a large positive
    // offset for the bounds check to judge, not a negative one.
    const int64 at = int64(uint32(EntryInt32(tableEntry, 0)));
    const uint8* entry = IndexTableBytes(index, index->keyEntries, at, kKeyEntryFixedSize);
    if (!entry)
        return false;
    // The view is taken twice because the entry's size depends on its own content. The first view
    // covers the fixed part with the length byte at 8; the second adds the text, so a 5-byte key
    // asks for kKeyEntryFixedSize + 5 bytes. Only then may key be handed out as a whole Pascal
    // string.
    entry = IndexTableBytes(index, index->keyEntries, at, kKeyEntryFixedSize + entry[8]);
    if (!entry)
        return false;
    *first = EntryInt32(entry, 0);
    *length = EntryInt32(entry, 4);
    *key = entry + 8;
    return true;
}

// Whole entries only: the integer division drops a partial entry at the end of the table.
int32 KeyCount(const dbIndexRec* index) { return index->keyTable.length / kKeyTableEntrySize; }

int32 RecordCountOf(const dbIndexRec* index) { return index->recordOffsets.length / kRecordOffsetEntrySize; }

// A sound record entry at offset of the record entries, no longer than
// limit, with its bytes inside the data file.
bool ReadRecordEntry(const dbIndexRec* index, int64 offset, int64 limit, recordRef* record, int32* entryLength)
{
    // The entry's first four bytes are its own length, so they are read through a small view
    // before the whole entry can be asked for. A failed view gives length 0, which the next test
    // rejects.
    const uint8* head = IndexTableBytes(index, index->recordEntries, offset, 4);
    const int32 length = head ? EntryInt32(head, 0) : 0;
    // The lower bound also keeps FilterCandidates moving, because it steps forward by this length.
    // The upper bound stops an entry from running into the records of the next key.
    if (length < kRecordEntryFixedSize || length > limit)
        return false;
    const uint8* entry = IndexTableBytes(index, index->recordEntries, offset, length);
    if (!entry)
        return false;
    const int32 fieldCount = EntryInt32(entry, kRecordEntryFieldCount);
    // The array of 4-byte field lengths must fit in the entry: 3 fields need kRecordEntryFixedSize
    // + 12 bytes. FieldOfColumn relies on this when it reads the lengths without a view of its
    // own. The arithmetic is 64-bit so that a huge count cannot wrap and pass.
    if (fieldCount < 0 || int64(kRecordEntryFixedSize) + int64(fieldCount) * 4 > length)
        return false;
    const uint8* bytes =
        IndexDataBytes(index, EntryInt32(entry, kRecordEntryDataOffset), EntryInt32(entry, kRecordEntryDataLength));
    if (!bytes)
        return false;
    // The record is written only after each check has passed, so a caller's {null, null} survives
    // a failure. Both pointers lead into the index's memory; they own nothing and must not outlive
    // it.
    record->entry = entry;
    record->bytes = bytes;
    *entryLength = length;
    return true;
}

// Field c - 1 of the record for column c (column 1 is the first field):
// false when the column is not positive or beyond the record's fields, or
// the field would leave the record's bytes.
bool FieldOfColumn(recordRef record, int32 column, const uint8** field, int32* fieldLength)
{
    // record.entry must come from ReadRecordEntry, which has proved that the field count matches
    // the entry's size. A null entry is not caught here, so callers test for it first.
    const int32 fieldCount = EntryInt32(record.entry, kRecordEntryFieldCount);
    if (column <= 0 || column > fieldCount)
        return false;
    const int32 delimiterLength = EntryInt32(record.entry, kRecordEntryDelimiterLength);
    // Field positions are not stored; they are summed from the lengths before the column, with one
    // delimiter after each. With lengths 5, 0 and 3 and a delimiter of 1, column 3 starts at 5 + 1
    // + 0 + 1 = 7 and needs a record of at least 10 bytes. The sum is 64-bit, so many large
    // lengths cannot overflow it.
    int64 start = 0;
    for (int32 i = 0; i < column - 1; ++i)
        start += int64(EntryInt32(record.entry, kRecordEntryFieldLengths + 4 * i)) + delimiterLength;
    const int32 length = EntryInt32(record.entry, kRecordEntryFieldLengths + 4 * (column - 1));
    const int32 recordLength = EntryInt32(record.entry, kRecordEntryDataLength);
    if (start < 0 || length < 0 || start + length > recordLength)
        return false;
    *field = record.bytes + start;
    *fieldLength = length;
    return true;
}

// The column of the first field-table entry named name (ASCII case ignored),
// -1 when absent; the table ends at its first empty name.
int32 ColumnOfField(const fieldNameEntry* table, ConstStringPtr name)
{
    // An empty name must be refused before the loop, because an empty name is also the table's end
    // mark. The -1 answered here is turned down by FieldOfColumn, so callers can pass the result
    // straight on.
    if (!name || name[0] == 0)
        return -1;
    for (int32 i = 0; i < kMaxFieldNames && table[i].name[0] != 0; ++i) {
        // PStrEqualNoCase answers 0 for equal, like a comparison and not like a bool.
        if (PStrEqualNoCase(table[i].name, name) == 0)
            return table[i].column;
    }
    return -1;
}

bool IsOneCharQualifier(bool useQualifier, ConstStringPtr qualifier)
{
    // A qualifier of any other length, including none, switches qualifier handling off altogether,
    // even when the flag is set.
    return useQualifier && qualifier && qualifier[0] == 1;
}

// Reads a field's text as CopyFieldText does (the splitter's qualifier rule).
class FieldTextReader : public QualifiedFieldReader {
public:
    FieldTextReader(const uint8* field, int32 length, bool oneCharQualifier, ConstStringPtr qualifier)
        : QualifiedFieldReader(field, length, oneCharQualifier ? qualifier : nullptr)
    {
    }
};

// Only A to Z are folded, for example 65 to 97. Bytes from 128 up stay as they are, so accented
// letters compare by their exact byte.
uint8 FoldCase(uint8 b, bool caseSensitive) { return !caseSensitive && b >= 'A' && b <= 'Z' ? uint8(b + 32) : b; }

// The default text of the settings for the case, when its entry is enabled.
ConstStringPtr EnabledDefaultText(int16 textSet, int32 which)
{
    // Any textSet other than kPictureDefaults reads the text set. Each entry is an enable byte
    // followed by a Pascal string, hence entry + 1 for the text. which is not range checked and
    // must be one of the kDefault values.
    const int32 base = textSet == kPictureDefaults ? kPrefsPictureDefaults : kPrefsTextDefaults;
    const int32 entry = base + which * kPrefsDefaultEntrySize;
    const appPrefsRec& prefs = GetAppPrefs();
    return prefs.GetByte(entry) ? prefs.PStr(entry + 1) : nullptr;
}

// Hands back the enabled default text of the case (nothing when it is not
// enabled).
int16 HandBackDefault(int16 textSet, int32 which, bool utf8, Ptr* block, int32* length, int16 status)
{
    // A disabled default leaves block and length untouched, so callers must have cleared both
    // beforehand.
    ConstStringPtr text = EnabledDefaultText(textSet, which);
    return text ? NewPtrFromPString(text, utf8, block, length, status) : status;
}

}  // namespace

int16 HandBackDefaultText(int16 textSet, int32 which, bool utf8, Ptr* block, int32* length, int16 status)
{
    return HandBackDefault(textSet, which, utf8, block, length, status);
}

// ---- Lookups ------------------------------------------------------------------

void BisectKeyTable(const dbIndexRec* index, ConstStringPtr searchKey, int32* low, int32* high, bool* found,
                    int32* first, int32* length)
{
    // The interval is half open: with 5 keys the search starts at [0, 5) and probes 2, and a
    // larger search key moves it to [3, 5), which probes 4. The caller must ensure low < high;
    // written this way, the middle cannot overflow.
    const int32 middle = *low + (*high - *low) / 2;
    int32 entryFirst = 0;
    int32 entryLength = 0;
    ConstStringPtr key = nullptr;
    if (!ReadKeyEntry(index, middle, &entryFirst, &entryLength, &key)) {
        // A broken entry ends the search without a hit.
        *low = *high;
        return;
    }
    // The comparison must follow the same order and case rule that the key table is sorted by, or
    // the search drops the wrong half.
    const int16 order = PStrCompareCase(searchKey, key, index->definition.useKeyfieldCase);
    if (order == 0) {
        *found = true;
        *first = entryFirst;
        *length = entryLength;
    } else if (order < 0) {
        *high = middle;
    } else {
        *low = middle + 1;
    }
}

int16 FindKeyRange(const dbIndexRec* index, ConstStringPtr key, ConstStringPtr prefix, ConstStringPtr suffix,
                   int32* first, int32* length, int16 status)
{
    // The same opening recurs throughout: a status that is already set is passed on before any
    // output is touched. Outputs are cleared only after that, so on an earlier error the caller's
    // variables keep their old values.
    if (status != 0)
        return status;
    if (!first || !length)
        return status;
    *first = 0;
    *length = 0;
    if (!index)
        return status;
    // The joined key is built in a local Str255, starting from an empty string so that the appends
    // have a valid length byte to extend. The caller's key is not changed by the prefix or suffix.
    Str255 searchKey = {0};
    if (prefix)
        PStrAppend(searchKey, prefix);
    if (key)
        PStrAppend(searchKey, key);
    if (suffix)
        PStrAppend(searchKey, suffix);
    // The open index's key hash answers as the bisection would, without its
    // chain of dependent cache misses.
    const int64 hashed = FindKeyEntry(index, searchKey, index->definition.useKeyfieldCase != 0);
    // -2 means that the hash gives no answer, and only then does the bisection run. An answer of 0
    // or more is the key entry's offset in the key entries; any other negative value is a definite
    // miss and gives length 0. Both routes receive the same case flag, so that they agree on what
    // counts as equal.
    if (hashed != -2) {
        const uint8* entry = hashed >= 0 ? IndexTableBytes(index, index->keyEntries, hashed, 8) : nullptr;
        *first = entry ? EntryInt32(entry, 0) : 0;
        *length = entry ? EntryInt32(entry, 4) : 0;
        return status;
    }
    int32 low = 0;
    int32 high = KeyCount(index);
    bool found = false;
    while (!found && low < high)
        BisectKeyTable(index, searchKey, &low, &high, &found, first, length);
    // Clears the range after a miss, as length 0 is the only sign of "not found" that callers get.
    if (!found) {
        *first = 0;
        *length = 0;
    }
    return status;
}

int16 LocateRecordByNumber(const dbIndexRec* index, int32 recordNumber, int32* first, int32* length,
                           int32* position, StringPtr key, int16 status)
{
    if (status != 0)
        return status;
    if (!first || !length || !position)
        return status;
    *first = 0;
    *length = 0;
    *position = 0;
    if (!index || recordNumber < 0 || recordNumber >= RecordCountOf(index))
        return status;
    // An entry of the record-offset table holds the index of the record's key, then the record's
    // byte offset within that key's range. The key index leads on through ReadKeyEntry to the
    // range itself.
    const uint8* offset =
        IndexTableBytes(index, index->recordOffsets, int64(recordNumber) * kRecordOffsetEntrySize, 8);
    if (!offset)
        return status;
    const int32 keyIndex = EntryInt32(offset, 0);
    const int32 offsetInKey = EntryInt32(offset, 4);
    int32 keyFirst = 0;
    int32 keyLength = 0;
    ConstStringPtr keyText = nullptr;
    // The position must lie strictly inside the key's range. LookupRecord can then subtract it
    // from the length and still have bytes left to walk. The outputs are set only after this test,
    // so a bad entry reads as length 0.
    if (!ReadKeyEntry(index, keyIndex, &keyFirst, &keyLength, &keyText) || offsetInKey < 0 || offsetInKey >= keyLength)
        return status;
    *first = keyFirst;
    *length = keyLength;
    *position = offsetInKey;
    // The caller's buffer must have room for kKeyBufferSize bytes, the length byte included.
    if (key)
        PStrCopyMax(key, keyText, kKeyBufferSize);
    return status;
}

int16 MatchSearchCriteria(const dbIndexRec* index, const searchCriteriaRec* criteria, int32* counter, int16 mode,
                          recordRef record, uint8* accepted, int16 status)
{
    if (status != 0)
        return status;
    if (!accepted)
        return status;
    *accepted = 1;
    // The post-increment accepts a candidate only while the counter is still 0, so a second call
    // with the same counter is refused. Criteria are not looked at in this mode.
    if (mode == 0) {
        *accepted = counter && (*counter)++ == 0;
        return status;
    }
    if (!criteria || !index || !record.entry)
        return status;
    const bool any = criteria->context == 2;
    // The starting value decides what happens when no field search is enabled: true for "all must
    // match", which accepts the record, and false for context 2, which rejects it.
    bool result = !any;
    const ddfRec& definition = index->definition;
    const bool useQualifier = definition.useTextQualifier != 0;
    for (const fieldSearchRec& search : criteria->fieldSearch) {
        if (!search.enable)
            continue;
        const uint8* field = nullptr;
        int32 fieldLength = 0;
        bool match = false;
        // An unknown field name, or a column the record does not have, leaves match false. That
        // fails an "all" criteria, but is merely no help in an "any" one.
        if (FieldOfColumn(record, ColumnOfField(definition.fieldNames, search.field), &field, &fieldLength)) {
            match = CompareFieldText(criteria->caseSense != 0, field, fieldLength, search.string + 1, search.string[0],
                                     useQualifier, index->header.definition.textQualifier) == 0;
        }
        // For two searches that give false and then true, "all" ends at false and "any" at true.
        result = any ? (result || match) : (result && match);
    }
    *accepted = result ? 1 : 0;
    return status;
}

int16 FilterCandidates(const dbIndexRec* index, int32 first, int32 length, int16 mode,
                       const searchCriteriaRec* criteria, recordRef* record, int16 status)
{
    if (status != 0)
        return status;
    if (!record)
        return status;
    *record = recordRef{nullptr, nullptr};
    if (!index)
        return status;
    // Position and remainder are 64-bit, so stepping through a range near the int32 limit cannot
    // overflow.
    int64 at = first;
    int64 remaining = length;
    int32 counter = 0;
    while (remaining > 0 && status == 0) {
        recordRef candidate{nullptr, nullptr};
        int32 entryLength = 0;
        // A broken entry ends the walk instead of being skipped, because its length is the only
        // way to find the next entry.
        if (!ReadRecordEntry(index, at, remaining, &candidate, &entryLength))
            break;
        uint8 accepted = 0;
        status = MatchSearchCriteria(index, criteria, &counter, mode, candidate, &accepted, status);
        // accepted starts at 0, so a candidate counts only when MatchSearchCriteria has said so.
        if (accepted) {
            *record = candidate;
            break;
        }
        at += entryLength;
        remaining -= entryLength;
    }
    return status;
}

int16 LookupRecord(const dbIndexRec* index, int32* recordNumber, StringPtr key, const searchCriteriaRec* criteria,
                   recordRef* record, int16 status)
{
    if (status != 0)
        return status;
    if (!record)
        return status;
    *record = recordRef{nullptr, nullptr};
    if (!index || !recordNumber)
        return status;
    int32 first = 0;
    int32 length = 0;
    int16 mode = 0;
    if (*recordNumber >= 0) {
        int32 position = 0;
        status = LocateRecordByNumber(index, *recordNumber, &first, &length, &position, key, status);
        // Length 0 stands for an unknown number as well as for a failed status; both leave the
        // record at {null, null}.
        if (length == 0)
            return status;
        // Narrows the key's range to start at the wanted record, so that mode 0 can take the first
        // entry. With a range at 400 of length 120 and position 80, the walk starts at 480 with 40
        // bytes left.
        first += position;
        length -= position;
    } else {
        if (!key)
            return status;
        ConstStringPtr prefix = criteria && criteria->usePrefix ? criteria->prefix : nullptr;
        ConstStringPtr suffix = criteria && criteria->useSuffix ? criteria->suffix : nullptr;
        status = FindKeyRange(index, key, prefix, suffix, &first, &length, status);
        // In mode -1 the criteria decide among the records that share the key; without criteria
        // the first sound entry wins.
        mode = -1;
    }
    status = FilterCandidates(index, first, length, mode, criteria, record, status);
    // The number comes from the record entry itself, which is how a search by key learns it. After
    // a miss the caller's number stays as it was.
    if (record->entry && record->bytes)
        *recordNumber = EntryInt32(record->entry, kRecordEntryNumber);
    return status;
}

// ---- Field text -----------------------------------------------------------------

int16 CompareFieldText(bool caseSensitive, const uint8* field, int32 fieldLength, const uint8* text,
                       int32 textLength, bool useQualifier, ConstStringPtr qualifier)
{
    // A null pointer is treated as empty text whatever its length says, so two nulls compare as
    // equal.
    if (!field)
        fieldLength = 0;
    if (!text)
        textLength = 0;
    FieldTextReader reader(field, fieldLength, IsOneCharQualifier(useQualifier, qualifier), qualifier);
    for (int32 i = 0;; ++i) {
        const int b = reader.Next();
        // A negative byte marks the end of the field's text. When one text begins the other, the
        // shorter orders first: field "AB" against "abc" without case matches twice, then ends at
        // i = 2 < 3 and gives -1.
        if (b < 0)
            return i < textLength ? -1 : 0;
        if (i >= textLength)
            return 1;
        // The field is compared after its qualifiers are removed, so i counts positions in the
        // cleaned text and not in the raw bytes.
        const uint8 f = FoldCase(uint8(b), caseSensitive);
        const uint8 t = FoldCase(text[i], caseSensitive);
        if (f != t)
            return f < t ? -1 : 1;
    }
}

int32 CopyFieldText(uint8* destination, const uint8* field, bool useQualifier, ConstStringPtr qualifier,
                    bool vtTranslation, ConstStringPtr vtSetting, int32 length)
{
    if (!destination || !field || length <= 0)
        return 0;
    // 11 doubles as "no replacement". The setting is a Pascal string, so a length of 2 with a
    // backslash at [1] puts the deciding letter at [2]; any other setting keeps the byte 11.
    int vtReplacement = 11;
    if (vtTranslation && vtSetting && vtSetting[0] == 2 && vtSetting[1] == '\\') {
        if (vtSetting[2] == 'n')
            vtReplacement = 13;
        else if (vtSetting[2] == 'r')
            vtReplacement = 10;
    }
    int32 copied = 0;
    // Only a field that begins with the qualifier is unquoted. A qualifier further inside an
    // unquoted field is ordinary text and is copied as it stands. The early return for length <= 0
    // is what makes reading field[0] valid.
    const bool quoted = IsOneCharQualifier(useQualifier, qualifier) && field[0] == qualifier[1];
    if (!quoted) {
        // Unquoted text is its bytes.
        std::memcpy(destination, field, size_t(length));
        copied = length;
        if (vtReplacement != 11) {
            for (int32 i = 0; i < copied; ++i) {
                if (destination[i] == 11)
                    destination[i] = uint8(vtReplacement);
            }
        }
    } else {
        FieldTextReader reader(field, length, true, qualifier);
        for (int b = reader.Next(); b >= 0; b = reader.Next())
            destination[copied++] = uint8(b == 11 ? vtReplacement : b);
    }
    // Runs after the vertical-tab replacement, so the table sees the replaced bytes. The length is
    // passed by address and returned as it stands afterwards.
    ApplyTransTable1(destination, &copied);
    return copied;
}

int16 NewPtrFromPString(ConstStringPtr text, bool utf8, Ptr* block, int32* length, int16 status)
{
    if (status != 0)
        return status;
    if (!block || !length)
        return status;
    *block = nullptr;
    *length = 0;
    // The length byte is read as unsigned and used as an explicit count, so zero bytes inside the
    // text are kept. A null text becomes an empty one.
    std::string bytes = text ? std::string(reinterpret_cast<const char*>(text + 1), text[0]) : std::string();
    if (utf8) {
        PMString host;
        // The conversion goes by way of PMString, and the byte count can grow; block size and
        // length are therefore taken from the converted string.
        host.SetPlatformString(bytes.data(), int32(bytes.size()));
        bytes = host.GetUTF8String();
    }
    Ptr result = NewPtr(Size(bytes.size()));
    if (!result)
        return kNoMemoryForFieldData;
    std::memcpy(result, bytes.data(), bytes.size());
    *block = result;
    *length = int32(bytes.size());
    return status;
}

int16 ExtractFieldData(const dbIndexRec* index, recordRef record, int16 textSet, const extractionRec* extraction,
                       bool utf8, Ptr* block, int32* length, int16* fetchStatus, int16 status)
{
    if (status != 0)
        return status;
    if (!block || !length || !fetchStatus)
        return status;
    *block = nullptr;
    *length = 0;
    // The tests run from the record to the tag: with neither a record nor an extraction record,
    // the answer is no match, not bad tag.
    if (!index || !record.entry || !record.bytes) {
        *fetchStatus = kFetchNoMatch;
        return HandBackDefault(textSet, kDefaultNoMatch, utf8, block, length, status);
    }
    if (!extraction) {
        *fetchStatus = kFetchBadTag;
        return HandBackDefault(textSet, kDefaultBadTag, utf8, block, length, status);
    }
    const ddfRec& definition = index->definition;
    const uint8* field = nullptr;
    int32 fieldLength = 0;
    if (FieldOfColumn(record, ColumnOfField(definition.fieldNames, extraction->field), &field, &fieldLength) &&
        fieldLength > 0) {
        // Allocated at the raw field length, the size CopyFieldText requires of its destination,
        // and shrunk afterwards to what was really copied. utf8 plays no part on this path; it
        // applies only to the fallback texts below.
        Ptr data = NewPtr(fieldLength);
        if (!data)
            return kNoMemoryForFieldData;
        const int32 copied = CopyFieldText(reinterpret_cast<uint8*>(data), field, definition.useTextQualifier != 0,
                                           index->header.definition.textQualifier, definition.vtTranslation != 0,
                                           definition.vtTranslationString, fieldLength);
        if (copied > 0) {
            SetPtrSize(data, copied);
            *block = data;
            *length = copied;
            *fetchStatus = kFetchData;
            return status;
        }
        // A field with raw bytes can still end up with no text, for example when it consists only
        // of its qualifiers. The block is released and the case is handled as no data, just like a
        // missing field.
        DisposePtr(data);
    }
    *fetchStatus = kFetchNoData;
    // The extraction record's own string takes precedence over the settings here, and it is used
    // whether or not the no-data default is enabled.
    if (extraction->nodata == 3)
        return NewPtrFromPString(extraction->nodatastring, utf8, block, length, status);
    return HandBackDefault(textSet, kDefaultNoData, utf8, block, length, status);
}

bool FetchReadsItemPlace(const databaseRec* database)
{
    // Mirrors the order of sources in ReadRecordFieldData, where an index wins over any
    // connection. The two must be changed together.
    return database && !database->index && (database->sqlConnection || database->httpConnection);
}

int16 ReadRecordFieldData(databaseRec* database, fieldDataReq* request, bool utf8, Ptr* block, int32* length,
                          int16* fetchStatus, int16 status)
{
    if (status != 0)
        return status;
    if (!block || !length || !fetchStatus)
        return status;
    *block = nullptr;
    *length = 0;
    *fetchStatus = kFetchData;
    if (!database || !request)
        return status;
    if (!database->index && !database->sqlConnection && !database->httpConnection)
        return status;
    // With neither a number nor a key there is nothing to look up. The caller gets an empty result
    // with kFetchData and no default text, unlike a lookup that fails.
    if (request->recordNumber < 0 && (!request->key || request->key[0] == 0))
        return status;
    // A criteria that was named but not found must stop the fetch; going on with a null pointer
    // would accept each record of the key as if no criteria had been asked for.
    if (request->criteriaNamed && !request->searchCriteria) {
        *fetchStatus = kFetchBadTag;
        return HandBackDefault(request->textSet, kDefaultBadTag, utf8, block, length, status);
    }
    if (database->index) {
        recordRef record{nullptr, nullptr};
        // The request is updated in place: recordNumber becomes the record found, and on a read by
        // number key receives that record's key. If the lookup fails, ExtractFieldData passes its
        // status straight back.
        status = LookupRecord(database->index, &request->recordNumber, request->key, request->searchCriteria, &record,
                              status);
        return ExtractFieldData(database->index, record, request->textSet, request->extraction, utf8, block, length,
                                fetchStatus, status);
    }
    if (database->sqlConnection)
        return FetchSqlFieldData(database->sqlConnection, request, utf8, block, length, fetchStatus, status);
    return FetchHttpFieldData(database->httpConnection, request, utf8, block, length, fetchStatus, status);
}

// ---- Keys, counts and fields ---------------------------------------------------

int16 FindRecord(databaseRec* database, ConstStringPtr key, const searchCriteriaRec* criteria, int32* recordNumber,
                 bool* found, int16 status)
{
    if (status != 0)
        return status;
    if (!recordNumber || !found)
        return status;
    *recordNumber = -1;
    *found = false;
    if (!database || !database->index || !key)
        return status;
    Str255 keyCopy = {0};   // searched by key, LookupRecord only reads it
    PStrCopy(keyCopy, key);
    // A negative number selects the search by key in LookupRecord.
    int32 number = -1;
    recordRef record{nullptr, nullptr};
    status = LookupRecord(database->index, &number, keyCopy, criteria, &record, status);
    // The record, not the number, tells whether the search succeeded.
    if (record.entry) {
        *recordNumber = number;
        *found = true;
    }
    return status;
}

int16 GetRecordKey(databaseRec* database, int32 n, StringPtr key, bool* found, int16 status)
{
    if (status != 0)
        return status;
    if (!found)
        return status;
    *found = false;
    if (key)
        key[0] = 0;
    if (!database || !database->index || n < 0 || n >= KeyCount(database->index))
        return status;
    // The range is of no interest here, but ReadKeyEntry writes it without a null test.
    int32 first = 0;
    int32 length = 0;
    ConstStringPtr keyText = nullptr;
    if (!ReadKeyEntry(database->index, n, &first, &length, &keyText))
        return status;
    if (key)
        PStrCopyMax(key, keyText, kKeyBufferSize);
    *found = true;
    return status;
}

int16 GetRecordCount(databaseRec* database, bool skipEmpty, int32* count, int16 status)
{
    if (status != 0)
        return status;
    if (!count)
        return status;
    *count = 0;
    if (!database)
        return status;
    if (database->index) {
        const int32 records = RecordCountOf(database->index);
        if (!skipEmpty) {
            *count = records;
            return status;
        }
        // Walks back from the last record and stops at the first with data. Of 5 records where 3
        // and 4 are empty and 2 is not, the count is 3; empty records before that one still count.
        // If none holds data, the count stays 0.
        for (int32 n = records - 1; n >= 0 && status == 0; --n) {
            // A copy is needed because LookupRecord overwrites the number with the one stored in
            // the record entry; the loop variable must not change with it.
            int32 number = n;
            recordRef record{nullptr, nullptr};
            status = LookupRecord(database->index, &number, nullptr, nullptr, &record, status);
            if (record.entry && (EntryInt32(record.entry, kRecordEntryFlags) & kRecordHasData)) {
                *count = number + 1;
                break;
            }
        }
        return status;
    }
    // HTTP sources count 0.
    if (database->sqlConnection)
        return GetSqlRowCount(database->sqlConnection, count, status);
    return status;
}

int16 GetFieldNumber(const ddfRec* definition, ConstStringPtr name)
{
    // A missing definition and an unknown name both give -1, so callers cannot tell them apart.
    if (!definition)
        return -1;
    return int16(ColumnOfField(definition->fieldNames, name));
}
