// The data-file and record requests through which scripts and other
// plug-ins read the engine's data: open a data file for the session (503,
// 559), one record's field text by record number (1208, 1238) or by its key
// (1242), formatted with a rule set and optionally taken as an asset name and
// located, the values of a field over every record whose key matches
// (1254, 1258), and the first record of a range whose link queries miss
// (1234). The dispatcher calls these handlers; the fetching is the data
// layer's.
#include <cstring>
#include <memory>

#include "common/StringHelpers.h"
#include "engine/datasources/DataEncoding.h"
#include "engine/datasources/DataSources.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/datasources/RecordDefinitionsStore.h"
#include "engine/datasources/RecordLookup.h"
#include "engine/datasources/SqlHttpSources.h"
#include "engine/fetch/FieldPlaceholders.h"
#include "engine/fetch/LinkDataFetch.h"
#include "engine/reports/AssetLocation.h"
#include "engine/requests/RequestHandlers.h"
#include "engine/requests/SessionRequests.h"
#include "engine/shell/Alerts.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/EngineState.h"
#include "engine/shell/TranslationTables.h"
#include "engine/tags/LinkRecords.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/K2Vector.h"

namespace {

constexpr int16 kNoDefinition = -6002;
constexpr int16 kUnknownField = -6006;
constexpr int16 kTransTableFailed = -6015;
constexpr int16 kRecordHit = -6028;
constexpr int16 kRecordNotFound = -6029;
constexpr int16 kRecordUnreadable = -6042;
constexpr int16 kNoKeyName = -6072;
constexpr int16 kUnknownKeyField = -6073;
constexpr int16 kUnknownValueField = -6074;
constexpr int16 kKeyUnreadable = -6075;
constexpr int16 kValueUnreadable = -6076;
// The extraction-record type of group pictures, which a master spread may
// stand for.
constexpr int16 kGroupPictureType = 3;

// Direct 503: R+56 the path; R+344 the record count, R+352 the preferences'
// sequence-number flag, R+354 the data file's encoding.
constexpr size_t kReplyPath = 56;
constexpr size_t kReplyCount = 344;
constexpr size_t kReplySequenceFlag = 352;
constexpr size_t kReplyEncoding = 354;

using FieldValues = K2Vector<std::pair<PMString, int32>>;

bool Opened(int16 result) { return result == 0 || (result >= -6055 && result <= -6053); }

// The field of record index `index` (from 0) as a new block (null when
// empty); the fetch status, or 0.
int16 FetchField(ConstStringPtr extraction, int32 index, const UIDRef* item, Ptr* data, int32* length)
{
    auto link = std::make_unique<dbLinkRec>();
    std::memset(link.get(), 0, sizeof(dbLinkRec));
    NumToPStr(index, link->key);
    PStrCopyMax(link->extractionRecord, extraction, sizeof link->extractionRecord);
    *data = nullptr;
    *length = 0;
    int32 fetched = index;
    FetchFormattedLinkData(link.get(), &fetched, length, data, nullptr, nullptr, item, nullptr);
    if (link->readStatus != 0 && link->readStatus != kFetchNoData) {
        if (*data)
            DisposePtr(*data);
        *data = nullptr;
        *length = 0;
        return link->readStatus;
    }
    return 0;
}

std::string Text(Ptr data, int32 length) { return data ? std::string(data, size_t(length)) : std::string(); }

// The asset that a field's text names, looked up with the definition's
// search folder; a found path becomes a new C string in *asset.
int16 LocateFieldAsset(const ddfRec& definition, const extractionRec& extraction, const UIDRef* document,
                       Ptr text, int32 length, int16 encoding, char** asset)
{
    std::string name(text, size_t(length));
    name.push_back(0);
    const pictureSearchRec& search = definition.pictureSearch;
    const bool masterSpread = GetAppPrefs().GetByte(kPrefsAssetMayNameMasterSpread) &&
                              extraction.type == kGroupPictureType;
    char path[kAssetPathBufferSize] = {0};
    bool found = false;
    IDataBase* db = document && document->db && document->uid != kInvalidUID ? document->db : nullptr;
    const int16 result = LocateAssetFile(db, name.data(), encoding == 1 ? kAssetNameUTF8 : 0,
                                         search.enable ? search.searchPath : "", search.subDirs != 0, masterSpread,
                                         true, false, 1, path, &found, nullptr, nullptr, nullptr, 0);
    if (result == 0 && found) {
        const size_t n = std::strlen(path);
        Ptr copy = NewPtrClear(Size(n + 1));
        if (!copy)
            return int16(-108);
        std::memcpy(copy, path, n);
        *asset = copy;
    }
    return result;
}

bool SameValue(const PMString& a, const PMString& b, uint8 option)
{
    return option ? a.IsEqual(b, false) : a.IsEqual(b);
}

// One record's field text, chosen by number or by key, formatted as the
// merge formats a link of that extraction record and rule set.
struct RecordTextQuery {
    ConstStringPtr extraction = nullptr;
    ConstStringPtr rules = nullptr;      // rule-set name, or null
    int32 recordNumber = 0;              // from 1; 0 or less: by key
    ConstStringPtr key = nullptr;
    bool keyIsUTF8 = false;              // else in the system's 8-bit encoding
    ConstStringPtr criteria = nullptr;
    bool locate = false;                 // the text names an asset to locate
    const UIDRef* document = nullptr;    // whose folder the asset search uses
    // The document and page the fetch's keywords and rules refer to, or null.
    const UIDRef* fetchDocument = nullptr;
    const UIDRef* fetchPage = nullptr;
};

// A UTF-8 key as the definition's source compares it: SQL and HTTP sources
// and UTF-8 data files take UTF-8 (the modules send it as such: bound as
// text, percent-encoded in a URL); an 8-bit data file holds its keys in the
// system's encoding. False when the key has no such form.
bool KeyInSourceEncoding(ddfRec* definition, StringPtr key)
{
    if (GetDataAccessMode(definition->dataAccessMode) != kFileAccessMode)
        return true;
    databaseRec* database = nullptr;
    int16 outcome = 0, encoding = 0;
    if (OpenDatabase(definition, false, true, false, &database, &outcome, &encoding, nullptr, 0, nullptr) != 0 ||
        !database || encoding == kDataTypeUTF8)
        return true;   // a source that does not open answers for itself in the fetch
    const std::string utf8(reinterpret_cast<const char*>(key + 1), key[0]);
    const PMString text = PMString::FromUTF8(utf8);
    Str255 converted = {0};
    PMStringToPStr(text, converted, 255);
    PMString back;
    PMStringFromPStr(back, converted, false);
    if (back.GetUTF8String() != utf8)
        return false;
    PStrCopyMax(key, converted, kKeyBufferSize);
    return true;
}

int16 LookupRecordText(const RecordTextQuery& query, Ptr* text, int32* length, char** asset)
{
    *text = nullptr;
    *length = 0;
    *asset = nullptr;
    ddfRec* definition = nullptr;
    FindRecordDefinition(GetCurrentDefinitionName(), &definition, 0);
    if (!definition)
        return kNoDefinition;
    extractionRec* record = nullptr;
    FindExtractionRecord(definition, query.extraction, &record, 0);
    if (!record)
        return kUnknownField;
    if (definition->useTransTable && LoadTransTable1(definition->transTable) != 0)
        return kTransTableFailed;
    auto link = std::make_unique<dbLinkRec>();
    std::memset(link.get(), 0, sizeof(dbLinkRec));
    int32 found = -1;   // by the key
    if (query.recordNumber > 0) {
        found = query.recordNumber - 1;
        NumToPStr(found, link->key);
    } else if (query.key) {
        PStrCopyMax(link->key, query.key, sizeof link->key);
        if (query.keyIsUTF8 && !KeyInSourceEncoding(definition, link->key))
            return kRecordUnreadable;   // no record of the file can hold it
    }
    PStrCopyMax(link->extractionRecord, query.extraction, sizeof link->extractionRecord);
    if (query.criteria)
        PStrCopyMax(link->searchCriteria, query.criteria, sizeof link->searchCriteria);
    if (query.rules)
        PStrCopyMax(link->ruleName, query.rules, sizeof link->ruleName);
    Ptr data = nullptr;
    int16 encoding = 0;
    const int16 fetched = FetchFormattedLinkData(link.get(), &found, length, &data, nullptr, &encoding,
                                                 query.fetchDocument, query.fetchPage);
    // A source that failed (answered an error, or more than its module
    // takes) is no empty field and no missing record: its error, logged.
    const int16 failed = fetched != 0                              ? fetched
                         : link->readStatus != kFetchSourceError ? int16(0)
                         : GetDataAccessMode(definition->dataAccessMode) == kSqlAccessMode ? kSqlFetchFailed
                                                                                            : kHttpFetchFailed;
    if (failed != 0 || (link->readStatus != 0 && link->readStatus != kFetchNoData)) {
        if (data)
            DisposePtr(data);
        *length = 0;
        if (failed != 0) {
            if (VXCVEngineStatus == 0)
                VXCVEngineStatus = failed;
            return failed;
        }
        return link->readStatus == -1 ? kRecordNotFound : kRecordUnreadable;
    }
    if (*length <= 0) {
        if (data)
            DisposePtr(data);
        *length = 0;
        return 0;
    }
    *text = data;
    if (!query.locate)
        return 0;
    // A name too long for a path goes to the asset search all the same: it
    // is a missing asset with its message there, never cut to fit.
    return LocateFieldAsset(*definition, *record, query.document, data, *length, encoding, asset);
}

}  // namespace

