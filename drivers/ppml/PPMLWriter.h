// The PPML 2.20 job file of one output file: the header (declaration,
// DOCTYPE, page design, the statistics and settings comment block), every
// object placed twice or more as a REUSABLE_OBJECT, then the documents,
// pages and marks of the file's placements, single-use objects inline.
#pragma once

#include <string>

// Writes the job file at path, then completes it (time, zip, delivery);
// empties the file's tables. The file delivered, or empty.
std::string WritePPMLFile(const std::string& path);
