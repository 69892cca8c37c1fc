// Definition query requests (see DefinitionQueries.h).
#include "engine/requests/DefinitionQueries.h"

#include "common/StringHelpers.h"
#include "engine/datasources/IndexFile.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/datasources/RecordDefinitionsStore.h"
#include "engine/merge/LinkUseCounts.h"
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
