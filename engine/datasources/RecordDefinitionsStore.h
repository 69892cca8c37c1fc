// The record-definitions store: the one loaded set of record definitions,
// read at start-up from (base folder)/Vellanix/Record Definitions, asked by
// name or position by every part of the engine that needs a definition, and
// written back by the idle task when it has changed. It also replaces the set
// by an imported file, writes one definition as text for a document to carry,
// and installs such a text into the set.
//
// Design notes (invariants kept by every function of this file):
//  - The file changes only when a complete new text has been written beside
//    it ("rds.tmp") and exchanged with it; a set that cannot be written stays
//    dirty and its file stays as it was.
//  - A saved text is always readable again: the reader refuses a text that is
//    not signed within its first 8,192 bytes, so a signed definition is
//    written first (see SaveDefinitionSet).
//  - SQL and HTTP user names and passwords live only in the engine's own
//    file (created readable by its owner alone). Exports and document texts
//    carry none; an import or install keeps those of the local definition of
//    the same name as long as it names the same data source.
//  - A document's definition never brings its own data-source connection or
//    statements to this server unless the settings allow it (see
//    InstallEmbeddedDefinition).
//  - The current definition (an engine global) never points into a freed
//    definition: whatever frees definitions looks it up again by its name.
//  - A file that did not read cleanly (a quote left open or swallowing
//    statements, a statement cut off, parts of its first definition missing)
//    is never replaced unseen: a copy of it as it was is kept beside it
//    first, and that is said; the engine goes on with what was read. Until a
//    copy can be kept, the file is not replaced at all.
//  - A read-only file is read like any other and never replaced, neither by
//    a save nor by an import; the set stays dirty until it can be written.
#pragma once

#include "engine/datasources/RecordDefinitionModel.h"
#include "platform/sdk/K2Types.h"

// Message key of the default definition's name.
constexpr int32 kDefaultDefinitionNameMsg = 18;
constexpr int32 kMaxDefinitionFields = kMaxFieldNames;
constexpr const char* kDefinitionsSaveFileName = "rds.tmp";

// Statuses of the store.
constexpr int16 kRdsCannotCreateSaveFile = 46;
constexpr int16 kRdsCannotExchangeSaveFile = 106;
constexpr int16 kRdsNoMemoryForHandleCopy = 134;
// The loaded file did not read cleanly and no copy of it could be kept, so
// it is not replaced.
constexpr int16 kRdsCannotKeepDamagedFile = 379;
// The file is read-only: it is read, never replaced.
constexpr int16 kRdsFileReadOnly = 381;
// Error text: the file did not read cleanly and is kept as a copy.
constexpr int32 kKeptDamagedFileErr = 378;
// Message texts of why, one per damage flag of the reader, in flag order.
constexpr int32 kFirstDamageMsg = 237;
constexpr int32 kCutNameDamageMsg = 231;   // a definition's name longer than a name keeps

// Every call below takes the engine status last and answers a non-zero status
// at once, unless it says otherwise.

// ---- Lifecycle ------------------------------------------------------------------

// Reads the file into the loaded set (a missing file is created empty, and
// with reset the file is emptied first), makes sure the set holds the default
// definition, and chooses the current definition: the default one when the
// use-document-definition setting is on, else the first. Its name goes to
// outName (left unchanged when there is none). A set loaded before is
// replaced when the reading succeeds and kept when it fails. 54: the file
// cannot be created; 45: it cannot be opened; the reader's statuses otherwise.
// A file that did not read cleanly is copied beside itself (error text 378
// says where, or 379 that it could not be) and the set is dirty, so that the
// next save writes what was read.
int16 LoadRecordDefinitions(uint8 reset, StringPtr outName, int16 status);
// Writes the loaded set back when it is dirty.
int16 SaveRecordDefinitions(int16 status);
// Frees every set and clears the current definition. A clean-up step: it acts
// whatever the status and answers it unchanged. Nothing is saved first.
int16 DisposeRecordDefinitions(int16 status);
// Deletes every definition of the loaded set and adds the default one again
// (the set becomes dirty).
int16 ResetRecordDefinitions(int16 status);

