// The object store and the change journal (see Database.h for the
// invariants they keep).
#include "Database.h"

#include <algorithm>

#include "platform/sdk/CIdleTask.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/StreamUtil.h"

namespace host {

namespace {

// ReadWriteImplementation serves both directions, and the kind of stream decides which: the writer
// here collects the bytes, the reader in StreamIn feeds them back. The member's impl must
// therefore be the one that wrote the bytes, which is why callers compare implementation IDs
// before they stream in.
std::vector<uchar> StreamOut(const HostObject::Member& m)
{
    MemoryStream* raw = MemoryStream::NewWriter();
    InterfacePtr<IPMStream> out(raw);
    hostsdk::ReadWriteImplementation(m.instance, m.impl, out);
    return raw->TakeData();
}

void StreamIn(const HostObject::Member& m, const std::vector<uchar>& bytes)
{
    InterfacePtr<IPMStream> in(MemoryStream::NewPointerReader(bytes.data(), bytes.size()));
    hostsdk::ReadWriteImplementation(m.instance, m.impl, in);
}

bool IsPersistent(const HostObject::Member& m) { return m.instance && hostsdk::ImplementationIsPersistent(m.impl); }

// What an object keeps for interfaces without a live instance: bytes only.
ObjectData AsBytes(const ObjectData& data)
{
    ObjectData out = data;
    for (auto& [iid, stored] : out)
        if (stored.copy) {
            stored.bytes = stored.copy->Bytes();
            stored.copy.reset();
        }
    return out;
}

void PutBack(const HostObject::Member& m, const StoredImpl& stored)
{
    // A copy goes straight back through its copier. Where the implementation has no copier, a
    // stored copy is turned into bytes first and takes the same path as a state that was noted as
    // bytes.
    if (stored.copy)
        if (const StateCopier* copier = FindStateCopier(m.impl)) {
            copier->put(m.instance, *stored.copy);
            return;
        }
    StreamIn(m, stored.copy ? stored.Bytes() : stored.bytes);
}

}  // namespace

Database::Database(ClassID rootClass)
{
    static uint64 made = 0;
    fSerial = ++made;
    if (rootClass != kInvalidClass) {
        // The root is made with journaling off, so a frame that happens to be open gets no note of
        // it and an abort cannot remove it. NewUID still sets fModified, so a database that got
        // its root starts out modified.
        const bool wasJournaling = fJournaling;
        fJournaling = false;
        fRoot = NewUID(rootClass);
        fJournaling = wasJournaling;
    }
}

Database::~Database()
{
    // Frames are keyed by database address. An entry left behind would be used after this object
    // is gone, or be taken for the notes of a later database at the same address.
    Journal::Forget(this);
    // An object still referenced from outside is left allocated: its holder
    // may still release it, and a dead boss never touches its database.
    for (UID uid : UIDs()) {
        HostObject* boss = fObjects.at(uid).boss;
        if (boss && boss->RefCount() <= 0)
            HostObject::Destroy(boss);
    }
    for (HostObject* b : fDead)
        if (b->RefCount() <= 0)
            HostObject::Destroy(b);
}

HostObject* Database::Boss(UID uid, Object& obj)
{
    if (obj.boss)
        return obj.boss;
    obj.boss = HostObject::Create(obj.cls, this, uid);
    if (!obj.boss)
        return nullptr;   // a class no loaded plug-in defines: the bytes stay as they are
    // Reading bytes may make an implementation call PreDirty; while this flag is set such calls
    // neither note anything nor set fModified.
    fLoading = true;
    for (const HostObject::Member& m : obj.boss->Members()) {
        if (!IsPersistent(m))
            continue;
        // Bytes go only to an instance with the same interface and the same implementation. Others
        // stay in kept, so Note still includes the bytes of interfaces that have no live instance.
        auto it = obj.kept.find(m.iid);
        if (it == obj.kept.end() || it->second.impl != m.impl)
            continue;
        StreamIn(m, it->second.bytes);
        // From here on the live instance holds the state. Bytes left in kept would go stale with
        // the first change.
        obj.kept.erase(it);
    }
    fLoading = false;
    return obj.boss;
}

// Only queues the object, because interface pointers to it may still be held and the caller may be
// halfway through a series of restores. FreeUnreferenced or the destructor does the destroying.
void Database::Kill(HostObject* boss)
{
    if (boss)
        fDead.push_back(boss);
}

void Database::FreeUnreferenced()
{
    // Destroying one may release the last reference to another; a
    // destructor may even remove more objects, so the list is taken each pass.
    for (bool freed = true; freed;) {
        freed = false;
        std::vector<HostObject*> dead;
        // Swapping the list out lets a destructor append to fDead without disturbing the loop. If
        // B is listed before A and A holds the last reference to B, pass one puts B back and
        // destroys A, pass two destroys B, and pass three frees nothing and ends the loop.
        dead.swap(fDead);
        for (HostObject* b : dead) {
            if (b->RefCount() <= 0) {
                HostObject::Destroy(b);
                freed = true;
            } else {
                fDead.push_back(b);
            }
        }
    }
}

Database::Object* Database::FindAndKeep(UID uid) const
{
    auto it = fObjects.find(uid);
    // A miss is not remembered, so an object created later under this UID is found at once.
    if (it == fObjects.end())
        return nullptr;
    auto* found = const_cast<Object*>(&it->second);
    // The slot is the UID modulo 64, so UIDs 5 and 69 share slot 5 and the later look-up takes it
    // over. The stored pointer survives rehashing, since unordered_map does not move its elements;
    // only erasing one makes it invalid.
    fFound[uid % kFoundSlots] = Found{uid, found};
    return found;
}

IPMUnknown* Database::Instantiate(UID uid, PMIID iid)
{
    Object* obj = Find(uid);
    if (!obj)
        return nullptr;
    HostObject* boss = obj->boss ? obj->boss : Boss(uid, *obj);
    return boss ? boss->QueryInterface(iid) : nullptr;
}

UID Database::NewUID(ClassID cls)
{
    // The UIDs are used up (never reused, never wrapped round to 0).
    if (!hostsdk::ClassIsDefined(cls) || fNextUID == 0 || fNextUID == 0xFFFFFFFF)
        return kInvalidUID;
    const UID uid = fNextUID;
    // Must come before the counter moves and the object exists. With fNextUID at 12, a frame's
    // first note records counter 12 and object 12 as not existing, so an abort removes the object
    // and sets the counter back to 12.
    NoteBeforeChange(uid);
    ++fNextUID;
    Object& obj = fObjects[uid];
    obj.cls = cls;
    Boss(uid, obj);
    fModified = true;
    return uid;
}

void Database::DeleteUID(UID uid)
{
    auto it = fObjects.find(uid);
    if (it == fObjects.end() || uid == fRoot)
        return;
    // Noted while the boss is still attached, because the note reads the state from its live
    // instances.
    NoteBeforeChange(uid);
    if (it->second.cls == kPageBoss || it->second.cls == kSpreadBoss)
        PageOrderChanged();
    HostObject* boss = it->second.boss;
    // The look-up slot has to be cleared along with the erase, or Find would hand out a pointer to
    // the erased element.
    Forget(uid);
    fObjects.erase(it);
    Kill(boss);
    fModified = true;
}

bool Database::IsValidUID(UID uid) const { return Find(uid) != nullptr; }

ClassID Database::GetClass(UID uid) const
{
    const Object* obj = Find(uid);
    return obj ? obj->cls : kInvalidClass;
}

void Database::PreDirty(UID uid, ImplementationID impl)
{
    if (fLoading || !IsValidUID(uid))
        return;
    NoteInterfaceBeforeChange(uid, impl);
    fModified = true;
}

void Database::NoteBeforeChange(UID uid)
{
    // Counted before the journaling test, so ChangeCount moves even for changes that no frame
    // records.
    ++fChanges;
    hostsdk::NoteHostActivity();
    if (!fJournaling || !Journal::IsRecording())
        return;
    DatabaseChanges* c = Journal::Top(this, true);
    if (!c)
        return;
    auto it = c->before.find(uid);
    // The first whole note in a frame stands, since it holds the state from before the frame's
    // changes. A partial one is completed with the interfaces it lacks.
    if (it == c->before.end())
        c->before.emplace(uid, Note(uid, true));
    else if (it->second.partial)
        MergeNote(it->second, Note(uid, true));
}

void Database::NoteInterfaceBeforeChange(UID uid, ImplementationID impl)
{
    ++fChanges;
    hostsdk::NoteHostActivity();
    if (!fJournaling || !Journal::IsRecording())
        return;
    DatabaseChanges* c = Journal::Top(this, true);
    if (!c)
        return;
    // An object the frame noted whole needs nothing more.
    auto it = c->before.find(uid);
    if (it != c->before.end() && !it->second.partial)
        return;
    // The members of that implementation (one may serve several interfaces).
    const Object* obj = Find(uid);
    std::vector<const HostObject::Member*> members;
    if (obj && obj->boss)
        for (const HostObject::Member& m : obj->boss->Members())
            if (m.impl == impl && IsPersistent(m))
                members.push_back(&m);
    // With no live persistent member for this implementation, it is unknown which interface is
    // about to change, so the object is noted whole.
    bool whole = members.empty();   // not one implementation's change: the whole object, as before
    if (it != c->before.end())
        for (const HostObject::Member* m : members) {
            auto noted = it->second.data.find(m->iid);
            if (noted != it->second.data.end() && noted->second.impl != m->impl)
                whole = true;   // two implementations of one interface: note them all
        }
    if (whole) {
        if (it == c->before.end())
            c->before.emplace(uid, Note(uid, true));
        else
            MergeNote(it->second, Note(uid, true));
        return;
    }
    if (it == c->before.end()) {
        ObjectState s;
        s.exists = true;
        s.partial = true;
        s.cls = obj->cls;
        it = c->before.emplace(uid, std::move(s)).first;
    }
    for (const HostObject::Member* m : members) {
        // An interface already noted keeps its first note; a second PreDirty in the same frame
        // would otherwise record a state that the frame itself has changed.
        if (it->second.data.count(m->iid))
            continue;
        const StateCopier* copier = FindStateCopier(m->impl);
        it->second.data.emplace(m->iid, copier ? StoredImpl{m->impl, {}, copier->take(m->instance)}
                                               : StoredImpl{m->impl, StreamOut(*m), nullptr});
    }
}

void MergeNote(ObjectState& earlier, ObjectState&& later)
{
    if (!earlier.partial)
        return;
    // emplace leaves existing keys alone, so the earlier state wins. An earlier partial note with
    // X merged with a later whole note of X and Y keeps its own X, gains Y and becomes whole.
    for (auto& [iid, stored] : later.data)
        earlier.data.emplace(iid, std::move(stored));
    earlier.partial = later.partial;
}

std::vector<UID> Database::UIDs() const
{
    std::vector<UID> out;
    out.reserve(fObjects.size());
    for (const auto& [uid, obj] : fObjects)
        out.push_back(uid);
    std::sort(out.begin(), out.end());
    return out;
}

// States handed out carry bytes only, so copiers are not used here.
ObjectState Database::CaptureState(UID uid) { return Note(uid, false); }

ObjectState Database::Note(UID uid, bool copies)
{
    ObjectState s;
    auto it = fObjects.find(uid);
    if (it == fObjects.end())
        return s;
    s.exists = true;
    s.cls = it->second.cls;
    // Kept bytes come first and the live instances then write over them, so an interface present
    // in both gets its current state.
    s.data = it->second.kept;
    if (HostObject* boss = it->second.boss)
        for (const HostObject::Member& m : boss->Members()) {
            if (!IsPersistent(m))
                continue;
            const StateCopier* copier = copies ? FindStateCopier(m.impl) : nullptr;
            if (copier)
                s.data[m.iid] = StoredImpl{m.impl, {}, copier->take(m.instance)};
            else
                s.data[m.iid] = StoredImpl{m.impl, StreamOut(m), nullptr};
        }
    return s;
}

// Touches only the interfaces the note names. Each goes to its live instance when the
// implementation matches, otherwise to kept, where Boss picks it up when the object is
// instantiated.
void Database::RestorePartial(UID uid, const ObjectState& state)
{
    auto it = fObjects.find(uid);
    if (it == fObjects.end() || it->second.cls != state.cls)
        return;   // cannot be: removing an object completes its note
    Object& obj = it->second;
    fLoading = true;
    for (const auto& [iid, stored] : state.data) {
        const HostObject::Member* live = nullptr;
        if (obj.boss)
            for (const HostObject::Member& m : obj.boss->Members())
                if (m.iid == iid && m.impl == stored.impl && IsPersistent(m))
                    live = &m;
        if (live)
            PutBack(*live, stored);
        else
            obj.kept[iid] = StoredImpl{stored.impl, stored.Bytes(), nullptr};
    }
    fLoading = false;
}

void Database::RestoreState(UID uid, const ObjectState& state)
{
    PageOrderChanged();
    ++fRestores;
    hostsdk::NoteHostActivity();
    if (state.exists && state.partial) {
        RestorePartial(uid, state);
        return;
    }
    auto it = fObjects.find(uid);
    if (!state.exists) {
        if (it != fObjects.end()) {
            HostObject* boss = it->second.boss;
            Forget(uid);
            fObjects.erase(it);
            Kill(boss);
        }
        return;
    }
    if (it != fObjects.end() && it->second.boss && it->second.cls == state.cls) {
        Object& obj = it->second;
        // In place works only if every live persistent member finds an entry of its own
        // implementation in the state. One missing or different entry retires the whole boss,
        // since that member could not be given its state.
        bool inPlace = true;
        size_t live = 0;
        for (const HostObject::Member& m : obj.boss->Members()) {
            if (!IsPersistent(m))
                continue;
            ++live;
            auto d = state.data.find(m.iid);
            if (d == state.data.end() || d->second.impl != m.impl)
                inPlace = false;
        }
        if (inPlace) {
            fLoading = true;
            for (const HostObject::Member& m : obj.boss->Members())
                if (IsPersistent(m))
                    PutBack(m, state.data.at(m.iid));
            fLoading = false;
            // Only what no live instance took stays as bytes: no copy of
            // the rest.
            obj.kept.clear();
            // Each live member has matched one entry, so a larger state has entries left over:
            // five stored and three live means two go to kept.
            if (state.data.size() > live)
                for (const auto& [iid, stored] : state.data) {
                    bool taken = false;
                    for (const HostObject::Member& m : obj.boss->Members())
                        taken = taken || (m.iid == iid && IsPersistent(m));
                    if (!taken)
                        obj.kept.emplace(iid, StoredImpl{stored.impl, stored.Bytes(), nullptr});
                }
            return;
        }
    }
    if (it != fObjects.end()) {
        // The old boss is set aside and the object falls back to bytes; Boss builds new instances
        // from them on next use.
        Kill(it->second.boss);
        it->second.boss = nullptr;
    }
    Object& obj = fObjects[uid];
    obj.cls = state.cls;
    obj.kept = AsBytes(state.data);
}

void Database::ReplaceContents(const std::map<UID, ObjectState>& objects, UID root, uint32 nextUID)
{
    // UIDs returns a copy of the list, so RestoreState may erase objects during the loop.
    for (UID uid : UIDs())
        if (!objects.count(uid))
            RestoreState(uid, ObjectState{});
    for (const auto& [uid, state] : objects)
        RestoreState(uid, state);
    fRoot = root;
    fNextUID = nextUID;
}

void Database::Restore(const DatabaseChanges& changes)
{
    for (const auto& [uid, state] : changes.before)
        RestoreState(uid, state);
    // Set after the states are back, so the counter and the modified flag end at the values the
    // frame or step recorded.
    fNextUID = changes.nextUID;
    fModified = changes.modified;
    FreeUnreferenced();
}

DatabaseChanges Database::Capture(const std::vector<UID>& uids)
{
    DatabaseChanges c;
    c.nextUID = fNextUID;
    c.modified = fModified;
    for (UID uid : uids)
        c.before.emplace(uid, Note(uid, true));
    return c;
}

void Database::PushUndoStep(PMString name, DatabaseChanges before, bool mergeWithPrevious)
{
    // A new change starts from the present state, so steps undone earlier can no longer be redone
    // on top of it.
    fRedo.clear();
    if (mergeWithPrevious && !fUndo.empty()) {
        // The older note of an object is the one to go back to.
        auto& into = fUndo.back().before.before;
        for (auto& [uid, state] : before.before) {
            auto it = into.find(uid);
            if (it == into.end())
                into.emplace(uid, std::move(state));
            else
                MergeNote(it->second, std::move(state));
        }
        return;
    }
    fUndo.push_back(UndoStep{std::move(name), std::move(before), {}});
    if (fUndo.size() > kMaxUndoSteps)
        fUndo.pop_front();
}

bool Database::Undo()
{
    if (fUndo.empty())
        return false;
    UndoStep step = std::move(fUndo.back());
    fUndo.pop_back();
    std::vector<UID> uids;
    for (const auto& [uid, state] : step.before.before)
        uids.push_back(uid);
    // Captured before Restore overwrites the state, and for exactly the objects the step touched,
    // so Redo puts back the same set.
    step.after = Capture(uids);
    Restore(step.before);
    // Restore has just set the flag to its recorded value; an undo is itself a change, so it is
    // set again.
    fModified = true;
    fRedo.push_back(std::move(step));
    return true;
}

bool Database::Redo()
{
    if (fRedo.empty())
        return false;
    UndoStep step = std::move(fRedo.back());
    fRedo.pop_back();
    Restore(step.after);
    fModified = true;
    fUndo.push_back(std::move(step));
    return true;
}

// --- The journal -------------------------------------------------------------

namespace {
// Never destroyed: a database that goes at process exit may still ask.
std::vector<std::map<Database*, DatabaseChanges>>& Frames()
{
    static auto* frames = new std::vector<std::map<Database*, DatabaseChanges>>;
    return *frames;
}
}  // namespace

namespace Journal {

void Push() { Frames().emplace_back(); }

bool IsRecording() { return !Frames().empty(); }

int32 Depth() { return int32(Frames().size()); }

DatabaseChanges* Top(Database* db, bool create)
{
    if (Frames().empty())
        return nullptr;
    auto& top = Frames().back();
    auto it = top.find(db);
    if (it != top.end())
        return &it->second;
    if (!create)
        return nullptr;
    // The counters are read when the entry is made, so callers must ask for it before they change
    // anything.
    DatabaseChanges& c = top[db];
    c.nextUID = db->GetNextUID();
    c.modified = db->IsModified();
    return &c;
}

std::map<Database*, DatabaseChanges> Pop()
{
    if (Frames().empty())
        return {};
    auto notes = std::move(Frames().back());
    Frames().pop_back();
    return notes;
}

void MergeIntoTop(std::map<Database*, DatabaseChanges>&& notes)
{
    if (Frames().empty())
        return;
    auto& top = Frames().back();
    for (auto& [db, changes] : notes) {
        auto it = top.find(db);
        // Without an entry in the parent, the nested one moves over whole, counters included.
        // Otherwise the parent's older counters stay: 10 in the parent and 14 in the nested frame
        // leaves 10.
        if (it == top.end()) {
            top.emplace(db, std::move(changes));
            continue;
        }
        for (auto& [uid, state] : changes.before) {
            auto note = it->second.before.find(uid);
            if (note == it->second.before.end())
                it->second.before.emplace(uid, std::move(state));
            else
                MergeNote(note->second, std::move(state));
        }
    }
}

void Forget(Database* db)
{
    for (auto& frame : Frames())
        frame.erase(db);
}

}  // namespace Journal

}  // namespace host
