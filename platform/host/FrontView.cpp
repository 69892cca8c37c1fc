// The front document and its layout view for plug-ins
// (IFrontDocumentUtils.h), over the front document that tests set
// (Documents.h). The view only names its document: a server draws nothing.
#include "platform/host/Documents.h"
#include "platform/host/TextComposer.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IFrontDocumentUtils.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/ObjectModel.h"

namespace {

class LayoutViewImpl : public CPMUnknown<ILayoutView> {
public:
    explicit LayoutViewImpl(IPMUnknown* boss) : CPMUnknown<ILayoutView>(boss) {}
    UIDRef GetViewDocument() const override { return fDocument; }
    UIDRef fDocument;
};
CREATE_PMINTERFACE(LayoutViewImpl, kLayoutViewImpl);

class FrontDocumentUtilsImpl : public CPMUnknown<IFrontDocumentUtils> {
public:
    explicit FrontDocumentUtilsImpl(IPMUnknown* boss) : CPMUnknown<IFrontDocumentUtils>(boss) {}
    ILayoutView* QueryFrontView() const override
    {
        const UIDRef front = host::FrontDocument();
        if (!front.db)
            return nullptr;
        auto* view = static_cast<ILayoutView*>(hostsdk::CreateObject(kLayoutViewBoss, IID_ILAYOUTVIEW));
        if (view)
            static_cast<LayoutViewImpl*>(view)->fDocument = front;
        return view;
    }
    IDocument* GetFrontDocument() const override
    {
        // The document object lives as long as its database; the caller
        // gets no reference of its own.
        InterfacePtr<IDocument> document(host::QueryDocument(host::FrontDocument()));
        return document.get();
    }
};
CREATE_PMINTERFACE(FrontDocumentUtilsImpl, kFrontDocumentUtilsImpl);

}  // namespace

namespace host {
void DefineFrontViewClasses()
{
    hostsdk::DefineClass({kLayoutViewBoss, kInvalidClass, {{IID_ILAYOUTVIEW, kLayoutViewImpl}}});
    hostsdk::DefineClass({kUtilsBoss, kInvalidClass, {{IID_IFRONTDOCUMENTUTILS, kFrontDocumentUtilsImpl}}, true});
}
}  // namespace host
