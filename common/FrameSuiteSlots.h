// The first slots of a frame suite that a plug-in with its own frame tag
// data shares with the others (common/SelectionSuites.h has the skeleton):
// whether the selection holds tagged items, clearing their tag data,
// whether frames can be tagged, their tag names and the selected frames.
// A plug-in fills them with its suite interface I, whose first slots are
//   int16 HasTaggableFrames();
//   int32 ClearFrameTagData(const PMString& name);
//   int16 CanTagFrames();
//   void GetFrameTagNames(K2Vector<PMString>& names);
//   int32 GetSelectedFrames(UIDList& frames, int16 keep);
// and its frame-tag traits (common/FrameTagHelper.h); its own slots follow.
//
// The abstract part forwards the slots to the concrete parts of the
// selection. The concrete part answers them from the items its derived part
// selects (GetSelectedItems); its selected frames are those items as the
// plug-in's TakeFrames leaves them (by default the frames in place of their
// contents). Its selection extension hears only changes of the tag data of
// a selected item.
#pragma once

#include <vector>

#include "common/FrameTagHelper.h"
#include "common/SelectionSuites.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/K2Vector.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"

namespace suites {

template <class I>
class FrameSuiteASB : public CPMUnknown<I> {
public:
    explicit FrameSuiteASB(IPMUnknown* boss) : CPMUnknown<I>(boss) {}
    int16 HasTaggableFrames() override
    {
        return Any<I, int16>(this, SuiteIID(), [](I* s) { return s->HasTaggableFrames(); });
    }
    int32 ClearFrameTagData(const PMString& name) override
    {
        return Process<I, int32>(this, SuiteIID(), [&](I* s) { return s->ClearFrameTagData(name); });
    }
    int16 CanTagFrames() override
    {
        return Any<I, int16>(this, SuiteIID(), [](I* s) { return s->CanTagFrames(); });
    }
    void GetFrameTagNames(K2Vector<PMString>& names) override
    {
        Each<I>(this, SuiteIID(), [&](I* s) { s->GetFrameTagNames(names); });
    }
    int32 GetSelectedFrames(UIDList& frames, int16 keep) override
    {
        return Process<I, int32>(this, SuiteIID(), [&](I* s) { return s->GetSelectedFrames(frames, keep); });
    }

protected:
    static PMIID SuiteIID() { return PMIID(I::kDefaultIID); }
};

template <class I, class TagTraits>
class FrameSuiteCSB : public CPMUnknown<I> {
public:
    using TagHelper = FrameTagHelper<TagTraits>;

    explicit FrameSuiteCSB(IPMUnknown* boss) : CPMUnknown<I>(boss) {}

    int16 HasTaggableFrames() override
    {
        const UIDList items = GetSelectedItems();
        return items.IsEmpty() ? int16(0) : TagHelper::HasFrameTagData(items);
    }
    int32 ClearFrameTagData(const PMString& name) override
    {
        UIDList items = GetSelectedItems();
        TagHelper::KeepTaggedItems(items);
        return items.IsEmpty() ? 1 : TagHelper::ApplyFrameTagData(items, name);
    }
    int16 CanTagFrames() override { return HasTaggableFrames(); }
    void GetFrameTagNames(K2Vector<PMString>& names) override
    {
        const UIDList items = GetSelectedItems();
        if (!items.IsEmpty())
            TagHelper::CollectTagNames(items, names);
    }
    int32 GetSelectedFrames(UIDList& frames, int16 keep) override
    {
        frames = GetSelectedItems();
        TakeFrames(frames, keep);
        return 0;
    }

    virtual UIDList GetSelectedItems() const = 0;
    virtual void TakeFrames(UIDList& items, int16 keep) { ReplaceFramesWithContent(items, keep); }
    // The selection extension's hooks (SuiteSelectionExtension).
    virtual void ExtensionHook1() {}
    virtual void ExtensionHook2() {}
    virtual void ExtensionHook3(void*, void*, void*) {}
    virtual void ExtensionHook4(void*, void*, void*, void*, void*) {}
    virtual void HandleSuiteDataChange(SelectionBroadcastData* data, ClassID theChange, void* message)
    {
        NoteSuiteDataChange(data, theChange, message, TagTraits::DataIID(), GetSelectedItems(), PMIID(I::kDefaultIID));
    }
    virtual std::vector<PMIID>* GetObservedInterfaceIDs() { return new std::vector<PMIID>{TagTraits::DataIID()}; }
};

// The concrete part on layout selections, on the plug-in's concrete part CSB.
template <class CSB>
class LayoutFrameSuiteCSB : public CSB {
public:
    explicit LayoutFrameSuiteCSB(IPMUnknown* boss) : CSB(boss) {}
    UIDList GetSelectedItems() const override { return LayoutSelectionItems(this); }
};

}  // namespace suites
