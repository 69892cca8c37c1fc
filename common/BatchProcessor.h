// The batch processor: runs one piece of work over a list of document files,
// one file after the other, for the one plug-in that owns it. Each Step of
// the owner's idle task moves a small state machine: open the file, hand the
// open document to the item callback, close it, move on. Opening and closing
// finish in the host's document signals, so the machine waits in between
// until a responder calls OnDocumentSignal.
//
// The code lives here once. Each plug-in that carries a processor compiles
// it in with a traits type of its own: the interface it answers under, its
// progress keys, and whether it tells the engine's document watch which file
// it is opening (the main plug-in's copy does; the scripting plug-in's has no
// tracked-file calls and no responder). All state is module-level, one
// batch per plug-in: the traits type makes each copy's state its own.
//
//   Start ─► 0 init ─► 1 open ──(file opens)──► 2 opening ─(opened)─► 3 process
//                      ▲   └──(no file, or cancelled)──────────────────┘  │
//                      │                                                  ▼
//          7 next ◄─(closed)─ 6 closing ◄─(document)─ 5 close ◄─ 4 processing
//            │                                          └─(none)──► 7
//            └─(last entry done, or an empty list)─► 8 finished ─► index -1
//
// Step performs every edge but the three the responder moves: 2 → 3 on the
// document's open signal, 4 → 5 on its save signals and 6 → 7 on its close
// signal. Only signals for the current entry's file or document count; a
// stopped machine (state -1) ignores them all.
#pragma once

#include <memory>
#include <vector>

#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/FileUtils.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IDFile.h"
#include "platform/sdk/IPMUnknown.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/SDKLayoutHelper.h"
#include "platform/sdk/UIDRef.h"

// The item callback; the processor owns the one it is given.
class IBatchItemCallback {
public:
    virtual ~IBatchItemCallback() = default;
    // document is kInvalidUID (and database null) for an entry that was not
    // opened. Answers an error code that Step hands on.
    virtual int32 ProcessItem(const IDFile& file, IDataBase* database, UID document, bool16 isLast,
                              int16* cancel) = 0;
};

// The processor's interface: slots 3 to 21, then the server's way to fill
// the list (there is no interactive selection on a server).
class IBatchProcessor : public IPMUnknown {
public:
    virtual int32 SetOwner(int32 owner, const PMString& name) = 0;                              // 3
    virtual int32 ClearOwner(int32 owner) = 0;                                                  // 4
    virtual bool16 IsOwner(int32 owner) = 0;                                                    // 5
    virtual int32 QueryAvailable(int32* out) = 0;                                               // 6
    virtual int32 GetOwner(int32* owner, PMString* name) = 0;                                   // 7
    virtual int32 GetOwnerName(PMString* name) = 0;                                             // 8
    virtual int32 GetItemCount(int32 owner, int32* count) = 0;                                  // 9
    virtual int32 GetItem(int32 owner, int32 index, int16* processed, IDFile* file) = 0;        // 10
    virtual int32 GetItemName(int32 owner, int32 index, PMString* name) = 0;                    // 11
    virtual int32 GetItemFile(int32 owner, int32 index, IDFile* file) = 0;                      // 12
    virtual int32 GetCurrentIndex(int32 owner, int32* index) = 0;                               // 13
    virtual int32 GetCurrentItemName(int32 owner, PMString* name) = 0;                          // 14
    virtual int32 GetCurrentItemFile(int32 owner, IDFile* file) = 0;                            // 15
    virtual int32 SelectItems(int32 owner, const PMString& title, int32 options) = 0;           // 16
    virtual int32 ClearItems(int32 owner) = 0;                                                  // 17
    virtual int32 Start(int32 owner, int16 openWindow, int16 showProgress, IBatchItemCallback* callback) = 0;
    virtual int32 Step(int32 owner, int16* running) = 0;                                        // 19
    virtual int32 Stop(int32 owner, int16 releaseCallback, int16* cancelled) = 0;               // 20
    virtual bool16 IsRunning(int32 owner) = 0;                                                  // 21
    // Appends a file to the list; answers 0.
    virtual int32 AddItem(int32 owner, const IDFile& file) = 0;
};

