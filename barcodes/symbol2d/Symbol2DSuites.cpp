// The 2D bar-code plug-in's selection suites (see Symbol2DSuites.h), on the
// common skeleton (common/SelectionSuites.h) and the shared frame-suite slots
// (common/FrameSuiteSlots.h) under this plug-in's IDs. The frame suite's
// selection extension reports the suite changed when a set-data command
// changed the tag data of a selected item.
#include "barcodes/symbol2d/Symbol2DSuites.h"

#include <algorithm>
#include <vector>

#include "barcodes/symbol2d/Symbol2DIDs.h"
#include "common/FrameSuiteSlots.h"
#include "common/SelectionSuites.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IFrameList.h"
#include "platform/sdk/IGraphicFrameData.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IPlugIn.h"
#include "platform/sdk/ISelectionUtils.h"
#include "platform/sdk/ITextFrameColumn.h"
#include "platform/sdk/Utils.h"

namespace {

using namespace symbol2d_ids;

// ---- Abstract parts ----------------------------------------------------------------

using SYMXSuiteFrameASB = suites::FrameSuiteASB<ISYMXSuiteFrame>;
// The plug-in's selection questions pass through two layers. An abstract part on the host's
// abstract selection forwards a call, under the suite's own interface ID, to the concrete parts
// that the layout, table and text selections carry. Add2DSelectionSuites ties the implementations
// to those selections, so both layers of a suite must be added under the same ID.
// Get2DSelectedFrame is the consumer: it asks the frame suite first and turns to the text suite
// when no frame came back.
CREATE_PMINTERFACE(SYMXSuiteFrameASB, kSuiteFrameASBImpl);

class SYMXSuiteTableASB : public CPMUnknown<ISYMXSuiteTable> {
public:
    explicit SYMXSuiteTableASB(IPMUnknown* boss) : CPMUnknown<ISYMXSuiteTable>(boss) {}
    int16 CanApply() override
    {
        return suites::Any<ISYMXSuiteTable, int16>(this, IID_ISYMXSUITETABLE,
                                                  [](ISYMXSuiteTable* s) { return s->CanApply(); });
    }
    int32 GetSelectedCells(GridArea& area) override
    {
        // The lambda captures area by reference, so the concrete part fills the caller's own
        // object and the return value carries the status alone.
        return suites::Process<ISYMXSuiteTable, int32>(
            this, IID_ISYMXSUITETABLE, [&](ISYMXSuiteTable* s) { return s->GetSelectedCells(area); });
    }
};
CREATE_PMINTERFACE(SYMXSuiteTableASB, kSuiteTableASBImpl);

class SYMXSuiteTextASB : public CPMUnknown<ISYMXSuiteText> {
public:
    explicit SYMXSuiteTextASB(IPMUnknown* boss) : CPMUnknown<ISYMXSuiteText>(boss) {}
    int16 HasTextFocus() override
    {
        return suites::Any<ISYMXSuiteText, int16>(this, IID_ISYMXSUITETEXT,
                                                 [](ISYMXSuiteText* s) { return s->HasTextFocus(); });
    }
    int32 GetTextSelection(int32& start, int32& end, UIDRef& story) override
    {
        return suites::Process<ISYMXSuiteText, int32>(
            this, IID_ISYMXSUITETEXT, [&](ISYMXSuiteText* s) { return s->GetTextSelection(start, end, story); });
    }
    int32 SelectTextRange(int32 start, int32 length, int16 flag) override
    {
        return suites::Process<ISYMXSuiteText, int32>(
            this, IID_ISYMXSUITETEXT, [&](ISYMXSuiteText* s) { return s->SelectTextRange(start, length, flag); });
    }
};
CREATE_PMINTERFACE(SYMXSuiteTextASB, kSuiteTextASBImpl);

// ---- Concrete parts ----------------------------------------------------------------

// The frame part's work on the items the derived part selects.
using SYMXSuiteFrameCSB =
    suites::FrameSuiteCSB<ISYMXSuiteFrame, PluginFrameTagTraits<kFrameTagDataIID, kFrameTagSetDataCmdBoss>>;
using SYMXSuiteFrameLayoutCSB = suites::LayoutFrameSuiteCSB<SYMXSuiteFrameCSB>;
CREATE_PMINTERFACE(SYMXSuiteFrameLayoutCSB, kSuiteFrameLayoutCSBImpl);

using SYMXSuiteFrameSelectionExt = suites::SuiteSelectionExtension<SYMXSuiteFrameCSB, ISYMXSuiteFrame>;
// Built from the same SYMXSuiteFrameCSB as the layout part, so both work with one tag data ID and
// one set-data command; a change to those traits reaches both.
CREATE_PMINTERFACE(SYMXSuiteFrameSelectionExt, kSuiteFrameSelectionExtImpl);

class SYMXSuiteTableCSB : public CPMUnknown<ISYMXSuiteTable> {
public:
    explicit SYMXSuiteTableCSB(IPMUnknown* boss) : CPMUnknown<ISYMXSuiteTable>(boss) {}
    // Needs no test of its own: the part is added to the table selection alone, so being reached
    // already means that a table selection answers.
    int16 CanApply() override { return 1; }
    int32 GetSelectedCells(GridArea& area) override { return suites::GetSelectionCells(this, area); }
};
CREATE_PMINTERFACE(SYMXSuiteTableCSB, kSuiteTableCSBImpl);

class SYMXSuiteTextCSB : public CPMUnknown<ISYMXSuiteText> {
public:
    explicit SYMXSuiteTextCSB(IPMUnknown* boss) : CPMUnknown<ISYMXSuiteText>(boss) {}
    int16 HasTextFocus() override { return suites::TextSelectionFocus(this) ? 1 : 0; }
    int32 GetTextSelection(int32& start, int32& end, UIDRef& story) override
    {
        return suites::GetFocusSelection(this, start, end, story);
    }
    int32 SelectTextRange(int32 start, int32 length, int16 flag) override
    {
        // QueryInterface hands over a counted reference, which the InterfacePtr takes and releases
        // on each way out, the early return included.
        InterfacePtr<ITextTarget> target(static_cast<ITextTarget*>(QueryInterface(IID_ITEXTTARGET)));
        InterfacePtr<ITextSelectionSuite> selection(
            static_cast<ITextSelectionSuite*>(QueryInterface(IID_ITEXTSELECTIONSUITE)));
        if (!target || !selection)
            return 0;
        // The end is reckoned from the start as passed, not from the clamped one. Start -3 with
        // length 5 selects 0 to 2, not 0 to 5; start 10 with length -4 gives 10 to 10, a caret.
        const int32 from = std::max(0, start);
        const int32 to = length != 0 ? std::max(from, start + length) : from;
        selection->SetTextSelection(target->GetTextModel(), from, to, ITextSelectionSuite::kReplace,
                                    flag != 0 ? 1 : 0);
        return 0;
    }
};
CREATE_PMINTERFACE(SYMXSuiteTextCSB, kSuiteTextCSBImpl);

}  // namespace

