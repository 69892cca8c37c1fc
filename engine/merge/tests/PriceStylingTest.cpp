// The price steps of a merged text run: the rewrite as a table of texts (and
// the story edits that make each one), and the capture, reset, rewrite and
// styling on real stories in the host stand-in, read back character by
// character, including a second record merged over the first.
#include "engine/merge/PriceStyling.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "engine/shell/AppPrefs.h"
#include "engine/shell/ProductMode.h"
#include "engine/tags/DataTagAttributes.h"
#include "platform/host/Documents.h"
#include "platform/host/HostCommands.h"
#include "platform/sdk/AttributeBossList.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ITextAttributes.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ITextModelCmds.h"
#include "platform/sdk/ObjectModel.h"
#include "platform/sdk/TextAttrUtils.h"
#include "platform/sdk/Utils.h"
#include "tests/support/FixtureDocuments.h"
#include "tests/support/HostFixture.h"

namespace {

constexpr int32 kOne = 65536;   // 1.0 in 16.16

// ---- Style records ----------------------------------------------------------------

// Mac Roman bytes of the symbols the tests use.
constexpr const char* kEuro = "\xDB";
constexpr const char* kCent = "\xA2";

void SetSymbol(currencyRec& c, const char* macRoman, bool after)
{
    c.enable = 1;
    c.string[0] = uint8(std::strlen(macRoman));
    std::memcpy(c.string + 1, macRoman, c.string[0]);
    c.insAfter = after;
}

struct slotSpec {
    int16 format = 0;
    int16 radix = 0;
    const char* symbol = nullptr;   // Mac Roman; none when null
    bool after = false;
};

styleRec StyleOf(bool checkPrice, const slotSpec& spec)
{
    styleRec s{};
    s.checkPrice = checkPrice;
    for (priceSlotRec& slot : s.slots) {
        slot.priceFormat.format = spec.format;
        slot.priceFormat.useRadix = spec.radix;
        if (spec.symbol)
            SetSymbol(slot.currency, spec.symbol, spec.after);
    }
    return s;
}

std::u16string ApplyEdits(std::u16string text, const std::vector<priceEditRec>& edits)
{
    for (const priceEditRec& e : edits)
        text.replace(size_t(e.offset), size_t(e.length), e.text.GetUTF16());
    return text;
}

// ---- The rewrite ------------------------------------------------------------------

struct RewriteCase {
    const char* what;
    bool checkPrice;
    bool trailingText;
    slotSpec slot;
    std::u16string in;
    std::u16string out;
    int32 block;
    uint8 recognised;
    int32 trailing;
};

TEST(PriceRewrite, CasesAsATable)
{
    const slotSpec none{};
    const RewriteCase cases[] = {
        // Blocks by value.
        {"whole price: block 2", true, true, none, u"12.00", u"12.00", 2, 1, 0},
        {"below one unit: block 1", true, true, none, u"0.99", u"0.99", 1, 1, 0},
        {"both zero: block 0", true, true, none, u"0.00", u"0.00", 0, 1, 0},
        {"neither zero: block 0", true, true, none, u"12.99", u"12.99", 0, 1, 0},
        {"one character: below one unit", true, true, none, u"7", u"7", 1, 1, 0},
        {"three decimals: no price", true, true, none, u"3.495", u"3.495", 0, 0, 0},
        {"no checkPrice, format 0: kept, no price", false, true, none, u"12.99", u"12.99", 0, 0, 0},
        // Formats.
        {"all, radix 0: separator deleted", true, true, {3, 0}, u"12.99", u"1299", 0, 1, 0},
        {"all, radix 1", true, true, {3, 1}, u"12,99", u"12.99", 0, 1, 0},
        {"all, radix 2", true, true, {3, 2}, u"12.99", u"12,99", 0, 1, 0},
        {"all, radix 4", true, true, {3, 4}, u"12.99", u"12,99", 0, 1, 0},
        {"all, unknown radix: a point", true, true, {3, 9}, u"12,99", u"12.99", 0, 1, 0},
        {"cents", true, true, {2, 0}, u"12.99", u"99", 0, 1, 0},
        {"dollars", true, true, {1, 0}, u"12.99", u"12", 0, 1, 0},
        {"unknown format: no price", true, true, {7, 0}, u"12.99", u"12.99", 0, 0, 0},
        // Trailing text.
        {"dollars: the unit goes with the cents", true, true, {1, 0}, u"12.99/kg", u"12", 0, 1, 0},
        {"unit without the preference: no price", true, false, {1, 0}, u"12.99/kg", u"12.99/kg", 0, 0, 0},
        {"seven characters of trailing text", true, true, {3, 2}, u"3.49 per kg", u"3,49 per kg", 0, 1, 7},
        // Currency symbols.
        {"euro after", true, true, {0, 0, kEuro, true}, u"12.99", u"12.99€", 0, 1, 0},
        {"euro already there", true, true, {0, 0, kEuro, true}, u"12.99€", u"12.99€", 0, 1, 0},
        {"euro there, not trailing text: never below 0", false, false, {0, 0, kEuro, true}, u"12.99€", u"12.99€",
         0, 0, 0},
        {"dollar before", true, true, {0, 0, "$", false}, u"12.99", u"$12.99", 0, 1, 0},
        {"dollar already there", true, true, {0, 0, "$", false}, u"$12.99", u"$12.99", 0, 1, 0},
        {"symbol of three characters", true, true, {0, 0, "EUR", false}, u"12.99", u"EUR12.99", 0, 1, 0},
        {"cents with a dollar before", true, true, {2, 0, "$", false}, u"12.99", u"$99", 0, 1, 0},
        {"symbol after the trailing text", true, true, {3, 2, kEuro, true}, u"3.49/kg", u"3,49/kg€", 0, 1, 3},
        {"symbol after the trailing text, there", true, true, {3, 2, kEuro, true}, u"3.49/kg€", u"3,49/kg€", 0, 1,
         3},
        {"dollars and unit cut, then the symbol", true, true, {1, 0, kEuro, true}, u"12.99/kg", u"12€", 0, 1, 0},
        {"nothing left: no symbol", true, true, {1, 0, kEuro, true}, u".99", u"", 1, 1, 0},
        // Too short for the digit tests: never a position outside the text.
        {"two characters, all: no price", true, true, {3, 0}, u"99", u"99", 1, 0, 0},
        {"one character, cents: no price", false, true, {2, 0}, u"5", u"5", 0, 0, 0},
        {"empty", true, true, {3, 0, kEuro, true}, u"", u"", 0, 0, 0},
    };
    for (const RewriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        const priceRewriteRec r = RewritePriceString(WideString(c.in), StyleOf(c.checkPrice, c.slot), c.trailingText);
        EXPECT_EQ(r.text.GetUTF16(), c.out);
        EXPECT_EQ(r.priceBlock, c.block);
        EXPECT_EQ(r.priceRecognised, c.recognised);
        EXPECT_EQ(r.trailingLength, c.trailing);
        // The story edits make the same text.
        EXPECT_EQ(ApplyEdits(c.in, r.edits), c.out);
        EXPECT_EQ(r.change, int32(c.out.size()) - int32(c.in.size()));
    }
}

TEST(PriceRewrite, TheBlockChosenByTheValueGivesItsFormat)
{
    styleRec s = StyleOf(true, {3, 2});
    s.slots[1].priceFormat.format = 2;   // below one unit: cents and a cent sign
    SetSymbol(s.slots[1].currency, kCent, true);
    s.slots[2].priceFormat.format = 1;   // whole prices: dollars only
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"12.99", u"12,99"}, {u"0.49", u"49¢"}, {u"24.00", u"24"}, {u"0.00", u"0,00"}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(RewritePriceString(WideString(in), s, true).text.GetUTF16(), out);
    // The trailing text found shrinks the data length, whatever the format.
    EXPECT_EQ(RewritePriceString(WideString(u"3.49 per kg"), s, true).trailingFound, 7);
    EXPECT_EQ(RewritePriceString(WideString(u"24.00/kg"), s, true).trailingFound, 3);
}

