// The VPS 1.5 job file of one output file: the header (the comment block,
// the job name, duplex and page size), one global element per object placed
// twice or more, then one booklet per record with its pages and placements,
// single-use objects as local elements.
#pragma once

#include <string>

// Writes and completes the job file at path; empties the file's tables.
// The file delivered, or empty.
std::string WriteVPSBody(const std::string& path);
