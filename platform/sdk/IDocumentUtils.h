// The host's document utilities (Utils<IDocumentUtils>()) and a document's
// recompose interface (IID_IDOCUMENTRECOMPOSE on kDocBoss).
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "IDFile.h"
#include "UIDRef.h"

class IDocFileHandler;

class IDocumentUtils : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IDOCUMENTUTILS.v };
    // The file handler of an open document (AddRef'd); null for anything
    // that is not an open document.
    virtual IDocFileHandler* QueryDocFileHandler(const UIDRef& document) const = 0;
};

// Opening a file as a document (Utils<IOpenDocumentUtils>()), raising the
// open signals as the host's own open does. The interface level (0 none, 2
// full) and the window choice are the caller's; a server shows neither, the
// host keeps them for its log (LastOpenDocumentOptions).
class IOpenDocumentUtils : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IOPENDOCUMENTUTILS.v };
    // *document is the opened one, or the null reference when the file is no
    // document; kSuccess or kFailure.
    virtual ErrorCode OpenDocument(UIDRef* document, const IDFile& file, int32 uiLevel, int32 option1,
                                   int32 option2, bool16 openWindow, int32 option3) = 0;
};

class IDocumentRecompose : public IPMUnknown {
public:
    // Composes every story of the document that changed; kSuccess.
    virtual ErrorCode Recompose() = 0;
    // Marks all text of the document for composition without composing it
    // (kind 0: every story).
    virtual void InvalidateAllText(int32 kind) = 0;
};
