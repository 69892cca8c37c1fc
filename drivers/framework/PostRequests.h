// The driver's requests of the output-file work and the job channels: the
// output file name (538), the output-list entry (1252) and the session
// counters (1253) of the main plug-in, the dizerir script run by the
// scripting plug-in (1201) and the status post of the job-queue plug-in
// (1282). The main plug-in's answer in the reply (-1708 when nobody took the
// request); the scripting and job-queue plug-ins answer in the status.
#pragma once

#include <string>

#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"

class IDFile;
class PMString;

// 538: the file name of format `format` for the two number texts and the
// job's base name, into name (Pascal, 256 bytes).
int16 RequestOutputFileName(ConstStringPtr format, int32 first, int32 last, ConstStringPtr jobName, StringPtr name);
// 1252: one entry of the session's output list (null texts are empty).
int16 RequestAddOutputListEntry(ConstStringPtr name, const char* finalPath, const char* copyPath,
                                ConstStringPtr printedTo);
// 1253: missing fonts, overset text boxes and missing pictures (0 when the
// request is not answered).
struct SessionCounters {
    int32 missingFonts = 0;
    int32 oversetBoxes = 0;
    int32 missingPictures = 0;
};
int16 RequestSessionCounters(SessionCounters* counters);
// 1201: runs the script file `name` of `folder`; *answer receives the
// script's answer (malloc'ed, the caller frees it) and its length. The
// message status.
int32 RequestRunScript(ConstStringPtr name, const IDFile& folder, char** answer, int32* length);
// 1282: posts the JSON text to the URL; the reply text into *reply. The
// message status (0 when posted).
int32 RequestPostStatus(const PMString& json, const PMString& url, PMString* reply);
