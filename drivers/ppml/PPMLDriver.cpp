// The PPML driver (ppmlwriter): its identity and the operations it replaces
// in the output-driver framework. Batches are merged in the framework's
// states 28 to 37; state 34 describes each page by object files and every
// output file is written as one PPML job file.
#include "common/Delay.h"
#include "common/ModuleBus.h"
#include "drivers/framework/DriverIdentity.h"
#include "drivers/framework/DriverJob.h"
#include "drivers/framework/DriverPaths.h"
#include "drivers/framework/DriverShell.h"
#include "drivers/ppml/PPMLWriter.h"
#include "drivers/reuse/JobFileData.h"
#include "drivers/reuse/JobFileHeader.h"
#include "drivers/reuse/PageObjects.h"
#include "drivers/reuse/ReuseDriver.h"
#include "drivers/reuse/ReuseJob.h"
#include "platform/sdk/IPlugIn.h"

namespace {

void SetUpPPMLJob() { SetUpReuseJob(kPPMLOptionLayout, true); }

// The file step: the job file named and written; *path becomes the file
// delivered (null when none).
void FinishPPMLOutputFile(Ptr* path)
{
    const std::string delivered = WritePPMLFile(BuildJobFilePath("PPML", ".ppml"));
    FreeHeapPath(path);
    if (!delivered.empty())
        SetHeapPath(path, delivered.c_str());
}

}  // namespace

constinit const DriverIdentity kDriverIdentity{
    .prefix = 0x101E00,
    .prefixText = "0x101E00",
    .plugInName = "ppmlwriter",
    .moduleCode = kPPMLDriverModuleCode,
    .outputFormatId = 11001,
    .recordName = "Corvane PPML Driver",
    .settingsFileName = "ZPX CV PPML Driver.prf",
    .driverNameKey = "0x101E00kCVPDPPMLDriverNameStringKey",
    .driverName = "Corvane PPML Driver",
    .versionText = "19.114",
    .ownMessages = {},
    .operations = {.setUpJob = &SetUpPPMLJob,
                   .afterWorkingCopyClosed = kDriverStateNextPageSet,
                   .outputPages = &AnalyzePageObjects,
                   .finishFile = &FinishPPMLOutputFile,
                   .cancelJob = &CancelReuseJob,
                   .endJob = &EndReuseJob},
    .reportKeyStem = "0x101E00kCVPDPPMLReport",
};

namespace {

class PPMLDriverPlugIn : public IPlugIn {
public:
    PPMLDriverPlugIn()
    {
        DefineDriverPlugIn(fInfo);
        DefineObjectDrawHandler(fInfo);
        AddJobFileStrings(fInfo);
    }
    const PlugInInfo& GetInfo() const override { return fInfo; }

private:
    PlugInInfo fInfo;
};

}  // namespace

extern "C" IPlugIn* GetPlugIn()
{
    static PPMLDriverPlugIn plugIn;
    return &plugIn;
}

VDP_EXPORT_DELAY()
