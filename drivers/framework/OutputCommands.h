// How a driver has the host write its output from the job's working copy:
// the page list of one output file, the host's PDF export (during which the
// PDF export provider merges the records) and its print to a PostScript
// file (during which the print-setup provider redirects the output), and
// the name and settings helpers of the job set-up.
//
// The hook context below is what these runners set for the length of one
// host export or print; the host hooks (export set-up, print set-up, draw
// handler, form XObjects) read it and act only while outputRunning is set.
//
// Invariant: outputRunning (and vtActive) are 1 only inside a runner's call
// of the host command; no runner is re-entered while one is active.
#pragma once

#include <string>
#include <vector>

#include "platform/mac/MacTypes.h"
#include "platform/sdk/IDFile.h"
#include "platform/sdk/K2Types.h"
#include "platform/sdk/UIDRef.h"

class IPMUnknown;
struct UIDRef;

struct OutputHookContext {
    int16 outputRunning = 0;
    int16 printToFile = 0;
    int16 exportStopped = 0;
    // Zero-based page indices of the working copy in output order (repeats
    // allowed); null outside a runner.
    const std::vector<int32>* pageList = nullptr;
    // While set, only these page items are drawn (the PDF driver sets none).
    const UIDList* drawList = nullptr;
    int16 printOptionA = 0;
    int16 printOptionB = 0;
    // The file the host must write; the print set-up writes the print data's
    // file back into it when printToFile is set.
    IDFile* outputFile = nullptr;
    int16 vtActive = 0;
    // The object the job's PDF/VT pre-pass filled (AddRef'd), given to the
    // job's later exports instead of a new pre-pass; null before it ran.
    IPMUnknown* prePassResult = nullptr;
    // Positions of the file's page list: the export's and the print's.
    int32 plannedPositions = 0;
    int32 plannedPrintPositions = 0;
};
OutputHookContext& GetOutputHookContext();
// State 44: the pre-pass object released.
void ReleasePrePassResult();
// The driver's form-XObject registry, when it has one (the PDF driver sets
// it as it loads): reset for the distinct pages before the PDF/VT pre-pass
// and for 0 pages before each PDF/VT export.
void SetFormXObjectRegistryReset(void (*reset)(int32 pageCount));
void ResetFormXObjectRegistry(int32 pageCount);

// The page list of one output file of pageSetCount page sets: the working
// copy's slots from the job's batchCursor on, each page set as often as the
// main plug-in's copies table says (1294; 0 leaves the set out but still
// moves the slot on), the slot wrapping after the last. *planned receives
// the number of positions.
void BuildOutputPageList(int32 pageSetCount, std::vector<int32>* pages, int32* planned);

// State 19: one PDF file of pageSets page sets at path; 0 when written. A
// file the host did not write (the export could not be set up, the pre-pass
// failed, the command failed or the provider stopped) answers non-zero, so
// that the job stops instead of post-processing a file that is not there.
int16 ExportPDFFile(int32 pageSets, const char* path);
// State 24: the same through a host print to a PostScript file.
int16 ExportPostScriptFile(int32 pageSets, const char* path);

// One host PDF (pdf set) or EPS export of the document into file; *stopped
// is ORed with exportStopped. Answers false when the export did not run.
bool RunExportCommands(const UIDRef& document, const std::vector<int32>* pageList, const UIDList* drawList,
                       bool pdf, IDFile& file, int16 optionA, int16 option, int16 vt, int16* stopped);
// One host print of the document with the driver's hooks active; false when
// the print did not run.
bool PrintJobDocument(const UIDRef& document, const std::vector<int32>* pageList, const UIDList* drawList,
                      IDFile& file, int16 optionA, int16 optionB, int16* stopped);

// ---- PDF export settings of the job ---------------------------------------------------
class IPDFExportPrefs;
class PMString;
// Puts the host's PDF export style styleName into target. An empty name
// takes the host's current style, and when that is the session's own
// settings (its name ends with the translated "(modified)" or is the
// translated "GenStlEdtCustomName") copies the session's PDF export settings
// instead (answers -1). Otherwise the style of that name, the first one when
// there is none of that name; answers its index.
int32 SelectPDFExportStyle(IPDFExportPrefs* target, const PMString& styleName);
// The job's style (the script's preset, else the host's current one) into
// the session's PDF export settings, then their four page-edge offsets in
// 16.16 (top, bottom, inside, outside) and their crop-marks option. failed
// stays 1 without a job document or session settings.
void ReadPDFExportSettings(const UIDRef& document, IDFile& outputFile, int32 offsets[4], uint8* flagOut,
                           uint8* failed);
// The job set-up's call: the file at outputPath, *zeroFlag := 0, a failure
// ORed into *cancel.
void QueryPDFExportSettings(std::string* outputPath, int32 offsets[4], uint8* zeroFlag, uint8* flagOut,
                            uint8* cancel);

// ---- Names -----------------------------------------------------------------------------
// In place (Pascal): bytes 0x00-0x22, % & ' * / : < > ? \ ^ | ~ and each
// control ReplaceFileNameControls replaces become '_', '.' becomes '-'.
void SanitizeJobName(StringPtr name);
// No byte below 0x21 and none of ! " % & ' * . / : < > ? \ ^ | ~; else false
// with the first offending byte as a one-character Pascal string.
bool IsValidJobName(ConstStringPtr name, StringPtr badChar);
// The record name text as one safe file-name component (C string, in place):
// controls and spaces trimmed at both ends, leading and trailing dots
// become '_', ':' and '/' and controls inside (ReplaceFileNameControls)
// become '_', cut to kRecordNameLimit bytes; a name that would be "." or
// ".." is emptied.
constexpr size_t kRecordNameLimit = 200;
void SanitizeRecordName(char* text);
// The output name built for "PDF" (538) with recordNumber fits maxLength;
// else false and *allowedLength := the job-name length that would fit.
bool CheckOutputNameLength(ConstStringPtr baseName, int32 recordNumber, int32 maxLength, int32* allowedLength);
// The folder of the job document's file, with its separator; unchanged when
// it has none.
void GetJobDocumentFolder(std::string* path);

// The job document's page width and height from its document set-up, in
// 16.16; either may be null. False without a job document.
bool GetDocumentPageSize(int32* width, int32* height);

// ---- Save dialogs ---------------------------------------------------------------------------
// The host's save-file dialog for the job's output, proposing outputPath
// (folder and name): true with outputPath := the chosen folder and base
// name (no extension) when confirmed, false when cancelled. A job that may
// show no dialogs answers true at once, outputPath as it was. titleKey:
// the dialog's title key (null: the driver's "kCVPDSavePDFFileDialogTitleKey").
bool ShowSavePDFDialog(std::string* outputPath, const char* titleKey = nullptr);
// The job's outputFolder and jobName from a chosen output path (folder and
// file name; the name not yet made safe).
void TakeOutputPath(const std::string& path);
