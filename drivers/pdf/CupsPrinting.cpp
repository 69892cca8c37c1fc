// Printing to CUPS (see CupsPrinting.h).
#include "drivers/pdf/CupsPrinting.h"

// First form: no destination is found and nothing is printed, so a job that
// asks for a printer ends with the no-destination error.
void ListCupsPrinters(ConstStringPtr, StringPtr cupsName)
{
    if (cupsName)
        cupsName[0] = 0;
}

int16 PrintFileToCups(const char*, const char*, ConstStringPtr, uint8) { return -1; }
