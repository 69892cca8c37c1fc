// The classes of placed graphics (images, PDF pages, EPS graphics) and what
// page items, documents and the workspace carry for placing: what a placed
// file said, import settings, clipping settings and paths, lock, the scrap
// interface, the place gun, the PDF-place preferences and the page-item type
// tests. Every state is one persistent implementation, so save, open, abort
// and undo need nothing more.
#include "GraphicsModel.h"
#include "ModelSupport.h"
#include "PlacementSupport.h"

#include <algorithm>
#include <string>

#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IClipSettings.h"
#include "platform/sdk/IGeometry.h"
#include "platform/sdk/IGraphicFrameData.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IImageItem.h"
#include "platform/sdk/IImportFileCmdData.h"
#include "platform/sdk/ILinkData.h"
#include "platform/sdk/ILockPosition.h"
#include "platform/sdk/IPDFPlacePrefs.h"
#include "platform/sdk/IPageItemTypeUtils.h"
#include "platform/sdk/IPathGeometry.h"
#include "platform/sdk/IPlaceGun.h"
#include "platform/sdk/IPlacedVectorItem.h"
#include "platform/sdk/IScrapItem.h"
#include "platform/sdk/IPathTextData.h"
#include "platform/sdk/ITextFrameColumn.h"

namespace host {
void DefineGraphicsClasses();
}

