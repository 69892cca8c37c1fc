// The per-plug-in skeleton families that every deliverable instantiates with
// its own class prefix and IDs: a settings blob on the session workspace
// (PluginAppPrefs), two small values and a blob on a document's workspace
// (PluginDocPrefs), a page item's tag record (PluginFrameTagData and its
// persistent twin), the undoable command that copies a tag record onto page
// items (PluginFrameTagSetDataCmd), the receiver on the module bus
// (PluginModule), the start-up service (PluginStartupShutdown) and the idle
// task (PluginIdleTask). The frame-slug script provider family is in
// FrameSlugScriptProvider.h, the document-watch families in
// DocWatchFamilies.h. Written once here; a deliverable registers the templates
// under its own implementation IDs (CREATE_PMINTERFACE in its own files).
//
// Invariants:
//  - a settings blob of size -1 is "no blob"; a tag record's blob size is the
//    size of the block held, 0 when none is held;
//  - a block handed to SetData or SetAll belongs to the object from then on;
//    SetPrefsData and SetSettingsData copy and leave the caller its block;
//    every block a getter answers (except GetData) is the caller's;
//  - a length read back from a stream is checked before it is used: a
//    negative length (other than -1 for the settings) or one beyond the
//    stream's end leaves no blob and the stream in an error state;
//  - persistent setters mark the object dirty only when the value changes.
#pragma once

#include <cstring>

#include "common/BlockStream.h"
#include "common/ModuleBus.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CIdleTask.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/Command.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IPMStream.h"
#include "platform/sdk/IStartupShutdownService.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ISubject.h"
#include "platform/sdk/IWorkspace.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/PMString.h"

// ---- Interfaces (one C++ shape, each deliverable's own interface IDs) --------

class IPluginAppPrefs : public IPMUnknown {
public:
    // A copy of the block (none: no blob, size -1); the caller keeps its own.
    virtual void SetPrefsData(Ptr block) = 0;
    // A new copy for the caller; null without a blob or memory.
    virtual Ptr GetPrefsData() const = 0;
};

class IPluginDocPrefs : public IPMUnknown {
public:
    virtual int16 GetValueA() const = 0;
    virtual void SetValueA(int16 value) = 0;
    virtual int16 GetValueB() const = 0;
    virtual void SetValueB(int16 value) = 0;
    virtual Ptr GetSettingsData() const = 0;
    virtual void SetSettingsData(Ptr block) = 0;
};

class IPluginFrameTagData : public IPMUnknown {
public:
    virtual void SetTagName(const PMString& name) = 0;
    virtual const PMString& GetTagName() const = 0;
    virtual const PMString& GetString1() const = 0;
    virtual void SetString1(const PMString& s) = 0;
    virtual const PMString& GetString2() const = 0;
    virtual void SetString2(const PMString& s) = 0;
    virtual const PMString& GetString3() const = 0;
    virtual void SetString3(const PMString& s) = 0;
    virtual const PMString& GetString4() const = 0;
    virtual void SetString4(const PMString& s) = 0;
    // "<" 1 "_" 2 "_" 3 "_" 4 ">", rebuilt on each call.
    virtual const PMString& GetAsText() = 0;
    virtual int32 SetFlags(const int32& flags) = 0;
    virtual const int32& GetFlags() const = 0;
    virtual int32 GetDataSize() const = 0;
    // The held block, lent.
    virtual Ptr GetData() const = 0;
    // A new copy for the caller; null without a block or memory.
    virtual Ptr CopyData() const = 0;
    // Takes the block over (null: none).
    virtual void SetData(Ptr block) = 0;
    virtual void SetAll(const PMString& s1, const PMString& s2, const PMString& s3, const PMString& s4,
                        const int32& flags, Ptr block) = 0;
};