// ---- On real stories ----------------------------------------------------------------

// What one character looks like; absent attributes read as the host's
// defaults.
struct charLook {
    char16_t c = 0;
    PMReal size = 12;
    PMReal shift = 0;
    PMReal kern = 0;
    int32 position = 0;
    bool underline = false;
    bool tagged = false;
    bool operator==(const charLook&) const = default;
};

std::ostream& operator<<(std::ostream& os, const charLook& l)
{
    return os << "'" << (l.c < 0x80 ? char(l.c) : '?') << "' size " << l.size << " shift " << l.shift << " kern "
              << l.kern << " position " << l.position << (l.underline ? " underlined" : "")
              << (l.tagged ? " tagged" : "");
}

charLook Look(char16_t c, PMReal size, PMReal shift = 0, PMReal kern = 0, int32 position = 0, bool underline = false,
              bool tagged = true)
{
    return charLook{c, size, shift, kern, position, underline, tagged};
}

// A document in the host with the model plug-in (for the data tag), and
// frames whose tagged price run the tests merge records into.
class PriceStylingHost : public test_support::HostFixture, public test_support::HostDocument {
protected:
    PriceStylingHost() : HostFixture("price-styling") {}
    void SetUp() override
    {
        HostFixture::SetUp();
        ASSERT_TRUE(StartHost({"slugtags.so"}));
        SetDefaultPreferences();
        ASSERT_TRUE(NewHostDocument(1));
        PMString texts[4];
        InitDataTagInfo(texts, 0);
        tag.reset(CreateDataTagTextAttr(texts[0], texts[1], texts[2], texts[3], nullptr, 0));
        ASSERT_TRUE(tag);
    }
    void TearDown() override
    {
        tag.reset();
        models.clear();
        ReleaseHostDocument();
        HostFixture::TearDown();
    }

