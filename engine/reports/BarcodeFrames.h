// What the 2D bar-code plug-in holds for a frame, asked by the merge, its
// visitors and the extraction-kind test through the query form of request
// 1330 (no flags, no data; only the answers are read). Without the plug-in
// no frame is a 2D bar-code frame.
#pragma once

#include "platform/sdk/K2Types.h"

class IDataBase;

// True when the 2D bar-code plug-in holds bar-code settings for the frame.
// *settingsVersion (may be null) receives the version of those settings;
// *flag (may be null; 0 first) the plug-in's second answer byte.
bool Query2DBarCodeOfFrame(IDataBase* db, UID frame, int32* settingsVersion, char* flag);

// With the data block given, asks the 2D bar-code plug-in (request 1330)
// whether the frame is a 2D bar-code frame (*made) and, with wantPath, to
// write the EPS file of the data (documentFlag: the file is for a document
// being built); when made with wantPath, *data becomes a new block holding
// the EPS file's full path (UTF-8, NUL-terminated; the old block disposed
// of, null without memory) and *length its length. *made stays false when
// no plug-in answers. *flag (may be null) receives the plug-in's second
// answer byte. A non-zero status is answered at once; when the plug-in could
// not write the file, its error, with the data left as it was; else the
// status given.
int16 Make2DBarCodeEPSForFrame(IDataBase* db, UID frame, int16 wantPath, int32 documentFlag, Ptr* data,
                               int32* length, bool* made, char* flag, int16 status);
