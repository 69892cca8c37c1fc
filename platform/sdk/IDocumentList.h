// The open documents, in the order they were opened, on the application
// (IID_IDOCUMENTLIST). The application's ISubject announces every document
// added to or removed from the list under the protocol IID_IDOCUMENTLIST
// (change kDocumentAddedChange or kDocumentRemovedChange, changedBy the
// document's IDocument).
#pragma once

#include "HostIDs.h"
#include "IDFile.h"
#include "IPMUnknown.h"

class IDocument;

class IDocumentList : public IPMUnknown {
public:
    virtual int32 GetDocCount() const = 0;
    // Not AddRef'd: valid while the document is open. Null outside the list.
    virtual IDocument* GetNthDoc(int32 index) const = 0;
    virtual IDocument* FindDoc(const IDFile& file) const = 0;
};