namespace plugin_families {

// A new block with a copy of count bytes; null when memory is short.
inline Ptr CopyBlock(const void* bytes, int32 count)
{
    Ptr copy = NewPtr(Size(count > 0 ? count : 0));
    if (copy && count > 0)
        std::memcpy(copy, bytes, size_t(count));
    return copy;
}

inline IDataBase* SessionWorkspaceDataBase()
{
    ISession* session = GetExecutionContextSession();
    if (!session)
        return nullptr;
    InterfacePtr<IWorkspace> workspace(session->QueryWorkspace());
    return workspace ? workspace->GetDataBase() : nullptr;
}

// The settings blob shared by the two settings classes: size -1 is no blob.
struct SettingsBlob {
    int32 size = -1;
    Ptr block = nullptr;

    ~SettingsBlob()
    {
        if (block)
            DisposePtr(block);
    }
    Ptr Copy() const { return block && size != -1 ? CopyBlock(block, size) : nullptr; }
    // Replaces the blob by a copy of the given block (none: an empty block and
    // size -1). When the copy cannot be had no blob is left.
    void Assign(Ptr given)
    {
        if (block)
            DisposePtr(block);
        block = nullptr;
        size = -1;
        const Size n = given ? GetPtrSize(given) : 0;
        block = NewPtr(n);
        if (block && given) {
            std::memcpy(block, given, size_t(n));
            size = int32(n);
        }
    }
    // Writing stores the size as it stands, so "no blob" (-1) reads back as
    // such even though an empty block is held for it.
    void ReadWrite(IPMStream* s)
    {
        if (s->IsWriting()) {
            int32 n = block ? size : -1;
            s->XferInt32(n);
            if (n > 0)
                s->XferByte(reinterpret_cast<uchar*>(block), n);
            return;
        }
        size = XferCountedBlock(s, &block, -1);
    }
};

// The change of a setter, inside a transaction of the database; nothing
// without one.
template <class Object, class Change>
void InTransaction(IDataBase* db, const Object* object, Change change)
{
    if (!db)
        return;
    db->BeginTransaction();
    hostsdk::PreDirty(object);
    change();
    db->EndTransaction();
}

}  // namespace plugin_families

// ---- PluginAppPrefs --------------------------------------------------------------

class PluginAppPrefs : public CPMUnknown<IPluginAppPrefs> {
public:
    explicit PluginAppPrefs(IPMUnknown* boss) : CPMUnknown<IPluginAppPrefs>(boss) {}

    void SetPrefsData(Ptr block) override
    {
        plugin_families::InTransaction(plugin_families::SessionWorkspaceDataBase(), this,
                                       [&] { fBlob.Assign(block); });
    }
    Ptr GetPrefsData() const override { return fBlob.Copy(); }
    void ReadWrite(IPMStream* s, ImplementationID) { fBlob.ReadWrite(s); }

private:
    plugin_families::SettingsBlob fBlob;
};

// ---- PluginDocPrefs ----------------------------------------------------------------

class PluginDocPrefs : public CPMUnknown<IPluginDocPrefs> {
public:
    explicit PluginDocPrefs(IPMUnknown* boss) : CPMUnknown<IPluginDocPrefs>(boss) {}

    int16 GetValueA() const override { return fValueA; }
    void SetValueA(int16 value) override { SetValue(fValueA, value); }
    int16 GetValueB() const override { return fValueB; }
    void SetValueB(int16 value) override { SetValue(fValueB, value); }
    Ptr GetSettingsData() const override { return fBlob.Copy(); }
    void SetSettingsData(Ptr block) override
    {
        plugin_families::InTransaction(::GetDataBase(this), this, [&] { fBlob.Assign(block); });
    }
    void ReadWrite(IPMStream* s, ImplementationID)
    {
        s->XferInt16(fValueA);
        s->XferInt16(fValueB);
        fBlob.ReadWrite(s);
    }

private:
    void SetValue(int16& field, int16 value)
    {
        if (field == value)
            return;
        plugin_families::InTransaction(plugin_families::SessionWorkspaceDataBase(), this, [&] { field = value; });
    }

    int16 fValueA = 0;
    int16 fValueB = 1;
    plugin_families::SettingsBlob fBlob;
};

