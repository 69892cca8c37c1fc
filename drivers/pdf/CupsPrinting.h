// Printing an output file to a CUPS destination.
#pragma once

#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"

// The CUPS destination whose name or "printer-info" is the printer name
// (empty when none), and the print of a file to it; 0 when printed.
void ListCupsPrinters(ConstStringPtr printerName, StringPtr cupsName);
int16 PrintFileToCups(const char* path, const char* title, ConstStringPtr cupsName, uint8 raw);
