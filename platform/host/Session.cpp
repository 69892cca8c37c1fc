// The session, workspace and application objects of the host, and the
// session pointer that plug-ins reach through GetExecutionContextSession.
#include "Session.h"

#include "Database.h"

#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IApplication.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/IWorkspace.h"

namespace {

// Holds the host's one session, from which the workspace and the application are reached.
// DefineSessionClasses has to run before CreateSession, which makes the session object from those
// definitions. The session makes its workspace and application on first request, keeps one
// reference to each and gives callers another. The pointer is null until CreateSession succeeds
// and again after ReleaseSession.
ISession* gSession = nullptr;

class SessionImpl : public CPMUnknown<ISession> {
public:
    explicit SessionImpl(IPMUnknown* boss) : CPMUnknown<ISession>(boss) {}
    ~SessionImpl() override
    {
        // The workspace object belongs to fWorkspaceDB, so it is released before that database is
        // deleted.
        if (fWorkspace)
            fWorkspace->Release();
        delete fWorkspaceDB;
        if (fApplication)
            fApplication->Release();
    }
    IWorkspace* QueryWorkspace() const override
    {
        // The workspace is the root of a database of its own, so that
        // plug-ins' settings objects on it have PreDirty and transactions.
        if (!fWorkspace) {
            // The database is kept even when no workspace comes out of it, so a later call tries
            // again without making a second one.
            if (!fWorkspaceDB)
                fWorkspaceDB = new host::Database(kWorkspaceBoss);
            fWorkspace = static_cast<IWorkspace*>(fWorkspaceDB->Instantiate(fWorkspaceDB->GetRootUID(), IID_IWORKSPACE));
        }
        // The session keeps the first reference for itself; this one is for the caller to release.
        if (fWorkspace)
            fWorkspace->AddRef();
        return fWorkspace;
    }
    IApplication* QueryApplication() const override
    {
        if (!fApplication)
            fApplication = static_cast<IApplication*>(hostsdk::CreateObject(kApplicationBoss, IID_IAPPLICATION));
        if (fApplication)
            fApplication->AddRef();
        return fApplication;
    }

private:
    mutable IWorkspace* fWorkspace = nullptr;
    mutable host::Database* fWorkspaceDB = nullptr;
    mutable IApplication* fApplication = nullptr;
};
CREATE_PMINTERFACE(SessionImpl, kSessionImpl);

class WorkspaceImpl : public CPMUnknown<IWorkspace> {
public:
    explicit WorkspaceImpl(IPMUnknown* boss) : CPMUnknown<IWorkspace>(boss) {}
    // The namespace is needed: the bare name would find this method instead of the free function.
    IDataBase* GetDataBase() const override { return hostsdk::GetDataBase(this); }
};
CREATE_PMINTERFACE(WorkspaceImpl, kWorkspaceImpl);

class ApplicationImpl : public CPMUnknown<IApplication> {
public:
    explicit ApplicationImpl(IPMUnknown* boss) : CPMUnknown<IApplication>(boss) {}
    const char* GetApplicationName() const override { return "vdphost"; }
};
CREATE_PMINTERFACE(ApplicationImpl, kApplicationImpl);

}  // namespace

ISession* GetExecutionContextSession() { return gSession; }

namespace host {

void DefineSessionClasses()
{
    hostsdk::DefineClass({kSessionBoss, kInvalidClass, {{IID_ISESSION, kSessionImpl}}});
    hostsdk::DefineClass({kWorkspaceBoss, kInvalidClass, {{IID_IWORKSPACE, kWorkspaceImpl}}});
    hostsdk::DefineClass({kApplicationBoss, kInvalidClass, {{IID_IAPPLICATION, kApplicationImpl}}});
}

bool CreateSession()
{
    // A repeated call keeps the existing session. A failed one leaves the pointer null, so it can
    // be tried again.
    if (gSession)
        return true;
    gSession = static_cast<ISession*>(hostsdk::CreateObject(kSessionBoss, IID_ISESSION));
    return gSession != nullptr;
}

void ReleaseSession()
{
    if (gSession)
        gSession->Release();
    gSession = nullptr;
}

}  // namespace host
