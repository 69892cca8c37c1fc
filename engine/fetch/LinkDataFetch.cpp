// Record and link data fetch (see LinkDataFetch.h).
#include "engine/fetch/LinkDataFetch.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "common/StringHelpers.h"
#include "engine/datasources/DataSources.h"
#include "engine/datasources/IndexFile.h"
#include "engine/datasources/RecordDefinitionEdits.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/datasources/RecordDefinitionsFormat.h"
#include "engine/datasources/RecordDefinitionsReader.h"
#include "engine/datasources/RecordDefinitionsStore.h"
#include "engine/datasources/RecordLookup.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/EngineStatus.h"
#include "engine/pages/PageLocation.h"
#include "engine/fetch/RuleStep.h"
#include "engine/run/KeywordLinks.h"
#include "engine/run/RecordList.h"
#include "engine/tags/LinkRecords.h"
#include "platform/mac/MacMemory.h"

namespace {

// The default-text entry of a set: {uint8 enabled, Str255 text}.
const uint8* DefaultEntry(int16 textSet, int32 entry)
{
    const int32 base = textSet == kPictureDefaults ? kPrefsPictureDefaults : kPrefsTextDefaults;
    return GetAppPrefs().bytes + base + entry * kPrefsDefaultEntrySize;
}

// Hands out the entry's text (always for the stack pad, else only when
// enabled); data none and length 0 otherwise.
int16 HandOutDefaultText(int16 textSet, int32 entry, bool utf8, Ptr* data, int32* length)
{
    // Byte 0 of the entry is the enabled flag and byte 1 the length of the Pascal string, so e + 1
    // is the text itself and e[1] == 0 means there is none. The previous block is released even
    // when nothing is handed out, so *data must be null or an owned block on entry.
    const uint8* e = DefaultEntry(textSet, entry);
    if (*data) {
        DisposePtr(*data);
        *data = nullptr;
    }
    *length = 0;
    if ((entry != kDefaultStackPad && !e[0]) || e[1] == 0)
        return 0;
    return NewPtrFromPString(e + 1, utf8, data, length, 0);
}

// The old block is disposed only after the new one has been filled, so on
// kNoMemoryForFormattedData *data and *length are unchanged and still belong to the caller.
int16 NewJoinedBlock(const std::string& bytes, Ptr* data, int32* length)
{
    Ptr block = NewPtr(Size(bytes.size()));
    if (!block && !bytes.empty())
        return kNoMemoryForFormattedData;
    if (!bytes.empty())
        std::memcpy(block, bytes.data(), bytes.size());
    if (*data)
        DisposePtr(*data);
    *data = block;
    *length = int32(bytes.size());
    return 0;
}

// A Pascal text as bytes, in UTF-8 when asked (the text being in the
// platform encoding).
std::string AffixBytes(ConstStringPtr text, bool utf8)
{
    if (!utf8)
        return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
    PMString s;
    s.SetPString(text);
    return s.GetUTF8String();
}

}  // namespace

int32 HeaderRecordOffset() { return GetAppPrefs().GetByte(kPrefsHeaderRecord) ? 1 : 0; }

// Turns a position in the job's record list into a record number of the source, with the header
// offset taken off for the lookup and put back on the result. With offset 1 and the list {4, 7},
// record 2 reads entry 1 and gives 7 + 1 = 8. An empty list or a position outside it leaves the
// number as it is, so -1 passes through; a pad entry is answered without the offset so that it can
// still be recognized.
int32 MapSelectedRecordIndex(int32 recordNumber, int32 offset)
{
    const recordNumberList& list = GetJobRecordNumberList();
    const int32 n = list.Length();
    if (n == 0 || recordNumber < 0 || recordNumber - offset < 0 || recordNumber - offset >= n)
        return recordNumber;
    const int32 entry = list[size_t(recordNumber - offset)];
    return entry == kPadRecord ? kPadRecord : entry + offset;
}