// Direct: R+56 the data file's path (C string).
std::optional<int16> HandleOpenDataFile(EngineRequest& request)
{
    if (!request.HasReply())
        return std::nullopt;
    char path[1024] = {};
    const uint8* at = request.reply.Bytes(kReplyPath);
    const size_t room = kReplyCount - kReplyPath;
    const size_t n = strnlen(reinterpret_cast<const char*>(at), room);
    if (n == room)
        return int16(kSessionCountsFailed);   // no terminated path: refused, never cut
    std::memcpy(path, at, n);
    GetEngineRunState().sessionRunActive = 0;
    const int16 result = OpenSessionDataFile(path);
    if (Opened(result)) {
        int32 count = 0;
        int16 encoding = 0;
        GetCurrentRecordCount(true, &count, nullptr, &encoding);
        request.reply.Set<int32>(kReplyCount, count);
        request.reply.Set<int16>(kReplySequenceFlag, int16(GetAppPrefs().GetByte(kPrefsHeaderRecord)));
        request.reply.Set<int16>(kReplyEncoding, encoding);
    }
    SetModuleDrivenRun(false);
    return result;
}

// p0 int32* record number (from 1), p1 extraction record name, p2 rule-set
// name (Pascal, may be empty), p3 byte locate the asset the text names; out
// p4 Ptr* text, p5 int32* length, p6 char** asset path; p7 UIDRef* the
// document whose folder is searched.
std::optional<int16> HandleLoadDefinition(EngineRequest& request)
{
    const int32* record = request.ArgAs<const int32>(0);
    ConstStringPtr extraction = request.ArgAs<const uint8>(1);
    const uint8* locate = request.ArgAs<const uint8>(3);
    Ptr* text = request.ArgAs<Ptr>(4);
    int32* length = request.ArgAs<int32>(5);
    char** asset = request.ArgAs<char*>(6);
    if (text)
        *text = nullptr;
    if (length)
        *length = 0;
    if (asset)
        *asset = nullptr;
    if (!record || !extraction || !text || !length)
        return std::nullopt;
    SetModuleDrivenRun(true);
    int32 count = 0;
    GetCurrentRecordCount(true, &count, nullptr, nullptr);
    int16 result = kRecordUnreadable;
    if (*record >= 1 && *record <= count) {
        RecordTextQuery query;
        query.extraction = extraction;
        query.rules = request.ArgAs<const uint8>(2);
        query.recordNumber = *record;
        query.locate = locate && *locate;
        query.document = request.ArgAs<const UIDRef>(7);
        // Sent from inside a rule evaluation, the fetch sees the page the
        // rules act on, as the merge's own fetch of that link would.
        UIDRef targetDocument, targetPage;
        GetTargetPage(&targetDocument, &targetPage);
        const auto valid = [](const UIDRef& r) { return r.db && r.uid != kInvalidUID; };
        query.fetchDocument = valid(targetDocument) ? &targetDocument : nullptr;
        query.fetchPage = valid(targetPage) ? &targetPage : nullptr;
        char* path = nullptr;
        result = LookupRecordText(query, text, length, &path);
        // No place for the path: it is freed here, never left behind.
        if (asset)
            *asset = path;
        else if (path)
            DisposePtr(path);
    }
    SetModuleDrivenRun(false);
    return result;
}

