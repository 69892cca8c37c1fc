// Requests about the record definitions and the merge setup that documents
// carry: the current definition's name, data source and record count
// (528, 529, 1292), an extraction record's kind (584), export and import of
// the whole set (1404, 1405), marking it changed (1274), storing the current
// definition back and making it current again for the rules plug-in (2021,
// 2025), the setup of the front document and of one document copied into
// another (546, 1260), the document file the sender is about to open (614,
// 615) and the word that a document operation finished (1297), the record
// definition a document merges with (558, 1207), the
// resource check of a document (1220, 1264), the current definition kept
// with the rules plug-in's library (2024), and field placeholders in a text
// (1275).
#include <cstring>
#include <memory>

#include "common/StringHelpers.h"
#include "engine/datasources/RecordDefinitionEdits.h"
#include "engine/datasources/RecordDefinitionsStore.h"
#include "engine/fetch/DataSourceQueries.h"
#include "engine/fetch/FieldPlaceholders.h"
#include "engine/datasources/RecordLookup.h"
#include "engine/fetch/LinkDataFetch.h"
#include "engine/pages/PlaceFile.h"
#include "engine/reports/ResourceCheck.h"
#include "engine/requests/RequestWrappers.h"
#include "engine/requests/RequestHandlers.h"
#include "engine/run/RecordList.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/EngineState.h"
#include "engine/shell/JobSlug.h"
#include "engine/shell/TranslationTables.h"
#include "engine/tags/LinkRecords.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/IDFile.h"

namespace {

// Reply fields of the direct cases.
constexpr size_t kReplyText = 56;          // Str255
constexpr size_t kReplyTextPointer = 320;  // pointer to the sender's Str255
constexpr size_t kReplyCount = 344;        // int32
constexpr size_t kReplySequenceFlag = 352; // int16
constexpr size_t kReplyListFlag = 356;     // byte

constexpr int16 kNoRecordDefinition = -6002;
constexpr int16 kNoSuchExtractionRecord = -6006;
constexpr int16 kNoDocument = -6005;
constexpr int16 kNoDocumentSetup = -6003;
constexpr int16 kTransTableFailed = -6011;
constexpr int16 kDetectRecordDelimiter = 3;

void CopyPStr(uint8* to, ConstStringPtr from)
{
    if (!from) {
        to[0] = 0;
        return;
    }
    std::memcpy(to, from, size_t(from[0]) + 1);
}

}  // namespace

// Direct: R+56 the current definition's name; when R+320 holds a pointer,
// the current data source's name (a Str255) is copied there.
std::optional<int16> HandleGetDefinitionName(EngineRequest& request)
{
    if (!request.HasReply())
        return std::nullopt;
    CopyPStr(request.reply.Bytes(kReplyText), GetCurrentDefinitionName());
    if (uint8* name = request.reply.Get<uint8*>(kReplyTextPointer)) {
        Str255 source;
        GetDataSourceNamePStr(source);
        CopyPStr(name, source);
    }
    return int16(0);
}

// Direct: the selected-record list's size when it holds records (R+356 1),
// else the current source's record count (R+356 0), in R+344; R+352 the
// sequence-number switch of the record range.
std::optional<int16> HandleGetRecordCount(EngineRequest& request)
{
    if (!request.HasReply())
        return std::nullopt;
    ModuleReply& reply = request.reply;
    const recordNumberList& selected = GetJobRecordNumberList();
    if (!selected.empty()) {
        reply.Set<uint8>(kReplyListFlag, 1);
        reply.Set<int32>(kReplyCount, int32(selected.size()));
    } else {
        int32 count = 0;
        int16 outcome = 0, encoding = 0;
        GetCurrentRecordCount(false, &count, &outcome, &encoding);
        reply.Set<uint8>(kReplyListFlag, 0);
        reply.Set<int32>(kReplyCount, count);
    }
    reply.Set<int16>(kReplySequenceFlag, GetAppPrefs().GetByte(kPrefsHeaderRecord));
    return int16(0);
}

// Direct: the setup stored with the front document (none on a server).
std::optional<int16> HandleUseTemporaryDefinition(EngineRequest& request)
{
    if (!request.HasReply())
        return std::nullopt;
    return LoadFrontDocumentJobSlug(nullptr);
}

