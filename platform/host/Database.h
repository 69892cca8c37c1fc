// The host's object store: a database maps UIDs to objects (a class and its
// interfaces). Every persistent implementation's state is the bytes it
// streams through IPMStream; the database keeps those bytes beside the live
// instances, and everything else is built on them:
//   - an object is instantiated on first use and reads its bytes then;
//   - PreDirty notes the state of the interface it is called for before its
//     first change inside the open journal frame (a command or a command
//     sequence); NewUID and DeleteUID note the object's whole state (a
//     deletion completes a partial note with the interfaces not noted yet,
//     which are unchanged since the frame began). An abort puts the noted
//     states back and a finished sequence becomes an undo step of each
//     database it changed;
//   - save writes every object's state, open reads them, revert puts the
//     file's states back in place.
//
// Invariants:
//   - An object's state is its class and, per interface, the implementation
//     and its bytes. Bytes of interfaces that have no live instance (a
//     plug-in that is not loaded) are kept as they are and saved again.
//   - Restoring a state never replaces a live object that can take the bytes
//     in place, so interface pointers held across an abort or undo stay
//     valid. Objects that are removed while referenced stay allocated (dead)
//     until the database goes; those nobody references are freed once an
//     abort, undo or redo has put the states back, so that a job that rolls
//     each record back does not keep every record's objects.
//   - UIDs are never reused; the next-UID counter is part of what an abort
//     restores, so an aborted sequence leaves the saved file byte-identical.
#pragma once

#include <array>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "PersistFields.h"
#include "platform/sdk/IDFile.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/PMString.h"

class HostObject;

namespace host {

struct StoredImpl {
    ImplementationID impl;
    std::vector<uchar> bytes;
    // Notes of the change journal may hold a copy of the state instead of
    // the bytes (PersistFields.h); states handed out and kept never do.
    std::shared_ptr<const StateCopy> copy;
    std::vector<uchar> Bytes() const { return copy ? copy->Bytes() : bytes; }
    friend bool operator==(const StoredImpl& a, const StoredImpl& b)
    {
        return a.impl == b.impl && (a.copy || b.copy ? a.Bytes() == b.Bytes() : a.bytes == b.bytes);
    }
};
using ObjectData = std::map<PMIID, StoredImpl>;   // by interface

struct ObjectState {
    bool exists = false;
    ClassID cls;
    ObjectData data;
    // Journal notes only: `data` holds the noted interfaces, not all; the
    // object's other interfaces are as they were.
    bool partial = false;
    friend bool operator==(const ObjectState& a, const ObjectState& b)
    {
        return a.exists == b.exists && a.partial == b.partial && (!a.exists || (a.cls == b.cls && a.data == b.data));
    }
};
// Adds a later note of an object to an earlier one of the same span: the
// earlier note of an interface is the one to go back to.
void MergeNote(ObjectState& earlier, ObjectState&& later);

// What a journal frame noted about one database: the states before the
// frame's first change of each object, and the counters.
struct DatabaseChanges {
    uint32 nextUID = 0;
    bool modified = false;
    std::map<UID, ObjectState> before;
};

class Database final : public IDataBase {
public:
    explicit Database(ClassID rootClass = kInvalidClass);
    ~Database() override;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // IDataBase
    IPMUnknown* Instantiate(UID uid, PMIID iid) override;
    UID NewUID(ClassID cls) override;
    void DeleteUID(UID uid) override;
    bool IsValidUID(UID uid) const override;
    ClassID GetClass(UID uid) const override;
    UID GetRootUID() const override { return fRoot; }
    bool IsModified() const override { return fModified; }
    void SetModified(bool modified) override { fModified = modified; }
    const IDFile* GetSysFile() const override { return fFile.IsEmpty() ? nullptr : &fFile; }
    const IDFile* GetSecondFile() const override { return fSecondFile.IsEmpty() ? nullptr : &fSecondFile; }
    void PreDirty(UID uid, ImplementationID impl) override;
    void BeginTransaction() override { ++fTransactions; }
    void EndTransaction() override { if (fTransactions > 0) --fTransactions; }

    // Host side.
    void SetRootUID(UID uid) { fRoot = uid; }
    // Off while the host builds a new document: its first objects are not
    // changes anyone can abort or undo.
    void SetJournaling(bool on) { fJournaling = on; }
    void SetSysFile(const IDFile& file) { fFile = file; }
    void SetSecondFile(const IDFile& file) { fSecondFile = file; }   // empty: none
    std::vector<UID> UIDs() const;   // ascending
    uint32 GetNextUID() const { return fNextUID; }
    void SetNextUID(uint32 next) { fNextUID = next; }

