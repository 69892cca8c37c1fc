// The front document and the layout view that shows it
// (Utils<IFrontDocumentUtils>()). A server shows no document window, so
// there is none unless the host was given one (tests set it as they set the
// selection); a document stops being the front one when it closes.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "UIDRef.h"

class IDocument;

class ILayoutView : public IPMUnknown {
public:
    enum { kDefaultIID = IID_ILAYOUTVIEW.v };
    // The document the view shows.
    virtual UIDRef GetViewDocument() const = 0;
};

class IFrontDocumentUtils : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IFRONTDOCUMENTUTILS.v };
    // The front document's layout view (one reference for the caller); null
    // without a front document.
    virtual ILayoutView* QueryFrontView() const = 0;
    // The front document, not reference-counted; null without one.
    virtual IDocument* GetFrontDocument() const = 0;
};