// Resolves the names in the link against the definition and then takes one of three ways: default
// text for a bad tag, default text for a pad record, or a real read from the database. Each way
// replaces *data, so it must hold null or an owned block on entry. The return value carries hard
// errors, *fetchStatus the outcome for this field.
int16 FetchLinkData(ddfRec* definition, databaseRec* database, dbLinkRec* link, bool utf8, int16 textSet,
                    Handle labelPairs, Ptr* data, int32* length, int16* fetchStatus, bool* mergeable,
                    extractionRec** extraction, styleRec** style, int32* recordNumber, const UIDRef* pageItem,
                    int16 status)
{
    if (status != 0)
        return status;
    if (!link || !data || !length || !fetchStatus)
        return 0;
    // A fetch status already set by an earlier step ends the call with all outputs untouched, so
    // callers must clear it before a new read.
    if (*fetchStatus != 0)
        return 0;

    // The request stores pointers to these three buffers, so they have to live until
    // ReadRecordFieldData has returned.
    Str255 pageName = {0}, documentName = {0}, pageNumber = {0};
    fieldDataReq request{};
    request.definitionName = definition ? definition->name : nullptr;
    request.extractionName = link->extractionRecord;
    request.searchCriteriaName = link->searchCriteria;
    request.styleName = link->styleRecord;
    // The item's page and document are looked up only for a valid item and a database that reads
    // them; otherwise these request fields stay null.
    if (pageItem && pageItem->db && pageItem->uid != kInvalidUID && FetchReadsItemPlace(database)) {
        int32 pageIndex = -1;
        GetItemPageInfo(pageItem->db, pageItem->uid, &pageIndex, nullptr, pageName, documentName, 1, 1, 1, nullptr);
        // The index counts from 0 and the page number from 1; an index still at -1 gives "0".
        NumToPStr(pageIndex + 1, pageNumber);
        request.pageName = pageName;
        request.documentName = documentName;
        request.pageNumber = pageNumber;
    }
    request.notes[0] = link->note1;
    request.notes[1] = link->note2;
    request.notes[2] = link->note3;
    request.labelPairs = labelPairs;
    request.key = link->key;
    request.textSet = textSet;

    const int32 given = recordNumber ? *recordNumber : -1;
    int32 number = MapSelectedRecordIndex(given, HeaderRecordOffset());

    // Records the caller has already found are used as they are; only missing ones are looked up
    // by name.
    extractionRec* foundExtraction = extraction ? *extraction : nullptr;
    styleRec* foundStyle = style ? *style : nullptr;
    searchCriteriaRec* criteria = nullptr;
    int16 criteriaNamed = 0;
    if (definition) {
        if (!foundExtraction)
            FindExtractionRecord(definition, link->extractionRecord, &foundExtraction, 0);
        FindSearchCriteria(definition, link->searchCriteria, &criteria, &criteriaNamed, 0);
        if (!foundStyle)
            FindStyleRecord(definition, link->styleRecord, &foundStyle, 0);
    }
    // An empty name is no error, it means that the link uses no such record. A name that finds
    // nothing is a bad tag, and without a definition this holds for any name given, so the
    // database is not read.
    const bool badTag = (link->extractionRecord[0] && !foundExtraction) ||
                        (link->searchCriteria[0] && !criteria) || (link->styleRecord[0] && !foundStyle);
    if (badTag) {
        *fetchStatus = kFetchBadTag;
        status = HandOutDefaultText(textSet, kDefaultBadTag, utf8, data, length);
    } else if (number == kPadRecord) {
        status = HandOutDefaultText(textSet, kDefaultStackPad, utf8, data, length);
    } else {
        if (*data) {
            DisposePtr(*data);
            *data = nullptr;
        }
        *length = 0;
        request.recordNumber = number;
        request.extraction = foundExtraction;
        request.searchCriteria = criteria;
        request.criteriaNamed = criteriaNamed ? 1 : 0;
        status = ReadRecordFieldData(database, &request, utf8, data, length, fetchStatus, status);
        number = request.recordNumber;
    }
    // The number is handed back only when the caller passed -1 and so left the choice of record to
    // the read. A caller's own number stays in the job's numbering; writing the mapped one back
    // would map it a second time on the next call.
    if (recordNumber && given == -1)
        *recordNumber = number;
    // A lock on either the link or its extraction record is enough to rule out merging.
    if (mergeable)
        *mergeable = !link->locked && !(foundExtraction && foundExtraction->locked);
    if (extraction)
        *extraction = foundExtraction;
    if (style)
        *style = foundStyle;
    return status;
}

