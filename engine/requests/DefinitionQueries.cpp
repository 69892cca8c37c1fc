// Definition query requests (see DefinitionQueries.h).
#include "engine/requests/DefinitionQueries.h"

#include "common/StringHelpers.h"
#include "engine/datasources/IndexFile.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/datasources/DataSources.h"
#include "engine/datasources/RecordDefinitionsStore.h"
#include "engine/fetch/DataSourceQueries.h"
#include "engine/merge/DocumentWalkers.h"
#include "engine/merge/FrameVisitors.h"
#include "engine/merge/StoryVisitors.h"
#include "engine/shell/EngineState.h"
#include "platform/mac/MacMemory.h"
#include "engine/merge/LinkUseCounts.h"
#include "engine/requests/RequestWrappers.h"
#include "engine/shell/EngineGlobals.h"

namespace {

constexpr int16 kNotFound = 1;

// The argument slots of 590 and 594.
enum : int32 {
    kDocumentArg = 0, kIndexArg, kNameArg, kCountTextArg,
    kIndexOut, kNameOut, kFieldOut, kTypeOut, kCountOut, kDeleteLineOut, kNoDataOut, kNoDataTextOut,
    kPicturePositionOut, kImportFilterOut, kPdfExportTypeOut, kNotesOut, kLockedOut, kPrefixOut, kSuffixOut,
    kPictureBoxActionOut, kAddToGroupOut, kImportPositionOut, kDataFunctionOut, kDataFormatOut,
    kUseDataFormatOut, kLastOut = kUseDataFormatOut,
};

constexpr bool IsTextOut(int32 k)
{
    return k == kNameOut || k == kNoDataTextOut || k == kNotesOut || k == kPrefixOut || k == kSuffixOut ||
           k == kDataFunctionOut || k == kDataFormatOut;
}
constexpr bool IsByteOut(int32 k)
{
    return k == kDeleteLineOut || k == kLockedOut || k == kAddToGroupOut || k == kUseDataFormatOut;
}

void ClearOutputs(const EngineRequest& request)
{
    for (int32 k = kIndexOut; k <= kLastOut; ++k) {
        if (IsTextOut(k) || IsByteOut(k)) {
            if (uint8* out = request.ArgAs<uint8>(k))
                *out = 0;
        } else if (int32* out = request.ArgAs<int32>(k)) {
            *out = 0;
        }
    }
}

void PutNumber(const EngineRequest& request, int32 k, int32 value)
{
    if (int32* out = request.ArgAs<int32>(k))
        *out = value;
}

void PutByte(const EngineRequest& request, int32 k, uint8 value)
{
    if (uint8* out = request.ArgAs<uint8>(k))
        *out = value;
}

void PutText(const EngineRequest& request, int32 k, ConstStringPtr text)
{
    if (uint8* out = request.ArgAs<uint8>(k))
        PStrCopy(out, text);
}

}  // namespace

