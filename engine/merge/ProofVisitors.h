// The proof visitors of the proof-links pass, which write a readable proof
// of each link ("«Name»", "«Name(7)»") in place of its text, and the
// optimisation visitors that shorten linked text to one character before an
// output driver builds from a document, so its text composes fast. Both
// families walk with the record passes' walkers, inside their users'
// command sequences.
//
// Design notes.
//  - The visitors keep and restore the engine status around each change,
//    so a failed lookup, deletion or replacement does not end the walk; a
//    status pending before an item or run leaves it unchanged.
//  - A link's key shows in its proof when it is not "1", or when the
//    document's links use more than one key number (proofShowsKeys).
//  - The first character of a shortened run keeps the data tag: it stands
//    for the data the merge will put there.
#pragma once

#include "engine/merge/FrameVisitors.h"
#include "engine/merge/StoryVisitors.h"
#include "platform/sdk/PMString.h"

struct ddfRec;
struct extractionRec;

// The proof text of a link.
PMString MakeLinkProofText(const dbLinkRec& link);

// mode: the frame filter (kFilterTextFrames ...).
class VXCVProofFrameCallback : public VXCVLinkFrameCallback {
public:
    VXCVProofFrameCallback(int16 showProgress, int32 itemCount, const PMString& title, int32 mode);
    int16 AcceptItem(const UIDRef& item, void* context) override { return FrameFilterAccepts(mode, item); }
    int32 ProcessData() override;
    int16 ChangesDocument() const override { return 1; }
    virtual void GetPrologueStatus(int16* code, StringPtr message) const;

private:
    void WriteFrameProof(int16 pending);
};

class VXCVProofStoryCallback : public VXCVLinkStoryCallback {
public:
    VXCVProofStoryCallback(int16 showProgress, int32 itemCount, const PMString& title);
    int16 AcceptRun(ITextModel* model, IVXCVDataTagTextAttr* tag) override;
    int32 ProcessRun(ITextModel* model) override;
    int16 ChangesDocument() const override { return 1; }
    virtual void GetPrologueStatus(int16* code, StringPtr message) const;
    virtual void ProcessOwnedItem(IDataBase* db, UID uid, VXCVProofFrameCallback* frameVisitor);

private:
    void ProofTaggedRun(ITextModel* model, int16 pending);
};

class VXCVOptimizeTextFrameCallback : public VXCVLinkFrameCallback {
public:
    // Ready only when the record definition in use is found.
    VXCVOptimizeTextFrameCallback(int16 showProgress, int32 itemCount, const PMString& title,
                                  int32 mode = kFilterTextFrames);
    int16 AcceptItem(const UIDRef& item, void* context) override { return FrameFilterAccepts(mode, item); }
    int16 AcceptData(Ptr data) override;
    int32 ProcessData() override;
    int16 ChangesDocument() const override { return 1; }
    virtual void GetPrologueStatus(int16* code, StringPtr message) const;

private:
    void ClearTextFrameContent(int16 pending);
    ddfRec* recordDefinition = nullptr;
    extractionRec* linkExtraction = nullptr;
};

class VXCVOptimizeStoryCallback : public VXCVLinkStoryCallback {
public:
    VXCVOptimizeStoryCallback(int16 showProgress, int32 itemCount, const PMString& title);
    int16 AcceptRun(ITextModel* model, IVXCVDataTagTextAttr* tag) override;
    int32 ProcessRun(ITextModel* model) override;
    int16 ChangesDocument() const override { return 1; }
    virtual void GetPrologueStatus(int16* code, StringPtr message) const;

private:
    void OptimizeTaggedRun(ITextModel* model, int16 pending);
    ddfRec* recordDefinition = nullptr;
    extractionRec* extractionRecord = nullptr;
};
