// The hot-folder watcher: on a host timer (every folderWatcher tickInterval
// seconds) it claims the oldest job file whose extension is mapped, runs the
// mapped script through the scripting plug-in's request 1201 with the script
// arguments "gJobSource" and "gJobJSON" set, and files the job.
//
// Several hosts may watch one folder. A job is claimed by one rename from
// the hot folder into in_process that never replaces a file there: the host
// whose rename succeeds owns the job, one whose rename finds the file gone
// goes on with the next. Nothing in in_process is deleted before a claim
// (it may be another host's running job). A job whose script ran goes on to
// completed by a rename (replacing an older one of that name), or is deleted
// with deleteFiles; one whose script was not found, failed or found no
// scripting plug-in goes to failed, never to completed and never deleted.
#pragma once

#include <string>

#include "platform/sdk/K2Types.h"

class IDFile;

int16 StartFolderWatcher(const void* ignored);
int16 StopFolderWatcher();
bool FolderWatcherRunning();
void ResetWatcherState();
// Request 1283: a chosen job file run where it lies.
int16 ChooseAndRunJobFile();
// The run of one job file's script; -1 when its extension has no mapping.
int16 RunHotFolderJobScript(const IDFile& jobFile, char** result, int32* resultLength);
bool FindMappedScript(const std::string& extension, std::string* script);
