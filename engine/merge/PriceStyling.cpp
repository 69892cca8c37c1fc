// Price rewrite and styling of a merged text run: the text rewrite worked
// out on the placed text, its edits carried out in the story, and the
// character attributes of the cents and the currency symbol. The story
// visitor calls these steps for every run whose link names a style record
// (see PriceStyling.h for the order and the invariants).
#include "engine/merge/PriceStyling.h"

#include <algorithm>

#include "common/StringHelpers.h"
#include "engine/pages/TextFrames.h"
#include "engine/shell/AppPrefs.h"
#include "platform/sdk/AttributeBossList.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/ITextAttributes.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ITextModelCmds.h"
#include "platform/sdk/ObjectModel.h"
#include "platform/sdk/TextAttrUtils.h"
#include "platform/sdk/Utils.h"

namespace {

// Text without a size attribute composes at the host's 12 points.
constexpr PMReal kDefaultPointSize = 12;
// Sizes, shifts and kerning amounts of a style record are 16.16 fixed point.
constexpr PMReal kFixedOne = 65536;

bool IsDigit(textchar c) { return c >= u'0' && c <= u'9'; }
bool IsSeparator(textchar c) { return c == u'.' || c == u','; }

// The text up to `end` finishes in a separator and two digits. WideString
// answers 0 outside the text, which is neither.
bool EndsInCents(const WideString& text, int32 end)
{
    return end >= 3 && end <= text.Length() && IsDigit(text[end - 1]) && IsDigit(text[end - 2]) &&
           IsSeparator(text[end - 3]);
}

bool HasAt(const WideString& text, int32 start, const WideString& part)
{
    return start >= 0 && start + part.Length() <= text.Length() &&
           text.GetUTF16().compare(size_t(start), size_t(part.Length()), part.GetUTF16()) == 0;
}

// Makes one edit in the rewrite's text and notes it for the story.
void Edit(priceRewriteRec& r, int32 offset, int32 length, const WideString& text)
{
    std::u16string s = r.text.GetUTF16();
    s.replace(size_t(offset), size_t(length), text.GetUTF16());
    r.text = WideString(s);
    r.edits.push_back(priceEditRec{offset, length, text});
    r.change += text.Length() - length;
}

// The block's currency symbol; empty when the block adds none.
WideString SymbolOf(const currencyRec& currency)
{
    if (!currency.enable || currency.string[0] == 0)
        return WideString();
    PMString symbol;
    PMStringFromPStr(symbol, currency.string, false);
    return WideString(symbol);
}

PMReal ClampPointSize(PMReal size)
{
    if (size < 1.99999999)
        return 2;
    if (size > 720.00000001)
        return 720;
    return size;
}

UIDRef StoryOf(ITextModel* model) { return UIDRef(hostsdk::GetDataBase(model), hostsdk::GetUID(model)); }

// Processes a command (taking its reference); a failure is not reported and
// does not stay as the global error, so the enclosing sequence keeps the
// other changes.
ErrorCode Process(ICommand* made)
{
    InterfacePtr<ICommand> cmd(made);
    if (!cmd)
        return kFailure;
    const ErrorCode err = CmdUtils::ProcessCommand(cmd);
    if (err != kSuccess)
        ErrorUtils::PMResetGlobalErrorCode();
    return err;
}

InterfacePtr<IPMUnknown> RealAttr(ClassID cls, PMReal value)
{
    InterfacePtr<ITextAttrRealNumber> a(CreateObject2<ITextAttrRealNumber>(cls, IID_ITEXTATTRREALNUMBER));
    if (a)
        a->SetRealNumber(value);
    return InterfacePtr<IPMUnknown>(a.forget());
}

InterfacePtr<IPMUnknown> PositionAttr(int32 position)
{
    InterfacePtr<ITextAttrInt> a(CreateObject2<ITextAttrInt>(kTextAttrPositionModeBoss, IID_ITEXTATTRPOSITIONMODE));
    if (a)
        a->SetInt(position);
    return InterfacePtr<IPMUnknown>(a.forget());
}

InterfacePtr<IPMUnknown> UnderlineAttr(bool16 on)
{
    InterfacePtr<ITextAttrBoolean> a(CreateObject2<ITextAttrBoolean>(kTextAttrUnderlineBoss, IID_ITEXTATTRBOOLEAN));
    if (a)
        a->SetBoolean(on);
    return InterfacePtr<IPMUnknown>(a.forget());
}

void ApplyReal(ITextModel* model, int32 start, int32 length, ClassID cls, PMReal value)
{
    if (length > 0)
        ApplyTextAttributeToRange(model, start, length, RealAttr(cls, value).get());
}

// Two attributes of different classes over one range, in one command.
void ApplyPair(ITextModel* model, int32 start, int32 length, const IPMUnknown* first, const IPMUnknown* second)
{
    if (length <= 0)
        return;
    AttributeBossList list;
    list.ApplyAttribute(first);
    list.ApplyAttribute(second);
    ApplyTextAttributesToRange(model, start, length, list);
}

// The real-valued attribute of a class in force at a story index; empty when
// none is.
std::optional<PMReal> RealAt(ITextModel* model, int32 index, ClassID cls)
{
    Utils<ITextAttributeUtils> utils;
    if (!utils)
        return std::nullopt;
    InterfacePtr<ITextAttrRealNumber> a(static_cast<ITextAttrRealNumber*>(
        utils->QueryAttributeInForce(StoryOf(model), index, cls, IID_ITEXTATTRREALNUMBER)));
    if (!a)
        return std::nullopt;
    return a->GetRealNumber();
}

// The attribute over [start, start + length), kept off the story's closing
// character.
void ApplyBeforeStoryEnd(ITextModel* model, int32 start, int32 length, const IPMUnknown* attribute)
{
    if (start + length >= model->TotalLength())
        length = model->TotalLength() - 1 - start;
    if (length > 0)
        ApplyTextAttributeToRange(model, start, length, attribute);
}

// The cents (format 3) and the currency symbol of a recognised price that
// fills the run [S, S + L).
void StyleCentsAndSymbol(ITextModel* model, const priceRunRec& run, int32 S, int32 L)
{
    const priceSlotRec& slot = run.styleRecord->slots[std::clamp(run.priceBlock, 0, kStyleSlots - 1)];
    const priceFormatRec& price = slot.priceFormat;
    const currencyRec& currency = slot.currency;
    const int32 k = SymbolOf(currency).Length();
    const bool after = k > 0 && currency.insAfter;
    const int32 T = run.trailingLength;
    const int32 runEnd = S + L;
    auto inRun = [&](int32 index) { return index >= S && index < runEnd; };

    PMReal H = 0;
    if (price.format == 3) {
        const int32 priceStart = S + (after ? 0 : k);
        const int32 end = runEnd - (after ? k : 0);   // the trailing text is styled with the cents
        const int32 centsEnd = end - T;
        const bool withSeparator = price.useRadix == 3 || price.useRadix == 4;
        const int32 start = std::max(S, centsEnd - (withSeparator ? 3 : 2));
        const PMReal P = RealAt(model, priceStart, kTextAttrPointSizeBoss).value_or(kDefaultPointSize);
        H = RealAt(model, priceStart, kTextAttrBaselineShiftBoss).value_or(0);
        if (start < end) {
            // The host's kerning is in thousandths of an em, as the record's.
            if (inRun(start - 1))
                ApplyReal(model, start - 1, 1, kTextAttrKerningBoss, price.kernCentsAmount / kFixedOne);
            if (price.specialCents) {
                ApplyPair(model, start, end - start,
                          RealAttr(kTextAttrPointSizeBoss, ClampPointSize(price.specialCentsValue1 / kFixedOne * P)).get(),
                          RealAttr(kTextAttrBaselineShiftBoss, price.specialCentsValue2 / kFixedOne * P + H).get());
            } else {
                ApplyPair(model, start, end - start, PositionAttr(TextAttrValues::kSuperscript).get(),
                          RealAttr(kTextAttrBaselineShiftBoss, H).get());
            }
            if (price.underline && centsEnd > start)
                ApplyTextAttributeToRange(model, start, centsEnd - start, UnderlineAttr(1).get());
        }
    }

    if (k > 0) {
        const int32 from = after ? runEnd - k : S;
        if (currency.superior) {
            ApplyTextAttributeToRange(model, from, k, PositionAttr(TextAttrValues::kSuperscript).get());
        } else if (currency.sizeSymbol) {
            const PMReal base = run.savedPointSize.value_or(kDefaultPointSize);
            ApplyPair(model, from, k,
                      RealAttr(kTextAttrPointSizeBoss, ClampPointSize(currency.sizeSymbolValue1 / kFixedOne * base)).get(),
                      RealAttr(kTextAttrBaselineShiftBoss, currency.sizeSymbolValue2 / kFixedOne * base + H).get());
        }
        const int32 kernAt = after ? from - 1 : from + k - 1;
        if (inRun(kernAt))
            ApplyReal(model, kernAt, 1, kTextAttrKerningBoss, currency.kernSymbolAmount / kFixedOne);
    }
}

}   // namespace

