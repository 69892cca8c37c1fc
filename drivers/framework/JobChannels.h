// The three channels through which a job server follows and cancels a
// driver job (named in the job block of message 306): the session-state
// file the driver rewrites with the job's counters, the response file it
// reads for a cancel order, and the status JSON it posts through the
// job-queue plug-in (request 1282), whose reply can cancel.
//
// The job machine calls the three, in this order, whenever it starts a new
// page set or batch. A channel acts only when the job block gave it and the
// job's percentComplete has risen by at least the channel's step since the
// channel last acted (a step of 0 acts on every call); a percent below the
// last one (a new job) starts the channel again from 0.
//
// Session-state file, two lines, the second one element:
//   <?xml version="1.0" encoding="UTF-8"?>
//   <sessionstate error=".." status="2" percentcomplete=".." missingfonts=".."
//    oversetboxes=".." missingpictures=".." pagesetsomitted=".."
//    pagesetsprinted=".." pagesomittedbyrule=".." />
// The file is emptied before it is written, so a shorter text leaves no
// bytes of the last one behind.
#pragma once

#include <string>

#include "platform/sdk/K2Types.h"

// Each sets bit 0 of *cancel (when given) on a cancel order.
void WriteSessionState();
void ReadSessionCommand(uint8* cancel);
void ZPXUpdateStatusUrl(uint8* cancel);

// The texts the channels write, for the job's values and the counters of
// request 1253 (error: its answer).
std::string BuildSessionStateText(int32 error, int32 missingFonts, int32 oversetBoxes, int32 missingPictures);
std::string BuildStatusJSON(int32 missingFonts, int32 oversetBoxes, int32 missingPictures);

// The channels' last percents go back to 0 (the plug-in's start).
void ResetJobChannels();
