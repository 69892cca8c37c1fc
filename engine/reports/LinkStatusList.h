// The link status list: one item per variable link that the link report pass
// met, read by the link-report requests; and the report pass's visitors.
#pragma once

#include "engine/merge/VisitorBases.h"
#include "platform/sdk/PMString.h"

// Frees the list at the end of a link-report run.
//
// First form: the report pass fills no list yet, so there is nothing to free.
void FreeLinkStatusList();

// The link-report visitors of the report pass (mode as the pull visitors:
// 0 the items owned by text, 1 all frames).
//
// First forms: ready, and they add no item yet.
class VXCVVarLnkRptFrameCallback : public VXCVFrameCallback {
public:
    VXCVVarLnkRptFrameCallback(int16 showProgress, int32 itemCount, const PMString& title, int32 mode);
    int16 ChangesDocument() const override { return 0; }
};

class VXCVVarLnkRptTextCallback : public VXCVStoryCallback {
public:
    VXCVVarLnkRptTextCallback(int16 showProgress, int32 itemCount, const PMString& title);
    int16 ChangesDocument() const override { return 0; }
};
