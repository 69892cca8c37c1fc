// Saving a document through the host's document file handler.
#include "engine/pages/SaveDocument.h"

#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/IDocFileHandler.h"
#include "platform/sdk/IDocumentUtils.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/Utils.h"

// Asks the document's file handler whether it can save before telling it to, so a refusal is
// reported as 1 without any save being tried.
ErrorCode KRLLayoutHelper::SaveDocument(const UIDRef& documentRef, uint32 uiFlags, uint16* canSave)
{
    if (canSave)
        *canSave = 0;
    Utils<IDocumentUtils> documents;
    InterfacePtr<IDocFileHandler> handler(documents ? documents->QueryDocFileHandler(documentRef) : nullptr);
    if (!handler)
        return 1;
    const bool16 can = handler->CanSave(documentRef);
    if (canSave)
        *canSave = can ? 1 : 0;
    if (!can)
        return 1;
    handler->Save(documentRef, uiFlags);
    // No result is taken from Save itself; its outcome is read from the host's global error code.
    return ErrorUtils::PMGetGlobalErrorCode();
}
