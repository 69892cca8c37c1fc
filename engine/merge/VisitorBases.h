// The two visitor interfaces of the merge and their bases. Everything the
// engine does to the tagged parts of a document (merging a record, proofs,
// key changes, counts, reports, conversions) is a visitor that the document
// walkers (DocumentWalkers.h) carry over the document:
//
//   IFrameCallback / VXCVFrameCallback   one page item at a time; the base
//       reads the item's keyed-blob item `dataTag` (the link record WZKp by
//       default) and offers it to the hooks.
//   IStoryCallback / VXCVStoryCallback   one range of a story at a time; the
//       base cuts the text into runs by the data-tag attribute of the
//       product mode, joins neighbouring runs of one tag id, and offers each
//       tagged run to the hooks.
//
// Design notes.
//  - A visitor lives for one walk: made on its user's stack, tested with
//    GetStatus (0 = ready), given its total with SetItemCount, driven, then
//    destroyed. Counters run on over all calls of one walk, so the
//    percentage covers the whole walk; it is reported every 10 percent.
//  - Results are int32, 0 = go on. What a non-zero result stops is the
//    walker's rule; the stop flag (an int16 the walker hands in as the
//    context or `stop`) ends a whole walk.
//  - A tagged run never passes the end of the story thread that holds its
//    first character, and runs of one tag id are never joined across a
//    thread's end. A table cell is a story of its own on this host (one
//    thread), walked by a ProcessStory call of its own, so a run never
//    crosses a cell's end either.
//  - Progress counts in 64 bits, and a finished range adds its length (not
//    its end index) to processedCount, so ranges that do not start at 0 and
//    long documents give percentages that stay within 0 to 100.
//  - The interfaces (common/PageItemVisitors.h) are shared with the other
//    plug-ins' walks; these bases are the engine's own.
#pragma once

#include "common/ModelInterfaces.h"
#include "engine/merge/VisitorInterfaces.h"
#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"

class IAttributeStrand;
class ITextModel;

// ---- Frame base ------------------------------------------------------------------

class VXCVFrameCallback : public IFrameCallback {
public:
    VXCVFrameCallback();
    ~VXCVFrameCallback() override;
    VXCVFrameCallback(const VXCVFrameCallback&) = delete;
    VXCVFrameCallback& operator=(const VXCVFrameCallback&) = delete;

    int32 ProcessItem(UIDRef& item, void* context) override;
    virtual int32 GetStatus() const { return status; }
    virtual void SetItemCount(int32 count) { itemCount = count; }
    virtual void SetDataTag(uint32 tag) { dataTag = tag; }
    virtual int16 AcceptItem(const UIDRef& item, void* context) { return 1; }
    virtual int32 FinishItem() { return 0; }
    // `data` is the item's keyed-blob data or null; lent for the call.
    virtual int16 AcceptData(Ptr data) { return 0; }
    virtual int32 ProcessData() { return 0; }
    // 0 for a visitor that only reads the document: walks with read-only
    // visitors leave locked layers alone.
    virtual int16 ChangesDocument() const { return 1; }

protected:
    // The constructor steps of a derived visitor: the progress flag and the
    // title (translated), and the report of 0 percent.
    void StartProgress(int16 show, const PMString& title);
    void ReportProgress();

    int16 showProgress = 0;
    void* context = nullptr;
    int32 itemCount = 0;
    int32 visitedCount = 0;
    int32 percent = 0;
    int32 shownPercent = 0;
    PMString progressTitle;
    int32 status = 0;
    int16 tagsDisplayed = 0;
    Ptr itemData = nullptr;
    int16 hasItemData = 0;
    UIDRef itemRef;
    uint32 dataTag;
    int32 mode = 0;
    int16 workStatus = 0;
};

// ---- Story base ------------------------------------------------------------------

class VXCVStoryCallback : public IStoryCallback {
public:
    VXCVStoryCallback();
    ~VXCVStoryCallback() override;
    VXCVStoryCallback(const VXCVStoryCallback&) = delete;
    VXCVStoryCallback& operator=(const VXCVStoryCallback&) = delete;

    int32 ProcessStory(ITextModel* model, int32* start, int32* length, IDataBase* database, UID uid,
                       int16* stop) override;
    virtual int32 GetStatus() const { return status; }
    virtual void SetItemCount(int32 count) { itemCount = count; }
    virtual int16 AcceptStory(ITextModel* model, int32* start, int32* length, IDataBase* database, UID uid)
    {
        return 1;
    }
    virtual int32 FinishStory(ITextModel* model) { return 0; }
    // `tag` is lent; the base keeps a reference of its own when the run opens.
    virtual int16 AcceptRun(ITextModel* model, IVXCVDataTagTextAttr* tag) { return 0; }
    virtual int32 ProcessRun(ITextModel* model) { return currentTag ? 0 : 1; }
    virtual int16 ChangesDocument() const { return 1; }

protected:
    void StartProgress(int16 show, const PMString& title);
    void ReportProgress();

    int16 showProgress = 0;
    int16* stopFlag = nullptr;
    int32 itemCount = 0;
    int32 processedCount = 0;
    int32 percent = 0;
    int32 shownPercent = 0;
    PMString progressTitle;
    int32 status = 0;
    int16 tagsDisplayed = 0;
    int32 rangeStart = 0;
    int32 rangeEnd = 0;
    int32 position = 0;
    int32 runLength = 0;
    IVXCVDataTagTextAttr* currentTag = nullptr;
    int32 tagRunStart = 0;
    int32 tagRunLength = 0;
    int32 runEndsThread = 0;
    int16 mustFlush = 0;
    UIDRef frameRef;
    int16 workStatus = 0;

private:
    // Reads the run of the character strand at `position` into runLength;
    // answers its data tag (one reference for the caller) or null.
    IVXCVDataTagTextAttr* ReadRun(ITextModel* model, IAttributeStrand* strand);
    // Sets runEndsThread and frameRef for the open run, then ProcessRun.
    int32 FlushRun(ITextModel* model);
    void ReleaseTag();
};

// The percentage of done out of total (100 for a total of 0), in 64 bits.
int32 ProgressPercent(int64 done, int32 total);

struct ddfRec;

// The record definition of the run's definition name; its lookup's status
// goes to the engine status (null when none is found).
ddfRec* DefinitionInUse();
// A visitor without a prologue: code 0 and an empty message (either may be
// null).
void NoPrologue(int16* code, StringPtr message);