// Direct: R+56 the current data source's name.
std::optional<int16> HandleGetDataFilePath(EngineRequest& request)
{
    if (!request.HasReply())
        return std::nullopt;
    GetDataSourceNamePStr(request.reply.Bytes(kReplyText));
    return int16(0);
}

namespace {

// The current definition (its name into `current`) fetched, changed by
// `change` and put back under its own name, which replaces the record the
// engine holds as current. A `change` answering false leaves it as it was.
template <class Change>
int16 PutBackCurrentDefinition(Str255 current, Change&& change)
{
    auto edit = std::make_unique<ddfEditRec>();
    std::memset(edit.get(), 0, sizeof(ddfEditRec));
    CopyPStr(current, GetCurrentDefinitionName());
    PStrCopyMax(edit->name, current, sizeof edit->name);
    rdsRec* set = GetLoadedDefinitions();
    ddfRec* definition = nullptr;
    edit->kind = kDefinitionFetch;
    int16 status = ApplyEditToCurrentDefinition(set, current, &definition, edit.get(), 0);
    if (status == 0 && edit->result == 0 && change(*edit)) {
        edit->kind = kDefinitionPutRename;
        status = ApplyEditToCurrentDefinition(set, current, &definition, edit.get(), status);
        ddfRec* refreshed = nullptr;
        FindRecordDefinition(current, &refreshed, 0);
        SetCurrentDefinition(refreshed);
    }
    return status;
}

}  // namespace

// Direct, from the rules plug-in: the current definition fetched and put
// back under its own name (its rule library kept), then stored with the
// front document. A failure is left for the dispatcher to show.
std::optional<int16> HandleReloadDataFiles(EngineRequest&)
{
    Str255 current;
    int16 status = PutBackCurrentDefinition(current, [](ddfEditRec&) { return true; });
    status = StoreDefinitionsInFrontDocument(status);
    if (status != 0)
        VXCVEngineStatus = status;
    return std::nullopt;
}

// Direct, from the rules plug-in when its library changed: the current
// definition put back with the library's stream and its rule set switched
// on, then kept with the front
// document and named in its job slug (a server has no front document). A
// library that cannot be had leaves the definition as it was. Failures are
// left for the dispatcher to show.
std::optional<int16> HandleSaveMergeSetup(EngineRequest&)
{
    Str255 current;
    Ptr stream = nullptr;
    int32 length = 0;
    int16 status = PutBackCurrentDefinition(current, [&](ddfEditRec& edit) {
        if (RequestRuleLibraryStream(&stream, &length) != 0 || !stream)
            return false;
        SetEditBlockReference(edit.record, &stream);
        edit.record.useRuleSet = 1;
        return true;
    });
    if (stream)
        DisposePtr(stream);
    status = StoreDefinitionsInFrontDocument(status);
    IDocument* front = status == 0 ? GetFrontDocument() : nullptr;
    if (IDataBase* db = front ? front->GetDocumentDataBase() : nullptr)
        WriteJobSlugName(UIDRef(db, db->GetRootUID()), current);
    if (status != 0)
        VXCVEngineStatus = status;
    return std::nullopt;
}

// p0 UIDRef* the document (required), p1 uint8* relink missing files first;
// out (each may be null) p2 int32* overset text frames, p3 missing and p4
// out-of-date placed files, p5 links of state 3, p6 p7 int32* 0, p8 missing
// fonts, p9 placed items. The lists and counts are emptied once read.
std::optional<int16> HandleCheckDocumentResources(EngineRequest& request)
{
    const UIDRef* document = request.ArgAs<const UIDRef>(0);
    if (!document)
        return std::nullopt;
    if (const int16 updated = HandleUpdateLinkedFiles(document, request.ArgAs<const uint8>(1), 0))
        return updated;
    VXCVEngineStatus = CheckDocumentResources(document, 1, 0, VXCVEngineStatus);
    auto put = [&](int32 k, int32 value) {
        if (int32* out = request.ArgAs<int32>(k))
            *out = value;
    };
    int32 count = 0;
    CountTextFrameResourceNotes(&count);
    put(2, count);
    ClearTextFrameResourceNotes();
    int32 missing = 0, outOfDate = 0, other = 0, state = 0;
    for (int32 k = 0; GetFrameResourceNote(k, nullptr, nullptr, nullptr, &state); ++k) {
        if (state == kLinkMissing)
            ++missing;
        else if (state == kLinkOutOfDate)
            ++outOfDate;
        else if (state == 3)
            ++other;
    }
    put(3, missing);
    put(4, outOfDate);
    put(5, other);
    ClearFrameResourceNotes();
    CountMissingResourceNotes(&count);
    put(8, count);
    ClearMissingResourceNotes();
    put(6, 0);
    put(7, 0);
    int32 placed = 0;
    GetPlacedItemCounts(&placed, nullptr);
    put(9, placed);
    ClearPlacedItemCounts();
    return int16(0);
}

