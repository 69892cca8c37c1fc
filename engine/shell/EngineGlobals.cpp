// The engine's module-level state and its reset (see EngineGlobals.h), and
// the selection of the current record definition.
#include "engine/shell/EngineGlobals.h"

#include <cstring>

#include "common/BaseFolder.h"
#include "common/StringHelpers.h"
#include "engine/datasources/RecordDefinitionsStore.h"
#include "engine/shell/Alerts.h"
#include "engine/tags/ActionFrames.h"
#include "engine/merge/TextPlacement.h"
#include "engine/requests/RequestWrappers.h"
#include "platform/mac/MacMemory.h"

int16 VXCVEngineStatus = 0;

namespace {

constexpr int32 kGeneralHandleCount = 3;
constexpr const char* kNoMemoryForMessageBufferKey = "0x1B9E00kVXCVErrorReplaceableParamErrorStringMemory";

// Answers of the rules plug-in to a rule library.
constexpr int16 kRulesTaken = 0;
constexpr int16 kRulesNotTaken = -1018;
constexpr int16 kRulesVersionMismatch = -1024;
constexpr int16 kRulesOutOfMemory = -108;
constexpr const char* kRulesVersionErrorKey = "0x1B9E00kVXCVRulesModuleVersionError";
constexpr const char* kRulesMemoryErrorKey = "0x1B9E00kVXCVRulesModuleMemoryError";
constexpr const char* kRulesErrorKey = "0x1B9E00kVXCVRulesModuleError";

constexpr const char* kRTFImportFilterName = "RTF Import Filter";
// The host names its tagged-text provider after its format.
constexpr const char* kTaggedTextImportFilterName = "Tagged Text";
constexpr const char* kTextImportFilterName = "Text Import Filter";

constexpr const char* kMonthKeys[12] = {
    "0x1B9E00kVXCVMonthJanuary", "0x1B9E00kVXCVMonthFebruary", "0x1B9E00kVXCVMonthMarch",
    "0x1B9E00kVXCVMonthApril",   "0x1B9E00kVXCVMonthMay",      "0x1B9E00kVXCVMonthJune",
    "0x1B9E00kVXCVMonthJuly",    "0x1B9E00kVXCVMonthAugust",   "0x1B9E00kVXCVMonthSeptember",
    "0x1B9E00kVXCVMonthOctober", "0x1B9E00kVXCVMonthNovember", "0x1B9E00kVXCVMonthDecember",
};

Str255 gCurrentDefinitionName = {0};
ddfRec* gCurrentDefinition = nullptr;
uint8 gJobSlug[kJobSlugSize] = {0};
Ptr gMessageParamBuffer = nullptr;
Handle gGeneralHandles[kGeneralHandleCount] = {nullptr, nullptr, nullptr};
int16 gProductMode = kCorvaneMode;
int32 gRTFImportFilter = kNoImportFilter;
int32 gTaggedTextImportFilter = kNoImportFilter;
int32 gTextImportFilter = kNoImportFilter;
std::vector<PMString> gMonthNames;
int16 gNewLineAsReturn = 0;
engineRunState gRunState;

void DisposeBuffers()
{
    if (gMessageParamBuffer) {
        DisposePtr(gMessageParamBuffer);
        gMessageParamBuffer = nullptr;
    }
    for (Handle& h : gGeneralHandles) {
        if (h) {
            DisposeHandle(h);
            h = nullptr;
        }
    }
}

// Shows the rules plug-in's refusal of a rule library; taking it, or no
// rules plug-in taking the message, is silent.
void ReportRuleLibraryAnswer(int16 answer)
{
    switch (answer) {
    case kRulesTaken:
    case kRulesNotTaken:
        return;
    case kRulesVersionMismatch:
        ShowErrorKey(kRulesVersionErrorKey);
        return;
    case kRulesOutOfMemory:
        ShowErrorKey(kRulesMemoryErrorKey);
        return;
    default: {
        PMString number;
        number.AppendNumber(answer);
        number.SetTranslatable(false);
        ShowErrorKeyArgs(kRulesErrorKey, &number);
        return;
    }
    }
}

}  // namespace

