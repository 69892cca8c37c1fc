// The engine's side of the document steps of an output driver's job, the
// folder of the document that asset files are looked up beside while a job
// runs, the output file names the engine composes for a driver from the
// output settings (affix, separator and the extension table), and the host's
// PDF-place preference that a merge run sets for its length.
//
// A driver job moves its documents as follows:
//
//   533 save the source        the job document is saved; its file becomes
//                              jobDocumentFile
//   530 save the working copy  the open document is saved as TempFiles/(its
//                              file name) and now stands for the working copy
//                              (outputDocument, outputDocumentFile)
//   532 close                  the working copy is closed without saving
//   531 open                   the working copy is opened again as the output
//                              document
//   534 reopen the source      jobDocumentFile is opened again
//
// Every step of 530 to 534 is answered by one job event (402) to its driver:
// by the document watch once the host has finished the save, open or close,
// at once when the document is already in the state asked for, and with -1
// by the step itself when it fails. A failing step answers even where there
// is nothing to undo (no document given), since its driver waits for the
// answer; a second answer for a step that was already answered is dropped.
#pragma once

#include <optional>

#include "engine/requests/RequestDispatcher.h"
#include "platform/sdk/IDFile.h"
#include "platform/sdk/K2Types.h"
#include "platform/sdk/UIDRef.h"

// Engine message numbers of the document steps.
constexpr int16 kSourceNotSavedErr = 320;       // 533
constexpr int16 kSourceNotReopenedErr = 321;    // 534
constexpr int16 kWorkingCopyNotSavedErr = 322;  // 530
constexpr int16 kWorkingCopyNotOpenedErr = 323; // 531
constexpr int16 kWorkingCopyNotClosedErr = 324; // 532

// Each step takes the incoming status last and answers it at once when it is
// not 0.

// Saves the job's source document and remembers its file. In a run started
// by a session request the document is saved as its second file reference
// (the file the host keeps for a document without one of its own), or as its
// own file when it has no second one; otherwise through its file handler.
// A document the handler cannot save is answered with 0 and still remembered
// when it has a file. 320 when it cannot be saved or has no file.
int16 HandleDriverSaveSourceDocument(const UIDRef* document, int16 status);
// Saves the open document as the working copy in the temporary-files folder;
// the open document then stands for the working copy. 322 and a job event -1
// when the document has no file (nor a second file reference) or cannot be
// saved; a save that fails with another error than the host's general
// failure answers 0 after its job event -1.
int16 SaveJobDocumentCopy(const UIDRef* document, int16 status);
// Opens the working copy and makes it the output document (copied to *out
// when given); 323 and a job event -1 when it cannot be opened.
int16 OpenOutputDocument(UIDRef* out, int16 status);
// Closes the output document without saving; the output document and *ref
// become invalid, and the status given is answered. Without ref, or when the
// host cannot close it: 324 and a job event -1.
int16 CloseOutputDocument(UIDRef* ref, int16 status);
// Opens the remembered source file again; its reference goes to *out only.
// 321 and a job event -1 when it cannot be opened.
int16 HandleDriverReopenSourceDocument(UIDRef* out, int16 status);

// The folder asset files are looked up beside, as UTF-8 into text (size
// bytes): while a job has its output document, the folder of the job's
// source file (the working copy lies in TempFiles); otherwise the folder of
// the document's own file. Empty when there is none or it does not fit.
// Answers 0.
int16 GetDocumentFolderText(IDataBase* document, char* text, int32 size);

// Adds the affix of the output settings to the name (before or after it, as
// the affix mode says) and the extension of the format code's entry in the
// extension table (the first entry with that code or code 0; none for code
// 0). Answers 1 without a name buffer, or when no entry fits; else 0.
int16 BuildOutputFileName(int32 formatCode, ConstStr255Param prefix, ConstStr255Param suffix, StringPtr name);

// The host's PDF-place crop and transparent background for the length of a
// merge run: saved when the run is prepared, set from the output-format
// preference (settings int32 19888, when not 0: the host's output format code
// as the crop, the int16 at 19892 as the transparent background), and put
// back when the run ends. Each does nothing without the host's preferences.
void SaveHostPreferenceForRun();
void ApplyHostPreferenceForRun();
void RestoreHostPreferenceAfterRun();

// ---- Request handlers ----------------------------------------------------------
// 533 and 534 leave their result in the engine status, which the dispatcher
// shows after the request; R+0 is 0.
std::optional<int16> HandleSaveJobDocument(EngineRequest& request);     // 533
std::optional<int16> HandleReopenJobDocument(EngineRequest& request);   // 534
std::optional<int16> HandleGetTempFolder(EngineRequest& request);       // 537
