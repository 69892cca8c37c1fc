// Text frames and story text on the host's text model. A text frame is a
// graphic frame whose first child is its text column; the column names the
// story and the part of it that the frame shows.
#include "engine/pages/TextFrames.h"

#include <algorithm>

#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/IComposeScanner.h"
#include "platform/sdk/IApplication.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IFontMgr.h"
#include "platform/sdk/IFrameList.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ITableModel.h"
#include "platform/sdk/IGraphicFrameData.h"
#include "platform/sdk/ITextAttributes.h"
#include "platform/sdk/ITextUtils.h"
#include "platform/sdk/TextAttrUtils.h"
#include "platform/sdk/TextEditUtils.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IPageItemTypeUtils.h"
#include "platform/sdk/IPathTextData.h"
#include "platform/sdk/ITextFrameColumn.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/ObjectModel.h"
#include "platform/sdk/Utils.h"

namespace {

// The first child of the item, when it is a text column.
UID ColumnOf(IDataBase* db, UID item)
{
    // An invalid item gives no hierarchy here, so callers may pass any UID and need only test for
    // kInvalidUID.
    InterfacePtr<IHierarchy> h(db, item, IID_IHIERARCHY);
    if (!h || h->GetChildCount() == 0)
        return kInvalidUID;
    const UID child = h->GetChildUID(0);
    return InterfacePtr<ITextFrameColumn>(db, child, IID_ITEXTFRAMECOLUMN) ? child : kInvalidUID;
}

// The end test uses the caller's start, not the clamped one.
void ClampRange(ITextModel* story, int32 start, int32 length, int32* from, int32* to)
{
    // The total counts the closing character, so total - 1 is the end of the real text. With a
    // total of 20, start 5 and length 10 give 5 to 15, while start 0 and length 0 give 0 to 19,
    // the whole text.
    const int32 total = story->TotalLength();
    *from = (start > 0 && start < total - 1) ? start : 0;
    *to = (length > 0 && start + length < total) ? start + length : total - 1;
}

// Adds to the text without clearing it; both callers clear it first, so that a missing story
// leaves an empty string.
void AppendClamped(ITextModel* story, PMString& text, int32 start, int32 length)
{
    int32 from = 0, to = 0;
    ClampRange(story, start, length, &from, &to);
    // An empty story has a total of 1, which clamps to 0 and 0, so nothing is read from it.
    if (to > from)
        text.Append(PMString(WideString(story->GetText(from, to - from))));
}

}   // namespace

// An item without a text column gives kInvalidUID from ColumnOf, then no column interface, then
// null. The reference returned belongs to the caller; the callers here hand it to an InterfacePtr,
// which releases it.
ITextModel* QueryFrameTextModel(IDataBase* db, UID frame)
{
    InterfacePtr<ITextFrameColumn> column(db, ColumnOf(db, frame), IID_ITEXTFRAMECOLUMN);
    return column ? column->QueryTextModel() : nullptr;
}

// Keeps the first character while the rest goes, so the replacement
// inherits its formatting; the closing character is never touched.
ErrorCode SetFrameText(IDataBase* db, UID frame, const PMString& text)
{
    InterfacePtr<ITextModel> story(QueryFrameTextModel(db, frame));
    if (!story)
        return kSuccess;
    const UIDRef ref(::GetDataBase(story), ::GetUID(story));
    const int32 n = story->TotalLength();
    // For "Hello" the total is 6: the cut removes 4 characters from index 1, leaving "H" and the
    // closing character. With one character or none there is nothing to cut.
    if (n - 1 > 1) {
        InterfacePtr<ICommand> cut(TextEditUtils::BuildReplaceTextCmd(ref, 1, n - 2, WideString()));
        if (!cut)
            return kFailure;
        // Stops before the first character is replaced, so a failed cut does not leave the new
        // text in front of the old.
        if (const ErrorCode err = CmdUtils::ProcessCommand(cut); err != kSuccess)
            return err;
    }
    // Replaces the one character that was kept. An empty story has a total of 1, so the count is 0
    // and the text is simply inserted before the closing character.
    InterfacePtr<ICommand> put(TextEditUtils::BuildReplaceTextCmd(ref, 0, n > 1 ? 1 : 0, WideString(text.GetUTF16())));
    if (!put)
        return kFailure;
    return CmdUtils::ProcessCommand(put);
}

