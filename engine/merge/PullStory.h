// The pull story visitor: merges one record of the data source into every
// tagged text run of the stories a walker hands it. For each run of the
// current product's data tag it decodes the link, resolves special keys
// (first occurrences, keys of neighbouring links), fetches the field,
// applies the extraction record and the link's rules, acts on the field
// status, and replaces the run's text (directly, keeping the formatting of
// the run's first character, or through an import filter). The run stays
// tagged with its link. At a story's end it deletes the lines that removed
// runs left empty, copy-fits the frame and recomposes the story.
//
// Made on the stack of the text pass of a merge (once per record and pass),
// of the page-item and selection merges and of the table and text suites;
// the walkers call ProcessStory (VisitorBases.h), which calls the hooks.
//
// Design notes.
//  - Per run: AcceptRun resets every per-run field, so nothing of one run's
//    merge carries into the next. ProcessRun is one chain of steps over one
//    int16 status; a step that meets a non-zero status only hands it on, and
//    the status left at the end is the engine status the walk reads.
//  - Per story: pendingLines and runMerged live for one story. FinishStory
//    empties and clears both on every way out, and AcceptStory once more
//    when a story starts (a walk that ended with an error skips
//    FinishStory), so no story ever deletes lines of another.
//  - The stop flag is the walker's int16 (may be null): a step that stops
//    the walk ORs 1 into it, never writing through a null pointer.
//  - Without an open merge or price session no text changes; during a
//    preflight no text changes either, but assets are still recorded.
//  - A run's text reaches the story as the run's length moves: tagRunLength,
//    rangeEnd and itemCount follow every insertion and deletion, and the
//    walk goes on right after the run's new end.
#pragma once

#include <vector>

#include "engine/merge/PriceStyling.h"
#include "engine/merge/VisitorBases.h"
#include "engine/reports/AssetRegistry.h"
#include "engine/tags/LinkRecords.h"
#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"
#include "platform/sdk/WideString.h"

struct ddfRec;
struct databaseRec;
struct extractionRec;
struct styleRec;

// Errors of the text-run merge.
constexpr int16 kTransTable1LoadFailed = 262;
constexpr int16 kTransTable2LoadFailed = 264;
constexpr int16 kFilterImportFailed = 348;
// Bad tag in product mode 0: the error text shown and the job's error code.
constexpr int32 kBadTagErrorNumber = 196;
constexpr int32 kBadTagJobError = -6029;
// The key a link gets while its first occurrence or neighbour is looked for.
constexpr const char* kNoLinkKey = "<No Link>";

class VXCVPullStoryCallback : public VXCVStoryCallback {
public:
    // Callers inside a merge run pass its definition, database, prologue
    // status and message and UTF-8 flag; the others pass nulls and zeros and
    // the visitor opens the active definition's source itself. Of the four
    // flag pointers only articlePromptFlag is read; mergedOut (may be null)
    // receives whether a run was merged.
    VXCVPullStoryCallback(int16 showProgress, int32 itemCount, const PMString& title, int16* mergedOut,
                          int16* picturePromptFlag, int16* articlePromptFlag, int16* furtherFlag, ddfRec* definition,
                          databaseRec* database, int16 prologueStatus, ConstStringPtr prologueMessage,
                          int16 dataIsUTF8);
    ~VXCVPullStoryCallback() override;

    int16 AcceptStory(ITextModel* model, int32* start, int32* length, IDataBase* database, UID uid) override;
    int32 FinishStory(ITextModel* model) override;
    int16 AcceptRun(ITextModel* model, IVXCVDataTagTextAttr* tag) override;
    int32 ProcessRun(ITextModel* model) override;

    // The data source's prologue status and message (a 256-byte buffer).
    virtual void GetPrologueStatus(int16* statusOut, char* messageOut);

private:
    struct pendingLineRec {
        int32 position;
        int32 force;
    };

    // The steps of ProcessRun, in order.
    int16 ResolveRunLink(ITextModel* model, int16 status, bool* process);
    int16 FetchRunData(int16 status);
    int16 ApplyRunExtraction(int16 status);
    int16 ApplyRunRules(int16 status);
    void SetRunFlags();
    void CaptureRunText(ITextModel* model, int16 status);
    void ComputeBarcodeValue(int16 status);
    int16 PlaceRunText(ITextModel* model, int16 status);
    void ApplyDeferredRunRules(ITextModel* model, int16 status);
    int16 ReportRunMerge(int16 status);

    // Key resolution of the price session.
    int16 ResolveFirstOccurrence(ITextModel* model, int16 kind);
    void ResolveNeighbourKey(ITextModel* model, int16 kind);
    int16 RetagRun(ITextModel* model);
    bool FindNeighbourLink(ITextModel* model, bool forward, ConstStringPtr wanted, dbLinkRec* found,
                           int32* foundStart, int32* foundLength);
    bool FindLinkAtRun(ITextModel* model, dbLinkRec* found, int32* foundStart, int32* foundLength);

    // Replaces the run by the text: all but its first character deleted, then
    // that character replaced, so the text takes its formatting and tag.
    void ReplaceRunDirectly(ITextModel* model, const PMString& text);
    int32 DeletePendingLines(ITextModel* model);
    void FitMergedFrame();
    void StopWalk();
    void DisposeData();
    // The run's text [tagRunStart, tagRunStart + tagRunLength - runEndsThread).
    void CopyRunText(ITextModel* model, WideString& out);
    int32 RunTextLength() const { return tagRunLength - runEndsThread; }
    void ShrinkRange(int32 removed);
    // The visitor's run fields into `price` before a price step, and what
    // the step changed back.
    void PriceIn();
    void PriceOut();

    PMString ownerName;
    ddfRec* definition = nullptr;
    databaseRec* database = nullptr;
    int16 prologueStatus = 0;
    int16 dataIsUTF8 = 0;
    Str255 prologueMessage = {0};
    dbLinkRec linkRec{};
    uint8 sessionOpen = 0;
    uint8 placeData = 0;
    uint8 removeRun = 0;
    uint8 lockedRun = 0;
    uint8 associatedRun = 0;
    uint8 notPlaced = 0;
    int16 deleteLine = 0;
    uint8 removeSpaceBefore = 0;
    uint8 removeSpaceAfter = 0;
    uint8 preflightActive = 0;
    int16 fieldStatus = 0;
    assetStatusRec articleState;
    int32 assetIndex = -1;
    Ptr data = nullptr;
    int32 dataLength = 0;
    extractionRec* extraction = nullptr;
    styleRec* styleRecord = nullptr;
    int32 sessionKind = 0;
    int32 recordUsed = -1;
    uint8* linkRuleActions = nullptr;
    // The price steps' share of the run: the template and placed texts
    // (oldText, newText), the saved template attributes, the price block,
    // whether a price was recognised and the trailing text's length.
    priceRunRec price;
    std::vector<pendingLineRec> pendingLines;
    int16 runMerged = 0;
    // The last story walked that holds tables, and whether it or the cells
    // walked since took a record.
    UIDRef tableStory;
    int16 tableGroupMerged = 0;
    int16* mergedOut = nullptr;
    int16* articlePromptFlag = nullptr;
    int16* picturePromptFlag = nullptr;   // kept, not read
    int16* furtherFlag = nullptr;         // kept, not read
    int16 barcodeResult = 0;
    int16 isBarcodeLink = 0;
};