    // A new frame "Price 00.00 each" whose tagged run is the price, or (with
    // endsStory) a frame of the price alone, whose run takes in the story's
    // closing character; the template's size and kerning over the price when
    // given (else none).
    priceRunRec Template(ITextModel** model, std::optional<PMReal> size = 20, std::optional<PMReal> kern = 5,
                         bool endsStory = false)
    {
        const UID frame = host::CreateTextFrame(doc, Page(0), PMRect(0, 60 * nextFrame, 400, 60 * nextFrame + 50),
                                                endsStory ? u"00.00" : u"Price 00.00 each");
        ++nextFrame;
        const UIDRef story(db, host::StoryOfFrame(UIDRef(db, frame)));
        models.emplace_back(story, IID_ITEXTMODEL);
        *model = models.back().get();
        priceRunRec run;
        run.tagRunStart = endsStory ? 0 : 6;
        run.runEndsThread = endsStory ? 1 : 0;
        run.tagRunLength = 5 + run.runEndsThread;
        run.currentTag = tag.get();
        Apply(story, run.tagRunStart, tag.get());
        if (size)
            Apply(story, run.tagRunStart, Real(kTextAttrPointSizeBoss, *size).get());
        if (kern)
            Apply(story, run.tagRunStart, Real(kTextAttrKerningBoss, *kern).get());
        return run;
    }

    static InterfacePtr<IPMUnknown> Real(ClassID cls, PMReal value)
    {
        InterfacePtr<ITextAttrRealNumber> a(CreateObject2<ITextAttrRealNumber>(cls, IID_ITEXTATTRREALNUMBER));
        a->SetRealNumber(value);
        return InterfacePtr<IPMUnknown>(a.forget());
    }

    static void Apply(const UIDRef& story, int32 start, const IPMUnknown* attribute)
    {
        AttributeBossList list;
        list.ApplyAttribute(attribute);
        ASSERT_EQ(host::cmds::ApplyTextAttributes(story, start, 5, list), kSuccess);
    }