void GetFrameText(IDataBase* db, UID item, PMString& text, int32 start, int32 length)
{
    // Cleared before the type test, so an item that is not a text frame gives an empty string and
    // not the caller's old one.
    text.Clear();
    Utils<IPageItemTypeUtils> types;
    if (!types || !types->IsTextFrame(UIDRef(db, item)))
        return;
    InterfacePtr<ITextModel> story(QueryFrameTextModel(db, item));
    if (story)
        AppendClamped(story, text, start, length);
}

void GetTextAndBounds(ITextModel* story, PMString& text, int32 start, int32 length, PMRect* bounds)
{
    text.Clear();
    if (!story)
        return;
    AppendClamped(story, text, start, length);
    if (bounds) {
        int32 from = 0, to = 0;
        // The same clamping that AppendClamped applied, so the rectangle covers exactly the
        // characters that were appended. Without a story the function has returned already and the
        // rectangle is left as it was.
        ClampRange(story, start, length, &from, &to);
        GetTextRangeBounds(story, from, to, bounds);
    }
}

void GetTextRangeString(ITextModel* story, int32 start, int32 end, WideString& text)
{
    text = WideString();
    // An empty or reversed range gives an empty string. Nothing is clamped here, so the caller
    // must keep both ends within the story.
    if (story && end > start)
        text = WideString(story->GetText(start, end - start));
}

