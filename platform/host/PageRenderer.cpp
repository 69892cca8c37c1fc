// The page renderer (PageRenderer.h). Everything is drawn in vector form
// where cairo can: text as glyphs of its fonts, paths as paths, placed PDF
// pages through poppler's printing path; images are embedded (JPEG files
// as their own bytes). Placed files come decoded or opened from the
// placed-file cache (PlacedFileCache.h).
#include "PageRenderer.h"

#include <cairo.h>
#include <poppler.h>

#include <algorithm>
#include <cmath>

#include "AdornmentDrawing.h"
#include "GraphicsModel.h"
#include "ModelSupport.h"
#include "PlacedFileCache.h"
#include "TextComposer.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IDocumentLayer.h"
#include "platform/sdk/IGeometry.h"
#include "platform/sdk/IGraphicStyle.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IMasterPage.h"
#include "platform/sdk/IMasterSpreadUtils.h"
#include "platform/sdk/IPathGeometry.h"
#include "platform/sdk/IPathTextData.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/ISpreadLayer.h"
#include "platform/sdk/ISwatches.h"
#include "platform/sdk/ITextFrameColumn.h"
#include "platform/sdk/TransformUtils.h"

namespace host::render {
namespace {

// The pointer comes back empty when the object has no such interface, and the code below relies on
// that: it tests the result and does not ask beforehand. SourcesOf even passes kInvalidUID on
// purpose to get an empty one.
template <class T>
InterfacePtr<T> Get(IDataBase* db, UID uid, PMIID iid)
{
    return InterfacePtr<T>(db, uid, iid);
}

// --- Drawing -------------------------------------------------------------------

void Concat(cairo_t* cr, const PMMatrix& m)
{
    // Maps x to a*x + c*y + tx and y to b*x + d*y + ty. cairo_transform puts this matrix in front
    // of the current one, so points go through m first and then through whatever was set before.
    cairo_matrix_t cm;
    cairo_matrix_init(&cm, m.a, m.b, m.c, m.d, m.tx, m.ty);
    cairo_transform(cr, &cm);
}

// Adds to cairo's current path without starting a new one, so the caller must come with an empty
// path. Cairo transforms each point as it is added; changing the matrix afterwards does not move
// the path. Points are joined by straight segments, and a path without points is passed over.
void AddPaths(cairo_t* cr, const PMPathList& paths)
{
    for (const PMPath& p : paths) {
        if (p.points.empty())
            continue;
        cairo_move_to(cr, p.points[0].X(), p.points[0].Y());
        for (size_t i = 1; i < p.points.size(); ++i)
            cairo_line_to(cr, p.points[i].X(), p.points[i].Y());
        if (p.closed)
            cairo_close_path(cr);
    }
}

// On false rgb is left untouched, and Spline passes an uninitialised array, so the colour may be
// used only after a true result.
bool SwatchColour(IDataBase* db, UID swatch, double rgb[3])
{
    auto s = Get<ISwatch>(db, swatch, IID_ISWATCH);
    if (!s)
        return false;
    PMReal r = 0, g = 0, b = 0;
    s->GetRGB(&r, &g, &b);
    rgb[0] = r;
    rgb[1] = g;
    rgb[2] = b;
    return true;
}

// Draws an item and what lies below it by recursion: Item picks the method for the class, and
// Children leads back to Item. The rule that holds it together is that cr's matrix maps spread
// coordinates whenever Item is entered. Each method applies the item's full inner-to-spread matrix
// itself and takes it off again before going to the children; left in place, a parent's transform
// would count twice for them. Trouble with one item is noted in ok and why, and drawing goes on
// with the next.
class Painter {
public:
    Painter(cairo_t* cr, IDataBase* db, const Options& o) : fCR(cr), fDB(db), fOptions(o) {}

