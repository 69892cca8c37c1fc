// Geometry reads and writes of page items (see ItemGeometry.h) over the
// host's hierarchy, geometry, page and master-spread interfaces.
#include "engine/pages/ItemGeometry.h"

#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IClipSettings.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IGeometry.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/ILink.h"
#include "platform/sdk/IMasterSpread.h"
#include "platform/sdk/IMasterSpreadList.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/ITransform.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/TransformUtils.h"
#include "platform/sdk/Utils.h"

namespace {

// Reads and writes page item geometry through host interfaces that are looked up again on every
// call; the one state kept here is this run's page additions and media box. Spread coordinates are
// the common ground: item and page bounds are both brought there before the overhang arithmetic
// compares them. The two overhang getters use the stored settings, so these must be set before a
// run asks for overhangs, while the Compute functions take theirs as an argument. Frame content is
// reached through the frame's first child, and writes go out as host transforms or commands.
runGeometrySettings gRunGeometry;

// Dividing as a real keeps the fraction: 98304 gives 1.5, where an integer division would give 1.
PMReal Fixed(int64 value) { return PMReal(value) / 65536.0; }

// Per side, how far `item` reaches beyond `area`; an edge within the
// tolerance of the area's edge does not.
PMRect OverhangBeyond(const PMRect& item, const PMRect& area)
{
    // Sides that fail their test below keep the zero they start with. Results are positive
    // outwards on all four sides: with an area from 0 to 200, an item from -3 to 205 gives left 3
    // and right 5. An item wholly outside, from 210 to 230, gives right 30, more than its own
    // width.
    PMRect out;
    if (item.top < area.top - kGeometryTolerance)
        out.top = area.top - item.top;
    if (item.left < area.left - kGeometryTolerance)
        out.left = area.left - item.left;
    if (item.right > area.right + kGeometryTolerance)
        out.right = item.right - area.right;
    if (item.bottom > area.bottom + kGeometryTolerance)
        out.bottom = item.bottom - area.bottom;
    return out;
}

// Only the first child counts as a frame's content; further children are ignored by everything
// here that works on content. The count is tested before child 0 is asked for, so an empty frame
// gives kInvalidUID.
UID FirstChild(IDataBase* db, UID item)
{
    InterfacePtr<IHierarchy> hierarchy(db, item, IID_IHIERARCHY);
    if (!hierarchy || hierarchy->GetChildCount() < 1)
        return kInvalidUID;
    return hierarchy->GetChildUID(0);
}

// A page has geometry of its own, so its bounds are read in the same way as an item's and land in
// the same coordinates.
bool PageBoundsInSpread(IDataBase* db, UID page, PMRect* bounds) { return GetItemBoundsInSpread(db, page, bounds); }

}  // namespace

// ---- Run settings and arithmetic ---------------------------------------------------

const runGeometrySettings& GetRunGeometrySettings() { return gRunGeometry; }
// The settings are copied, so the caller's struct may go away afterwards. They stay in force for
// later overhang queries until they are replaced or cleared.
void SetRunGeometrySettings(const runGeometrySettings& settings) { gRunGeometry = settings; }
void ClearRunGeometrySettings() { gRunGeometry = runGeometrySettings(); }

PMRect ComputePageOverhang(const PMRect& item, const PMRect& page, const runGeometrySettings& run)
{
    PMRect area = page;
    // The sum is made in 64 bits because two large int32 additions could overflow. With a page
    // from 0 to 100, A = 65536 and B = 32768 the right edge moves to 101.5, so an item ending at
    // 110 sticks out by 8.5.
    area.right = page.left + page.Width() + Fixed(int64(run.additionA) + run.additionB);
    area.bottom = page.top + page.Height() + Fixed(int64(run.additionC) + run.additionD);
    return OverhangBeyond(item, area);
}

PMRect ComputeMediaBoxOverhang(const PMRect& item, const PMRect& page, const runGeometrySettings& run)
{
    const PMReal width = Fixed(run.mediaBoxWidth);
    const PMReal height = Fixed(run.mediaBoxHeight);
    PMRect box;
    // Half of the size difference goes to each side. A page from 0 to 100 with a box 120 wide
    // gives a box from -10 to 110, so an item starting at -15 sticks out 5 on the left. A box
    // smaller than the page makes the difference negative and moves the edge inside the page.
    box.left = page.left - (width - page.Width()) / 2;
    box.top = page.top - (height - page.Height()) / 2;
    box.right = box.left + width;
    box.bottom = box.top + height;
    return OverhangBeyond(item, box);
}

// ---- Bounds ---------------------------------------------------------------------------

