// Link uses of an extraction record (see LinkUseCounts.h).
#include "engine/merge/LinkUseCounts.h"

int32 CountVariableLinkUses(const UIDRef&, const extractionRec*)
{
    // First form: the link-count visitors are not built yet; no use is counted.
    return 0;
}
