// References to objects in a database: a database and a UID, and lists of UIDs
// of one database.
#pragma once

#include <vector>

#include "InterfacePtr.h"
#include "K2Vector.h"

// Names objects by database pointer and UID without owning the database. A list stores the
// database once for all its UIDs, so its entries must come from the same one; indexes are not
// checked and must be in range.
struct UIDRef {
    IDataBase* db = nullptr;
    UID uid = kInvalidUID;

    UIDRef() = default;
    UIDRef(IDataBase* d, UID u) : db(d), uid(u) {}
    IDataBase* GetDataBase() const { return db; }
    UID GetUID() const { return uid; }
    bool ExistsInDB() const;
    friend bool operator==(const UIDRef& a, const UIDRef& b) { return a.db == b.db && a.uid == b.uid; }
    friend bool operator!=(const UIDRef& a, const UIDRef& b) { return !(a == b); }
    static const UIDRef gNull;
};

const UIDRef kInvalidUIDRef;

// Defined here because it needs the full UIDRef. The cast is unchecked, so iid must be the
// interface that T stands for.
template <class T>
InterfacePtr<T>::InterfacePtr(const UIDRef& ref, PMIID iid)
    : fP(static_cast<T*>(hostsdk::InstantiateUID(ref.db, ref.uid, iid))) {}

class UIDList {
public:
    UIDList() = default;
    explicit UIDList(IDataBase* db) : fDB(db) {}
    // An invalid UID gives an empty list that still knows its database.
    UIDList(const UIDRef& ref) : fDB(ref.db) { if (ref.uid != kInvalidUID) fUIDs.push_back(ref.uid); }
    IDataBase* GetDataBase() const { return fDB; }
    int32 Length() const { return int32(fUIDs.size()); }
    bool IsEmpty() const { return fUIDs.empty(); }
    UID operator[](int32 i) const { return fUIDs[size_t(i)]; }
    UID At(int32 i) const { return fUIDs[size_t(i)]; }
    UIDRef GetRef(int32 i) const { return UIDRef(fDB, fUIDs[size_t(i)]); }
    void Append(UID uid) { fUIDs.push_back(uid); }
    // The first reference sets the database of a list that has none; later ones add only their
    // UID, and their database is not compared.
    void Append(const UIDRef& ref) { if (!fDB) fDB = ref.db; fUIDs.push_back(ref.uid); }
    // Searches from the front, so a UID held twice answers its lower index.
    int32 Location(UID uid) const {
        for (size_t i = 0; i < fUIDs.size(); ++i) if (fUIDs[i] == uid) return int32(i);
        return -1;
    }
    bool Contains(UID uid) const { return Location(uid) >= 0; }
    // Later entries move down by one, so a loop that removes by index should run backwards.
    void Remove(int32 i) { fUIDs.erase(fUIDs.begin() + i); }
    void Clear() { fUIDs.clear(); }
    auto begin() const { return fUIDs.begin(); }
    auto end() const { return fUIDs.end(); }

private:
    IDataBase* fDB = nullptr;
    std::vector<UID> fUIDs;
};