std::optional<int16> HandleGetVariableLink(EngineRequest& request)
{
    ClearOutputs(request);
    ddfRec* definition = nullptr;
    FindRecordDefinition(GetCurrentDefinitionName(), &definition, 0);
    if (!definition)
        return kNotFound;

    ConstStringPtr name = request.ArgAs<const uint8>(kNameArg);
    const int32* index = request.ArgAs<const int32>(kIndexArg);
    extractionRec* extraction = nullptr;
    if (name && name[0] != 0) {
        FindExtractionRecord(definition, name, &extraction, 0);
    } else if (index && *index >= 0) {
        GetExtractionRecord(definition, *index, &extraction, 0);
    } else {
        PutNumber(request, kCountOut, CountExtractionRecords(definition));
        return int16(0);
    }
    if (!extraction)
        return kNotFound;

    int32 position = -1;
    GetExtractionRecordIndex(definition, extraction, &position, 0);
    PutNumber(request, kIndexOut, position);
    PutText(request, kNameOut, extraction->name);
    int16 field = -1;
    FindFieldNumber(definition->fieldNames, extraction->field, &field, 0);
    PutNumber(request, kFieldOut, field);
    PutNumber(request, kTypeOut, extraction->type);
    const UIDRef* document = request.ArgAs<const UIDRef>(kDocumentArg);
    ConstStringPtr countText = request.ArgAs<const uint8>(kCountTextArg);
    if (document && countText && countText[0] != 0)
        PutNumber(request, kCountOut, CountVariableLinkUses(*document, extraction));
    PutByte(request, kDeleteLineOut, extraction->deleteline > 0 ? 1 : 0);
    PutNumber(request, kNoDataOut, extraction->nodata);
    PutText(request, kNoDataTextOut, extraction->nodatastring);
    PutNumber(request, kPicturePositionOut, extraction->picturePosition);
    PutNumber(request, kImportFilterOut, extraction->importFilter);
    PutNumber(request, kPdfExportTypeOut, extraction->pdfExportType);
    PutText(request, kNotesOut, extraction->notes);
    PutByte(request, kLockedOut, extraction->locked);
    PutText(request, kPrefixOut, extraction->prefix);
    PutText(request, kSuffixOut, extraction->suffix);
    PutNumber(request, kPictureBoxActionOut, extraction->pictureBoxAction);
    PutByte(request, kAddToGroupOut, extraction->addPicBoxToGroup);
    PutNumber(request, kImportPositionOut, extraction->importPosition);
    PutText(request, kDataFunctionOut, extraction->dataFunction);
    PutText(request, kDataFormatOut, extraction->dataFormat);
    PutByte(request, kUseDataFormatOut, extraction->useDataFormat);
    return int16(0);
}

std::optional<int16> HandleGetDefinitionField(EngineRequest& request)
{
    if (!request.HasReply())
        return std::nullopt;
    ModuleReply& reply = request.reply;
    ddfRec* definition = nullptr;
    FindRecordDefinition(GetCurrentDefinitionName(), &definition, 0);
    if (!definition)
        return int16(-6002);
    const int32 index = reply.Get<int32>(32);
    reply.Bytes(56)[0] = 0;
    extractionRec* extraction = nullptr;
    GetExtractionRecord(definition, index, &extraction, 0);
    if (!extraction)
        return int16(-6006);
    PStrCopy(reply.Bytes(56), extraction->name);
    int16 field = -1;
    FindFieldNumber(definition->fieldNames, extraction->field, &field, 0);
    reply.Set<int32>(36, field);
    reply.Set<int64>(40, 0);
    reply.Set<uint8>(49, uint8(extraction->deleteline));
    reply.Set<int32>(52, extraction->nodata);
    return int16(0);
}

std::optional<int16> HandleGetFieldInfo(EngineRequest& request)
{
    int32* numberOut = request.ArgAs<int32>(2);
    uint8* nameOut = request.ArgAs<uint8>(3);
    if (numberOut)
        *numberOut = 0;
    if (nameOut)
        nameOut[0] = 0;
    ddfRec* definition = nullptr;
    FindRecordDefinition(GetCurrentDefinitionName(), &definition, 0);
    if (!definition || !nameOut)
        return kNotFound;
    ConstStringPtr name = request.ArgAs<const uint8>(1);
    const int16* number = request.ArgAs<const int16>(0);
    if (name && name[0] != 0) {
        int16 found = -1;
        FindFieldNumber(definition->fieldNames, name, &found, 0);
        if (found < 0)
            return int16(-6049);
        if (numberOut)
            *numberOut = found;
        PStrCopy(nameOut, name);
    } else if (number) {
        Str255 fieldName = {0};
        uint8 missing = 0;
        GetFieldNameByNumber(definition->fieldNames, *number, fieldName, &missing, 0);
        if (fieldName[0] == 0)
            return int16(-6048);
        if (numberOut)
            *numberOut = *number;
        PStrCopy(nameOut, fieldName);
    }
    return int16(0);
}

