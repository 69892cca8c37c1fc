// Implementation registry, class definitions and bosses.
//
// Invariants: an implementation ID is registered once; a class's interfaces
// are resolved from its parent chain, its own rows and every add-in, later
// rows overriding earlier ones for the same interface, except for an
// interface marked KeepEveryAddIn, whose implementations stay side by side in
// the order added. A class's resolved rows (and the list of classes with an
// interface) are worked out on first use and kept until a class is defined,
// an interface is marked or an implementation comes or goes, which forget
// them all: every boss made is made from the definitions as they are then.
// An object outside a database is deleted when its last reference goes; an
// object inside a database belongs to the database. One utilities object
// (kUtilsBoss) answers every Utils<>; it is made on first use and let go
// whenever the resolved rows are forgotten.
#include "HostObject.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <new>
#include <set>
#include <unordered_map>
#include <utility>

#include "HostIDs.h"
#include "IDataBase.h"
#include "UIDRef.h"

namespace {

// Asking any interface of a boss for this ID answers the boss itself.
constexpr PMIID kBossIID = 0xFFFFFFFFu;

struct ImplInfo {
    const char* name;
    ImplFactory factory;
    ImplReadWrite readWrite;
};

struct ClassEntry {
    bool defined = false;
    ClassID parent;
    std::vector<InterfaceRow> rows;     // the class's own rows
    std::vector<InterfaceRow> addIns;   // rows added by other plug-ins, as they came
};

// One interface of a resolved class; a null factory: its implementation is
// not registered.
struct ResolvedRow {
    PMIID iid;
    ImplementationID impl;
    ImplFactory factory;
};
struct ResolvedClass {
    bool defined = false;
    std::vector<ResolvedRow> rows;
};

struct Registry {
    std::unordered_map<ImplementationID, ImplInfo> impls;
    std::vector<ImplementationID> pending;
    std::map<ClassID, ClassEntry> classes;
    std::vector<ClassID> order;   // classes in the order they were defined
    std::set<PMIID> everyAddIn;   // interfaces a class answers with every add-in's implementation
    // Worked out from the above on first use; forgotten by Changed().
    std::unordered_map<ClassID, ResolvedClass> resolved;
    std::unordered_map<PMIID, std::vector<ClassID>> withInterface;
    uint64 version = 0;
};

Registry& Reg()
{
    static Registry r;
    return r;
}

// The utilities object QueryUtility answers from, holding one reference.
HostObject*& Utilities()
{
    static HostObject* utilities = nullptr;
    return utilities;
}

void Changed()
{
    Registry& r = Reg();
    r.resolved.clear();
    r.withInterface.clear();
    ++r.version;
    // Made from the old definitions, and its implementations may be about
    // to unload: it goes now (or with its last holder).
    if (HostObject* u = std::exchange(Utilities(), nullptr))
        u->Release();
}

void Merge(std::vector<InterfaceRow>& into, const std::vector<InterfaceRow>& rows)
{
    const std::set<PMIID>& every = Reg().everyAddIn;
    for (const InterfaceRow& row : rows) {
        if (every.count(row.iid)) {
            if (std::none_of(into.begin(), into.end(),
                             [&](const InterfaceRow& r) { return r.iid == row.iid && r.impl == row.impl; }))
                into.push_back(row);
            continue;
        }
        auto it = std::find_if(into.begin(), into.end(), [&](const InterfaceRow& r) { return r.iid == row.iid; });
        if (it != into.end())
            it->impl = row.impl;
        else
            into.push_back(row);
    }
}

bool ResolveRows(ClassID cls, std::vector<InterfaceRow>& out, int depth = 0)
{
    auto& classes = Reg().classes;
    auto it = classes.find(cls);
    if (it == classes.end() || !it->second.defined || depth > 32)
        return false;
    if (it->second.parent != kInvalidClass)
        ResolveRows(it->second.parent, out, depth + 1);
    Merge(out, it->second.rows);
    Merge(out, it->second.addIns);
    return true;
}

// The class's interfaces as its bosses get them; null when it is not defined.
// Stays valid until the next change of the definitions.
const std::vector<ResolvedRow>* Resolve(ClassID cls)
{
    Registry& r = Reg();
    auto found = r.resolved.find(cls);
    if (found == r.resolved.end()) {
        ResolvedClass entry;
        std::vector<InterfaceRow> rows;
        entry.defined = ResolveRows(cls, rows);
        entry.rows.reserve(rows.size());
        for (const InterfaceRow& row : rows) {
            auto impl = r.impls.find(row.impl);
            entry.rows.push_back({row.iid, row.impl, impl == r.impls.end() ? nullptr : impl->second.factory});
        }
        found = r.resolved.emplace(cls, std::move(entry)).first;
    }
    return found->second.defined ? &found->second.rows : nullptr;
}

}  // namespace