// Runs the fetched value through GetKeywordLinkValue and then adds the extraction record's prefix
// and suffix. The result is a new block in *data, except after an error, when the block is left
// for the caller to dispose.
int16 FormatExtractedData(const extractionRec* extraction, const styleRec* style, bool utf8, int16* fetchStatus,
                          Ptr* data, int32* length, const UIDRef* itemA, const UIDRef* itemB, int16* importFilter,
                          int32 recordNumber, int16 status)
{
    if (status != 0)
        return status;
    if (!data || !length)
        return 0;
    // Item B is passed on only when both its database and its UID are valid, else as null and
    // kInvalidUID.
    const bool page = itemB && itemB->db && itemB->uid != kInvalidUID;
    status = GetKeywordLinkValue(extraction, data, length, &recordNumber, itemA ? itemA->db : nullptr,
                                 itemA ? itemA->uid : kInvalidUID, page ? itemB->db : nullptr,
                                 page ? itemB->uid : kInvalidUID, fetchStatus, 0);
    if (status != 0)
        return status;
    if (importFilter)
        *importFilter = 0;
    // The value is copied out first because NewJoinedBlock disposes the old block. A negative
    // length counts as empty.
    const std::string body = *data ? std::string(*data, size_t(*length > 0 ? *length : 0)) : std::string();
    if (!extraction)
        return NewJoinedBlock(body, data, length);

    // Affixes go only around data that was read successfully, so default texts for a bad tag stay
    // bare. When a style is given they also need the affix-with-style setting. With prefix "$",
    // suffix " each" and data "12" the result is "$12 each", or "12" if a style is given and the
    // setting is off.
    const bool affixes = fetchStatus && *fetchStatus == 0 &&
                         (GetAppPrefs().GetByte(kPrefsAffixWithStyle) || !style);
    std::string joined;
    if (affixes && extraction->usePrefix)
        joined += AffixBytes(extraction->prefix, utf8);
    joined += body;
    if (affixes && extraction->useSuffix)
        joined += AffixBytes(extraction->suffix, utf8);
    status = NewJoinedBlock(joined, data, length);
    if (importFilter)
        *importFilter = extraction->importFilter;
    return status;
}

// Brings the stored definition in step with the source that was really opened: it fetches a copy
// of the definition, compares paths and source names, and puts the copy back only if something
// differs. A put replaces the definition record, so callers must go on with *out and drop pointers
// found earlier.
int16 UpdateDefinitionFromDataSource(ConstStr255Param name, databaseRec* database, ddfRec** out, int16 status)
{
    if (status != 0)
        return status;
    if (!name || name[0] == 0 || !database)
        return 0;
    rdsRec* set = GetLoadedDefinitions();
    auto edit = std::make_unique<ddfEditRec>();
    std::memset(edit.get(), 0, sizeof(ddfEditRec));
    PStrCopyMax(edit->name, name, sizeof edit->name);
    edit->kind = kDefinitionFetch;
    ddfRec* current = nullptr;
    status = ApplyEditToCurrentDefinition(set, GetCurrentDefinitionName(), &current, edit.get(), status);
    // A nonzero edit result means there is no usable copy to compare. The call then returns before
    // *out is set, and the caller's pointer keeps its value.
    if (status != 0 || edit->result != 0)
        return status;

    bool changed = false;
    ddfFlatRec& copy = edit->record;
    // The path is the sign of a changed file source; the full path and the text qualifier are
    // taken along only when it differs.
    if (database->index && std::strcmp(database->indexPath, copy.databasePath) != 0) {
        std::snprintf(copy.databasePath, sizeof copy.databasePath, "%s", database->indexPath);
        std::snprintf(copy.databaseFullPath, sizeof copy.databaseFullPath, "%s", GetCurrentDataFilePath());
        PStrCopyMax(copy.textQualifier, HeaderDefinition(database->index->header)->textQualifier,
                    sizeof copy.textQualifier);
        changed = true;
    }
    auto takeSource = [&](const dataSourceBlock& source, uint8* name3) {
        // The three Str255 of a source lie one after the other in both.
        if (std::memcmp(&source, name3, sizeof(dataSourceBlock)) != 0) {
            // One copy covers all three names, which works only while the three Str255 fields are
            // adjacent and in the same order in dataSourceBlock and in the definition record.
            // Changing either layout would overwrite neighbouring fields.
            std::memcpy(name3, &source, sizeof(dataSourceBlock));
            changed = true;
        }
    };
    if (database->sqlConnection)
        takeSource(database->sqlSource, copy.odbcDataSourceName);
    if (database->httpConnection)
        takeSource(database->httpSource, copy.httpDataSourceName);
    // An unchanged source causes no put, so the current definition record and pointers to it
    // survive the usual call.
    if (changed) {
        edit->kind = kDefinitionPutKeep;
        status = ApplyEditToCurrentDefinition(set, GetCurrentDefinitionName(), &current, edit.get(), status);
        status = StoreDefinitionsInFrontDocument(status);
        // The put replaced the definition record: the engine's current one
        // would otherwise point at freed memory.
        ddfRec* refreshed = nullptr;
        FindRecordDefinition(GetCurrentDefinitionName(), &refreshed, 0);
        if (refreshed)
            SetCurrentDefinition(refreshed);
    }
    // Searched again by name after the possible put, since the name asked for need not be the
    // current definition's.
    ddfRec* found = nullptr;
    FindRecordDefinition(name, &found, 0);
    if (out)
        *out = found;
    return status;
}