std::optional<int16> HandleGetRule(EngineRequest& request)
{
    int32* indexOut = request.ArgAs<int32>(2);
    uint8* nameOut = request.ArgAs<uint8>(3);
    int32* typeOut = request.ArgAs<int32>(4);
    if (indexOut)
        *indexOut = -1;
    if (nameOut)
        nameOut[0] = 0;
    if (typeOut)
        *typeOut = -1;
    if (!IsRulesModuleAvailable())
        return int16(-6050);
    if (!nameOut)
        return kNotFound;
    const auto answer = [&](int32 index, ConstStringPtr name, int16 type) {
        if (indexOut)
            *indexOut = index;
        PStrCopy(nameOut, name);
        if (typeOut)
            *typeOut = type;
        return std::optional<int16>(0);
    };
    ConstStringPtr library = GetCurrentDefinitionName();
    ConstStringPtr wanted = request.ArgAs<const uint8>(1);
    if (wanted && wanted[0] != 0) {
        for (int32 index = 0;; ++index) {
            Str255 name = {0};
            int16 type = 0;
            if (RequestRuleSetInfo(library, name, &type, index) != 0 || name[0] == 0)
                return int16(-6046);
            if (name[0] == wanted[0] && PStrEqualNoCase(name, wanted) == 0)
                return answer(index, name, type);
        }
    }
    const int32* index = request.ArgAs<const int32>(0);
    if (!index || *index < 0)
        return kNotFound;
    Str255 name = {0};
    int16 type = 0;
    if (RequestRuleSetInfo(library, name, &type, *index) != 0 || name[0] == 0)
        return int16(-6046);
    return answer(*index, name, type);
}

std::optional<int16> HandleGetSearchCriteria(EngineRequest& request)
{
    enum : int32 { kIndex = 4, kName, kCount, kContext, kCase, kUsePrefix, kPrefix, kUseSuffix, kSuffix,
                   kFirstSearch, kLast = kFirstSearch + 3 * kMaxFieldSearches - 1 };
    static_assert(kMaxFieldSearches == 3);
    for (const int32 k : {int32(kIndex), int32(kCount), int32(kContext)})
        PutNumber(request, k, 0);
    for (int32 k = kCase; k <= kLast; ++k)
        if (k != kCount && k != kContext)
            if (uint8* out = request.ArgAs<uint8>(k))
                *out = 0;
    if (uint8* out = request.ArgAs<uint8>(kName))
        *out = 0;
    ddfRec* definition = nullptr;
    FindRecordDefinition(GetCurrentDefinitionName(), &definition, 0);
    if (!definition)
        return kNotFound;
    ConstStringPtr name = request.ArgAs<const uint8>(kNameArg);
    const int32* index = request.ArgAs<const int32>(kIndexArg);
    searchCriteriaRec* criteria = nullptr;
    if (name && name[0] != 0) {
        int16 named = 0;
        FindSearchCriteria(definition, name, &criteria, &named, 0);
    } else if (index && *index >= 0) {
        GetSearchCriteria(definition, *index, &criteria, 0);
    } else {
        PutNumber(request, kCount, CountSearchCriteria(definition));
        return int16(0);
    }
    if (!criteria)
        return kNotFound;
    int32 position = -1;
    GetSearchCriteriaIndex(definition, criteria, &position, 0);
    PutNumber(request, kIndex, position);
    PutText(request, kName, criteria->name);
    PutNumber(request, kContext, criteria->context);
    PutByte(request, kCase, criteria->caseSense);
    PutByte(request, kUsePrefix, criteria->usePrefix);
    PutText(request, kPrefix, criteria->prefix);
    PutByte(request, kUseSuffix, criteria->useSuffix);
    PutText(request, kSuffix, criteria->suffix);
    for (int32 s = 0; s < kMaxFieldSearches; ++s) {
        PutByte(request, kFirstSearch + 3 * s, criteria->fieldSearch[s].enable);
        PutText(request, kFirstSearch + 3 * s + 1, criteria->fieldSearch[s].field);
        PutText(request, kFirstSearch + 3 * s + 2, criteria->fieldSearch[s].string);
    }
    return int16(0);
}

