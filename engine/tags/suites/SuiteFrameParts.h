// The concrete frame suite (SuiteFrame.cpp): the work on the page items it is
// given; the derived layout part answers the selection. Also the item
// helpers the suite shares with the wrappers.
#pragma once

#include <memory>
#include <vector>

#include "common/SelectionSuites.h"
#include "engine/tags/suites/SuiteInterfaces.h"
#include "platform/sdk/CPMUnknown.h"

class IHierarchy;

class VXCVSuiteFrameCSB : public CPMUnknown<IVXCVSuiteFrame> {
public:
    explicit VXCVSuiteFrameCSB(IPMUnknown* boss) : CPMUnknown<IVXCVSuiteFrame>(boss) {}

    int16 HasTaggableFrames() override;
    int32 SetFrameTagName(const PMString& name) override;
    int16 CanTagFrames() override;
    void GetFrameTagNames(K2Vector<PMString>& names) override;
    int32 GetSelectedFrames(UIDList& frames, int16 keepOption) override;
    int16 ApplyLink(UIDList items, int16 redraw, const dbLinkRec* link, int16 status) override;
    int16 GetLink(UIDList items, int16 redraw, dbLinkRec* link, int16 status) override;
    int16 ApplyLinkAlt(UIDList items, int16 redraw, dbLinkRec* link, int16 status) override;
    int16 GetLinkAlt(UIDList items, int16 redraw, dbLinkRec* link, int16 status) override;
    int16 ClearLinks(UIDList items, int16 redraw, int16 status) override;
    int16 MergeSelection(UIDList items, int16 redraw, int16 status) override;
    int16 ChangeKeys(UIDList items, int16 redraw, ConstStringPtr newKey, int16 status, int32* changedCount) override;
    int16 ProofSelection(UIDList items, int16 redraw, int16 status) override;
    int16 ApplyHeronTag(UIDList items, int16 redraw, const heronTagRec* tag, int16 status) override;
    int16 GetHeronTag(UIDList items, int16 redraw, heronTagRec* tag, int16 status) override;
    int16 ApplyHeronTagAlt(UIDList items, int16 redraw, heronTagRec* tag, int16 status) override;
    int16 GetHeronTagAlt(UIDList items, int16 redraw, heronTagRec* tag, int16 status) override;
    int16 ClearHeronTags(UIDList items, int16 redraw, int16 status) override;
    int16 SetActionFrameAttr(UIDList items, int16 redraw, ActionFrameAttrRec* attr, int16 status) override;
    int16 GetActionFrameAttr(UIDList items, int16 redraw, ActionFrameAttrRec* attr, int16 status) override;
    int16 ClearActionFrameAttrs(UIDList items, int16 redraw, int16 status) override;

    virtual void ExtensionHook1() {}
    virtual void ExtensionHook2() {}
    virtual void ExtensionHook3(void*, void*, void*) {}
    virtual void HandleSuiteDataChange(SelectionBroadcastData* data, ClassID theChange, void* message);
    virtual void ExtensionHook4(void*, void*, void*, void*, void*) {}
    virtual std::vector<PMIID>* GetObservedInterfaceIDs();
    // A new list for the caller.
    virtual UIDList* GetSelectionUIDList() const = 0;
    virtual int32 ProofOneItem(IHierarchy* item);
    virtual void InvalidateItems(const UIDList& items, int16 redraw);
    virtual int16 IsAnyInSelection(const UIDList& list);

private:
    std::unique_ptr<UIDList> Selection() const;
};

// ReplaceFramesWithContent is the common skeleton's (common/SelectionSuites.h).

// Rewrites the keys of the frame links of the item and of the items in it;
// adds 1 to *changedCount (may be null) per rewritten link. 0, or the error.
int32 ChangeKeysOfItem(IHierarchy* item, ConstStringPtr newKey, int32* changedCount);
void SetHeronFound(heronTagRec* tag, int32 found);