namespace batch {

// state
constexpr int32 kStopped = -1;
constexpr int32 kInit = 0;
constexpr int32 kOpenItem = 1;
constexpr int32 kOpening = 2;
constexpr int32 kProcessItem = 3;
constexpr int32 kProcessing = 4;
constexpr int32 kCloseItem = 5;
constexpr int32 kClosing = 6;
constexpr int32 kNextItem = 7;
constexpr int32 kFinished = 8;

// The progress hook: text, percent (-1 closes), show flag, the cancel flag.
using ProgressHook = int32 (*)(const PMString& text, int32 percent, int16 show, int16* cancel);
inline int32 IgnoreBatchProgress(const PMString&, int32, int16, int16*) { return 0; }
// Hears every state the machine enters (tests follow the machine with it).
using StateHook = void (*)(int32 state);

struct Entry {
    int16 processed = 0;
    IDFile file;
};

struct State {
    int32 ownerID = 0;
    PMString ownerName;
    std::vector<Entry> entries;
    int32 index = -1;
    int32 state = kStopped;
    int32 current = -1;          // the entry being worked on; -1 none
    UIDRef currentDocument;
    int16 cancelFlag = 0;
    int32 percent = 0;
    int16 openWindow = 0;
    int16 showProgress = 0;
    std::unique_ptr<IBatchItemCallback> callback;
    ProgressHook progress = &IgnoreBatchProgress;
    StateHook stateHook = nullptr;
};

// Traits: using Interface; static constexpr const char* kOpeningKey,
// kProcessingKey, kClosingKey, kCompletedKey, kSkippedKey; static constexpr
// bool kHasResponder (a copy without one moves on when the host's open and
// close return); static void TrackFile(const IDFile&) and static void
// ClearTrackedFile() (no-ops for a copy without tracked-file calls).
template <class Traits>
class Processor : public CPMUnknown<typename Traits::Interface> {
public:
    explicit Processor(IPMUnknown* boss) : CPMUnknown<typename Traits::Interface>(boss) {}

    static State& Get()
    {
        static State state;
        return state;
    }

    // The responder's edges: 3599 → 3, 3601/3603 → 5, 3610 → 7, for the
    // current entry's file or document only.
    static void OnDocumentSignal(ServiceID signal, const UIDRef& document, const IDFile& file)
    {
        State& s = Get();
        if (s.state == kStopped || s.current < 0 || s.current >= int32(s.entries.size()))
            return;
        const bool ours = (s.currentDocument.db && document == s.currentDocument) ||
                          (!file.IsEmpty() && file == s.entries[size_t(s.current)].file);
        if (!ours)
            return;
        switch (signal.Get()) {
        case kAfterOpenDocSignalResponderService.Get():
            Enter(kProcessItem);
            break;
        case kAfterSaveDocSignalResponderService.Get():
        case kAfterSaveAsDocSignalResponderService.Get():
            Enter(kCloseItem);
            break;
        case kAfterCloseDocSignalResponderService.Get():
            Enter(kNextItem);
            break;
        default:
            break;
        }
    }

    int32 SetOwner(int32 owner, const PMString& name) override
    {
        Get().ownerID = owner;
        Get().ownerName = name;
        return 0;
    }
    // The argument is not compared: whoever clears, clears.
    int32 ClearOwner(int32) override
    {
        Get().ownerID = 0;
        Get().ownerName.Clear();
        return 0;
    }
    bool16 IsOwner(int32 owner) override { return owner == Get().ownerID; }
    int32 QueryAvailable(int32* out) override
    {
        if (out)
            *out = 1;
        return 0;
    }
    int32 GetOwner(int32* owner, PMString* name) override
    {
        if (owner)
            *owner = Get().ownerID;
        if (name)
            *name = Get().ownerName;
        return 0;
    }
    int32 GetOwnerName(PMString* name) override
    {
        if (name)
            *name = Get().ownerName;
        return 0;
    }
    int32 GetItemCount(int32, int32* count) override
    {
        if (count)
            *count = int32(Get().entries.size());
        return 0;
    }
    int32 GetItem(int32, int32 index, int16* processed, IDFile* file) override
    {
        const Entry* e = At(index);
        if (!e)
            return 1;
        if (processed)
            *processed = e->processed;
        if (file)
            *file = e->file;
        return 0;
    }
    int32 GetItemName(int32, int32 index, PMString* name) override
    {
        const Entry* e = At(index);
        if (!e)
            return 1;
        if (name)
            *name = FileUtils::GetFileName(e->file);
        return 0;
    }
    int32 GetItemFile(int32, int32 index, IDFile* file) override
    {
        const Entry* e = At(index);
        if (!e)
            return 1;
        if (file)
            *file = e->file;
        return 0;
    }
    int32 GetCurrentIndex(int32, int32* index) override
    {
        if (index)
            *index = Get().index;
        return 1;
    }
    int32 GetCurrentItemName(int32, PMString* name) override
    {
        const State& s = Get();
        if (name && s.current >= 0 && At(s.index))
            *name = FileUtils::GetFileName(s.entries[size_t(s.current)].file);
        return 1;
    }
    int32 GetCurrentItemFile(int32, IDFile* file) override
    {
        const Entry* e = At(Get().index);
        if (!e)
            return 1;
        if (file)
            *file = e->file;
        return 0;
    }
    // Nobody can choose files on a server.
    int32 SelectItems(int32, const PMString&, int32) override { return 0; }
    int32 ClearItems(int32) override
    {
        Get().entries.clear();
        Get().current = -1;
        return 0;
    }
    int32 AddItem(int32, const IDFile& file) override
    {
        Get().entries.push_back(Entry{0, file});
        return 0;
    }

    int32 Start(int32 owner, int16 openWindow, int16 showProgress, IBatchItemCallback* callback) override
    {
        State& s = Get();
        if (owner != s.ownerID) {
            delete callback;   // ours once given, even when refused
            return 0;
        }
        s.openWindow = openWindow;
        s.showProgress = showProgress;
        if (callback)
            s.callback.reset(callback);
        s.cancelFlag = 0;
        s.percent = 0;
        Enter(kInit);
        Report(PMString(), 0);
        return 0;
    }

