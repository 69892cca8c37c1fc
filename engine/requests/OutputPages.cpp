// The pages of an output job (see OutputPages.h).
#include "engine/requests/OutputPages.h"

int16 DeleteUnusedPages(IDataBase*, UID, int16 status)
{
    return status;
}
