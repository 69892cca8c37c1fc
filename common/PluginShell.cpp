// The class table of a plug-in's shell (see PluginShell.h).
#include "common/PluginShell.h"

// Runs from the PlugIn constructor, so the table is built once, when the host first calls
// GetPlugIn. Each part is judged by one implementation ID alone; the other IDs in its rows go in
// unchecked, so an identity must give them together.
void plugin_shell::DefineClasses(PlugInInfo& info, const PluginShellIdentity& shell)
{
    info.name = shell.plugInName;
    info.prefix = shell.prefix;
    if (shell.startUp.impl != kInvalidImpl)
        info.DefineClass(shell.startUp.boss, kInvalidClass,
                         {{IID_IK2SERVICEPROVIDER, kStartupShutdownProviderImpl},
                          {IID_ISTARTUPSHUTDOWN, shell.startUp.impl}});
    // The command's class carries dataImpl under the same interface ID that page items get with
    // persistImpl below; the two are given independently.
    if (shell.frameTag.cmdImpl != kInvalidImpl)
        info.DefineClass(shell.frameTag.cmdBoss, kInvalidClass,
                         {{IID_ICOMMAND, shell.frameTag.cmdImpl}, {shell.frameTag.iid, shell.frameTag.dataImpl}});
    if (shell.frameSlug.impl != kInvalidImpl)
        info.DefineClass(shell.frameSlug.boss, kInvalidClass, {{IID_ISCRIPTPROVIDER, shell.frameSlug.impl}});
    if (shell.errorStrings.serviceImpl != kInvalidImpl)
        info.DefineClass(shell.errorStrings.boss, kInvalidClass,
                         {{IID_IK2SERVICEPROVIDER, shell.errorStrings.providerImpl},
                          {IID_IERRORSTRINGSERVICE, shell.errorStrings.serviceImpl}});
    // Tests the responder only; the observer of the same watch is tested on its own further down,
    // as it sits on the session.
    if (shell.docWatch.responderImpl != kInvalidImpl)
        info.DefineClass(shell.docWatch.responderBoss, kInvalidClass,
                         {{IID_IK2SERVICEPROVIDER, shell.docWatch.providerImpl},
                          {IID_IRESPONDER, shell.docWatch.responderImpl}});

    // Gathers the session's rows so that they go in as one add-in: a module and an idle task
    // without an observer make one add-in of two rows.
    std::vector<InterfaceRow> session;
    if (shell.module.impl != kInvalidImpl)
        session.push_back({shell.module.iid, shell.module.impl});
    if (shell.idleTask.impl != kInvalidImpl)
        session.push_back({shell.idleTask.iid, shell.idleTask.impl});
    if (shell.docWatch.observerImpl != kInvalidImpl)
        session.push_back({shell.docWatch.observerIID, shell.docWatch.observerImpl});
    if (!session.empty())
        info.AddIn(kSessionBoss, std::move(session));
    if (shell.appPrefs.impl != kInvalidImpl)
        info.AddIn(kWorkspaceBoss, {{shell.appPrefs.iid, shell.appPrefs.impl}});
    if (shell.docPrefs.impl != kInvalidImpl)
        info.AddIn(kDocWorkspaceBoss, {{shell.docPrefs.iid, shell.docPrefs.impl}});
    if (shell.frameTag.persistImpl != kInvalidImpl)
        info.AddIn(kPageItemBoss, {{shell.frameTag.iid, shell.frameTag.persistImpl}});

    // Must come before the scripting step: a table set here stays only when the identity gives
    // none, otherwise the identity's replaces it.
    if (shell.defineOwnClasses)
        shell.defineOwnClasses(info);
    if (shell.scripting)
        info.scripting = shell.scripting;
    info.AddStrings(shell.strings.data(), shell.strings.size());
}
