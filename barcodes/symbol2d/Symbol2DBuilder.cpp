// The 2D bar-code builder and its text helpers (see Symbol2DBuilder.h).
//
// Sizing relies on the glyph measures of the 2D font: a letter is 0.25 em
// wide, a digit 0.112 em, a line 1 em high with leading equal to the size.
// Whether a line wraps is found from those measures against the text area's
// width, as every character of a line has the same width.
#include "barcodes/symbol2d/Symbol2DBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "barcodes/symbol2d/Symbol2DEncoding.h"
#include "barcodes/symbol2d/Symbol2DIDs.h"
#include "barcodes/symbol2d/Symbol2DSettings.h"
#include "barcodes/symbol2d/Symbol2DShell.h"
#include "common/StringHelpers.h"
#include "platform/sdk/AttributeBossList.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/ICommand.h"
#include "platform/sdk/ICommandSequence.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IFontMgr.h"
#include "platform/sdk/IFrameList.h"
#include "platform/sdk/IGeometry.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IStyles.h"
#include "platform/sdk/ITextAttributes.h"
#include "platform/sdk/ITextFrameColumn.h"
#include "platform/sdk/ITextFrameOptions.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ITextModelCmds.h"
#include "platform/sdk/ITextUtils.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/ObjectModel.h"
#include "platform/sdk/TextAttrUtils.h"
#include "platform/sdk/Utils.h"
#include "platform/sdk/WideString.h"

namespace {

const char* const kMarks[] = {" ***Bad QR Code***", " ***Bad Data Matrix***", " ***Bad PDF417***"};

int32 StoryLength(const UIDRef& story)
{
    InterfacePtr<ITextModel> model(story, IID_ITEXTMODEL);
    return model ? model->TotalLength() - 1 : 0;
}

ErrorCode Process(ICommand* made)
{
    InterfacePtr<ICommand> cmd(made);
    if (!cmd)
        return kFailure;
    return CmdUtils::ProcessCommand(cmd);
}

ErrorCode Insert2DText(const UIDRef& story, int32 at, const WideString& text)
{
    InterfacePtr<ITextModelCmds> cmds(story, IID_ITEXTMODELCMDS);
    return cmds ? Process(cmds->InsertCmd(at, text)) : kFailure;
}

ErrorCode Replace2DText(const UIDRef& story, int32 at, int32 length, const WideString& text)
{
    InterfacePtr<ITextModelCmds> cmds(story, IID_ITEXTMODELCMDS);
    return cmds ? Process(cmds->ReplaceCmd(at, length, text)) : kFailure;
}

ErrorCode Delete2DText(const UIDRef& story, int32 at, int32 length)
{
    InterfacePtr<ITextModelCmds> cmds(story, IID_ITEXTMODELCMDS);
    return cmds ? Process(cmds->DeleteCmd(at, length)) : kFailure;
}

ErrorCode ApplyAttributes(const UIDRef& story, int32 start, int32 length, const AttributeBossList& list,
                          ClassID strand = kCharAttrStrandBoss)
{
    return Process(TextAttrUtils::BuildApplyTextAttrCmd(story, start, length, list, {}, strand));
}

// A real-valued attribute added to a list; false when it cannot be made.
bool AddReal(AttributeBossList& list, ClassID cls, PMReal value, PMIID iid = IID_ITEXTATTRREALNUMBER)
{
    InterfacePtr<ITextAttrRealNumber> attr(CreateObject2<ITextAttrRealNumber>(cls, iid));
    if (!attr)
        return false;
    attr->SetRealNumber(value);
    list.ApplyAttribute(attr);
    return true;
}

void AddPointSizeAndLeading(AttributeBossList& list, PMReal points)
{
    AddReal(list, kTextAttrPointSizeBoss, points);
    AddReal(list, kTextAttrLeadingBoss, points);
}

// Both in one command: each attribute class is set over the range alike,
// and every command is journalled and announced.
ErrorCode Set2DPointSizeAndLeading(PMReal points, const UIDRef& story, int32 start, int32 length)
{
    AttributeBossList list;
    AddPointSizeAndLeading(list, points);
    return list.CountBosses() == 2 ? ApplyAttributes(story, start, length, list) : kFailure;
}

// The frame's column item: the frame's first child.
UID ColumnOf(IDataBase* db, UID frame)
{
    InterfacePtr<IHierarchy> hierarchy(db, frame, IID_IHIERARCHY);
    return hierarchy && hierarchy->GetChildCount() > 0 ? hierarchy->GetChildUID(0) : kInvalidUID;
}

// The grid's row gives top, centre or bottom; 9 keeps the frame's.
ErrorCode Set2DFrameVerticalJustification(IDataBase* db, UID frame, int32 position)
{
    if (position == 9)
        return kSuccess;
    const int32 row = position >= 0 && position <= 8 ? position / 3 : 1;
    // A column without frame options would fail the command, and with it
    // the caller's sequence.
    const UID column = ColumnOf(db, frame);
    if (!InterfacePtr<ITextFrameOptions>(db, column, IID_ITEXTFRAMEOPTIONS))
        return kFailure;
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetFrameVerticalJustificationCmdBoss));
    InterfacePtr<IIntData> data(cmd, IID_IINTDATA);
    if (!cmd || !data)
        return kFailure;
    data->Set(row == 0 ? ITextFrameOptions::kTopAlign
                       : row == 1 ? ITextFrameOptions::kCenterAlign : ITextFrameOptions::kBottomAlign);
    cmd->SetItemList(UIDList(UIDRef(db, column)));
    return CmdUtils::ProcessCommand(cmd);
}

