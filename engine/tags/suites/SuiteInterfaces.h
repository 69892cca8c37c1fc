// The three selection suites of the main plug-in: frame (selected page
// items), table (a selected cell area) and text (a selected range of a
// story). Callers ask the active selection for a suite and get its abstract
// part, which hands every call to the concrete parts of what is selected now
// and combines their answers (SuiteCombine.h).
//
// Argument conventions: `redraw` non-zero has the changed items or cells
// redrawn at the end; `status` is the caller's engine status: when it is not
// 0 the operation does nothing and answers it. Answers are 0 or an engine
// message number or host error code.
#pragma once

#include <vector>

#include "engine/tags/DataTagManager.h"
#include "engine/tags/LinkRecords.h"
#include "platform/sdk/IPMUnknown.h"
#include "platform/sdk/ISelectionSuites.h"
#include "platform/sdk/K2Vector.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"

#include "engine/tags/AttributeRecords.h"

// Declares the contract between callers and the selection as three stateless abstract classes,
// looked up by the interface IDs below. The abstract and the concrete side of a selection
// implement the same class, so a call passes through one signature twice and a changed signature
// has to be changed on both sides. Most work is handed its target as an argument, a UIDList, a
// text range or a cell area, instead of reading the selection itself. Results come back through
// pointers and references, because the return value carries the status.
struct heronTagRec;
class IPanelControlData;

// A suite is found at run time by these values alone, so they have to stay distinct and the same
// for the class that answers and the code that asks. They are constexpr because kDefaultIID below
// needs a compile-time constant.
constexpr PMIID IID_IVXCVSUITEFRAME = 0x1B9D01;
constexpr PMIID IID_IVXCVSUITETEXT = 0x1B9B02;
constexpr PMIID IID_IVXCVSUITETABLE = 0x1B9B03;

// CREATE_PMINTERFACE ties such an ID to its class, as SuiteTable.cpp does for the two table IDs;
// ID and class have to be changed together.
constexpr ImplementationID kVXCVSuiteFrameASBImpl = 0x1B9D09;
constexpr ImplementationID kVXCVSuiteFrameLayoutCSBImpl = 0x1B9D0A;
constexpr ImplementationID kVXCVSuiteFrameSelectionExtImpl = 0x1B9D0B;
constexpr ImplementationID kVXCVSuiteTextASBImpl = 0x1B9B08;
constexpr ImplementationID kVXCVSuiteTextCSBImpl = 0x1B9B09;
constexpr ImplementationID kVXCVSuiteTableASBImpl = 0x1B9B0A;
constexpr ImplementationID kVXCVSuiteTableCSBImpl = 0x1B9B0B;

class IVXCVSuiteFrame : public IPMUnknown {
public:
    // InterfacePtr queries for this ID when it is given none, so a caller can ask for the suite by
    // its type.
    enum { kDefaultIID = IID_IVXCVSUITEFRAME.v };
    virtual int16 HasTaggableFrames() = 0;
    virtual int32 SetFrameTagName(const PMString& name) = 0;
    virtual int16 CanTagFrames() = 0;
    virtual void GetFrameTagNames(K2Vector<PMString>& names) = 0;
    virtual int32 GetSelectedFrames(UIDList& frames, int16 keepOption) = 0;
    virtual int16 ApplyLink(UIDList items, int16 redraw, const dbLinkRec* link, int16 status) = 0;
    virtual int16 GetLink(UIDList items, int16 redraw, dbLinkRec* link, int16 status) = 0;
    // Unlike ApplyLink, the Alt form takes a writable record, so a caller cannot pass a constant
    // one; the two heron tag forms differ in the same way.
    virtual int16 ApplyLinkAlt(UIDList items, int16 redraw, dbLinkRec* link, int16 status) = 0;
    virtual int16 GetLinkAlt(UIDList items, int16 redraw, dbLinkRec* link, int16 status) = 0;
    virtual int16 ClearLinks(UIDList items, int16 redraw, int16 status) = 0;
    virtual int16 MergeSelection(UIDList items, int16 redraw, int16 status) = 0;
    // The helper for this work, ChangeKeysOfItem, adds to *changedCount and never resets it, so
    // the caller has to zero the counter before the first call. The pointer may be null there.
    virtual int16 ChangeKeys(UIDList items, int16 redraw, ConstStringPtr newKey, int16 status,
                             int32* changedCount) = 0;
    virtual int16 ProofSelection(UIDList items, int16 redraw, int16 status) = 0;
    virtual int16 ApplyHeronTag(UIDList items, int16 redraw, const heronTagRec* tag, int16 status) = 0;
    virtual int16 GetHeronTag(UIDList items, int16 redraw, heronTagRec* tag, int16 status) = 0;
    virtual int16 ApplyHeronTagAlt(UIDList items, int16 redraw, heronTagRec* tag, int16 status) = 0;
    virtual int16 GetHeronTagAlt(UIDList items, int16 redraw, heronTagRec* tag, int16 status) = 0;
    virtual int16 ClearHeronTags(UIDList items, int16 redraw, int16 status) = 0;
    virtual int16 SetActionFrameAttr(UIDList items, int16 redraw, ActionFrameAttrRec* attr, int16 status) = 0;
    virtual int16 GetActionFrameAttr(UIDList items, int16 redraw, ActionFrameAttrRec* attr, int16 status) = 0;
    virtual int16 ClearActionFrameAttrs(UIDList items, int16 redraw, int16 status) = 0;
};