namespace {

using host::FieldIO;
using host::PersistentImpl;
using host::gfx::PlacedFileInfo;

// --- What the file said ----------------------------------------------------------

struct PlacedContentState {
    PlacedFileInfo info;
    void Fields(FieldIO& io)
    {
        io.String("kind", info.kind);
        io.Int32("pixelWidth", info.pixelWidth);
        io.Int32("pixelHeight", info.pixelHeight);
        io.Real("resolutionX", info.resolutionX);
        io.Real("resolutionY", info.resolutionY);
        io.Int32("bitsPerChannel", info.bitsPerChannel);
        io.Int32("channels", info.channels);
        io.Bool("hasAlpha", info.hasAlpha);
        io.Int32("pdfPage", info.pdfPage);
        io.Int32("pdfPageCount", info.pdfPageCount);
        io.Int32("pdfCrop", info.pdfCrop);
        io.Bool("transparentBackground", info.transparentBackground);
        io.Real("sourceLeft", info.sourceBox.left);
        io.Real("sourceTop", info.sourceBox.top);
        io.Real("sourceRight", info.sourceBox.right);
        io.Real("sourceBottom", info.sourceBox.bottom);
        io.Real("innerLeft", info.innerBounds.left);
        io.Real("innerTop", info.innerBounds.top);
        io.Real("innerRight", info.innerBounds.right);
        io.Real("innerBottom", info.innerBounds.bottom);
        // 64-bit values as decimal text: the field forms have no 64-bit integer.
        std::string size = std::to_string(info.fileSize), time = std::to_string(info.modTime);
        io.String("fileSize", size);
        io.String("modTime", time);
        if (io.IsReading()) {
            info.fileSize = std::strtoll(size.c_str(), nullptr, 10);
            info.modTime = std::strtoll(time.c_str(), nullptr, 10);
        }
    }
};

bool SameInfo(const PlacedFileInfo& a, const PlacedFileInfo& b)
{
    return a.kind == b.kind && a.pixelWidth == b.pixelWidth && a.pixelHeight == b.pixelHeight &&
           a.resolutionX == b.resolutionX && a.resolutionY == b.resolutionY && a.bitsPerChannel == b.bitsPerChannel &&
           a.channels == b.channels && a.hasAlpha == b.hasAlpha && a.pdfPage == b.pdfPage &&
           a.pdfPageCount == b.pdfPageCount && a.pdfCrop == b.pdfCrop &&
           a.transparentBackground == b.transparentBackground && a.sourceBox == b.sourceBox &&
           a.innerBounds == b.innerBounds && a.fileSize == b.fileSize && a.modTime == b.modTime;
}

class PlacedContentImpl : public CPMUnknown<IPlacedContent> {
public:
    explicit PlacedContentImpl(IPMUnknown* boss) : CPMUnknown<IPlacedContent>(boss) {}
    void ReadWrite(IPMStream* s, ImplementationID)
    {
        host::StreamFieldIO io(s);
        fState.Fields(io);
    }
    const PlacedFileInfo& GetInfo() const override { return fState.info; }
    void SetInfo(const PlacedFileInfo& info) override
    {
        if (SameInfo(info, fState.info))
            return;
        PreDirty();
        fState.info = info;
    }

private:
    PlacedContentState fState;
};
CREATE_PERSIST_PMINTERFACE(PlacedContentImpl, kPlacedContentImpl);
host::FieldCodecRegistration gPlacedContentCodec(kPlacedContentImpl,
                                                 host::MakeFieldCodec<PlacedContentState>("placedContent"));

const PlacedFileInfo& InfoOf(const IPMUnknown* self)
{
    static const PlacedFileInfo kNone;
    InterfacePtr<IPlacedContent> c(self, IID_IPLACEDCONTENT);
    return c ? c->GetInfo() : kNone;
}

class ImageItemImpl : public CPMUnknown<IImageItem> {
public:
    explicit ImageItemImpl(IPMUnknown* boss) : CPMUnknown<IImageItem>(boss) {}
    std::string GetFormat() const override { return InfoOf(this).kind; }
    int32 GetPixelWidth() const override { return InfoOf(this).pixelWidth; }
    int32 GetPixelHeight() const override { return InfoOf(this).pixelHeight; }
    PMReal GetResolutionX() const override { return InfoOf(this).resolutionX; }
    PMReal GetResolutionY() const override { return InfoOf(this).resolutionY; }
    int32 GetBitsPerChannel() const override { return InfoOf(this).bitsPerChannel; }
    int32 GetChannels() const override { return InfoOf(this).channels; }
    bool16 HasAlpha() const override { return InfoOf(this).hasAlpha; }
};
CREATE_PMINTERFACE(ImageItemImpl, kImageItemImpl);

class ImageAttributesImpl : public CPMUnknown<IImageAttributes> {
public:
    explicit ImageAttributesImpl(IPMUnknown* boss) : CPMUnknown<IImageAttributes>(boss) {}
    bool16 GetTag(int32 tag, int32* value) const override
    {
        const PlacedFileInfo& i = InfoOf(this);
        int32 v = 0;
        switch (tag) {
        case kImageAttrOneBit: v = i.bitsPerChannel == 1; break;
        case kImageAttrOneChannel: v = i.channels == 1; break;
        case kImageAttrHasAlpha: v = i.hasAlpha; break;
        case kImageAttrBitsPerChannel: v = i.bitsPerChannel; break;
        default: return 0;
        }
        if (value)
            *value = v;
        return 1;
    }
};
CREATE_PMINTERFACE(ImageAttributesImpl, kImageAttributesImpl);

class PlacedVectorItemImpl : public CPMUnknown<IPlacedVectorItem> {
public:
    explicit PlacedVectorItemImpl(IPMUnknown* boss) : CPMUnknown<IPlacedVectorItem>(boss) {}
    std::string GetFormat() const override { return InfoOf(this).kind; }
    PMRect GetSourceBox() const override { return InfoOf(this).sourceBox; }
};
CREATE_PMINTERFACE(PlacedVectorItemImpl, kPlacedVectorItemImpl);

class PDFAttributesImpl : public CPMUnknown<IPDFAttributes> {
public:
    explicit PDFAttributesImpl(IPMUnknown* boss) : CPMUnknown<IPDFAttributes>(boss) {}
    int32 GetPageNumber() const override { return InfoOf(this).pdfPage; }
    int32 GetPageCount() const override { return InfoOf(this).pdfPageCount; }
    int32 GetCrop() const override { return InfoOf(this).pdfCrop; }
    bool16 GetTransparentBackground() const override { return InfoOf(this).transparentBackground; }
};
CREATE_PMINTERFACE(PDFAttributesImpl, kPDFAttributesImpl);

// --- Import settings, lock, a boolean -----------------------------------------------

struct ImportSettingsState {
    bool retainFormat = false, convertQuotes = false;
    void Fields(FieldIO& io)
    {
        io.Bool("retainFormat", retainFormat);
        io.Bool("convertQuotes", convertQuotes);
    }
};

class ImportSettingsImpl : public PersistentImpl<IImportSettings, ImportSettingsState> {
public:
    using PersistentImpl::PersistentImpl;
    bool16 GetRetainFormat() const override { return fState.retainFormat; }
    bool16 GetConvertQuotes() const override { return fState.convertQuotes; }
    void Set(bool16 retainFormat, bool16 convertQuotes) override
    {
        PersistentImpl::Set(fState.retainFormat, retainFormat != 0);
        PersistentImpl::Set(fState.convertQuotes, convertQuotes != 0);
    }
};
CREATE_PERSIST_PMINTERFACE(ImportSettingsImpl, kImportSettingsImpl);
host::FieldCodecRegistration gImportSettingsCodec(kImportSettingsImpl,
                                                  host::MakeFieldCodec<ImportSettingsState>("importSettings"));

struct LockState {
    bool locked = false;
    void Fields(FieldIO& io) { io.Bool("locked", locked); }
};

class LockPositionImpl : public PersistentImpl<ILockPosition, LockState> {
public:
    using PersistentImpl::PersistentImpl;
    bool16 IsLocked() const override { return fState.locked; }
    void SetLocked(bool16 locked) override { Set(fState.locked, locked != 0); }
};
CREATE_PERSIST_PMINTERFACE(LockPositionImpl, kLockPositionImpl);
host::FieldCodecRegistration gLockCodec(kLockPositionImpl, host::MakeFieldCodec<LockState>("lock"));

class BoolDataImpl : public CPMUnknown<IBoolData> {
public:
    explicit BoolDataImpl(IPMUnknown* boss) : CPMUnknown<IBoolData>(boss) {}
    bool16 Get() const override { return fValue; }
    void Set(bool16 v) override { fValue = v != 0; }

private:
    bool16 fValue = 0;
};
CREATE_PMINTERFACE(BoolDataImpl, kBoolDataImpl);

// --- Clipping settings and paths ----------------------------------------------------

struct ClipSettingsState {
    int32 type = 0;
    PMReal threshold = 25, inset = 0;
    bool includeInsideEdges = false, invert = false, useHighRes = false, restrictToFrame = false, useFramePath = false;
    int32 alphaIndex = 0, pathIndex = 0;
    void Fields(FieldIO& io)
    {
        io.Int32("type", type);
        io.Real("threshold", threshold);
        io.Real("inset", inset);
        io.Bool("includeInsideEdges", includeInsideEdges);
        io.Bool("invert", invert);
        io.Bool("useHighResImage", useHighRes);
        io.Bool("restrictToFrame", restrictToFrame);
        io.Bool("useFramePath", useFramePath);
        io.Int32("alphaIndex", alphaIndex);
        io.Int32("pathIndex", pathIndex);
    }
};

class ClipSettingsImpl : public PersistentImpl<IClipSettings, ClipSettingsState> {
public:
    using PersistentImpl::PersistentImpl;
    int32 GetClipType() const override { return fState.type; }
    PMReal GetThreshold() const override { return fState.threshold; }
    PMReal GetInset() const override { return fState.inset; }
    bool16 GetIncludeInsideEdges() const override { return fState.includeInsideEdges; }
    bool16 GetInvert() const override { return fState.invert; }
    bool16 GetUseHighResImage() const override { return fState.useHighRes; }
    bool16 GetRestrictToFrame() const override { return fState.restrictToFrame; }
    bool16 GetUseFramePath() const override { return fState.useFramePath; }
    int16 GetAlphaIndex() const override { return int16(fState.alphaIndex); }
    int16 GetPathIndex() const override { return int16(fState.pathIndex); }
    // For the set-clip-values command.
    void SetAll(const ClipSettingsState& s)
    {
        if (s.type == fState.type && s.threshold == fState.threshold && s.inset == fState.inset &&
            s.includeInsideEdges == fState.includeInsideEdges && s.invert == fState.invert &&
            s.useHighRes == fState.useHighRes && s.restrictToFrame == fState.restrictToFrame &&
            s.useFramePath == fState.useFramePath && s.alphaIndex == fState.alphaIndex && s.pathIndex == fState.pathIndex)
            return;
        PreDirty();
        fState = s;
    }
    ClipSettingsState GetAll() const { return fState; }
};
CREATE_PERSIST_PMINTERFACE(ClipSettingsImpl, kClipSettingsImpl);
host::FieldCodecRegistration gClipCodec(kClipSettingsImpl, host::MakeFieldCodec<ClipSettingsState>("clipSettings"));

struct PointRec {
    PMReal x = 0, y = 0;
    void Fields(FieldIO& io)
    {
        io.Real("x", x);
        io.Real("y", y);
    }
};
struct PathRec {
    bool closed = true;
    std::vector<PointRec> points;
    void Fields(FieldIO& io)
    {
        io.Bool("closed", closed);
        io.Records("points", points);
    }
};
struct PathGeometryState {
    std::vector<PathRec> paths;
    void Fields(FieldIO& io) { io.Records("paths", paths); }
};

PMPath ToPath(const PathRec& r)
{
    PMPath p;
    p.closed = r.closed;
    for (const PointRec& q : r.points)
        p.points.emplace_back(q.x, q.y);
    return p;
}
PathRec ToRec(const PMPath& p)
{
    PathRec r;
    r.closed = p.closed;
    for (const PMPoint& q : p.points)
        r.points.push_back({q.x, q.y});
    return r;
}

PMRect BoundsOf(const PMPathList& paths)
{
    bool first = true;
    PMRect r;
    for (const PMPath& p : paths)
        for (const PMPoint& q : p.points) {
            if (first)
                r = PMRect(q.x, q.y, q.x, q.y);
            r = PMRect(std::min(r.left, q.x), std::min(r.top, q.y), std::max(r.right, q.x), std::max(r.bottom, q.y));
            first = false;
        }
    return r;
}

class PathGeometryImpl : public PersistentImpl<IPathGeometry, PathGeometryState> {
public:
    using PersistentImpl::PersistentImpl;
    int32 GetNumPaths() const override { return int32(Paths().size()); }
    const PMPath& GetNthPath(int32 i) const override
    {
        static const PMPath kEmpty;
        const PMPathList& p = Paths();
        return i >= 0 && size_t(i) < p.size() ? p[size_t(i)] : kEmpty;
    }
    PMPathList GetPaths() const override { return Paths(); }
    PMRect GetPathBoundingBox() const override { return BoundsOf(Paths()); }
    void SetPaths(const PMPathList& paths) override
    {
        if (paths == Paths())
            return;
        PreDirty();
        fState.paths.clear();
        for (const PMPath& p : paths)
            fState.paths.push_back(ToRec(p));
        fCacheValid = false;
    }
    void InsertPath(int32 index, const PMPath& path) override
    {
        PMPathList p = Paths();
        p.insert(index < 0 || size_t(index) > p.size() ? p.end() : p.begin() + index, path);
        SetPaths(p);
    }
    void RemovePath(int32 index) override
    {
        PMPathList p = Paths();
        if (index < 0 || size_t(index) >= p.size())
            return;
        p.erase(p.begin() + index);
        SetPaths(p);
    }
    void ReversePath(int32 index) override
    {
        PMPathList p = Paths();
        if (index < 0 || size_t(index) >= p.size())
            return;
        std::reverse(p[size_t(index)].points.begin(), p[size_t(index)].points.end());
        SetPaths(p);
    }
    void Clear() override { SetPaths({}); }
    void ReadWrite(IPMStream* s, ImplementationID id)
    {
        PersistentImpl::ReadWrite(s, id);
        fCacheValid = false;
    }

private:
    const PMPathList& Paths() const
    {
        if (!fCacheValid) {
            fCache.clear();
            for (const PathRec& r : fState.paths)
                fCache.push_back(ToPath(r));
            fCacheValid = true;
        }
        return fCache;
    }
    mutable PMPathList fCache;
    mutable bool fCacheValid = false;
};
CREATE_PERSIST_PMINTERFACE(PathGeometryImpl, kPathGeometryImpl);
host::FieldCodecRegistration gPathCodec(kPathGeometryImpl, host::MakeFieldCodec<PathGeometryState>("paths"));

// A frame's outline: the rectangle of its inner bounds.
class FramePathGeometryImpl : public CPMUnknown<IPathGeometry> {
public:
    explicit FramePathGeometryImpl(IPMUnknown* boss) : CPMUnknown<IPathGeometry>(boss) {}
    int32 GetNumPaths() const override { return 1; }
    const PMPath& GetNthPath(int32 i) const override
    {
        static const PMPath kEmpty;
        fPath = Rect();
        return i == 0 ? fPath : kEmpty;
    }
    PMPathList GetPaths() const override { return {Rect()}; }
    PMRect GetPathBoundingBox() const override
    {
        InterfacePtr<IGeometry> g(this, IID_IGEOMETRY);
        return g ? g->GetPathBoundingBox() : PMRect();
    }
    // The outline follows the bounds; it is not edited.
    void SetPaths(const PMPathList&) override {}
    void InsertPath(int32, const PMPath&) override {}
    void RemovePath(int32) override {}
    void ReversePath(int32) override {}
    void Clear() override {}

private:
    PMPath Rect() const
    {
        const PMRect r = GetPathBoundingBox();
        PMPath p;
        p.points = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
        return p;
    }
    mutable PMPath fPath;
};
CREATE_PMINTERFACE(FramePathGeometryImpl, kFramePathGeometryImpl);

// --- Scrap ------------------------------------------------------------------------------

class ScrapItemImpl : public CPMUnknown<IScrapItem> {
public:
    explicit ScrapItemImpl(IPMUnknown* boss) : CPMUnknown<IScrapItem>(boss) {}
    ICommand* GetDeleteCmd() const override
    {
        ICommand* cmd = CmdUtils::CreateCommand(kDeleteCmdBoss);
        if (cmd)
            cmd->SetItemList(UIDList(UIDRef(hostsdk::GetDataBase(this), hostsdk::GetUID(this))));
        return cmd;
    }
};
CREATE_PMINTERFACE(ScrapItemImpl, kScrapItemImpl);

// --- The place gun ------------------------------------------------------------------------

struct PlaceGunState {
    std::vector<UID> items;
    void Fields(FieldIO& io) { io.RefList("items", items); }
};

class PlaceGunImpl : public PersistentImpl<IPlaceGun, PlaceGunState> {
public:
    using PersistentImpl::PersistentImpl;
    bool16 IsLoaded() const override { return !fState.items.empty(); }
    int32 GetItemCount() const override { return int32(fState.items.size()); }
    UID GetFirstPlaceGunItemUID() const override { return GetNthItemUID(0); }
    UID GetNthItemUID(int32 i) const override
    {
        return i >= 0 && size_t(i) < fState.items.size() ? fState.items[size_t(i)] : kInvalidUID;
    }
    void Load(UID item) override
    {
        if (item == kInvalidUID || std::find(fState.items.begin(), fState.items.end(), item) != fState.items.end())
            return;
        PreDirty();
        fState.items.push_back(item);
    }
    void Remove(UID item) override
    {
        auto it = std::find(fState.items.begin(), fState.items.end(), item);
        if (it == fState.items.end())
            return;
        PreDirty();
        fState.items.erase(it);
    }
};
CREATE_PERSIST_PMINTERFACE(PlaceGunImpl, kPlaceGunImpl);
host::FieldCodecRegistration gPlaceGunCodec(kPlaceGunImpl, host::MakeFieldCodec<PlaceGunState>("placeGun"));

// --- PDF-place preferences --------------------------------------------------------------------

struct PDFPlacePrefsState {
    int32 page = 1;
    int32 crop = kPDFCropCrop;
    bool transparent = true;
    void Fields(FieldIO& io)
    {
        io.Int32("pageNumber", page);
        io.Int32("crop", crop);
        io.Bool("transparentBackground", transparent);
    }
};

class PDFPlacePrefsImpl : public PersistentImpl<IPDFPlacePrefs, PDFPlacePrefsState> {
public:
    using PersistentImpl::PersistentImpl;
    int32 GetPageNumber() const override { return fState.page; }
    void SetPageNumber(int32 page) override { Set(fState.page, std::max<int32>(page, 1)); }
    int32 GetCrop() const override { return fState.crop; }
    void SetCrop(int32 crop) override
    {
        if (crop >= 0 && crop <= 7)
            Set(fState.crop, crop);
    }
    bool16 GetTransparentBackground() const override { return fState.transparent; }
    void SetTransparentBackground(bool16 t) override { Set(fState.transparent, t != 0); }
};
CREATE_PERSIST_PMINTERFACE(PDFPlacePrefsImpl, kPDFPlacePrefsImpl);
host::FieldCodecRegistration gPDFPrefsCodec(kPDFPlacePrefsImpl, host::MakeFieldCodec<PDFPlacePrefsState>("pdfPlacePrefs"));

// --- Page-item type tests --------------------------------------------------------------------

class PageItemTypeUtilsImpl : public CPMUnknown<IPageItemTypeUtils> {
public:
    explicit PageItemTypeUtilsImpl(IPMUnknown* boss) : CPMUnknown<IPageItemTypeUtils>(boss) {}
    bool16 IsTextFrame(const UIDRef& item) const override
    {
        InterfacePtr<IGraphicFrameData> f(item, IID_IGRAPHICFRAMEDATA);
        return f && f->IsTextFrame();
    }
    bool16 IsGraphic(const UIDRef& item) const override
    {
        return item.db && item.db->IsValidUID(item.uid) && host::place::IsPlacedGraphicClass(item.db->GetClass(item.uid));
    }
    bool16 IsGraphicFrame(const UIDRef& item) const override
    {
        InterfacePtr<IGraphicFrameData> f(item, IID_IGRAPHICFRAMEDATA);
        return f && !f->IsTextFrame() && IsGraphic(UIDRef(item.db, f->GetContentUID()));
    }
    bool16 IsGroup(const UIDRef& item) const override
    {
        return item.db && item.db->IsValidUID(item.uid) && item.db->GetClass(item.uid) == kGroupItemBoss;
    }
    bool16 IsTextOnPath(const UIDRef& item) const override
    {
        if (!item.db || !item.db->IsValidUID(item.uid) || item.db->GetClass(item.uid) != kSplineItemBoss)
            return 0;
        InterfacePtr<IPathTextData> path(item, IID_IPATHTEXTDATA);
        return path && path->GetTOPFrameUID() != kInvalidUID;
    }
};
CREATE_PMINTERFACE(PageItemTypeUtilsImpl, kPageItemTypeUtilsImpl);

}  // namespace

