// The engine's side of an output driver's job: the start request (306) with
// the job block, the status poll (307) that the merge dispatcher sends on
// every tick of a print run, and the driver's step requests that belong to
// the job protocol itself: prepare the job document (530), open and close the
// output document (531, 532), name an output file (538), check the job's
// resources (570), write the font box (572), build the merged document (573),
// set the record window (576) and merge a batch of records (504). A step
// request of 530 to 534, 570 or 572 is answered by one job event (402,
// SendDriverJobEvent in RequestWrappers.h) to the driver that sent it: at
// once when there is nothing to wait for, else from the document watch when
// the host has finished the step's document operation. 573 and 504 answer in
// R+0 alone.
#pragma once

#include <optional>

#include "engine/requests/RequestCodes.h"
#include "engine/requests/RequestDispatcher.h"

struct UIDRef;

// The driver's codes the engine sends; the ones it answers are in
// RequestCodes.h.
enum : int32 {
    kStartOutputJobMsg = 306,
    kGetOutputJobStatusMsg = 307,
};

// ---- The job block of 306 -----------------------------------------------------
// Its reply part (224 bytes) and, in the parameter area, the variable-page
// answer. Pointers in it stay the engine's; the driver copies what it keeps.
constexpr size_t kJobBlockReplySize = 224;
constexpr size_t kJobBlockDocument = 96;           // IDataBase*, then int32 UID at +104
constexpr size_t kJobBlockDocumentUID = 104;
constexpr size_t kJobBlockCurrentRecord = 112;     // 1-based
constexpr size_t kJobBlockRunEnd = 116;            // current record + records to process
constexpr size_t kJobBlockRecordsPerPass = 120;
constexpr size_t kJobBlockSequencing = 124;
constexpr size_t kJobBlockSequenceBase = 128;
constexpr size_t kJobBlockRangeStart = 132;
constexpr size_t kJobBlockRangeEnd = 136;
constexpr size_t kJobBlockPassCount = 140;
constexpr size_t kJobBlockOutputOption = 144;      // byte, settings byte 9033
constexpr size_t kJobBlockDriverCode = 160;        // also the poll's
constexpr size_t kJobBlockModuleDriven = 164;      // byte
constexpr size_t kJobBlockAlertsForcedOn = 165;    // byte
constexpr size_t kJobBlockOutputValue = 166;       // int16, settings int16 at 9037
// The merge session's channels, each a pointer (null: none) and its step.
constexpr size_t kJobBlockSessionStateFile = 168;  // IDFile*
constexpr size_t kJobBlockSessionStateStep = 176;
constexpr size_t kJobBlockResponseFile = 184;      // IDFile*
constexpr size_t kJobBlockResponseStep = 192;
constexpr size_t kJobBlockStatusURL = 200;         // PMString*
constexpr size_t kJobBlockStatusStep = 208;
constexpr size_t kJobBlockVariablePages = 124;     // params: int32, 0 or 0xFFFF

// Starts the job at the driver registered for the format: -1 when none is
// (nothing sent), the router's non-zero result when it cannot deliver, else
// the low 16 bits of the message status (0: the driver took the job).
int16 StartDriverJob(int32 formatId);

// The poll's eight arguments (p0 to p7): the driver writes the running flag
// (byte), 0, the percent done and its three counters (int32s), and reads the
// cancel request and the display flag (bytes). Answers as StartDriverJob.
struct DriverPollArgs {
    uint8* running;
    int32* second;
    int32* percent;
    int32* counters[3];
    const uint8* cancel;
    const uint8* display;
};
int16 PollDriverJobStatus(int32 formatId, const DriverPollArgs& args);

// ---- A driver's record batch --------------------------------------------------
// What the batch request (504) leaves for the merge besides the run's
// geometry: two options and the job counters that the job keywords answer.
// A session's preparation puts the counters back to 0, 1, 1.
struct driverBatchValues {
    int16 option1 = 0;
    int16 option2 = 0;
    int32 jobNumber = 0;   // kept; nothing reads it
    int32 jobCount = 1;
    int32 jobsToProcess = 1;
};
driverBatchValues& GetDriverBatchValues();

// ---- What the steps decide ---------------------------------------------------------

// The output-file kind of a format name (ASCII case ignored): None 0, Native
// 1, EPS 2, PDF 3, PostScript 4, PPML 5, VIPP 6, VPS 7, JDT 8; 0 for no name
// or an unknown one.
int32 OutputKindOfFormatName(ConstStr255Param name);

// What a resource check found, by the counts the check step reads.
struct resourceCheckCounts {
    int32 frames = 0;          // pictures and linked files
    int32 textFrames = 0;      // overset text frames
    int32 missingFonts = 0;
    int32 placedItems = 0;
    int32 linkedItems = 0;     // placed items with data links
};
// Whether the operator is asked to go on: any note, or placed items for the
// optimised-PostScript driver, or linked items for the VPS and PPML drivers.
bool ResourceWarningsWanted(uint32 sender, const resourceCheckCounts& counts);

// ---- Request handlers ----------------------------------------------------------
std::optional<int16> HandleMergeRecordRange(EngineRequest& request);            // 504
std::optional<int16> HandlePrepareJobDocument(EngineRequest& request);          // 530
std::optional<int16> HandleDriverOpenOutputDocument(EngineRequest& request);    // 531
std::optional<int16> HandleDriverCloseOutputDocument(EngineRequest& request);   // 532
std::optional<int16> HandleBuildOutputFileName(EngineRequest& request);         // 538
std::optional<int16> HandleDriverCheckResources(EngineRequest& request);        // 570
std::optional<int16> HandleWriteFontBox(EngineRequest& request);                // 572
std::optional<int16> HandleDriverMergeDocument(EngineRequest& request);         // 573
std::optional<int16> HandleSetJobRecordRange(EngineRequest& request);           // 576
