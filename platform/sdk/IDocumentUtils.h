// The host's document utilities (Utils<IDocumentUtils>()) and a document's
// recompose interface (IID_IDOCUMENTRECOMPOSE on kDocBoss).
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "UIDRef.h"

class IDocFileHandler;

class IDocumentUtils : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IDOCUMENTUTILS.v };
    // The file handler of an open document (AddRef'd); null for anything
    // that is not an open document.
    virtual IDocFileHandler* QueryDocFileHandler(const UIDRef& document) const = 0;
};

class IDocumentRecompose : public IPMUnknown {
public:
    // Composes every story of the document that changed; kSuccess.
    virtual ErrorCode Recompose() = 0;
    // Marks all text of the document for composition without composing it
    // (kind 0: every story).
    virtual void InvalidateAllText(int32 kind) = 0;
};
