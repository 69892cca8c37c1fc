// Imposition through the dizerir script: when the PDF options name an
// imposition template, the scripting plug-in runs "ZPX PDF Dizerir.jsxbin"
// (request 1201) for the driver, which puts one JSON document (DizerirJobJSON)
// into the script argument "ImpositionData" and reads the JSON the script
// answers. "kPDFAdjustSettings" runs once before a job (PrepareImposition):
// the script may change the template or stop the job; "kPDFImposeFiles" runs
// once per produced file (ImposeOutputFiles) and answers the imposed file.
//
// The answer is read defensively: a member of the wrong type, or a "Count"
// outside the "FileInfo" entries, counts as a missing member.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "drivers/pdf/OutputFileJob.h"
#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"

class IDFile;

constexpr const char* kDizerirScriptName = "ZPX PDF Dizerir.jsxbin";
constexpr int32 kSessionErrorNotImposed = 7;

// (name, path) pairs.
using ImposeFileList = std::vector<std::pair<std::string, std::string>>;

// Job set-up (state 2, next state 5): copies the template into the work
// folder and lets the script adjust it. Answers true when the script stopped
// the job (its "Result" -1); the job state is then 0 already.
bool PrepareImposition(ConstStringPtr jobName);
// Imposes the file at path; with newPath, the imposed file's path replaces
// *newPath (a C string block the caller owns). 0 without a template, on
// success or without "Result"; -1 without an answer or with one that does
// not parse; the script's "Result" otherwise; the status of 1201 when the
// script was not run. The job's errorsList receives the entry's error line.
int16 ImposeOutputFiles(const OutputFileJob& job, const char* path, Ptr* newPath);

std::string BuildImpositionJSON(const std::string& templatePath, const char* command, const ImposeFileList* files,
                                ConstStringPtr jobName);
void AddFileToImpose(const char* path, ImposeFileList& files);
void CopyImpositionTemplate(std::string& workingPath);
// The working template path of the job.
const std::string& GetWorkingTemplatePath();

void GetMakerPluginFolder(IDFile* out);
void GetDizerirScriptFolder(IDFile* out);
void GetImpositionWorkFolder(IDFile* out);
