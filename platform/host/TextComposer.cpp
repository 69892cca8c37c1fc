// Text composition: lays a story's text out with Pango into the columns of
// its frames, in thread order, and answers the lines, the frame of a
// character and overset. Also the story's frame list and compose scanner,
// the frames' column settings, the host's text attributes, the text
// utilities and the recompose and frame-settings commands.
//
// Design notes:
// - Composition is a pure function of the story's text, its attribute runs
//   and its columns' bounds and settings. A story's last composition is kept
//   with a signature of exactly those inputs; any difference composes again,
//   so edits, undo, abort and open need no notifications. The signature
//   names no item, so the latest compositions also serve, by it, any story
//   of the same inputs in frames of the same bounds (a job's records are new
//   stories, with the template's text and often a record's data seen
//   before); lines name their column by its place in the story's thread.
// - Deterministic and monotonic: one private font map at 72 dpi with hinting
//   and glyph-position rounding off, so advances scale linearly with the
//   point size; lines break greedily (words, then characters), and a line
//   takes a column only when its descent stays inside it. Larger sizes,
//   leading, tracking, horizontal scale or paragraph space never fit more
//   text.
// - Lines are placed by the host, not by Pango: the first baseline of a
//   column lies one ascent below its top, every next one a leading below
//   the last (the largest leading of the line's characters; auto leading is
//   1.2 x the size), plus the space after the previous paragraph and before
//   this one (space before is dropped at the top of a column).
// - Vertical justification (centre, bottom) moves a column's lines down
//   after they are broken, so it never changes what fits.
// - Horizontal scale is the paragraph's (of its first character): the
//   paragraph is broken at width / scale and its advances scaled.
// - The attributes of a character are those in force at it (Styles.cpp:
//   paragraph style, paragraph overrides, character style, character
//   overrides); alignment and paragraph space are its paragraph's. Inline
//   items take their frame's width and height in the line, anchored ones
//   nothing. A text path composes as one line as long as its path.
// - A table cell's text composes in the cell: the table's grid divides the
//   first column of the frame that shows the table's story into equal
//   columns and equal rows, a merged cell spanning its rows and columns. A
//   cell of a table whose story shows in no frame has no room.
#include "TextComposer.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "ModelSupport.h"
#include "platform/sdk/AttributeData.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/Command.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IFrameList.h"
#include "platform/sdk/IGeometry.h"
#include "platform/sdk/ISubject.h"
#include "platform/sdk/ITextAttributes.h"
#include "platform/sdk/ITextFrameColumn.h"
#include "platform/sdk/ITextFrameOptions.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ITextUtils.h"
#include "platform/sdk/IFontMgr.h"
#include "platform/sdk/IPathTextData.h"
#include "platform/sdk/ISwatches.h"
#include "platform/sdk/ITableModel.h"
#include "platform/sdk/ITextStrands.h"
#include "Database.h"
#include "TextModelSupport.h"

namespace {

using host::FieldIO;
using host::text::Composition;

constexpr const char* kDefaultFamily = "DejaVu Sans";
constexpr const char* kDefaultStyle = "Regular";

// --- Inputs -----------------------------------------------------------------------

struct Style {
    PMReal size = 12;
    PMReal leading = -1;   // < 0: auto
    PMReal tracking = 0;
    PMReal xscale = 1;
    PMReal spaceBefore = 0;
    PMReal spaceAfter = 0;
    std::string family = kDefaultFamily;
    std::string style = kDefaultStyle;
    PMReal rgb[3] = {0, 0, 0};
    bool underline = false, strike = false;
    PMReal shift = 0, kerning = 0;
    int32 position = TextAttrValues::kNormal, caps = TextAttrValues::kNoCaps;
    int32 alignment = TextAttrValues::kLeft;
    PMReal Leading() const { return leading >= 0 ? leading : size * 1.2; }
};

struct ColumnArea {
    UID column = kInvalidUID;
    int32 index = 0;
    PMRect area;
    bool singleLine = false;   // a text path: one line along it
    int32 justification = ITextFrameOptions::kTopAlign;   // vertical, of the frame's columns
};

// An owned item's room in the line, by the index of its character.
struct ItemBox {
    PMReal width = 0, height = 0;
};

PMReal RealOf(const TextAttribute& a)
{
    InterfacePtr<ITextAttrRealNumber> r(
        static_cast<ITextAttrRealNumber*>(hostsdk::CreateAttribute(a, IID_ITEXTATTRREALNUMBER)));
    return r ? r->GetRealNumber() : 0;
}

std::string StringOf(const TextAttribute& a)
{
    InterfacePtr<ITextAttrString> s(static_cast<ITextAttrString*>(hostsdk::CreateAttribute(a, IID_ITEXTATTRSTRING)));
    return s ? s->GetString().GetUTF8String() : std::string();
}

int32 IntOf(const TextAttribute& a, PMIID iid)
{
    InterfacePtr<ITextAttrInt> v(static_cast<ITextAttrInt*>(hostsdk::CreateAttribute(a, iid)));
    return v ? v->GetInt() : 0;
}

bool BoolOf(const TextAttribute& a)
{
    InterfacePtr<ITextAttrBoolean> v(static_cast<ITextAttrBoolean*>(hostsdk::CreateAttribute(a, IID_ITEXTATTRBOOLEAN)));
    return v && v->GetBoolean();
}

UID UIDOf(const TextAttribute& a)
{
    InterfacePtr<ITextAttrUID> v(static_cast<ITextAttrUID*>(hostsdk::CreateAttribute(a, IID_ITEXTATTRUID)));
    return v ? v->GetUIDData() : kInvalidUID;
}

// The attributes are given by pointer: a segment's are those of its runs
// and styles, read where they are.
Style StyleOf(IDataBase* db, std::span<const TextAttribute* const> attributes)
{
    Style s;
    for (const TextAttribute* given : attributes) {
        const TextAttribute& a = *given;
        if (a.cls == kTextAttrPointSizeBoss)
            s.size = std::clamp<PMReal>(RealOf(a), 0.1, 1296);
        else if (a.cls == kTextAttrLeadingBoss)
            s.leading = std::min<PMReal>(RealOf(a), 5000);
        else if (a.cls == kTextAttrTrackingBoss)
            s.tracking = std::clamp<PMReal>(RealOf(a) * 1000, -1000, 10000);   // thousandths
        else if (a.cls == kTextAttrXScaleBoss)
            s.xscale = std::clamp<PMReal>(RealOf(a), 0.01, 10);
        else if (a.cls == kTextAttrSpaceBeforeBoss)
            s.spaceBefore = std::clamp<PMReal>(RealOf(a), 0, 5000);
        else if (a.cls == kTextAttrSpaceAfterBoss)
            s.spaceAfter = std::clamp<PMReal>(RealOf(a), 0, 5000);
        else if (a.cls == kTextAttrFontFamilyBoss) {
            InterfacePtr<IFontFamily> f(db, UIDOf(a), IID_IFONTFAMILY);
            if (f && !f->GetFamilyName().IsEmpty())
                s.family = f->GetFamilyName().GetUTF8String();
        } else if (a.cls == kTextAttrColorBoss) {
            if (InterfacePtr<ISwatch> sw{db, UIDOf(a), IID_ISWATCH})
                sw->GetRGB(&s.rgb[0], &s.rgb[1], &s.rgb[2]);
        } else if (a.cls == kTextAttrUnderlineBoss)
            s.underline = BoolOf(a);
        else if (a.cls == kTextAttrStrikethroughBoss)
            s.strike = BoolOf(a);
        else if (a.cls == kTextAttrBaselineShiftBoss)
            s.shift = std::clamp<PMReal>(RealOf(a), -5000, 5000);
        else if (a.cls == kTextAttrKerningBoss)
            s.kerning = std::clamp<PMReal>(RealOf(a), -1000, 10000);
        else if (a.cls == kTextAttrPositionModeBoss)
            s.position = IntOf(a, IID_ITEXTATTRPOSITIONMODE);
        else if (a.cls == kTextAttrCapitalModeBoss)
            s.caps = IntOf(a, IID_ITEXTATTRCAPITALMODE);
        else if (a.cls == kTextAttrAlignmentBoss)
            s.alignment = IntOf(a, IID_ITEXTATTRALIGN);
        else if (a.cls == kTextAttrFontStyleBoss) {
            std::string f = StringOf(a);
            if (!f.empty())
                s.style = f;
        }
    }
    if (!std::isfinite(s.leading))
        s.leading = -1;
    if (!std::isfinite(s.shift))
        s.shift = 0;
    if (!std::isfinite(s.kerning))
        s.kerning = 0;
    return s;
}

void AppendBytes(std::string& sig, const void* p, size_t n) { sig.append(static_cast<const char*>(p), n); }
template <class T>
void AppendValue(std::string& sig, const T& v) { AppendBytes(sig, &v, sizeof v); }

// --- Pango --------------------------------------------------------------------------

// The composer's one context; it owns the font map. Made on first use after
// each start, freed at the host's stop (ReleaseFonts).
PangoContext*& ContextSlot()
{
    static PangoContext* ctx = nullptr;
    return ctx;
}

// Set once the font map's finalization has run to its end (GObject frees
// an object's data last), on whichever thread dropped the last reference.
std::atomic<bool>& FontMapFinalizedFlag()
{
    static std::atomic<bool> finalized{true};
    return finalized;
}
bool FontMapFinalized() { return FontMapFinalizedFlag().load(); }

PangoContext* Context()
{
    PangoContext*& ctx = ContextSlot();
    if (!ctx) {
        PangoFontMap* map = pango_cairo_font_map_new();
        FontMapFinalizedFlag().store(false);
        g_object_set_data_full(G_OBJECT(map), "vdp-finalized", &FontMapFinalizedFlag(),
                               [](gpointer flag) { static_cast<std::atomic<bool>*>(flag)->store(true); });
        ctx = pango_font_map_create_context(map);
        g_object_unref(map);
        pango_cairo_context_set_resolution(ctx, 72);
        cairo_font_options_t* o = cairo_font_options_create();
        cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(ctx, o);
        cairo_font_options_destroy(o);
        pango_context_set_round_glyph_positions(ctx, FALSE);
        pango_context_set_base_dir(ctx, PANGO_DIRECTION_LTR);
    }
    return ctx;
}

// The composer's context with a right-to-left base direction, from the same
// font map, for windows that go on with a right-to-left paragraph.
PangoContext*& RightToLeftContextSlot()
{
    static PangoContext* ctx = nullptr;
    return ctx;
}

PangoContext* RightToLeftContext()
{
    PangoContext*& ctx = RightToLeftContextSlot();
    if (!ctx) {
        PangoContext* main = Context();
        ctx = pango_font_map_create_context(pango_context_get_font_map(main));
        pango_cairo_context_set_resolution(ctx, 72);
        pango_cairo_context_set_font_options(ctx, pango_cairo_context_get_font_options(main));
        pango_context_set_round_glyph_positions(ctx, FALSE);
        pango_context_set_base_dir(ctx, PANGO_DIRECTION_RTL);
    }
    return ctx;
}

// A paragraph is broken into lines a window of this many UTF-16 units at a
// time, so that its cost grows with its length and Pango's widths (int, in
// 1/1024 point) never overflow on a long one. A window's last lines are laid
// out again at the start of the next window, so every line kept broke with
// text after it, as in one layout of the whole paragraph; the next window
// keeps the direction the paragraph took, where Pango would take it afresh
// from the window's first letters.
constexpr int32 kLayoutWindow = 8192;
constexpr int32 kWindowSpareLines = 2;

bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c < 0xE000; }