// ---- PluginFrameTagData / PluginFrameTagDataPersist ----------------------------------

template <bool kPersistent>
class PluginFrameTagDataImpl : public CPMUnknown<IPluginFrameTagData> {
public:
    explicit PluginFrameTagDataImpl(IPMUnknown* boss) : CPMUnknown<IPluginFrameTagData>(boss) {}
    ~PluginFrameTagDataImpl() override
    {
        if (fBlob)
            DisposePtr(fBlob);
    }

    void SetTagName(const PMString& name) override
    {
        if (&name == &fTagName || (kPersistent && name == fTagName))
            return;
        Dirty();
        fTagName = name;
        if (kPersistent)
            fTagName.SetTranslatable(false);
    }
    const PMString& GetTagName() const override { return fTagName; }
    const PMString& GetString1() const override { return fStrings[0]; }
    void SetString1(const PMString& s) override { SetString(0, s); }
    const PMString& GetString2() const override { return fStrings[1]; }
    void SetString2(const PMString& s) override { SetString(1, s); }
    const PMString& GetString3() const override { return fStrings[2]; }
    void SetString3(const PMString& s) override { SetString(2, s); }
    const PMString& GetString4() const override { return fStrings[3]; }
    void SetString4(const PMString& s) override { SetString(3, s); }
    const PMString& GetAsText() override
    {
        fText.Clear();
        fText.Append("<");
        for (int i = 0; i < 4; ++i) {
            if (i > 0)
                fText.Append("_");
            fText.Append(fStrings[i]);
        }
        fText.Append(">");
        return fText;
    }
    int32 SetFlags(const int32& flags) override
    {
        if (flags != fFlags) {
            Dirty();
            fFlags = flags;
        }
        return fFlags;
    }
    const int32& GetFlags() const override { return fFlags; }
    int32 GetDataSize() const override { return fBlobSize; }
    Ptr GetData() const override { return fBlob; }
    Ptr CopyData() const override { return fBlob ? plugin_families::CopyBlock(fBlob, fBlobSize) : nullptr; }
    void SetData(Ptr block) override
    {
        if (kPersistent)
            PreDirty();
        Take(block);
    }
    void SetAll(const PMString& s1, const PMString& s2, const PMString& s3, const PMString& s4, const int32& flags,
                Ptr block) override
    {
        if (kPersistent && s1 == fStrings[0] && s2 == fStrings[1] && s3 == fStrings[2] && s4 == fStrings[3] &&
            flags == fFlags && block == fBlob)
            return;
        Dirty();
        const PMString given[4] = {s1, s2, s3, s4};   // the arguments may be our own strings
        for (int i = 0; i < 4; ++i)
            fStrings[i] = given[i];
        fFlags = flags;
        Take(block);
    }

    // Flags, the four strings, the blob size and its bytes; the tag name and
    // the text form are not stored.
    void ReadWrite(IPMStream* s, ImplementationID)
    {
        s->XferInt32(fFlags);
        for (PMString& str : fStrings)
            str.ReadWrite(s);
        const int32 size = XferCountedBlock(s, &fBlob, 0);
        fBlobSize = fBlob ? size : 0;
    }

private:
    void Dirty()
    {
        if (kPersistent)
            PreDirty();
    }
    void SetString(int i, const PMString& s)
    {
        if (&s == &fStrings[i] || (kPersistent && s == fStrings[i]))
            return;
        Dirty();
        fStrings[i] = s;
    }
    void Take(Ptr block)
    {
        if (block != fBlob && fBlob)
            DisposePtr(fBlob);
        fBlob = block;
        fBlobSize = block ? int32(GetPtrSize(block)) : 0;
    }

    PMString fTagName;
    int32 fFlags = 0;
    PMString fStrings[4];
    int32 fBlobSize = 0;
    Ptr fBlob = nullptr;
    PMString fText;
};

using PluginFrameTagData = PluginFrameTagDataImpl<false>;
using PluginFrameTagDataPersist = PluginFrameTagDataImpl<true>;

