// The copy-fit facade: turns a scope (frames, a page, a spread, a layer, a
// document) into the story threads to fit (each frame's story, the text on
// its path, each cell of its tables, and the same for the frames anchored
// in its text),
// fits them in one undoable command sequence with progress and cancel, keeps
// the counters the module requests report, and reads and writes frames'
// copy-fit tags on their tag carrier (the first frame of the story's chain).
#pragma once

#include <vector>

#include "layout/textrim/TextrimEngine.h"
#include "layout/textrim/TextrimRecords.h"
#include "platform/sdk/IPMUnknown.h"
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

int32 FitTextrimSpreads(const UIDRef& spread, const prm* settings, int32 ignore);
// 0 for a layer the layer filter leaves out (hidden, the pages layer).
int32 FitTextrimLayers(const UIDRef& spreadLayer, const prm* settings, int32 ignore);

// Tags, in host byte order at this surface. A story's frame list is reached
// through the story.
UIDRef GetTextrimTagItem(const UIDRef& item);
// The frame that shows the start of the story: where its tag lives.
UIDRef GetTextrimTagItemOfFrames(const UIDRef& story);
int16 GetTextrimTag(const UIDRef& item, textrimslug* out);
int16 GetTextrimTagOfFrames(const UIDRef& story, textrimslug* out);
ErrorCode SetTextrimTag(const UIDList& items, const textrimslug* tag);
ErrorCode SetTextrimTagOfFrames(const UIDRef& story, const textrimslug* tag);

// The frame as the selection (its text, at the start of its story, when it
// is a text frame); false when the host cannot select it.
bool16 SelectTextrimItem(const UIDRef& frame, int16 flag);
bool NeedsTextrimFit(const TextrimThread& thread, const prm* settings, int16 ignore);

// The facade on the host's utilities (Utils<ITextrimFacade>()).
class ITextrimFacade : public IPMUnknown {
public:
    enum { kDefaultIID = 0xF4B04 };
    virtual int16 TestTextrimStory(const UIDRef& story, const prm* settings, int32 ignore) = 0;
    virtual int16 FitTextrimMainThread(const UIDRef& story, const prm* settings, int32* status, int32 ignore,
                                       int16* adjusted, int16* truncated) = 0;
    virtual int32 FitTextrimFrames(const UIDList& frames, const prm* settings, int32 ignore) = 0;
    virtual int32 FitTextrimPages(const UIDRef& page, const prm* settings, int32 ignore) = 0;
    virtual int32 FitTextrimSpreads(const UIDRef& spread, const prm* settings, int32 ignore) = 0;
    virtual int32 FitTextrimLayers(const UIDRef& spreadLayer, const prm* settings, int32 ignore) = 0;
    virtual int32 FitTextrimDocument(const UIDRef& document, const prm* settings, int32 ignore, int32 firstPage,
                                     int32 lastPage) = 0;
    virtual bool16 IsLastUndoTextrim(const UIDRef& document) = 0;
    virtual ErrorCode UndoLastTextrim(const UIDRef& document) = 0;
    virtual UIDRef FindFirstOversetFrame(const UIDRef& document, int16 ignore) = 0;
    virtual UIDRef FindPreviousOversetFrame(const UIDRef& frame, int16 ignore) = 0;
    virtual UIDRef FindNextOversetFrame(const UIDRef& frame, int16 ignore) = 0;
    virtual int16 IsTextrimStoryOverset(const UIDRef& story, int16 ignore) = 0;
    virtual int16 GetTextrimTag(const UIDRef& item, textrimslug* out) = 0;
    virtual int16 GetTextrimTagOfFrames(const UIDRef& story, textrimslug* out) = 0;
    virtual ErrorCode SetTextrimTag(const UIDList& items, const textrimslug* tag) = 0;
    virtual ErrorCode SetTextrimTagOfFrames(const UIDRef& story, const textrimslug* tag) = 0;
    virtual bool16 SelectTextrimItem(const UIDRef& frame, int16 flag) = 0;
    // No layout view on a server: false without one.
    virtual bool16 ShowTextrimItem(IPMUnknown* view, const UIDRef& frame) = 0;
    virtual bool16 NeedsTextrimFit(const TextrimThread& thread, const prm* settings, int16 ignore) = 0;
    virtual int16 FitTextrimThread(const TextrimThread& thread, const prm* settings, int32* status, int32 ignore,
                                   int16* adjusted, int16* truncated) = 0;
    // {owner, key} for each key: cells of one table.
    virtual int32 FitTextrimThreads(IDataBase* db, UID owner, const std::vector<int32>& keys, const prm* settings,
                                    int32 ignore) = 0;
    virtual int16 IsTextrimThreadOverset(const TextrimThread& thread, int16 ignore) = 0;
};

struct PlugInInfo;
void AddTextrimFacade(PlugInInfo& info);
