// The convert-tags requests (1233 in Tarifex mode, 1257 in Corvane mode):
// a document's smart tags and tag frames into links, or its text links into
// smart tags. The work is TagConversions.cpp's; this file only unpacks.
#include "engine/requests/RequestHandlers.h"
#include "engine/tags/TagConversions.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/UIDRef.h"

// p0 UIDRef* the document, p1 the bool8 direction (set: links to smart tags).
// 1 when there is no document (a server has no front one to fall back on).
std::optional<int16> HandleConvertTags(EngineRequest& request)
{
    const UIDRef* document = request.ArgAs<const UIDRef>(0);
    InterfacePtr<IDocument> doc(document ? document->db : nullptr, document ? document->uid : kInvalidUID,
                                IID_IDOCUMENT);
    if (!doc)
        return int16(1);
    const uint8* toTags = request.ArgAs<const uint8>(1);
    if (toTags && *toTags)
        ConvertVarLinksToTextTags(doc);
    else
        ConvertTextTagsToVarLinks(doc);
    return int16(0);
}
