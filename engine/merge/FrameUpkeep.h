// The document-changing frame visitors of the upkeep requests and
// commands: one relinks the missing placed file of every unlinked frame to
// an asset file of the same name, one has the group pictures that a merge
// placed into linked frames deleted, one converts the tag frames of the
// older tagging scheme. Each runs inside its user's command sequence.
#pragma once

#include "engine/merge/FrameVisitors.h"
#include "platform/sdk/PMRect.h"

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

// Turns each old tag frame (TagFrames.h) into the link and rules tag of the
// standard frame it covers (bounds within 2 points on every edge) and
// deletes it. The destructor reports the tag frames that covered none in
// one alert. A page tag frame (72 x 72 points at its spread's origin) gives
// its "<PR>" rule name to the rules tag of the page that holds it.
class VXCVConvertFrameTagsToLinksCallback : public VXCVFrameCallback {
public:
    VXCVConvertFrameTagsToLinksCallback(int16 showProgress, UIDList* standardFrames, const PMString& title);
    ~VXCVConvertFrameTagsToLinksCallback() override;
    int16 AcceptData(Ptr data) override { return 1; }
    int32 ProcessData() override;

private:
    void ConvertPageTagFrame();
    void ConvertFrameTagFrame(const PMRect& bounds);
    void ApplyTagFrameContent(UID standardFrame);
    UIDList* standardFrames;
    int32 unmatchedCount = 0;
};
