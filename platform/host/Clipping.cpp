// Clipping of placed graphics: the set-clip-values command, the
// set-path-geometry and clipping-preparation commands, the path generator
// that traces an image, and the path-outline tool.
#include "GraphicsModel.h"
#include "ModelSupport.h"
#include "PlacedFileCache.h"
#include "PlacementSupport.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/Command.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IClipSettings.h"
#include "platform/sdk/IClippingUtils.h"
#include "platform/sdk/IGeometry.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IPathGeometry.h"
#include "platform/sdk/ITransform.h"

namespace {

using namespace host;
using place::Fail;

// --- Settings --------------------------------------------------------------------------

class ClipSettingsCmdData : public CPMUnknown<IClipSettingsCmdData> {
public:
    explicit ClipSettingsCmdData(IPMUnknown* boss) : CPMUnknown<IClipSettingsCmdData>(boss) {}
    void SetTarget(IDataBase* db, UID graphic) override
    {
        fDB = db;
        fTarget = graphic;
    }
    // Keeps the values as given; the range of clipType is checked later, in
    // SetClipValuesCmd::DoExecute.
    void Set(int32 clipType, int16 index, PMReal threshold, PMReal inset, bool16 includeInsideEdges, bool16 invert,
             bool16 useHighResImage, bool16 restrictToFrame, bool16 useFramePath) override
    {
        fType = clipType;
        fIndex = index;
        fThreshold = threshold;
        fInset = inset;
        fFlags[0] = includeInsideEdges != 0;
        fFlags[1] = invert != 0;
        fFlags[2] = useHighResImage != 0;
        fFlags[3] = restrictToFrame != 0;
        fFlags[4] = useFramePath != 0;
    }
    // A null database or an invalid UID means that no target was set, and the command then turns
    // to its item list.
    IDataBase* fDB = nullptr;
    UID fTarget = kInvalidUID;
    int32 fType = 0;
    int16 fIndex = 0;
    PMReal fThreshold = 0, fInset = 0;
    // The order is that of Set's parameters: inside edges, invert, high resolution image, restrict
    // to frame, frame path. SetClipValuesCmd passes them on by index, so both places must change
    // together.
    bool fFlags[5] = {};
};
CREATE_PMINTERFACE(ClipSettingsCmdData, kClipSettingsCmdDataImpl);

class SetClipValuesCmd : public Command {
public:
    explicit SetClipValuesCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override
    {
        InterfacePtr<IClipSettingsCmdData> d0(this, IID_ICLIPSETTINGSCMDDATA);
        // The cast reaches the plain fields behind the interface. It holds because
        // DefineClippingClasses gives this boss ClipSettingsCmdData for that interface ID.
        auto* d = static_cast<ClipSettingsCmdData*>(d0.get());
        if (!d)
            return Fail();
        fDB = d->fDB;
        UID target = d->fTarget;
        // Database and UID are replaced as a pair, so a UID is never looked up in the database of
        // the other source. Only the first item of the list is used.
        if ((!fDB || target == kInvalidUID) && !fItemList.IsEmpty()) {
            fDB = fItemList.GetDataBase();
            target = fItemList.At(0);
        }
        // This return sets no error, so the command counts as done.
        if (!fDB || target == kInvalidUID)
            return;   // no graphic: nothing to do
        InterfacePtr<IClipSettings> clip(fDB, target, IID_ICLIPSETTINGS);
        if (!clip || d->fType < 0 || d->fType > IClipSettings::kUserModified)
            return Fail();
        gfx::SetClipSettings(clip.get(), d->fType, d->fIndex, d->fThreshold, d->fInset, d->fFlags[0], d->fFlags[1],
                             d->fFlags[2], d->fFlags[3], d->fFlags[4]);
        // With clipping turned off the stored outline goes too; otherwise PrepareClippingCmd would
        // find the old paths and keep them.
        if (d->fType == IClipSettings::kNone)
            if (InterfacePtr<IPathGeometry> paths{fDB, target, IID_IPATHGEOMETRY})
                paths->Clear();
    }
    void DoNotify() override
    {
        if (fDB)
            place::Announce(fDB, fDB->GetRootUID(), kSetClipValuesCmdBoss, IID_ICLIPSETTINGS, this);
    }
    PMString* CreateName() override { return new PMString("Clipping Path"); }

private:
    // Found in DoExecute and kept for DoNotify, because the target may come from the command data
    // while the item list is empty.
    IDataBase* fDB = nullptr;
};
CREATE_PMINTERFACE(SetClipValuesCmd, kSetClipValuesCmdImpl);

// --- Paths --------------------------------------------------------------------------------

bool IsGraphic(IDataBase* db, UID uid) { return db && db->IsValidUID(uid) && place::IsPlacedGraphicClass(db->GetClass(uid)); }

// Replaces the outline of graphics and frames with the paths held in the command's own
// IPathGeometry. Graphics take the paths themselves, while frames take only their bounding box.
class SetPathGeometryCmd : public Command {
public:
    explicit SetPathGeometryCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override
    {
        IDataBase* db = fItemList.GetDataBase();
        InterfacePtr<IPathGeometry> newPaths(this, IID_IPATHGEOMETRY);
        if (!newPaths || fItemList.IsEmpty())
            return Fail();
        // A frame's outline is its rectangle: the paths' bounding box. Its
        // content keeps its place, as a crop does.
        const PMRect outline = newPaths->GetPathBoundingBox();
        // The first pass only checks, so a bad item is found before any other is changed. An empty
        // outline is refused for a frame, which needs a rectangle, but a graphic may be given an
        // empty path list.
        for (UID uid : fItemList) {
            InterfacePtr<IPathGeometry> paths(db, uid, IID_IPATHGEOMETRY);
            const bool frame = db->IsValidUID(uid) && db->GetClass(uid) == kSplineItemBoss;
            if (!paths || !(IsGraphic(db, uid) || frame) || (frame && outline.IsEmpty()))
                return Fail();
        }
        for (UID uid : fItemList) {
            // No null test is needed on the interface here, since the first pass already found it
            // on each item.
            if (IsGraphic(db, uid))
                InterfacePtr<IPathGeometry>(db, uid, IID_IPATHGEOMETRY)->SetPaths(newPaths->GetPaths());
            else
                host::model::SetInnerBounds(db, uid, outline);
        }
    }
    void DoNotify() override
    {
        IDataBase* db = fItemList.GetDataBase();
        place::Announce(db, db->GetRootUID(), kSetPathGeometryCmdBoss, IID_IPATHGEOMETRY, this);
    }
    PMString* CreateName() override { return new PMString("Clipping Path"); }
};
CREATE_PMINTERFACE(SetPathGeometryCmd, kSetPathGeometryCmdImpl);

// The corners run top left, top right, bottom right, bottom left, which gives a positive
// SignedArea, the same direction as the outer loops of TraceGrid.
PMPath RectPath(const PMRect& r)
{
    PMPath p;
    p.points = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
    return p;
}

// Gives each graphic that has no clipping path yet a rectangle around its bounds as a starting
// path.
class PrepareClippingCmd : public Command {
public:
    explicit PrepareClippingCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override
    {
        IDataBase* db = fItemList.GetDataBase();
        if (fItemList.IsEmpty())
            return Fail();
        for (UID uid : fItemList) {
            InterfacePtr<IPathGeometry> paths(db, uid, IID_IPATHGEOMETRY);
            InterfacePtr<IGeometry> geo(db, uid, IID_IGEOMETRY);
            if (!paths || !geo || !IsGraphic(db, uid))
                return Fail();
            // Existing paths are kept, so running the command twice changes nothing the second
            // time.
            if (paths->GetNumPaths() == 0)
                paths->SetPaths({RectPath(geo->GetPathBoundingBox())});
        }
    }
};
CREATE_PMINTERFACE(PrepareClippingCmd, kPrepareClippingCmdImpl);

// --- Tracing ------------------------------------------------------------------------------------

PMReal SignedArea(const PMPath& p)
{
    // Shoelace sum over the edges, the last point joining the first. The square (0,0), (1,0),
    // (1,1), (0,1) gives 0 + 1 + 1 + 0, halved to 1; the reverse order gives -1. Callers depend on
    // the sign to tell holes from outer loops and to find the outward side.
    PMReal a = 0;
    for (size_t i = 0; i < p.points.size(); ++i) {
        const PMPoint& u = p.points[i];
        const PMPoint& v = p.points[(i + 1) % p.points.size()];
        a += u.x * v.y - v.x * u.y;
    }
    return a / 2;
}

// Drops points that lie on the straight line through their neighbours
// (within the tolerance).
void Simplify(PMPath* p, PMReal tolerance)
{
    // Removing a point gives its neighbours new neighbours, so passes repeat until one removes
    // nothing. At least three points stay, so a closed outline never shrinks to a line's two ends.
    bool changed = true;
    while (changed && p->points.size() > 3) {
        changed = false;
        for (size_t i = 0; i < p->points.size() && p->points.size() > 3; ++i) {
            const PMPoint& a = p->points[(i + p->points.size() - 1) % p->points.size()];
            const PMPoint& b = p->points[i];
            const PMPoint& c = p->points[(i + 1) % p->points.size()];
            const PMReal len = std::hypot(c.x - a.x, c.y - a.y);
            // The cross product over the length of a-c is the distance of b from that line: a
            // (0,0), b (1,0.1), c (2,0) gives 0.2 / 2 = 0.1. If a and c coincide, b is the tip of
            // a spike; the distance is taken as 0 and b goes.
            const PMReal dist = len > 0 ? std::fabs((c.x - a.x) * (a.y - b.y) - (a.x - b.x) * (c.y - a.y)) / len : 0;
            if (dist <= tolerance) {
                p->points.erase(p->points.begin() + long(i));
                changed = true;
                // The next point has slid into slot i, so the same index is looked at again. At i
                // = 0 the unsigned value wraps round and the loop's ++i brings it back to 0.
                --i;
            }
        }
    }
}

// The outlines of the inside cells of a grid: each loop runs with the inside
// on its right (outer loops have a positive area, holes a negative one).
PMPathList TraceGrid(const std::vector<uint8>& inside, int nx, int ny)
{
    // Cells beyond the grid count as outside, so shapes that reach the border are closed along it.
    auto in = [&](int x, int y) { return x >= 0 && y >= 0 && x < nx && y < ny && inside[size_t(y) * nx + x]; };
    using Vertex = std::pair<int, int>;
    // Edges are keyed by their start vertex. A multimap is needed because two edges leave a vertex
    // where two inside cells touch only by a corner.
    std::multimap<Vertex, Vertex> edges;
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x) {
            if (!in(x, y))
                continue;
            // Only sides facing an outside cell become edges, so borders between inside cells
            // vanish. A lone cell at (0,0) yields (0,0) to (1,0) to (1,1) to (0,1) and back, a
            // loop of area 1.
            if (!in(x, y - 1)) edges.insert({{x, y}, {x + 1, y}});
            if (!in(x + 1, y)) edges.insert({{x + 1, y}, {x + 1, y + 1}});
            if (!in(x, y + 1)) edges.insert({{x + 1, y + 1}, {x, y + 1}});
            if (!in(x - 1, y)) edges.insert({{x, y + 1}, {x, y}});
        }
    PMPathList out;
    while (!edges.empty()) {
        auto it = edges.begin();
        const Vertex start = it->first;
        Vertex from = start, to = it->second;
        // Each edge is erased as it is walked, so it belongs to one loop only and the outer while
        // comes to an end.
        edges.erase(it);
        PMPath path;
        path.points.emplace_back(start.first, start.second);
        while (to != start) {
            path.points.emplace_back(to.first, to.second);
            // Where two loops touch at a corner, turn right, so loops stay apart.
            auto range = edges.equal_range(to);
            // Without an edge leaving this vertex, pick would refer to an edge that starts
            // elsewhere; the walk stops with the points it has.
            if (range.first == range.second)
                break;
            auto pick = range.first;
            const int dx = to.first - from.first, dy = to.second - from.second;
            for (auto e = range.first; e != range.second; ++e) {
                const int ex = e->second.first - to.first, ey = e->second.second - to.second;
                // A right turn maps the direction (dx, dy) to (-dy, dx): heading right, (1, 0),
                // the wanted edge goes down, (0, 1). If no edge matches, the first one found is
                // taken, which covers straight runs and left turns.
                if (ex == -dy && ey == dx)   // a right turn in page coordinates
                    pick = e;
            }
            from = to;
            to = pick->second;
            edges.erase(pick);
        }
        out.push_back(std::move(path));
    }
    return out;
}