// UTF-8 of a UTF-16 range with, for every UTF-16 position, its byte offset.
struct Utf8Text {
    std::string bytes;
    std::vector<int32> offsetOf;   // size = units + 1
};

Utf8Text ToUtf8(const std::u16string& s, int32 start, int32 end)
{
    Utf8Text t;
    t.bytes.reserve(size_t(std::max(end - start, 0)));
    t.offsetOf.reserve(size_t(std::max(end - start, 0)) + 1);
    for (int32 i = start; i < end; ++i) {
        t.offsetOf.push_back(int32(t.bytes.size()));
        uint32 c = s[size_t(i)];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < end && s[size_t(i + 1)] >= 0xDC00 && s[size_t(i + 1)] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[size_t(i + 1)] - 0xDC00);
            t.offsetOf.push_back(int32(t.bytes.size()));   // the low half points at the same character
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        } else if (c < 0x20 && c != '\t') {
            c = ' ';   // control characters compose as spaces
        }
        if (c < 0x80) {
            t.bytes.push_back(char(c));
        } else if (c < 0x800) {
            t.bytes.push_back(char(0xC0 | (c >> 6)));
            t.bytes.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            t.bytes.push_back(char(0xE0 | (c >> 12)));
            t.bytes.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            t.bytes.push_back(char(0x80 | (c & 0x3F)));
        } else {
            t.bytes.push_back(char(0xF0 | (c >> 18)));
            t.bytes.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            t.bytes.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            t.bytes.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    t.offsetOf.push_back(int32(t.bytes.size()));
    return t;
}

// The UTF-16 position (relative to the range) of a byte offset.
int32 UnitOf(const Utf8Text& t, int32 byte)
{
    auto it = std::lower_bound(t.offsetOf.begin(), t.offsetOf.end(), byte);
    return int32(it - t.offsetOf.begin());
}

// The leading-edge x (Pango units, from the line's start) of each character
// of one line, as pango_layout_line_index_to_x gives it, keyed by byte
// offset from `fromByte` up to `toByte` (bytes no run holds get the line's
// width, as that call answers). One pass over the line's clusters: that call
// counts characters from the start of the layout's text each time, which
// makes a long paragraph quadratic. Clusters of one character are read off
// the glyph widths; others, right-to-left runs and characters that snap back
// out of their run still go through Pango, so every value is Pango's own.
std::vector<int> LineCaretXs(PangoLayout* layout, PangoLayoutLine* line, const Utf8Text& u,
                             const std::vector<int32>& charOfUnit, int32 fromByte, int32 toByte)
{
    const char* text = pango_layout_get_text(layout);
    int attrCount = 0;
    PangoLogAttr* attrs = const_cast<PangoLogAttr*>(pango_layout_get_log_attrs_readonly(layout, &attrCount));
    auto charOf = [&](int32 byte) { return charOfUnit[size_t(UnitOf(u, byte))]; };
    const int32 lineStart = line->start_index, lineEnd = line->start_index + line->length;
    const int32 first = std::min(fromByte, lineStart), span = std::max(toByte, lineEnd) - first + 1;
    // The character each one snaps back to: a non-cursor position takes the
    // x of the cursor position before it, never of one before the line.
    std::vector<int32> snapped(size_t(span), -1);
    int32 last = lineStart;
    for (int32 b = lineStart, c = charOf(lineStart); b < lineEnd; b = int32(g_utf8_next_char(text + b) - text), ++c) {
        if (b == lineStart || (c < attrCount && attrs[c].is_cursor_position))
            last = b;
        snapped[size_t(b - first)] = last;
    }
    std::vector<int> x(size_t(span), -1);
    std::vector<int> clusterX;
    int width = 0;
    for (GSList* r = line->runs; r; r = r->next) {
        PangoGlyphItem* run = static_cast<PangoGlyphItem*>(r->data);
        PangoItem* item = run->item;
        PangoGlyphString* g = run->glyphs;
        const int32 runStart = item->offset, runEnd = item->offset + item->length;
        const bool ltr = item->analysis.level % 2 == 0;
        // Left to right: the x of each cluster that is one character, by its byte.
        clusterX.assign(size_t(item->length) + 1, -1);
        if (ltr) {
            int at = 0;
            for (int i = 0; i < g->num_glyphs; ++i) {
                const int cluster = g->log_clusters[i];
                if (i == 0 || cluster != g->log_clusters[i - 1]) {
                    int next = item->length;
                    for (int j = i + 1; j < g->num_glyphs; ++j)
                        if (g->log_clusters[j] != cluster) {
                            next = g->log_clusters[j];
                            break;
                        }
                    if (cluster >= 0 && cluster < item->length &&
                        g_utf8_next_char(text + runStart + cluster) - (text + runStart) == next)
                        clusterX[size_t(cluster)] = at;
                }
                at += g->glyphs[i].geometry.width;
            }
        }
        PangoLogAttr* runAttrs = nullptr;
        for (int32 b = runStart; b < runEnd; b = int32(g_utf8_next_char(text + b) - text)) {
            if (b < first || b - first >= span)
                continue;
            const int32 s = snapped[size_t(b - first)] >= 0 ? snapped[size_t(b - first)] : b;
            int value = 0;
            if (ltr && s >= runStart && clusterX[size_t(s - runStart)] >= 0) {
                value = clusterX[size_t(s - runStart)];
            } else {
                if (!runAttrs)
                    runAttrs = attrs + charOf(runStart);
                pango_glyph_string_index_to_x_full(g, const_cast<char*>(text) + runStart, item->length, &item->analysis,
                                                   runAttrs, s - runStart, FALSE, &value);
            }
            x[size_t(b - first)] = width + value;
        }
        width += pango_glyph_string_get_width(g);
    }
    for (int& v : x)
        if (v < 0)
            v = width;
    if (first == fromByte && size_t(toByte - first) + 1 == x.size())
        return x;   // the asked range is the line's: no copy
    return std::vector<int>(x.begin() + (fromByte - first), x.begin() + (toByte - first) + 1);
}

