// Preflight runs: a merge that only collects what the records would need, and
// the results it leaves at its end.
#pragma once

// The end of a module-driven preflight run of the dispatcher: the report
// file, the asset copy and the stored results, then the run may finish.
//
// First form: writes nothing yet; lets the run finish (keepProcessing off).
void FinishPreflightRun();
