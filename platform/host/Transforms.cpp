// Transformations of page items, pages and spreads: the persistent
// inner-to-parent matrix of page items and pages, the computed place of each
// spread on the pasteboard, the matrix helpers of TransformUtils.h, the
// host's transform utility and its command, and the rules by which
// IGeometry::SetBounds moves an object.
#include "GraphicsModel.h"
#include "ModelSupport.h"
#include "PlacementSupport.h"

#include <cmath>

#include "platform/sdk/Command.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IGeometry.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/ILockPosition.h"
#include "platform/sdk/IMasterSpreadList.h"
#include "platform/sdk/ISpreadList.h"
#include "platform/sdk/ITransform.h"
#include "platform/sdk/TransformUtils.h"

namespace {

using host::FieldIO;
using host::PersistentImpl;

// Spreads and master spreads are the top of every walk to spread coordinates. Their place is
// computed rather than set, so SetTransformCmd refuses them and PlaceInSpread leaves their bounds
// as given.
bool IsSpreadClass(ClassID c) { return c == kSpreadBoss || c == kMasterPagesBoss; }

// --- The persistent matrix of page items and pages ---------------------------

struct TransformState {
    // The defaults form the identity, so an object whose matrix was never set shares its parent's
    // coordinates.
    PMReal a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    void Fields(FieldIO& io)
    {
        io.Real("a", a);
        io.Real("b", b);
        io.Real("c", c);
        io.Real("d", d);
        io.Real("tx", tx);
        io.Real("ty", ty);
    }
};

class TransformImpl : public PersistentImpl<ITransform, TransformState> {
public:
    using PersistentImpl::PersistentImpl;
    PMMatrix GetInnerToParentMatrix() const override
    {
        return {fState.a, fState.b, fState.c, fState.d, fState.tx, fState.ty};
    }
    void SetInnerToParentMatrix(const PMMatrix& m) override
    {
        // Setting the matrix already held returns before PreDirty, so it does not count as a
        // change.
        if (m == GetInnerToParentMatrix())
            return;
        PreDirty();
        fState = TransformState{m.a, m.b, m.c, m.d, m.tx, m.ty};
    }
    // These four getters measure the whole chain up to the pasteboard, not just this object's
    // matrix: an item turned 10 degrees inside a parent turned 20 reports 30.
    PMReal GetItemRotationAngle() const override { return InnerToPasteboardMatrix(this).GetRotationAngle(); }
    PMReal GetItemSkewAngle() const override { return InnerToPasteboardMatrix(this).GetSkewAngle(); }
    PMReal GetItemScaleX() const override { return InnerToPasteboardMatrix(this).GetXScale(); }
    PMReal GetItemScaleY() const override { return InnerToPasteboardMatrix(this).GetYScale(); }
};
CREATE_PERSIST_PMINTERFACE(TransformImpl, kTransformImpl);
host::FieldCodecRegistration gTransformCodec(kTransformImpl, host::MakeFieldCodec<TransformState>("transform"));

// --- Spreads on the pasteboard ---------------------------------------------------
// Document spreads lie one below another in list order, the first at the
// pasteboard's origin; master spreads lie above the first spread, one above
// another. Computed from the lists, so nothing is stored.

PMRect SpreadArea(IDataBase* db, UID spread)
{
    InterfacePtr<IGeometry> g(db, spread, IID_IGEOMETRY);
    return g ? g->GetPathBoundingBox() : PMRect();
}

// Finds the spread's vertical shift by adding up the areas listed before it, each in its own inner
// coordinates. With every area running from -100 to 900, the second spread gets 900 - (-100) =
// 1000, which puts its top at 900, on the bottom edge of the first.
PMReal SpreadOffset(IDataBase* db, UID spread)
{
    const UID doc = db->GetRootUID();
    InterfacePtr<ISpreadList> spreads(db, doc, IID_ISPREADLIST);
    if (spreads) {
        const int32 index = spreads->GetSpreadIndex(spread);
        if (index >= 0) {
            PMReal y = 0;
            for (int32 i = 1; i <= index; ++i)
                y += SpreadArea(db, spreads->GetNthSpreadUID(i - 1)).bottom - SpreadArea(db, spreads->GetNthSpreadUID(i)).top;
            return y;
        }
    }
    InterfacePtr<IMasterSpreadList> masters(db, doc, IID_IMASTERSPREADLIST);
    const int32 index = masters ? masters->GetMasterSpreadIndex(spread) : -1;
    // A UID found in neither list gets no shift.
    if (index < 0)
        return 0;
    const PMReal firstTop = spreads && spreads->GetSpreadCount() > 0 ? SpreadArea(db, spreads->GetNthSpreadUID(0)).top : 0;
    // The first master's bottom edge meets the first spread's top. With areas from -100 to 900
    // this gives -100 - 900 = -1000, and the next master lands at -2000. In a document without
    // spreads, 0 stands in for the first top.
    PMReal y = firstTop - SpreadArea(db, masters->GetNthMasterSpreadUID(0)).bottom;
    for (int32 i = 1; i <= index; ++i)
        y += SpreadArea(db, masters->GetNthMasterSpreadUID(i - 1)).top - SpreadArea(db, masters->GetNthMasterSpreadUID(i)).bottom;
    return y;
}

// Gives spreads the same ITransform interface as page items, but works the matrix out on every
// call, so a change in the lists or in a spread's area shows at once.
class SpreadTransformImpl : public CPMUnknown<ITransform> {
public:
    explicit SpreadTransformImpl(IPMUnknown* boss) : CPMUnknown<ITransform>(boss) {}
    PMMatrix GetInnerToParentMatrix() const override
    {
        IDataBase* db = hostsdk::GetDataBase(this);
        return db ? PMMatrix::Translation(0, SpreadOffset(db, hostsdk::GetUID(this))) : PMMatrix();
    }
    void SetInnerToParentMatrix(const PMMatrix&) override {}   // computed from the lists
    // The computed matrix is a pure vertical translation, so the angles are always 0 and the
    // scales 1.
    PMReal GetItemRotationAngle() const override { return 0; }
    PMReal GetItemSkewAngle() const override { return 0; }
    PMReal GetItemScaleX() const override { return 1; }
    PMReal GetItemScaleY() const override { return 1; }
};
CREATE_PMINTERFACE(SpreadTransformImpl, kSpreadTransformImpl);

// --- The transform utility and its command -----------------------------------------

// The item's own scale, skew and rotation: its inner-to-spread matrix without
// the translation that keeps its bounds' top-left corner in place.
PMMatrix ItemTransform(const IPMUnknown* item)
{
    // InnerToSpreadMatrix includes the parents' scale and rotation too; only the four linear
    // entries are left for TransformDiffers to compare.
    PMMatrix m = InnerToSpreadMatrix(item);
    m.tx = m.ty = 0;
    return m;
}

class SetTransformCmdData : public CPMUnknown<ISetTransformCmdData> {
public:
    explicit SetTransformCmdData(IPMUnknown* boss) : CPMUnknown<ISetTransformCmdData>(boss) {}
    void Set(int32 space, const PMMatrix& m) override
    {
        fSpace = space;
        fMatrix = m;
    }
    // DoExecute reads both fields directly, so they are public and the interface needs only its
    // setter.
    int32 fSpace = ITransformUtils::kInnerToParent;
    PMMatrix fMatrix;
};
CREATE_PMINTERFACE(SetTransformCmdData, kSetTransformCmdDataImpl);

// Works through the items in list order and reads each parent's matrix afresh. If a parent and its
// child are both listed, parent first, the child is placed against the parent's new matrix.
class SetTransformCmd : public Command {
public:
    explicit SetTransformCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override
    {
        InterfacePtr<ISetTransformCmdData> data(this, IID_ISETTRANSFORMCMDDATA);
        // The cast relies on kSetTransformCmdBoss pairing this interface with
        // kSetTransformCmdDataImpl in DefineTransformClasses; change the two together. A null
        // pointer stays null and is caught below.
        auto* d = static_cast<SetTransformCmdData*>(data.get());
        IDataBase* db = fItemList.GetDataBase();
        if (!d || !db || fItemList.IsEmpty())
            return host::place::Fail();
        for (UID uid : fItemList) {
            InterfacePtr<ITransform> t(db, uid, IID_ITRANSFORM);
            InterfacePtr<IGeometry> g(db, uid, IID_IGEOMETRY);
            InterfacePtr<IHierarchy> h(db, uid, IID_IHIERARCHY);
            // Spreads must be turned away here because their SetInnerToParentMatrix does nothing,
            // and the command would otherwise seem to succeed.
            if (!t || !g || !h || IsSpreadClass(db->GetClass(uid)) || host::place::IsLocked(db, uid))
                return host::place::Fail();
            InterfacePtr<IHierarchy> parent(h->QueryParent());
            PMMatrix parentToSpread = parent ? InnerToSpreadMatrix(parent.get()) : PMMatrix();
            PMMatrix spreadToParent = parentToSpread;
            // Invert works in place, hence the copy. A parent chain that flattens space has no
            // inverse, so no matrix in the parent could be derived from one in the spread.
            if (!spreadToParent.Invert())
                return host::place::Fail();
            PMMatrix toParent;
            switch (d->fSpace) {
            case ITransformUtils::kInnerToParent:
                toParent = d->fMatrix;
                break;
            case ITransformUtils::kInnerToSpread:
                // The left factor applies first, so inner-to-spread is toParent * parentToSpread,
                // and multiplying by the inverse recovers toParent. With a parent shifted by (100,
                // 0), a requested shift of (150, 20) becomes (50, 20).
                toParent = d->fMatrix * spreadToParent;
                break;
            case ITransformUtils::kItemTransform: {
                // Keep the top-left corner of the bounds where it is.
                const PMRect before = g->GetBounds();
                // Any translation in the request is dropped. For example, doubling a path box that
                // starts at (5, 5) moves its corner to (10, 10); if the bounds began at (30, 40),
                // the added shift is (20, 30).
                PMMatrix linear = d->fMatrix;
                linear.tx = linear.ty = 0;
                const PMRect after = linear.TransformRect(g->GetPathBoundingBox());
                const PMMatrix spread = linear * PMMatrix::Translation(before.left - after.left, before.top - after.top);
                toParent = spread * spreadToParent;
                break;
            }
            default:
                return host::place::Fail();
            }
            // A singular matrix would collapse the item, and the inversion above would then fail
            // for its children.
            if (toParent.Determinant() == 0)
                return host::place::Fail();
            t->SetInnerToParentMatrix(toParent);
        }
    }
    void DoNotify() override
    {
        IDataBase* db = fItemList.GetDataBase();
        // One announcement on the document root covers the whole item list.
        host::place::Announce(db, db->GetRootUID(), kSetTransformCmdBoss, IID_IGEOMETRY, this);
    }
    PMString* CreateName() override { return new PMString("Transform"); }
};
CREATE_PMINTERFACE(SetTransformCmd, kSetTransformCmdImpl);

class TransformUtilsImpl : public CPMUnknown<ITransformUtils> {
public:
    explicit TransformUtilsImpl(IPMUnknown* boss) : CPMUnknown<ITransformUtils>(boss) {}
    // Stops at the first item that differs. Items without a transform are passed over, and an
    // unknown space reports no difference.
    bool16 TransformDiffers(const UIDList& items, int32 space, const PMMatrix& m) const override
    {
        IDataBase* db = items.GetDataBase();
        for (UID uid : items) {
            InterfacePtr<ITransform> t(db, uid, IID_ITRANSFORM);
            if (!t)
                continue;
            PMMatrix current;
            switch (space) {
            case kInnerToParent: current = t->GetInnerToParentMatrix(); break;
            case kInnerToSpread: current = InnerToSpreadMatrix(t.get()); break;
            case kItemTransform: {
                current = ItemTransform(t.get());
                PMMatrix linear = m;
                linear.tx = linear.ty = 0;
                if (!current.Equals(linear))
                    return 1;
                // Goes on to the next item, past the shared comparison below, which would also
                // compare the translation that kItemTransform ignores.
                continue;
            }
            default: return 0;
            }
            if (!current.Equals(m))
                return 1;
        }
        return 0;
    }
    ErrorCode SetTransform(const UIDList& items, int32 space, const PMMatrix& m) const override
    {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetTransformCmdBoss));
        InterfacePtr<ISetTransformCmdData> data(cmd, IID_ISETTRANSFORMCMDDATA);
        if (!cmd || !data)
            return kFailure;
        // Both the item list and the data must be in place before ProcessCommand, since DoExecute
        // reads them and fails on an empty list.
        cmd->SetItemList(items);
        data->Set(space, m);
        return CmdUtils::ProcessCommand(cmd);
    }
};
CREATE_PMINTERFACE(TransformUtilsImpl, kTransformUtilsImpl);

}  // namespace

