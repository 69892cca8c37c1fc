// The engine's idle task: every 500 ms it saves changed record definitions,
// deletes queued index files, reports a status left over, steps the price job
// and the merge dispatcher. All long work of the engine is cut into the steps
// this task drives; the host calls it on its main thread.
//
// A step that lets the host process events can nest a tick inside a running
// one; the nested tick finds the task busy and does nothing. A status that the
// price job or the dispatcher leaves makes the next tick skip the save and the
// deletion, report the status and clear it, and go on: that is how the errors
// of a merge run reach the user.
#include "engine/shell/VXCVIdleTask.h"

#include "common/StringHelpers.h"
#include "engine/datasources/DataEngine.h"
#include "engine/datasources/RecordDefinitionsStore.h"
#include "engine/shell/Alerts.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/VXCVIDs.h"
#include "engine/requests/RequestWrappers.h"
#include "engine/run/MergeDispatcher.h"
#include "engine/run/PriceJobs.h"
#include "platform/sdk/CIdleTask.h"

namespace {

constexpr uint32 kTickInterval = 500;
constexpr const char* kIdleTaskNameKey = "0x1B9B00kVXCVIdleTaskKey";
// The copy-fitting setting whose name the first tick asks for.
constexpr int16 kProbeSettingIndex = 1;

uint8 gBusy = 0;
uint8 gFirstTickDone = 0;

// Whether the copy-fitting plug-in is there: the text fitting of the merge
// reads the answer from the settings.
void ProbeCopyFitting()
{
    Str255 name = {0};
    const int16 answer = RequestTextrimSettingName(name, kProbeSettingIndex);
    GetAppPrefs().SetByte(kPrefsCopyFitAnswered, answer == 0 ? 1 : 0);
    gFirstTickDone = 1;
    WritePreferences();
}

class VXCVIdleTask : public CIdleTask {
public:
    // The host makes the task once per start; a host started again in the
    // same process gets a task that probes again.
    explicit VXCVIdleTask(IPMUnknown* boss) : CIdleTask(boss)
    {
        gBusy = 0;
        gFirstTickDone = 0;
    }

    uint32 RunTask(uint32 appFlags, void* timer) override
    {
        RunEngineIdleStep();
        return kTickInterval;
    }

    const char* TaskName() override { return kIdleTaskNameKey; }
};
CREATE_PMINTERFACE(VXCVIdleTask, kVXCVIdleTaskImpl);

}  // namespace

void RunEngineIdleStep()
{
    if (gBusy)
        return;
    gBusy = 1;

    VXCVEngineStatus = SaveRecordDefinitions(VXCVEngineStatus);
    VXCVEngineStatus = DeleteQueuedIndexFiles(VXCVEngineStatus);
    ShowPendingEngineStatus();
    VXCVEngineStatus = StepPriceJob(0);
    VXCVEngineStatus = RunMergeDispatcher(VXCVEngineStatus);
    if (!gFirstTickDone)
        ProbeCopyFitting();

    gBusy = 0;
}
