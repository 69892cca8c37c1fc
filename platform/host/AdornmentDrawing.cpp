// Adornments drawn with the page (see AdornmentDrawing.h).
#include "platform/host/AdornmentDrawing.h"

#include <cairo.h>

#include <algorithm>

#include "platform/host/TextComposer.h"
#include "platform/host/TextModelSupport.h"
#include "platform/sdk/AttributeBossList.h"
#include "platform/sdk/IAdornmentShape.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IPageItemAdornmentList.h"
#include "platform/sdk/ObjectModel.h"
#include "platform/sdk/ITextAdornment.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ITextStrands.h"
#include "platform/sdk/InterfacePtr.h"

namespace host::render {
namespace {

// Draws page-item and text adornments by handing them a graphics port whose calls go to one cairo
// context. The port saves the cairo state when it is made and restores it when it is destroyed,
// and both drawing functions make a new one for each adornment, so a colour, transform or font set
// by one does not reach the next. Page items ask their own class first and then the classes in
// their list. Text is cut into the parts of attribute runs that lie on one composed line, and the
// attribute classes of each part are asked for an adornment.
class CairoGraphicsPort : public IGraphicsPort {
public:
    explicit CairoGraphicsPort(cairo_t* cr) : fCR(cr) { cairo_save(fCR); }
    // Undoes one level of cairo state, the one saved by the constructor, so an adornment has to
    // pair its own gsave and grestore calls.
    ~CairoGraphicsPort() override { cairo_restore(fCR); }

