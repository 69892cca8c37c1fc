// Document building (see DocumentBuild.h).
#include "engine/run/DocumentBuild.h"

#include "engine/run/JobLinkLists.h"
#include "platform/sdk/IDocument.h"

int16 SnapshotJobLists(int16 status)
{
    return SaveJobLinkLists(status);
}

int16 ResetJobLists(IDataBase* db, UID document, int16 status)
{
    if (status != 0)
        return status;
    InterfacePtr<IDocument> doc(db, document, IID_IDOCUMENT);
    ResetJobLists(doc.get());
    return 0;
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

int16 PrepareMergePass(bool, int16 status)
{
    return status;
}
