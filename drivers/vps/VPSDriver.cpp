// The VPS driver (vpswriter): its identity and the operations it replaces
// in the output-driver framework. Batches are merged in the framework's
// states 28 to 37; state 34 describes each page by object files and every
// output file is written as one VPS job file.
#include "common/Delay.h"
#include "common/ModuleBus.h"
#include "drivers/framework/DriverIdentity.h"
#include "drivers/framework/DriverJob.h"
#include "drivers/framework/DriverShell.h"
#include "drivers/vps/VPSWriter.h"
#include "drivers/reuse/JobFileData.h"
#include "drivers/reuse/JobFileHeader.h"
#include "drivers/reuse/PageObjects.h"
#include "drivers/reuse/ReuseDriver.h"
#include "drivers/reuse/ReuseJob.h"
#include "platform/sdk/IPlugIn.h"

namespace {

void SetUpVPSJob() { SetUpReuseJob(kVPSOptionLayout, false); }

// The file step: the job file named, written and delivered.
void FinishVPSOutputFile(Ptr* path)
{
    DeliverJobFile(path, WriteVPSBody(BuildJobFilePath("VPS", ".vps")));
}

}  // namespace

constinit const DriverIdentity kDriverIdentity{
    .prefix = 0x10FD00,
    .prefixText = "0x10FD00",
    .plugInName = "vpswriter",
    .moduleCode = kVPSDriverModuleCode,
    .outputFormatId = 11003,
    .recordName = "Corvane VPS Driver",
    .settingsFileName = "ZPX CV VPS Driver.prf",
    .driverNameKey = "0x10FD00kCVPDVPSDriverNameStringKey",
    .driverName = "Corvane VPS Driver",
    .versionText = "19.022",
    .ownMessages = {},
    .operations = {.setUpJob = &SetUpVPSJob,
                   .afterWorkingCopyClosed = kDriverStateNextPageSet,
                   .outputPages = &AnalyzeVPSPageObjects,
                   .finishFile = &FinishVPSOutputFile,
                   .cancelJob = &CancelReuseJob,
                   .endJob = &EndReuseJob},
    .reportKeyStem = "0x10FE00kCVPDVPSReport",
};

extern "C" IPlugIn* GetPlugIn()
{
    static ReuseDriverPlugIn plugIn;
    return &plugIn;
}

VDP_EXPORT_DELAY()
