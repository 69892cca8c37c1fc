// The test plug-in testdriver: stands in for the output drivers until the
// driver framework exists. It takes the PDF print parameters (1245) and keeps
// their output folder, in which the files of its output-list entries are. It answers on the four drivers' module codes
// ('WzkF', 'WZKf', 'WZKh', 'WzkD'; loaded with busstubs, whichever plug-in
// loads later answers 'WzkF'). On its first idle step it probes the engine
// (401) and, when the engine's version is at least 5.12, sends one
// registration (305) for each configured driver. It takes a job (306) by
// copying the job block, answers the status polls (307) with a job that runs
// for a configured number of polls (or until a poll hands it the cancel
// request), and records every job event (402). Tests reach the controls with
// dlsym on the loaded plug-in.
//
// With its steps on, a taken job drives the engine as a PDF job does, from
// the driver's idle task: 570, 533, 530 with the fonts byte, 532, 531, 573,
// 530, 532, 531, then for each page set of the job block 576, 504 and one
// output-list entry (1252), then 532 and 534. A document step (530 to 534,
// 570, 572) ends the idle step and waits for its job event, which may come
// inside the request or later; a page set's 1252 ends the idle step too; the
// others run back to back. A poll whose idle-step byte (p7) is 1 runs one
// such step before it answers. A failed step
// (job event not 0, 570's abort byte, 573 or 504 not 0) takes the cancel
// path: the working copy is closed when open and the source reopened when a
// working copy was saved. The job runs until its last step is answered.
#pragma once

#include <cstdint>

struct TestDriverRegistration {
    int32_t formatId;
    uint32_t moduleCode;
    const char* name;     // copied
    int32_t value;        // record +16
    int16_t kind;         // record +22, +24, +26
    int16_t enabled;
    int16_t option;
};

// What the driver took; reset by TestDriverReset.
struct TestDriverLog {
    int32_t probeStatus;          // the status the probe came back with (-2: not taken)
    int32_t probeVersion[2];      // params +180, +184 after the probe
    int32_t registrationsSent;
    int32_t starts;               // 306 taken
    uint32_t startDriver;         // the code the last 306 came to
    uint8_t jobBlock[224];        // its reply part
    int32_t variablePages;        // its params +124
    int32_t polls;                // 307 taken
    uint32_t pollDriver;          // the code at reply +160 of the last poll
    int32_t lastCancel;           // the bytes p6 and p7 of the last poll
    int32_t lastDisplay;
    int32_t events;               // 402 taken
    uint32_t eventDriver;         // the code the last 402 came to
    int32_t eventResult;          // its +0, +4, +8
    int32_t eventStep;
    int32_t eventExtra;
};

// The steps of a taken job; off by default.
struct TestDriverSteps {
    int32_t enabled;
    uint8_t copyFonts;      // byte 0 of the first 530
    int32_t maxPageSets;    // at most this many page sets (0: as the job block says)
};

extern "C" {
// Forgets the log; the configuration stays.
void TestDriverReset();
// The drivers that register on the first idle step (default: one PDF driver,
// 11007 at 'WzkF'); a count of 0 registers none. Call before the first tick.
void TestDriverConfigure(const TestDriverRegistration* drivers, int32_t count);
// The status 306 answers (default 0, the job is taken) and the polls a taken
// job runs for before it answers that it no longer runs (default 2).
void TestDriverSetJob(int32_t startStatus, int32_t polls);
const TestDriverLog* TestDriverGetLog();
// Every message taken since the reset, one line each: "401 WzkF", "306 WzkF",
// "307 WzkF running 1 cancel 0 display 0", "402 WzkF 0 531 0" (result, step,
// extra); a step as "> 533 WzkF" when it is sent and "< 533 WzkF 0" (R+0)
// when its request returns, and "job done" or "job cancelled at 530" at the
// end of a job that ran its steps.
const char* TestDriverJournal();
// Null turns the steps off. Applies to the next job taken.
void TestDriverSetSteps(const TestDriverSteps* steps);
}

using TestDriverResetFn = void (*)();
using TestDriverConfigureFn = void (*)(const TestDriverRegistration*, int32_t);
using TestDriverSetJobFn = void (*)(int32_t, int32_t);
using TestDriverGetLogFn = const TestDriverLog* (*)();
using TestDriverJournalFn = const char* (*)();
using TestDriverSetStepsFn = void (*)(const TestDriverSteps*);
