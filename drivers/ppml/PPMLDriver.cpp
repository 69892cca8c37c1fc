// The PPML driver (ppmlwriter): its identity and the operations it replaces
// in the output-driver framework. Batches are merged in the framework's
// states 28 to 37; state 34 describes each page by object files and every
// output file is written as one PPML job file.
#include "common/Delay.h"
#include "common/ModuleBus.h"
#include "drivers/framework/DriverIdentity.h"
#include "drivers/framework/DriverJob.h"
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

// The file step: the job file named, written and delivered.
void FinishPPMLOutputFile(Ptr* path)
{
    DeliverJobFile(path, WritePPMLFile(BuildJobFilePath("PPML", ".ppml")));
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
    .setUpDialog = {0x101E12, 0x101E7D, 0x101E01, 0x101E8C},
};

extern "C" IPlugIn* GetPlugIn()
{
    static ReuseDriverPlugIn plugIn;
    return &plugIn;
}

VDP_EXPORT_DELAY()