    void Item(UID item)
    {
        const ClassID cls = fDB->GetClass(item);
        // A frame's content goes with its frame: only page items are asked.
        const bool pageItem = cls == kSplineItemBoss || cls == kGroupItemBoss || cls == kInteractiveItemBoss;
        // Returning here leaves out the whole subtree, and also the item's adornments and the
        // itemDrawn call.
        if (pageItem && fOptions.skipItem && fOptions.skipItem(fDB, item))
            return;
        // A transform that cannot be inverted (all zero, say) would put cr
        // in an error state that blanks everything drawn after it.
        PMMatrix toSpread = InnerToSpreadMatrix(UIDRef(fDB, item));
        const bool finite = std::isfinite(toSpread.a) && std::isfinite(toSpread.b) && std::isfinite(toSpread.c) &&
                            std::isfinite(toSpread.d) && std::isfinite(toSpread.tx) && std::isfinite(toSpread.ty);
        // The inverse itself is not needed; Invert serves only as the test, and the drawing
        // methods fetch the matrix afresh. The finite check stands first so that the reason can
        // tell a flattened item from one with invalid numbers.
        if (!finite || !toSpread.Invert()) {
            Skipped("the page item " + std::to_string(item) + " has a transform that cannot be drawn (" +
                    (finite ? "it flattens the item to nothing" : "not a number") + "); it is left out");
            return;
        }
        if (cls == kSplineItemBoss)
            Spline(item);
        else if (cls == kGroupItemBoss)
            Children(item, 0);
        else if (cls == kMultiColumnItemBoss)
            Column(item);
        else if (hostsdk::ClassHasInterface(cls, IID_IPLACEDCONTENT))
            Graphic(item);
        else
            Children(item, 0);
        // Adornments come after the item and its children, so they lie on top. They are drawn with
        // the matrix back in spread coordinates.
        if (pageItem)
            DrawItemAdornments(fCR, fDB, item, fOptions.drawFlags);
        if (pageItem && fOptions.itemDrawn)
            fOptions.itemDrawn(fDB, item);
    }

    // Stays true until Skipped is called once and is never set back, so one Painter gives one
    // verdict for everything it drew.
    bool ok = true;
    std::string why;

private:
    void Children(UID item, int32 from)
    {
        auto h = Get<IHierarchy>(fDB, item, IID_IHIERARCHY);
        std::vector<UID> kids;
        for (int32 i = from; h && i < h->GetChildCount(); ++i)
            kids.push_back(h->GetChildUID(i));
        // The child UIDs are copied and the hierarchy let go before drawing, so the recursion does
        // not hold one interface for each level of nesting.
        h.reset();
        for (UID k : kids)
            Item(k);
    }

    // The outline is in the item's inner coordinates, so callers apply the inner-to-spread matrix
    // before adding it. Without paths of its own the item gets its bounding box as a closed
    // rectangle. Without geometry the list is empty, and clipping to an empty path hides all
    // children of the frame.
    PMPathList OutlineOf(UID item)
    {
        auto g = Get<IPathGeometry>(fDB, item, IID_IPATHGEOMETRY);
        if (g && g->GetNumPaths() > 0)
            return g->GetPaths();
        auto geo = Get<IGeometry>(fDB, item, IID_IGEOMETRY);
        if (!geo)
            return {};
        const PMRect r = geo->GetPathBoundingBox();
        return {PMPath{{{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}}, true}};
    }

    // A tint of a swatch: the percentage of its colour over white.
    static void Tint(double rgb[3], PMReal percent)
    {
        // For example, 40 percent of a channel at 0.5 gives 1 - 0.4 * (1 - 0.5) = 0.8. Zero
        // percent gives white, and values outside 0 to 100 are clamped so that no channel leaves
        // its range.
        const double t = std::clamp(double(percent), 0.0, 100.0) / 100.0;
        for (int k = 0; k < 3; ++k)
            rgb[k] = 1.0 - t * (1.0 - rgb[k]);
    }

