// The entry of the main merge plug-in (vdpcore): what the host takes from
// GetPlugIn when it loads the library (the plug-in's identity, its classes and
// the interfaces it adds to the host's session and workspace, its string
// tables), and the exported Delay that every plug-in of the suite carries.
// The implementations register themselves while the library loads.
#include "common/Delay.h"
#include "engine/reports/PriceReportStrings.h"
#include "engine/run/BatchProcessor.h"
#include "engine/shell/DocWatch.h"
#include "engine/shell/EngineStrings.h"
#include "engine/shell/VXCVCommandInterceptor.h"
#include "engine/shell/VXCVIDs.h"
#include "engine/requests/VXCVModule.h"
#include "engine/tags/DataTagManager.h"
#include "engine/tags/TagAdornments.h"
#include "engine/tags/TagDisplayCmds.h"
#include "engine/tags/suites/SuiteInterfaces.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IPlugIn.h"

namespace {

class VXCVPlugIn : public IPlugIn {
public:
    VXCVPlugIn()
    {
        fInfo.name = kVXCVPluginName;
        fInfo.prefix = kVXCVPluginPrefix;

        fInfo.DefineClass(kVXCVStartupShutdownBoss, kInvalidClass,
                          {{IID_IK2SERVICEPROVIDER, kStartupShutdownProviderImpl},
                           {IID_ISTARTUPSHUTDOWN, kVXCVStartupShutdownImpl}});
        fInfo.DefineClass(kVXCVIdleTaskBoss, kInvalidClass, {{IID_IIDLETASK, kVXCVIdleTaskImpl}});

        fInfo.AddIn(kSessionBoss, {{IID_IVXCVDOCWATCHOBSERVER, kVXCVDocWatchObserverImpl},
                                   {IID_IKRLBATCHPROCESSOR, kKRLBatchProcessorImpl},
                                   {IID_IVXCVDATATAGMANAGER, kVXCVDataTagManagerImpl}});
        fInfo.AddIn(kWorkspaceBoss, {{IID_IVXCVAPPPREFS, kVXCVAppPrefsImpl}});
        AddModuleClasses(fInfo);
        AddCommandInterceptorClass(fInfo);
        AddDocWatchClasses(fInfo);
        AddBatchProcessorClasses(fInfo);
        AddSelectionSuiteClasses(fInfo);
        AddTagDisplayCommandClasses(fInfo);
        AddTagAdornmentClasses(fInfo);

        size_t count = 0;
        const StringTableEntry* strings = GetEngineStringTable(&count);
        fInfo.AddStrings(strings, count);
        strings = GetPriceReportStringTable(&count);
        fInfo.AddStrings(strings, count);
        AddDataTagManagerStrings(fInfo);
    }

    const PlugInInfo& GetInfo() const override { return fInfo; }

private:
    PlugInInfo fInfo;
};

}  // namespace

extern "C" IPlugIn* GetPlugIn()
{
    static VXCVPlugIn plugIn;
    return &plugIn;
}

VDP_EXPORT_DELAY()