// Does the whole path for one link against the current definition: open the source, bring the
// definition in step, read the field, format it and apply the link's rules. Hard errors are
// returned, while the outcome of the read goes to link->readStatus, so callers have to look at
// both. The block in *data belongs to the caller, also when a status is set.
int16 FetchFormattedLinkData(dbLinkRec* link, int32* recordNumber, int32* length, Ptr* data, uint8* area48,
                             int16* textEncoding, const UIDRef* itemA, const UIDRef* itemB)
{
    if (!link || !recordNumber || !length || !data)
        return 0;
    link->readStatus = 0;
    int16 status = 0;
    ddfRec* definition = nullptr;
    FindRecordDefinition(GetCurrentDefinitionName(), &definition, 0);
    databaseRec* database = nullptr;
    int16 outcome = 0, encoding = 0;
    status = OpenDatabase(definition, false, true, false, &database, &outcome, &encoding, nullptr, status, nullptr);
    // A source that did not open can still give status 0, with the reason only in readStatus.
    // *data and *length are not touched on this way out, so callers set them to null and 0
    // beforehand.
    if (status != 0 || !database) {
        link->readStatus = outcome;
        if (textEncoding)
            *textEncoding = encoding;
        return status;
    }
    // Must come before the field is looked up: it may replace the definition record, and the
    // extraction and style found below point into the refreshed one.
    status = UpdateDefinitionFromDataSource(GetCurrentDefinitionName(), database, &definition, status);

    const bool utf8 = encoding == 1;
    int16 fetchStatus = 0;
    extractionRec* extraction = nullptr;
    styleRec* style = nullptr;
    // From here on errors travel in status: the fetch and format steps return at once when it is
    // set, and the rule step receives it in the context.
    status = FetchLinkData(definition, database, link, utf8, kTextDefaults, nullptr, data, length, &fetchStatus,
                           nullptr, &extraction, &style, recordNumber, nullptr, status);
    if (area48)
        std::memset(area48, 0, 48);
    int16 importFilter = 0;
    status = FormatExtractedData(extraction, style, utf8, &fetchStatus, data, length, itemA, itemB, &importFilter,
                                 *recordNumber, status);

    linkFetchContext context{};
    context.status = status;
    context.data = *data;
    context.length = *length;
    context.formatFlag = utf8 ? 1 : 0;
    context.dataState = fetchStatus;
    context.extraction = extraction;
    const UIDRef item = itemA ? *itemA : kInvalidUIDRef;
    // The rule step may exchange the block and change the read state, so data, length and
    // readStatus are all taken from the context afterwards and not from the values passed in.
    status = ApplyLinkRulesToData(*recordNumber, link, item.db, item.uid, 0, &context);
    *data = context.data;
    *length = context.length;
    link->readStatus = context.dataState;
    if (textEncoding)
        *textEncoding = encoding;
    return status;
}