bool GetItemBoundsInSpread(IDataBase* db, UID item, PMRect* bounds)
{
    PMRect out;
    InterfacePtr<IGeometry> geometry(db, item, IID_IGEOMETRY);
    if (geometry)
        out = InnerToSpreadMatrix(geometry.get()).TransformRect(geometry->GetPathBoundingBox());
    // The result is written on failure too, so a caller's old rectangle does not survive an item
    // without geometry.
    if (bounds)
        *bounds = out;
    return bool(geometry);
}

bool SetItemBoundsInSpread(IDataBase* db, UID item, const PMRect& bounds)
{
    PMRect current;
    // The current width and height are divisors in the scaling below, so an item with no extent in
    // either direction, such as a straight horizontal line, is refused before anything is changed.
    if (!db || !GetItemBoundsInSpread(db, item, &current) || current.Width() <= 0 || current.Height() <= 0)
        return false;
    Utils<ITransformUtils> transforms;
    if (!transforms)
        return false;
    // The item's bounds are moved onto the new ones: its inner-to-spread
    // matrix followed by the map of the old bounds onto the new.
    const PMMatrix fit = PMMatrix::Translation(-current.left, -current.top) *
                         PMMatrix::Scaling(bounds.Width() / current.Width(), bounds.Height() / current.Height()) *
                         PMMatrix::Translation(bounds.left, bounds.top);
    // The fit is multiplied on the right so that it acts after the item's own matrix, in spread
    // coordinates. Old bounds from 10 to 30 and new ones from 100 to 140 trace as 10 to 0 to 0 to
    // 100 and 30 to 20 to 40 to 140. For a rotated item, unequal scaling in the two directions
    // therefore also changes its skew.
    const PMMatrix target = InnerToSpreadMatrix(UIDRef(db, item)) * fit;
    // The target is the complete inner-to-spread matrix, not a change to be added to the present
    // one.
    return transforms->SetTransform(UIDList(UIDRef(db, item)), ITransformUtils::kInnerToSpread, target) == kSuccess;
}

UID GetItemHoldingPage(IDataBase* db, UID item)
{
    if (!db)
        return kInvalidUID;
    InterfacePtr<IHierarchy> hierarchy(db, item, IID_IHIERARCHY);
    // The item's own hierarchy supplies the spread; the overload below does the rest.
    return hierarchy ? GetItemHoldingPage(db, item, hierarchy->GetSpreadUID()) : kInvalidUID;
}

UID GetItemHoldingPage(IDataBase* db, UID item, UID spreadUID)
{
    PMRect bounds;
    // The bounds must be in spread coordinates, since the spread is asked which of its pages they
    // belong to.
    if (!db || !GetItemBoundsInSpread(db, item, &bounds))
        return kInvalidUID;
    InterfacePtr<ISpread> spread(db, spreadUID, IID_ISPREAD);
    return spread ? spread->GetOwnerPageUID(bounds) : kInvalidUID;
}

bool GetItemBoundsOnPage(IDataBase* db, UID item, PMRect* bounds)
{
    PMRect out;
    const UID page = GetItemHoldingPage(db, item);
    InterfacePtr<IGeometry> geometry(db, item, IID_IGEOMETRY);
    if (page != kInvalidUID && geometry) {
        // The pasteboard is the space that item and page share: the item's matrix leads out to it
        // and the inverse of the page's matrix leads back into the page's own coordinates.
        const PMMatrix toPage = InnerToPasteboardMatrix(geometry.get()) *
                                InnerToPasteboardMatrix(UIDRef(db, page)).Inverse();
        out = toPage.TransformRect(geometry->GetPathBoundingBox());
    }
    if (bounds)
        *bounds = out;
    return true;
}

// ---- Transform values ---------------------------------------------------------------------

bool GetItemGeometry(IDataBase* db, UID item, ClassID* classID, PMRect* bounds, PMReal* rotation, PMReal* skew,
                     PMReal* scaleA, PMReal* scaleB)
{
    if (!db)
        return false;
    InterfacePtr<ITransform> transform(db, item, IID_ITRANSFORM);
    if (!transform)
        return false;
    // Nothing is written before the transform has been found, so a false answer leaves all outs as
    // they were.
    if (classID)
        *classID = db->GetClass(item);
    // The answer is not checked: an item with a transform but no geometry still counts as read,
    // with zero bounds.
    GetItemBoundsInSpread(db, item, bounds);
    if (rotation)
        *rotation = transform->GetItemRotationAngle();
    if (skew)
        *skew = transform->GetItemSkewAngle();
    if (scaleA)
        *scaleA = transform->GetItemScaleX();
    if (scaleB)
        *scaleB = transform->GetItemScaleY();
    return true;
}