// The frame suite needs two entries on the layout selection: the suite itself and, under
// IID_ISELECTIONEXTENSION, the extension that reports its changes.
void Add2DSelectionSuites(PlugInInfo& info)
{
    info.AddIn(kAbstractSelectionBoss, {{IID_ISYMXSUITEFRAME, kSuiteFrameASBImpl},
                                        {IID_ISYMXSUITETABLE, kSuiteTableASBImpl},
                                        {IID_ISYMXSUITETEXT, kSuiteTextASBImpl}});
    info.AddIn(kLayoutSelectionBoss, {{IID_ISYMXSUITEFRAME, kSuiteFrameLayoutCSBImpl},
                                      {IID_ISELECTIONEXTENSION, kSuiteFrameSelectionExtImpl}});
    info.AddIn(kTableSelectionBoss, {{IID_ISYMXSUITETABLE, kSuiteTableCSBImpl}});
    info.AddIn(kTextSelectionBoss, {{IID_ISYMXSUITETEXT, kSuiteTextCSBImpl}});
}

namespace {

// The cast is unchecked, so iid has to be the ID of I. A null selection yields an empty pointer,
// which lets callers test the result once instead of testing the selection first.
template <class I>
InterfacePtr<I> ActiveSuite(ISelectionManager* selection, PMIID iid)
{
    return InterfacePtr<I>(selection ? static_cast<I*>(selection->QueryInterface(iid)) : nullptr);
}

// The graphic frame that shows the character at index of the story.
UID FrameShowing(const UIDRef& story, int32 index)
{
    // Walks from the story to its frame list, to the column that holds the index, and to that
    // column's place in the hierarchy. The result is the column's parent, because the column
    // itself is not the graphic frame; a step that finds nothing ends in kInvalidUID.
    InterfacePtr<IFrameList> frames(story, IID_IFRAMELIST);
    InterfacePtr<ITextFrameColumn> column(frames ? frames->QueryFrameContaining(index, nullptr) : nullptr);
    InterfacePtr<IHierarchy> hierarchy(column, IID_IHIERARCHY);
    return hierarchy ? hierarchy->GetParentUID() : kInvalidUID;
}

}  // namespace

UIDRef Get2DSelectedFrame()
{
    Utils<ISelectionUtils> utils;
    InterfacePtr<ISelectionManager> selection(utils ? utils->QueryActiveSelection() : nullptr);
    UIDList items;
    if (InterfacePtr<ISYMXSuiteFrame> frames = ActiveSuite<ISYMXSuiteFrame>(selection.get(), IID_ISYMXSUITEFRAME))
        frames->GetSelectedFrames(items, 1);
    // The text selection counts only when the frame suite gave nothing. With two frames selected
    // the list has length 2, the text is not asked, and the length test below returns the invalid
    // reference.
    if (items.IsEmpty())
        if (InterfacePtr<ISYMXSuiteText> text = ActiveSuite<ISYMXSuiteText>(selection.get(), IID_ISYMXSUITETEXT)) {
            int32 start = 0, end = 0;
            UIDRef story;
            text->GetTextSelection(start, end, story);
            // Without a text focus the story keeps its default value with no database, and the
            // test stops start, still 0, from being looked up as if it were a real position.
            const UID frame = story.GetDataBase() ? FrameShowing(story, start) : kInvalidUID;
            if (frame != kInvalidUID)
                items = UIDList(UIDRef(story.GetDataBase(), frame));
        }
    // The length is tested first so that GetRef(0) is not reached on an empty list. The single
    // item must also be a graphic frame, since other page items can be selected too.
    if (items.Length() != 1 || !InterfacePtr<IGraphicFrameData>(items.GetRef(0), IID_IGRAPHICFRAMEDATA))
        return UIDRef();
    return items.GetRef(0);
}
