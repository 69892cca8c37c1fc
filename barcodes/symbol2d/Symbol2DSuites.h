// The 2D bar-code plug-in's selection suites: which frames are selected (and
// whether they carry its frame tag data), which table cells, which text
// range. Each has an abstract part on the host's abstract selection and a
// concrete part on the layout, table or text selection; the first slots are
// those of the main plug-in's suites, bound to this plug-in's tag data.
#pragma once

#include "platform/sdk/IPMUnknown.h"
#include "platform/sdk/ISelectionSuites.h"
#include "platform/sdk/K2Vector.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"

struct PlugInInfo;

constexpr PMIID IID_ISYMXSUITETEXT = 0x169B07;
constexpr PMIID IID_ISYMXSUITEFRAME = 0x169B08;
constexpr PMIID IID_ISYMXSUITETABLE = 0x169B09;

class ISYMXSuiteFrame : public IPMUnknown {
public:
    enum { kDefaultIID = IID_ISYMXSUITEFRAME.v };
    // 1 when any selected page item carries the 2D frame tag data.
    virtual int16 HasTaggableFrames() = 0;
    // One set-data command over the selected items that carry the data, with
    // only the tag name in its record: their tag data is cleared. 1 when none
    // carries it.
    virtual int32 ClearFrameTagData(const PMString& name) = 0;
    virtual int16 CanTagFrames() = 0;
    // Adds each selected item's tag name that names does not hold yet.
    virtual void GetFrameTagNames(K2Vector<PMString>& names) = 0;
    // The selected items, frames in place of their contents; always 0.
    virtual int32 GetSelectedFrames(UIDList& frames, int16 keepOption) = 0;
};

class ISYMXSuiteTable : public IPMUnknown {
public:
    enum { kDefaultIID = IID_ISYMXSUITETABLE.v };
    virtual int16 CanApply() = 0;
    virtual int32 GetSelectedCells(GridArea& area) = 0;
};

class ISYMXSuiteText : public IPMUnknown {
public:
    enum { kDefaultIID = IID_ISYMXSUITETEXT.v };
    virtual int16 HasTextFocus() = 0;
    // Without a focus the three outputs are left as they were.
    virtual int32 GetTextSelection(int32& start, int32& end, UIDRef& story) = 0;
    // Length 0 places the caret at start (0 when negative); otherwise the
    // range from start (0 when negative) to start + length (not before it).
    virtual int32 SelectTextRange(int32 start, int32 length, int16 flag) = 0;
};

// Adds the suites to the host's selections (the plug-in's class table).
void Add2DSelectionSuites(PlugInInfo& info);

// The one frame of the current selection: the frame suite's selected frames
// or, when it selects none, the frame that shows the start of the text
// selection. The invalid reference unless exactly one frame results.
UIDRef Get2DSelectedFrame();
