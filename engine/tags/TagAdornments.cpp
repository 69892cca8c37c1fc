// The control-frame label and the data-tag bar (see TagAdornments.h).
//
// Design notes.
//  - Neither keeps state: each drawing call reads the item's control-frame
//    record or the run's data tag afresh, so a change shows at the next
//    redraw.
//  - Whatever is missing (record, font, definition, extraction record) ends
//    the call quietly, with the defaults where a colour was being chosen.
#include "engine/tags/TagAdornments.h"

#include <cmath>
#include <cstring>

#include "common/HostApplication.h"
#include "common/ModelInterfaces.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/datasources/RecordDefinitionsStore.h"
#include "engine/merge/DocumentWalkers.h"
#include "engine/pages/ItemGeometry.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/VXCVIDs.h"
#include "engine/tags/KeyedBlob.h"
#include "engine/tags/LinkRecords.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/AttributeBossList.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/IAdornmentShape.h"
#include "platform/sdk/IApplication.h"
#include "platform/sdk/IFontMgr.h"
#include "platform/sdk/IPlugIn.h"
#include "platform/sdk/ITextAdornment.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ITextStrands.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/ObjectModel.h"

namespace {

// Draw selects the font at this size and GetPaintedBounds measures at it, so the area repainted
// matches the label drawn.
constexpr PMReal kLabelSize = 18;
// Measured in place of a removed label, so its old area is repainted.
constexpr const char* kWidestLabel =
    "123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789012345"
    "678901234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890"
    "123456789012345678901234567890123456789012345";

// Components run from 0 to 1, as setrgbcolor takes them.
struct Rgb {
    PMReal r, g, b;
};
constexpr Rgb kLabelBox{0, 0, 0};
constexpr Rgb kLabelText{0.99609375, 0.99609375, 0};
// Serves twice: as the bar's colour when nothing else decides it, and as the colour of the mark
// for a rule name.
constexpr Rgb kBarDefault{0.06, 1, 0.06};
constexpr Rgb kBarLocked{1, 0, 0};
constexpr Rgb kStyleMark{0.0088, 0.669, 0.918};

// The label of the item's control-frame record; empty without one.
PMString ControlLabel(IDataBase* db, UID uid)
{
    Ptr data = nullptr;
    int32 length = 0;
    GetBlobItem(db, uid, kBlobStorePageItem, kBlobControlFrame, &data, &length, 0);
    PMString label;
    // The kind is the record's first four bytes. A shorter record leaves the label empty, which
    // Draw takes as nothing to draw; the block is still disposed below.
    if (data && length >= int32(sizeof(int32))) {
        int32 kind = 0;
        std::memcpy(&kind, data, sizeof kind);
        label = GetPostScriptInsertOptionName(kind);
    }
    if (data)
        DisposePtr(data);
    label.SetTranslatable(false);
    return label;
}

// One blank before and one after.
PMString Padded(const PMString& label)
{
    PMString padded(" ");
    padded.Append(label);
    padded.Append(" ");
    padded.SetTranslatable(false);
    return padded;
}

// May answer a null pointer, with no font manager or no such font, so both callers test it before
// use.
InterfacePtr<IPMFont> LabelFont()
{
    InterfacePtr<IFontMgr> fonts(QueryHostApplication(), IID_IFONTMGR);
    if (!fonts)
        return InterfacePtr<IPMFont>();
    return InterfacePtr<IPMFont>(fonts->QueryFont(PMString("Helvetica")));
}

class VXCVControlBoxTextAdornment : public CPMUnknown<IAdornmentShape> {
public:
    explicit VXCVControlBoxTextAdornment(IPMUnknown* boss) : CPMUnknown<IAdornmentShape>(boss) {}

    int32 GetDrawOrderBits() const override { return kAdornmentDrawOrderAfterItem; }

