// The copy-fitting plug-in's selection suite (ITextrimSuite): fit, step to
// the next or previous overset frame, read, set and clear the copy-fit tag
// and test for overset text, on whatever is selected: page items (the
// layout part), a text range (the text part) or table cells (the table
// part). The abstract part on the host's abstract selection forwards to the
// concrete parts; each concrete part's selection extension reports the suite
// changed when a tag command changed the tag of what is selected.
#pragma once

#include "layout/textrim/TextrimRecords.h"
#include "platform/sdk/IPMUnknown.h"

struct PlugInInfo;

class ITextrimSuite : public IPMUnknown {
public:
    enum { kDefaultIID = 0xF4B03 };
    virtual int16 CanFitSelection(const prm& settings) = 0;
    // The fit's status goes to *status; always 0.
    virtual int32 FitSelection(const prm& settings, int32* status) = 0;
    virtual int16 CanGoToNextOverset() = 0;
    virtual int16 GoToNextOverset() = 0;
    virtual int16 CanGoToPreviousOverset() = 0;
    virtual int16 GoToPreviousOverset() = 0;
    virtual int16 IsSelectionTagged() = 0;
    virtual int16 GetSelectionTag(textrimslug* out) = 0;
    virtual int16 CanTagSelection() = 0;
    virtual int32 TagSelection(const textrimslug& tag) = 0;
    virtual int16 HasTaggedSelection() = 0;
    virtual int32 UntagSelection() = 0;
    virtual int16 IsSelectionOverset(int16 ignoreTrailingWhiteSpace) = 0;
};

void AddTextrimSuites(PlugInInfo& info);
