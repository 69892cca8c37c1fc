// The VDP optimiser's shell (leanjob): the pass options of the last request
// 571, start-up with its settings file, the idle task, the dispatcher of the
// requests it answers (571, 574, 578) and the requests it sends to vdpcore
// and symbol2d. The pass itself is OptimizePass.cpp, the export of one run
// StaticExport.cpp.
#pragma once

#include <string>
#include <vector>

#include "drivers/framework/OutputCommands.h"
#include "platform/mac/MacTypes.h"
#include "platform/sdk/PMRect.h"
#include "platform/sdk/UIDRef.h"

struct ModuleMessage;
class IDFile;

// Copied from each 571; read by the pass and the export.
struct OptimizerOptions {
    int32 mode = 0;
    int32 offsets[4] = {0, 0, 0, 0};   // 16.16 points: top, left, bottom, right
    uint8 fontsFlag = 0;
    uint8 placeFileFlag = 0;
    int16 epsOption1 = 0, epsOption2 = 0;
    std::string flattenerPreset = "[Medium Resolution]";
    uint8 stopFlag = 0;
};
OptimizerOptions& Optimizer();

// The settings record: 52 bytes, machine order, name "VDP Optimizer", version 116.
constexpr int32 kOptimizerPrefsSize = 52;
constexpr int32 kOptimizerPrefsVersion = 116;

int32 DispatchOptimizerMessage(ModuleMessage* message);
void StartOptimizerPlugIn();
void StopOptimizerPlugIn();
uint32 RunOptimizerIdleStep();
const char* OptimizerIdleTaskName();

// kind: 0 error, 1 information, 2 warning; shown even while alerts are off.
void ShowOptimizerAlert(const char* key, int16 kind, const PMString* parameter = nullptr);

// ---- Requests sent --------------------------------------------------------------
bool RequestHasLinks(const UIDRef& item);             // 548
bool RequestControlFrameKind(const UIDRef& item);     // 1406
bool RequestItemExtractionType(const UIDRef& item);   // 1278
void RequestRemoveMontageFrames(const UIDRef& document, uint8* stopFlag);   // 59
bool RequestIsTwoDBarCodeFrame(const UIDRef& item);   // 1330, no path

// ---- The pass (OptimizePass.cpp) ------------------------------------------------
int16 RunVDPOptimizePass(const UIDRef& document, int32 mode);
// 1 with the item's stored data: *pathOut (when given) replaced by a new
// block holding the path, one rectangle per record appended; else 0.
int16 ReadOptimizerItemData(const UIDRef& item, char** pathOut, std::vector<PMRect>* rectsOut);

// ---- Static-content export (StaticExport.cpp) -----------------------------------
OutputHookContext& OptimizerHooks();
// The name part of the files: the name before its last '.', every byte but
// digits and ASCII letters made '-', at most 18 characters.
std::string SanitizedDocumentName(const std::string& utf8Name);
// At the start of a pass: the document's name and the counter from 1.
void ResetOptimizerFileNames(const UIDRef& document);
// The next file beside the document; an existing file there is deleted.
std::string MakeOptimizerFileName(const UIDRef& document);
// Exports the run's items of page into the file at path (from
// MakeOptimizerFileName); false when the export failed, could not be made or
// wrote no file.
bool ExportStaticRun(const UIDRef& document, int32 page, const std::vector<UIDRef>& run, const std::string& path);
void SaveOptimizerExportPrefs();
void RestoreOptimizerExportPrefs();
// The EPS preferences of one page's exports: the offsets as bleed, the
// options of the last 571.
void ApplyOptimizerPagePrefs(int32 pageIndex);
int16 GetOptimizerTempFolder(IDFile* folder);