void CollectTextBetween(const TextIterator& from, const TextIterator& to, WideString& text)
{
    const ITextModel* story = from.GetTextModel();
    if (!story)
        return;
    // The position of `to` may lie past the story's end; limiting it to the total length keeps the
    // iterator from reading beyond the last character.
    const TextIndex end = std::min(to.Position(), story->TotalLength());
    for (TextIterator it = from; it.Position() < end; ++it) {
        const uint32 c = (*it).GetValue();
        // A character above 0xFFFF needs two UTF-16 units. For 0x1F600 the remainder is 0xF600:
        // its upper bits, 0x3D, give 0xD83D, and its low ten bits, 0x200, give 0xDE00.
        if (c > 0xFFFF) {
            text.Append(textchar(0xD800 + ((c - 0x10000) >> 10)));
            text.Append(textchar(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            text.Append(textchar(c));
        }
    }
}

UIDRef GetTextModelOfFrame(IDataBase* db, UID item, bool16 cellFlag, UIDRef* column)
{
    // Reset first, so that each early return leaves an invalid column; it is filled in only once a
    // story is known to exist.
    if (column)
        *column = kInvalidUIDRef;
    if (cellFlag) {
        // A cell shows its own story; the cell stands for its text column.
        InterfacePtr<ITableCell> cell(db, item, IID_ITABLECELL);
        if (!cell || cell->GetTextStoryUID() == kInvalidUID)
            return kInvalidUIDRef;
        if (column)
            *column = UIDRef(db, item);
        return UIDRef(db, cell->GetTextStoryUID());
    }
    // Looks at the item's first child, not at the item itself, so a text column passed in is not
    // recognised as one; GetFrameStoryRef tests for that case before it calls here.
    const UID columnUID = ColumnOf(db, item);
    InterfacePtr<ITextFrameColumn> c(db, columnUID, IID_ITEXTFRAMECOLUMN);
    if (!c || c->GetStoryUID() == kInvalidUID)
        return kInvalidUIDRef;
    if (column)
        *column = UIDRef(db, columnUID);
    return UIDRef(db, c->GetStoryUID());
}

bool GetFrameStoryRef(IDataBase* db, UID item, UIDRef* story)
{
    if (!story)
        return false;
    // A column stands for the frame that holds it.
    InterfacePtr<ITextFrameColumn> column(db, item, IID_ITEXTFRAMECOLUMN);
    *story = column && column->GetStoryUID() != kInvalidUID ? UIDRef(db, column->GetStoryUID())
                                                             : GetTextModelOfFrame(db, item, 0, nullptr);
    return story->uid != kInvalidUID;
}

int16 GetGraphicFrameOfColumn(IDataBase* db, UID column, UIDRef* frame)
{
    if (!InterfacePtr<ITextFrameColumn>(db, column, IID_ITEXTFRAMECOLUMN))
        return 1;
    // A text-on-path frame is no child of its path: the path names it.
    if (InterfacePtr<IPathTextData> path{db, column, IID_IPATHTEXTDATA}) {
        const UID spline = path->GetSplineUID();
        if (spline == kInvalidUID)
            return 1;
        if (frame)
            *frame = UIDRef(db, spline);
        return 0;
    }
    InterfacePtr<IHierarchy> node(db, column, IID_IHIERARCHY);
    // The climb tests parents only, never the column itself, and goes on through any levels in
    // between until one has graphic-frame data. Reaching an item without a parent means there is
    // no frame.
    while (node) {
        const UID parent = node->GetParentUID();
        if (parent == kInvalidUID)
            return 1;
        if (InterfacePtr<IGraphicFrameData>(db, parent, IID_IGRAPHICFRAMEDATA)) {
            if (frame)
                *frame = UIDRef(db, parent);
            return 0;
        }
        // QueryParent hands over a reference, which the new InterfacePtr takes; assigning it lets
        // go of the level just left.
        node = InterfacePtr<IHierarchy>(node->QueryParent());
    }
    return 1;
}

UIDRef GetFirstFrameOfStory(ITextModel* story)
{
    if (!story || story->GetColumnCount() == 0)
        return kInvalidUIDRef;
    IDataBase* db = hostsdk::GetDataBase(story);
    UIDRef frame = kInvalidUIDRef;
    // The result code can be ignored, because the reference stays invalid when no frame is found.
    GetGraphicFrameOfColumn(db, story->GetNthColumnUID(0), &frame);
    return frame;
}

void GetFrameOfTextIndex(ITextModel* story, int32 index, UIDRef* frame)
{
    InterfacePtr<IFrameList> frames(story, IID_IFRAMELIST);
    if (!frames || !frame)
        return;
    InterfacePtr<ITextFrameColumn> column(frames->QueryFrameContaining(index, nullptr));
    if (!column)
        return;
    IDataBase* db = hostsdk::GetDataBase(story);
    GetGraphicFrameOfColumn(db, hostsdk::GetUID(column), frame);
}

namespace {

// Widens a side only when the value lies beyond it by more than 1e-8.
void Widen(PMRect* r, const PMRect& shape)
{
    // Differences within the tolerance are taken as rounding noise, so an edge that is lower by
    // 1e-9 does not move the side.
    constexpr PMReal kTolerance = 1e-8;
    if (shape.left < r->left - kTolerance)
        r->left = shape.left;
    if (shape.top < r->top - kTolerance)
        r->top = shape.top;
    if (shape.right > r->right + kTolerance)
        r->right = shape.right;
    if (shape.bottom > r->bottom + kTolerance)
        r->bottom = shape.bottom;
}

}   // namespace

int16 GetTextRangeBounds(ITextModel* story, int32 start, int32 end, PMRect* bounds)
{
    // An inside-out rectangle, left beyond right and top beyond bottom, so the first shape
    // replaces all four sides and no separate first-time case is needed.
    PMRect r(1000000, 1000000, -1000000, -1000000);
    InterfacePtr<IComposeScanner> scanner(story, IID_ICOMPOSESCANNER);
    if (!story || !scanner) {
        if (bounds)
            *bounds = r;
        return 1;
    }
    int32 at = start;
    int32 line = scanner->FindLineOfIndex(start);
    while (at < end && line >= 0) {
        ComposedLine composed;
        if (!scanner->GetLine(line, &composed) || composed.textStart > at)
            break;   // a gap: the rest of the range has no lines
        const int32 lineEnd = composed.textStart + composed.textSpan;
        const int32 partEnd = end < lineEnd ? end : lineEnd;
        std::vector<PMRect> shapes;
        scanner->GetSelectionShapes(line, at, partEnd, &shapes);
        // The shapes are relative to their line, so the line's own position is added before they
        // are joined with those of other lines.
        for (const PMRect& shape : shapes)
            Widen(&r, PMRect(shape.left + composed.x, shape.top + composed.y, shape.right + composed.x,
                             shape.bottom + composed.y));
        at = partEnd;
        ++line;
    }
    if (bounds)
        *bounds = r;
    return at < end ? 1 : 0;
}

ErrorCode RecomposeStory(ITextModel* story, int16 recompose, int16* overset)
{
    if (!story)
        return 1;
    InterfacePtr<IFrameList> frames(story, IID_IFRAMELIST);
    Utils<ITextUtils> text;
    if (recompose) {
        // The index is that of the closing character, the last in the story, so composition runs
        // through the whole text.
        InterfacePtr<ICommand> cmd(text && frames
                                       ? text->QueryRecomposeThruTextIndexCmd(frames, story->TotalLength() - 1)
                                       : nullptr);
        if (!cmd)
            return 1;
        PMString name("RecomposeThruTextIndex");
        name.SetTranslatable(false);
        cmd->SetName(name);
        const ErrorCode err = CmdUtils::ProcessCommand(cmd);
        if (err != kSuccess) {
            // A global error left standing would make the host refuse the commands that follow, so
            // it is cleared and the error goes to the caller as the return value alone.
            ErrorUtils::PMResetGlobalErrorCode();
            return err;
        }
    }
    // Without the recompose flag this tells of the composition as it stands, which may be older
    // than the latest text change. If the frame list is missing, the out is not written, though
    // the result is still 0.
    if (frames && text && overset)
        *overset = text->IsOverset(frames) ? 1 : 0;
    return 0;
}

int16 ApplyDefaultFontToText(ITextModel* story, int32 start, int32 end)
{
    if (!story)
        return 1;
    IDataBase* db = hostsdk::GetDataBase(story);
    ISession* session = GetExecutionContextSession();
    InterfacePtr<IApplication> app(session ? session->QueryApplication() : nullptr);
    InterfacePtr<IFontMgr> fonts(app.get(), IID_IFONTMGR);
    InterfacePtr<IDocFontMgr> docFonts(db, db ? db->GetRootUID() : kInvalidUID, IID_IDOCFONTMGR);
    if (!fonts)
        return 1;
    InterfacePtr<IPMFont> font(fonts->QueryFont(fonts->GetDefaultFontName(), 0, 1073741824, 0, 0.7));
    if (!font)
        return 1;
    // Must come before the family lookup below: the attribute needs the UID of a family object in
    // this document, and the document may not have used the default font yet.
    if (docFonts)
        docFonts->AddFontFamily(font->GetFamilyName());
    const UIDRef storyRef(db, hostsdk::GetUID(story));
    // Gives each attribute a command of its own over the same range. A null attribute is skipped,
    // so the calls below need not test for one.
    auto apply = [&](const IPMUnknown* attr) {
        if (!attr)
            return;
        AttributeBossList list;
        list.ApplyAttribute(attr);
        InterfacePtr<ICommand> cmd(TextAttrUtils::BuildApplyTextAttrCmd(storyRef, start, end - start, list));
        if (cmd)
            CmdUtils::ProcessCommand(cmd);
    };
    // The font attribute names the document's font family object.
    InterfacePtr<ITextAttrUID> family(CreateObject2<ITextAttrUID>(kTextAttrFontFamilyBoss, IID_ITEXTATTRUID));
    // Without a family object in the document there is no UID to name, so the family is left alone
    // and just the style is applied.
    if (family && docFonts && docFonts->GetFontFamilyUID(font->GetFamilyName()) != kInvalidUID) {
        family->SetUIDData(docFonts->GetFontFamilyUID(font->GetFamilyName()));
        apply(family);
    }
    InterfacePtr<ITextAttrString> style(CreateObject2<ITextAttrString>(kTextAttrFontStyleBoss, IID_ITEXTATTRSTRING));
    if (style)
        style->SetString(font->GetStyleName());
    apply(style);
    return 1;
}