// p0 the key value, p1 the extraction record, p2 the rule-set name, p3
// the search criteria (Pascal texts), p4 byte locate the asset the text
// names; out p5 Ptr* text (not terminated), p6 int32* its length, p7 char**
// the asset's path; p8 UIDRef* the document whose folder is searched. The
// blocks are the sender's to dispose of.
std::optional<int16> HandleLookupRecordTextByKeyRequest(EngineRequest& request)
{
    ConstStringPtr key = request.ArgAs<const uint8>(0);
    ConstStringPtr extraction = request.ArgAs<const uint8>(1);
    const uint8* locate = request.ArgAs<const uint8>(4);
    Ptr* text = request.ArgAs<Ptr>(5);
    int32* length = request.ArgAs<int32>(6);
    char** asset = request.ArgAs<char*>(7);
    if (text)
        *text = nullptr;
    if (length)
        *length = 0;
    if (asset)
        *asset = nullptr;
    if (!key || !extraction)
        return std::nullopt;
    SetModuleDrivenRun(true);
    Ptr found = nullptr;
    int32 size = 0;
    char* path = nullptr;
    RecordTextQuery query;
    query.extraction = extraction;
    query.rules = request.ArgAs<const uint8>(2);
    query.key = key;
    query.keyIsUTF8 = true;
    query.criteria = request.ArgAs<const uint8>(3);
    query.locate = locate && *locate;
    query.document = request.ArgAs<const UIDRef>(8);
    const int16 result = LookupRecordText(query, &found, &size, &path);
    // What the sender has no place for is freed here, never left behind.
    if (text)
        *text = found;
    else if (found)
        DisposePtr(found);
    if (length)
        *length = size;
    if (asset)
        *asset = path;
    else if (path)
        DisposePtr(path);
    SetModuleDrivenRun(false);
    return result;
}

