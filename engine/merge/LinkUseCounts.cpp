// Link uses of an extraction record (see LinkUseCounts.h).
#include "engine/merge/LinkUseCounts.h"

#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/merge/DocumentWalkers.h"
#include "engine/merge/FrameVisitors.h"
#include "engine/merge/StoryVisitors.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/InterfacePtr.h"

int32 CountVariableLinkUses(const UIDRef& documentRef, const extractionRec* extraction)
{
    InterfacePtr<IDocument> document(documentRef.GetDataBase(), documentRef.GetUID(), IID_IDOCUMENT);
    if (!document || !extraction)
        return 0;
    int32 count = 0;
    const PMString title;
    // A frame link of a text frame merges as text, so it is a use of a text
    // record, as the link scan of a merge counts it; other records are used
    // by the frames that are not text frames.
    const bool text = extraction->type == 0;
    VXCVGetVxFrameLinkCountCallback frames(0, &count, title, text ? kFilterTextFrames : kFilterOtherItems,
                                           extraction->name);
    VXCVGetVxTextLinkCountCallback runs(0, &count, title, extraction->name);
    if (frames.GetStatus() != 0 || runs.GetStatus() != 0)
        return 0;
    // Every page, master and layer: a use on a hidden layer is still a use.
    WalkDocumentPageItems(document, &frames, text ? &runs : nullptr, 0, 0, kWalkAllPages, 0, 0, nullptr, nullptr,
                          nullptr, 1);
    return count;
}
