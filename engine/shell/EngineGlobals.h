// The engine's module-level state: the status, the current record definition
// and its name, the engine's copy of the document's job data, the message
// parameter buffer, the general handles, the product mode, the import filters
// of text placement, the month names and the merge run's document and page
// references. Everything lives for the whole process; InitEngineGlobals sets
// it at start-up and DisposeEngineGlobals frees what that allocated.
#pragma once

#include <vector>

#include "engine/shell/EngineStatus.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"

struct ddfRec;

void InitEngineGlobals();
void DisposeEngineGlobals();

// ---- Current record definition ---------------------------------------------

// The current definition's name (Str255), for reading and copying.
StringPtr GetCurrentDefinitionName();
// Makes the named definition current, or the first of the loaded set when the
// name is empty, and hands its rule library to the rules plug-in (a refusal
// is shown, and changes neither the status nor the selection). Sets and
// answers VXCVEngineStatus.
int16 SelectRecordDefinition(ConstStr255Param name);
// The current definition (owned by the loaded set), or null.
ddfRec* GetCurrentDefinition();
void SetCurrentDefinition(ddfRec* definition);

// ---- Job data ----------------------------------------------------------------

// The engine's copy of the document's job data: a 620-byte record whose
// record-definition name is a Pascal string at offset 60.
constexpr int32 kJobSlugSize = 620;
constexpr int32 kJobSlugDefinitionName = 60;
uint8* GetEngineJobSlug();
void ClearEngineJobSlug();

// ---- Buffers and handles -----------------------------------------------------

// The message-parameter buffer: a Pascal text that an engine call leaves for
// the alert that reports its status (null when it could not be allocated).
constexpr int32 kMessageParamBufferSize = 256;
StringPtr GetMessageParamBuffer();

// Shows a status left in VXCVEngineStatus as its numbered error (with the
// message-parameter text as "^1" when that text is not empty, which is then
// emptied) and clears the status. Nothing when the status is 0. The idle task
// and the request dispatcher both end with it.
void ShowPendingEngineStatus();
// General handles 0 to 2 (null outside start-up and shut-down).
Handle GetGeneralHandle(int32 index);

// ---- Product mode ------------------------------------------------------------

constexpr int16 kCorvaneMode = 0;
constexpr int16 kTarifexMode = 1;
// The current product mode. Switching the mode with its settings is the
// product-mode code's job; this is only the value.
int16 GetCurrentProductMode();
void SetCurrentProductMode(int16 mode);

// ---- Text placement and dates ------------------------------------------------

// The provider indexes of the RTF, tagged-text and plain-text import filters, looked
// up by name at start-up.
int32 GetRTFImportFilter();
int32 GetTaggedTextImportFilter();
int32 GetTextImportFilter();
// The twelve translated month names, January first.
const std::vector<PMString>& GetMonthNames();
// newLineAsReturn: when set, the styled-text line break "<\n>" becomes a
// paragraph return instead of a forced line break. 0 at start-up; module
// request 1272 sets it.
int16 GetNewLineAsReturn();
void SetNewLineAsReturn(int16 value);

// ---- Merge run state ---------------------------------------------------------

struct engineRunState {
    uint8 mergeRunActive = 0;        // raised when a run is prepared, lowered when it finishes
    // Raised by the session start requests, lowered by the set-data-file
    // request: the job's source document is saved as its second file.
    uint8 sessionRunActive = 0;
    uint8 mergeSessionOpen = 0;      // a merge or price session opened over the module bus is active
    // The document-change word: raised when the host has opened, saved or
    // closed a document; request 1297 hands it out and clears it.
    int16 documentChange = 0;
    int16 mergePassRunning = 0;
    int32 firstPage = 0;             // 0, 0: the whole document
    int32 lastPage = 0;
    int32 mergeToFileIndex = -1;
    int32 mergeCommand = 0;          // the run's merge command code (kVXCVCmd...)
    // The command code to return to when the run finishes (-1: none); a
    // preflight session keeps the one it replaced here.
    int32 savedMergeCommand = -1;
    int32 pageRuleCount = 0;         // job-document pages with page-level rules
    UIDRef jobDocument;              // invalid: none
    UIDRef targetPages[3];
    Str255 heronSortText1 = {0};
    Str255 heronSortText2 = {0};
    PMString linkScanText;
};
engineRunState& GetEngineRunState();