bool GetFrameContentGeometry(IDataBase* db, UID frame, ClassID* classID, const PMRect& frameBounds,
                             PMRect* contentBounds, PMReal* rotation, PMReal* skew, PMReal* scaleA,
                             PMReal* scaleB)
{
    const UID child = FirstChild(db, frame);
    // A local rectangle takes the bounds, so the caller's is untouched on failure and may be null.
    PMRect content;
    if (child == kInvalidUID || !GetItemGeometry(db, child, classID, &content, rotation, skew, scaleA, scaleB))
        return false;
    // Only the origin is shifted. With the frame's left at 100 and content from 90 to 250, left
    // becomes -10 and right stays 250, so Width() of the result is 260 and not the content's 160.
    content.left -= frameBounds.left;
    content.top -= frameBounds.top;
    if (contentBounds)
        *contentBounds = content;
    return true;
}

// ---- Overhangs and placement ---------------------------------------------------------------

void GetPageOverhang(PMRect* overhang, IDataBase* db, UID item)
{
    PMRect out, bounds, page;
    const UID pageUID = GetItemHoldingPage(db, item);
    // Each step needs the one before it, and the rectangle stays zero if one fails. A zero result
    // can thus mean either no overhang or no page.
    if (pageUID != kInvalidUID && GetItemBoundsInSpread(db, item, &bounds) && PageBoundsInSpread(db, pageUID, &page))
        out = ComputePageOverhang(bounds, page, gRunGeometry);
    if (overhang)
        *overhang = out;
}

void GetMediaBoxOverhang(PMRect* overhang, IDataBase* db, UID item)
{
    PMRect out, bounds, page;
    const UID pageUID = GetItemHoldingPage(db, item);
    // The same chain as in GetPageOverhang, measured against the centred box; an item on the
    // pasteboard gives zero here as well, however far out it lies.
    if (pageUID != kInvalidUID && GetItemBoundsInSpread(db, item, &bounds) && PageBoundsInSpread(db, pageUID, &page))
        out = ComputeMediaBoxOverhang(bounds, page, gRunGeometry);
    if (overhang)
        *overhang = out;
}

bool GetItemPlacement(IDataBase* db, UID item, PMRect* bounds, PMString* linkName, PMRect* pageOverhang,
                      PMRect* boxOverhang, PMRect* boundsOnPage)
{
    // The outs are filled independently of each other, and a part that cannot be read shows only
    // as a zero rectangle. Only the link name below can make the answer false.
    if (bounds)
        GetItemBoundsInSpread(db, item, bounds);
    if (pageOverhang)
        GetPageOverhang(pageOverhang, db, item);
    if (boxOverhang)
        GetMediaBoxOverhang(boxOverhang, db, item);
    if (boundsOnPage)
        GetItemBoundsOnPage(db, item, boundsOnPage);
    if (!linkName)
        return true;
    bool16 found = 0;
    return GetContentLinkName(db, item, linkName, &found);
}

// ---- Content of a frame ------------------------------------------------------------------------

bool GetContentLinkName(IDataBase* db, UID frame, PMString* name, bool16* flag)
{
    if (!db)
        return false;
    const UID content = FirstChild(db, frame);
    // The link manager belongs to the document, hence the root UID, and is asked about the content
    // because the link hangs on the placed item and not on its frame.
    InterfacePtr<ILinkManager> links(db, db->GetRootUID(), IID_ILINKMANAGER);
    if (content == kInvalidUID || !links)
        return false;
    UIDList found(db);
    links->QueryLinksByObjectUID(content, &found);
    if (found.IsEmpty())
        return false;
    // Only the first link found is used when the content has several.
    InterfacePtr<ILink> link(db, found[0], IID_ILINK);
    // Without a link an invalid UID is passed on, so both failures end in the one test for the
    // resource.
    InterfacePtr<ILinkResource> resource(db, link ? link->GetResource() : kInvalidUID, IID_ILINKRESOURCE);
    if (!resource)
        return false;
    const PMString resourceName = resource->GetLongName();
    if (resourceName.IsEmpty())
        return false;
    if (name)
        *name = resourceName;
    // The flag is only ever set here, never cleared, so the caller must zero it beforehand.
    if (flag)
        *flag = 1;
    return true;
}

int32 GetFrameContentInfo(IDataBase* db, UID frame, bool16* flag)
{
    contentClipSettings settings;
    // A 0 from here can also be the clipping type itself; a caller that must tell the two apart
    // uses ReadContentClipSettings.
    if (!ReadContentClipSettings(db, frame, &settings))
        return 0;
    if (flag)
        *flag = settings.includeInsideEdges;
    return settings.clippingType;
}

