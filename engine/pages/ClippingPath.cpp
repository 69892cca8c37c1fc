// Rebuilding the clipping path of a placed graphic (see ClippingPath.h).
//
// SetClippingPath, in one command sequence "Set Clipping Path" that ends on
// every path (and rolls back when a host step left an error):
//   target    the item, or its single image (else placed vector) descendant
//   decide    rebuild? run the path generator? or nothing at all
//   rebuild   new path geometry: prepared graphic, then generated or copied
//             paths, offset by the negated inset, inverted; one
//             set-path-geometry command
//   store     the set-clip-values command with the asked settings
#include "engine/pages/ClippingPath.h"

#include <cmath>

#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/IClipSettings.h"
#include "platform/sdk/IClippingUtils.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IGeometry.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IImageItem.h"
#include "platform/sdk/IPathGeometry.h"
#include "platform/sdk/IPlacedVectorItem.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/ObjectModel.h"
#include "platform/sdk/TransformUtils.h"
#include "platform/sdk/Utils.h"

namespace {

constexpr PMReal kTolerance = 1e-8;
constexpr int32 kStandardResolution = 72;
constexpr int32 kHighResolution = 96;

bool Has(IDataBase* db, UID uid, PMIID iid)
{
    InterfacePtr<IPMUnknown> p(db, uid, iid);
    return bool(p);
}

// The graphic whose clipping is set: the item itself or its single image
// (else placed vector) descendant. A vector graphic has no resolution to
// trace at, so the high-resolution bit is dropped for it.
UID FindTarget(IDataBase* db, UID item, int32* flags)
{
    if (Has(db, item, IID_IIMAGEITEM))
        return item;
    if (Has(db, item, IID_IPLACEDVECTORITEM)) {
        *flags &= ~kClipHighResolution;
        return item;
    }
    InterfacePtr<IHierarchy> hierarchy(db, item, IID_IHIERARCHY);
    if (!hierarchy || hierarchy->GetChildCount() != 1)
        return kInvalidUID;
    UIDList images(db);
    hierarchy->GetDescendents(&images, IID_IIMAGEITEM);
    if (images.Length() == 1)
        return images[0];
    UIDList vectors(db);
    hierarchy->GetDescendents(&vectors, IID_IPLACEDVECTORITEM);
    if (vectors.Length() == 1) {
        *flags &= ~kClipHighResolution;
        return vectors[0];
    }
    return kInvalidUID;
}

struct storedClip {
    bool present = false;
    int32 type = 0;
    PMReal threshold = 0, inset = 0;
    bool16 includeInsideEdges = 0, invert = 0, useHighRes = 0, restrictToFrame = 0, useFramePath = 0;
    int16 alphaIndex = 0, pathIndex = 0;
};

storedClip ReadStored(IDataBase* db, UID target)
{
    storedClip s;
    InterfacePtr<IClipSettings> clip(db, target, IID_ICLIPSETTINGS);
    if (!clip)
        return s;
    s.present = true;
    s.type = clip->GetClipType();
    s.threshold = clip->GetThreshold();
    s.inset = clip->GetInset();
    s.includeInsideEdges = clip->GetIncludeInsideEdges();
    s.invert = clip->GetInvert();
    s.useHighRes = clip->GetUseHighResImage();
    s.restrictToFrame = clip->GetRestrictToFrame();
    s.useFramePath = clip->GetUseFramePath();
    s.alphaIndex = clip->GetAlphaIndex();
    s.pathIndex = clip->GetPathIndex();
    return s;
}

// Whether the image's attributes 102 and 103 (one bit, one channel) both
// read 1: such an image traces the same with or without inside edges.
bool OneBitOneChannel(IImageAttributes* attributes)
{
    int32 oneBit = 0, oneChannel = 0;
    return attributes->GetTag(kImageAttrOneBit, &oneBit) && attributes->GetTag(kImageAttrOneChannel, &oneChannel) &&
           oneBit == 1 && oneChannel == 1;
}

PMPath RectPath(const PMRect& r)
{
    PMPath path;
    path.points = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
    path.closed = true;
    return path;
}

struct clipRequest {
    int32 type;
    int16 index;
    PMReal threshold, inset, tolerance;
    bool16 generatorFlag;
    int32 flags;
};

// Step 6: the new path geometry of the target, processed as one command.
ErrorCode RebuildPath(IDataBase* db, UID target, UID parentFrame, const clipRequest& r, const storedClip& stored,
                      bool runGenerator, int32 mode, bool detect, bool invert, PMReal insetChange, bool invertChange)
{
    InterfacePtr<IPathGeometry> current(db, target, IID_IPATHGEOMETRY);
    if (!current)
        return kSuccess;   // nothing to build on; the settings are still stored
    InterfacePtr<ICommand> setPath(CmdUtils::CreateCommand(kSetPathGeometryCmdBoss));
    InterfacePtr<IPathGeometry> paths(setPath, IID_IPATHGEOMETRY);
    if (!setPath || !paths)
        return kFailure;
    setPath->SetItemList(UIDList(UIDRef(db, target)));
    const UIDRef graphic(db, target);

    if (r.type != 0) {
        Utils<IClippingUtils> clipping;
        InterfacePtr<ICommand> prepare(clipping ? clipping->CreatePrepareClippingCmd(graphic) : nullptr);
        if (!prepare)
            return kFailure;
        if (const ErrorCode err = CmdUtils::ProcessCommand(prepare); err != kSuccess)
            return err;
    }

    if (runGenerator) {
        InterfacePtr<IClipPathGenerator> generator(
            static_cast<IClipPathGenerator*>(hostsdk::CreateObject(kClipPathGeneratorBoss, IID_ICLIPPATHGENERATOR)));
        if (!generator)
            return kFailure;
        const int32 resolution =
            r.type == IClipSettings::kAlphaChannel || (r.flags & kClipHighResolution) ? kHighResolution
                                                                                       : kStandardResolution;
        const int32 channel = r.type == IClipSettings::kAlphaChannel ? r.index + 1 : 0;
        if (const ErrorCode err = generator->CreatePathFromImage(paths, r.threshold, r.tolerance, graphic, channel,
                                                                 resolution, mode, r.generatorFlag);
            err != kSuccess)
            return err;
    } else {
        paths->SetPaths(current->GetPaths());
    }

    if (insetChange >= kTolerance) {
        const PMReal offset = r.type == IClipSettings::kUserModified ? -(r.inset - stored.inset) : -r.inset;
        Utils<IClippingUtils> clipping;
        if (!clipping)
            return kFailure;
        if (const ErrorCode err = clipping->OffsetPaths(paths, offset, 1.0); err != kSuccess)
            return err;
    }

    if (invertChange) {
        for (int32 i = paths->GetNumPaths() - 1; i >= 0; --i)
            paths->ReversePath(i);
        if ((r.flags & kClipUseFramePath) && detect && invert) {
            InterfacePtr<IPathGeometry> framePaths(db, parentFrame, IID_IPATHGEOMETRY);
            if (framePaths) {
                const PMMatrix toGraphic = InnerToParentMatrix(graphic).Inverse();
                for (int32 i = 0; i < framePaths->GetNumPaths(); ++i) {
                    PMPath mapped = framePaths->GetNthPath(i);
                    for (PMPoint& p : mapped.points)
                        p = toGraphic.Transform(p);
                    paths->InsertPath(i, mapped);
                }
            }
        } else if (!invert) {
            paths->RemovePath(0);
        } else {
            InterfacePtr<IGeometry> bounds(db, target, IID_IGEOMETRY);
            paths->InsertPath(0, RectPath(bounds ? bounds->GetPathBoundingBox() : PMRect()));
        }
    }
    return CmdUtils::ProcessCommand(setPath);
}

// Step 8: the settings themselves.
ErrorCode StoreSettings(IDataBase* db, UID target, const clipRequest& r, bool16 generatorFlag, bool invert)
{
    InterfacePtr<ICommand> store(CmdUtils::CreateCommand(kSetClipValuesCmdBoss));
    InterfacePtr<IClipSettingsCmdData> data(store, IID_ICLIPSETTINGSCMDDATA);
    if (!store || !data)
        return kFailure;
    if (target != kInvalidUID)
        data->SetTarget(db, target);
    data->Set(r.type, r.index, r.threshold, r.inset, generatorFlag, invert, (r.flags & kClipHighResolution) != 0,
              (r.flags & kClipRestrictToFrame) != 0, (r.flags & kClipUseFramePath) != 0);
    return CmdUtils::ProcessCommand(store);
}

// SetClippingPath; `force` rebuilds (and traces) even when the graphic's
// settings already are the asked ones, which is what a graphic needs whose
// settings were copied onto it without a path.
int32 ApplyClippingPath(IDataBase* db, UID item, clipRequest r, bool force)
{
    if (!db)
        return kFailure;
    const UID target = FindTarget(db, item, &r.flags);
    UID parentFrame = kInvalidUID;
    if (InterfacePtr<IHierarchy> h{db, target, IID_IHIERARCHY})
        parentFrame = h->GetParentUID();

    ICommandSequence* sequence = CmdUtils::BeginCommandSequence();
    if (sequence)
        sequence->SetName(PMString("Set Clipping Path"));

    ErrorCode result = kSuccess;
    bool16 generatorFlag = r.generatorFlag;
    const bool detect = r.type == IClipSettings::kDetectEdges || r.type == IClipSettings::kAlphaChannel;
    const bool invert = (r.flags & kClipInvert) && r.type != 0;
    bool storeSettings = true;

    if (target != kInvalidUID) {
        const storedClip stored = ReadStored(db, target);
        const bool relative = r.type == IClipSettings::kUserModified;
        const PMReal insetChange = relative ? std::fabs(r.inset - stored.inset) : std::fabs(r.inset);
        const bool invertChange = relative ? bool(stored.invert) != invert : invert;
        const int32 mode = ((r.flags & kClipRestrictToFrame) ? 1 : 0) + ((r.flags & kClipUseFramePath) && detect ? 2 : 0);

        bool rebuild = true;
        bool runGenerator = detect;
        if (!stored.present || !detect) {
            if (stored.present)
                generatorFlag = stored.includeInsideEdges;
        } else {
            InterfacePtr<IImageAttributes> attributes(db, target, IID_IIMAGEATTRIBUTES);
            const bool differ =
                force || !attributes ||
                (bool(generatorFlag) != bool(stored.includeInsideEdges) && !OneBitOneChannel(attributes.get())) ||
                std::fabs(r.threshold - stored.threshold) >= kTolerance || (r.flags & kClipRestrictToFrame) ||
                (r.flags & kClipHighResolution) || stored.restrictToFrame || stored.useHighRes ||
                (std::fabs(r.inset - stored.inset) >= kTolerance && !(stored.inset < kTolerance && !invert)) ||
                stored.type != r.type || (r.type == IClipSettings::kAlphaChannel && stored.alphaIndex != r.index) ||
                bool(stored.useFramePath) != bool(r.flags & kClipUseFramePath);
            if (!differ && std::fabs(r.inset) < kTolerance) {
                rebuild = false;
                storeSettings = false;
            }
            runGenerator = differ || (r.threshold >= kTolerance && std::fabs(r.inset) < kTolerance);
        }
        if (rebuild) {
            clipRequest asked = r;
            asked.generatorFlag = generatorFlag;
            result = RebuildPath(db, target, parentFrame, asked, stored, runGenerator, mode, detect, invert,
                                 insetChange, invertChange);
            if (result != kSuccess)
                storeSettings = false;
        }
    }
    if (storeSettings)
        result = StoreSettings(db, target, r, generatorFlag, invert);

    // A failed step leaves the global error set, so ending the sequence puts
    // back what the earlier steps did.
    if (result != kSuccess && ErrorUtils::PMGetGlobalErrorCode() == kSuccess)
        ErrorUtils::PMSetGlobalErrorCode(result);
    if (sequence)
        CmdUtils::EndCommandSequence(sequence);
    return result;
}

}  // namespace

