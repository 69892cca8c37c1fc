// The handlers of the script methods, one per method (two methods share one
// where the method ID tells them apart), each named after its method. The
// provider (ScriptingProvider.cpp) dispatches to them by method ID.
#pragma once

#include "platform/sdk/IScript.h"
#include "platform/sdk/IScriptRequestData.h"

#define SCRIPT_HANDLER(name) ErrorCode HandleScript##name(ScriptID method, IScriptRequestData* data, IScript* target)

// The test method.
SCRIPT_HANDLER(EchoTestValues);

// Merge sessions.
SCRIPT_HANDLER(GetMergeStatistics);
SCRIPT_HANDLER(InitializeMerge);
SCRIPT_HANDLER(UpdateDocumentSetup);
SCRIPT_HANDLER(SetDataFile);
SCRIPT_HANDLER(SetRecordRange);
SCRIPT_HANDLER(SetAlertDisplay);   // ZPV0 and ZPV1
SCRIPT_HANDLER(SetLogFile);
SCRIPT_HANDLER(SetMergeParams);
SCRIPT_HANDLER(GetMergeSessionStatus);
SCRIPT_HANDLER(StartMergeSession);
SCRIPT_HANDLER(StartBuildDocument);
SCRIPT_HANDLER(StartPreflightSession);
SCRIPT_HANDLER(GetSessionError);
SCRIPT_HANDLER(ClearDocumentRecompose);
SCRIPT_HANDLER(CopyMergeSetup);
SCRIPT_HANDLER(SwitchToTarifexMode);
SCRIPT_HANDLER(SwitchToCorvaneMode);
SCRIPT_HANDLER(SetRecordRangeList);
SCRIPT_HANDLER(SetRecordCopies);

// Price sessions.
SCRIPT_HANDLER(GetTarifexMergeStatistics);
SCRIPT_HANDLER(InitializeTarifexMerge);
SCRIPT_HANDLER(UpdateTarifexDocumentSetup);
SCRIPT_HANDLER(SetTarifexDataFile);
SCRIPT_HANDLER(SetTarifexPageRange);
SCRIPT_HANDLER(SetTarifexMergeParams);
SCRIPT_HANDLER(StartTarifexMergeSession);
SCRIPT_HANDLER(GetTarifexSessionStatus);
SCRIPT_HANDLER(StartTarifexUpdateSession);
SCRIPT_HANDLER(GetTarifexSearchKeys);

// Output parameters and print sessions.
SCRIPT_HANDLER(SetPPMLPrintParams);
SCRIPT_HANDLER(SetPDFPrintParams);
SCRIPT_HANDLER(SetOptPSPrintParams);
SCRIPT_HANDLER(SetPSPrintParams);
SCRIPT_HANDLER(StartPPMLPrintSession);
SCRIPT_HANDLER(StartPDFPrintSession);
SCRIPT_HANDLER(StartPSPrintSession);
SCRIPT_HANDLER(StartOptPSPrintSession);
SCRIPT_HANDLER(GetAssetInfo);
SCRIPT_HANDLER(GetOutputListEntry);

// PDF tools.
SCRIPT_HANDLER(StampPDFText);
SCRIPT_HANDLER(GetPDFPageInfo);
SCRIPT_HANDLER(SetPDFEmbeddedFileData);
SCRIPT_HANDLER(GetPDFEmbeddedFileData);
SCRIPT_HANDLER(ManagePDFImpositionTemplateFile);
SCRIPT_HANDLER(ImposePDFFile);