    // The order makes the stacking: fill, then the clipped children, then the stroke, then text on
    // the path. The stroke must wait until the clip is gone, or its outer half would be cut off,
    // and it must follow the children to cover their edges.
    void Spline(UID item)
    {
        const PMMatrix toSpread = InnerToSpreadMatrix(UIDRef(fDB, item));
        const PMPathList outline = OutlineOf(item);
        UID fill = kInvalidUID, stroke = kInvalidUID;
        PMReal weight = 0, fillTint = 100, strokeTint = 100;
        // An item without a graphic style keeps the defaults: no fill and no stroke, but its
        // children are still drawn.
        if (auto style = Get<IGraphicStyle>(fDB, item, IID_IGRAPHICSTYLE)) {
            // Output leaves non-printing items out.
            if (style->IsNonPrinting())
                return;
            fill = style->GetFillSwatch();
            stroke = style->GetStrokeSwatch();
            weight = style->GetStrokeWeight();
            fillTint = style->GetFillTint();
            strokeTint = style->GetStrokeTint();
        }
        double rgb[3];
        if (fill != kInvalidUID && SwatchColour(fDB, fill, rgb)) {
            Tint(rgb, fillTint);
            cairo_save(fCR);
            Concat(fCR, toSpread);
            AddPaths(fCR, outline);
            cairo_set_source_rgb(fCR, rgb[0], rgb[1], rgb[2]);
            cairo_set_fill_rule(fCR, CAIRO_FILL_RULE_WINDING);
            cairo_fill(fCR);
            cairo_restore(fCR);
        }
        // Content and nested items show inside the frame only.
        cairo_save(fCR);
        {
            // The outline is added under the item's transform, then the spread matrix is put back
            // before clipping, because the children bring their own full transforms. The clip
            // keeps its shape, since the path is already in device space.
            cairo_matrix_t keep;
            cairo_get_matrix(fCR, &keep);
            Concat(fCR, toSpread);
            AddPaths(fCR, outline);
            cairo_set_matrix(fCR, &keep);
            cairo_clip(fCR);
        }
        Children(item, 0);
        cairo_restore(fCR);
        if (stroke != kInvalidUID && weight > 0 && SwatchColour(fDB, stroke, rgb)) {
            Tint(rgb, strokeTint);
            cairo_save(fCR);
            Concat(fCR, toSpread);
            AddPaths(fCR, outline);
            cairo_restore(fCR);   // the path stays in spread space; the pen is not transformed
            cairo_save(fCR);
            cairo_set_source_rgb(fCR, rgb[0], rgb[1], rgb[2]);
            cairo_set_line_width(fCR, weight);
            cairo_stroke(fCR);
            cairo_restore(fCR);
        }
        // Because restore does not bring back an earlier path, leftovers of the children's drawing
        // could still be there; they must not run into the text that follows.
        cairo_new_path(fCR);
        // Text on the frame's path.
        auto path = Get<IPathTextData>(fDB, item, IID_IPATHTEXTDATA);
        const UID top = path ? path->GetTOPFrameUID() : kInvalidUID;
        if (top != kInvalidUID && top != item) {
            auto column = Get<ITextFrameColumn>(fDB, top, IID_ITEXTFRAMECOLUMN);
            auto geometry = Get<IPathGeometry>(fDB, item, IID_IPATHGEOMETRY);
            if (column && geometry && geometry->GetNumPaths() > 0) {
                // Only the first path carries text. Its points are turned into spread coordinates
                // in a copy, as cr works in the spread's space here, and the item's own geometry
                // is left unchanged.
                PMPath along = geometry->GetNthPath(0);
                for (PMPoint& p : along.points)
                    p = toSpread.Transform(p);
                text::DrawColumnText(fCR, fDB, column->GetStoryUID(), top, &along);
            }
        }
    }

    // Text goes first, its adornments over it, and the child items on top of both. No matrix is
    // set here, so the text is drawn with cr in spread coordinates.
    void Column(UID item)
    {
        if (auto column = Get<ITextFrameColumn>(fDB, item, IID_ITEXTFRAMECOLUMN)) {
            text::DrawColumnText(fCR, fDB, column->GetStoryUID(), item);
            DrawTextAdornments(fCR, fDB, column->GetStoryUID(), item, fOptions.drawFlags);
        }
        Children(item, 0);
    }

