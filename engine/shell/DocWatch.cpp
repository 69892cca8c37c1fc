// Document watching (see DocWatch.h): the responder to the seventeen document
// signals with its service provider, and the observer of the application's
// document list on the session.
//
// What each signal does (the others do nothing):
//   after new        store the job slug into the document; attach the observer
//   after open       attach the observer; for the file the engine is
//                    opening itself, load the document's job slug and forget
//                    the file; note the change and answer the waiting driver
//   before save, before save as, before save a copy
//                    store the job slug into the document
//   after save, after save as
//                    note the change and answer the waiting driver
//   after revert     load the document's job slug
//   before close     forget the action frames kept from the document
//   after close      clear the job slug unless a merge run is active; note
//                    the change and answer the waiting driver; detach the
//                    observer
// The server has no preview window, so the signals and document-list changes
// that would tell one have nothing to do here.
#include "engine/shell/DocWatch.h"

#include "common/HostApplication.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/EngineState.h"
#include "engine/shell/JobSlug.h"
#include "engine/requests/RequestWrappers.h"
#include "engine/tags/ActionFrames.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/IApplication.h"
#include "platform/sdk/IDocumentList.h"
#include "platform/sdk/IK2ServiceProvider.h"
#include "platform/sdk/IPlugIn.h"
#include "platform/sdk/IResponder.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ISubject.h"
#include "platform/sdk/PMString.h"

namespace {

class VXCVDocWatchObserver : public CObserver {
public:
    explicit VXCVDocWatchObserver(IPMUnknown* boss) : CObserver(boss, IID_IVXCVDOCWATCHOBSERVEROWN) {}

    void AutoAttach() override
    {
        CObserver::AutoAttach();
        if (OpenDocumentCount() > 1)
            return;
        InterfacePtr<ISubject> subject(QueryHostApplication(), IID_ISUBJECT);
        if (subject && !subject->IsAttached(this, IID_IDOCUMENTLIST, IID_IVXCVDOCWATCHOBSERVEROWN))
            subject->AttachObserver(this, IID_IDOCUMENTLIST, IID_IVXCVDOCWATCHOBSERVEROWN);
    }

    void AutoDetach() override
    {
        CObserver::AutoDetach();
        if (OpenDocumentCount() != 0)
            return;
        InterfacePtr<ISubject> subject(QueryHostApplication(), IID_ISUBJECT);
        if (subject && subject->IsAttached(this, IID_IDOCUMENTLIST, IID_IVXCVDOCWATCHOBSERVEROWN))
            subject->DetachObserver(this, IID_IDOCUMENTLIST, IID_IVXCVDOCWATCHOBSERVEROWN);
    }

    // Only a preview window would care about a change of the front document,
    // and a server shows none.
    void Update(ClassID, ISubject*, PMIID, void*) override {}
};
CREATE_PMINTERFACE(VXCVDocWatchObserver, kVXCVDocWatchObserverImpl);

class VXCVDocWatchServiceProvider : public CServiceProvider {
public:
    explicit VXCVDocWatchServiceProvider(IPMUnknown* boss) : CServiceProvider(boss) {}

    ServiceID GetServiceID() const override { return kBeforeNewDocSignalResponderService; }
    void GetServiceIDs(std::vector<ServiceID>& ids) const override
    {
        for (ServiceID id : GetDocWatchServiceIDs())
            ids.push_back(id);
    }
};
CREATE_PMINTERFACE(VXCVDocWatchServiceProvider, kVXCVDocWatchServiceProviderImpl);

// The session's observer. The responder's own object is made anew for each
// signal, so the observer that stays attached lives on the session.
InterfacePtr<IVXCVDocWatchObserver> QueryObserver()
{
    return InterfacePtr<IVXCVDocWatchObserver>(GetExecutionContextSession(), IID_IVXCVDOCWATCHOBSERVER);
}

void AttachObserver()
{
    if (InterfacePtr<IVXCVDocWatchObserver> observer = QueryObserver())
        observer->AutoAttach();
}

void DetachObserver()
{
    if (InterfacePtr<IVXCVDocWatchObserver> observer = QueryObserver())
        observer->AutoDetach();
}

// A document operation the host has finished: whoever waits for one (a
// driver's step, a sender polling request 1297) hears of it.
void DocumentOperationDone()
{
    GetEngineRunState().documentChange = 1;
    SendDriverJobEvent(0, 0);
}

class VXCVDocWatchResponder : public CResponder {
public:
    explicit VXCVDocWatchResponder(IPMUnknown* boss) : CResponder(boss) {}

    void Respond(ISignalMgr* signalMgr) override
    {
        if (!signalMgr)
            return;
        InterfacePtr<IDocumentSignalData> data(signalMgr, IID_IDOCUMENTSIGNALDATA);
        if (!data)
            return;
        const UIDRef document = data->GetDocument();
        engineRunState& run = GetEngineRunState();

        switch (signalMgr->GetServiceID().Get()) {
        case kAfterNewDocSignalResponderService.Get():
            StoreJobSlugInDocument(document);
            AttachObserver();
            break;
        case kAfterOpenDocSignalResponderService.Get():
            AttachObserver();
            if (IsTrackedDocument(document.db, document.uid)) {
                LoadJobSlugFromDocument(document);
                ClearTrackedDocumentFile();
            }
            DocumentOperationDone();
            break;
        case kBeforeSaveDocSignalResponderService.Get():
        case kBeforeSaveAsDocSignalResponderService.Get():
        case kBeforeSaveACopyDocSignalResponderService.Get():
            StoreJobSlugInDocument(document);
            break;
        case kAfterSaveDocSignalResponderService.Get():
        case kAfterSaveAsDocSignalResponderService.Get():
            DocumentOperationDone();
            break;
        case kAfterRevertDocSignalResponderService.Get():
            LoadJobSlugFromDocument(document);
            break;
        case kBeforeCloseDocSignalResponderService.Get():
            DropActionFramesOfDocument(document.db);
            break;
        case kAfterCloseDocSignalResponderService.Get():
            if (!run.mergeRunActive)
                ClearEngineJobSlug();
            DocumentOperationDone();
            DetachObserver();
            break;
        default:
            break;
        }
    }
};
CREATE_PMINTERFACE(VXCVDocWatchResponder, kVXCVDocWatchResponderImpl);

}  // namespace

std::vector<ServiceID> GetDocWatchServiceIDs()
{
    std::vector<ServiceID> ids;
    for (uint32 id = kBeforeNewDocSignalResponderService.Get(); id <= kAfterCloseDocSignalResponderService.Get(); ++id)
        ids.push_back(ServiceID(id));
    return ids;
}

void GetDocWatchServiceName(PMString& name)
{
    name = PMString(kVXCVDocWatchServiceName);
    name.SetTranslatable(false);
}

void AddDocWatchClasses(PlugInInfo& info)
{
    info.DefineClass(kVXCVDocWatchResponderBoss, kInvalidClass,
                     {{IID_IK2SERVICEPROVIDER, kVXCVDocWatchServiceProviderImpl},
                      {IID_IRESPONDER, kVXCVDocWatchResponderImpl}});
}