// ---- The rewrite ------------------------------------------------------------

priceRewriteRec RewritePriceString(const WideString& text, const styleRec& style, bool trailingText)
{
    priceRewriteRec r;
    r.text = text;
    const int32 n = text.Length();
    if (n == 0)
        return r;

    // Trailing text: what follows a separator and two digits, when the
    // character right after the digits is not a digit too.
    if (n >= 3 && trailingText) {
        int32 s = n - 1;
        while (s >= 0 && !IsSeparator(text[s]))
            --s;
        if (s >= 0 && n - s - 1 >= 3 && IsDigit(text[s + 1]) && IsDigit(text[s + 2]) && !IsDigit(text[s + 3]))
            r.trailingFound = n - s - 3;
    }
    r.trailingLength = r.trailingFound;
    const int32 m = n - r.trailingLength;   // the price part

    if (style.checkPrice) {
        // One or two characters count as a price below one unit.
        if (m >= 3 && !EndsInCents(text, m))
            return r;
        r.priceRecognised = 1;
        const bool centsZero = text[m - 1] == u'0' && text[m - 2] == u'0' && IsSeparator(text[m - 3]);
        bool dollarsZero = true;
        for (int32 i = 0; i <= m - 4; ++i)
            dollarsZero = dollarsZero && text[i] == u'0';
        r.priceBlock = dollarsZero && !centsZero ? 1 : centsZero && !dollarsZero ? 2 : 0;
    }

    const priceSlotRec& slot = style.slots[r.priceBlock];
    const int16 format = slot.priceFormat.format;
    if (format != 0) {
        r.priceRecognised = 0;
        if (!EndsInCents(text, m))
            return r;
        r.priceRecognised = 1;
        switch (format) {
        case 3: {   // all: the separator deleted or replaced
            static const char16_t* const kRadix[] = {u".", u",", u".", u","};
            const int16 radix = slot.priceFormat.useRadix;
            Edit(r, m - 3, 1, WideString());
            if (radix != 0)
                Edit(r, m - 3, 0, WideString(radix >= 1 && radix <= 4 ? kRadix[radix - 1] : u"."));
            break;
        }
        case 2:   // cents: the dollars and the separator go
            Edit(r, 0, m - 2, WideString());
            break;
        case 1:   // dollars: the separator, the cents and the trailing text go
            Edit(r, m - 3, r.trailingLength + 3, WideString());
            r.trailingLength = 0;
            break;
        default:
            r.priceRecognised = 0;
            return r;
        }
    }

    // The symbol, unless the text already has it there. A text cut to
    // nothing gets none: no character lends it its formatting.
    const WideString symbol = SymbolOf(slot.currency);
    const int32 k = symbol.Length();
    const int32 length = r.text.Length();
    if (k == 0 || length == 0)
        return r;
    if (slot.currency.insAfter) {
        if (HasAt(r.text, length - k, symbol))
            r.trailingLength = std::max(0, r.trailingLength - k);   // it was counted as trailing text
        else
            Edit(r, length, 0, symbol);   // inserted text takes the attributes of the character before it
    } else if (!HasAt(r.text, 0, symbol)) {
        // The first character lends the symbol its formatting: the symbol
        // and a copy of that character go in behind it, then it goes.
        WideString inserted = symbol;
        inserted.Append(r.text[0]);
        Edit(r, 1, 0, inserted);
        Edit(r, 0, 1, WideString());
    }
    return r;
}

