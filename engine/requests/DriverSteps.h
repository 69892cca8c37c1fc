// The engine's side of the document steps of an output driver's job: the
// working copy of the job document that the driver's later steps open and
// close, and the output file names the engine composes for a driver from the
// output settings (affix, separator and the extension table).
#pragma once

#include "platform/sdk/K2Types.h"
#include "platform/sdk/UIDRef.h"

// The working copy cannot be saved.
constexpr int16 kWorkingCopyNotSavedErr = 322;

// Saves the job document as the working copy in the temporary-files folder;
// the open document then stands for the working copy. 322 and a job event -1
// when it cannot be saved.
int16 SaveJobDocumentCopy(const UIDRef* document, int16 status);

// The job document cannot be reopened.
constexpr int16 kSourceNotReopenedErr = 321;

// Reopens the remembered job document file; the reference goes to *out
// only. 321 and a job event -1 when it cannot be opened. A non-zero status
// is answered at once.
//
// First form: reopening is not built yet; the step fails to its driver.
int16 HandleDriverReopenSourceDocument(UIDRef* out, int16 status);

// Adds the affix of the output settings to the name (before or after it, as
// the affix mode says) and the extension of the format code's entry in the
// extension table (the first entry with that code or code 0; none for code
// 0). Answers 1 without a name buffer, or when no entry fits; else 0.
int16 BuildOutputFileName(int32 formatCode, ConstStr255Param prefix, ConstStr255Param suffix, StringPtr name);