// Direct, from the rules plug-in: the current definition made current again,
// which hands its rule library over; the status is the dispatcher's to show.
std::optional<int16> HandleReloadRules(EngineRequest&)
{
    Str255 name;
    CopyPStr(name, GetCurrentDefinitionName());
    SelectRecordDefinition(name);
    return std::nullopt;
}

// p0 the extraction record's name (Pascal), p1 int16 out: its kind.
std::optional<int16> HandleGetExtractionValue(EngineRequest& request)
{
    ConstStringPtr name = request.ArgAs<const uint8>(0);
    if (!name)
        return std::nullopt;
    ddfRec* definition = nullptr;
    FindRecordDefinition(GetCurrentDefinitionName(), &definition, 0);
    if (!definition)
        return kNoRecordDefinition;
    extractionRec* extraction = nullptr;
    FindExtractionRecord(definition, name, &extraction, 0);
    if (!extraction)
        return kNoSuchExtractionRecord;
    if (int16* kind = request.ArgAs<int16>(1))
        *kind = extraction->type;
    return int16(0);
}

// p0 the UIDRef of the source document, p1 of the target (may be null), p2
// the int16 force flag, p3 PMString out: the definition's name.
std::optional<int16> HandleCopyDocumentSetup(EngineRequest& request)
{
    const UIDRef* source = request.ArgAs<const UIDRef>(0);
    if (!source)
        return std::nullopt;
    return TransferJobSlug(*source, request.ArgAs<const UIDRef>(1), request.ArgAs<const int16>(2),
                           request.ArgAs<PMString>(3));
}

// p0 the document's UIDRef, p1 the Pascal definition name (empty: the
// document's own), p2 the byte that, when 1, sets that definition's record
// delimiter to detection after a successful setup.
std::optional<int16> HandleUpdateDocumentSetup(EngineRequest& request)
{
    const UIDRef* given = request.ArgAs<const UIDRef>(0);
    ConstStringPtr name = request.ArgAs<const uint8>(1);
    if (!given || !name)
        return std::nullopt;
    const UIDRef document = *given;
    InterfacePtr<IDocument> doc(document.db ? InterfacePtr<IDocument>(document.db, document.uid, IID_IDOCUMENT)
                                            : InterfacePtr<IDocument>());
    uint8 flags = 0;
    if (name[0] != 0) {
        ddfRec* named = nullptr;
        FindRecordDefinition(name, &named, 0);
        if (!named)
            return kNoRecordDefinition;
        SelectRecordDefinition(name);
        if (doc)
            WriteJobSlugName(document, name);
        flags |= 1;
    } else {
        if (!doc)
            return kNoDocument;
        if (InstallDocumentDefinition(document, &flags) != 0)
            return kNoDocumentSetup;
    }
    ddfRec* current = nullptr;
    FindRecordDefinition(GetCurrentDefinitionName(), &current, 0);
    if (!current)
        return kNoRecordDefinition;
    if (current->useTransTable && LoadTransTable1(current->transTable) != 0)
        return kTransTableFailed;
    if (const uint8* detect = request.ArgAs<const uint8>(2); detect && *detect == 1)
        return SetRecordDelimiter(name, kDetectRecordDelimiter, 0);
    return int16(0);
}

std::optional<int16> HandleSetUpdatePending(EngineRequest&)
{
    if (rdsRec* set = GetLoadedDefinitions())
        set->dirty = 1;
    return int16(0);
}

