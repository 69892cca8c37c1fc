// Text stamping from JSON (request 1295 of the PDF driver): draws the text
// items of a text-stamp document ({"version": 1, "text": [items]}) onto the
// pages of an existing PDF and saves it over the source or as a new file.
//
// Every item is checked before anything is drawn: a member of the wrong type
// or a page outside 1..page count refuses the whole request (-1, the file
// untouched). The file is written to a temporary file and renamed into place,
// so a failed save never leaves a damaged source.
#pragma once

#include <string>

#include "platform/sdk/K2Types.h"

struct ModuleMessage;

constexpr int32 kStampPDFMsg = 1295;

// 0 or -1.
int16 ZPXModifyPDFFile(const char* sourcePath, const char* jsonText, const char* destinationPath);
// The kit's style flags of an "fStyle" text.
uint32 StampStyleFlags(const std::string& style);
// Request 1295: slots 0-2 source path, JSON text, destination path (all
// needed; the destination may be empty); the result at reply offset 0.
void HandleStampPDFMessage(ModuleMessage* message);