bool ReadContentClipSettings(IDataBase* db, UID frame, contentClipSettings* settings)
{
    if (!db)
        return false;
    InterfacePtr<IClipSettings> clip(db, FirstChild(db, frame), IID_ICLIPSETTINGS);
    if (!clip)
        return false;
    // With null settings the call only tests whether the content has clipping settings.
    if (settings) {
        settings->clippingType = clip->GetClipType();
        settings->threshold = clip->GetThreshold();
        settings->inset = clip->GetInset();
        settings->includeInsideEdges = clip->GetIncludeInsideEdges();
        settings->invert = clip->GetInvert();
        settings->useHighResImage = clip->GetUseHighResImage();
        settings->restrictToFrame = clip->GetRestrictToFrame();
        settings->useFramePath = clip->GetUseFramePath();
        settings->alphaIndex = clip->GetAlphaIndex();
        settings->pathIndex = clip->GetPathIndex();
    }
    return true;
}

int32 GetContentClipSettings(IDataBase* db, UID frame, PMReal* threshold, PMReal* inset, bool16* flag1,
                             bool16* flag2, bool16* flag3, bool16* flag4, bool16* flag5, int16* indexType2,
                             int16* indexType3)
{
    // Everything is read into a local first, so the outs are written only after the read has
    // succeeded.
    contentClipSettings s;
    if (!ReadContentClipSettings(db, frame, &s))
        return 0;
    if (threshold)
        *threshold = s.threshold;
    if (inset)
        *inset = s.inset;
    if (flag1)
        *flag1 = s.includeInsideEdges;
    if (flag2)
        *flag2 = s.invert;
    if (flag3)
        *flag3 = s.useHighResImage;
    if (flag4)
        *flag4 = s.restrictToFrame;
    if (flag5)
        *flag5 = s.useFramePath;
    if (indexType2)
        *indexType2 = s.alphaIndex;
    if (indexType3)
        *indexType3 = s.pathIndex;
    return s.clippingType;
}

ErrorCode WriteContentClipSettings(IDataBase* db, UID frame, const contentClipSettings& s)
{
    const UID content = db ? FirstChild(db, frame) : kInvalidUID;
    if (content == kInvalidUID)
        return kSuccess;
    InterfacePtr<ICommand> command(CmdUtils::CreateCommand(kSetClipValuesCmdBoss));
    InterfacePtr<IClipSettingsCmdData> data(command, IID_ICLIPSETTINGSCMDDATA);
    if (!command || !data)
        return kFailure;
    // The command takes a single index, so the type picks which one is sent. With alphaIndex 2 and
    // pathIndex 5, an alpha channel sends 2, an embedded path 5 and other types -1.
    const int16 index = s.clippingType == IClipSettings::kAlphaChannel   ? s.alphaIndex
                        : s.clippingType == IClipSettings::kEmbeddedPath ? s.pathIndex
                                                                         : int16(-1);
    // Target and values must both be in the command's data before it is processed.
    data->SetTarget(db, content);
    data->Set(s.clippingType, index, s.threshold, s.inset, s.includeInsideEdges, s.invert, s.useHighResImage,
              s.restrictToFrame, s.useFramePath);
    return CmdUtils::ProcessCommand(command);
}

ErrorCode SetContentClipSettings(IDataBase* db, UID frame, int32 clippingType, bool16 flag1, bool16 flag2,
                                 bool16 flag3, PMReal threshold, PMReal inset, bool16 flag4, bool16 flag5,
                                 int16 indexType2, int16 indexType3)
{
    // The flags arrive in two groups here, three before threshold and inset and two after, unlike
    // in GetContentClipSettings where all five follow the two reals. Calls copied from one to the
    // other need their arguments reordered.
    contentClipSettings s;
    s.clippingType = clippingType;
    s.includeInsideEdges = flag1;
    s.invert = flag2;
    s.useHighResImage = flag3;
    s.threshold = threshold;
    s.inset = inset;
    s.restrictToFrame = flag4;
    s.useFramePath = flag5;
    s.alphaIndex = indexType2;
    s.pathIndex = indexType3;
    return WriteContentClipSettings(db, frame, s);
}

// ---- Master spreads ------------------------------------------------------------------------------

bool FindMasterSpreadByName(const UIDRef& document, const char* name, int32* index)
{
    // Set before the first exit so that every failure leaves -1.
    if (index)
        *index = -1;
    if (!document.db || !name)
        return false;
    InterfacePtr<IMasterSpreadList> masters(document, IID_IMASTERSPREADLIST);
    if (!masters)
        return false;
    const PMString wanted(name);
    for (int32 i = 0; i < masters->GetMasterSpreadCount(); ++i) {
        InterfacePtr<IMasterSpread> master(document.db, masters->GetNthMasterSpreadUID(i), IID_IMASTERSPREAD);
        // A master that cannot be opened is skipped but still uses up its index, so the result
        // stays valid for GetNthMasterSpreadUID.
        if (master && master->GetName() == wanted) {
            if (index)
                *index = i;
            return true;
        }
    }
    return false;
}
