// The overset-text report: the visitor of its pass, which lists the text
// frames whose text does not fit (the list is OversetList.h's).
#pragma once

#include "engine/merge/VisitorBases.h"
#include "platform/sdk/PMString.h"

// First form: ready, and it lists no frame yet.
class VXCVOversetTxtRptFrameCallback : public VXCVFrameCallback {
public:
    VXCVOversetTxtRptFrameCallback(int16 showProgress, int32 itemCount, const PMString& title);
    int16 ChangesDocument() const override { return 0; }
};