namespace {

// The slots of 593 and 599.
enum : int32 {
    kDefIndexArg = 0, kDefNameArg,
    kDefIndexOut, kDefNameOut, kAccessModeOut, kKeyFieldOut, kKeyCaseOut, kFieldDelimiterOut,
    kFieldDelimiterTextOut, kQualifierOut, kRecordDelimiterOut, kTransTableOut, kTransTable2Out, kDataPathOut,
    kSqlNameOut, kSqlPrologueOut, kSqlEpilogueOut, kSqlRowCountOut, kSearchPathOut, kSubDirsOut, kSearchOnOut,
    kDataTypeOut, kHttpNameOut, kReqPrologueOut, kReqEpilogueOut, kReqRowCountOut, kLastDefOut = kReqRowCountOut,
};

constexpr bool IsBlockOut(int32 k)
{
    return k == kTransTableOut || k == kTransTable2Out || k == kDataPathOut ||
           (k >= kSqlPrologueOut && k <= kSearchPathOut) || k >= kReqPrologueOut;
}
constexpr bool IsNumberOut(int32 k)
{
    return k == kDefIndexOut || k == kAccessModeOut || k == kFieldDelimiterOut || k == kRecordDelimiterOut ||
           k == kDataTypeOut;
}

// A new C-string block with the text; 0, or -108 out of memory.
int16 NewBlock(const std::string& text, Ptr* out)
{
    *out = NewPtrClear(Size(text.size() + 1));
    if (!*out)
        return -108;
    std::memcpy(*out, text.data(), text.size());
    return 0;
}

std::string PText(ConstStringPtr p) { return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : ""; }

// A char** output of a Pascal text, empty when its switch is off.
int16 PutSwitchedBlock(const EngineRequest& request, int32 k, uint8 on, ConstStringPtr text, int16 status)
{
    Ptr* out = request.ArgAs<Ptr>(k);
    if (status != 0 || !out)
        return status;
    return NewBlock(on ? PText(text) : std::string(), out);
}

// A block handed out by a query is moved to its slot, or freed.
void PutQueryBlock(const EngineRequest& request, int32 k, Ptr block)
{
    if (Ptr* out = request.ArgAs<Ptr>(k))
        *out = block;
    else if (block)
        DisposePtr(block);
}

int16 PutTransTable(const EngineRequest& request, int32 k, uint8 on, ConstStringPtr name, int16 status)
{
    Ptr* out = request.ArgAs<Ptr>(k);
    if (status != 0 || !out)
        return status;
    if (!on || !name || name[0] == 0)
        return NewBlock(std::string(), out);
    return GetTransTablePathCopy(PText(name).c_str(), out, status);
}

std::string DelimiterText(const ddfRec& d)
{
    switch (d.fieldDelimiter) {
    case 0: return "\t";
    case 1: return ",";
    case 2: return " ";
    case 3: return ";";
    case 4: return "^";
    case 5: return PText(d.fDelimiter);
    default: return "";
    }
}

}  // namespace

