// Preflight results JSON and the stored-results check (see PreflightResults.h).
#include "engine/reports/PreflightResults.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstring>
#include <string>

#include "common/FileLayer.h"
#include "common/JSONText.h"
#include "engine/datasources/RecordDefinitionsStore.h"
#include "engine/fetch/DataSourceQueries.h"
#include "engine/fetch/LinkDataFetch.h"
#include "engine/fetch/RecordRanges.h"
#include "engine/merge/GraphicPlacement.h"
#include "engine/merge/ItemRecords.h"
#include "engine/reports/AssetLocation.h"
#include "engine/reports/AssetRegistry.h"
#include "engine/requests/SessionErrors.h"
#include "engine/run/DocumentBuild.h"
#include "engine/run/MergeJobState.h"
#include "engine/run/RecordList.h"
#include "engine/run/RecordSequence.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/Folders.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/InterfacePtr.h"

namespace {

// Compared as text and for equality: results stored under another string are refused before their
// data source, range or tables are looked at.
constexpr const char* kResultsVersion = "7";
// Session error of unusable preflight results.
constexpr int32 kPreflightUnusableSessionError = 4;

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

void String(Writer& w, const PMString& text)
{
    const std::string utf8 = text.GetUTF8String();
    w.String(utf8.c_str(), rapidjson::SizeType(utf8.size()));
}

// A null pointer gives an empty string. The text is data such as a path, so it is marked
// untranslatable to keep it from being taken for a string table key.
PMString Utf8(const char* text)
{
    PMString out = PMString::FromUTF8(text ? text : "");
    out.SetTranslatable(false);
    return out;
}

// rapidjson asserts when FindMember is called on something that is not an object; the test turns
// malformed input into null, so lookups can be chained. The pointer points into the parsed
// document and lives no longer than it.
const rapidjson::Value* Member(const rapidjson::Value& object, const char* name)
{
    if (!object.IsObject())
        return nullptr;
    const auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

// An absent member and one of another type both read as an empty string, so the caller cannot tell
// them apart.
PMString StringMember(const rapidjson::Value& object, const char* name)
{
    const rapidjson::Value* v = Member(object, name);
    return v && v->IsString() ? Utf8(v->GetString()) : PMString();
}

// Absent, textual and fractional values, and those beyond 64 bits, all read as 0. Callers narrow
// the result themselves.
int64 NumberMember(const rapidjson::Value& object, const char* name)
{
    const rapidjson::Value* v = Member(object, name);
    return v && v->IsInt64() ? v->GetInt64() : 0;
}

// "/jobs/may/list.csv" gives "list.csv"; a path without a slash comes back whole.
std::string FileNameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool HasDocument(const UIDRef* document) { return document && document->GetDataBase(); }

}  // namespace

// One table for the whole process, handed out by reference. Clone entries name an asset by its
// position here, so removing or reordering records would make them point at other assets.
std::vector<PreflightAssetRecord>& GetPreflightAssetTable()
{
    static std::vector<PreflightAssetRecord> table;
    return table;
}

// Both tables go together because the objects' clone entries index the asset table. Swapping with
// an empty vector also releases the memory, which clear() would keep.
void ClearPreflightAssetLists()
{
    std::vector<PreflightAssetRecord>().swap(GetPreflightAssetTable());
    ClearPreflightObjectList();
}

// Gives the path of the current definition's data source, or a translated substitute text when
// there is no definition, the lookup fails or the path is empty. The result is stored and later
// compared as if it were a path in either case.
void GetDataSourcePathText(PMString& out)
{
    ddfRec* definition = nullptr;
    FindRecordDefinition(GetCurrentDefinitionName(), &definition, 0);
    Ptr path = nullptr;
    if (definition && GetDataSourceLocation(definition, &path, nullptr, nullptr, nullptr, 0) == 0 && path &&
        path[0]) {
        out = Utf8(path);
    } else {
        // Translated first and marked untranslatable after, so the finished text is not looked up
        // again.
        out = PMString("0x1B9E00kVXCVDefaultNoneString");
        out.Translate();
        out.SetTranslatable(false);
    }
    // Released on the failure branch too, since the lookup may have set the pointer before the
    // other conditions failed. The text has been taken over by then.
    if (path)
        DisposePtr(path);
}

// Builds one-based range text. A job list of 0, 1, 2, 6 becomes "1-3,7": the run from index 0
// extends to index 2, then 6 stands alone. The list's order is kept, and a repeated record starts
// a new run. Without a list the range settings decide.
void GetDefaultRecordRangeText(PMString& out)
{
    std::string text;
    const recordNumberList& list = GetJobRecordNumberList();
    if (list.Length() > 0) {
        // Runs of the list, one-based.
        for (int32 i = 0; i < list.Length();) {
            const int32 start = list[size_t(i)];
            int32 j = i;
            // A negative entry stands for no record and must not start a run: without the start
            // test, -1 followed by 0 would join into one run, and record 0 would be dropped with
            // it.
            while (j + 1 < list.Length() && start >= 0 && list[size_t(j + 1)] == list[size_t(j)] + 1)
                ++j;
            if (start >= 0) {
                if (!text.empty())
                    text += ",";
                text += std::to_string(start + 1);
                if (j > i)
                    text += "-" + std::to_string(list[size_t(j)] + 1);
            }
            i = j + 1;
        }
    } else {
        const recordRangeSettings& range = GetRecordRangeSettings();
        int32 first = range.first, last = range.last;
        // A first record of 0 or less counts as no range set, so the text then spans the whole
        // job, "1-12" for 12 records.
        if (range.allRecords || first <= 0) {
            first = 1;
            last = GetMergeJob().recordCount;
        }
        text = std::to_string(first) + "-" + std::to_string(last);
    }
    out = Utf8(text.c_str());
}

// Tells whether stored results hold each record of the requested positions, first and last
// included. Empty or unparsable range text covers nothing.
bool RecordRangeCovers(const PMString& range, const int32* first, const int32* last)
{
    if (range.IsEmpty() || !first || !last)
        return false;
    int32 storedFirst = 0, storedLast = 0;
    recordNumberList stored;
    const int16 forceList = 0;
    if (ParseRecordRange(range, &storedFirst, &storedLast, &stored, &forceList) != 0)
        return false;
    // With no list on either side, positions and record numbers are the same and comparing the
    // bounds is enough: stored 1-50 covers a request for 10-20.
    if (GetJobRecordNumberList().Length() == 0 && stored.Length() == 0)
        return *first >= storedFirst && *last <= storedLast;
    // A selected-record list, or a stored list: each requested record by its
    // record number (zero-based) against the stored records.
    for (int32 position = *first; position <= *last; ++position) {
        // Positions count from one, the mapping from zero. A pad position carries no record, so
        // there is nothing for the stored results to cover.
        const int32 record = MapSelectedRecordIndex(position - 1, 0);
        if (record == kPadRecord)
            continue;
        bool held = false;
        if (stored.Length() > 0) {
            for (int32 i = 0; i < stored.Length() && !held; ++i)
                held = stored[size_t(i)] == record;
        } else {
            // Stored bounds are one-based and the record is zero-based: a stored 1-50 holds
            // records 0 to 49.
            held = record >= storedFirst - 1 && record <= storedLast - 1;
        }
        if (!held)
            return false;
    }
    return true;
}

// Serializes the shared tables. A nonzero fromTable takes the assets from the preflight table,
// zero takes them from the asset registry; the objects come from the object list either way. A
// null or empty range is replaced by the job's default range text.
void WritePreflightResults(PMString& out, int16 fromTable, const PMString* range)
{
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    w.Key("preflightResults");
    w.StartObject();
    w.Key("version");
    w.String(kResultsVersion);
    w.Key("database");
    w.StartObject();
    PMString dataPath;
    GetDataSourcePathText(dataPath);
    const std::string pathText = dataPath.GetUTF8String();
    uint32 modified = 0;
    int32 size = 0;
    // When no file lies at the path, as with the substitute text, date and size are stored as 0.
    if (FileExists(pathText.c_str())) {
        FileGetModDate(pathText.c_str(), &modified, nullptr);
        int16 err = 0;
        size = GetFileSizeByPath(pathText.c_str(), &err);
        if (size < 0)
            size = 0;
    }
    w.Key("path");
    String(w, dataPath);
    w.Key("lastModified");
    w.Uint(modified);
    w.Key("size");
    w.Int(size);
    w.EndObject();
    w.Key("recordRange");
    PMString rangeText;
    if (range && !range->IsEmpty())
        rangeText = *range;
    else
        GetDefaultRecordRangeText(rangeText);
    String(w, rangeText);
    w.Key("assets");
    w.StartArray();
    // The status is derived from the path alone; a record's own status field is not written. The
    // array position matters, because a clone entry's index refers to it.
    auto writeAsset = [&](const PMString& path, const PMString& data, int32 fileType) {
        w.StartObject();
        w.Key("path");
        String(w, path);
        w.Key("data");
        String(w, data);
        w.Key("status");
        w.String(path.IsEmpty() ? "Missing" : "OK");
        w.Key("fileType");
        w.Int(fileType);
        w.EndObject();
    };
    if (fromTable) {
        for (const PreflightAssetRecord& asset : GetPreflightAssetTable())
            writeAsset(asset.path, asset.data, asset.fileType);
    } else {
        PMString name, path;
        int32 type = 0;
        // The registry has no count here: the first index it refuses ends the loop.
        for (uint32 i = 0; GetRegisteredAsset(i, &name, &path, nullptr, &type, nullptr); ++i)
            writeAsset(path, name, type);
    }
    w.EndArray();
    w.Key("objects");
    w.StartArray();
    for (const PreflightObjectRec& object : GetPreflightObjectList()) {
        w.StartObject();
        w.Key("uid");
        // Written unsigned, so a UID with the top bit set, held as a negative int32, stays a
        // positive number in the JSON. The reader casts it back the same way.
        w.Uint(uint32(object.uid));
        w.Key("cloneList");
        w.StartArray();
        for (const CloneRec& e : object.clones) {
            w.StartObject();
            w.Key("index");
            w.Int(e.index);
            w.Key("page");
            w.Int(e.page);
            w.Key("cropTo");
            w.Int(e.cropTo);
            w.Key("transparentBackground");
            w.Bool(e.transparentBackground != 0);
            w.Key("useCount");
            w.Int(e.useCount);
            w.EndObject();
        }
        w.EndArray();
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    w.EndObject();
    out = Utf8(buffer.GetString());
}

// Loads stored results into the shared tables, which are emptied first. The checks run from cheap
// to specific: JSON, version, data source, record range. The tables are filled after these pass,
// and *range is written once the requested records are known to be covered.
int16 ReadPreflightResults(const PMString& text, const int32* first, const int32* last, PMString* range)
{
    ClearPreflightAssetLists();
    rapidjson::Document json;
    const std::string utf8 = text.GetUTF8String();
    if (!ParseJSONText(&json, utf8.c_str(), utf8.size()))
        return kPreflightResultsNotJSON;
    const rapidjson::Value* results = Member(json, "preflightResults");
    const rapidjson::Value* version = results ? Member(*results, "version") : nullptr;
    if (!version || !version->IsString())
        return kPreflightResultsMemberMissing;
    if (std::strcmp(version->GetString(), kResultsVersion) != 0)
        return kPreflightResultsWrongVersion;

    const rapidjson::Value* database = Member(*results, "database");
    const rapidjson::Value* storedPath = database ? Member(*database, "path") : nullptr;
    if (!storedPath || !storedPath->IsString())
        return kPreflightResultsMemberMissing;
    PMString present;
    GetDataSourcePathText(present);
    const std::string presentPath = present.GetUTF8String();
    // With the same path, the file must not be newer than the stored date: stored 1000 and present
    // 1200 is refused, present 900 passes. With another path, the file counts as a moved copy when
    // name and size agree, and dates are not compared.
    if (IsSamePath(Utf8(storedPath->GetString()), present)) {
        const rapidjson::Value* modified = Member(*database, "lastModified");
        if (!modified || !modified->IsUint())
            return kPreflightResultsMemberMissing;
        // Written unsigned, so compared unsigned.
        uint32 now = 0;
        FileGetModDate(presentPath.c_str(), &now, nullptr);
        if (modified->GetUint() < now)
            return kPreflightResultsDataSourceChanged;
    } else {
        int16 err = 0;
        // A file that is not there counts as size 0.
        const int32 size = FileExists(presentPath.c_str()) ? GetFileSizeByPath(presentPath.c_str(), &err) : 0;
        if (FileNameOf(storedPath->GetString()) != FileNameOf(presentPath) ||
            NumberMember(*database, "size") != int64(size))
            return kPreflightResultsOtherDataSource;
    }

    const rapidjson::Value* storedRange = Member(*results, "recordRange");
    if (!storedRange || !storedRange->IsString())
        return kPreflightResultsMemberMissing;
    const PMString rangeText = Utf8(storedRange->GetString());
    if (!RecordRangeCovers(rangeText, first, last))
        return kPreflightResultsRecordsNotCovered;
    if (range)
        *range = rangeText;

    const rapidjson::Value* assets = Member(*results, "assets");
    if (!assets || !assets->IsArray())
        return kPreflightResultsMemberMissing;
    // Even a malformed element adds a record, with empty fields. Skipping it would shift the later
    // assets and make the stored clone indexes point at the wrong ones.
    for (const rapidjson::Value& a : assets->GetArray()) {
        PreflightAssetRecord record;
        record.path = StringMember(a, "path");
        record.data = StringMember(a, "data");
        record.status = StringMember(a, "status");
        record.fileType = int32(NumberMember(a, "fileType"));
        GetPreflightAssetTable().push_back(std::move(record));
    }
    const rapidjson::Value* objects = Member(*results, "objects");
    if (!objects || !objects->IsArray())
        return kPreflightResultsMemberMissing;
    // Taken after the assets are loaded, because it is the bound for the clone indexes below.
    const int64 assetCount = int64(GetPreflightAssetTable().size());
    for (const rapidjson::Value& o : objects->GetArray()) {
        PreflightObjectRec object;
        // Read as 64 bits first, as a UID above 2147483647 does not fit a signed 32-bit number;
        // the casts then keep its bit pattern.
        object.uid = int32(uint32(NumberMember(o, "uid")));
        const rapidjson::Value* list = Member(o, "cloneList");
        if (list && list->IsArray())
            for (const rapidjson::Value& e : list->GetArray()) {
                CloneRec entry;
                // An index the table does not hold would be read blind later;
                // one that is no whole number names no entry either.
                const rapidjson::Value* stored = Member(e, "index");
                if (!stored || !stored->IsInt64())
                    continue;
                const int64 index = stored->GetInt64();
                if (index < 0 || index >= assetCount)
                    continue;
                entry.index = int32(index);
                entry.useCount = int32(NumberMember(e, "useCount"));
                entry.page = int32(NumberMember(e, "page"));
                entry.cropTo = int32(NumberMember(e, "cropTo"));
                // Anything but a JSON true, a missing member or the number 1 included, reads as
                // not transparent.
                const rapidjson::Value* clear = Member(e, "transparentBackground");
                entry.transparentBackground = clear && clear->IsTrue() ? 1 : 0;
                object.clones.push_back(entry);
            }
        // Kept even when no clone entry was accepted, so an object's position in the list matches
        // the stored one.
        GetPreflightObjectList().push_back(std::move(object));
    }
    return kPreflightResultsAccepted;
}

// Looks up each asset's file anew and replaces its path and status. Returns 1 without a document
// or when at least one asset is not found, and 0 for an empty table. *changed is set after a
// lookup even if the paths came out the same, and is not reset otherwise, so an earlier step's
// mark survives.
int16 CheckPreflightAssets(const UIDRef* document, int16* changed)
{
    if (!HasDocument(document))
        return 1;
    std::vector<PreflightAssetRecord>& table = GetPreflightAssetTable();
    if (table.empty())
        return 0;
    bool missing = false;
    for (PreflightAssetRecord& asset : table) {
        std::string data = asset.data.GetUTF8String();
        // The name and its terminating zero must fit the buffer, so a name of exactly the buffer
        // size is already too long. It is reported missing instead of cut short, as a shortened
        // name could match a different file.
        if (data.size() >= size_t(kAssetPathBufferSize)) {
            asset.path.Clear();
            asset.status = PMString("MISSING");
            missing = true;
            continue;
        }
        char name[kAssetPathBufferSize] = {0};
        // The extra byte copies the terminating zero; the length test above guarantees the room.
        std::memcpy(name, data.c_str(), data.size() + 1);
        char path[kAssetPathBufferSize] = {0};
        bool found = false;
        int32 type = 0;
        LocateAssetFile(document->GetDataBase(), name, kAssetNameUTF8, "", false, false, false, false, -1, path,
                        &found, &type, nullptr, nullptr, 0);
        asset.path = found ? Utf8(path) : PMString();
        asset.status = PMString(found ? "OK" : "MISSING");
        asset.status.SetTranslatable(false);
        missing = missing || !found;
    }
    if (changed)
        *changed = 1;
    return missing ? 1 : 0;
}

// Decides whether the stored results can serve the requested records, and refreshes them if so. A
// document without frame or article links returns 0 with *unusable set and no session error.
// *answer is written on failure, as 0, and *unusable is not cleared, so the caller must initialize
// both.
int16 HandleReadPreflightInfo(const UIDRef* document, const int32* first, const int32* last,
                              const int32* /*perPass*/, const int32* /*sequencing*/, uint8* answer, bool* unusable)
{
    const documentLinkScan& scan = GetDocumentLinkScan();
    if (scan.frameLinks == 0 && scan.articleLinkCount == 0) {
        if (unusable)
            *unusable = true;
        return 0;
    }
    PMString stored;
    int16 result = 0;
    if (GetDocumentPreflightResults(document, stored) != 0) {
        result = -6090;
    } else {
        PMString range;
        const int16 code = ReadPreflightResults(stored, first, last, &range);
        // Indexed by the reader's result code, so the order must follow those constants. A code
        // outside 0 to 6 falls back to -6091.
        static constexpr int16 kByCode[] = {0, -6093, -6092, -6094, -6095, -6091, -6097};
        result = code >= 0 && code <= 6 ? kByCode[code] : -6091;
        if (code == kPreflightResultsAccepted) {
            // Shared by both steps. The assets are checked after the objects were reconciled
            // successfully, since a failure there settles the result.
            int16 changed = 0;
            if (ReconcilePreflightObjects(document, &changed) != 0)
                result = -6096;
            else if (CheckPreflightAssets(document, &changed) != 0)
                result = -6098;
            // Saved even when a step failed, so the document keeps the new paths and statuses. The
            // stored range is written back instead of the job's present one, as the results still
            // cover the records they were made for.
            if (changed) {
                PMString text;
                WritePreflightResults(text, 1, &range);
                SetDocumentPreflightResults(document, text);
            }
        }
    }
    if (result != 0) {
        if (answer)
            *answer = 0;
        // Missing assets, -6098, are the milder case: the answer is 0, but the results stay usable
        // and no session error is added.
        const bool bad = result != -6098;
        if (unusable && bad)
            *unusable = true;
        if (bad)
            AddSessionError(kPreflightUnusableSessionError);
    }
    return result;
}
