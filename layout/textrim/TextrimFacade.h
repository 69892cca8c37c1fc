// The copy-fit facade: turns a scope (frames, a page, a document) into the
// story threads to fit (each frame's story and each cell of its tables),
// fits them in one undoable command sequence with progress and cancel, keeps
// the counters the module requests report, and reads and writes frames'
// copy-fit tags on their tag carrier (the first frame of the story's chain).
#pragma once

#include <vector>

#include "layout/textrim/TextrimEngine.h"
#include "layout/textrim/TextrimRecords.h"
#include "platform/sdk/UIDRef.h"

class BaseProgressBar;

// A story thread by its owner: a story (key 0, its main text) or a table
// (key: the cell's grid index, row-major).
struct TextrimThreadKey {
    UID owner = kInvalidUID;
    uint32 key = 0;
    friend bool operator==(const TextrimThreadKey& a, const TextrimThreadKey& b)
    {
        return a.owner == b.owner && a.key == b.key;
    }
};

struct TextrimCounters {
    int32 stillOverset = 0;
    int32 fitAtLimit = 0;
    int32 truncated = 0;
};
const TextrimCounters& TextrimListCounters();
// Set while a module request is handled: the list fit then counts a frame
// that fits with a limit status and goes on.
void SetTextrimInRequest(bool inRequest);

bool GetTextrimThreadOfKey(IDataBase* db, const TextrimThreadKey& key, TextrimThread* thread);
// The main threads of the stories an item shows, each followed by its cells.
void CollectTextrimThreadKeys(IDataBase* db, UID item, std::vector<TextrimThreadKey>* keys);
UID GetTextrimStoryUID(IDataBase* db, UID item);

int32 FitTextrimThreadList(IDataBase* db, const std::vector<TextrimThreadKey>& keys, const prm* settings,
                           int32 ignore, const char* sequenceKey, BaseProgressBar* progress);
int32 FitTextrimItems(const UIDList& items, const prm* settings, int32 ignore, const char* sequenceKey,
                      BaseProgressBar* progress);
int32 FitTextrimFrames(const UIDList& frames, const prm* settings, int32 ignore);
int32 FitTextrimPages(const UIDRef& page, const prm* settings, int32 ignore);
// Pages first to last (1-based; a bound below 1 is none), with a progress bar.
int32 FitTextrimDocument(const UIDRef& document, const prm* settings, int32 ignore, int32 firstPage,
                         int32 lastPage);
int32 CountTextrimPages(const UIDRef& document);
UIDRef GetTextrimPage(const UIDRef& document, int32 number);

UIDRef FindFirstOversetFrame(const UIDRef& document, int16 ignore);
UIDRef FindNextOversetFrame(const UIDRef& frame, int16 ignore);
UIDRef FindPreviousOversetFrame(const UIDRef& frame, int16 ignore);

bool IsLastUndoTextrim(IDataBase* db);
ErrorCode UndoLastTextrim(IDataBase* db);

// Tags, in host byte order at this surface.
UIDRef GetTextrimTagItem(const UIDRef& item);
int16 GetTextrimTag(const UIDRef& item, textrimslug* out);
ErrorCode SetTextrimTag(const UIDList& items, const textrimslug* tag);