class ClipPathGeneratorImpl : public CPMUnknown<IClipPathGenerator> {
public:
    explicit ClipPathGeneratorImpl(IPMUnknown* boss) : CPMUnknown<IClipPathGenerator>(boss) {}
    // Samples the image on a grid over the graphic's bounds, marks the cells that pass the
    // threshold, traces them with TraceGrid, scales the loops back to the graphic's coordinates
    // and simplifies them. The result replaces whatever paths out held.
    ErrorCode CreatePathFromImage(IPathGeometry* out, PMReal threshold, PMReal tolerance, const UIDRef& graphic,
                                  int32 index, int32 resolution, int32 mode, bool16 includeInsideEdges) override
    {
        gfx::PlacedContent content;
        InterfacePtr<IGeometry> geo(graphic, IID_IGEOMETRY);
        if (!out || !geo || !gfx::GetPlacedContent(graphic.db, graphic.uid, &content))
            return kFailure;
        const PMRect inner = geo->GetPathBoundingBox();
        if (content.info.kind != "png") {
            // Vector pages and images without a decoder here: their bounds.
            out->SetPaths({RectPath(inner)});
            return kSuccess;
        }
        const gfx::ImageRef image = gfx::DecodedImage(content.path, "png");
        cairo_surface_t* s = image.get();
        if (!s)
            return kFailure;
        // Cairo requires a flush before the pixels of a surface are read directly, so that pending
        // drawing has reached them.
        cairo_surface_flush(s);
        const int pw = cairo_image_surface_get_width(s), ph = cairo_image_surface_get_height(s);
        const int stride = cairo_image_surface_get_stride(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        // Without a positive resolution one cell covers about one unit, as there are 72 units to
        // the inch.
        const PMReal ppi = resolution > 0 ? resolution : 72;
        // A width of 100 at 144 ppi gives 200 cells. The small subtraction keeps rounding noise,
        // such as 100.0000000001 at 72 ppi, from adding a cell, and there is at least one cell
        // each way.
        const int nx = std::max(1, int(std::ceil(inner.Width() * ppi / 72 - 1e-9)));
        const int ny = std::max(1, int(std::ceil(inner.Height() * ppi / 72 - 1e-9)));
        // The cell size comes from the rounded count, so the grid spans the bounds exactly: 10.5
        // units at 72 ppi become 11 cells of about 0.95 each.
        const PMReal cw = inner.Width() / nx, ch = inner.Height() / ny;
        // Only what the frame shows, when asked.
        PMRect limit = inner;
        bool limited = false;
        // Either of the two low bits of mode turns the limit on.
        if (mode & 3) {
            InterfacePtr<IHierarchy> h(graphic, IID_IHIERARCHY);
            InterfacePtr<IGeometry> frame(graphic.db, h ? h->GetParentUID() : kInvalidUID, IID_IGEOMETRY);
            InterfacePtr<ITransform> t(graphic, IID_ITRANSFORM);
            if (frame && t) {
                PMMatrix toInner = t->GetInnerToParentMatrix();
                // The frame's bounds have to be brought into the graphic's own coordinates, where
                // the cells lie. If the matrix has no inverse, limited stays false and the whole
                // image is traced.
                if (toInner.Invert()) {
                    limit = toInner.TransformRect(frame->GetPathBoundingBox());
                    limited = true;
                }
            }
        }
        std::vector<uint8> inside(size_t(nx) * ny, 0);
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x) {
                // A cell is judged by its centre alone, both against the limit and for its pixel.
                const PMReal cx = inner.left + (x + 0.5) * cw, cy = inner.top + (y + 0.5) * ch;
                if (limited && !limit.Contains({cx, cy}))
                    continue;
                // One pixel is read per cell, with no averaging. For 2 cells over 10 pixels, x = 0
                // reads pixel 2 and x = 1 reads pixel 7.
                const int px = std::clamp(int((x + 0.5) * pw / nx), 0, pw - 1);
                const int py = std::clamp(int((y + 0.5) * ph / ny), 0, ph - 1);
                uint32 argb;
                // Cairo stores ARGB32 pixels as 32-bit words in native byte order, so the word is
                // copied whole and split by shifts, not read byte by byte.
                std::memcpy(&argb, data + size_t(py) * stride + size_t(px) * 4, 4);
                const int a = int(argb >> 24), r = int(argb >> 16 & 255), g = int(argb >> 8 & 255), b = int(argb & 255);
                bool on;
                if (index > 0) {
                    // With a positive index the alpha value alone decides; otherwise it is the
                    // darkness of the pixel over white.
                    on = a > threshold;
                } else {
                    // Premultiplied over white.
                    const PMReal lum = 0.299 * (r + 255 - a) + 0.587 * (g + 255 - a) + 0.114 * (b + 255 - a);
                    // Darkness is 255 less the luminance. Black at alpha 128 has channels of 0, so
                    // each counts as 127 over white and the darkness is 128; a fully transparent
                    // pixel comes out at about 0, like white.
                    on = 255 - lum > threshold;
                }
                inside[size_t(y) * nx + x] = on;
            }
        PMPathList paths;
        for (PMPath& p : TraceGrid(inside, nx, ny)) {
            // The sign must be read from what TraceGrid returned: holes run the other way and have
            // a negative area.
            if (!includeInsideEdges && SignedArea(p) < 0)
                continue;   // a hole
            for (PMPoint& q : p.points)
                q = PMPoint(inner.left + q.x * cw, inner.top + q.y * ch);
            // Runs after scaling, so the distance is in the graphic's units: a tolerance of 50
            // allows 0.5. Even 0 is useful, since it still drops points in the middle of straight
            // runs, where TraceGrid leaves one per cell.
            Simplify(&p, std::max<PMReal>(tolerance, 0) * 0.01);
            paths.push_back(std::move(p));
        }
        // If no cell passed, this stores an empty list and the call still succeeds.
        out->SetPaths(paths);
        return kSuccess;
    }
};
CREATE_PMINTERFACE(ClipPathGeneratorImpl, kClipPathGeneratorImpl);

