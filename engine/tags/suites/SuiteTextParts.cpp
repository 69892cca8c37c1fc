// The text focus, selection and tag-text insertion that the text and table
// suites share (SuiteTextParts.h), and the suites' alert texts.
#include "engine/tags/suites/SuiteTextParts.h"

#include <algorithm>
#include <iterator>

#include "engine/merge/DocumentWalkers.h"
#include "engine/merge/TextPlacement.h"
#include "engine/shell/Alerts.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/tags/DataTagAttributes.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/AttributeBossList.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/IPlugIn.h"

namespace {

constexpr const char* kInsertSequenceKey = "0x1B9B00kVXCVInsertSequenceStringKey";
constexpr const char* kChangeKeysKey = "0x1B9B00kVXCVChangeKeysStringKey";
constexpr const char* kChangeSeqNumKey = "0x1B9B00kVXCVChangeSeqNumStringKey";

const StringTableEntry kSuiteStrings[] = {
    {kNoTextFocusKey, "There is no text selection to work on."},
    {kInsertSequenceKey, "Insert Tag"},
    {kChangeKeysKey, "Change Keys"},
    {kChangeSeqNumKey, "Change Seq Num"},
    {"0x1B9B00kVXCVPriceRangeStringKey", "Merge Text Selection"},
    {"0x1B9B00kVXCVPriceTableStringKey", "Merge Table Selection"},
    {"0x1B9B00kVXCVProofRangeStringKey", "Proof Selection"},
    {"0x1B9B00kVXCVProcessingTextSelectionMessageStringKey", "Processing the text selection"},
    {"0x1B9B00kVXCVProcessingTableSelectionMessageStringKey", "Processing the table selection"},
};

}  // namespace

namespace suites {

TextFocus::TextFocus(const IPMUnknown* self, bool alert)
    : target(self ? static_cast<ITextTarget*>(self->QueryInterface(IID_ITEXTTARGET)) : nullptr)
{
    if (!target)
        return;
    focus.reset(target->QueryTextFocus());
    if (!focus) {
        if (alert)
            ShowErrorKey(kNoTextFocusKey);
        return;
    }
    model.reset(focus->QueryModel());
    if (!model) {
        if (alert)
            ShowErrorKey(kInsertSequenceFailedKey);
        return;
    }
    start = focus->GetStart();
    length = focus->GetLength();
}

void SelectText(const IPMUnknown* self, ITextModel* model, int32 start, int32 length, int16 select)
{
    if (select == 0 || !model)
        return;
    InterfacePtr<ITextTarget> target(static_cast<ITextTarget*>(self->QueryInterface(IID_ITEXTTARGET)));
    InterfacePtr<ITextSelectionSuite> selection(
        static_cast<ITextSelectionSuite*>(self->QueryInterface(IID_ITEXTSELECTIONSUITE)));
    if (!target || !selection)
        return;
    const int32 from = std::max(0, start);
    const int32 to = std::max(from, start + length);
    selection->SetTextSelection(target->GetTextModel(), from, to, ITextSelectionSuite::kReplace, 0);
}

const char* ChangeKeysSequenceName() { return GetCurrentProductMode() == 1 ? kChangeKeysKey : kChangeSeqNumKey; }

int32 InsertTagText(const IPMUnknown* self, tagDataRec& tag, Ptr blob)
{
    TextFocus focus(self, true);
    if (!focus.Ready()) {
        if (blob)
            DisposePtr(blob);
        return 0;
    }
    InterfacePtr<IVXCVDataTagTextAttr> attr(
        CreateDataTagTextAttr(tag[0], tag[1], tag[2], tag[3], blob, GetCurrentProductMode()));
    if (!attr)
        return 0;
    ICommandSequence* sequence = CmdUtils::BeginCommandSequence();
    if (!sequence)
        return 2;
    sequence->SetName(PMString(kInsertSequenceKey));
    int32 result = 0;
    if (focus.length > 0)
        result = DeleteTextRange(focus.model, focus.start, focus.length);
    if (result == 0) {
        const PMString text = GetFrontDocPrefsFlag() != 0 ? attr->GetJoinedText() : attr->GetFourthText();
        int32 at = focus.start;
        result = InsertTextAt(focus.model, &at, text);
        if (result == 0) {
            AttributeBossList list;
            list.ApplyAttribute(attr);
            ApplyCharAttributesBeforeStoryEnd(focus.model, focus.start, int32(text.GetUTF16().size()), list);
        }
    }
    CmdUtils::EndCommandSequence(sequence);
    if (result != 0)
        ShowErrorKey(kInsertSequenceFailedKey);
    return result;
}

void AddSuiteStrings(PlugInInfo& info) { info.AddStrings(kSuiteStrings, std::size(kSuiteStrings)); }

}  // namespace suites