int16 RewritePriceText(ITextModel* model, priceRunRec& run, int16 status)
{
    if (status != 0)
        return status;
    run.priceRecognised = 0;
    run.priceBlock = 0;
    run.trailingLength = 0;
    if (!model || run.fieldStatus != 0 || !run.styleRecord || run.notPlaced != 0 || run.newText.IsEmpty())
        return status;

    const priceRewriteRec r =
        RewritePriceString(run.newText, *run.styleRecord, GetAppPrefs().GetByte(kPrefsPriceTrailingText) != 0);
    run.dataLength -= r.trailingFound;
    run.trailingLength = r.trailingLength;
    run.priceBlock = r.priceBlock;
    run.priceRecognised = r.priceRecognised;
    if (r.edits.empty())
        return status;

    InterfacePtr<ITextModelCmds> cmds(model, IID_ITEXTMODELCMDS);
    ICommandSequence* sequence = CmdUtils::BeginCommandSequence();
    const int32 before = model->TotalLength();
    bool failed = !cmds;
    for (size_t i = 0; !failed && i < r.edits.size(); ++i) {
        const priceEditRec& e = r.edits[i];
        const int32 at = run.tagRunStart + e.offset;
        ICommand* cmd = e.length == 0       ? cmds->InsertCmd(at, e.text)
                        : e.text.IsEmpty() ? cmds->DeleteCmd(at, e.length)
                                           : cmds->ReplaceCmd(at, e.length, e.text);
        failed = Process(cmd) != kSuccess;
    }
    // The change as the story took it, so the run and the walk stay on its text.
    const int32 change = model->TotalLength() - before;
    run.tagRunLength += change;
    run.itemCount += change;
    run.rangeEnd += change;
    const int32 length = run.tagRunLength - run.runEndsThread;
    if (failed) {
        // Not the planned text: keep what the story holds, unstyled.
        run.newText = WideString(model->GetText(run.tagRunStart, length));
        run.priceRecognised = 0;
    } else {
        run.newText = r.text;
    }
    if (run.currentTag)
        ApplyBeforeStoryEnd(model, run.tagRunStart, length, run.currentTag);
    CmdUtils::EndCommandSequence(sequence);
    return status;
}