PMString Get2DParagraphStyleName(const UIDRef& story, int32 position)
{
    return TextStyleUtils::GetStyleNameAt(story, position, kParaAttrStrandBoss);
}

// The document's root paragraph style over the range; overrides stay.
ErrorCode Apply2DNoParagraphStyle(const UIDRef& story, int32 start, int32 length)
{
    InterfacePtr<IStyleGroupManager> group(TextStyleUtils::QueryStyleGroup(story.GetDataBase(), kParaAttrStrandBoss));
    InterfacePtr<ITextModelCmds> cmds(story, IID_ITEXTMODELCMDS);
    if (!group || !cmds)
        return kFailure;
    return Process(cmds->ApplyStyleCmd(start, length, group->GetRootStyleUID(), kParaAttrStrandBoss));
}

void Add2DParagraphAlignment(AttributeBossList& list, int32 position)
{
    if (position == 9)
        return;
    const int32 column = position >= 0 && position <= 8 ? position % 3 : 1;
    InterfacePtr<ITextAttrInt> align(CreateObject2<ITextAttrInt>(kTextAttrAlignmentBoss, IID_ITEXTATTRALIGN));
    if (!align)
        return;
    align->SetInt(column);   // 0 left, 1 centre, 2 right
    list.ApplyAttribute(align);
}

// Family and style of a font added to a list, the family added to the
// document when needed; false when either cannot be had.
bool AddFont(AttributeBossList& list, IDataBase* db, const PMString& family, const PMString& style)
{
    InterfacePtr<IDocFontMgr> fonts(db, db->GetRootUID(), IID_IDOCFONTMGR);
    if (!fonts || fonts->AddFontFamily(family) != kSuccess)
        return false;
    InterfacePtr<ITextAttrUID> fam(CreateObject2<ITextAttrUID>(kTextAttrFontFamilyBoss, IID_ITEXTATTRUID));
    InterfacePtr<ITextAttrString> sty(CreateObject2<ITextAttrString>(kTextAttrFontStyleBoss, IID_ITEXTATTRSTRING));
    if (!fam || !sty)
        return false;
    fam->SetUIDData(fonts->GetFontFamilyUID(family));
    sty->SetString(style);
    list.ApplyAttribute(fam);
    list.ApplyAttribute(sty);
    return true;
}

