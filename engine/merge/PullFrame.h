// The frame merge: VXCVPullFrameCallback puts one record of the data source
// into every tagged page item a walker hands it. For each item that carries
// a link record (WZKp) it finds the link's extraction record, decides
// between text and a graphic, fetches the field of the current record,
// applies the extraction record and the link's rules, acts on the field
// status, computes bar-code values and places the result: text here, a
// picture, PDF page, article or group picture through GraphicPlacement.h.
// Made by the merge drivers and the merge run, once per record and pass.
//
// Design notes.
//  - ProcessData is a chain of steps over the engine status: a step given a
//    non-zero status only hands it on, and the status left after the item is
//    the engine status the run reads.
//
//      ResolveFrameLink ─► FetchFrameFieldData ─► ApplyExtractionRecord
//        ─► ApplyLinkRules ─► CheckFieldStatus ─► bar-code value
//        ─► PlaceFrameText | LocateFrameAsset + PlaceFrameGraphic
//        ─► ReportFrameMerge
//
//  - Field status: 0 data, -1 bad tag (a name of the link is not in the
//    definition, or the rules declared it bad), -2 no matching record, -3 no
//    data, -6 the data source failed. Prefix and suffix go only onto data of
//    status 0; an empty field (blanks only, when trimming) is no data.
//  - The walker's stop flag is an int16 that the visitor reaches through its
//    context, never written when the walker gave none; bit 0 is ORed in, so
//    whatever else the walker keeps there survives.
//  - Nothing of one item's merge carries into the next: AcceptData resets
//    every per-item field. The link's auxiliary-key handle and the two rule
//    action lists are made once per visitor.
//  - Every change of the document is a host command inside the caller's
//    sequence; nothing is placed without an open session, during a
//    preflight run (assets are only listed), or for a locked link.
#pragma once

#include <vector>

#include "engine/fetch/RuleStep.h"
#include "engine/merge/GraphicPlacement.h"
#include "engine/merge/VisitorBases.h"
#include "engine/tags/LinkRecords.h"
#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"
#include "platform/sdk/PMString.h"

class ITextModel;
struct databaseRec;
struct ddfRec;
struct extractionRec;
struct styleRec;

// Pass modes of the frame merge (the base's mode).
constexpr int32 kPullTextFrames = 0;
constexpr int32 kPullOtherItems = 1;
constexpr int32 kPullAllItems = 2;

// Errors of the frame merge.
constexpr int16 kPullTransTable1Failed = 262;
constexpr int16 kPullTransTable2Failed = 264;
constexpr int16 kPullFilterImportFailed = 348;
// Shown for a bad tag in product mode 0.
constexpr int32 kPullBadTagError = 196;
constexpr int32 kJobErrorBadTag = -6029;

class VXCVPullFrameCallback : public VXCVFrameCallback {
public:
    // Callers with an open merge run pass its definition, database,
    // prologue status and message and UTF-8 flag; the others pass nulls and
    // zeros and the visitor opens the active definition's source itself.
    // `spare` is kept and not read. Check GetStatus (0 = usable).
    VXCVPullFrameCallback(int16 showProgress, int32 itemCount, const PMString& title, int32 passMode,
                          int16* mergedOut, int16* picturePromptFlag, int16* articlePromptFlag, int16* spare,
                          ddfRec* definition, databaseRec* database, int16 prologueStatus,
                          ConstStringPtr prologueMessage, int16 dataIsUTF8);
    ~VXCVPullFrameCallback() override;

    int16 AcceptItem(const UIDRef& item, void* context) override;
    int32 FinishItem() override;
    int16 AcceptData(Ptr data) override;
    int32 ProcessData() override;
    // The data source's prologue status and its message (a Pascal string
    // copied into `message`, at least 256 bytes; either may be null).
    virtual void GetPrologueStatus(int16* statusOut, uint8* message);

private:
    int16* StopFlag() const { return static_cast<int16*>(context); }
    void RaiseStop();
    bool IsTextFrameItem() const;
    bool ItemExists() const;
    bool MayPlace() const { return sessionOpen && placeData && !preflightActive && !locked; }
    void ResetItem();
    void ReadPageRulePdfPage();

    int16 ResolveFrameLink(int16 status, bool* process, bool* asText);
    int16 FetchFrameFieldData(int16 status);
    int16 ApplyExtractionRecord(int16 status);
    int16 ApplyLinkRules(int16 status);
    int16 CheckFieldStatus(int16 status);
    int16 PlaceFrameText(int16 status);
    int16 ReplaceFrameText(ITextModel* model, int16 status);
    void PlaceFrame2DBarCode(ITextModel* model);
    int16 PlaceFrameGraphicPath(int16 status);
    int16 ReportFrameMerge(int16 status);
    void ApplyStyleReset(ITextModel* model);
    // The data as text in its encoding.
    PMString DataText() const;
    void ReplaceData(Ptr block, int32 length);
    void TakeNoDataText();

    PMString productName;
    ddfRec* definition = nullptr;
    databaseRec* database = nullptr;
    uint16 prologueStatus = 0;
    int16 dataIsUTF8 = 0;
    Str255 prologueMessage = {0};
    dbLinkRec link;
    uint8 sessionOpen = 0;
    uint8 preflightActive = 0;
    uint8 placeData = 0;
    uint8 deleteFrame = 0;
    uint8 locked = 0;
    uint8 associateMe = 0;
    int16 fieldStatus = 0;
    // The graphic path's state: asset, PDF place options, placement result,
    // dataText and placedFileName.
    graphicPlacementRec graphic;
    Ptr data = nullptr;
    int32 dataLength = 0;
    extractionRec* extraction = nullptr;
    styleRec* style = nullptr;
    int32 sessionKind = 0;
    int32 recordUsed = 0;
    Ptr pageRuleActions = nullptr;
    Ptr linkRuleActions = nullptr;
    double savedPointSize = 0;
    double savedAttr1B10 = 0;
    double savedAttr1B13 = 0;
    int16 merged = 0;
    int16* mergedOut = nullptr;
    int16* articlePromptFlag = nullptr;
    int16* picturePromptFlag = nullptr;
    int16* spare = nullptr;
    int32 textStart = 0;
    int32 textLength = 0;
    int32 textTrailing = 0;
    int16 barcodeResult = 0;
    int16 isBarcodeLink = 0;
    // The 2D bar-code plug-in's answer, asked when the link was resolved.
    frame2DAnswerRec frame2D;
};


