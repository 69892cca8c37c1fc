// The suite's layout helper: the SDK's layout helper (create, open, close
// documents) plus saving a document when the host says it can be saved. The
// merge run and the output drivers' document requests use it.
#pragma once

#include "platform/sdk/SDKLayoutHelper.h"

class KRLLayoutHelper : public SDKLayoutHelper {
public:
    KRLLayoutHelper() = default;
    ~KRLLayoutHelper() override = default;

    // The host's global error code after the save (0 on success); 1 when the
    // document has no file handler or cannot be saved (no file). The out flag
    // (may be null) tells whether it could be saved.
    ErrorCode SaveDocument(const UIDRef& documentRef, uint32 uiFlags, uint16* canSave);
};