const UIDRef UIDRef::gNull;

bool UIDRef::ExistsInDB() const { return db && uid != kInvalidUID && db->IsValidUID(uid); }

namespace hostsdk {

void RegisterImplementation(ImplementationID id, const char* name, ImplFactory factory, ImplReadWrite readWrite)
{
    auto& r = Reg();
    if (r.impls.count(id)) {
        std::fprintf(stderr, "hostsdk: implementation 0x%X (%s) registered twice; keeping the first\n", id.v, name);
        return;
    }
    r.impls[id] = ImplInfo{name, factory, readWrite};
    r.pending.push_back(id);
    Changed();
}

std::vector<ImplementationID> TakePendingImplementations()
{
    std::vector<ImplementationID> out;
    out.swap(Reg().pending);
    return out;
}

void DefineClass(const ClassDefinition& def)
{
    Changed();
    ClassEntry& e = Reg().classes[def.classID];
    if (def.addIn) {
        // Merged when a boss is made, so that it does not matter whether an
        // interface was marked KeepEveryAddIn before or after.
        e.addIns.insert(e.addIns.end(), def.interfaces.begin(), def.interfaces.end());
        return;
    }
    if (!e.defined)
        Reg().order.push_back(def.classID);
    e.defined = true;
    if (def.parent != kInvalidClass)
        e.parent = def.parent;
    Merge(e.rows, def.interfaces);
}

void KeepEveryAddIn(PMIID iid)
{
    Reg().everyAddIn.insert(iid);
    Changed();
}

void ClearClasses()
{
    Reg().classes.clear();
    Reg().order.clear();
    Reg().everyAddIn.clear();
    Changed();
}

void UnregisterImplementations(const std::vector<ImplementationID>& ids)
{
    for (ImplementationID id : ids)
        Reg().impls.erase(id);
    Changed();
}

uint64 ClassesVersion() { return Reg().version; }

bool ClassIsDefined(ClassID cls)
{
    auto it = Reg().classes.find(cls);
    return it != Reg().classes.end() && it->second.defined;
}

ImplementationID ImplementationOf(ClassID cls, PMIID iid)
{
    if (const std::vector<ResolvedRow>* rows = Resolve(cls))
        for (const ResolvedRow& r : *rows)
            if (r.iid == iid)
                return r.impl;
    return kInvalidImpl;
}

bool ClassHasInterface(ClassID cls, PMIID iid) { return ImplementationOf(cls, iid) != kInvalidImpl; }

std::vector<ClassID> ClassesWithInterface(PMIID iid)
{
    Registry& r = Reg();
    auto found = r.withInterface.find(iid);
    if (found == r.withInterface.end()) {
        std::vector<ClassID> out;
        for (ClassID cls : r.order)
            if (ClassHasInterface(cls, iid))
                out.push_back(cls);
        found = r.withInterface.emplace(iid, std::move(out)).first;
    }
    return found->second;
}

bool ImplementationIsPersistent(ImplementationID id)
{
    auto it = Reg().impls.find(id);
    return it != Reg().impls.end() && it->second.readWrite != nullptr;
}

const char* ImplementationName(ImplementationID id)
{
    auto it = Reg().impls.find(id);
    return it == Reg().impls.end() ? "?" : it->second.name;
}

bool ReadWriteImplementation(IPMUnknown* instance, ImplementationID impl, IPMStream* stream)
{
    auto it = Reg().impls.find(impl);
    if (!instance || it == Reg().impls.end() || !it->second.readWrite)
        return false;
    it->second.readWrite(instance, stream, impl);
    return true;
}

HostObject* BossOf(const IPMUnknown* obj)
{
    if (!obj)
        return nullptr;
    IPMUnknown* boss = obj->QueryInterface(kBossIID);
    if (!boss)
        return nullptr;
    // The caller's reference keeps the boss alive; drop the one just taken.
    auto* b = static_cast<HostObject*>(boss);
    b->Release();
    return b;
}

IPMUnknown* CreateObject(ClassID cls, PMIID iid)
{
    HostObject* boss = HostObject::Create(cls);
    if (!boss)
        return nullptr;
    IPMUnknown* answer = boss->QueryInterface(iid);
    if (!answer)
        HostObject::Destroy(boss);
    return answer;
}

IPMUnknown* QueryUtility(PMIID iid)
{
    if (!Utilities()) {
        HostObject* made = HostObject::Create(kUtilsBoss);
        if (!made)
            return nullptr;
        made->AddRef();
        if (HostObject* other = std::exchange(Utilities(), made))
            other->Release();   // a constructor asked for a utility meanwhile
    }
    return Utilities()->QueryInterface(iid);
}

ClassID GetClass(const IPMUnknown* obj)
{
    HostObject* b = BossOf(obj);
    return b ? b->GetClass() : kInvalidClass;
}

IDataBase* GetDataBase(const IPMUnknown* obj)
{
    HostObject* b = BossOf(obj);
    return b ? b->GetDataBase() : nullptr;
}

UID GetUID(const IPMUnknown* obj)
{
    HostObject* b = BossOf(obj);
    return b ? b->GetUID() : kInvalidUID;
}

void PreDirty(const IPMUnknown* impl)
{
    HostObject* b = BossOf(impl);
    if (!b || !b->GetDataBase())
        return;
    if (const HostObject::Member* m = b->FindMember(impl))
        b->GetDataBase()->PreDirty(b->GetUID(), m->impl);
}

IPMUnknown* InstantiateUID(IDataBase* db, UID uid, PMIID iid)
{
    if (!db || uid == kInvalidUID)
        return nullptr;
    return db->Instantiate(uid, iid);
}

}  // namespace hostsdk