    // One record into the run, as the story visitor merges it: the
    // template's attributes captured and put back, the text replaced so
    // that it takes the run's first character's formatting, then the
    // rewrite and the styling.
    static void Merge(ITextModel* model, priceRunRec& run, const styleRec& style, const std::u16string& data)
    {
        const int32 S = run.tagRunStart;
        const int32 L = run.tagRunLength - run.runEndsThread;
        run.styleRecord = &style;
        run.oldText = WideString(model->GetText(S, L));
        CaptureTemplateAttributes(model, run);
        ResetPriceAttributes(model, run);
        InterfacePtr<ITextModelCmds> cmds(model, IID_ITEXTMODELCMDS);
        const int32 n = int32(data.size());
        ASSERT_EQ(CmdUtils::ProcessCommand(InterfacePtr<ICommand>(cmds->InsertCmd(S + 1, WideString(data)))), kSuccess);
        ASSERT_EQ(CmdUtils::ProcessCommand(InterfacePtr<ICommand>(cmds->DeleteCmd(S, 1))), kSuccess);
        if (L > 1) {
            ASSERT_EQ(CmdUtils::ProcessCommand(InterfacePtr<ICommand>(cmds->DeleteCmd(S + n, L - 1))), kSuccess);
        }
        run.tagRunLength = n + run.runEndsThread;
        run.newText = WideString(data);
        run.dataLength = n;   // the data are ASCII: one byte a character
        run.notPlaced = 0;
        EXPECT_EQ(RewritePriceText(model, run, 0), 0);
        EXPECT_EQ(StylePriceText(model, run, 0), 0);
        EXPECT_EQ(model->GetText(S, run.tagRunLength - run.runEndsThread), run.newText.GetUTF16())
            << "the story holds the rewritten text";
    }

    std::vector<charLook> Looks(ITextModel* model, int32 start, int32 length)
    {
        const UIDRef story(db, hostsdk::GetUID(model));
        const std::u16string text = model->GetText(start, length);
        std::vector<charLook> out;
        for (int32 i = 0; i < length; ++i) {
            const AttributeBossList list = Utils<ITextAttributeUtils>()->GatherAttributes(story, start + i);
            charLook l;
            l.c = text[size_t(i)];
            auto real = [&](ClassID cls, PMReal& into) {
                InterfacePtr<ITextAttrRealNumber> a(
                    static_cast<ITextAttrRealNumber*>(list.QueryByClassID(cls, IID_ITEXTATTRREALNUMBER)));
                if (a)
                    into = a->GetRealNumber();
            };
            real(kTextAttrPointSizeBoss, l.size);
            real(kTextAttrBaselineShiftBoss, l.shift);
            real(kTextAttrKerningBoss, l.kern);
            InterfacePtr<ITextAttrInt> position(
                static_cast<ITextAttrInt*>(list.QueryByClassID(kTextAttrPositionModeBoss, IID_ITEXTATTRPOSITIONMODE)));
            if (position)
                l.position = position->GetInt();
            InterfacePtr<ITextAttrBoolean> underline(
                static_cast<ITextAttrBoolean*>(list.QueryByClassID(kTextAttrUnderlineBoss, IID_ITEXTATTRBOOLEAN)));
            l.underline = underline && underline->GetBoolean();
            l.tagged = list.ContainsClass(GetDataTagAttrClassID());
            out.push_back(l);
        }
        return out;
    }
    std::vector<charLook> RunLooks(ITextModel* model, const priceRunRec& run)
    {
        return Looks(model, run.tagRunStart, run.tagRunLength - run.runEndsThread);
    }

    InterfacePtr<IVXCVDataTagTextAttr> tag;
    std::vector<InterfacePtr<ITextModel>> models;
    int32 nextFrame = 0;
};

// Cents at half the size, raised by a quarter of it, underlined, kerned
// before; a euro sign after at three quarters of the template's size.
styleRec SpecialCentsStyle(int16 radix)
{
    styleRec s = StyleOf(true, {3, radix, kEuro, true});
    for (priceSlotRec& slot : s.slots) {
        slot.priceFormat.underline = 1;
        slot.priceFormat.specialCents = 1;
        slot.priceFormat.specialCentsValue1 = kOne / 2;
        slot.priceFormat.specialCentsValue2 = kOne / 4;
        slot.priceFormat.kernCentsAmount = -50 * kOne;
        slot.currency.sizeSymbol = 1;
        slot.currency.sizeSymbolValue1 = kOne * 3 / 4;
        slot.currency.kernSymbolAmount = 20 * kOne;
    }
    return s;
}

