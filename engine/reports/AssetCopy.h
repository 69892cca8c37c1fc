// The asset copy of a preflight run: every asset of the asset registry is
// fetched when a merge only checked it on its server, verified when asked,
// and copied into one collection folder, the folder of an XML file
// (assets.xml) that lists each asset with its source, its copy and the
// outcome:
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <assets>
//   \t<asset name="..." src="..." dest="..." status="OK"></asset>
//   </assets>
//
// status is MISSING (no source), OK (copied) or IOERROR (the copy failed).
// Two sources with one file name do not overwrite one copy: later copies
// get "_2", "_3" ... before the extension, and dest says where each went.
#pragma once

#include <string>

#include "platform/sdk/K2Types.h"

// Walks the registry (see above). An empty XML path makes no folder, file or
// copies (downloads and verification still run). Answers 0, or -1 when the
// XML file cannot be made.
int16 CopyAssetsToFolder(const char* xmlPath, int32 downloadOption, int16 verify, uint8 showProgress);

// The three parts of the file; each answers its write's result (the header
// the create's or open's error first).
int16 WriteAssetsXmlHeader(const char* path, int16* descriptor);
int16 WriteAssetsXmlEntry(int16 descriptor, const std::string& name, const std::string& source,
                          const std::string& destination, const int16* copied);
int16 WriteAssetsXmlFooter(int16 descriptor);

// The text as a double-quoted XML attribute value: & < " escaped.
std::string EscapeXmlAttribute(const std::string& text);
