// Subjects: objects that announce changes to the observers attached to them
// for a protocol (an interface ID naming what changed). Documents, page items,
// the session and the application's document list carry one
// (InterfacePtr<ISubject>(obj, IID_ISUBJECT)). Change calls each attached
// observer's Update on the caller's stack, in attach order; an observer may
// attach or detach observers while it is being told.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"

class IObserver;

class ISubject : public IPMUnknown {
public:
    // Attaching the same (observer, protocol, attachedIID) twice keeps one.
    virtual void AttachObserver(IObserver* observer, PMIID protocol, PMIID attachedIID = IID_IOBSERVER) = 0;
    virtual void DetachObserver(IObserver* observer, PMIID protocol, PMIID attachedIID = IID_IOBSERVER) = 0;
    virtual bool16 IsAttached(IObserver* observer, PMIID protocol, PMIID attachedIID = IID_IOBSERVER) const = 0;
    // theChange: the change ID (the class of the command that changed it).
    virtual void Change(ClassID theChange, PMIID protocol, void* changedBy = nullptr) = 0;
    // A change of the model, told the same way.
    virtual void ModelChange(ClassID theChange, PMIID protocol, void* changedBy = nullptr) = 0;
};

namespace hostsdk {
// An observer that goes away leaves every subject (CObserver does this).
void ForgetObserver(const IObserver* observer);
}