TEST_F(PriceStylingHost, CentsAndSymbolAreStyledCharacterByCharacterAsOneUndoStep)
{
    ITextModel* model = nullptr;
    priceRunRec run = Template(&model);
    const styleRec style = SpecialCentsStyle(4);
    Merge(model, run, style, u"12.99");
    EXPECT_EQ(model->GetText(0, 17), u"Price 12,99€ each");
    EXPECT_EQ(run.tagRunLength, 6);
    EXPECT_EQ(run.itemCount, 1);   // the walk moves on by the comma-for-point and the symbol: +1
    EXPECT_EQ(run.rangeEnd, 1);
    const std::vector<charLook> styled = {
        Look(u'1', 20, 0, 5),
        Look(u'2', 20, 0, -50),                  // kerning before the cents
        Look(u',', 10, 5, 5, 0, true),           // radix 4: the comma goes with the cents
        Look(u'9', 10, 5, 5, 0, true),
        Look(u'9', 10, 5, 20, 0, true),          // kerning before the symbol
        Look(u'€', 15, 0, 5),
    };
    EXPECT_EQ(RunLooks(model, run), styled);
    // The neighbours keep the host's defaults and no tag.
    EXPECT_EQ(Looks(model, 5, 1), (std::vector<charLook>{Look(u' ', 12, 0, 0, 0, false, false)}));
    EXPECT_EQ(Looks(model, 12, 1), (std::vector<charLook>{Look(u' ', 12, 0, 0, 0, false, false)}));

    // One undo takes the styling back and leaves the rewritten text.
    ASSERT_EQ(CmdUtils::GetCommandProcessor()->Undo(db), kSuccess);
    EXPECT_EQ(model->GetText(0, 17), u"Price 12,99€ each");
    for (const charLook& l : RunLooks(model, run))
        EXPECT_EQ(l, Look(l.c, 20, 0, 5));
}

TEST_F(PriceStylingHost, APriceThatEndsItsStoryKeepsTheClosingCharacter)
{
    ITextModel* model = nullptr;
    priceRunRec run = Template(&model, 20, 5, true);
    Merge(model, run, SpecialCentsStyle(2), u"12.99");
    EXPECT_EQ(model->GetText(0, model->TotalLength()), std::u16string(u"12,99€") + ITextModel::kEndOfStory);
    EXPECT_EQ(run.tagRunLength, 7);
    const std::vector<charLook> styled = {
        Look(u'1', 20, 0, 5),
        Look(u'2', 20, 0, 5),
        Look(u',', 20, 0, -50),   // radix 2: kerned before the cents, not styled with them
        Look(u'9', 10, 5, 5, 0, true),
        Look(u'9', 10, 5, 20, 0, true),
        Look(u'€', 15, 0, 5),
    };
    EXPECT_EQ(RunLooks(model, run), styled);
}

TEST_F(PriceStylingHost, CutDollarsLeaveTheCentsTheirFormattingAndTag)
{
    ITextModel* model = nullptr;
    priceRunRec run = Template(&model);
    Merge(model, run, StyleOf(true, {2, 0}), u"12.99");
    EXPECT_EQ(model->GetText(0, 13), u"Price 99 each");
    EXPECT_EQ(RunLooks(model, run), (std::vector<charLook>{Look(u'9', 20, 0, 5), Look(u'9', 20, 0, 5)}));
    EXPECT_EQ(Looks(model, 8, 1), (std::vector<charLook>{Look(u' ', 12, 0, 0, 0, false, false)}));
}

