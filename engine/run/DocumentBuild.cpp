// Document building (see DocumentBuild.h).
#include "engine/run/DocumentBuild.h"

int16 SnapshotJobLists(int16 status)
{
    // First form: the link-list copy is not built yet, so nothing is saved.
    return status;
}

int16 ResetJobLists(IDataBase*, UID, int16 status)
{
    // First form: answers the status; the job state's own reset will replace it.
    return status;
}

int16 BuildDocument(IDataBase* db, UID document, bool, bool, bool, bool, bool, int16 status)
{
    if (status != 0 || !db || document == kInvalidUID)
        return status;
    // First form: page-set building is not built yet; nothing is built.
    return status;
}

int32 ConvertDocumentSmartTags(const UIDRef&)
{
    // First form: the smart-tag walk is not built yet; nothing is converted.
    return 0;
}

void OptimizeDocument(IDataBase*, UID)
{
    // First form: the optimising walk is not built yet; the document stays as it is.
}
