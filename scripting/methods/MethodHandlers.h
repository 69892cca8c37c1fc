// The handlers of the script methods, one per method (two methods share one
// where the method ID tells them apart), each named after its method. The
// provider (ScriptingProvider.cpp) dispatches to them by method ID. Methods
// that differ only by the request they send have a shape instead
// (MethodShapes.h).
#pragma once

#include "platform/sdk/IScript.h"
#include "platform/sdk/IScriptRequestData.h"

#define SCRIPT_HANDLER(name) ErrorCode HandleScript##name(ScriptID method, IScriptRequestData* data, IScript* target)

// The test method.
SCRIPT_HANDLER(EchoTestValues);

// Merge sessions.
SCRIPT_HANDLER(InitializeMerge);
SCRIPT_HANDLER(SetRecordRange);
SCRIPT_HANDLER(SetAlertDisplay);   // ZPV0 and ZPV1
SCRIPT_HANDLER(SetLogFile);
SCRIPT_HANDLER(SetMergeParams);
SCRIPT_HANDLER(StartPreflightSession);
SCRIPT_HANDLER(GetSessionError);
SCRIPT_HANDLER(ClearDocumentRecompose);
SCRIPT_HANDLER(CopyMergeSetup);
SCRIPT_HANDLER(SetRecordRangeList);
SCRIPT_HANDLER(SetRecordCopies);

// Price sessions.
SCRIPT_HANDLER(InitializeTarifexMerge);
SCRIPT_HANDLER(SetTarifexPageRange);
SCRIPT_HANDLER(SetTarifexMergeParams);
SCRIPT_HANDLER(GetTarifexSearchKeys);

// Output parameters and print sessions.
SCRIPT_HANDLER(SetPPMLPrintParams);
SCRIPT_HANDLER(SetPDFPrintParams);
SCRIPT_HANDLER(SetOptPSPrintParams);
SCRIPT_HANDLER(SetPSPrintParams);
SCRIPT_HANDLER(GetAssetInfo);
SCRIPT_HANDLER(GetOutputListEntry);

// Preferences and work files.
SCRIPT_HANDLER(PrefsGetGeneralParams);
SCRIPT_HANDLER(PrefsGetErrorParams);
SCRIPT_HANDLER(PrefsGetDefaultStrings);
SCRIPT_HANDLER(PrefsGetOutputParams);
SCRIPT_HANDLER(PrefsSetGeneralParams);
SCRIPT_HANDLER(PrefsSetErrorParams);
SCRIPT_HANDLER(PrefsSetDefaultStrings);
SCRIPT_HANDLER(PrefsSetOutputParams);
SCRIPT_HANDLER(DeleteWorkFiles);
SCRIPT_HANDLER(DeleteTarifexWorkFiles);

// Variable links.
SCRIPT_HANDLER(AddTarifexTextPriceElement);
SCRIPT_HANDLER(AddTarifexTextVariableLink);
SCRIPT_HANDLER(AddTextVariableLink);
SCRIPT_HANDLER(GetTarifexVariableLinkInfo);
SCRIPT_HANDLER(AddTarifexObjectVariableLink);
SCRIPT_HANDLER(AddObjectVariableLink);
SCRIPT_HANDLER(GetTarifexObjectVariableLink);
SCRIPT_HANDLER(GetNextTarifexTextVariableLink);
SCRIPT_HANDLER(ConvertTextTags);
SCRIPT_HANDLER(ConvertTarifexTextTags);
SCRIPT_HANDLER(GetVariableLinkInfo);
SCRIPT_HANDLER(GetNextTextVariableLink);
SCRIPT_HANDLER(GetObjectVariableLink);
SCRIPT_HANDLER(GetTarifexSearchCriteriaInfo);

// Link data, look-ups and rules tags.
SCRIPT_HANDLER(GetLinkData);
SCRIPT_HANDLER(GetLinkDataItem);
SCRIPT_HANDLER(GetTarifexLinkData);
SCRIPT_HANDLER(GetTarifexLinkDataByKey);
SCRIPT_HANDLER(LookupTarifexFieldValue);
SCRIPT_HANDLER(SetObjectRecordKey);
SCRIPT_HANDLER(ChangeTarifexItemSearchKey);
SCRIPT_HANDLER(ChangeItemSearchKey);
SCRIPT_HANDLER(GetItemFieldData);
SCRIPT_HANDLER(AddItemTextField);
SCRIPT_HANDLER(LookupFieldValue);
SCRIPT_HANDLER(SetTarifexObjectRule);
SCRIPT_HANDLER(SetObjectRule);
SCRIPT_HANDLER(GetTarifexObjectRule);
SCRIPT_HANDLER(GetObjectRule);