// --- Shared pieces ------------------------------------------------------------------------------

namespace host::place {

bool IsPlacedGraphicClass(ClassID c)
{
    return c == kPlacedGraphicItemBoss || c == kImageItemBoss || c == kPlacedPDFItemBoss || c == kEPSItemBoss;
}

bool IsLocked(IDataBase* db, UID item)
{
    InterfacePtr<ILockPosition> l(db, item, IID_ILOCKPOSITION);
    return l && l->IsLocked();
}

bool IsGraphicFrameItem(IDataBase* db, UID item)
{
    InterfacePtr<IGraphicFrameData> f(db, item, IID_IGRAPHICFRAMEDATA);
    return f && f->IsGraphicFrame() && !f->IsTextFrame();
}

bool ResolveFrameAndContent(IDataBase* db, UID item, FrameAndContent* out)
{
    if (!db || !db->IsValidUID(item))
        return false;
    if (IsGraphicFrameItem(db, item)) {
        InterfacePtr<IGraphicFrameData> f(db, item, IID_IGRAPHICFRAMEDATA);
        const UID c = f->GetContentUID();
        if (c == kInvalidUID || !IsPlacedGraphicClass(db->GetClass(c)))
            return false;
        *out = {item, c};
        return true;
    }
    if (!IsPlacedGraphicClass(db->GetClass(item)))
        return false;
    InterfacePtr<IHierarchy> h(db, item, IID_IHIERARCHY);
    if (!h || !IsGraphicFrameItem(db, h->GetParentUID()))
        return false;
    *out = {h->GetParentUID(), item};
    return true;
}

}  // namespace host::place

