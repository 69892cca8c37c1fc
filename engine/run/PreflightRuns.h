// Preflight runs: a merge that only collects what the records would need (the
// preflight list and the asset registry), and the results it leaves at its
// end: the report file, the asset copy with its assets.xml, and the results
// JSON stored on the job document.
#pragma once

#include "platform/sdk/K2Types.h"

class IDataBase;

// The end of a module-driven preflight run of the dispatcher: the report
// file (when 1240 named one), the asset copy (a folder, a copy mode of 0 or
// more, or the verify switch), the stored results (when asked), then the run
// may finish (keepProcessing off). A report or copy that fails adds session
// error 5 and sets the job error code.
void FinishPreflightRun();
// The end of every run: the copy mode and the verify and store switches of
// 1240 back to 0, so that no later run acts on them.
void ClearPreflightOptions();

// A preflight of records first..last (1-based) run inside the calling
// request on the given document; *result receives the report dialog's
// answer (1 when the list could not be begun). The job state is reset
// afterwards whatever happened.
void RunPreflightRange(IDataBase* db, UID document, int32 first, int32 last, int32 recordsPerPass,
                       int32 sequencing, uint8* result);