void InitEngineGlobals()
{
    VXCVEngineStatus = 0;
    gCurrentDefinitionName[0] = 0;
    gCurrentDefinition = nullptr;
    ClearEngineJobSlug();

    DisposeBuffers();
    gMessageParamBuffer = NewPtrClear(kMessageParamBufferSize);
    if (!gMessageParamBuffer)
        ShowErrorKey(kNoMemoryForMessageBufferKey);
    for (Handle& h : gGeneralHandles)
        h = NewHandle(0);

    // Module-driven-run and alerts-forced flags, and the log-file path.
    ResetAlertState();
    SetUsePlugInsConfigFolder(0);
    gRunState = engineRunState();

    gRTFImportFilter = FindImportFilter(kRTFImportFilterName);
    gTaggedTextImportFilter = FindImportFilter(kTaggedTextImportFilterName);
    gTextImportFilter = FindImportFilter(kTextImportFilterName);
    gProductMode = kCorvaneMode;
    gNewLineAsReturn = 0;

    gMonthNames.clear();
    for (const char* key : kMonthKeys) {
        PMString month(key);
        month.Translate();
        gMonthNames.push_back(month);
    }
}

void DisposeEngineGlobals()
{
    DisposeAlertState();
    DisposeBuffers();
    ClearEngineJobSlug();
    DisposeActionFrameLists();
    gCurrentDefinitionName[0] = 0;
    VXCVEngineStatus = 0;
}

StringPtr GetCurrentDefinitionName() { return gCurrentDefinitionName; }
ddfRec* GetCurrentDefinition() { return gCurrentDefinition; }
void SetCurrentDefinition(ddfRec* definition) { gCurrentDefinition = definition; }

int16 SelectRecordDefinition(ConstStr255Param name)
{
    // The name may be the current name itself, which is emptied below.
    Str255 wanted = {0};
    if (name)
        PStrCopy(wanted, name);

    gCurrentDefinition = nullptr;
    if (wanted[0] == 0) {
        gCurrentDefinitionName[0] = 0;
        ddfRec* first = nullptr;
        VXCVEngineStatus = GetRecordDefinition(0, &first, VXCVEngineStatus);
        if (VXCVEngineStatus != 0 || !first)
            return VXCVEngineStatus;
        PStrCopy(wanted, first->name);
    }

    PStrCopy(gCurrentDefinitionName, wanted);
    ddfRec* definition = nullptr;
    VXCVEngineStatus = FindRecordDefinition(wanted, &definition, VXCVEngineStatus);
    gCurrentDefinition = definition;
    if (VXCVEngineStatus != 0 || !definition)
        return VXCVEngineStatus;

    Ptr library = definition->ruleSetData2;
    const int32 size = library ? int32(GetPtrSize(library)) : 0;
    ReportRuleLibraryAnswer(SendRuleLibraryStream(definition->name, library, size));
    return VXCVEngineStatus;
}

uint8* GetEngineJobSlug() { return gJobSlug; }
void ClearEngineJobSlug() { std::memset(gJobSlug, 0, sizeof(gJobSlug)); }

StringPtr GetMessageParamBuffer() { return reinterpret_cast<StringPtr>(gMessageParamBuffer); }

void ShowPendingEngineStatus()
{
    if (VXCVEngineStatus == 0)
        return;
    StringPtr parameter = GetMessageParamBuffer();
    if (parameter && parameter[0] != 0) {
        ShowErrorNumberArgs(nullptr, VXCVEngineStatus, parameter);
        parameter[0] = 0;
    } else {
        ShowErrorNumber(nullptr, VXCVEngineStatus);
    }
    VXCVEngineStatus = 0;
}


Handle GetGeneralHandle(int32 index)
{
    return index >= 0 && index < kGeneralHandleCount ? gGeneralHandles[index] : nullptr;
}

int16 GetCurrentProductMode() { return gProductMode; }
void SetCurrentProductMode(int16 mode) { gProductMode = mode; }

int32 GetRTFImportFilter() { return gRTFImportFilter; }
int32 GetTaggedTextImportFilter() { return gTaggedTextImportFilter; }
int32 GetTextImportFilter() { return gTextImportFilter; }
const std::vector<PMString>& GetMonthNames() { return gMonthNames; }
int16 GetNewLineAsReturn() { return gNewLineAsReturn; }
void SetNewLineAsReturn(int16 value) { gNewLineAsReturn = value; }

engineRunState& GetEngineRunState() { return gRunState; }