// Reads one field by its extraction name alone, without search criteria, style, affixes or rules.
// fetchStatus must be given, since FetchLinkData returns 0 without reading when it is null. The
// record number is passed as a local copy, so the caller does not learn which record a -1 led to.
int16 FetchFieldData(ddfRec* definition, databaseRec* database, ConstStringPtr extractionName, int32 recordNumber,
                     bool utf8, Ptr* data, int32* length, int16* fetchStatus, int16 status)
{
    if (status != 0)
        return status;
    auto link = std::make_unique<dbLinkRec>();
    std::memset(link.get(), 0, sizeof(dbLinkRec));
    if (extractionName)
        PStrCopyMax(link->extractionRecord, extractionName, sizeof link->extractionRecord);
    if (fetchStatus)
        *fetchStatus = 0;
    int32 number = recordNumber;
    return FetchLinkData(definition, database, link.get(), utf8, kTextDefaults, nullptr, data, length, fetchStatus,
                         nullptr, nullptr, nullptr, &number, nullptr, status);
}

// Reads a number from a field, for instance 12 from " 12 ". The answer is true when the caller
// should use one instead: for an empty name, an engine status already set, a failed read, text
// that is no number, or a value below 1. In these cases *count is not written.
bool FetchFieldCount(ddfRec* definition, databaseRec* database, const PMString& extractionName, int32 recordNumber,
                     bool headerFlag, int32* count, int16* fetchStatus)
{
    if (extractionName.IsEmpty() || VXCVEngineStatus != 0)
        return true;
    Str255 name = {0};
    extractionName.GetPString(name, 32);
    Ptr data = nullptr;
    int32 length = 0;
    int16 fetched = 0;
    // The caller's number leaves out the header record, so with the flag on record 3 is read as 4.
    const int16 status = FetchFieldData(definition, database, name, recordNumber + (headerFlag ? 1 : 0), false, &data,
                                        &length, &fetched, 0);
    if (fetchStatus)
        *fetchStatus = fetched;
    bool useOne = true;
    if (status == 0 && fetched == 0 && data && length > 0) {
        PMString text(data, length);
        // Blanks around the number are no part of it.
        while (!text.IsEmpty() && (text[0] == ' ' || text[0] == '\t'))
            text.Remove(0, 1);
        while (!text.IsEmpty() && (text[text.CharCount() - 1] == ' ' || text[text.CharCount() - 1] == '\t'))
            text.Remove(text.CharCount() - 1, 1);
        int32 err = 0;
        const int32 n = text.GetAsNumber(&err);
        if (err == 0 && n >= 1) {
            if (count)
                *count = n;
            useOne = false;
        }
    }
    if (data)
        DisposePtr(data);
    return useOne;
}

// Opens the current definition's source and counts its records, header record included. *count is
// 0 on any failure, so *outcome and the returned status are needed to tell a failed open from an
// empty source.
int16 GetCurrentRecordCount(bool noCreate, int32* count, int16* outcome, int16* textEncoding)
{
    if (count)
        *count = 0;
    ddfRec* definition = nullptr;
    FindRecordDefinition(GetCurrentDefinitionName(), &definition, 0);
    databaseRec* database = nullptr;
    int16 open = 0, encoding = 0;
    int16 status = OpenDatabase(definition, noCreate, true, false, &database, &open, &encoding, nullptr, 0, nullptr);
    if (outcome)
        *outcome = open;
    if (textEncoding)
        *textEncoding = encoding;
    if (status != 0 || !database)
        return status;
    // Nothing is asked back here because the definition pointer found above is not used after this
    // point, and it may be stale by then.
    status = UpdateDefinitionFromDataSource(GetCurrentDefinitionName(), database, nullptr, status);
    int32 n = 0;
    status = GetRecordCount(database, true, &n, status);
    if (count)
        *count = n;
    return status;
}

