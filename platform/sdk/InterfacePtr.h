// Smart pointer to one interface of an object. It owns one reference: the
// constructors that query take a new reference, the one that adopts a raw
// pointer takes over the caller's reference.
#pragma once

#include <utility>

#include "IPMUnknown.h"

class IDataBase;
struct UIDRef;

namespace hostsdk {
IPMUnknown* InstantiateUID(IDataBase* db, UID uid, PMIID iid);
}

template <class T>
class InterfacePtr {
public:
    InterfacePtr() = default;
    explicit InterfacePtr(T* adopted) : fP(adopted) {}
    InterfacePtr(const IPMUnknown* obj, PMIID iid)
        : fP(obj ? static_cast<T*>(obj->QueryInterface(iid)) : nullptr) {}
    InterfacePtr(IDataBase* db, UID uid, PMIID iid)
        : fP(static_cast<T*>(hostsdk::InstantiateUID(db, uid, iid))) {}
    inline InterfacePtr(const UIDRef& ref, PMIID iid);
    InterfacePtr(const InterfacePtr& o) : fP(o.fP) { if (fP) fP->AddRef(); }
    InterfacePtr(InterfacePtr&& o) noexcept : fP(std::exchange(o.fP, nullptr)) {}
    InterfacePtr& operator=(InterfacePtr o) noexcept { std::swap(fP, o.fP); return *this; }
    ~InterfacePtr() { if (fP) fP->Release(); }

    T* get() const { return fP; }
    T* operator->() const { return fP; }
    T& operator*() const { return *fP; }
    operator T*() const { return fP; }
    explicit operator bool() const { return fP != nullptr; }
    bool operator!() const { return fP == nullptr; }
    // Hands the reference to the caller.
    T* forget() { return std::exchange(fP, nullptr); }
    void reset(T* adopted = nullptr) { if (fP) fP->Release(); fP = adopted; }

private:
    T* fP = nullptr;
};