TEST_F(PriceStylingHost, SuperscriptCentsWithTrailingTextAndASymbolOnEitherSide)
{
    struct Case {
        const char* symbol;
        bool after;
        std::vector<charLook> styled;
    } cases[] = {
        {"$", false,
         {
             Look(u'$', 12, 0, 10, 1),   // superscript, kerned as its last character
             Look(u'3', 12),
             Look(u'.', 12),             // radix 1: the separator stays plain
             Look(u'4', 12, 0, 0, 1, true),
             Look(u'9', 12, 0, 0, 1, true),
             Look(u'/', 12, 0, 0, 1),    // trailing text: raised, not underlined
             Look(u'k', 12, 0, 0, 1),
             Look(u'g', 12, 0, 0, 1),
         }},
        {kEuro, true,
         {
             Look(u'3', 12),
             Look(u'.', 12),
             Look(u'4', 12, 0, 0, 1, true),
             Look(u'9', 12, 0, 0, 1, true),
             Look(u'/', 12, 0, 0, 1),
             Look(u'k', 12, 0, 0, 1),
             Look(u'g', 12, 0, 10, 1),   // kerned before the symbol
             Look(u'€', 12, 0, 0, 1),    // behind the trailing text
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after ? "after" : "before");
        // The template has no attributes of its own: the host's defaults.
        ITextModel* model = nullptr;
        priceRunRec run = Template(&model, std::nullopt, std::nullopt);
        styleRec style = StyleOf(true, {3, 1, c.symbol, c.after});
        for (priceSlotRec& slot : style.slots) {
            slot.priceFormat.underline = 1;
            slot.currency.superior = 1;
            slot.currency.kernSymbolAmount = 10 * kOne;
        }
        Merge(model, run, style, u"3.49/kg");
        EXPECT_EQ(run.trailingLength, 3);
        EXPECT_EQ(run.dataLength, 4);   // the unit is not part of the price's data
        EXPECT_EQ(RunLooks(model, run), c.styled);
    }
}

TEST_F(PriceStylingHost, CentsSizeIsKeptWithinTwoAnd720Points)
{
    // The template has no size of its own: the host's 12 points.
    const std::pair<int32, PMReal> cases[] = {
        {kOne / 2, 6}, {kOne / 12, 2}, {kOne * 1000 / 12 + 1, 720}, {kOne * 3, 36}};
    for (const auto& [factor, size] : cases) {
        SCOPED_TRACE(size);
        ITextModel* model = nullptr;
        priceRunRec run = Template(&model, std::nullopt, std::nullopt);
        styleRec style = SpecialCentsStyle(0);
        for (priceSlotRec& slot : style.slots)
            slot.priceFormat.specialCentsValue1 = factor;
        Merge(model, run, style, u"12.99");
        const std::vector<charLook> looks = RunLooks(model, run);
        ASSERT_EQ(looks.size(), 5u);   // "1299" and the euro sign
        EXPECT_EQ(looks[1].size, 12);
        EXPECT_NEAR(looks[2].size, size, 1e-9);
        EXPECT_NEAR(looks[3].size, size, 1e-9);
    }
}

TEST_F(PriceStylingHost, NoStylingLeaksIntoTheNextRecord)
{
    // Each block styled its own way: cents with a kerned one-digit dollar
    // and a sized euro sign (block 0), cents only with a superior cent sign
    // (block 1), dollars with a sized euro sign (block 2).
    styleRec style = SpecialCentsStyle(4);
    style.slots[1].priceFormat.format = 2;
    SetSymbol(style.slots[1].currency, kCent, true);
    style.slots[1].currency.superior = 1;
    style.slots[2].priceFormat.format = 1;
    const std::pair<std::u16string, std::u16string> records[] = {
        {u"1.99", u"24.50"}, {u"1.99", u"0.49"}, {u"0.49", u"24.00"}, {u"24.00", u"1.99"}, {u"1.99", u"n/a"}};
    for (const auto& [first, second] : records) {
        SCOPED_TRACE(PMString::FromUTF16(first + u" then " + second).GetUTF8String());
        ITextModel* again = nullptr;
        priceRunRec merged = Template(&again);
        Merge(again, merged, style, first);
        Merge(again, merged, style, second);
        ITextModel* fresh = nullptr;
        priceRunRec once = Template(&fresh);
        Merge(fresh, once, style, second);
        EXPECT_EQ(again->GetText(0, again->TotalLength()), fresh->GetText(0, fresh->TotalLength()));
        EXPECT_EQ(RunLooks(again, merged), RunLooks(fresh, once));
    }
}

}   // namespace
