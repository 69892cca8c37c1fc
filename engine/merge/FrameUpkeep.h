// Two document-changing frame visitors of the upkeep requests: one relinks
// the missing placed file of every unlinked frame to an asset file of the
// same name, the other has the group pictures that a merge placed into
// linked frames deleted. Each runs inside its user's command sequence.
#pragma once

#include "engine/merge/FrameVisitors.h"

struct ddfRec;

class VXCVUpdtLnkdFilesFrameCallback : public VXCVLinkFrameCallback {
public:
    VXCVUpdtLnkdFilesFrameCallback(int16 showProgress, int32 itemCount, const PMString& title);
    int32 ProcessData() override;
    int32 FinishItem() override;
    int16 ChangesDocument() const override { return 1; }

private:
    int16 itemHasLink = 0;
};

// mode: the frame filter. Ready only with a record definition in use.
class VXCVDeleteMontageCallback : public VXCVLinkFrameCallback {
public:
    VXCVDeleteMontageCallback(int16 showProgress, int32 itemCount, const PMString& title, int32 mode);
    int16 AcceptItem(const UIDRef& item, void* context) override { return FrameFilterAccepts(mode, item); }
    int32 ProcessData() override;
    int16 ChangesDocument() const override { return 1; }
    virtual void GetPrologueStatus(int16* code, StringPtr message) const;

private:
    ddfRec* recordDefinition = nullptr;
};