// --- The utility -------------------------------------------------------------------------------

PMPath OffsetPath(const PMPath& p, PMReal offset)
{
    const size_t n = p.points.size();
    // Open paths and those with fewer than three points have no inside, so they come back
    // unchanged.
    if (!p.closed || n < 3)
        return p;
    // Makes the normals point outward whichever way the path runs, so a positive offset grows the
    // shape and a negative one shrinks it.
    const PMReal sign = SignedArea(p) >= 0 ? 1 : -1;
    // The outward normal of each edge.
    std::vector<PMPoint> normal(n);
    for (size_t i = 0; i < n; ++i) {
        const PMPoint& a = p.points[i];
        const PMPoint& b = p.points[(i + 1) % n];
        const PMReal dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
        // For a top edge running right in a path of positive area this is (0, -1), up the page. An
        // edge of zero length gets a zero normal, so at its ends only the other edge counts.
        normal[i] = len > 0 ? PMPoint(sign * dy / len, -sign * dx / len) : PMPoint(0, 0);
    }
    PMPath out;
    out.closed = true;
    for (size_t i = 0; i < n; ++i) {
        const PMPoint& n0 = normal[(i + n - 1) % n];
        const PMPoint& n1 = normal[i];
        // The corner where the two moved edges meet (mitred, limited).
        const PMReal cosine = n0.x * n1.x + n0.y * n1.y;
        PMPoint dir(n0.x + n1.x, n0.y + n1.y);
        // Dividing by 1 + cosine sets the mitre length. At a square top left corner the normals
        // are (-1, 0) and (0, -1) and the cosine is 0, so an offset of 2 moves the point by (-2,
        // -2).
        PMReal scale = 1 + cosine > 1e-6 ? offset / (1 + cosine) : offset;
        // The limit acts once 1 + cosine falls below 0.25, where a sharp corner would shoot far
        // out, and also covers a full reversal, where the divisor nears 0. The point then moves by
        // the plain offset along the normal of the edge that follows.
        if (1 + cosine <= 1e-6 || std::fabs(scale) > 4 * std::fabs(offset)) {
            dir = n1;
            scale = offset;
        }
        out.points.emplace_back(p.points[i].x + dir.x * scale, p.points[i].y + dir.y * scale);
    }
    return out;
}

