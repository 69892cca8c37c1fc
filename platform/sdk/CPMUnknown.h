// Base of every interface implementation: forwards the reference counting and
// interface lookup to the boss that owns it.
#pragma once

#include "ObjectModel.h"

class IPMStream;

template <class I>
class CPMUnknown : public I {
public:
    explicit CPMUnknown(IPMUnknown* boss) : fBoss(boss) {}
    IPMUnknown* QueryInterface(PMIID iid) const override { return fBoss->QueryInterface(iid); }
    void AddRef() const override { fBoss->AddRef(); }
    void Release() const override { fBoss->Release(); }

protected:
    // Call before changing persistent state, so that a command sequence can
    // roll the change back and the database knows it is changed.
    void PreDirty() const { hostsdk::PreDirty(this); }
    IPMUnknown* Boss() const { return fBoss; }

    IPMUnknown* fBoss;
};

namespace hostsdk::detail {
struct ImplRegistration {
    ImplRegistration(ImplementationID id, const char* name, ImplFactory f, ImplReadWrite rw)
    {
        hostsdk::RegisterImplementation(id, name, f, rw);
    }
};
template <class C>
IPMUnknown* Make(IPMUnknown* boss)
{
    // The interface pointer of the implementation's primary base.
    return static_cast<IPMUnknown*>(new C(boss));
}
template <class C>
void ReadWrite(IPMUnknown* impl, IPMStream* s, ImplementationID prop)
{
    static_cast<C*>(impl)->ReadWrite(s, prop);
}
}  // namespace hostsdk::detail

#define VDP_CONCAT2(a, b) a##b
#define VDP_CONCAT(a, b) VDP_CONCAT2(a, b)

// Registers an implementation class under its implementation ID.
#define CREATE_PMINTERFACE(cls, implID)                                                     \
    static ::hostsdk::detail::ImplRegistration VDP_CONCAT(gImplReg_, __LINE__)(             \
        implID, #cls, &::hostsdk::detail::Make<cls>, nullptr)

// The same for an implementation whose state persists through
// `void ReadWrite(IPMStream*, ImplementationID)`.
#define CREATE_PERSIST_PMINTERFACE(cls, implID)                                             \
    static ::hostsdk::detail::ImplRegistration VDP_CONCAT(gImplReg_, __LINE__)(             \
        implID, #cls, &::hostsdk::detail::Make<cls>, &::hostsdk::detail::ReadWrite<cls>)