// p0 the PMString expanded in place, p1 the int32 record index, p2 the
// UIDRef of the page item the text belongs to (may be null).
std::optional<int16> HandleExpandPlaceholders(EngineRequest& request)
{
    PMString* text = request.ArgAs<PMString>(0);
    const int32* record = request.ArgAs<const int32>(1);
    if (!text || !record)
        return std::nullopt;
    ExpandFieldPlaceholders(*text, *record, 1, nullptr, request.ArgAs<const UIDRef>(2));
    return int16(0);
}

// p0 the UTF-8 path (C string).
std::optional<int16> HandleExportRecordDefinitions(EngineRequest& request)
{
    const char* path = request.ArgAs<const char>(0);
    if (!path)
        return std::nullopt;
    return SaveRecordDefinitionsAs(path);
}

std::optional<int16> HandleImportRecordDefinitions(EngineRequest& request)
{
    const char* path = request.ArgAs<const char>(0);
    if (!path)
        return std::nullopt;
    return ImportRecordDefinitionsFromPath(path);
}

// p0 the IDFile of the document the sender is about to open.
std::optional<int16> HandleOpenDocumentFile(EngineRequest& request)
{
    const IDFile* file = request.ArgAs<const IDFile>(0);
    if (!file)
        return std::nullopt;
    SetTrackedDocumentFile(*file);
    return int16(0);
}

std::optional<int16> HandleOpenDocumentDone(EngineRequest&)
{
    ClearTrackedDocumentFile();
    return int16(0);
}

// Out p0 int16* the document-change word. A sender without a place for the
// word takes nothing, so the change waits for the next one that asks.
std::optional<int16> HandleTakePendingChange(EngineRequest& request)
{
    if (int16* change = request.ArgAs<int16>(0)) {
        int16& word = GetEngineRunState().documentChange;
        *change = word;
        word = 0;
    }
    return int16(0);
}

// ---- What the rules plug-in asks of the record ---------------------------------

// Direct: R+56 the field's name, i104 the record number (from 1), p0 the
// merged page item's UIDRef (may be null; replaced by the answer). Answers
// 0 with a new text block in p0 (the sender disposes of it) and its length
// in i100; -6006 for a field the current definition does not have.
std::optional<int16> HandleLookupRecordText(EngineRequest& request)
{
    if (!request.HasReply())
        return std::nullopt;
    ConstStringPtr name = request.reply.Bytes(kReplyText);
    if (!IsExtractionRecordName(name))
        return int16(-6006);
    if (!request.params)
        return std::nullopt;
    const int32 index = request.Inline<int32>(104) - 1;
    auto link = std::make_unique<dbLinkRec>();
    std::memset(link.get(), 0, sizeof(dbLinkRec));
    NumToPStr(index, link->key);
    PStrCopyMax(link->extractionRecord, name, sizeof link->extractionRecord);
    Ptr data = nullptr;
    int32 length = 0;
    int32 fetched = index;
    FetchFormattedLinkData(link.get(), &fetched, &length, &data, nullptr, nullptr,
                           request.ArgAs<const UIDRef>(0), nullptr);
    if (link->readStatus != 0 && link->readStatus != kFetchNoData) {
        if (data)
            DisposePtr(data);
        return link->readStatus;
    }
    if (!data) {
        data = NewPtr(0);
        length = 0;
        if (!data)
            return int16(-108);
    }
    request.params->SetArg(0, data);
    request.params->Set<int32>(100, length);
    return int16(0);
}

// Direct: the reply stays as the sender zeroed it, so that the rules plug-in
// takes every field as defined.
std::optional<int16> HandleLeaveReplyAsSent(EngineRequest&) { return std::nullopt; }

// p0 int32* a job position (from 1): with a list of selected records it
// becomes the number (from 1) of the record merged there, a pad entry
// moving on to the next position; unchanged without a list.
std::optional<int16> HandleGetPagesOfRecordRange(EngineRequest& request)
{
    int32* position = request.ArgAs<int32>(0);
    const recordNumberList& list = GetJobRecordNumberList();
    if (!position || list.empty())
        return int16(0);
    for (int32 i = *position - 1; i >= 0 && i < list.Length(); ++i)
        if (list[size_t(i)] != kPadRecord) {
            *position = list[size_t(i)] + 1;
            break;
        }
    return int16(0);
}
