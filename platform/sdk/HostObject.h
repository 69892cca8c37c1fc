// The boss: one object made of one implementation per interface of its class
// (of each add-in's, for an interface marked KeepEveryAddIn).
// Host-side: plug-ins never see this type, only the interfaces it answers.
#pragma once

#include <span>
#include <vector>

#include "ObjectModel.h"

class HostObject final : public IPMUnknown {
public:
    // Instantiates every implementation of the class (its parents' and add-ins
    // included). Null when the class is not defined.
    static HostObject* Create(ClassID cls, IDataBase* db = nullptr, UID uid = kInvalidUID);

    IPMUnknown* QueryInterface(PMIID iid) const override;
    // Inline: the host takes and drops references to its objects all the time.
    void AddRef() const override { ++fRefs; }
    void Release() const override
    {
        if (--fRefs == 0 && !fDB)
            delete this;
    }

    ClassID GetClass() const { return fClass; }
    IDataBase* GetDataBase() const { return fDB; }
    UID GetUID() const { return fUID; }
    int32 RefCount() const { return fRefs; }

    struct Member {
        PMIID iid;
        ImplementationID impl;
        IPMUnknown* instance;
    };
    std::span<const Member> Members() const { return {fMembers, fMemberCount}; }
    const Member* FindMember(const IPMUnknown* instance) const;

    // Objects in a database are owned by it and live until it deletes them.
    static void Destroy(HostObject* obj);

    // Create allocates the members behind the object, in one block.
    static void operator delete(void* block) { ::operator delete(block); }

private:
    HostObject(ClassID cls, IDataBase* db, UID uid) : fClass(cls), fDB(db), fUID(uid) {}
    ~HostObject() override;

    ClassID fClass;
    IDataBase* fDB;
    UID fUID;
    mutable int32 fRefs = 0;
    Member* fMembers = nullptr;   // right behind the object
    size_t fMemberCount = 0;
};

namespace hostsdk {
// The boss that owns an interface pointer (any interface of any boss).
HostObject* BossOf(const IPMUnknown* obj);
// Streams one persistent implementation's state; false when it is not persistent.
bool ReadWriteImplementation(IPMUnknown* instance, ImplementationID impl, IPMStream* stream);

// Class definitions as the loader installs them.
void DefineClass(const ClassDefinition& def);
// Add-ins of this interface do not replace each other: a class keeps every
// add-in's implementation, its bosses hold one member each in the order they
// were added, and QueryInterface answers the first. Forgotten by ClearClasses.
void KeepEveryAddIn(PMIID iid);
void ClearClasses();
// Forgets a plug-in's implementations when it unloads.
void UnregisterImplementations(const std::vector<ImplementationID>& ids);
// Implementations registered since the last call (those of the plug-in that is loading).
std::vector<ImplementationID> TakePendingImplementations();
// The defined classes that provide an interface, in definition order.
std::vector<ClassID> ClassesWithInterface(PMIID iid);
// Moves whenever a class is defined, an interface is marked KeepEveryAddIn or
// an implementation is registered or forgotten: what a cache worked out from
// the definitions is current while this has not moved.
uint64 ClassesVersion();
const char* ImplementationName(ImplementationID id);
}
