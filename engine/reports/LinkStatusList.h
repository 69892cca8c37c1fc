// The link status list: one item per variable link that the link report
// pass met, each checked against the record definition in use (a missing
// extraction record is a bad tag, a field the definition lacks a bad
// field, no field an unassigned one); and the report pass's visitors,
// which add one item per frame link and per tagged text run.
#pragma once

#include "engine/merge/FrameVisitors.h"
#include "engine/merge/StoryVisitors.h"
#include "platform/mac/MacTypes.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"

struct ddfRec;

// Status of an item.
constexpr int16 kLinkStatusOk = 0;
constexpr int16 kLinkStatusBadTag = -1;
constexpr int16 kLinkStatusBadField = -4;
constexpr int16 kLinkStatusUnassignedField = -5;

struct linkStatusItem {
    UIDRef item;            // the page item; for a text link its text frame
    int32 storyRef = -1;    // a text link's run start, -1 for a frame link
    int32 textRef = -1;     // a text link's run length, -1 for a frame link
    int16 fileType = 0;
    int16 status = 0;
    PMString pageName;
    PMString key;
    int32 fieldNumber = 0;
    PMString fieldName;
    PMString extractionName, ruleName, searchCriteriaName, styleName;
    uint8 isFrameLink = 0;
    uint8 linkLocked = 0;
    uint8 extractionLocked = 0;
};

// A non-zero status is answered at once. Appends an item for the link; the
// lookup's error when it fails, else 0.
int16 AddVariableLinkReportItem(ddfRec* definition, IDataBase* db, UID item, int32 storyRef, int32 textRef,
                                ConstStr255Param pageName, const dbLinkRec& link, int16 status);
// The item at a 0-based index with its texts: the link type, the status and
// an explanation, as the tags report writes them. 0 (every text output but
// infoText emptied) when there is no such item, else 1. Any output may be
// null.
int16 GetLinkStatusItem(int32 index, PMString* extractionName, PMString* ruleName, PMString* key, PMString* linkType,
                        PMString* pageName, PMString* statusText, PMString* infoText, UIDRef* itemRef,
                        int32* storyRef, int32* textRef);
int32 CountLinkStatusItems();
// Null past the list's end.
const linkStatusItem* GetLinkStatusItemAt(int32 index);
// Empties the list (after the tags report and at the end of every run).
void FreeLinkStatusList();

// mode: the frame filter (kFilterTextFrames ...). Ready only with a record
// definition in use; a non-zero engine status, once set, keeps every later
// link out of the list.
class VXCVVarLnkRptFrameCallback : public VXCVLinkFrameCallback {
public:
    VXCVVarLnkRptFrameCallback(int16 showProgress, int32 itemCount, const PMString& title, int32 mode);
    int16 AcceptItem(const UIDRef& item, void* context) override { return FrameFilterAccepts(mode, item); }
    int32 ProcessData() override;
    virtual void GetPrologueStatus(int16* code, StringPtr message) const;

private:
    ddfRec* recordDefinition = nullptr;
};

class VXCVVarLnkRptTextCallback : public VXCVLinkStoryCallback {
public:
    VXCVVarLnkRptTextCallback(int16 showProgress, int32 itemCount, const PMString& title);
    int16 AcceptRun(ITextModel* model, IVXCVDataTagTextAttr* tag) override;
    int32 ProcessRun(ITextModel* model) override;
    virtual void GetPrologueStatus(int16* code, StringPtr message) const;

private:
    ddfRec* recordDefinition = nullptr;
};