// The total is the source's count without header records, and the selection is the length of the
// job's record list, or the total when that list is empty. With 101 records, 1 header record and a
// list of 5 entries the answers are 5 and 100; an empty source with a header setting gives 0, not
// -1.
int16 GetSelectedRecordCount(databaseRec* database, int32 headerRecords, int32* selected, int32* total,
                             int16 status)
{
    if (status != 0)
        return status;
    int32 n = 0;
    status = GetRecordCount(database, true, &n, status);
    n -= headerRecords;
    if (n < 0)
        n = 0;
    if (total)
        *total = n;
    const recordNumberList& list = GetJobRecordNumberList();
    if (selected)
        *selected = list.empty() ? n : list.Length();
    return status;
}

int16 StoreDefinitionsInFrontDocument(int16 status) { return status != 0 ? status : 0; }

int16 LoadFrontDocumentJobSlug(int16* flags)
{
    (void)flags;
    return 0;
}

// Splits at the last "/" and leaves it on the folder: "/a/b" gives "/a/" and "b". Both outputs are
// cleared before the path is read, so neither may share its buffer.
void PStrSplitPath(ConstStringPtr path, StringPtr folder, StringPtr name)
{
    if (folder)
        folder[0] = 0;
    if (name)
        name[0] = 0;
    if (!path)
        return;
    int32 cut = 0;   // bytes of the folder, separator included
    // The search stops at byte 2, so a slash that is only at the front does not split: "/b" gives
    // an empty folder and the name "/b", as does any path without a slash with its own text.
    for (int32 i = path[0]; i >= 2; --i) {
        if (path[i] == '/') {
            cut = i;
            break;
        }
    }
    if (folder) {
        std::memcpy(folder + 1, path + 1, size_t(cut));
        folder[0] = uint8(cut);
    }
    if (name) {
        std::memcpy(name + 1, path + 1 + cut, size_t(path[0] - cut));
        name[0] = uint8(path[0] - cut);
    }
}

// Unlike PStrSplitPath, it drops the separator from the folder: "/a/b" gives "/a" and "b". A
// separator of 0 means "/". The copies are not limited, so each buffer must have room for the
// whole path.
void CStrSplitPath(const char* path, char* folder, char* name, char separator)
{
    if (folder)
        folder[0] = 0;
    if (name)
        name[0] = 0;
    if (!path)
        return;
    const char sep = separator ? separator : '/';
    const char* last = std::strrchr(path, sep);
    // Without a separator, or with one only at the very front, the whole path is the name and the
    // folder stays empty.
    if (!last || last == path) {
        if (name)
            std::strcpy(name, path);
        return;
    }
    if (folder) {
        std::memcpy(folder, path, size_t(last - path));
        folder[last - path] = 0;
    }
    if (name)
        std::strcpy(name, last + 1);
}

bool PStrDiffers(ConstStringPtr a, ConstStringPtr b) { return PStrCompare(a, b) != 0; }

double GetBarcodeRatio(int16 kind)
{
    switch (kind) {
    case 1:
        return 2.5;
    case 2:
        return 3.0;
    default:
        return 2.0;
    }
}

// Changes one value by fetching a full copy of the definition and putting it back, so the other
// fields keep their contents. A null or empty name stands for the current definition.
int16 SetRecordDelimiter(ConstStr255Param definitionName, int16 delimiter, int16 status)
{
    if (status != 0)
        return status;
    auto edit = std::make_unique<ddfEditRec>();
    std::memset(edit.get(), 0, sizeof(ddfEditRec));
    const bool named = definitionName && definitionName[0];
    PStrCopyMax(edit->name, named ? definitionName : GetCurrentDefinitionName(), sizeof edit->name);
    edit->kind = kDefinitionFetch;
    rdsRec* set = GetLoadedDefinitions();
    ddfRec* current = nullptr;
    status = ApplyEditToCurrentDefinition(set, GetCurrentDefinitionName(), &current, edit.get(), status);
    if (status != 0 || edit->result != 0)
        return status;
    edit->record.recordDelimiter = delimiter;
    edit->kind = kDefinitionPutKeep;
    status = ApplyEditToCurrentDefinition(set, GetCurrentDefinitionName(), &current, edit.get(), status);
    // The put can replace the record that the engine's current pointer refers to, so that pointer
    // is set anew from the name.
    ddfRec* refreshed = nullptr;
    FindRecordDefinition(GetCurrentDefinitionName(), &refreshed, 0);
    if (refreshed)
        SetCurrentDefinition(refreshed);
    return StoreDefinitionsInFrontDocument(status);
}