    int32 Step(int32 owner, int16* running) override
    {
        State& s = Get();
        int32 result = 0;
        switch (s.state) {
        case kInit:
            for (Entry& e : s.entries)
                e.processed = 0;
            s.index = 0;
            Enter(kOpenItem);
            break;
        case kOpenItem:
            result = OpenItem();
            break;
        case kProcessItem: {
            Enter(kProcessing);
            Entry& e = s.entries[size_t(s.current)];
            Report(Keyed(Traits::kProcessingKey, e.file), s.percent);
            if (s.callback) {
                const IDFile file = e.file;
                result = s.callback->ProcessItem(file, s.currentDocument.db, s.currentDocument.uid,
                                                 s.index + 1 == int32(s.entries.size()), &s.cancelFlag);
            }
            s.entries[size_t(s.current)].processed = 1;
            Enter(kCloseItem);
            break;
        }
        case kCloseItem: {
            Report(Keyed(Traits::kClosingKey, s.entries[size_t(s.current)].file), s.percent);
            if (s.currentDocument.db) {
                Enter(kClosing);
                SDKLayoutHelper helper;
                result = helper.CloseDocument(s.currentDocument, 0, 0, 0, 1);
                // A close the host refused leaves the document open; the
                // batch goes on without it rather than wait for ever. A copy
                // without a responder knows the close is done on return.
                if ((result != kSuccess || !Traits::kHasResponder) && s.state == kClosing)
                    Enter(kNextItem);
            } else {
                Enter(kNextItem);
            }
            break;
        }
        case kNextItem: {
            const IDFile finished = s.entries[size_t(s.current)].file;
            const bool opened = s.currentDocument.db != nullptr;
            s.currentDocument = UIDRef();
            ++s.index;
            int32 done = 0;
            for (const Entry& e : s.entries)
                done += e.processed;
            s.percent = s.entries.empty() ? 100 : done * 100 / int32(s.entries.size());
            Report(Keyed(opened ? Traits::kCompletedKey : Traits::kSkippedKey, finished), s.percent);
            Enter(s.index >= int32(s.entries.size()) ? kFinished : kOpenItem);
            break;
        }
        case kFinished:
            s.index = -1;
            s.current = -1;
            break;
        default:   // the waiting states and kStopped
            break;
        }
        if (running)
            *running = s.index != -1 && owner == s.ownerID ? 1 : 0;
        return result;
    }

    int32 Stop(int32, int16 releaseCallback, int16* cancelled) override
    {
        State& s = Get();
        Report(PMString(), -1);
        if (cancelled)
            *cancelled = s.cancelFlag;
        s.index = -1;
        if (releaseCallback) {
            s.callback.reset();
            Enter(kStopped);
        }
        return 0;
    }

    bool16 IsRunning(int32 owner) override { return Get().index != -1 && owner == Get().ownerID; }

private:
    static void Enter(int32 state)
    {
        const bool changed = Get().state != state;
        Get().state = state;
        if (changed && Get().stateHook)
            Get().stateHook(state);
    }

    static const Entry* At(int32 index)
    {
        const State& s = Get();
        return index >= 0 && index < int32(s.entries.size()) ? &s.entries[size_t(index)] : nullptr;
    }

    // The translated key with the file's name appended untranslated.
    static PMString Keyed(const char* key, const IDFile& file)
    {
        PMString text(key);
        text.Translate();
        text.Append(FileUtils::GetFileName(file));
        text.SetTranslatable(false);
        return text;
    }

    static void Report(const PMString& text, int32 percent)
    {
        State& s = Get();
        s.progress(text, percent, s.showProgress, &s.cancelFlag);
    }

    static int32 OpenItem()
    {
        State& s = Get();
        // An empty list (or one run out) ends the batch at once instead of
        // leaving the owner to poll a machine that waits for nothing.
        if (s.index >= int32(s.entries.size())) {
            Enter(kFinished);
            return 0;
        }
        s.current = s.index;
        s.currentDocument = UIDRef();
        const IDFile file = s.entries[size_t(s.current)].file;
        Report(Keyed(Traits::kOpeningKey, file), s.percent);
        if (s.cancelFlag) {
            Enter(kProcessItem);
            return 0;
        }
        Enter(kOpening);
        Traits::TrackFile(file);
        SDKLayoutHelper helper;
        const UIDRef document = helper.OpenDocument(file, 0);
        if (!document.db || document.uid == kInvalidUID) {
            Enter(kProcessItem);
            Traits::ClearTrackedFile();
            return 0;
        }
        s.currentDocument = document;
        // A copy without a responder hears no open signal: the open has
        // finished when the helper returns.
        if (!Traits::kHasResponder && s.state == kOpening)
            Enter(kProcessItem);
        if (s.openWindow)
            return helper.OpenLayoutWindow(document);
        return 0;
    }
};

}  // namespace batch