// Writes a dirty set to its file through "rds.tmp" in the same folder, user
// names and passwords included, and clears its dirty flag. 46: "rds.tmp"
// cannot be created; 45: it cannot be opened; 106: it cannot be exchanged
// with the file; the writer's statuses otherwise. On failure the file is as it
// was and the set stays dirty. A file that has gone missing is written anew.
// A file that did not read cleanly and of which no copy could be kept yet is
// left as it is (answered 0, the set staying dirty) until a copy can be; so
// is a read-only file while it is read-only (error text 381 says so once).
//
// Definitions are written in list order, except that when the first one is
// not signed the first signed one (that no earlier definition of the very
// same name precedes) is written before the others; when none is signed, the
// first is given the default signature. Reading sorts by name again, so the
// order of the text changes nothing in the set read back.
int16 SaveDefinitionSet(rdsRec* set, int16 status);
// Writes a set to the given file the same way, whether or not it is dirty and
// without changing its dirty flag: the export form, without user names and
// passwords. The path's folder receives the temporary file (46 without a
// path).
int16 SaveDefinitionSetAs(rdsRec* set, const char* path, int16 status);

// ---- Look-ups on the loaded set --------------------------------------------------
// Each leaves its out argument untouched when nothing is loaded.

// The first definition of the loaded set whose name matches ignoring ASCII
// case; *out is null when none matches.
int16 FindRecordDefinition(ConstStr255Param name, ddfRec** out, int16 status);
// The definition at a 0-based position (0 or less: the first); null beyond
// the end.
int16 GetRecordDefinition(int32 position, ddfRec** out, int16 status);
// The position of that very definition, -1 when it is not in the loaded set.
int16 GetRecordDefinitionIndex(const ddfRec* definition, int32* out, int16 status);

// The loaded set, or null before start-up, after shut-down and when reading
// the file failed.
rdsRec* GetLoadedDefinitions();

// ---- Import and documents --------------------------------------------------------

// Replaces the loaded set by the definitions of the file at path (no path:
// *cancelled is set, as a server has no one to ask), keeps or restores the
// default definition, and chooses the current definition as
// LoadRecordDefinitions does; its name goes to outName. A cancelled or failed
// import changes nothing, the current definition included.
int16 ImportRecordDefinitions(int16* cancelled, StringPtr outName, const char* path, int16 status);
// The replacement itself: the file is read into a new set of *list (without
// its data-file paths), which takes the loaded set's file and name, receives
// the loaded set's default definition (with its data-file paths emptied) when
// it has none of its own, keeps the local user names and passwords, and is
// written to that file at once. Only then is the loaded set freed and the new
// set loaded; on any failure the loaded set and its file stay as they were
// (379: the file did not read cleanly and no copy of it could be kept; 381:
// the file is read-only; 45: nothing is loaded, as the file could not be
// read).
int16 ReplaceDefinitionsFromFile(rdsRec** list, rdsRec* loaded, const char* path, int16* cancelled,
                                 int16 status);
// The text of the named definition of the loaded set in a new handle that the
// caller disposes of: what a document carries as its item 'WZKg'. User names
// and passwords are left out. *out is null when there is no such definition,
// and after a failure (135: no handle; the writer's statuses).
int16 ExportDefinitionToHandle(ConstStr255Param name, Handle* out, int16 status);
// Takes the definition named nameInText out of the text (the handle stays the
// caller's) and puts it into the loaded set under newName, in place of any
// definition of that name, which becomes dirty. Its data-file paths are
// emptied when clearPaths is set or either path is more than a plain file
// name. Unless kPrefsTakeDocumentDataSource is set, the data-source kind,
// connection names and prologue, epilogue and row-count statements are those
// of the local definition of that name (the defaults of a new definition when
// there is none); what the text held back or brought is logged, field names
// only. 134: the handle cannot be copied; the reader's statuses for a text it
// refuses; a name the text does not hold changes nothing and answers 0.
int16 InstallEmbeddedDefinition(ConstStr255Param nameInText, ConstStr255Param newName, Handle text,
                                int16 clearPaths, int16 status);
