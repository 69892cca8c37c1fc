// The data-tag manager: the session service through which the suites, the
// link functions and the visitors put data on text, frames and tables and
// read it back. On text it works with data tags (the model plug-in's
// data-tag text attribute on a run of characters), on frames with the
// keyed-blob items WZKp, WZKq and wzkP, on tables with the model plug-in's
// table tag attribute; and it runs one visitor over a page item or over the
// tags of a text range inside a command sequence of its own. Callers ask the
// session for IID_IVXCVDATATAGMANAGER; the manager keeps no data.
//
// Design notes.
//  - A data tag is a maximal range of character runs of one story that carry
//    the data-tag text attribute class of the current product mode with one
//    tag id, whose owner name is the current product's name. A run of at
//    most one character that ends the story (its closing character) is
//    never part of a tag. On this host a story is one thread (every table
//    cell is a story of its own) and text holds no inline items, so nothing
//    else cuts or excludes a run.
//  - A reported range leaves out the story's closing character: a tag whose
//    runs reach the end of the story is reported one character shorter.
//  - Tag ids are unique within a story: a tag applied here never takes an id
//    that another tag of the story carries (one written in another session,
//    whose tick counts started again), so it never joins a neighbour.
//  - Text of another owner, or of the other mode's class, is invisible.
//  - Blobs handed in are taken over on every path; blobs handed out are new
//    pointers that the caller disposes of.
//  - ApplyDataTag and RemoveDataTag change the text inside the caller's
//    sequence; MergeDataTags and RunInSequence open one of their own, so one
//    merge of one tag or one page item is undone as one step.
#pragma once

#include "engine/merge/VisitorInterfaces.h"
#include "platform/mac/MacTypes.h"
#include "platform/sdk/IPMUnknown.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"

struct PlugInInfo;
class ITableAttributes;

// The four texts handed with every text and table call: the owner name, then
// three further strings (InitDataTagInfo fills them). The read operations
// overwrite them with those of the tag found.
using tagDataRec = PMString[4];

// Results are int16; for the blob operations 0 means done and 1 not done.
class IVXCVDataTagManager : public IPMUnknown {
public:
    // Removes every tag of [start, start + length), then, with a blob, tags
    // the range (less the story's closing character) with a new attribute of
    // the mode carrying the info's four texts. 0, or the error of the step
    // that failed.
    virtual int16 ApplyDataTag(ITextModel* model, tagDataRec& info, Ptr blob, int32 start, int32 length) = 0;
    // The first tag within the window [*start, *start + *length) (the
    // position alone for length 0). Found: the info, a copy of its blob and
    // its range in *start/*length and *startOut/*lengthOut. Otherwise *blobOut
    // is null and the outs are -1. Always 0.
    virtual int16 GetDataTagAt(ITextModel* model, tagDataRec& info, int32* start, int32* length, Ptr* blobOut,
                               int32* startOut, int32* lengthOut) = 0;
    // The tag after the one at the window (the same tag when the window is
    // the first character of a tag and of length 0).
    virtual int16 GetNextDataTag(ITextModel* model, tagDataRec& info, int32* start, int32* length, Ptr* blobOut,
                                 int32* startOut, int32* lengthOut) = 0;
    // The nearest tag before the one at the window.
    virtual int16 GetPrevDataTag(ITextModel* model, tagDataRec& info, int32* start, int32* length, Ptr* blobOut,
                                 int32* startOut, int32* lengthOut) = 0;
    // Removes the tags reaching into the range (whole), or with length 0 the
    // tag at *start, and writes the range back. 0 or the removal's error.
    virtual int16 RemoveDataTag(ITextModel* model, tagDataRec& info, int32* start, int32* length) = 0;
    // Widens the range to whole tags, runs the visitor over it in one
    // command sequence (named when `sequenceName` is given) and writes the
    // range back. The visitor's result (its whole int32).
    virtual int32 MergeDataTags(ITextModel* model, tagDataRec& info, IStoryCallback* visitor,
                                const char* sequenceName, int32* start, int32* length) = 0;

    // Item WZKp, in the current mode.
    virtual int16 SetFrameLinkBlob(IDataBase* db, UID uid, tagDataRec& info, Ptr blob) = 0;
    virtual int16 GetFrameLinkBlob(IDataBase* db, UID uid, tagDataRec& info, Ptr* blobOut) = 0;
    // Set *valueOut to null and answer 1.
    virtual int16 Reserved1(IDataBase* db, UID uid, tagDataRec& info, Ptr* valueOut) = 0;
    virtual int16 Reserved2(IDataBase* db, UID uid, tagDataRec& info, Ptr* valueOut) = 0;
    virtual int16 ClearFrameLinkBlob(IDataBase* db, UID uid, tagDataRec& info) = 0;
    // Calls the visitor's ProcessItem for the page item (no context) in one
    // command sequence named `sequenceName`; the visitor's result.
    virtual int32 RunInSequence(IDataBase* db, UID uid, tagDataRec& info, IFrameCallback* visitor,
                                const char* sequenceName) = 0;

    // Item WZKq (the chart tag record), in the current mode.
    virtual int16 SetFrameHeronBlob(IDataBase* db, UID uid, tagDataRec& info, Ptr blob) = 0;
    virtual int16 GetFrameHeronBlob(IDataBase* db, UID uid, tagDataRec& info, Ptr* blobOut) = 0;
    virtual int16 Reserved3(IDataBase* db, UID uid, tagDataRec& info, Ptr* valueOut) = 0;
    virtual int16 Reserved4(IDataBase* db, UID uid, tagDataRec& info, Ptr* valueOut) = 0;
    virtual int16 ClearFrameHeronBlob(IDataBase* db, UID uid, tagDataRec& info) = 0;

    // The table's tag (tables answer ITableAttributes). Without a blob
    // ApplyTableTag does nothing and answers 0.
    virtual int16 ApplyTableTag(IPMUnknown* table, tagDataRec& info, Ptr blob) = 0;
    // *blobOut null for a table without a tag (answer 0); 1 without a table.
    virtual int16 GetTableTag(IPMUnknown* table, tagDataRec& info, Ptr* blobOut) = 0;
    // Clears the tag through the model plug-in's command; its result.
    virtual int16 ClearTableTag(IPMUnknown* table, tagDataRec& info) = 0;
    // Hands a table tag attribute without blob to the target (may be null).
    virtual int16 SetTableTagAttr(ITableAttributes* target, tagDataRec& info) = 0;

    // Item wzkP (the action-frame record), always in Corvane mode's store.
    virtual int16 SetFrameActionBlob(IDataBase* db, UID uid, tagDataRec& info, Ptr blob) = 0;
    // Always 0; *blobOut stays null when there is no item.
    virtual int16 GetFrameActionBlob(IDataBase* db, UID uid, tagDataRec& info, Ptr* blobOut) = 0;
    virtual int16 ClearFrameActionBlob(IDataBase* db, UID uid, tagDataRec& info) = 0;
};

// The manager on the running session, AddRef'd; null without one.
IVXCVDataTagManager* QueryDataTagManager();

// The manager's alert texts; the plug-in entry adds them to its table.
void AddDataTagManagerStrings(PlugInInfo& info);