PangoFontDescription* FontOf(const Style& s)
{
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, s.family.c_str());
    std::string st = s.style;
    std::transform(st.begin(), st.end(), st.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    pango_font_description_set_weight(d, st.find("bold") != std::string::npos ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(d, st.find("italic") != std::string::npos || st.find("oblique") != std::string::npos
                                            ? PANGO_STYLE_ITALIC
                                            : PANGO_STYLE_NORMAL);
    pango_font_description_set_absolute_size(d, s.size * PANGO_SCALE);
    return d;
}

// --- Composition --------------------------------------------------------------------

// The lines of the breaking layouts that a composition placed, one per
// composed line, with a reference to each layout they belong to: drawing
// shows these very lines instead of laying each one out again. The layouts
// are never asked for their lines again, so the lines stay as composed.
class KeptLines {
public:
    KeptLines() = default;
    KeptLines(const KeptLines&) = delete;
    KeptLines& operator=(const KeptLines&) = delete;
    KeptLines(KeptLines&& o) noexcept : fLines(std::move(o.fLines)), fLayouts(std::move(o.fLayouts))
    {
        o.fLines.clear();
        o.fLayouts.clear();
    }
    KeptLines& operator=(KeptLines&& o) noexcept
    {
        if (this != &o) {
            Clear();
            fLines.swap(o.fLines);
            fLayouts.swap(o.fLayouts);
        }
        return *this;
    }
    ~KeptLines() { Clear(); }
    void Clear()
    {
        for (PangoLayout* l : fLayouts)
            g_object_unref(l);
        fLayouts.clear();
        fLines.clear();
    }
    void Add(PangoLayoutLine* line) { fLines.push_back(line); }
    void Hold(PangoLayout* layout) { fLayouts.push_back(PANGO_LAYOUT(g_object_ref(layout))); }
    // The nth composed line's, null when not kept.
    PangoLayoutLine* Line(size_t n) const { return n < fLines.size() ? fLines[n] : nullptr; }

private:
    std::vector<PangoLayoutLine*> fLines;
    std::vector<PangoLayout*> fLayouts;
};

class Composer {
public:
    Composer(const std::u16string& text, const std::vector<int32>& runStarts, const std::vector<Style>& styles,
             const std::vector<ColumnArea>& columns, const std::map<int32, ItemBox>& items, KeptLines* keep = nullptr)
        : fText(text), fRunStarts(runStarts), fStyles(styles), fColumns(columns), fItems(items), fKeep(keep)
    {
    }

    Composition Run()
    {
        Composition out;
        const int32 n = int32(fText.size());
        out.textLength = n;
        int32 ps = 0;
        bool done = false;
        while (!done) {
            int32 pe = ps;
            while (pe < n && fText[size_t(pe)] != u'\r' && fText[size_t(pe)] != u'\n')
                ++pe;
            const bool last = pe >= n;
            // [ps, pe) composes; the separator (or the closing character) joins the last line.
            if (!Paragraph(ps, pe, &out))
                break;
            out.lastComposed = pe + 1;
            if (last)
                done = true;
            ps = pe + 1;
        }
        JustifyVertically(&out);
        for (const ColumnArea& c : fColumns)
            out.columns.emplace(c.column, Composition::Range{out.lastComposed, 0});
        std::map<UID, bool> seen;
        for (const ComposedLine& l : out.lines) {
            auto& r = out.columns[l.column];
            if (!seen[l.column]) {
                seen[l.column] = true;
                r = Composition::Range{l.textStart, 0};
            }
            r.span = l.textStart + l.textSpan - r.start;
        }
        return out;
    }

    // Draws one composed line with cr's user space in spread coordinates;
    // `area` is its column's, null for a line on a path, which goes along
    // `path` (already in cr's space) glyph cluster by cluster.
    void DrawLine(cairo_t* cr, const ComposedLine& l, const std::vector<PMReal>& carets, const ColumnArea* area,
                  const PMPath* path, PangoLayoutLine* kept = nullptr) const
    {
        int32 end = l.textStart + l.textSpan;
        while (end > l.textStart && end <= int32(fText.size()) &&
               (end == int32(fText.size()) || fText[size_t(end - 1)] == u'\r' || fText[size_t(end - 1)] == u'\n'))
            --end;
        end = std::min(end, int32(fText.size()));
        if (end <= l.textStart)
            return;
        const Style& first = StyleAt(l.textStart);
        if (!path) {
            PangoLayoutLine* line = kept;
            PangoLayout* layout = kept ? nullptr : LineLayout(l.textStart, end, area, &line);
            cairo_save(cr);
            cairo_translate(cr, l.x, l.y);
            cairo_scale(cr, first.xscale, 1);
            // The context is brought to cr's state as when each line had a
            // layout of its own (it is the composer's one context).
            pango_cairo_update_context(cr, layout ? pango_layout_get_context(layout) : Context());
            pango_cairo_show_layout_line(cr, line);
            cairo_restore(cr);
            if (layout)
                g_object_unref(layout);
            return;
        }
        for (int32 k = l.textStart; k < end; ++k) {
            if (fText[size_t(k)] == u' ' || size_t(k - l.textStart) >= carets.size())
                continue;
            PMReal along = l.x + carets[size_t(k - l.textStart)];
            PMPoint at;
            PMReal angle = 0;
            if (!PointOnPath(*path, along, &at, &angle))
                break;
            PangoLayoutLine* line = nullptr;
            PangoLayout* layout = LineLayout(k, k + 1, nullptr, &line);
            cairo_save(cr);
            cairo_translate(cr, at.X(), at.Y());
            cairo_rotate(cr, angle);
            cairo_scale(cr, StyleAt(k).xscale, 1);
            pango_cairo_update_context(cr, pango_layout_get_context(layout));
            pango_cairo_show_layout_line(cr, line);
            cairo_restore(cr);
            g_object_unref(layout);
        }
    }

private:
    // A layout of the text [start, end) (its UTF-8 in u) with its attributes.
    PangoLayout* TextLayout(PangoContext* context, int32 start, int32 end, const Utf8Text& u) const
    {
        PangoLayout* layout = pango_layout_new(context);
        pango_layout_set_text(layout, u.bytes.c_str(), int(u.bytes.size()));
        PangoAttrList* attrs = Attributes(start, end, u);
        pango_layout_set_attributes(layout, attrs);
        pango_attr_list_unref(attrs);
        PangoFontDescription* d = FontOf(StyleAt(start));
        pango_layout_set_font_description(layout, d);
        pango_font_description_free(d);
        return layout;
    }

    // A layout of [start, end) on one line; justified over the area's width
    // when its paragraph is justified and the line is not its last.
    PangoLayout* LineLayout(int32 start, int32 end, const ColumnArea* area, PangoLayoutLine** line) const
    {
        const Utf8Text u = ToUtf8(fText, start, end);
        PangoLayout* layout = TextLayout(Context(), start, end, u);
        const Style& s = StyleAt(start);
        const bool justified = s.alignment >= TextAttrValues::kJustifyFull && s.alignment <= TextAttrValues::kJustifyRight;
        const bool paragraphEnds = end >= int32(fText.size()) || fText[size_t(end)] == u'\r' || fText[size_t(end)] == u'\n';
        if (area && justified && (!paragraphEnds || s.alignment == TextAttrValues::kJustifyFull)) {
            pango_layout_set_width(layout, int(std::floor(area->area.Width() / s.xscale * PANGO_SCALE)));
            pango_layout_set_justify(layout, TRUE);
            pango_layout_set_justify_last_line(layout, TRUE);
        }
        *line = pango_layout_get_line_readonly(layout, 0);
        return layout;
    }

    static bool PointOnPath(const PMPath& p, PMReal along, PMPoint* at, PMReal* angle)
    {
        const size_t n = p.points.size();
        for (size_t i = 1; i <= n; ++i) {
            if (i == n && (!p.closed || n < 3))
                break;
            const PMPoint& a = p.points[i - 1];
            const PMPoint& b = p.points[i % n];
            const PMReal len = std::hypot(b.X() - a.X(), b.Y() - a.Y());
            if (len > 0 && along <= len) {
                const PMReal t = std::max<PMReal>(0, along) / len;
                *at = PMPoint(a.X() + (b.X() - a.X()) * t, a.Y() + (b.Y() - a.Y()) * t);
                *angle = std::atan2(b.Y() - a.Y(), b.X() - a.X());
                return true;
            }
            along -= len;
        }
        return false;
    }

    const Style& StyleAt(int32 pos) const
    {
        auto it = std::upper_bound(fRunStarts.begin(), fRunStarts.end(), pos);
        const size_t i = it == fRunStarts.begin() ? 0 : size_t(it - fRunStarts.begin() - 1);
        return fStyles[std::min(i, fStyles.size() - 1)];
    }

    PangoAttrList* Attributes(int32 start, int32 end, const Utf8Text& u) const
    {
        PangoAttrList* list = pango_attr_list_new();
        // From the run in force at start: a window of a long story need not walk them all.
        const auto from = std::upper_bound(fRunStarts.begin(), fRunStarts.end(), start);
        for (size_t r = from == fRunStarts.begin() ? 0 : size_t(from - fRunStarts.begin() - 1);
             r < fRunStarts.size() && fRunStarts[r] < end; ++r) {
            const int32 rs = std::max(fRunStarts[r], start);
            const int32 re = std::min(r + 1 < fRunStarts.size() ? fRunStarts[r + 1] : end, end);
            if (rs >= re)
                continue;
            const Style& s = fStyles[r];
            const guint b0 = guint(u.offsetOf[size_t(rs - start)]);
            const guint b1 = guint(u.offsetOf[size_t(re - start)]);
            PangoFontDescription* d = FontOf(s);
            PangoAttribute* fa = pango_attr_font_desc_new(d);
            pango_font_description_free(d);
            fa->start_index = b0;
            fa->end_index = b1;
            pango_attr_list_insert(list, fa);
            auto add = [&](PangoAttribute* a) {
                a->start_index = b0;
                a->end_index = b1;
                pango_attr_list_insert(list, a);
            };
            // Kerning is extra room after the character; tracking after each.
            const PMReal spacing = s.tracking + s.kerning;
            if (spacing != 0)
                add(pango_attr_letter_spacing_new(int(std::lround(spacing / 1000 * s.size * PANGO_SCALE))));
            add(pango_attr_foreground_new(guint16(std::lround(s.rgb[0] * 65535)), guint16(std::lround(s.rgb[1] * 65535)),
                                          guint16(std::lround(s.rgb[2] * 65535))));
            if (s.underline)
                add(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
            if (s.strike)
                add(pango_attr_strikethrough_new(TRUE));
            if (s.shift != 0)
                add(pango_attr_rise_new(int(std::lround(s.shift * PANGO_SCALE))));
            if (s.position == TextAttrValues::kSuperscript || s.position == TextAttrValues::kSubscript) {
                const bool super = s.position == TextAttrValues::kSuperscript;
                add(pango_attr_font_scale_new(super ? PANGO_FONT_SCALE_SUPERSCRIPT : PANGO_FONT_SCALE_SUBSCRIPT));
                add(pango_attr_baseline_shift_new(super ? PANGO_BASELINE_SHIFT_SUPERSCRIPT : PANGO_BASELINE_SHIFT_SUBSCRIPT));
            }
            if (s.caps == TextAttrValues::kAllCaps)
                add(pango_attr_text_transform_new(PANGO_TEXT_TRANSFORM_UPPERCASE));
            else if (s.caps == TextAttrValues::kSmallCaps)
                add(pango_attr_variant_new(PANGO_VARIANT_SMALL_CAPS));
        }
        for (auto it = fItems.lower_bound(start); it != fItems.end() && it->first < end; ++it) {
            const PangoRectangle box{0, -int(std::lround(it->second.height * PANGO_SCALE)),
                                     int(std::lround(it->second.width * PANGO_SCALE)),
                                     int(std::lround(it->second.height * PANGO_SCALE))};
            PangoAttribute* shape = pango_attr_shape_new(&box, &box);
            shape->start_index = guint(u.offsetOf[size_t(it->first - start)]);
            shape->end_index = guint(u.offsetOf[size_t(it->first - start + 1)]);
            pango_attr_list_insert(list, shape);
        }
        return list;
    }

    // A layout of [start, end) broken into lines at the area's width, in
    // the direction given (neutral: taken from the text).
    PangoLayout* BreakingLayout(int32 start, int32 end, const Utf8Text& u, const PMRect& area, PMReal xscale,
                                bool justified, int32 align, PangoDirection direction) const
    {
        PangoLayout* layout =
            TextLayout(direction == PANGO_DIRECTION_RTL ? RightToLeftContext() : Context(), start, end, u);
        if (direction != PANGO_DIRECTION_NEUTRAL)
            pango_layout_set_auto_dir(layout, FALSE);
        pango_layout_set_width(layout, int(std::floor(area.Width() / xscale * PANGO_SCALE)));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        if (justified) {
            pango_layout_set_justify(layout, TRUE);
            pango_layout_set_justify_last_line(layout, align == TextAttrValues::kJustifyFull);
        }
        return layout;
    }

    // Composes [ps, pe); false when it ran out of columns (the rest is overset).
    bool Paragraph(int32 ps, int32 pe, Composition* out)
    {
        const Style& first = StyleAt(ps);
        const PMReal xscale = first.xscale;
        const PMReal before = first.spaceBefore;
        const PMReal after = StyleAt(std::max(ps, pe - 1)).spaceAfter;
        const int32 align = first.alignment;
        const bool justified = align >= TextAttrValues::kJustifyFull && align <= TextAttrValues::kJustifyRight;
        int32 cur = ps;
        bool firstLine = true;
        PangoDirection carried = PANGO_DIRECTION_NEUTRAL;   // of the window before, in this column
        while (true) {
            if (fCol >= fColumns.size())
                return false;
            const PMRect& area = fColumns[fCol].area;
            if (area.Width() <= 0 || area.Height() <= 0 || (fColumns[fCol].singleLine && !fFirstInColumn)) {
                NextColumn();
                continue;
            }
            // Break what is left of the paragraph at this column's width, a
            // window of it at a time (see kLayoutWindow).
            int32 we = pe;
            PangoLayout* layout = nullptr;
            Utf8Text u;
            int32 count = 0;
            for (int32 window = kLayoutWindow;; window = window > (pe - cur) / 2 ? pe - cur : window * 2) {
                we = pe - cur > window ? cur + window : pe;
                if (we < pe && we > cur + 1 && IsLowSurrogate(fText[size_t(we)]))
                    --we;   // never between the halves of a pair
                if (layout)
                    g_object_unref(layout);
                u = ToUtf8(fText, cur, we);
                layout = BreakingLayout(cur, we, u, area, xscale, justified, align, carried);
                count = pango_layout_get_line_count(layout);
                if (we == pe || count > kWindowSpareLines)
                    break;
            }
            const bool paragraphEnds = we == pe;
            // The lines of this window that are the paragraph's: a window's
            // last lines end where the window was cut, not where they break.
            const int32 usable = paragraphEnds ? count : count - kWindowSpareLines;
            // The layout's character index of each UTF-16 position (a low
            // surrogate shares its high half's).
            std::vector<int32> charOfUnit(u.offsetOf.size());
            for (size_t k = 0, c = 0; k < charOfUnit.size(); ++k) {
                if (k > 0 && u.offsetOf[k] != u.offsetOf[k - 1])
                    ++c;
                charOfUnit[k] = int32(c);
            }
            bool moved = false;
            bool kept = false;
            const int32 base = cur;   // the layout's text starts here
            GSList* lines = pango_layout_get_lines_readonly(layout);
            for (int32 i = 0; i < usable; ++i, lines = lines->next) {
                PangoLayoutLine* line = static_cast<PangoLayoutLine*>(lines->data);
                const bool lastLine = paragraphEnds && i + 1 == count;
                const int32 ls = base + std::min(UnitOf(u, line->start_index), we - base);
                const int32 le = lastLine ? pe : base + std::min(UnitOf(u, line->start_index + line->length), we - base);
                PangoRectangle logical;
                pango_layout_line_get_extents(line, nullptr, &logical);
                const PMReal ascent = std::max<PMReal>(0, -PMReal(logical.y) / PANGO_SCALE);
                const PMReal descent = std::max<PMReal>(0, PMReal(logical.y + logical.height) / PANGO_SCALE);
                PMReal lead = StyleAt(ls).Leading();
                for (int32 k = ls; k < le; ++k)
                    lead = std::max(lead, StyleAt(k).Leading());
                const PMReal baseline = fFirstInColumn ? area.top + ascent
                                                       : fBaseline + fPendingAfter + (firstLine ? before : 0) + lead;
                if (baseline + descent > area.bottom + 1e-6) {
                    NextColumn();
                    moved = true;
                    break;
                }
                if (fColumns[fCol].singleLine && i > 0) {
                    NextColumn();   // a text path holds one line
                    moved = true;
                    break;
                }
                ComposedLine cl;
                cl.textStart = ls;
                cl.textSpan = le - ls + (lastLine ? 1 : 0);   // the separator or closing character
                cl.column = fColumns[fCol].column;
                cl.columnIndex = fColumns[fCol].index;
                cl.x = area.left;
                cl.y = baseline;
                cl.width = PMReal(logical.width) / PANGO_SCALE * xscale;
                const PMReal room = std::max<PMReal>(0, area.Width() - cl.width);
                const int32 lineAlign = !justified || !lastLine ? align
                                        : align == TextAttrValues::kJustifyCenter ? TextAttrValues::kCenter
                                        : align == TextAttrValues::kJustifyRight  ? TextAttrValues::kRight
                                                                                  : TextAttrValues::kLeft;
                if (lineAlign == TextAttrValues::kCenter)
                    cl.x += room / 2;
                else if (lineAlign == TextAttrValues::kRight)
                    cl.x += room;
                cl.ascent = ascent;
                cl.descent = descent;
                std::vector<PMReal> carets;
                carets.reserve(size_t(le - ls) + 2);
                const int32 fromByte = u.offsetOf[size_t(ls - base)];
                const std::vector<int> xs = LineCaretXs(layout, line, u, charOfUnit, fromByte, u.offsetOf[size_t(le - base)]);
                for (int32 k = ls; k <= le; ++k) {
                    const int x = k == le ? logical.width : xs[size_t(u.offsetOf[size_t(k - base)] - fromByte)];
                    carets.push_back(PMReal(x) / PANGO_SCALE * xscale);
                }
                if (lastLine)
                    carets.push_back(carets.back());   // after the separator
                out->lines.push_back(cl);
                out->carets.push_back(std::move(carets));
                if (fKeep) {
                    fKeep->Add(line);
                    kept = true;
                }
                out->lastComposed = le;
                fBaseline = baseline;
                fFirstInColumn = false;
                fPendingAfter = 0;
                firstLine = false;
                cur = le;
            }
            carried = PANGO_DIRECTION_NEUTRAL;
            if (!moved && !paragraphEnds && usable > 0)
                carried = PangoDirection(
                    static_cast<PangoLayoutLine*>(g_slist_nth_data(pango_layout_get_lines_readonly(layout), guint(usable - 1)))
                        ->resolved_dir);
            if (kept)
                fKeep->Hold(layout);
            g_object_unref(layout);
            if (!moved && paragraphEnds) {
                fPendingAfter = after;
                return true;
            }
        }
    }

    // Centre and bottom move each column's lines down by half or all of the
    // height below its last line; breaking is untouched, so what fits and
    // overset stay those of top justification.
    void JustifyVertically(Composition* out) const
    {
        for (const ColumnArea& c : fColumns) {
            if (c.singleLine || c.justification == ITextFrameOptions::kTopAlign)
                continue;
            PMReal bottom = c.area.top;
            bool any = false;
            for (const ComposedLine& l : out->lines)
                if (l.column == c.column && l.columnIndex == c.index) {
                    bottom = std::max(bottom, l.y + l.descent);
                    any = true;
                }
            const PMReal room = std::max<PMReal>(0, c.area.bottom - bottom);
            if (!any || room <= 0)
                continue;
            const PMReal dy = c.justification == ITextFrameOptions::kCenterAlign ? room / 2 : room;
            for (ComposedLine& l : out->lines)
                if (l.column == c.column && l.columnIndex == c.index)
                    l.y += dy;
        }
    }

    void NextColumn()
    {
        ++fCol;
        fFirstInColumn = true;
        fPendingAfter = 0;
    }

    const std::u16string& fText;
    const std::vector<int32>& fRunStarts;
    const std::vector<Style>& fStyles;
    const std::vector<ColumnArea>& fColumns;
    const std::map<int32, ItemBox>& fItems;
    KeptLines* fKeep;
    size_t fCol = 0;
    bool fFirstInColumn = true;
    PMReal fBaseline = 0;
    PMReal fPendingAfter = 0;
};

// What a composition was made of and came to, its columns named by their
// place in the story's list of columns (ColumnArea::column,
// ComposedLine::column and the keys of Composition::columns): stories of the
// same inputs in frames of the same bounds share one. A job gives every
// record new stories in new frames, with the same template text and, often,
// the same data as a record before.
struct Composed {
    std::string signature;
    std::u16string text;
    std::vector<int32> runStarts;
    std::vector<Style> styles;
    std::vector<ColumnArea> areas;
    std::map<int32, ItemBox> items;
    Composition composition;
    // The lines of the latest compositions only (see KeepLinesOf).
    mutable KeptLines kept;
    mutable uint64 serial = 0;
};

struct CacheEntry {
    std::shared_ptr<const Composed> made;
    std::vector<UID> columns;   // the story's column items, by place
    Composition composition;    // made's, in these columns
    // The database (its serial and change count) and the fonts when the
    // signature was last found to be the story's: while none of them moved,
    // it still is.
    uint64 checkedDB = 0, checkedChanges = 0, checkedFonts = ~0ull;
    bool Is(const std::string& signature, const std::vector<UID>& columnItems) const
    {
        return made && made->signature == signature && columns == columnItems;
    }
};
// See FontsVersion.
uint64 gFontsVersion = 0;

std::map<std::pair<IDataBase*, UID>, CacheEntry>& Cache()
{
    static std::map<std::pair<IDataBase*, UID>, CacheEntry> cache;
    return cache;
}

// The latest used compositions by signature, the latest first; bounded in
// count and in characters, so that a job of any length holds no more.
class SharedCompositions {
public:
    std::shared_ptr<const Composed> Find(const std::string& signature)
    {
        auto it = fBySignature.find(signature);
        if (it == fBySignature.end())
            return nullptr;
        fOrder.splice(fOrder.begin(), fOrder, it->second);
        return *it->second;
    }
    void Add(std::shared_ptr<const Composed> made)
    {
        fCharacters += made->text.size();
        fOrder.push_front(std::move(made));
        fBySignature[fOrder.front()->signature] = fOrder.begin();
        while (fOrder.size() > kCount || (fCharacters > kCharacters && fOrder.size() > 1)) {
            fCharacters -= fOrder.back()->text.size();
            fBySignature.erase(fOrder.back()->signature);
            fOrder.pop_back();
        }
    }
    void Clear()
    {
        fBySignature.clear();
        fOrder.clear();
        fCharacters = 0;
    }

private:
    static constexpr size_t kCount = 512;
    static constexpr size_t kCharacters = size_t(1) << 20;
    std::list<std::shared_ptr<const Composed>> fOrder;
    // Keys view the signatures of the compositions in fOrder.
    std::unordered_map<std::string_view, std::list<std::shared_ptr<const Composed>>::iterator> fBySignature;
    size_t fCharacters = 0;
};

SharedCompositions& Shared()
{
    static SharedCompositions shared;
    return shared;
}

// Only the latest composed or drawn compositions keep their lines (a story
// is drawn soon after it is composed, and one drawn is drawn again when a
// later record has it), as many as hold so many characters at most: the
// layouts of every story of a long document would take far more memory than
// their compositions.
constexpr size_t kCompositionsKeepingLines = 512;
constexpr size_t kCharactersKeepingLines = size_t(1) << 16;

void KeepLinesOf(const std::shared_ptr<const Composed>& made)
{
    struct Kept {
        std::weak_ptr<const Composed> made;
        uint64 serial;
        size_t characters;
    };
    static std::deque<Kept> latest;
    static uint64 serial = 0;
    static size_t characters = 0;   // of every entry, also those kept again since
    if (made->serial == serial && serial != 0)
        return;   // the latest already
    made->serial = ++serial;
    latest.push_back(Kept{made, made->serial, made->text.size()});
    characters += made->text.size();
    while (latest.size() > kCompositionsKeepingLines || (characters > kCharactersKeepingLines && latest.size() > 1)) {
        if (auto old = latest.front().made.lock(); old && old->serial == latest.front().serial)
            old->kept.Clear();
        characters -= latest.front().characters;
        latest.pop_front();
    }
}

// Gives each area its column's place among the story's columns; answers the
// column items by place.
std::vector<UID> PlaceColumns(std::vector<ColumnArea>* areas)
{
    std::vector<UID> columns;
    for (ColumnArea& a : *areas) {
        if (columns.empty() || columns.back() != a.column)
            columns.push_back(a.column);
        a.column = UID(columns.size() - 1);
    }
    return columns;
}

// A composition by places, in the story's column items.
Composition InColumns(const Composition& byPlace, const std::vector<UID>& columns)
{
    Composition c = byPlace;
    for (ComposedLine& l : c.lines)
        l.column = columns[l.column];
    c.columns.clear();
    for (const auto& [place, range] : byPlace.columns)
        c.columns.emplace(columns[place], range);
    return c;
}

}  // namespace

namespace host::text {

namespace {
// Composes the story when `checkOnly` is false; otherwise composes nothing
// and answers through *current whether the kept composition is the story's.
const Composition* ComposeOrCheck(IDataBase* db, UID story, bool checkOnly, bool* current);
}  // namespace

const Composition* Compose(IDataBase* db, UID story) { return ComposeOrCheck(db, story, false, nullptr); }

bool IsComposed(IDataBase* db, UID story)
{
    bool current = false;
    ComposeOrCheck(db, story, true, &current);
    return current;
}

namespace {
// The areas of one column item (or text path) of a story, with what they
// are made of appended to the signature (not the item: stories in other
// frames of the same bounds and settings compose alike).
void AddColumnAreas(IDataBase* db, UID col, std::string* sig, std::vector<ColumnArea>* areas)
{
    if (db->GetClass(col) == kTOPFrameBoss) {
        InterfacePtr<IPathTextData> path(db, col, IID_IPATHTEXTDATA);
        const PMReal length = path ? host::text::PathLength(db, path->GetSplineUID()) : 0;
        sig->push_back('P');
        AppendValue(*sig, length);
        areas->push_back(ColumnArea{col, 0, PMRect(0, 0, length, 1e6), true});
        return;
    }
    InterfacePtr<IGeometry> g(db, col, IID_IGEOMETRY);
    if (!g)
        return;
    const PMRect b = g->GetBounds();
    int32 count = 1;
    PMReal gutter = 12;
    PMRect insets(0, 0, 0, 0);
    int32 justification = ITextFrameOptions::kTopAlign;
    if (InterfacePtr<ITextFrameOptions> o{db, col, IID_ITEXTFRAMEOPTIONS}) {
        count = std::clamp(o->GetColumnCount(), 1, 40);
        gutter = std::max<PMReal>(0, o->GetGutter());
        insets = o->GetInsets();
        justification = o->GetVerticalJustification();
    }
    sig->push_back('F');
    for (PMReal v : {b.left, b.top, b.right, b.bottom, gutter, insets.left, insets.top, insets.right, insets.bottom})
        AppendValue(*sig, v);
    AppendValue(*sig, count);
    AppendValue(*sig, justification);
    const PMRect inner(b.left + insets.left, b.top + insets.top, b.right - insets.right, b.bottom - insets.bottom);
    const PMReal w = (inner.Width() - (count - 1) * gutter) / count;
    for (int32 k = 0; k < count; ++k) {
        const PMReal left = inner.left + k * (w + gutter);
        areas->push_back(ColumnArea{col, k, PMRect(left, inner.top, left + w, inner.bottom), false, justification});
    }
}

// The cell whose text the story is; kInvalidUID for any other story. Cells
// keep their story for life, so a found cell is kept.
UID CellOfStory(IDataBase* db, UID story)
{
    static std::map<std::pair<IDataBase*, UID>, UID> found;
    const auto key = std::make_pair(db, story);
    if (auto it = found.find(key); it != found.end()) {
        InterfacePtr<ITableCell> cell(db->IsValidUID(it->second) && db->GetClass(it->second) == kTableCellBoss
                                          ? db
                                          : nullptr,
                                      it->second, IID_ITABLECELL);
        if (cell && cell->GetTextStoryUID() == story)
            return it->second;
        found.erase(it);
    }
    auto* hdb = dynamic_cast<host::Database*>(db);
    if (!hdb)
        return kInvalidUID;
    for (UID uid : hdb->UIDs()) {
        if (hdb->GetClass(uid) != kTableCellBoss)
            continue;
        InterfacePtr<ITableCell> cell(db, uid, IID_ITABLECELL);
        if (cell && cell->GetTextStoryUID() == story) {
            if (found.size() > 4096)
                found.clear();
            found[key] = uid;
            return uid;
        }
    }
    return kInvalidUID;
}

// A cell's room: its share of the grid laid over the first column area of
// the frames that show its table's story.
void AddCellArea(IDataBase* db, UID story, std::string* sig, std::vector<ColumnArea>* areas)
{
    const UID cellUID = CellOfStory(db, story);
    if (cellUID == kInvalidUID)
        return;
    InterfacePtr<ITableCell> cell(db, cellUID, IID_ITABLECELL);
    InterfacePtr<ITableModel> table(db, cell->GetTableUID(), IID_ITABLEMODEL);
    InterfacePtr<ITextModel> holder(db, table ? table->GetStoryUID() : kInvalidUID, IID_ITEXTMODEL);
    const int32 rows = table ? table->GetBodyRowCount() : 0, columns = table ? table->GetColumnCount() : 0;
    if (!holder || holder->GetColumnCount() == 0 || rows <= 0 || columns <= 0)
        return;
    std::vector<ColumnArea> frame;
    AddColumnAreas(db, holder->GetNthColumnUID(0), sig, &frame);
    if (frame.empty() || frame.front().singleLine)
        return;
    const int32 row = cell->GetRow(), column = cell->GetColumn();
    int32 rowSpan = 1, columnSpan = 1;
    while (row + rowSpan < rows && table->GetCellUID(row + rowSpan, column) == cellUID)
        ++rowSpan;
    while (column + columnSpan < columns && table->GetCellUID(row, column + columnSpan) == cellUID)
        ++columnSpan;
    const PMRect& grid = frame.front().area;
    const PMReal w = grid.Width() / columns, h = grid.Height() / rows;
    const PMRect area(grid.left + column * w, grid.top + row * h, grid.left + (column + columnSpan) * w,
                      grid.top + (row + rowSpan) * h);
    sig->push_back('C');
    for (int32 v : {rows, columns, row, column, rowSpan, columnSpan})
        AppendValue(*sig, v);
    areas->push_back(ColumnArea{cellUID, 0, area});
}

const Composition* ComposeOrCheck(IDataBase* db, UID story, bool checkOnly, bool* current)
{
    if (!db || !db->IsValidUID(story) || db->GetClass(story) != kTextStoryBoss)
        return nullptr;
    InterfacePtr<ITextModel> m(db, story, IID_ITEXTMODEL);
    if (!m)
        return nullptr;
    auto& cache = Cache();
    const auto key = std::make_pair(db, story);
    auto* hdb = dynamic_cast<host::Database*>(db);
    auto it = cache.find(key);
    auto unchanged = [&](const CacheEntry& e) {
        return hdb && e.checkedDB == hdb->Serial() && e.checkedChanges == hdb->ChangeCount() &&
               e.checkedFonts == gFontsVersion;
    };
    auto checked = [&](CacheEntry& e) {
        if (hdb) {
            e.checkedDB = hdb->Serial();
            e.checkedChanges = hdb->ChangeCount();
            e.checkedFonts = gFontsVersion;
        }
    };
    if (it != cache.end() && unchanged(it->second)) {
        if (checkOnly) {
            *current = true;
            return nullptr;
        }
        return &it->second.composition;
    }
    const std::u16string text = m->GetText(0, m->TotalLength() - 1);
    // Every part of the signature says its length: the signatures of two
    // stories are equal only when their inputs are.
    std::string sig;
    AppendValue(sig, gFontsVersion);
    AppendValue(sig, uint64(text.size()));
    AppendBytes(sig, text.data(), text.size() * sizeof(char16_t));
    // Segments where neither strand's run changes, with what is in force there.
    std::vector<int32> runStarts;
    // What is in force in each segment, in the story's runs and the styles
    // below (neither changes during the call): segment k's attributes are
    // inForce[segmentEnds[k - 1] .. segmentEnds[k]).
    std::vector<const TextAttribute*> inForce;
    std::vector<size_t> segmentEnds;
    // The runs of a story mostly share their styles, swatches and families:
    // each is looked up once.
    const ClassID strands[2] = {kParaAttrStrandBoss, kCharAttrStrandBoss};
    const UID roots[2] = {host::text::RootStyle(db, strands[0]), host::text::RootStyle(db, strands[1])};
    std::map<UID, host::text::AttributeMap> styleAttributes;
    struct Named {
        uint32 cls;
        const std::vector<uchar>* data;
        std::string what;
    };
    std::vector<Named> named;
    // One segment's attributes as they are given, later ones over earlier
    // ones of their class.
    std::vector<std::pair<uint32, const TextAttribute*>> given;
    const int32 total = m->TotalLength();
    for (int32 pos = 0; pos < total;) {
        int32 cs = 0, cl = 0, ps = 0, pl = 0;
        m->GetStrandRunRange(kCharAttrStrandBoss, pos, &cs, &cl);
        m->GetStrandRunRange(kParaAttrStrandBoss, pos, &ps, &pl);
        const int32 end = std::max(pos + 1, std::min(cs + cl, ps + pl));
        given.clear();
        for (int k = 0; k < 2; ++k) {
            const TextRun& run = m->GetStrandRun(strands[k], m->GetStrandRunIndexAt(strands[k], pos));
            const UID style = run.style != kInvalidUID ? run.style : roots[k];
            auto [resolved, fresh] = styleAttributes.try_emplace(style);
            if (fresh)
                host::text::AddStyleAttributes(db, style, &resolved->second);
            for (const auto& [cls, a] : resolved->second)
                given.emplace_back(cls, &a);
            for (const TextAttribute& a : run.attributes)
                given.emplace_back(a.cls.v, &a);
        }
        // By class, the last given of each.
        std::stable_sort(given.begin(), given.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        const size_t first = inForce.size();
        for (size_t i = 0; i < given.size(); ++i)
            if (i + 1 == given.size() || given[i + 1].first != given[i].first)
                inForce.push_back(given[i].second);
        AppendValue(sig, end - pos);
        AppendValue(sig, uint32(inForce.size() - first));
        for (size_t i = first; i < inForce.size(); ++i) {
            const TextAttribute& a = *inForce[i];
            AppendValue(sig, a.cls.v);
            AppendValue(sig, uint32(a.data.size()));
            AppendBytes(sig, a.data.data(), a.data.size());
            // Swatches and font families are named by UID: what they are counts too.
            if (a.cls == kTextAttrColorBoss || a.cls == kTextAttrFontFamilyBoss) {
                auto what = std::find_if(named.begin(), named.end(),
                                         [&](const Named& n) { return n.cls == a.cls.v && *n.data == a.data; });
                if (what == named.end()) {
                    Named n{a.cls.v, &a.data, {}};
                    const TextAttribute* one = &a;
                    const Style st = StyleOf(db, std::span(&one, 1));
                    AppendValue(n.what, uint32(st.family.size()));
                    AppendBytes(n.what, st.family.data(), st.family.size());
                    for (PMReal v : st.rgb)
                        AppendValue(n.what, v);
                    what = named.insert(named.end(), std::move(n));
                }
                sig += what->what;
            }
        }
        runStarts.push_back(pos);
        segmentEnds.push_back(inForce.size());
        pos = end;
    }
    // The room of owned items in their lines.
    std::map<int32, ItemBox> items;
    sig.push_back('I');
    AppendValue(sig, m->GetOwnedItemCount());
    for (int32 i = 0; i < m->GetOwnedItemCount(); ++i) {
        const OwnedItem o = m->GetNthOwnedItem(i);
        InterfacePtr<IOwnedItemHolder> holder(db, o.holder, IID_IOWNEDITEMHOLDER);
        InterfacePtr<IGeometry> g(db, holder ? holder->GetItemUID() : kInvalidUID, IID_IGEOMETRY);
        ItemBox box;
        if (g && !holder->IsAnchored())
            box = ItemBox{std::max<PMReal>(0, g->GetBounds().Width()), std::max<PMReal>(0, g->GetBounds().Height())};
        items[o.index] = box;
        AppendValue(sig, o.index);
        AppendValue(sig, box.width);
        AppendValue(sig, box.height);
    }
    std::vector<ColumnArea> areas;
    for (int32 c = 0; c < m->GetColumnCount(); ++c)
        AddColumnAreas(db, m->GetNthColumnUID(c), &sig, &areas);
    if (m->GetColumnCount() == 0)
        AddCellArea(db, story, &sig, &areas);
    const std::vector<UID> columns = PlaceColumns(&areas);
    if (checkOnly) {
        *current = it != cache.end() && it->second.Is(sig, columns);
        if (*current)
            checked(it->second);
        return nullptr;
    }
    if (it != cache.end() && it->second.Is(sig, columns)) {
        checked(it->second);
        return &it->second.composition;
    }
    std::shared_ptr<const Composed> made = Shared().Find(sig);
    if (!made) {
        auto fresh = std::make_shared<Composed>();
        fresh->signature = std::move(sig);
        fresh->text = text;
        fresh->runStarts = std::move(runStarts);
        fresh->styles.reserve(segmentEnds.size());
        for (size_t k = 0; k < segmentEnds.size(); ++k) {
            const size_t from = k == 0 ? 0 : segmentEnds[k - 1];
            fresh->styles.push_back(StyleOf(db, std::span(inForce.data() + from, segmentEnds[k] - from)));
        }
        if (fresh->styles.empty()) {
            fresh->styles.emplace_back();
            fresh->runStarts.assign(1, 0);
        }
        fresh->areas = std::move(areas);
        fresh->items = std::move(items);
        Composer composer(fresh->text, fresh->runStarts, fresh->styles, fresh->areas, fresh->items, &fresh->kept);
        fresh->composition = composer.Run();
        made = std::move(fresh);
        Shared().Add(made);
        KeepLinesOf(made);
    }
    if (cache.size() > 4096)
        cache.clear();
    CacheEntry& e = cache[key];
    e.made = made;
    e.columns = columns;
    e.composition = InColumns(made->composition, columns);
    checked(e);
    return &e.composition;
}
}  // namespace

void DrawColumnText(cairo_t* cr, IDataBase* db, UID story, UID column, const PMPath* path)
{
    const Composition* c = Compose(db, story);
    if (!c || !cr)
        return;
    auto it = Cache().find(std::make_pair(db, story));
    if (it == Cache().end() || &it->second.composition != c)
        return;
    const CacheEntry& e = it->second;
    const Composed& made = *e.made;
    // A line laid out alone can draw otherwise than in its paragraph (the
    // space a line wraps after), so a composition whose lines were dropped
    // composes again for them: what is drawn never depends on what was kept.
    if (!path && !c->lines.empty() && !made.kept.Line(0)) {
        Composer again(made.text, made.runStarts, made.styles, made.areas, made.items, &made.kept);
        again.Run();
    }
    KeepLinesOf(e.made);
    Composer composer(made.text, made.runStarts, made.styles, made.areas, made.items);
    for (size_t i = 0; i < c->lines.size(); ++i) {
        const ComposedLine& l = c->lines[i];
        if (l.column != column)
            continue;
        const ColumnArea* area = nullptr;
        for (const ColumnArea& a : made.areas)
            if (e.columns[a.column] == l.column && a.index == l.columnIndex)
                area = &a;
        composer.DrawLine(cr, l, c->carets[i], path ? nullptr : area, path, made.kept.Line(i));
    }
}

namespace {
std::atomic<bool> gPopplerHoldsFonts{false};
}  // namespace

void NoteFontsHeldByPoppler() { gPopplerHoldsFonts.store(true); }

uint64 FontsVersion() { return gFontsVersion; }

void ReleaseFonts()
{
    ++gFontsVersion;
    Cache().clear();
    Shared().Clear();
    if (PangoContext*& rtl = RightToLeftContextSlot()) {
        g_object_unref(rtl);
        rtl = nullptr;
    }
    PangoContext*& ctx = ContextSlot();
    if (!ctx)
        return;
    g_object_unref(ctx);
    ctx = nullptr;
    // Pango matches fonts on worker threads whose tasks hold the font map:
    // the last of them can drop it a moment after this unref. The map and its
    // fonts must be finalized before cairo's and fontconfig's caches are
    // reset, or those assert.
    for (int i = 0; i < 2000 && !FontMapFinalized(); ++i)
        g_usleep(1000);
    if (!FontMapFinalized())
        return;   // still held: freeing the caches under it would be worse than keeping them
    if (gPopplerHoldsFonts.load())
        return;   // see NoteFontsHeldByPoppler
    // The fonts' faces sit in cairo's caches and their patterns in
    // fontconfig's until these are reset; both start again on next use.
    cairo_debug_reset_static_data();
    FcFini();
}

void AddFontFolder(const std::string& folder)
{
    ++gFontsVersion;
    FcConfigAppFontAddDir(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(folder.c_str()));
}

namespace {

// The family of Pango's list that is spelled like `family` but for case.
std::string ListedFamily(const char* family)
{
    PangoFontFamily** families = nullptr;
    int n = 0;
    pango_font_map_list_families(pango_context_get_font_map(Context()), &families, &n);
    std::string found;
    for (int i = 0; i < n && found.empty(); ++i) {
        const char* name = pango_font_family_get_name(families[i]);
        if (name && g_ascii_strcasecmp(name, family) == 0)
            found = name;
    }
    g_free(families);
    return found;
}

// The family fontconfig matches for `family` when the configuration binds it
// strongly to the name: the metric-compatible families of its alias rules
// ("Helvetica" to "Nimbus Sans", "Arial" to "Liberation Sans"), never the
// generic fallback that any unknown name also matches (weakly bound).
std::string MetricCompatibleFamily(const std::string& family)
{
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* matched = nullptr;
    std::string found;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &matched) == FcResultMatch) {
        FcValue value;
        FcValueBinding binding;
        for (int i = 0; found.empty() && FcPatternGetWithBinding(pattern, FC_FAMILY, i, &value, &binding) == FcResultMatch;
             ++i)
            if (binding != FcValueBindingWeak && value.type == FcTypeString &&
                g_ascii_strcasecmp(reinterpret_cast<const char*>(value.u.s), reinterpret_cast<const char*>(matched)) == 0)
                found = reinterpret_cast<const char*>(matched);
    }
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return found;
}

}  // namespace

std::string FindFontFamily(const std::string& family)
{
    if (family.empty())
        return std::string();
    // Asked for every run the engine merges: each answer is kept while the
    // fonts stay as they are.
    static std::map<std::string, std::string> answers;
    static uint64 version = 0;
    if (version != gFontsVersion) {
        answers.clear();
        version = gFontsVersion;
    }
    if (auto it = answers.find(family); it != answers.end())
        return it->second;
    std::string found = ListedFamily(family.c_str());
    if (found.empty())
        found = FindMetricCompatibleFamily(family);
    if (answers.size() >= 1024)
        answers.clear();
    answers.emplace(family, found);
    return found;
}

std::string FindMetricCompatibleFamily(const std::string& family)
{
    if (family.empty())
        return {};
    const std::string alias = MetricCompatibleFamily(family);
    return alias.empty() ? std::string() : ListedFamily(alias.c_str());
}

PMReal MeasureTextWidth(const std::string& family, const std::string& style, PMReal size, const std::string& utf8)
{
    if (utf8.empty() || size <= 0)
        return 0;
    Style s;
    s.family = family;
    s.style = style;
    s.size = size;
    PangoFontDescription* d = FontOf(s);
    PangoLayout* layout = pango_layout_new(Context());
    pango_layout_set_font_description(layout, d);
    pango_layout_set_text(layout, utf8.c_str(), int(utf8.size()));
    PangoRectangle logical{};
    pango_layout_get_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    pango_font_description_free(d);
    return PMReal(logical.width) / PANGO_SCALE;
}

}  // namespace host::text

