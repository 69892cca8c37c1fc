// A plug-in's shell: the skeleton families it uses (PluginFamilies.h,
// DocWatchFamilies.h, FrameSlugScriptProvider.h) under its own IDs, the rows
// they take in its class table, and the entry GetPlugIn that hands the table
// to the host. A plug-in fills one PluginShellIdentity (its names, its IDs,
// its start-up, module, idle and document-watch steps) and names it in
// VDP_PLUGIN_SHELL at file scope; what has no family of its own goes in
// defineOwnClasses. The output drivers keep their own shell
// (drivers/framework/DriverShell.cpp).
//
// Invariants:
//  - a part is in the shell only when its IDs are given (a zero
//    implementation ID leaves the part out), so a plug-in names only what it
//    has;
//  - the identity is a constant, so the registrations, which run while the
//    library loads, may read it;
//  - the shell's classes and add-ins come first in the class table, then
//    the plug-in's own, then its scripting table and its strings.
#pragma once

#include <span>
#include <vector>

#include "common/DocWatchFamilies.h"
#include "common/FrameSlugScriptProvider.h"
#include "common/PluginFamilies.h"
#include "platform/sdk/CErrorStringService.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IK2ServiceProvider.h"
#include "platform/sdk/IPlugIn.h"
#include "platform/sdk/ScriptPublishing.h"

struct PluginShellIdentity {
    const char* plugInName;
    PluginID prefix;

    // The start-up service. Without up and down the plug-in registers a
    // service of its own under impl.
    struct StartUp {
        ClassID boss = kInvalidClass;
        ImplementationID impl = kInvalidImpl;
        void (*up)() = nullptr;
        void (*down)() = nullptr;
    } startUp;

    // The receiver on the module bus, on the session.
    struct Module {
        PMIID iid = kInvalidInterfaceID;
        ImplementationID impl = kInvalidImpl;
        int32 (*dispatch)(ModuleMessage*) = nullptr;
    } module;

    // The idle task, on the session; the plug-in's start-up installs it.
    struct IdleTask {
        PMIID iid = kInvalidInterfaceID;
        ImplementationID impl = kInvalidImpl;
        uint32 (*step)() = nullptr;
        const char* (*nameKey)() = nullptr;
    } idleTask;

    // The settings blob on the session workspace and the document
    // preferences on document workspaces.
    struct Prefs {
        PMIID iid = kInvalidInterfaceID;
        ImplementationID impl = kInvalidImpl;
    } appPrefs, docPrefs;

    // The frame tag data on page items and its set-data command. Without a
    // command name key the plug-in registers a command of its own under
    // cmdImpl.
    struct FrameTag {
        PMIID iid = kInvalidInterfaceID;
        ImplementationID dataImpl = kInvalidImpl;
        ImplementationID persistImpl = kInvalidImpl;
        ClassID cmdBoss = kInvalidClass;
        ImplementationID cmdImpl = kInvalidImpl;
        const char* cmdNameKey = nullptr;
    } frameTag;

    // The frame-slug script property. Without get and put it is the frame
    // tag data's blob, stored back through the set-data command.
    struct FrameSlug {
        ClassID boss = kInvalidClass;
        ImplementationID impl = kInvalidImpl;
        uint32 property = 0;
        const char* ownerName = nullptr;
        bool (*get)(const UIDRef& item, PMString* hexText) = nullptr;
        ErrorCode (*put)(const UIDRef& item, Ptr block) = nullptr;
    } frameSlug;

    // The texts of the plug-in's own error codes, from its string table.
    struct ErrorStrings {
        ClassID boss = kInvalidClass;
        ImplementationID serviceImpl = kInvalidImpl;
        ImplementationID providerImpl = kInvalidImpl;
        int32 table = 0;
    } errorStrings;

    // The document watch: a responder (its class, provider and own
    // implementation) and, when observerImpl is given, the document-list
    // observer on the session under observerIID, attached under attachIID.
    // Without signals the responder answers all seventeen.
    struct DocWatch {
        ClassID responderBoss = kInvalidClass;
        ImplementationID providerImpl = kInvalidImpl;
        ImplementationID responderImpl = kInvalidImpl;
        PMIID observerIID = kInvalidInterfaceID;
        PMIID attachIID = kInvalidInterfaceID;
        ImplementationID observerImpl = kInvalidImpl;
        std::vector<ServiceID> (*signals)() = nullptr;
        void (*respond)(ServiceID signal, const UIDRef& document, const IDFile& file) = nullptr;
    } docWatch;

    std::span<const StringTableEntry> strings;
    // Unless given here, defineOwnClasses may set it.
    const ScriptPublishing* scripting = nullptr;
    // The plug-in's classes and add-ins that no family has.
    void (*defineOwnClasses)(PlugInInfo& info) = nullptr;
};