void Apply2DDefaultFont(const UIDRef& story, int32 start, int32 length)
{
    Utils<ITextUtils> utils;
    AttributeBossList list;
    if (utils && AddFont(list, story.GetDataBase(), utils->GetDefaultFontFamily(), utils->GetDefaultFontStyle()))
        ApplyAttributes(story, start, length, list);
}

// The family attribute's UID in effect at the position.
UID FamilyAt(const UIDRef& story, int32 position)
{
    Utils<ITextAttributeUtils> utils;
    if (!utils)
        return kInvalidUID;
    InterfacePtr<ITextAttrUID> fam(static_cast<ITextAttrUID*>(
        utils->QueryAttributeInForce(story, position, kTextAttrFontFamilyBoss, IID_ITEXTATTRUID)));
    return fam ? fam->GetUIDData() : kInvalidUID;
}

// Adds the 2D font to the list when it is not in effect at the start; true
// when it was in place already or there is no such font (the text keeps
// its font then).
bool Add2DBarCodeFont(AttributeBossList& list, const UIDRef& story, int32 start)
{
    PMString family, style;
    if (!Find2DBarCodeFont(nullptr, &family, &style))
        return true;
    IDataBase* db = story.GetDataBase();
    InterfacePtr<IDocFontMgr> fonts(db, db->GetRootUID(), IID_IDOCFONTMGR);
    if (fonts && fonts->HasFontFamily(family) && FamilyAt(story, start) == fonts->GetFontFamilyUID(family))
        return true;
    return !AddFont(list, db, family, style);
}

InterfacePtr<IFrameList> FrameListOf(const UIDRef& story) { return InterfacePtr<IFrameList>(story, IID_IFRAMELIST); }

// Recomposes through the last character when asked; overset afterwards.
ErrorCode Recompose2DStory(const UIDRef& story, bool recompose, bool* overset)
{
    *overset = false;
    InterfacePtr<IFrameList> frames = FrameListOf(story);
    Utils<ITextUtils> utils;
    if (!frames || !utils)
        return kFailure;
    if (recompose) {
        const ErrorCode err = Process(utils->QueryRecomposeThruTextIndexCmd(frames.get(), StoryLength(story)));
        if (err != kSuccess)
            return err;
    }
    *overset = utils->IsOverset(frames.get());
    return kSuccess;
}

// The text area of the frame's only child: the frame's bounds less the
// column's insets; 0 x 0 when the frame has not exactly one child.
void TextArea(IDataBase* db, UID frame, PMReal* w, PMReal* h)
{
    *w = *h = 0;
    InterfacePtr<IHierarchy> hierarchy(db, frame, IID_IHIERARCHY);
    InterfacePtr<IGeometry> geometry(db, frame, IID_IGEOMETRY);
    if (!hierarchy || !geometry || hierarchy->GetChildCount() != 1)
        return;
    PMRect box = geometry->GetPathBoundingBox();
    if (InterfacePtr<ITextFrameOptions> options{db, hierarchy->GetChildUID(0), IID_ITEXTFRAMEOPTIONS}) {
        const PMRect in = options->GetInsets();
        box = PMRect(box.left + in.left, box.top + in.top, box.right - in.right, box.bottom - in.bottom);
    }
    *w = std::max(PMReal(0), box.right - box.left);
    *h = std::max(PMReal(0), box.bottom - box.top);
}

double GlyphWidth(int32 symbology) { return symbology == 2 ? 0.112 : 0.25; }

size_t CharsPerLine(const std::u16string& text)
{
    const size_t lf = text.find(u'\n');
    return lf == std::u16string::npos ? text.size() : lf;
}

// Whether the font text's lines are wider than the text area at the size;
// trailing spaces of PDF417 lines have no width.
bool Wraps(IDataBase* db, UID frame, const std::u16string& text, int32 symbology, PMReal size)
{
    PMReal w = 0, h = 0;
    TextArea(db, frame, &w, &h);
    size_t n = CharsPerLine(text);
    while (n > 0 && text[n - 1] == u' ')
        --n;
    return double(n) * GlyphWidth(symbology) * double(size) > double(w) + 1e-6;
}