namespace {

// --- The story's frame list and compose scanner ------------------------------------

class FrameListImpl : public CPMUnknown<IFrameList> {
public:
    explicit FrameListImpl(IPMUnknown* boss) : CPMUnknown<IFrameList>(boss) {}
    UID GetTextModelUID() const override { return hostsdk::GetUID(this); }
    int32 GetFrameCount() const override
    {
        InterfacePtr<ITextModel> m(this, IID_ITEXTMODEL);
        return m ? m->GetColumnCount() : 0;
    }
    UID GetNthFrameUID(int32 i) const override
    {
        InterfacePtr<ITextModel> m(this, IID_ITEXTMODEL);
        return m ? m->GetNthColumnUID(i) : kInvalidUID;
    }
    int32 GetFrameIndex(UID column) const override
    {
        for (int32 i = 0; i < GetFrameCount(); ++i)
            if (GetNthFrameUID(i) == column)
                return i;
        return -1;
    }
    ITextFrameColumn* QueryNthFrame(int32 i) const override
    {
        const UID c = GetNthFrameUID(i);
        return c == kInvalidUID ? nullptr
                                : static_cast<ITextFrameColumn*>(
                                      hostsdk::InstantiateUID(hostsdk::GetDataBase(this), c, IID_ITEXTFRAMECOLUMN));
    }
    ITextFrameColumn* QueryFrameContaining(int32 textIndex, int32* frameIndex) const override
    {
        if (frameIndex)
            *frameIndex = -1;
        const Composition* c = host::text::Compose(hostsdk::GetDataBase(this), hostsdk::GetUID(this));
        if (!c)
            return nullptr;
        for (const ComposedLine& l : c->lines)
            if (textIndex >= l.textStart && textIndex < l.textStart + l.textSpan) {
                const int32 i = GetFrameIndex(l.column);
                if (frameIndex)
                    *frameIndex = i;
                return QueryNthFrame(i);
            }
        return nullptr;
    }
    int32 GetLastComposedIndex() const override
    {
        const Composition* c = host::text::Compose(hostsdk::GetDataBase(this), hostsdk::GetUID(this));
        return c ? c->lastComposed : 0;
    }
};
CREATE_PMINTERFACE(FrameListImpl, kFrameListImpl);

class ComposeScannerImpl : public CPMUnknown<IComposeScanner> {
public:
    explicit ComposeScannerImpl(IPMUnknown* boss) : CPMUnknown<IComposeScanner>(boss) {}
    int32 GetLineCount() const override
    {
        const Composition* c = Get();
        return c ? int32(c->lines.size()) : 0;
    }
    bool16 GetLine(int32 index, ComposedLine* line) const override
    {
        const Composition* c = Get();
        if (!c || index < 0 || size_t(index) >= c->lines.size())
            return 0;
        if (line)
            *line = c->lines[size_t(index)];
        return 1;
    }
    int32 FindLineOfIndex(int32 textIndex) const override
    {
        const Composition* c = Get();
        if (!c)
            return -1;
        auto it = std::upper_bound(c->lines.begin(), c->lines.end(), textIndex,
                                   [](int32 t, const ComposedLine& l) { return t < l.textStart; });
        if (it == c->lines.begin())
            return -1;
        --it;
        return textIndex < it->textStart + it->textSpan ? int32(it - c->lines.begin()) : -1;
    }
    void GetSelectionShapes(int32 lineIndex, int32 start, int32 end, std::vector<PMRect>* shapes) const override
    {
        if (!shapes)
            return;
        shapes->clear();
        const Composition* c = Get();
        if (!c || lineIndex < 0 || size_t(lineIndex) >= c->lines.size())
            return;
        const ComposedLine& l = c->lines[size_t(lineIndex)];
        const std::vector<PMReal>& x = c->carets[size_t(lineIndex)];
        const int32 s = std::max(start, l.textStart) - l.textStart;
        const int32 e = std::min(end, l.textStart + l.textSpan) - l.textStart;
        if (s >= e)
            return;
        const PMReal x0 = x[size_t(std::min<int32>(s, int32(x.size()) - 1))];
        const PMReal x1 = x[size_t(std::min<int32>(e, int32(x.size()) - 1))];
        shapes->push_back(PMRect(std::min(x0, x1), -l.ascent, std::max(x0, x1), l.descent));
    }
    bool16 IsOverset() const override
    {
        const Composition* c = Get();
        return c && c->Overset();
    }

private:
    const Composition* Get() const { return host::text::Compose(hostsdk::GetDataBase(this), hostsdk::GetUID(this)); }
};
CREATE_PMINTERFACE(ComposeScannerImpl, kComposeScannerImpl);

// --- Frame settings ---------------------------------------------------------------------

struct TextFrameOptionsState {
    int32 columns = 1;
    PMReal gutter = 12;
    PMReal left = 0, top = 0, right = 0, bottom = 0;
    // Last, so that a document written before it reads as top.
    int32 justification = ITextFrameOptions::kTopAlign;
    void Fields(FieldIO& io)
    {
        io.Int32("columns", columns);
        io.Real("gutter", gutter);
        io.Real("insetLeft", left);
        io.Real("insetTop", top);
        io.Real("insetRight", right);
        io.Real("insetBottom", bottom);
        io.Int32("verticalJustification", justification);
    }
    bool operator==(const TextFrameOptionsState&) const = default;
};

class TextFrameOptionsImpl : public host::PersistentImpl<ITextFrameOptions, TextFrameOptionsState> {
public:
    using PersistentImpl::PersistentImpl;
    int32 GetColumnCount() const override { return fState.columns; }
    void SetColumnCount(int32 n) override { Set(fState.columns, std::clamp(n, 1, 40)); }
    PMReal GetGutter() const override { return fState.gutter; }
    void SetGutter(PMReal g) override { Set(fState.gutter, std::isfinite(g) ? std::max<PMReal>(0, g) : 0); }
    PMRect GetInsets() const override { return PMRect(fState.left, fState.top, fState.right, fState.bottom); }
    void SetInsets(const PMRect& r) override
    {
        auto ok = [](PMReal v) { return std::isfinite(v) ? std::max<PMReal>(0, v) : 0; };
        TextFrameOptionsState s = fState;
        s.left = ok(r.left);
        s.top = ok(r.top);
        s.right = ok(r.right);
        s.bottom = ok(r.bottom);
        Set(fState, s);
    }
    int32 GetVerticalJustification() const override
    {
        return ValidJustification(fState.justification) ? fState.justification : ITextFrameOptions::kTopAlign;
    }
    void SetVerticalJustification(int32 j) override
    {
        if (ValidJustification(j))
            Set(fState.justification, j);
    }
    static bool ValidJustification(int32 j)
    {
        return j == ITextFrameOptions::kTopAlign || j == ITextFrameOptions::kCenterAlign ||
               j == ITextFrameOptions::kBottomAlign;
    }
};
CREATE_PERSIST_PMINTERFACE(TextFrameOptionsImpl, kTextFrameOptionsImpl);
host::FieldCodecRegistration gFrameOptionsCodec(kTextFrameOptionsImpl,
                                                host::MakeFieldCodec<TextFrameOptionsState>("textFrameOptions"));

// --- Text attributes ---------------------------------------------------------------------

struct RealState {
    PMReal value = 0;
    void Fields(FieldIO& io) { io.Real("value", value); }
};
// Tracking is kept in thousandths of an em (documents written before store
// it so) and read and set in em.
class TextAttrRealNumberImpl : public host::PersistentImpl<ITextAttrRealNumber, RealState> {
public:
    using PersistentImpl::PersistentImpl;
    PMReal GetRealNumber() const override { return IsTracking() ? fState.value / 1000 : fState.value; }
    void SetRealNumber(PMReal v) override { Set(fState.value, IsTracking() ? v * 1000 : v); }
    bool16 GetValidRange(PMReal* minimum, PMReal* maximum) const override
    {
        const ClassID cls = hostsdk::GetClass(this);
        PMReal lo = 0, hi = 0;
        if (cls == kTextAttrPointSizeBoss)
            lo = 0.1, hi = 1296;
        else if (cls == kTextAttrTrackingBoss)
            lo = -1, hi = 10;
        else if (cls == kTextAttrXScaleBoss)
            lo = 0.01, hi = 10;
        else if (cls == kTextAttrLeadingBoss || cls == kTextAttrSpaceBeforeBoss || cls == kTextAttrSpaceAfterBoss)
            lo = 0, hi = 5000;
        else
            return 0;
        if (minimum)
            *minimum = lo;
        if (maximum)
            *maximum = hi;
        return 1;
    }

private:
    bool IsTracking() const { return hostsdk::GetClass(this) == kTextAttrTrackingBoss; }
};
CREATE_PERSIST_PMINTERFACE(TextAttrRealNumberImpl, kTextAttrRealNumberImpl);

struct StringState {
    std::u16string value;
    void Fields(FieldIO& io) { io.Text("value", value); }
};
class TextAttrStringImpl : public host::PersistentImpl<ITextAttrString, StringState> {
public:
    using PersistentImpl::PersistentImpl;
    PMString GetString() const override { return PMString::FromUTF16(fState.value); }
    void SetString(const PMString& v) override { Set(fState.value, v.GetUTF16()); }
};
CREATE_PERSIST_PMINTERFACE(TextAttrStringImpl, kTextAttrStringImpl);

struct UIDState {
    UID value = kInvalidUID;
    void Fields(FieldIO& io) { io.Ref("value", value); }
};
class TextAttrUIDImpl : public host::PersistentImpl<ITextAttrUID, UIDState> {
public:
    using PersistentImpl::PersistentImpl;
    UID GetUIDData() const override { return fState.value; }
    void SetUIDData(UID v) override { Set(fState.value, v); }
};
CREATE_PERSIST_PMINTERFACE(TextAttrUIDImpl, kTextAttrUIDImpl);

struct BoolState {
    bool value = false;
    void Fields(FieldIO& io) { io.Bool("value", value); }
};
class TextAttrBooleanImpl : public host::PersistentImpl<ITextAttrBoolean, BoolState> {
public:
    using PersistentImpl::PersistentImpl;
    bool16 GetBoolean() const override { return fState.value; }
    void SetBoolean(bool16 v) override { Set(fState.value, v != 0); }
};
CREATE_PERSIST_PMINTERFACE(TextAttrBooleanImpl, kTextAttrBooleanImpl);

struct IntState {
    int32 value = 0;
    void Fields(FieldIO& io) { io.Int32("value", value); }
};
class TextAttrIntImpl : public host::PersistentImpl<ITextAttrInt, IntState> {
public:
    using PersistentImpl::PersistentImpl;
    int32 GetInt() const override { return fState.value; }
    void SetInt(int32 v) override { Set(fState.value, v); }
};
CREATE_PERSIST_PMINTERFACE(TextAttrIntImpl, kTextAttrIntImpl);

class IntDataImpl : public CPMUnknown<IIntData> {
public:
    explicit IntDataImpl(IPMUnknown* boss) : CPMUnknown<IIntData>(boss) {}
    int32 GetInt() const override { return fValue; }
    void Set(int32 v) override { fValue = v; }

private:
    int32 fValue = 0;
};
CREATE_PMINTERFACE(IntDataImpl, kIntDataImpl);

// --- Commands -------------------------------------------------------------------------------

void Announce(IDataBase* db, UID uid, ClassID change, PMIID protocol, void* by)
{
    if (!db)
        return;
    InterfacePtr<ISubject> s(db, uid, IID_ISUBJECT);
    if (s)
        s->Change(change, protocol, by);
}

// Composes the story of its list up to its data's index. Composition changes
// nothing in the document; the command exists so callers can process it.
class RecomposeThruTextIndexCmd : public Command {
public:
    explicit RecomposeThruTextIndexCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override
    {
        IDataBase* db = fItemList.GetDataBase();
        if (fItemList.IsEmpty() || !host::text::Compose(db, fItemList.At(0)))
            return ErrorUtils::PMSetGlobalErrorCode(kFailure);
    }
    PMString* CreateName() override { return new PMString("RecomposeThruTextIndex"); }
};
CREATE_PMINTERFACE(RecomposeThruTextIndexCmd, kRecomposeThruTextIndexCmdImpl);

// Sets the column settings of the column items of its list to its data's.
class SetTextFrameOptionsCmd : public Command {
public:
    explicit SetTextFrameOptionsCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override
    {
        InterfacePtr<ITextFrameOptions> data(this, IID_ITEXTFRAMEOPTIONS);
        IDataBase* db = fItemList.GetDataBase();
        if (!data || fItemList.IsEmpty())
            return ErrorUtils::PMSetGlobalErrorCode(kFailure);
        for (UID uid : fItemList) {
            InterfacePtr<ITextFrameOptions> o(db, uid, IID_ITEXTFRAMEOPTIONS);
            if (!o)
                return ErrorUtils::PMSetGlobalErrorCode(kFailure);
            o->SetColumnCount(data->GetColumnCount());
            o->SetGutter(data->GetGutter());
            o->SetInsets(data->GetInsets());
        }
    }
    void DoNotify() override
    {
        IDataBase* db = fItemList.GetDataBase();
        Announce(db, db->GetRootUID(), kSetTextFrameOptionsCmdBoss, IID_ITEXTFRAMEOPTIONS, this);
    }
    PMString* CreateName() override { return new PMString("Text Frame Options"); }
};
CREATE_PMINTERFACE(SetTextFrameOptionsCmd, kSetTextFrameOptionsCmdImpl);

// Sets the vertical justification of its column items; a value other than
// top, centre or bottom fails the command and changes nothing.
class SetFrameVerticalJustificationCmd : public Command {
public:
    explicit SetFrameVerticalJustificationCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override
    {
        InterfacePtr<IIntData> data(this, IID_IINTDATA);
        IDataBase* db = fItemList.GetDataBase();
        if (!data || fItemList.IsEmpty() || !TextFrameOptionsImpl::ValidJustification(data->GetInt()))
            return ErrorUtils::PMSetGlobalErrorCode(kFailure);
        for (UID uid : fItemList)
            if (!InterfacePtr<ITextFrameOptions>(db, uid, IID_ITEXTFRAMEOPTIONS))
                return ErrorUtils::PMSetGlobalErrorCode(kFailure);
        for (UID uid : fItemList)
            InterfacePtr<ITextFrameOptions>(db, uid, IID_ITEXTFRAMEOPTIONS)->SetVerticalJustification(data->GetInt());
    }
    void DoNotify() override
    {
        IDataBase* db = fItemList.GetDataBase();
        Announce(db, db->GetRootUID(), kSetFrameVerticalJustificationCmdBoss, IID_ITEXTFRAMEOPTIONS, this);
    }
    PMString* CreateName() override { return new PMString("Vertical Justification"); }
};
CREATE_PMINTERFACE(SetFrameVerticalJustificationCmd, kSetFrameVerticalJustificationCmdImpl);

// --- Text utilities -----------------------------------------------------------------------

class TextUtilsImpl : public CPMUnknown<ITextUtils> {
public:
    explicit TextUtilsImpl(IPMUnknown* boss) : CPMUnknown<ITextUtils>(boss) {}
    bool16 IsOverset(const IFrameList* frameList) const override
    {
        if (!frameList)
            return 0;
        const Composition* c = host::text::Compose(hostsdk::GetDataBase(frameList), frameList->GetTextModelUID());
        return c && c->Overset();
    }
    ICommand* QueryRecomposeThruTextIndexCmd(const IFrameList* frameList, int32 textIndex) const override
    {
        if (!frameList)
            return nullptr;
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kRecomposeThruTextIndexCmdBoss));
        InterfacePtr<IIntData> data(cmd, IID_IINTDATA);
        if (!cmd || !data)
            return nullptr;
        data->Set(textIndex);
        cmd->SetItemList(UIDList(UIDRef(hostsdk::GetDataBase(frameList), frameList->GetTextModelUID())));
        return cmd.forget();
    }
    ICommand* QueryMergeStoriesCmd(const UIDRef& target, const UIDRef& source, int32) const override
    {
        if (!target.db || target.db != source.db || !InterfacePtr<ITextModel>(target, IID_ITEXTMODEL) ||
            !InterfacePtr<ITextModel>(source, IID_ITEXTMODEL))
            return nullptr;
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kMergeStoriesCmdBoss));
        if (!cmd)
            return nullptr;
        UIDList list(target);
        list.Append(source.uid);
        cmd->SetItemList(list);
        return cmd.forget();
    }
    PMString GetDefaultFontFamily() const override { return PMString(kDefaultFamily); }
    PMString GetDefaultFontStyle() const override { return PMString(kDefaultStyle); }
    int32 ListTextRanges(const ITextModel* model, int32 start, int32 span, int32 max, int16, int16,
                         std::vector<std::pair<int32, int32>>* ranges) const override
    {
        if (ranges)
            ranges->clear();
        if (!model || span <= 0 || start < 0)
            return 0;
        const int32 end = std::min(start + span, model->TotalLength());
        int32 count = 0;
        for (int32 at = start; at < end && (max < 0 || count < max);) {
            int32 paraStart = at, paraLength = 0;
            model->GetParagraphRange(at, &paraStart, &paraLength);
            const int32 stop = paraLength > 0 ? std::min(paraStart + paraLength, end) : end;
            if (stop <= at)
                break;
            if (ranges)
                ranges->emplace_back(at, stop - at);
            ++count;
            at = stop;
        }
        return count;
    }
};
CREATE_PMINTERFACE(TextUtilsImpl, kTextUtilsImpl);

}  // namespace

