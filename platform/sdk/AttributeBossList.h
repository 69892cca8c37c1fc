// A list of attribute objects, at most one per attribute class: what is
// applied to text or tables, or which classes to clear from them. The list
// holds a reference to each object; copies share the objects.
#pragma once

#include <vector>

#include "AttributeData.h"
#include "InterfacePtr.h"

class AttributeBossList {
public:
    AttributeBossList() = default;

    int32 CountBosses() const { return int32(fBosses.size()); }
    // Adds the attribute (taking a reference of its own), replacing one of
    // the same class. A null attribute is ignored.
    void ApplyAttribute(const IPMUnknown* attribute);
    // Adds an object made from stored bytes (hostsdk::CreateAttribute);
    // false when its class is unknown or the bytes are damaged.
    bool ApplyStreamed(const TextAttribute& attribute);
    void ClearOverride(ClassID cls);
    void ClearAllOverrides() { fBosses.clear(); }

    ClassID GetClassN(int32 n) const;   // kInvalidClass outside the list
    // Interface `iid` of the nth object, AddRef'd; null outside the list or without it.
    IPMUnknown* QueryBossN(int32 n, PMIID iid) const;
    // The same for the object of a class.
    IPMUnknown* QueryByClassID(ClassID cls, PMIID iid) const;
    bool ContainsClass(ClassID cls) const;
    // The objects as the host stores them (StreamAttribute of each, in order).
    std::vector<TextAttribute> Streamed() const;

private:
    std::vector<InterfacePtr<IPMUnknown>> fBosses;
};
