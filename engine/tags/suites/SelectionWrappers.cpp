#include "engine/tags/suites/SelectionWrappers.h"

#include "engine/shell/EngineStatus.h"
#include "engine/tags/suites/SuiteInterfaces.h"
#include "platform/sdk/ISelectionUtils.h"
#include "platform/sdk/InterfacePtr.h"

namespace {

template <class I>
InterfacePtr<I> Suite(ISelectionManager* selection, PMIID iid)
{
    return InterfacePtr<I>(selection ? static_cast<I*>(selection->QueryInterface(iid)) : nullptr);
}

InterfacePtr<IVXCVSuiteFrame> FrameSuite(ISelectionManager* s) { return Suite<IVXCVSuiteFrame>(s, IID_IVXCVSUITEFRAME); }
InterfacePtr<IVXCVSuiteText> TextSuite(ISelectionManager* s) { return Suite<IVXCVSuiteText>(s, IID_IVXCVSUITETEXT); }
InterfacePtr<IVXCVSuiteTable> TableSuite(ISelectionManager* s)
{
    return Suite<IVXCVSuiteTable>(s, IID_IVXCVSUITETABLE);
}

// A suite that answers but has no concrete part for the selection offers
// nothing: the abstract selection carries every suite's abstract part.
bool Offers(ISelectionManager* selection, PMIID iid)
{
    InterfacePtr<ISelectionTarget> target(
        selection ? static_cast<ISelectionTarget*>(selection->QueryInterface(IID_ISELECTIONTARGET)) : nullptr);
    if (!target)
        return false;
    std::vector<IPMUnknown*> parts = target->QueryConcreteParts(iid);
    for (IPMUnknown* p : parts)
        p->Release();
    return !parts.empty();
}

}  // namespace

int16 SuiteFrameApplyLink(ISelectionManager* selection, const UIDList& items, int16 redraw, const dbLinkRec& link,
                          int16 status)
{
    if (status != 0)
        return status;
    auto suite = FrameSuite(selection);
    return suite ? suite->ApplyLink(items, redraw, &link, 0) : 0;
}

int16 SuiteFrameGetLink(ISelectionManager* selection, const UIDList& items, int16 redraw, dbLinkRec& link,
                        int16 status)
{
    if (status != 0)
        return status;
    link.readStatus = -1;
    auto suite = FrameSuite(selection);
    return suite ? suite->GetLink(items, redraw, &link, 0) : 0;
}

int16 SuiteFrameClearLinks(ISelectionManager* selection, const UIDList& items, int16 redraw, int16 status)
{
    if (status != 0)
        return status;
    auto suite = FrameSuite(selection);
    return suite ? suite->ClearLinks(items, redraw, 0) : 0;
}

int16 SuiteFrameMergeSelection(ISelectionManager* selection, const UIDList& items, int16 redraw, int16 status)
{
    if (status != 0)
        return status;
    auto suite = FrameSuite(selection);
    return suite ? suite->MergeSelection(items, redraw, 0) : 0;
}

int16 SuiteFrameChangeKeys(ISelectionManager* selection, const UIDList& items, int16 redraw, ConstStringPtr newKey,
                           int32* changedCount, int16 status)
{
    if (status != 0)
        return status;
    auto suite = FrameSuite(selection);
    return suite ? suite->ChangeKeys(items, redraw, newKey, 0, changedCount) : 0;
}

int16 SuiteFrameProofSelection(ISelectionManager* selection, const UIDList& items, int16 redraw, int16 status)
{
    if (status != 0)
        return status;
    auto suite = FrameSuite(selection);
    return suite ? suite->ProofSelection(items, redraw, 0) : 0;
}

int16 GetSelectionKind(ISelectionManager* selection)
{
    if (Offers(selection, IID_IVXCVSUITETEXT))
        return kSelectionText;
    if (Offers(selection, IID_IVXCVSUITETABLE))
        return kSelectionTable;
    if (Offers(selection, IID_IVXCVSUITEFRAME))
        return kSelectionFrames;
    return kSelectionNone;
}

void ChangeKeysOfSelection(ISelectionManager* selection, ConstStringPtr newKey, int16 proof, int32* changedCount)
{
    if (VXCVEngineStatus != 0)
        return;
    switch (GetSelectionKind(selection)) {
    case kSelectionFrames: {
        UIDList frames;
        FrameSuite(selection)->GetSelectedFrames(frames, 1);
        VXCVEngineStatus = SuiteFrameChangeKeys(selection, frames, 1, newKey, changedCount, VXCVEngineStatus);
        if (proof && VXCVEngineStatus == 0)
            VXCVEngineStatus = SuiteFrameProofSelection(selection, frames, 1, VXCVEngineStatus);
        break;
    }
    case kSelectionTable: {
        auto table = TableSuite(selection);
        GridArea area;
        table->GetSelectedCells(area);
        VXCVEngineStatus = table->ChangeKeys(area, 1, newKey, VXCVEngineStatus, changedCount);
        if (proof && VXCVEngineStatus == 0)
            VXCVEngineStatus = table->ProofCells(area, 1, VXCVEngineStatus);
        break;
    }
    case kSelectionText: {
        auto text = TextSuite(selection);
        int32 start = 0, length = 0;
        UIDRef story;
        text->GetTextSelection(start, length, story);
        VXCVEngineStatus = text->ChangeKeys(start, length, 1, newKey, VXCVEngineStatus, changedCount);
        if (proof && VXCVEngineStatus == 0)
            VXCVEngineStatus = text->ProofRange(start, length, 1, VXCVEngineStatus);
        break;
    }
    default:
        break;
    }
}

void MergeIntoSelection(ISelectionManager* selection)
{
    if (VXCVEngineStatus != 0)
        return;
    switch (GetSelectionKind(selection)) {
    case kSelectionFrames: {
        UIDList frames;
        FrameSuite(selection)->GetSelectedFrames(frames, 1);
        VXCVEngineStatus = SuiteFrameMergeSelection(selection, frames, 1, VXCVEngineStatus);
        break;
    }
    case kSelectionTable: {
        auto table = TableSuite(selection);
        GridArea area;
        table->GetSelectedCells(area);
        VXCVEngineStatus = table->MergeCells(area, 1, VXCVEngineStatus);
        break;
    }
    case kSelectionText: {
        auto text = TextSuite(selection);
        int32 start = 0, length = 0;
        UIDRef story;
        text->GetTextSelection(start, length, story);
        VXCVEngineStatus = text->MergeRange(start, length, 1, VXCVEngineStatus);
        break;
    }
    default:
        break;
    }
}
