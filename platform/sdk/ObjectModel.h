// The object model: bosses (objects made of interface implementations),
// class-definition tables, implementation registrations and object creation.
//
// A class is defined by rows of (interface ID -> implementation ID), with an
// optional parent class whose interfaces it inherits; plug-ins may add
// interfaces to classes of the host or of other plug-ins (add-ins). Each
// implementation registers a factory under its implementation ID while its
// plug-in loads. A boss instantiates one implementation per interface when it
// is made; all of them share the boss's reference count.
#pragma once

#include <string>
#include <vector>

#include "InterfacePtr.h"
#include "K2Types.h"

class IDataBase;
class IPMStream;

using ImplFactory = IPMUnknown* (*)(IPMUnknown* boss);
using ImplReadWrite = void (*)(IPMUnknown* impl, IPMStream* stream, ImplementationID prop);

struct InterfaceRow {
    PMIID iid;
    ImplementationID impl;
};

struct ClassDefinition {
    ClassID classID;
    ClassID parent;                 // kInvalidClass: none
    std::vector<InterfaceRow> interfaces;
    bool addIn = false;             // rows added to an existing class
};

namespace hostsdk {

// Called by the static registrations of a loading plug-in (and by the host for
// its own implementations).
void RegisterImplementation(ImplementationID id, const char* name, ImplFactory factory, ImplReadWrite readWrite);

// A new object of a class that lives outside any database; answers the
// interface, AddRef'd, or null when the class is unknown or lacks it.
IPMUnknown* CreateObject(ClassID cls, PMIID iid);
// An interface of the session's one utilities object (kUtilsBoss), AddRef'd;
// null when the class lacks it. The utilities keep no state of their own, so
// one object serves every caller; it is made again once the definitions change.
IPMUnknown* QueryUtility(PMIID iid);

ClassID GetClass(const IPMUnknown* obj);
IDataBase* GetDataBase(const IPMUnknown* obj);
UID GetUID(const IPMUnknown* obj);
bool ClassHasInterface(ClassID cls, PMIID iid);
bool ClassIsDefined(ClassID cls);
// The implementation that answers an interface of a class; kInvalidImpl when none.
ImplementationID ImplementationOf(ClassID cls, PMIID iid);
bool ImplementationIsPersistent(ImplementationID id);

// Records an implementation's state before its first change inside the current
// command sequence, and marks its database changed (no-op outside a database).
void PreDirty(const IPMUnknown* impl);

}  // namespace hostsdk

// The SDK's spellings.
inline IPMUnknown* CreateObject(ClassID cls, PMIID iid) { return hostsdk::CreateObject(cls, iid); }
template <class T>
inline T* CreateObject2(ClassID cls, PMIID iid) { return static_cast<T*>(hostsdk::CreateObject(cls, iid)); }
inline IDataBase* GetDataBase(const IPMUnknown* obj) { return hostsdk::GetDataBase(obj); }
inline UID GetUID(const IPMUnknown* obj) { return hostsdk::GetUID(obj); }
