// A database of objects: a document or the session workspace. Each object has
// a UID and a class; its persistent implementations keep their state as the
// bytes they stream through IPMStream, which is what save, open, roll-back and
// undo work on.
#pragma once

#include "K2Types.h"

class IPMUnknown;
class IDFile;

class IDataBase {
public:
    virtual ~IDataBase() = default;
    // An interface of the object (AddRef'd), instantiating it when needed;
    // null for an unknown UID or an interface its class lacks.
    virtual IPMUnknown* Instantiate(UID uid, PMIID iid) = 0;
    virtual UID NewUID(ClassID cls) = 0;
    virtual void DeleteUID(UID uid) = 0;
    virtual bool IsValidUID(UID uid) const = 0;
    virtual ClassID GetClass(UID uid) const = 0;
    virtual UID GetRootUID() const = 0;
    virtual bool IsModified() const = 0;
    virtual void SetModified(bool modified) = 0;
    // The file the database was opened from or saved to; null when none.
    virtual const IDFile* GetSysFile() const = 0;
    // The second file reference: where the host keeps a document that has
    // no file of its own (an untitled document: a file of its name in the
    // host's temporary folder, written only when someone saves there); null
    // when none.
    virtual const IDFile* GetSecondFile() const { return nullptr; }
    // An object's persistent implementation is about to change.
    virtual void PreDirty(UID uid, ImplementationID impl) = 0;
    // Brackets a group of changes made outside a command (settings objects);
    // changes are recorded by PreDirty either way.
    virtual void BeginTransaction() {}
    virtual void EndTransaction() {}
};
