// Merge session requests: how a script (through the scripting plug-in)
// drives a whole merge run over the module bus. The session is initialised
// on a job document (508), gets its data file (1209), record range (506,
// 610) and merge parameters (1205), and is started by one of seven start
// requests (1210, 1246, 1248, 1250 print, 1211 merge, 1212 build, 1240
// preflight). The handlers only check and store settings and queue the run:
// a start sets the merge command code and run state 1, and the merge
// dispatcher carries the run out on its following idle ticks.
//
// Session states (VXCVMergeJob::sessionState) and what moves each edge:
//
//            508                 dispatcher's prepare step
//   0 none ------> 1 initialised ------------------------> 2 running
//     ^  ^           |  ^    |                                 |
//     |  |           |  +----+ 508 again: reset, new document   |
//     |  +-----------+ a start request that fails               |
//     +-------------------------------------------------------+
//                  the dispatcher's finish step
//
// A session is busy while its run is on (state 2) or while any run is
// requested or on: then 508, 506, 610, 1205 and the starts answer -6022 and
// change nothing, so no request can reset a session under its own run.
// Only a start that fails in state 1 puts the session back to 0.
#pragma once

#include "platform/sdk/IDFile.h"
#include "platform/sdk/K2Types.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"

// Answers of the session requests.
enum : int16 {
    kSessionNoDefinition = -6002,
    kSessionDefinitionNotUpdated = -6003,
    kSessionNoDocument = -6005,
    kSessionTransTableFailed = -6015,
    kSessionCountsFailed = -6017,
    kSessionSourceNotOpened = -6018,
    kSessionControlFrameError = -6019,
    kSessionFirstPastEnd = -6020,
    kSessionFormatNotRegistered = -6021,
    kSessionNotInState = -6022,
    kSessionNoVariableLinks = -6024,
    kSessionBadRange = -6026,
    kSessionBadMergeOrder = -6038,
    kSessionBadCopyFit = -6039,
    kSessionBadSequencing = -6081,
    kSessionNoLabelLayout = -6082,
    kSessionDuplicationFailed = -6083,
    kSessionCopiesFailed = -6084,
};

enum : int32 { kSessionNone = 0, kSessionInitialised = 1, kSessionRunning = 2 };

// What a session keeps besides the run's record range (RecordSequence.h)
// and the merge job (MergeJobState.h).
struct mergeSessionRec {
    int32 variableLinkCount = 0;   // of the job document, by the session's scan
    int32 documentPageCount = 0;
    // The document has a control frame; its copies control frame (kind 1),
    // invalid when none.
    int16 hasControlFrame = 0;
    UIDRef copiesControlFrame;
    // The job-file settings handed unchanged to the output driver: a file
    // it writes the session state to, one it reads responses from, and a
    // URL it posts its status to, each with its interval. Empty: none.
    IDFile sessionStateFile;
    int32 sessionStateInterval = 0;
    IDFile responseFile;
    int32 responseInterval = 0;
    PMString statusUrl;
    int32 statusInterval = 0;
    // The preflight options of 1240, read at the end of a preflight run.
    int32 preflightOption = 0;
    int16 preflightFlag1 = 0;
    int16 preflightFlag2 = 0;
};
mergeSessionRec& GetMergeSession();

// The shared first step of the seven start requests, for the command the
// start is to request: finds the current definition and opens its source, fixes the record window against the
// data, loads the translation tables, duplicates records, reads the copies
// and builds the imposition sequence. 0, or the session error that stopped
// it (see the enum above).
int16 PrepareSession(int32 command);

// The session's data file (503, 559, 1209): the path becomes the session's,
// the current definition's source is opened on it and the definition takes
// its names. 0, -6053 to -6055 for sources opened with a warning kind, or
// -6002, -6017, -6018, -6066 to -6068. A refusal's cause (an engine error
// number) is logged and added to the session's error list. Leaves the
// module-driven-run flag set.
int16 OpenSessionDataFile(const char* path);
// The merge order (0-2) and the copy-fit choice (0 each frame's own setting,
// 1-10 a setting, -1 off, -2 unchanged) into the settings, each when given;
// 0, or the error of the first value refused (nothing after it is stored).
int16 StoreMergeOrderAndCopyFit(const int32* order, const int32* fit);
// The session's data-file path (UTF-8, empty when none was given).
const char* GetSessionDataFilePath();
