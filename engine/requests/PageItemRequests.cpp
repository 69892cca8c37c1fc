// Page-item requests over a whole document (see PageItemRequests.h).
#include "engine/requests/PageItemRequests.h"

int16 HandleDeleteMontages(IDocument*, uint16* removed)
{
    if (removed)
        *removed = 0;
    return 0;
}