int32 SetClippingPath(const UIDRef& document, IDataBase* db, UID item, int32 clippingType, int16 index,
                      PMReal threshold, PMReal inset, PMReal tolerance, bool16 generatorFlag, int32 flags)
{
    return ApplyClippingPath(db, item, {clippingType, index, threshold, inset, tolerance, generatorFlag, flags}, false);
}

int16 ReapplyContentClipping(IDataBase* db, UID item)
{
    InterfacePtr<IClipSettings> clip(db, item, IID_ICLIPSETTINGS);
    if (!clip || clip->GetClipType() == IClipSettings::kNone)
        return 1;
    // The graphic's own settings are built again as they stand: the flags and
    // the index of its type come from them, so nothing of the carried-over
    // settings is lost, and the path is traced from the graphic whatever the
    // settings say.
    const int32 type = clip->GetClipType();
    const int32 flags = (clip->GetInvert() ? kClipInvert : 0) | (clip->GetUseHighResImage() ? kClipHighResolution : 0) |
                        (clip->GetRestrictToFrame() ? kClipRestrictToFrame : 0) |
                        (clip->GetUseFramePath() ? kClipUseFramePath : 0);
    const int16 index = type == IClipSettings::kAlphaChannel   ? clip->GetAlphaIndex()
                        : type == IClipSettings::kEmbeddedPath ? clip->GetPathIndex()
                                                               : int16(0);
    ApplyClippingPath(db, item, {type, index, clip->GetThreshold(), clip->GetInset(), 2.0,
                                 clip->GetIncludeInsideEdges(), flags},
                      true);
    return 1;
}
