// What the PPML and VPS writers share after the lines: copying an object or
// font file into the open job file (Base64 lines or byte for byte, chunk by
// chunk through one buffer), and the completion of a written job file: the
// output time patched into its placeholder, the zip container, the copy of
// image objects, the delivery and the main plug-in's output list.
//
// Invariant: a job file that went into a zip container is deleted only once
// the container has been read back and lists it. Otherwise it stays only
// with the files it names beside it (else it is deleted too), the job's
// report says so and the job fails: no job file is left naming objects that
// are gone.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "drivers/reuse/JobFileText.h"
#include "platform/sdk/K2Types.h"

struct PlugInInfo;

// The job file created (driver message 5 when it cannot be) and opened for
// writing (message 7, the created file deleted); false on either failure.
bool OpenJobFile(JobFileWriter& writer, const std::string& path, const std::string& lineEnd);
// A job file that failed while written or completed: deleted, message 63.
void FailJobFile(const std::string& path);
// A driver message about a file as an OK alert and a line of the job
// report's errors; ^0 is the file's name.
void ShowJobFileMessage(int32 n, const std::string& file);
// The texts of those messages, under the driver's prefix.
void AddJobFileStrings(PlugInInfo& info);

// The whole file at path into the writer: 0, or the failure (open, read).
int16 WriteInlineObjectData(JobFileWriter& writer, const std::string& path, bool base64);

// "%% Output Time": the line the completion finds again, and its placeholder.
constexpr const char kOutputTimeTitle[] = "%% Output Time";
std::string OutputTimePlaceholder();

struct JobFileCompletion {
    std::string writtenPath;     // the job file as written
    std::string namedPath;       // and as named
    std::vector<std::string> archiveFiles;   // besides the job file, when zipped
    std::vector<std::string> imageObjects;   // copied to the image-objects folder, when zipped
    bool vps = false;
};
// The completion: 0, or the failure of the time patch (-1: the caller
// deletes the job file and reports it), of the zip container
// (kContainerNotBuilt) or of the delivery (-2).
constexpr int16 kContainerNotBuilt = -3;
int16 CompleteJobFile(const JobFileCompletion& completion, uint32 startTime, uint32 endTime);

// One output file's job file at `path`, written, closed and completed: the
// file opened with the job's line end (the writer indents unless told not
// to), written by `write`, then completed with the files `list` adds
// (JobFileCompletion; `vps` as given). The answer is the path delivered (the
// zip for a zipped job), empty when none was; a file that failed is deleted.
// A job file that could not be opened, written or put into its container
// ends the job (its cancel). Either way the output file's placements and
// pages are emptied, and the objects' use counts reset, for the next file.
std::string WriteJobFile(const std::string& path, bool indenting, bool vps,
                         const std::function<void(JobFileWriter& w)>& write,
                         const std::function<void(JobFileCompletion* c)>& list);

// An image object into the image-objects folder (and the output folder's
// "Image Objects" folder with Save A Backup Copy) unless a file of its name
// is there: 0, or -1 after driver message 60 or 61.
int16 CopyImageObjects(const std::string& path);

// The first offset of text in the file, or -1.
int64_t FindFirstTextInFile(const std::string& path, const std::string& text);
// The names a zip archive lists, read back by libarchive; false when it
// cannot be read.
bool ListArchive(const std::string& zipPath, std::vector<std::string>* names);