HostObject* HostObject::Create(ClassID cls, IDataBase* db, UID uid)
{
    const std::vector<ResolvedRow>* rows = Resolve(cls);
    if (!rows)
        return nullptr;
    // The object and its members in one block: objects are made by the
    // thousand (every attribute read from a text run), most for a moment.
    static_assert(sizeof(HostObject) % alignof(Member) == 0);
    void* block = ::operator new(sizeof(HostObject) + rows->size() * sizeof(Member));
    auto* obj = new (block) HostObject(cls, db, uid);
    obj->fMembers = reinterpret_cast<Member*>(static_cast<char*>(block) + sizeof(HostObject));
    // The factories, copied: a constructor may change the definitions. Most
    // classes have few interfaces, and objects are made by the thousand
    // (every attribute read from a text run): those copy onto the stack.
    constexpr size_t kOnStack = 48;
    ImplFactory onStack[kOnStack];
    std::vector<ImplFactory> onHeap;
    ImplFactory* factories = onStack;
    if (rows->size() > kOnStack) {
        onHeap.resize(rows->size());
        factories = onHeap.data();
    }
    size_t count = 0;
    for (const ResolvedRow& row : *rows) {
        if (!row.factory) {
            std::fprintf(stderr, "hostsdk: class 0x%X: no implementation 0x%X for interface 0x%X\n", cls.v,
                         row.impl.v, row.iid.v);
            continue;
        }
        new (&obj->fMembers[count]) Member{row.iid, row.impl, nullptr};
        obj->fMemberCount = count + 1;
        factories[count++] = row.factory;
    }
    // Members are listed before any is made, so a constructor may look its
    // siblings up once they exist; instances are made in row order.
    for (size_t i = 0; i < count; ++i)
        obj->fMembers[i].instance = factories[i](obj);
    return obj;
}

void HostObject::Destroy(HostObject* obj) { delete obj; }

HostObject::~HostObject()
{
    for (size_t i = fMemberCount; i-- > 0;) {
        IPMUnknown* inst = fMembers[i].instance;
        fMembers[i].instance = nullptr;
        delete inst;
    }
}

IPMUnknown* HostObject::QueryInterface(PMIID iid) const
{
    if (iid == kBossIID) {
        AddRef();
        return const_cast<HostObject*>(this);
    }
    for (const Member& m : Members())
        if (m.iid == iid && m.instance) {
            AddRef();
            return m.instance;
        }
    return nullptr;
}

const HostObject::Member* HostObject::FindMember(const IPMUnknown* instance) const
{
    for (const Member& m : Members())
        if (m.instance == instance)
            return &m;
    return nullptr;
}