// --- The matrix helpers ------------------------------------------------------------------

namespace {
// Walks from the object up its hierarchy; `includeSpread` adds the spread's
// place on the pasteboard.
PMMatrix Chain(const IPMUnknown* obj, bool includeSpread)
{
    // Starts as the identity and gains one factor per level, child on the left. A point at 3 in an
    // item scaled by 2, inside a parent shifted by 10, goes to 6 and then 16.
    PMMatrix m;
    IDataBase* db = obj ? hostsdk::GetDataBase(obj) : nullptr;
    if (!obj)
        return m;
    // Without a database there are no UIDs to climb by, so only the object's own matrix counts.
    if (!db) {
        InterfacePtr<ITransform> t(obj, IID_ITRANSFORM);
        return t ? t->GetInnerToParentMatrix() : m;
    }
    UID uid = hostsdk::GetUID(obj);
    // The limit of 1000 levels ends the walk even if the parent links form a loop.
    for (int guard = 0; uid != kInvalidUID && guard < 1000; ++guard) {
        const bool spread = IsSpreadClass(db->GetClass(uid));
        // Spread coordinates stop short of the spread's own matrix, so a spread asked for its
        // inner-to-spread matrix gets the identity. With includeSpread the matrix is multiplied in
        // first and the walk ends just after.
        if (spread && !includeSpread)
            break;
        if (InterfacePtr<ITransform> t{db, uid, IID_ITRANSFORM}) {
            const PMMatrix own = t->GetInnerToParentMatrix();
            if (!own.IsIdentity(0))
                m = m * own;
        }
        if (spread)
            break;
        InterfacePtr<IHierarchy> h(db, uid, IID_IHIERARCHY);
        uid = h ? h->GetParentUID() : kInvalidUID;
    }
    return m;
}
// Queries by IID_IHIERARCHY, so an object lacking that interface yields null and Chain returns the
// identity.
InterfacePtr<IPMUnknown> Obj(const UIDRef& ref) { return InterfacePtr<IPMUnknown>(ref, IID_IHIERARCHY); }
}  // namespace