struct Sizing {
    IDataBase* db;
    UID frame;
    UIDRef story;
    int32 start, length;
    const std::u16string& text;
    int32 symbology;

    bool Misfit(PMReal size, ErrorCode* err) const
    {
        bool overset = false;
        *err = Recompose2DStory(story, true, &overset);
        return overset || Wraps(db, frame, text, symbology, size);
    }
    void Set(PMReal s) const { Set2DPointSizeAndLeading(s, story, start, length); }

    // Grows or shrinks by whole points until the text just fits.
    void FitByPoints() const
    {
        PMReal s = 0;
        if (Get2DPointSize(story, start, &s) != 0)
            return;
        ErrorCode err = kSuccess;
        if (!Misfit(s, &err)) {
            if (err != kSuccess)
                return;
            for (;;) {
                s += 1;
                Set(s);
                if (Misfit(s, &err) || err != kSuccess)
                    break;
            }
            if (err == kSuccess)
                Set(s - 1);
            return;
        }
        while (s > 1.00000001) {
            s -= 1;
            Set(s);
            if (!Misfit(s, &err) || err != kSuccess || s <= 1)
                break;
        }
    }
    PMReal FrameSize() const
    {
        PMReal w = 0, h = 0;
        TextArea(db, frame, &w, &h);
        return Compute2DSizeFromFrame(w, h, text, symbology);
    }
    void FromFrame() const { Set(FrameSize()); }
};

std::u16string NormalizeLineEnds(const std::u16string& in)
{
    std::u16string out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == u'\r') {
            out.push_back(u'\n');
            if (i + 1 < in.size() && in[i + 1] == u'\n')
                ++i;
        } else {
            out.push_back(in[i]);
        }
    }
    if (!out.empty() && out.back() == u'\n')
        out.pop_back();
    return out;
}

}  // namespace

UIDRef Get2DFrameStory(IDataBase* db, UID frame)
{
    InterfacePtr<IHierarchy> hierarchy(db, frame, IID_IHIERARCHY);
    if (!db || !hierarchy || hierarchy->GetChildCount() == 0)
        return UIDRef();
    InterfacePtr<ITextFrameColumn> column(db, hierarchy->GetChildUID(0), IID_ITEXTFRAMECOLUMN);
    if (!column || column->GetStoryUID() == kInvalidUID)
        return UIDRef();
    return UIDRef(db, column->GetStoryUID());
}

void Get2DStoryText(IDataBase* db, UID frame, PMString* out, int32 start, int32 length)
{
    const UIDRef story = Get2DFrameStory(db, frame);
    InterfacePtr<ITextModel> model(story, IID_ITEXTMODEL);
    if (!model)
        return;
    const int32 total = model->TotalLength() - 1;
    const int32 from = start < 0 || start > total ? 0 : start;
    const int32 count = length <= 0 || from + length > total ? total - from : length;
    if (count > 0)
        out->Append(PMString::FromUTF16(model->GetText(from, count)));
}

int32 Get2DPointSize(const UIDRef& story, int32 position, PMReal* points)
{
    Utils<ITextAttributeUtils> utils;
    if (!utils)
        return 1;
    InterfacePtr<ITextAttrRealNumber> size(static_cast<ITextAttrRealNumber*>(
        utils->QueryAttributeInForce(story, position, kTextAttrPointSizeBoss, IID_ITEXTATTRREALNUMBER)));
    if (!size) {
        *points = 12;   // the host's default size
        return 0;
    }
    *points = size->GetRealNumber();
    return 0;
}

PMReal Compute2DSizeFromFrame(PMReal w, PMReal h, const std::u16string& text, int32 symbology)
{
    const size_t lines = size_t(std::count(text.begin(), text.end(), u'\n')) + 1;
    const size_t perLine = CharsPerLine(text);
    if (perLine == 0)
        return 0;
    double a = double(w) / double(perLine);
    a = symbology == 2 ? a / 0.112 : a * 4;
    double b = double(h) / double(lines);
    // Two decimals, rounded down; a small allowance for the binary fractions.
    a = std::floor(a * 100 + 1e-7) / 100;
    b = std::floor(b * 100 + 1e-7) / 100;
    return a >= b - 0.00000001 ? b : a;
}

