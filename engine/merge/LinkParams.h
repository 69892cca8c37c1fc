// The link-parameter visitors of the document scan that a merge run makes
// before it builds: they look at every frame link (VXCVGetCvFrameParamsCallback)
// and every tagged text run (VXCVGetCvTextParamsCallback) of the job
// document without changing it, and tell the run how many links there are,
// how many records one page set holds (the highest key number), which key
// numbers occur (the variable-page table of MergeJobState.h) and which
// features the links use.
//
// Design notes.
//  - The visitors only raise flags to 1, add to counters and fill an empty
//    name; their user sets the starting values (highestKeyNumber from 1).
//  - A link's key number is its key read as a number; a key that is no
//    number counts as 0 and enters no table.
//  - A frame link whose extraction record is not in the definition still
//    counts as a link and a key; a text run with such a link ends the walk
//    with 1.
#pragma once

#include "engine/merge/VisitorBases.h"
#include "engine/tags/LinkRecords.h"
#include "platform/sdk/K2Types.h"
#include "platform/sdk/PMString.h"

struct ddfRec;
struct extractionRec;

// Mode filter of the frame visitor.
constexpr int32 kParamsTextFrames = 0;    // text frames only: their links count as text links
constexpr int32 kParamsOtherFrames = 1;   // every item but text frames

// The optional outputs of the frame visitor; each may be null.
struct frameParamOutputs {
    int16* consecutiveNumberFlag = nullptr;
    int16* barCodeFlag = nullptr;
    int16* montageFlag = nullptr;
    int32* articleLinkCount = nullptr;
    int32* moveToLayerCount = nullptr;
    PMString* read2DBarcodeRecordName = nullptr;
    int16* nestedFrameFlag = nullptr;
    int16* graphicRuleFlag = nullptr;
    int16* unresolvedItemFlag = nullptr;   // an item anchored in overset text
    int32* hiddenPictureLinkCount = nullptr;
};

class VXCVGetCvFrameParamsCallback : public VXCVFrameCallback {
public:
    // Ready (GetStatus 0) only when the definition in use is found.
    VXCVGetCvFrameParamsCallback(int16 showProgress, int32* linkCount, int32* highestKeyNumber,
                                 const PMString& title, int32 mode, const frameParamOutputs& outputs);
    ~VXCVGetCvFrameParamsCallback() override;

    int16 AcceptItem(const UIDRef& item, void* context) override;
    int16 AcceptData(Ptr data) override;
    int32 ProcessData() override;
    int16 ChangesDocument() const override { return 0; }

private:
    int32* linkCount = nullptr;
    int32* highestKeyNumber = nullptr;
    frameParamOutputs out;
    dbLinkRec linkRec{};
    ddfRec* recordDefinition = nullptr;
    extractionRec* linkExtraction = nullptr;
};

class VXCVGetCvTextParamsCallback : public VXCVStoryCallback {
public:
    VXCVGetCvTextParamsCallback(int16 showProgress, int32* linkCount, int32* highestKeyNumber,
                                int16* consecutiveNumberFlag, int16* barCodeFlag, const PMString& title,
                                int32* articleLinkCount, int32* actionFrameCount);
    ~VXCVGetCvTextParamsCallback() override;

    int16 AcceptRun(ITextModel* model, IVXCVDataTagTextAttr* tag) override;
    int32 ProcessRun(ITextModel* model) override;
    int32 FinishStory(ITextModel* model) override;
    int16 ChangesDocument() const override { return 0; }

private:
    PMString ownerName;
    int32* linkCount = nullptr;
    int32* highestKeyNumber = nullptr;
    dbLinkRec linkRec{};
    int16* consecutiveNumberFlag = nullptr;
    int16* barCodeFlag = nullptr;
    ddfRec* recordDefinition = nullptr;
    extractionRec* extractionRecord = nullptr;
    int32* articleLinkCount = nullptr;
    int32* actionFrameCount = nullptr;
};

// The frames of the story that carry a valid action-frame record.
int32 CountStoryActionFrames(ITextModel* model);