    // Draws placed content scaled to the item's inner box. An item without geometry or content
    // data is passed over without a reason, while a file that cannot be decoded or opened gets a
    // red box and makes the result false.
    void Graphic(UID item)
    {
        gfx::PlacedContent content;
        auto geo = Get<IGeometry>(fDB, item, IID_IGEOMETRY);
        if (!geo || !gfx::GetPlacedContent(fDB, item, &content))
            return;
        const PMRect inner = geo->GetPathBoundingBox();
        // An empty box would lead to a scale of zero below, which puts cr in an error state and
        // stops all later drawing.
        if (inner.Width() <= 0 || inner.Height() <= 0)
            return;
        cairo_save(fCR);
        Concat(fCR, InnerToSpreadMatrix(UIDRef(fDB, item)));
        // The item's own paths are optional and cut the content in inner coordinates, before any
        // scaling to the file's size. The red box of Missing is cut by them too.
        if (auto clip = Get<IPathGeometry>(fDB, item, IID_IPATHGEOMETRY); clip && clip->GetNumPaths() > 0) {
            AddPaths(fCR, clip->GetPaths());
            cairo_set_fill_rule(fCR, CAIRO_FILL_RULE_WINDING);
            cairo_clip(fCR);
        }
        // Any kind not named in the branches below ends in the crossed box. That case does not
        // call Skipped, so the page still counts as drawn.
        const std::string& kind = content.info.kind;
        if (kind == "png" || kind == "jpeg" || kind == "tiff") {
            const gfx::ImageRef image = gfx::DecodedImage(content.path, kind);
            cairo_surface_t* s = image.get();
            if (!s) {
                Missing(inner, "the image " + content.path + " cannot be decoded");
            } else {
                const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
                // The surface is laid out in pixels, so the scale stretches it to the box whatever
                // its resolution: 600 pixels across a box 150 wide give a factor of 0.25. Width
                // and height scale separately, so the picture follows the box's proportions.
                cairo_translate(fCR, inner.left, inner.top);
                cairo_scale(fCR, inner.Width() / w, inner.Height() / h);
                cairo_set_source_surface(fCR, s, 0, 0);
                cairo_pattern_set_filter(cairo_get_source(fCR), CAIRO_FILTER_GOOD);
                cairo_paint(fCR);
            }
        } else if (kind == "pdf") {
            const gfx::PDFRef doc = gfx::OpenedPDF(content.path);
            // The page is a reference of its own and is released after rendering. It is null both
            // when the file does not open and when the index is out of range; poppler counts pages
            // from 0.
            PopplerPage* page = doc ? poppler_document_get_page(doc.get(), content.info.pdfPage) : nullptr;
            if (!page) {
                Missing(inner, "the PDF file " + content.path + " cannot be opened");
            } else {
                double pw = 0, ph = 0;
                poppler_page_get_size(page, &pw, &ph);
                const PMRect box = content.info.sourceBox;
                // Each side falls back to the PDF page's size when the source box has none. A box
                // 300 wide in an inner box 150 wide is drawn at 0.5.
                const double bw = box.Width() > 0 ? box.Width() : pw, bh = box.Height() > 0 ? box.Height() : ph;
                cairo_translate(fCR, inner.left, inner.top);
                cairo_scale(fCR, inner.Width() / bw, inner.Height() / bh);
                // Keeps what the PDF page draws beyond the box from showing around the item.
                cairo_rectangle(fCR, 0, 0, bw, bh);
                cairo_clip(fCR);
                poppler_page_render_for_printing(page, fCR);
                host::text::NoteFontsHeldByPoppler();
                g_object_unref(page);
            }
        } else {
            // An EPS: its box, crossed (the stand-in has no PostScript interpreter inside).
            cairo_set_source_rgb(fCR, 0.5, 0.5, 0.5);
            cairo_set_line_width(fCR, 0.5);
            cairo_rectangle(fCR, inner.left, inner.top, inner.Width(), inner.Height());
            cairo_move_to(fCR, inner.left, inner.top);
            cairo_line_to(fCR, inner.right, inner.bottom);
            cairo_move_to(fCR, inner.right, inner.top);
            cairo_line_to(fCR, inner.left, inner.bottom);
            cairo_stroke(fCR);
        }
        cairo_restore(fCR);
    }

