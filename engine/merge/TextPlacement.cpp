// Text placement. The host offers no import filters yet, so every look-up
// answers that there is none.
#include "engine/merge/TextPlacement.h"

ClassID FindImportFilter(const char* name)
{
    return kNoImportFilter;
}
