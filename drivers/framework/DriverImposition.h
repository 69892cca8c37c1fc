// Imposition through the dizerir script, the part every driver runs: when
// the PDF options name an imposition template, the scripting plug-in runs
// "ZPX PDF Dizerir.jsxbin" (request 1201) for the driver, which puts one JSON
// document (DizerirJobJSON) into the script argument "ImpositionData" and
// reads the JSON the script answers. "kPDFAdjustSettings" runs once at job
// set-up (PrepareImposition, state 2): the job works on a copy of the
// template, which the script may replace, and the script may stop the job.
// The PDF driver also imposes each file it writes (drivers/pdf/PDFImposition.h).
//
// The answer is read defensively: a member of the wrong type counts as a
// missing member.
#pragma once

#include <rapidjson/document.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"

class IDFile;

constexpr const char* kDizerirScriptName = "ZPX PDF Dizerir.jsxbin";

// (name, path) pairs.
using ImposeFileList = std::vector<std::pair<std::string, std::string>>;

// Job set-up (state 2, next state 5): copies the template into the work
// folder and lets the script adjust it. A script that stops the job ("Result"
// -1) cancels it, with the reason as a line of the job's report.
void PrepareImposition(ConstStringPtr jobName);

// Runs the script with the command and the working template; false after
// the alert of a failure. *status receives the request's status.
bool RunDizerir(ConstStringPtr jobName, const char* command, const ImposeFileList* files, rapidjson::Document* answer,
                int32* status, const char* parseAlert);
// The member, or null when object is no object or lacks it.
const rapidjson::Value* JSONMember(const rapidjson::Value& object, const char* name);

// The settings' template path (empty: no imposition).
const char* SettingsTemplatePath();
std::string BuildImpositionJSON(const std::string& templatePath, const char* command, const ImposeFileList* files,
                                ConstStringPtr jobName);
void AddFileToImpose(const char* path, ImposeFileList& files);
void CopyImpositionTemplate(std::string& workingPath);
// The working template path of the job.
const std::string& GetWorkingTemplatePath();

void GetMakerPluginFolder(IDFile* out);
void GetDizerirScriptFolder(IDFile* out);
void GetImpositionWorkFolder(IDFile* out);