int16 Build2DBarCodeText(const PMString& dataText, IDataBase* db, UID frame, uint8 encode, uint8 store,
                         uint8 alert, uint16* status)
{
    if (status)
        *status = 0;
    if (!db || frame == kInvalidUID)
        return 1;
    const std::unique_ptr<SYMX2DSettings> s = Read2DSettings(db, frame, nullptr);
    if (!s)
        return 1;
    const std::string given = dataText.GetUTF8String();
    s->usesTildes = Uses2DTildeEscapes(given, s->symbology);
    std::string data = given;
    Escape2DLineBreaks(data, *s);

    std::string text;
    PMString message;
    const char* mark = " ***Bad 2D Bar Code***";
    if (given.empty()) {
        mark = " ***No ASCII Data***";
    } else if (!encode) {
        text = given;
    } else {
        if (s->symbology >= 0 && s->symbology <= 2)
            mark = kMarks[s->symbology];
        if (s->symbology == 0)
            text = Encode2DQRCode(data, *s);
        else if (s->symbology == 1)
            text = Encode2DDataMatrix(data, *s, &message);
        else if (s->symbology == 2)
            text = Encode2DPDF417(data, *s);
    }
    const bool failed = text.empty();
    if (failed) {
        text = mark;
        if (alert) {
            if (message.IsEmpty()) {
                message = PMString(symbol2d_keys::kEncodingError);
                message.Translate();
                const PMString param = PMString::FromUTF8(given);
                ReplaceParams(message, &param);
            }
            Show2DAlert(message, 0);
        }
    }
    const std::u16string placed = NormalizeLineEnds(PMString::FromUTF8(text).GetUTF16());

    const UIDRef story = Get2DFrameStory(db, frame);
    if (!story.GetDataBase())
        return 1;
    const int32 start = 0;
    const int32 oldLength = StoryLength(story);

    // What sizes 3 and 5 compare with.
    PMString previous;
    bool oversetBefore = false;
    PMReal previousSize = 0;
    int32 previousPerLine = -1;
    if (s->sizeMode == 3 || s->sizeMode == 5) {
        Get2DStoryText(db, frame, &previous, 0, 0);
        if (!previous.IsEmpty()) {
            Recompose2DStory(story, false, &oversetBefore);
            Get2DPointSize(story, start, &previousSize);
            if (s->sizeMode == 5) {
                int32 at = previous.IndexOfString(PMString("\n"));
                if (at < 0)
                    at = previous.IndexOfString(PMString("\r"));
                if (at < 0)
                    Show2DAlertKey(symbol2d_keys::kCantGetSizeToMatch, 2);
                previousPerLine = at;
            }
        }
    }

    ICommandSequence* sequence = CmdUtils::BeginCommandSequence();
    if (sequence) {
        PMString name(symbol2d_keys::kCreateEditSequence);
        name.Translate();
        sequence->SetName(name);
    }
    // The first character's formatting carries over to the new text.
    const WideString wide(placed);
    const int32 length = int32(placed.size());
    ErrorCode err = kSuccess;
    if (oldLength == 0) {
        err = Insert2DText(story, start, wide);
    } else {
        if (oldLength > 1)
            err = Delete2DText(story, start + 1, oldLength - 1);
        if (err == kSuccess)
            err = Replace2DText(story, start, 1, wide);
    }
    if (err != kSuccess) {
        if (sequence)
            CmdUtils::EndCommandSequence(sequence);
        return failed ? 1 : int16(err);
    }

    if (Get2DParagraphStyleName(story, start) != PMString(TextStyleUtils::kRootParaStyleName))
        Apply2DNoParagraphStyle(story, start, length);

    // The first size: the leading of the present size, or a size of its own.
    auto addFirstSize = [&](AttributeBossList& list) {
        if (s->sizeMode == 2 || s->sizeMode == 3 || s->sizeMode == 5) {
            PMReal current = 0;
            if (Get2DPointSize(story, start, &current) == 0)
                AddReal(list, kTextAttrLeadingBoss, current);
        } else {
            AddPointSizeAndLeading(list, s->sizeMode == 6 ? PMReal(s->pointSize / 65536.0) : PMReal(8));
        }
    };

    if (!encode || failed) {
        AttributeBossList first;
        addFirstSize(first);
        if (first.CountBosses() > 0)
            ApplyAttributes(story, start, length, first);
        Apply2DDefaultFont(story, start, length);
    } else {
        // The character attributes go in one command and the paragraph ones
        // in another: each class is set over the same range either way, and
        // nothing in between reads them.
        AttributeBossList chars;
        const bool fontWasInPlace = Add2DBarCodeFont(chars, story, start);
        AddReal(chars, kTextAttrTrackingBoss, 0);
        AddReal(chars, kTextAttrKerningBoss, 0);
        const Sizing sizing{db, frame, story, start, length, placed, s->symbology};
        const bool matchPrevious = s->sizeMode == 5 && !previous.IsEmpty() && fontWasInPlace && !oversetBefore &&
                                   previousPerLine > 0;
        // Size 4, and 5 without a code to match, take the frame's size before
        // anything is composed: the first size would never be seen.
        const bool fromFrameNow = s->sizeMode == 4 || (s->sizeMode == 5 && !matchPrevious);
        if (fromFrameNow)
            AddPointSizeAndLeading(chars, sizing.FrameSize());
        else
            addFirstSize(chars);
        ApplyAttributes(story, start, length, chars);
        Set2DFrameVerticalJustification(db, frame, s->framePosition);
        AttributeBossList paragraphs;
        Add2DParagraphAlignment(paragraphs, s->framePosition);
        AddReal(paragraphs, kTextAttrParagraphRealBoss, 0, IID_ITEXTATTRPARAGRAPHREAL);
        ApplyAttributes(story, start, length, paragraphs, kParaAttrStrandBoss);
        // Sizes 4 and 5 give the text a size of their own whatever this
        // composition says (5 recomposes after its match), so only the others
        // compose the text at its first size.
        bool overset = false;
        const ErrorCode composed =
            s->sizeMode == 4 || s->sizeMode == 5 ? kSuccess : Recompose2DStory(story, true, &overset);
        switch (s->sizeMode) {
            case 0: sizing.FitByPoints(); break;
            case 3:
                if (previous.IsEmpty() || (composed == kSuccess && overset))
                    sizing.FromFrame();
                break;
            case 5:
                if (matchPrevious) {
                    // Same symbology on both sides: keep the previous width.
                    const size_t perLine = CharsPerLine(placed);
                    if (perLine > 0)
                        sizing.Set(previousSize * previousPerLine / PMReal(double(perLine)));
                    bool after = false;
                    if (Recompose2DStory(story, true, &after) == kSuccess && after)
                        sizing.FromFrame();
                }
                break;
            default: break;
        }
    }

    int16 result = 0;
    if (store) {
        std::memset(s->data, 0, sizeof s->data);
        std::memcpy(s->data, given.data(), std::min(given.size(), sizeof s->data - 1));
        result = int16(Write2DSettings(db, frame, *s));
    }
    if (sequence)
        CmdUtils::EndCommandSequence(sequence);
    return failed ? 1 : result;
}

int16 Place2DStringInFrame(const PMString& text, IDataBase* db, UID frame)
{
    if (text.IsEmpty() || !db || frame == kInvalidUID)
        return 1;
    const UIDRef story = Get2DFrameStory(db, frame);
    if (!story.GetDataBase())
        return 1;
    const WideString wide(text.GetUTF16());
    const ErrorCode err = Replace2DText(story, 0, StoryLength(story), wide);
    if (err != kSuccess)
        return int16(err);
    const int32 length = text.CharCount();
    Set2DPointSizeAndLeading(12, story, 0, length);
    Apply2DDefaultFont(story, 0, length);
    return 0;
}
