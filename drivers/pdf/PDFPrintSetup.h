// The PDF driver's print hooks: the print-setup provider (redirects a print
// that the driver started to its own file and pages), the print-data
// strategy (claims the print-data items it sets) and the draw handler (while
// a draw list is given, leaves every other page item of its document out).
// Each acts only while the hook context's outputRunning is set
// (PDFHookContext.h) and leaves the host's print as it is otherwise.
#pragma once

struct PlugInInfo;

// The hooks' classes and services.
void DefinePDFPrintSetupClasses(PlugInInfo& info);