// p0 key extraction record, p1 PMString* search text, p2 value extraction
// record (Pascal), p3 byte compare option (non-zero: ignoring case), p4 byte
// skip the first record, p5 byte unique values, p6 the list of values and
// record numbers (appended to).
std::optional<int16> HandleLookupFieldValues(EngineRequest& request)
{
    ConstStringPtr keyName = request.ArgAs<const uint8>(0);
    const PMString* search = request.ArgAs<const PMString>(1);
    ConstStringPtr valueName = request.ArgAs<const uint8>(2);
    const uint8* option = request.ArgAs<const uint8>(3);
    const uint8* skipFirst = request.ArgAs<const uint8>(4);
    const uint8* unique = request.ArgAs<const uint8>(5);
    FieldValues* values = request.ArgAs<FieldValues>(6);
    SetModuleDrivenRun(true);
    const auto done = [](int16 rc) {
        SetModuleDrivenRun(false);
        return std::optional<int16>(rc);
    };
    if (!keyName || keyName[0] == 0)
        return done(kNoKeyName);
    ddfRec* definition = nullptr;
    FindRecordDefinition(GetCurrentDefinitionName(), &definition, 0);
    if (!definition)
        return done(kNoDefinition);
    if (!IsExtractionRecordName(keyName))
        return done(kUnknownKeyField);
    const bool wantValues = valueName && valueName[0] != 0;
    if (wantValues && !IsExtractionRecordName(valueName))
        return done(kUnknownValueField);
    int32 count = 0;
    int16 encoding = 0;
    if (GetCurrentRecordCount(true, &count, nullptr, &encoding) != 0)
        return done(kSessionCountsFailed);
    if (definition->useTransTable && LoadTransTable1(definition->transTable) != 0)
        return done(kTransTableFailed);
    const bool skip = skipFirst && *skipFirst;
    const uint8 compare = option ? *option : 0;
    const auto hostString = [&](Ptr data, int32 length) {
        PMString s;
        if (encoding == 1)
            s.SetUTF8String(Text(data, length));
        else
            s.SetCString(Text(data, length).c_str());
        return s;
    };
    for (int32 i = skip ? 1 : 0; i < count; ++i) {
        Ptr data = nullptr;
        int32 length = 0;
        if (search && !search->IsEmpty()) {
            if (FetchField(keyName, i, nullptr, &data, &length) != 0)
                return done(kKeyUnreadable);
            const PMString key = hostString(data, length);
            if (data)
                DisposePtr(data);
            if (!SameValue(key, *search, compare))
                continue;
        }
        if (!wantValues || !values)
            continue;
        if (FetchField(valueName, i, nullptr, &data, &length) != 0)
            return done(kValueUnreadable);
        const PMString value = hostString(data, length);
        if (data)
            DisposePtr(data);
        bool seen = false;
        if (unique && *unique)
            for (const auto& entry : *values)
                seen = seen || SameValue(entry.first, value, compare);
        if (!seen)
            values->push_back({value, skip ? i : i + 1});
    }
    return done(0);
}

// p0 std::vector<recordLinkList>* the link queries, p1 int32* the first
// record, p2 int32* the end record (not scanned); out p3
// std::vector<recordLinkText>* the records scanned with their texts, the hit
// last (appended to). Without queries or a range nothing is scanned.
std::optional<int16> HandleFindRecordByKey(EngineRequest& request)
{
    const auto* lists = request.ArgAs<const std::vector<recordLinkList>>(0);
    const int32* first = request.ArgAs<const int32>(1);
    const int32* end = request.ArgAs<const int32>(2);
    auto* results = request.ArgAs<std::vector<recordLinkText>>(3);
    ddfRec* definition = nullptr;
    FindRecordDefinition(GetCurrentDefinitionName(), &definition, 0);
    if (!definition)
        return kNoDefinition;
    if (definition->useTransTable && LoadTransTable1(definition->transTable) != 0)
        return kTransTableFailed;
    if (!lists || !first || !end)
        return int16(0);
    int16 hit = 0;
    VXCVEngineStatus = ScanRecordRangeForLinks(*lists, *first, *end, results, &hit, VXCVEngineStatus);
    if (hit == 0)
        return int16(0);
    return hit == -1 ? kRecordNotFound : kRecordHit;
}
