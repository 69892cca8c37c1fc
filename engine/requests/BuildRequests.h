// The entry points that set up a build or a print job: the label layout of a
// document (611), the copies of the page sets (613, and 1294 for the driver
// that asks), and the build-document command through which the merge
// dispatcher starts a queued command. The record work itself is the record
// sequence's (engine/run/RecordSequence.h).
#pragma once

#include "platform/sdk/K2Types.h"

class PMString;

// Starts the merge command: on a server, which has no front document, it only
// tells the operator so. rangeText (may be null) is the record-range text;
// the outcome is left in the engine status.
void HandleBuildDocumentCommand(int32 code, int32 argument, const char* name, const PMString* rangeText);
// What the command does for a front document: the command code (for code 1
// the output format := argument), the record range from the text or all
// records, the build requested, then BeginDocumentBuild into the engine
// status. A range text that does not parse (alerted) requests nothing.
void RequestBuildDocument(int32 code, int32 argument, const char* name, const PMString* rangeText);