    // The version of the page order (the spread list and the spreads' pages
    // layers), which caches of the page list compare. The model moves it when
    // it changes that order; every restore moves it too, since an abort, an
    // undo or an open may change anything.
    uint64 PageOrderVersion() const { return fPageOrder; }
    void PageOrderChanged() { ++fPageOrder; }
    // Moves whenever a state is put back (abort, undo, redo, open, revert):
    // an index an implementation keeps over its own state is current while
    // this has not moved and the implementation kept it up to date.
    uint64 RestoreCount() const { return fRestores; }
    // Moves with every change noted (a new, deleted or pre-dirtied object)
    // and every restore: lists computed over the whole database are
    // current while it has not moved.
    uint64 ChangeCount() const { return fChanges + fRestores; }
    // Tells this database from every other, one made later at the same
    // address too.
    uint64 Serial() const { return fSerial; }

    // The object's state now: its kept bytes with every live persistent
    // instance streamed over them.
    ObjectState CaptureState(UID uid);
    // Makes the object's state exactly `state` (creating or removing it).
    void RestoreState(UID uid, const ObjectState& state);
    // Replaces the whole contents (open, revert): every object not in
    // `objects` goes, every other gets its state in place.
    void ReplaceContents(const std::map<UID, ObjectState>& objects, UID root, uint32 nextUID);

    // Undo history: finished changes, newest last.
    struct UndoStep {
        PMString name;
        DatabaseChanges before;
        DatabaseChanges after;   // filled when the step is undone
    };
    void PushUndoStep(PMString name, DatabaseChanges before, bool mergeWithPrevious);
    bool CanUndo() const { return !fUndo.empty(); }
    bool CanRedo() const { return !fRedo.empty(); }
    PMString UndoName() const { return fUndo.empty() ? PMString() : fUndo.back().name; }
    PMString RedoName() const { return fRedo.empty() ? PMString() : fRedo.back().name; }
    bool Undo();
    bool Redo();
    void ClearHistory() { fUndo.clear(); fRedo.clear(); }
    static constexpr size_t kMaxUndoSteps = 100;

    // Puts back the noted states of a journal frame (abort), noting nothing.
    void Restore(const DatabaseChanges& changes);

private:
    struct Object {
        ClassID cls;
        HostObject* boss = nullptr;   // live instances, made on first use
        ObjectData kept;              // bytes of interfaces without a live instance
    };
    HostObject* Boss(UID uid, Object& obj);
    // The object of a UID, null when there is none. Callers ask about the
    // same few objects again and again (a frame, its story, their parents),
    // so the latest found are kept by UID; removing an object forgets it.
    Object* Find(UID uid) const
    {
        const Found& f = fFound[uid % kFoundSlots];
        if (uid != kInvalidUID && uid == f.uid)
            return f.object;
        return FindAndKeep(uid);
    }
    Object* FindAndKeep(UID uid) const;
    void Forget(UID uid)
    {
        Found& f = fFound[uid % kFoundSlots];
        if (f.uid == uid)
            f = Found{};
    }
    void Kill(HostObject* boss);
    // Frees the removed objects nobody references any more.
    void FreeUnreferenced();
    void NoteBeforeChange(UID uid);
    // The note of one interface (PreDirty); the whole object when `impl` is
    // none of its live persistent implementations.
    void NoteInterfaceBeforeChange(UID uid, ImplementationID impl);
    void RestorePartial(UID uid, const ObjectState& state);
    // The state as the journal notes it: live persistent instances whose
    // implementation has a copier as copies, the rest as bytes.
    ObjectState Note(UID uid, bool copies);
    DatabaseChanges Capture(const std::vector<UID>& uids);

    std::unordered_map<UID, Object> fObjects;   // every look-up goes here: hashed, not a tree
    // Find's latest answers, one a slot (elements never move).
    struct Found {
        UID uid = kInvalidUID;
        Object* object = nullptr;
    };
    static constexpr size_t kFoundSlots = 64;
    mutable std::array<Found, kFoundSlots> fFound{};
    std::vector<HostObject*> fDead;
    UID fRoot = kInvalidUID;
    uint32 fNextUID = 1;
    bool fModified = false;
    int32 fTransactions = 0;
    bool fJournaling = true;
    bool fLoading = false;   // instances are reading their bytes: not changes
    IDFile fFile;
    IDFile fSecondFile;
    uint64 fPageOrder = 0;
    uint64 fRestores = 0;
    uint64 fChanges = 0;
    uint64 fSerial;
    std::deque<UndoStep> fUndo, fRedo;   // the oldest step goes at the cap
};

// The change journal: a stack of frames, one per open command and command
// sequence, shared by every database (a sequence may change several).
namespace Journal {
void Push();
bool IsRecording();
int32 Depth();
// The top frame's notes for one database, null when none.
DatabaseChanges* Top(Database* db, bool create);
// Pops the top frame: its notes by database.
std::map<Database*, DatabaseChanges> Pop();
// Adds notes to the (new) top frame where it has none of its own: a nested
// frame that finished well hands its notes to its parent.
void MergeIntoTop(std::map<Database*, DatabaseChanges>&& notes);
// A database that goes away leaves every frame.
void Forget(Database* db);
}

}  // namespace host
