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

#include "common/DocWatchFamilies.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/EngineState.h"
#include "engine/shell/JobSlug.h"
#include "engine/requests/RequestWrappers.h"
#include "engine/tags/ActionFrames.h"
#include "platform/sdk/IK2ServiceProvider.h"
#include "platform/sdk/IPlugIn.h"
#include "platform/sdk/PMString.h"

namespace {

struct ObserverIDs {
    static PMIID AttachIID() { return IID_IVXCVDOCWATCHOBSERVEROWN; }
};

// A document operation the host has finished: whoever waits for one (a
// driver's step, a sender polling request 1297) hears of it.
void DocumentOperationDone()
{
    GetEngineRunState().documentChange = 1;
    SendDriverJobEvent(0, 0);
}

struct VXCVDocWatch {
    static std::vector<ServiceID> Signals() { return GetDocWatchServiceIDs(); }

    static void Respond(ServiceID signal, const UIDRef& document, const IDFile&)
    {
        engineRunState& run = GetEngineRunState();
        switch (signal.Get()) {
        case kAfterNewDocSignalResponderService.Get():
            StoreJobSlugInDocument(document);
            doc_watch::AttachObserver(IID_IVXCVDOCWATCHOBSERVER);
            break;
        case kAfterOpenDocSignalResponderService.Get():
            doc_watch::AttachObserver(IID_IVXCVDOCWATCHOBSERVER);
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
            doc_watch::DetachObserver(IID_IVXCVDOCWATCHOBSERVER);
            break;
        default:
            break;
        }
    }
};

using VXCVDocWatchObserver = PluginDocWatchObserver<ObserverIDs>;
using VXCVDocWatchServiceProvider = PluginDocWatchServiceProvider<VXCVDocWatch>;
using VXCVDocWatchResponder = PluginDocWatchResponder<VXCVDocWatch>;
CREATE_PMINTERFACE(VXCVDocWatchObserver, kVXCVDocWatchObserverImpl);
CREATE_PMINTERFACE(VXCVDocWatchServiceProvider, kVXCVDocWatchServiceProviderImpl);
CREATE_PMINTERFACE(VXCVDocWatchResponder, kVXCVDocWatchResponderImpl);

}  // namespace

std::vector<ServiceID> GetDocWatchServiceIDs() { return doc_watch::AllDocumentSignals(); }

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
