// The hot-folder watcher: on a host timer (every folderWatcher tickInterval
// seconds) it claims the oldest job file whose extension is mapped, runs the
// mapped script through the scripting plug-in's request 1201 with the script
// arguments "gJobSource" and "gJobJSON" set, and files the job.
//
// A job file is taken only once it has settled: its size and modification
// time stayed the same for kSettleMs of the host clock, as seen by the scans,
// so a file still being written is left alone. Only plain files are jobs.
//
// Several hosts may watch one folder. A job is held by an exclusive flock on
// its open file, taken before the claim and kept until the job is filed:
// the claim is one rename from the hot folder into in_process that never
// replaces a file there, made only while the lock is held and the name still
// names the locked file. So a file in in_process that nobody holds is left
// by a host that died; a watcher looks for such jobs at its start and on
// every tick, takes them back (it locks them) and runs them before new ones.
// A job file this host cannot open for writing is passed over, said once in
// the log, and the others run. A job whose script ran goes on to
// completed by a rename (replacing an older one of that name), or is deleted
// with deleteFiles; one whose script was not found, failed or found no
// scripting plug-in goes to failed, never to completed and never deleted.
// A job that ran but could not leave in_process keeps its lock for as long
// as its host lives, so that it is not run again meanwhile.
//
// in_process, completed and failed are made again on a tick when they are
// missing (the hot folder deleted and made anew), and reached only as
// folders of their own: a link in the place of one is refused, so no job
// leaves the hot folder through it. Names and paths in the log have their
// control characters escaped, so a file name cannot forge a log entry.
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