    void Draw(IPMUnknown* shape, int32 drawOrder, IGraphicsPort* port, int32 flags) override
    {
        // The label is an aid on screen only: printing, export and preview passes leave here, as
        // does every draw order but the one asked for above.
        if (drawOrder != kAdornmentDrawOrderAfterItem || (flags & (kDrawFlagPrintOrExport | kDrawFlagPreviewOnly)) ||
            !port || !shape)
            return;
        IDataBase* db = ::GetDataBase(shape);
        const UID uid = ::GetUID(shape);
        PMString label = ControlLabel(db, uid);
        if (label.IsEmpty())
            return;
        label = Padded(label);
        InterfacePtr<IPMFont> font(LabelFont());
        PMRect bounds;
        if (!font || !GetItemBoundsInSpread(db, uid, &bounds))
            return;
        port->gsave();
        port->selectfont(font, PMMatrix(kLabelSize, 0, 0, kLabelSize, 0, 0));
        const PMReal width = port->stringwidth(label);
        const PMReal a = port->fontascent(), d = port->fontdescent();
        // The box stands on the item's top edge, y growing downwards. With top 100, ascent 14 and
        // descent 4 the baseline is 96 and the box runs from 82 to 100.
        const PMReal baseline = bounds.Top() - d;
        port->setrgbcolor(kLabelBox.r, kLabelBox.g, kLabelBox.b);
        port->rectanglepath(bounds.Left(), baseline - a, width, a + d);
        port->fill();
        // Filling uses up the current path, as in PostScript, so the same rectangle is laid down
        // again for the outline.
        port->rectanglepath(bounds.Left(), baseline - a, width, a + d);
        port->stroke();
        port->setrgbcolor(kLabelText.r, kLabelText.g, kLabelText.b);
        port->moveto(bounds.Left(), baseline);
        port->show(label);
        port->grestore();
    }

    // No port is at hand here, so the label is measured through the font itself. Without a font or
    // shape the given rectangle goes back unchanged.
    PMRect GetPaintedBounds(IPMUnknown* shape, int32, const PMRect& given, const PMMatrix& toOuter) override
    {
        InterfacePtr<IPMFont> font(LabelFont());
        if (!font || !shape)
            return given;
        PMString label = ControlLabel(::GetDataBase(shape), ::GetUID(shape));
        label = label.IsEmpty() ? PMString(kWidestLabel) : Padded(label);
        const PMReal width = font->MeasureText(label, kLabelSize);
        PMReal a = 0, d = 0;
        font->GetExtents(kLabelSize, &a, &d);
        PMReal height = a + d;
        // A font that reports no extents would leave no room for the label; 27, one and a half
        // times the label size, stands in.
        if (std::fabs(height) < 1e-8)
            height = 27;
        // The label's size is in the item's inner units, so the rectangle is taken back through
        // the inverse matrix, raised at the top by the label's height, and transformed out again.
        PMRect r = toOuter.Inverse().TransformRect(given);
        r.right = r.left + width;
        r.top -= height;
        return toOuter.TransformRect(r);
    }
};
CREATE_PMINTERFACE(VXCVControlBoxTextAdornment, kVXCVControlBoxTextAdornmentImpl);

// The colour and marks of a run's bar.
struct BarLook {
    // These defaults are what LookOf answers whenever a step on the way to the extraction record
    // fails.
    Rgb colour = kBarDefault;
    bool rule = false, style = false;
};

// Goes from the run's text index to the tag attribute set there, decodes its link, then finds the
// link's extraction record in the current definition. Both GetInkBounds and DrawRun call it, so
// measuring and drawing follow the same marks.
BarLook LookOf(const TextAdornmentRun& run)
{
    BarLook look;
    if (!run.model)
        return look;
    InterfacePtr<IAttributeStrand> strand(
        static_cast<IAttributeStrand*>(run.model->QueryStrand(kCharAttrStrandBoss, IID_IATTRIBUTESTRAND)));
    if (!strand)
        return look;
    InterfacePtr<IVXCVDataTagTextAttr> tag(static_cast<IVXCVDataTagTextAttr*>(
        strand->QueryLocalOverride(run.textIndex, kVXCVDataTagTextAttrBoss, IID_IVXCVDATATAGTEXTATTR, nullptr)));
    if (!tag || tag->GetOwnerName() != PMString("Corvane"))
        return look;
    dbLinkRec link{};
    // The handle must exist before the link is decoded. From here on there is no early return, so
    // the one disposal at the end covers success and failure alike.
    link.auxKeyData = NewHandle(0);
    ddfRec* definition = nullptr;
    extractionRec* extraction = nullptr;
    // The order matters: each test runs only if the one before held, so the extraction lookup
    // never sees a link that failed to decode or a null definition.
    const bool found = link.auxKeyData && DecodeLinkRecord(tag->GetBlobPtr(), 0, &link, 0) == 0 &&
                       FindRecordDefinition(GetCurrentDefinitionName(), &definition, 0) == 0 && definition &&
                       FindExtractionRecord(definition, link.extractionRecord, &extraction, 0) == 0 && extraction;
    if (found) {
        look.rule = link.ruleName[0] != 0;
        look.style = link.styleRecord[0] != 0;
        // The preference governs colour only; the marks above are set regardless. A lock on either
        // the link or the extraction record wins over the record's own colour, whose 16-bit parts
        // are scaled to 0 to 1 (65535 gives 1).
        if (GetAppPrefs().GetByte(kPrefsTagColorByExtraction)) {
            if (link.locked || extraction->locked)
                look.colour = kBarLocked;
            else if (extraction->useColorAttr)
                look.colour = {extraction->colorAttr[0] / 65535.0, extraction->colorAttr[1] / 65535.0,
                               extraction->colorAttr[2] / 65535.0};
        }
    }
    if (link.auxKeyData)
        DisposeHandle(link.auxKeyData);
    return look;
}

// A last glyph with ID -1 is left out of the bar. Widths 5, 6 and 3 with such an ending give 14 -
// 3 = 11.
PMReal RunWidth(const TextAdornmentRun& run)
{
    PMReal width = 0;
    for (PMReal w : run.glyphWidths)
        width += w;
    if (!run.glyphIDs.empty() && run.glyphIDs.back() == -1 && !run.glyphWidths.empty())
        width -= run.glyphWidths.back();
    return width;
}

class VXCVDataTagTextAdornment : public CPMUnknown<ITextAdornment> {
public:
    explicit VXCVDataTagTextAdornment(IPMUnknown* boss) : CPMUnknown<ITextAdornment>(boss) {}

