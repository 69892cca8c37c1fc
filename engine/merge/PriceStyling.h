// Price rewrite and styling of a merged text run. When the link of a tagged
// run names a style record, the story visitor treats the merged text as a
// price. Its steps for one run, in the order it calls them:
//
//   CaptureTemplateAttributes  before placement: the template's point size,
//                              baseline shift and kerning
//   ResetPriceAttributes       before placement: those values over the whole
//                              run, superscript and underline off
//   (the new text is placed; newText holds it)
//   RewritePriceText           picks the price block by the value, cuts to
//                              dollars, cents or both, rewrites the separator,
//                              adds the currency symbol
//   StylePriceText             size, shift, superscript, underline and
//                              kerning of the cents and of the symbol
//
// Design notes.
//  - The rewrite is worked out on the text alone (RewritePriceString): the
//    new text and the story edits that make it. RewritePriceText carries the
//    edits out at the run's start, so newText and the story agree.
//  - After the rewrite the run reads [symbol] price [trailing text] [symbol]:
//    trailing text (a unit such as "/kg") stays behind the cents, and a
//    symbol after the price goes behind the trailing text. trailingLength is
//    the number of characters between the cents and that symbol (or the end),
//    never below 0, and 0 once the trailing text is cut with the cents.
//  - No position outside the text is read: a text too short for the digit
//    and separator tests is no price.
//  - One record's styling never reaches the next: the reset gives every
//    character of the run the template's values back, and the capture reads
//    them where the styling does not write them: size and shift at the first
//    digit (a dollar digit whenever the price has dollars), kerning at the
//    run's last character (the styling kerns the character before the cents
//    and the one next to the symbol, which a one-digit dollar can be). A
//    value the template does not have is cleared, not set, so the host's
//    default holds.
//  - Every text and attribute change is a host command; each story step is one
//    command sequence (one undo step, or part of the caller's sequence). Text
//    commands that fail are not reported; the step goes on with the next one.
#pragma once

#include <optional>
#include <vector>

#include "common/ModelInterfaces.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "platform/sdk/AttributeBossList.h"
#include "platform/sdk/K2Types.h"
#include "platform/sdk/WideString.h"

class ITextModel;

// The fields of the story visitor that the price steps share for one run.
struct priceRunRec {
    // Set by the visitor.
    const styleRec* styleRecord = nullptr;
    int16 fieldStatus = 0;
    uint8 notPlaced = 0;
    int16 barcodeResult = 0;
    IVXCVDataTagTextAttr* currentTag = nullptr;   // lent; applied again after the rewrite
    int32 tagRunStart = 0;
    int32 tagRunLength = 0;
    int32 runEndsThread = 0;
    int32 itemCount = 0;    // the walk's counters, moved by the rewrite's change
    int32 rangeEnd = 0;
    int32 dataLength = 0;   // shrinks by the trailing text found
    WideString oldText;     // the template text, read by the capture
    WideString newText;     // the placed text; the rewrite works on it
    // Set by the steps. A saved value that is empty: the template has none.
    std::optional<PMReal> savedPointSize;
    std::optional<PMReal> savedBaselineShift;
    std::optional<PMReal> savedKerning;
    int32 trailingLength = 0;
    int32 priceBlock = 0;
    uint8 priceRecognised = 0;
};

// One story edit of a rewrite: the run's characters [offset, offset + length)
// are replaced by text (offsets from the run's start, as the text stands
// when the edit is made).
struct priceEditRec {
    int32 offset = 0;
    int32 length = 0;
    WideString text;
};

struct priceRewriteRec {
    WideString text;              // the rewritten text
    std::vector<priceEditRec> edits;
    int32 change = 0;             // text length after minus before
    int32 trailingFound = 0;      // trailing text found behind the cents
    int32 trailingLength = 0;     // as priceRunRec::trailingLength
    int32 priceBlock = 0;
    uint8 priceRecognised = 0;
};

// The rewrite of one placed price text by the style record; trailingText is
// the price-trailing-text preference.
priceRewriteRec RewritePriceString(const WideString& text, const styleRec& style, bool trailingText);

// The run's template values: cleared, read at the run's start, then at the
// first digit, "." or "," of oldText (size and shift) and at the run's last
// character (kerning).
void CaptureTemplateAttributes(ITextModel* model, priceRunRec& run);
// Point size, baseline shift and kerning in force at tagRunStart + position.
void CaptureRunAttributes(ITextModel* model, priceRunRec& run, int32 position);
// Over the run: the saved values (cleared where the template had none),
// superscript position 0, underline 0.
void ResetPriceAttributes(ITextModel* model, const priceRunRec& run);

// Both answer the status they were given and do nothing when it is not 0.
int16 RewritePriceText(ITextModel* model, priceRunRec& run, int16 status);
int16 StylePriceText(ITextModel* model, priceRunRec& run, int16 status);

// One host command (text attribute utility) applying the attribute object on
// the character strand; the command's error, 1 when none could be made.
int32 ApplyTextAttributeToRange(ITextModel* model, int32 start, int32 length, const IPMUnknown* attribute);
// The same for every attribute of a list, the classes `cleared` removed
// first, in one command (one notice to the story's observers).
int32 ApplyTextAttributesToRange(ITextModel* model, int32 start, int32 length, const AttributeBossList& list,
                                 const std::vector<ClassID>& cleared = {});
