// The statistics and settings comment block that opens a PPML and a VPS job
// file alike, and the job file's name for the output file just finished.
#pragma once

#include <string>
#include <vector>

#include "drivers/reuse/JobFileText.h"

// The lines of the comment block up to "%%Picture Objects", each already
// fit for where it goes (escape applies the format's escape to every text
// taken from outside).
std::vector<std::string> StatisticsCommentLines(const std::string& creator, const std::string& jobNameTitle,
                                                const std::string& jobFilePath,
                                                std::string (*escape)(const std::string&));
// The dialog-settings lines of the driver's options.
std::vector<std::string> SettingsCommentLines(std::string (*escape)(const std::string&));
// The job file's path for the output file just finished: the output folder
// and the main plug-in's name for format (".ppml" or ".vps" added).
std::string BuildJobFilePath(const char* format, const char* extension);
