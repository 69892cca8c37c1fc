// The driver's shell: its start-up and shut-down service, its idle task and
// its document watch (the skeleton's families as every output driver uses
// them), and the plug-in's class table that GetPlugIn hands the host.
//
// Start-up, in order: install the idle task, reset the job globals, set the
// own module code, empty the main plug-in's temporary-files folder, decide
// the base folder, load and then always save the settings file, say that the
// driver runs, create the Imposition folder. Shut-down clears the module
// code and uninstalls the idle task.
//
// The idle step registers the driver on its first run and steps the job
// machine; it answers 50 ms while a job runs and 500 ms otherwise, and a
// step re-entered from inside itself does nothing.
#pragma once

#include "platform/sdk/K2Types.h"

struct PlugInInfo;

constexpr uint32 kBusyIdlePace = 50;
constexpr uint32 kIdleIdlePace = 500;

// One idle step (the idle task's run, also run by message 307 with the step
// flag); the milliseconds until the next.
uint32 RunDriverIdleStep();

// The classes, add-ins and strings of the driver.
void DefineDriverPlugIn(PlugInInfo& info);
// The classes of the host hooks a driver registers under its IDs (the
// implementations are the driver's own, on the templates of PrintHooks.h):
// the draw handler with its service, and the print-setup provider and the
// print-data strategy with theirs.
void DefineDriverDrawHandlerClass(PlugInInfo& info);
void DefineDriverPrintHookClasses(PlugInInfo& info);
