// A document: the root object of a document database (kDocBoss). Its other
// interfaces hold the document's lists: ISpreadList, IMasterSpreadList,
// IPageList, ILayerList, and ISubject for observers of document changes. Its
// workspace object (kDocWorkspaceBoss, named by IID_IDOCWORKSPACEREF) carries
// the document's settings, plug-ins' document preferences among them.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "PMString.h"
#include "UIDRef.h"

class IDocument : public IPMUnknown {
public:
    // The file's name, or "Untitled-N" for a document never saved.
    virtual void GetName(PMString& name) const = 0;
    virtual PMString GetName() const = 0;
    virtual void SetName(const PMString& name) = 0;   // the host's, on save as
    virtual IDataBase* GetDocumentDataBase() const = 0;
    virtual UIDRef GetDocWorkSpace() const = 0;
};