    void Skipped(const std::string& reason)
    {
        ok = false;
        AddDrawingReason(&why, reason);
    }

    // Must be called before the translate and scale to the file's size, since it draws in the
    // item's inner coordinates.
    void Missing(const PMRect& inner, const std::string& reason)
    {
        Skipped(reason);
        cairo_set_source_rgb(fCR, 1, 0, 0);
        cairo_set_line_width(fCR, 1);
        cairo_rectangle(fCR, inner.left, inner.top, inner.Width(), inner.Height());
        cairo_stroke(fCR);
    }

    cairo_t* fCR;
    IDataBase* fDB;
    // Held by reference: the options, with their callbacks, must outlive the painter.
    const Options& fOptions;
};

// A UID that is no spread layer counts as hidden, but a spread layer whose document layer cannot
// be found counts as shown. Otherwise both conditions must hold: a visible layer that does not
// print needs includeNonPrintingLayers.
bool LayerShown(IDataBase* db, UID spreadLayer, const Options& o)
{
    auto sl = Get<ISpreadLayer>(db, spreadLayer, IID_ISPREADLAYER);
    if (!sl)
        return false;
    auto layer = Get<IDocumentLayer>(db, sl->GetDocLayerUID(), IID_IDOCUMENTLAYER);
    if (!layer)
        return true;
    return (o.includeHiddenLayers || layer->IsVisible()) && (o.includeNonPrintingLayers || layer->IsPrintable());
}

PMRect BoundsOf(IDataBase* db, UID uid)
{
    auto g = Get<IGeometry>(db, uid, IID_IGEOMETRY);
    return g ? g->GetBounds() : PMRect();
}

// One source of items: a spread and the page of it whose area is drawn.
struct Source {
    UID spread = kInvalidUID;
    UID page = kInvalidUID;
    // Set for sources whose items belong to a master: their layers must be matched by document
    // layer, and items the page overrides are left out.
    bool master = false;
};

// The page's master pages, the farthest parent first, then the page.
std::vector<Source> SourcesOf(IDataBase* db, UID page)
{
    std::vector<Source> out;
    auto h = Get<IHierarchy>(db, page, IID_IHIERARCHY);
    if (!h)
        return out;
    // The page goes in first and each master is put in front of it, so the page stays last;
    // ItemsInOrder relies on that with sources.back(). For a page P on master A, itself based on
    // B, the list grows from P to A, P and then B, A, P.
    out.push_back(Source{h->GetSpreadUID(), page, false});
    UID current = page;
    // At most 16 masters are followed, and a master page already in the list ends the walk
    // earlier.
    for (int guard = 0; guard < 16; ++guard) {
        auto mp = Get<IMasterPage>(db, current, IID_IMASTERPAGE);
        const UID master = mp ? mp->GetMasterSpreadUID() : kInvalidUID;
        auto ch = Get<IHierarchy>(db, current, IID_IHIERARCHY);
        auto spread = Get<ISpread>(db, ch ? ch->GetSpreadUID() : kInvalidUID, IID_ISPREAD);
        auto ms = Get<ISpread>(db, master, IID_ISPREAD);
        if (!ms || !spread || ms->GetNumPages() == 0)
            break;
        // Pages are paired by their position in the spread, and a shorter master repeats its last
        // page: index 3 on a master of two pages gives 1. An index of -1 gives 0. The check for
        // zero pages above keeps the upper limit from falling below the lower one, which
        // std::clamp does not allow.
        const int32 at = std::clamp(spread->GetPageIndex(current), 0, ms->GetNumPages() - 1);
        current = ms->GetNthPageUID(at);
        bool loop = false;
        for (const Source& s : out)
            loop = loop || s.page == current;
        if (loop)
            break;
        out.insert(out.begin(), Source{master, current, true});
    }
    return out;
}

}  // namespace

PMRect PageSize(IDataBase* db, UID page)
{
    const PMRect b = BoundsOf(db, page);
    return PMRect(0, 0, b.Width(), b.Height());
}

namespace {
struct Placed {
    UID item;
    // For the page itself this moves nothing, as both areas are the same.
    PMMatrix shift;   // the source page's area onto the page's
};

// Lists the items from back to front. Document layers form the outer loop and sources the inner
// one, so on each layer the master items lie below the page's own, yet above everything on the
// layers beneath.
std::vector<Placed> ItemsInOrder(IDataBase* db, UID page, const Options& o)
{
    std::vector<Placed> out;
    const std::vector<Source> sources = SourcesOf(db, page);
    // Master items the page has its own copies of.
    std::vector<UID> overridden;
    const PMRect pageBounds = BoundsOf(db, page);
    auto spreadH = Get<IHierarchy>(db, sources.empty() ? kInvalidUID : sources.back().spread, IID_IHIERARCHY);
    // Child 0 of the spread is left out here as in layersOf below. Layers are not tested for being
    // shown, so an override on a hidden layer still keeps its master item from being drawn.
    for (int32 l = 1; spreadH && l < spreadH->GetChildCount(); ++l)
        if (auto layer = Get<IHierarchy>(db, spreadH->GetChildUID(l), IID_IHIERARCHY))
            for (int32 c = 0; c < layer->GetChildCount(); ++c)
                if (auto mi = Get<IMasterItem>(db, layer->GetChildUID(c), IID_IMASTERITEM))
                    if (mi->GetMasterItemUID() != kInvalidUID)
                        overridden.push_back(mi->GetMasterItemUID());
    // Layer by layer: the document layer's content layers of every source.
    auto layersOf = [&](UID spread) {
        std::vector<std::pair<UID, UID>> v;   // document layer, spread layer
        auto h = Get<IHierarchy>(db, spread, IID_IHIERARCHY);
        for (int32 l = 1; h && l < h->GetChildCount(); ++l)
            if (auto sl = Get<ISpreadLayer>(db, h->GetChildUID(l), IID_ISPREADLAYER))
                v.emplace_back(sl->GetDocLayerUID(), h->GetChildUID(l));
        return v;
    };
    if (sources.empty())
        return out;
    for (const auto& [docLayer, pageLayer] : layersOf(sources.back().spread)) {
        for (const Source& s : sources) {
            UID spreadLayer = pageLayer;
            // The page's layer is known already. A master's is looked up by document layer, and a
            // master without that layer adds nothing in this round.
            if (s.master) {
                spreadLayer = kInvalidUID;
                for (const auto& [dl, sl] : layersOf(s.spread))
                    if (dl == docLayer)
                        spreadLayer = sl;
            }
            if (spreadLayer == kInvalidUID || !LayerShown(db, spreadLayer, o))
                continue;
            const PMRect area = BoundsOf(db, s.page);
            // With the page's left edge at 500 and the master page's at 0, master items move by
            // 500 to the right.
            const PMMatrix shift = PMMatrix::Translation(pageBounds.left - area.left, pageBounds.top - area.top);
            auto layer = Get<IHierarchy>(db, spreadLayer, IID_IHIERARCHY);
            for (int32 c = 0; layer && c < layer->GetChildCount(); ++c) {
                const UID item = layer->GetChildUID(c);
                if (s.master && std::find(overridden.begin(), overridden.end(), item) != overridden.end())
                    continue;
                // Compared before the shift, because the item and the area both lie in the
                // source's own spread.
                if (host::model::LiesOn(BoundsOf(db, item), area))
                    out.push_back(Placed{item, shift});
            }
        }
    }
    return out;
}
}  // namespace

// Gives the order in which DrawPage paints. The list can hold items of master spreads as well as
// the page's own.
std::vector<UID> TopLevelItems(IDataBase* db, UID page, const Options& options)
{
    std::vector<UID> out;
    for (const Placed& p : ItemsInOrder(db, page, options))
        out.push_back(p.item);
    return out;
}

namespace {
// Draws the page's items (only that one when `only` is set); false when
// something could not be drawn or `only` is not among them.
bool DrawItems(cairo_t* cr, IDataBase* db, UID page, const Options& options, UID only, std::string* why)
{
    const PMRect bounds = BoundsOf(db, page);
    if (!cr || !db || db->GetClass(page) != kPageBoss)
        return false;
    // Kept for the drawTopLevel callback, which works in the caller's page space and not in spread
    // coordinates.
    cairo_matrix_t pageSpace;
    cairo_get_matrix(cr, &pageSpace);
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, bounds.Width() + options.bleedLeft + options.bleedRight,
                    bounds.Height() + options.bleedTop + options.bleedBottom);
    cairo_clip(cr);
    // Spread coordinates from here on.
    cairo_translate(cr, options.bleedLeft - bounds.left, options.bleedTop - bounds.top);
    Painter painter(cr, db, options);
    bool found = false;
    for (const Placed& p : ItemsInOrder(db, page, options)) {
        if (only != kInvalidUID && p.item != only)
            continue;
        found = true;
        // The callback is asked only when the whole page is drawn. It gets neither the spread
        // translation nor the item's shift, though the clip to page and bleed stays in force. When
        // it returns true, the painter does not draw the item.
        if (only == kInvalidUID && options.drawTopLevel) {
            cairo_save(cr);
            cairo_set_matrix(cr, &pageSpace);
            const bool handled = options.drawTopLevel(cr, p.item);
            cairo_restore(cr);
            if (handled)
                continue;
        }
        // Saved for each item so that the shifts do not add up from one to the next.
        cairo_save(cr);
        Concat(cr, p.shift);
        painter.Item(p.item);
        cairo_restore(cr);
    }
    cairo_restore(cr);
    // The reason is written only for trouble the painter met. When the page is refused or the
    // wanted item is not found, the result is false and why stays as it was.
    if (!painter.ok && why)
        *why = painter.why;
    return painter.ok && (found || only == kInvalidUID);
}
}  // namespace

