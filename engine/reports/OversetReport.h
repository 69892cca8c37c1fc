// The overset-text report: the visitor of its pass, which recomposes the
// story of every text frame it is given and lists those whose text does not
// fit in the overset-text list (OversetList.h), with the start of their
// text, whether they carry links, whether they carry a copy-fit tag and
// their page number.
#pragma once

#include "engine/merge/FrameVisitors.h"
#include "platform/sdk/PMString.h"

struct ddfRec;

// scope: 0 text frames, 1 other items, 2 all (the frame filter). Ready only
// with a record definition in use.
class VXCVOversetTxtRptFrameCallback : public VXCVFrameCallback {
public:
    VXCVOversetTxtRptFrameCallback(int16 showProgress, int32 itemCount, const PMString& title,
                                   int32 scope = kFilterTextFrames);
    int16 AcceptItem(const UIDRef& item, void* context) override { return FrameFilterAccepts(mode, item); }
    int16 AcceptData(Ptr data) override { return 1; }
    int32 ProcessData() override;
    int16 ChangesDocument() const override { return 0; }
    virtual void GetPrologueStatus(int16* code, StringPtr message) const;

private:
    int16 AddOversetEntry(int16 status);
    ddfRec* recordDefinition = nullptr;
};
