// What the text and table suites share: the text focus of their own object
// (the text target's focus and its story), selecting a range through the
// host's text selection, the key-change sequence name of the product mode,
// the insertion of a tag's text with its attribute, and their alert texts.
#pragma once

#include "engine/tags/DataTagManager.h"
#include "platform/sdk/ISelectionSuites.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/InterfacePtr.h"

struct PlugInInfo;

constexpr const char* kApplySequenceFailedKey = "0x1B9B00kVXCVErrorApplySequenceFailed";
constexpr const char* kInsertSequenceFailedKey = "0x1B9B00kVXCVErrorInsertSequenceFailed";
constexpr const char* kNoTextFocusKey = "0x1B9B00kVXCVErrorNoTextFocus";
constexpr int16 kVarTableStoreFailed = 372;
constexpr int16 kVarTableReadFailed = 373;
constexpr int16 kVarTableClearFailed = 374;

namespace suites {

// The focus of the object's text target. With `alert`, a target without a
// focus alerts "no text focus" and a focus without a story "insert failed";
// no target alerts nothing.
struct TextFocus {
    TextFocus(const IPMUnknown* self, bool alert);
    bool Ready() const { return model.get() != nullptr; }
    InterfacePtr<ITextTarget> target;
    InterfacePtr<ITextFocus> focus;
    InterfacePtr<ITextModel> model;
    int32 start = 0;
    int32 length = 0;
};

// When select is not 0: [start, start + length) becomes the text selection
// (a negative start raised to 0, a negative length to 0).
void SelectText(const IPMUnknown* self, ITextModel* model, int32 start, int32 length, int16 select);

// "Change Seq Num" in product mode 0, "Change Keys" in mode 1.
const char* ChangeKeysSequenceName();

// Replaces the focus's selection by the tag's fourth text, carrying a new
// data-tag attribute made of the tag's texts and the blob (taken over), in
// one named sequence: 0; 2 without a sequence; a failed deletion's or
// insertion's error (alerted).
int32 InsertTagText(const IPMUnknown* self, tagDataRec& tag, Ptr blob);

void AddSuiteStrings(PlugInInfo& info);

}  // namespace suites