std::optional<int16> HandleGetRecordDefinition(EngineRequest& request)
{
    for (int32 k = kDefIndexOut; k <= kLastDefOut; ++k) {
        if (IsBlockOut(k)) {
            if (Ptr* out = request.ArgAs<Ptr>(k))
                *out = nullptr;
        } else if (IsNumberOut(k)) {
            PutNumber(request, k, 0);
        } else {
            PutByte(request, k, 0);
        }
    }
    ConstStringPtr name = request.ArgAs<const uint8>(kDefNameArg);
    const int32* index = request.ArgAs<const int32>(kDefIndexArg);
    ddfRec* definition = nullptr;
    if (name && name[0] != 0)
        FindRecordDefinition(name, &definition, 0);
    else if (index && *index == -1)
        FindRecordDefinition(GetCurrentDefinitionName(), &definition, 0);
    else if (index && *index >= 0)
        GetRecordDefinition(*index, &definition, 0);
    if (!definition)
        return kNotFound;

    const ddfRec& d = *definition;
    int32 position = -1;
    int16 status = GetRecordDefinitionIndex(definition, &position, 0);
    PutNumber(request, kDefIndexOut, position);
    PutText(request, kDefNameOut, d.name);
    PutNumber(request, kAccessModeOut, GetDataAccessMode(d.dataAccessMode));
    PutText(request, kKeyFieldOut, d.keyField);
    PutByte(request, kKeyCaseOut, d.useKeyfieldCase);
    PutNumber(request, kFieldDelimiterOut, d.fieldDelimiter);
    if (uint8* out = request.ArgAs<uint8>(kFieldDelimiterTextOut))
        CStrToPStr(out, DelimiterText(d).c_str());
    if (d.useTextQualifier)
        PutText(request, kQualifierOut, d.textQualifier);
    PutNumber(request, kRecordDelimiterOut, d.recordDelimiter);
    status = PutTransTable(request, kTransTableOut, d.useTransTable, d.transTable, status);
    status = PutTransTable(request, kTransTable2Out, d.useTransTable2, d.transTable2, status);
    if (status == 0) {
        Ptr path = nullptr;
        Str255 sqlName = {0}, httpName = {0};
        status = GetDataSourceLocation(definition, request.ArgAs<Ptr>(kDataPathOut) ? &path : nullptr, sqlName,
                                       httpName, nullptr, status);
        PutQueryBlock(request, kDataPathOut, path);
        if (status == 0) {
            PutText(request, kSqlNameOut, sqlName);
            PutText(request, kHttpNameOut, httpName);
        }
    }
    status = PutSwitchedBlock(request, kSqlPrologueOut, d.useSqlPrologue, d.sqlPrologue, status);
    status = PutSwitchedBlock(request, kSqlEpilogueOut, d.useSqlEpilogue, d.sqlEpilogue, status);
    status = PutSwitchedBlock(request, kSqlRowCountOut, d.useSqlRowCount, d.sqlRowCount, status);
    if (status == 0) {
        Ptr path = nullptr;
        uint8 subDirs = 0, enabled = 0;
        status = GetPictureSearchSettings(definition, request.ArgAs<Ptr>(kSearchPathOut) ? &path : nullptr,
                                          &subDirs, &enabled, status);
        PutQueryBlock(request, kSearchPathOut, path);
        if (status == 0) {
            PutByte(request, kSubDirsOut, subDirs);
            PutByte(request, kSearchOnOut, enabled);
        }
    }
    if (status == 0)
        PutNumber(request, kDataTypeOut, d.dataType);
    status = PutSwitchedBlock(request, kReqPrologueOut, d.useReqPrologue, d.reqPrologue, status);
    status = PutSwitchedBlock(request, kReqEpilogueOut, d.useReqEpilogue, d.reqEpilogue, status);
    status = PutSwitchedBlock(request, kReqRowCountOut, d.useReqRowCount, d.reqRowCount, status);
    return status == 0 ? int16(0) : kNotFound;
}

std::optional<int16> HandleGetDocumentSearchKeys(EngineRequest& request)
{
    PMString* keys = request.ArgAs<PMString>(0);
    const PMString* separator = request.ArgAs<const PMString>(1);
    const int16* duplicates = request.ArgAs<const int16>(2);
    if (!duplicates)
        return std::nullopt;
    IDocument* document = GetFrontDocument();
    if (!document)
        return int16(0);
    const PMString title;
    const PMString between = separator ? *separator : PMString();
    VXCVCollectFrameLinkKeysCallback frames(0, title, kFilterAllItems, keys, between, *duplicates);
    VXCVCollectTextLinkKeysCallback stories(0, title, keys, between, *duplicates);
    return int16(WalkDocumentPageItems(document, &frames, &stories, 0, 0, kWalkDocumentPages, 1, 0, nullptr,
                                       nullptr, nullptr, 0));
}