    void gsave() override { cairo_save(fCR); }
    void grestore() override { cairo_restore(fCR); }
    void setrgbcolor(PMReal r, PMReal g, PMReal b) override { cairo_set_source_rgb(fCR, r, g, b); }
    void setlinewidth(PMReal width) override { cairo_set_line_width(fCR, width); }
    void newpath() override { cairo_new_path(fCR); }
    void moveto(PMReal x, PMReal y) override { cairo_move_to(fCR, x, y); }
    void lineto(PMReal x, PMReal y) override { cairo_line_to(fCR, x, y); }
    void rectanglepath(PMReal x, PMReal y, PMReal w, PMReal h) override { cairo_rectangle(fCR, x, y, w, h); }
    void closepath() override { cairo_close_path(fCR); }
    // cairo_fill and cairo_stroke both clear the path, so a shape that is to be filled and
    // outlined has to be built again in between.
    void fill() override { cairo_fill(fCR); }
    void stroke() override { cairo_stroke(fCR); }
    // m is applied to points before the transform already in force: with a scale of 2 set, a
    // concat that moves by 10 moves by 20 in the outer space.
    void concat(const PMMatrix& m) override
    {
        cairo_matrix_t cm;
        cairo_matrix_init(&cm, m.a, m.b, m.c, m.d, m.tx, m.ty);
        cairo_transform(fCR, &cm);
    }
    PMMatrix GetTransform() const override
    {
        cairo_matrix_t cm;
        cairo_get_matrix(fCR, &cm);
        return PMMatrix(cm.xx, cm.yx, cm.xy, cm.yy, cm.x0, cm.y0);
    }
    // Weight and slant come from searching the style name, with case respected: "Bold Oblique"
    // gives bold and italic, "SemiBold" gives bold, "Semibold" gives normal weight. Without a font
    // nothing changes and the answer is false.
    bool16 selectfont(const IPMFont* font, const PMMatrix& fm) override
    {
        if (!font)
            return false;
        const std::string style = font->GetStyleName().GetUTF8String();
        const bool bold = style.find("Bold") != std::string::npos;
        const bool italic = style.find("Italic") != std::string::npos || style.find("Oblique") != std::string::npos;
        cairo_select_font_face(fCR, font->GetFamilyName().GetUTF8String().c_str(),
                               italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                               bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_matrix_t cm;
        cairo_matrix_init(&cm, fm.a, fm.b, fm.c, fm.d, fm.tx, fm.ty);
        cairo_set_font_matrix(fCR, &cm);
        fHasFont = true;
        return true;
    }
    void show(const PMString& text) override
    {
        if (fHasFont)
            cairo_show_text(fCR, text.GetUTF8String().c_str());
    }
    PMReal stringwidth(const PMString& text) const override
    {
        if (!fHasFont)
            return 0;
        cairo_text_extents_t e;
        cairo_text_extents(fCR, text.GetUTF8String().c_str(), &e);
        return e.x_advance;
    }
    PMReal fontascent() const override { return fHasFont ? Extents().ascent : 0; }
    PMReal fontdescent() const override { return fHasFont ? Extents().descent : 0; }

private:
    cairo_font_extents_t Extents() const
    {
        cairo_font_extents_t e;
        cairo_font_extents(fCR, &e);
        return e;
    }
    cairo_t* fCR;
    // Until selectfont has succeeded, show draws nothing and the measures are 0, so cairo's
    // default font is not used by accident.
    bool fHasFont = false;
};

bool Empty(char16_t c) { return c == u'\r' || c == u'\n'; }

}  // namespace

// The item's class's own adornment first, then each class its adornment
// list holds, in the list's order.
void DrawItemAdornments(cairo_t* cr, IDataBase* db, UID item, int32 drawFlags)
{
    if (!cr)
        return;
    InterfacePtr<IAdornmentShape> shape(db, item, IID_IADORNMENTSHAPE);
    if (shape && (shape->GetDrawOrderBits() & kAdornmentDrawOrderAfterItem)) {
        CairoGraphicsPort port(cr);
        // The shape belongs to the item's own class, so it serves as the item object too; the
        // list's adornments below are separate objects and get the item's hierarchy interface
        // instead.
        shape->Draw(shape.get(), kAdornmentDrawOrderAfterItem, &port, drawFlags);
    }
    InterfacePtr<IPageItemAdornmentList> list(db, item, IID_IPAGEITEMADORNMENTLIST);
    InterfacePtr<IPMUnknown> itemObject(list ? list->QueryInterface(IID_IHIERARCHY) : nullptr);
    for (int32 n = 0; list && itemObject && n < list->GetAdornmentCount(); ++n) {
        InterfacePtr<IAdornmentShape> added(
            static_cast<IAdornmentShape*>(hostsdk::CreateObject(list->GetNthAdornment(n), IID_IADORNMENTSHAPE)));
        if (!added || !(added->GetDrawOrderBits() & kAdornmentDrawOrderAfterItem))
            continue;
        CairoGraphicsPort port(cr);
        added->Draw(itemObject.get(), kAdornmentDrawOrderAfterItem, &port, drawFlags);
    }
}

// Each line of the column is cut where the character strand's runs change;
// every override of a run whose class has a text adornment draws under the
// part of the run on that line, in draw-priority order.
void DrawTextAdornments(cairo_t* cr, IDataBase* db, UID story, UID column, int32 drawFlags)
{
    InterfacePtr<ITextModel> model(db, story, IID_ITEXTMODEL);
    if (!cr || !model)
        return;
    InterfacePtr<IAttributeStrand> strand(
        static_cast<IAttributeStrand*>(model->QueryStrand(kCharAttrStrandBoss, IID_IATTRIBUTESTRAND)));
    const text::Composition* c = text::Compose(db, story);
    if (!strand || !c)
        return;
    // Copies: drawing may compose again.
    const std::vector<ComposedLine> lines = c->lines;
    const std::vector<std::vector<PMReal>> carets = c->carets;
    const int32 total = model->TotalLength();
    const std::u16string text = model->GetText(0, total);
    for (size_t i = 0; i < lines.size(); ++i) {
        const ComposedLine& l = lines[i];
        if (l.column != column)
            continue;
        // text holds total characters, so this limit keeps the text[k] lookup below in range when
        // a composed line reaches further.
        const int32 lineEnd = std::min(l.textStart + l.textSpan, total);
        for (int32 at = l.textStart; at < lineEnd;) {
            int32 runStart = 0, runLength = 0;
            model->GetStrandRunRange(kCharAttrStrandBoss, at, &runStart, &runLength);
            // At least one character is taken, so the loop moves on even if a run reports no
            // length. A line from 10 to 30 and a run from 5 to 15 give the part 10 to 15, and the
            // next pass starts at 15.
            const int32 end = std::min(lineEnd, at + std::max(runStart + runLength - at, int32(1)));
            // Of the run's overrides only those that draw are made into
            // objects (the last of a class, as a list of them keeps it).
            std::vector<std::pair<ClassID, InterfacePtr<ITextAdornment>>> drawing;
            const TextRun& overrides =
                model->GetStrandRun(kCharAttrStrandBoss, model->GetStrandRunIndexAt(kCharAttrStrandBoss, at));
            for (const TextAttribute& a : overrides.attributes) {
                if (!hostsdk::ClassHasInterface(a.cls, IID_ITEXTADORNMENT))
                    continue;
                if (auto* made = static_cast<ITextAdornment*>(text::QueryRunAttribute(a, IID_ITEXTADORNMENT))) {
                    // Removing the earlier entry before appending puts the class at its last
                    // place: overrides A, B, A leave B, A. An attribute that yields no adornment
                    // object leaves the earlier entry alone.
                    std::erase_if(drawing, [&](const auto& d) { return d.first == a.cls; });
                    drawing.emplace_back(a.cls, InterfacePtr<ITextAdornment>(made));
                }
            }
            std::vector<InterfacePtr<ITextAdornment>> adornments;
            for (auto& d : drawing)
                adornments.push_back(std::move(d.second));
            if (!adornments.empty()) {
                // Lower priorities draw first and so lie underneath; the stable sort keeps the
                // override order among equals.
                std::stable_sort(adornments.begin(), adornments.end(), [](const auto& a, const auto& b) {
                    return a->GetDrawPriority() < b->GetDrawPriority();
                });
                TextAdornmentRun run;
                run.model = model;
                run.textIndex = at;
                run.span = end - at;
                const std::vector<PMReal>& x = carets[i];
                // Caret positions count from the line's start and are relative to l.x. With
                // textStart 10 and x of 0, 5, 12, caret(11) is 5 and caret(13) falls back to the
                // last value, 12.
                auto caret = [&](int32 k) {
                    const size_t n = size_t(k - l.textStart);
                    return n < x.size() ? x[n] : (x.empty() ? PMReal(0) : x.back());
                };
                run.x = l.x + caret(at);
                run.y = l.y;
                for (int32 k = at; k < end; ++k) {
                    // The width is the distance between neighbouring carets, 5 and 7 in that
                    // example, and 0 past the last caret.
                    run.glyphWidths.push_back(caret(k + 1) - caret(k));
                    // Line ends and the story's last character get -1; others get their UTF-16
                    // code unit, not a font's glyph number.
                    run.glyphIDs.push_back(Empty(text[size_t(k)]) || k == total - 1 ? -1 : int32(text[size_t(k)]));
                }
                run.lineBox = l.Bounds();
                for (auto& a : adornments) {
                    CairoGraphicsPort port(cr);
                    a->DrawRun(run, &port, drawFlags);
                }
            }
            at = end;
        }
    }
}

}  // namespace host::render
