// What the PPML and VPS drivers share around the framework's job: the job
// values their set-up takes from the driver settings (one option block
// layout each, given by the driver's folder), the set-up, cancel and end
// steps, and the state-34 step that describes each batch's pages by object
// files (PageObjects.h). The job-file writers of the two drivers read the
// values from here.
//
// Invariant: the values are set by SetUpReuseJob at the start of every job
// and read only while that job runs.
#pragma once

#include <string>

#include "platform/sdk/K2Types.h"

// Offsets of one option block (family A: PPML, family B: VPS); -1 where the
// driver has no such option.
struct ReuseOptionLayout {
    int32 family;            // the current block's offset in DriverSettings
    int32 presetName;        // the family's preset-name text
    int32 paperSelection, paperHeight, paperWidth, bleed;
    int32 createBooklets, duplexMode;
    int32 downloadFonts, downloadPPD;
    int32 elementType, elementOPI, elementFormat, lineFeedType;
    int32 epsOption1, epsOption2, resolutionPreset;
    int32 enableOptimizer, printOptimization, optimizerMode, optimizerFlags;
    int32 zip, destination, printerName, destinationFolder;
    int32 imageObjectsDestination, imageObjectsFolder, saveBackup, passThroughImages, clipOption;
};
extern const ReuseOptionLayout kPPMLOptionLayout;
extern const ReuseOptionLayout kVPSOptionLayout;

struct ReuseJobValues {
    bool ppml = true;
    const ReuseOptionLayout* layout = &kPPMLOptionLayout;
    int32 paperWidth = 0, paperHeight = 0;   // 16.16
    int32 pageWidth = 0, pageHeight = 0;     // 16.16, the job document's first page
    int32 bleed = 0;                         // 16.16, the same on every side
    bool objectsPdf = false;
    int32 opi = 1;
    int32 epsOption1 = 1, epsOption2 = 1;
    std::string flattenerPreset;
    std::string lineEnd = "\r";
    bool createBooklets = false, xeikon = false;
    int32 duplexMode = 0;
    int32 elementType = 1;
    bool zip = false, printOptimization = false, keepTogether = false, matchBySize = false;
    bool passThroughImages = false, clip = false, saveBackup = false;
    int32 destination = 1, imageObjectsDestination = 1;
    std::string printerName, destinationFolder, imageObjectsFolder;
    std::string objectFolder;   // with its separator
    uint8 useTempFolder = 0;
};
ReuseJobValues& GetReuseJob();

// The option block's values (the driver settings' current block).
int32 ReuseOptionInt(int32 offset);
uint8 ReuseOptionByte(int32 offset);
// An option item's display text (UTF-8), empty for a missing option.
std::string ReuseOptionText(int32 offset);

// Job set-up (the framework's BeginJob calls it as the driver's setUpJob):
// the export preferences saved, the job values read, the output folder
// tested, the object tables emptied.
void SetUpReuseJob(const ReuseOptionLayout& layout, bool ppml);
// The PPML set-up's save dialog on the job's output path: for a job that
// may show dialogs, a destination 1 or a backup copy asks for the file in
// the folder chosen last (at first the job document's), another
// destination takes the temporary-files folder. False when cancelled.
bool ShowSaveJobFileDialog(std::string* path);
// The VPS set-up's: the framework's save dialog with the VPS title.
bool ShowSaveVPSFileDialog(std::string* path);
// State 43: the tables of the output file freed; objects stay until the end.
void CancelReuseJob();
// State 44: objects (and their files when they were temporary) freed, the
// user's export preferences restored, then the framework's end of a job.
void EndReuseJob();
