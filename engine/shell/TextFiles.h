// Reading a whole text file into a host string, its encoding found by the
// data files' encoding detector (engine/datasources/DataEncoding.h).
#pragma once

#include "platform/sdk/IDFile.h"
#include "platform/sdk/PMString.h"

// The file's text: UTF-16 in the byte order the detector found, UTF-8, or
// else 8-bit text in the platform encoding; a byte-order mark is not part of
// the text. An empty, missing or unreadable file (or one the memory cannot
// hold) gives the empty string.
void ReadTextFile(PMString& out, const IDFile& file);
