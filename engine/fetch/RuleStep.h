// The rule step of a data fetch: runs a link's rules over the data just
// fetched for it (rules request 2005 to the rules plug-in) and replaces the
// data with the rules' result, or with a default text when the rules empty
// it. Called by the link data fetch (LinkDataFetch.h). Beside it, the prompt
// that lets an output job go on despite resource problems, and the test
// whether a page item can take an extraction record's kind of data.
#pragma once

#include "platform/sdk/K2Types.h"
#include "platform/sdk/UIDRef.h"

struct dbLinkRec;
struct extractionRec;

// Data states of a fetch context (the fetch statuses of RecordLookup.h).
constexpr int16 kRuleDataPresent = 0;
constexpr int16 kRuleUndefined = -1;   // the link's rule is not defined
constexpr int16 kRuleSkip = -2;        // data not to be processed
constexpr int16 kRuleNoData = -3;

// Answer of the rules plug-in for a rule it does not know.
constexpr int16 kRuleNotDefined = -1014;

// The fetch of one link for one record, as the rule step sees it. The data
// block belongs to the context.
struct linkFetchContext {
    int16 status;
    Ptr data;
    int32 length;
    int16 formatFlag;                    // 1: texts are copied as UTF-8
    int16 dataState;                     // see above
    int16* ruleFailed;                   // may be null
    const extractionRec* extraction;     // gives the link's own default text (no-data handling 3)
};

// Answers 0, the context's status when not 0, or the error of copying the
// substitute text.
int16 ApplyLinkRulesToData(int32 recordIndex, const dbLinkRec* link, IDataBase* database, UID item, int32 page,
                           linkFetchContext* context);

// Asks whether the output job may go on (0) or is aborted (1). The driver
// code picks the driver-specific texts.
int16 AskOutputWarnings(uint32 driverCode, bool condition1, bool condition2, bool condition3, bool driverFlag1,
                        bool driverFlag2);
// Whether the item takes the data of the extraction record's kind as text
// (null: no extraction record); false means it takes it as a graphic, or
// that there is no item. A frame for graphics (empty or holding a picture)
// is false; an item that is no frame only takes kind 0; a text frame takes
// all but kinds 2 and 3, and nothing without an extraction record when the
// bar-code flag is set, unless the 2D bar-code plug-in holds settings for
// it (then always).
bool ItemFitsExtractionKind(IDataBase* database, UID item, const extractionRec* extraction, bool barcode);

// The 2D bar-code plug-in's answer for a frame (Query2DBarCodeOfFrame).
struct frame2DAnswerRec {
    bool asked = false;   // the plug-in was asked
    bool made = false;    // it holds settings for the frame
    char flag = 0;
};
// The same, handing on the plug-in's answer when it was asked.
bool ItemFitsExtractionKind(IDataBase* database, UID item, const extractionRec* extraction, bool barcode,
                            frame2DAnswerRec* answer);