// Parses a definition set from its text just to learn the name at the given index. The sets go
// into a local list and not among the loaded ones, and name stays empty when the parse fails or no
// definition is found.
int16 GetDefinitionNameInSet(Handle text, int32 index, StringPtr name, int16 status)
{
    if (name)
        name[0] = 0;
    if (status != 0)
        return status;
    if (!text)
        return 0;
    const Size size = GetHandleSize(text);
    // The parser gets its own copy, so the caller's handle is left alone whatever the parse does
    // with its input.
    Handle copy = NewHandle(size);
    if (!copy)
        return 134;
    CopyHandleBytes(copy, text, uint32(size));
    rdsRec* list = nullptr;
    rdsRec* set = nullptr;
    Str255 setName = {0};
    PStrAppendCStr(setName, kTemporaryDefinitionSetName);
    status = ParseDefinitionSet(setName, 0, copy, &list, &set, 0, status);
    if (status == 0 && set) {
        ddfRec* definition = nullptr;
        GetDefinitionInList(set->definitions, index, &definition, 0);
        // The name has to be copied out before the sets are disposed, because the definition
        // belongs to them.
        if (definition && name)
            PStrCopy(name, definition->name);
    }
    DisposeAllDefinitionSets(&list);
    DisposeHandle(copy);
    return status;
}

// Joins the data of all links in the list, in order and without separators, into one text for the
// record. A link without data does not stop the run, but any other read status does and is handed
// out in *hit.
int16 CollectRecordLinkText(const recordLinkList& links, int32 recordNumber, std::vector<recordLinkText>* results,
                            int16* hit, int16 status)
{
    if (hit)
        *hit = 0;
    if (status != 0)
        return status;
    // One link record serves the whole list: the key stays, while extraction and rule are
    // rewritten on each pass and the fetch resets the read status.
    auto link = std::make_unique<dbLinkRec>();
    std::memset(link.get(), 0, sizeof(dbLinkRec));
    NumToPStr(recordNumber, link->key);
    recordLinkText collected{recordNumber, std::string()};
    for (const recordLinkItem& item : links) {
        PMStringToPStr(item.extraction, link->extractionRecord, 31);
        PMStringToPStr(item.rule, link->ruleName, 31);
        int32 number = recordNumber;
        int32 length = 0;
        Ptr data = nullptr;
        status = FetchFormattedLinkData(link.get(), &number, &length, &data, nullptr, nullptr, nullptr, nullptr);
        // Taken before the status checks, so that text handed out along with a failure is kept and
        // its block is disposed.
        if (data) {
            collected.text.append(data, size_t(length));
            DisposePtr(data);
        }
        if (status != 0)
            break;
        if (link->readStatus != 0 && link->readStatus != kFetchNoData) {
            if (hit)
                *hit = link->readStatus;
            break;
        }
    }
    // Added after an early stop too, so the last entry may hold only the text of the links before
    // it and of the failing one.
    if (results)
        results->push_back(collected);
    return status;
}

// Goes through the records from first up to but not including end, and through all lists for each
// record. Records 3 to 5 with two lists thus give four results: record 3 twice, then record 4
// twice. The first hit ends the scan with status 0, so callers must check *hit to know whether the
// range was finished.
int16 ScanRecordRangeForLinks(const std::vector<recordLinkList>& lists, int32 first, int32 end,
                              std::vector<recordLinkText>* results, int16* hit, int16 status)
{
    if (hit)
        *hit = 0;
    if (status != 0)
        return status;
    for (int32 record = first; record < end && !lists.empty(); ++record) {
        for (const recordLinkList& links : lists) {
            int16 found = 0;
            status = CollectRecordLinkText(links, record, results, &found, status);
            if (status != 0)
                return status;
            if (found != 0) {
                if (hit)
                    *hit = found;
                return 0;
            }
        }
    }
    return 0;
}