// ---- Template attributes ------------------------------------------------------

void CaptureRunAttributes(ITextModel* model, priceRunRec& run, int32 position)
{
    if (!model)
        return;
    const int32 at = run.tagRunStart + position;
    run.savedPointSize = RealAt(model, at, kTextAttrPointSizeBoss);
    run.savedBaselineShift = RealAt(model, at, kTextAttrBaselineShiftBoss);
    run.savedKerning = RealAt(model, at, kTextAttrKerningBoss);
}

void CaptureTemplateAttributes(ITextModel* model, priceRunRec& run)
{
    run.savedPointSize.reset();
    run.savedBaselineShift.reset();
    run.savedKerning.reset();
    if (!model)
        return;
    CaptureRunAttributes(model, run, 0);
    const int32 length = run.tagRunLength - run.runEndsThread;
    const int32 scan = std::min(length, run.oldText.Length());
    for (int32 i = 0; i < scan; ++i) {
        if (IsDigit(run.oldText[i]) || IsSeparator(run.oldText[i])) {
            CaptureRunAttributes(model, run, i);
            break;
        }
    }
    // The styling kerns the character before the cents and the one next to
    // the symbol, never the run's last one.
    if (length > 0)
        run.savedKerning = RealAt(model, run.tagRunStart + length - 1, kTextAttrKerningBoss);
}

void ResetPriceAttributes(ITextModel* model, const priceRunRec& run)
{
    const int32 S = run.tagRunStart;
    const int32 L = run.tagRunLength - run.runEndsThread;
    if (!model || L <= 0)
        return;
    // One command over the run: the saved values, the classes the template
    // had no value of cleared, position and underline back to normal.
    AttributeBossList list;
    std::vector<ClassID> cleared;
    const std::pair<ClassID, const std::optional<PMReal>*> saved[] = {
        {kTextAttrPointSizeBoss, &run.savedPointSize},
        {kTextAttrBaselineShiftBoss, &run.savedBaselineShift},
        {kTextAttrKerningBoss, &run.savedKerning},
    };
    for (const auto& [cls, value] : saved) {
        if (*value)
            list.ApplyAttribute(RealAttr(cls, **value).get());
        else
            cleared.push_back(cls);
    }
    list.ApplyAttribute(PositionAttr(TextAttrValues::kNormal).get());
    list.ApplyAttribute(UnderlineAttr(0).get());
    ICommandSequence* sequence = CmdUtils::BeginCommandSequence();
    ApplyTextAttributesToRange(model, S, L, list, cleared);
    CmdUtils::EndCommandSequence(sequence);
}

// ---- The styling ----------------------------------------------------------------

int16 StylePriceText(ITextModel* model, priceRunRec& run, int16 status)
{
    if (status != 0 || !model)
        return status;
    const int32 S = run.tagRunStart;
    const int32 L = run.tagRunLength - run.runEndsThread;
    const bool barcodeFont = run.barcodeResult != 0 && L > 1;
    const bool price = run.fieldStatus == 0 && run.styleRecord && run.notPlaced == 0 && run.priceRecognised == 1 &&
                       !run.newText.IsEmpty() && L > 0;
    if (!barcodeFont && !price)
        return status;
    ICommandSequence* sequence = CmdUtils::BeginCommandSequence();
    if (barcodeFont)
        ApplyDefaultFontToText(model, S + 1, S + L);
    if (price)
        StyleCentsAndSymbol(model, run, S, L);
    CmdUtils::EndCommandSequence(sequence);
    return status;
}

int32 ApplyTextAttributeToRange(ITextModel* model, int32 start, int32 length, const IPMUnknown* attribute)
{
    if (!attribute)
        return 1;
    AttributeBossList list;
    list.ApplyAttribute(attribute);
    return ApplyTextAttributesToRange(model, start, length, list);
}

int32 ApplyTextAttributesToRange(ITextModel* model, int32 start, int32 length, const AttributeBossList& list,
                                 const std::vector<ClassID>& cleared)
{
    if (!model)
        return 1;
    return Process(TextAttrUtils::BuildApplyTextAttrCmd(StoryOf(model), start, length, list, cleared));
}