class ClippingUtilsImpl : public CPMUnknown<IClippingUtils> {
public:
    explicit ClippingUtilsImpl(IPMUnknown* boss) : CPMUnknown<IClippingUtils>(boss) {}
    // Only builds the command and fills its item list; running it is left to the caller. A null
    // result means that the target is no placed graphic or that no command could be created.
    ICommand* CreatePrepareClippingCmd(const UIDRef& graphic) const override
    {
        if (!IsGraphic(graphic.db, graphic.uid))
            return nullptr;
        ICommand* cmd = CmdUtils::CreateCommand(kPrepareClippingCmdBoss);
        if (cmd)
            cmd->SetItemList(UIDList(graphic));
        return cmd;
    }
    // Works on a copy of the paths and writes it back once at the end. The distance moved is
    // offset times scale: 3 at a scale of 0.5 moves the edges by 1.5.
    ErrorCode OffsetPaths(IPathGeometry* paths, PMReal offset, PMReal scale) const override
    {
        if (!paths)
            return kFailure;
        PMPathList all = paths->GetPaths();
        for (PMPath& p : all)
            p = OffsetPath(p, offset * scale);
        paths->SetPaths(all);
        return kSuccess;
    }
};
CREATE_PMINTERFACE(ClippingUtilsImpl, kClippingUtilsImpl);

}  // namespace

namespace host {

// Ties the implementations above to their boss classes; the two commands that take input also get
// the interface that carries it.
void DefineClippingClasses()
{
    using hostsdk::DefineClass;
    DefineClass({kSetClipValuesCmdBoss, kInvalidClass,
                 {{IID_ICOMMAND, kSetClipValuesCmdImpl}, {IID_ICLIPSETTINGSCMDDATA, kClipSettingsCmdDataImpl}}});
    DefineClass({kSetPathGeometryCmdBoss, kInvalidClass,
                 {{IID_ICOMMAND, kSetPathGeometryCmdImpl}, {IID_IPATHGEOMETRY, kPathGeometryImpl}}});
    DefineClass({kPrepareClippingCmdBoss, kInvalidClass, {{IID_ICOMMAND, kPrepareClippingCmdImpl}}});
    DefineClass({kClipPathGeneratorBoss, kInvalidClass, {{IID_ICLIPPATHGENERATOR, kClipPathGeneratorImpl}}});
    DefineClass({kUtilsBoss, kInvalidClass, {{IID_ICLIPPINGUTILS, kClippingUtilsImpl}}, true});
}

}  // namespace host