    PMReal GetDrawPriority() const override
    {
        const uint32 bits = 0xBFFF75C3;
        float priority = 0;
        // Copies the bit pattern into the float; a plain assignment would convert the integer's
        // value instead.
        std::memcpy(&priority, &bits, sizeof priority);
        return priority;
    }

    void GetInkBounds(const TextAdornmentRun& run, PMRect* bounds) const override
    {
        if (!bounds || run.glyphWidths.empty())
            return;
        // The heights follow DrawRun's lines: the bar ends 2 below run.y, the lower mark 5 below.
        // The marks preference is not consulted, so with marks switched off the bounds are merely
        // taller than the drawing.
        const BarLook look = LookOf(run);
        *bounds = PMRect(run.x, run.y, run.x + RunWidth(run), run.y + (look.rule || look.style ? 5 : 2));
    }

    void DrawRun(const TextAdornmentRun& run, IGraphicsPort* port, int32 flags) override
    {
        const appPrefsRec& prefs = GetAppPrefs();
        // Preview never shows the bar; print and export show it only when the preference asks for
        // all passes.
        if (!port || (flags & kDrawFlagPreviewOnly) ||
            ((flags & kDrawFlagPrintOrExport) && !prefs.GetByte(kPrefsDrawTagsInAllPasses)))
            return;
        if (!prefs.GetByte(kPrefsShowDataTags) || run.glyphWidths.empty())
            return;
        const PMReal width = RunWidth(run);
        // A run holding nothing but the left-out last glyph comes to zero width.
        if (width <= 1e-8)
            return;
        const BarLook look = LookOf(run);
        // The offset is the line's centre: offset 1 with width 2 covers run.y to run.y + 2.
        auto line = [&](PMReal dy, PMReal lineWidth, const Rgb& c) {
            port->newpath();
            port->setlinewidth(lineWidth);
            port->setrgbcolor(c.r, c.g, c.b);
            port->moveto(run.x, run.y + dy);
            port->lineto(run.x + width, run.y + dy);
            port->stroke();
        };
        port->gsave();
        line(1, 2, look.colour);
        // Either mark fills both lines, from 3 to 5 below run.y. A rule alone gives two in the
        // default colour, a style alone two in the style colour, and both together put the rule's
        // above the style's.
        if ((look.rule || look.style) && prefs.GetByte(kPrefsShowTagMarks)) {
            line(3.5, 1, look.rule ? kBarDefault : kStyleMark);
            line(4.5, 1, look.style ? kStyleMark : kBarDefault);
        }
        port->grestore();
    }
};
CREATE_PMINTERFACE(VXCVDataTagTextAdornment, kVXCVDataTagTextAdornmentImpl);

}  // namespace

// Adds the adornments to existing bosses: spline and group items share the label class, while the
// bar hangs on the attribute boss that LookOf queries.
void AddTagAdornmentClasses(PlugInInfo& info)
{
    info.AddIn(kSplineItemBoss, {{IID_IADORNMENTSHAPE, kVXCVControlBoxTextAdornmentImpl}});
    info.AddIn(kGroupItemBoss, {{IID_IADORNMENTSHAPE, kVXCVControlBoxTextAdornmentImpl}});
    info.AddIn(kVXCVDataTagTextAttrBoss, {{IID_ITEXTADORNMENT, kVXCVDataTagTextAdornmentImpl}});
}