class IVXCVSuiteText : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IVXCVSUITETEXT.v };
    virtual int16 HasTextFocus() const = 0;
    virtual int32 GetTextSelection(int32& start, int32& length, UIDRef& story) = 0;
    // Takes start and length by reference, so it can change the caller's range; the link calls
    // below take theirs by value.
    virtual int16 AdjustTextSelection(int32& start, int32& length, int16 select, int16 status) = 0;
    virtual int16 InsertLink(int32 start, int32 length, const PMString* text, int16 whole, const dbLinkRec* link,
                             int32& taggedStart, int32& taggedLength, int16 status) = 0;
    virtual int16 TagSequence(int32 start, int32 length, int32 select, const dbLinkRec* link, int32 kind,
                              int32 first, int32 second, int16 status) = 0;
    virtual int16 GetLink(int32 start, int32 length, int16 select, dbLinkRec* link, int32& tagStart,
                          int32& tagLength, int16 status) = 0;
    virtual int16 GetNextLink(int32 start, int32 length, int16 select, dbLinkRec* link, int32& tagStart,
                              int32& tagLength, int16 status) = 0;
    virtual int16 GetPrevLink(int32 start, int32 length, int16 select, dbLinkRec* link, int32& tagStart,
                              int32& tagLength, int16 status) = 0;
    virtual int16 ClearLinks(int32 start, int32 length, int16 select, int16 status) = 0;
    virtual int16 MergeRange(int32 start, int32 length, int16 select, int16 status) = 0;
    virtual int16 SetVarTableAttr(int32 start, int32 length, int16 unused, VarTableAttrRec* record,
                                  int16 status) = 0;
    virtual int16 GetVarTableAttr(int32 start, int32 length, int16 unused, VarTableAttrRec* record,
                                  int16 status) = 0;
    virtual int16 ClearVarTableAttr(int32 start, int32 length, int16 unused, int16 status) = 0;
    virtual int16 ChangeKeys(int32 start, int32 length, int16 select, ConstStringPtr newKey, int16 status,
                             int32* counter) = 0;
    virtual int16 ClearDataTagAttr(int32 start, int32 length, int16 select, int16 status) = 0;
    virtual int16 ProofRange(int32 start, int32 length, int16 select, int16 status) = 0;
    // Has no status argument, so a caller with a pending error has to test it before calling.
    virtual int32 ApplyTagData(tagDataRec& tag, Ptr blob) = 0;
    virtual int32 GetPanelMode(IPanelControlData* panel) = 0;
};

class IVXCVSuiteTable : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IVXCVSUITETABLE.v };
    virtual int16 CanApply() const = 0;
    // The table part leaves area unchanged and still answers 0 when it has no target, so area
    // should be initialised first.
    virtual int32 GetSelectedCells(GridArea& area) = 0;
    // The table part writes start and length only when a cell was tagged; otherwise they keep the
    // caller's values.
    virtual int16 ApplyLink(GridArea area, int16 redraw, const dbLinkRec* link, int32& start, int32& length,
                            int16 status) = 0;
    // Both columns count from area.leftCol, and -1 stands for the area's last column.
    virtual int16 TagCells(GridArea area, int16 redraw, const dbLinkRec* link, int32 taggerKind, int32 firstColumn,
                           int32 secondColumn, int16 status) = 0;
    // An answer of 0 does not prove that a link was found; link->readStatus has to be checked too.
    virtual int16 GetLink(GridArea area, int16 redraw, dbLinkRec* link, int32& tagStart, int32& tagLength,
                          int16 status) = 0;
    // With data given, a tag found by the table part leaves its blob to the caller, who has to
    // dispose of it. No tag gives a null *data, and the answer is 0 either way.
    virtual int32 GetNextTagData(tagDataRec& tag, int32 position, int32 length, int16 select, Ptr* data,
                                 int32& foundStart, int32& foundLength) = 0;
    virtual int32 GetPrevTagData(tagDataRec& tag, int32 position, int32 length, int16 select, Ptr* data,
                                 int32& foundStart, int32& foundLength) = 0;
    virtual int16 ClearLinks(GridArea area, int16 redraw, int16 status) = 0;
    virtual int16 MergeCells(GridArea area, int16 redraw, int16 status) = 0;
    virtual int16 SetVarTableAttr(GridArea area, int16 redraw, VarTableAttrRec* attr, int16 status) = 0;
    virtual int16 GetVarTableAttr(GridArea area, int16 redraw, VarTableAttrRec* attr, int16 status) = 0;
    virtual int16 ClearVarTableAttr(GridArea area, int16 redraw, int16 status) = 0;
    virtual int16 ChangeKeys(GridArea area, int16 redraw, ConstStringPtr newKey, int16 status,
                             int32* changedCount) = 0;
    virtual int16 ProofCells(GridArea area, int16 redraw, int16 status) = 0;
    virtual int32 ApplyTagData(tagDataRec& tag, Ptr data) = 0;
    virtual int32 GetPanelMode(IPanelControlData* panel) = 0;
};

// Adds the suites' classes to the host's selections (the plug-in entry).
struct PlugInInfo;
void AddSelectionSuiteClasses(PlugInInfo& info);
