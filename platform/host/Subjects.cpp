// Subjects: the observers attached to an object, told of its changes.
//
// Every live subject is listed, so that an observer that goes away can leave
// all of them (hostsdk::ForgetObserver). Change works on a copy of the
// attachments and tells only those still attached when their turn comes, so
// observers may attach and detach (themselves or others) while being told.
#include <algorithm>
#include <set>
#include <vector>

#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/IObserver.h"
#include "platform/sdk/ISubject.h"

namespace {

class SubjectImpl;

// Never destroyed: observers may go at process exit.
std::set<SubjectImpl*>& AllSubjects()
{
    static auto* all = new std::set<SubjectImpl*>;
    return *all;
}

struct Attachment {
    IObserver* observer;
    PMIID protocol;
    PMIID attachedIID;
    friend bool operator==(const Attachment& a, const Attachment& b)
    {
        return a.observer == b.observer && a.protocol == b.protocol && a.attachedIID == b.attachedIID;
    }
};

class SubjectImpl : public CPMUnknown<ISubject> {
public:
    explicit SubjectImpl(IPMUnknown* boss) : CPMUnknown<ISubject>(boss) { AllSubjects().insert(this); }
    ~SubjectImpl() override { AllSubjects().erase(this); }

    void AttachObserver(IObserver* observer, PMIID protocol, PMIID attachedIID) override
    {
        if (!observer || IsAttached(observer, protocol, attachedIID))
            return;
        fAttached.push_back({observer, protocol, attachedIID});
    }
    void DetachObserver(IObserver* observer, PMIID protocol, PMIID attachedIID) override
    {
        auto& v = fAttached;
        v.erase(std::remove(v.begin(), v.end(), Attachment{observer, protocol, attachedIID}), v.end());
    }
    bool16 IsAttached(IObserver* observer, PMIID protocol, PMIID attachedIID) const override
    {
        return std::find(fAttached.begin(), fAttached.end(), Attachment{observer, protocol, attachedIID}) !=
               fAttached.end();
    }
    void Change(ClassID theChange, PMIID protocol, void* changedBy) override
    {
        // Keeps this object alive while observers run (one may close it).
        InterfacePtr<ISubject> self(this, IID_ISUBJECT);
        const std::vector<Attachment> now = fAttached;
        for (const Attachment& a : now) {
            if (a.protocol != protocol || !AllSubjects().count(this))
                continue;
            if (std::find(fAttached.begin(), fAttached.end(), a) == fAttached.end())
                continue;
            if (a.observer->IsEnabled())
                a.observer->Update(theChange, this, protocol, changedBy);
        }
    }
    void ModelChange(ClassID theChange, PMIID protocol, void* changedBy) override
    {
        Change(theChange, protocol, changedBy);
    }

    void Forget(const IObserver* observer)
    {
        auto& v = fAttached;
        v.erase(std::remove_if(v.begin(), v.end(), [&](const Attachment& a) { return a.observer == observer; }),
                v.end());
    }

private:
    std::vector<Attachment> fAttached;
};
CREATE_PMINTERFACE(SubjectImpl, kSubjectImpl);

}  // namespace

namespace hostsdk {

void ForgetObserver(const IObserver* observer)
{
    for (SubjectImpl* s : AllSubjects())
        s->Forget(observer);
}

}  // namespace hostsdk
