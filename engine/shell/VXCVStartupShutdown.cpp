// The engine's start-up and shut-down service. The host calls Startup once
// after every plug-in has loaded and Shutdown once before unloading them; in
// between the engine serves module messages, idle ticks and document signals.
//
// Start-up threads VXCVEngineStatus through its engine steps, so the first
// failure ends the useful work of the rest; the settings are written at the
// end whatever happened, and the idle task reports a status left over.
// Shut-down releases in reverse what start-up took, whatever the status, and
// does not write the settings: every change was saved when it was made.
#include "common/BaseFolder.h"
#include "engine/datasources/DataEngine.h"
#include "engine/datasources/RecordDefinitionsStore.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/DocWatch.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/Folders.h"
#include "engine/shell/TranslationTables.h"
#include "engine/shell/VXCVIDs.h"
#include "engine/reports/Preflight.h"
#include "engine/run/BatchProcessor.h"
#include "engine/run/JobLinkLists.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/IStartupShutdownService.h"

namespace {

constexpr const char* kBatchOwnerName = "Vellanix";

class VXCVStartupShutdown : public CPMUnknown<IStartupShutdownService> {
public:
    explicit VXCVStartupShutdown(IPMUnknown* boss) : CPMUnknown<IStartupShutdownService>(boss) {}

    void Startup() override
    {
        ISession* session = GetExecutionContextSession();
        if (!session)
            return;
        InterfacePtr<IVXCVDocWatchObserver> observer(session, IID_IVXCVDOCWATCHOBSERVER);
        if (!observer)
            return;
        observer->AutoAttach();

        InterfacePtr<IKRLBatchProcessor> batch(session, IID_IKRLBATCHPROCESSOR);
        if (batch) {
            PMString owner(kBatchOwnerName);
            owner.SetTranslatable(false);
            batch->SetOwner(int32(kVXCVPluginPrefix.Get()), owner);
        }

        InitEngineGlobals();
        DetectPlugInsConfigFolder();
        CheckBaseFolderWritable();

        VXCVEngineStatus = AllocJobLinkLists(VXCVEngineStatus);
        VXCVEngineStatus = ReadPreferences();
        VXCVEngineStatus = DataEngineInit(VXCVEngineStatus);
        Str255 definitionName = {0};
        VXCVEngineStatus = LoadRecordDefinitions(0, definitionName, VXCVEngineStatus);
        SelectRecordDefinition(definitionName);
        VXCVEngineStatus = CreateTransTableTemplate(VXCVEngineStatus);

        ResetDriverTable();
        WritePreferences();
    }

    void Shutdown() override
    {
        // Each release finds nothing to free when start-up stopped early.
        VXCVEngineStatus = DisposeRecordDefinitions(VXCVEngineStatus);
        VXCVEngineStatus = DataEngineDispose(VXCVEngineStatus);
        VXCVEngineStatus = FreeJobLinkLists(VXCVEngineStatus);
        VXCVEngineStatus = FreePreflightList(VXCVEngineStatus);
        DisposeEngineGlobals();

        ISession* session = GetExecutionContextSession();
        if (!session)
            return;
        InterfacePtr<IKRLBatchProcessor> batch(session, IID_IKRLBATCHPROCESSOR);
        if (batch)
            batch->ClearOwner(int32(kVXCVPluginPrefix.Get()));
        InterfacePtr<IVXCVDocWatchObserver> observer(session, IID_IVXCVDOCWATCHOBSERVER);
        if (observer)
            observer->AutoDetach();
    }
};
CREATE_PMINTERFACE(VXCVStartupShutdown, kVXCVStartupShutdownImpl);

}  // namespace
