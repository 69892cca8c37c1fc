// The document-watch families of the per-plug-in skeleton: an observer of
// the application's document list (PluginDocWatchObserver), a responder to
// the host's document signals (PluginDocWatchResponder) and the service
// provider that lists the signals the responder answers
// (PluginDocWatchServiceProvider). Written once here; a deliverable registers
// the templates under its own implementation IDs, the observer on the
// session and the responder with its provider as one class of its own.
//
// The host makes the responder's object anew for each signal, so the
// observer that has to stay attached lives on the session; start-up, shut-
// down and the responder reach it there (doc_watch::AttachObserver).
//
// Invariant: the observer is on the document list's subject at most once and
// leaves it only when the last document has gone.
#pragma once

#include <vector>

#include "common/HostApplication.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IApplication.h"
#include "platform/sdk/IDocumentList.h"
#include "platform/sdk/IK2ServiceProvider.h"
#include "platform/sdk/IObserver.h"
#include "platform/sdk/IResponder.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ISubject.h"
#include "platform/sdk/InterfacePtr.h"

namespace doc_watch {

// The seventeen document signals, in ascending order.
inline std::vector<ServiceID> AllDocumentSignals()
{
    std::vector<ServiceID> ids;
    for (uint32 id = kBeforeNewDocSignalResponderService.Get(); id <= kAfterCloseDocSignalResponderService.Get(); ++id)
        ids.push_back(ServiceID(id));
    return ids;
}

// The session's observer under sessionIID attached or detached; nothing
// without one.
inline void AttachObserver(PMIID sessionIID)
{
    if (InterfacePtr<IObserver> observer{GetExecutionContextSession(), sessionIID})
        observer->AutoAttach();
}

inline void DetachObserver(PMIID sessionIID)
{
    if (InterfacePtr<IObserver> observer{GetExecutionContextSession(), sessionIID})
        observer->AutoDetach();
}

// What a member's responder does when its plug-in wants nothing more of the
// signals: the observer attached after a new and after an opened document.
inline void AttachAfterNewOrOpen(ServiceID signal, PMIID sessionIID)
{
    if (signal == kAfterNewDocSignalResponderService || signal == kAfterOpenDocSignalResponderService)
        AttachObserver(sessionIID);
}

}  // namespace doc_watch

// ---- PluginDocWatchObserver -----------------------------------------------------------
// IDs is the deliverable's: static PMIID AttachIID(), the observer's own ID
// on the document list's subject. Its Update does nothing: a server shows no
// document window that would follow the list.

template <class IDs>
class PluginDocWatchObserver : public CObserver {
public:
    explicit PluginDocWatchObserver(IPMUnknown* boss) : CObserver(boss, IDs::AttachIID()) {}

    void AutoAttach() override
    {
        CObserver::AutoAttach();
        if (OpenDocumentCount() > 1)
            return;
        InterfacePtr<ISubject> subject(QueryHostApplication(), IID_ISUBJECT);
        if (subject && !subject->IsAttached(this, IID_IDOCUMENTLIST, IDs::AttachIID()))
            subject->AttachObserver(this, IID_IDOCUMENTLIST, IDs::AttachIID());
    }

    void AutoDetach() override
    {
        CObserver::AutoDetach();
        if (OpenDocumentCount() != 0)
            return;
        InterfacePtr<ISubject> subject(QueryHostApplication(), IID_ISUBJECT);
        if (subject && subject->IsAttached(this, IID_IDOCUMENTLIST, IDs::AttachIID()))
            subject->DetachObserver(this, IID_IDOCUMENTLIST, IDs::AttachIID());
    }

    void Update(ClassID, ISubject*, PMIID, void*) override {}
};

// ---- PluginDocWatchServiceProvider ------------------------------------------------------
// Member::Signals() lists the signals, in ascending order; the first is the
// provider's service ID.

template <class Member>
class PluginDocWatchServiceProvider : public CServiceProvider {
public:
    explicit PluginDocWatchServiceProvider(IPMUnknown* boss) : CServiceProvider(boss) {}

    ServiceID GetServiceID() const override
    {
        const std::vector<ServiceID> ids = Member::Signals();
        return ids.empty() ? ServiceID(0) : ids.front();
    }
    void GetServiceIDs(std::vector<ServiceID>& ids) const override
    {
        for (ServiceID id : Member::Signals())
            ids.push_back(id);
    }
};

// ---- PluginDocWatchResponder ----------------------------------------------------------------
// Member::Respond(signal, document, file) is the member's work on one signal;
// a signal without document data is not passed on.

template <class Member>
class PluginDocWatchResponder : public CResponder {
public:
    explicit PluginDocWatchResponder(IPMUnknown* boss) : CResponder(boss) {}

    void Respond(ISignalMgr* signalMgr) override
    {
        if (!signalMgr)
            return;
        InterfacePtr<IDocumentSignalData> data(signalMgr, IID_IDOCUMENTSIGNALDATA);
        if (data)
            Member::Respond(signalMgr->GetServiceID(), data->GetDocument(), data->GetFile());
    }
};
