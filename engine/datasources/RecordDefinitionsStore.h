// The record-definitions store: the one loaded set of record definitions,
// read at start-up from (base folder)/Vellanix/Record Definitions, asked by
// name or position by every part of the engine that needs a definition, and
// written back by the idle task when it has changed.
//
// Invariant: the file changes only when a complete new text has been written
// beside it ("rds.tmp") and exchanged with it; a set that cannot be written
// stays dirty and its file stays as it was.
#pragma once

#include "engine/datasources/RecordDefinitionModel.h"
#include "platform/sdk/K2Types.h"

// Message key of the default definition's name.
constexpr int32 kDefaultDefinitionNameMsg = 18;
constexpr int32 kMaxDefinitionFields = kMaxFieldNames;
constexpr const char* kDefinitionsSaveFileName = "rds.tmp";

// Every call below takes the engine status last and answers a non-zero status
// at once, unless it says otherwise.

// Reads the file into the loaded set (a missing file is created empty, and
// with reset the file is emptied first), makes sure the set holds the default
// definition, and chooses the current definition: the default one when the
// use-document-definition setting is on, else the first. Its name goes to
// outName (left unchanged when there is none). 54: the file cannot be
// created; 45: it cannot be opened; the reader's statuses otherwise.
int16 LoadRecordDefinitions(uint8 reset, StringPtr outName, int16 status);
// Writes the loaded set back when it is dirty.
int16 SaveRecordDefinitions(int16 status);
// Frees every set and clears the current definition. A clean-up step: it acts
// whatever the status and answers it unchanged. Nothing is saved first.
int16 DisposeRecordDefinitions(int16 status);
// Writes a dirty set to its file through "rds.tmp" in the same folder and
// clears its dirty flag. 46: "rds.tmp" cannot be created; 45: it cannot be
// opened; 106: it cannot be exchanged with the file; the writer's statuses
// otherwise. On failure the file is as it was and the set stays dirty.
int16 SaveDefinitionSet(rdsRec* set, int16 status);

// The first definition of the loaded set whose name matches ignoring ASCII
// case; *out is null when none matches, and untouched when nothing is loaded.
int16 FindRecordDefinition(ConstStr255Param name, ddfRec** out, int16 status);
// The definition at a 0-based position (0 or less: the first); null beyond
// the end, untouched when nothing is loaded.
int16 GetRecordDefinition(int32 position, ddfRec** out, int16 status);

// The loaded set, or null before start-up, after shut-down and when reading
// the file failed.
rdsRec* GetLoadedDefinitions();