namespace host::gfx {

bool GetPlacedContent(IDataBase* db, UID item, PlacedContent* out)
{
    InterfacePtr<IPlacedContent> c(db, item, IID_IPLACEDCONTENT);
    InterfacePtr<ILinkData> l(db, item, IID_ILINKDATA);
    if (!c || !l || c->GetInfo().kind.empty())
        return false;
    if (out) {
        out->path = l->GetPath();
        out->info = c->GetInfo();
    }
    return true;
}

}  // namespace host::gfx

namespace host {

void DefineGraphicsClasses()
{
    using hostsdk::DefineClass;
    // Every page item: lock, scrap, outline.
    DefineClass({kPageItemBoss, kInvalidClass,
                 {{IID_ILOCKPOSITION, kLockPositionImpl},
                  {IID_ISCRAPITEM, kScrapItemImpl},
                  {IID_IPATHGEOMETRY, kFramePathGeometryImpl}},
                 true});
    // Placed graphics: what the file said, links, import settings and a clipping path.
    DefineClass({kPlacedGraphicItemBoss, kInvalidClass,
                 {{IID_IPLACEDCONTENT, kPlacedContentImpl},
                  {IID_IIMPORTSETTINGS, kImportSettingsImpl},
                  {IID_IPATHGEOMETRY, kPathGeometryImpl}},
                 true});
    DefineClass({kImageItemBoss, kPlacedGraphicItemBoss,
                 {{IID_IIMAGEITEM, kImageItemImpl},
                  {IID_IIMAGEATTRIBUTES, kImageAttributesImpl},
                  {IID_ICLIPSETTINGS, kClipSettingsImpl}}});
    DefineClass({kPlacedPDFItemBoss, kPlacedGraphicItemBoss,
                 {{IID_IPLACEDVECTORITEM, kPlacedVectorItemImpl},
                  {IID_IPDFATTRIBUTES, kPDFAttributesImpl},
                  {IID_ICLIPSETTINGS, kClipSettingsImpl}}});
    DefineClass({kEPSItemBoss, kPlacedGraphicItemBoss,
                 {{IID_IPLACEDVECTORITEM, kPlacedVectorItemImpl}, {IID_ICLIPSETTINGS, kClipSettingsImpl}}});
    DefineClass({kTextStoryBoss, kInvalidClass, {{IID_IIMPORTSETTINGS, kImportSettingsImpl}}, true});
    DefineClass({kDocBoss, kInvalidClass, {{IID_IPLACEGUN, kPlaceGunImpl}}, true});
    DefineClass({kWorkspaceBoss, kInvalidClass, {{IID_IPDFPLACEPREFS, kPDFPlacePrefsImpl}}, true});
    DefineClass({kUtilsBoss, kInvalidClass, {{IID_IPAGEITEMTYPEUTILS, kPageItemTypeUtilsImpl}}, true});
    DefineTransformClasses();
    DefinePlacementClasses();
    DefineFittingClasses();
    DefineClippingClasses();
    DefineLinkClasses();
    DefineFrameContentClasses();
    DefineAnchoredObjectClasses();
}

}  // namespace host

// For the set-clip-values command (Clipping.cpp).
namespace host::gfx {
void SetClipSettings(IPMUnknown* clip, int32 type, int16 index, PMReal threshold, PMReal inset, bool includeInsideEdges,
                     bool invert, bool useHighRes, bool restrictToFrame, bool useFramePath)
{
    auto* impl = dynamic_cast<ClipSettingsImpl*>(clip);
    if (!impl)
        return;
    ClipSettingsState s = impl->GetAll();
    s.type = type;
    if (type == IClipSettings::kAlphaChannel)
        s.alphaIndex = index;
    else if (type == IClipSettings::kEmbeddedPath)
        s.pathIndex = index;
    s.threshold = threshold;
    s.inset = inset;
    s.includeInsideEdges = includeInsideEdges;
    s.invert = invert;
    s.useHighRes = useHighRes;
    s.restrictToFrame = restrictToFrame;
    s.useFramePath = useFramePath;
    impl->SetAll(s);
}
}  // namespace host::gfx
