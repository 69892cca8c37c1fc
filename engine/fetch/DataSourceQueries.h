// Small facts about the current record definition and its data source for
// requests, reports and keyword links: where the data comes from and what it
// is called, how many records it has, where its pictures are searched, which
// translation table it names; also the reopening of a file source whose data
// file has moved, trimming of field data and a page item's label pairs.
//
// Blocks handed out (Ptr holding a C string) belong to the caller. The
// status-threaded queries do nothing and answer the status when it is not 0.
#pragma once

#include "platform/sdk/K2Types.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"

struct ddfRec;

// Tests the definition's source; on success hands out a new C string with
// the data file's UTF-8 path (empty when it does not exist) and copies the
// SQL and HTTP source names (Str255 outs, or null).
int16 GetDataSourceLocation(const ddfRec* definition, Ptr* path, StringPtr sqlName, StringPtr httpName,
                            uint8* ready, int16 status);
int16 GetPictureSearchSettings(const ddfRec* definition, Ptr* path, uint8* subFolders, uint8* enabled,
                               int16 status);
int16 GetTransTablePathCopy(const char* tableName, Ptr* out, int16 status);

// The current source's name: the SQL or HTTP source name, or the data file's
// name (and its full path when asked). Empty on any failure.
void GetDataSourceName(PMString& name, PMString* fullPath);
void GetDataSourceNamePStr(StringPtr name);
void GetDataSourceBaseNamePStr(StringPtr name);

// A file source whose data file has moved is reopened from its full path:
// 0, 1 when the open fails, or the status of bringing the definition in step.
int16 ReopenDataSource(ConstStr255Param definitionName, ddfRec** definition, int16 status);
// The current source's record count, grouped by thousands, without the
// header record when that setting is on; with withText inside the
// record-count display text. Empty for 0 records.
void GetRecordCountText(PMString& out, bool withText);

// With the trim-spaces setting on, removes leading and trailing spaces
// (32 only) from the block and lowers the length.
void TrimDataSpaces(Ptr block, int32* length);

// Asks the outside label module for the page item's pair list and appends
// its pairs to *handle (the context argument is not read).
int16 GetItemPairs(void* context, IDataBase* db, UID item, Handle* handle, int16 status);
// Appends each entry's second and then first string, as Pascal strings, to
// *handle (created empty when missing) when the list's header value is 1.
void AppendPairsToHandle(const uint8* list, int32 size, Handle* handle);