void AddDrawingReason(std::string* reasons, const std::string& reason)
{
    // The separators on both sides make the search match whole entries: in "ab; c" the reason "b"
    // is not found, but "c" is, and it is not added again.
    if (!reasons || reason.empty() || ("; " + *reasons + "; ").find("; " + reason + "; ") != std::string::npos)
        return;
    if (!reasons->empty())
        *reasons += "; ";
    *reasons += reason;
}

bool DrawPage(cairo_t* cr, IDataBase* db, UID page, const Options& options, std::string* why)
{
    return DrawItems(cr, db, page, options, kInvalidUID, why);
}

bool DrawTopLevelItem(cairo_t* cr, IDataBase* db, UID page, UID item, const Options& options, std::string* why)
{
    // The check is needed because DrawItems takes kInvalidUID to mean the whole page.
    return item != kInvalidUID && DrawItems(cr, db, page, options, item, why);
}

bool WritePageView(IDataBase* db, UID page, const std::string& pngPath, double pixelsPerPoint, int32 drawFlags,
                   std::string* why)
{
    const PMRect size = PageSize(db, page);
    if (size.Width() <= 0 || size.Height() <= 0 || pixelsPerPoint <= 0) {
        if (why)
            *why = "no page";
        return false;
    }
    // Rounded up so that a broken last pixel is kept: 595.5 points at 2 pixels per point need
    // 1191. A surface that cannot be created is not tested here; cairo ignores drawing on it, and
    // writing the file then reports the failure.
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(std::ceil(size.Width() * pixelsPerPoint)),
                                   int(std::ceil(size.Height() * pixelsPerPoint)));
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_scale(cr, pixelsPerPoint, pixelsPerPoint);
    gfx::PlacedFileJob job;
    Options screen;
    // Zero flags mean the layout view, so a caller cannot ask for no flags at all.
    screen.drawFlags = drawFlags == 0 ? kDrawFlagLayoutView : drawFlags;
    std::string reason;
    bool ok = DrawPage(cr, db, page, screen, &reason);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    // The file is written even when something could not be drawn, so false may come with a partly
    // drawn picture. A failed write replaces the drawing reasons.
    if (cairo_surface_write_to_png(surface, pngPath.c_str()) != CAIRO_STATUS_SUCCESS) {
        ok = false;
        reason = "cannot write " + pngPath;
    }
    cairo_surface_destroy(surface);
    if (!ok && why)
        *why = reason;
    return ok;
}

}  // namespace host::render