// Record definitions and rule sets.
SCRIPT_HANDLER(RunSqlModuleRequest);
SCRIPT_HANDLER(GetRecordDefinitionInfo);
SCRIPT_HANDLER(GetFieldInfo);
SCRIPT_HANDLER(GetRuleInfo);
SCRIPT_HANDLER(GetTarifexRuleInfo);
SCRIPT_HANDLER(GetTarifexRecordDefinitionInfo);
SCRIPT_HANDLER(GetTarifexFieldInfo);
SCRIPT_HANDLER(ExportRecordDefinitionsFile);
SCRIPT_HANDLER(ImportRecordDefinitionsFile);
SCRIPT_HANDLER(RunHttpModuleRequest);

// Asset folders, resource checks and reports.
SCRIPT_HANDLER(PerformResourceCheck);
SCRIPT_HANDLER(PerformTarifexResourceCheck);
SCRIPT_HANDLER(ClearAssetFolders);
SCRIPT_HANDLER(ClearTarifexAssetFolders);
SCRIPT_HANDLER(AddAssetFolder);
SCRIPT_HANDLER(AddTarifexAssetFolder);
SCRIPT_HANDLER(GetAssetFolders);
SCRIPT_HANDLER(GetTarifexAssetFolders);
SCRIPT_HANDLER(GetSessionDocumentPath);
SCRIPT_HANDLER(GetConfigFolder);
SCRIPT_HANDLER(GetPluginFolder);
SCRIPT_HANDLER(GetDocumentTagsReport);
SCRIPT_HANDLER(GetFontsUsed);

// Files, network, queue and modules.
SCRIPT_HANDLER(PostQueueStatus);
SCRIPT_HANDLER(StartHotFolderWatcher);
SCRIPT_HANDLER(StopHotFolderWatcher);
SCRIPT_HANDLER(GetQueueLinkText);
SCRIPT_HANDLER(StopQueueLink);
SCRIPT_HANDLER(GetApplicationInfo);
SCRIPT_HANDLER(ZipFolder);
SCRIPT_HANDLER(UnzipFile);
SCRIPT_HANDLER(HttpGetText);
SCRIPT_HANDLER(SendMessageToModule);
SCRIPT_HANDLER(DeleteFolder);
SCRIPT_HANDLER(VerifyFolderWritable);
SCRIPT_HANDLER(HttpDownloadFile);

// Documents, objects and pages.
SCRIPT_HANDLER(OpenDocument);
SCRIPT_HANDLER(SetCurrentDocument);
SCRIPT_HANDLER(GetWorkingDocument);
SCRIPT_HANDLER(FindNamedObject);
SCRIPT_HANDLER(AssignObjectName);
SCRIPT_HANDLER(GetObjectName);
SCRIPT_HANDLER(SetOmitPage);
SCRIPT_HANDLER(DeletePage);
SCRIPT_HANDLER(OverrideMasterPageItems);
SCRIPT_HANDLER(SetCommandBlocking);   // MSw0 and MSw1

// Scripts, values and dialogs.
SCRIPT_HANDLER(RunScript);
SCRIPT_HANDLER(GetScriptInputValue);
SCRIPT_HANDLER(SetScriptInputValue);
SCRIPT_HANDLER(GetScriptResultValue);
SCRIPT_HANDLER(SetScriptResultValue);
SCRIPT_HANDLER(ShowProgressBar);
SCRIPT_HANDLER(ShowAlert);
SCRIPT_HANDLER(ShowBatchDialog);
SCRIPT_HANDLER(SetPanelVisibility);

// Group pictures, copy fitting and label layout.
SCRIPT_HANDLER(PlaceMontage);
SCRIPT_HANDLER(TextrimDocument);
SCRIPT_HANDLER(SetLabelLayoutParams);
// PDF tools.
SCRIPT_HANDLER(StampPDFText);
SCRIPT_HANDLER(GetPDFPageInfo);
SCRIPT_HANDLER(SetPDFEmbeddedFileData);
SCRIPT_HANDLER(GetPDFEmbeddedFileData);
SCRIPT_HANDLER(ManagePDFImpositionTemplateFile);
SCRIPT_HANDLER(ImposePDFFile);