PMMatrix InnerToParentMatrix(const IPMUnknown* obj)
{
    InterfacePtr<ITransform> t(obj, IID_ITRANSFORM);
    return t ? t->GetInnerToParentMatrix() : PMMatrix();
}
PMMatrix InnerToSpreadMatrix(const IPMUnknown* obj) { return Chain(obj, false); }
PMMatrix InnerToPasteboardMatrix(const IPMUnknown* obj) { return Chain(obj, true); }
PMMatrix InnerToParentMatrix(const UIDRef& ref)
{
    InterfacePtr<ITransform> t(ref, IID_ITRANSFORM);
    return t ? t->GetInnerToParentMatrix() : PMMatrix();
}
// The temporary pointer from Obj lives until the full expression ends, which keeps the raw pointer
// valid while Chain runs.
PMMatrix InnerToSpreadMatrix(const UIDRef& ref) { return Chain(Obj(ref).get(), false); }
PMMatrix InnerToPasteboardMatrix(const UIDRef& ref) { return Chain(Obj(ref).get(), true); }

// --- IGeometry's spread coordinates ----------------------------------------------------

namespace host::geo {

PMRect InnerToSpreadBounds(const IPMUnknown* obj, const PMRect& inner)
{
    const PMMatrix m = Chain(obj, false);
    return m.IsIdentity(0) ? inner : m.TransformRect(inner);
}

// Takes the wanted bounds in spread coordinates and returns the inner bounds that go with them,
// changing the object's matrix where needed. Either the matrix stays and the inner bounds change,
// or the matrix absorbs the move; a page resets both.
PMRect PlaceInSpread(const IPMUnknown* obj, const PMRect& inner, const PMRect& bounds)
{
    IDataBase* db = hostsdk::GetDataBase(obj);
    const UID self = hostsdk::GetUID(obj);
    if (!db || IsSpreadClass(db->GetClass(self)))
        return bounds;
    InterfacePtr<ITransform> t(obj, IID_ITRANSFORM);
    InterfacePtr<IHierarchy> h(obj, IID_IHIERARCHY);
    InterfacePtr<IHierarchy> parent(h ? h->QueryParent() : nullptr);
    PMMatrix spreadToParent = parent ? Chain(parent.get(), false) : PMMatrix();
    // With no way back from spread to parent, the old inner bounds are returned and the matrix is
    // left alone.
    if (!spreadToParent.Invert())
        return inner;
    const PMRect r = spreadToParent.IsIdentity(0) ? bounds : spreadToParent.TransformRect(bounds);
    const PMMatrix own = t ? t->GetInnerToParentMatrix() : PMMatrix();
    const ClassID cls = db->GetClass(self);

    if (cls == kPageBoss && t) {
        // A page's inner coordinates start at its top-left corner.
        t->SetInnerToParentMatrix(PMMatrix::Translation(r.left, r.top));
        // For example, a parent rectangle from (20, 30) to (220, 330) gives a translation of (20,
        // 30) and inner bounds of 200 by 300 at the origin.
        return PMRect(0, 0, r.Width(), r.Height());
    }
    // A placed graphic's inner bounds are those its file gives it.
    PMRect keep = inner;
    if (host::place::IsPlacedGraphicClass(cls))
        if (InterfacePtr<IPlacedContent> c{obj, IID_IPLACEDCONTENT}; c && !c->GetInfo().innerBounds.IsEmpty())
            keep = c->GetInfo().innerBounds;
    // A graphic with known bounds takes the matrix route even when its matrix is still the
    // identity; otherwise its inner bounds would be overwritten with r.
    const bool keepsInner = host::place::IsPlacedGraphicClass(cls) && !keep.IsEmpty();
    if (!t || (own.IsIdentity(0) && !keepsInner))
        return r;
    // Scale and move the item's matrix so that its bounds in the parent
    // become r; the inner bounds stay.
    const PMRect b = own.TransformRect(keep);
    // A side without extent keeps scale 1, which avoids dividing by zero.
    const PMReal sx = b.Width() > 0 ? r.Width() / b.Width() : 1;
    const PMReal sy = b.Height() > 0 ? r.Height() / b.Height() : 1;
    // Moves the old box to the origin, scales it there, then moves it to r. A box from (10, 10) to
    // (110, 60) sent to (20, 20) to (220, 70) gets sx 2 and sy 1. Scaling follows the item's own
    // matrix, along the parent's axes, so unequal factors skew a rotated item.
    t->SetInnerToParentMatrix(own * PMMatrix::Translation(-b.left, -b.top) * PMMatrix::Scaling(sx, sy) *
                              PMMatrix::Translation(r.left, r.top));
    return keep;
}

}  // namespace host::geo

namespace host {

// Page items and pages get the stored matrix and spreads the computed one under the same interface
// ID, so Chain can query each level alike.
void DefineTransformClasses()
{
    using hostsdk::DefineClass;
    DefineClass({kPageItemBoss, kInvalidClass, {{IID_ITRANSFORM, kTransformImpl}}, true});
    DefineClass({kPageBoss, kInvalidClass, {{IID_ITRANSFORM, kTransformImpl}}, true});
    DefineClass({kSpreadBoss, kInvalidClass, {{IID_ITRANSFORM, kSpreadTransformImpl}}, true});
    DefineClass({kUtilsBoss, kInvalidClass, {{IID_ITRANSFORMUTILS, kTransformUtilsImpl}}, true});
    DefineClass({kSetTransformCmdBoss, kInvalidClass,
                 {{IID_ICOMMAND, kSetTransformCmdImpl}, {IID_ISETTRANSFORMCMDDATA, kSetTransformCmdDataImpl}}});
}

}  // namespace host
