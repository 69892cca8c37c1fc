// The driver's module receiver: the messages other plug-ins send an output
// driver, dispatched by request code through one table (the framework's rows
// and the driver's own from its identity):
//   306  start a job (the job block in the reply area)
//   307  job status poll; may run one step of the job machine
//   401  version probe: taken, nothing written
//   402  job event: the main plug-in's answer to a step request
//   1215, 1245, 1247, 1249  script-set job options (PPML, PDF, PostScript,
//        optimised PostScript), saved to the settings file
// Any other code sets the status to -1. Everything is synchronous.
//
// Option messages carry one pointer per option from slot 0; a null pointer
// leaves its option as it is, and a value outside its range is passed over.
// Texts from the sender are copied bounded: a C string is taken only when it
// ends within 1,024 bytes, and a path that would not fit its field with its
// terminator is refused, never cut.
#pragma once

#include "common/ModuleBus.h"

int32 DispatchDriverMessage(ModuleMessage* message);

// 307: the outputs of the status record; a cancel request and the step flag.
void GetJobStatus(ModuleParams* params);
// 402: 0 when the code is a known one, -1 otherwise.
int16 HandleJobEvent(const void* event);

// The option messages; each answers 0.
int32 ApplyPPMLPrintParams(const ModuleParams* params);
int32 ApplyPDFPrintParams(const ModuleParams* params);
int32 ApplyPSPrintParams(const ModuleParams* params);
int32 ApplyOptPSPrintParams(const ModuleParams* params);