namespace plugin_shell {

// Whether an identity gives a step (a function, not an address test that
// the compiler would fold and warn about).
template <class F>
constexpr bool Given(F* step)
{
    return step != nullptr;
}

template <const PluginShellIdentity& kShell>
struct Steps {
    static void Up()
    {
        if (Given(kShell.startUp.up))
            kShell.startUp.up();
    }
    static void Down()
    {
        if (Given(kShell.startUp.down))
            kShell.startUp.down();
    }
    static int32 Dispatch(ModuleMessage* message) { return kShell.module.dispatch(message); }
    static uint32 IdleStep() { return kShell.idleTask.step(); }
    static const char* IdleTaskName() { return kShell.idleTask.nameKey(); }
};

template <const PluginShellIdentity& kShell>
struct FrameTagIDs {
    static PMIID FrameTagDataIID() { return kShell.frameTag.iid; }
    static const char* NameKey() { return kShell.frameTag.cmdNameKey; }
};

template <const PluginShellIdentity& kShell>
struct FrameSlug {
    static constexpr ScriptID kProperty = kShell.frameSlug.property;
    static bool GetSlug(const UIDRef& item, PMString* text)
    {
        return Given(kShell.frameSlug.get) ? kShell.frameSlug.get(item, text)
                                           : GetFrameTagBlobText(kShell.frameTag.iid, item, text);
    }
    static ErrorCode PutSlug(const UIDRef& item, Ptr block)
    {
        return Given(kShell.frameSlug.put)
                   ? kShell.frameSlug.put(item, block)
                   : PutFrameTagBlob(kShell.frameTag.iid, kShell.frameTag.cmdBoss, kShell.frameSlug.ownerName, item,
                                     block);
    }
};

template <const PluginShellIdentity& kShell>
struct DocWatch {
    static PMIID AttachIID() { return kShell.docWatch.attachIID; }
    static std::vector<ServiceID> Signals()
    {
        return Given(kShell.docWatch.signals) ? kShell.docWatch.signals() : doc_watch::AllDocumentSignals();
    }
    static void Respond(ServiceID signal, const UIDRef& document, const IDFile& file)
    {
        if (Given(kShell.docWatch.respond))
            kShell.docWatch.respond(signal, document, file);
    }
};

template <const PluginShellIdentity& kShell>
class ErrorStringService : public CErrorStringService {
public:
    explicit ErrorStringService(IPMUnknown* boss)
        : CErrorStringService(boss, PluginID(kShell.prefix), kShell.errorStrings.table)
    {
    }
};

class ErrorStringProvider : public CServiceProvider {
public:
    explicit ErrorStringProvider(IPMUnknown* boss) : CServiceProvider(boss) {}
    ServiceID GetServiceID() const override { return kErrorStringService; }
};

template <class C>
void Register(ImplementationID id, const char* name)
{
    if (id != kInvalidImpl)
        hostsdk::RegisterImplementation(id, name, &hostsdk::detail::Make<C>, nullptr);
}

template <class C>
void RegisterPersist(ImplementationID id, const char* name)
{
    if (id != kInvalidImpl)
        hostsdk::RegisterImplementation(id, name, &hostsdk::detail::Make<C>, &hostsdk::detail::ReadWrite<C>);
}

// The families' implementations under the plug-in's IDs, registered while
// the library loads.
template <const PluginShellIdentity& kShell>
struct Implementations {
    Implementations()
    {
        using S = Steps<kShell>;
        if (Given(kShell.startUp.up) || Given(kShell.startUp.down))
            Register<PluginStartupShutdown<&S::Up, &S::Down>>(kShell.startUp.impl, "PluginStartupShutdown");
        if (Given(kShell.module.dispatch))
            Register<PluginModule<&S::Dispatch>>(kShell.module.impl, "PluginModule");
        if (Given(kShell.idleTask.step))
            Register<PluginIdleTask<&S::IdleStep, &S::IdleTaskName>>(kShell.idleTask.impl, "PluginIdleTask");
        RegisterPersist<PluginAppPrefs>(kShell.appPrefs.impl, "PluginAppPrefs");
        RegisterPersist<PluginDocPrefs>(kShell.docPrefs.impl, "PluginDocPrefs");
        Register<PluginFrameTagData>(kShell.frameTag.dataImpl, "PluginFrameTagData");
        RegisterPersist<PluginFrameTagDataPersist>(kShell.frameTag.persistImpl, "PluginFrameTagDataPersist");
        if (kShell.frameTag.cmdNameKey)
            Register<PluginFrameTagSetDataCmd<FrameTagIDs<kShell>>>(kShell.frameTag.cmdImpl,
                                                                    "PluginFrameTagSetDataCmd");
        Register<PluginFrameSlugScriptProvider<FrameSlug<kShell>>>(kShell.frameSlug.impl,
                                                                   "PluginFrameSlugScriptProvider");
        Register<ErrorStringService<kShell>>(kShell.errorStrings.serviceImpl, "PluginErrorStringService");
        Register<ErrorStringProvider>(kShell.errorStrings.providerImpl, "PluginErrorStringProvider");
        Register<PluginDocWatchObserver<DocWatch<kShell>>>(kShell.docWatch.observerImpl, "PluginDocWatchObserver");
        Register<PluginDocWatchServiceProvider<DocWatch<kShell>>>(kShell.docWatch.providerImpl,
                                                                  "PluginDocWatchServiceProvider");
        Register<PluginDocWatchResponder<DocWatch<kShell>>>(kShell.docWatch.responderImpl,
                                                            "PluginDocWatchResponder");
    }
};

// The rows of the given parts, the plug-in's own classes, its scripting
// table and its strings.
void DefineClasses(PlugInInfo& info, const PluginShellIdentity& shell);

template <const PluginShellIdentity& kShell>
class PlugIn : public IPlugIn {
public:
    PlugIn() { DefineClasses(fInfo, kShell); }
    const PlugInInfo& GetInfo() const override { return fInfo; }

private:
    PlugInInfo fInfo;
};

}  // namespace plugin_shell

// At file scope of the plug-in's entry file: the shell's registrations and
// the GetPlugIn that answers the shell's class table.
#define VDP_PLUGIN_SHELL(identity)                                                    \
    static const ::plugin_shell::Implementations<identity> gPluginShellImplementations; \
    extern "C" IPlugIn* GetPlugIn()                                                   \
    {                                                                                 \
        static ::plugin_shell::PlugIn<identity> plugIn;                               \
        return &plugIn;                                                               \
    }
