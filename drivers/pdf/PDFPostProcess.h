// The work on one output file after the PDF export has ended: the file is
// produced (split per record in page-set mode 5, cleared of omitted pages,
// or renamed; then imposed), delivered (zipped into the output folder, or
// moved there from TempFiles; then printed or copied into the destination
// folder) and reported to the main plug-in's output list. FinishOutputFile of
// the job machine calls PostProcessOutputFile once per file.
//
// Invariants:
//   - The only copy of a file is never lost: the TempFiles copy is deleted
//     only after the file reached the output folder (the archive checked by
//     reading it back, the move done), and a move or delete onto the same
//     file (one inode) is never made.
//   - Every file produced is delivered: each per-record file of mode 5 goes
//     through the same stages as the single file of the other modes.
//   - A name taken from the data (a record name) becomes one path component:
//     "/" and control characters are replaced, "." and ".." are refused and
//     the length is capped; a refused name falls back to the generated one.
//   - An export that wrote no file stops the job with an error line.
#pragma once

#include <string>

#include "drivers/pdf/OutputFileJob.h"
#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"

constexpr size_t kMaxFileNameBytes = 255;

// 0 when the file was produced and delivered (or there was nothing to
// produce), -1 when it was not produced, -2 when the job was stopped.
int16 PostProcessOutputFile(OutputFileJob& job, const char* processPath);
// Where a file of the job is made: the output folder when the job writes
// there directly, else the main plug-in's TempFiles folder.
std::string OutputWorkFolder(const OutputFileJob& job);
// Replaces *path (a C string block) by the path of the current output file.
int16 BuildOutputFilePath(const OutputFileJob& job, Ptr* path);

// Name from the last "." on replaced by extension (appended without a ".").
void ReplaceExtension(StringPtr name, ConstStringPtr extension);
// The work buffer of a file copy: three quarters of the fixed 8,192,000
// bytes, halved while it cannot be had down to 100,000; null (after the
// alert) when memory is short.
Ptr AllocateCopyBuffer(int32& size);
// The text as one file-name component (see the invariants); empty when the
// text gives none.
std::string SafeFileNameComponent(const std::string& text);

// Zips the file into the archive (added when it exists), stored without its
// folders; 0 when the archive holds it afterwards.
int16 ZipOutputFile(const std::string& archive, const std::string& file, const std::string& entryName);

// Deletes a file of an earlier run at a path the job is to write its output
// to, saying so in the job report's warnings. False, with the reason in
// *why, when something is there that cannot go (a folder is never deleted).
bool ReplaceOutputFile(const OutputFileJob& job, const std::string& path, std::string* why = nullptr);

// Path pieces: the folder with its separator ("" without one), the part
// after the last separator, and folder + name with one separator between.
std::string FolderPart(const std::string& path);
std::string FileNamePart(const std::string& path);
std::string JoinFolderAndName(const std::string& folder, const std::string& name);
