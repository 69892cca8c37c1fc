// What an output driver asks of other plug-ins: every request goes out as a
// module message through the driver's own router (the driver routing table
// of common/ModuleBus.h), carrying the driver's own module code at reply
// offset 360 so that the main plug-in can answer a step later with a job
// event. Also the registration with the main plug-in on the first idle step
// and the driver's alert, whose every text also goes to the main plug-in's
// error log.
//
// A sender answers -1708 when nobody took the message (the status is not 0
// afterwards), else the int16 result at the reply's offset 0.
#pragma once

#include "common/ModuleBus.h"
#include "platform/mac/MacTypes.h"

class PMString;

// The router of the drivers.
int32 SendModuleMessage(uint32 code, int32 reserved, ModuleMessage* message);

// The driver's own module code: set at start-up, 0 outside start-up and
// shut-down.
void SetOwnModuleCode();
void ClearOwnModuleCode();
uint32 GetOwnModuleCode();

// One request to the main plug-in: the areas zeroed, the own code written,
// status -1 and the code; fill the arguments, then Send.
class DriverRequest : public ModuleRequest {
public:
    explicit DriverRequest(int32 code) : ModuleRequest(code) { SetSenderCode(GetOwnModuleCode()); }
    // Sends to the receiver (the main plug-in unless told); -1708 or the
    // reply's result.
    int16 Send(uint32 receiver = kCorvaneModuleCode);
};

// Request 1214: appends the bytes to the main plug-in's error log.
int16 RequestAppendErrorLog(const char* text, int32 length);
// Request 537: the main plug-in's temporary-files folder as a new C string
// that the caller disposes of (null on failure).
int16 RequestTempFilesPath(Ptr* out);

// Registration: the version probe, then the add-driver request.
constexpr int32 kMainVersionMajor = 5;
constexpr int32 kMainVersionMinor = 12;
constexpr int16 kDriverVersionRefused = -1050;
// On the first call only: registers the driver (failures included, there is
// no second try). Every idle step calls it.
void RegisterDriverOnce();
// Probe 401, then 305 with the name, the format id, `extra` and the own code;
// 0 when entered, -1708 when the main plug-in is not there, -1050 when its
// version is below 5.12, else its answer. Every failure shows an alert.
int16 RegisterDriverWithMain(const PMString& name, int32 formatId, int32 extra);
// The translated driver name.
PMString GetDriverName();

// Alert kinds: the buttons shown.
constexpr int16 kAlertOK = 20778;
constexpr int16 kAlertContinueAbort = 20779;
constexpr int16 kAlertYesNo = 20780;
constexpr int16 kAlertYesNoCancel = 20781;
// Shows the text (a Pascal string) when the job is not driven over the bus
// or alerts are on, answering the button chosen (0 when nothing was shown
// or the kind is unknown); the text goes to the error log in every case.
int16 ShowDriverAlert(ConstStringPtr text, int16 kind);

// ---- The job's requests ---------------------------------------------------------------
// Slot 0 of every one that names the job document is the address of the job
// record's jobDocument. The step requests (530-534, 570, 572) complete later
// with a job event; their answer only says whether someone took them.

int16 RequestSaveWorkingCopy(uint8 first);      // 530
int16 RequestOpenWorkingCopy();                 // 531
int16 RequestCloseWorkingCopy();                // 532
int16 RequestSaveSourceDocument();              // 533
int16 RequestRestoreSourceDocument();           // 534
int16 RequestCheckDocumentResources();          // 570, into the job record's lists
int16 RequestBuildFontBox();                    // 572
// 573 with the job record's mergedDocumentBytes and `count` page sets.
int16 RequestBuildMergedDocument(int32 count);
// 504 for the job's current range; `pass` 0 counts, 1 builds.
int16 RequestMergeRecords(uint8 pass, int32* records);
// 504 for the records from the current one up to batchEnd (exclusive).
int16 RequestMergeRecords(uint8 pass, int32 batchEnd, int32* records);
// 571 to the VDP optimiser with the job's values; 0 without sending when the
// mode is 0. *stop receives its stop byte.
int16 RequestOptimizeDocument(uint8* stop);
int16 RequestRecordListCounts(int32 index, int32 limit, int32* entries, int32* taken, int32* pageSets);   // 539
// 542: skipped flag; first, last, overset, missing, pages, damaged.
int16 RequestRecordListEntry(int32 index, uint8* skipped, int32 values[6]);
int16 RequestOutputPages(int32 index, int32 count, Ptr* positions, Ptr* flags);   // 540
int16 RequestStoryRangeText(int32 page, int32 kind, Ptr* text, int16* error);     // 547
int16 RequestSetJobCounters(int32 first, int32 last);                              // 576
int16 RequestPagesOfRecordRange(int32* first, int32* last);                        // 1293
// 1293 with its further outputs: two values and the flag that says to use them.
int16 RequestPagesOfRecordRange(int32* first, int32* last, int32* a, int32* b, int16* useThem);
int16 RequestOutputDocumentRecord(void** record);                                  // 1294
// 1223: the session's error codes of a driver job (the PDF driver adds 7,
// file not imposed); a reason (UTF-8) becomes the text that scripts read.
constexpr int32 kSessionErrorCancelled = 1;
constexpr int32 kSessionErrorPageOmitted = 2;
constexpr int32 kSessionErrorRecordSkipped = 3;
int16 RequestAddSessionError(int32 code, const char* reason = nullptr);
int16 RequestClonePreflightObjects(uint8* cancel);                                 // 616
int16 RequestReadPreflightResults(uint8* cancel, uint8* problems);                 // 618
void RequestRestoreJobLists();                                                     // 586
void RequestResetJobCounter();                                                     // 621
