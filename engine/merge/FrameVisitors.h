// The page-item visitors that count, collect, check and sort the tagged
// items of a document (the merge visitor is PullFrame.h's; those that change the
// document are in ChangeVisitors.h and ProofVisitors.h, the link-parameter
// ones in LinkParams.h). Each is made on its user's stack for one walk,
// tested with GetStatus and handed to a walker of DocumentWalkers.h; the
// outputs are the caller's variables given at construction, each optional.
//
// Design notes.
//  - The mode filter (kFilterTextFrames, kFilterOtherItems, kFilterAllItems)
//    chooses the items by the host's text-frame test; any other mode visits
//    none.
//  - Link-record members decode the item's WZKp under the engine status: a
//    pending status decodes nothing and linkRec keeps its previous content.
//  - Key lists keep each key once by whole entries (12 stays after 123),
//    unless duplicates are allowed.
//  - Records shorter than their fields (object names, chart records) count
//    as absent.
#pragma once

#include "engine/merge/VisitorBases.h"
#include "engine/pages/HeronSort.h"
#include "engine/tags/LinkRecords.h"
#include "platform/mac/MacTypes.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"

constexpr int32 kFilterTextFrames = 0;
constexpr int32 kFilterOtherItems = 1;
constexpr int32 kFilterAllItems = 2;

// The mode filter on one item.
int16 FrameFilterAccepts(int32 mode, const UIDRef& item);
// Appends `key` to the separated list unless the list holds it as a whole
// entry (or duplicates are allowed).
void AppendKeyToList(PMString& list, const PMString& key, const PMString& separator, int16 allowDuplicates);

// The shared part of the members that read link records.
class VXCVLinkFrameCallback : public VXCVFrameCallback {
public:
    ~VXCVLinkFrameCallback() override;
    // Decodes WZKp into linkRec; 1 when the item has one.
    int16 AcceptData(Ptr data) override;
    int16 ChangesDocument() const override { return 0; }

protected:
    // Status 0 once the handle of linkRec is made.
    VXCVLinkFrameCallback();
    dbLinkRec linkRec{};
};

class VXCVCollectFrameLinkKeysCallback : public VXCVLinkFrameCallback {
public:
    VXCVCollectFrameLinkKeysCallback(int16 showProgress, const PMString& title, int32 mode, PMString* keyList,
                                     const PMString& separator, int16 allowDuplicates);
    int16 AcceptItem(const UIDRef& item, void* context) override { return FrameFilterAccepts(mode, item); }
    int32 ProcessData() override;

private:
    PMString* keyList;
    int16 allowDuplicates;
    PMString separator;
};

class VXCVCheckForFrameLinksCallback : public VXCVLinkFrameCallback {
public:
    VXCVCheckForFrameLinksCallback(int16 showProgress, int32 itemCount, const PMString& title, int16* resultFlag);
    int32 ProcessData() override;
    int32 FinishItem() override;

private:
    int16 itemHasLink = 0;
    int16* resultFlag;
};

class VXCVGetVxFrameLinkCountCallback : public VXCVLinkFrameCallback {
public:
    // extractionFilter (may be null: every link) is the caller's, not copied.
    VXCVGetVxFrameLinkCountCallback(int16 showProgress, int32* linkCount, const PMString& title, int32 mode,
                                    ConstStringPtr extractionFilter);
    int16 AcceptItem(const UIDRef& item, void* context) override { return FrameFilterAccepts(mode, item); }
    int32 ProcessData() override;

private:
    int32* linkCount;
    ConstStringPtr extractionFilter;
};

// Every visited item once, linked or not, but no old tag frame.
class VXCVCreateFrameListCallback : public VXCVFrameCallback {
public:
    VXCVCreateFrameListCallback(int16 showProgress, UIDList* frames, const PMString& title);
    int16 AcceptData(Ptr data) override { return 1; }
    int32 ProcessData() override;
    int16 ChangesDocument() const override { return 0; }

private:
    UIDList* frames;
};

// The control frames (item wzkG), each once.
class VXCVNameBoxCallback : public VXCVFrameCallback {
public:
    VXCVNameBoxCallback(int16 showProgress, UIDList* frames, const PMString& title);
    int16 AcceptData(Ptr data) override { return data ? 1 : 0; }
    int32 ProcessData() override;
    int16 ChangesDocument() const override { return 0; }

private:
    UIDList* frames;
};

// The items whose object-name record (wzkJ: version 1, then the name)
// carries the name, ignoring ASCII case. A record shorter than its fields
// counts as absent.
class VXCVNamedObjectCallback : public VXCVFrameCallback {
public:
    VXCVNamedObjectCallback(int16 showProgress, ConstStringPtr name, UIDList* found, const PMString& title);
    int16 AcceptData(Ptr data) override;
    int32 ProcessData() override;
    int16 ChangesDocument() const override { return 0; }

private:
    ConstStringPtr objectName;
    Ptr nameRecord = nullptr;
    UIDList* found;
};

// The items with a thread mark (wzkK); marks live in the Corvane-mode
// store whatever the product mode, so that is where they are looked for and
// where removeMarks deletes them.
class VXCVThreadedTextFramesCallback : public VXCVFrameCallback {
public:
    VXCVThreadedTextFramesCallback(UIDList* frames, int16 removeMarks, int16 showProgress, const PMString& title);
    int16 AcceptData(Ptr data) override;
    int32 ProcessData() override;
    int16 ChangesDocument() const override { return removeMarks; }

private:
    UIDList* frames;
    int16 removeMarks;
};

// Sorts each chart frame (item WZKq, which the user sets with SetDataTag)
// into the engine's chart lists of HeronSort.h: by its chart number when
// its record names one, else by page, top and left.
class VXCVHeronSortFrameCallback : public VXCVFrameCallback {
public:
    VXCVHeronSortFrameCallback(int16 showProgress, int32 itemCount, const PMString& title);
    int16 AcceptData(Ptr data) override;
    int32 ProcessData() override;
    int16 ChangesDocument() const override { return 0; }
    virtual void AddNumberedChart();
    virtual void AddUnnumberedChart();

private:
    heronTagRec chartTag{};
    int32 chartPage = -1;
};