// ---- PluginFrameTagSetDataCmd --------------------------------------------------------
// IDs is the deliverable's: static PMIID FrameTagDataIID() (queried on the
// command's own object and on each item) and static const char* NameKey().

template <class IDs>
class PluginFrameTagSetDataCmd : public Command {
public:
    explicit PluginFrameTagSetDataCmd(IPMUnknown* boss) : Command(boss) {}
    ~PluginFrameTagSetDataCmd() override = default;

protected:
    bool16 LowMemIsOK() const override { return 0; }

    void DoExecute() override
    {
        InterfacePtr<IPluginFrameTagData> record(this, IDs::FrameTagDataIID());
        if (fItemList.IsEmpty() || !record)
            return ErrorUtils::PMSetGlobalErrorCode(kFailure);
        IDataBase* db = fItemList.GetDataBase();
        for (UID uid : fItemList) {
            InterfacePtr<IPluginFrameTagData> tag(db, uid, IDs::FrameTagDataIID());
            if (!tag)
                continue;
            // Each item gets its own copy; one that cannot be made would drop
            // the item's blob without a word, so the command fails instead.
            Ptr copy = record->CopyData();
            if (record->GetData() && !copy)
                return ErrorUtils::PMSetGlobalErrorCode(kOutOfMemoryError);
            tag->SetAll(record->GetString1(), record->GetString2(), record->GetString3(), record->GetString4(),
                        record->GetFlags(), copy);
        }
    }

    void DoNotify() override
    {
        if (fItemList.IsEmpty())
            return;
        const UIDRef first = fItemList.GetRef(0);
        if (!InterfacePtr<IPluginFrameTagData>(first, IDs::FrameTagDataIID()))
            return;
        const ClassID change = hostsdk::GetClass(this);
        if (InterfacePtr<ISubject> subject{first, IID_ISUBJECT})
            subject->ModelChange(change, IDs::FrameTagDataIID(), this);
        if (InterfacePtr<IPMUnknown>(first, IID_IHIERARCHY))
            if (InterfacePtr<ISubject> docSubject{first.db, first.db->GetRootUID(), IID_ISUBJECT})
                docSubject->ModelChange(change, IDs::FrameTagDataIID(), this);
    }

    PMString* CreateName() override
    {
        auto* name = new PMString(IDs::NameKey());
        name->SetTranslatable(true);
        return name;
    }
};

// ---- PluginModule ---------------------------------------------------------------------
// Dispatch is the deliverable's message dispatcher.

template <int32 (*Dispatch)(ModuleMessage*)>
class PluginModule : public CPMUnknown<IModuleInterface> {
public:
    explicit PluginModule(IPMUnknown* boss) : CPMUnknown<IModuleInterface>(boss) {}
    void HandleModuleMessage(ModuleMessage* message) override
    {
        if (message)
            Dispatch(message);
    }
};

// ---- PluginStartupShutdown --------------------------------------------------------------
// The member's own steps: Up after all plug-ins are loaded, Down before they
// are unloaded.

template <void (*Up)(), void (*Down)()>
class PluginStartupShutdown : public CPMUnknown<IStartupShutdownService> {
public:
    explicit PluginStartupShutdown(IPMUnknown* boss) : CPMUnknown<IStartupShutdownService>(boss) {}
    void Startup() override { Up(); }
    void Shutdown() override { Down(); }
};

// ---- PluginIdleTask ---------------------------------------------------------------------
// Step answers the milliseconds until the next call; NameKey the task's
// translatable name key. The task lives on the session under the member's
// own interface ID; the member's start-up installs it, its shut-down
// uninstalls it.

template <uint32 (*Step)(), const char* (*NameKey)()>
class PluginIdleTask : public CIdleTask {
public:
    explicit PluginIdleTask(IPMUnknown* boss) : CIdleTask(boss) {}
    uint32 RunTask(uint32, void*) override { return Step(); }
    const char* TaskName() override { return NameKey(); }
};