namespace host {

void DefineTextLayoutClasses()
{
    using hostsdk::DefineClass;
    DefineClass({kTextStoryBoss, kInvalidClass,
                 {{IID_IFRAMELIST, kFrameListImpl}, {IID_ICOMPOSESCANNER, kComposeScannerImpl}},
                 true});
    DefineClass({kMultiColumnItemBoss, kInvalidClass, {{IID_ITEXTFRAMEOPTIONS, kTextFrameOptionsImpl}}, true});
    for (ClassID cls : {kTextAttrPointSizeBoss, kTextAttrLeadingBoss, kTextAttrTrackingBoss, kTextAttrXScaleBoss,
                        kTextAttrSpaceBeforeBoss, kTextAttrSpaceAfterBoss, kTextAttrBaselineShiftBoss,
                        kTextAttrKerningBoss})
        DefineClass({cls, kInvalidClass, {{IID_ITEXTATTRREALNUMBER, kTextAttrRealNumberImpl}}});
    DefineClass({kTextAttrParagraphRealBoss, kInvalidClass, {{IID_ITEXTATTRPARAGRAPHREAL, kTextAttrRealNumberImpl}}});
    DefineClass({kTextAttrFontStyleBoss, kInvalidClass, {{IID_ITEXTATTRSTRING, kTextAttrStringImpl}}});
    for (ClassID cls : {kTextAttrColorBoss, kTextAttrFontFamilyBoss})
        DefineClass({cls, kInvalidClass, {{IID_ITEXTATTRUID, kTextAttrUIDImpl}}});
    for (ClassID cls : {kTextAttrUnderlineBoss, kTextAttrStrikethroughBoss})
        DefineClass({cls, kInvalidClass, {{IID_ITEXTATTRBOOLEAN, kTextAttrBooleanImpl}}});
    DefineClass({kTextAttrPositionModeBoss, kInvalidClass, {{IID_ITEXTATTRPOSITIONMODE, kTextAttrIntImpl}}});
    DefineClass({kTextAttrAlignmentBoss, kInvalidClass, {{IID_ITEXTATTRALIGN, kTextAttrIntImpl}}});
    DefineClass({kTextAttrCapitalModeBoss, kInvalidClass, {{IID_ITEXTATTRCAPITALMODE, kTextAttrIntImpl}}});
    DefineClass({kRecomposeThruTextIndexCmdBoss, kInvalidClass,
                 {{IID_ICOMMAND, kRecomposeThruTextIndexCmdImpl}, {IID_IINTDATA, kIntDataImpl}}});
    DefineClass({kSetTextFrameOptionsCmdBoss, kInvalidClass,
                 {{IID_ICOMMAND, kSetTextFrameOptionsCmdImpl}, {IID_ITEXTFRAMEOPTIONS, kTextFrameOptionsImpl}}});
    DefineClass({kSetFrameVerticalJustificationCmdBoss, kInvalidClass,
                 {{IID_ICOMMAND, kSetFrameVerticalJustificationCmdImpl}, {IID_IINTDATA, kIntDataImpl}}});
    DefineClass({kUtilsBoss, kInvalidClass, {{IID_ITEXTUTILS, kTextUtilsImpl}}, true});
    DefineThreadClasses();
    DefineEditingClasses();
    DefineSelectionClasses();
    DefineSelectUtilsClasses();
    DefineFrontViewClasses();
    DefineMasterClasses();
    DefineLayerClasses();
    DefineFontClasses();
    DefineTextModelClasses();
}

}  // namespace host
