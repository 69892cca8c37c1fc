// The host's page commands for building documents, and a document's update
// service. Each command is one undo step, or joins the open sequence; a
// failure leaves the document as it was.
//
//   kDuplicateSpreadCmdBoss: item list one spread of a document. Copies the
//     spread with its pages (size, master, everything on them) and the page
//     items of its layers, and appends the copy at the end of the spread
//     list, so its pages come last in the page list. Sections are not
//     copied. Afterwards the item list holds the copy.
//   kDeletePageCmdBoss (1289): item list document pages of one document;
//     data IID_IBOOLDATA (4099), the no-questions switch (a server asks
//     nothing either way). Deletes the pages with the page items they own
//     (ISpread::GetOwnerPageUID); a spread left without pages goes with
//     what stays on its pasteboard. A document keeps at least one page:
//     deleting all of them fails.
//   kPrepareDocumentCmdBoss (1319): data IID_IPREPAREDOCUMENTCMDDATA (1339).
//     Prepares the document for building: with the compose switch, composes
//     every story, so that frames, overset and the page-item lists are
//     current before pages are duplicated. Fails without a document.
//   kSectionCmdBoss: see ISectionList.h.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "UIDRef.h"

// IID_IDOCUMENTUPDATE (595) on kDocBoss.
class IDocumentUpdate : public IPMUnknown {
public:
    // Brings the document up to date after a series of changes: composes
    // the stories that changed; kSuccess.
    virtual ErrorCode UpdateDocument() = 0;
};

// IID_IPREPAREDOCUMENTCMDDATA (1339) on kPrepareDocumentCmdBoss.
class IPrepareDocumentCmdData : public IPMUnknown {
public:
    // The document (its database's root), the preparation flags (the host
    // defines none: 0) and whether every story is composed.
    virtual void Set(const UIDRef& document, int32 flags, bool16 compose) = 0;
    virtual UIDRef GetDocument() const = 0;
    virtual int32 GetFlags() const = 0;
    virtual bool16 GetCompose() const = 0;
};
